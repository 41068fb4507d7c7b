#pragma once

// One sensor model of the filter's evaluation (MyEvaluation), which holds an
// ordered list of them and multiplies their scores in that order. A model is
// built once, with the site's data it needs and its method keys; every update
// it takes the observation once (prepare) and then scores the states.
//
// A model whose score depends on the position alone says so (byPosition): it
// is then asked once per distinct position and update, and the particles
// standing there share its score.

#include "app/observation/MyObservation.h"
#include "app/particles/MyState.h"

#include <string>

class SensorModel {
public:
    // The log record a model scores, for the weight-sum message.
    enum class Record { None, WiFiScan, Beacon, Barometer };

    virtual ~SensorModel() = default;

    // As the weight-sum message names the model ("the WiFi model ...").
    virtual const char* name() const = 0;

    virtual bool byPosition() const = 0;

    // Takes the update's observation before any state is scored; false: the
    // model has nothing to score in this update and is left out of its
    // product.
    virtual bool prepare(const MyObservation& obs) = 0;

    // The score of a state in the prepared update; safe to call from several
    // threads at once. A model byPosition reads only state.pCur.
    virtual double score(const MyState& state, const MyObservation& obs) const = 0;

    // What the model scored, as a clause of the weight-sum message, or empty.
    virtual std::string describe(const MyObservation& obs) const {
        (void)obs;
        return {};
    }

    virtual Record scoredRecord() const { return Record::None; }
};
