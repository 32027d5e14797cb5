#pragma once

// The colours of a deviation, shared by the flat deviation map and the 3D preview: red
// shades for a gouge (deeper is darker), green within the tolerance, blue shades for material
// left.

#include <cstdint>

#include "sim/simulation.h"

namespace vantorel {

struct Colour8 {
    std::uint8_t r, g, b;
};

inline constexpr Colour8 kGougeLight{255, 150, 150}, kGougeDeep{150, 0, 0};
inline constexpr Colour8 kWithin{40, 175, 60};
inline constexpr Colour8 kLeftLight{175, 205, 255}, kLeftDeep{0, 20, 130};

// From a to b by t (clamped to 0..1), each channel rounded.
Colour8 Mix(Colour8 a, Colour8 b, double t);

// What the shades run over: the tolerance, the deepest gouge and the most material left.
struct DeviationRange {
    double tolerance, gouge, left;
};
DeviationRange RangeOf(const SimulationReport& report);

Colour8 DeviationColour(double deviation, const DeviationRange& range);

}  // namespace vantorel
