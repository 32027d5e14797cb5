// Placing a model on the rotary axis: which axis, which point on it, where its ends and the
// stock go, and the refusals that name their setting.

#include "core/model_placement.h"

#include <gtest/gtest.h>

#include "core/model_run.h"
#include "tests/analytic_models.h"

namespace vantorel {
namespace {

// A box of the given sides with one corner at `low`, as a closed mesh of 12 triangles.
Mesh Box(MeshPoint low, MeshPoint sides) {
    Mesh mesh;
    for (int k = 0; k < 8; ++k)
        mesh.points.push_back({low.x + (k & 1 ? sides.x : 0), low.y + (k & 2 ? sides.y : 0),
                               low.z + (k & 4 ? sides.z : 0)});
    mesh.triangles = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                      {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
    return mesh;
}

// Six times the signed volume: its sign is the frame's hand.
double SignedVolume(const Mesh& mesh) {
    double volume = 0;
    for (const auto& t : mesh.triangles) {
        const MeshPoint &a = mesh.points[t[0]], &b = mesh.points[t[1]], &c = mesh.points[t[2]];
        volume += a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) +
                  a.z * (b.x * c.y - b.y * c.x);
    }
    return volume;
}

TEST(ModelPlacementTest, PutsTheAxisAlongTheLongestSideThroughTheBoxCentre) {
    struct Case {
        MeshPoint sides;
        std::optional<ModelAxis> axis;
        ModelAxis expected;
        double length;
    };
    const Case cases[] = {
        {{30, 4, 6}, std::nullopt, ModelAxis::X, 30},
        {{4, 30, 6}, std::nullopt, ModelAxis::Y, 30},
        {{4, 6, 30}, std::nullopt, ModelAxis::Z, 30},
        {{4, 6, 30}, ModelAxis::X, ModelAxis::X, 4},
    };
    for (const Case& k : cases) {
        const Mesh box = Box({5, -7, 100}, k.sides);
        const double volume = SignedVolume(box);
        ModelPlacementSettings settings;
        settings.axis = k.axis;
        settings.leftX = 12;
        std::string problem;
        const auto placed = PlaceModel(box, settings, &problem);
        ASSERT_TRUE(placed) << problem;
        EXPECT_EQ(placed->axis, k.expected);
        EXPECT_DOUBLE_EQ(placed->leftX, 12);
        EXPECT_DOUBLE_EQ(placed->rightX, 12 + k.length);
        const MeshBox machine = BoxOf(placed->mesh);
        EXPECT_DOUBLE_EQ(machine.low.x, 12);
        // Centred: the box's two other sides straddle the axis evenly.
        EXPECT_DOUBLE_EQ(machine.low.y, -machine.high.y);
        EXPECT_DOUBLE_EQ(machine.low.z, -machine.high.z);
        // Turned, never mirrored.
        EXPECT_NEAR(SignedVolume(placed->mesh), volume, 1e-6 * std::abs(volume));
        EXPECT_DOUBLE_EQ(placed->largestRadius, std::hypot(machine.high.y, machine.high.z));
    }
}

TEST(ModelPlacementTest, TheStockComesFromTheModelUnlessGiven) {
    const Mesh cylinder = testing::Cone(0, 40, 9.73, 9.73);
    ModelPlacementSettings settings;
    settings.stockExtra = 2.5;
    std::string problem;
    auto placed = PlaceModel(cylinder, settings, &problem);
    ASSERT_TRUE(placed) << problem;
    EXPECT_DOUBLE_EQ(placed->workSurface, 9.8);
    EXPECT_DOUBLE_EQ(placed->stockLeft, -2.5);
    EXPECT_DOUBLE_EQ(placed->stockRight, 42.5);
    EXPECT_FALSE(placed->cut);
    // A point a hair beyond a whole tenth is on it (a relief's uncut surface read back).
    EXPECT_DOUBLE_EQ(DefaultWorkSurface(10 + 2e-15), 10);
    EXPECT_DOUBLE_EQ(DefaultWorkSurface(10.05), 10.1);
    // The centre given: the model turns about that point instead.
    settings.centre = MeshPoint{0, 9.73, 0};
    placed = PlaceModel(cylinder, settings, &problem);
    ASSERT_TRUE(placed) << problem;
    EXPECT_NEAR(placed->largestRadius, 2 * 9.73, 1e-9);
}

TEST(ModelPlacementTest, AModelWiderThanTheStockIsRefusedOrCutToIt) {
    const Mesh cylinder = testing::Cone(0, 40, 10, 10);
    ModelPlacementSettings settings;
    settings.workSurface = 8;
    std::string problem;
    EXPECT_FALSE(PlaceModel(cylinder, settings, &problem));
    EXPECT_NE(problem.find("--work-surface: the model reaches 10 mm"), std::string::npos)
        << problem;
    EXPECT_NE(problem.find("--cut-to-stock"), std::string::npos) << problem;
    settings.cutToStock = true;
    const auto placed = PlaceModel(cylinder, settings, &problem);
    ASSERT_TRUE(placed) << problem;
    EXPECT_TRUE(placed->cut);
    EXPECT_DOUBLE_EQ(placed->workSurface, 8);
}

TEST(ModelPlacementTest, RefusesWhatCannotBePlaced) {
    struct Case {
        const char* name;
        Mesh mesh;
        ModelPlacementSettings settings;
        const char* words;
    };
    ModelPlacementSettings acrossY;
    acrossY.axis = ModelAxis::Y;
    ModelPlacementSettings badExtra;
    badExtra.stockExtra = -1;
    ModelPlacementSettings huge;
    const Case cases[] = {
        {"flat across the axis", Box({0, 0, 0}, {10, 0, 5}), acrossY, "no length along its Y"},
        {"negative extra", testing::Cone(0, 1, 1, 1), badExtra, "--stock-extra"},
        {"kilometres", Box({0, 0, 0}, {2e7, 1, 1}), huge, "are its units millimetres"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::string problem;
        EXPECT_FALSE(PlaceModel(k.mesh, k.settings, &problem));
        EXPECT_NE(problem.find(k.words), std::string::npos) << problem;
    }
}

TEST(ModelPlacementTest, ReadsItsTexts) {
    EXPECT_EQ(ParseModelAxis("y"), ModelAxis::Y);
    EXPECT_EQ(ParseModelAxis("Z"), ModelAxis::Z);
    EXPECT_FALSE(ParseModelAxis("w"));
    const auto centre = ParseModelCentre("1.5, -2,+3e1");
    ASSERT_TRUE(centre);
    EXPECT_EQ(centre->x, 1.5);
    EXPECT_EQ(centre->y, -2);
    EXPECT_EQ(centre->z, 30);
    for (const char* bad : {"", "1,2", "1,2,3,4", "1,,3", "a,b,c", "1,2,nan"})
        EXPECT_FALSE(ParseModelCentre(bad)) << bad;
}

// The simulation's cells when none are asked for: a quarter of the model's pitch, coarser for
// a model of millions of triangles (5 million cells at most over the stock and the tool's
// reach beyond it), 0.1 mm at most.
TEST(ModelPlacementTest, TheSimulationsDefaultCellsAreBounded) {
    struct Case {
        const char* name;
        double length, workSurface, pitch, widestTool, cell;
    };
    const double around = 2 * kPi;
    const Case cases[] = {
        {"a quarter of the pitch", 20, 6, 0.2, 2, 0.05},
        {"a coarse model, 0.1 mm", 20, 6, 2, 2, 0.1},
        {"a million triangles", 100, 20, 0.16, 3, std::sqrt((100 + 2 * 3) * around * 20 / 5e6)},
        {"a long stock at 0.1 mm all the same", 2000, 50, 0.16, 3, 0.1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WrapParameters p;
        p.ImageLength = k.length;
        p.WorkSurface = k.workSurface;
        p.XStep = k.pitch;
        EXPECT_NEAR(DefaultModelCell(p, k.widestTool), k.cell, 1e-12);
    }
}

}  // namespace
}  // namespace vantorel
