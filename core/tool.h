#pragma once

// The cutter in the spindle, as the toolpath and the simulation see it: a body of revolution
// about the tool's axis, its tip at height 0, the shank going straight up above the cutting
// profile. Every length is in millimetres, every angle in degrees.

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

enum class ToolShape {
    Ball,         // ball nose: diameter
    Flat,         // flat end mill: diameter
    Vee,          // V-bit: included angle, diameter at the top of the cone
    TaperedBall,  // tapered ball nose: tip (ball) diameter, included taper angle, shank diameter
};

struct Tool {
    ToolShape shape = ToolShape::Ball;
    double diameter = 0;  // the body's widest diameter: the shank's (ball, flat, vee, taper)
    double tipDiameter = 0;     // the ball's diameter at the tip (taper only)
    double includedAngle = 0;   // the cone's included angle (vee and taper)

    double Radius() const { return diameter / 2; }

    // Height above the tip of the body's surface at distance d (0 <= d <= Radius()) from the
    // tool's axis: where the cutting profile ends the shank goes straight up, so the height
    // is that of the profile's rim for every point on the rim circle. The body does not
    // reach beyond Radius().
    double ProfileHeight(double d) const;

    // Height above the tip at which the cutting profile meets the shank.
    double ProfileTop() const;
};

// A tool's profile with its constants worked out once, for code that asks for the heights of
// one tool many times (the simulation's stamps). Tool::ProfileHeight is Profile().
struct ToolProfile {
    explicit ToolProfile(const Tool& tool);

    double Profile(double d) const {
        d = std::min(std::max(d, 0.0), r);
        switch (shape) {
            case ToolShape::Ball:
                return r - std::sqrt(std::max(0.0, r * r - d * d));
            case ToolShape::Flat:
                return 0;
            case ToolShape::Vee:
                return d / veeTan;
            case ToolShape::TaperedBall:
                if (d <= d0) return rt - std::sqrt(std::max(0.0, rt * rt - d * d));
                return z0 + (d - d0) / taperTan;
        }
        return 0;
    }

    // How far from the tool's axis the body lies within `rise` of the tip (rise > 0): the
    // largest d with Profile(d) <= rise, the shank's radius at most, a hair over for
    // rounding.
    double WidthWithin(double rise) const;

    ToolShape shape;
    double r;                     // the shank's radius
    double veeTan, veeSlope;      // vee: tan of the half-angle, and the cone's dh/dd
    double rt, alpha, d0, z0;     // taper: the tip ball's radius, the half-angle, where
                                  // the ball meets the cone and the height there
    double taperTan, taperSlope;  // taper: tan of the half-angle, and the cone's dh/dd
    double rtSin;                 // taper: rt sin(alpha)
};

// Reads "ball:D", "flat:D", "vee:ANGLE:D" or "taper:TIPD:ANGLE:SHANKD". On a bad text gives
// nothing and says why in `problem`, in words a machinist understands.
std::optional<Tool> ParseTool(std::string_view text, std::string* problem = nullptr);

// The tool in words, for program headers and reports: "3 mm ball nose".
std::string DescribeTool(const Tool& tool);

}  // namespace vantorel
