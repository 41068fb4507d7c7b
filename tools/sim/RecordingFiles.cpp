/*
 * Turns a recording into text files in one folder, in the order log, steps, turns, truth. write()
 * settles the folder and the log's name before it saves anything, so a call refused by these
 * checks replaces no recording file. Each text is built whole in memory and then handed to save();
 * an error there ends the call and leaves the files saved before it in place.
 */
#include "tools/sim/RecordingFiles.h"

#include "Orvel/fs/ReplacingWrite.h"
#include "tools/sim/SimError.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <unistd.h>

namespace sim {

void RecordingFiles::prepareFolder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir)) {
        throw SimError("cannot create the output folder '" + dir + "'" + (ec ? ": " + ec.message() : ""));
    }
    // A new file of a name no file has: one found under a fixed name, a
    // symbolic link say, would be written through and removed.
    std::string probe;
    const int fd = Orvel::ReplacingWrite::createTemporary(
        (std::filesystem::path(dir) / ".simulate_walk").string(), probe);
    if (fd < 0) throw SimError("the output folder '" + dir + "' is not writable: " + std::strerror(errno));
    ::close(fd);
    ::unlink(probe.c_str());
}

RecordingFiles::Written RecordingFiles::write(const Recording& rec, const std::string& dir,
                                              const RecordingFileNames& names) {
    prepareFolder(dir);
    // The default log name is the time of the first record, so front() below needs one to exist.
    if (rec.log.empty()) throw SimError("the recording holds no log record");

    const std::filesystem::path base(dir);
    Written w;
    w.log = (base / (names.log.empty() ? std::to_string(rec.log.front().ts) + ".csv" : names.log)).string();
    w.steps = (base / names.steps).string();
    w.turns = (base / names.turns).string();
    w.truth = (base / names.truth).string();
    // The names it is compared with carry no folder, so the folder is taken off w.log first.
    const std::string logName = std::filesystem::path(w.log).filename().string();
    for (const std::string* other : {&names.steps, &names.turns, &names.truth}) {
        if (*other == logName)
            throw SimError("the sensor log '" + logName +
                           "' would be written over by another file of "
                           "the recording; expected a log name other than " +
                           names.steps + ", " + names.turns + " and " + names.truth);
    }

    std::string text;
    for (const LogRecord& r : rec.log)
        text += std::to_string(r.ts) + ";" + std::to_string(r.type) + ";" + r.payload + "\n";
    save(w.log, text);

    text.clear();
    for (const double ts : rec.steps) text += format("%.0f\n", ts);
    save(w.steps, text);

    text.clear();
    for (const TurnSample& t : rec.turns)
        text += format("%.0f;%.4f;%.4f\n", t.ts, t.deltaHeading_deg, t.deltaMotion_deg);
    save(w.turns, text);

    text = "time_ms,x_cm,y_cm,z_cm\n";
    const std::vector<WalkSample>& samples = rec.truth.samples;
    const uint64_t start_ms = rec.start_ms;
    for (size_t i = 0; i < samples.size(); ++i) {
        // Keeps every tenth sample and the last one: of 25 samples the rows are 0, 10, 20 and 24;
        // of 21 samples the last is number 20, which is written once.
        if (i % TRUTH_EVERY_NTH_SAMPLE != 0 && i + 1 != samples.size()) continue;
        const WalkSample& s = samples[i];
        // The same conversion stamps the sensor records, so a row of the path lines up with the
        // log.
        text +=
            std::to_string(logTime(start_ms, s.t_s)) + format(",%.1f,%.1f,%.1f\n", s.pos.x, s.pos.y, s.pos.z);
    }
    save(w.truth, text);
    return w;
}

void RecordingFiles::save(const std::string& path, const std::string& text) {
    Orvel::writeFileReplacing<SimError>(path, text, "'" + path + "'");
}

} // namespace sim
