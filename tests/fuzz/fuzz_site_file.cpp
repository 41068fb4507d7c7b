// The site file reader on arbitrary TOML text, as --site reads it: the site
// file is read with its survey and fingerprints and checked against its
// drawing (small fixed files beside it: the two-storey building of
// tiny_building.svg as plan.svg, survey.csv, fingerprints.csv and the walk
// folder walk/). It returns a site or throws SiteError, or one of the
// program's own exceptions for the drawing, and nothing else. A site that
// reads has its storeys from the lowest up with names and heights of their
// own, each storey's floor height counting to that storey, stairwells and the
// start on its storeys, non-empty sequences and walks, and floor ids that
// name storeys.

#include "Orvel/Exception.h"
#include "app/building/SiteDrawing.h"
#include "app/site/Site.h"
#include "app/site/SiteFile.h"
#include "positioning/Exception.h"
#include "tests/fuzz/FuzzInput.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace {

const std::string& folder() {
    static const std::string dir = [] {
        const std::string d = FuzzTempDir::get().getPath();
        std::filesystem::copy_file(ORVEL_SOURCE_DIR "/tests/fuzz/tiny_building.svg", d + "/plan.svg");
        std::filesystem::create_directories(d + "/walk");
        std::ofstream(d + "/survey.csv")
            << "kind,address,label,x_cm,y_cm,z_cm,storey,tx_dbm,path_loss_exponent\n"
               "wifi,00:04:96:6b:64:99,a,100,100,0,,-46,2.7\n"
               "beacon,48:EF:8D:77:66:DF,b,700,300,200,,-71,1.5\n";
        std::ofstream(d + "/fingerprints.csv") << "scan,x_cm,y_cm,z_cm,address,rssi_dbm\n"
                                                  "1,150,100,0,00:04:96:6b:64:99,-55\n";
        return d;
    }();
    return dir;
}

void checkSite(const Site& s) {
    fuzzCheck(!s.storeys.empty(), "a site has a storey");
    std::set<std::string> names;
    for (size_t i = 0; i < s.storeys.size(); ++i) {
        const SiteStorey& st = s.storeys[i];
        fuzzCheck(!st.name.empty() && names.insert(st.name).second, "storeys have names of their own");
        fuzzCheck(!st.floorLayer.empty(), "a checked storey has its floor layer");
        fuzzCheck(Site::storeyOf(s.storeys, st.height_cm) == static_cast<int>(i),
                  "a storey's floor height counts to that storey");
        if (i > 0) {
            fuzzCheck(st.height_cm > s.storeys[i - 1].height_cm, "storeys come from the lowest up");
            fuzzCheck(st.lowest_z_cm > s.storeys[i - 1].height_cm && st.lowest_z_cm <= st.height_cm,
                      "a storey's heights begin above the storey below, at most at its floor");
        }
    }
    for (const SiteStairwell& w : s.stairwells)
        fuzzCheck(w.lowest >= 0 && w.lowest < w.highest && w.highest < s.numStoreys(),
                  "a stairwell joins storeys of the site");
    fuzzCheck(std::isfinite(s.startX_cm) && std::isfinite(s.startY_cm), "the start is a point");
    fuzzCheck(s.startStorey >= 0 && s.startStorey < s.numStoreys(), "the start is on a storey");
    fuzzCheck(std::isfinite(s.drawingScale_cm) && s.drawingScale_cm > 0, "the scale is positive");
    fuzzCheck(s.azimuth_deg >= 0 && s.azimuth_deg < 360, "the azimuth is a compass direction");
    for (const auto& [name, ids] : s.sequences) fuzzCheck(!ids.empty(), "a sequence holds waypoints");
    std::set<std::string> walks;
    for (const SiteWalk& w : s.walks) {
        fuzzCheck(!w.ids.empty(), "a walk has its waypoints");
        fuzzCheck(walks.insert(w.name).second, "walks have names of their own");
        fuzzCheck(std::filesystem::is_directory(w.folder), "a walk's folder exists");
    }
    for (const SurveyRecord& r : s.survey)
        fuzzCheck(SurveyFile::isAddress(r.address) && std::isfinite(r.x_cm) && std::isfinite(r.y_cm),
                  "a surveyed sender has an address and a position");
    if (s.georeference) {
        for (const auto& [id, nr] : s.georeference->storeyOfFloorId)
            fuzzCheck(nr >= 0 && nr < s.numStoreys(), "a floor id names a storey");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzSilenceStdout();
    folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzFiles files;
    const std::string path =
        files.write("site.toml", std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        Site site = SiteFile::read(path);
        const std::string drawing = site.drawing;
        SiteDrawing::check(site, drawing);
        checkSite(site);
    } catch (const SiteError&) {
    } catch (const Exception&) {
    } catch (const Orvel::Exception&) {
    } catch (const std::string&) {
    } catch (const char*) {
    }
    return 0;
}
