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

struct GeoPoint {
    double latitude_deg = 0;
    double longitude_deg = 0;
};

class GeoReference {
public:
    static constexpr double WGS84_A_m = 6378137.0;
    static constexpr double WGS84_E2 = 6.69437999014e-3;

    // The latitude must lie within (-90, 90).
    GeoReference(const GeoPoint& origin, double xAzimuth_deg);

    const GeoPoint& getOrigin() const { return origin; }
    double getXAzimuth_deg() const { return xAzimuth_deg; }

    // East and north of the origin, metres.
    void eastNorth_m(const GeoPoint& p, double& east_m, double& north_m) const;

    // Plan position in cm, double precision.
    void toPlan_cm(const GeoPoint& p, double& x_cm, double& y_cm) const;

    Point2 toPlan(const GeoPoint& p) const;

    GeoPoint toGeo(double x_cm, double y_cm) const;

    // Compass azimuth of a plan heading (radians counter-clockwise from +x), in [0, 360).
    double azimuth_deg(double planHeading_rad) const;

private:
    GeoPoint origin;
    double xAzimuth_deg;
    double northPerRad_m = 0;
    double eastPerRad_m = 0;
    double sinA = 0, cosA = 1;
};
