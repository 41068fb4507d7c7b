#pragma once

// The values CLI11 read, in the order of the command line: CLI11 keeps the
// values of each option apart, and a later value overrides an earlier one of
// another option only when they are taken in the order they were given.

#include <CLI/CLI.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace CommandLineOrder {

// Calls `use(option, value)` for every option given to `app`, once per time
// it was given, in the order of the command line; a flag's value is empty.
template <typename Use>
void forEach(const CLI::App& app, const Use& use) {
    std::map<const CLI::Option*, size_t> seen;
    for (const CLI::Option* option : app.parse_order()) {
        const size_t k = seen[option]++;
        const std::vector<std::string>& results = option->results();
        use(option, option->get_expected_min() == 0 || k >= results.size() ? std::string() : results[k]);
    }
}

} // namespace CommandLineOrder
