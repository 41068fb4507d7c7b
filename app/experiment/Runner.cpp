/*
 * Turns a list of experiment runs into child processes and a status file for each one that ends.
 * Runner::run takes or borrows the output folder's lock, describes the runs on disk, and then
 * loops: it fills free job slots through start(), polls the children without blocking, and has
 * finish() record how each ended. The status file carries state from one call to the next, as it
 * decides which runs are skipped, so it is removed before a start and written only after the end.
 * Children get the lock's descriptor, which ties the lock to their lifetime as well as to the
 * runner's.
 */
#include "app/experiment/Runner.h"

#include "Orvel/fs/BoundedRead.h"
#include "Orvel/fs/ReplacingWrite.h"
#include "Orvel/os/Process.h"
#include "Orvel/os/ProcessException.h"
#include "app/output/Interruption.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Whole or not at all: a full disk or a killed report leaves the file as it was.
void writeFile(const std::string& path, const std::string& text) {
    Orvel::writeFileReplacing<std::runtime_error>(path, text, "'" + path + "'");
}

// Rounds to whole seconds before splitting, so the fields carry correctly: 3725.4 s becomes 3725
// and prints as 1:02:05, while 59.6 s prints as 0:01:00. Hours are not wrapped into days.
std::string clockTime(const double s) {
    const long total = std::lround(s);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    return buf;
}

// Starts `run`: first its method is printed into method.toml (a quick
// child), then the replay is started, and its process id returned.
pid_t start(const Experiment& x, const ExperimentRun& run, const std::string& program, const int lockFd) {
    const std::string dir = Runner::folder(x, run);
    // An old "failed: ..." must go before the new attempt starts: if this attempt is interrupted,
    // the folder has to be without a status so that the next call runs it again.
    std::filesystem::remove(dir + "/" + Runner::STATUS);
    const pid_t printer = Runner::spawn(Runner::methodCommand(program, run), dir + "/method.toml",
                                        dir + "/stderr.txt", O_TRUNC, lockFd);
    // The printer is waited for before the replay starts, because both write to stderr.txt: the
    // first truncates it and the second appends. A signal can interrupt the wait, hence the retry
    // on EINTR.
    int ws = 0;
    while (waitpid(printer, &ws, 0) < 0 && errno == EINTR) {
    }
    // The replay's messages follow those of the method, if any.
    return Runner::spawn(Runner::command(program, run, dir), dir + "/stdout.txt", dir + "/stderr.txt",
                         O_APPEND, lockFd);
}

// Who takes the lock: this process, its host, the time and its command line.
std::string description() {
    // Zeroed and filled to one byte less than its size, so the name ends in a NUL even if
    // gethostname truncates it.
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char started[64];
    std::strftime(started, sizeof started, "%Y-%m-%d %H:%M:%S %z", &local);
    // Linux separates the arguments here by NUL bytes, so splitting on '\0' keeps arguments that
    // contain spaces or line ends whole.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
    return "pid " + std::to_string(getpid()) + "\nhost " + host + "\nstarted " + started + "\ncommand " +
           Runner::shellLine(args) + "\n";
}

// The holder's description in one line; what it says when it has written nothing yet.
std::string holder(const std::string& text) {
    // Joins the non-empty lines with commas: "pid 12\nhost a\n" becomes "pid 12, host a".
    std::string line;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) line += (line.empty() ? "" : ", ") + l;
    if (line.empty()) return "a process that has not yet written who it is";
    long pid = 0;
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // Relies on the "pid" and "host" lines as description() writes them. A process id means
    // something only on its own host, so the host is compared first. Signal 0 delivers nothing and
    // only tests for existence; ESRCH alone counts as ended, since a process of another user gives
    // EPERM. The lock can outlive its taker because the runs inherit its descriptor.
    if (std::sscanf(text.c_str(), "pid %ld", &pid) == 1 &&
        text.find("\nhost " + std::string(host) + "\n") != std::string::npos &&
        kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        line += "; that process has ended, but runs it started still run";
    return line;
}

