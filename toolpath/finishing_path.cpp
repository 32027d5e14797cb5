#include "toolpath/finishing_path.h"

#include <algorithm>
#include <cmath>

#include "toolpath/worker_threads.h"

namespace vantorel {
namespace {

constexpr double kDegrees = 180 / kPi;
// The share of the tolerance a checked pose may cut in: the rest is for what lies between the
// poses.
constexpr double kCheckedShare = 0.75;

// A position along a guide and its exact drop-cutter height.
struct Sample {
    double t;  // 0 .. 1 along the guide
    double x;
    double a;  // degrees
    double z;
};

}  // namespace

double OnTextGrid(double value, double perUnit) { return std::round(value * perUnit) / perUnit; }

double UpToTextGrid(double value, double perUnit) {
    double up = std::ceil(value * perUnit) / perUnit;
    if (up < value) up = (std::ceil(value * perUnit) + 1) / perUnit;  // the product rounded down
    return up;
}

FinishingPath::FinishingPath(const ReliefSurface& surface, const ToolpathSettings& settings)
    : surface_(surface), settings_(settings), dropCutter_(surface, settings.tool) {
    const double x0 = surface.LeftX(), x1 = surface.RightX();
    const double wrap = surface.WrapAngle() * kDegrees;
    const double stepover = settings.Stepover();
    const double length = x1 - x0;
    // One-way passes each start afresh (a link brings the tool back over the stock), bar
    // rings round a full turn, which go on turning the same way from one ring to the next.
    const Direction direction = settings.direction;
    const bool zigzag = direction == Direction::Zigzag;
    switch (settings.pattern) {
        case Pattern::Rows: {
            // Stepover is arc length at the work surface; a full turn closes on itself. Rows
            // step towards +A, so a row cut towards -X climbs (Direction).
            const double arc = surface.WrapAngle() * surface.WorkSurface();
            const int steps = std::max(1, static_cast<int>(std::ceil(arc / stepover - 1e-9)));
            const int rows = surface.FullTurn() ? steps : steps + 1;
            double previousX = x0, previousA = 0;
            for (int k = 0; k < rows; ++k) {
                const double a = OnTextGrid(wrap * k / steps);
                const bool forward = zigzag ? k % 2 == 0 : direction == Direction::Conventional;
                std::vector<Guide> guides;
                if (k > 0 && zigzag) guides.push_back({previousX, previousA, previousX, a});
                guides.push_back({forward ? x0 : x1, a, forward ? x1 : x0, a});
                previousX = forward ? x1 : x0;
                previousA = a;
                joined_.push_back(k > 0 && zigzag);
                passes_.push_back(std::move(guides));
            }
            break;
        }
        case Pattern::Rings: {
            // Rings step towards +X, so a ring turning A upwards climbs.
            const int steps = std::max(1, static_cast<int>(std::ceil(length / stepover - 1e-9)));
            const bool onward = !zigzag && surface.FullTurn();
            const double sign = direction == Direction::Conventional ? -1 : 1;
            double previousX = x0, previousA = 0;
            for (int k = 0; k <= steps; ++k) {
                const double x = OnTextGrid(x0 + length * k / steps, settings.linearGrid);
                std::vector<Guide> guides;
                double from = 0, to = wrap;
                if (zigzag) {
                    if (k % 2 == 1) std::swap(from, to);
                } else if (onward) {
                    from = sign * 360.0 * k;
                    to = sign * 360.0 * (k + 1);
                } else if (direction == Direction::Conventional) {
                    std::swap(from, to);
                }
                const bool joined = k > 0 && (zigzag || onward);
                if (joined) guides.push_back({previousX, previousA, x, previousA});
                guides.push_back({x, from, x, to});
                previousX = x;
                previousA = to;
                joined_.push_back(joined);
                passes_.push_back(std::move(guides));
            }
            break;
        }
        case Pattern::Spiral: {
            // A ring at each end finishes the edges the helix only passes once. The helix turns
            // A upwards as X steps on, which climbs; conventional turns it the other way.
            const double sign = direction == Direction::Conventional ? -1 : 1;
            const int turns = std::max(1, static_cast<int>(std::ceil(length / stepover - 1e-9)));
            passes_.push_back({{x0, 0, x0, sign * 360}});
            for (int k = 0; k < turns; ++k)
                passes_.push_back({{OnTextGrid(x0 + length * k / turns, settings.linearGrid),
                                    sign * 360.0 * (k + 1),
                                    OnTextGrid(x0 + length * (k + 1) / turns, settings.linearGrid),
                                    sign * 360.0 * (k + 2)}});
            passes_.push_back({{x1, sign * 360.0 * (turns + 1), x1, sign * 360.0 * (turns + 2)}});
            joined_.assign(passes_.size(), true);
            joined_[0] = false;
            break;
        }
    }
}

void FinishingPath::AddEdgeCrossings(const Guide& g, std::vector<double>& breaks) const {
    const ReliefSurface& s = surface_;
    const double dx = g.x1 - g.x0, da = g.a1 - g.a0;
    auto add = [&](double t) {
        if (t > 0 && t < 1) breaks.push_back(t);
    };
    // The columns' and the rows' lines.
    if (dx != 0)
        for (int c = 0; c < s.Columns(); ++c) add((s.X(c) - g.x0) / dx);
    const double step = s.AngleStep() * kDegrees;
    if (da != 0) {
        const double lo = std::min(g.a0, g.a1), hi = std::max(g.a0, g.a1);
        for (double k = std::ceil(lo / step); k * step < hi; ++k) add((k * step - g.a0) / da);
    }
    // The cells' diagonals, from (c, r) to (c + 1, r + 1), where a pass crosses them along X
    // at one angle or round A at one X.
    const int rows = s.PictureRows();
    auto rowOf = [&](double k) {
        const int r = static_cast<int>(k);
        return s.FullTurn() ? ((r % rows) + rows) % rows : r;
    };
    if (da == 0 && dx != 0) {
        const double k = std::floor(g.a0 / step);
        const int r = rowOf(k);
        if (r < 0 || r >= rows) return;
        const double a = g.a0 / kDegrees, t0 = k * s.AngleStep() - a, t1 = t0 + s.AngleStep();
        for (int c = 0; c + 1 < s.Columns(); ++c) {
            const double f0 = s.Radius(c, r) * std::sin(t0),
                         f1 = s.Radius(c + 1, r + 1) * std::sin(t1);
            if (f0 == f1) continue;
            add((s.X(c) + f0 / (f0 - f1) * s.XStep() - g.x0) / dx);
        }
    } else if (dx == 0 && da != 0) {
        const double u = (g.x0 - s.LeftX()) / s.XStep();
        const int c = static_cast<int>(std::floor(u));
        if (c < 0 || c + 1 >= s.Columns()) return;
        const double f = u - c;
        const double lo = std::min(g.a0, g.a1), hi = std::max(g.a0, g.a1);
        for (double k = std::floor(lo / step); k * step < hi; ++k) {
            const int r = rowOf(k);
            if (r < 0 || r >= rows) continue;
            const double t0 = k * s.AngleStep(), t1 = t0 + s.AngleStep();
            const double r0 = s.Radius(c, r) * (1 - f), r1 = s.Radius(c + 1, r + 1) * f;
            const double angle = std::atan2(r0 * std::sin(t0) + r1 * std::sin(t1),
                                            r0 * std::cos(t0) + r1 * std::cos(t1));
            // The diagonal's angle in the turn the band lies in.
            add((t0 + std::remainder(angle - t0, 2 * kPi)) * kDegrees / da - g.a0 / da);
        }
    }
}

double FinishingPath::LeastMinutes(double feedrate) const {
    const double radius = std::max(0.0, surface_.MinRadius());
    double length = 0;
    for (const std::vector<Guide>& pass : passes_)
        for (const Guide& g : pass)
            length += std::hypot(g.x1 - g.x0, radius * (g.a1 - g.a0) / kDegrees);
    return length / feedrate;
}

void FinishingPath::Follow(const Guide& guide, std::vector<PathPoint>& out) const {
    const std::size_t start = out.size();
    if (guide.x0 == guide.x1 && guide.a0 == guide.a1) {
        const double z = dropCutter_.Height(guide.x0, guide.a0 / kDegrees);
        out.push_back({guide.x0, UpToTextGrid(z, settings_.linearGrid), guide.a0});
        return;
    }
    const double tolerance = settings_.tolerance;
    const double angleStep = surface_.AngleStep() * kDegrees;
    // Moves of two pixels (or half the tool's radius) to start with, each checked at its
    // quarter points, so that every pixel's edge is a position: where half the tool's radius
    // is less than two pixels, a whole number of moves a pixel.
    const double half = dropCutter_.cutterShape().radius / 2;
    auto movesFor = [&](double pixels, double pixel) {
        if (2 * pixel <= half) return pixels / 2;
        return std::round(pixels) * std::ceil(pixel / half - 1e-9);
    };
    const double across =
        std::max(movesFor(std::abs(guide.x1 - guide.x0) / surface_.XStep(), surface_.XStep()),
                 movesFor(std::abs(guide.a1 - guide.a0) / angleStep,
                          surface_.AngleStep() * surface_.WorkSurface()));
    const int steps = std::max(1, static_cast<int>(std::ceil(across - 1e-9)));
    // Where a position lies along the move, by the coordinate that changes most, as the
    // controller interpolates between the written positions.
    const bool byX = std::abs(guide.x1 - guide.x0) / surface_.XStep() >=
                     std::abs(guide.a1 - guide.a0) / angleStep;
    auto at = [&](double t) {
        Sample s;
        s.x = OnTextGrid(guide.x0 + (guide.x1 - guide.x0) * t, settings_.linearGrid);
        s.a = OnTextGrid(guide.a0 + (guide.a1 - guide.a0) * t);
        s.t = byX ? (s.x - guide.x0) / (guide.x1 - guide.x0)
                  : (s.a - guide.a0) / (guide.a1 - guide.a0);
        s.z = dropCutter_.Height(s.x, s.a / kDegrees);
        return s;
    };
    auto same = [](const Sample& p, const Sample& q) { return p.x == q.x && p.a == q.a; };
    auto off = [&](const Sample& from, const Sample& to, const Sample& s) {
        const double line = from.z + (to.z - from.z) * (s.t - from.t) / (to.t - from.t);
        return s.z > line + tolerance * 0.375 || s.z < line - tolerance * 0.5;
    };
    std::vector<Sample> samples;
    samples.reserve(static_cast<std::size_t>(steps) * 4 + 1);
    // A move is kept when its quarter points lie within 3/8 of the tolerance of its
    // straight line, either way; otherwise it is split in two. One contact's height is
    // concave along a move, so a kept move cuts in by no more than half the tolerance (4/3
    // of 3/8), which leaves the other half to the merging below; where contacts take over
    // from each other (a shoulder beside a drop) the splitting goes on until each piece is
    // straight. A jump no split can follow (the side of the tool meeting a wall) becomes a
    // straight lift at the lower end, then the move across.
    auto refine = [&](auto&& self, const Sample& from, const Sample& middle, const Sample& to,
                      int depth) -> void {
        if (same(middle, from) || same(middle, to) || depth > 24) {
            if (std::abs(to.z - from.z) > tolerance / 2) {
                Sample lift = from.z < to.z ? from : to;
                lift.z = std::max(from.z, to.z);
                samples.push_back(lift);
                samples.push_back(to);
                return;
            }
            samples.push_back(to);
            return;
        }
        const Sample q1 = at((from.t + middle.t) / 2);
        const Sample q3 = at((middle.t + to.t) / 2);
        if (!off(from, to, middle) && !off(from, to, q1) && !off(from, to, q3)) {
            samples.push_back(q1);
            samples.push_back(middle);
            samples.push_back(q3);
            samples.push_back(to);
            return;
        }
        self(self, from, q1, middle, depth + 1);
        self(self, middle, q3, to, depth + 1);
    };
    std::vector<double> breaks;
    for (int i = 1; i <= steps; ++i) breaks.push_back(static_cast<double>(i) / steps);
    // A V-bit's tip is a point: where it crosses an edge of the relief that stands out, its
    // height peaks sharply there, between any two samples not on the edge itself.
    if (dropCutter_.cutterShape().shape == ToolShape::Vee && !surface_.Model()) {
        AddEdgeCrossings(guide, breaks);
        std::sort(breaks.begin(), breaks.end());
    }
    Sample previous = at(0);
    samples.push_back(previous);
    double last = 0;
    for (const double t : breaks) {
        const Sample next = at(t);
        if (same(next, previous)) continue;
        refine(refine, previous, at((last + t) / 2), next, 0);
        previous = next;
        last = t;
    }

    // Merge: from each kept position, the furthest sample that a straight move reaches
    // while passing no sample more than half the tolerance below or the tolerance above.
    // A lift (two samples at one place) is always a move of its own.
    auto emit = [&](const Sample& s) {
        out.push_back({s.x, UpToTextGrid(s.z, settings_.linearGrid), s.a});
    };
    std::size_t anchor = 0;
    emit(samples[0]);
    while (anchor + 1 < samples.size()) {
        const Sample& from = samples[anchor];
        double lo = -HUGE_VAL, hi = HUGE_VAL;
        std::size_t reach = anchor + 1;
        for (std::size_t j = anchor + 1; j < samples.size(); ++j) {
            const double dt = samples[j].t - from.t;
            if (!(dt > 0)) break;
            const double slope = (samples[j].z - from.z) / dt;
            if (slope < lo || slope > hi) break;
            reach = j;
            lo = std::max(lo, (samples[j].z - tolerance / 2 - from.z) / dt);
            hi = std::min(hi, (samples[j].z + tolerance - from.z) / dt);
        }
        emit(samples[reach]);
        anchor = reach;
    }
    Check(out, start);
}

void FinishingPath::Check(std::vector<PathPoint>& out, std::size_t first) const {
    std::vector<PathPoint> checked(out.begin() + static_cast<std::ptrdiff_t>(first),
                                   out.begin() + static_cast<std::ptrdiff_t>(first) + 1);
    for (std::size_t i = first + 1; i < out.size(); ++i) {
        const PathPoint from = checked.back();
        CheckMove(from, out[i], 0, false, false, checked);
    }
    out.resize(first);
    out.insert(out.end(), checked.begin(), checked.end());
}

void FinishingPath::AppendChecked(const PathPoint& from, const PathPoint& to,
                                  std::vector<PathPoint>& into) const {
    CheckMove(from, to, 0, false, false, into);
}

void FinishingPath::CheckMove(const PathPoint& from, const PathPoint& to, int depth, bool fineStart,
                              bool fineEnd, std::vector<PathPoint>& into) const {
    const Cutter& cutter = dropCutter_.cutterShape();
    const double turn = (to.a - from.a) / kDegrees;
    const double reach = std::max(from.z, to.z) + cutter.radius;
    const std::int64_t steps =
        CheckSteps(cutter, to.x - from.x, to.z - from.z, turn, reach, settings_.tolerance / 4);
    const double limit = settings_.tolerance * kCheckedShare;
    double worst = 0, worstT = 0;
    // Down to the text's last digit, where asked.
    const double span = std::max(std::abs(to.x - from.x), std::abs(to.a - from.a));
    const double grid = span > 0 ? 1e-4 / span : 1.0;
    ForEachCheck(
        steps,
        [&](double t) {
            const double z = from.z + (to.z - from.z) * t;
            // Only what rises above the deepest cut found so far is looked at.
            const double floor = z + std::max(limit, worst);
            const double height = dropCutter_.Height(
                from.x + (to.x - from.x) * t, (from.a + (to.a - from.a) * t) / kDegrees, floor);
            if (height > floor) worst = height - z, worstT = t;
        },
        fineStart ? grid : 1.0, fineEnd ? grid : 1.0);
    if (worst == 0) {
        into.push_back(to);
        return;
    }
    PathPoint middle{OnTextGrid(from.x + (to.x - from.x) * worstT), 0,
                     OnTextGrid(from.a + (to.a - from.a) * worstT)};
    const bool atEnd =
        (middle.x == from.x && middle.a == from.a) || (middle.x == to.x && middle.a == to.a);
    if (!atEnd && depth < 30) {
        middle.z = UpToTextGrid(dropCutter_.Height(middle.x, middle.a / kDegrees));
        CheckMove(from, middle, depth + 1, fineStart, true, into);
        CheckMove(middle, to, depth + 1, true, fineEnd, into);
        return;
    }
    // A jump no split can follow: rise where the move starts, cross, and go down where it
    // ends, each straight up or down in place.
    const double top =
        UpToTextGrid(std::max({from.z, to.z, from.z + (to.z - from.z) * worstT + worst}));
    if (from.z < top) into.push_back({from.x, top, from.a});
    const PathPoint across{to.x, top, to.a};
    if (depth < 30) {
        CheckMove(into.back(), across, 30, true, true, into);
    } else {
        into.push_back(across);
    }
    if (to.z < top) into.push_back(to);
}

std::vector<PathPoint> FinishingPath::Pass(std::size_t k) const {
    std::vector<PathPoint> points;
    for (const Guide& guide : passes_[k]) {
        const std::size_t start = points.size();
        Follow(guide, points);
        // Guides join end to start: the joint is kept once, and a pass joined to the one
        // before leaves out the position its predecessor ended on.
        if (start > 0 || joined_[k])
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(start));
    }
    return points;
}

