#pragma once

// The preview's scenes built from the job: the relief wrapped on its cylinder (from the
// picture and the field texts, as a run reads them), a G-code program's path over it, and
// the simulated carving coloured by its deviation from the relief. Big inputs are thinned to
// at most `maxSide` points a side so the view stays quick to turn.

#include <memory>
#include <optional>
#include <string>

#include "core/depth_grid.h"
#include "core/run_host.h"
#include "core/toolpath.h"
#include "core/wrap_parameters.h"
#include "preview/scene.h"
#include "sim/simulation.h"
#include "toolpath/job.h"

namespace vantorel {

inline constexpr int kPreviewSide = 400;

// The job's wrapping as a run reads it from the host's fields, with its steps; nothing, and
// why in `problem`, when there is no relief to show.
std::optional<WrapParameters> PreviewParameters(const RunHost& host, std::string* problem);

// The picture's depths on the closed grid; an all-black picture is the uncut surface.
std::unique_ptr<DepthGrid> PreviewGrid(const Picture& picture, const WrapParameters& parameters);

// The relief and the two end faces, shaded in the stock's colour, darker where deeper.
Scene ReliefScene(const DepthGrid& grid, const WrapParameters& parameters,
                  int maxSide = kPreviewSide);

// Feed moves and rapids in their own colours, as the controller moves: A turning while X and
// Z move straight, so a move that turns is drawn as an arc round the axis. At most
// `maxSegments` lines: a long program keeps every k-th position of a run of feeds.
inline constexpr Vec3 kFeedColour{1.0f, 0.78f, 0.15f};
inline constexpr Vec3 kRapidColour{0.35f, 0.85f, 1.0f};
void AddProgramLines(Scene& scene, const Program& program, const WrapParameters& parameters,
                     std::size_t maxSegments = 400000);

// A job's operations, each in its own colour (OperationColour): its cuts in full, the links
// it feeds dimmer, the rapids in the rapid colour. So that the relief stays in view between
// them, only every k-th of an operation's passes is drawn (at most `maxPasses` of them), and
// the cuts along each at most `maxSegments` lines in all.
Vec3 OperationColour(const Operation& operation);
// The colours in words: "roughing orange, finishing yellow".
std::string JobColours(const Job& job);
void AddJobLines(Scene& scene, const Job& job, const WrapParameters& parameters,
                 std::size_t maxPasses = 100, std::size_t maxSegments = 300000);

// The carved stock of a simulation, coloured by deviation: red a gouge, green within the
// tolerance, blue material left.
Scene DeviationScene(const SimulationResult& result, int maxSide = kPreviewSide);

}  // namespace vantorel
