#pragma once

// The cusp two neighbouring passes leave standing between them, and the stepover that keeps
// it to a given height. Rows lie round the work, each tool pointing at the rotary axis, so
// the cusp between two rows is measured on the cylinder: a row's arc stepover is an angle,
// and the same angle leaves a higher cusp the further from the axis the surface lies
// (against a flat, by about 1 + tool radius / surface radius). Rings and the helix step
// along X, on a straight line of the cylinder.

#include "core/tool.h"
#include "core/toolpath_settings.h"

namespace vantorel {

// The cusp's height above the surface between two passes `spacing` apart: round the axis
// (`around`: the arc between the tools' tips at `radius`) or along it. Infinite when the
// bodies do not meet over it (the spacing wider than the tool).
double CuspHeight(const Tool& tool, double spacing, double radius, bool around);

// The largest stepover, at most the tool's diameter, that leaves cusps no higher than `cusp`
// on a surface at `radius` (the work surface: no part of the relief lies further out, where
// the rows' cusps are highest): arc length at `radius` for rows, along X for rings and the
// helix. 0.0001 mm steps, rounded down.
double StepoverForScallop(const Tool& tool, double cusp, Pattern pattern, double radius);

}  // namespace vantorel