std::vector<std::vector<PathPoint>> ComputePasses(
    const FinishingPath& path, unsigned threads,
    const std::function<void(std::size_t, std::size_t)>& progress) {
    const std::size_t count = path.Passes();
    std::vector<std::vector<PathPoint>> passes(count);
    OnWorkerThreads(
        count, threads, [&](std::size_t k) { passes[k] = path.Pass(k); },
        [&](std::size_t done) {
            if (progress) progress(done, count);
        });
    return passes;
}

double ContactLength(const PathPoint& from, const PathPoint& to) {
    const double dx = to.x - from.x, dz = to.z - from.z;
    const double arc = std::max(from.z, to.z) * (to.a - from.a) / kDegrees;
    return std::sqrt(dx * dx + dz * dz + arc * arc);
}

double FeedMinutes(const PathPoint& from, const PathPoint& to, double feed, FeedMode mode,
                   const Machine& machine) {
    if (mode == FeedMode::InverseTime) return ContactLength(from, to) / feed;
    const double dx = to.x - from.x, dz = to.z - from.z;
    const double turn = std::abs(to.a - from.a);
    if (machine.Profile().feedRule == FeedRule::RotaryAsLinear) {
        const double rotary = std::abs(machine.RotaryWord(turn));
        return std::sqrt(dx * dx + dz * dz + rotary * rotary) / feed;
    }
    const double linear = std::sqrt(dx * dx + dz * dz);
    return (linear > 0 ? linear : turn) / feed;
}

