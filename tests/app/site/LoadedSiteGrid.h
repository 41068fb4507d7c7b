#pragma once

// A test suite over one shipped site: the site loaded once per suite and its
// walkable grid built from it, as the program builds it.

#include "app/Helper.h"
#include "app/HelperGrid.h"
#include "app/MyGridNode.h"
#include "app/site/SiteFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

template <const std::string& SITE>
class LoadedSiteGrid : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SiteFile::load(SITE);
        floors = std::make_unique<Helper::VordaFloors>(Helper::getFloors());
        grid = std::make_unique<Grid<MyGridNode>>(MiscSettings::gridSize_cm);
        Helper::buildTheGrid(*grid, *floors);
    }
    static void TearDownTestSuite() {
        grid.reset();
        floors.reset();
    }

    static inline std::unique_ptr<Helper::VordaFloors> floors;
    static inline std::unique_ptr<Grid<MyGridNode>> grid;
};
