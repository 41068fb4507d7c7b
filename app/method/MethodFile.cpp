/*
 * Turns TOML text into a Method and back. Parsing walks the document, resolves each entry through
 * the MethodKeys table, checks its type and range, and only then sets it, recording where the
 * value came from. A KEY=VALUE setting passes the same check in parseSetting and takes effect when
 * apply writes it over a loaded method. In the other direction, print writes out the key table in
 * full, while canonical keeps just the departures from the defaults, and the hash and label are
 * built on that shorter text.
 */
#include "app/method/MethodFile.h"

#include "Orvel/fs/BoundedRead.h"
#include "Orvel/fs/TomlText.h"

#include <toml++/toml.h>

#include <cstdio>
#include <filesystem>
#include <sstream>

// The declaration in the header names the node of this major version.
static_assert(TOML_LIB_MAJOR == 3, "MethodFile.h declares toml::v3::node");

namespace {

std::string place(const std::string& path, const toml::source_region& r) {
    return Orvel::TomlText::place(path, r);
}

std::string unknownKey(const std::string& name) {
    return "unknown key '" + name + "'; did you mean '" + MethodKeys::closest(name).name +
           "'? (docs/methods.md lists every key)";
}

// Ties go to the choice listed first, as only a strictly smaller distance replaces it. The key
// must have at least one choice.
std::string closestWord(const MethodKey& key, const std::string& word) {
    std::string best = key.choices.front();
    for (const std::string& c : key.choices)
        if (MethodKeys::editDistance(word, c) < MethodKeys::editDistance(word, best)) best = c;
    return best;
}

// The value of `v` for `key`, or a MethodError starting with `prefix`.
MethodValue checked(const MethodKey& key, const toml::node& v, const std::string& prefix) {
    // Stays empty when the TOML type does not fit the key's kind, which is reported apart from a
    // value of the right type that the key refuses.
    std::optional<MethodValue> value;
    switch (key.kind) {
    case MethodKey::Kind::Flag:
        if (const auto* b = v.as_boolean()) value = b->get();
        break;
    case MethodKey::Kind::Count:
        if (const auto* i = v.as_integer()) value = i->get();
        break;
    case MethodKey::Kind::Number:
        // A whole number may be written without a decimal point: 3 is taken as 3.0. The reverse
        // does not hold, so a Count given as 3.0 is refused.
        if (const auto* i = v.as_integer()) value = static_cast<double>(i->get());
        if (const auto* f = v.as_floating_point()) value = f->get();
        break;
    case MethodKey::Kind::Choice:
    case MethodKey::Kind::Text:
        if (const auto* s = v.as_string()) value = s->get();
        break;
    }
    const std::string expected = prefix + key.name + ": expected " + key.expected();
    if (!value) throw MethodError(expected + ", got " + MethodFile::describe(v));
    const std::string refusal = key.refusal(*value);
    if (!refusal.empty()) {
        std::string msg = expected + ", got ";
        if (key.kind == MethodKey::Kind::Text) {
            msg += "a text " + refusal;
        } else {
            msg += MethodKey::toml(*value);
        }
        if (key.kind == MethodKey::Kind::Choice)
            msg += "; did you mean " +
                   MethodKey::quotedText(closestWord(key, std::get<std::string>(*value))) + "?";
        throw MethodError(msg);
    }
    return *value;
}

// An unknown key is reported at the key's position, a bad value at the value's. The origin is
// recorded last, so a refused value leaves none behind.
void readKey(LoadedMethod& m, const std::string& path, const std::string& name, const toml::key& k,
             const toml::node& v) {
    const MethodKey* key = MethodKeys::find(name);
    if (key == nullptr) throw MethodError(place(path, k.source()) + ": " + unknownKey(name));
    const std::string where = place(path, v.source());
    key->set(m.method, checked(*key, v, where + ": "));
    m.origins[key->name] = where;
}

// A parse failure is an ordinary outcome here: parseSetting may try again with the text quoted.
std::optional<toml::table> tryParse(const std::string& text) {
    try {
        return toml::parse(text);
    } catch (const toml::parse_error&) {
        return std::nullopt;
    }
}

// Whether a setting's value parsed as that one value and nothing more.
bool isOneValue(const toml::table& doc) {
    // A line break inside the setting could bring in further entries: "1", a new line and "x = 2"
    // parse to two keys and are refused.
    return doc.size() == 1 && doc.contains("value");
}

std::string trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// `text` as comment lines of at most 78 characters.
std::string wrap(const std::string& text) {
    std::string out;
    std::string line = "#";
    std::istringstream words(text);
    for (std::string w; words >> w;) {
        // The size check keeps a word longer than the line from leaving a bare "#" above it; such
        // a word is not split and exceeds the limit. Otherwise a line of 70 characters still takes
        // a word of 7 (70 + 1 + 7 = 78), but not one of 8.
        if (line.size() > 1 && line.size() + 1 + w.size() > 78) {
            out += line + "\n";
            line = "#";
        }
        line += " " + w;
    }
    return out + line + "\n";
}

} // namespace

// Empty for a key that neither the file nor an applied setting has set, so its default stands.
std::string LoadedMethod::originOf(const std::string& key) const {
    const auto it = origins.find(key);
    return it == origins.end() ? "" : it->second;
}

LoadedMethod MethodFile::read(const std::string& path) {
    return parse(Orvel::readWholeFile<MethodError>(path, "method file", "a TOML file"), path);
}

