#pragma once

// What the backplot shows of a tool: the job the NC run would write for it, operation by
// operation, and its program run through the simulator against the relief.

#include <functional>
#include <optional>
#include <string>

#include "core/depth_grid.h"
#include "core/machine.h"
#include "core/toolpath.h"
#include "core/toolpath_settings.h"
#include "sim/simulation.h"
#include "toolpath/job.h"
#include "toolpath/relief_surface.h"

namespace vantorel {

// Asked now and then during long work; true stops it with RunCancelled.
using CancelCheck = std::function<bool()>;

// The job for `settings` as the NC writer works it out (the clearance raised, as Create NC
// raises it, to 1 mm above the stock), or nothing and the reason in `problem` when it does
// not fit the tool: over a picture's relief, or over any surface (a model's with its job's
// parameters).
std::optional<Job> JobFor(const DepthGrid& grid, const WrapParameters& parameters,
                          const ToolpathSettings& settings, std::string* problem,
                          const CancelCheck& cancelled = {}, const Machine& machine = {});
std::optional<Job> JobFor(const ReliefSurface& surface, const WrapParameters& parameters,
                          const ToolpathSettings& settings, std::string* problem,
                          const CancelCheck& cancelled = {}, const Machine& machine = {});
// The job's whole program, as the NC writer writes it.
std::optional<Program> FinishingProgramFor(const DepthGrid& grid, const WrapParameters& parameters,
                                           const ToolpathSettings& settings, std::string* problem,
                                           const CancelCheck& cancelled = {});
std::optional<Program> FinishingProgramFor(const ReliefSurface& surface,
                                           const WrapParameters& parameters,
                                           const ToolpathSettings& settings, std::string* problem,
                                           const CancelCheck& cancelled = {});

// The job's program simulated against the relief, each operation with its tool, in cells
// coarse enough that there are at most `maxCells` of them, so the preview's simulation stays
// quick.
SimulationResult SimulateForPreview(const Job& job, const DepthGrid& grid,
                                    const WrapParameters& parameters,
                                    const ToolpathSettings& settings,
                                    std::size_t maxCells = 1500000);
// The same against a model (its index and its job's parameters).
SimulationResult SimulateModelForPreview(const Job& job, const MeshIndex& index,
                                         const WrapParameters& parameters,
                                         const ToolpathSettings& settings,
                                         std::size_t maxCells = 1500000);

}  // namespace vantorel
