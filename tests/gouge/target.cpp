#include "tests/gouge/target.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace vantorel::gouge {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr int kTile = 8;      // a patch of a face: up to 8 x 8 samples
constexpr int kStretch = 32;  // a patch of an edge: up to 32 samples

Vec OnRay(double x, double radius, double theta) {
    return {x, radius * std::cos(theta), radius * std::sin(theta)};
}

double Length(Vec v) { return std::sqrt(Dot(v, v)); }

int Divisions(double length, double step) {
    return std::max(1, static_cast<int>(std::ceil(length / step - 1e-9)));
}

struct Box {
    Vec low{kInfinity, kInfinity, kInfinity};
    Vec high{-kInfinity, -kInfinity, -kInfinity};
    void Add(Vec p) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
    }
    Sphere Bound(double margin) const {
        const Vec centre = 0.5 * (low + high);
        return {centre, Length(high - centre) + margin};
    }
};

// The points of a u x v grid, cut into tiles of kTile x kTile; `at` may decline a point.
std::vector<std::vector<Vec>> Tiles(int nu, int nv, const std::function<bool(int, int, Vec&)>& at) {
    std::vector<std::vector<Vec>> tiles;
    for (int u0 = 0; u0 <= nu; u0 += kTile)
        for (int v0 = 0; v0 <= nv; v0 += kTile) {
            std::vector<Vec> tile;
            for (int u = u0; u <= std::min(nu, u0 + kTile - 1); ++u)
                for (int v = v0; v <= std::min(nv, v0 + kTile - 1); ++v) {
                    Vec p;
                    if (at(u, v, p)) tile.push_back(p);
                }
            if (!tile.empty()) tiles.push_back(std::move(tile));
        }
    return tiles;
}

std::vector<std::vector<Vec>> Stretches(int n, const std::function<Vec(int)>& at) {
    std::vector<std::vector<Vec>> stretches;
    for (int k0 = 0; k0 <= n; k0 += kStretch) {
        std::vector<Vec> stretch;
        for (int k = k0; k <= std::min(n, k0 + kStretch - 1); ++k) stretch.push_back(at(k));
        stretches.push_back(std::move(stretch));
    }
    return stretches;
}

}  // namespace

Target::Target(const ReliefGrid& grid, const SamplingSteps& steps) : grid_(grid), steps_(steps) {
    for (int i = 0; i + 1 < grid_.Columns(); ++i)
        for (int j = 0; j < grid_.Rows(); ++j) AddCell(i, j);
    if (grid_.GetJob().border == Border::Stock) {
        const double first = grid_.X(0);
        const double last = grid_.X(grid_.Columns() - 1);
        cylinders_.push_back({-kInfinity, first, 0, 2 * kPi});
        cylinders_.push_back({last, kInfinity, 0, 2 * kPi});
        if (grid_.GetJob().wrapDegrees < 360)
            cylinders_.push_back({first, last, grid_.WrapRadians(), 2 * kPi});
        AddStockSamples();
    }
    std::sort(buckets_.begin(), buckets_.end(),
              [](const Bucket& a, const Bucket& b) { return a.xLow < b.xLow; });
    for (const Bucket& b : buckets_) widest_ = std::max(widest_, b.xHigh - b.xLow);
}

