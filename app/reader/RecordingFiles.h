#pragma once

// The three files of one recorded walk: the sensor log, the step file and
// the turn file. A recording folder holds them as "Steps2.txt", "Turns.txt"
// and a sensor log named after the phone's start timestamp, e.g.
// "1454775984079.csv"; when that name is not known the log is the only file
// ending in ".csv" in the folder, apart from the recorded ground truth
// "truth.csv" that the walk simulator writes beside it and the importer's
// "reference.csv".

#include <string>

struct RecordingFiles {
    static constexpr const char* STEP_FILE = "Steps2.txt";
    static constexpr const char* TURN_FILE = "Turns.txt";
    static constexpr const char* TRUTH_FILE = "truth.csv";

    std::string log;
    std::string steps;
    std::string turns;

    // The files of `folder`; an empty `logName` looks the log up (see above),
    // which fails when the folder holds no or several ".csv" files.
    static RecordingFiles inFolder(const std::string& folder, const std::string& logName = "");

    static std::string join(const std::string& folder, const std::string& name) {
        if (folder.empty()) return name;
        return folder.back() == '/' ? folder + name : folder + "/" + name;
    }

    // The true trajectory and the reference points beside the log of a
    // recording with ground truth: CSV files that are no sensor log.
    static bool isSideFile(const std::string& name) { return name == TRUTH_FILE || name == "reference.csv"; }

    // The name of the only ".csv" file in `folder` besides the side files.
    static std::string findLog(const std::string& folder);
};
