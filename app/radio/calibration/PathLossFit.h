#pragma once

// Fits one transmitter of the program's path-loss model to readings taken at
// known positions. The model is the one the WiFi and beacon models score
// with (PathLoss and the storey term of WiFiEvaluation/BeaconEvaluation):
//   rssi = tx - 10 n log10(max(1 m, d)) - storeyLoss × |storey(tx) - storey(phone)|
// with the transmitter at (x, y, z), tx its power at 1 m and n the path-loss
// exponent. The storey term is a step in z, so the fit is done once per
// candidate storey with z held inside that storey's band (or at a given
// height), and the candidate with the lowest cost wins.
//
// Solver: Levenberg–Marquardt on iteratively reweighted least squares with
// the Huber loss (readings more than `huber_dB` off the model count linearly,
// so that a body in the way or a multipath fade does not drag the fit), the
// damped normal equations solved with Eigen's LDLT. Positions are handled in
// metres for a well-conditioned Jacobian. Several starts: the positions of
// the strongest readings a few metres apart and the centroid of the strong
// ones, each with the best (tx, n) for that position from a linear fit.
// Weak priors on tx and n (FitSettings) and bounds (the transmitter within
// reach of the readings, tx and n within plausible limits) keep an access
// point heard only from one side from running off.

#include "app/site/Site.h"

#include <limits>
#include <string>
#include <vector>

namespace calibration {

// The storeys of a fit without a site: `lowest_cm` gives the lowest height
// that counts to storey 1, 2, ... (rising), by the site's storey rule
// (Site::storeyOf). Storey names are their numbers; heights are not known.
std::vector<SiteStorey> storeysFromBounds(const std::vector<int>& lowest_cm);

// 350 cm per storey, the rule of the bundled building, far enough up for any
// building the program draws.
std::vector<SiteStorey> defaultStoreys();

// One RSSI reading at a known phone position.
struct Reading {
    double x_cm = 0, y_cm = 0, z_cm = 0;
    double rssi_dBm = 0;
};

struct FitSettings {
    // dB lost per storey between transmitter and phone (the defined models: 8).
    double storeyLoss_dB = 8.0;
    // The storeys of the storey term, counted by the site's rule; a fit must
    // use the storeys the filter scores with, or its storey losses land on
    // the wrong readings.
    std::vector<SiteStorey> storeys = defaultStoreys();
    // Residuals beyond this count linearly.
    double huber_dB = 5.0;
    int maxIterations = 200;
    // Starts at the strongest readings at least this far apart.
    double startSpacing_cm = 300.0;
    int maxStarts = 5;
    // Limits of the parameters; the survey format takes tx in [-150, 30] and n in (0, 10].
    double minTx_dBm = -150.0, maxTx_dBm = 30.0;
    double minExponent = 1.0, maxExponent = 8.0;
    // How far the transmitter may lie beyond the readings: on the plan, and above or below.
    double xyMargin_cm = 1500.0;
    double zMargin_cm = 400.0;
    // Weak Gaussian priors, centre and spread; a spread of 0 turns one off.
    // A walk hears most transmitters only from one side and at a narrow range
    // of distances, where a higher power and a steeper exponent explain the
    // readings as well as the true ones; the priors settle that trade-off at
    // the values typical indoors and are outweighed wherever the readings
    // decide.
    double priorExponent = 2.5, priorExponentSpread = 0.5;
    double priorTx_dBm = -45.0, priorTxSpread_dB = 10.0;
};

struct Fit {
    double x_cm = 0, y_cm = 0, z_cm = 0;
    double tx_dBm = 0, exponent = 0;
    int storey = 0;
    // Root mean square of the plain residuals, dB.
    double rmse_dB = 0;
    // Huber cost, the quantity minimised.
    double cost = std::numeric_limits<double>::infinity();
};

class PathLossFit {
public:
    // The expected RSSI at `r` of a transmitter `f` (its storey taken as given).
    static double predict(const Fit& f, const Reading& r, const FitSettings& s);

    // Position, z, tx and exponent; z free within the band of each storey the
    // readings were taken on. `readings` must not be empty.
    static Fit fitFree(const std::vector<Reading>& readings, const FitSettings& s);

    // Position, tx and exponent with z held at one of `heights_cm`, the
    // best of them.
    static Fit fitAtHeights(const std::vector<Reading>& readings, const FitSettings& s,
                            const std::vector<double>& heights_cm);

    // Position, tx and exponent with z held at `height_cm`.
    static Fit fitAtHeight(const std::vector<Reading>& readings, const FitSettings& s, double height_cm);

    // tx and exponent only, the transmitter at a known position.
    static Fit fitRadio(const std::vector<Reading>& readings, const FitSettings& s, double x_cm, double y_cm,
                        double z_cm);
};

} // namespace calibration
