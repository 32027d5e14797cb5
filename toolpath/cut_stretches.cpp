#include "toolpath/cut_stretches.h"

#include <algorithm>
#include <cmath>

#include "toolpath/worker_threads.h"

namespace vantorel {
namespace {

// Passes worked out at a time: enough to keep the cores busy between the bands' stretches.
constexpr std::size_t kPassesABand = 64;

// A position and whether the move that ends there cuts.
struct Marked {
    PathPoint at;
    bool cuts;
};

PathPoint Along(const PathPoint& from, const PathPoint& to, double t) {
    return {from.x + (to.x - from.x) * t, from.z + (to.z - from.z) * t,
            from.a + (to.a - from.a) * t};
}

class Classifier {
  public:
    Classifier(const FinishingPath& path, const StockModel& stock, const Tool& tool,
               double threshold, double piece, double grid)
        : path_(path),
          stock_(stock),
          tool_(tool),
          threshold_(threshold),
          piece_(piece),
          grid_(grid) {}

    // The move from `from` to `to`, marked, into `out` (`from` itself not included).
    void Move(const PathPoint& from, const PathPoint& to, std::vector<Marked>& out) const {
        const bool cuts = stock_.MayRemove(tool_, from, to, threshold_);
        if (!cuts || (from.x == to.x && from.a == to.a)) {
            out.push_back({to, cuts});
            return;
        }
        std::vector<std::pair<double, bool>> spans;  // (end t, cuts) in order
        Pieces(from, to, 0, 1, true, spans);
        std::vector<std::pair<double, bool>> merged;
        for (const auto& span : spans) {
            if (!merged.empty() && merged.back().second == span.second)
                merged.back().first = span.first;
            else
                merged.push_back(span);
        }
        // The split positions; one that lands on the position before it or on the move's
        // end is left out, its span joined to the next, which then cuts if either did.
        std::vector<PathPoint> ends;
        std::vector<bool> marks;
        bool carried = false;
        for (std::size_t k = 0; k < merged.size(); ++k) {
            const bool mark = merged[k].second || carried;
            if (k + 1 < merged.size()) {
                const PathPoint end = OnMove(from, to, merged[k].first);
                const PathPoint& last = ends.empty() ? from : ends.back();
                if ((end.x == last.x && end.a == last.a) || (end.x == to.x && end.a == to.a)) {
                    carried = mark;
                    continue;
                }
                ends.push_back(end);
            } else {
                ends.push_back(to);
            }
            marks.push_back(mark);
            carried = false;
        }
        if (ends.size() == 1) {
            out.push_back({to, marks[0]});
            return;
        }
        PathPoint at = from;
        std::vector<PathPoint> checked;
        for (std::size_t k = 0; k < ends.size(); ++k) {
            checked.clear();
            path_.AppendChecked(at, ends[k], checked);
            for (const PathPoint& point : checked) out.push_back({point, marks[k]});
            at = ends[k];
        }
    }

  private:
    // Halves [t0, t1] of the move down to pieces of `piece_` mm, each marked with whether it
    // may cut; `known`: the stock has said yes for the whole span already.
    void Pieces(const PathPoint& from, const PathPoint& to, double t0, double t1, bool known,
                std::vector<std::pair<double, bool>>& spans) const {
        const PathPoint a = Along(from, to, t0), b = Along(from, to, t1);
        const bool cuts = known || stock_.MayRemove(tool_, a, b, threshold_);
        if (!cuts || ContactLength(a, b) <= piece_) {
            spans.push_back({t1, cuts});
            return;
        }
        const double middle = (t0 + t1) / 2;
        Pieces(from, to, t0, middle, false, spans);
        Pieces(from, to, middle, t1, false, spans);
    }

    // The position at fraction t of the move, on the text's grid: placed by the coordinate
    // that changes most, the other interpolated there, Z rounded up.
    PathPoint OnMove(const PathPoint& from, const PathPoint& to, double t) const {
        const bool byX = std::abs(to.x - from.x) * grid_ >= std::abs(to.a - from.a) * 1e4;
        PathPoint p;
        if (byX) {
            p.x = OnTextGrid(from.x + (to.x - from.x) * t, grid_);
            t = (p.x - from.x) / (to.x - from.x);
            p.a = OnTextGrid(from.a + (to.a - from.a) * t);
        } else {
            p.a = OnTextGrid(from.a + (to.a - from.a) * t);
            t = (p.a - from.a) / (to.a - from.a);
            p.x = OnTextGrid(from.x + (to.x - from.x) * t, grid_);
        }
        p.z = UpToTextGrid(from.z + (to.z - from.z) * t, grid_);
        return p;
    }

