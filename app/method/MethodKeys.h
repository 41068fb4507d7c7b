#pragma once

// The keys of a method file: one per field of Method, in the order a method
// is printed, each with its kind, the values it accepts and a line on its
// meaning and unit. Reading, printing, hashing and refusing a method all go
// through this one list, so that a key cannot be read without also being
// printed and checked. docs/methods.md describes every key at length.

#include "app/method/Method.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A key's value: a flag, a whole number, a number, or a text (a name or one of a key's words).
using MethodValue = std::variant<bool, int64_t, double, std::string>;

struct MethodKey {
    enum class Kind { Flag, Count, Number, Choice, Text };

    // "table.key", or "key" at the top level.
    std::string name;
    // Must agree with the closures below: refusal() picks the alternative by kind, while get and
    // set were built for the field's own type.
    Kind kind = Kind::Flag;
    // Meaning and unit, one line.
    std::string meaning;

    // Count: the whole numbers accepted.
    int64_t countMin = 0;
    // Both bounds are accepted, so 1 to 1000 takes 1 and 1000 but neither 0 nor 1001.
    int64_t countMax = 0;
    // Number: the range accepted; an open bound is itself refused.
    double numberMin = 0;
    double numberMax = 0;
    // Only Number looks at the two open flags. With minOpen and a minimum of 0, the value 0 is
    // refused and 0.001 passes.
    bool minOpen = false;
    bool maxOpen = false;
    // Choice: the words, in the order of the enumeration they stand for.
    std::vector<std::string> choices;

    // Whether the method's hash covers the key: not for one that changes how
    // the method runs but none of its results.
    bool hashed = true;

    // The closures hold pointers to members, not a Method, so one key serves any number of Method
    // objects. The value comes back as a copy and stays valid when the method changes.
    std::function<MethodValue(const Method&)> get;
    // `v` is of the key's kind and accepted (refusal(v) is empty).
    std::function<void(Method&, const MethodValue&)> set;

    // The table of the key, empty at the top level.
    std::string table() const {
        // The name is split at its first dot: "wifi.sigma_db" gives the table "wifi" and the leaf
        // "sigma_db". A name without a dot has an empty table.
        const size_t dot = name.find('.');
        return dot == std::string::npos ? "" : name.substr(0, dot);
    }

    // The counterpart of table(): what follows the first dot, or the whole name when there is
    // none.
    std::string leaf() const {
        const size_t dot = name.find('.');
        return dot == std::string::npos ? name : name.substr(dot + 1);
    }

    // What the key takes, e.g. "a whole number from 1 to 1000000".
    std::string expected() const;

    // Empty when `v`, of the key's kind, is accepted; else what is wrong with it.
    std::string refusal(const MethodValue& v) const;

    // The value as a TOML value: numbers in the shortest form that reads back exactly.
    static std::string toml(const MethodValue& v);

    // A TOML basic string.
    static std::string quotedText(const std::string& s);

    static std::string plain(const double d);

    // Shared by expected() and refusal(), so that the limit told and the limit enforced cannot
    // differ.
    static constexpr size_t MAX_TEXT = 80;
};

class MethodKeys {
public:
    // The most threads filter.threads takes.
    static constexpr int64_t MAX_THREADS = 1024;

    // Every key, in the printed order.
    static const std::vector<MethodKey>& all();

    static const MethodKey* find(const std::string_view name);

    // Whether `name` is a table of keys ("wifi").
    static bool isTable(const std::string_view name);

    // The key nearest to `name`: the edit distance of the key within its
    // table, plus that of the table up to 2, so that the right key in a wrong
    // table or outside its table is found; the first on a tie.
    static const MethodKey& closest(const std::string_view name);

    // The table whose name is nearest to `name` in edit distance; the first on a tie.
    static std::string closestTable(const std::string_view name);

    static size_t editDistance(const std::string_view a, const std::string_view b);
};
