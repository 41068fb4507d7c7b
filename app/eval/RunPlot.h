#pragma once

// A picture of one replay, drawn by gnuplot's PNG terminal (pngcairo): one
// plan per storey with the storey's walls, the ground truth and the estimates
// of the scored updates on it (by their own storey each), and the cumulative
// distribution of the position error. Everything is drawn in metres.

#include "Orvel/misc/gnuplot/Gnuplot.h"

#include <string>

class RunReport;
namespace Helper {
struct VordaFloors;
}

class RunPlot {
public:
    // What the picture's file name is called in messages.
    static constexpr const char* FILE_WHAT = "the --plot file name";

    // Writes `file` with the gnuplot program at `gnuplotProgram`. Fails when
    // gnuplot cannot be started, reports an error, ends early or takes no
    // input for `settings.stall`; the message names the file and gnuplot's
    // last error.
    static void write(const std::string& gnuplotProgram, const std::string& file, const std::string& runName,
                      const RunReport& report, const Helper::VordaFloors& floors,
                      Orvel::ProcessSettings settings = Orvel::Gnuplot::defaultSettings());

    // Refuses, before anything is drawn, a file name that cannot be passed to gnuplot.
    static void checkFileName(const std::string& file);

    // The whole gnuplot script, data included.
    static std::string makeScript(const std::string& file, const std::string& runName,
                                  const RunReport& report, const Helper::VordaFloors& floors);
};
