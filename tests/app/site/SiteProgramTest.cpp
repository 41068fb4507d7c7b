// The program on a site given with --site: a copy of the bundled site gives
// the bundled run's statistics, the site's walks are listed and selected by
// their names, the summary and the CSV file name the site, the site's azimuth
// is the method's unless the method sets it, and a bad site ends with its place.

#include "tests/app/eval/ProgramRun.h"
#include "tests/app/site/SiteTestFiles.h"
#include "tools/sim/SimulateWalkProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the built program with --site and checks its exit status, its output and the files it
// writes. Two kinds of site serve as input: a copy of the bundled one, whose statistics must equal
// those of a run without --site, and the small one from SiteFolder, whose names, heights and
// azimuth the expected texts quote. Each test makes its own folders, so none depends on another
// having run. Status 2 stands for a wrong argument, 1 for a site or file that cannot be used. The
// last test has the simulator write a recording into the site's walk folder before the program
// replays it.
const std::string BUNDLED = SOURCE_DIR + "/measurements/bergwerk";

// `text` with every `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Stepping past the inserted text keeps a `to` that contains `from` from being matched again.
    // The folder replacement below is such a case and would loop forever without the step. `from`
    // must not be empty, since an empty text is found at every position.
    for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

// Keeps the lines that begin with "cnt(", in their order. Two runs can then be compared although
// other lines, such as the one naming the site, differ.
std::vector<std::string> statistics(const std::string& out) {
    std::vector<std::string> res;
    for (const std::string& l : lines(out))
        if (startsWith(l, "cnt(")) res.push_back(l);
    return res;
}

// The bundled site and survey copied into a folder of their own; the drawing
// and the recordings stay where they are.
struct BundledCopy {
    TempDir dir;
    std::string site;

    BundledCopy() {
        std::string text = readFile(BUNDLED + "/site.toml");
        // Relative names in a site file are taken from the folder the file is in, so in the copy
        // they have to become full paths. The search text must match the spelling in site.toml
        // exactly, or the name stays relative.
        text = replaced(text, "drawing = \"plan.svg\"", "drawing = \"" + BUNDLED + "/plan.svg\"");
        text = replaced(text, "folder = \"", "folder = \"" + BUNDLED + "/");
        site = dir.write("site.toml", text);
        // The survey keeps its relative name in the site text, so it has to lie beside the copied
        // site.toml.
        fs::copy_file(BUNDLED + "/survey.csv", dir.getPath() + "/survey.csv");
    }
};

} // namespace

TEST(SiteProgram, ACopyOfTheBundledSiteGivesTheBundledStatisticsAndNamesTheSite) {
    ASSERT_TRUE(fs::exists(PROGRAM)) << "build the target orvel-eval first: " << PROGRAM;
    const BundledCopy copy;
    const TempDir rec;
    writeShortenedPath1(rec.getPath());
    // Both runs share these arguments, recording and sequence included, so the site and the CSV
    // report are all that sets them apart.
    const std::vector<std::string> args = {"--headless", "--data", rec.getPath(), "--sequence",
                                           KEPT_SEQUENCE};

    const ProgramRun bundled = runProgram(args);
    std::vector<std::string> withSite = args;
    withSite.insert(withSite.end(), {"--site", copy.site, "--csv", copy.dir.getPath() + "/run.csv"});
    const ProgramRun own = runProgram(withSite);

    ASSERT_EQ(bundled.status, 0) << bundled.err;
    ASSERT_EQ(own.status, 0) << own.err;
    const std::vector<std::string> expected = statistics(bundled.out);
    // Two empty lists would be equal too, so the comparison counts only once the bundled run is
    // known to have printed statistics.
    EXPECT_GT(expected.size(), 10u);
    EXPECT_EQ(statistics(own.out), expected);

    EXPECT_EQ(bundled.out.find("  site:"), std::string::npos);
    // Matching both lines as one text also fixes their order: the site comes directly below the
    // method.
    EXPECT_NE(own.out.find("  method:           defined (cbf29ce4)\n  site:             bergwerk\n"),
              std::string::npos)
        << own.out;
    const std::vector<std::string> csv = lines(readFile(copy.dir.getPath() + "/run.csv"));
    // Guards the indexing below, and asks for at least one line after the site remark and the
    // column header.
    ASSERT_GT(csv.size(), 2u);
    EXPECT_EQ(csv[0], "# site: bergwerk");
    EXPECT_TRUE(startsWith(csv[1], "update,")) << csv[1];
}

