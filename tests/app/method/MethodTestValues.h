#pragma once

// Values for the method tests: for every key one that it accepts and that
// differs from the defined evaluation's, so that a table over all keys can
// change each of them.

#include "app/method/Method.h"
#include "app/method/MethodKeys.h"

#include <stdexcept>
#include <vector>

inline MethodValue otherValue(const MethodKey& key) {
    const MethodValue defined = key.get(Method());
    std::vector<MethodValue> candidates;
    switch (key.kind) {
    case MethodKey::Kind::Flag:
        candidates = {!std::get<bool>(defined)};
        break;
    case MethodKey::Kind::Count:
        candidates = {key.countMin, key.countMax};
        break;
    case MethodKey::Kind::Number:
        candidates = {key.numberMin, key.numberMax, (key.numberMin + key.numberMax) / 2};
        break;
    case MethodKey::Kind::Choice:
        candidates.assign(key.choices.begin(), key.choices.end());
        break;
    case MethodKey::Kind::Text:
        candidates = {std::string("other")};
        break;
    }
    for (const MethodValue& c : candidates)
        if (c != defined && key.refusal(c).empty()) return c;
    throw std::logic_error("no other value for " + key.name);
}

// The defined evaluation with every key but the name set to otherValue.
inline Method everyKeyChanged() {
    Method m;
    for (const MethodKey& k : MethodKeys::all())
        if (k.name != "name") k.set(m, otherValue(k));
    return m;
}
