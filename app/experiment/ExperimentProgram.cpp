/*
 * Runs the two subcommands. An experiment is read and counted, expanded into runs, and its outputs
 * are checked before the output folder is locked. Then either the Slurm script is written for
 * later submission, or the runs are carried out and reported at once. The report path reads
 * existing run folders, checks that its own files would not replace theirs, and writes under the
 * same kind of lock. Errors leave as exceptions, while the return values are process exit
 * statuses.
 */
#include "app/experiment/ExperimentProgram.h"

#include "Orvel/fs/ReplacingWrite.h"
#include "Orvel/os/FileLock.h"
#include "Orvel/os/Process.h"
#include "Orvel/string/String.h"
#include "app/cli/Options.h"
#include "app/experiment/ExperimentOutputs.h"
#include "app/experiment/Report.h"
#include "app/experiment/Runner.h"
#include "app/output/Interruption.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

#include <unistd.h>

namespace {

// Reads the run folders afresh, so the report shows what is on disk at this moment. An empty
// gnuplot path tells Report::write to leave the plots out, so a missing gnuplot costs only the
// pictures and a warning.
void writeReport(const std::vector<std::string>& folders, const std::string& out,
                 const std::string& gnuplot) {
    const bool plots = Orvel::Process::isExecutable(gnuplot);
    if (!plots)
        std::cerr << "orvel-eval: no plots in the report: gnuplot not found or not executable: " << gnuplot
                  << " (give another with --gnuplot PATH)\n";
    Report::write(Report::collect(folders), out, plots ? gnuplot : "");
}

void writeScript(const std::string& file, const std::string& text) {
    // The permissions follow the write because the write may put a new file in place of the old
    // one. perm_options::add keeps the bits already there and only adds execution for owner and
    // group.
    Orvel::writeFileReplacing<std::runtime_error>(file, text, "the Slurm script '" + file + "'");
    std::filesystem::permissions(file,
                                 std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec,
                                 std::filesystem::perm_options::add);
}

} // namespace

std::string ExperimentProgram::self() {
    // The error_code overload keeps a failed lookup from throwing; the link's own path is returned
    // instead.
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? "/proc/self/exe" : p.string();
}

int ExperimentProgram::experiment(const Options& o) {
    const Experiment x = ExperimentFile::read(o.experimentFile);
    // The count is checked before the runs are expanded, so an oversized experiment is refused
    // without building its list.
    ExperimentFile::checkCount(x, o.maxRuns.value_or(ExperimentFile::MAX_RUNS));
    const std::vector<ExperimentRun> runs = ExperimentFile::runs(x);
    const std::string program = self();
    const std::string file = x.output + "/" + SLURM_SCRIPT;
    ExperimentOutputs::of(x, runs, program, o.gnuplot, o.slurm, file).check();
    // Made before the lock and any folder, so that a refused script leaves nothing behind.
    const std::string script = o.slurm ? slurmScript(x, runs, program, o) : std::string();
    // Held until this function returns, so it covers the preparation, the runs and the report.
    // Runner::run gets a pointer to it and must not outlive this scope.
    const Orvel::FileLock lock = Runner::lock(x.output);
    if (o.slurm) {
        Runner::prepare(x, runs, program);
        writeScript(file, script);
        std::cout << runs.size() << " runs; submit them with: sbatch " << Runner::shellWord(file) << "\n"
                  << "and write their report when they are done with: orvel-eval report "
                  << Runner::shellWord(x.output) << "\n";
        return 0;
    }
    RunnerSettings s;
    s.program = program;
    // hardware_concurrency() may return 0 when the number is unknown, so at least one job is used.
    s.jobs = o.jobs.value_or(std::max(1u, std::thread::hardware_concurrency()));
    s.rerunFailed = o.rerunFailed;
    s.lock = &lock;
    // Progress goes only to a terminal, which keeps it out of redirected logs.
    if (isatty(STDERR_FILENO)) s.progress = &std::cerr;
    const RunnerResult r = Runner::run(x, runs, s);
    // An interrupted experiment writes no report. The status follows the shell's convention of 128
    // plus the signal: SIGINT, number 2, gives 130.
    if (r.signal != 0) {
        std::cerr << "orvel-eval: the experiment was stopped by " << Interruption::name(r.signal)
                  << "; the runs it stopped run again with the same command\n";
        return 128 + r.signal;
    }
    writeReport({x.output}, x.output, o.gnuplot);
    std::cout << r.total << " runs: " << r.ran << " run now, " << r.skipped << " done before, " << r.failed
              << " failed; report: " << x.output << "/report.md\n";
    // Checked after the report is written, so failed runs still appear in it.
    if (r.failed > 0) {
        std::cerr << "orvel-eval: " << r.failed << " of " << r.total
                  << " runs failed (their status files and stderr.txt in " << x.output
                  << "/runs say why); --rerun-failed runs them again\n";
        return 1;
    }
    return 0;
}

