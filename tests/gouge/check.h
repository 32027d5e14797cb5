#pragma once

// The gouge check of a whole program: every move walked in poses no more than `poseStep`
// apart in the motion of any target point relative to the tool (X, Z, and A's arc at the
// largest radius), each pose's penetration exact (its deepest contact over the target's
// pieces, cross-checked against the samples), then each local peak between walked poses
// searched for its top by golden section.
//
// What it proves, and how closely: every penetration it reports is real, a point of the
// target inside the body at a pose on the program's moves (never an over-estimate). At a
// walked pose it is exact to about 1e-9 mm. Between walked poses it can miss a peak that
// rises and falls within one step without showing in either neighbour: by at most what the
// penetration can change over `poseStep` of motion, (1 + s) * poseStep / 2 where s is the
// profile's slope at the contact (1 for a flat end, 1.73 for a 60-degree V), plus the move's
// own Z slope; the ball's equator and the shank's side, where s has no bound, are resolved
// to poseStep sideways instead. Moves whose tip stays over 1 mm above every target point
// cannot gouge and are not walked.

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/gouge/program_moves.h"
#include "tests/gouge/target.h"
#include "tests/gouge/tool_body.h"

namespace vantorel::gouge {

struct CheckSettings {
    double poseStep = 0.005;  // mm
};

struct Deepest {
    double depth = -std::numeric_limits<double>::infinity();  // mm along the tool's axis
    Pose pose;
    Vec point;
    Surface surface = Surface::Relief;
    int line = 0;
};

struct CheckResult {
    Deepest deepest;
    std::array<Deepest, 2> bySurface;  // into the relief, into the stock
    std::int64_t poses = 0;
    std::int64_t peaksSearched = 0;
    std::int64_t movesAbove = 0;  // not walked: the tip over 1 mm above every target point
    int movesNotChecked = 0;      // made before X, Z and A were all set
    std::int64_t samplesTested = 0;
    std::int64_t samplesAboveExact = 0;
    double mostAboveExact = 0;

    bool Gouges(double tolerance) const { return deepest.depth > tolerance; }
};

CheckResult CheckProgram(const Target& target, const std::vector<ToolBody>& tools,
                         const ProgramMoves& program, const CheckSettings& settings);

// The X range the program's poses cover, for how far the stock beyond the picture must be
// sampled.
void SampleStockFor(const ProgramMoves& program, const std::vector<ToolBody>& tools,
                    const ReliefGrid& grid, SamplingSteps& steps);

}  // namespace vantorel::gouge
