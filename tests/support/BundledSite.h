#pragma once

// Tests of code that reads the building run, as the program does, with a
// site loaded: the bundled one, before the first test starts. It is read by
// the program's default path, relative to the working directory that the
// tests run in (the source folder), so that its walks have the relative
// folders the program gives them; from elsewhere by its full path.

#include "app/building/SiteDrawing.h"
#include "app/site/SiteFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

inline const std::string BUNDLED_SITE = std::string(ORVEL_SOURCE_DIR) + "/measurements/bergwerk/site.toml";

class BundledSiteEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string relative = "./measurements/bergwerk/site.toml";
        SiteDrawing::load(std::filesystem::exists(relative) ? relative : BUNDLED_SITE);
    }
};

inline ::testing::Environment* const bundledSiteEnvironment =
    ::testing::AddGlobalTestEnvironment(new BundledSiteEnvironment);

// The loaded site reads `drawing` instead of its own while the object lives,
// as --floorplan makes it.
class UsingDrawing {
public:
    explicit UsingDrawing(const std::string& drawing) : saved(Site::current()) {
        Site s = saved;
        s.drawing = drawing;
        Site::use(std::move(s));
    }
    ~UsingDrawing() { Site::use(saved); }
    UsingDrawing(const UsingDrawing&) = delete;
    UsingDrawing& operator=(const UsingDrawing&) = delete;

private:
    const Site saved;
};