LoadedMethod MethodFile::parse(const std::string_view text, const std::string& path) {
    const toml::table doc = Orvel::TomlText::parse<MethodError>(text, path);

    LoadedMethod m;
    // The file name serves until a `name` key in the document replaces it: runs/fast.toml gives
    // "fast". A stem the key itself would refuse becomes "unnamed".
    m.method.name = std::filesystem::path(path).stem().string();
    if (!MethodKeys::find("name")->refusal(m.method.name).empty()) m.method.name = "unnamed";
    for (auto&& [k, v] : doc) {
        const std::string name(k.str());
        if (!MethodKeys::isTable(name)) {
            // A table under the name of a known top-level key goes on to readKey instead, which
            // refuses it for its type.
            if (v.is_table() && MethodKeys::find(name) == nullptr) {
                throw MethodError(place(path, k.source()) + ": unknown table [" + name + "]; did you mean [" +
                                  MethodKeys::closestTable(name) + "]? (docs/methods.md lists every key)");
            }
            readKey(m, path, name, k, v);
            continue;
        }
        const toml::table* table = v.as_table();
        if (table == nullptr) {
            throw MethodError(place(path, v.source()) + ": " + name + ": expected a table of keys ([" + name +
                              "]), got " + describe(v));
        }
        for (auto&& [k2, v2] : *table) readKey(m, path, name + "." + std::string(k2.str()), k2, v2);
    }
    return m;
}

MethodSetting MethodFile::parseSetting(const std::string& text) {
    // Splits at the first '=', so the value may contain more of them: "name=a=b" sets name to
    // "a=b".
    const size_t eq = text.find('=');
    const std::string keyName = trim(text.substr(0, eq));
    if (eq == std::string::npos || keyName.empty())
        throw MethodError("expected KEY=VALUE, e.g. filter.particles=1000");
    MethodSetting s;
    s.text = text;
    s.key = MethodKeys::find(keyName);
    if (s.key == nullptr) throw MethodError(unknownKey(keyName));
    const std::string valueText = trim(text.substr(eq + 1));

    const bool takesText = s.key->kind == MethodKey::Kind::Choice || s.key->kind == MethodKey::Kind::Text;
    std::optional<toml::table> doc = tryParse("value = " + valueText);
    // Lets words be given without quotes. "name=fast" is no TOML and "name=2024" parses as an
    // integer; both are read again as quoted strings, while a value already quoted is kept as
    // parsed.
    if (takesText && (!doc || !isOneValue(*doc) || !(*doc)["value"].is_string()))
        doc = tryParse("value = " + MethodKey::quotedText(valueText));
    if (!doc || !isOneValue(*doc)) {
        throw MethodError(s.key->name + ": expected " + s.key->expected() + ", got '" + valueText +
                          "', which is no TOML value");
    }
    const toml::node& v = *doc->get("value");
    s.value = checked(*s.key, v, "");
    return s;
}

// The value was checked in parseSetting and is not checked again. Of several settings for one key,
// the last applied wins, in value and origin alike.
void MethodFile::apply(LoadedMethod& m, const MethodSetting& s) {
    s.key->set(m.method, s.value);
    m.origins[s.key->name] = "--set " + s.text;
}

std::string MethodFile::print(const Method& m) {
    std::string out = wrap("The positioning method \"" + m.name + "\" (hash " + hash(m) +
                           "), complete: every key is given, also where it keeps the defined "
                           "evaluation's value. docs/methods.md describes the keys.");
    std::string table;
    for (const MethodKey& k : MethodKeys::all()) {
        // Relies on the order of MethodKeys::all(): keys without a table must come first, and keys
        // of one table must be adjacent, or a header would be printed twice, which TOML rejects.
        if (k.table() != table) {
            table = k.table();
            out += "\n[" + table + "]\n";
        } else if (table.empty()) {
            out += "\n";
        }
        out += wrap(k.meaning + "; " + k.expected());
        out += k.leaf() + " = " + MethodKey::toml(k.get(m)) + "\n";
    }
    return out;
}

// Because defaults are left out, adding a key changes no existing hash as long as methods keep its
// default. Changing a default, renaming a key or reordering the table can change hashes.
std::string MethodFile::canonical(const Method& m) {
    const Method defined;
    std::string out;
    for (const MethodKey& k : MethodKeys::all()) {
        if (k.name == "name" || !k.hashed) continue;
        const MethodValue v = k.get(m);
        if (v != k.get(defined)) out += k.name + " = " + MethodKey::toml(v) + "\n";
    }
    return out;
}

std::string MethodFile::hash(const Method& m) {
    return textHash(canonical(m));
}

// 64-bit FNV-1a, a fingerprint for telling methods apart; the multiplication wraps modulo 2^64 by
// design.
std::string MethodFile::textHash(const std::string_view text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : text) {
        // Without the cast, a byte above 127 would be sign-extended where char is signed, and the
        // hash would differ between platforms.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ull;
    }
    // Sixteen hex digits and the terminating null. Zero padding fixes the width, so the first 8
    // digits returned are the upper 32 bits.
    char buf[17];
    std::snprintf(buf, sizeof(buf), "%016llx", static_cast<unsigned long long>(h));
    return std::string(buf, 8);
}

std::string MethodFile::label(const Method& m) {
    return m.name + " (" + hash(m) + ")";
}

std::string MethodFile::describe(const toml::node& v) {
    return Orvel::TomlText::describe(v);
}
