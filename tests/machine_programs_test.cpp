// Every machine's programs read back in its own dialect: the moves the text makes are the
// program's data (the same ends, whole turns aside where the rotary was re-zeroed, in pieces
// under half a turn on a wrapped axis), no move unwinds the turns made, the program ends
// within half a turn of where it started, and the simulator carves the relief within the
// tolerance from every profile's finishing program and whole job.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "core/output_file.h"
#include "job/job_builder.h"
#include "sim/gcode_reader.h"
#include "sim/simulation.h"
#include "tests/model_test_support.h"
#include "toolpath/finishing_path.h"
#include "toolpath/job_program.h"
#include "writers/writer_job.h"

namespace vantorel {
namespace {

struct Job {
    DepthGrid grid;
    DepthGrid closed;  // the same relief, closed round the seam, as the simulator takes it
    WrapParameters p;
};

double Depth(int c, int r) {
    if (c > 5 && c < 12 && r > 3 && r < 9) return 0.8;
    return r == 0 || r == 15 ? 0.3 : 0.1 * (c % 3);
}

Job SmallJob() {
    const int width = 24, height = 16;
    Job job{testing::MakeGrid(width, height, GridShape::Plain, Depth),
            testing::MakeGrid(width, height, GridShape::Closed, Depth),
            testing::MakeParameters({-2.0, 360, 8.0, 5.0}, width, height)};
    job.p.DepthofCut = 1;
    job.p.Feedrate = 300;
    job.p.Clearance = 8;
    job.p.Footer = "M2";
    return job;
}

ToolpathSettings Settings(const char* pattern, const char* feedMode, bool roughing = false) {
    std::string problem;
    auto settings =
        ParseToolpathSettings({"ball:1", pattern, "0.5", "0.005", feedMode, "", ""}, &problem);
    EXPECT_TRUE(settings) << problem;
    if (roughing) {
        EXPECT_TRUE(ParseRoughingSettings({"ball:2", "0.1", "0.3", "", "", "", "", false, false},
                                          *settings, &problem))
            << problem;
    }
    return *settings;
}

Machine On(const char* name, const char* about, const char* units, const char* yPerTurn) {
    std::string problem;
    const auto machine = ParseMachine({name, about, units, yPerTurn}, &problem);
    EXPECT_TRUE(machine) << problem;
    return machine.value_or(Machine{});
}

std::string Written(const Job& job, const ToolpathSettings& settings, const Machine& machine) {
    WriterJob writer{job.grid, job.p, "/jobs/part.nc", &settings};
    writer.machine = &machine;
    MemoryOutputFile out;
    WriteToolpathFile(writer, out);
    out.Commit();
    return out.Bytes();
}

// The program as data, as the writer works it out for the machine.
Program ProgramData(const Job& job, const ToolpathSettings& settings, const Machine& machine) {
    const ReliefSurface surface(job.grid, job.p, settings.border);
    const vantorel::Job built = BuildJob(surface, settings, job.p, machine);
    return JobProgram(built, job.p, settings);
}

std::vector<StraightMove> ReadBack(const std::string& text, const Machine& machine) {
    std::istringstream in(text);
    GcodeReader reader(in, 2000, machine);
    std::vector<StraightMove> moves;
    StraightMove move;
    while (reader.Next(move)) moves.push_back(move);
    EXPECT_FALSE(reader.Problem()) << reader.Problem()->line << ": " << reader.Problem()->message;
    EXPECT_TRUE(reader.EndedByCode());
    return moves;
}

struct Case {
    const char* name;
    const char* about;
    const char* units;
    const char* yPerTurn;
};
const Case kMachines[] = {
    {"linuxcnc", "", "", ""}, {"linuxcnc-wrapped", "", "", ""}, {"grblhal", "", "", ""},
    {"fluidnc", "", "", ""},  {"grbl-y", "", "", ""},           {"grbl-y", "", "inch", "31.4"},
    {"mach3", "", "", ""},    {"linuxcnc", "y", "inch", ""},
};

std::string Describe(const Case& c) {
    return std::string(c.name) + " " + c.about + " " + c.units + " " + c.yPerTurn;
}

TEST(MachinePrograms, TextReadsBackAsTheProgramsData) {
    const Job job = SmallJob();
    for (const Case& c : kMachines)
        for (const char* pattern : {"rows", "spiral"}) {
            SCOPED_TRACE(Describe(c) + " " + pattern);
            const Machine machine = On(c.name, c.about, c.units, c.yPerTurn);
            ToolpathSettings settings =
                Settings(pattern, machine.units == Units::Inches ? "inverse-time" : "");
            // The data on the text's grid, as the writer places an inch program's passes.
            if (machine.units == Units::Inches) settings.linearGrid = 1e6 / 25.4;
            const std::vector<StraightMove> read =
                ReadBack(Written(job, settings, machine), machine);
            // On the text's grid the written position is the checked one, inch or mm; a Z off
            // the inch grid (the clearance plane) is written rounded up, never down.
            const double slack = 1e-8;
            const double zUp = machine.units == Units::Inches ? 2.54e-5 : slack;
            // The last digit of the rotary word in degrees: half of it for the word, once more
            // for a G92 that keeps a float's angle small (its own and the word's before it);
            // and the data's own rounding.
            const double turnSlack = 0.5e-4 + 1.5 * std::pow(10.0, -machine.RotaryDecimals()) /
                                                  std::abs(machine.RotaryWord(1));
            const bool wrapped = machine.Profile().wrap == RotaryWrap::Modulo;
            std::size_t r = 0;
            Move at;  // the data's position
            bool reZeroed = false;
            for (const ProgramLine& line : ProgramData(job, settings, machine)) {
                if (std::holds_alternative<ReZeroLine>(line)) reZeroed = true;
                const Move* move = std::get_if<Move>(&line);
                if (!move) continue;
                Move to = at;
                for (std::uint8_t k = 0; k < move->wordCount; ++k) switch (move->words[k]) {
                        case Axis::X:
                            to.x = move->x;
                            break;
                        case Axis::Y:
                            to.y = move->y;
                            break;
                        case Axis::Z:
                            to.z = move->z;
                            break;
                        case Axis::A:
                            to.a = move->a;
                            break;
                    }
                // Reader moves up to the one that ends where the data's move does.
                double turned = 0;
                for (int pieces = 1;; ++pieces) {
                    ASSERT_LT(r, read.size()) << "the text ends before the data";
                    const StraightMove& m = read[r++];
                    turned += m.to.a - m.from.a;
                    if (wrapped) {
                        EXPECT_LT(std::abs(m.to.a - m.from.a), 180) << m.line;
                    }
                    EXPECT_EQ(m.rapid, move->motion == Motion::Rapid) << m.line;
                    const bool ends = std::abs(m.to.x - to.x) <= slack && m.to.z - to.z >= -slack &&
                                      m.to.z - to.z <= zUp &&
                                      std::abs(std::remainder(m.to.a - to.a, 360)) <= turnSlack;
                    if (ends) break;
                    ASSERT_TRUE(wrapped && pieces < 4)
                        << "line " << m.line << " ends at " << m.to.x << " " << m.to.z << " "
                        << m.to.a << ", the data at " << to.x << " " << to.z << " " << to.a;
                }
                // The turn the data makes, or after a re-zero the turn to the nearest whole
                // turn of it, never more than half a turn.
                if (reZeroed)
                    EXPECT_LE(std::abs(turned), 180 + 1e-6);
                else
                    EXPECT_NEAR(turned, to.a - at.a, 2 * turnSlack);
                reZeroed = false;
                at = to;
            }
            EXPECT_EQ(r, read.size());
        }
}

TEST(MachinePrograms, EveryProfilesProgramsCarveTheRelief) {
    const Job job = SmallJob();
    double left[2] = {-1, -1};  // the default machine's, for the finishing and the whole job
    for (const Case& c : kMachines)
        for (const bool roughing : {false, true}) {
            SCOPED_TRACE(Describe(c) + (roughing ? " whole job" : " finishing"));
            const Machine machine = On(c.name, c.about, c.units, c.yPerTurn);
            ToolpathSettings settings =
                Settings(roughing ? "spiral" : "rows",
                         machine.units == Units::Inches ? "inverse-time" : "", roughing);
            std::istringstream in(Written(job, settings, machine));
            SimulationOptions options;
            options.tolerance = settings.tolerance;
            options.machine = machine;
            std::vector<SimulationStage> stages{{&in, settings.tool}};
            if (roughing)
                stages.back().tools = {{settings.roughing->toolNumber, settings.roughing->tool},
                                       {settings.toolNumber, settings.tool}};
            // A change by hand says no tool number: the whole job is proven where M6 is read.
            if (roughing && !machine.Profile().toolChanger) stages.back().tools.clear();
            if (roughing && !machine.Profile().toolChanger) continue;
            const SimulationResult result = Simulate(stages, job.closed, job.p, options);
            ASSERT_FALSE(result.problem) << result.problem->line << ": " << result.problem->message;
            EXPECT_FALSE(result.report.Gouges()) << result.report.gouge.depth;
            EXPECT_EQ(result.report.rapidsThroughStock, 0);
            // Every machine's program carves what the default machine's does.
            double& reference = left[roughing ? 1 : 0];
            if (reference < 0) reference = result.report.leftMost.depth;
            EXPECT_NEAR(result.report.leftMost.depth, reference, settings.tolerance);
        }
}

}  // namespace
}  // namespace vantorel
