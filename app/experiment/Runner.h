#pragma once

// Runs the runs of an experiment, each as a child process of the program
// itself, `jobs` at a time. A run's folder holds:
//   run.json     what the run is (walk, method, settings, seed), for the report
//   command.txt  the exact command line of the replay
//   method.toml  the run's effective method (--print-method)
//   updates.csv  the per-update CSV (--csv), summary.json (--summary-json)
//   stdout.txt, stderr.txt  the replay's standard output and error
//   status       written last: "ok", or "failed: ..." with how it ended
// A run whose status is "ok" is complete and not run again; a failed one is
// run again only when asked to; one without a status (never run, or stopped
// while it ran) is run. A failing or crashing run is recorded and the others
// go on. The job-array script for Slurm runs the same commands.
//
// The output folder is locked (LOCK, flock) by the experiment that uses it,
// and its runs inherit the lock: a second experiment on the folder is refused,
// naming the holder, until the first and every run it started have ended.
// Each run leads a process group of its own, which the runner stops on
// SIGINT, SIGTERM and SIGHUP (SIGTERM, then SIGKILL after STOP_GRACE), and
// which the kernel kills when the runner dies any other way; the runs it
// stopped have no status and run on the next call.

#include "Orvel/os/FileLock.h"
#include "app/experiment/ExperimentFile.h"

#include <chrono>
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>

struct RunnerSettings {
    // The program the runs run: the program itself.
    std::string program = "/proc/self/exe";
    unsigned jobs = 1;
    bool rerunFailed = false;
    // Where the progress line goes; none when null.
    std::ostream* progress = nullptr;
    // The lock of the output folder, held by the caller beyond the runs
    // (for the report); when null, the runner takes it for the runs alone.
    const Orvel::FileLock* lock = nullptr;
};

struct RunnerResult {
    size_t total = 0;
    size_t skipped = 0;
    size_t ran = 0;
    size_t failed = 0;
    // Signal that stopped the experiment, 0 when none did.
    int signal = 0;
};

class Runner {
public:
    static constexpr const char* STATUS = "status";
    static constexpr const char* OK = "ok";
    static constexpr const char* LOCK = "experiment.lock";
    // How long stopped runs may take to end before they are killed.
    static constexpr std::chrono::seconds STOP_GRACE{10};

    // The files the runner and the replay write into a run's folder.
    static std::vector<std::string> files(const std::string& dir);

    // Takes the lock of the experiment's output folder, making the folder; an
    // ExperimentError naming the holder when another experiment has it.
    static Orvel::FileLock lock(const std::string& output);

    // The run folder of `run` in the experiment's output folder.
    static std::string folder(const Experiment& x, const ExperimentRun& run);

    // The program's command line for `run`, writing its reports into `dir`.
    static std::vector<std::string> command(const std::string& program, const ExperimentRun& run,
                                            const std::string& dir);

    static std::vector<std::string> methodCommand(const std::string& program, const ExperimentRun& run);

    // `args` as one line for a POSIX shell.
    static std::string shellLine(const std::vector<std::string>& args);

    static std::string shellWord(const std::string& s);

    // The status of the run in `dir`: "ok", "failed: ...", or empty when it has none.
    static std::string status(const std::string& dir);

    // Makes the run folders of `runs` with run.json and command.txt; done before any run starts, so
    // that the report and the cluster's tasks find every run described.
    static void prepare(const Experiment& x, const std::vector<ExperimentRun>& runs,
                        const std::string& program);

    static RunnerResult run(const Experiment& x, const std::vector<ExperimentRun>& runs,
                            const RunnerSettings& s);

    // Spawns `args` with its standard output and error into the files `out` and `err`, in a process
    // group of its own that dies with the runner; it inherits the descriptor `lockFd` unless negative.
    static pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err,
                       int errMode = O_TRUNC, int lockFd = -1);
};
