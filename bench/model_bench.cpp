// A model's finishing program and its simulation: a rippled bar of a million triangles, 100 mm
// long round a 20 mm radius, written as a binary STL; a 3 mm ball, rows at 0.1 mm, tolerance
// 0.002 mm. Each stage runs in a child process so that its peak resident memory is its own:
// reading the model, placing and indexing it, the finishing program through the command
// line's run; then the program's simulation against the model. The memory is set against
// the model and its index, plus 64 MB.
//
// Usage: vantorel-model-bench [FOLDER] [--triangles N] [--stepover MM] [--sim-resolution MM]
//                             [--simulation-only]
// --simulation-only simulates the model and program a run before left in FOLDER again.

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

#include "core/model_run.h"
#include "core/toolpath_settings.h"
#include "io/model_file.h"
#include "sim/simulation.h"
#include "writers/writer_job.h"

namespace vantorel {
namespace {

using Clock = std::chrono::steady_clock;

class BenchHost final : public RunHost {
  public:
    BenchHost(std::string output, const ToolpathSettings& toolpath)
        : output_(std::move(output)), toolpath_(toolpath) {}
    std::string FieldText(Field field) const override {
        switch (field) {
            case Field::OutputName:
                return output_;
            case Field::Clearance:
                return "25";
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
    const Picture& LoadedPicture() const override { return none_; }
    const ToolpathSettings* Toolpath() const override { return &toolpath_; }

  private:
    std::string output_;
    const ToolpathSettings& toolpath_;
    ColourTable none_{0, 0};
};

// The bar: radius 18 + 1.5 sin(x / 3) cos(5 a) + 0.5 cos(x) sin(11 a) over a grid of X and the
// turn, closed by a fan at each end.
void WriteBar(const std::string& path, long triangles) {
    const int around = static_cast<int>(std::sqrt(triangles / 2.0 / 100 * 2 * kPi * 20 / 2));
    const int along = static_cast<int>(triangles / 2 / around) + 1;
    auto point = [&](int i, int j, float* out) {
        const double x = 100.0 * i / (along - 1), a = 2 * kPi * (j % around) / around;
        const double r =
            18 + 1.5 * std::sin(x / 3) * std::cos(5 * a) + 0.5 * std::cos(x) * std::sin(11 * a);
        out[0] = static_cast<float>(x);
        out[1] = static_cast<float>(r * std::cos(a));
        out[2] = static_cast<float>(r * std::sin(a));
    };
    std::ofstream out(path, std::ios::binary);
    out << std::string(80, ' ');
    const auto count = static_cast<std::uint32_t>(2 * (along - 1) * around + 2 * around);
    out.write(reinterpret_cast<const char*>(&count), 4);
    auto facet = [&](const float* p, const float* q, const float* s) {
        float record[12] = {};
        std::copy(p, p + 3, record + 3);
        std::copy(q, q + 3, record + 6);
        std::copy(s, s + 3, record + 9);
        out.write(reinterpret_cast<const char*>(record), sizeof record);
        out.write("\0\0", 2);
    };
    float p0[3], p1[3], p2[3], p3[3];
    for (int i = 0; i + 1 < along; ++i)
        for (int j = 0; j < around; ++j) {
            point(i, j, p0), point(i + 1, j, p1), point(i + 1, j + 1, p2), point(i, j + 1, p3);
            facet(p0, p2, p1);
            facet(p0, p3, p2);
        }
    for (const int i : {0, along - 1}) {
        const float centre[3] = {static_cast<float>(100.0 * i / (along - 1)), 0, 0};
        for (int j = 0; j < around; ++j) {
            point(i, j, p0), point(i, j + 1, p1);
            if (i == 0)
                facet(centre, p1, p0);
            else
                facet(centre, p0, p1);
        }
    }
}

struct Stage {
    bool ok = false;
    double seconds = 0, cpu = 0, peakMb = 0;
};

// Runs `work` in a child; its exit status says whether it worked.
template <class Work>
Stage InChild(Work&& work) {
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) ::_exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Stage stage;
    stage.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    stage.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    stage.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                usage.ru_stime.tv_usec * 1e-6;
    stage.peakMb = usage.ru_maxrss / 1024.0;
    return stage;
}

}  // namespace
}  // namespace vantorel

int main(int argc, char** argv) {
    using namespace vantorel;
    std::string folder = "bench-output";
    long triangles = 1'000'000;
    std::string stepover = "0.1", cell = "0.05";
    bool simulationOnly = false;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        auto next = [&]() { return k + 1 < argc ? std::string(argv[++k]) : std::string(); };
        if (a == "--triangles")
            triangles = std::atol(next().c_str());
        else if (a == "--stepover")
            stepover = next();
        else if (a == "--sim-resolution")
            cell = next();
        else if (a == "--simulation-only")
            simulationOnly = true;
        else
            folder = a;
    }
    ::mkdir(folder.c_str(), 0755);
    const std::string model = folder + "/bar.stl", program = folder + "/bar.nc";
    if (!simulationOnly) {
        ::unlink(program.c_str());
        WriteBar(model, triangles);
    }
    std::string problem;
    const auto settings =
        ParseToolpathSettings({"ball:3", "rows", stepover, "0.002", "", "", ""}, &problem);
    if (!settings) return std::fprintf(stderr, "%s\n", problem.c_str()), 64;