double RapidMinutes(const PathPoint& from, const PathPoint& to, double rapidRate,
                    const Machine& machine) {
    const double dx = to.x - from.x, dz = to.z - from.z;
    return std::max(std::sqrt(dx * dx + dz * dz) / rapidRate,
                    std::abs(to.a - from.a) / machine.Profile().rotaryRapidRate);
}

PathPoint Home(const PathPoint& from, double clearance) {
    return {0, clearance, TurnNearest(0, from.a)};
}

MachiningTime EstimateTime(const std::vector<std::vector<PathPoint>>& passes,
                           const ToolpathSettings& settings, const WrapParameters& p,
                           const Machine& machine) {
    MachiningTime time;
    const FeedMode mode = settings.Feeds();
    auto feedMinutes = [&](const PathPoint& from, const PathPoint& to, double feed) {
        return FeedMinutes(from, to, feed, mode, machine);
    };
    auto rapidMinutes = [&](const PathPoint& from, const PathPoint& to) {
        return RapidMinutes(from, to, settings.rapidRate, machine);
    };
    if (passes.empty() || passes.front().empty()) return time;
    const PathPoint home{0, p.Clearance, 0};
    const PathPoint first = passes.front().front();
    const PathPoint above{first.x, p.Clearance, first.a};
    time.rapidMinutes += rapidMinutes(home, above);
    time.feedMinutes += feedMinutes(above, first, p.Feedrate / 2);
    PathPoint at = first;
    for (std::size_t k = 0; k < passes.size(); ++k)
        for (std::size_t i = k == 0 ? 1 : 0; i < passes[k].size(); ++i) {
            time.feedMinutes += feedMinutes(at, passes[k][i], p.Feedrate);
            at = passes[k][i];
        }
    const PathPoint retract{at.x, p.Clearance, at.a};
    time.rapidMinutes += rapidMinutes(at, retract) + rapidMinutes(retract, Home(at, p.Clearance));
    return time;
}

}  // namespace vantorel
