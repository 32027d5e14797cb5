// Placing a model on the rotary axis: which axis, which point on it, where its ends and the
// stock go, and the refusals that name their setting.

#include "core/model_placement.h"

#include <gtest/gtest.h>

#include "core/model_run.h"
#include "tests/analytic_models.h"

namespace vantorel {
namespace {

using testing::Box;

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
    // The stub holding the work: half the stock's radius unless given.
    EXPECT_TRUE(placed->Held());
    EXPECT_DOUBLE_EQ(placed->holdRadius, 4.9);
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
    auto holding = [](double radius) {
        ModelPlacementSettings settings;
        settings.stockExtra = 2;
        settings.workSurface = 5;
        settings.holdRadius = radius;
        return settings;
    };
    const Case cases[] = {
        {"no stub", testing::Cone(0, 1, 1, 1), holding(0), "--hold-radius: the stub"},
        {"a stub below the axis", testing::Cone(0, 1, 1, 1), holding(-1), "--hold-radius"},
        {"a stub above the stock", testing::Cone(0, 1, 1, 1), holding(5.01),
         "no more than the work surface's 5 mm"},
        {"a stub of no number", testing::Cone(0, 1, 1, 1), holding(NAN), "--hold-radius"},
        {"flat across the axis", Box({0, 0, 0}, {10, 0, 5}), acrossY, "no length along its Y"},
        {"negative extra", testing::Cone(0, 1, 1, 1), badExtra, "--stock-extra"},
        {"kilometres", Box({0, 0, 0}, {2e7, 1, 1}), huge, "are its units millimetres"},
        {"far from its origin", Box({1e300, 0, 0}, {1, 1, 1}), huge, "from its own origin"},
        {"too small to carve", Box({0, -1e-20, -1e-20}, {1e-19, 2e-20, 2e-20}), huge,
         "too small to carve"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::string problem;
        EXPECT_FALSE(PlaceModel(k.mesh, k.settings, &problem));
        EXPECT_NE(problem.find(k.words), std::string::npos) << problem;
    }
}

// The stub over the extra stock: a closed cylinder, facing out, over exactly the extra stock
// at each end, its facets never more than the sag off the hold radius and never above the
// work surface; none without extra stock.
TEST(ModelPlacementTest, TheHoldingStubIsAClosedCylinderWithinItsSag) {
    for (const double radius : {0.05, 4.9, 9.8}) {
        SCOPED_TRACE(radius);
        ModelPlacementSettings settings;
        settings.stockExtra = 2.5;
        settings.holdRadius = radius;
        std::string problem;
        const auto placed = PlaceModel(testing::Cone(0, 40, 9.73, 9.73), settings, &problem);
        ASSERT_TRUE(placed) << problem;
        Mesh stub;
        AddHoldingStub(*placed, stub);
        ASSERT_FALSE(stub.triangles.empty());
        EXPECT_TRUE(MeshIndex(stub).EdgesPaired());
        EXPECT_NEAR(SignedVolume(stub) / 6, 2 * kPi * radius * radius * 2.5,
                    2 * 2 * kPi * radius * 2.5 * kStubSag);
        double most = 0, least = HUGE_VAL;
        for (const auto& t : stub.triangles)
            for (int k = 0; k < 3; ++k) {
                const MeshPoint &p = stub.points[t[k]], &q = stub.points[t[(k + 1) % 3]];
                EXPECT_TRUE((p.x >= -2.5 && p.x <= 0) || (p.x >= 40 && p.x <= 42.5)) << p.x;
                // An edge round a ring: its middle is where the facet comes nearest the axis.
                if (p.x != q.x || std::hypot(p.y, p.z) == 0 || std::hypot(q.y, q.z) == 0) continue;
                most = std::max(most, std::hypot(p.y, p.z));
                least = std::min(least, std::hypot((p.y + q.y) / 2, (p.z + q.z) / 2));
            }
        EXPECT_LE(most, std::min(radius + kStubSag, 9.8) + 1e-12);
        EXPECT_GE(least, radius - kStubSag);
        EXPECT_LE(least, radius + 1e-12);
    }
    // The stock ends with the model: no stub.
    std::string problem;
    const auto bare = PlaceModel(testing::Cone(0, 40, 9.73, 9.73), {}, &problem);
    ASSERT_TRUE(bare) << problem;
    EXPECT_FALSE(bare->Held());
    Mesh none;
    AddHoldingStub(*bare, none);
    EXPECT_TRUE(none.triangles.empty());
}

// The run's surface holds the stub; the undercuts and the report's model lines are the
// model's own, the stock line names the stub only when there is one.
TEST(ModelPlacementTest, TheRunMeetsTheStubButCountsNoUndercutOnIt) {
    const Mesh bar = testing::Cone(0, 40, 9.73, 9.73);
    ModelPlacementSettings settings;
    settings.stockExtra = 2.5;
    std::string problem;
    const auto held = SetUpModel(bar, "bar.stl", settings, &problem);
    ASSERT_TRUE(held) << problem;
    EXPECT_EQ(held->undercuts.cells, 0u);
    EXPECT_EQ(held->model.mesh.triangles.size(), bar.triangles.size());
    EXPECT_GT(held->held.triangles.size(), bar.triangles.size());
    EXPECT_DOUBLE_EQ(held->index->LeftX(), -2.5);
    EXPECT_DOUBLE_EQ(held->index->RightX(), 42.5);
    const std::vector<std::string> lines = held->Describe();
    EXPECT_EQ(lines[2],
              "Stock from X = -2.5 to X = 42.5, Z Value of worksurface 9.8mm; held by a stub of "
              "radius 4.9 mm beyond each end");
    EXPECT_NE(lines[0].find(std::to_string(bar.triangles.size()) + " triangles"),
              std::string::npos);
    settings.stockExtra = 0;
    settings.holdRadius = 3;  // harmless without extra stock
    const auto bare = SetUpModel(bar, "bar.stl", settings, &problem);
    ASSERT_TRUE(bare) << problem;
    EXPECT_TRUE(bare->held.triangles.empty());
    EXPECT_EQ(&bare->index->Model(), &bare->model.mesh);
    EXPECT_EQ(bare->Describe()[2], "Stock from X = 0 to X = 40, Z Value of worksurface 9.8mm");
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
