#pragma once

#include <string>

// Appends "<local date and time> [<level>] <text>" to APPDATA\Quorvane\logfile.txt
// while logging is switched on; level is "info" or "warning". Never creates
// the folder and never reports a failure.
void writeToLogfile(const std::string& level, const std::string& text);
