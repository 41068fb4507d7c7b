/*
 * Estimates a transmitter's position, power and path-loss exponent from signal readings taken at
 * known places. The public fits choose candidate storeys or heights and pass each to multiStart,
 * which seeds tx and exponent with linearRadio and polishes all free parameters with refine;
 * better then keeps the cheapest result. A known position skips the multiple starts and goes
 * straight through linearRadio and refine. The storey index is set before fitting and stays
 * constant through it, because the storey loss jumps with height and has no useful derivative.
 * Nothing is shared between calls: readings and settings are passed down by reference and a Fit
 * travels by value.
 */
#include "app/radio/calibration/PathLossFit.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace calibration {

// One more storey than bounds comes out, since storey 0 has no bound of its own and keeps the
// default lowest_z_cm. Bounds {350, 700} give storeys "0", "1" from 350 and "2" from 700.
std::vector<SiteStorey> storeysFromBounds(const std::vector<int>& lowest_cm) {
    std::vector<SiteStorey> storeys(lowest_cm.size() + 1);
    for (size_t k = 0; k < storeys.size(); ++k) {
        storeys[k].name = std::to_string(k);
        if (k > 0) storeys[k].lowest_z_cm = lowest_cm[k - 1];
    }
    return storeys;
}

// The loop stops before STOREYS, so 39 bounds make 40 storeys, the top one starting at 39 × 350 =
// 13650 cm.
std::vector<SiteStorey> defaultStoreys() {
    static constexpr int PER_STOREY_cm = 350;
    static constexpr int STOREYS = 40;
    std::vector<int> lowest;
    for (int k = 1; k < STOREYS; ++k) lowest.push_back(PER_STOREY_cm * k);
    return storeysFromBounds(lowest);
}

namespace {

using Vec = Eigen::VectorXd;
using Mat = Eigen::MatrixXd;

double sq(const double v) {
    return v * v;
}

// 10 log10 of the distance in metres, 0 within 1 m: the path loss per unit of exponent.
double decades(const Fit& f, const Reading& r) {
    const double d_m = std::sqrt(sq(f.x_cm - r.x_cm) + sq(f.y_cm - r.y_cm) + sq(f.z_cm - r.z_cm)) / 100.0;
    return (d_m <= 1.0) ? 0.0 : 10.0 * std::log10(d_m);
}

// Takes the transmitter's storey from f.storey, not from f.z_cm, so the two must be kept in step
// by the caller. Two storeys apart at 8 dB each costs 16 dB.
double storeyTerm(const Fit& f, const Reading& r, const FitSettings& s) {
    return s.storeyLoss_dB * std::abs(f.storey - Site::storeyOf(s.storeys, r.z_cm));
}

// A tie keeps `a`, so the earlier candidate wins. A default Fit has infinite cost and therefore
// loses to any finite one, which lets callers start from an empty `best`.
Fit better(const Fit& a, const Fit& b) {
    return (b.cost < a.cost) ? b : a;
}

std::pair<double, double> zRange(const std::vector<Reading>& rs, const FitSettings& s) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Reading& r : rs) lo = std::min(lo, r.z_cm), hi = std::max(hi, r.z_cm);
    return {lo - s.zMargin_cm, hi + s.zMargin_cm};
}

std::vector<int> storeysOf(const std::vector<Reading>& rs, const FitSettings& s) {
    std::vector<int> res;
    for (const Reading& r : rs) res.push_back(Site::storeyOf(s.storeys, r.z_cm));
    std::sort(res.begin(), res.end());
    res.erase(std::unique(res.begin(), res.end()), res.end());
    return res;
}

