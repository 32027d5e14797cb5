#include "toolpath/stock_model.h"

#include <algorithm>
#include <cmath>

namespace vantorel {
namespace {

constexpr double kDegrees = 180 / kPi;

// The least radius of the picture's surface over cell (c, r) within the cell's part
// [u0, u1] x [w0, w1] (fractions of the cell, X and angle). Linear over each triangle
// (w <= u: corners 0, 1, 2; w >= u: corners 0, 2, 3), so least at a corner of the box or
// where the diagonal crosses its edges.
double LeastInCell(const ReliefSurface& s, int c, int r, double u0, double u1, double w0,
                   double w1) {
    const double p0 = s.Radius(c, r), p1 = s.Radius(c + 1, r);
    const double p2 = s.Radius(c + 1, r + 1), p3 = s.Radius(c, r + 1);
    auto at = [&](double u, double w) {
        return w <= u ? p0 + (p1 - p0) * u + (p2 - p1) * w : p0 + (p3 - p0) * w + (p2 - p3) * u;
    };
    double least = std::min({at(u0, w0), at(u1, w0), at(u0, w1), at(u1, w1)});
    const double d0 = std::max(u0, w0), d1 = std::min(u1, w1);
    if (d0 <= d1) least = std::min({least, at(d0, d0), at(d1, d1)});
    return least;
}

// A model's surface is known here only by its bins' nearest radius to the axis (none where
// a bin is empty: air down to the axis), a bound below it: deeper than it is, so that more
// is cut, never less.
double ModelLeast(const MeshIndex& index, int column, int band) {
    const double least = index.BinMin(column, band);
    return std::isfinite(least) ? least : 0.0;
}

bool ModelDeeperThan(const ReliefSurface& s, double below, double x0, double x1, double t0,
                     double t1) {
    const MeshIndex& index = *s.Model();
    x0 = std::max(x0, s.LeftX());
    x1 = std::min(x1, s.RightX());
    if (x0 > x1) return false;
    const int c0 = index.ColumnOf(x0), c1 = index.ColumnOf(x1);
    const double step = index.BandAngle();
    const long b0 = static_cast<long>(std::floor(t0 / step));
    const long b1 = std::min(static_cast<long>(std::floor(t1 / step)), b0 + index.Bands() - 1);
    for (long b = b0; b <= b1; ++b) {
        const int band = index.BandOf((static_cast<double>(b) + 0.5) * step);
        for (int c = c0; c <= c1; ++c)
            if (ModelLeast(index, c, band) < below) return true;
    }
    return false;
}

}  // namespace

bool BodyWithin(const ToolProfile& body, double z, double radius, BodyBox* box) {
    if (!(z < radius)) return false;
    // A point of the body below `radius` lies within WidthWithin(radius - z) of the tool's
    // axis, and at least z from the rotary axis, so its ray turns at most asin(w / z).
    const double w = body.WidthWithin(radius - z);
    box->halfWidth = w;
    box->halfAngle = z > w ? std::asin(w / z) * kDegrees : 90.0;
    return true;
}

bool UncutStock::DeeperThan(double depth, double x0, double x1, double t0, double t1) const {
    const ReliefSurface& s = surface_;
    const double below = s.WorkSurface() - depth;
    if (s.Model()) return ModelDeeperThan(s, below, x0, x1, t0, t1);
    const double step = s.AngleStep(), dx = s.XStep();
    const int rows = s.PictureRows();
    const int c0 = std::max(0, static_cast<int>(std::floor((x0 - s.LeftX()) / dx)));
    const int c1 = std::min(s.Columns() - 2, static_cast<int>(std::floor((x1 - s.LeftX()) / dx)));
    if (c0 > c1) return false;
    // The angles within one turn: [t0, t1] shifted to start in [0, 2 pi), and what runs on
    // past the turn from 0 again.
    const double turn = 2 * kPi;
    const double shift = std::floor(t0 / turn) * turn;
    t0 -= shift;
    t1 = std::min(t1 - shift, t0 + turn);
    auto within = [&](double ta, double tb) {
        const long r0 = std::max(0L, static_cast<long>(std::floor(ta / step)));
        const long r1 =
            std::min(static_cast<long>(rows) - 1, static_cast<long>(std::floor(tb / step)));
        for (long r = r0; r <= r1; ++r) {
            const int block = static_cast<int>(r) / ReliefSurface::kBlockRows;
            const double base = static_cast<double>(r) * step;
            const double w0 = std::clamp((ta - base) / step, 0.0, 1.0);
            const double w1 = std::clamp((tb - base) / step, 0.0, 1.0);
            for (int c = c0; c <= c1; ++c) {
                if (s.BlockMinRadius(c, block) >= below) continue;
                const double cx = s.X(c);
                const double u0 = std::clamp((x0 - cx) / dx, 0.0, 1.0);
                const double u1 = std::clamp((x1 - cx) / dx, 0.0, 1.0);
                if (LeastInCell(s, c, static_cast<int>(r), u0, u1, w0, w1) < below) return true;
            }
        }
        return false;
    };
    if (within(t0, std::min(t1, turn))) return true;
    return t1 > turn && within(0, t1 - turn);
}

bool UncutStock::MayRemove(const Tool& tool, const PathPoint& from, const PathPoint& to,
                           double threshold) const {
    const double z = std::min(from.z, to.z);
    BodyBox box;
    if (!BodyWithin(ToolProfile(tool), z, surface_.WorkSurface() - threshold, &box)) return false;
    return DeeperThan(threshold, std::min(from.x, to.x) - box.halfWidth,
                      std::max(from.x, to.x) + box.halfWidth,
                      (std::min(from.a, to.a) - box.halfAngle) / kDegrees,
                      (std::max(from.a, to.a) + box.halfAngle) / kDegrees);
}

double PictureRadius(const ReliefSurface& s, double x, double theta) {
    if (const MeshIndex* index = s.Model()) {
        if (x < s.LeftX() || x > s.RightX()) return s.WorkSurface();
        return std::min(s.WorkSurface(),
                        ModelLeast(*index, index->ColumnOf(x), index->BandOf(theta)));
    }
    const double u = (x - s.LeftX()) / s.XStep();
    theta = std::fmod(theta, 2 * kPi);
    if (theta < 0) theta += 2 * kPi;
    const double w = theta / s.AngleStep();
    const int rows = s.PictureRows();
    if (!(u >= 0 && u <= s.Columns() - 1 && w >= 0 && w <= rows)) return s.WorkSurface();
    const int c = std::min(s.Columns() - 2, static_cast<int>(u));
    const int r = std::min(rows - 1, static_cast<int>(w));
    const double fu = u - c, fw = w - r;
    return LeastInCell(s, c, r, fu, fu, fw, fw);
}

}  // namespace vantorel