// Writes the status of the ended run in `dir`; complete takes a zero exit and a summary.
std::string finish(const std::string& dir, const int ws) {
    std::string st;
    if (WIFEXITED(ws) && WEXITSTATUS(ws) == 0) {
        st = std::filesystem::exists(dir + "/summary.json") ? Runner::OK : "failed: no summary.json written";
    } else if (WIFEXITED(ws)) {
        st = "failed: exit status " + std::to_string(WEXITSTATUS(ws));
    } else if (WIFSIGNALED(ws)) {
        st = "failed: killed by signal " + std::to_string(WTERMSIG(ws));
    } else {
        st = "failed: ended unexpectedly";
    }
    // The line end is dropped again by status(), so its result compares equal to OK.
    writeFile(dir + "/" + Runner::STATUS, st + "\n");
    return st;
}

} // namespace

std::vector<std::string> Runner::files(const std::string& dir) {
    std::vector<std::string> res;
    for (const char* f : {"run.json", "command.txt", "method.toml", "updates.csv", "summary.json",
                          "stdout.txt", "stderr.txt", STATUS})
        res.push_back(dir + "/" + f);
    return res;
}

Orvel::FileLock Runner::lock(const std::string& output) {
    const std::string file = output + "/" + LOCK;
    // Stays empty when another holder has the lock, which is reported apart from the exceptions of
    // making the folder or opening the lock file.
    std::optional<Orvel::FileLock> held;
    try {
        std::filesystem::create_directories(output);
        held = Orvel::FileLock::tryTake(file);
    } catch (const std::exception& e) {
        throw ExperimentError("cannot lock the output folder '" + output + "': " + e.what());
    }
    if (!held) {
        throw ExperimentError("the output folder '" + output + "' is in use by another experiment: " +
                              holder(Orvel::FileLock::text(file)) + " (its lock file '" + file +
                              "'); wait for it to end, stop it, or give this experiment another output");
    }
    // Written only once the lock is held, so a refused experiment does not overwrite the holder's
    // description.
    held->describe(description());
    return std::move(*held);
}

std::string Runner::folder(const Experiment& x, const ExperimentRun& run) {
    return x.output + "/runs/" + run.name;
}

std::vector<std::string> Runner::command(const std::string& program, const ExperimentRun& run,
                                         const std::string& dir) {
    std::vector<std::string> c = {program};
    c.insert(c.end(), run.options.begin(), run.options.end());
    c.insert(c.end(), {"--csv", dir + "/updates.csv", "--summary-json", dir + "/summary.json"});
    return c;
}

std::vector<std::string> Runner::methodCommand(const std::string& program, const ExperimentRun& run) {
    std::vector<std::string> c = {program};
    c.insert(c.end(), run.methodOptions.begin(), run.methodOptions.end());
    c.push_back("--print-method");
    return c;
}

std::string Runner::shellLine(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + shellWord(a);
    return line;
}

// Words made only of letters, digits and the listed characters stay bare; all others are put in
// single quotes, where a shell expands nothing. A single quote closes the quoting, is escaped, and
// reopens it: it's becomes 'it'\''s'. An empty word becomes '' so that it still counts as an
// argument.
std::string Runner::shellWord(const std::string& s) {
    bool plain = !s.empty();
    for (const char c : s)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) ||
                          std::string("/._-=+,:@%").find(c) != std::string::npos);
    if (plain) return s;
    std::string q = "'";
    for (const char c : s) q += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Runner::status(const std::string& dir) {
    const std::string file = dir + "/" + STATUS;
    Orvel::BoundedInput in(file, "run's status file");
    std::string line;
    // A file that does not open leaves the line empty, which callers take as a run without a
    // status.
    if (in.open(file)) in.getLine(line);
    return line;
}

void Runner::prepare(const Experiment& x, const std::vector<ExperimentRun>& runs,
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
        j["truth"] = x.truth.value_or("defined");
        writeFile(dir + "/run.json", j.dump(2) + "\n");
        writeFile(dir + "/command.txt", shellLine(command(program, run, dir)) + "\n");
    }
}

