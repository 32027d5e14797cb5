#include "toolpath/roughing_path.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantorel {
namespace {

// A position of a level's polyline and the roughing surface's height there.
struct LevelPoint {
    PathPoint at;
    double surface;
};

// Where the move from `p` to `q` (both on the roughing surface) crosses height `level`,
// placed on the text's grid, with the surface's height there; none when it does not cross
// or the move is a lift in place.
bool Crossing(const PathPoint& p, const PathPoint& q, double level, double grid, LevelPoint* out) {
    if (!((p.z - level) * (q.z - level) < 0)) return false;
    const double dx = q.x - p.x, da = q.a - p.a;
    if (dx == 0 && da == 0) return false;
    const double f = (p.z - level) / (p.z - q.z);
    const PathPoint at{OnTextGrid(p.x + f * dx, grid), 0, OnTextGrid(p.a + f * da)};
    if ((at.x == p.x && at.a == p.a) || (at.x == q.x && at.a == q.a)) return false;
    // The fraction the controller is at there, by the coordinate that changes most.
    const double t = std::abs(dx) >= std::abs(da) ? (at.x - p.x) / dx : (at.a - p.a) / da;
    *out = {at, p.z + (q.z - p.z) * t};
    return true;
}

// A rapid's minutes as the choice between following and leaving a stretch weighs them: the
// X/Z distance, or a pure turn's degrees, at the rapid rate. Kept apart from RapidMinutes so
// that the passes are the same for every machine.
double LeavingMinutes(const PathPoint& from, const PathPoint& to, double rapidRate) {
    const double linear = std::hypot(to.x - from.x, to.z - from.z);
    return (linear > 0 ? linear : std::abs(to.a - from.a)) / rapidRate;
}

bool Collinear(const PathPoint& p, const PathPoint& q, const PathPoint& r) {
    const double ux = q.x - p.x, ua = q.a - p.a, vx = r.x - q.x, va = r.a - q.a;
    return std::abs(ux * va - ua * vx) <=
               1e-9 * (std::abs(ux) + std::abs(ua)) * (std::abs(vx) + std::abs(va)) &&
           ux * vx + ua * va > 0;
}

}  // namespace

EnlargedTool EnlargeTool(const Tool& tool, double stock) {
    EnlargedTool enlarged{tool, stock};
    const double halfAngle = tool.includedAngle * kPi / 360;
    switch (tool.shape) {
        case ToolShape::Ball:
        case ToolShape::Flat:
            enlarged.tool.diameter += 2 * stock;
            break;
        case ToolShape::Vee:
            // The cone offset by s keeps its angle, its apex s / sin(half-angle) lower; at
            // the shank's height it is s / cos(half-angle) wider.
            enlarged.tool.diameter += 2 * stock / std::cos(halfAngle);
            enlarged.drop = stock / std::sin(halfAngle);
            break;
        case ToolShape::TaperedBall:
            enlarged.tool.tipDiameter += 2 * stock;
            enlarged.tool.diameter += 2 * stock / std::cos(halfAngle);
            break;
    }
    return enlarged;
}

std::vector<PathPoint> RoughingSurfacePath(
    const ReliefSurface& surface, const ToolpathSettings& settings, unsigned threads,
    const std::function<void(std::size_t, std::size_t)>& progress) {
    const RoughingSettings& rough = *settings.roughing;
    const EnlargedTool enlarged = EnlargeTool(rough.tool, rough.stockToLeave);
    ToolpathSettings pattern = settings;
    pattern.tool = enlarged.tool;
    pattern.stepover = rough.Stepover();
    pattern.roughing.reset();
    const FinishingPath path(surface, pattern);
    std::vector<PathPoint> points;
    for (const std::vector<PathPoint>& pass : ComputePasses(path, threads, progress))
        for (const PathPoint& point : pass)
            points.push_back(
                {point.x, UpToTextGrid(point.z + enlarged.drop, settings.linearGrid), point.a});
    return points;
}

