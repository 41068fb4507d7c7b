#pragma once

// Observer of a replay: told about every filter update in order, after the
// update's statistics line is written and before the view is refreshed.

#include "app/eval/ReplayUpdate.h"

class ReplayListener {
public:
    virtual ~ReplayListener() = default;

    virtual void onUpdate(const ReplayUpdate& update) = 0;
};
