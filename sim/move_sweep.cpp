#include "sim/move_sweep.h"

#include <algorithm>
#include <cmath>

#include "core/wrap_parameters.h"

namespace vantorel {
namespace {

// How close to its least value a convex function's minimum is found: far below any
// tolerance a job asks for, far above the arithmetic's own noise.
constexpr double kValueTolerance = 1e-7;
// More sub-moves than this and the move is walked: a move that turns A while plunging
// hundreds of millimetres, not a job.
constexpr std::int64_t kMostParts = 1 << 16;

// sin and cos of an angle; the rays the sweep looks at lie within the reach of the tool's
// axis, where a short series agrees with the library to an ulp and is several times quicker.
void SinCos(double x, double& s, double& c) {
    if (!(std::fabs(x) <= 0.8)) {
        s = std::sin(x), c = std::cos(x);
        return;
    }
    // The series' terms (-1)^k / n!, from the highest down (Horner in x²).
    static constexpr double kSin[] = {1.0 / 355687428096000.0,
                                      -1.0 / 1307674368000.0,
                                      1.0 / 6227020800.0,
                                      -1.0 / 39916800.0,
                                      1.0 / 362880.0,
                                      -1.0 / 5040.0,
                                      1.0 / 120.0,
                                      -1.0 / 6.0,
                                      1.0};
    static constexpr double kCos[] = {-1.0 / 6402373705728000.0,
                                      1.0 / 20922789888000.0,
                                      -1.0 / 87178291200.0,
                                      1.0 / 479001600.0,
                                      -1.0 / 3628800.0,
                                      1.0 / 40320.0,
                                      -1.0 / 720.0,
                                      1.0 / 24.0,
                                      -1.0 / 2.0,
                                      1.0};
    const double x2 = x * x;
    double ps = 0, pc = 0;
    for (double k : kSin) ps = ps * x2 + k;
    for (double k : kCos) pc = pc * x2 + k;
    s = ps * x;
    c = pc;
}

// A function's value and its rate of change with t.
struct Slope {
    double value, rate;
};

// The t in [lo, hi] where the convex function fn (t -> Slope) is least, to within
// `tolerance` of its least value. The rates may be any subgradient where it has a kink.
// Regula falsi on the rate (Illinois), stopped by the floor that two tangents put under a
// convex function.
template <class Fn>
double LeastOf(const Fn& fn, double lo, double hi, double tolerance) {
    Slope a = fn(lo);
    if (!(a.rate < 0)) return lo;
    Slope b = fn(hi);
    if (!(b.rate > 0)) return hi;
    double wa = a.rate, wb = b.rate;
    int side = 0;
    for (int k = 0; k < 100; ++k) {
        const double meet = (b.value - a.value + a.rate * lo - b.rate * hi) / (a.rate - b.rate);
        const double floor = a.value + a.rate * (meet - lo);
        if (std::min(a.value, b.value) - floor <= tolerance) break;
        double t = lo - wa * (hi - lo) / (wb - wa);
        if (!(t > lo && t < hi)) t = lo + (hi - lo) / 2;
        if (!(t > lo && t < hi)) break;  // no double left between them
        const Slope m = fn(t);
        if (m.rate == 0) return t;
        if (m.rate < 0) {
            lo = t, a = m, wa = m.rate;
            if (side < 0) wb /= 2;
            side = -1;
        } else {
            hi = t, b = m, wb = m.rate;
            if (side > 0) wa /= 2;
            side = 1;
        }
    }
    return a.value <= b.value ? lo : hi;
}

// Where a continuous fn crosses 0 between `outside` (above 0) and `inside` (at most 0), from
// the inside to within `close` in t: a time at which fn is at most 0 (regula falsi, Illinois).
template <class Fn>
double CrossingOf(const Fn& fn, double outside, double inside, double close) {
    double fo = fn(outside), fi = fn(inside);
    int side = 0;
    for (int k = 0; k < 100 && std::fabs(outside - inside) > close; ++k) {
        double t = inside - fi * (outside - inside) / (fo - fi);
        if (!(std::fabs(t - inside) < std::fabs(outside - inside)) || t == inside)
            t = inside + (outside - inside) / 2;
        const double f = fn(t);
        if (f <= 0) {
            inside = t, fi = f;
            if (side < 0) fo /= 2;
            side = -1;
        } else {
            outside = t, fo = f;
            if (side > 0) fi /= 2;
            side = 1;
        }
    }
    return inside;
}

// Calls found(t0, t1) for each stretch of [ta, tb] over which fn (t -> Slope) is at most 0,
// its ends to within 1e-12 in t and on the inside, given that fn bends by no less than
// -bend (fn'' >= -bend). A span is settled once those bounds put it wholly inside (under the
// chord plus bend span² / 8, up to `slack`: rounding leaves fn at 0 over a stretch where the
// ray grazes the rim) or wholly outside (over the ends' tangents, made convex), or once fn
// is shown monotonic over it (one crossing); else it is halved.
template <class Fn, class Found>
void InsideStretches(const Fn& fn, double ta, double tb, double bend, double slack,
                     const Found& found) {
    struct End {
        double t;
        Slope f;
    };
    struct Span {
        End p, q;
    };
    constexpr double kClose = 1e-12;
    constexpr int kDeepest = 48;
    Span stack[kDeepest + 2];
    int depth[kDeepest + 2];
    int n = 0;
    stack[n] = {{ta, fn(ta)}, {tb, fn(tb)}}, depth[n++] = 0;
    double open = 0;  // the start of the stretch being gathered
    bool inStretch = false;
    auto enter = [&](double t) {
        if (!inStretch) open = t, inStretch = true;
    };
    auto leave = [&](double t) {
        if (inStretch) found(open, t), inStretch = false;
    };
    // Spans are settled from left to right, so that stretches come out whole.
    while (n > 0) {
        const Span s = stack[--n];
        const int level = depth[n];
        const double width = s.q.t - s.p.t;
        const bool pIn = s.p.f.value <= 0, qIn = s.q.f.value <= 0;
        if (pIn && qIn && std::max(s.p.f.value, s.q.f.value) + bend * width * width / 8 <= slack) {
            enter(s.p.t);
            continue;
        }
        if (!pIn && !qIn) {
            // fn + bend (t - mid)² / 2 is convex over the span: its tangents at the ends
            // put a floor under it, and fn lies at most bend span² / 8 below it.
            const double lift = bend * width * width / 8;
            const double fp = s.p.f.value + lift, rp = s.p.f.rate - bend * width / 2;
            const double fq = s.q.f.value + lift, rq = s.q.f.rate + bend * width / 2;
            double floor = rp >= 0 ? fp : (rq <= 0 ? fq : 0);
            if (rp < 0 && rq > 0) {
                const double meet = (fq - fp + rp * s.p.t - rq * s.q.t) / (rp - rq);
                floor = fp + rp * (meet - s.p.t);
            }
            if (floor - lift > 0) continue;
        }
        // One crossing where the rate keeps its sign over the span.
        const bool rising = s.p.f.rate - bend * width > 0;
        const bool falling = s.q.f.rate + bend * width < 0;
        if (pIn != qIn && (rising || falling)) {
            auto value = [&](double t) { return fn(t).value; };
            if (pIn) {
                enter(s.p.t);
                leave(CrossingOf(value, s.q.t, s.p.t, kClose));
            } else {
                enter(CrossingOf(value, s.p.t, s.q.t, kClose));
            }
            continue;
        }
        if (width <= kClose || level >= kDeepest) {
            if (pIn) enter(s.p.t);
            if (qIn) enter(s.q.t);
            if (pIn && !qIn) leave(s.p.t);
            continue;
        }
        const double mid = s.p.t + width / 2;
        const End m{mid, fn(mid)};
        // The right half waits under the left.
        stack[n] = {m, s.q}, depth[n++] = level + 1;
        stack[n] = {s.p, m}, depth[n++] = level + 1;
    }
    if (inStretch) found(open, tb);
}

// The entry of a ray into the profile continued without end (a cone goes on as a cone), at a
// distance rho from the axis that solves phi(rho) = 0, and its rate: drho/dt = -(phi_u du +
// phi_z dz + phi_psi dpsi) / phi_rho, from the partial derivatives of phi.
struct RayMotion {
    double u, z, c, s;    // the ray's X offset from the tip, the tip's distance, cos and sin
    double du, dz, dpsi;  // their rates
};

// A cone {h >= apex + k d} (apex on the tool's axis, `apex` from the rotary axis).
Slope OnCone(double k, double apex, double rho, const RayMotion& m) {
    const double q = rho * m.c - apex;
    const double k2 = k * k;
    const double byRho = 2 * q * m.c - 2 * k2 * rho * m.s * m.s;
    const double byU = -2 * k2 * m.u, byApex = -2 * q;
    const double byPsi = -2 * q * rho * m.s - 2 * k2 * rho * rho * m.s * m.c;
    // Through the point itself the entry has a kink; the point's own rate is one of its
    // subgradients.
    if (!(byRho > 1e-12 * (std::fabs(apex) + rho + 1)))
        return {rho, m.dz / m.c + apex * m.s * m.dpsi / (m.c * m.c)};
    return {rho, -(byU * m.du + byApex * m.dz + byPsi * m.dpsi) / byRho};
}

// A sphere centred `centre` from the axis on the tool's axis.
Slope OnSphere(double centre, double rho, const RayMotion& m) {
    const double q = rho * m.c - centre;
    const double byRho = 2 * rho * m.s * m.s + 2 * q * m.c;
    const double byU = 2 * m.u, byCentre = -2 * q, byPsi = 2 * rho * m.s * centre;
    if (byRho == 0) return {rho, 0};
    return {rho, -(byU * m.du + byCentre * m.dz + byPsi * m.dpsi) / byRho};
}

// The entry into the continued profile of a V-bit or a tapered ball, or NaN where the ray
// does not enter it.
Slope ProfileEntry(const ToolProfile& body, const RayMotion& m) {
    const double nan = std::nan("");
    const double lo = std::max(0.0, m.z / m.c);
    const double u2 = m.u * m.u, s2 = m.s * m.s;
    if (body.shape == ToolShape::Vee) {
        const double rho = ConeEntry(body.veeSlope, m.z, u2, m.c, s2, lo);
        if (rho < 0) return {nan, nan};
        return OnCone(body.veeSlope, m.z, rho, m);
    }
    // A tapered ball: its tip's sphere up to d0 from the axis, the cone beyond. The nearer
    // crossing found on either part is the entry (see RayEntryAlong).
    const double k = body.taperSlope, d02 = body.d0 * body.d0;
    const double apex = m.z + body.rt - body.rtSin - body.d0 * k;
    const double onCone = ConeEntry(k, apex, u2, m.c, s2, lo);
    const bool cone = onCone >= 0 && u2 + onCone * onCone * s2 >= d02;
    const double centre = m.z + body.rt;
    const double q = body.rt * body.rt - u2 - centre * centre * s2;
    double onBall = -1;
    if (q >= 0) {
        const double rho = centre * m.c - std::sqrt(q);
        if (rho >= lo && u2 + rho * rho * s2 <= d02) onBall = rho;
    }
    if (onBall >= 0 && (!cone || onBall < onCone)) return OnSphere(centre, onBall, m);
    if (cone) return OnCone(k, apex, onCone, m);
    return {nan, nan};
}

}  // namespace

MoveSweep::MoveSweep(const Tool& tool, const ToolPose& from, const ToolPose& to, double stockRadius,
                     double error)
    : body_(tool),
      from_(from),
      to_(to),
      dx_(to.x - from.x),
      dz_(to.z - from.z),
      da_(to.a - from.a),
      stockRadius_(stockRadius),
      zLeast_(std::min(from.z, to.z)),
      rimHeight_(body_.Profile(body_.r)) {
    if (tool.shape == ToolShape::Ball) return;
    if (!(zLeast_ > 0 && zLeast_ < stockRadius)) return;
    wide_ = body_.WidthWithin(stockRadius - zLeast_);
    reach_ = std::min(std::atan2(wide_, zLeast_), std::acos(zLeast_ / stockRadius));
    const double turn = std::fabs(da_);
    // The bounds are spent well inside the error, leaving room for the arithmetic.
    const double budget = 0.9 * error;
    std::int64_t parts = 1;
    auto ask = [&](double bend, double allowed) {
        const double n = std::ceil(std::sqrt(bend / (8 * allowed)));
        if (n > static_cast<double>(kMostParts)) return false;
        parts = std::max(parts, static_cast<std::int64_t>(n));
        return true;
    };
    profile_ = tool.shape != ToolShape::Flat;
    if (profile_) {
        const double alpha = body_.alpha;  // vee and taper: the half-angle
        const double slope = tool.shape == ToolShape::Vee ? body_.veeSlope : body_.taperSlope;
        if (!(alpha - reach_ > 0.02)) return;
        const double t = 1 / std::tan(alpha - reach_);
        const double speed = std::fabs(dz_) + slope * std::fabs(dx_);
        bendProfile_ = (1 + 2 * t * t) * turn * std::max(0.0, speed - zLeast_ * turn);
        if (!ask(bendProfile_, budget)) return;
    }
    rimInStock_ = zLeast_ + rimHeight_ < stockRadius;
    if (rimInStock_) {
        const double tan = std::tan(reach_), sec = 1 / std::cos(reach_);
        const double rimLeast = zLeast_ + rimHeight_;
        const double rimMost = std::max(from.z, to.z) + rimHeight_;
        bendInside_ =
            std::max(0.0, 4 * tan * sec * sec * std::fabs(dz_) * rimMost * turn - 2 * dx_ * dx_);
        bendRim_ = std::max(0.0, 2 * std::fabs(dz_) * turn * sec * tan - rimLeast * turn * turn);
        if (!ask(bendRim_, budget)) return;
    }
    parts_ = parts;
    sweeps_ = true;
}

bool MoveSweep::RowAt(double angle, Row& row, double& xLow, double& xHigh) const {
    const double psi = angle - from_.a;
    row.angle = angle;
    if (da_ == 0) {
        if (!(std::fabs(psi) <= reach_)) return false;
        row.t0 = 0, row.t1 = 1, row.psiLeast = std::fabs(psi);
    } else {
        const double ta = (psi - reach_) / da_, tb = (psi + reach_) / da_;
        row.t0 = std::max(0.0, std::min(ta, tb));
        row.t1 = std::min(1.0, std::max(ta, tb));
        if (!(row.t0 <= row.t1)) return false;
        const double p0 = psi - da_ * row.t0, p1 = psi - da_ * row.t1;
        row.psiLeast = p0 * p1 <= 0 ? 0.0 : std::min(std::fabs(p0), std::fabs(p1));
    }
    // Above the tip the ray passes the tool's axis no nearer than the tip's least distance
    // times tan psi, which leaves less of the body's width along X.
    row.across = zLeast_ * std::tan(row.psiLeast);
    if (row.across > wide_) return false;
    const double half = std::sqrt(wide_ * wide_ - row.across * row.across);
    const double x0 = from_.x + dx_ * row.t0, x1 = from_.x + dx_ * row.t1;
    xLow = std::min(x0, x1) - half;
    xHigh = std::max(x0, x1) + half;
    return true;
}

double MoveSweep::EntryAt(double x, double angle, double t, double limit) const {
    const double psi = angle - (from_.a + da_ * t);
    if (!(std::fabs(psi) < kPi / 2)) return -1;
    double s, c;
    SinCos(psi, s, c);
    return RayEntryAlong(body_, x - (from_.x + dx_ * t), c, s, from_.z + dz_ * t, limit);
}

double MoveSweep::Lowest(double x, double angle, double limit) const {
    Row row;
    double xLow, xHigh;
    if (!RowAt(angle, row, xLow, xHigh) || x < xLow || x > xHigh) return -1;
    return Lowest(row, x, limit);
}

double MoveSweep::Lowest(const Row& row, double x, double limit) const {
    // A floor no pose of the row's times goes below: the tip's least distance plus the
    // profile at the least offset the ray can have from the tool's axis.
    const double u0 = x - from_.x - dx_ * row.t0, u1 = x - from_.x - dx_ * row.t1;
    const double u = u0 * u1 <= 0 ? 0.0 : std::min(std::fabs(u0), std::fabs(u1));
    const double d2 = u * u + row.across * row.across;
    if (d2 > body_.r * body_.r) return -1;
    if (zLeast_ + body_.Profile(std::sqrt(d2)) >= limit) return -1;
    double best = limit;
    const double n = static_cast<double>(parts_);
    const auto first = static_cast<std::int64_t>(std::floor(row.t0 * n));
    for (std::int64_t part = std::clamp<std::int64_t>(first, 0, parts_ - 1); part < parts_;
         ++part) {
        const double ta = std::max(row.t0, static_cast<double>(part) / n);
        const double tb = std::min(row.t1, static_cast<double>(part + 1) / n);
        if (ta > row.t1) break;
        if (ta > tb) continue;
        if (profile_) {
            const double rho = LowestOnProfile(x, row.angle, ta, tb, best);
            if (rho >= 0 && rho < best) best = rho;
        }
        if (rimInStock_ && std::min(from_.z + dz_ * ta, from_.z + dz_ * tb) + rimHeight_ < best) {
            const double rho = LowestOnRim(x, row.angle, ta, tb, best);
            if (rho >= 0 && rho < best) best = rho;
        }
    }
    return best < limit ? best : -1;
}

double MoveSweep::LowestOnProfile(double x, double angle, double ta, double tb,
                                  double limit) const {
    const double tc = (ta + tb) / 2;
    bool failed = false;
    auto entry = [&](double t, double bend) {
        RayMotion m{x - (from_.x + dx_ * t), from_.z + dz_ * t, 0, 0, -dx_, dz_, -da_};
        SinCos(angle - (from_.a + da_ * t), m.s, m.c);
        Slope e = ProfileEntry(body_, m);
        if (!std::isfinite(e.value) || !std::isfinite(e.rate)) {
            failed = true;
            return Slope{0, 0};
        }
        e.value += bend / 2 * (t - tc) * (t - tc);
        e.rate += bend * (t - tc);
        return e;
    };
    // The entry as it is finds its least exactly wherever it is convex, which is nearly
    // always; made convex by the bound, within the bound always. The lower of the two.
    double rho = EntryAt(
        x, angle, LeastOf([&](double t) { return entry(t, 0); }, ta, tb, kValueTolerance), limit);
    if (bendProfile_ > 0) {
        const double bent = EntryAt(
            x, angle,
            LeastOf([&](double t) { return entry(t, bendProfile_); }, ta, tb, kValueTolerance),
            limit);
        if (bent >= 0 && (rho < 0 || bent < rho)) rho = bent;
    }
    if (!failed) return rho;
    // Not met where it should be (rounding at the edge of the reach): the ends at least.
    const double a = EntryAt(x, angle, ta, limit), b = EntryAt(x, angle, tb, limit);
    for (double end : {a, b})
        if (end >= 0 && (rho < 0 || end < rho)) rho = end;
    return rho;
}

double MoveSweep::LowestOnRim(double x, double angle, double ta, double tb, double limit) const {
    const double r2 = body_.r * body_.r;
    // H(t): the ray's offset from the tool's axis at the rim's height, squared, less R².
    auto inside = [&](double t) {
        const double u = x - (from_.x + dx_ * t);
        double s, c;
        SinCos(angle - (from_.a + da_ * t), s, c);
        const double rim = from_.z + dz_ * t + rimHeight_, tan = s / c;
        const double lateral = rim * tan;
        return Slope{u * u + lateral * lateral - r2,
                     -2 * u * dx_ + 2 * lateral * (dz_ * tan - rim * (1 + tan * tan) * da_)};
    };
    // The rim's distance from the axis along the ray, made convex over [t0, t1].
    auto lowestOver = [&](double t0, double t1) {
        const double tc = (t0 + t1) / 2;
        auto rim = [&](double t) {
            double s, c;
            SinCos(angle - (from_.a + da_ * t), s, c);
            const double z = from_.z + dz_ * t + rimHeight_;
            return Slope{z / c + bendRim_ / 2 * (t - tc) * (t - tc),
                         dz_ / c - z * s * da_ / (c * c) + bendRim_ * (t - tc)};
        };
        // The least is often where the ray just touches the rim; rounding may then miss the
        // body there, so the time is moved into the stretch, as little as will do.
        const double t = LeastOf(rim, t0, t1, kValueTolerance);
        for (double step : {0.0, 1e-9, 1e-6, 1e-3, 1.0}) {
            const double rho = EntryAt(x, angle, t + (tc - t) * step, limit);
            if (rho >= 0) return rho;
        }
        return -1.0;
    };
    double best = -1;
    InsideStretches(inside, ta, tb, bendInside_, 1e-12 * r2, [&](double t0, double t1) {
        const double rho = lowestOver(t0, t1);
        if (rho >= 0 && (best < 0 || rho < best)) best = rho;
    });
    return best;
}

}  // namespace vantorel
