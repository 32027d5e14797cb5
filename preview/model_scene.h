#pragma once

// The 3D view of a model on the rotary axis: its own triangles, shaded in the stock's colour,
// darker the nearer the axis; a model of more triangles than the view turns quickly is drawn
// as its outer envelope on a grid instead (what the tool carves).

#include "core/mesh_index.h"
#include "preview/scene.h"

namespace vantorel {

inline constexpr std::size_t kPreviewTriangles = 300000;

Scene ModelScene(const MeshIndex& index, double workSurface,
                 std::size_t maxTriangles = kPreviewTriangles);

}  // namespace vantorel
