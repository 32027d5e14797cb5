#include "preview/soft_renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantorel {
namespace {

struct ScreenPoint {
    float x, y, z;  // pixels from the top left; depth -1 .. 1
    bool visible;   // in front of the eye
};

std::uint32_t Pack(const Vec3& c) {
    auto channel = [](float v) {
        return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    return 0xFF000000u | channel(c[0]) << 16 | channel(c[1]) << 8 | channel(c[2]);
}

class Raster {
  public:
    Raster(int width, int height)
        : width_(width),
          height_(height),
          colour_(static_cast<std::size_t>(width) * height, Pack(kBackground)),
          depth_(static_cast<std::size_t>(width) * height, std::numeric_limits<float>::max()) {}

    ScreenPoint Project(const Matrix4& m, const Vec3& p) const {
        const std::array<float, 4> c = Transform(m, p);
        if (c[3] <= 1e-6f) return {0, 0, 0, false};
        return {(c[0] / c[3] + 1) * 0.5f * width_, (1 - c[1] / c[3]) * 0.5f * height_, c[2] / c[3],
                c[2] / c[3] >= -1 && c[2] / c[3] <= 1};
    }

    // Corners with their lit colours; the colour and depth interpolated across, pixel
    // centres inside the triangle (top-left edges) filled.
    void Triangle(const ScreenPoint (&p)[3], const Vec3 (&c)[3]) {
        const float area =
            (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        if (std::abs(area) < 1e-12f) return;
        const int x0 =
            std::max(0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
        const int x1 =
            std::min(width_ - 1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
        const int y0 =
            std::max(0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
        const int y1 =
            std::min(height_ - 1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const float px = x + 0.5f, py = y + 0.5f;
                float w[3];
                for (int k = 0; k < 3; ++k) {
                    const ScreenPoint& a = p[(k + 1) % 3];
                    const ScreenPoint& b = p[(k + 2) % 3];
                    w[k] = ((b.x - a.x) * (py - a.y) - (px - a.x) * (b.y - a.y)) / area;
                }
                if (w[0] < 0 || w[1] < 0 || w[2] < 0) continue;
                const float z = w[0] * p[0].z + w[1] * p[1].z + w[2] * p[2].z;
                Plot(x, y, z,
                     {w[0] * c[0][0] + w[1] * c[1][0] + w[2] * c[2][0],
                      w[0] * c[0][1] + w[1] * c[1][1] + w[2] * c[2][1],
                      w[0] * c[0][2] + w[1] * c[1][2] + w[2] * c[2][2]});
            }
    }

    // A line a pixel and a half wide, drawn a little in front so that it is not lost in
    // the surface it lies on.
    void Line(const ScreenPoint& a, const ScreenPoint& b, const Vec3& colour) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        const int steps =
            std::max(1, static_cast<int>(std::ceil(std::max(std::abs(dx), std::abs(dy)))));
        for (int s = 0; s <= steps; ++s) {
            const float t = static_cast<float>(s) / steps;
            const float x = a.x + dx * t, y = a.y + dy * t, z = a.z + (b.z - a.z) * t - 2e-4f;
            Plot(static_cast<int>(x), static_cast<int>(y), z, colour);
            Plot(static_cast<int>(x + 0.5f), static_cast<int>(y + 0.5f), z, colour);
        }
    }

    std::vector<std::uint32_t> Take() { return std::move(colour_); }

  private:
    void Plot(int x, int y, float z, const Vec3& colour) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        const std::size_t k = static_cast<std::size_t>(y) * width_ + x;
        if (!(z < depth_[k])) return;
        depth_[k] = z;
        colour_[k] = Pack(colour);
    }

    int width_;
    int height_;
    std::vector<std::uint32_t> colour_;
    std::vector<float> depth_;
};

}  // namespace

float Lighting(const Vec3& position, const Vec3& normal, const Vec3& eye) {
    Vec3 toEye{eye[0] - position[0], eye[1] - position[1], eye[2] - position[2]};
    const float length = std::sqrt(toEye[0] * toEye[0] + toEye[1] * toEye[1] + toEye[2] * toEye[2]);
    if (length <= 0) return kAmbient + kDiffuse;
    const float cosine =
        (toEye[0] * normal[0] + toEye[1] * normal[1] + toEye[2] * normal[2]) / length;
    return kAmbient + kDiffuse * std::min(1.0f, std::abs(cosine));
}

std::vector<std::uint32_t> RenderScene(const Scene& scene, const OrbitCamera& camera, int width,
                                       int height) {
    Raster raster(width, height);
    const Matrix4 m = camera.ViewProjection(width, height);
    const Vec3 eye = camera.Eye();
    std::vector<ScreenPoint> points(scene.vertices.size());
    std::vector<Vec3> lit(scene.vertices.size());
    for (std::size_t k = 0; k < scene.vertices.size(); ++k) {
        const SceneVertex& v = scene.vertices[k];
        points[k] = raster.Project(m, v.position);
        const float light = Lighting(v.position, v.normal, eye);
        lit[k] = {v.colour[0] * light, v.colour[1] * light, v.colour[2] * light};
    }
    for (std::size_t t = 0; t + 2 < scene.triangles.size(); t += 3) {
        const std::uint32_t a = scene.triangles[t], b = scene.triangles[t + 1],
                            c = scene.triangles[t + 2];
        if (!points[a].visible || !points[b].visible || !points[c].visible) continue;
        raster.Triangle({points[a], points[b], points[c]}, {lit[a], lit[b], lit[c]});
    }
    for (const SceneLine& line : scene.lines) {
        const ScreenPoint a = raster.Project(m, line.from), b = raster.Project(m, line.to);
        if (a.visible && b.visible) raster.Line(a, b, line.colour);
    }
    return raster.Take();
}

}  // namespace vantorel
