#pragma once

// Command line of the walk simulator, read with CLI11 (toolcli::CommandLine),
// GNU style: long options as "--name value" or "--name=value", a few with a
// short form "-x value". Every malformed option is a UsageError that names
// it and what was expected.

#include "app/Settings.h"
#include "tools/common/CommandLine.h"
#include "tools/sim/RecordingFiles.h"
#include "tools/sim/SimConfig.h"
#include "tools/sim/SimError.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Site;

namespace sim {

struct SimOptions {
    bool help = false;
    bool version = false;
    bool quiet = false;
    // The site file; without --site the bundled one.
    std::optional<std::string> site;
    // The drawing instead of the site's own, from --drawing.
    std::optional<std::string> drawing;
    // The largest walkable grid to build, in nodes (MiscSettings::maxGridNodes).
    uint64_t maxGridNodes = MiscSettings::defaultMaxGridNodes;
    // The waypoint ids of --path; a sequence name is resolved by forSite().
    std::vector<int> path;
    std::string pathText;

    static constexpr const char* DEFAULT_SITE = "./measurements/bergwerk/site.toml";

    // --path in terms of the loaded site: its sequence of that name, or the ids.
    void forSite(const Site& site);
    // forSite with the loaded site, or none.
    void forSite();
    std::string outDir;
    RecordingFileNames names;
    SimConfig cfg;
};

class SimCommandLine {
public:
    static std::string usage(const std::string& prog);

    // The options of the command line, each setting its part of `o`.
    static void define(toolcli::CommandLine& cl, SimOptions& o);

    // Throws UsageError for anything malformed; --path and --out are
    // required unless --help or --version is given.
    static SimOptions parse(const std::vector<std::string>& args);
};

} // namespace sim
