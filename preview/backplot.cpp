#include "preview/backplot.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/run_error.h"
#include "toolpath/finishing_path.h"
#include "toolpath/finishing_program.h"
#include "writers/gcode_text.h"

namespace vantorel {

std::optional<Program> FinishingProgramFor(const DepthGrid& grid, const WrapParameters& fields,
                                           const ToolpathSettings& settings, std::string* problem,
                                           const CancelCheck& cancelled) {
    const ReliefSurface surface(grid, fields, settings.border);
    return FinishingProgramFor(surface, fields, settings, problem, cancelled);
}

std::optional<Program> FinishingProgramFor(const ReliefSurface& surface,
                                           const WrapParameters& fields,
                                           const ToolpathSettings& settings, std::string* problem,
                                           const CancelCheck& cancelled) {
    // The clearance a compensated program is written with: raised, as Create NC raises it, to
    // 1 mm above the stock.
    WrapParameters p = fields;
    p.Clearance = std::max(p.Clearance, p.WorkSurface + kLeastClearance);
    if (auto refused = CheckToolpathJob(settings, p)) {
        *problem = *refused;
        return std::nullopt;
    }
    // A model's points on the work surface may lie a rounding's hair beyond it.
    if (!(p.Clearance >= surface.MaxRadius() - (surface.Model() ? 1e-6 : 0))) {
        *problem = surface.Model()
                       ? "The clearance plane must lie above the model's farthest point"
                       : "The clearance plane must lie above the highest point of the relief";
        return std::nullopt;
    }
    const FinishingPath path(surface, settings);
    const std::vector<std::vector<PathPoint>> passes =
        ComputePasses(path, 0, [&cancelled](std::size_t, std::size_t) {
            if (cancelled && cancelled()) throw RunCancelled();
        });
    if (passes.empty() || passes.front().empty()) {
        *problem = "The tool finds no passes over this relief";
        return std::nullopt;
    }
    Program program =
        FinishingOpening(p, settings, passes.front().front(), EstimateTime(passes, settings, p));
    PathPoint before = passes.front().front();
    for (std::size_t k = 0; k < passes.size(); ++k) {
        // Pass 0's first position is the plunge, already in the opening.
        const std::span<const PathPoint> pass = std::span(passes[k]).subspan(k == 0 ? 1 : 0);
        AppendFinishingMoves(pass, before, p, settings, program);
        if (!passes[k].empty()) before = passes[k].back();
    }
    const Program closing = FinishingClosing(p, settings, before.a);
    program.insert(program.end(), closing.begin(), closing.end());
    return program;
}

namespace {

// The program's text and the options of a preview's simulation: cells over X (the job and a
// tool's width each side) and the whole turn, at most `maxCells` of them.
SimulationOptions PreviewOptions(const WrapParameters& p, const ToolpathSettings& settings,
                                 std::size_t maxCells) {
    SimulationOptions options;
    options.tolerance = settings.tolerance;
    options.rapidRate = settings.rapidRate;
    options.border = settings.border;
    const double area = (p.ImageLength + 2 * settings.tool.diameter) * 2 * kPi * p.WorkSurface;
    options.resolution =
        std::max(DefaultResolution(p), std::sqrt(area / static_cast<double>(maxCells)));
    return options;
}

std::string ProgramText(const Program& program) {
    GcodeText text;
    TextBuffer buffer;
    text.Append(buffer, program);
    return std::string(buffer.View());
}

}  // namespace

SimulationResult SimulateModelForPreview(const Program& program, const MeshIndex& index,
                                         const WrapParameters& p, const ToolpathSettings& settings,
                                         std::size_t maxCells) {
    std::istringstream in{ProgramText(program)};
    const SimulationStage stage{&in, settings.tool};
    return SimulateModel(std::span(&stage, 1), index, p, PreviewOptions(p, settings, maxCells));
}

SimulationResult SimulateForPreview(const Program& program, const DepthGrid& grid,
                                    const WrapParameters& p, const ToolpathSettings& settings,
                                    std::size_t maxCells) {
    std::istringstream in{ProgramText(program)};
    return Simulate(in, settings.tool, grid, p, PreviewOptions(p, settings, maxCells));
}

}  // namespace vantorel
