#pragma once

// The message of whatever a call throws. The floorplan code throws bare texts
// as well as exceptions, so a test compares messages of every kind the same way.

#include <exception>
#include <functional>
#include <string>

inline std::string thrown(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    } catch (const std::string& s) {
        return s;
    } catch (const char* s) {
        return s;
    }
    return "<nothing thrown>";
}
