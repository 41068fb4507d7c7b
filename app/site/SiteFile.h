#pragma once

// Site files: one building read from TOML (docs/sites.md describes every
// key). Paths inside are relative to the site file's folder. Every problem
// ends the reading with "FILE:LINE:COLUMN: " and what was expected: a syntax
// error, a missing or unknown key (with the nearest valid one), a value of
// the wrong type or out of range, storey heights given twice or out of
// order, a name used twice, a storey or sequence name that the site does
// not have, a walk folder that does not exist. The survey file is read with
// SurveyFile.
//
// What needs the drawing is checked by SiteDrawing::check, once the drawing
// is known (the program may replace it): a layer the site names but the drawing
// lacks, a stairwell or start point outside the storeys, a waypoint id of a
// sequence that no waypoint layer holds. The layers a site leaves out are
// taken from the drawing where it has them. A path that adds nothing to the
// building is named in a note.

#include "app/site/Site.h"
#include "app/site/SurveyFile.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

class SiteFile {
public:
    // Holds for both signs. It also keeps the arithmetic on two heights in readStoreys far inside
    // int: the largest sum is 200000.
    static constexpr int MAX_HEIGHT_cm = 100000;

    // The keys of each table ("" the top level; "flight" and "landing" the
    // inline tables of a stairwell), as docs/sites.md describes them.
    static inline const std::map<std::string, std::vector<std::string>> KEYS = {
        {"",
         {"name", "drawing", "drawing_scale_cm", "azimuth_deg", "survey", "fingerprints", "pressure",
          "storeys", "stairwells", "joins", "start", "sequences", "walks", "georeference"}},
        {"storeys",
         {"name", "height_cm", "floor_layer", "waypoint_layer", "stairs_layer", "halfway_waypoint_layer",
          "lowest_z_cm"}},
        {"stairwells", {"name", "lower_flight", "landing", "upper_flight", "lowest", "highest"}},
        {"flight", {"from", "to", "run"}},
        {"landing", {"min", "max"}},
        {"start", {"x_cm", "y_cm", "storey"}},
        {"walks", {"name", "run_name", "folder", "log", "sequence"}},
        {"georeference", {"latitude_deg", "longitude_deg", "floor_ids"}},
    };
    // Holds for both signs, for points, runs and the start. Below it a float still holds whole
    // centimetres exactly (it does so up to 16777216), so the casts to float after the range
    // checks do not move a point given in whole centimetres.
    static constexpr double MAX_COORDINATE_cm = 1e7;

    // Whether a walk's recording folder must exist: the walk simulator reads
    // a site to make the recordings of its walks, and so does the import.
    enum class WalkFolders { MustExist, MayBeMissing };

    // Whether the survey is read: learning a survey for the site, or
    // importing a walk into it, needs no survey, which may not exist yet.
    enum class Survey { Read, LeftOut };

    // Reads the site file at `path`, its survey and checks its walk folders.
    static Site read(const std::string& path, const WalkFolders folders = WalkFolders::MustExist,
                     const Survey survey = Survey::Read);

    static Site parse(const std::string_view text, const std::string& path,
                      const WalkFolders folders = WalkFolders::MustExist, const Survey survey = Survey::Read);

    // `relative` taken against the folder of the site file, as the site's paths are.
    static std::string resolve(const std::string& siteFile, const std::string& relative);
};
