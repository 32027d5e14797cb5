// The drop-cutter against a model's own triangles: its search through the index against
// every triangle tested exactly (the brute-force reference), on known shapes and every tool;
// and a picture's relief read back as a model of its STL triangles gives the heights of the
// picture's own surface.

#include <gtest/gtest.h>

#include <random>

#include "core/relief_mesh.h"
#include "tests/analytic_models.h"
#include "tests/model_test_support.h"
#include "toolpath/drop_cutter.h"

namespace vantorel {
namespace {

const char* const kTools[] = {"ball:3", "flat:2", "vee:60:3", "taper:1:20:3.5"};

double EveryTriangle(const Mesh& mesh, const Cutter& cutter, double x, double a) {
    double best = 0;  // nothing within reach: down to the axis
    for (const auto& t : mesh.triangles) {
        LocalPoint p[3];
        for (int k = 0; k < 3; ++k) {
            const MeshPoint& q = mesh.points[t[static_cast<std::size_t>(k)]];
            const double r = std::hypot(q.y, q.z), theta = std::atan2(q.z, q.y);
            p[k] = {q.x - x, r * std::sin(theta - a), r * std::cos(theta - a)};
        }
        best =
            std::max({best, FacetContact(cutter, p[0], p[1], p[2]), EdgeContact(cutter, p[0], p[1]),
                      EdgeContact(cutter, p[1], p[2]), EdgeContact(cutter, p[2], p[0])});
    }
    return best;
}

TEST(ModelDropCutterTest, SearchThroughTheIndexFindsTheHighestContactOfAllTriangles) {
    struct Case {
        const char* name;
        Mesh mesh;
    };
    const Case cases[] = {
        {"cylinder", testing::Cone(0, 20, 5, 5, 9, 24)},
        {"cone", testing::Cone(0, 20, 6, 1, 9, 24)},
        {"sphere", testing::Sphere(10, 6, 12, 24)},
        {"twisted bar", testing::TwistedBar(0, 20, 3, 2, 17, 2)},
        {"torus", testing::Torus(10, 6, 2, 16, 24)},
    };
    std::mt19937 random(22);
    // The default bins, and bins of about one triangle each, narrower than the triangles: a
    // triangle is then walked from a column left of the tool's reach.
    for (const double perBin : {0.0, 1.0})
        for (const Case& k : cases)
            for (const char* text : kTools) {
                SCOPED_TRACE(std::string(k.name) + " " + text + " " + std::to_string(perBin));
                const MeshIndex index(k.mesh, perBin);
                // Oriented throughout: each edge is left to one of its triangles.
                EXPECT_TRUE(index.EdgesPaired());
                const ReliefSurface surface(index, index.LeftX(), index.RightX(), 8, Border::Free);
                const DropCutter dropCutter(surface, *ParseTool(text));
                std::uniform_real_distribution<double> along(index.LeftX() - 2, index.RightX() + 2);
                std::uniform_real_distribution<double> round(-kPi, 3 * kPi);
                for (int trial = 0; trial < 40; ++trial) {
                    const double x = along(random), a = round(random);
                    const double reference = EveryTriangle(k.mesh, dropCutter.cutterShape(), x, a);
                    EXPECT_NEAR(dropCutter.Height(x, a), reference, 1e-9 * (1 + reference))
                        << x << " " << a;
                }
                // Rows: many heights at one angle, as a pass asks them.
                for (int row = 0; row < 3; ++row) {
                    const double a = round(random);
                    for (int trial = 0; trial < 40; ++trial) {
                        const double x = along(random);
                        const double reference =
                            EveryTriangle(k.mesh, dropCutter.cutterShape(), x, a);
                        EXPECT_NEAR(dropCutter.Height(x, a), reference, 1e-9 * (1 + reference))
                            << x << " " << a;
                    }
                }
            }
}

// The relief's STL triangles (the cells' two triangles and the end caps) as a model.
Mesh ReliefAsModel(const DepthGrid& grid, const WrapParameters& p) {
    const ReliefMesh relief(grid, p);
    Mesh mesh;
    const int rows = grid.PictureHeight();
    for (int c = 0; c < grid.Width(); ++c)
        for (int r = 0; r < rows; ++r) {
            const nodalposition q = relief.Point(c, r);
            mesh.points.push_back({q.x, q.y, q.z});
        }
    auto at = [&](int c, int r) { return static_cast<std::uint32_t>(c * rows + r % rows); };
    for (int c = 0; c + 1 < grid.Width(); ++c)
        for (int r = 0; r < rows; ++r) {
            mesh.triangles.push_back({at(c, r), at(c + 1, r + 1), at(c + 1, r)});
            mesh.triangles.push_back({at(c, r), at(c, r + 1), at(c + 1, r + 1)});
        }
    for (const int c : {0, grid.Width() - 1}) {
        const auto centre = static_cast<std::uint32_t>(mesh.points.size());
        mesh.points.push_back({p.LeftX + c * p.XStep, 0, 0});
        for (int r = 0; r < rows; ++r) mesh.triangles.push_back({at(c, r + 1), at(c, r), centre});
    }
    return mesh;
}

TEST(ModelDropCutterTest, AReliefReadBackAsAModelGivesThePicturesHeights) {
    std::mt19937 random(7);
    std::uniform_real_distribution<double> depth(0.0, 1.5);
    const DepthGrid grid = testing::MakeGrid(12, 16, GridShape::Closed, [&](int, int) {
        const double d = depth(random);
        return d < 0.5 ? 0.0 : d;
    });
    const WrapParameters p = testing::MakeParameters({2.0, 360, 6.0, 5.0}, 12, 16);
    const Mesh mesh = ReliefAsModel(grid, p);
    ASSERT_FALSE(CheckMesh(mesh).has_value());
    const MeshIndex index(mesh);
    // The caps here run the sides' way round: every edge is tested from both its triangles.
    EXPECT_FALSE(index.EdgesPaired());
    for (const Border border : {Border::Stock, Border::Free})
        for (const char* text : kTools) {
            SCOPED_TRACE(text);
            const Tool tool = *ParseTool(text);
            const ReliefSurface picture(grid, p, border);
            const ReliefSurface model(index, p.LeftX, p.LeftX + p.ImageLength, p.WorkSurface,
                                      border);
            const DropCutter fromPicture(picture, tool), fromModel(model, tool);
            std::uniform_real_distribution<double> along(p.LeftX, p.LeftX + p.ImageLength);
            std::uniform_real_distribution<double> round(0, 2 * kPi);
            for (int trial = 0; trial < 100; ++trial) {
                const double x = along(random), a = round(random);
                EXPECT_NEAR(fromModel.Height(x, a), std::max(0.0, fromPicture.Height(x, a)), 1e-9)
                    << x << " " << a;
            }
        }
}

}  // namespace
}  // namespace vantorel