// For an even count this is the upper of the two middle values: 100, 110, 120, 130 gives 120.
// fitFree asks only for storeys that have readings, so the fallback does not arise there.
double medianZ(const std::vector<Reading>& rs, const FitSettings& s, const int storey) {
    std::vector<double> zs;
    for (const Reading& r : rs)
        if (Site::storeyOf(s.storeys, r.z_cm) == storey) zs.push_back(r.z_cm);
    if (zs.empty()) return Site::heightsOf(s.storeys, storey).first;
    std::nth_element(zs.begin(), zs.begin() + static_cast<long>(zs.size() / 2), zs.end());
    return zs[zs.size() / 2];
}

// The starting positions: the strongest readings at least startSpacing
// apart, then the centroid of the readings weighted by their strength.
std::vector<std::array<double, 2>> starts(const std::vector<Reading>& rs, const FitSettings& s) {
    std::vector<const Reading*> byStrength;
    for (const Reading& r : rs) byStrength.push_back(&r);
    std::stable_sort(byStrength.begin(), byStrength.end(),
                     [](const Reading* a, const Reading* b) { return a->rssi_dBm > b->rssi_dBm; });
    std::vector<std::array<double, 2>> res;
    for (const Reading* r : byStrength) {
        if (static_cast<int>(res.size()) >= s.maxStarts) break;
        const bool farFromAll = std::all_of(res.begin(), res.end(), [&](const std::array<double, 2>& p) {
            return std::hypot(p[0] - r->x_cm, p[1] - r->y_cm) >= s.startSpacing_cm;
        });
        if (farFromAll) res.push_back({r->x_cm, r->y_cm});
    }
    // front() needs at least one reading, a precondition that every fit going through multiStart
    // inherits.
    const double strongest = byStrength.front()->rssi_dBm;
    double sw = 0, sx = 0, sy = 0;
    for (const Reading& r : rs) {
        // Measuring from the strongest reading gives it weight 1 and keeps the sum from vanishing.
        // A reading 3 dB weaker weighs about 0.37, one 15 dB weaker about 0.007.
        const double w = std::exp((r.rssi_dBm - strongest) / 3.0);
        sw += w, sx += w * r.x_cm, sy += w * r.y_cm;
    }
    // The centroid comes on top of maxStarts, so there is a start even when that limit is 0.
    res.push_back({sx / sw, sy / sw});
    return res;
}

// The priors as extra rows of the least-squares problem: the derivative
// row (x, y, z, tx, n) and the target, both divided by the spread.
std::vector<std::pair<std::array<double, 5>, double>> priorRows(const FitSettings& s) {
    // Dividing by the spread makes a residual of 1 mean one spread off. Exponent 2.5 with spread
    // 0.5 gives coefficient 2 and target 5, so an exponent of 3 leaves 5 - 6 = -1 and adds 0.5 to
    // the cost.
    std::vector<std::pair<std::array<double, 5>, double>> rows;
    if (s.priorTxSpread_dB > 0)
        rows.push_back({{0, 0, 0, 1.0 / s.priorTxSpread_dB, 0}, s.priorTx_dBm / s.priorTxSpread_dB});
    if (s.priorExponentSpread > 0)
        rows.push_back({{0, 0, 0, 0, 1.0 / s.priorExponentSpread}, s.priorExponent / s.priorExponentSpread});
    return rows;
}

