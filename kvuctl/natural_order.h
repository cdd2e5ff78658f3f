// The order people count in: "ttyACM2" before "ttyACM10", "1-2.2" before "1-2.10", COM9 before
// COM12. Runs of digits compare by their value, everything else by character.
#pragma once

#include <QString>

namespace kvu::ctl {

bool naturalLess(const QString& a, const QString& b);

}  // namespace kvu::ctl
