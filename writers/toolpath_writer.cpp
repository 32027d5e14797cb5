// The tool-compensated job: roughing, finishing and rest finishing as operations on a known
// stock, in one program or (split) the roughing in a program of its own. The whole job is
// worked out first (the passes on the machine's cores) so that the header can give each
// operation's figures, then written, the moves in pieces on the machine's cores.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/run_error.h"
#include "job/job_builder.h"
#include "toolpath/job_program.h"
#include "writers/gcode_text.h"
#include "writers/ordered_chunks.h"
#include "writers/writer_job.h"

namespace vantorel {

namespace {

// Moves in a piece of the file: a few thousand lines.
constexpr std::size_t kMovesPerPiece = 4096;

void WriteProgram(GcodeText& text, const Program& program, ByteSink& sink) {
    TextBuffer buffer(4096);
    text.Append(buffer, program);
    sink.Write(buffer.View());
}

// One program of the job: its opening, each operation's start, moves (in pieces on the
// machine's cores) and end, and the closing.
void WriteJobProgram(const Job& job, JobPart part, const WrapParameters& p,
                     const ToolpathSettings& settings, const Machine& machine, ByteSink& sink,
                     const ProgressFn& progress) {
    GcodeText text(machine);
    WriteProgram(text, JobOpening(job, p, settings, part), sink);
    const std::size_t first = FirstOperation(job, part), end = EndOperation(job, part);
    double lastA = 0;
    for (std::size_t k = first; k < end; ++k) {
        const Operation& op = job.operations[k];
        if (k > first) WriteProgram(text, OperationEnd(p, settings), sink);
        WriteProgram(text, OperationStart(job, k, k == first, p, settings), sink);
        const std::size_t pieces = (op.moves.size() + kMovesPerPiece - 1) / kMovesPerPiece;
        struct Worker {
            GcodeText text;
            Program lines;
        };
        WriteInOrderWith<Worker>(
            sink, pieces,
            [&](std::size_t piece, TextBuffer& out, Worker& worker) {
                const std::size_t begin = piece * kMovesPerPiece;
                const std::size_t stop = std::min(op.moves.size(), begin + kMovesPerPiece);
                const PathPoint before = begin == 0 ? op.entry : op.moves[begin - 1].to;
                worker.lines.clear();
                worker.text.Follow(text, before.a);
                AppendOperationMoves(op, begin, stop, before, p, settings, worker.lines);
                worker.text.Append(out, worker.lines);
            },
            progress);
        lastA = op.LastA();
        text.Follow(text, lastA);
    }
    WriteProgram(text, JobClosing(p, settings, lastA), sink);
}

}  // namespace

void WriteToolpathFile(const WriterJob& job, ByteSink& sink, const ProgressFn& progress) {
    const WrapParameters& p = job.parameters;
    // The passes are placed on the grid the text writes, inches or millimetres.
    ToolpathSettings settings = WithStepovers(*job.toolpath, p);
    if (job.MachineFor().units == Units::Inches) settings.linearGrid = 1e6 / 25.4;
    if (job.grid.Width() < 2) throw RunError("A toolpath needs a picture at least 2 pixels wide");
    const ReliefSurface surface(job.grid, p, settings.border);
    if (!(p.Clearance >= surface.MaxRadius()))
        throw RunError("The clearance plane must lie above the highest point of the relief");
    auto told = [&progress](std::size_t done, std::size_t total) {
        if (progress) progress(done, total);
    };
    const Machine& machine = job.MachineFor();
    const Job built = BuildJob(surface, settings, p, machine, *job.names, told);
    if (job.summaries) *job.summaries = Summaries(built);
    if (settings.roughing && job.roughingOutput) {
        WriteJobProgram(built, JobPart::Roughing, p, settings, machine, *job.roughingOutput, {});
        WriteJobProgram(built, JobPart::Finishing, p, settings, machine, sink, progress);
    } else {
        WriteJobProgram(built, JobPart::Whole, p, settings, machine, sink, progress);
    }
}

}  // namespace vantorel