// The least-squares tx and exponent for the transmitter's position: the
// model is linear in both once the position is fixed.
void linearRadio(const std::vector<Reading>& rs, const FitSettings& s, Fit& f) {
    // rssi + storey term = tx - n × decades
    Eigen::Matrix2d a = Eigen::Matrix2d::Zero();
    Eigen::Vector2d b = Eigen::Vector2d::Zero();
    for (const Reading& r : rs) {
        const Eigen::Vector2d row(1.0, -decades(f, r));
        a += row * row.transpose();
        // Adding the storey loss back leaves only the part that is linear in tx and exponent.
        // Squares are plain here, without the Huber weighting, as this is just a seed for refine.
        b += row * (r.rssi_dBm + storeyTerm(f, r, s));
    }
    for (const auto& [row, target] : priorRows(s)) {
        const Eigen::Vector2d pr(row[3], row[4]);
        a += pr * pr.transpose();
        b += pr * target;
    }
    const Eigen::Vector2d sol = a.ldlt().solve(b);
    // With the priors off, readings all at one distance make the two columns proportional and the
    // determinant 0, so tx and exponent cannot be told apart and a fixed exponent is used.
    const bool usable = a.determinant() > 1e-9 * (1.0 + a.squaredNorm()) && sol.allFinite();
    f.exponent = usable ? std::clamp(sol[1], s.minExponent, s.maxExponent) : 2.5;
    double sum = 0;
    // tx is recomputed as the mean over the readings because the exponent may have been clamped or
    // replaced, and the tx solved jointly with it would no longer match.
    for (const Reading& r : rs) sum += r.rssi_dBm + storeyTerm(f, r, s) + f.exponent * decades(f, r);
    f.tx_dBm = std::clamp(sum / static_cast<double>(rs.size()), s.minTx_dBm, s.maxTx_dBm);
}

// Quadratic up to delta, then linear, with equal value and slope where they meet. With delta 5, an
// error of 3 costs 4.5 and one of 10 costs 5 × (10 - 2.5) = 37.5 instead of 50.
double huber(const double e, const double delta) {
    const double a = std::abs(e);
    return (a <= delta) ? 0.5 * e * e : delta * (a - 0.5 * delta);
}

double cost(const std::vector<Reading>& rs, const FitSettings& s, const Fit& f) {
    double c = 0;
    for (const Reading& r : rs) c += huber(r.rssi_dBm - PathLossFit::predict(f, r, s), s.huber_dB);
    for (const auto& [row, target] : priorRows(s))
        c += 0.5 * sq(target - row[3] * f.tx_dBm - row[4] * f.exponent);
    return c;
}

// Parameters in the solver's units: x, y, z in metres, tx, n.
Eigen::Matrix<double, 5, 1> pack(const Fit& f) {
    Eigen::Matrix<double, 5, 1> p;
    p << f.x_cm / 100.0, f.y_cm / 100.0, f.z_cm / 100.0, f.tx_dBm, f.exponent;
    return p;
}

// The storey is passed in because it is not among the solver's parameters. Cost and rmse_dB are
// left at their defaults until refine fills them.
Fit unpack(const Eigen::Matrix<double, 5, 1>& p, const int storey) {
    return Fit{p[0] * 100.0, p[1] * 100.0, p[2] * 100.0, p[3], p[4], storey};
}

