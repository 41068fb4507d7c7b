#pragma once

// A length stored in metres and read and written in centimetres, e.g. the
// height of a storey. Dim is the power of the unit; only plain lengths
// (Dim = 1) exist in this system.

template <typename T, int Dim>
struct Length {
    // metres
    const T val;

    constexpr explicit Length(const T val_m) : val(val_m) {}

    static constexpr Length cm(const T cm) { return Length(cm / 100); }
    constexpr T cm() const { return val * 100; }
};

using LengthF = Length<float, 1>;
