// gouge-check: holds a G-code program against the relief and the stock beside it and says
// how deep the tool's body goes into them, along its own axis. Written apart from the
// toolpath and the simulation, for the tests to hold both to.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "tests/gouge/check.h"

namespace {

using namespace vantorel::gouge;

constexpr const char* kUsage =
    R"(Usage: gouge-check --stl RELIEF.stl --left-x X --length L --wrap-angle DEG
                   --work-surface R [--border stock|free] [--tolerance MM]
                   --tool SPEC [--tool-number N SPEC]... [--pose-step MM]
                   [--face-step MM] [--edge-step MM] PROGRAM.nc
       gouge-check --moves --tool SPEC [--tool-number N SPEC]... PROGRAM.nc

RELIEF.stl: the binary STL vantorel-cli -f stlb writes for the same picture and job.
--tool is in the spindle from the start; --tool-number gives the tool an M6 with T N
puts there. SPEC: ball:D, flat:D, vee:ANGLE:D or taper:TIPD:ANGLE:SHANKD.
--moves lists the moves as read (line, rapid or feed, X Z A at the end, the tool's
index) and checks nothing; the moves made before X, Z and A were all set are left out.
Exit status: 0 within the tolerance (default 0.002 mm), 3 deeper, 1 a file or
program that cannot be read, 64 bad usage.
)";

int Usage(const std::string& problem) {
    std::cerr << "gouge-check: " << problem << "\n" << kUsage;
    return 64;
}

std::string Fixed(double value, int digits = 4) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

std::string Where(const Deepest& d) {
    if (d.line == 0) return "none within reach";
    return Fixed(d.depth) + " mm at line " + std::to_string(d.line) + " (X " + Fixed(d.pose.x) +
           " Z " + Fixed(d.pose.z) + " A " + Fixed(d.pose.a) + ")";
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    std::vector<std::pair<int, std::string>> numbered;
    std::string programPath;
    bool movesOnly = false;
    for (int k = 1; k < argc; ++k) {
        const std::string name = argv[k];
        if (name == "-h" || name == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (name == "--moves") {
            movesOnly = true;
        } else if (name == "--tool-number") {
            if (k + 2 >= argc) return Usage("--tool-number needs a number and a tool");
            numbered.emplace_back(std::atoi(argv[k + 1]), argv[k + 2]);
            k += 2;
        } else if (name.rfind("--", 0) == 0) {
            if (k + 1 >= argc) return Usage(name + " needs a value");
            options[name] = argv[++k];
        } else if (programPath.empty()) {
            programPath = name;
        } else {
            return Usage("one program at a time");
        }
    }
    for (const char* required :
         {"--tool", "--stl", "--left-x", "--length", "--wrap-angle", "--work-surface"}) {
        if (!options.count(required)) return Usage(std::string(required) + " is needed");
        if (movesOnly) break;
    }
    if (programPath.empty()) return Usage("no program given");
    const auto number = [&](const std::string& name, double fallback) {
        if (!options.count(name)) return fallback;
        char* end = nullptr;
        const double value = std::strtod(options[name].c_str(), &end);
        if (*end != '\0') {
            std::cerr << "gouge-check: " << name << " is no number\n";
            std::exit(64);
        }
        return value;
    };

    Job job;
    job.leftX = number("--left-x", 0);
    job.length = number("--length", 0);
    job.wrapDegrees = number("--wrap-angle", 360);
    job.workSurface = number("--work-surface", 0);
    const std::string border = options.count("--border") ? options["--border"] : "stock";
    if (border != "stock" && border != "free") return Usage("--border is stock or free");
    job.border = border == "free" ? Border::Free : Border::Stock;
    const double tolerance = number("--tolerance", 0.002);

    std::string problem;
    std::vector<ToolBody> tools;
    std::vector<int> toolNumbers{-1};
    numbered.insert(numbered.begin(), {-1, options["--tool"]});
    for (const auto& [n, text] : numbered) {
        const auto tool = ParseToolBody(text, problem);
        if (!tool) return Usage(problem);
        tools.push_back(*tool);
        if (n >= 0) toolNumbers.push_back(n);
    }

    std::ifstream in(programPath);
    if (!in) {
        std::cerr << "gouge-check: cannot open " << programPath << "\n";
        return 1;
    }
    const auto program = ReadProgram(in, toolNumbers, problem);
    if (!program) {
        std::cerr << "gouge-check: " << programPath << ": " << problem << "\n";
        return 1;
    }
    if (movesOnly) {
        for (const Move& m : program->moves)
            std::cout << m.line << (m.rapid ? " rapid " : " feed ") << Fixed(m.to.x, 6) << " "
                      << Fixed(m.to.z, 6) << " " << Fixed(m.to.a, 6) << " T" << m.tool << "\n";
        return 0;
    }
    const auto grid = ReadReliefStl(options["--stl"], job, problem);
    if (!grid) {
        std::cerr << "gouge-check: " << problem << "\n";
        return 1;
    }
    SamplingSteps steps;
    steps.faceStep = number("--face-step", steps.faceStep);
    steps.edgeStep = number("--edge-step", steps.edgeStep);
    SampleStockFor(*program, tools, *grid, steps);
    const Target target(*grid, steps);
    CheckSettings settings;
    settings.poseStep = number("--pose-step", settings.poseStep);
    const CheckResult r = CheckProgram(target, tools, *program, settings);

    const Deepest& d = r.deepest;
    std::cout << "deepest: " << Where(d);
    if (d.line)
        std::cout << ", into the " << (d.surface == Surface::Stock ? "stock" : "relief") << " at x "
                  << Fixed(d.point.x) << " y " << Fixed(d.point.y) << " z " << Fixed(d.point.z);
    std::cout << "\ninto the relief: " << Where(r.bySurface[0])
              << "\ninto the stock: " << Where(r.bySurface[1]) << "\n"
              << "tolerance " << Fixed(tolerance)
              << " mm: " << (r.Gouges(tolerance) ? "GOUGES" : "within") << "\n"
              << "walked " << r.poses << " poses (every " << settings.poseStep << " mm), searched "
              << r.peaksSearched << " peaks between them; " << r.movesAbove
              << " moves over 1 mm above the target not walked; " << r.movesNotChecked
              << " moves before X, Z and A were all set not checked\n"
              << "samples: " << target.Samples().size() << " (faces every " << steps.faceStep
              << " mm, edges every " << steps.edgeStep << " mm), " << r.samplesTested << " tests, ";
    if (r.samplesAboveExact)
        std::cout << r.samplesAboveExact << " poses where a sample asked for more than the "
                  << "exact pieces (by up to " << r.mostAboveExact
                  << " mm): a fault of this check\n";
    else
        std::cout << "none above the exact pieces\n";
    return r.Gouges(tolerance) ? 3 : 0;
}
