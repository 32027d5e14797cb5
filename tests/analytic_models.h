#pragma once

// Closed meshes of known shapes for the model tests, in the machine's frame (X the rotary
// axis): a box, a cylinder, a cone, a sphere, a square bar twisted along X and a torus round X
// (whose hole is an undercut: the rays from the axis cross air before they meet it).

#include <cmath>
#include <functional>

#include "core/mesh.h"
#include "core/wrap_parameters.h"

namespace vantorel::testing {

// A surface of revolution-like grid: `rings` x `around` points from point(i, j), closed round
// j; each end closed by a fan to its own centre point on the axis (none for a torus, whose
// rings close on themselves too).
inline Mesh GridSolid(int rings, int around, const std::function<MeshPoint(int, int)>& point,
                      bool closedAlong = false) {
    Mesh mesh;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < around; ++j) mesh.points.push_back(point(i, j));
    auto at = [&](int i, int j) {
        return static_cast<std::uint32_t>(((i + rings) % rings) * around + (j + around) % around);
    };
    const int bands = closedAlong ? rings : rings - 1;
    for (int i = 0; i < bands; ++i)
        for (int j = 0; j < around; ++j) {
            mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            mesh.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    if (!closedAlong) {
        for (int end : {0, rings - 1}) {
            const MeshPoint first = mesh.points[at(end, 0)];
            const auto centre = static_cast<std::uint32_t>(mesh.points.size());
            mesh.points.push_back({first.x, 0, 0});
            // Turned as the sides are, so that every edge runs both ways.
            for (int j = 0; j < around; ++j) {
                if (end == 0)
                    mesh.triangles.push_back({centre, at(end, j), at(end, j + 1)});
                else
                    mesh.triangles.push_back({centre, at(end, j + 1), at(end, j)});
            }
        }
    }
    return mesh;
}

// A box of the given sides with one corner at `low`, as a closed mesh of 12 triangles.
inline Mesh Box(MeshPoint low, MeshPoint sides) {
    Mesh mesh;
    for (int k = 0; k < 8; ++k)
        mesh.points.push_back({low.x + (k & 1 ? sides.x : 0), low.y + (k & 2 ? sides.y : 0),
                               low.z + (k & 4 ? sides.z : 0)});
    mesh.triangles = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                      {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    return mesh;
}

inline MeshPoint Round(double x, double radius, double angle) {
    return {x, radius * std::cos(angle), radius * std::sin(angle)};
}

// From X x0 to x1, the radius going from r0 to r1 (a cylinder when equal).
inline Mesh Cone(double x0, double x1, double r0, double r1, int rings = 9, int around = 48) {
    return GridSolid(rings, around, [&](int i, int j) {
        const double t = static_cast<double>(i) / (rings - 1);
        return Round(x0 + (x1 - x0) * t, r0 + (r1 - r0) * t, 2 * kPi * j / around);
    });
}

// Centred at X `centre`: rings of latitude between the poles, the poles as fans.
inline Mesh Sphere(double centre, double radius, int rings = 24, int around = 48) {
    return GridSolid(rings, around, [&](int i, int j) {
        const double phi = kPi * (i + 1) / (rings + 1);  // from the pole at -X
        return Round(centre - radius * std::cos(phi), radius * std::sin(phi), 2 * kPi * j / around);
    });
}

// A square of half-side `half` turned by `twist` radians from x0 to x1, each side cut in
// `per` pieces so the rays meet flat faces.
inline Mesh TwistedBar(double x0, double x1, double half, double twist, int rings = 33,
                       int per = 4) {
    const int around = 4 * per;
    return GridSolid(rings, around, [&](int i, int j) {
        const double t = static_cast<double>(i) / (rings - 1);
        const int side = j / per;
        const double along = -half + 2 * half * (j % per) / per;
        // The square's boundary walked round, corner to corner.
        double y = 0, z = 0;
        switch (side) {
            case 0:
                y = half, z = along;
                break;
            case 1:
                y = -along, z = half;
                break;
            case 2:
                y = -half, z = -along;
                break;
            default:
                y = along, z = -half;
                break;
        }
        const double a = twist * t, c = std::cos(a), s = std::sin(a);
        return MeshPoint{x0 + (x1 - x0) * t, c * y - s * z, s * y + c * z};
    });
}

// A ring round the X axis at X `centre`: the tube of radius `tube` round the circle of radius
// `ring`.
inline Mesh Torus(double centre, double ring, double tube, int rings = 32, int around = 48) {
    return GridSolid(
        rings, around,
        [&](int i, int j) {
            const double u = 2 * kPi * i / rings;  // round the tube
            return Round(centre + tube * std::sin(u), ring + tube * std::cos(u),
                         2 * kPi * j / around);
        },
        true);
}

}  // namespace vantorel::testing
