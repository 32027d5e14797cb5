#pragma once

// The scene drawn without a display or OpenGL: a depth-buffered rasteriser with the same
// camera, the same lamp at the eye and the same per-corner shading as the window's view.

#include <cstdint>
#include <vector>

#include "preview/camera.h"
#include "preview/scene.h"

namespace vantorel {

// `width` x `height` pixels, row by row from the top, each 0xFFRRGGBB.
std::vector<std::uint32_t> RenderScene(const Scene& scene, const OrbitCamera& camera, int width,
                                       int height);

// The brightness the lamp at `eye` gives a surface point with unit normal `normal`, either
// side lit alike: kAmbient + kDiffuse × |cos|.
float Lighting(const Vec3& position, const Vec3& normal, const Vec3& eye);

}  // namespace vantorel
