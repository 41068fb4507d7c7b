/*
 * Wraps CLI11 so that a tool registers callbacks for its options and receives the values in
 * command line order. Registration stores each CLI11 option with its callback in Parser::uses;
 * parse() first rewrites some arguments, lets CLI11 split them, refuses what is left over, and
 * only then runs the callbacks. Options therefore have to be registered before parse(). The free
 * functions below check and split the values those callbacks are given.
 */
#include "tools/common/CommandLine.h"

#include "app/cli/CommandLineOrder.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace toolcli {

struct CommandLine::Parser {
    static constexpr const char* ARGUMENTS = "ARGUMENTS";

    explicit Parser(const std::string& program) : app(program) {}

    // The option of "--name=VALUE" or "-x=VALUE"; null for any other argument.
    const CLI::Option* withValueAfterEquals(const std::string& a) const {
        // The shortest form that can match is "-x=", three characters.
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
    // The option pointers belong to `app`, so they are valid only as long as it lives.
    std::vector<std::pair<CLI::Option*, std::function<void(const std::string&)>>> uses;
};

// CLI11's own help flag is removed so that a tool can register its own. Extras are allowed so that
// parse() can word the message for them. The TakeAll default applies to options added later, so it
// is set before any is registered.
CommandLine::CommandLine(const std::string& program) : parser(std::make_unique<Parser>(program)) {
    CLI::App& app = parser->app;
    app.set_help_flag();
    app.allow_extras();
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
}

// Defined here because unique_ptr needs the complete Parser to delete it.
CommandLine::~CommandLine() = default;

void CommandLine::flag(const std::string& names, std::function<void()> set) {
    CLI::Option* o = parser->app.add_flag(names)->disable_flag_override();
    parser->uses.emplace_back(o, [set = std::move(set)](const std::string&) { set(); });
}

void CommandLine::option(const std::string& names, std::function<void(const std::string&)> use) {
    parser->uses.emplace_back(parser->app.add_option(names)->type_size(1)->expected(1), std::move(use));
}

void CommandLine::arguments(std::function<void(const std::string&)> use) {
    parser->uses.emplace_back(parser->app.add_option(Parser::ARGUMENTS, parser->argumentValues),
                              std::move(use));
}

// The positional entry shares the list with the options and is left out by its name.
std::vector<std::string> CommandLine::optionNames() const {
    std::vector<std::string> names;
    for (const auto& [option, use] : parser->uses)
        if (option->get_name() != Parser::ARGUMENTS) names.push_back(option->get_name());
    return names;
}

void CommandLine::parse(const std::vector<std::string>& given) {
    CLI::App& app = parser->app;
    std::vector<std::string> args;
    for (size_t i = 0; i < given.size(); ++i) {
        const std::string& a = given[i];
        if (a == "--") {
            // From "--" on, everything is copied untouched, so a later "--out=" is not split in
            // two.
            args.insert(args.end(), given.begin() + static_cast<std::ptrdiff_t>(i), given.end());
            break;
        }
        const CLI::Option* o = parser->withValueAfterEquals(a);
        // A flag expects no value, so its minimum is 0, and "--quiet=1" is refused here.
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
        // ArgumentMismatch derives from ParseError, so its handler has to stand first to give the
        // shorter message.
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        const std::string what = e.what();
        throw UsageError("option '" + what.substr(0, what.find(':')) + "' needs a value");
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    bool endOfOptions = false;
    for (const std::string& extra : app.remaining()) {
        // Only the first "--" is the separator; a second one is reported as an unexpected
        // argument, as is a lone "-".
        if (extra == "--" && !endOfOptions) {
            endOfOptions = true;
            continue;
        }
        if (!endOfOptions && extra.size() > 1 && extra[0] == '-')
            throw UsageError("unknown option '" + extra.substr(0, extra.find('=')) + "'");
        throw UsageError("unexpected argument '" + extra + "': every input is given by an option");
    }
    // Callbacks run after all checks on the form, so a command line refused above has set nothing.
    // A callback may still throw its own UsageError after earlier ones have run.
    CommandLineOrder::forEach(app, [&](const CLI::Option* given, const std::string& value) {
        for (const auto& [option, use] : parser->uses)
            if (option == given) use(value);
    });
}

std::string format(const char* fmt, const double v) {
    // Text longer than 63 characters is cut off; `fmt` must take exactly one double.
    char buf[64];
    std::snprintf(buf, sizeof(buf), fmt, v);
    return buf;
}

double number(const std::string& what, const std::string& text, const double lo, const double hi,
              const bool whole) {
    const std::string kind = whole ? "a whole number" : "a number";
    char* end = nullptr;
    errno = 0;
    const double n = std::strtod(text.c_str(), &end);
    // strtod skips leading spaces, stops quietly at trailing text and reads "inf" and "nan", so
    // each of these is refused explicitly. With `whole`, "3.5" fails because its floor is 3, while
    // "3.0" passes.
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(n) || text[0] == ' ' ||
        (whole && n != std::floor(n)))
        throw UsageError(what + " '" + text + "': expected " + kind);
    // Both limits are allowed values.
    if (n < lo || n > hi)
        throw UsageError(what + " '" + text + "': expected " + kind + " from " + format("%g", lo) + " to " +
                         format("%g", hi));
    return n;
}

// The result has at least one field: "a,,b" gives "a", "" and "b", and an empty text gives one
// empty field.
std::vector<std::string> splitCommas(const std::string& text) {
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t c; (c = text.find(',', start)) != std::string::npos; start = c + 1)
        f.push_back(text.substr(start, c - start));
    f.push_back(text.substr(start));
    return f;
}

} // namespace toolcli
