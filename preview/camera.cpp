#include "preview/camera.h"

#include <algorithm>
#include <cmath>

namespace vantorel {
namespace {

constexpr float kPiF = 3.14159265358979f;

Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Unit(const Vec3& v) {
    const float length = std::sqrt(Dot(v, v));
    return length > 0 ? Vec3{v[0] / length, v[1] / length, v[2] / length} : v;
}

// From the target towards the eye.
Vec3 Backward(const OrbitView& v) {
    return {std::cos(v.pitch) * std::sin(v.yaw), -std::cos(v.pitch) * std::cos(v.yaw),
            std::sin(v.pitch)};
}

float HalfFieldTangent() { return std::tan(OrbitCamera::kFieldOfViewDegrees * kPiF / 360); }

}  // namespace

Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
    Matrix4 m{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            m[c * 4 + r] = sum;
        }
    return m;
}

std::array<float, 4> Transform(const Matrix4& a, const Vec3& p) {
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r)
        out[r] = a[r] * p[0] + a[4 + r] * p[1] + a[8 + r] * p[2] + a[12 + r];
    return out;
}

void OrbitCamera::Fit(const Bounds& bounds, float aspect) {
    sceneRadius_ = bounds.empty ? 1 : std::max(bounds.Radius(), 1e-3f);
    view_ = OrbitView{};
    view_.target = bounds.empty ? Vec3{0, 0, 0} : bounds.Centre();
    // The nearest eye that has every corner of the box inside both halves of the field.
    const Vec3 back = Backward(view_);
    const Vec3 right = Unit(Cross(Vec3{0, 0, 1}, back));
    const Vec3 up = Cross(back, right);
    const float vertical = HalfFieldTangent() / std::min(1.0f, aspect);
    const float horizontal = vertical * aspect;
    float distance = 0;
    for (int k = 0; k < 8; ++k) {
        const Vec3 corner{(k & 1 ? bounds.high : bounds.low)[0],
                          (k & 2 ? bounds.high : bounds.low)[1],
                          (k & 4 ? bounds.high : bounds.low)[2]};
        const Vec3 offset{corner[0] - view_.target[0], corner[1] - view_.target[1],
                          corner[2] - view_.target[2]};
        distance = std::max(
            distance, Dot(offset, back) + std::max(std::abs(Dot(offset, up)) / vertical,
                                                   std::abs(Dot(offset, right)) / horizontal));
    }
    view_.distance = std::max(distance, sceneRadius_) * 1.08f;
    home_ = view_;
}

void OrbitCamera::Rotate(float dx, float dy) {
    view_.yaw -= dx * 0.01f;
    view_.pitch = std::clamp(view_.pitch + dy * 0.01f, -1.55f, 1.55f);
}

void OrbitCamera::Pan(float dx, float dy, int viewHeight) {
    const float perPixel = 2 * view_.distance * HalfFieldTangent() / std::max(1, viewHeight);
    const Vec3 back = Backward(view_);
    const Vec3 right = Unit(Cross(Vec3{0, 0, 1}, back));
    const Vec3 up = Cross(back, right);
    for (int k = 0; k < 3; ++k) view_.target[k] += (-dx * right[k] + dy * up[k]) * perPixel;
}

void OrbitCamera::Zoom(float steps) {
    view_.distance = std::clamp(view_.distance * std::pow(0.85f, steps), sceneRadius_ * 0.05f,
                                sceneRadius_ * 50);
}

Vec3 OrbitCamera::Eye() const {
    const Vec3 back = Backward(view_);
    return {view_.target[0] + back[0] * view_.distance, view_.target[1] + back[1] * view_.distance,
            view_.target[2] + back[2] * view_.distance};
}

Matrix4 OrbitCamera::ViewMatrix() const {
    const Vec3 eye = Eye();
    const Vec3 back = Backward(view_);
    const Vec3 right = Unit(Cross(Vec3{0, 0, 1}, back));
    const Vec3 up = Cross(back, right);
    return {right[0], up[0], back[0], 0, right[1],         up[1],         back[1],         0,
            right[2], up[2], back[2], 0, -Dot(right, eye), -Dot(up, eye), -Dot(back, eye), 1};
}

Matrix4 OrbitCamera::ProjectionMatrix(float aspect) const {
    // A tall view keeps the scene's width in its field, so a fitted scene stays whole.
    const float tangent = HalfFieldTangent() / std::min(1.0f, aspect);
    const float nearPlane = std::max(view_.distance - 2 * sceneRadius_, view_.distance * 0.01f);
    const float farPlane = view_.distance + 2 * sceneRadius_;
    const float f = 1 / tangent;
    Matrix4 m{};
    m[0] = f / aspect;
    m[5] = f;
    m[10] = (farPlane + nearPlane) / (nearPlane - farPlane);
    m[11] = -1;
    m[14] = 2 * farPlane * nearPlane / (nearPlane - farPlane);
    return m;
}

Matrix4 OrbitCamera::ViewProjection(int width, int height) const {
    const float aspect =
        static_cast<float>(std::max(1, width)) / static_cast<float>(std::max(1, height));
    return Multiply(ProjectionMatrix(aspect), ViewMatrix());
}

}  // namespace vantorel
