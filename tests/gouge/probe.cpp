#include "tests/gouge/probe.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace vantorel::gouge {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNone = -std::numeric_limits<double>::infinity();
// A point this far outside the shank (rounding) still counts as within reach.
constexpr double kReachSlack = 1e-9;
constexpr double kSampleSlack = 1e-7;

// The tool's frame at a pose: a = along X from the tool's axis, b = across it, h = along it
// from the rotary axis.
struct Frame {
    double x;
    double c;
    double s;
    explicit Frame(const Pose& pose)
        : x(pose.x), c(std::cos(pose.a * kPi / 180)), s(std::sin(pose.a * kPi / 180)) {}
    double A(Vec p) const { return p.x - x; }
    double B(Vec p) const { return -p.y * s + p.z * c; }
    double H(Vec p) const { return p.y * c + p.z * s; }
    Vec Point(double a, double b, double h) const { return {x + a, h * c - b * s, h * s + b * c}; }
};

class Asker {
  public:
    Asker(const Frame& frame, const ToolBody& tool)
        : f_(frame),
          tool_(tool),
          farthest_((tool.reach + kReachSlack) * (tool.reach + kReachSlack)) {}

    // The tip height point p asks for, or none beyond reach.
    double Height(Vec p) const {
        const double a = f_.A(p), b = f_.B(p);
        const double dd = a * a + b * b;
        if (dd > farthest_) return kNone;
        return f_.H(p) - tool_.Profile(std::sqrt(dd));
    }

    // The most any point within `bound` can ask for (h and d move at most as far as the point).
    double Bound(const Sphere& bound) const {
        const double a = f_.A(bound.centre), b = f_.B(bound.centre);
        const double d = std::sqrt(a * a + b * b) - bound.radius;
        if (d > tool_.reach + kReachSlack) return kNone;
        return f_.H(bound.centre) + bound.radius - tool_.Profile(std::max(0.0, d));
    }

    // As Bound, knowing how the patch's samples lie: in a plane or along a line their h
    // moves only with the tool's axis's part along it.
    double Bound(const Patch& patch) const {
        const Sphere& s = patch.bound;
        const double a = f_.A(s.centre), b = f_.B(s.centre);
        const double d = std::sqrt(a * a + b * b) - s.radius;
        if (d > tool_.reach + kReachSlack) return kNone;
        const double along = patch.direction.y * f_.c + patch.direction.z * f_.s;
        double rise = s.radius;
        if (patch.spread == Spread::Plane)
            rise = s.radius * std::sqrt(std::max(0.0, 1 - along * along)) + 1e-9;
        else if (patch.spread == Spread::Line)
            rise = s.radius * std::abs(along) + 1e-9;
        return f_.H(s.centre) + rise - tool_.Profile(std::max(0.0, d));
    }

    // The peak over a plane (unit normal n through `on`), where the tool's axis is not
    // parallel to it: h is linear in (a, b) there, so the peak lies in the direction h rises
    // fastest, at the distance where the profile's slope meets that rise.
    std::optional<Vec> PlanePeak(Vec n, Vec on) const {
        const double nu = n.y * f_.c + n.z * f_.s;
        if (std::abs(nu) < 1e-12) return std::nullopt;
        const double na = n.x, nb = -n.y * f_.s + n.z * f_.c;
        const double ga = -na / nu, gb = -nb / nu;
        const double g = std::sqrt(ga * ga + gb * gb);
        const double rho = g > 0 ? tool_.TouchRadius(g) : 0;
        const double a = g > 0 ? rho * ga / g : 0, b = g > 0 ? rho * gb / g : 0;
        const double h = (Dot(n, on) - n.x * f_.x - a * na - b * nb) / nu;
        return f_.Point(a, b, h);
    }

    double TrianglePeak(const Triangle& t, Vec& at) const {
        const std::optional<Vec> p = PlanePeak(t.normal, t.p0);
        if (!p) return kNone;
        const Vec e0 = t.p1 - t.p0, e1 = t.p2 - t.p0, q = *p - t.p0;
        const double d00 = Dot(e0, e0), d01 = Dot(e0, e1), d11 = Dot(e1, e1);
        const double d20 = Dot(q, e0), d21 = Dot(q, e1);
        const double det = d00 * d11 - d01 * d01;
        const double u = (d11 * d20 - d01 * d21) / det, v = (d00 * d21 - d01 * d20) / det;
        constexpr double e = 1e-12;
        if (u < -e || v < -e || u + v > 1 + e) return kNone;
        at = *p;
        return Height(at);
    }

