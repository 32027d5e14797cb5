// The tool-compensated finishing program, and the whole job (roughing first) in one program
// or two: the passes are worked out first (on the machine's cores) so that the header can
// give the machining time, then written in pieces of passes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model_placement.h"
#include "core/number_text.h"
#include "core/run_error.h"
#include "toolpath/finishing_path.h"
#include "toolpath/finishing_program.h"
#include "toolpath/roughing_program.h"
#include "writers/gcode_text.h"
#include "writers/ordered_chunks.h"
#include "writers/writer_job.h"

namespace vantorel {

namespace {

// The finishing passes' moves after the plunge to the first position, written in pieces on
// the machine's cores.
void WriteFinishingMoves(const std::vector<std::vector<PathPoint>>& passes, const WrapParameters& p,
                         const ToolpathSettings& settings, const GcodeText& opening, ByteSink& sink,
                         const ProgressFn& progress) {
    const std::size_t count = passes.size();
    std::uint64_t points = 0;
    for (const auto& pass : passes) points += pass.size();
    const std::size_t perPiece =
        ItemsPerPiece(count, points / std::max<std::size_t>(count, 1) * 30 + 1);
    struct Worker {
        GcodeText text;
        Program lines;
    };
    WriteInOrderWith<Worker>(
        sink, (count + perPiece - 1) / perPiece,
        [&](std::size_t piece, TextBuffer& out, Worker& worker) {
            for (std::size_t k = piece * perPiece; k < std::min(count, (piece + 1) * perPiece);
                 ++k) {
                const std::vector<PathPoint>& pass = passes[k];
                // Pass 0's first position is the plunge, already written.
                const std::size_t skip = k == 0 ? 1 : 0;
                PathPoint before = pass.empty() ? PathPoint{} : pass.front();
                for (std::size_t j = k; j-- > 0;)
                    if (!passes[j].empty()) {
                        before = passes[j].back();
                        break;
                    }
                worker.lines.clear();
                worker.text.Follow(opening, before.a);
                AppendFinishingMoves(std::span(pass).subspan(skip), before, p, settings,
                                     worker.lines);
                worker.text.Append(out, worker.lines);
            }
        },
        progress);
}

void WriteProgram(GcodeText& text, const Program& program, ByteSink& sink) {
    TextBuffer buffer(4096);
    text.Append(buffer, program);
    sink.Write(buffer.View());
}

// The program for any surface, a picture's or a model's, for `machine`.
void WriteSurfaceProgram(const ReliefSurface& surface, const WrapParameters& p,
                         const ToolpathSettings& asked, ByteSink* roughingOutput,
                         const ToolpathNames& names, const Machine& machine, ByteSink& sink,
                         const ProgressFn& progress) {
    // The passes are placed on the grid the text writes, inches or millimetres.
    ToolpathSettings onGrid = asked;
    if (machine.units == Units::Inches) onGrid.linearGrid = 1e6 / 25.4;
    const ToolpathSettings& settings = onGrid;
    // A model's points on the work surface may lie a rounding's hair beyond it.
    if (!(p.Clearance >= surface.MaxRadius() - (surface.Model() ? kOnTheSurface : 0)))
        throw RunError(surface.Model()
                           ? "The clearance plane must lie above the model's farthest point from "
                             "the rotary axis (" +
                                 FormatGeneral(UpToTextGrid(surface.MaxRadius())) + " mm)"
                           : "The clearance plane must lie above the highest point of the relief");
    auto told = [&progress](std::size_t done, std::size_t total) {
        if (progress) progress(done, total);
    };
    Roughing roughing;
    if (settings.roughing) {
        roughing = RoughingLevels(RoughingSurfacePath(surface, settings, 0, told), settings, p);
        if (roughing.runs.empty())
            throw JobRefused(std::string(names.roughTool) + ": the " +
                             DescribeTool(settings.roughing->tool) + " with " +
                             FormatGeneral(settings.roughing->stockToLeave) +
                             " mm of stock to leave fits nowhere into the relief: choose a "
                             "smaller roughing tool or less stock to leave");
    }
    const FinishingPath path(surface, settings);
    // A program of days is a slip of the stepover: refused before its passes are worked out,
    // and once they are, by their estimate.
    auto tooLong = [&](double minutes, std::uint64_t bytes, const char* what) {
        if (settings.allowLong ||
            (minutes <= kLongestMinutes && static_cast<double>(bytes) <= kLargestProgramBytes))
            return;
        throw JobRefused(std::string(names.stepover) + ": " + what + " would " +
                         (minutes > kLongestMinutes
                              ? "run for " + DescribeMinutes(minutes) + ", more than " +
                                    DescribeMinutes(kLongestMinutes)
                              : "take " + FormatGeneral(std::round(bytes / 1e6)) +
                                    " MB, more than " + FormatGeneral(kLargestProgramBytes / 1e6) +
                                    " MB") +
                         ": a larger stepover (or tolerance) gives a shorter program; "
                         "allow long programs (--allow-long) to write it as it is");
    };
    tooLong(path.LeastMinutes(p.Feedrate), 0, "the finishing program at the least");
    const std::vector<std::vector<PathPoint>> passes = ComputePasses(path, 0, told);
    const MachiningTime time = EstimateTime(passes, settings, p, machine);
    {
        std::uint64_t positions = 0;
        for (const auto& pass : passes) positions += pass.size();
        const double roughMinutes =
            settings.roughing ? EstimateRoughingTime(roughing, settings, p, machine).Total() : 0;
        // About 40 characters a move, as written.
        tooLong(time.Total() + roughMinutes, positions * 40, "the program");
    }
    const PathPoint& first = passes.front().front();
    double lastA = first.a;
    for (const auto& pass : passes)
        if (!pass.empty()) lastA = pass.back().a;

    GcodeText text(machine);
    if (!settings.roughing) {
        WriteProgram(text, FinishingOpening(p, settings, first, time), sink);
    } else {
        const MachiningTime roughingTime = EstimateRoughingTime(roughing, settings, p, machine);
        const JobPart part = roughingOutput ? JobPart::Finishing : JobPart::Whole;
        if (roughingOutput) {
            Program rough =
                JobOpening(p, settings, JobPart::Roughing, roughing.levels, roughingTime, time);
            AppendRoughingRuns(roughing, p, settings, rough);
            const Program closing =
                FinishingClosing(p, settings, roughing.runs.back().points.back().a);
            rough.insert(rough.end(), closing.begin(), closing.end());
            GcodeText roughText(machine);
            WriteProgram(roughText, rough, *roughingOutput);
        }
        Program opening = JobOpening(p, settings, part, roughing.levels, roughingTime, time);
        if (part == JobPart::Whole) {
            AppendRoughingRuns(roughing, p, settings, opening);
            AppendFinishingToolChange(roughing, settings, first, opening);
        }
        AppendApproach(p, settings, first, opening);
        WriteProgram(text, opening, sink);
    }
    WriteFinishingMoves(passes, p, settings, text, sink, progress);
    text.Follow(text, lastA);
    WriteProgram(text, FinishingClosing(p, settings, lastA), sink);
}

}  // namespace

void WriteToolpathFile(const WriterJob& job, ByteSink& sink, const ProgressFn& progress) {
    if (job.grid.Width() < 2) throw RunError("A toolpath needs a picture at least 2 pixels wide");
    const ReliefSurface surface(job.grid, job.parameters, job.toolpath->border);
    WriteSurfaceProgram(surface, job.parameters, *job.toolpath, job.roughingOutput, *job.names,
                        job.MachineFor(), sink, progress);
}

void WriteModelToolpathFile(const ModelWriterJob& job, ByteSink& sink,
                            const ProgressFn& progress) {
    const WrapParameters& p = job.parameters;
    const ReliefSurface surface(job.index, p.LeftX, p.LeftX + p.ImageLength, p.WorkSurface,
                                job.toolpath.border);
    WriteSurfaceProgram(surface, p, job.toolpath, job.roughingOutput, *job.names, job.MachineFor(),
                        sink, progress);
}

}  // namespace vantorel
