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
    // By default the original program is written as it always was; for a machine only when
    // asked.
    const Machine machine = job.MachineFor().original ? job.MachineFor() : Machine{};
    GcodeText text(machine);
    text.SetReZeroes(job.MachineFor().original);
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
                Worker{GcodeText(machine, words), std::vector<ListedMove>(path.PassLength()), {}});
            return [&, worker](std::size_t piece, TextBuffer& out) {
                const std::uint64_t first = piece * rowsPerPiece;
                for (std::uint64_t j = first; j < std::min(first + rowsPerPiece, rows); ++j) {
                    const int row = static_cast<int>(j);
                    // A pass turns the work from the row before (row 0: from A0).
                    if (!machine.Default())
                        worker->text.Follow(
                            text, row == 0 ? 0 : (row - 1) * job.parameters.AngleStepDegrees);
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
