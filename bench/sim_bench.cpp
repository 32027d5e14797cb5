// vantorel-sim-bench: the simulation's time.
//
// vantorel-sim-bench [PROGRAM.nc] [--threads N] [--resolution MM]
//   Simulates a finishing program of a 1000 x 1000 picture (100 mm long on a 16 mm work
//   surface, 0.1 mm pixels both ways) with a 3 mm ball at 0.05 mm cells, and prints the time
//   and the peak memory. The picture and job are those of vantorel-toolpath-bench, so the
//   finishing program it writes can be given here; by default the program is the original
//   one (a move per pixel).
//
// vantorel-sim-bench small [--threads N] [--no-walk]
//   The small jobs a new user tries first: 31 x 31 pictures (mostly bright noise, a cone, a
//   checkerboard) 15 mm long round a 15 mm work surface, 4 mm deep, each finishing program
//   written as the command line writes it (a V-bit or a tapered ball, rings or rows, wraps of
//   270, 360 and 90 degrees, one after roughing with a 3 mm ball). Each program is carved
//   into the stock twice on one thread, its moves swept whole (what the simulation does) and
//   walked in stamped poses (what it did before), then simulated whole on N threads (the
//   gouge check included).

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_picture.h"
#include "core/depth_grid.h"
#include "core/output_file.h"
#include "core/picture.h"
#include "core/tool.h"
#include "core/toolpath_settings.h"
#include "core/wrap_parameters.h"
#include "sim/dexel_stock.h"
#include "sim/gcode_reader.h"
#include "sim/move_sweep.h"
#include "sim/simulation.h"
#include "writers/writer_job.h"

namespace vantorel {
namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

long PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

ColourTable BenchPicture(int size) {
    ColourTable picture(size, size);
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) {
            const auto grey = static_cast<std::uint32_t>(BenchLevel(c, r, size));
            picture.SetColour(c, r, Rgb(grey, grey, grey));
        }
    return picture;
}

int BigJob(const std::string& programPath, SimulationOptions options) {
    const int size = 1000;
    const ColourTable picture = BenchPicture(size);
    WrapParameters parameters;
    parameters.ImageLength = 100;
    parameters.WorkSurface = 16;
    parameters.DepthofCut = 2;
    parameters.Clearance = 20;
    parameters.Feedrate = 1000;
    parameters.Footer = "M2";
    parameters.XStep = ComputeXStep(parameters.ImageLength, size);
    parameters.AngleStep = ComputeAngleStep(parameters.WrapAngle, size);
    parameters.AngleStepDegrees = ComputeAngleStepDegrees(parameters.WrapAngle, size);

    std::string program;
    if (programPath.empty()) {
        DepthGrid plain(size, size, GridShape::Plain, GridOrder::ByRow);
        BuildDepthGrid(plain, picture, parameters.DepthofCut);
        MemoryOutputFile out;
        WriteNcFile(WriterJob{plain, parameters, "bench.nc"}, out);
        out.Commit();
        program = out.Bytes();
    }
    DepthGrid grid(size, size, GridShape::Closed);
    BuildDepthGrid(grid, picture, parameters.DepthofCut);
    const long before = PeakMegabytes();

    const auto start = std::chrono::steady_clock::now();
    SimulationResult result;
    if (programPath.empty()) {
        std::istringstream in(program);
        program.clear();
        result = Simulate(in, *ParseTool("ball:3"), grid, parameters, options);
    } else {
        std::ifstream in(programPath);
        result = Simulate(in, *ParseTool("ball:3"), grid, parameters, options);
    }
    const double seconds = Seconds(start);
    if (result.problem) {
        std::cerr << "line " << result.problem->line << ": " << result.problem->message << '\n';
        return 1;
    }
    const SimulationReport& report = result.report;
    std::printf("program: %s, %ld feed moves, %ld rapids\n",
                programPath.empty() ? "original (a move per pixel)" : programPath.c_str(),
                report.feedMoves, report.rapids);
    std::printf("cells: %d x %d at %.3f mm (%.1f MB of radii)\n", report.columns, report.rows,
                report.resolution, report.columns * double(report.rows) * 4 / 1e6);
    std::printf("simulated in %.2f s on %d thread(s); peak memory %ld MB (%ld MB before)\n",
                seconds, options.threads, PeakMegabytes(), before);
    std::printf("gouge %.4f mm, left max %.4f mm, mean %.4f mm, removed %.0f mm3, %.1f min\n",
                report.gouge.depth, report.leftMost.depth, report.leftMean, report.removedMm3,
                report.minutes);
    return 0;
}

