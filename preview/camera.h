#pragma once

// The preview's camera: it turns round a target point, the rotary axis lying across the
// screen at the start. Mouse motion in pixels turns, pans and zooms it; Fit frames a box.
// Matrices are column-major 4 x 4, as OpenGL takes them.

#include <array>

#include "preview/scene.h"

namespace vantorel {

using Matrix4 = std::array<float, 16>;

Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
// a × (p, 1): the clip-space point (x, y, z, w).
std::array<float, 4> Transform(const Matrix4& a, const Vec3& p);

struct OrbitView {
    Vec3 target{0, 0, 0};
    float yaw = 0;       // radians about Z; 0 looks along +Y
    float pitch = 0.5f;  // radians above the XY plane
    float distance = 1;  // from the target to the eye
};

class OrbitCamera {
  public:
    static constexpr float kFieldOfViewDegrees = 30;

    // Looks at the box from the front and a little above, from just far enough to see it
    // whole in a view `aspect` times as wide as it is high, and makes that the view Reset
    // returns to.
    void Fit(const Bounds& bounds, float aspect = 1.5f);
    void Reset() { view_ = home_; }

    // Turns by a mouse drag of (dx, dy) pixels: across turns about the vertical, down tilts.
    void Rotate(float dx, float dy);
    // Moves the target so that the scene follows a drag of (dx, dy) pixels in a view
    // `viewHeight` pixels high.
    void Pan(float dx, float dy, int viewHeight);
    // Steps of a mouse wheel: positive brings the scene closer.
    void Zoom(float steps);

    const OrbitView& View() const { return view_; }
    Vec3 Eye() const;

    Matrix4 ViewMatrix() const;
    Matrix4 ProjectionMatrix(float aspect) const;
    // Projection × view for a view `width` x `height` pixels.
    Matrix4 ViewProjection(int width, int height) const;

  private:
    OrbitView view_;
    OrbitView home_;
    float sceneRadius_ = 1;
};

}  // namespace vantorel
