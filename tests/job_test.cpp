// The job as operations on a known stock, proven by the simulator: the stock-aware passes
// and their links never gouge and never rapid through the stock, leave no more than the
// whole passes do (within the tolerance) in less time; one-way passes cut the way asked;
// rest finishing leaves what the small tool alone leaves; the scallop's stepover against the
// cusp of two balls on the cylinder worked out in closed form.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/output_file.h"
#include "core/scallop.h"
#include "job/job_builder.h"
#include "sim/simulation.h"
#include "tests/model_test_support.h"
#include "writers/writer_job.h"

namespace vantorel {
namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 36;
constexpr double kWorkSurface = 6;

// Mostly background at the work surface: a round pit, a narrow groove one pixel wide and a
// shallow step across the seam.
double Relief(int c, int r) {
    const double u = (c - 12.0) / 7, v = (r - 12.0) / 8;
    if (u * u + v * v < 1) return 1.0 * (1 - u * u - v * v) + 0.2;
    if (c == 30 && r >= 5 && r <= 28) return 0.8;
    if (r == 0 || r == kHeight - 1) return 0.3;
    return 0;
}

struct Fixture {
    Fixture()
        : plain(testing::MakeGrid(kWidth, kHeight, GridShape::Plain, Relief)),
          closed(testing::MakeGrid(kWidth, kHeight, GridShape::Closed, Relief)),
          p(testing::MakeParameters({0, 360, 16, kWorkSurface}, kWidth, kHeight)) {
        p.AngleStepDegrees = ComputeAngleStepDegrees(360, kHeight);
        p.DepthofCut = 1.2;
        p.Feedrate = 300;
        p.Clearance = 8;
        p.Footer = "M2";
    }
    DepthGrid plain, closed;
    WrapParameters p;
};

std::string Write(const Fixture& f, const ToolpathSettings& settings) {
    MemoryOutputFile out;
    WriteToolpathFile(WriterJob{f.plain, f.p, "/jobs/job.nc", &settings}, out);
    out.Commit();
    return out.Bytes();
}

SimulationResult Carve(const Fixture& f, const ToolpathSettings& settings,
                       const std::string& program) {
    std::istringstream in(program);
    SimulationStage stage{&in, settings.roughing ? settings.roughing->tool : settings.tool};
    stage.tools = settings.NumberedTools(true);
    SimulationOptions options;
    options.resolution = 0.05;
    options.tolerance = settings.tolerance;
    options.walkError = settings.tolerance / 4;
    SimulationResult result = Simulate(std::span(&stage, 1), f.closed, f.p, options);
    EXPECT_FALSE(result.problem) << result.problem->line << ": " << result.problem->message;
    return result;
}

// The whole job's estimate in minutes, as the header states it.
double Minutes(const std::string& program) {
    std::smatch m;
    static const std::regex total(R"(\( Estimated machining time: (?:(\d+) h )?([\d.]+) min)");
    if (!std::regex_search(program, m, total)) return -1;
    return (m[1].matched ? std::stod(m[1]) * 60 : 0) + std::stod(m[2]);
}

ToolpathSettings Finishing(const char* tool, Pattern pattern, Direction direction) {
    ToolpathSettings s;
    s.tool = *ParseTool(tool);
    s.pattern = pattern;
    s.feedMode = std::nullopt;
    s.direction = direction;
    s.stepover = s.tool.diameter / 5;
    s.tolerance = 0.005;
    return s;
}

// Stock-aware passes against the whole passes of the same settings, each simulated.
TEST(JobTest, StockAwarePassesLeaveNoMoreInLessTimeWithoutGougeOrRapidThroughStock) {
    struct Case {
        const char* tool;
        Pattern pattern;
        Direction direction;
        bool roughing;
    };
    const Case cases[] = {
        {"ball:1", Pattern::Rows, Direction::Zigzag, false},
        {"ball:1", Pattern::Rows, Direction::Climb, false},
        {"vee:90:1.2", Pattern::Rows, Direction::Conventional, false},
        {"ball:1", Pattern::Rings, Direction::Zigzag, false},
        {"flat:0.8", Pattern::Rings, Direction::Climb, false},
        {"ball:1", Pattern::Spiral, Direction::Zigzag, false},
        {"ball:0.8", Pattern::Rows, Direction::Zigzag, true},
    };
    const Fixture f;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.tool) + " " + PatternName(k.pattern) + " " +
                     DirectionName(k.direction) + (k.roughing ? " after roughing" : ""));
        ToolpathSettings aware = Finishing(k.tool, k.pattern, k.direction);
        if (k.roughing) {
            RoughingSettings rough;
            rough.tool = *ParseTool("ball:2");
            rough.stockToLeave = 0.1;
            rough.stepDown = 0.4;
            aware.roughing = rough;
        }
        ToolpathSettings whole = aware;
        whole.wholePasses = true;
        const std::string awareProgram = Write(f, aware), wholeProgram = Write(f, whole);
        const SimulationResult a = Carve(f, aware, awareProgram), w = Carve(f, whole, wholeProgram);
        EXPECT_LE(a.report.gouge.depth, aware.tolerance);
        EXPECT_EQ(a.report.rapidsThroughStock, 0);
        EXPECT_LE(a.report.leftMost.depth, w.report.leftMost.depth + aware.tolerance);
        // What a skipped move would have taken off is at most the threshold, here and there.
        EXPECT_LE(a.report.leftMean, w.report.leftMean + aware.tolerance / 4);
        EXPECT_LT(Minutes(awareProgram), 0.8 * Minutes(wholeProgram));
        EXPECT_NE(awareProgram.find("% of the passes skipped"), std::string::npos);
    }
}

