// The G-code program that follows the tool tip over the pixel grid, in file order: the
// opening lines, one pass per row, the closing lines.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/tip_toolpath.h"
#include "writers/gcode_text.h"
#include "writers/ordered_chunks.h"
#include "writers/writer_job.h"

namespace vantorel {

void WriteNcFile(const WriterJob& job, ByteSink& sink, const ProgressFn& progress) {
    const TipToolpath path(job.grid, job.parameters);
    GcodeText text;
    TextBuffer ends(4096);
    text.Append(ends, path.Opening());
    sink.Write(ends.View());

    const auto rows = static_cast<std::uint64_t>(path.Rows());
    const std::uint64_t rowsPerPiece =
        ItemsPerPiece(rows, static_cast<std::uint64_t>(job.grid.Width()) * 32);
    const std::uint64_t pieces = (rows + rowsPerPiece - 1) / rowsPerPiece;
    // Each worker formats the program's listed words once and keeps its pass from piece to
    // piece.
    const std::vector<ListedWord> words = path.Words();
    struct Worker {
        GcodeText text;
        std::vector<ListedMove> moves;
        std::vector<ListedWord> passWords;
    };
    WriteInOrderByWorker(
        sink, static_cast<std::size_t>(pieces),
        [&]() -> PieceFormatter {
            auto worker = std::make_shared<Worker>(
                Worker{GcodeText(words), std::vector<ListedMove>(path.PassLength()), {}});
            return [&, worker](std::size_t piece, TextBuffer& out) {
                const std::uint64_t first = piece * rowsPerPiece;
                for (std::uint64_t j = first; j < std::min(first + rowsPerPiece, rows); ++j) {
                    const int row = static_cast<int>(j);
                    path.PassWords(row, worker->passWords);
                    path.Pass(row, worker->moves);
                    worker->text.Append(out, worker->moves, worker->passWords);
                    if (const FeedLine* feed = path.AfterPass(row)) worker->text.Append(out, *feed);
                }
            };
        },
        progress);

    ends.Clear();
    text.Append(ends, path.Closing());
    sink.Write(ends.View());
}

}  // namespace vantorel
