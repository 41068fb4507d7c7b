/*
 * Converts between geographic positions and plan centimetres by scaling and rotating about one
 * origin. The constructor derives the scales and the rotation once, and both directions read these
 * same values, so they undo each other up to rounding.
 */
#include "positioning/geo/GeoReference.h"

#include <cmath>
#include <numbers>

namespace {

double rad(const double deg) {
    return deg * std::numbers::pi / 180.0;
}
double deg(const double rad) {
    return rad * 180.0 / std::numbers::pi;
}

} // namespace

GeoReference::GeoReference(const GeoPoint& origin, const double xAzimuth_deg)
    : origin(origin), xAzimuth_deg(xAzimuth_deg) {
    const double phi = rad(origin.latitude_deg);
    const double w = 1.0 - WGS84_E2 * std::sin(phi) * std::sin(phi);
    northPerRad_m = WGS84_A_m * (1.0 - WGS84_E2) / (w * std::sqrt(w));
    // The cosine shrinks this scale towards zero near the poles, and toGeo divides by it.
    eastPerRad_m = WGS84_A_m / std::sqrt(w) * std::cos(phi);
    sinA = std::sin(rad(xAzimuth_deg));
    cosA = std::cos(rad(xAzimuth_deg));
}

void GeoReference::eastNorth_m(const GeoPoint& p, double& east_m, double& north_m) const {
    east_m = rad(p.longitude_deg - origin.longitude_deg) * eastPerRad_m;
    north_m = rad(p.latitude_deg - origin.latitude_deg) * northPerRad_m;
}

void GeoReference::toPlan_cm(const GeoPoint& p, double& x_cm, double& y_cm) const {
    double e = 0, n = 0;
    eastNorth_m(p, e, n);
    x_cm = 100.0 * (e * sinA + n * cosA);
    y_cm = 100.0 * (-e * cosA + n * sinA);
}

Point2 GeoReference::toPlan(const GeoPoint& p) const {
    double x = 0, y = 0;
    toPlan_cm(p, x, y);
    return Point2(static_cast<float>(x), static_cast<float>(y));
}

GeoPoint GeoReference::toGeo(const double x_cm, const double y_cm) const {
    // The rotation in toPlan_cm is orthonormal, so its transpose inverts it; a sign changed there
    // must change here too.
    const double e = (x_cm * sinA - y_cm * cosA) / 100.0;
    const double n = (x_cm * cosA + y_cm * sinA) / 100.0;
    return {origin.latitude_deg + deg(n / northPerRad_m), origin.longitude_deg + deg(e / eastPerRad_m)};
}

double GeoReference::azimuth_deg(const double planHeading_rad) const {
    // fmod keeps the sign of its first argument: +x at 90 with heading π gives -90, which becomes
    // 270.
    const double a = std::fmod(xAzimuth_deg - deg(planHeading_rad), 360.0);
    return a < 0 ? a + 360.0 : a;
}
