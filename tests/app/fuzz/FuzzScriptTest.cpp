#include "tests/support/ShellRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Every tests/fuzz/fuzz_*.cpp is a target the script must build and run.
std::vector<std::string> targets() {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(ORVEL_SOURCE_DIR "/tests/fuzz")) {
        const std::string file = e.path().filename().string();
        if (file.rfind("fuzz_", 0) == 0 && e.path().extension() == ".cpp") names.push_back(e.path().stem());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The number of executions the script reports for a target, or -1.
long executions(const std::string& output, const std::string& target) {
    const std::string mark = "fuzz: " + target + ": stat::number_of_executed_units: ";
    const size_t at = output.find(mark);
    if (at == std::string::npos) return -1;
    return std::strtol(output.c_str() + at + mark.size(), nullptr, 10);
}

// A target run alone on its seed files, as a person reproducing a finding
// would run it (a folder argument would be a corpus that libFuzzer adds to).
void expectNoFilesLeftByADirectRun(const std::string& out, const std::string& target) {
    const std::string tmp = out + "/own-tmp-" + target;
    fs::remove_all(tmp);
    fs::create_directories(tmp);
    const auto [status, log] = runShell("TMPDIR='" + tmp + "' '" + out + "/" + target + "' '" +
                                        ORVEL_SOURCE_DIR "/tests/fuzz/seeds/" + target + "'/*");
    EXPECT_EQ(status, 0) << target << "\n" << log;
    EXPECT_TRUE(fs::is_empty(tmp)) << target << " left " << fs::directory_iterator(tmp)->path();
    fs::remove_all(tmp);
}

// One test, so that only one run of the script writes to the output folder.
TEST(FuzzScript, EveryTargetBuildsAndRunsBrieflyWithoutAFault) {
    if (runShell("command -v clang++").first != 0) GTEST_SKIP() << "clang++ is not installed";
    const std::vector<std::string> all = targets();
    for (const char* expected :
         {"fuzz_wifi", "fuzz_beacon", "fuzz_barometer", "fuzz_orientation", "fuzz_sensor_log", "fuzz_drawing",
          "fuzz_replay", "fuzz_method_file", "fuzz_site_file", "fuzz_experiment_file", "fuzz_survey_file",
          "fuzz_fingerprint_file", "fuzz_truth_file", "fuzz_summary_json", "fuzz_import_log"})
        EXPECT_NE(std::find(all.begin(), all.end(), expected), all.end()) << expected;

    const std::string out = std::string(ORVEL_BINARY_DIR) + "/fuzz-check";
    const auto [status, output] =
        runShell("cd '" ORVEL_SOURCE_DIR "' && FUZZ_OUT='" + out + "' scripts/fuzz 1");
    ASSERT_EQ(status, 0) << output;
    for (const std::string& target : all) {
        EXPECT_GT(executions(output, target), 0) << target << " did not run\n" << output;
        EXPECT_FALSE(fs::exists(out + "/tmp/" + target)) << target << "'s temporary folder is left";
    }
    // Each input's files go at its end, the process's folder at the process's end.
    for (const char* target :
         {"fuzz_sensor_log", "fuzz_drawing", "fuzz_replay", "fuzz_site_file", "fuzz_experiment_file",
          "fuzz_truth_file", "fuzz_summary_json", "fuzz_import_log"})
        expectNoFilesLeftByADirectRun(out, target);
}

TEST(FuzzScript, RejectsABadDuration) {
    EXPECT_EQ(runShell("'" ORVEL_SOURCE_DIR "/scripts/fuzz' 0").first, 2);
    EXPECT_EQ(runShell("'" ORVEL_SOURCE_DIR "/scripts/fuzz' ten").first, 2);
}

TEST(FuzzScript, RejectsABadJobCount) {
    for (const char* jobs : {"0", "two", "-1"}) {
        const auto [st, text] =
            runShell(std::string("FUZZ_JOBS='") + jobs + "' '" ORVEL_SOURCE_DIR "/scripts/fuzz' 1");
        EXPECT_EQ(st, 2) << jobs;
        EXPECT_NE(text.find("FUZZ_JOBS must be a positive integer"), std::string::npos) << text;
    }
}

TEST(FuzzScript, RejectsAnUnknownTarget) {
    for (const char* name : {"fuzz_nothing", "../CMakeLists", "wifi"}) {
        const auto [st, text] =
            runShell(std::string("'" ORVEL_SOURCE_DIR "/scripts/fuzz' 1 fuzz_wifi '") + name + "'");
        EXPECT_EQ(st, 2) << name;
        EXPECT_NE(text.find(std::string("no target '") + name + "'"), std::string::npos) << text;
    }
}

} // namespace