Fit refine(const std::vector<Reading>& rs, const FitSettings& s, Fit f, const std::array<bool, 5> free,
           const double zLo_cm, const double zHi_cm) {
    // Maps each Jacobian column to its parameter. With only tx and exponent free it holds {3, 4},
    // so k is 2.
    std::vector<int> idx;
    for (int i = 0; i < 5; ++i)
        if (free[static_cast<size_t>(i)]) idx.push_back(i);
    const int k = static_cast<int>(idx.size());
    Eigen::Matrix<double, 5, 1> lo, hi;
    const double inf = std::numeric_limits<double>::infinity();
    double xLo = inf, xHi = -inf, yLo = inf, yHi = -inf;
    for (const Reading& r : rs) {
        xLo = std::min(xLo, r.x_cm), xHi = std::max(xHi, r.x_cm);
        yLo = std::min(yLo, r.y_cm), yHi = std::max(yHi, r.y_cm);
    }
    lo << (xLo - s.xyMargin_cm) / 100.0, (yLo - s.xyMargin_cm) / 100.0, zLo_cm / 100.0, s.minTx_dBm,
        s.minExponent;
    hi << (xHi + s.xyMargin_cm) / 100.0, (yHi + s.xyMargin_cm) / 100.0, zHi_cm / 100.0, s.maxTx_dBm,
        s.maxExponent;
    // a known position stays where it is even beyond the readings
    for (int i = 0; i < 3; ++i)
        if (!free[static_cast<size_t>(i)]) lo[i] = hi[i] = pack(f)[i];

    Eigen::Matrix<double, 5, 1> p = pack(f);
    double c = cost(rs, s, f);
    double lambda = 1e-3;
    const long n = static_cast<long>(rs.size());
    const auto priors = priorRows(s);
    const long rows = n + static_cast<long>(priors.size());
    Mat jac(rows, k);
    Vec wres(rows);
    for (int it = 0; it < s.maxIterations && lambda < 1e10; ++it) {
        const Fit cur = unpack(p, f.storey);
        for (long i = 0; i < n; ++i) {
            const Reading& r = rs[static_cast<size_t>(i)];
            const double e = r.rssi_dBm - PathLossFit::predict(cur, r, s);
            // The root is taken because the weight multiplies both the row and the residual. An
            // error of 20 dB with a limit of 5 gives 0.5, so its pull is 0.25 × 20 = 5, the same
            // as at the limit.
            const double w = std::sqrt((std::abs(e) <= s.huber_dB) ? 1.0 : s.huber_dB / std::abs(e));
            const double dx = p[0] - r.x_cm / 100.0, dy = p[1] - r.y_cm / 100.0, dz = p[2] - r.z_cm / 100.0;
            const double d2 = dx * dx + dy * dy + dz * dz;
            // Within 1 m the model is flat, so such a reading pulls on tx alone.
            const bool near = d2 <= 1.0;
            // derivatives of the prediction
            const double dPos = near ? 0.0 : -10.0 * p[4] / std::log(10.0) / d2;
            const std::array<double, 5> g = {dPos * dx, dPos * dy, dPos * dz, 1.0,
                                             near ? 0.0 : -5.0 * std::log10(d2)};
            for (int j = 0; j < k; ++j) jac(i, j) = w * g[static_cast<size_t>(idx[static_cast<size_t>(j)])];
            wres[i] = w * e;
        }
        for (size_t pi = 0; pi < priors.size(); ++pi) {
            const auto& [row, target] = priors[pi];
            const long i = n + static_cast<long>(pi);
            for (int j = 0; j < k; ++j) jac(i, j) = row[static_cast<size_t>(idx[static_cast<size_t>(j)])];
            // The same residual as in cost(), which keeps the step and the acceptance test working
            // on one objective.
            wres[i] = target - row[3] * p[3] - row[4] * p[4];
        }
        const Mat h = jac.transpose() * jac;
        const Vec grad = jac.transpose() * wres;
        bool accepted = false;
        while (!accepted && lambda < 1e10) {
            Mat damped = h;
            // Damping scales with each parameter's own curvature, so metres and dB need no common
            // scale. The floor keeps the matrix solvable when no reading pulls on a parameter, as
            // for the position when all are within 1 m.
            for (int j = 0; j < k; ++j) damped(j, j) += lambda * std::max(h(j, j), 1e-6);
            // The Jacobian is that of the prediction and the residual is measured minus predicted,
            // so the step is added, not subtracted.
            const Vec step = damped.ldlt().solve(grad);
            Eigen::Matrix<double, 5, 1> q = p;
            for (int j = 0; j < k; ++j) q[idx[static_cast<size_t>(j)]] += step[j];
            // Clamping comes before the cost is taken, so a step is judged at the point that would
            // really be kept.
            q = q.cwiseMax(lo).cwiseMin(hi);
            const Fit next = unpack(q, f.storey);
            // A failed solve counts as infinite cost, so it is rejected and retried with more
            // damping.
            const double nc = step.allFinite() ? cost(rs, s, next) : inf;
            if (nc < c) {
                const double moved = (q - p).norm();
                p = q;
                const double gain = c - nc;
                c = nc;
                lambda = std::max(lambda * 0.3, 1e-9);
                accepted = true;
                // Infinite lambda ends both loops, as each runs only while lambda is below 1e10.
                if (moved < 1e-7 || gain < 1e-10 * (1.0 + c)) lambda = inf;
            } else {
                // Only the damping changes on a retry; h and grad still hold for p. From 1e-3,
                // nineteen rejections in a row pass 1e10 and end the search at the best point so
                // far.
                lambda *= 5.0;
            }
        }
    }
    Fit res = unpack(p, f.storey);
    res.cost = c;
    // The rmse is over plain residuals without Huber or priors, so it can rise while the cost
    // falls; candidates are compared by cost.
    double sum = 0;
    for (const Reading& r : rs) sum += sq(r.rssi_dBm - PathLossFit::predict(res, r, s));
    res.rmse_dB = std::sqrt(sum / static_cast<double>(rs.size()));
    return res;
}

