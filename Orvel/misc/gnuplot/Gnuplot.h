#pragma once

// The connection to a gnuplot child process. Commands and plots are collected
// in a buffer and sent as one block per flush(); nothing is read back.
//
// The program path is a setting: an empty path starts no child at all, and
// flush() then drops the text (headless runs). For pictures instead of a live
// window, write "set terminal pngcairo" and "set output '...'" first and end
// with closeAndWait(), which lets gnuplot finish the file.

#include "Orvel/misc/gnuplot/GnuplotDrawable.h"
#include "Orvel/os/Process.h"
#include "Orvel/os/ProcessException.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace Orvel {

class Gnuplot {
public:
    static constexpr const char* DEFAULT_PROGRAM = "/usr/bin/gnuplot";

    std::unique_ptr<Process> proc;
    std::stringstream buffer;
    int width = 0;
    int height = 0;
    bool debug = false;

    explicit Gnuplot(const std::string& program = DEFAULT_PROGRAM) {
        if (!program.empty()) {
            if (!Process::isExecutable(program)) {
                throw ProcessException("gnuplot not found or not executable: " + program +
                                       " (install the Debian package gnuplot-nox to render pictures, or "
                                       "gnuplot-qt or gnuplot-x11 for the live window)");
            }
            proc = std::make_unique<Process>(program, "");
        }
        setSize(640, 480);
        flush();
    }

    Gnuplot(const Gnuplot&) = delete;
    Gnuplot& operator=(const Gnuplot&) = delete;

    ~Gnuplot() { close(); }

    /// Stored only; nothing is sent to gnuplot.
    void setSize(int w, int h) {
        if (w != width || h != height) {
            width = w;
            height = h;
        }
    }

    /// Kills gnuplot. The connection must not be used afterwards.
    void close() { proc.reset(); }

    /// Ends gnuplot's input and waits up to `timeout_ms` for it to finish on its
    /// own, killing it after that; returns the wait status (0 without a child).
    /// Text not yet flushed is dropped. The connection must not be used afterwards.
    int closeAndWait(int timeout_ms = 10000) {
        if (!proc) return 0;
        const int status = proc->closeAndWait(timeout_ms);
        proc.reset();
        return status;
    }

    void draw(const GnuplotDrawable& d) { d.addTo(buffer); }

    void flush() {
        const std::string text = buffer.str();
        if (debug) std::cout << text;
        if (proc) {
            *proc << text;
            proc->flush();
        }
        buffer.str("");
        buffer.clear();
    }
};

/// Appends `t` with the stream's default formatting (floats with at most six
/// significant digits).
template <typename T>
Gnuplot& operator<<(Gnuplot& gp, const T& t) {
    gp.buffer << t;
    return gp;
}

} // namespace Orvel
