#pragma once

// The picture of the finishing and simulation benchmarks: grey levels 0 .. 255 of three soft
// domes and a ring groove on a gentle wave, so the passes meet slopes, walls and flats.
// image_to_gcode_peer.py draws the same picture.

#include <algorithm>
#include <cmath>

namespace vantorel {

inline int BenchLevel(int i, int j, int size) {
    const double u = static_cast<double>(i) / size, v = static_cast<double>(j) / size;
    double depth = 0.3 + 0.15 * std::sin(6.283 * 2 * u) * std::cos(6.283 * 3 * v);
    for (int k = 0; k < 3; ++k) {
        const double du = u - (0.2 + 0.3 * k), dv = v - 0.5;
        const double r = std::sqrt(du * du + dv * dv);
        if (r < 0.12) depth = std::max(depth, 0.9 * std::sqrt(1 - (r / 0.12) * (r / 0.12)));
        if (std::abs(r - 0.16) < 0.01) depth = 1.0;
    }
    return static_cast<int>(std::lround(255 * std::clamp(depth, 0.0, 1.0)));
}

}  // namespace vantorel
