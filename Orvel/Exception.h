#pragma once

// The toolkit's exception type and the base of the positioning library's
// ::Exception. The particle filter and its estimators build their message as
// "in:\t" + signature + "\nerror:\t" + text.

#include <exception>
#include <string>

namespace Orvel {

class Exception : public std::exception {
public:
    std::string msg;

    explicit Exception(const std::string& msg) : msg(msg) {}
    ~Exception() override = default;
    const char* what() const noexcept override { return msg.c_str(); }
};

} // namespace Orvel