Fit multiStart(const std::vector<Reading>& rs, const FitSettings& s, const int storey, const double z0,
               const double zLo, const double zHi) {
    Fit best;
    // Equal limits mean a held height, which is how fitAtHeight switches z off.
    const bool zFree = zLo < zHi;
    for (const std::array<double, 2>& p : starts(rs, s)) {
        Fit f;
        f.x_cm = p[0];
        f.y_cm = p[1];
        f.z_cm = z0;
        f.storey = storey;
        linearRadio(rs, s, f);
        best = better(best, refine(rs, s, f, {true, true, zFree, true, true}, zLo, zHi));
    }
    return best;
}

} // namespace

// With tx -45, exponent 2.5, 10 m and one storey at 8 dB: -45 - 25 - 8 = -78 dBm.
double PathLossFit::predict(const Fit& f, const Reading& r, const FitSettings& s) {
    return f.tx_dBm - f.exponent * decades(f, r) - storeyTerm(f, r, s);
}

Fit PathLossFit::fitFree(const std::vector<Reading>& readings, const FitSettings& s) {
    Fit best;
    const auto [zMin, zMax] = zRange(readings, s);
    for (const int storey : storeysOf(readings, s)) {
        const auto [bandLo, bandHi] = Site::heightsOf(s.storeys, storey);
        // Stopping 1 cm short of the band's upper end keeps z off the next storey, which would
        // contradict the fixed storey index. Readings from 100 to 130 cm with a 400 cm margin
        // allow -300 to 530; a band ending at 350 cuts that to 349.
        const double lo = std::max(bandLo, zMin), hi = std::min(bandHi - 1.0, zMax);
        if (lo > hi) continue;
        const double z0 = std::clamp(medianZ(readings, s, storey), lo, hi);
        best = better(best, multiStart(readings, s, storey, z0, lo, hi));
    }
    return best;
}

Fit PathLossFit::fitAtHeights(const std::vector<Reading>& readings, const FitSettings& s,
                              const std::vector<double>& heights_cm) {
    // With no heights the result is a default Fit, recognisable by its infinite cost.
    Fit best;
    for (const double h : heights_cm) best = better(best, fitAtHeight(readings, s, h));
    return best;
}

Fit PathLossFit::fitAtHeight(const std::vector<Reading>& readings, const FitSettings& s,
                             const double height_cm) {
    return multiStart(readings, s, Site::storeyOf(s.storeys, height_cm), height_cm, height_cm, height_cm);
}

Fit PathLossFit::fitRadio(const std::vector<Reading>& readings, const FitSettings& s, const double x_cm,
                          const double y_cm, const double z_cm) {
    Fit f;
    f.x_cm = x_cm;
    f.y_cm = y_cm;
    f.z_cm = z_cm;
    f.storey = Site::storeyOf(s.storeys, z_cm);
    // Position and storey must be set first, since linearRadio computes distances and storey
    // losses from them.
    linearRadio(readings, s, f);
    return refine(readings, s, f, {false, false, false, true, true}, z_cm, z_cm);
}

} // namespace calibration
