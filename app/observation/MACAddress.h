#pragma once

// Hardware address of an access point or beacon, the key under which
// sightings are matched against the site survey. Parsed from the 17-character
// text "aa:bb:cc:dd:ee:ff": case does not matter, the separators are not
// examined. As a number the first octet is the least significant byte, so
// "00:04:96:6b:64:99" is 0x99646B960400.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// The address as one 64-bit number and as its six lowest-addressed bytes, the
// first octet in h5.
union MACAddressValue {
    uint64_t mac;
    struct {
        uint8_t h5;
        uint8_t h4;
        uint8_t h3;
        uint8_t h2;
        uint8_t h1;
        uint8_t h0;
    };

    MACAddressValue() : mac(0) {}
};

class MACAddress {
public:
    MACAddressValue value;

    MACAddress() = default;

    // Throws the text "invalid hex string length. must be 17" (a std::string)
    // unless `str` has exactly 17 characters. Characters that are not hex
    // digits are not rejected; they give some octet value.
    explicit MACAddress(const std::string& str) {
        if (str.length() != 17) throw std::string("invalid hex string length. must be 17");
        // Octet i goes to byte i, counted from the lowest-addressed one. Built
        // arithmetically so that the number does not depend on byte order.
        uint64_t mac = 0;
        for (int i = 0; i < 6; ++i) {
            const uint64_t octet = hexWordToInt(str[3 * i], str[3 * i + 1]);
            mac |= octet << (8 * i);
        }
        value.mac = mac;
    }

    uint64_t asLong() const { return value.mac; }

    // Whether `str` is "aa:bb:cc:dd:ee:ff" exactly: six pairs of hex digits
    // (either case) between colons, for readers that must refuse what the
    // constructor would take as some other address.
    static bool isWellFormed(const std::string_view str) {
        if (str.size() != 17) return false;
        for (size_t i = 0; i < str.size(); ++i) {
            const char c = str[i];
            const bool ok = i % 3 == 2
                                ? c == ':'
                                : (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
            if (!ok) return false;
        }
        return true;
    }

    // The text "aa:bb:cc:dd:ee:ff", lower case, of the number `mac` (asLong):
    // octet i from byte i, counted from the least significant, as parsed.
    static std::string textOf(const uint64_t mac) {
        char buf[18];
        std::snprintf(buf, sizeof(buf), "%02x:%02x:%02x:%02x:%02x:%02x", static_cast<unsigned>(mac & 0xff),
                      static_cast<unsigned>((mac >> 8) & 0xff), static_cast<unsigned>((mac >> 16) & 0xff),
                      static_cast<unsigned>((mac >> 24) & 0xff), static_cast<unsigned>((mac >> 32) & 0xff),
                      static_cast<unsigned>((mac >> 40) & 0xff));
        return buf;
    }

    bool operator==(const MACAddress& o) const { return asLong() == o.asLong(); }

    static uint8_t hexCharToInt(char hex) {
        unsigned char c = static_cast<unsigned char>(hex);
        // lower case to upper case
        if (c > 0x60) c = static_cast<unsigned char>(c - 0x20);
        const int digit = c - '0';
        return static_cast<uint8_t>(digit <= 9 ? digit : c - 55);
    }

    static uint8_t hexWordToInt(const char hi, const char lo) {
        return static_cast<uint8_t>(hexCharToInt(hi) * 16 + hexCharToInt(lo));
    }
};

template <>
struct std::hash<MACAddress> {
    size_t operator()(const MACAddress& a) const { return std::hash<uint64_t>()(a.asLong()); }
};
