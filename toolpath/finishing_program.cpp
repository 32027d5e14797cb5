#include "toolpath/finishing_program.h"

#include <cmath>

#include "core/fields.h"
#include "core/number_text.h"

namespace vantorel {

Move FeedMove(const PathPoint& from, const PathPoint& to, double feedrate, bool inverseTime) {
    Move move;
    move.motion = Motion::Feed;
    move.x = to.x;
    move.z = to.z;
    move.a = to.a;
    if (to.x != from.x) move.words[move.wordCount++] = Axis::X;
    if (to.z != from.z || (to.x == from.x && to.a == from.a))
        move.words[move.wordCount++] = Axis::Z;
    if (to.a != from.a) move.words[move.wordCount++] = Axis::A;
    // 1 / minutes, never so small that 4 decimals would read as 0.
    if (inverseTime)
        move.inverseTimeFeed = std::max(feedrate / std::max(ContactLength(from, to), 1e-9), 1e-4);
    return move;
}

std::string DescribeMinutes(double minutes) {
    if (minutes < 60) return FormatGeneral(std::round(minutes * 10) / 10) + " min";
    const double whole = std::round(minutes);
    const double hours = std::floor(whole / 60);
    return FormatGeneral(hours) + " h " + FormatGeneral(whole - hours * 60) + " min";
}

void AppendFieldComments(const WrapParameters& p, Program& out) {
    auto line = [&out](std::string text) { out.push_back(Comment{std::move(text)}); };
    line("Toolpath File " + std::string(kProducedBy));
    if (!p.ModelLines.empty()) {
        for (const std::string& text : p.ModelLines) line(text);
        line("Feedrate = " + FormatGeneral(p.Feedrate) + "mm/min");
        line("Clearance Plane Z = " + FormatGeneral(p.Clearance) + "mm");
        return;
    }
    line("Left Edge of Picture at X = " + FormatGeneral(p.LeftX) + "mm");
    line("Picture is wrapped around " + FormatGeneral(p.WrapAngle) + "degrees");
    line("Z Value of worksurface " + FormatGeneral(p.WorkSurface) + "mm");
    line("Feedrate = " + FormatGeneral(p.Feedrate) + "mm/min");
    line("Max Depth of Cut = " + FormatGeneral(p.DepthofCut) + "mm");
    line("Clearance Plane Z = " + FormatGeneral(p.Clearance) + "mm");
}

void AppendFeedModeComments(const ToolpathSettings& s, Program& out) {
    out.push_back(FeedModeNote{s.Feeds() == FeedMode::InverseTime});
}

void AppendTimeComment(const ToolpathSettings& s, const MachiningTime& time, Program& out) {
    out.push_back(Comment{"Estimated machining time: " + DescribeMinutes(time.Total()) +
                          ", rapids at " + FormatGeneral(s.rapidRate) + " mm/min"});
}

void AppendPreamble(const WrapParameters& p, const ToolpathSettings& s, Program& out) {
    out.push_back(MachineNotes{s.pattern == Pattern::Spiral});
    out.push_back(Comment{std::string(70, '-')});
    out.push_back(Comment{"Header"});
    out.push_back(UserLine{p.Header});
    out.push_back(ModesLine{});
}

void AppendApproach(const WrapParameters& p, const ToolpathSettings& s, const PathPoint& first,
                    Program& out) {
    out.push_back(Comment{"Move to start position, clear of the stock", false});
    out.push_back(MoveTo(Motion::Rapid, first.x, 0, p.Clearance, first.a, {Axis::X, Axis::A}));
    const PathPoint above{first.x, p.Clearance, first.a};
    if (s.Feeds() == FeedMode::InverseTime) {
        out.push_back(Comment{"Inverse time feed; the plunge at half speed", false});
        out.push_back(FeedModeLine{true});
        out.push_back(FeedMove(above, first, p.Feedrate / 2, true));
    } else {
        out.push_back(Comment{"Half speed feed for the plunge", false});
        out.push_back(FeedLine{p.Feedrate * 0.5});
        out.push_back(FeedMove(above, first, p.Feedrate, false));
        out.push_back(FeedLine{p.Feedrate});
    }
}

Program FinishingOpening(const WrapParameters& p, const ToolpathSettings& s, const PathPoint& first,
                         const MachiningTime& time) {
    Program program;
    auto line = [&program](std::string text) { program.push_back(Comment{std::move(text)}); };
    AppendFieldComments(p, program);
    line("Tool: " + DescribeTool(s.tool) + ", tip at Z, Z measured from the rotary axis");
    line("Pattern: " + std::string(PatternName(s.pattern)) + ", stepover " +
         FormatGeneral(s.Stepover()) + " mm, tolerance " + FormatGeneral(s.tolerance) +
         " mm, beyond the " + (p.ModelLines.empty() ? "picture" : "stock's ends") + ": " +
         (s.border == Border::Stock ? "uncut stock" : "air"));
    AppendFeedModeComments(s, program);
    AppendTimeComment(s, time, program);
    AppendPreamble(p, s, program);
    program.push_back(Comment{"Tool 0, Spindle 1000 rpm", false});
    program.push_back(SpindleLine{0, 1000});
    program.push_back(Comment{"Move to retract plane", false});
    program.push_back(MoveTo(Motion::Rapid, 0, 0, p.Clearance, 0, {Axis::Z}));
    AppendApproach(p, s, first, program);
    return program;
}

void AppendFinishingMoves(std::span<const PathPoint> points, PathPoint previous,
                          const WrapParameters& p, const ToolpathSettings& s, Program& out) {
    const bool inverse = s.Feeds() == FeedMode::InverseTime;
    for (const PathPoint& point : points) {
        // A move to where the tool stands would be a line of no motion (and, in inverse time,
        // of an endless feed rate).
        if (point.x == previous.x && point.z == previous.z && point.a == previous.a) continue;
        out.push_back(FeedMove(previous, point, p.Feedrate, inverse));
        previous = point;
    }
}

Program FinishingClosing(const WrapParameters& p, const ToolpathSettings& s, double lastA) {
    Program program;
    program.push_back(Comment{"End"});
    if (s.Feeds() == FeedMode::InverseTime) program.push_back(FeedModeLine{false});
    program.push_back(MoveTo(Motion::Rapid, 0, 0, p.Clearance, 0, {Axis::Z}));
    program.push_back(ReZeroLine{lastA, 0});
    program.push_back(
        MoveTo(Motion::Rapid, 0, 0, p.Clearance, 0, {Axis::A, Axis::X}, CoordinateForm::Whole));
    program.push_back(UserLine{p.Footer});
    return program;
}

}  // namespace vantorel