    const FinishingPath& path_;
    const StockModel& stock_;
    const Tool& tool_;
    double threshold_;
    double piece_;
    double grid_;
};

}  // namespace

CutPlan CutWhereStockIs(const FinishingPath& path, const StockModel& stock, const Tool& tool,
                        double threshold, double piece, double linearGrid, bool whole,
                        unsigned threads,
                        const std::function<void(std::size_t, std::size_t)>& progress) {
    CutPlan plan;
    const std::size_t count = path.Passes();
    const Classifier classifier(path, stock, tool, threshold, piece, linearGrid);
    auto markMove = [&](const PathPoint& from, const PathPoint& to, std::vector<Marked>& out) {
        if (whole)
            out.push_back({to, true});
        else
            classifier.Move(from, to, out);
    };

    // The stretches, in the passes' order, carried from one band to the next.
    bool open = false;               // a stretch is being cut
    bool runCuts = false;            // this run of joined passes has had a stretch
    std::vector<PathPoint> skipped;  // the moves left out since the last stretch ended
    PathPoint at{};
    bool ended = false;  // a pass with positions has been laid out: it ended at `lastEnd`
    PathPoint lastEnd{};
    // A stretch is held at its size once the next one begins: the stretches are what stays
    // of the passes until they are linked.
    auto settle = [&plan]() {
        if (plan.stretches.empty()) return;
        CutStretch& stretch = plan.stretches.back();
        stretch.points.shrink_to_fit();
        stretch.passes.shrink_to_fit();
        stretch.lead.shrink_to_fit();
    };
    auto take = [&](const Marked& m, std::uint32_t k) {
        const double length = ContactLength(at, m.at);
        plan.patternLength += length;
        if (m.cuts) {
            if (!open) {
                settle();
                CutStretch stretch;
                stretch.points.push_back(at);
                stretch.passes.push_back(k);
                if (runCuts) {
                    stretch.follows = true;
                    stretch.lead = std::move(skipped);
                }
                plan.stretches.push_back(std::move(stretch));
                open = runCuts = true;
            }
            plan.stretches.back().points.push_back(m.at);
            plan.stretches.back().passes.push_back(k);
        } else {
            plan.skippedLength += length;
            if (open || skipped.empty()) {
                open = false;
                skipped.clear();
                skipped.push_back(at);
            }
            skipped.push_back(m.at);
        }
        at = m.at;
    };

    // A band of passes at a time: their positions and marks are held only until the band's
    // stretches are taken from them.
    for (std::size_t first = 0; first < count; first += kPassesABand) {
        const std::size_t n = std::min(kPassesABand, count - first);
        std::vector<std::vector<PathPoint>> passes(n);
        std::vector<std::vector<Marked>> marked(n);
        // Each pass and the moves within it, on the machine's cores.
        OnWorkerThreads(
            n, threads,
            [&](std::size_t i) {
                passes[i] = path.Pass(first + i);
                const std::vector<PathPoint>& pass = passes[i];
                for (std::size_t j = 1; j < pass.size(); ++j)
                    markMove(pass[j - 1], pass[j], marked[i]);
            },
            [&](std::size_t done) {
                if (progress) progress(first + done, count);
            });
        // A pass joined to the one before goes on from where that one ended: that move is
        // marked once the band's passes are known.
        std::vector<char> fromBefore(n, 0);
        std::vector<PathPoint> starts(n);
        std::vector<std::size_t> joins;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = first + i;
            if (k > 0 && path.Joined(k) && ended) {
                fromBefore[i] = 1;
                starts[i] = lastEnd;
                if (!passes[i].empty()) joins.push_back(i);
            }
            if (!passes[i].empty()) {
                ended = true;
                lastEnd = passes[i].back();
            }
        }
        std::vector<std::vector<Marked>> joining(n);
        OnWorkerThreads(joins.size(), threads, [&](std::size_t j) {
            const std::size_t i = joins[j];
            markMove(starts[i], passes[i][0], joining[i]);
        });
        for (std::size_t i = 0; i < n; ++i) {
            const auto k = static_cast<std::uint32_t>(first + i);
            if (!fromBefore[i]) {
                if (passes[i].empty()) continue;
                // A run begins afresh.
                open = false;
                runCuts = false;
                skipped.clear();
                at = passes[i][0];
            }
            for (const Marked& m : joining[i]) take(m, k);
            for (const Marked& m : marked[i]) take(m, k);
        }
    }
    settle();
    return plan;
}

}  // namespace vantorel
