#pragma once

// What the 3D preview draws, as plain data: shaded triangles with a colour per corner, and
// coloured line strips over them. The window draws it with OpenGL, the command line with its
// own rasteriser; both read the same scene through the same camera.

#include <array>
#include <cstdint>
#include <vector>

namespace vantorel {

using Vec3 = std::array<float, 3>;

struct SceneVertex {
    Vec3 position;
    Vec3 normal;  // unit length; zero where no face meets
    Vec3 colour;  // 0..1
};

struct SceneLine {
    Vec3 from;
    Vec3 to;
    Vec3 colour;
};

// Smallest box round everything in a scene.
struct Bounds {
    Vec3 low{0, 0, 0};
    Vec3 high{0, 0, 0};
    bool empty = true;

    void Add(const Vec3& p);
    Vec3 Centre() const;
    float Radius() const;  // half the diagonal
};

struct Scene {
    std::vector<SceneVertex> vertices;
    std::vector<std::uint32_t> triangles;  // three vertex numbers each
    // The same surface over fewer of the same vertices, drawn while the view is turned so
    // that a software renderer keeps up with the mouse; empty: the full triangles.
    std::vector<std::uint32_t> coarseTriangles;
    std::vector<SceneLine> lines;

    Bounds Extent() const;
};

// The light the preview shades with, the same in both renderers: a lamp at the eye, so the
// face turned to the viewer is brightest whatever the view, with either side of a face lit.
inline constexpr float kAmbient = 0.22f;
inline constexpr float kDiffuse = 0.78f;
// The view's background.
inline constexpr Vec3 kBackground{0.17f, 0.19f, 0.23f};

}  // namespace vantorel
