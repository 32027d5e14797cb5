#include "core/mesh_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/wrap_parameters.h"

namespace vantorel {
namespace {

constexpr double kTwoPi = 2 * kPi;

double Angle(double y, double z) {
    const double a = std::atan2(z, y);
    return a < 0 ? a + kTwoPi : a;
}

// Distance from the origin to the segment p q in the plane across X.
double SegmentDistance(double py, double pz, double qy, double qz) {
    const double dy = qy - py, dz = qz - pz;
    const double length2 = dy * dy + dz * dz;
    double t = length2 > 0 ? -(py * dy + pz * dz) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(py + t * dy, pz + t * dz);
}

}  // namespace

void RadiusBins::Resize(int columnCount, int bandCount) {
    columns = columnCount;
    bands = bandCount;
    const std::size_t count = static_cast<std::size_t>(columns) * static_cast<std::size_t>(bands);
    most.assign(count, -std::numeric_limits<double>::infinity());
    least.assign(count, std::numeric_limits<double>::infinity());
}

TriangleSpan SpanOf(const MeshPoint& p, const MeshPoint& q, const MeshPoint& s) {
    TriangleSpan span{};
    span.xLow = std::min({p.x, q.x, s.x});
    span.xHigh = std::max({p.x, q.x, s.x});
    const MeshPoint* corners[3] = {&p, &q, &s};
    double radius[3];
    for (int k = 0; k < 3; ++k) radius[k] = std::hypot(corners[k]->y, corners[k]->z);
    span.rHigh = std::max({radius[0], radius[1], radius[2]});
    // Whether the shadow across X holds the origin: the three turns agree in sign.
    double turn[3];
    for (int k = 0; k < 3; ++k) {
        const MeshPoint& a = *corners[k];
        const MeshPoint& b = *corners[(k + 1) % 3];
        turn[k] = a.y * b.z - a.z * b.y;
    }
    const bool inside = (turn[0] >= 0 && turn[1] >= 0 && turn[2] >= 0) ||
                        (turn[0] <= 0 && turn[1] <= 0 && turn[2] <= 0);
    span.rLow =
        inside ? 0
               : std::min({SegmentDistance(p.y, p.z, q.y, q.z), SegmentDistance(q.y, q.z, s.y, s.z),
                           SegmentDistance(s.y, s.z, p.y, p.z)});
    // The angles of the corners off the axis; a corner on it adds none (the triangle leaves
    // it between its other corners' directions).
    double angles[3];
    int n = 0;
    for (int k = 0; k < 3; ++k)
        if (radius[k] > 0) angles[n++] = Angle(corners[k]->y, corners[k]->z);
    if (n == 0 || (n == 3 && inside)) {
        span.fullTurn = true;
        return span;
    }
    for (int i = 1; i < n; ++i)  // at most three: in order by hand
        for (int k = i; k > 0 && angles[k] < angles[k - 1]; --k)
            std::swap(angles[k], angles[k - 1]);
    // The arc that holds them: all but the widest gap between neighbours.
    double widest = angles[0] + kTwoPi - angles[n - 1];
    span.aFrom = angles[0];
    for (int k = 1; k < n; ++k)
        if (angles[k] - angles[k - 1] > widest) {
            widest = angles[k] - angles[k - 1];
            span.aFrom = angles[k];
        }
    span.aTurn = kTwoPi - widest;
    if (span.aTurn >= kPi) span.fullTurn = true;
    return span;
}

MeshIndex::MeshIndex(const Mesh& mesh, double trianglesPerBin) : mesh_(mesh) {
    const std::size_t count = mesh.triangles.size();
    // Each triangle's span worked out again in each pass rather than kept: 64 bytes a
    // triangle would be the largest thing the index needs while it is built.
    auto spanOf = [&](std::size_t t) {
        const auto& c = mesh.triangles[t];
        return SpanOf(mesh.points[c[0]], mesh.points[c[1]], mesh.points[c[2]]);
    };
    xLow_ = std::numeric_limits<double>::infinity();
    xHigh_ = -xLow_;
    minRadius_ = xLow_;
    double area = 0;
    for (std::size_t t = 0; t < count; ++t) {
        const auto& c = mesh.triangles[t];
        const MeshPoint &p = mesh.points[c[0]], &q = mesh.points[c[1]], &s = mesh.points[c[2]];
        const TriangleSpan span = SpanOf(p, q, s);
        xLow_ = std::min(xLow_, span.xLow);
        xHigh_ = std::max(xHigh_, span.xHigh);
        widestAlongX_ = std::max(widestAlongX_, span.xHigh - span.xLow);
        maxRadius_ = std::max(maxRadius_, span.rHigh);
        minRadius_ = std::min(minRadius_, span.rLow);
        const double ux = q.x - p.x, uy = q.y - p.y, uz = q.z - p.z;
        const double vx = s.x - p.x, vy = s.y - p.y, vz = s.z - p.z;
        area += std::hypot(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx) / 2;
    }
    if (count == 0) xLow_ = xHigh_ = minRadius_ = 0;
    triangleSize_ = count ? std::sqrt(area / static_cast<double>(count)) : 0;
    {
        // Each edge with its direction in the lowest bit: paired when every edge is found
        // exactly twice, once each way.
        std::vector<std::uint64_t> edges;
        edges.reserve(count * 3);
        for (const auto& t : mesh.triangles)
            for (int k = 0; k < 3; ++k) {
                const std::uint64_t a = t[static_cast<std::size_t>(k)], b = t[(k + 1) % 3];
                edges.push_back(a < b ? (a << 32 | b) << 1 : (b << 32 | a) << 1 | 1);
            }
        std::sort(edges.begin(), edges.end());
        edgesPaired_ = edges.size() % 2 == 0;
        for (std::size_t k = 0; edgesPaired_ && k < edges.size(); k += 2)
            edgesPaired_ = (edges[k] | 1) == edges[k + 1] && (edges[k] & 1) == 0 &&
                           (k + 2 == edges.size() || edges[k + 2] >> 1 != edges[k] >> 1);
    }
    if (!(trianglesPerBin > 0)) trianglesPerBin = 4;

    // Bins about square at the largest radius, as many as a few triangles each.
    const double length = std::max(xHigh_ - xLow_, 1e-9);
    const double round = kTwoPi * std::max(maxRadius_, 1e-9);
    const double bins = std::max(1.0, static_cast<double>(count) / trianglesPerBin);
    const double side = std::sqrt(length * round / bins);
    int columns = static_cast<int>(std::clamp(std::ceil(length / side), 1.0, 32768.0));
    int bands = static_cast<int>(std::clamp(std::round(round / side), 8.0, 16384.0));
    while (static_cast<double>(columns) * bands > 8e6) columns = (columns + 1) / 2, bands /= 2;

    for (;;) {
        columns_ = columns;
        bands_ = bands;
        x0_ = xLow_;
        width_ = length / columns_;
        bandAngle_ = kTwoPi / bands_;
        bins_.Resize(columns_, bands_);
        const std::size_t binCount = static_cast<std::size_t>(columns_) * bands_;
        // Each triangle's bins, a hair wider than its extent so that a ray or a tool on a
        // bin's edge finds it on either side.
        auto forEachBin = [&](const TriangleSpan& span, auto&& fn) {
            const double slack = 1e-9 * (1 + std::abs(span.xLow) + std::abs(span.xHigh));
            const int c0 = HomeColumn(span.xLow, span.xHigh), c1 = ColumnOf(span.xHigh + slack);
            int b0 = 0, nb = bands_;
            if (!span.fullTurn) {
                b0 = BandOf(span.aFrom - 1e-12);
                const int b1 = BandOf(span.aFrom + span.aTurn + 1e-12);
                nb = (b1 - b0 + bands_) % bands_ + 1;
            }
            for (int c = c0; c <= c1; ++c)
                for (int k = 0; k < nb; ++k) fn(Bin(c, (b0 + k) % bands_));
        };
        start_.assign(binCount + 1, 0);
        std::uint64_t total = 0;
        for (std::size_t t = 0; t < count; ++t)
            forEachBin(spanOf(t), [&](std::size_t bin) { ++start_[bin + 1], ++total; });
        // Triangles much larger than the bins would fill memory: fewer, larger bins.
        if (total > 16 * static_cast<std::uint64_t>(count) + (std::uint64_t{1} << 22) &&
            (columns > 1 || bands > 8)) {
            columns = std::max(1, columns / 2);
            bands = std::max(8, bands / 2);
            continue;
        }
        for (std::size_t b = 0; b < binCount; ++b) start_[b + 1] += start_[b];
        entries_.assign(total, 0);
        std::vector<std::uint64_t> next(start_.begin(), start_.end() - 1);
        for (std::size_t t = 0; t < count; ++t) {
            const TriangleSpan span = spanOf(t);
            forEachBin(span, [&](std::size_t bin) {
                entries_[next[bin]++] = static_cast<std::uint32_t>(t);
                bins_.most[bin] = std::max(bins_.most[bin], span.rHigh);
                bins_.least[bin] = std::min(bins_.least[bin], span.rLow);
            });
        }
        break;
    }
}

int MeshIndex::ColumnOf(double x) const {
    const double c = std::floor((x - x0_) / width_);
    return static_cast<int>(std::clamp(c, 0.0, static_cast<double>(columns_ - 1)));
}

int MeshIndex::BandOf(double theta) const {
    theta = std::fmod(theta, kTwoPi);
    if (theta < 0) theta += kTwoPi;
    const int band = static_cast<int>(theta / bandAngle_);
    return std::clamp(band, 0, bands_ - 1);
}

std::size_t MeshIndex::Bytes() const {
    return start_.capacity() * sizeof(std::uint64_t) + entries_.capacity() * sizeof(std::uint32_t) +
           (bins_.most.capacity() + bins_.least.capacity()) * sizeof(double);
}

}  // namespace vantorel
