#pragma once

// Which truth a run scores against, from the command line's --truth:
// "defined" (also without the option) the defined truth, "route" the route
// truth, "recording" the truth.csv in the sensor log's folder, anything else
// a truth file ("./route" for a file of that name).

#include "app/reader/RecordingFiles.h"
#include "app/truth/DefinedTruth.h"
#include "app/truth/GroundTruthWay.h"
#include "app/truth/RouteTruth.h"
#include "app/truth/Truth.h"
#include "app/truth/TruthFile.h"
#include "positioning/Exception.h"
#include "positioning/grid/Grid.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

struct TruthChoice {
    enum class Kind { Defined, Route, File };

    Kind kind = Kind::Defined;
    // Kind::File: the truth file, and where its name came from.
    std::string file;
    std::string origin;

    // `option`: the value of --truth; `log`: the sensor log of the run. A
    // missing truth.csv of "recording" is an Exception naming the folder.
    static TruthChoice from(const std::optional<std::string>& option, const std::string& log) {
        TruthChoice c;
        if (!option || *option == "defined") return c;
        if (*option == "route") {
            c.kind = Kind::Route;
            return c;
        }
        c.kind = Kind::File;
        if (*option != "recording") {
            c.file = *option;
            c.origin = "given with --truth";
            return c;
        }
        std::string folder = std::filesystem::path(log).parent_path().string();
        if (folder.empty()) folder = ".";
        c.file = RecordingFiles::join(folder, TruthFile::FILE_NAME);
        c.origin = "in the folder of the sensor log, --truth recording";
        std::error_code ec;
        if (!std::filesystem::exists(c.file, ec)) {
            throw Exception("no truth file in the recording folder '" + folder + "': expected '" + c.file +
                            "' (the walk simulator writes one beside every walk); give a truth file with "
                            "--truth FILE, or --truth route");
        }
        return c;
    }

    // How the summary and the CSV name the truth.
    std::string label() const {
        if (kind == Kind::Route) return "route";
        if (kind == Kind::File) return file;
        return "defined";
    }

    // The truth file, read; none for the other truths.
    std::optional<TruthFile> readFile() const {
        if (kind != Kind::File) return std::nullopt;
        return TruthFile::read(file);
    }

    // The truth of a recording whose markers gave `way` (which must outlive
    // it) for the walked ids `ids`; `read` is what readFile() returned.
    template <typename T>
    std::unique_ptr<Truth> make(const Grid<T>& grid, const GroundTruthWay& way, const std::vector<int>& ids,
                                const std::string& drawing, const std::optional<TruthFile>& read) const {
        if (kind == Kind::Route)
            return std::make_unique<RouteTruth>(RouteTruth::make(grid, way, ids, drawing));
        if (kind == Kind::File) {
            if (!read) throw Exception("TruthChoice::make: the truth file '" + file + "' was not read");
            read->requireOverlap(way.getWay().front().key, way.getWay().back().key);
            return std::make_unique<TruthFile>(*read);
        }
        return std::make_unique<DefinedTruth>(way);
    }
};
