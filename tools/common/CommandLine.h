#pragma once

// The command line of the tool programs (orvel-import, orvel-calibrate, the
// walk simulator): options read with CLI11, numbers and comma lists checked
// with a message that names the option, --help and --version, and the exit
// statuses every tool shares: 0 on success, 1 when an input or output cannot
// be used, 2 on a malformed command line.

#include "app/Version.h"
#include "app/cli/CommandLineOrder.h"
#include "tools/common/UsageError.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <ostream>
#include <stdexcept>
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
    explicit CommandLine(const std::string& program) : app(program) {
        app.set_help_flag();
        app.allow_extras();
        app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // A flag such as "-q,--quiet"; `set` runs each time it is given.
    void flag(const std::string& names, std::function<void()> set) {
        CLI::Option* o = app.add_flag(names)->disable_flag_override();
        uses.emplace_back(o, [set = std::move(set)](const std::string&) { set(); });
    }

    // An option with a value such as "-o,--out"; `use` takes each value given, or throws a UsageError.
    void option(const std::string& names, std::function<void(const std::string&)> use) {
        uses.emplace_back(app.add_option(names)->type_size(1)->expected(1), std::move(use));
    }

    // The arguments that are no option, each given to `use`; without it, any is refused.
    void arguments(std::function<void(const std::string&)> use) {
        uses.emplace_back(app.add_option(ARGUMENTS, argumentValues), std::move(use));
    }

    // The long names of the options ("--out"), in the order they were added.
    std::vector<std::string> optionNames() const {
        std::vector<std::string> names;
        for (const auto& [option, use] : uses)
            if (option->get_name() != ARGUMENTS) names.push_back(option->get_name());
        return names;
    }

    void parse(const std::vector<std::string>& given) {
        std::vector<std::string> args;
        for (size_t i = 0; i < given.size(); ++i) {
            const std::string& a = given[i];
            if (a == "--") {
                args.insert(args.end(), given.begin() + static_cast<std::ptrdiff_t>(i), given.end());
                break;
            }
            const CLI::Option* o = withValueAfterEquals(a);
            if (o != nullptr && o->get_expected_min() == 0)
                throw UsageError("option '" + a.substr(0, a.find('=')) + "' takes no value");
            // CLI11 reads "--out=" as "--out" without its value; the value is there and empty.
            if (o != nullptr && a.back() == '=' && a.rfind("--", 0) == 0) {
                args.insert(args.end(), {a.substr(0, a.size() - 1), ""});
                continue;
            }
            args.push_back(a);
        }
        try {
            // CLI11 takes the arguments last first.
            std::vector<std::string> reversed(args.rbegin(), args.rend());
            app.parse(reversed);
        } catch (const CLI::ArgumentMismatch& e) {
            const std::string what = e.what();
            throw UsageError("option '" + what.substr(0, what.find(':')) + "' needs a value");
        } catch (const CLI::ParseError& e) {
            throw UsageError(e.what());
        }
        bool endOfOptions = false;
        for (const std::string& extra : app.remaining()) {
            if (extra == "--" && !endOfOptions) {
                endOfOptions = true;
                continue;
            }
            if (!endOfOptions && extra.size() > 1 && extra[0] == '-')
                throw UsageError("unknown option '" + extra.substr(0, extra.find('=')) + "'");
            throw UsageError("unexpected argument '" + extra + "': every input is given by an option");
        }
        CommandLineOrder::forEach(app, [&](const CLI::Option* given, const std::string& value) {
            for (const auto& [option, use] : uses)
                if (option == given) use(value);
        });
    }

private:
    static constexpr const char* ARGUMENTS = "ARGUMENTS";

    // The option of "--name=VALUE" or "-x=VALUE"; null for any other argument.
    const CLI::Option* withValueAfterEquals(const std::string& a) const {
        const size_t eq = a.find('=');
        if (a.size() < 3 || a[0] != '-' || eq == std::string::npos) return nullptr;
        const std::string name = a.substr(0, eq);
        for (const auto& [option, use] : uses)
            if (option->check_name(name)) return option;
        return nullptr;
    }

    CLI::App app;
    // What CLI11 converts the arguments to; they are taken from the option's results, in order.
    std::vector<std::string> argumentValues;
    std::vector<std::pair<CLI::Option*, std::function<void(const std::string&)>>> uses;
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
