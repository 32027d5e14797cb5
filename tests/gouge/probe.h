#pragma once

// The tool's body at one pose against the target: the highest the tool's tip would have to
// be for the body to clear every target point within its reach. A point p at lateral
// distance d <= R from the tool's axis and height h along it asks for the tip at
// h - Profile(d); the pose's penetration is the highest such ask minus the pose's Z.

#include <array>
#include <cstdint>
#include <limits>

#include "tests/gouge/target.h"
#include "tests/gouge/tool_body.h"

namespace vantorel::gouge {

// The machine's position: X and Z in mm (Z: the tip's distance from the rotary axis), A in
// degrees; the tool's axis lies on the ray at angle A, pointing at the rotary axis.
struct Pose {
    double x = 0;
    double z = 0;
    double a = 0;
};

struct Contact {
    double height = -std::numeric_limits<double>::infinity();  // the tip height it asks for
    Vec point;
    Surface surface = Surface::Relief;
};

// The highest contact on each kind of surface.
struct Contacts {
    std::array<Contact, 2> bySurface;  // Surface::Relief, Surface::Stock
    const Contact& Highest() const {
        return bySurface[0].height >= bySurface[1].height ? bySurface[0] : bySurface[1];
    }
};

struct ProbeCounts {
    std::int64_t poses = 0;
    std::int64_t samplesTested = 0;
    // Poses where a sample asked for more than the exact pieces (by over 1e-7 mm): a fault
    // of this check, never of the program.
    std::int64_t samplesAboveExact = 0;
    double mostAboveExact = 0;
};

class Probe {
  public:
    Probe(const Target& target, const ToolBody& tool) : target_(target), tool_(tool) {}

    // The exact pieces' peaks, checked against every sample that might lie higher.
    Contacts Highest(const Pose& pose);
    Contacts FromPieces(const Pose& pose) const;
    // The highest sample asking for more than `above`, or none (height -inf).
    Contact FromSamples(const Pose& pose, double above);

    const ToolBody& Tool() const { return tool_; }
    const ProbeCounts& Counts() const { return counts_; }

  private:
    const Target& target_;
    const ToolBody& tool_;
    ProbeCounts counts_;
};

}  // namespace vantorel::gouge
