/*
 * Turns the replay's update calls into a status line, taking the share done from the log's read
 * offset and the file size found at construction. `shown` ties the calls together: it lets
 * finish() erase only a line that was drawn.
 */
#include "app/eval/ReplayProgress.h"

#include "app/eval/ReplayUpdate.h"
#include "app/reader/SensorReader.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

ReplayProgress::ReplayProgress(SensorReader& sr, std::ostream& out) : sr(sr), out(out) {
    std::error_code ec;
    // With an error code the call reports failure instead of throwing; the size is then 0, meaning
    // unknown.
    const auto size = std::filesystem::file_size(sr.file, ec);
    logSize = ec ? 0 : static_cast<uint64_t>(size);
}

void ReplayProgress::onUpdate(const ReplayUpdate& u) {
    const auto now = std::chrono::steady_clock::now();
    // The first update is shown at once, as `lastShown` holds no time yet.
    if (shown && now - lastShown < std::chrono::milliseconds(200)) return;
    lastShown = now;
    shown = true;

    char line[128];
    const auto pos = static_cast<std::streamoff>(sr.fp.offset());
    // Also keeps the division from a size of 0.
    if (logSize > 0 && pos >= 0) {
        const double percent = 100.0 * static_cast<double>(pos) / static_cast<double>(logSize);
        std::snprintf(line, sizeof(line), "\rreplaying: %5.1f %%  update %d  %.1f s of recording", percent,
                      u.cnt, static_cast<double>(u.time_ms) / 1000.0);
    } else {
        std::snprintf(line, sizeof(line), "\rreplaying: update %d  %.1f s of recording", u.cnt,
                      static_cast<double>(u.time_ms) / 1000.0);
    }
    out << line << std::flush;
}

void ReplayProgress::finish() {
    if (shown) out << "\r\033[K" << std::flush;
    shown = false;
}
