/*
 * Feeds a gnuplot child process and condenses what it reports as errors. draw() only adds to the
 * buffer; flush() hands the collected text to proc, if there is one, and empties the buffer either
 * way. close() and closeAndWait() both give up proc, after which flush() silently drops its text.
 */
#include "Orvel/misc/gnuplot/Gnuplot.h"

#include "Orvel/os/ProcessException.h"

#include <chrono>
#include <iostream>
#include <utility>

namespace Orvel {

ProcessSettings Gnuplot::defaultSettings() {
    ProcessSettings s;
    s.name = "gnuplot";
    s.stall = std::chrono::seconds(30);
    s.echoErrors = true;
    s.echoPrefix = "gnuplot: ";
    s.summarizeErrors = summarizeErrors;
    return s;
}

Gnuplot::Gnuplot(const std::string& program, ProcessSettings settings) {
    if (!program.empty()) {
        if (!Process::isExecutable(program)) {
            throw ProcessException("gnuplot not found or not executable: " + program +
                                   " (install the Debian package gnuplot-nox to render pictures, or "
                                   "gnuplot-qt or gnuplot-x11 for the live window)");
        }
        proc = std::make_unique<Process>(program, "", std::move(settings));
    }
    setSize(640, 480);
    flush();
}

Gnuplot::~Gnuplot() {
    close();
}

void Gnuplot::setSize(int w, int h) {
    if (w != width || h != height) {
        width = w;
        height = h;
    }
}

void Gnuplot::close() {
    proc.reset();
}

int Gnuplot::closeAndWait(int timeout_ms) {
    if (!proc) return 0;
    const int status = proc->closeAndWait(timeout_ms);
    // Must come before the reset: once proc is gone, lastError() answers from this copy.
    endError = proc->lastError();
    proc.reset();
    return status;
}

std::string Gnuplot::lastError() const {
    return proc ? proc->lastError() : endError;
}

void Gnuplot::draw(const GnuplotDrawable& d) {
    d.addTo(buffer);
}

void Gnuplot::flush() {
    const std::string text = buffer.str();
    // With debug on, the text is printed even when no child runs.
    if (debug) std::cout << text;
    if (proc) {
        *proc << text;
        proc->flush();
    }
    // str("") drops the text, while clear() only resets the stream's state flags, so one does not
    // replace the other.
    buffer.str("");
    buffer.clear();
}

// Searches backwards, so an older report never wins. The lines "gnuplot> set foo", "   ^" and "bad
// option" give "bad option (in: set foo)": the caret line is skipped, and substr(9) cuts off the
// nine characters of the prompt.
std::string Gnuplot::summarizeErrors(const std::vector<std::string>& lines) {
    size_t echo = lines.size();
    for (size_t i = lines.size(); i-- > 0;) {
        if (lines[i].rfind("gnuplot> ", 0) == 0) {
            echo = i;
            break;
        }
    }
    std::string res;
    if (echo < lines.size()) {
        for (size_t i = echo + 1; i < lines.size(); ++i) {
            const std::string l = squeezed(lines[i]);
            if (l.empty()) break;
            if (l.find_first_not_of('^') == std::string::npos) continue;
            res += (res.empty() ? "" : "; ") + l;
        }
        if (!res.empty()) return res + " (in: " + squeezed(lines[echo].substr(9)) + ")";
    }
    // Also reached when the last echo has no message after it. The result stays empty if every
    // line is blank.
    for (size_t i = lines.size(); i-- > 0 && res.empty();) res = squeezed(lines[i]);
    return res;
}

std::string Gnuplot::squeezed(const std::string& line) {
    std::string res;
    for (const char c : line) {
        const bool blank = c == ' ' || c == '\t';
        // Leading blanks are dropped because res is still empty; at most one trailing space is
        // left to remove below.
        if (blank && (res.empty() || res.back() == ' ')) continue;
        res += blank ? ' ' : c;
    }
    if (!res.empty() && res.back() == ' ') res.pop_back();
    return res;
}

} // namespace Orvel
