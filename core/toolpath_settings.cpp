#include "core/toolpath_settings.h"

#include <algorithm>
#include <cmath>

#include "core/file_names.h"
#include "core/number_text.h"

namespace vantorel {
namespace {

// A number typed for `name`, or a message naming it. Empty text: nothing is changed.
bool ReadNumber(const std::string& text, std::string_view name, double* value,
                std::string* problem) {
    if (text.empty()) return true;
    const auto number = ParseStrictNumber(text);
    if (!number) {
        if (problem) *problem = std::string(name) + ": \"" + text + "\" is not a number";
        return false;
    }
    *value = *number;
    return true;
}

}  // namespace

double RoughingSettings::DeepestStepDown() const {
    if (fluteLength > 0) return fluteLength;
    if (tool.shape == ToolShape::Vee || tool.shape == ToolShape::TaperedBall)
        return tool.ProfileTop();
    return 0;
}

double RoughingSettings::StepDown() const {
    if (stepDown > 0) return stepDown;
    const double deepest = DeepestStepDown();
    return deepest > 0 ? std::min(deepest, tool.diameter / 2) : tool.diameter / 2;
}

std::string RoughingProgramPath(std::string_view outputName) {
    return ChangeFileExt(outputName, ".rough.nc");
}

FeedMode DefaultFeedMode(Pattern pattern) {
    return pattern == Pattern::Rows ? FeedMode::Units : FeedMode::InverseTime;
}

FeedMode ToolpathSettings::Feeds() const { return feedMode ? *feedMode : DefaultFeedMode(pattern); }

std::optional<Pattern> ParsePattern(std::string_view text) {
    if (text == "rows") return Pattern::Rows;
    if (text == "rings") return Pattern::Rings;
    if (text == "spiral") return Pattern::Spiral;
    return std::nullopt;
}

std::optional<FeedMode> ParseFeedMode(std::string_view text) {
    if (text == "units") return FeedMode::Units;
    if (text == "inverse-time") return FeedMode::InverseTime;
    return std::nullopt;
}

std::optional<Border> ParseBorder(std::string_view text) {
    if (text == "stock") return Border::Stock;
    if (text == "free") return Border::Free;
    return std::nullopt;
}

const char* PatternName(Pattern pattern) {
    switch (pattern) {
        case Pattern::Rows:
            return "rows";
        case Pattern::Rings:
            return "rings";
        case Pattern::Spiral:
            return "spiral";
    }
    return "";
}

const char* FeedModeName(FeedMode mode) {
    return mode == FeedMode::Units ? "units" : "inverse-time";
}

const char* BorderName(Border border) { return border == Border::Stock ? "stock" : "free"; }

std::optional<ToolpathSettings> ParseToolpathSettings(const ToolpathTexts& texts,
                                                      std::string* problem,
                                                      const ToolpathNames& names) {
    auto fail = [problem](std::string why) -> std::optional<ToolpathSettings> {
        if (problem) *problem = std::move(why);
        return std::nullopt;
    };
    const auto named = [](std::string_view name) { return std::string(name); };
    ToolpathSettings settings;
    if (texts.tool.empty())
        return fail(named(names.tool) +
                    ": choose a tool (ball:D, flat:D, vee:ANGLE:D or taper:TIPD:ANGLE:SHANKD)");
    std::string why;
    const auto tool = ParseTool(texts.tool, &why);
    if (!tool) return fail(named(names.tool) + ": " + why);
    settings.tool = *tool;
    if (!texts.pattern.empty()) {
        const auto pattern = ParsePattern(texts.pattern);
        if (!pattern)
            return fail(named(names.pattern) + ": \"" + texts.pattern +
                        "\" is not rows, rings or spiral");
        settings.pattern = *pattern;
    }
    if (!texts.feedMode.empty()) {
        const auto mode = ParseFeedMode(texts.feedMode);
        if (!mode)
            return fail(named(names.feedMode) + ": \"" + texts.feedMode +
                        "\" is not units or inverse-time");
        settings.feedMode = *mode;
    }
    if (!texts.border.empty()) {
        const auto border = ParseBorder(texts.border);
        if (!border)
            return fail(named(names.border) + ": \"" + texts.border + "\" is not stock or free");
        settings.border = *border;
    }
    auto positive = [&](const std::string& text, std::string_view name, const char* unit,
                        double* value) -> bool {
        if (text.empty()) return true;
        const auto number = ParseStrictNumber(text);
        if (!number) {
            fail(named(name) + ": \"" + text + "\" is not a number");
            return false;
        }
        if (!(*number > 0)) {
            fail(named(name) + " must be more than 0 " + unit + " (got " + text + ")");
            return false;
        }
        *value = *number;
        return true;
    };
    if (!positive(texts.stepover, names.stepover, "mm", &settings.stepover) ||
        !positive(texts.tolerance, names.tolerance, "mm", &settings.tolerance) ||
        !positive(texts.rapidRate, names.rapidRate, "mm/min", &settings.rapidRate))
        return std::nullopt;
    if (settings.Stepover() > settings.tool.diameter)
        return fail(named(names.stepover) + ": " + FormatGeneral(settings.Stepover()) +
                    " mm is more than the tool's diameter (" +
                    FormatGeneral(settings.tool.diameter) +
                    " mm): the passes would leave ridges standing between them");
    return settings;
}

bool ParseRoughingSettings(const RoughingTexts& texts, ToolpathSettings& settings,
                           std::string* problem, const ToolpathNames& names) {
    auto fail = [problem](std::string why) {
        if (problem) *problem = std::move(why);
        return false;
    };
    if (texts.tool.empty())
        return fail(std::string(names.roughTool) +
                    ": choose the roughing tool (ball:D, flat:D, vee:ANGLE:D or "
                    "taper:TIPD:ANGLE:SHANKD)");
    RoughingSettings rough;
    std::string why;
    const auto tool = ParseTool(texts.tool, &why);
    if (!tool) return fail(std::string(names.roughTool) + ": " + why);
    rough.tool = *tool;
    if (!ReadNumber(texts.stockToLeave, names.stockToLeave, &rough.stockToLeave, problem) ||
        !ReadNumber(texts.stepDown, names.stepDown, &rough.stepDown, problem) ||
        !ReadNumber(texts.stepover, names.roughStepover, &rough.stepover, problem) ||
        !ReadNumber(texts.fluteLength, names.fluteLength, &rough.fluteLength, problem))
        return false;
    if (!(rough.stockToLeave >= 0))
        return fail(std::string(names.stockToLeave) + " must be 0 mm or more (got " +
                    texts.stockToLeave + ")");
    if (!texts.stepDown.empty() && !(rough.stepDown > 0))
        return fail(std::string(names.stepDown) + " must be more than 0 mm (got " + texts.stepDown +
                    ")");
    if (!texts.stepover.empty() && !(rough.stepover > 0))
        return fail(std::string(names.roughStepover) + " must be more than 0 mm (got " +
                    texts.stepover + ")");
    if (!texts.fluteLength.empty() && !(rough.fluteLength > 0))
        return fail(std::string(names.fluteLength) + " must be more than 0 mm (got " +
                    texts.fluteLength + ")");
    if (rough.Stepover() > rough.tool.diameter)
        return fail(std::string(names.roughStepover) + ": " + FormatGeneral(rough.Stepover()) +
                    " mm is more than the roughing tool's diameter (" +
                    FormatGeneral(rough.tool.diameter) +
                    " mm): the passes would leave ridges standing between them");
    if (const double deepest = rough.DeepestStepDown(); deepest > 0 && rough.StepDown() > deepest)
        return fail(std::string(names.stepDown) + ": " + FormatGeneral(rough.StepDown()) +
                    " mm is more than the roughing tool can take (" + FormatGeneral(deepest) +
                    (rough.fluteLength > 0 ? " mm of flute" : " mm, the height of its cone") + ")");
    auto number = [&](const std::string& text, std::string_view name, int* value) {
        if (text.empty()) return true;
        const auto read = ParseStrictNumber(text);
        if (!read || !(*read >= 1 && *read <= 99999) || *read != std::floor(*read))
            return fail(std::string(name) + ": \"" + text +
                        "\" is not a tool number (a whole number from 1 to 99999)");
        *value = static_cast<int>(*read);
        return true;
    };
    if (!number(texts.toolNumber, names.roughToolNumber, &rough.toolNumber) ||
        !number(texts.finishingToolNumber, names.toolNumber, &settings.toolNumber))
        return false;
    if (rough.toolNumber == settings.toolNumber)
        return fail(std::string(names.toolNumber) +
                    ": the finishing tool and the roughing tool need different "
                    "numbers (both " +
                    std::to_string(rough.toolNumber) + ")");
    settings.roughing = rough;
    settings.manualChange = texts.manualChange;
    settings.split = texts.split;
    return true;
}

std::optional<std::string> CheckToolpathJob(const ToolpathSettings& settings,
                                            const WrapParameters& p, const ToolpathNames& names) {
    const std::string tool(names.tool);
    auto named = [](std::string_view name) { return std::string(name); };
    if (!(p.WrapAngle > 0))
        return named(names.wrapAngle) + ": a toolpath for a real cutter needs the picture " +
               "wrapped through more than 0 degrees (got " + FormatGeneral(p.WrapAngle) +
               "); to wrap it the other way round, turn the picture upside down";
    if (!(p.WrapAngle <= 360))
        return named(names.wrapAngle) + ": a toolpath for a real cutter wraps the picture " +
               "through a full turn at most (360 degrees, got " + FormatGeneral(p.WrapAngle) +
               "): the turns would lie over each other and each cut into the other";
    if (!(p.ImageLength > 0))
        return named(names.length) + ": a toolpath for a real cutter needs a length above 0 mm (" +
               "got " + FormatGeneral(p.ImageLength) +
               "); to run the picture the other way, mirror it left to right";
    // Numbers beyond any machine: each would overflow the program's numbers somewhere.
    struct Bounded {
        std::string_view name;
        double value;
        double largest;
        const char* unit;
    };
    const Bounded bounded[] = {
        {names.tool, settings.tool.diameter, kLargestTool, "mm across"},
        {names.leftX, p.LeftX, kLargestLength, "mm"},
        {names.length, p.ImageLength, kLargestLength, "mm"},
        {names.workSurface, p.WorkSurface, kLargestLength, "mm"},
        {names.depth, p.DepthofCut, kLargestLength, "mm"},
        {names.clearance, p.Clearance, kLargestLength, "mm"},
        {names.feedrate, p.Feedrate, kLargestRate, "mm/min"},
        {names.rapidRate, settings.rapidRate, kLargestRate, "mm/min"},
        {names.stepover, settings.Stepover(), kLargestLength, "mm"},
    };
    for (const Bounded& b : bounded)
        if (!(std::abs(b.value) <= b.largest))
            return named(b.name) + ": " + FormatGeneral(b.value) + " " + b.unit +
                   " is beyond any machine (at most " + FormatGeneral(b.largest) + " " + b.unit +
                   ")";
    if (settings.roughing) {
        const RoughingSettings& r = *settings.roughing;
        const Bounded rough[] = {
            {names.roughTool, r.tool.diameter, kLargestTool, "mm across"},
            {names.stockToLeave, r.stockToLeave, kLargestLength, "mm"},
            {names.stepDown, r.StepDown(), kLargestLength, "mm"},
            {names.roughStepover, r.Stepover(), kLargestLength, "mm"},
            {names.fluteLength, r.fluteLength, kLargestLength, "mm"},
        };
        for (const Bounded& b : rough)
            if (!(std::abs(b.value) <= b.largest))
                return named(b.name) + ": " + FormatGeneral(b.value) + " " + b.unit +
                       " is beyond any machine (at most " + FormatGeneral(b.largest) + " " +
                       b.unit + ")";
    }
    // A tolerance that large lets the passes stand off the relief by as much as it is deep (a
    // model the stock does not reach into has no depth to speak of).
    if (p.DepthofCut != 0 && !(settings.tolerance <= std::abs(p.DepthofCut) / 10))
        return named(names.tolerance) + ": " + FormatGeneral(settings.tolerance) +
               " mm is more than a tenth of the depth of cut (" + FormatGeneral(p.DepthofCut) +
               " mm): the program could leave the relief uncut";
    if (!(settings.tolerance <= settings.tool.Radius() / 10))
        return named(names.tolerance) + ": " + FormatGeneral(settings.tolerance) +
               " mm is more than a tenth of the tool's radius (" +
               FormatGeneral(settings.tool.Radius()) + " mm)";
    if (settings.pattern == Pattern::Spiral && !(p.WrapAngle >= 360))
        return std::string(names.pattern) +
               " spiral needs a picture wrapped through a full turn (360 degrees, not " +
               FormatGeneral(p.WrapAngle) + "): use rows or rings";
    if (!(p.WorkSurface - p.DepthofCut > 0))
        return tool + ": the tool would have to reach the rotary axis: the depth of cut (" +
               FormatGeneral(p.DepthofCut) + " mm) must be less than the work surface radius (" +
               FormatGeneral(p.WorkSurface) + " mm)";
    // Rapids at the clearance plane must clear the stock, and every point of the relief.
    const double top = std::max(p.WorkSurface, p.WorkSurface - p.DepthofCut);
    if (!(p.Clearance >= top + kLeastClearance))
        return named(names.clearance) + ": the clearance plane (Z " + FormatGeneral(p.Clearance) +
               ") must lie at least " + FormatGeneral(kLeastClearance) +
               " mm above the work surface (" + FormatGeneral(top) +
               " mm), so that rapid moves clear the stock";
    if (!(p.Feedrate > 0))
        return tool + ": the feed rate must be more than 0 mm/min (got " +
               FormatGeneral(p.Feedrate) + ")";
    if (settings.roughing && !(settings.roughing->stockToLeave < p.DepthofCut))
        return std::string(names.stockToLeave) + ": " +
               FormatGeneral(settings.roughing->stockToLeave) +
               " mm leaves the whole relief (the depth of cut is " + FormatGeneral(p.DepthofCut) +
               " mm): the roughing tool would have nothing to cut";
    return std::nullopt;
}

}  // namespace vantorel
