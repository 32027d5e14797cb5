#include "preview/model_scene.h"

#include <algorithm>
#include <cmath>

#include "core/model_envelope.h"
#include "core/wrap_parameters.h"

namespace vantorel {
namespace {

constexpr Vec3 kStock{0.80f, 0.74f, 0.62f};
constexpr Vec3 kDeep{0.48f, 0.38f, 0.26f};

Vec3 Shade(double radius, double workSurface) {
    const float t =
        workSurface > 0 ? static_cast<float>(std::clamp(1 - radius / workSurface, 0.0, 1.0)) : 0;
    return {kStock[0] + (kDeep[0] - kStock[0]) * t, kStock[1] + (kDeep[1] - kStock[1]) * t,
            kStock[2] + (kDeep[2] - kStock[2]) * t};
}

Vec3 ToVec(const MeshPoint& p) {
    return {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)};
}

}  // namespace

Scene ModelScene(const MeshIndex& index, double workSurface, std::size_t maxTriangles) {
    Scene scene;
    const Mesh& mesh = index.Model();
    if (mesh.triangles.size() <= maxTriangles) {
        // Each triangle flat, its own three corners: a model's edges stay sharp.
        scene.vertices.reserve(mesh.triangles.size() * 3);
        for (const auto& t : mesh.triangles) {
            const MeshPoint &a = mesh.points[t[0]], &b = mesh.points[t[1]], &c = mesh.points[t[2]];
            const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
            const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
            double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (length > 0) nx /= length, ny /= length, nz /= length;
            const Vec3 normal{static_cast<float>(nx), static_cast<float>(ny),
                              static_cast<float>(nz)};
            const auto first = static_cast<std::uint32_t>(scene.vertices.size());
            for (const MeshPoint* p : {&a, &b, &c})
                scene.vertices.push_back(
                    {ToVec(*p), normal, Shade(std::hypot(p->y, p->z), workSurface)});
            scene.triangles.insert(scene.triangles.end(), {first, first + 1, first + 2});
        }
        // While the view turns, every k-th triangle.
        const std::size_t stride = std::max<std::size_t>(1, mesh.triangles.size() / 40000);
        for (std::size_t t = 0; t < mesh.triangles.size(); t += stride)
            for (std::uint32_t k = 0; k < 3; ++k)
                scene.coarseTriangles.push_back(static_cast<std::uint32_t>(3 * t) + k);
        return scene;
    }
    // The envelope on a grid of 400 x 400 rays.
    const int columns = 400, rows = 400;
    const double dx = (index.RightX() - index.LeftX()) / (columns - 1);
    const Envelope envelope = EnvelopeOn(index, index.LeftX(), dx, columns, rows);
    auto at = [&](int i, int j) { return static_cast<std::uint32_t>((j % rows) * columns + i); };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            const double r = envelope.radius[envelope.At(i, j)], a = envelope.Angle(j);
            scene.vertices.push_back(
                {{static_cast<float>(envelope.X(i)), static_cast<float>(r * std::cos(a)),
                  static_cast<float>(r * std::sin(a))},
                 {0, 0, 0},
                 Shade(r, workSurface)});
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i + 1 < columns; ++i)
            scene.triangles.insert(scene.triangles.end(),
                                   {at(i, j), at(i + 1, j + 1), at(i + 1, j), at(i, j),
                                    at(i, j + 1), at(i + 1, j + 1)});
    // Each vertex's normal from its triangles, weighted by their areas.
    for (std::size_t t = 0; t + 2 < scene.triangles.size(); t += 3) {
        SceneVertex& a = scene.vertices[scene.triangles[t]];
        SceneVertex& b = scene.vertices[scene.triangles[t + 1]];
        SceneVertex& c = scene.vertices[scene.triangles[t + 2]];
        const Vec3 u{b.position[0] - a.position[0], b.position[1] - a.position[1],
                     b.position[2] - a.position[2]};
        const Vec3 w{c.position[0] - a.position[0], c.position[1] - a.position[1],
                     c.position[2] - a.position[2]};
        const Vec3 n{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                     u[0] * w[1] - u[1] * w[0]};
        for (SceneVertex* v : {&a, &b, &c})
            for (int k = 0; k < 3; ++k) v->normal[k] += n[k];
    }
    for (SceneVertex& v : scene.vertices) {
        const float length = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] +
                                       v.normal[2] * v.normal[2]);
        if (length > 0)
            for (float& n : v.normal) n /= length;
    }
    return scene;
}

}  // namespace vantorel
