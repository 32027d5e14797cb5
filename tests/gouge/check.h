#pragma once

// The gouge check of a whole program: every move walked in poses no more than `poseStep`
// apart in the motion of any target point relative to the tool (X, Z, and A's arc at the
// largest radius), each pose's penetration exact (its deepest contact over the target's
// pieces, cross-checked against the samples), then each local peak between walked poses
// searched for its top by golden section.
//
// What it proves, and how closely: every penetration it reports is real, a point of the
// target inside the body at a pose on the program's moves (never an over-estimate). At a
// walked pose it is exact to about 1e-9 mm. Between walked poses a target point's
// penetration changes by at most (1 + s) per mm of motion, s the profile's slope at the
// contact; a peak that shows in its walked neighbours is searched to its top, and one that
// rises and falls between two of them unseen is missed by at most (1 + s) * poseStep / 2
// (0.0025 mm for a flat end, 0.007 for a 60-degree V, at the default step). At a ball's
// equator or the shank's side s has no bound: there the walk resolves poseStep sideways.
// Moves whose tip stays over 1 mm above every target point cannot gouge and are not walked.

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
