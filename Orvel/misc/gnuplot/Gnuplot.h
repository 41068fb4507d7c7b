#pragma once

// The connection to a gnuplot child process. Commands and plots are collected
// in a buffer and sent as one block per flush(). gnuplot's standard error is
// read: its lines are passed on to this program's standard error ("gnuplot: "
// before each), and its last error is named in the message when gnuplot ends
// early, fails, or takes no input for a while (ProcessSettings::stall).
// Text from outside the program goes into commands through GnuplotString only.
//
// The program path is a setting: an empty path starts no child at all, and
// flush() then drops the text (headless runs). For pictures instead of a live
// window, write "set terminal pngcairo" and "set output '...'" first and end
// with closeAndWait(), which lets gnuplot finish the file.

#include "Orvel/misc/gnuplot/GnuplotDrawable.h"
#include "Orvel/os/Process.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace Orvel {

class Gnuplot {
public:
    static constexpr const char* DEFAULT_PROGRAM = "/usr/bin/gnuplot";

    std::unique_ptr<Process> proc;
    std::stringstream buffer;
    int width = 0;
    int height = 0;
    bool debug = false;

    /// How a gnuplot child is fed and heard: see the file comment.
    static ProcessSettings defaultSettings();

    explicit Gnuplot(const std::string& program = DEFAULT_PROGRAM,
                     ProcessSettings settings = defaultSettings());

    Gnuplot(const Gnuplot&) = delete;
    Gnuplot& operator=(const Gnuplot&) = delete;

    ~Gnuplot();

    /// Stored only; nothing is sent to gnuplot.
    void setSize(int w, int h);

    /// Kills gnuplot. The connection must not be used afterwards.
    void close();

    /// Ends gnuplot's input and waits up to `timeout_ms` for it to finish on its
    /// own, killing it after that; returns the wait status (0 without a child).
    /// Text not yet flushed is dropped. The connection must not be used afterwards.
    int closeAndWait(int timeout_ms = 10000);

    /// gnuplot's last error in one line, also after closeAndWait() ("" when it
    /// reported none, or without a child).
    std::string lastError() const;

    void draw(const GnuplotDrawable& d);

    void flush();

    /// gnuplot reports an error as its echo of the command ("gnuplot> set foo"),
    /// a line with a caret under the place, and the message lines up to a blank
    /// line: those of the last report, with the command they concern. Other
    /// text (a program standing in for gnuplot) gives its last non-blank line.
    static std::string summarizeErrors(const std::vector<std::string>& lines);

private:
    std::string endError;

    // Runs of blanks as one space, none at the ends.
    static std::string squeezed(const std::string& line);
};

/// Appends `t` with the stream's default formatting (floats with at most six
/// significant digits).
template <typename T>
Gnuplot& operator<<(Gnuplot& gp, const T& t) {
    gp.buffer << t;
    return gp;
}

} // namespace Orvel
