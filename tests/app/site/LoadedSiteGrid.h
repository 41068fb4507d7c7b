#pragma once

// A test suite over one shipped site: the site loaded once per suite and its
// walkable grid built from it, as the program builds it.

#include "app/building/Helper.h"
#include "app/building/HelperGrid.h"
#include "app/building/MyGridNode.h"
#include "app/building/SiteDrawing.h"
#include "app/site/SiteFile.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

template <const std::string& SITE>
class LoadedSiteGrid : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SiteDrawing::load(SITE);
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
