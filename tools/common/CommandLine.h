#pragma once

// The command line of the tool programs (orvel-import, orvel-calibrate, the
// walk simulator): options read with CLI11, numbers and comma lists checked
// with a message that names the option, --help and --version, and the exit
// statuses every tool shares: 0 on success, 1 when an input or output cannot
// be used, 2 on a malformed command line.

#include "app/Version.h"
#include "tools/common/UsageError.h"

#include <exception>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace toolcli {

// A tool's command line on CLI11: GNU style options "--name VALUE",
// "--name=VALUE", short ones "-o VALUE" or "-oVALUE", combined short flags,
// and "--" before arguments that begin with '-'. CLI11 splits the
// arguments; each value is then given, in the order of the command line, to
// the function of its option, which checks it. Every malformed command line
// is a UsageError that names the option or the argument and what was expected.
class CommandLine {
public:
    explicit CommandLine(const std::string& program);
    ~CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // A flag such as "-q,--quiet"; `set` runs each time it is given.
    void flag(const std::string& names, std::function<void()> set);

    // An option with a value such as "-o,--out"; `use` takes each value given, or throws a UsageError.
    void option(const std::string& names, std::function<void(const std::string&)> use);

    // The arguments that are no option, each given to `use`; without it, any is refused.
    void arguments(std::function<void(const std::string&)> use);

    // The long names of the options ("--out"), in the order they were added.
    std::vector<std::string> optionNames() const;

    void parse(const std::vector<std::string>& given);

private:
    // The CLI11 application and the options' uses, kept out of this header.
    struct Parser;
    std::unique_ptr<Parser> parser;
};

std::string format(const char* fmt, double v);

// `text` as a number from `lo` to `hi` (a whole one when `whole`); `what`
// names it in the message, e.g. "--min-scans".
double number(const std::string& what, const std::string& text, double lo, double hi, bool whole = false);

// The fields of a comma-separated list, empty ones included.
std::vector<std::string> splitCommas(const std::string& text);

// Runs a tool: `parse` turns the arguments into options (UsageError on a
// malformed command line), a `help` option prints `usage`, a `version` option
// the tool's name and version, and `body` does the work (any exception it
// throws, or message text, is an error of status 1).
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
    if (options.version) {
        out << ProgramVersion::line(prog) << "\n";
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