TEST(SiteProgram, ListsAndSelectsTheWalksOfTheSite) {
    const sitetest::SiteFolder f;
    const ProgramRun list = runProgram({"--list-datasets", "--site", f.site});
    ASSERT_EQ(list.status, 0) << list.err;
    // The whole output is compared, so an additional walk would fail here. The site file says only
    // "rec" and "first"; the listing shows the folder joined to the site's own and the data set as
    // site name and walk name, tiny_first.
    EXPECT_EQ(list.out,
              "first (default)\n  data set: tiny_first\n  folder:   " + f.dir.getPath() +
                  "/rec\n  log:      the only *.csv file of the folder\n  sequence: up = 1 4 2 3\n");

    // With a site given, its walks are the ones on offer, which is why the message lists "first"
    // alone.
    const ProgramRun unknown = runProgram({"--headless", "--site", f.site, "--dataset", "path1"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_TRUE(startsWith(unknown.err,
                           "orvel-eval: unknown data set 'path1' for --dataset; expected one of first\n"))
        << unknown.err;

    const ProgramRun sequence = runProgram({"--headless", "--site", f.site, "--sequence", "path1dbl"});
    EXPECT_EQ(sequence.status, 2);
    EXPECT_NE(sequence.err.find("or a sequence name (up)"), std::string::npos) << sequence.err;
}

TEST(SiteProgram, TheMethodTakesTheSitesAzimuthUnlessItSetsItsOwn) {
    const sitetest::SiteFolder f;
    // 40.5 is the azimuth_deg of the site file; nothing on the command line sets the method's
    // value here.
    const ProgramRun site = runProgram({"--print-method", "--site", f.site});
    ASSERT_EQ(site.status, 0) << site.err;
    EXPECT_NE(site.out.find("building_azimuth_deg = 40.5\n"), std::string::npos) << site.out;

    // The same site again, now with a value set for the method: 7 must win over 40.5, and is
    // printed as 7.0.
    const ProgramRun set =
        runProgram({"--print-method", "--site", f.site, "--set", "heading.building_azimuth_deg=7"});
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_NE(set.out.find("building_azimuth_deg = 7.0\n"), std::string::npos) << set.out;

    // Without a site or a setting the default of 113.0 stays, under the same hash that the summary
    // shows in the first test.
    const ProgramRun bundled = runProgram({"--print-method"});
    EXPECT_NE(bundled.out.find("building_azimuth_deg = 113.0\n"), std::string::npos) << bundled.out;
    EXPECT_NE(bundled.out.find("(hash cbf29ce4)"), std::string::npos) << bundled.out;
}

TEST(SiteProgram, ABadSiteEndsWithItsPlaceAndStatus1) {
    // Only the top storey changes, because "height_cm = -300" does not contain the search text.
    // Storey 2, counted from 0, then has the height of 'G'. The place 17:13 is the line of that
    // height and the column of its value, after the 12 characters of "height_cm = ".
    const sitetest::SiteFolder f(replaced(sitetest::siteText(), "height_cm = 300", "height_cm = 0"));
    const ProgramRun r = runProgram({"--headless", "--site", f.site});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "error: " + f.site +
                  ":17:13: storeys[2].height_cm: the height 0 cm is already storey 'G''s; expected a height "
                  "above it\n");

    const ProgramRun missing = runProgram({"--headless", "--site", f.dir.getPath() + "/none.toml"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(
        startsWith(missing.err, "error: cannot open the site file '" + f.dir.getPath() + "/none.toml'"))
        << missing.err;
    EXPECT_NE(missing.err.find("give another with --site FILE"), std::string::npos) << missing.err;

    // The site and its survey are inputs: no report may overwrite them.
    const sitetest::SiteFolder good;
    const TempDir rec;
    writeShortenedPath1(rec.getPath());
    // The site is good and a recording is there, which leaves the --csv path as the reason for the
    // refusal.
    const std::vector<std::string> run = {"--headless",  "--site",     good.site, "--data",
                                          rec.getPath(), "--sequence", "1,2"};
    for (const std::string& input : {good.site, good.dir.getPath() + "/survey.csv"}) {
        std::vector<std::string> args = run;
        args.insert(args.end(), {"--csv", input});
        // The message alone would not show whether the file had already been emptied when the run
        // stopped, so its content is compared before and after.
        const std::string before = readFile(input);
        const ProgramRun over = runProgram(args);
        EXPECT_EQ(over.status, 1);
        EXPECT_NE(over.err.find(input == good.site ? "is the site file" : "is the survey file"),
                  std::string::npos)
            << over.err;
        EXPECT_EQ(readFile(input), before);
    }
}

TEST(SiteProgram, AWalkSimulatedInTheSiteReplaysEndToEnd) {
    const sitetest::SiteFolder f;
    // This is the folder the walk "first" names, so the replay below finds the recording without
    // --data. It starts empty, and the simulated log has to be its only CSV file.
    const std::string out = f.dir.getPath() + "/rec";
    std::ostringstream simOut, simErr;
    // from the basement up the stairwell to the ground floor and the first floor
    const int status = sim::SimulateWalkProgram::run(
        {"--site", f.site, "--path", "1,2,3", "--out", out, "-q"}, simOut, simErr);
    ASSERT_EQ(status, 0) << simErr.str();

    // No --dataset is given, so the default walk runs; --sequence replaces its "up" with the
    // waypoints that were simulated.
    const ProgramRun r = runProgram({"--headless", "--site", f.site, "--sequence", "1,2,3"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("summary of tiny_first\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  site:             tiny\n"), std::string::npos) << r.out;
    EXPECT_FALSE(statistics(r.out).empty());

    // the simulator refuses a sequence name the site does not have, as a usage error
    std::ostringstream e2;
    EXPECT_EQ(
        sim::SimulateWalkProgram::run({"--site", f.site, "--path", "path1dbl", "--out", out}, simOut, e2), 2);
    EXPECT_NE(e2.str().find("'path1dbl' is not a waypoint id; expected one of up or"), std::string::npos)
        << e2.str();
}
