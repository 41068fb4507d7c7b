#pragma once

// The values CLI11 read, in the order of the command line: CLI11 keeps the
// values of each option apart, and a later value overrides an earlier one of
// another option only when they are taken in the order they were given.

#include <functional>
#include <string>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace CommandLineOrder {

// Calls `use(option, value)` for every option given to `app`, once per time
// it was given, in the order of the command line; a flag's value is empty.
void forEach(const CLI::App& app, const std::function<void(const CLI::Option*, const std::string&)>& use);

} // namespace CommandLineOrder
