#pragma once

// --preview: the window's 3D view drawn to a PNG without a display. The scene, the camera
// and the lighting are the window's; the pixels come from the display-free rasteriser, since
// Qt's offscreen platform has OpenGL only through an X display's GLX.

#include <optional>
#include <string>

#include "cli/command_line.h"
#include "core/run_host.h"

namespace vantorel {

struct PreviewSize {
    int width = 1200;
    int height = 800;
};

// "WxH", each 16 .. 8000 pixels; nothing for any other text.
std::optional<PreviewSize> ParsePreviewSize(const std::string& text);

// Why the preview cannot be drawn, checked before anything is written; nothing when it can.
std::optional<std::string> CheckPreview(const CommandLine& line);

// Draws the job of `host` (and the finishing toolpath of `toolpath`, when given) to the file
// the command line names. The exit status.
int WritePreview(const CommandLine& line, const RunHost& host, const ToolpathSettings* toolpath);

}  // namespace vantorel
