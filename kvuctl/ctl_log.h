// kvuctl's own log: a file in the user's state folder (or --log-file), each line naming the
// device it is for, and with -v a copy on standard error.
#pragma once

#include <QString>

#include "kvuctl/ctl_options.h"

namespace kvu::ctl {

// $XDG_STATE_HOME/kvu-utility/kvuctl.log, ~/.local/state/... without it (or with a relative
// one); %LOCALAPPDATA%\kvu-utility\kvuctl.log on Windows.
QString defaultLogPath();

// Opens the log the options name and writes the start line. A log that cannot be opened is
// said once on standard error; the run goes on without it.
void startLog(const CtlOptions& options);

// What a device thread's lines are prefixed with: the port, and the serial once known.
void labelDeviceLines(const QString& port, const QString& serial = {});

}  // namespace kvu::ctl
