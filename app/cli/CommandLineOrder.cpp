/*
 * Pairs the n-th appearance of an option in CLI11's parse order with the n-th of its stored
 * values.
 */
#include "app/cli/CommandLineOrder.h"

#include <CLI/CLI.hpp>

#include <cstddef>
#include <map>
#include <vector>

namespace CommandLineOrder {

void forEach(const CLI::App& app, const std::function<void(const CLI::Option*, const std::string&)>& use) {
    std::map<const CLI::Option*, size_t> seen;
    for (const CLI::Option* option : app.parse_order()) {
        const size_t k = seen[option]++;
        const std::vector<std::string>& results = option->results();
        // Options expecting no value, or with fewer values than appearances, yield an empty text.
        use(option, option->get_expected_min() == 0 || k >= results.size() ? std::string() : results[k]);
    }
}

} // namespace CommandLineOrder
