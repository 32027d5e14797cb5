// gouge-sweep: seeded random jobs (pictures x tools x patterns x wraps x borders x roughing)
// run through vantorel-cli, each program held to the gouge check (a roughing program also to
// its stock to leave), and the simulator's verdict held to the check's on those programs and on
// broken copies of them (every Z lowered by 0.02 mm; a cut added into the stock's face, or the
// relief's own with the free border; a rapid through the stock). A failing case keeps its files and
// prints the commands that reproduce it.
//
// A verdict is not held against the simulator when the check's depth lies within --band of
// the tolerance: the simulator's cells and the check's walk each have their own resolution.

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/gouge/check.h"
#include "tests/gouge/sweep_pictures.h"

namespace {

using namespace vantorel::gouge;

constexpr double kPi = 3.14159265358979323846;
constexpr double kStockToLeave = 0.2;  // vantorel-cli's default, which the sweep keeps

struct Options {
    std::string cli;
    std::string check;  // gouge-check, for the reproducing commands
    std::string work = "gouge-sweep";
    std::uint64_t seed = 1;
    int cases = 10;
    int first = 0;
    int maxSide = 31;
    double band = 0.0002;
    bool keepAll = false;
    bool list = false;
};

std::string Text(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

std::string Fixed(double v, int digits = 4) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*f", digits, v);
    return text;
}

std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string Join(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& a : args) line += (line.empty() ? "" : " ") + Quote(a);
    return line;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Case {
    std::string name;
    Picture picture;
    Job job;
    double depth = 1;
    double clearance = 0;
    double tolerance = 0.002;
    std::string tool, pattern, stepover;
    std::string roughTool, stepDown;  // empty: no roughing

    std::string Border() const { return job.border == Border::Stock ? "stock" : "free"; }
    std::string Describe() const {
        return picture.kind + " " + std::to_string(picture.width) + "x" +
               std::to_string(picture.height) + ", wrap " + Text(job.wrapDegrees) + ", " +
               Border() + ", " + tool + " " + pattern + " stepover " + stepover + ", tolerance " +
               Text(tolerance) +
               (roughTool.empty() ? "" : ", roughing " + roughTool + " step " + stepDown);
    }
    // The fields that place the picture (the check needs no depth: it reads the STL).
    std::vector<std::string> PlaceArgs() const {
        return {"--left-x",     Text(job.leftX),       "--length",       Text(job.length),
                "--wrap-angle", Text(job.wrapDegrees), "--work-surface", Text(job.workSurface)};
    }
    std::vector<std::string> WrapArgs() const {
        std::vector<std::string> a = PlaceArgs();
        a.insert(a.end(), {"--depth", Text(depth)});
        return a;
    }
    // The job as a user writes it: the program(s), the binary STL, the simulation.
    std::vector<std::string> JobArgs(const std::string& base) const {
        std::vector<std::string> a{"-q", "-f", "nc", "-f", "stlb", "-o", base + ".nc"};
        for (const std::string& w : WrapArgs()) a.push_back(w);
        for (const std::string& w :
             {std::string("--clearance"), Text(clearance), std::string("--tool"), tool,
              std::string("--pattern"), pattern, std::string("--stepover"), stepover,
              std::string("--border"), Border(), std::string("--tolerance"), Text(tolerance)})
            a.push_back(w);
        if (!roughTool.empty())
            for (const std::string& w :
                 {std::string("--rough-tool"), roughTool, std::string("--step-down"), stepDown,
                  std::string("--split")})
                a.push_back(w);
        for (const std::string& w : {std::string("--simulate"), std::string("--report"),
                                     base + ".json", std::string("picture.png")})
            a.push_back(w);
        return a;
    }
    std::vector<std::string> SimulateOnlyArgs(const std::string& program, const std::string& report,
                                              const std::string& with) const {
        std::vector<std::string> a{"-q", "--simulate-only", program, "--report", report};
        for (const std::string& w : WrapArgs()) a.push_back(w);
        for (const std::string& w :
             {std::string("--tool"), with, std::string("--border"), Border(),
              std::string("--tolerance"), Text(tolerance), std::string("picture.png")})
            a.push_back(w);
        return a;
    }
};

Case MakeCase(const Options& o, int index) {
    std::seed_seq seeds{static_cast<std::uint32_t>(o.seed),
                        static_cast<std::uint32_t>(o.seed >> 32),
                        static_cast<std::uint32_t>(index)};
    std::mt19937_64 random(seeds);
    const auto pick = [&](const auto& list) {
        return list[std::uniform_int_distribution<std::size_t>(0, std::size(list) - 1)(random)];
    };
    const auto chance = [&](double p) {
        return std::uniform_real_distribution<double>(0, 1)(random) < p;
    };
    Case c;
    c.name = "seed-" + std::to_string(o.seed) + "-case-" + std::to_string(index);
    const std::string kind = pick(PictureKinds());
    const int side = std::max(8, o.maxSide);
    const int w = std::uniform_int_distribution<int>(8, side)(random);
    const int h = std::uniform_int_distribution<int>(8, side)(random);
    c.picture = MakePicture(kind, w, h, random);
    c.job.wrapDegrees = pick(std::vector<double>{360, 270, 90, 45});
    c.job.border = chance(0.5) ? Border::Stock : Border::Free;
    c.job.leftX = pick(std::vector<double>{0, -3, 2.5, 5});
    c.job.length = pick(std::vector<double>{4, 6, 8, 10, 12});
    c.job.workSurface = pick(std::vector<double>{5, 6, 8, 10, 12});
    c.depth = std::min(c.job.workSurface / 3, pick(std::vector<double>{0.5, 1, 1.5, 2, 3}));
    c.clearance = c.job.workSurface + 2;
    c.tolerance = chance(0.8) ? 0.002 : 0.005;
    struct ToolChoice {
        const char* text;
        double width;  // what a stepover is measured against
    };
    const std::vector<ToolChoice> tools{
        {"ball:1", 1},         {"ball:2", 2},      {"ball:3", 3},   {"ball:4", 4},
        {"flat:1", 1},         {"flat:2", 2},      {"flat:3", 3},   {"vee:60:3", 1.5},
        {"vee:90:4", 2},       {"vee:60:6", 3},    {"vee:90:2", 1}, {"taper:0.5:20:3", 1},
        {"taper:1:30:4", 1.5}, {"taper:1:10:3", 1}};
    const ToolChoice tool = pick(tools);
    c.tool = tool.text;
    c.stepover = Text(
        std::round(tool.width * std::uniform_real_distribution<double>(0.3, 0.6)(random) * 100) /
        100);
    c.pattern = c.job.wrapDegrees == 360 ? pick(std::vector<std::string>{"rows", "rings", "spiral"})
                                         : pick(std::vector<std::string>{"rows", "rings"});
    if (chance(0.3)) {
        c.roughTool = pick(
            std::vector<std::string>{"flat:3", "ball:3", "flat:2", "ball:4", "flat:1", "ball:1.5"});
        c.stepDown = Text(pick(std::vector<double>{0.5, 1}));
    }
    return c;
}

// The relief the picture gives: depth x level / brightest below the work surface.
ReliefGrid PictureRelief(const Case& c) {
    const double brightest = c.picture.Brightest();
    return ReliefGrid(c.job, c.picture.width, c.picture.height, [&](int i, int j) {
        return c.job.workSurface - c.depth * c.picture.At(i, j) / brightest;
    });
}

int RunCli(const Options& o, const std::string& dir, const std::vector<std::string>& args,
           const std::string& log) {
    const std::string command = "cd " + Quote(dir) + " && timeout 3600 " + Quote(o.cli) + " " +
                                Join(args) + " >" + Quote(log + ".out") + " 2>" +
                                Quote(log + ".err") + " </dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double ReportGouge(const std::string& path) {
    const std::string json = ReadText(path);
    const std::size_t at = json.find("\"gouge_max_mm\":");
    return at == std::string::npos ? std::nan("") : std::atof(json.c_str() + at + 15);
}

// Each Z word outside comments lowered by `by`.
std::string LowerZ(const std::string& program, double by) {
    std::string out;
    int depth = 0;
    bool comment = false;
    for (std::size_t k = 0; k < program.size(); ++k) {
        const char c = program[k];
        if (c == '\n') comment = false;
        if (c == ';') comment = true;
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        if ((c == 'Z' || c == 'z') && depth == 0 && !comment) {
            char* end = nullptr;
            const double v = std::strtod(program.c_str() + k + 1, &end);
            if (end != program.c_str() + k + 1) {
                out += c + Fixed(v - by);
                k = static_cast<std::size_t>(end - program.c_str()) - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// The lines added before the program's closing M2 or M30.
std::string InsertBeforeEnd(const std::string& program, const std::string& lines) {
    std::size_t at = program.size();
    std::size_t lineStart = 0;
    while (lineStart < program.size()) {
        const std::size_t lineEnd = std::min(program.find('\n', lineStart), program.size());
        std::string line = program.substr(lineStart, lineEnd - lineStart);
        line.erase(std::remove_if(line.begin(), line.end(), ::isspace), line.end());
        if (line == "M2" || line == "M30" || line == "M02") at = lineStart;
        lineStart = lineEnd + 1;
    }
    return program.substr(0, at) + lines + program.substr(at);
}

struct Broken {
    std::string name;
    std::string text;
};

std::vector<Broken> BreakCopies(const std::string& program, const ProgramMoves& moves,
                                const ReliefGrid& g, const ToolBody& tool) {
    const Job& job = g.GetJob();
    const double ws = job.workSurface;
    double clear = ws + 2;
    for (const Move& m : moves.moves) clear = std::max({clear, m.from.z, m.to.z});
    const double first = g.X(0), last = g.X(g.Columns() - 1);
    const std::string head = "G90 G94 F100\nG0 Z" + Fixed(clear) + "\n";
    const std::string up = "G0 Z" + Fixed(clear) + "\n";
    const bool stock = job.border == Border::Stock;
    std::vector<Broken> copies{{"lowered", LowerZ(program, 0.02)}};

    // A cut across the face from the lowest of the program's own poses next to it (within
    // two pixels): from that pose out into the stock, or (free border) from the air outside
    // into the relief's own face 0.3 mm lower.
    const auto key = [&](const Pose& p) {
        return job.wrapDegrees < 360 ? std::fmod(std::fmod(p.a, 360) + 360, 360) : p.x - first;
    };
    const double pixels = job.wrapDegrees < 360 ? 2 * job.wrapDegrees / g.Rows()
                                                : 2 * (last - first) / (g.Columns() - 1);
    const auto inPicture = [&](const Move& m) {
        return !m.rapid && m.to.x >= first && m.to.x <= last &&
               (job.wrapDegrees == 360 || key(m.to) <= job.wrapDegrees);
    };
    double nearest = 1e300;
    for (const Move& m : moves.moves)
        if (inPicture(m)) nearest = std::min(nearest, key(m.to));
    const Move* near = nullptr;
    for (const Move& m : moves.moves)
        if (inPicture(m) && key(m.to) <= nearest + pixels && (!near || m.to.z < near->to.z))
            near = &m;
    if (near) {
        const Pose p = near->to;
        std::string cut = "(gouge sweep: a cut across the face beside the picture)\n" + head;
        if (job.wrapDegrees < 360) {
            const double turn = 2 * std::asin(std::min(1.0, tool.reach / p.z)) * 180 / kPi + 2;
            const std::string inside = "A" + Fixed(p.a), outside = "A" + Fixed(p.a - turn);
            cut += stock ? "G0 X" + Fixed(p.x) + " " + inside + "\nG1 Z" + Fixed(p.z) + "\nG1 " +
                               outside + "\n"
                         : "G0 X" + Fixed(p.x) + " " + outside + "\nG1 Z" + Fixed(p.z - 0.3) +
                               "\nG1 " + inside + "\n";
        } else {
            const std::string beyond = "X" + Fixed(first - tool.reach - 1);
            cut += stock ? "G0 X" + Fixed(p.x) + " A" + Fixed(p.a) + "\nG1 Z" + Fixed(p.z) +
                               "\nG1 " + beyond + "\n"
                         : "G0 " + beyond + " A" + Fixed(p.a) + "\nG1 Z" + Fixed(p.z - 0.3) +
                               "\nG1 X" + Fixed(p.x) + "\n";
        }
        copies.push_back({"face", InsertBeforeEnd(program, cut + up)});
    }

    // A rapid along X, 0.3 mm under the work surface, at the angle of the relief's highest row.
    int row = 0;
    double highest = -1;
    for (int j = 0; j < g.Rows(); ++j)
        for (int i = 0; i < g.Columns(); ++i)
            if (g.Radius(i, j) > highest) highest = g.Radius(i, j), row = j;
    const double angle = g.Theta(row) * 180 / kPi;
    copies.push_back(
        {"rapid",
         InsertBeforeEnd(program, "(gouge sweep: a rapid through the material)\n" + head + "G0 X" +
                                      Fixed(first - tool.reach - 1) + " A" + Fixed(angle) +
                                      "\nG0 Z" + Fixed(ws - 0.3) + "\nG0 X" +
                                      Fixed(last + tool.reach + 1) + "\n" + up)});
    return copies;
}

struct Failure {
    std::string caseName;
    std::string what;
    std::vector<std::string> reproduce;
};

struct Program {
    std::string file;  // in the case's folder
    std::string tool;
    std::string role;  // finishing, roughing, broken: ...
    ProgramMoves moves = {};
    CheckResult result = {};
    int simulated = -1;  // the simulator's exit status for a broken copy
    double simulatedGouge = std::nan("");
};

class Sweep {
  public:
    Sweep(const Options& o, std::string self) : o_(o), self_(std::move(self)) {}

    bool RunCase(int index) {
        const Case c = MakeCase(o_, index);
        index_ = index;
        const std::string dir = o_.work + "/" + c.name;
        std::system(("rm -rf " + Quote(dir) + " && mkdir -p " + Quote(dir)).c_str());
        const auto started = std::chrono::steady_clock::now();
        std::cout << c.name << ": " << c.Describe() << std::endl;
        failed_ = false;
        name_ = c.name;
        Go(c, dir);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::cout << "  " << (failed_ ? "FAILED" : "ok") << " in " << Fixed(seconds, 1) << " s"
                  << std::endl;
        if (!failed_ && !o_.keepAll) std::system(("rm -rf " + Quote(dir)).c_str());
        return !failed_;
    }

    const std::vector<Failure>& Failures() const { return failures_; }
    const std::vector<std::string>& Borderline() const { return borderline_; }
    const std::vector<std::string>& Refused() const { return refused_; }

  private:
    void Fail(const std::string& what, std::vector<std::string> reproduce) {
        failed_ = true;
        // The case again from nothing: the sweep makes the same picture and job from its seed.
        reproduce.push_back(
            Join({self_, "--cli", o_.cli, "--check", o_.check, "--seed", std::to_string(o_.seed),
                  "--first", std::to_string(index_), "--cases", "1", "--max-side",
                  std::to_string(o_.maxSide), "--work", "gouge-sweep-again"}));
        failures_.push_back({name_, what, std::move(reproduce)});
        std::cout << "  FAIL " << what << std::endl;
    }

    std::string CheckCommand(const Case& c, const std::string& dir, const Program& p) const {
        std::vector<std::string> a{o_.check.empty() ? "gouge-check" : o_.check, "--stl",
                                   dir + "/job.stl"};
        for (const std::string& w : c.PlaceArgs()) a.push_back(w);
        for (const std::string& w :
             {std::string("--border"), c.Border(), std::string("--tolerance"), Text(c.tolerance),
              std::string("--tool"), p.tool, dir + "/" + p.file})
            a.push_back(w);
        return Join(a);
    }

    std::string CliCommand(const std::string& dir, const std::vector<std::string>& args) const {
        return "(cd " + Quote(dir) + " && " + Quote(o_.cli) + " " + Join(args) + ")";
    }

    void Go(const Case& c, const std::string& dir) {
        if (!WritePng(c.picture, dir + "/picture.png")) return Fail("cannot write the picture", {});
        const std::string jobCommand = CliCommand(dir, c.JobArgs("again"));
        const int status = RunCli(o_, dir, c.JobArgs("job"), "job");
        if (status == 1) {
            // A job refused with its reason is not a program to check.
            refused_.push_back(name_ + ": " + ReadText(dir + "/job.err"));
            std::cout << "  refused: " << ReadText(dir + "/job.err");
            return;
        }
        if (status != 0 && status != 3)
            return Fail(
                "vantorel-cli exited " + std::to_string(status) + ": " + ReadText(dir + "/job.err"),
                {jobCommand});
        std::string problem;
        const auto grid = ReadReliefStl(dir + "/job.stl", c.job, problem);
        if (!grid) return Fail("the STL: " + problem, {jobCommand});
        const ReliefGrid fromPicture = PictureRelief(c);
        double apart = 0;
        for (int i = 0; i < grid->Columns(); ++i)
            for (int j = 0; j <= grid->Rows(); ++j)
                apart = std::max(apart, std::abs(grid->Radius(i, j) - fromPicture.Radius(i, j)));
        if (grid->Columns() != c.picture.width || grid->Rows() != c.picture.height || apart > 1e-4)
            return Fail("the STL's relief is not the picture's (" + Fixed(apart, 6) + " mm apart)",
                        {jobCommand});

        std::vector<Program> programs;
        if (!c.roughTool.empty()) programs.push_back({"job.rough.nc", c.roughTool, "roughing"});
        programs.push_back({"job.nc", c.tool, "finishing"});
        for (Program& p : programs)
            if (!Read(dir, p)) return Fail(p.file + ": " + problem_, {jobCommand});
        std::string err;
        const ToolBody finishing = *ParseToolBody(c.tool, err);
        const std::string finishingText = ReadText(dir + "/job.nc");
        for (const Broken& b :
             BreakCopies(finishingText, programs.back().moves, *grid, finishing)) {
            std::ofstream(dir + "/broken-" + b.name + ".nc") << b.text;
            programs.push_back({"broken-" + b.name + ".nc", c.tool, "broken: " + b.name});
            if (!Read(dir, programs.back()))
                return Fail(programs.back().file + ": " + problem_, {});
        }

        // One target for all, its stock sampled as far as any program goes.
        std::vector<ToolBody> tools;
        for (const Program& p : programs) tools.push_back(*ParseToolBody(p.tool, err));
        SamplingSteps steps;
        steps.stockFrom = grid->X(0), steps.stockTo = grid->X(grid->Columns() - 1);
        for (std::size_t k = 0; k < programs.size(); ++k) {
            SamplingSteps s;
            SampleStockFor(programs[k].moves, {tools[k]}, *grid, s);
            steps.stockFrom = std::min(steps.stockFrom, s.stockFrom);
            steps.stockTo = std::max(steps.stockTo, s.stockTo);
        }
        const Target target(*grid, steps);
        for (std::size_t k = 0; k < programs.size(); ++k) {
            Program& p = programs[k];
            p.result = CheckProgram(target, {tools[k]}, p.moves, CheckSettings{});
            if (p.result.samplesAboveExact)
                Fail("the check's samples asked for " + Text(p.result.mostAboveExact) +
                         " mm more than its exact pieces on " + p.file,
                     {CheckCommand(c, dir, p)});
        }

        const double simulatedJob = ReportGouge(dir + "/job.json");
        double deepest = -1e300;
        for (Program& p : programs) {
            if (p.role.rfind("broken", 0) == 0) continue;
            const Deepest& d = p.result.deepest;
            deepest = std::max(deepest, d.depth);
            std::cout << "  " << p.role << ": " << Describe(d) << std::endl;
            if (p.result.Gouges(c.tolerance))
                Fail(p.role + " program gouges: " + Describe(d),
                     {jobCommand, CheckCommand(c, dir, p)});
            if (p.role == "roughing" && d.depth > c.tolerance - kStockToLeave)
                Fail("roughing program comes within " + Fixed(-d.depth) +
                         " mm of the target, less than its stock to leave " + Text(kStockToLeave) +
                         ": " + Describe(d),
                     {jobCommand, CheckCommand(c, dir, p)});
        }
        Agree(c, "the job", deepest, status, simulatedJob, {jobCommand});

        for (Program& p : programs) {
            if (p.role.rfind("broken", 0) != 0) continue;
            const std::string report = p.file.substr(0, p.file.size() - 3) + ".json";
            const std::vector<std::string> args = c.SimulateOnlyArgs(p.file, report, p.tool);
            p.simulated = RunCli(o_, dir, args, p.file);
            p.simulatedGouge = ReportGouge(dir + "/" + report);
            std::cout << "  " << p.role << ": " << Describe(p.result.deepest) << "; simulator exit "
                      << p.simulated << std::endl;
            std::vector<std::string> again{"cp " + Quote(dir + "/" + p.file) + " " +
                                           Quote(dir + "/again-" + p.file)};
            again.push_back(
                CliCommand(dir, c.SimulateOnlyArgs("again-" + p.file, "again-" + report, p.tool)));
            again.push_back(CheckCommand(c, dir, p));
            if (p.simulated != 0 && p.simulated != 3)
                Fail(p.role + ": the simulation exited " + std::to_string(p.simulated) + ": " +
                         ReadText(dir + "/" + p.file + ".err"),
                     again);
            else
                Agree(c, p.role, p.result.deepest.depth, p.simulated, p.simulatedGouge, again);
        }
    }

    bool Read(const std::string& dir, Program& p) {
        std::ifstream in(dir + "/" + p.file);
        const auto moves = ReadProgram(in, {-1}, problem_);
        if (!moves) return false;
        p.moves = *moves;
        return true;
    }

    static std::string Describe(const Deepest& d) {
        if (d.line == 0) return "nothing within reach";
        return Fixed(d.depth) + " mm into the " +
               (d.surface == Surface::Stock ? "stock" : "relief") + " at line " +
               std::to_string(d.line) + " (X " + Fixed(d.pose.x) + " Z " + Fixed(d.pose.z) + " A " +
               Fixed(d.pose.a) + ")";
    }

    void Agree(const Case& c, const std::string& what, double depth, int simulated,
               double simulatedGouge, const std::vector<std::string>& reproduce) {
        const bool checkGouges = depth > c.tolerance;
        const bool simGouges = simulated == 3;
        if (checkGouges == simGouges) return;
        const std::string detail = what + ": the simulator says " +
                                   (simGouges ? "it gouges" : "it does not gouge") + " (" +
                                   Fixed(simulatedGouge) + " mm), the check " + Fixed(depth, 5) +
                                   " mm against the tolerance " + Text(c.tolerance);
        if (std::abs(depth - c.tolerance) <= o_.band) {
            borderline_.push_back(name_ + ": " + detail);
            std::cout << "  borderline " << detail << std::endl;
            return;
        }
        Fail("disagree: " + detail, reproduce);
    }

    const Options& o_;
    std::string self_;  // this program, for the reproducing command
    int index_ = 0;
    std::vector<Failure> failures_;
    std::vector<std::string> borderline_;
    std::vector<std::string> refused_;
    std::string name_;
    std::string problem_;
    bool failed_ = false;
};

constexpr const char* kUsage =
    R"(Usage: gouge-sweep --cli VANTOREL_CLI [--check GOUGE_CHECK] [--seed N] [--cases N]
                   [--first N] [--max-side N] [--band MM] [--work DIR] [--keep-all]
       gouge-sweep --list [--seed N] [--cases N] [--first N] [--max-side N]

Runs cases first .. first + cases - 1 of the seed's sweep in DIR (default gouge-sweep),
each in its own folder, kept when the case fails (or with --keep-all); a job vantorel-cli
refuses with its reason (exit 1) passes and is listed. Pictures are 8 to
--max-side pixels a side (default 31); --list only names the cases. Exit status 0 when
every case passes, 1 otherwise.
)";

}  // namespace

int main(int argc, char** argv) {
    Options o;
    for (int k = 1; k < argc; ++k) {
        const std::string name = argv[k];
        const bool hasValue = k + 1 < argc;
        if (name == "--keep-all")
            o.keepAll = true;
        else if (name == "--list")
            o.list = true;
        else if (name == "--cli" && hasValue)
            o.cli = argv[++k];
        else if (name == "--check" && hasValue)
            o.check = argv[++k];
        else if (name == "--work" && hasValue)
            o.work = argv[++k];
        else if (name == "--seed" && hasValue)
            o.seed = std::strtoull(argv[++k], nullptr, 10);
        else if (name == "--cases" && hasValue)
            o.cases = std::atoi(argv[++k]);
        else if (name == "--first" && hasValue)
            o.first = std::atoi(argv[++k]);
        else if (name == "--max-side" && hasValue)
            o.maxSide = std::atoi(argv[++k]);
        else if (name == "--band" && hasValue)
            o.band = std::atof(argv[++k]);
        else {
            std::cerr << kUsage;
            return 64;
        }
    }
    if (o.list) {
        for (int k = o.first; k < o.first + o.cases; ++k) {
            const Case c = MakeCase(o, k);
            std::cout << c.name << ": " << c.Describe() << "\n";
        }
        return 0;
    }
    if (o.cli.empty()) {
        std::cerr << kUsage;
        return 64;
    }
    std::system(("mkdir -p " + Quote(o.work)).c_str());
    // Each case runs in its own folder: every path must hold from there.
    for (std::string* path : {&o.work, &o.cli, &o.check}) {
        char resolved[PATH_MAX];
        if (!path->empty() && realpath(path->c_str(), resolved)) *path = resolved;
    }
    char self[PATH_MAX];
    Sweep sweep(o, realpath(argv[0], self) ? self : argv[0]);
    int passed = 0;
    for (int k = o.first; k < o.first + o.cases; ++k) passed += sweep.RunCase(k);
    std::cout << "\n" << passed << " of " << o.cases << " cases passed (seed " << o.seed << ")\n";
    for (const std::string& b : sweep.Borderline()) std::cout << "borderline: " << b << "\n";
    for (const std::string& r : sweep.Refused()) std::cout << "refused (passed): " << r;
    for (const Failure& f : sweep.Failures()) {
        std::cout << "\nFAILED " << f.caseName << ": " << f.what << "\n";
        for (const std::string& r : f.reproduce) std::cout << "  " << r << "\n";
    }
    return passed == o.cases ? 0 : 1;
}
