#pragma once

// Which truth a run scores against, from the command line's --truth:
// "defined" (also without the option) the defined truth, "route" the route
// truth, "recording" the truth.csv in the sensor log's folder, anything else
// a truth file ("./route" for a file of that name).

#include "app/truth/DefinedTruth.h"
#include "app/truth/GroundTruthWay.h"
#include "app/truth/RouteTruth.h"
#include "app/truth/Truth.h"
#include "app/truth/TruthFile.h"
#include "positioning/Exception.h"
#include "positioning/grid/Grid.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TruthChoice {
    enum class Kind { Defined, Route, File };

    Kind kind = Kind::Defined;
    // Kind::File: the truth file, and where its name came from.
    std::string file;
    std::string origin;

    // `option`: the value of --truth; `log`: the sensor log of the run. A
    // missing truth.csv of "recording" is an Exception naming the folder.
    static TruthChoice from(const std::optional<std::string>& option, const std::string& log);

    // How the summary and the CSV name the truth.
    std::string label() const;

    // The truth file, read; none for the other truths.
    std::optional<TruthFile> readFile() const;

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
