#pragma once

// Where the plan lies on the Earth: the plan frame of a building, given the
// latitude and longitude of its origin and the compass direction of its +x
// axis. This is the one place that defines how the program's plan relates to
// the world.
//
// The plan frame. Plan headings are counter-clockwise from +x and a phone
// pointing along +y reads the building's azimuth minus 90 degrees
// (HeadingEvaluation), so, seen from above, +y lies 90 degrees
// counter-clockwise of +x: with +x to the east, +y points north. Drawings are
// read without a flip (plan y is SVG y times the scale), so an SVG viewer,
// which draws y downwards, shows the building mirrored, as seen from below.
//
// The projection. Around the origin the Earth is taken as flat: east and
// north offsets are the longitude and latitude differences times the
// WGS-84 radii of curvature at the origin's latitude (an equirectangular
// projection on the ellipsoid's local radii). Within 100 m of the origin the
// neglected curvature and the change of the east scale with latitude stay
// below 2 mm; the error grows with the square of the distance, to some 20 cm
// at 1 km.
//
// With the azimuth A of +x (degrees clockwise from north) and east e, north n:
//     x =  e sin A + n cos A
//     y = -e cos A + n sin A

#include "positioning/geo/Point2.h"

#include <cmath>
#include <numbers>

struct GeoPoint {
    double latitude_deg = 0;
    double longitude_deg = 0;
};

class GeoReference {
public:
    static constexpr double WGS84_A_m = 6378137.0;
    static constexpr double WGS84_E2 = 6.69437999014e-3;

    // The latitude must lie within (-90, 90).
    GeoReference(const GeoPoint& origin, const double xAzimuth_deg)
        : origin(origin), xAzimuth_deg(xAzimuth_deg) {
        const double phi = rad(origin.latitude_deg);
        const double w = 1.0 - WGS84_E2 * std::sin(phi) * std::sin(phi);
        northPerRad_m = WGS84_A_m * (1.0 - WGS84_E2) / (w * std::sqrt(w));
        eastPerRad_m = WGS84_A_m / std::sqrt(w) * std::cos(phi);
        sinA = std::sin(rad(xAzimuth_deg));
        cosA = std::cos(rad(xAzimuth_deg));
    }

    const GeoPoint& getOrigin() const { return origin; }
    double getXAzimuth_deg() const { return xAzimuth_deg; }

    // East and north of the origin, metres.
    void eastNorth_m(const GeoPoint& p, double& east_m, double& north_m) const {
        east_m = rad(p.longitude_deg - origin.longitude_deg) * eastPerRad_m;
        north_m = rad(p.latitude_deg - origin.latitude_deg) * northPerRad_m;
    }

    // Plan position in cm, double precision.
    void toPlan_cm(const GeoPoint& p, double& x_cm, double& y_cm) const {
        double e = 0, n = 0;
        eastNorth_m(p, e, n);
        x_cm = 100.0 * (e * sinA + n * cosA);
        y_cm = 100.0 * (-e * cosA + n * sinA);
    }

    Point2 toPlan(const GeoPoint& p) const {
        double x = 0, y = 0;
        toPlan_cm(p, x, y);
        return Point2(static_cast<float>(x), static_cast<float>(y));
    }

    GeoPoint toGeo(const double x_cm, const double y_cm) const {
        const double e = (x_cm * sinA - y_cm * cosA) / 100.0;
        const double n = (x_cm * cosA + y_cm * sinA) / 100.0;
        return {origin.latitude_deg + deg(n / northPerRad_m), origin.longitude_deg + deg(e / eastPerRad_m)};
    }

    // Compass azimuth of a plan heading (radians counter-clockwise from +x), in [0, 360).
    double azimuth_deg(const double planHeading_rad) const {
        const double a = std::fmod(xAzimuth_deg - deg(planHeading_rad), 360.0);
        return a < 0 ? a + 360.0 : a;
    }

private:
    GeoPoint origin;
    double xAzimuth_deg;
    double northPerRad_m = 0;
    double eastPerRad_m = 0;
    double sinA = 0, cosA = 1;

    static double rad(const double deg) { return deg * std::numbers::pi / 180.0; }
    static double deg(const double rad) { return rad * 180.0 / std::numbers::pi; }
};
