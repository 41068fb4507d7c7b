#pragma once

// The defined evaluation's name of the survey table (SurveyTable), and the
// process-wide survey of the loaded site that its beacon reader consults.

#include "app/radio/SurveyTable.h"
#include "app/site/Site.h"

#include <cstdint>
#include <memory>

using Settings = SurveyTable;

// The survey of the beacon reader: the loaded site's, built when it is first
// asked for and built anew once another site is loaded.
class CurrentSurvey {
public:
    const PositionedWifiAP* getAP(const MACAddress mac) const { return table().getAP(mac); }
    const PositionedBeacon* getBeacon(const MACAddress mac) const { return table().getBeacon(mac); }

    const SurveyTable& table() const {
        const Site& site = Site::current();
        if (!survey || built != Site::generation()) {
            survey = std::make_unique<const SurveyTable>(site);
            built = Site::generation();
        }
        return *survey;
    }

private:
    mutable std::unique_ptr<const SurveyTable> survey;
    mutable std::uint64_t built = 0;
};

inline const CurrentSurvey settings;
