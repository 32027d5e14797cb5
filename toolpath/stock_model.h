#pragma once

// The stock an operation starts from, as the operation asks about it: whether a move can take
// off material that still stands above the picture's surface, and how far out the material
// goes over a stretch of the work, so that a link passes over it.
//
// The picture's surface is what the picture asks for: between the grid points its radius
// changes linearly with X and the angle. Where the grid points lie at the work surface (a
// black background) it is the uncut cylinder itself; the flat triangles of the models lie
// inside it by up to R (1 - cos(half a row's angle)), a mesh's chords and not material that
// needs cutting. Beside the picture (beyond its columns, outside a wrap under a full turn)
// nothing needs cutting, whatever the border.

#include "core/tool.h"
#include "toolpath/finishing_path.h"
#include "toolpath/relief_surface.h"

namespace vantorel {

class StockModel {
  public:
    virtual ~StockModel() = default;

    // Whether `tool`, moved straight from `from` to `to` (X, Z and A interpolated, as the
    // controller moves), may take off more than `threshold` of material standing above the
    // picture's surface. False only where it cannot.
    virtual bool MayRemove(const Tool& tool, const PathPoint& from, const PathPoint& to,
                           double threshold) const = 0;

    // A radius no material reaches beyond over the rays from X x0 .. x1 at A a0 .. a1
    // (degrees, any turn).
    virtual double Highest(double x0, double x1, double a0, double a1) const = 0;
};

// Before the first operation: the uncut cylinder at the work surface. A tool takes off no
// more than the threshold wherever its tip stays within it of the work surface, since no
// point of the body lies nearer the axis than the tip; deeper, only over the rays where the
// picture's surface lies more than the threshold inside the work surface. Exact up to the
// box the body's part within the stock is tested in.
class UncutStock final : public StockModel {
  public:
    explicit UncutStock(const ReliefSurface& surface) : surface_(surface) {}

    bool MayRemove(const Tool& tool, const PathPoint& from, const PathPoint& to,
                   double threshold) const override;
    double Highest(double, double, double, double) const override { return surface_.WorkSurface(); }

    // Whether the picture's surface lies deeper than `depth` below the work surface anywhere
    // over X x0 .. x1 and the angles t0 .. t1 (radians, any turn).
    bool DeeperThan(double depth, double x0, double x1, double t0, double t1) const;

  private:
    const ReliefSurface& surface_;
};

// The box of rays within which the part of a tool's body nearer the axis than `radius` lies,
// for the tool with its tip `z` from the axis at `x` and A `a` (degrees): half its width in
// X, and half its angle in degrees. None (false) when the body stays outside.
struct BodyBox {
    double halfWidth;
    double halfAngle;
};
bool BodyWithin(const ToolProfile& body, double z, double radius, BodyBox* box);

// The picture's surface at X `x` and angle `theta` (radians): its radius, linear in X and
// the angle over each of a cell's two triangles; the work surface beside the picture.
double PictureRadius(const ReliefSurface& surface, double x, double theta);

}  // namespace vantorel