    double StripPeak(const Strip& s, Vec& at) const {
        const Vec n{0, -std::sin(s.theta), std::cos(s.theta)};
        const std::optional<Vec> p = PlanePeak(n, {0, 0, 0});
        if (!p) return kNone;
        const double rho = p->y * std::cos(s.theta) + p->z * std::sin(s.theta);
        constexpr double e = 1e-9;
        if (p->x < s.x0 - e || p->x > s.x1 + e) return kNone;
        const double u = std::clamp((p->x - s.x0) / (s.x1 - s.x0), 0.0, 1.0);
        if (rho < s.lo0 + u * (s.lo1 - s.lo0) - e || rho > s.hi0 + u * (s.hi1 - s.hi0) + e)
            return kNone;
        at = *p;
        return Height(at);
    }

    // On a straight edge h is linear and Profile(d) convex, so the ask has one peak within
    // the stretch the shank reaches: found by golden-section search.
    double SegmentPeak(const Segment& s, double above, Vec& at) const {
        const double a0 = f_.A(s.p0), b0 = f_.B(s.p0), h0 = f_.H(s.p0);
        const double da = f_.A(s.p1) - a0, db = f_.B(s.p1) - b0, dh = f_.H(s.p1) - h0;
        const double qa = da * da + db * db, qb = 2 * (a0 * da + b0 * db), qc = a0 * a0 + b0 * b0;
        const double nearest = qa > 0 ? std::clamp(-qb / (2 * qa), 0.0, 1.0) : 0.0;
        const double closest = std::sqrt(std::max(0.0, (qa * nearest + qb) * nearest + qc));
        const double r = tool_.reach;
        if (closest > r + kReachSlack) return kNone;
        if (std::max(h0, h0 + dh) - tool_.Profile(closest) <= above) return kNone;
        double lo = 0, hi = 1;
        if (qa > 1e-24) {
            const double disc = qb * qb - 4 * qa * (qc - r * r);
            const double root = std::sqrt(std::max(0.0, disc));
            lo = std::max(0.0, (-qb - root) / (2 * qa));
            hi = std::min(1.0, (-qb + root) / (2 * qa));
            if (disc < 0 || lo > hi) lo = hi = nearest;
        }
        const auto point = [&](double t) { return s.p0 + t * (s.p1 - s.p0); };
        const auto ask = [&](double t) { return Height(point(t)); };
        double best = kNone, bestT = lo;
        const auto keep = [&](double t, double value) {
            if (value > best) best = value, bestT = t;
        };
        keep(lo, ask(lo));
        keep(hi, ask(hi));
        constexpr double kGolden = 0.6180339887498949;
        double x1 = hi - kGolden * (hi - lo), x2 = lo + kGolden * (hi - lo);
        double f1 = ask(x1), f2 = ask(x2);
        for (int k = 0; k < 100 && hi - lo > 1e-14; ++k) {
            if (f1 < f2) {
                lo = x1, x1 = x2, f1 = f2;
                x2 = lo + kGolden * (hi - lo), f2 = ask(x2);
            } else {
                hi = x2, x2 = x1, f2 = f1;
                x1 = hi - kGolden * (hi - lo), f1 = ask(x1);
            }
        }
        keep(x1, f1);
        keep(x2, f2);
        at = point(bestT);
        return best;
    }

    // On the work surface's cylinder the ask only falls with the angle from the tool's ray
    // (within a quarter turn) and with the distance along X: the peak is the part's point
    // nearest the tool's axis.
    double CylinderPeak(const CylinderPart& part, double radius, Vec& at, double angle) const {
        const double x = std::clamp(f_.x, part.x0, part.x1);
        double theta = angle;
        if (part.to - part.from < 2 * kPi) {
            const double turn =
                part.from + std::fmod(std::fmod(angle - part.from, 2 * kPi) + 2 * kPi, 2 * kPi);
            if (turn > part.to)
                theta = turn - part.to < part.from + 2 * kPi - turn ? part.to : part.from;
            else
                theta = turn;
        }
        at = {x, radius * std::cos(theta), radius * std::sin(theta)};
        return Height(at);
    }

