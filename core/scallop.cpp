#include "core/scallop.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantorel {

double CuspHeight(const Tool& tool, double spacing, double radius, bool around) {
    const ToolProfile body(tool);
    const double infinite = std::numeric_limits<double>::infinity();
    if (!around) return spacing / 2 <= body.r ? body.Profile(spacing / 2) : infinite;
    // The cusp lies on the ray halfway between the two tips, where it first enters the body
    // of the tool on either side: the point c from the axis lies at c cos(h) along that
    // tool's axis and c sin(h) beside it. Inside the body is where f > 0; f is concave (the
    // profile is convex), so it is above 0 on one stretch whose start is the cusp.
    const double h = spacing / radius / 2;
    const double cosH = std::cos(h), sinH = std::sin(h);
    auto f = [&](double c) { return c * cosH - radius - body.Profile(c * sinH); };
    const double far = sinH > 0 ? body.r / sinH : radius + body.r;
    double lo = radius, hi = far;
    for (int k = 0; k < 200 && hi - lo > 1e-12 * far; ++k) {
        const double m1 = lo + (hi - lo) * 0.382, m2 = lo + (hi - lo) * 0.618;
        (f(m1) < f(m2) ? lo : hi) = f(m1) < f(m2) ? m1 : m2;
    }
    double inside = (lo + hi) / 2;
    if (f(inside) < 0) return infinite;
    double outside = radius;
    for (int k = 0; k < 200 && inside - outside > 1e-13 * far; ++k) {
        const double m = (outside + inside) / 2;
        (f(m) >= 0 ? inside : outside) = m;
    }
    return inside - radius;
}

double StepoverForScallop(const Tool& tool, double cusp, Pattern pattern, double radius) {
    const bool around = pattern == Pattern::Rows;
    auto fits = [&](double s) { return CuspHeight(tool, s, radius, around) <= cusp; };
    double lo = 0, hi = tool.diameter;
    if (fits(hi)) return std::floor(hi * 1e4) / 1e4;
    for (int k = 0; k < 100 && hi - lo > 1e-9; ++k) {
        const double m = (lo + hi) / 2;
        (fits(m) ? lo : hi) = m;
    }
    return std::floor(lo * 1e4) / 1e4;
}

}  // namespace vantorel
