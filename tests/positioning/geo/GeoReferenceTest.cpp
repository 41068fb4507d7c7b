// The plan frame of a georeference against points computed by hand: at
// latitude 49.46115181 (the IPIN 2023 museum) the WGS-84 radii give
// 11.121866 m per 0.0001 degrees of latitude and 7.249388 m per 0.0001
// degrees of longitude.

#include "positioning/geo/GeoReference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr GeoPoint ORIGIN{49.46115181, 11.11114911};
constexpr double NORTH_cm = 1112.1866, EAST_cm = 724.9388;

struct Case {
    double azimuth_deg;
    GeoPoint p;
    double x_cm, y_cm;
};

TEST(GeoReference, PlanPositionsOfHandComputedPoints) {
    const GeoPoint north{ORIGIN.latitude_deg + 1e-4, ORIGIN.longitude_deg};
    const GeoPoint east{ORIGIN.latitude_deg, ORIGIN.longitude_deg + 1e-4};
    const Case cases[] = {
        // +x east: +y is north, 90 degrees counter-clockwise seen from above
        {90, north, 0, NORTH_cm},
        {90, east, EAST_cm, 0},
        // +x north: +y is west
        {0, north, NORTH_cm, 0},
        {0, east, 0, -EAST_cm},
        // +x south-west: north lies half-way between -x and -y
        {225, north, -NORTH_cm / std::sqrt(2.0), -NORTH_cm / std::sqrt(2.0)},
        {90, ORIGIN, 0, 0},
    };
    for (const Case& c : cases) {
        const GeoReference geo(ORIGIN, c.azimuth_deg);
        double x = 0, y = 0;
        geo.toPlan_cm(c.p, x, y);
        EXPECT_NEAR(x, c.x_cm, 0.01) << "azimuth " << c.azimuth_deg;
        EXPECT_NEAR(y, c.y_cm, 0.01) << "azimuth " << c.azimuth_deg;
    }
}

// The museum's drawing axes: +x at 69.264 degrees, +y at 339.264 (see
// docs/recordings.md). Ten metres along each axis, and back.
TEST(GeoReference, MuseumAxesAndTheWayBack) {
    const GeoReference geo(ORIGIN, 69.264);
    for (const double az : {69.264, 339.264}) {
        const double a = az * M_PI / 180.0;
        const GeoPoint p{ORIGIN.latitude_deg + 1000.0 * std::cos(a) / NORTH_cm * 1e-4,
                         ORIGIN.longitude_deg + 1000.0 * std::sin(a) / EAST_cm * 1e-4};
        double x = 0, y = 0;
        geo.toPlan_cm(p, x, y);
        EXPECT_NEAR(x, az == 69.264 ? 1000.0 : 0.0, 0.01);
        EXPECT_NEAR(y, az == 69.264 ? 0.0 : 1000.0, 0.01);
        const GeoPoint back = geo.toGeo(x, y);
        EXPECT_NEAR(back.latitude_deg, p.latitude_deg, 1e-10);
        EXPECT_NEAR(back.longitude_deg, p.longitude_deg, 1e-10);
    }
    // a plan heading along +y is the compass direction 90 degrees less than +x
    EXPECT_NEAR(geo.azimuth_deg(0.0), 69.264, 1e-9);
    EXPECT_NEAR(geo.azimuth_deg(M_PI / 2), 339.264, 1e-9);
}

} // namespace