// The pictures of the small jobs, as a user makes them in a paint program.
enum class Look { Noise, Cone, Checkerboard };

ColourTable SmallPicture(Look look) {
    const int size = 31;
    ColourTable picture(size, size);
    std::uint32_t seed = 19;
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c) {
            int grey = 0;
            if (look == Look::Noise) {
                seed = seed * 1664525u + 1013904223u;
                grey = std::min(255, 170 + static_cast<int>(seed >> 24) / 3);
            } else if (look == Look::Cone) {
                grey =
                    static_cast<int>(255 * std::max(0.0, 1 - std::hypot(c - 15.0, r - 15.0) / 15));
            } else {
                grey = (c / 4 + r / 4) % 2 ? 255 : 0;
            }
            const auto g = static_cast<std::uint32_t>(grey);
            picture.SetColour(c, r, Rgb(g, g, g));
        }
    return picture;
}

struct SmallJob {
    const char* name;
    Look look;
    double wrap;
    const char* tool;
    const char* pattern;
    const char* roughTool;  // "" for none
};

// The program's moves carved into the stock on one thread: swept where MoveSweep can (and the
// rest walked, as the simulation does), or every move walked in stamped poses.
double Carve(const std::string& program, const std::vector<std::pair<int, Tool>>& tools,
             DexelStock& stock, double error, bool sweep) {
    std::istringstream in(program);
    GcodeReader reader(in);
    StraightMove move;
    const Tool* tool = &tools.back().second;
    const auto start = std::chrono::steady_clock::now();
    while (reader.Next(move)) {
        for (const auto& [number, given] : tools)
            if (number == reader.ToolInSpindle()) tool = &given;
        if (!move.toKnown) continue;
        if (std::min(move.from.z, move.to.z) >= stock.StockRadius() && move.fromKnown) continue;
        const double a0 = move.from.a * kPi / 180, a1 = move.to.a * kPi / 180;
        const ToolPose from{move.from.x, move.from.z, a0}, to{move.to.x, move.to.z, a1};
        if (sweep && move.fromKnown) {
            const MoveSweep swept(*tool, from, to, stock.StockRadius(), error);
            if (swept.Sweeps()) {
                stock.Sweep(swept, 0, 1, move.rapid);
                continue;
            }
        }
        std::int64_t steps = 1;
        if (move.fromKnown)
            steps = WalkSteps(
                *tool, to.x - from.x, to.z - from.z, a1 - a0,
                std::min(std::max(from.z, to.z), stock.StockRadius()) + tool->Radius(), error);
        for (std::int64_t k = move.fromKnown ? 1 : steps; k <= steps; ++k) {
            const double t = static_cast<double>(k) / static_cast<double>(steps);
            stock.Stamp(
                *tool,
                {from.x + (to.x - from.x) * t, from.z + (to.z - from.z) * t, a0 + (a1 - a0) * t}, 0,
                1, move.rapid);
        }
    }
    if (reader.Problem()) std::fprintf(stderr, "%s\n", reader.Problem()->message.c_str());
    return Seconds(start);
}

