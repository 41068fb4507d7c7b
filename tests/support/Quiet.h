#pragma once

// What a call writes to standard output, kept out of the test log. The
// capture ends even when the call throws, so a later capture still works.

#include <gtest/gtest.h>

#include <string>

template <typename Fn>
std::string quiet(Fn fn) {
    testing::internal::CaptureStdout();
    try {
        fn();
    } catch (...) {
        testing::internal::GetCapturedStdout();
        throw;
    }
    return testing::internal::GetCapturedStdout();
}
