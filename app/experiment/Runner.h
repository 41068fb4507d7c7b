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

#include "Orvel/fs/BoundedRead.h"
#include "app/eval/Interruption.h"
#include "app/experiment/ExperimentFile.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct RunnerSettings {
    // The program the runs run: the program itself.
    std::string program = "/proc/self/exe";
    unsigned jobs = 1;
    bool rerunFailed = false;
    // Where the progress line goes; none when null.
    std::ostream* progress = nullptr;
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

    // The run folder of `run` in the experiment's output folder.
    static std::string folder(const Experiment& x, const ExperimentRun& run) {
        return x.output + "/runs/" + run.name;
    }

    // The program's command line for `run`, writing its reports into `dir`.
    static std::vector<std::string> command(const std::string& program, const ExperimentRun& run,
                                            const std::string& dir) {
        std::vector<std::string> c = {program};
        c.insert(c.end(), run.options.begin(), run.options.end());
        c.insert(c.end(), {"--csv", dir + "/updates.csv", "--summary-json", dir + "/summary.json"});
        return c;
    }

    static std::vector<std::string> methodCommand(const std::string& program, const ExperimentRun& run) {
        std::vector<std::string> c = {program};
        c.insert(c.end(), run.methodOptions.begin(), run.methodOptions.end());
        c.push_back("--print-method");
        return c;
    }

    // `args` as one line for a POSIX shell.
    static std::string shellLine(const std::vector<std::string>& args) {
        std::string line;
        for (const std::string& a : args) line += (line.empty() ? "" : " ") + shellWord(a);
        return line;
    }

    static std::string shellWord(const std::string& s) {
        bool plain = !s.empty();
        for (const char c : s)
            plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                              std::string("/._-=+,:@%").find(c) != std::string::npos);
        if (plain) return s;
        std::string q = "'";
        for (const char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }

    // The status of the run in `dir`: "ok", "failed: ...", or empty when it has none.
    static std::string status(const std::string& dir) {
        const std::string file = dir + "/" + STATUS;
        Orvel::BoundedInput in(file, "run's status file");
        std::string line;
        if (in.open(file)) in.getLine(line);
        return line;
    }

    // Makes the run folders of `runs` with run.json and command.txt; done before any run starts, so
    // that the report and the cluster's tasks find every run described.
    static void prepare(const Experiment& x, const std::vector<ExperimentRun>& runs,
                        const std::string& program) {
        for (const ExperimentRun& run : runs) {
            const std::string dir = folder(x, run);
            std::filesystem::create_directories(dir);
            nlohmann::json j;
            j["name"] = run.name;
            j["walk"] = run.walk;
            j["method"] = run.method;
            j["sets"] = run.sets;
            j["seed"] = run.seed;
            j["experiment"] = x.file;
            writeFile(dir + "/run.json", j.dump(2) + "\n");
            writeFile(dir + "/command.txt", shellLine(command(program, run, dir)) + "\n");
        }
    }

    static RunnerResult run(const Experiment& x, const std::vector<ExperimentRun>& runs,
                            const RunnerSettings& s) {
        prepare(x, runs, s.program);
        RunnerResult r;
        r.total = runs.size();
        std::vector<const ExperimentRun*> todo;
        for (const ExperimentRun& run : runs) {
            const std::string st = status(folder(x, run));
            if (st == OK || (!st.empty() && !s.rerunFailed)) {
                ++r.skipped;
                if (st != OK) ++r.failed;
                continue;
            }
            todo.push_back(&run);
        }

        const Interruption interruption;
        const auto t0 = std::chrono::steady_clock::now();
        std::map<pid_t, const ExperimentRun*> running;
        size_t next = 0;
        bool forwarded = false;
        const auto show = [&] {
            if (s.progress == nullptr) return;
            const double elapsed_s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            const size_t done = r.skipped + r.ran;
            std::string left = "?";
            if (r.ran > 0)
                left = clock(elapsed_s / static_cast<double>(r.ran) * static_cast<double>(r.total - done));
            *s.progress << "\rruns " << done << "/" << r.total << " done, " << r.failed << " failed, "
                        << running.size() << " running, " << clock(elapsed_s) << " elapsed, about " << left
                        << " left   " << std::flush;
        };
        while ((next < todo.size() || !running.empty())) {
            while (interruption.signal() == 0 && next < todo.size() &&
                   running.size() < std::max(1u, s.jobs)) {
                const ExperimentRun& run = *todo[next++];
                running[start(x, run, s.program)] = &run;
            }
            if (interruption.signal() != 0) {
                if (running.empty()) break;
                if (!forwarded)
                    for (const auto& [pid, run] : running) kill(pid, SIGTERM);
                forwarded = true;
            }
            show();
            bool reaped = false;
            for (auto it = running.begin(); it != running.end();) {
                int ws = 0;
                if (waitpid(it->first, &ws, WNOHANG) != it->first) {
                    ++it;
                    continue;
                }
                reaped = true;
                const std::string dir = folder(x, *it->second);
                // A run stopped by the experiment's own interruption is not a result: it runs next time.
                const bool interrupted =
                    interruption.signal() != 0 && !(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
                if (!interrupted) {
                    const std::string st = finish(dir, ws);
                    ++r.ran;
                    if (st != OK) ++r.failed;
                }
                it = running.erase(it);
            }
            if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        show();
        if (s.progress != nullptr) *s.progress << "\n";
        r.signal = interruption.signal();
        return r;
    }

    // Spawns `args` with its standard output and error into the files `out` and `err`.
    static pid_t spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err,
                       const int errMode = O_TRUNC) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | errMode, 0644);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) throw std::runtime_error("cannot start '" + args[0] + "': " + std::strerror(rc));
        return pid;
    }

private:
    static void writeFile(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
        out.close();
        if (!out) throw std::runtime_error("cannot write '" + path + "'");
    }

    static std::string clock(const double s) {
        const long total = std::lround(s);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
        return buf;
    }

    // Starts `run`: first its method is printed into method.toml (a quick
    // child), then the replay is started, and its process id returned.
    static pid_t start(const Experiment& x, const ExperimentRun& run, const std::string& program) {
        const std::string dir = folder(x, run);
        std::filesystem::remove(dir + "/" + STATUS);
        const pid_t printer = spawn(methodCommand(program, run), dir + "/method.toml", dir + "/stderr.txt");
        int ws = 0;
        waitpid(printer, &ws, 0);
        // The replay's messages follow those of the method, if any.
        return spawn(command(program, run, dir), dir + "/stdout.txt", dir + "/stderr.txt", O_APPEND);
    }

    // Writes the status of the ended run in `dir`; complete takes a zero exit and a summary.
    static std::string finish(const std::string& dir, const int ws) {
        std::string st;
        if (WIFEXITED(ws) && WEXITSTATUS(ws) == 0) {
            st = std::filesystem::exists(dir + "/summary.json") ? OK : "failed: no summary.json written";
        } else if (WIFEXITED(ws)) {
            st = "failed: exit status " + std::to_string(WEXITSTATUS(ws));
        } else if (WIFSIGNALED(ws)) {
            st = "failed: killed by signal " + std::to_string(WTERMSIG(ws));
        } else {
            st = "failed: ended unexpectedly";
        }
        writeFile(dir + "/" + STATUS, st + "\n");
        return st;
    }
};
