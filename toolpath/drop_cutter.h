#pragma once

// The rotary drop-cutter: for a tool position (X, A) the lowest tip height (distance from the
// rotary axis along the tool's axis) at which the tool's body touches the surface without
// entering it, exact against the triangles' corners, edges and facets in the frame turned
// by -A about X, and against the solid beyond the picture: with the stock border the uncut
// stock (its cylinder, its top edges and, beside a wrap under a full turn, its side faces,
// the planes through the axis at the wrap's edges); with the free border the relief's own
// side faces there, which a tool in the air beside the wrap meets first. The same walk serves
// a model: its triangles in the bins of their index, pruned by the bins' radii.

#include <algorithm>
#include <cstdint>

#include "core/tool.h"
#include "toolpath/cutter.h"
#include "toolpath/relief_surface.h"

namespace vantorel {

class DropCutter {
  public:
    DropCutter(const ReliefSurface& surface, const Tool& tool);

    // X in mm, A in radians (any turn). kNoContact when nothing lies within reach above the
    // relief's lowest point (only beyond a picture with nothing round it); for a model, 0 (the
    // rotary axis) when nothing does.
    double Height(double x, double a) const { return Height(x, a, kNoContact); }
    // The same, but no lower than `floor`: what lies below it is not looked at, so asking
    // whether a tool at `floor` touches anything is quick. With `byStock`, says whether the
    // height is the uncut stock's (stock border) rather than the relief's.
    double Height(double x, double a, double floor, bool* byStock = nullptr) const;

    const Cutter& cutterShape() const { return cutter_; }
    const ReliefSurface& surface() const { return surface_; }

  private:
    double StockHeight(double x, double a) const;
    // The highest contact above `z` with a picture's cells, and with a model's triangles.
    double CellContacts(double x, double a, double z) const;
    double TriangleContacts(double x, double a, double z) const;
    double SideFaces(double x, double a, double floor) const;

    const ReliefSurface& surface_;
    Cutter cutter_;
    // For a model's triangles: the body a hair (1e-12 of its radius) wider, so that a wall
    // the tool's rim touches exactly counts wherever the rounding puts it; else a tool tangent
    // to a model's wall at a position on the text's grid could count as clear of it at one
    // angle's last bit and 7 mm into it at the next.
    Cutter meshCutter_;
    double window_;    // radians either side of A beyond which no point can reach the body
    double chordCos_;  // cos(half a row's angle): a cell's points lie at least this
                       // fraction of its smallest corner radius from the axis
};

// How many equal steps a straight move needs so that checking the tool at each step finds its
// deepest cut into the surface within `error`: between two poses a step apart, a contact of
// the ball (or of a flat end's rim, a cone at its shank, a taper's tip) can fall away by no
// more than step² / (8 × radius). `turn` in radians; `radius` the furthest the tool's body
// reaches from the rotary axis, which a turn carries round. The finishing passes are checked
// with these steps and the simulation measures gouges with them, so both see the same poses.
std::int64_t CheckSteps(const Cutter& cutter, double dx, double dz, double turn, double radius,
                        double error);

// Calls fn(t) for each fraction t of a straight move at which it is checked, inside the move:
// `steps` equal steps (CheckSteps), and nearer each end the first and last step halved
// down to a 64th of the move, since a contact at the rim of a position's tool can leave it
// within a small share of the move after it.
// `nearest` halves on down to that share of the move instead (a 64th at most) at the ends that
// ask for it: beside a position placed where a check found a deep cut, whose contact may leave
// the body's rim right after it.
template <class Fn>
void ForEachCheck(std::int64_t steps, Fn&& fn, double nearestStart = 1.0 / 64,
                  double nearestEnd = 1.0 / 64) {
    const double first = 1.0 / static_cast<double>(steps);
    for (double t = first / 2; t >= std::min(nearestStart, 1.0 / 64); t /= 2) fn(t);
    for (double t = first / 2; t >= std::min(nearestEnd, 1.0 / 64); t /= 2) fn(1 - t);
    for (std::int64_t k = 1; k < steps; ++k)
        fn(static_cast<double>(k) / static_cast<double>(steps));
}

}  // namespace vantorel
