#pragma once

// The files an experiment reads and the files it writes into its output
// folder, checked against each other (RunFiles) before anything is written:
// the output folder is the user's to choose, so it may hold the experiment
// file, a method, a site or a recording, which the report, the lock, the
// Slurm script or a run's files would replace.

#include "app/experiment/ExperimentFile.h"
#include "app/output/RunFiles.h"

#include <string>
#include <vector>

class ExperimentOutputs {
public:
    // What `x` writes: its runs' files, the lock, the report and, with `slurm`, the job-array script.
    static RunFiles of(const Experiment& x, const std::vector<ExperimentRun>& runs,
                       const std::string& program, const std::string& gnuplot, bool slurm,
                       const std::string& slurmScript);
};
