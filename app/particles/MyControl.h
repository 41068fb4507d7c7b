#pragma once

// The motion input of one filter update, the same for every particle.

struct MyControl {
    // Distance every particle is to walk in this update, metres.
    float walked_m = 0;

    // Heading change to apply in this update, radians.
    float headingChange_rad = 0;
};