RunnerResult Runner::run(const Experiment& x, const std::vector<ExperimentRun>& runs,
                         const RunnerSettings& s) {
    // Declared at function scope so that a lock taken here is held until the last child has been
    // reaped.
    std::optional<Orvel::FileLock> ownLock;
    if (s.lock == nullptr) ownLock = lock(x.output);
    const int lockFd = (s.lock != nullptr ? *s.lock : *ownLock).descriptor();
    prepare(x, runs, s.program);
    RunnerResult r;
    r.total = runs.size();
    std::vector<const ExperimentRun*> todo;
    for (const ExperimentRun& run : runs) {
        const std::string st = status(folder(x, run));
        // A skipped failure counts in both `skipped` and `failed`, so `failed` covers earlier
        // calls too and is not a part of `ran` alone.
        if (st == OK || (!st.empty() && !s.rerunFailed)) {
            ++r.skipped;
            if (st != OK) ++r.failed;
            continue;
        }
        todo.push_back(&run);
    }

    const Interruption interruption(Interruption::HangUp::Caught);
    const auto t0 = std::chrono::steady_clock::now();
    std::map<pid_t, const ExperimentRun*> running;
    size_t next = 0;
    std::optional<std::chrono::steady_clock::time_point> stopped;
    bool killed = false;
    // The time left is the wall time per run ended in this call, times the runs outstanding. With
    // 10 runs, 2 skipped and 4 ended after 100 s, it is 25 s times 4, shown as 0:01:40. Parallel
    // jobs are already reflected in the wall time; skipped runs took none and stay out of the
    // average.
    const auto show = [&] {
        if (s.progress == nullptr) return;
        const double elapsed_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const size_t done = r.skipped + r.ran;
        std::string left = "?";
        if (r.ran > 0)
            left = clockTime(elapsed_s / static_cast<double>(r.ran) * static_cast<double>(r.total - done));
        *s.progress << "\rruns " << done << "/" << r.total << " done, " << r.failed << " failed, "
                    << running.size() << " running, " << clockTime(elapsed_s) << " elapsed, about " << left
                    << " left   " << std::flush;
    };
    while ((next < todo.size() || !running.empty())) {
        // The signal is checked again before each start, so none follows an interruption. Zero
        // jobs count as one, without which the loop would never start anything.
        while (interruption.signal() == 0 && next < todo.size() && running.size() < std::max(1u, s.jobs)) {
            const ExperimentRun& run = *todo[next++];
            running[start(x, run, s.program, lockFd)] = &run;
        }
        if (interruption.signal() != 0) {
            if (running.empty()) break;
            const auto now = std::chrono::steady_clock::now();
            if (!stopped) {
                // Each child leads its own process group, so its process id names the group and
                // the signal also reaches processes it started there. `stopped` makes this happen
                // once and starts the grace period.
                for (const auto& [pid, run] : running) killpg(pid, SIGTERM);
                stopped = now;
            } else if (!killed && now - *stopped > STOP_GRACE) {
                for (const auto& [pid, run] : running) killpg(pid, SIGKILL);
                killed = true;
            }
        }
        show();
        bool reaped = false;
        // Polls each child by its own id. The iterator moves on either by ++ or through what erase
        // returns, as the erased entry's iterator is no longer valid.
        for (auto it = running.begin(); it != running.end();) {
            int ws = 0;
            if (waitpid(it->first, &ws, WNOHANG) != it->first) {
                ++it;
                continue;
            }
            reaped = true;
            const std::string dir = folder(x, *it->second);
            // A run stopped by the experiment's own interruption is not a result: it runs next time.
            const bool interrupted = interruption.signal() != 0 && !(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
            // A run that still exits with zero after the signal goes through finish() like any
            // other, so its completed work is kept.
            if (!interrupted) {
                const std::string st = finish(dir, ws);
                ++r.ran;
                if (st != OK) ++r.failed;
            }
            it = running.erase(it);
        }
        // Sleeps only when no child ended, so that a freed slot is refilled at once.
        if (!reaped) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    show();
    if (s.progress != nullptr) *s.progress << "\n";
    r.signal = interruption.signal();
    return r;
}

// Only O_APPEND in `errMode` makes a difference; any other value leaves appending off.
pid_t Runner::spawn(const std::vector<std::string>& args, const std::string& out, const std::string& err,
                    const int errMode, const int lockFd) {
    Orvel::SpawnSettings settings;
    settings.output = out;
    settings.error = err;
    settings.appendError = errMode == O_APPEND;
    if (lockFd >= 0) settings.inherited = {lockFd};
    try {
        return Orvel::Process::spawn(args, settings);
    } catch (const Orvel::ProcessException& e) {
        throw std::runtime_error(e.what());
    }
}
