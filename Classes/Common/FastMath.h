#pragma once
// Small numeric helpers: a sine from a table of quarter degrees, and the index of a one-bit flag.

class FastSin {
public:
    // Sine of an angle in radians, read from the table (quarter-degree steps, no interpolation).
    // NaN and infinities give NaN.
    static float sinf(float radians);
    // Cosine of an angle in radians, read from the same table.
    static float cosf(float radians);
    // Degrees reduced to [0, 360).
    static float angle_in_360(float degrees);
    // Table index (0 to 360) and sign (1 or -1) of an angle in [0, 360).
    static void angle_to_FastSinIndex_sign(float degrees, int& index, int& sign);

    static const float table[361];  // sin(i / 4 degrees), six decimal places
};

// 65535 below 1; 0 for an odd value; otherwise the count of trailing zero bits for 1 to 7 of them,
// -1 for 8 or more.
int FastConvLog2(int value);
