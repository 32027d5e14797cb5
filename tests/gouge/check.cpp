#include "tests/gouge/check.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vantorel::gouge {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kFarAbove = 1.0;

Pose Along(const Move& m, double t) {
    return {m.from.x + t * (m.to.x - m.from.x), m.from.z + t * (m.to.z - m.from.z),
            m.from.a + t * (m.to.a - m.from.a)};
}

struct Peak {
    std::size_t move;
    double t0;
    double t1;
    double depth;
    double rise;  // how much higher it might be between its walked neighbours
};

class Walk {
  public:
    Walk(const Target& target, const std::vector<ToolBody>& tools, CheckResult& result)
        : result_(result) {
        for (const ToolBody& tool : tools) probes_.push_back(std::make_unique<Probe>(target, tool));
    }

    double At(const Move& m, double t) {
        const Pose pose = Along(m, t);
        const Contacts contacts = probes_[static_cast<std::size_t>(m.tool)]->Highest(pose);
        for (int s = 0; s < 2; ++s) Keep(result_.bySurface[s], contacts.bySurface[s], pose, m.line);
        const double depth = contacts.Highest().height - pose.z;
        Keep(result_.deepest, contacts.Highest(), pose, m.line);
        return depth;
    }

    void Finish() {
        for (const auto& probe : probes_) {
            const ProbeCounts& c = probe->Counts();
            result_.samplesTested += c.samplesTested;
            result_.samplesAboveExact += c.samplesAboveExact;
            result_.mostAboveExact = std::max(result_.mostAboveExact, c.mostAboveExact);
        }
    }

  private:
    static void Keep(Deepest& deepest, const Contact& c, const Pose& pose, int line) {
        const double depth = c.height - pose.z;
        if (depth > deepest.depth) deepest = {depth, pose, c.point, c.surface, line};
    }

    std::vector<std::unique_ptr<Probe>> probes_;
    CheckResult& result_;
};

}  // namespace

void SampleStockFor(const ProgramMoves& program, const std::vector<ToolBody>& tools,
                    const ReliefGrid& grid, SamplingSteps& steps) {
    double reach = 0;
    for (const ToolBody& t : tools) reach = std::max(reach, t.reach);
    double low = grid.X(0), high = grid.X(grid.Columns() - 1);
    for (const Move& m : program.moves) {
        low = std::min({low, m.from.x - reach - 1, m.to.x - reach - 1});
        high = std::max({high, m.from.x + reach + 1, m.to.x + reach + 1});
    }
    steps.stockFrom = low;
    steps.stockTo = high;
}

CheckResult CheckProgram(const Target& target, const std::vector<ToolBody>& tools,
                         const ProgramMoves& program, const CheckSettings& settings) {
    CheckResult result;
    result.movesNotChecked = program.notChecked;
    const ReliefGrid& grid = target.Grid();
    double top = target.WorkSurface();
    for (int i = 0; i < grid.Columns(); ++i)
        for (int j = 0; j <= grid.Rows(); ++j) top = std::max(top, grid.Radius(i, j));

    Walk walk(target, tools, result);
    std::vector<Peak> peaks;
    std::vector<double> depths;
    for (std::size_t k = 0; k < program.moves.size(); ++k) {
        const Move& m = program.moves[k];
        if (std::min(m.from.z, m.to.z) - top > kFarAbove) {
            ++result.movesAbove;
            continue;
        }
        const double motion = std::abs(m.to.x - m.from.x) + std::abs(m.to.z - m.from.z) +
                              top * std::abs(m.to.a - m.from.a) * kPi / 180;
        const auto steps = std::max<std::int64_t>(
            1, static_cast<std::int64_t>(std::ceil(motion / settings.poseStep)));
        depths.resize(static_cast<std::size_t>(steps) + 1);
        for (std::int64_t q = 0; q <= steps; ++q)
            depths[static_cast<std::size_t>(q)] = walk.At(m, static_cast<double>(q) / steps);
        result.poses += steps + 1;
        // Local peaks of the walked depths, with the most their neighbours say they might hide.
        for (std::int64_t q = 0; q <= steps; ++q) {
            const double here = depths[static_cast<std::size_t>(q)];
            const double before = q > 0 ? depths[static_cast<std::size_t>(q - 1)] : here;
            const double after = q < steps ? depths[static_cast<std::size_t>(q + 1)] : here;
            const double rise = std::max(here - before, here - after);
            if (here < before || here < after || rise <= 0) continue;
            peaks.push_back({k, static_cast<double>(std::max<std::int64_t>(q - 1, 0)) / steps,
                             static_cast<double>(std::min(q + 1, steps)) / steps, here, rise});
        }
    }

    // The peaks that might top the deepest walked pose, highest first.
    std::sort(peaks.begin(), peaks.end(),
              [](const Peak& p, const Peak& q) { return p.depth + p.rise > q.depth + q.rise; });
    constexpr double kGolden = 0.6180339887498949;
    for (const Peak& peak : peaks) {
        if (peak.depth + peak.rise + 1e-9 <= result.deepest.depth) break;
        ++result.peaksSearched;
        const Move& m = program.moves[peak.move];
        double lo = peak.t0, hi = peak.t1;
        double x1 = hi - kGolden * (hi - lo), x2 = lo + kGolden * (hi - lo);
        double f1 = walk.At(m, x1), f2 = walk.At(m, x2);
        for (int k = 0; k < 40 && hi - lo > 1e-12; ++k) {
            if (f1 < f2) {
                lo = x1, x1 = x2, f1 = f2;
                x2 = lo + kGolden * (hi - lo), f2 = walk.At(m, x2);
            } else {
                hi = x2, x2 = x1, f2 = f1;
                x1 = hi - kGolden * (hi - lo), f1 = walk.At(m, x1);
            }
        }
    }
    walk.Finish();
    return result;
}

}  // namespace vantorel::gouge