int SmallJobs(const SimulationOptions& options, bool walk) {
    const SmallJob jobs[] = {
        {"noise, V-bit, rings, 270", Look::Noise, 270, "vee:60:3", "rings", ""},
        {"noise, V-bit, rows, 360", Look::Noise, 360, "vee:60:3", "rows", ""},
        {"cone, V-bit, rings, 90", Look::Cone, 90, "vee:60:3", "rings", ""},
        {"checkerboard, V-bit, rows, 270", Look::Checkerboard, 270, "vee:60:3", "rows", ""},
        {"noise, taper, rings, 270", Look::Noise, 270, "taper:0.5:20:3", "rings", ""},
        {"cone, taper, rows, 360", Look::Cone, 360, "taper:0.5:20:3", "rows", ""},
        {"noise, ball roughing + V-bit, rings, 270", Look::Noise, 270, "vee:60:3", "rings",
         "ball:3"},
        {"noise, flat end, rings, 270", Look::Noise, 270, "flat:2", "rings", ""},
    };
    // How much deeper the sweep went than the walk anywhere (what the walk left), and how
    // much less deep (rounding only: both cut only where the body really was).
    std::printf("%-42s %7s %9s %9s %7s %10s %10s %9s\n", "job", "moves", "swept s", "walked s",
                "ratio", "deeper mm", "less mm", "simulate");
    for (const SmallJob& job : jobs) {
        const ColourTable picture = SmallPicture(job.look);
        WrapParameters parameters;
        parameters.ImageLength = 15;
        parameters.WorkSurface = 15;
        parameters.DepthofCut = 4;
        parameters.WrapAngle = job.wrap;
        parameters.Clearance = 16;
        parameters.Footer = "M2";
        WorkOutSteps(parameters, picture.Width(), picture.Height());
        ToolpathTexts texts{job.tool, job.pattern, "0.2", "", "", "", ""};
        std::string problem;
        auto settings = ParseToolpathSettings(texts, &problem);
        RoughingTexts rough;
        rough.tool = job.roughTool;
        rough.stepDown = "1";
        if (settings && *job.roughTool && !ParseRoughingSettings(rough, *settings, &problem))
            settings.reset();
        if (!settings) {
            std::fprintf(stderr, "%s: %s\n", job.name, problem.c_str());
            return 1;
        }
        DepthGrid plain(picture.Width(), picture.Height(), GridShape::Plain, GridOrder::ByRow);
        BuildDepthGrid(plain, picture, parameters.DepthofCut);
        MemoryOutputFile out;
        WriteToolpathFile(WriterJob{plain, parameters, "small.nc", &*settings}, out);
        out.Commit();
        const std::string program = out.Bytes();

        // By number as the program changes them; the last is the finishing tool.
        std::vector<std::pair<int, Tool>> tools;
        if (settings->roughing)
            tools.emplace_back(settings->roughing->toolNumber, settings->roughing->tool);
        tools.emplace_back(settings->toolNumber, settings->tool);
        const double margin = std::max(settings->tool.diameter,
                                       settings->roughing ? settings->roughing->tool.diameter : 0);
        const DexelLayout layout = LayoutFor(-margin, parameters.ImageLength + margin,
                                             parameters.WorkSurface, DefaultResolution(parameters));
        const double error = settings->tolerance / 4;
        DexelStock swept(layout, parameters.WorkSurface), walked(layout, parameters.WorkSurface);
        const double sweepSeconds = Carve(program, tools, swept, error, true);
        double walkSeconds = 0, deeper = 0, less = 0;
        if (walk) {
            walkSeconds = Carve(program, tools, walked, error, false);
            for (std::size_t k = 0; k < layout.Cells(); ++k) {
                const double gap = double(walked.Radii()[k]) - swept.Radii()[k];
                deeper = std::max(deeper, gap);
                less = std::max(less, -gap);
            }
        }

        DepthGrid closed(picture.Width(), picture.Height(), GridShape::Closed);
        BuildDepthGrid(closed, picture, parameters.DepthofCut);
        std::istringstream in(program);
        SimulationStage stage{&in, settings->tool};
        if (settings->roughing) stage.tools = tools;
        const auto start = std::chrono::steady_clock::now();
        const SimulationResult result = Simulate(std::span(&stage, 1), closed, parameters, options);
        const double simulateSeconds = Seconds(start);
        if (result.problem) {
            std::fprintf(stderr, "%s: line %ld: %s\n", job.name, result.problem->line,
                         result.problem->message.c_str());
            return 1;
        }
        const long moves = result.report.feedMoves + result.report.rapids;
        if (walk)
            std::printf("%-42s %7ld %9.3f %9.2f %6.1fx %10.6f %10.6f %9.2f\n", job.name, moves,
                        sweepSeconds, walkSeconds, walkSeconds / sweepSeconds, deeper, less,
                        simulateSeconds);
        else
            std::printf("%-42s %7ld %9.3f %9s %7s %10s %10s %9.2f\n", job.name, moves, sweepSeconds,
                        "-", "-", "-", "-", simulateSeconds);
        std::fflush(stdout);
    }
    return 0;
}

int Main(int argc, char** argv) {
    std::string programPath;
    SimulationOptions options;
    bool small = false, walk = true;
    for (int k = 1; k < argc; ++k) {
        const std::string argument = argv[k];
        if (argument == "--threads" && k + 1 < argc)
            options.threads = std::atoi(argv[++k]);
        else if (argument == "--resolution" && k + 1 < argc)
            options.resolution = std::atof(argv[++k]);
        else if (argument == "--no-walk")
            walk = false;
        else if (argument == "small")
            small = true;
        else
            programPath = argument;
    }
    if (small) return SmallJobs(options, walk);
    if (options.resolution == 0) options.resolution = 0.05;
    return BigJob(programPath, options);
}

}  // namespace
}  // namespace vantorel

int main(int argc, char** argv) { return vantorel::Main(argc, argv); }
