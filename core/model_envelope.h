#pragma once

// What a tool pointing at the rotary axis can reach of a model: along each ray from the axis
// the model's outermost surface (its outer envelope). Material under it along the ray that
// is no part of the model (below an overhang, inside a hollow, between the axis and a part
// off it) is an undercut: unreachable, never material left or a gouge.

#include <cstddef>
#include <vector>

#include "core/mesh_index.h"

namespace vantorel {

struct RayHit {
    double radius = 0;  // where the ray leaves the model for the last time; 0: it misses
    double air = 0;     // mm of the ray below that radius outside the model (an undercut)
    bool hit = false;
};

// The ray from the axis at X `x`, angle `theta` (radians), against the triangles of its bin.
RayHit CastRay(const MeshIndex& index, double x, double theta);

// The envelope over a grid: columns at X = x0 + i dx, rows at angle j × 2 pi / rows.
struct Envelope {
    double x0 = 0;
    double dx = 0;
    int columns = 0;
    int rows = 0;
    std::vector<float> radius;  // row by row: a row is one angle, X across
    std::vector<float> air;
    std::vector<unsigned char> hit;

    double X(int i) const { return x0 + i * dx; }
    double Angle(int j) const;
    std::size_t At(int i, int j) const {
        return static_cast<std::size_t>(j) * static_cast<std::size_t>(columns) +
               static_cast<std::size_t>(i);
    }
};
Envelope EnvelopeOn(const MeshIndex& index, double x0, double dx, int columns, int rows,
                    int threads = 2);

// Where the undercuts are: the cells with more than `least` mm of air under the envelope.
struct UndercutReport {
    std::size_t cells = 0;
    double areaMm2 = 0;  // of the envelope over those cells
    double xLow = 0, xHigh = 0;
    double aLow = 0, aHigh = 0;  // degrees, 0 .. 360; aLow > aHigh: through 0
    double deepest = 0;          // the most air under one cell, mm
    double deepestX = 0, deepestA = 0;
};
UndercutReport FindUndercuts(const Envelope& envelope, double least = 0.001);

}  // namespace vantorel