int ExperimentProgram::report(const Options& o) {
    // Without an output option the report goes into the first folder given, so the list must not
    // be empty.
    const std::string out = o.reportOut.value_or(o.reportFolders.front());
    // Collected before locking because the check needs the run folders; writeReport collects again
    // under the lock.
    const std::vector<ReportRun> runs = Report::collect(o.reportFolders);
    Report::check(runs, out);
    const Orvel::FileLock lock = Runner::lock(out);
    writeReport(o.reportFolders, out, o.gnuplot);
    size_t failed = 0;
    for (const ReportRun& r : runs) failed += r.ok() ? 0 : 1;
    std::cout << runs.size() << " runs, " << failed << " failed or not run; report: " << out
              << "/report.md\n";
    return failed > 0 ? 1 : 0;
}

bool ExperimentProgram::directiveValue(const std::string_view text) {
    // The cast is needed because isalnum is undefined for negative char values. Bytes from 0x80 up
    // pass, which admits UTF-8 names; "a/b-1" is accepted, while "a b", "a%b" and an empty text
    // are not.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](const char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || u >= 0x80 ||
               std::string_view("/._-+,:@=").find(c) != std::string_view::npos;
    });
}

std::string ExperimentProgram::slurmScript(const Experiment& x, const std::vector<ExperimentRun>& runs,
                                           const std::string& program, const Options& o) {
    // The folder stands unquoted in a directive, where shell quoting does not help, so it is held
    // to directiveValue.
    if (!directiveValue(x.output))
        throw ExperimentError(x.outputPlace + ": output: the output folder '" + x.output +
                              "' cannot stand in the Slurm script's #SBATCH --output line; for --slurm "
                              "expected a folder whose path has only letters, digits and / . _ - + , : @ =");
    for (const auto& [option, value] : {std::pair{"--partition", o.partition}, {"--time", o.slurmTime}}) {
        if (value && !directiveValue(*value))
            throw UsageError("bad value for " + std::string(option) +
                             ": it cannot stand in an #SBATCH line; expected only letters, digits and "
                             "/ . _ - + , : @ =");
    }
    // The name goes into a comment of the script, where a line feed would end the comment and turn
    // the rest into a command.
    if (Orvel::String::findControl(x.file) != std::string::npos)
        throw ExperimentError("the experiment file's name has a control character; expected a name without");
    for (const ExperimentRun& run : runs) {
        for (const std::string& word : Runner::command(program, run, Runner::folder(x, run))) {
            if (Orvel::String::findControl(word) != std::string::npos)
                throw ExperimentError(x.file + ": the command of the run '" + run.name +
                                      "' has a control character; expected none in its words");
        }
    }
    std::ostringstream s;
    // The array range includes both ends: 3 runs give 0-2. The list must hold at least one run, as
    // size() - 1 is unsigned. sbatch stops reading directives at the first command, so the #SBATCH
    // lines come before "set -u".
    s << "#!/bin/bash\n"
      << "# The runs of " << x.file << ", one array task each; submit with sbatch.\n"
      << "#SBATCH --job-name=orvel-experiment\n"
      << "#SBATCH --array=0-" << runs.size() - 1 << "\n"
      << "#SBATCH --cpus-per-task=" << o.cpus.value_or(1) << "\n";
    if (o.partition) s << "#SBATCH --partition=" << *o.partition << "\n";
    if (o.slurmTime) s << "#SBATCH --time=" << *o.slurmTime << "\n";
    s << "#SBATCH --output=" << x.output << "/runs/slurm-%A_%a.out\n"
      << "set -u\n"
      << "rerun_failed=" << (o.rerunFailed ? 1 : 0) << "\n"
      << "case \"${SLURM_ARRAY_TASK_ID:?the array task id, which Slurm sets}\" in\n";
    // The case label is the run's index, the same number that the array range hands to the task.
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string dir = Runner::folder(x, runs[i]);
        s << i << ")\n  dir=" << Runner::shellWord(dir) << "\n"
          << "  method=(" << Runner::shellLine(Runner::methodCommand(program, runs[i])) << ")\n"
          << "  replay=(" << Runner::shellLine(Runner::command(program, runs[i], dir)) << ")\n  ;;\n";
    }
    // A task whose status is ok ends at once, and one with another status ends with 1 unless
    // reruns are wanted. The old status is removed before the work and the new one written last,
    // so a task killed midway leaves none and is run again on resubmission. The method command
    // starts stderr.txt anew and the replay appends to it.
    s << "*)\n  echo \"no run for array task $SLURM_ARRAY_TASK_ID (0 to " << runs.size() - 1
      << ")\" >&2\n  exit 2\n  ;;\nesac\n"
      << "status=$(head -n 1 \"$dir/status\" 2>/dev/null)\n"
      << "[ \"$status\" = ok ] && exit 0\n"
      << "[ -n \"$status\" ] && [ \"$rerun_failed\" = 0 ] && exit 1\n"
      << "rm -f \"$dir/status\"\n"
      << "\"${method[@]}\" >\"$dir/method.toml\" 2>\"$dir/stderr.txt\" </dev/null\n"
      << "\"${replay[@]}\" >\"$dir/stdout.txt\" 2>>\"$dir/stderr.txt\" </dev/null\n"
      << "rc=$?\n"
      << "if [ $rc -eq 0 ] && [ -f \"$dir/summary.json\" ]; then echo ok\n"
      << "elif [ $rc -eq 0 ]; then echo 'failed: no summary.json written'\n"
      << "else echo \"failed: exit status $rc\"; fi >\"$dir/status\"\n"
      << "[ $rc -eq 0 ]\n";
    return s.str();
}
