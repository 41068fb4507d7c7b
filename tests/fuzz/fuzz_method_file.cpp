// The method file reader on arbitrary TOML text, as --method reads it: it
// returns a method or throws MethodError, and nothing else. A method that
// reads holds only accepted values, prints as TOML that reads back to the
// same method with the same hash, and every printed key given as a --set
// setting sets that key to the same value.

#include "app/method/Method.h"
#include "app/method/MethodFile.h"
#include "app/method/MethodKeys.h"
#include "tests/fuzz/FuzzInput.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    LoadedMethod read;
    try {
        read = MethodFile::parse(text, "fuzz.toml");
    } catch (const MethodError&) {
        return 0;
    }
    const Method& m = read.method;
    for (const MethodKey& k : MethodKeys::all())
        fuzzCheck(k.refusal(k.get(m)).empty(), "every value read is one its key accepts");
    for (const auto& [key, origin] : read.origins)
        fuzzCheck(MethodKeys::find(key) != nullptr && !origin.empty(), "an origin names a key and a place");

    const std::string printed = MethodFile::print(m);
    Method back;
    try {
        back = MethodFile::parse(printed, "printed.toml").method;
    } catch (const MethodError&) {
        fuzzCheck(false, "the printed method reads back");
    }
    fuzzCheck(back == m, "the printed method reads back to the same method");
    fuzzCheck(MethodFile::hash(back) == MethodFile::hash(m), "the printed method keeps its hash");

    for (const MethodKey& k : MethodKeys::all()) {
        LoadedMethod set;
        try {
            MethodFile::apply(set, MethodFile::parseSetting(k.name + "=" + MethodKey::toml(k.get(m))));
        } catch (const MethodError&) {
            fuzzCheck(false, "a printed value is a valid setting of its key");
        }
        fuzzCheck(k.get(set.method) == k.get(m), "a printed value set with --set is the same value");
    }
    return 0;
}
