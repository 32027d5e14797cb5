// The preview's data: the relief scene against the model's own points, the program's lines,
// the camera's motions, and the rasteriser that draws them without a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "core/geometry.h"
#include "core/tool.h"
#include "preview/backplot.h"
#include "preview/camera.h"
#include "preview/relief_scene.h"
#include "preview/soft_renderer.h"
#include "tests/fake_host.h"

namespace vantorel {
namespace {

// A dome of bright pixels in the middle of a dark picture.
ColourTable Dome(int width, int height) {
    ColourTable picture(width, height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            const double u = (c - width / 2.0) / width, v = (r - height / 2.0) / height;
            const int level = std::max(0, static_cast<int>(255 * (1 - 6 * (u * u + v * v))));
            picture.SetColour(c, r, Rgb(level, level, level));
        }
    return picture;
}

WrapParameters Wrap(const Picture& picture, double depth = 1.5) {
    testing::FakeHost host(picture);
    host.Set(Field::ImageLength, "40");
    host.Set(Field::WorkSurface, "10");
    host.Set(Field::DepthofCut, std::to_string(depth));
    host.Set(Field::Clearance, "12");
    std::string problem;
    return *PreviewParameters(host, &problem);
}

float Radius(const Vec3& p) { return std::sqrt(p[1] * p[1] + p[2] * p[2]); }

TEST(PreviewScene, PutsEachGridPointWhereTheModelFilesDo) {
    const ColourTable picture = Dome(9, 7);
    const WrapParameters p = Wrap(picture);
    const auto grid = PreviewGrid(picture, p);
    const Scene scene = ReliefScene(*grid, p);
    // Not thinned: every grid point of the closed grid, row by row, then the two end fans.
    for (int r = 0; r < grid->Rows(); ++r)
        for (int c = 0; c < grid->Width(); ++c) {
            const nodalposition exact = NodePosition(*grid, p, c, r);
            const Vec3& v =
                scene.vertices[static_cast<std::size_t>(r * grid->Width() + c)].position;
            EXPECT_NEAR(v[0], exact.x, 1e-5);
            EXPECT_NEAR(v[1], exact.y, 1e-5);
            EXPECT_NEAR(v[2], exact.z, 1e-5);
        }
    EXPECT_EQ(scene.triangles.size() % 3, 0u);
    const std::size_t cells = static_cast<std::size_t>(grid->Width() - 1) * (grid->Rows() - 1);
    EXPECT_EQ(scene.triangles.size(),
              3 * (2 * cells + 2 * static_cast<std::size_t>(grid->Rows() - 1)));
    // Normals face away from the axis on the uncut surface.
    const SceneVertex& corner = scene.vertices[0];
    EXPECT_GT(corner.normal[1] * corner.position[1] + corner.normal[2] * corner.position[2], 0);
}

TEST(PreviewScene, ThinsABigPictureAndKeepsItsEdges) {
    const ColourTable picture = Dome(2000, 2000);
    const WrapParameters p = Wrap(picture);
    const auto grid = PreviewGrid(picture, p);
    const Scene scene = ReliefScene(*grid, p, 400);
    const Bounds bounds = scene.Extent();
    EXPECT_LE(scene.vertices.size(), 402u * 402u * 3);
    EXPECT_FLOAT_EQ(bounds.low[0], 0);
    EXPECT_FLOAT_EQ(bounds.high[0], 40);
    float deepest = 10;
    for (const SceneVertex& v : scene.vertices)
        if (v.position[0] > 0 && v.position[0] < 40)
            deepest = std::min(deepest, Radius(v.position));
    EXPECT_NEAR(deepest, 10 - 1.5, 0.01);  // the dome's peak survives the thinning
    // While the view turns, a coarser surface over the same vertices.
    EXPECT_LT(scene.coarseTriangles.size(), scene.triangles.size() / 10);
    EXPECT_GT(scene.coarseTriangles.size(), 3u * 2 * 100 * 100);
    EXPECT_LT(*std::max_element(scene.coarseTriangles.begin(), scene.coarseTriangles.end()),
              scene.vertices.size());
    // A small picture is coarse enough as it is.
    const ColourTable small = Dome(50, 40);
    const WrapParameters q = Wrap(small);
    const Scene whole = ReliefScene(*PreviewGrid(small, q), q);
    EXPECT_EQ(whole.coarseTriangles, whole.triangles);
}

TEST(PreviewScene, RefusesWhatCannotBeWrapped) {
    const ColourTable picture = Dome(5, 5);
    const ColourTable thin(1, 5);
    const struct {
        const Picture* picture;
        Field field;
        const char* text;
        const char* problem;
    } cases[] = {
        {&thin, Field::LeftX, "0", "No picture loaded (at least 2 pixels wide)"},
        {&picture, Field::ImageLength, "0", "The length along X must be above 0 mm"},
        {&picture, Field::WorkSurface, "-1",
         "The work surface must be above 0 mm from the rotary axis"},
        {&picture, Field::WrapAngle, "400",
         "The wrap angle must be above 0 and at most 360 degrees"},
    };
    for (const auto& c : cases) {
        testing::FakeHost host(*c.picture);
        host.Set(c.field, c.text);
        std::string problem;
        EXPECT_FALSE(PreviewParameters(host, &problem)) << c.problem;
        EXPECT_EQ(problem, c.problem);
    }
}

TEST(PreviewScene, DrawsFeedsAndRapidsAsTheControllerMoves) {
    const ColourTable picture = Dome(5, 5);
    const WrapParameters p = Wrap(picture);
    const Program program{
        Comment{"a test"},
        MoveTo(Motion::Rapid, 2, 0, 12, 0, {Axis::X, Axis::Z, Axis::A}),
        MoveTo(Motion::Feed, 2, 0, 9, 0, {Axis::Z}),
        MoveTo(Motion::Feed, 7, 0, 9, 0, {Axis::X}),
        MoveTo(Motion::Feed, 7, 0, 9, 90, {Axis::A}),  // an arc round the axis
        MoveTo(Motion::Rapid, 7, 0, 12, 90, {Axis::Z}),
    };
    Scene scene;
    AddProgramLines(scene, program, p);
    std::size_t feeds = 0, rapids = 0;
    for (const SceneLine& line : scene.lines) (line.colour == kFeedColour ? feeds : rapids) += 1;
    EXPECT_EQ(rapids, 2u);
    EXPECT_EQ(feeds, 1u + 1u + 30u);  // the 90 degree turn in 3 degree steps
    for (std::size_t k = 3; k < 33; ++k) EXPECT_NEAR(Radius(scene.lines[k].to), 9, 1e-4);
    EXPECT_NEAR(scene.lines[32].to[2], 9, 1e-4);  // A 90: on +Z
    // A long program is thinned to the lines asked for, its rapids all kept.
    Program longer{MoveTo(Motion::Rapid, 0, 0, 12, 0, {Axis::X, Axis::Z, Axis::A})};
    for (int k = 0; k < 10000; ++k)
        longer.push_back(MoveTo(Motion::Feed, k * 0.004, 0, 9, 0, {Axis::X}));
    longer.push_back(MoveTo(Motion::Rapid, 40, 0, 12, 0, {Axis::Z}));
    Scene thinned;
    AddProgramLines(thinned, longer, p, 100);
    EXPECT_LE(thinned.lines.size(), 104u);
    EXPECT_NEAR(thinned.lines[thinned.lines.size() - 2].to[0], 39.996, 1e-4);  // the last feed
    EXPECT_EQ(thinned.lines.back().colour, kRapidColour);
}

TEST(PreviewCamera, FitFramesTheSceneAndTheMouseMovesIt) {
    Bounds bounds;
    bounds.Add({0, -10, -10});
    bounds.Add({40, 10, 10});
    OrbitCamera camera;
    camera.Fit(bounds);
    const Matrix4 m = camera.ViewProjection(1200, 800);
    float widest = 0;  // the box fills the view: some corner is near its edge
    for (float x : {0.0f, 40.0f})
        for (float y : {-10.0f, 10.0f})
            for (float z : {-10.0f, 10.0f}) {
                const auto c = Transform(m, {x, y, z});
                EXPECT_LT(std::abs(c[0] / c[3]), 1);
                EXPECT_LT(std::abs(c[1] / c[3]), 1);
                EXPECT_LT(std::abs(c[2] / c[3]), 1);
                widest = std::max({widest, std::abs(c[0] / c[3]), std::abs(c[1] / c[3])});
            }
    EXPECT_GT(widest, 0.85f);
    // The rotary axis runs across the screen, left to right.
    EXPECT_LT(Transform(m, {0, 0, 0})[0] / Transform(m, {0, 0, 0})[3],
              Transform(m, {40, 0, 0})[0] / Transform(m, {40, 0, 0})[3]);

    const OrbitView home = camera.View();
    camera.Rotate(50, 20);
    EXPECT_NE(camera.View().yaw, home.yaw);
    EXPECT_NE(camera.View().pitch, home.pitch);
    camera.Zoom(2);
    EXPECT_LT(camera.View().distance, home.distance);
    // A pan moves the target so that it follows the drag: the point that was at the centre
    // is now where the mouse went.
    const Vec3 centre = camera.View().target;
    camera.Pan(100, 0, 800);
    const auto c = Transform(camera.ViewProjection(1200, 800), centre);
    EXPECT_NEAR((c[0] / c[3] + 1) * 600, 600 + 100, 1);
    camera.Reset();
    EXPECT_EQ(camera.View().distance, home.distance);
    EXPECT_EQ(camera.View().target, home.target);
}

// How many pixels differ, and how many are not the background.
std::pair<int, int> Compare(const std::vector<std::uint32_t>& a,
                            const std::vector<std::uint32_t>& b) {
    const std::uint32_t background = RenderScene(Scene{}, OrbitCamera{}, 1, 1)[0];
    int differ = 0, drawn = 0;
    for (std::size_t k = 0; k < a.size(); ++k) {
        differ += a[k] != b[k];
        drawn += a[k] != background;
    }
    return {differ, drawn};
}

TEST(PreviewRaster, DrawsTheReliefAndShowsADepthChange) {
    const ColourTable picture = Dome(60, 40);
    const WrapParameters shallow = Wrap(picture, 0.5), deep = Wrap(picture, 3);
    const Scene a = ReliefScene(*PreviewGrid(picture, shallow), shallow);
    const Scene b = ReliefScene(*PreviewGrid(picture, deep), deep);
    OrbitCamera camera;
    camera.Fit(a.Extent());
    const std::vector<std::uint32_t> first = RenderScene(a, camera, 300, 200);
    ASSERT_EQ(first.size(), 300u * 200u);
    EXPECT_EQ(first[0], RenderScene(Scene{}, camera, 1, 1)[0]);  // the corner is background
    const auto [differ, drawn] = Compare(first, RenderScene(b, camera, 300, 200));
    EXPECT_GT(drawn, 300 * 200 / 5);
    EXPECT_GT(differ, 200);
    camera.Rotate(120, 0);
    EXPECT_GT(Compare(first, RenderScene(a, camera, 300, 200)).first, 1000);
}

TEST(PreviewRaster, LightsTheFaceTowardsTheEyeBrightest) {
    EXPECT_FLOAT_EQ(Lighting({0, 0, 0}, {0, 0, 1}, {0, 0, 5}), kAmbient + kDiffuse);
    EXPECT_FLOAT_EQ(Lighting({0, 0, 0}, {0, 0, -1}, {0, 0, 5}), kAmbient + kDiffuse);
    EXPECT_FLOAT_EQ(Lighting({0, 0, 0}, {1, 0, 0}, {0, 0, 5}), kAmbient);
}

TEST(PreviewBackplot, TheFinishingProgramCutsTheDomeWithinTolerance) {
    const ColourTable picture = Dome(40, 30);
    const WrapParameters p = Wrap(picture);
    const auto grid = PreviewGrid(picture, p);
    ToolpathSettings settings;
    settings.tool = *ParseTool("ball:2");
    settings.stepover = 0.3;
    settings.tolerance = 0.01;
    std::string problem;
    const std::optional<Program> program = FinishingProgramFor(*grid, p, settings, &problem);
    ASSERT_TRUE(program) << problem;
    Scene scene;
    AddProgramLines(scene, *program, p);
    EXPECT_GT(scene.lines.size(), 100u);

    const SimulationResult result = SimulateForPreview(*program, *grid, p, settings, 200000);
    ASSERT_FALSE(result.problem);
    EXPECT_LE(result.layout.Cells(), 200000u);
    const Scene carved = DeviationScene(result);
    std::set<std::array<int, 3>> colours;
    for (const SceneVertex& v : carved.vertices)
        colours.insert({static_cast<int>(v.colour[0] * 255 + 0.5f),
                        static_cast<int>(v.colour[1] * 255 + 0.5f),
                        static_cast<int>(v.colour[2] * 255 + 0.5f)});
    EXPECT_TRUE(colours.count({40, 175, 60}));  // within tolerance somewhere
    for (const auto& c : colours) EXPECT_FALSE(c[0] > 140 && c[1] < 150 && c[2] < 150) << "a gouge";

    // A clearance under the stock is raised, as Create NC raises it: the rapids stand 1 mm
    // above the work surface.
    WrapParameters low = p;
    low.Clearance = 5;
    const auto raised = FinishingProgramFor(*grid, low, settings, &problem);
    ASSERT_TRUE(raised) << problem;
    double lowestRapid = 1e9;
    for (const ProgramLine& line : *raised)
        if (const Move* move = std::get_if<Move>(&line); move && move->motion == Motion::Rapid)
            lowestRapid = std::min(lowestRapid, move->z);
    EXPECT_DOUBLE_EQ(lowestRapid, p.WorkSurface + 1);
}

}  // namespace
}  // namespace vantorel
