#pragma once

// Writes a recording as the three files the evaluation reads: the sensor log
// ("ts;type;payload" per line, ts in epoch milliseconds), the step file (one
// time per line) and the turn file ("ts;heading change;motion change" per
// line), step and turn times in milliseconds from the first log record.

#include "tools/sim/SimError.h"
#include "tools/sim/SimRecording.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace sim {

struct RecordingFileNames {
    // empty: named after the first timestamp, "<ts>.csv"
    std::string log;
    std::string steps = "Steps2.txt";
    std::string turns = "Turns.txt";
};

class RecordingFiles {
public:
    // The paths of the three written files.
    struct Written {
        std::string log, steps, turns;
    };

    // Creates `dir` if needed and makes sure a file can be created in it;
    // throws SimError otherwise.
    static void prepareFolder(const std::string& dir) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        if (ec || !std::filesystem::is_directory(dir)) {
            throw SimError("cannot create the output folder '" + dir + "'" + (ec ? ": " + ec.message() : ""));
        }
        const std::string probe = (std::filesystem::path(dir) / ".simulate_walk.probe").string();
        {
            std::ofstream out(probe);
            if (!out)
                throw SimError("the output folder '" + dir + "' is not writable: " + std::strerror(errno));
        }
        std::filesystem::remove(probe, ec);
    }

    // Creates `dir` if needed; throws SimError naming the path that cannot be written.
    static Written write(const Recording& rec, const std::string& dir, const RecordingFileNames& names) {
        prepareFolder(dir);
        if (rec.log.empty()) throw SimError("the recording holds no log record");

        const std::filesystem::path base(dir);
        Written w;
        w.log =
            (base / (names.log.empty() ? std::to_string(rec.log.front().ts) + ".csv" : names.log)).string();
        w.steps = (base / names.steps).string();
        w.turns = (base / names.turns).string();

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
        return w;
    }

    // The true trajectory as time_ms,x_cm,y_cm,z_cm, one row per 100 ms and
    // the last sample, times on the log's clock.
    static void writeTruth(const Recording& rec, const uint64_t start_ms, const std::string& path) {
        std::string text = "time_ms,x_cm,y_cm,z_cm\n";
        const std::vector<WalkSample>& samples = rec.truth.samples;
        for (size_t i = 0; i < samples.size(); ++i) {
            if (i % 10 != 0 && i + 1 != samples.size()) continue;
            const WalkSample& s = samples[i];
            text += std::to_string(logTime(start_ms, s.t_s)) +
                    format(",%.1f,%.1f,%.1f\n", s.pos.x, s.pos.y, s.pos.z);
        }
        save(path, text);
    }

private:
    static void save(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (!out) throw SimError("cannot open '" + path + "' for writing: " + std::strerror(errno));
        out << text;
        out.close();
        if (!out) throw SimError("cannot write '" + path + "': " + std::strerror(errno));
    }
};

} // namespace sim
