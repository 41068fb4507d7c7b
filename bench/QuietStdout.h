#pragma once

// Keeps the program's construction log (standard error) and what it writes
// to standard output, such as the statistics lines, out of a benchmark's
// report while an object of this class lives.

#include "positioning/misc/Log.h"

#include <iostream>
#include <streambuf>

class QuietStdout {
public:
    QuietStdout() : old(std::cout.rdbuf(&null)) {}
    ~QuietStdout() { std::cout.rdbuf(old); }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    struct Null : std::streambuf {
        int overflow(const int c) override { return c; }
    } null;
    std::streambuf* old;
    const Log::To log{nullptr};
};
