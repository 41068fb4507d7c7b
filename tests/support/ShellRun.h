#pragma once

// Runs a shell command, as a test of a script runs it: its exit status (-1
// when it did not exit normally) and its standard output and error together.

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <utility>

inline std::pair<int, std::string> runShell(const std::string& cmd) {
    std::string output;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (p == nullptr) return {-1, ""};
    std::array<char, 4096> buf{};
    while (fgets(buf.data(), static_cast<int>(buf.size()), p) != nullptr) output += buf.data();
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}
