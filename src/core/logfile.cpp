#include "core/logfile.h"

#include "core/settings.h"
#include "core/utils.h"

#include <fstream>

void writeToLogfile(const std::string& level, const std::string& text) {
    if (!enableLogging) {
        return;
    }
    // Binary, with the CR LF written out, so that both builds store the same
    // bytes; one write per line keeps lines from several threads whole.
    std::ofstream log(nativePath(getEnv("APPDATA") + "\\Quorvane\\logfile.txt"), std::ios::app | std::ios::binary);
    if (!log) {
        return;
    }
    const std::string line = currentDateTime() + " [" + level + "] " + text + "\r\n";
    log.write(line.data(), static_cast<std::streamsize>(line.size()));
}