  private:
    const Frame& f_;
    const ToolBody& tool_;
    double farthest_;  // squared
};

void Keep(Contacts& best, double height, Vec at, Surface surface) {
    Contact& c = best.bySurface[static_cast<int>(surface)];
    if (height > c.height) c = {height, at, surface};
}

}  // namespace

Contacts Probe::FromPieces(const Pose& pose) const {
    const Frame frame(pose);
    const Asker ask(frame, tool_);
    const double angle = pose.a * kPi / 180;
    const double ws = target_.WorkSurface();
    Contacts best;
    Vec at;
    for (const CylinderPart& part : target_.Cylinders())
        Keep(best, ask.CylinderPeak(part, ws, at, angle), at, Surface::Stock);

    // The flat pieces and arcs cost little; the edges' searches are done afterwards, highest
    // bound first, and skipped once no point of theirs can ask for more than found already.
    std::vector<std::pair<double, const Bucket*>> near;
    target_.ForBucketsNear(pose.x, tool_.reach, [&](const Bucket& bucket) {
        if (bucket.triangles.empty() && bucket.segments.empty()) return;
        const double bound = ask.Bound(bucket.bound);
        if (bound == kNone) return;
        for (const Triangle& t : bucket.triangles)
            Keep(best, ask.TrianglePeak(t, at), at, t.surface);
        for (const Strip& s : bucket.strips) Keep(best, ask.StripPeak(s, at), at, s.surface);
        for (const CylinderPart& arc : bucket.arcs)
            Keep(best, ask.CylinderPeak(arc, ws, at, angle), at, Surface::Stock);
        near.emplace_back(bound, &bucket);
    });
    std::sort(near.begin(), near.end(),
              [](const auto& p, const auto& q) { return p.first > q.first; });
    for (const auto& [bound, bucket] : near) {
        const double lower = std::min(best.bySurface[0].height, best.bySurface[1].height);
        if (bound <= lower) break;
        for (const Segment& s : bucket->segments) {
            const double above = best.bySurface[static_cast<int>(s.surface)].height;
            if (bound <= above) continue;
            const double height = ask.SegmentPeak(s, above, at);
            Keep(best, height, at, s.surface);
        }
    }
    return best;
}

Contact Probe::FromSamples(const Pose& pose, double above) {
    const Frame frame(pose);
    const Asker ask(frame, tool_);
    const std::vector<Vec>& samples = target_.Samples();
    const std::vector<Patch>& patches = target_.Patches();
    Contact best;
    best.height = above;
    bool found = false;
    target_.ForBucketsNear(pose.x, tool_.reach, [&](const Bucket& bucket) {
        if (ask.Bound(bucket.bound) <= best.height) return;
        for (std::uint32_t k = bucket.patchBegin; k < bucket.patchEnd; ++k) {
            const Patch& patch = patches[k];
            if (ask.Bound(patch) <= best.height) continue;
            counts_.samplesTested += patch.end - patch.begin;
            for (std::uint32_t q = patch.begin; q < patch.end; ++q) {
                // The profile only lowers a point's ask: most points fall short on h alone.
                if (frame.H(samples[q]) <= best.height) continue;
                const double height = ask.Height(samples[q]);
                if (height > best.height) {
                    best = {height, samples[q], target_.SampleSurfaces()[q]};
                    found = true;
                }
            }
        }
    });
    if (!found) best.height = kNone;
    return best;
}

Contacts Probe::Highest(const Pose& pose) {
    ++counts_.poses;
    Contacts best = FromPieces(pose);
    const double exact = best.Highest().height;
    const Contact sampled = FromSamples(pose, exact + kSampleSlack);
    if (sampled.height != kNone) {
        ++counts_.samplesAboveExact;
        counts_.mostAboveExact = std::max(counts_.mostAboveExact, sampled.height - exact);
        Keep(best, sampled.height, sampled.point, sampled.surface);
    }
    return best;
}

}  // namespace vantorel::gouge
