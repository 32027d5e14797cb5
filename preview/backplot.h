#pragma once

// What the backplot shows of a tool: the finishing program the NC run would write for it, as
// moves, and that program run through the simulator against the relief.

#include <functional>
#include <optional>
#include <string>

#include "core/depth_grid.h"
#include "core/toolpath.h"
#include "core/toolpath_settings.h"
#include "sim/simulation.h"
#include "toolpath/relief_surface.h"

namespace vantorel {

// Asked now and then during long work; true stops it with RunCancelled.
using CancelCheck = std::function<bool()>;

// The finishing program for `settings`, the NC writer's passes and opening and closing, or
// nothing and the reason in `problem` when the job does not fit the tool.
std::optional<Program> FinishingProgramFor(const DepthGrid& grid, const WrapParameters& parameters,
                                           const ToolpathSettings& settings, std::string* problem,
                                           const CancelCheck& cancelled = {});
// The same over any surface: a picture's, or a model's (its job's parameters).
std::optional<Program> FinishingProgramFor(const ReliefSurface& surface,
                                           const WrapParameters& parameters,
                                           const ToolpathSettings& settings, std::string* problem,
                                           const CancelCheck& cancelled = {});

// The program simulated against the relief, in cells coarse enough that there are at most
// `maxCells` of them, so the preview's simulation stays quick.
SimulationResult SimulateForPreview(const Program& program, const DepthGrid& grid,
                                    const WrapParameters& parameters,
                                    const ToolpathSettings& settings,
                                    std::size_t maxCells = 1500000);
// The same against a model (its index and its job's parameters).
SimulationResult SimulateModelForPreview(const Program& program, const MeshIndex& index,
                                         const WrapParameters& parameters,
                                         const ToolpathSettings& settings,
                                         std::size_t maxCells = 1500000);

}  // namespace vantorel
