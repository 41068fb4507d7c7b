#pragma once

// Method files: a Method read from TOML, overridden key by key with
// "KEY=VALUE" settings, printed back as complete TOML and summed up in a
// short hash. A file may set any part of the keys of MethodKeys; the others
// keep the defined evaluation's values. Every problem of a file ends the
// reading with "FILE:LINE:COLUMN: " and what was expected: a syntax error, an
// unknown key (with the nearest valid one), a value of the wrong type or out
// of range. Nothing in a file is passed over.
//
// The hash covers the keys whose values differ from the defined evaluation,
// written as the printed method writes them, so that a method keeps its hash
// when a later version adds keys; the name, comments and the thread count,
// which changes no result, do not count.

#include "app/method/Method.h"
#include "app/method/MethodKeys.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

// The node of a parsed TOML document (toml++ 3), for the messages that
// describe one; only MethodFile.cpp reads the documents themselves.
namespace toml {
inline namespace v3 {
class node;
} // namespace v3
} // namespace toml

// A method file or setting that cannot be read; the message names the place.
class MethodError : public std::runtime_error {
public:
    explicit MethodError(const std::string& msg) : std::runtime_error(msg) {}
};

// A method with the place each key that was set came from.
struct LoadedMethod {
    Method method;
    // Key name to "FILE:LINE:COLUMN" of its value, or "--set KEY=VALUE".
    std::map<std::string, std::string> origins;

    // Where `key` was set; empty for a key left at its default.
    std::string originOf(const std::string& key) const;
};

// One checked "KEY=VALUE" setting, as given with --set.
struct MethodSetting {
    std::string text;
    const MethodKey* key = nullptr;
    MethodValue value;
};

class MethodFile {
public:
    // Reads the method file at `path`; a file that sets no name takes the
    // name of the file without its folder and extension.
    static LoadedMethod read(const std::string& path);

    // A method from the TOML `text` of the file `path`, named in messages.
    static LoadedMethod parse(const std::string_view text, const std::string& path);

    // A "KEY=VALUE" setting; VALUE is a TOML value, or a bare word for a key
    // that takes a text. The message of the MethodError names no option.
    static MethodSetting parseSetting(const std::string& text);

    static void apply(LoadedMethod& m, const MethodSetting& s);

    // The whole method as TOML, every key with a comment on its meaning, unit
    // and range, in the order of MethodKeys; reading it back gives `m`.
    static std::string print(const Method& m);

    // The keys that differ from the defined evaluation, name excluded, one
    // "key = value" line each in the printed order: what the hash covers.
    static std::string canonical(const Method& m);

    // The first 8 hexadecimal digits of the 64-bit FNV-1a hash of canonical(m).
    static std::string hash(const Method& m);

    // The first 8 hexadecimal digits of the 64-bit FNV-1a hash of `text`: the same on every machine.
    static std::string textHash(const std::string_view text);

    // "NAME (HASH)", as the summary and the CSV header name a method.
    static std::string label(const Method& m);

    // The type of `v` for a message, with the value itself when it is short.
    static std::string describe(const toml::node& v);
};
