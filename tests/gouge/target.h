#pragma once

// The target solid a program must not cut into, as surfaces: the relief's triangles; with
// the stock border, the uncut stock beyond the picture (the full cylinder of the work
// surface's radius beyond both ends and, for a wrap under 360, all round the outside of the
// wrap) with its side faces at angle 0 and at the wrap angle and its end faces across X;
// with the free border, the relief alone with its own side and end faces. Any point of the
// solid that the tool's body holds lies below one of these surfaces along the tool's axis,
// so the deepest penetration is always on one of them.
//
// The surfaces are kept twice over. Exactly, as pieces (flat triangles and strips, straight
// edges, arcs, cylinders) on which the tip height a point asks for has a single peak that is
// found in closed form or by a golden-section search. And as dense samples (faces every
// `faceStep`, edges and corners every `edgeStep`) tested one by one, which need no such
// argument and so check it.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/gouge/relief_grid.h"

namespace vantorel::gouge {

// Where a contact lies: on the relief solid (its triangles, and with the free border its own
// side and end faces) or on the stock beside the picture.
enum class Surface : std::uint8_t { Relief, Stock };

struct SamplingSteps {
    double faceStep = 0.03;  // mm between samples on a face
    double edgeStep = 0.01;  // mm between samples along an edge
    // Stock beyond the picture's ends is sampled from stockFrom to stockTo along X (the
    // exact pieces have no such limit).
    double stockFrom = 0;
    double stockTo = 0;
};

struct Triangle {
    Vec p0, p1, p2;
    Vec normal;  // unit
    Surface surface;
};

// Part of the half-plane at angle `theta` (through the rotary axis), between x0 and x1 and
// between radius lo(x) and hi(x), each linear in x.
struct Strip {
    double theta;
    double x0, x1;
    double lo0, lo1;
    double hi0, hi1;
    Surface surface;
};

struct Segment {
    Vec p0, p1;
    Surface surface;
};

// Part of the work surface's cylinder: x in [x0, x1] (either may be infinite), angles from
// `from` to `to` radians (to - from >= 2 pi: all round). An arc is one with x0 == x1.
struct CylinderPart {
    double x0, x1;
    double from, to;
};

struct Sphere {
    Vec centre;
    double radius = 0;
};

// How a patch's samples lie about the centre of its sphere: anywhere in it, in the plane
// through the centre square to `direction`, or on the line through it along `direction`.
enum class Spread : std::uint8_t { Ball, Plane, Line };

// A run of samples, a sphere about their mean holding them, and how they lie in it.
struct Patch {
    Sphere bound;
    Vec direction;
    Spread spread;
    std::uint32_t begin;
    std::uint32_t end;
};

// The pieces and samples of one cell of the grid (or one stretch of stock beyond it), with a
// sphere holding every point of them.
struct Bucket {
    Sphere bound;
    double xLow = 0;  // the x range of its points
    double xHigh = 0;
    std::vector<Triangle> triangles;
    std::vector<Strip> strips;
    std::vector<Segment> segments;
    std::vector<CylinderPart> arcs;  // stock only
    std::uint32_t patchBegin = 0;
    std::uint32_t patchEnd = 0;
};

class Target {
  public:
    Target(const ReliefGrid& grid, const SamplingSteps& steps);

    const ReliefGrid& Grid() const { return grid_; }
    double WorkSurface() const { return grid_.GetJob().workSurface; }
    const std::vector<Bucket>& Buckets() const { return buckets_; }
    // Calls visit(bucket) for every bucket with points within `reach` of x along X.
    template <typename Visit>
    void ForBucketsNear(double x, double reach, Visit visit) const {
        auto k = std::lower_bound(buckets_.begin(), buckets_.end(), x - reach - widest_,
                                  [](const Bucket& b, double low) { return b.xLow < low; });
        for (; k != buckets_.end() && k->xLow <= x + reach; ++k)
            if (k->xHigh >= x - reach) visit(*k);
    }
    const std::vector<CylinderPart>& Cylinders() const { return cylinders_; }
    const std::vector<Patch>& Patches() const { return patches_; }
    const std::vector<Vec>& Samples() const { return samples_; }
    const std::vector<Surface>& SampleSurfaces() const { return sampleSurfaces_; }

  private:
    void AddCell(int i, int j);
    void AddStockSamples();
    void Sample(Bucket& bucket, const std::vector<std::vector<Vec>>& blocks, Surface surface,
                Spread spread = Spread::Ball, Vec direction = {});
    void SampleTriangle(Bucket& bucket, const Triangle& t);
    void SampleStrip(Bucket& bucket, const Strip& s);
    void SampleSegment(Bucket& bucket, const Segment& s);
    void SampleArc(Bucket& bucket, const CylinderPart& arc, Surface surface);
    void SampleEndBand(Bucket& bucket, int i, int j);

    ReliefGrid grid_;
    SamplingSteps steps_;
    std::vector<Bucket> buckets_;          // by xLow
    double widest_ = 0;                    // the largest xHigh - xLow
    std::vector<CylinderPart> cylinders_;  // the stock's outer surface (stock border only)
    std::vector<Patch> patches_;
    std::vector<Vec> samples_;
    std::vector<Surface> sampleSurfaces_;
};

}  // namespace vantorel::gouge
