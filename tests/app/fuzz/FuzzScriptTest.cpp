#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

// Runs a shell command; its exit status and its combined output.
std::pair<int, std::string> run(const std::string& cmd) {
    std::string output;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (p == nullptr) return {-1, ""};
    std::array<char, 4096> buf{};
    while (fgets(buf.data(), static_cast<int>(buf.size()), p) != nullptr) output += buf.data();
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST(FuzzScript, EveryTargetBuildsAndRunsBrieflyWithoutAFault) {
    if (run("command -v clang++").first != 0) GTEST_SKIP() << "clang++ is not installed";
    const std::string out = std::string(ORVEL_BINARY_DIR) + "/fuzz-check";
    const auto [status, output] = run("cd '" ORVEL_SOURCE_DIR "' && FUZZ_OUT='" + out + "' scripts/fuzz 1");
    EXPECT_EQ(status, 0) << output;
    for (const char* target :
         {"fuzz_wifi", "fuzz_beacon", "fuzz_barometer", "fuzz_orientation", "fuzz_sensor_log"})
        EXPECT_NE(output.find(std::string("fuzz: ") + target + ": stat::number_of_executed_units"),
                  std::string::npos)
            << target << " did not run\n"
            << output;
}

TEST(FuzzScript, RejectsABadDuration) {
    EXPECT_EQ(run("'" ORVEL_SOURCE_DIR "/scripts/fuzz' 0").first, 2);
    EXPECT_EQ(run("'" ORVEL_SOURCE_DIR "/scripts/fuzz' ten").first, 2);
}

} // namespace
