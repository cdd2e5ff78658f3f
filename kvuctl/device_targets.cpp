/*
 * Turns the command line's port and serial choices into the ports a run works on. Ports named with
 * --port are taken as given, one per device, and borrow a location from any attached entry that
 * resolves to the same path. Without --port, the attached list the caller supplies is used. An
 * empty list, or several devices without --all, --serial, list or watch, gives an exit status and
 * a message instead of targets.
 */
#include "kvuctl/device_targets.h"

#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include "discovery/com_list.h"
#include "kvuctl/exit_status.h"

namespace kvu::ctl {

// The same device named twice (a link and its target) would be refused as busy by ourselves.
QString portIdentity(const QString& port) {
    // canonicalFilePath is empty for a path that does not exist, so a missing port keeps the name
    // it was given.
    const QString canonical = QFileInfo(port).canonicalFilePath();
    return canonical.isEmpty() ? port : canonical;
}

std::vector<Target> attachedKvus() {
    const std::vector<KvuPort> found = KvuPortList::listConfigured();
    std::vector<Target> targets;
    for (const KvuPort& port : found) {
        targets.push_back({port.port, port.location});
    }
    return targets;
}

// A target with a location shows as "port (location)"; one without, as the port alone.
QString portList(const std::vector<Target>& targets) {
    QStringList names;
    for (const Target& target : targets) {
        names.append(target.location.isEmpty()
                         ? target.port
                         : QStringLiteral("%1 (%2)").arg(target.port, target.location));
    }
    return names.join(QStringLiteral(", "));
}

Selection selectTargets(const CtlOptions& options, const AttachedList& attached) {
    Selection selection;
    selection.requiredSerials = options.serials;
    if (!options.ports.isEmpty()) {
        // The attached list is only needed here to give named ports a location; an empty
        // AttachedList gives none.
        std::vector<Target> known = attached ? attached() : std::vector<Target>{};
        QSet<QString> seen;
        for (const QString& port : options.ports) {
            const QString id = portIdentity(port);
            // A second name for a device already taken is dropped; the first spelling given stays
            // the port.
            if (seen.contains(id)) {
                continue;
            }
            seen.insert(id);
            Target target{port, {}};
            // No break: should several attached entries resolve to the same path, the last one's
            // location is kept.
            for (const Target& k : known) {
                if (portIdentity(k.port) == id) {
                    target.location = k.location;
                }
            }
            selection.targets.push_back(target);
        }
        return selection;
    }

    selection.targets = attached ? attached() : std::vector<Target>{};
    if (selection.targets.empty()) {
        selection.exitStatus = kExitNoDevice;
        selection.error = QStringLiteral(
            "no KVU found. Is it plugged in? (A port that exists but cannot be opened is no "
            "reason for this: name it with --port to see why.)");
        return selection;
    }
    const bool chooseAll = options.all || !options.serials.isEmpty() ||
                           options.command == Command::List || options.command == Command::Watch;
    // One attached device is chosen without any flag. Two attached with no flag stop the run with
    // kExitBadInput, name both, and clear the targets so nothing is opened.
    if (!chooseAll && selection.targets.size() > 1) {
        selection.exitStatus = kExitBadInput;
        selection.error = QStringLiteral(
                              "%1 KVUs are attached: %2. Choose with --port, "
                              "--serial or --all.")
                              .arg(selection.targets.size())
                              .arg(portList(selection.targets));
        selection.targets.clear();
    }
    return selection;
}

}  // namespace kvu::ctl
