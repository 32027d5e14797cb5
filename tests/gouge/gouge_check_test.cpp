// The gouge check held to cases whose penetration is known in closed form: a plane under
// each tool, tilted and not; a ball on a peak; a V-bit's cone against the stock's side face;
// a flat end's shank against it; the stock beyond the picture and its absence with the free
// border; a peak between two walked poses; and the program reader.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "tests/gouge/check.h"

namespace vantorel::gouge {
namespace {

constexpr double kPi = 3.14159265358979323846;

ToolBody Tool(const std::string& text) {
    std::string problem;
    const auto tool = ParseToolBody(text, problem);
    EXPECT_TRUE(tool) << problem;
    return *tool;
}

// A relief with every point at radius r except those `bump` says.
ReliefGrid Grid(const Job& job, int columns, int rows, double r,
                const std::function<double(int, int)>& bump = nullptr) {
    return ReliefGrid(job, columns, rows, [&](int i, int j) { return bump ? bump(i, j) : r; });
}

double Penetration(const Target& target, const ToolBody& tool, const Pose& pose) {
    const Probe probe(target, tool);
    return probe.FromPieces(pose).Highest().height - pose.z;
}

double SampledPenetration(const Target& target, const ToolBody& tool, const Pose& pose) {
    Probe probe(target, tool);
    return probe.FromSamples(pose, -1e300).height - pose.z;
}

TEST(GougeCheckTool, ProfilesAsDefined) {
    const double t = std::tan(30 * kPi / 180);
    struct Case {
        const char* text;
        double reach;
        double d;
        double profile;
    } cases[] = {
        {"ball:4", 2, 1, 2 - std::sqrt(3.0)},
        {"flat:3", 1.5, 1.2, 0},
        {"vee:60:6", 3, 2, 2 / t},
        // Taper: tip radius 0.5, half-angle 10 degrees; its cone from d0 = 0.5 cos 10.
        {"taper:1:20:4", 2, 0.3, 0.5 - std::sqrt(0.25 - 0.09)},
        {"taper:1:20:4", 2, 1.5,
         0.5 - 0.5 * std::sin(10 * kPi / 180) +
             (1.5 - 0.5 * std::cos(10 * kPi / 180)) / std::tan(10 * kPi / 180)},
    };
    for (const Case& c : cases) {
        const ToolBody tool = Tool(c.text);
        EXPECT_DOUBLE_EQ(tool.reach, c.reach) << c.text;
        EXPECT_NEAR(tool.Profile(c.d), c.profile, 1e-12) << c.text;
    }
    std::string problem;
    for (const char* bad :
         {"ball", "ball:0", "ball:-2", "vee:180:3", "taper:3:20:2", "cone:3", "flat:2:3", "ball:x"})
        EXPECT_FALSE(ParseToolBody(bad, problem)) << bad;
}

// The relief as one plane: a single picture row wrapped through `wrap` degrees at one radius
// is the chord plane of that band, at distance r cos(wrap / 2) from the axis, facing A =
// wrap / 2. Tilted by delta to the tool's axis, each tool's tip must rise to a known height.
TEST(GougeCheckContacts, PlaneUnderEachTool) {
    const Job job{-10, 20, 40, 10, Border::Free};
    const double r = 9;
    const Target target(Grid(job, 5, 1, r), SamplingSteps{0.05, 0.02, 0, 0});
    const double p = r * std::cos(20 * kPi / 180);  // the plane's distance from the axis
    struct Case {
        const char* tool;
        double delta;  // degrees between the tool's axis and the plane's normal
        double tip;    // the lowest clear tip height
    };
    const auto ballTip = [&](double radius, double delta) {
        return (p + radius) / std::cos(delta) - radius;
    };
    const double d5 = 5 * kPi / 180;
    const Case cases[] = {
        {"ball:2", 0, p},
        {"ball:2", 5, ballTip(1, d5)},
        {"flat:2", 0, p},
        {"flat:2", 5, p / std::cos(d5) + 1 * std::tan(d5)},
        // The V-bit's cone is steeper than the tilt: it stands on its point.
        {"vee:60:3", 5, p / std::cos(d5)},
        {"taper:1:20:4", 5, ballTip(0.5, d5)},
    };
    for (const Case& c : cases) {
        const ToolBody tool = Tool(c.tool);
        const Pose pose{0.3, c.tip - 0.25, 20 + c.delta};
        EXPECT_NEAR(Penetration(target, tool, pose), 0.25, 1e-9) << c.tool << " " << c.delta;
        // The samples alone come within what their spacing allows, never above: a sample
        // beside the contact asks for at most (1 + slope) x its distance less.
        const double sampled = SampledPenetration(target, tool, pose);
        EXPECT_LE(sampled, 0.25 + 1e-9) << c.tool;
        EXPECT_GT(sampled, 0.25 - (1 + tool.Slope(0)) * 0.05) << c.tool;
    }
}

// A ball beside the one peak of a deep relief: the peak asks for ws - Profile(e).
TEST(GougeCheckContacts, BallOnAPeak) {
    const Job job{0, 4, 360, 10, Border::Stock};
    const Target target(
        Grid(job, 9, 36, 0, [](int i, int j) { return i == 4 && j == 9 ? 10.0 : 9.0; }),
        SamplingSteps{0.03, 0.01, -3, 7});
    const ToolBody ball = Tool("ball:2");
    for (double e : {0.0, 0.2, 0.5, 0.8}) {
        const Pose pose{2 + e, 9.9, 90};  // row 9 lies at 90 degrees
        const double expected = 10 - ball.Profile(e) - 9.9;
        EXPECT_NEAR(Penetration(target, ball, pose), expected, 1e-9) << e;
        EXPECT_NEAR(SampledPenetration(target, ball, pose), expected, 1e-9) << e;
    }
}

// Beside a wrap of 90 degrees the stock stands up to the work surface from the relief; its
// face at angle 0 is a plane through the axis. A tool at A = alpha inside the wrap sees it
// leaning by alpha.
TEST(GougeCheckContacts, ToolsAgainstTheStocksSideFace) {
    const double ws = 10;
    const Job job{0, 10, 90, ws, Border::Stock};
    const double alpha = 10 * kPi / 180;
    const double s = std::sin(alpha), c = std::cos(alpha);
    struct Case {
        const char* tool;
        double relief;  // the relief's radius
        double ask;     // what the face asks of the tip
    } cases[] = {
        // The cone reaches past the face's top edge: the edge asks ws (cos - k sin).
        {"vee:90:6", 8, ws * (c - s)},
        // The flat end's rim meets the face below the top: the shank's edge asks R cot alpha.
        {"flat:2", 4, 1 * c / s},
    };
    for (const Case& k : cases) {
        const Target target(Grid(job, 11, 8, k.relief), SamplingSteps{0.03, 0.01, -3, 13});
        const ToolBody tool = Tool(k.tool);
        const Pose pose{5, k.ask - 0.5, 10};
        EXPECT_NEAR(Penetration(target, tool, pose), 0.5, 1e-9) << k.tool;
        Probe probe(target, tool);
        EXPECT_EQ(probe.FromPieces(pose).Highest().surface, Surface::Stock) << k.tool;
        const double sampled = SampledPenetration(target, tool, pose);
        EXPECT_LE(sampled, 0.5 + 1e-9) << k.tool;
        EXPECT_GT(sampled, 0.5 - 0.03) << k.tool;
    }
}

// Beyond the picture's end the stock is the whole cylinder, or air with the free border.
TEST(GougeCheckContacts, BeyondTheEnds) {
    const ToolBody flat = Tool("flat:2");
    const Pose beyond{-3, 9.25, 123};
    for (Border border : {Border::Stock, Border::Free}) {
        const Job job{0, 10, 270, 10, border};
        const Target target(Grid(job, 6, 6, 9.5), SamplingSteps{0.05, 0.02, -5, 15});
        const double depth = Penetration(target, flat, beyond);
        if (border == Border::Stock)
            EXPECT_NEAR(depth, 0.75, 1e-12);
        else
            EXPECT_EQ(depth, -std::numeric_limits<double>::infinity());
        // Outside the wrap, between the ends: stock or air again.
        const double outside = Penetration(target, flat, {5, 9.25, 315});
        if (border == Border::Stock)
            EXPECT_NEAR(outside, 0.75, 1e-12);
        else
            EXPECT_LT(outside, 0);
    }
}

// The exact pieces against the samples on a rough relief, at random poses of every tool:
// no sample asks for more, and the samples come close.
TEST(GougeCheckContacts, PiecesAgreeWithSamples) {
    std::mt19937 random(19);
    std::uniform_real_distribution<double> unit(0, 1);
    for (double wrap : {360.0, 90.0, 45.0})
        for (Border border : {Border::Stock, Border::Free}) {
            const Job job{-2, 6, wrap, 8, border};
            const Target target(
                Grid(job, 9, 7, 0, [&](int, int) { return 6.5 + 1.5 * unit(random); }),
                SamplingSteps{0.02, 0.005, -6, 8});
            for (const char* text : {"ball:2", "flat:1.5", "vee:60:3", "taper:0.5:20:3"}) {
                const ToolBody tool = Tool(text);
                for (int k = 0; k < 60; ++k) {
                    const Pose pose{-4 + 8 * unit(random), 7, -20 + 130 * unit(random)};
                    const double exact = Penetration(target, tool, pose);
                    const double sampled = SampledPenetration(target, tool, pose);
                    if (exact == -std::numeric_limits<double>::infinity()) continue;
                    EXPECT_LE(sampled, exact + 1e-9) << text << " at " << pose.x << " " << pose.a;
                    EXPECT_GT(sampled, exact - 0.05) << text << " at " << pose.x << " " << pose.a;
                }
            }
        }
}

std::optional<ProgramMoves> Read(const std::string& text, std::vector<int> numbers = {-1}) {
    std::istringstream in(text);
    std::string problem;
    auto moves = ReadProgram(in, numbers, problem);
    if (!moves) std::cerr << problem << "\n";
    return moves;
}

// A ball crossing the peak along X at a steady Z: the deepest pose lies between two walked
// ones and is found to the peak's own height.
TEST(GougeCheckWalk, PeakBetweenWalkedPosesIsFound) {
    const Job job{0, 4, 360, 10, Border::Free};
    const Target target(
        Grid(job, 9, 36, 0, [](int i, int j) { return i == 4 && j == 9 ? 10.0 : 8.0; }),
        SamplingSteps{0.03, 0.01, 0, 0});
    const auto program = Read("G0 X0.7777 Z9.9 A90\nG1 X3.1234\nM2\n");
    ASSERT_TRUE(program);
    const CheckResult r = CheckProgram(target, {Tool("ball:2")}, *program, CheckSettings{0.013});
    EXPECT_NEAR(r.deepest.depth, 0.1, 1e-9);
    EXPECT_NEAR(r.deepest.pose.x, 2, 1e-4);
    EXPECT_EQ(r.deepest.line, 2);
    EXPECT_EQ(r.movesNotChecked, 1);
    EXPECT_EQ(r.samplesAboveExact, 0);
    EXPECT_TRUE(r.Gouges(0.002));
    EXPECT_FALSE(r.Gouges(0.1 + 1e-6));
}

TEST(GougeCheckReader, ModesUnitsAndTools) {
    const auto p = Read(
        "%\n(a comment) G17 G21 G90 G94\nT1 M6\nG0 Z20 X1 A0 ; rapid\nG91 G1 X2 Z-1 A90 F100\n"
        "G20 G90 X1\nN10 G93 G1 Z0.5 F3\nT2 M6\nG0 A-45\nM30\nG0 X99\n",
        {-1, 1, 2});
    ASSERT_TRUE(p);
    ASSERT_EQ(p->moves.size(), 4u);
    EXPECT_EQ(p->notChecked, 1);  // the first: where it starts from is not known
    const Move& relative = p->moves[0];
    EXPECT_FALSE(relative.rapid);
    EXPECT_EQ(relative.tool, 1);
    EXPECT_DOUBLE_EQ(relative.to.x, 3);
    EXPECT_DOUBLE_EQ(relative.to.z, 19);
    EXPECT_DOUBLE_EQ(relative.to.a, 90);
    EXPECT_DOUBLE_EQ(p->moves[1].to.x, 25.4);
    EXPECT_DOUBLE_EQ(p->moves[2].to.z, 12.7);
    EXPECT_EQ(p->moves[3].tool, 2);
    EXPECT_TRUE(p->moves[3].rapid);
    EXPECT_EQ(p->moves[3].line, 9);
}

TEST(GougeCheckReader, RefusesWhatItCannotFollow) {
    for (const char* text :
         {"G0 X1 Y2 Z3 A0\nM2\n", "G2 X1 Z1\nM2\n", "G0 X1 (open\nM2\n", "X1 Z1\nM2\n",
          "G0 X1 Z1 A1\n", "M7\nM2\n", "T3 M6\nM2\n", "G0 X1 Z&\nM2\n"}) {
        std::istringstream in(text);
        std::string problem;
        EXPECT_FALSE(ReadProgram(in, {-1, 1}, problem)) << text;
        EXPECT_NE(problem.find("line"), std::string::npos) << problem;
    }
}

}  // namespace
}  // namespace vantorel::gouge
