#include "sim/deviation_colour.h"

#include <algorithm>
#include <cmath>

namespace vantorel {

Colour8 Mix(Colour8 a, Colour8 b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    auto channel = [t](int p, int q) {
        return static_cast<std::uint8_t>(std::lround(p + (q - p) * t));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

DeviationRange RangeOf(const SimulationReport& report) {
    return {report.tolerance, report.gouge.depth, report.leftMost.depth};
}

Colour8 DeviationColour(double deviation, const DeviationRange& range) {
    if (deviation < -range.tolerance)
        return Mix(kGougeLight, kGougeDeep,
                   (-deviation - range.tolerance) / std::max(1e-12, range.gouge - range.tolerance));
    if (deviation > range.tolerance)
        return Mix(kLeftLight, kLeftDeep,
                   (deviation - range.tolerance) / std::max(1e-12, range.left - range.tolerance));
    return kWithin;
}

}  // namespace vantorel
