#pragma once

// The rotary drop-cutter: for a tool position (X, A) the lowest tip height (distance from the
// rotary axis along the tool's axis) at which the tool's body touches the surface without
// entering it, exact against the triangles' corners, edges and facets in the frame turned
// by -A about X, and against the solid beyond the picture: with the stock border the uncut
// stock (its cylinder, its top edges and, beside a wrap under a full turn, its side faces,
// the planes through the axis at the wrap's edges); with the free border the relief's own
// side faces there, which a tool in the air beside the wrap meets first. The same walk serves
// a model: its triangles in the bins of their index, pruned by the bins' radii.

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

}  // namespace vantorel
