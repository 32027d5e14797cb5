#include "toolpath/cut_stretches.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <thread>

namespace vantorel {
namespace {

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

CutPlan CutWhereStockIs(const std::vector<std::vector<PathPoint>>& passes,
                        const std::vector<bool>& joined, const FinishingPath& path,
                        const StockModel& stock, const Tool& tool, double threshold, double piece,
                        double linearGrid, bool whole, unsigned threads) {
    CutPlan plan;
    const std::size_t count = passes.size();
    // Each pass's moves marked, the passes on the machine's cores.
    std::vector<std::vector<Marked>> marked(count);
    const Classifier classifier(path, stock, tool, threshold, piece, linearGrid);
    auto before = [&](std::size_t k, PathPoint* start) {
        if (!joined[k] || k == 0) return false;
        for (std::size_t j = k; j-- > 0;)
            if (!passes[j].empty()) {
                *start = passes[j].back();
                return true;
            }
        return false;
    };
    auto mark = [&](std::size_t k) {
        const std::vector<PathPoint>& pass = passes[k];
        std::vector<Marked>& out = marked[k];
        PathPoint at;
        std::size_t i = 0;
        if (!before(k, &at)) {
            if (pass.empty()) return;
            at = pass[0];
            i = 1;
        }
        for (; i < pass.size(); ++i) {
            if (whole)
                out.push_back({pass[i], true});
            else
                classifier.Move(at, pass[i], out);
            at = pass[i];
        }
    };
    if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto work = [&]() {
        try {
            for (std::size_t k; (k = next++) < count;) mark(k);
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure) failure = std::current_exception();
            next = count;
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads && t < count; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();
    if (failure) std::rethrow_exception(failure);

    // The stretches, in the passes' order.
    bool open = false;               // a stretch is being cut
    bool runCuts = false;            // this run of joined passes has had a stretch
    std::vector<PathPoint> skipped;  // the moves left out since the last stretch ended
    PathPoint at{};
    for (std::size_t k = 0; k < count; ++k) {
        PathPoint start;
        if (!before(k, &start)) {
            if (passes[k].empty()) continue;
            // A run begins afresh.
            open = false;
            runCuts = false;
            skipped.clear();
            at = passes[k][0];
        }
        for (const Marked& m : marked[k]) {
            const double length = ContactLength(at, m.at);
            plan.patternLength += length;
            if (m.cuts) {
                if (!open) {
                    CutStretch stretch;
                    stretch.points.push_back(at);
                    stretch.passes.push_back(static_cast<std::uint32_t>(k));
                    if (runCuts) {
                        stretch.follows = true;
                        stretch.lead = std::move(skipped);
                    }
                    plan.stretches.push_back(std::move(stretch));
                    open = runCuts = true;
                }
                plan.stretches.back().points.push_back(m.at);
                plan.stretches.back().passes.push_back(static_cast<std::uint32_t>(k));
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
        }
        // A pass's marks are let go as its stretches take them: the job's points are held
        // about twice at most, not three times.
        std::vector<Marked>().swap(marked[k]);
    }
    return plan;
}

}  // namespace vantorel
