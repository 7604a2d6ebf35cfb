#pragma once

// One soil layer of a crater, as the crater keeps and saves it.
struct VoronkaLayer {
    int icomb = 0;       // soil index into the soil table
    double z = 0;        // layer height, metres
    double k = 0;        // accepted specific consumption, kg/m^3, without the frozen factor
    bool bMerz = false;  // frozen ground

    friend bool operator==(const VoronkaLayer&, const VoronkaLayer&) = default;
};
