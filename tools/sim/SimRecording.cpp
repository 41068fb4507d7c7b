/*
 * Formats printf-style arguments through a 256-byte stack buffer, so longer results are cut to 255
 * characters.
 */
#include "tools/sim/SimRecording.h"

#include <cstdarg>
#include <cstdio>

namespace sim {

std::string format(const char* fmt, ...) {
    char buf[256];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof(buf), fmt, args);
    va_end(args);
    return buf;
}

} // namespace sim