void Target::AddCell(int i, int j) {
    const ReliefGrid& g = grid_;
    const Job& job = g.GetJob();
    const bool stock = job.border == Border::Stock;
    const double ws = job.workSurface;
    const int lastColumn = g.Columns() - 1;
    Bucket bucket;
    Box box;
    double sagitta = 0;

    const Vec p00 = g.At(i, j), p10 = g.At(i + 1, j), p11 = g.At(i + 1, j + 1),
              p01 = g.At(i, j + 1);
    for (const auto& corners : {std::array<Vec, 3>{p00, p11, p10}, {p00, p01, p11}}) {
        const Vec n = Cross(corners[1] - corners[0], corners[2] - corners[0]);
        const double area = Length(n);
        for (Vec p : corners) box.Add(p);
        const Triangle t{corners[0], corners[1], corners[2], (1 / area) * n, Surface::Relief};
        if (area > 1e-12) bucket.triangles.push_back(t);
        SampleTriangle(bucket, t);
    }
    std::vector<Segment> edges{
        {p00, p10, Surface::Relief}, {p00, p01, Surface::Relief}, {p00, p11, Surface::Relief}};
    if (i + 1 == lastColumn) edges.push_back({p10, p11, Surface::Relief});
    if (j + 1 == g.Rows()) edges.push_back({p01, p11, Surface::Relief});

    // The side faces beside a wrap under 360: strips of the half-planes at angle 0 (next to
    // row 0) and at the wrap angle (next to row H), up to the work surface or down to the axis.
    const Surface faces = stock ? Surface::Stock : Surface::Relief;
    if (job.wrapDegrees < 360)
        for (int row : {0, g.Rows()}) {
            if (row != (row == 0 ? j : j + 1)) continue;
            const double theta = g.Theta(row);
            const double r0 = g.Radius(i, row), r1 = g.Radius(i + 1, row);
            const double x0 = g.X(i), x1 = g.X(i + 1);
            const Strip strip = stock ? Strip{theta, x0, x1, r0, r1, ws, ws, faces}
                                      : Strip{theta, x0, x1, 0, 0, r0, r1, faces};
            bucket.strips.push_back(strip);
            SampleStrip(bucket, strip);
            const double outer = stock ? ws : 0;  // the strip's other long edge
            edges.push_back({OnRay(x0, outer, theta), OnRay(x1, outer, theta), faces});
            for (int column : {i, i + 1})
                if (column == 0 || column == lastColumn)
                    edges.push_back({OnRay(g.X(column), outer, theta),
                                     OnRay(g.X(column), g.Radius(column, row), theta), faces});
            for (double x : {x0, x1}) box.Add(OnRay(x, outer, theta));
        }

    // The end faces across X: between the end column's chords and the work surface's arc, or
    // between the chords and the axis.
    for (int column : {0, lastColumn}) {
        if (column != i && column != i + 1) continue;
        const double x = g.X(column);
        if (stock) {
            const CylinderPart arc{x, x, g.Theta(j), g.Theta(j + 1)};
            bucket.arcs.push_back(arc);
            SampleArc(bucket, arc, Surface::Stock);
            const double middle = (arc.from + arc.to) / 2;
            for (double theta : {arc.from, middle, arc.to}) box.Add(OnRay(x, ws, theta));
            sagitta = std::max(sagitta, ws * (1 - std::cos((arc.to - arc.from) / 2)));
        } else {
            box.Add({x, 0, 0});
        }
        SampleEndBand(bucket, column, j);
    }

    for (const Segment& s : edges) {
        bucket.segments.push_back(s);
        SampleSegment(bucket, s);
        box.Add(s.p0);
        box.Add(s.p1);
    }
    bucket.bound = box.Bound(sagitta + 1e-9);
    bucket.xLow = box.low.x;
    bucket.xHigh = box.high.x;
    buckets_.push_back(std::move(bucket));
}

void Target::Sample(Bucket& bucket, const std::vector<std::vector<Vec>>& blocks, Surface surface,
                    Spread spread, Vec direction) {
    if (bucket.patchBegin == bucket.patchEnd) {
        bucket.patchBegin = bucket.patchEnd = static_cast<std::uint32_t>(patches_.size());
    }
    for (const std::vector<Vec>& block : blocks) {
        // The mean lies in the samples' plane or on their line, as the bounds need.
        Vec centre;
        for (Vec p : block) centre = centre + p;
        centre = (1.0 / static_cast<double>(block.size())) * centre;
        double far = 0;
        for (Vec p : block) far = std::max(far, Length(p - centre));
        const auto begin = static_cast<std::uint32_t>(samples_.size());
        samples_.insert(samples_.end(), block.begin(), block.end());
        sampleSurfaces_.insert(sampleSurfaces_.end(), block.size(), surface);
        patches_.push_back({{centre, far + 1e-9},
                            direction,
                            spread,
                            begin,
                            static_cast<std::uint32_t>(samples_.size())});
    }
    bucket.patchEnd = static_cast<std::uint32_t>(patches_.size());
}

void Target::SampleTriangle(Bucket& bucket, const Triangle& t) {
    // A grid along the two edges at the widest corner, so that no grid cell is a sliver.
    const std::array<Vec, 3> p{t.p0, t.p1, t.p2};
    int corner = 0;
    double longest = -1;
    for (int k = 0; k < 3; ++k) {
        const double opposite = Length(p[(k + 2) % 3] - p[(k + 1) % 3]);
        if (opposite > longest) longest = opposite, corner = k;
    }
    const Vec origin = p[corner];
    const Vec e0 = p[(corner + 1) % 3] - origin, e1 = p[(corner + 2) % 3] - origin;
    const int n0 = Divisions(Length(e0), steps_.faceStep);
    const int n1 = Divisions(Length(e1), steps_.faceStep);
    Sample(bucket,
           Tiles(n0, n1,
                 [&](int a, int b, Vec& q) {
                     const double u = static_cast<double>(a) / n0, v = static_cast<double>(b) / n1;
                     if (u + v > 1 + 1e-12) return false;
                     q = origin + u * e0 + v * e1;
                     return true;
                 }),
           t.surface, Spread::Plane, t.normal);
}