// The passes are worked out a band at a time on any number of threads: the job is the same
// move for move, however the bands' passes were shared out, and the progress only rises to
// the whole.
TEST(JobTest, TheSameJobOnAnyNumberOfThreads) {
    const Fixture f;
    const ReliefSurface surface(f.plain, f.p, Border::Stock);
    for (const Pattern pattern : {Pattern::Rows, Pattern::Spiral}) {
        SCOPED_TRACE(PatternName(pattern));
        ToolpathSettings s = Finishing("ball:1", pattern, Direction::Zigzag);
        RoughingSettings rough;
        rough.tool = *ParseTool("ball:2");
        rough.stockToLeave = 0.1;
        rough.stepDown = 0.4;
        s.roughing = rough;
        RestSettings rest;
        rest.tool = *ParseTool("ball:0.5");
        s.rest.push_back(rest);
        std::vector<Job> jobs;
        for (const unsigned threads : {1u, 3u}) {
            std::size_t last = 0, total = 0;
            jobs.push_back(BuildJob(
                surface, s, f.p, Machine{}, kToolpathOptions,
                [&](std::size_t done, std::size_t all) {
                    if (all != total) total = all, last = 0;
                    EXPECT_GE(done, last);
                    last = done;
                },
                threads));
            EXPECT_EQ(last, total);
        }
        ASSERT_EQ(jobs[0].operations.size(), 3u);
        EXPECT_GT(jobs[0].operations[1].moves.size(), 1000u);
        for (std::size_t j = 1; j < jobs.size(); ++j)
            for (std::size_t k = 0; k < jobs[0].operations.size(); ++k) {
                const Operation &a = jobs[0].operations[k], &b = jobs[j].operations[k];
                ASSERT_EQ(a.moves.size(), b.moves.size()) << j << " " << k;
                for (std::size_t m = 0; m < a.moves.size(); ++m) {
                    const JobMove &p = a.moves[m], &q = b.moves[m];
                    ASSERT_TRUE(p.to.x == q.to.x && p.to.z == q.to.z && p.to.a == q.to.a &&
                                p.motion == q.motion && p.linking == q.linking &&
                                p.halfFeed == q.halfFeed && p.pass == q.pass)
                        << "operation " << k << " move " << m;
                }
                EXPECT_EQ(a.figures.patternLength, b.figures.patternLength);
                EXPECT_EQ(a.figures.skippedLength, b.figures.skippedLength);
            }
    }
}

