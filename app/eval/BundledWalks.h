#pragma once

// The recorded walks that come with the program, by the short names the
// command line uses: each with its data-set name, its recording folder
// (relative to the working directory), its sensor log and its walked waypoint
// sequence (WalkedPaths).

#include <string>
#include <vector>

struct BundledWalk {
    std::string name;
    std::string runName;
    std::string folder;
    // Empty: the only ".csv" file of the folder (RecordingFiles).
    std::string logName;
    std::string sequence;
};

class BundledWalks {
public:
    static const std::vector<BundledWalk>& all() {
        static const std::vector<BundledWalk> walks = {
            {"path1", "bergwerk_path1_nexus_simple", "./measurements/bergwerk/path1/nexus/vor",
             "1454775984079.csv", "path1dbl"},
            {"path2", "bergwerk_path2_nexus_simple", "./measurements/bergwerk/path2/nexus/vor",
             "1454776642317.csv", "path2dbl"},
            {"path3", "bergwerk_path3_nexus_simple", "./measurements/bergwerk/path3/nexus/vor",
             "1454777318542.csv", "path3dbl"},
            {"path4", "bergwerk_path4_nexus_simple", "./measurements/bergwerk/path4/nexus/vor",
             "1454778011936.csv", "path4dbl"},
        };
        return walks;
    }

    // The walk of that name, or null.
    static const BundledWalk* find(const std::string& name) {
        for (const BundledWalk& w : all())
            if (w.name == name) return &w;
        return nullptr;
    }
};
