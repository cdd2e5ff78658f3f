/*
 * Runs one job on every target at once, one thread per device, and returns the records in the
 * targets' order. Each target gets its progress row and ledger entry before any thread starts, so
 * the index vectors are complete and the threads only read them. Each thread builds its hooks,
 * opens a link on its target's fixed port, runs the device job and disconnects. It then sets its
 * row's label and verdict, tells the ledger, and appends to the report. runFleet returns only
 * after every thread has joined, so the locals its lambdas capture by reference stay alive for as
 * long as they are used.
 */
#include "kvuctl/fleet_run.h"

#include <thread>

#include "discovery/port_finders.h"

namespace kvu::ctl {

// The name each command goes by in reports and JSON; Watch alone gets two words.
QString operationName(Command command) {
    switch (command) {
        case Command::List:
            return QStringLiteral("list");
        case Command::Show:
            return QStringLiteral("show");
        case Command::Read:
            return QStringLiteral("read");
        case Command::Write:
            return QStringLiteral("write");
        case Command::Diff:
            return QStringLiteral("diff");
        case Command::Erase:
            return QStringLiteral("erase");
        case Command::Watch:
            return QStringLiteral("watch write");
    }
    return {};
}

std::vector<DeviceRecord> runFleet(const Job& job, const std::vector<Target>& targets,
                                   const FleetFollowers& followers) {
    ProgressLines* progress = followers.progress;
    // One slot per target, and only the thread with the same index writes it, so no two threads
    // touch the same element.
    std::vector<DeviceRecord> records(targets.size());
    // -1 stands for no row or entry, and it is read only when the matching follower exists.
    std::vector<int> rows(targets.size(), -1);
    std::vector<int> entries(targets.size(), -1);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (progress != nullptr) {
            rows[i] = progress->add(targets[i].port);
        }
        if (followers.ledger != nullptr) {
            entries[i] = followers.ledger->add(targets[i]);
        }
    }
    // A copy local to runFleet, which the filter lambdas capture by reference; it lives until
    // every thread has joined.
    const QStringList serials = job.options.serials;
    // False only for a read given a file; every other command, and a read to standard output,
    // appends its records to the report here.
    const bool reportsAtEnd = job.options.command != Command::Read || job.options.file.isEmpty();

    std::vector<std::thread> threads;
    threads.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        // The capture by reference covers `targets`, `job`, `followers` and the local vectors; `i`
        // is copied, because the loop variable changes before the thread runs.
        threads.emplace_back([&, i] {
            DeviceHooks hooks;
            hooks.notice = [&, i](const QString& step) {
                if (progress != nullptr) {
                    progress->step(rows[i], step);
                }
            };
            // An empty serial list lets every device through; otherwise the connected serial must
            // match a listed one exactly.
            hooks.filter = [&serials](DeviceRecord& connected) {
                return serials.isEmpty() || serials.contains(connected.identity.serial);
            };
            hooks.stopRequested = followers.stopRequested;
            if (followers.ledger != nullptr) {
                hooks.moved = [&, i](const DeviceRecord& sofar) {
                    followers.ledger->moved(entries[i], sofar);
                };
            }
            ConnectionSupervisor link(fixedPortFinder(targets[i].port),
                                      exchangeTimeouts(job.options));
            DeviceRecord record = runDeviceJob(job, targets[i], link, hooks);
            link.disconnect();
            if (progress != nullptr) {
                // Once a serial is known the row reads "port serial", for example "ttyACM2 A17"; a
                // device never identified keeps its port alone.
                if (!record.identity.serial.isEmpty()) {
                    progress->relabel(rows[i], QStringLiteral("%1 %2").arg(targets[i].port,
                                                                           record.identity.serial));
                }
                progress->step(rows[i], verdictName(record.verdict));
            }
            // An abandoned run has written this device's record already.
            const bool own =
                followers.ledger == nullptr || followers.ledger->finished(entries[i], record);
            // A skipped device gets no report entry, and a dry run is recorded under its own name.
            if (own && reportsAtEnd && followers.report != nullptr &&
                record.verdict != Verdict::Skipped) {
                // An audit trail must not take a dry run for a write.
                followers.report->append(job.options.dryRun ? QStringLiteral("write --dry-run")
                                                            : operationName(job.options.command),
                                         job.options.file, record);
            }
            records[i] = std::move(record);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    return records;
}

}  // namespace kvu::ctl
