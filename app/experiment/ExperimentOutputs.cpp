/*
 * Lists in one RunFiles what an experiment reads and what it will write, together with the two
 * standard streams. The inputs come from the experiment's methods, walks, sites and truth, the
 * outputs from the runs that ExperimentFile::runs() made. Sites and folders that cannot be opened
 * add what is known of them and raise no error here. The caller gets the finished list; no file is
 * written.
 */
#include "app/experiment/ExperimentOutputs.h"

#include "app/cli/Options.h"
#include "app/experiment/Report.h"
#include "app/experiment/Runner.h"
#include "app/site/SiteFile.h"

#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include <unistd.h>

namespace {

// The site file and what it names.
std::optional<Site> addSite(RunFiles& files, const std::string& path) {
    // Added before the read, so the site file is listed even when its content is unusable.
    files.addInput("site file", path, "of a walk");
    try {
        Site site = SiteFile::read(path, SiteFile::WalkFolders::MayBeMissing, SiteFile::Survey::LeftOut);
        files.addInput("building drawing", site.drawing, "of the site " + path);
        files.addInput("survey file", site.surveyFile, "of the site " + path);
        if (!site.fingerprintsFile.empty())
            files.addInput("fingerprint file", site.fingerprintsFile, "of the site " + path);
        return site;
    } catch (const std::exception&) {
        // The caller then has no site to look walks up in and adds no recording folders for them.
        return std::nullopt;
    }
}

// Every file of a recording folder: its log, steps, turns and truth, and whatever a run may read there.
void addFolder(RunFiles& files, const std::string& folder, const std::string& origin) {
    // With `ec` a folder that cannot be opened gives an empty loop instead of an exception.
    // Subfolders are not entered.
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        if (e.is_regular_file(ec)) files.addInput("recording file", e.path().string(), origin);
}

} // namespace

// `runs` must have been made from the same `x`, since the run folders are worked out from both.
RunFiles ExperimentOutputs::of(const Experiment& x, const std::vector<ExperimentRun>& runs,
                               const std::string& program, const std::string& gnuplot, const bool slurm,
                               const std::string& slurmScript) {
    RunFiles files;
    files.addInput("experiment file", x.file, "given with experiment FILE");
    for (const ExperimentMethod& m : x.methods)
        if (!m.file.empty()) files.addInput("method file", m.file, "of the method '" + m.label + "'");
    // A site that cannot be read leaves that to its runs to tell.
    std::map<std::string, std::optional<Site>> sites;
    for (const ExperimentWalk& w : x.walks) {
        const std::string path = w.site.empty() ? Options::DEFAULT_SITE : w.site;
        // Several walks may share a site; each path is read once, and a failed read stays in the
        // map as nullopt, so it is not tried again.
        auto [it, isNew] = sites.try_emplace(path);
        if (isNew) it->second = addSite(files, path);
        if (!w.data.empty()) {
            // The walk's own folder takes precedence; a walk given by name gets its folder from
            // the site, if that was read and knows the name.
            addFolder(files, w.data, "of the walk '" + w.label + "'");
        } else if (const SiteWalk* sw = it->second ? it->second->findWalk(w.dataset) : nullptr) {
            addFolder(files, sw->folder, "of the walk '" + w.label + "' of the site " + path);
        }
    }
    // These three words are choices that ExperimentFile::parse passes on unchanged; any other
    // value is a path.
    if (x.truth && *x.truth != "defined" && *x.truth != "route" && *x.truth != "recording")
        files.addInput("truth file", *x.truth, "truth = ... in " + x.file);
    files.addInput("program", program, "the experiment's runs");
    files.addInput("gnuplot program", gnuplot, "the report's plots");

    const std::string remedy =
        "give the experiment another output folder (output = \"...\" in " + x.file + ")";
    files.addMadeOutput("the experiment's lock file '" + x.output + "/" + Runner::LOCK + "'",
                        x.output + "/" + Runner::LOCK, remedy);
    if (slurm) files.addMadeOutput("the Slurm script '" + slurmScript + "'", slurmScript, remedy);
    for (const std::string& f : Report::FILES)
        files.addMadeOutput("the report '" + x.output + "/" + f + "'", x.output + "/" + f, remedy);
    // Grows with the number of runs times the files of each.
    for (const ExperimentRun& run : runs)
        for (const std::string& f : Runner::files(Runner::folder(x, run)))
            files.addMadeOutput("the run file '" + f + "'", f, remedy);
    files.addStream("standard output", STDOUT_FILENO);
    files.addStream("standard error", STDERR_FILENO);
    return files;
}
