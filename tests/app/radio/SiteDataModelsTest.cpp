#include "app/radio/BeaconEvaluation.h"
#include "app/radio/WiFiEvaluation.h"
#include "app/site/Site.h"
#include "tests/support/BundledSite.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

namespace {

// The bundled site with every height counted to its lowest storey.
Site oneStorey() {
    Site s = Site::current();
    for (size_t i = 1; i < s.storeys.size(); ++i) s.storeys[i].lowest_z_cm = 1000000;
    return s;
}

// The loaded site is the bundled one again when the object goes.
class RestoresTheSite {
public:
    RestoresTheSite() : saved(Site::current()) {}
    ~RestoresTheSite() { Site::use(saved); }
    RestoresTheSite(const RestoresTheSite&) = delete;
    RestoresTheSite& operator=(const RestoresTheSite&) = delete;

private:
    Site saved;
};

MyObservation observation() {
    MyObservation o;
    // access point row 1 on storey 3; the beacon on another storey than the state
    o.wifi.entries.emplace_back(49000, "00:04:96:6b:64:99", 2437, -67);
    o.beacons.entries.emplace_back(49500, "48:EF:8D:77:66:DF", -75);
    o.latestSensorDataTS = 50000;
    return o;
}

struct ModelCase {
    const char* name;
    // the score of state by a model built with site, taking obs first
    std::function<double(const Site& site, const MyState& state, const MyObservation& obs)> score;
};

} // namespace

// A radio model scores with the storeys and survey of the site it was built
// with: another site loaded afterwards changes none of its scores, and the
// same data give the same scores as a model of the loaded site.
TEST(RadioModelsOfASite, ScoreWithTheSiteTheyWereBuiltWithWhateverSiteIsLoaded) {
    const RestoresTheSite restore;
    const ModelCase cases[] = {
        {"WiFi",
         [](const Site& site, const MyState& state, const MyObservation& obs) {
             WiFiEvaluation eval(site);
             eval.nextObservation(obs.wifi);
             return eval.getProbability(state, obs);
         }},
        {"beacon",
         [](const Site& site, const MyState& state, const MyObservation& obs) {
             const BeaconEvaluation eval(site);
             return eval.getProbability(state, eval.prepare(obs));
         }},
    };
    const MyObservation obs = observation();
    MyState state;
    state.pCur = Point3(1800, 3300, 380);
    for (const ModelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Site bundled = Site::current();
        const Site flat = oneStorey();
        const double onStoreys = c.score(bundled, state, obs);
        const double onOne = c.score(flat, state, obs);
        // without the storey losses the state scores otherwise
        EXPECT_NE(onStoreys, onOne);

        // built with the bundled site, prepared and scored with the flat one loaded
        WiFiEvaluation wifi(bundled);
        const BeaconEvaluation beacons(bundled);
        Site::use(flat);
        const double scored = std::string(c.name) == "WiFi"
                                  ? (wifi.nextObservation(obs.wifi), wifi.getProbability(state, obs))
                                  : beacons.getProbability(state, beacons.prepare(obs));
        EXPECT_EQ(scored, onStoreys);
        // the loaded site's model gives what the flat site's gives
        EXPECT_EQ(c.score(Site::current(), state, obs), onOne);
        Site::use(bundled);
    }
}