// Climb cuts every row towards -X and every ring turning A upwards (M3: the spindle clockwise
// seen from above the tool); conventional the other way; zigzag both ways.
TEST(JobTest, OneWayPassesCutTheSameWayEveryTime) {
    const Fixture f;
    const ReliefSurface surface(f.closed, f.p, Border::Stock);
    struct Case {
        Pattern pattern;
        Direction direction;
        int sign;  // of X (rows) or A (rings) along every cutting move; 0: both
    };
    const Case cases[] = {
        {Pattern::Rows, Direction::Climb, -1},         {Pattern::Rows, Direction::Conventional, 1},
        {Pattern::Rows, Direction::Zigzag, 0},         {Pattern::Rings, Direction::Climb, 1},
        {Pattern::Rings, Direction::Conventional, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(PatternName(k.pattern)) + " " + DirectionName(k.direction));
        ToolpathSettings s = Finishing("ball:1", k.pattern, k.direction);
        s.wholePasses = true;  // every pass cut, so that each shows its way
        const Job job = BuildJob(surface, s, f.p, Machine{});
        int up = 0, down = 0;
        PathPoint at = job.operations.front().entry;
        for (const JobMove& move : job.operations.front().moves) {
            const double along = k.pattern == Pattern::Rows ? move.to.x - at.x : move.to.a - at.a;
            const double across = k.pattern == Pattern::Rows ? move.to.a - at.a : move.to.x - at.x;
            if (!move.linking && move.motion == Motion::Feed && across == 0 &&
                std::fabs(along) > 1e-9)
                (along > 0 ? up : down) += 1;
            at = move.to;
        }
        EXPECT_GT(up + down, 100);
        if (k.sign > 0) {
            EXPECT_EQ(down, 0);
        } else if (k.sign < 0) {
            EXPECT_EQ(up, 0);
        } else {
            EXPECT_GT(std::min(up, down), 20);
        }
    }
}

// A big ball and then a small one where it left material: what the small ball alone leaves,
// within the tolerance, in less time than the two whole programs.
TEST(JobTest, RestFinishingLeavesWhatTheSmallToolLeaves) {
    const Fixture f;
    ToolpathSettings big = Finishing("ball:2", Pattern::Rows, Direction::Zigzag);
    big.stepover = 0.3;
    ToolpathSettings small = Finishing("ball:0.5", Pattern::Rows, Direction::Zigzag);
    small.stepover = 0.1;
    ToolpathSettings rest = big;
    rest.rest.push_back({small.tool, small.stepover});

    const std::string restProgram = Write(f, rest);
    const SimulationResult r = Carve(f, rest, restProgram);
    const SimulationResult alone = Carve(f, small, Write(f, small));
    EXPECT_LE(r.report.gouge.depth, rest.tolerance);
    EXPECT_EQ(r.report.rapidsThroughStock, 0);
    EXPECT_LE(r.report.leftMost.depth, alone.report.leftMost.depth + rest.tolerance);
    ToolpathSettings wholeBig = big, wholeSmall = small;
    wholeBig.wholePasses = wholeSmall.wholePasses = true;
    EXPECT_LT(Minutes(restProgram),
              0.6 * (Minutes(Write(f, wholeBig)) + Minutes(Write(f, wholeSmall))));
    EXPECT_NE(restProgram.find("T2 M6"), std::string::npos);
    EXPECT_NE(restProgram.find("Rest finishing 1: tool 2, 0.5 mm ball nose"), std::string::npos);
}

// Two balls of radius r with their tips at R from the axis, h either side of the ray between
// them: the cusp is where that ray first enters a sphere, R + r from the axis at angle h.
TEST(JobTest, ScallopOfBallsOnTheCylinderInClosedForm) {
    struct Case {
        double diameter, radius, cusp;
    };
    const Case cases[] = {{3, 10, 0.005}, {1, 6, 0.002}, {6, 4, 0.05}, {0.5, 20, 0.001}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.diameter);
        const Tool ball = *ParseTool("ball:" + std::to_string(k.diameter));
        const double r = k.diameter / 2, centre = k.radius + r;
        auto exact = [&](double spacing) {
            const double h = spacing / k.radius / 2;
            return centre * std::cos(h) -
                   std::sqrt(r * r - centre * centre * std::sin(h) * std::sin(h)) - k.radius;
        };
        for (double share : {0.02, 0.1, 0.3})
            EXPECT_NEAR(CuspHeight(ball, share * k.diameter, k.radius, true),
                        exact(share * k.diameter), 1e-9);
        // Along X a ball leaves the flat's cusp.
        EXPECT_NEAR(CuspHeight(ball, 0.4, k.radius, false), r - std::sqrt(r * r - 0.04), 1e-12);

        const double rows = StepoverForScallop(ball, k.cusp, Pattern::Rows, k.radius);
        EXPECT_LE(exact(rows), k.cusp);
        EXPECT_GT(exact(rows + 0.0002), k.cusp);
        // The cylinder's curvature makes a row's cusp higher than a ring's at the same step.
        EXPECT_LT(rows, StepoverForScallop(ball, k.cusp, Pattern::Rings, k.radius));
    }
}

}  // namespace
}  // namespace vantorel
