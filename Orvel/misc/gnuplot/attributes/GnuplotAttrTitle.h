#pragma once

// The title of a plot element, shown in gnuplot's key.

#include <string>

class GnuplotAttrTitle {
protected:
    std::string title;

public:
    void setTitle(const std::string& title) { this->title = title; }
};