Roughing RoughingLevels(const std::vector<PathPoint>& path, const ToolpathSettings& settings,
                        const WrapParameters& p) {
    Roughing roughing;
    const double top = p.WorkSurface;
    const double step = settings.roughing->StepDown();
    double lowest = std::numeric_limits<double>::infinity();
    for (const PathPoint& point : path) lowest = std::min(lowest, point.z);
    if (path.size() < 2 || !(lowest < top) || !std::isfinite(lowest)) return roughing;
    const int levels = static_cast<int>(std::ceil((top - lowest) / step - 1e-9));
    // On the text's grid, rounded up so that no level goes below its height.
    auto levelHeight = [&](int k) {
        return k == 0 ? top : UpToTextGrid(top - k * step, settings.linearGrid);
    };
    const FeedMode mode = settings.Feeds();
    const double feed = p.Feedrate;

    std::vector<LevelPoint> line;
    for (int k = 1; k <= levels; ++k) {
        const double floor = levelHeight(k), above = levelHeight(k - 1);
        // The surface path with its crossings of this level and the one above, each point
        // at the higher of the surface and the level: every straight move of it stays
        // above the clipped surface, since the surface path's own moves do.
        line.clear();
        for (std::size_t i = 0; i < path.size(); ++i) {
            line.push_back({path[i], path[i].z});
            if (i + 1 == path.size()) break;
            LevelPoint cross[2];
            int count = 0;
            for (double level : {above, floor})
                if (Crossing(path[i], path[i + 1], level, settings.linearGrid, &cross[count]))
                    ++count;
            if (count == 2) {
                auto along = [&](const LevelPoint& c) {
                    return std::abs(c.at.x - path[i].x) + std::abs(c.at.a - path[i].a);
                };
                if (along(cross[1]) < along(cross[0])) std::swap(cross[0], cross[1]);
                if (cross[0].at.x == cross[1].at.x && cross[0].at.a == cross[1].at.a) count = 1;
            }
            for (int c = 0; c < count; ++c) line.push_back(cross[c]);
        }
        for (LevelPoint& point : line)
            point.at.z = UpToTextGrid(std::max(point.surface, floor), settings.linearGrid);
        // Stretches on the level's floor along one straight line become one move.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (kept >= 2 && line[i].surface <= floor && line[kept - 1].surface <= floor &&
                line[kept - 2].surface <= floor &&
                Collinear(line[kept - 2].at, line[kept - 1].at, line[i].at))
                --kept;
            line[kept++] = line[i];
        }
        line.resize(kept);

        // A move cuts when either end lies below the level above; the others repeat it
        // (within the text's last digit, which a crossing's rounding may take off).
        auto cuts = [&](std::size_t i) {
            return std::min(line[i].surface, line[i + 1].surface) < above - 1e-4;
        };
        RoughingRun run{k, {}};
        auto close = [&]() {
            if (!run.points.empty()) roughing.runs.push_back(std::move(run));
            run = RoughingRun{k, {}};
        };
        bool any = false;
        for (std::size_t i = 0; i + 1 < line.size();) {
            if (cuts(i)) {
                if (run.points.empty()) run.points.push_back(line[i].at);
                run.points.push_back(line[i + 1].at);
                any = true;
                ++i;
                continue;
            }
            std::size_t end = i + 1;
            while (end + 1 < line.size() && !cuts(end)) ++end;
            // Follow a clear stretch between two cuts when that is quicker than leaving it.
            bool follow = false;
            if (!run.points.empty() && end + 1 < line.size()) {
                double along = 0;
                for (std::size_t j = i; j < end; ++j)
                    along += FeedMinutes(line[j].at, line[j + 1].at, feed, mode);
                const PathPoint up{line[i].at.x, p.Clearance, line[i].at.a};
                const PathPoint over{line[end].at.x, p.Clearance, line[end].at.a};
                const double around = LeavingMinutes(line[i].at, up, settings.rapidRate) +
                                      LeavingMinutes(up, over, settings.rapidRate) +
                                      FeedMinutes(over, line[end].at, feed / 2, mode);
                follow = along < around;
            }
            if (follow)
                for (std::size_t j = i + 1; j <= end; ++j) run.points.push_back(line[j].at);
            else
                close();
            i = end;
        }
        close();
        if (any) roughing.levels = k;
    }
    // A helix's A runs on through many turns: each run starts on the turn nearest where the
    // one before ended, so the rapid between them turns the work less than half a turn.
    if (settings.pattern == Pattern::Spiral)
        for (std::size_t r = 1; r < roughing.runs.size(); ++r) {
            const double from = roughing.runs[r - 1].points.back().a;
            const double turns = std::round((from - roughing.runs[r].points.front().a) / 360);
            for (PathPoint& point : roughing.runs[r].points) point.a += 360 * turns;
        }
    return roughing;
}

MachiningTime EstimateRoughingTime(const Roughing& roughing, const ToolpathSettings& settings,
                                   const WrapParameters& p, const Machine& machine) {
    MachiningTime time;
    const FeedMode mode = settings.Feeds();
    PathPoint at{0, p.Clearance, 0};
    for (const RoughingRun& run : roughing.runs) {
        const PathPoint& first = run.points.front();
        const PathPoint above{first.x, p.Clearance, first.a};
        time.rapidMinutes += RapidMinutes(at, above, settings.rapidRate, machine);
        time.feedMinutes += FeedMinutes(above, first, p.Feedrate / 2, mode, machine);
        for (std::size_t i = 1; i < run.points.size(); ++i)
            time.feedMinutes +=
                FeedMinutes(run.points[i - 1], run.points[i], p.Feedrate, mode, machine);
        at = {run.points.back().x, p.Clearance, run.points.back().a};
        time.rapidMinutes += RapidMinutes(run.points.back(), at, settings.rapidRate, machine);
    }
    time.rapidMinutes += RapidMinutes(at, Home(at, p.Clearance), settings.rapidRate, machine);
    return time;
}

}  // namespace vantorel