    // The model and its index on their own, to set the memory against.
    double modelMb = 0, indexMb = 0;
    int triangleCount = 0;
    const Stage sizes = InChild([&] {
        ModelLoad load = LoadModelFile(model);
        if (!load.mesh) return false;
        std::string why;
        auto setup = SetUpModel(std::move(*load.mesh), model, {}, &why);
        if (!setup) return false;
        std::FILE* out = std::fopen((folder + "/sizes.txt").c_str(), "w");
        std::fprintf(out, "%zu %zu %zu\n", setup->model.mesh.triangles.size(),
                     setup->model.mesh.Bytes(), setup->index->Bytes());
        std::fclose(out);
        return true;
    });
    if (std::FILE* in = std::fopen((folder + "/sizes.txt").c_str(), "r")) {
        std::size_t count = 0, meshBytes = 0, indexBytes = 0;
        if (std::fscanf(in, "%zu %zu %zu", &count, &meshBytes, &indexBytes) == 3) {
            triangleCount = static_cast<int>(count);
            modelMb = meshBytes / 1048576.0;
            indexMb = indexBytes / 1048576.0;
        }
        std::fclose(in);
    }
    const Stage finishing = simulationOnly ? Stage{true} : InChild([&] {
        ModelLoad load = LoadModelFile(model);
        if (!load.mesh) return false;
        std::string why;
        auto setup = SetUpModel(std::move(*load.mesh), model, {}, &why);
        if (!setup) return false;
        BenchHost host(folder + "/bar.dxf", *settings);
        return ModelRun(host, *setup, WriteModelToolpathFile) == RunOutcome::Completed;
    });
    const Stage simulation = InChild([&] {
        ModelLoad load = LoadModelFile(model);
        if (!load.mesh) return false;
        std::string why;
        auto setup = SetUpModel(std::move(*load.mesh), model, {}, &why);
        if (!setup) return false;
        BenchHost host(folder + "/bar.dxf", *settings);
        std::ifstream in(program, std::ios::binary);
        SimulationOptions options;
        options.resolution = std::atof(cell.c_str());
        options.tolerance = settings->tolerance;
        const SimulationStage stage{&in, settings->tool};
        const SimulationResult result =
            SimulateModel(std::span(&stage, 1), *setup->index, setup->Parameters(host), options);
        if (result.problem) return false;
        std::fprintf(stderr, "%s", ReportSummary(result.report).c_str());
        return true;
    });
    struct stat written {};
    ::stat(program.c_str(), &written);
    std::printf(
        "model: %d triangles, 100 mm long round a 20 mm radius; 3 mm ball, rows at %s mm, "
        "tolerance 0.002; simulation cells %s mm\n",
        triangleCount, stepover.c_str(), cell.c_str());
    std::printf("  model %.1f MB, index %.1f MB: bound (model + index + 64 MB) %.1f MB\n", modelMb,
                indexMb, modelMb + indexMb + 64);
    std::printf("  %-22s %6s %9s %9s %9s\n", "stage", "result", "seconds", "cpu s", "peak MB");
    auto row = [](const char* name, const Stage& s) {
        std::printf("  %-22s %6s %9.2f %9.2f %9.1f\n", name, s.ok ? "ok" : "FAILED", s.seconds,
                    s.cpu, s.peakMb);
    };
    row("read, place, index", sizes);
    if (!simulationOnly) row("finishing program", finishing);
    row("simulation", simulation);
    std::printf("  program: %lld bytes\n", static_cast<long long>(written.st_size));
    return sizes.ok && finishing.ok && simulation.ok ? 0 : 1;
}
