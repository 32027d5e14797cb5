#pragma once

// Roughing in levels. The roughing surface is the pattern followed at the drop-cutter height
// of the roughing tool enlarged by the stock to leave (EnlargeTool), as one polyline of
// straight moves that never cut into it (the finishing refinement, reused). Level k cuts at
// max(surface, work surface - k x step-down): that polyline clipped from below, exactly, by
// inserting the points where it crosses the level. A stretch where the level above already
// stood on the surface is the same move again, so it is left out (retract, rapid at the
// clearance plane, plunge) unless following it takes less time.

#include <cstddef>
#include <functional>
#include <vector>

#include "core/toolpath_settings.h"
#include "core/wrap_parameters.h"
#include "toolpath/finishing_path.h"

namespace vantorel {

// A tool whose body, its tip `drop` below the given tool's tip, holds every point within
// `stock` of the given tool's body. Exact for a ball (radius r + s about the same centre)
// and a taper's ball and cone (each offset by s, the cone's angle kept); where the offset
// body is rounded (a flat end's rim, a cone's rim at the shank) the enlarged tool is square
// and holds the rounding, so it leaves at least `stock` there too.
struct EnlargedTool {
    Tool tool;
    double drop = 0;
};
EnlargedTool EnlargeTool(const Tool& tool, double stock);

// One stretch fed without a break: plunge to the first point, feed through, retract from
// the last.
struct RoughingRun {
    int level = 0;  // 1 .. levels
    std::vector<PathPoint> points;
};

struct Roughing {
    int levels = 0;  // levels that cut something
    std::vector<RoughingRun> runs;
};

// The roughing surface: the pattern (the roughing stepover) followed by the enlarged tool,
// its heights raised by the drop, as one continuous polyline.
std::vector<PathPoint> RoughingSurfacePath(
    const ReliefSurface& surface, const ToolpathSettings& settings, unsigned threads = 0,
    const std::function<void(std::size_t, std::size_t)>& progress = {});

// The levels cut from the roughing surface path, in order from the work surface inwards.
Roughing RoughingLevels(const std::vector<PathPoint>& surfacePath, const ToolpathSettings& settings,
                        const WrapParameters& parameters);

// Minutes of the roughing by the same rules as the finishing estimate: each run's plunge at
// half feed, its feed moves, its retract and the rapids between runs at the clearance plane.
MachiningTime EstimateRoughingTime(const Roughing& roughing, const ToolpathSettings& settings,
                                   const WrapParameters& parameters, const Machine& machine = {});

}  // namespace vantorel