void Target::SampleStrip(Bucket& bucket, const Strip& s) {
    const double tallest = std::max(s.hi0 - s.lo0, s.hi1 - s.lo1);
    const int nx = Divisions(s.x1 - s.x0, steps_.faceStep);
    const int nr = Divisions(tallest, steps_.faceStep);
    Sample(bucket,
           Tiles(nx, nr,
                 [&](int a, int b, Vec& p) {
                     const double u = static_cast<double>(a) / nx;
                     const double lo = s.lo0 + u * (s.lo1 - s.lo0);
                     const double hi = s.hi0 + u * (s.hi1 - s.hi0);
                     p = OnRay(s.x0 + u * (s.x1 - s.x0),
                               lo + static_cast<double>(b) / nr * (hi - lo), s.theta);
                     return true;
                 }),
           s.surface, Spread::Plane, {0, -std::sin(s.theta), std::cos(s.theta)});
}

void Target::SampleSegment(Bucket& bucket, const Segment& s) {
    const double length = Length(s.p1 - s.p0);
    const int n = Divisions(length, steps_.edgeStep);
    Sample(bucket,
           Stretches(n, [&](int k) { return s.p0 + (static_cast<double>(k) / n) * (s.p1 - s.p0); }),
           s.surface, length > 0 ? Spread::Line : Spread::Ball, (1 / length) * (s.p1 - s.p0));
}

void Target::SampleArc(Bucket& bucket, const CylinderPart& arc, Surface surface) {
    const double ws = WorkSurface();
    const int n = Divisions(ws * (arc.to - arc.from), steps_.edgeStep);
    Sample(bucket,
           Stretches(
               n, [&](int k) { return OnRay(arc.x0, ws, arc.from + (arc.to - arc.from) * k / n); }),
           surface, Spread::Plane, {1, 0, 0});
}

void Target::SampleEndBand(Bucket& bucket, int column, int j) {
    const ReliefGrid& g = grid_;
    const bool stock = g.GetJob().border == Border::Stock;
    const double ws = WorkSurface();
    const Vec a = g.At(column, j), b = g.At(column, j + 1);
    const int nc = Divisions(ws * (g.Theta(j + 1) - g.Theta(j)), steps_.faceStep);
    const int nr = Divisions(ws, steps_.faceStep);
    Sample(bucket,
           Tiles(nc, nr,
                 [&](int u, int v, Vec& p) {
                     // Along the chord, then out to the work surface or in to the axis.
                     const Vec chord = a + (static_cast<double>(u) / nc) * (b - a);
                     const double r = std::hypot(chord.y, chord.z);
                     const double theta = std::atan2(chord.z, chord.y);
                     const double from = stock ? r : 0, to = stock ? ws : r;
                     const int steps = Divisions(to - from, steps_.faceStep);
                     if (v > steps) return false;
                     p = OnRay(chord.x, from + (to - from) * v / steps, theta);
                     return true;
                 }),
           stock ? Surface::Stock : Surface::Relief, Spread::Plane, {1, 0, 0});
}

void Target::AddStockSamples() {
    const ReliefGrid& g = grid_;
    const double ws = WorkSurface();
    const double first = g.X(0), last = g.X(g.Columns() - 1);
    // Stretches of the cylinder, each split into buckets about 1 mm square.
    const auto add = [&](double x0, double x1, double from, double to) {
        if (x1 <= x0) return;
        const int bx = Divisions(x1 - x0, 1.0), ba = Divisions(ws * (to - from), 1.0);
        for (int p = 0; p < bx; ++p)
            for (int q = 0; q < ba; ++q) {
                const double xa = x0 + (x1 - x0) * p / bx, xb = x0 + (x1 - x0) * (p + 1) / bx;
                const double ta = from + (to - from) * q / ba,
                             tb = from + (to - from) * (q + 1) / ba;
                const int nx = Divisions(xb - xa, steps_.faceStep);
                const int na = Divisions(ws * (tb - ta), steps_.faceStep);
                Bucket bucket;
                Box box;
                Sample(bucket,
                       Tiles(nx, na,
                             [&](int u, int v, Vec& pt) {
                                 pt = OnRay(xa + (xb - xa) * u / nx, ws, ta + (tb - ta) * v / na);
                                 box.Add(pt);
                                 return true;
                             }),
                       Surface::Stock);
                bucket.bound = box.Bound(ws * (1 - std::cos((tb - ta) / 2)) + 1e-9);
                bucket.xLow = box.low.x;
                bucket.xHigh = box.high.x;
                buckets_.push_back(std::move(bucket));
            }
    };
    add(steps_.stockFrom, first, 0, 2 * kPi);
    add(last, steps_.stockTo, 0, 2 * kPi);
    if (g.GetJob().wrapDegrees < 360) add(first, last, g.WrapRadians(), 2 * kPi);
}

}  // namespace vantorel::gouge
