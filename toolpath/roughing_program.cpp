#include "toolpath/roughing_program.h"

#include <string>

#include "core/number_text.h"
#include "toolpath/finishing_program.h"

namespace vantorel {
namespace {

void AppendToolChange(const ToolpathSettings& s, int number, const Tool& tool, Program& out) {
    out.push_back(ToolChangeLine{number, DescribeTool(tool), 1000, s.manualChange});
}

}  // namespace

Program JobOpening(const WrapParameters& p, const ToolpathSettings& s, JobPart part, int levels,
                   const MachiningTime& roughingTime, const MachiningTime& finishingTime) {
    const RoughingSettings& rough = *s.roughing;
    Program program;
    auto line = [&program](std::string text) { program.push_back(Comment{std::move(text)}); };
    AppendFieldComments(p, program);
    if (part != JobPart::Finishing)
        line("Roughing: tool " + std::to_string(rough.toolNumber) + ", " +
             DescribeTool(rough.tool) + ", stepover " + FormatGeneral(rough.Stepover()) + " mm; " +
             std::to_string(levels) + " levels of at most " + FormatGeneral(rough.StepDown()) +
             " mm; stock to leave " + FormatGeneral(rough.stockToLeave) + " mm");
    if (part != JobPart::Roughing)
        line("Finishing: tool " + std::to_string(s.toolNumber) + ", " + DescribeTool(s.tool) +
             ", stepover " + FormatGeneral(s.Stepover()) + " mm" +
             (part == JobPart::Finishing ? ", after the roughing program" : ""));
    line("Tip at Z, Z measured from the rotary axis; pattern: " +
         std::string(PatternName(s.pattern)) + ", tolerance " + FormatGeneral(s.tolerance) +
         " mm, beyond the " + (p.ModelLines.empty() ? "picture" : "stock's ends") + ": " +
         (s.border == Border::Stock ? "uncut stock" : "air"));
    line("Z is the tip's: each tool's length must be set on the machine for the change");
    AppendFeedModeComments(s, program);
    // Every program of the job states each stage's time and the whole's; a split job's
    // program also its own.
    const MachiningTime whole{roughingTime.feedMinutes + finishingTime.feedMinutes,
                              roughingTime.rapidMinutes + finishingTime.rapidMinutes};
    line("Estimated machining time, roughing: " + DescribeMinutes(roughingTime.Total()));
    line("Estimated machining time, finishing: " + DescribeMinutes(finishingTime.Total()));
    if (part == JobPart::Whole) {
        AppendTimeComment(s, whole, program);
    } else {
        line("Estimated machining time, whole job: " + DescribeMinutes(whole.Total()));
        line("This program: the " +
             std::string(part == JobPart::Roughing ? "roughing" : "finishing") + ", rapids at " +
             FormatGeneral(s.rapidRate) + " mm/min");
    }
    AppendPreamble(p, s, program);
    if (part == JobPart::Finishing)
        AppendToolChange(s, s.toolNumber, s.tool, program);
    else
        AppendToolChange(s, rough.toolNumber, rough.tool, program);
    program.push_back(Comment{"Move to retract plane", false});
    program.push_back(MoveTo(Motion::Rapid, 0, 0, p.Clearance, 0, {Axis::Z}));
    return program;
}

void AppendRoughingRuns(const Roughing& roughing, const WrapParameters& p,
                        const ToolpathSettings& s, Program& out) {
    const bool inverse = s.Feeds() == FeedMode::InverseTime;
    if (inverse) {
        out.push_back(Comment{"Inverse time feed", false});
        out.push_back(FeedModeLine{true});
    }
    int level = 0;
    for (const RoughingRun& run : roughing.runs) {
        if (run.level != level) {
            level = run.level;
            out.push_back(
                Comment{"Level " + std::to_string(level) + " of " + std::to_string(roughing.levels),
                        false});
        }
        const PathPoint& first = run.points.front();
        out.push_back(MoveTo(Motion::Rapid, first.x, 0, p.Clearance, first.a, {Axis::X, Axis::A}));
        const PathPoint above{first.x, p.Clearance, first.a};
        if (inverse) {
            out.push_back(FeedMove(above, first, p.Feedrate / 2, true));
        } else {
            out.push_back(FeedLine{p.Feedrate * 0.5});
            out.push_back(FeedMove(above, first, p.Feedrate, false));
            out.push_back(FeedLine{p.Feedrate});
        }
        for (std::size_t i = 1; i < run.points.size(); ++i) {
            const PathPoint &from = run.points[i - 1], &to = run.points[i];
            if (to.x == from.x && to.z == from.z && to.a == from.a) continue;  // no motion
            out.push_back(FeedMove(from, to, p.Feedrate, inverse));
        }
        out.push_back(MoveTo(Motion::Rapid, 0, 0, p.Clearance, 0, {Axis::Z}));
    }
    if (inverse) out.push_back(FeedModeLine{false});
}

void AppendFinishingToolChange(const Roughing& roughing, const ToolpathSettings& s,
                               const PathPoint& first, Program& out) {
    // The roughing ends where its last run did: the finishing starts within half a turn.
    if (!roughing.runs.empty() && !roughing.runs.back().points.empty())
        out.push_back(ReZeroLine{roughing.runs.back().points.back().a, first.a});
    AppendToolChange(s, s.toolNumber, s.tool, out);
}

}  // namespace vantorel
