#pragma once

// The subcommands `experiment FILE` and `report FOLDER...`: read the
// experiment, run its runs (or write the Slurm job-array script that runs
// them) and write the comparison report. Exit status 0 when every run
// succeeded, 1 when one failed or on an error. Nothing is written before the
// outputs are checked against every file the experiment reads
// (ExperimentOutputs), and the output folder is locked while it is written.

#include "app/experiment/ExperimentFile.h"

#include <string>
#include <string_view>
#include <vector>

struct Options;

class ExperimentProgram {
public:
    // Written into the experiment's output folder, under the same name each time, so a new --slurm
    // call replaces the script.
    static constexpr const char* SLURM_SCRIPT = "slurm-array.sh";

    // The program's own executable, as the runs and the cluster's tasks start it.
    static std::string self();

    static int experiment(const Options& o);

    static int report(const Options& o);

    // Whether `text` can stand as the value of an #SBATCH line as it is: no
    // blank, quote, backslash, '%' (a Slurm file name pattern) or control
    // character, nothing that a shell or Slurm reads other than as itself.
    static bool directiveValue(std::string_view text);

    // The job-array script: task i runs the i-th run exactly as the runner
    // does. Every text in it is a quoted shell word or a plain directive
    // value; what cannot be one is refused with where it came from.
    static std::string slurmScript(const Experiment& x, const std::vector<ExperimentRun>& runs,
                                   const std::string& program, const Options& o);
};
