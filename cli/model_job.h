#pragma once

// The command line's job for a 3D model: read it, place it on the rotary axis, report its
// placement and undercuts, then write what was asked (the NC program, the unwrapped depth
// map, the preview, the simulation).

#include <array>
#include <string>

#include "cli/command_line.h"
#include "core/machine.h"
#include "core/toolpath_settings.h"

namespace vantorel {

// `texts` are the field texts as the picture's job reads them; the exit status.
int RunModelJob(const CommandLine& line, std::array<std::string, 12> texts,
                const ToolpathSettings* toolpath, const Machine& machine);

}  // namespace vantorel
