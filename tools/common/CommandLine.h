#pragma once

// The command line of the tool programs (orvel-import, orvel-calibrate):
// options as "--name VALUE" or "--name=VALUE", numbers and comma lists
// checked with a message that names the option, and the exit statuses every
// tool shares: 0 on success, 1 when an input or output cannot be used, 2 on
// a malformed command line.

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace toolcli {

// A malformed command line (status 2).
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& msg) : std::runtime_error(msg) {}
};

// Walks through the arguments one at a time.
class Arguments {
public:
    explicit Arguments(const std::vector<std::string>& args) : args(args) {}

    // Moves on to the next argument; false after the last.
    bool next() {
        if (++i >= args.size()) return false;
        const std::string& a = args[i];
        optionName = a;
        inlineValue.reset();
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            optionName = a.substr(0, a.find('='));
            inlineValue = a.substr(a.find('=') + 1);
        }
        return true;
    }

    // The argument as given.
    const std::string& arg() const { return args[i]; }

    // The option's name: "--out" of "--out=DIR"; otherwise the argument.
    const std::string& name() const { return optionName; }

    bool isOption() const { return arg().size() > 1 && arg()[0] == '-'; }

    // The option's value: after its '=', or the next argument.
    std::string value() {
        if (inlineValue) return *inlineValue;
        if (i + 1 >= args.size()) throw UsageError("option '" + optionName + "' needs a value");
        return args[++i];
    }

    // A value that must not be empty.
    std::string nonEmptyValue() {
        std::string v = value();
        if (v.empty()) throw UsageError("option '" + optionName + "' needs a non-empty value");
        return v;
    }

private:
    const std::vector<std::string>& args;
    size_t i = static_cast<size_t>(-1);
    std::string optionName;
    std::optional<std::string> inlineValue;
};

inline std::string format(const char* fmt, const double v) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), fmt, v);
    return buf;
}

// `text` as a number from `lo` to `hi` (a whole one when `whole`); `what`
// names it in the message, e.g. "--min-scans".
inline double number(const std::string& what, const std::string& text, const double lo, const double hi,
                     const bool whole = false) {
    const std::string kind = whole ? "a whole number" : "a number";
    char* end = nullptr;
    errno = 0;
    const double n = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(n) || text[0] == ' ' ||
        (whole && n != std::floor(n)))
        throw UsageError(what + " '" + text + "': expected " + kind);
    if (n < lo || n > hi)
        throw UsageError(what + " '" + text + "': expected " + kind + " from " + format("%g", lo) + " to " +
                         format("%g", hi));
    return n;
}

// The fields of a comma-separated list, empty ones included.
inline std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t c; (c = text.find(',', start)) != std::string::npos; start = c + 1)
        f.push_back(text.substr(start, c - start));
    f.push_back(text.substr(start));
    return f;
}

// Runs a tool: `parse` turns the arguments into options (UsageError on a
// malformed command line), a `help` option prints `usage`, and `body` does
// the work (any exception it throws, or message text, is an error of status 1).
template <typename Parse, typename Body>
int run(const char* prog, const std::vector<std::string>& args, const std::string& usage, std::ostream& out,
        std::ostream& err, Parse&& parse, Body&& body) {
    decltype(parse(args)) options;
    try {
        options = parse(args);
    } catch (const UsageError& e) {
        err << prog << ": " << e.what() << "\nTry '" << prog << " --help' for more information.\n";
        return 2;
    }
    if (options.help) {
        out << usage;
        return 0;
    }
    try {
        body(options);
    } catch (const std::exception& e) {
        err << prog << ": error: " << e.what() << "\n";
        return 1;
    } catch (const std::string& e) {
        // the drawing's readers throw their messages as text
        err << prog << ": error: " << e << "\n";
        return 1;
    } catch (const char* e) {
        err << prog << ": error: " << e << "\n";
        return 1;
    }
    return 0;
}

} // namespace toolcli
