#include "preview/backplot.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/run_error.h"
#include "job/job_builder.h"
#include "toolpath/job_program.h"
#include "writers/gcode_text.h"

namespace vantorel {

std::optional<Job> JobFor(const DepthGrid& grid, const WrapParameters& p,
                          const ToolpathSettings& typed, std::string* problem,
                          const CancelCheck& cancelled, const Machine& machine) {
    if (auto refused = CheckToolpathJob(typed, p)) {
        *problem = *refused;
        return std::nullopt;
    }
    const ToolpathSettings settings = WithStepovers(typed, p);
    const ReliefSurface surface(grid, p, settings.border);
    if (!(p.Clearance >= surface.MaxRadius())) {
        *problem = "The clearance plane must lie above the highest point of the relief";
        return std::nullopt;
    }
    try {
        Job job = BuildJob(surface, settings, p, machine, kToolpathOptions,
                           [&cancelled](std::size_t, std::size_t) {
                               if (cancelled && cancelled()) throw RunCancelled();
                           });
        for (const Operation& op : job.operations)
            if (op.moves.empty()) {
                *problem = "The tool finds no passes over this relief";
                return std::nullopt;
            }
        return job;
    } catch (const JobRefused& refused) {
        *problem = refused.what();
        return std::nullopt;
    }
}

SimulationResult SimulateForPreview(const Job& job, const DepthGrid& grid,
                                    const WrapParameters& p, const ToolpathSettings& settings,
                                    std::size_t maxCells) {
    GcodeText text;
    TextBuffer buffer;
    text.Append(buffer, JobProgram(job, p, settings));
    std::istringstream in{std::string(buffer.View())};
    SimulationOptions options;
    options.tolerance = settings.tolerance;
    options.rapidRate = settings.rapidRate;
    options.border = settings.border;
    double widest = 0;
    SimulationStage stage{&in, job.operations.front().tool};
    for (const Operation& op : job.operations) {
        widest = std::max(widest, op.tool.diameter);
        if (settings.ChangesTools()) stage.tools.push_back({op.toolNumber, op.tool});
    }
    // Cells over X (the picture and a tool's width each side) and the whole turn.
    const double area = (p.ImageLength + 2 * widest) * 2 * kPi * p.WorkSurface;
    options.resolution =
        std::max(DefaultResolution(p), std::sqrt(area / static_cast<double>(maxCells)));
    return Simulate(std::span(&stage, 1), grid, p, options);
}

}  // namespace vantorel
