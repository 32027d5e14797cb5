#pragma once

// The pattern's passes cut only where there is material: each move is asked of the stock the
// operation starts from, and split where what it removes falls to the threshold or rises
// above it; the moves that remove no more are left out. What stays are cutting stretches,
// each with the pattern's moves that lead to it from the stretch before, so that a link may
// follow them where that is quicker than lifting over the stock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/tool.h"
#include "toolpath/finishing_path.h"
#include "toolpath/stock_model.h"

namespace vantorel {

struct CutStretch {
    std::vector<PathPoint> points;      // points[0]: where the tool comes down to cut
    std::vector<std::uint32_t> passes;  // the pattern's pass each point lies on
    // When the stretch goes on along the same passes as the one before it: the pattern's
    // moves from where that one ended, up to and including points[0].
    std::vector<PathPoint> lead;
    bool follows = false;
};

struct CutPlan {
    std::vector<CutStretch> stretches;
    double patternLength = 0;  // mm, each move's contact length
    double skippedLength = 0;
};

// The passes of `path`, worked out on up to `threads` threads (0: the machine's cores) a band
// at a time, cut where `stock` says a move may remove more than `threshold` with `tool`. A
// move is split into pieces down to `piece` mm, each asked on its own; a split's new position
// lies on the move (on the text's grid, Z rounded up) and the two moves either side of it are
// checked against the relief again by `path`. With `whole`, nothing is left out: every run of
// joined passes is one stretch. `progress` is told (passes worked out, passes) on the calling
// thread, which does none of the work itself.
CutPlan CutWhereStockIs(const FinishingPath& path, const StockModel& stock, const Tool& tool,
                        double threshold, double piece, double linearGrid, bool whole,
                        unsigned threads = 0,
                        const std::function<void(std::size_t, std::size_t)>& progress = {});

}  // namespace vantorel
