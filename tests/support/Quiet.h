#pragma once

// What a call writes to the construction log, kept out of the test log. The
// log goes back to where it went even when the call throws.

#include "positioning/misc/Log.h"

#include <sstream>
#include <string>

template <typename Fn>
std::string quiet(Fn fn) {
    std::ostringstream log;
    const Log::To to(&log);
    fn();
    return log.str();
}
