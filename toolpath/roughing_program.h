#pragma once

// The whole job as G-code programs, as data: roughing with one tool, a tool change (M6, or
// an M0 pause for a change by hand), finishing with the other; in one program, or the
// roughing and the finishing each in a program of its own that runs on its own.

#include "core/toolpath.h"
#include "core/toolpath_settings.h"
#include "core/wrap_parameters.h"
#include "toolpath/finishing_path.h"
#include "toolpath/roughing_path.h"

namespace vantorel {

enum class JobPart {
    Whole,      // roughing, the tool change, finishing
    Roughing,   // the roughing program of a split job
    Finishing,  // the finishing program of a split job
};

// The comments (each stage's tool and settings, the estimated time of each stage the
// program holds and their total), the modes, the change to the first tool and the retract.
Program JobOpening(const WrapParameters& parameters, const ToolpathSettings& settings, JobPart part,
                   int levels, const MachiningTime& roughingTime,
                   const MachiningTime& finishingTime);

// Each run: the rapid over its start at the clearance plane, the plunge at half feed, its
// moves, the retract; a comment where a level begins. In inverse time G93 stands before the
// first run and G94 after the last.
void AppendRoughingRuns(const Roughing& roughing, const WrapParameters& parameters,
                        const ToolpathSettings& settings, Program& out);

// The change to the finishing tool, the tool at the clearance plane; the rotary brought
// within half a turn of the finishing's `first` position first.
void AppendFinishingToolChange(const Roughing& roughing, const ToolpathSettings& settings,
                               const PathPoint& first, Program& out);

}  // namespace vantorel
