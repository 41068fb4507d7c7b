#pragma once

// The radio models of a method: its WiFi and beacon settings as the models'
// parameters. A default Method gives the default (defined) models exactly.
// Whether a model is used at all (`enabled`) is for whoever assembles the
// evaluation.

#include "app/method/Method.h"
#include "app/radio/BeaconEvaluation.h"
#include "app/radio/WallCounter.h"
#include "app/radio/WiFiEvaluation.h"
#include "app/radio/fingerprints/FingerprintEvaluation.h"
#include "positioning/Assertions.h"

#include <memory>
#include <utility>

// `walls` is used only by the wall-aware path-loss model, which needs one;
// it must outlive the model.
inline WiFiEvaluation::Model wifiModelOf(const Method::Wifi& wifi, const WallCounter* walls) {
    WiFiEvaluation::Model m;
    m.exponent = wifi.exponent;
    m.storeyLoss_dB = static_cast<float>(wifi.storey_loss_db);
    m.sigma_dB = wifi.sigma_db;
    m.sigmaPerS_dB = wifi.sigma_per_s_db;
    if (wifi.model == Method::WifiModel::Walls) {
        Assert::isNotNull(walls, "the wall-aware WiFi model needs the walls of the building");
        m.walls = walls;
        m.wallLoss_dB = wifi.wall_loss_db;
        m.wallLossCap_dB = wifi.wall_loss_cap_db;
    }
    return m;
}

// The model shares `walls`, so that they live as long as it.
inline WiFiEvaluation::Model wifiModelOf(const Method::Wifi& wifi, std::shared_ptr<const WallCounter> walls) {
    WiFiEvaluation::Model m = wifiModelOf(wifi, walls.get());
    if (m.walls != nullptr) m.sharedWalls = std::move(walls);
    return m;
}

inline FingerprintEvaluation::Model fingerprintModelOf(const Method::Fingerprints& f) {
    FingerprintEvaluation::Model m;
    m.neighbours = f.neighbours;
    m.maxDistance_dB = f.max_distance_db;
    m.missing_dBm = f.missing_dbm;
    m.sigma_m = f.sigma_m;
    m.sigmaPerS_m = f.sigma_per_s_m;
    m.floor = f.floor;
    m.exponent = f.exponent;
    return m;
}

inline BeaconEvaluation::Model beaconModelOf(const Method::Beacons& beacons) {
    BeaconEvaluation::Model m;
    m.sigma_dB = beacons.sigma_db;
    m.sigmaPerS_dB = beacons.sigma_per_s_db;
    return m;
}
