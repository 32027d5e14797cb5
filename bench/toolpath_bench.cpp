// The finishing program's time: a 1000 x 1000 picture, 100 mm long round a 16 mm work
// surface (0.1 mm pixels both ways), a 3 mm ball, rows at 0.1 mm stepover, 0.002 mm
// tolerance, written to a file through the same conversion run as the command line. Each
// run is a child process so that its peak resident memory is its own.
//
// With --rough-tool the whole job: roughing in levels, then finishing, in one program.
//
// Usage: vantorel-toolpath-bench [FOLDER] [--size N] [--tool T] [--pattern P] [--stepover MM]
//                                [--depth MM] [--rough-tool T] [--step-down MM]
//                                [--stock-to-leave MM] [--rough-stepover MM]

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/bench_picture.h"
#include "core/conversion_run.h"
#include "core/picture.h"
#include "core/toolpath_settings.h"
#include "writers/formats.h"

namespace vantorel {
namespace {

using Clock = std::chrono::steady_clock;

class BenchHost final : public RunHost {
  public:
    BenchHost(const Picture& picture, std::string output, const ToolpathSettings& toolpath,
              std::string depth)
        : picture_(picture),
          output_(std::move(output)),
          toolpath_(toolpath),
          depth_(std::move(depth)) {}
    std::string FieldText(Field field) const override {
        switch (field) {
            case Field::PicturePath:
                return "/proc/self/exe";  // exists; never read by a run
            case Field::OutputName:
                return output_;
            case Field::ImageLength:
                return "100";
            case Field::WorkSurface:
                return "16";
            case Field::DepthofCut:
                return depth_;
            case Field::Clearance:
                return "20";
            case Field::Feedrate:
                return "1000";
            default:
                return DefaultFieldText(field);
        }
    }
    void SetStatus(const std::string&) override {}
    void Repaint() override {}
    void ShowWarning(const std::string& message) override {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    void ShowError(const std::string& message) override {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
    void SetControlsEnabled(bool) override {}
    const Picture& LoadedPicture() const override { return picture_; }
    const ToolpathSettings* Toolpath() const override { return &toolpath_; }

  private:
    const Picture& picture_;
    std::string output_;
    const ToolpathSettings& toolpath_;
    std::string depth_;
};

}  // namespace
}  // namespace vantorel

int main(int argc, char** argv) {
    using namespace vantorel;
    std::string folder = "bench-output";
    int size = 1000;
    ToolpathTexts texts{"ball:3", "rows", "0.1", "0.002", "", "", ""};
    RoughingTexts rough;
    std::string depth = "2";
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        auto next = [&]() { return k + 1 < argc ? std::string(argv[++k]) : std::string(); };
        if (a == "--size")
            size = std::atoi(next().c_str());
        else if (a == "--tool")
            texts.tool = next();
        else if (a == "--pattern")
            texts.pattern = next();
        else if (a == "--stepover")
            texts.stepover = next();
        else if (a == "--depth")
            depth = next();
        else if (a == "--rough-tool")
            rough.tool = next();
        else if (a == "--step-down")
            rough.stepDown = next();
        else if (a == "--stock-to-leave")
            rough.stockToLeave = next();
        else if (a == "--rough-stepover")
            rough.stepover = next();
        else
            folder = a;
    }
    std::string problem;
    auto settings = ParseToolpathSettings(texts, &problem);
    if (settings && !rough.tool.empty() && !ParseRoughingSettings(rough, *settings, &problem))
        settings.reset();
    if (!settings) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        return 64;
    }
    ::mkdir(folder.c_str(), 0755);
    ColourTable picture(size, size);
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            const std::uint32_t g = static_cast<std::uint32_t>(BenchLevel(i, j, size));
            picture.SetColour(i, j, Rgb(g, g, g));
        }
    const std::string output = folder + "/finishing.dxf";
    const std::string program = folder + "/finishing.nc";
    ::unlink(program.c_str());

    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        BenchHost host(picture, output, *settings, depth);
        ::_exit(ConversionRun(host, NcFormat()) == RunOutcome::Completed ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    struct stat written {};
    ::stat(program.c_str(), &written);
    const double pictureMb = 4.0 * size * size / (1 << 20);
    std::printf("%s, %d x %d picture, %s mm deep, %s %s stepover %s tolerance %s\n",
                rough.tool.empty() ? "finishing program" : "whole job", size, size, depth.c_str(),
                texts.tool.c_str(), texts.pattern.c_str(), texts.stepover.c_str(),
                texts.tolerance.c_str());
    if (!rough.tool.empty())
        std::printf("  roughing %s, step-down %s, stock to leave %s\n", rough.tool.c_str(),
                    rough.stepDown.c_str(), rough.stockToLeave.c_str());
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 +
                       usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
    std::printf("  %-8s %10s %10s %12s %10s %10s\n", "result", "seconds", "cpu s", "bytes",
                "peak MB", "picture MB");
    std::printf("  %-8s %10.2f %10.2f %12lld %10.1f %10.1f\n",
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "ok" : "FAILED", seconds, cpu,
                static_cast<long long>(written.st_size), usage.ru_maxrss / 1024.0, pictureMb);
    // The machining time the program's header gives (each stage's, for a whole job).
    std::ifstream in(program);
    std::string text;
    for (int k = 0; k < 40 && std::getline(in, text); ++k)
        if (text.rfind("( Estimated machining time", 0) == 0)
            std::printf("  %s\n", text.substr(2, text.find(" )") - 2).c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
