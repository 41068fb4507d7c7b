#pragma once

// The program around the evaluation: reads the command line and the method,
// checks the inputs and outputs before anything is built or written,
// constructs the evaluation, selects the recording, replays it and writes the
// requested reports. Every failure ends here with "error: " and its message
// on standard error and status 1, a failed write to standard output or a
// report included; a bad command line ends with a usage message and status 2; a
// SIGINT or SIGTERM during the replay ends it early with its reports marked
// incomplete and status 128 + the signal's number.

#include <iosfwd>
#include <string>

struct Options;
struct Site;

class EvalProgram {
public:
    static constexpr int EXIT_ERROR = 1;
    static constexpr int EXIT_USAGE = 2;

    // The whole program; returns its exit status.
    static int main(int argc, const char* const* argv);

    // The message of the exception being handled, whatever its type.
    static std::string describeCurrentException();

    // The walks of `site`; the first is the default of --dataset.
    static void listDatasets(std::ostream& out, const Site& site);

    // The walks of the loaded site.
    static void listDatasets(std::ostream& out);

    // Reads the site of --site (or the bundled one); with `withDrawing` its
    // drawing, or the one of --floorplan, is checked against it too.
    static Site readSite(const Options& o, bool withDrawing);

    // readSite, made the loaded site that the defined evaluation reads.
    static void loadSite(const Options& o, bool withDrawing);
};
