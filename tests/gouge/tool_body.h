#pragma once

// The cutter as the gouge check sees it, worked out from the tool's text alone: a solid of
// revolution about its axis, every point at lateral distance d <= R (the shank's radius)
// whose height above the tip is at least Profile(d); above the profile's rim the shank goes
// straight up without end.
//
// Every profile here is convex and never falls as d grows, which the check relies on: the
// height a target point asks of the tool's tip, h - Profile(d), is then a concave function of
// the point, so on a plane or along a straight edge it has one peak.

#include <optional>
#include <string>

namespace vantorel::gouge {

struct ToolBody {
    enum class Shape { Ball, Flat, Vee, Taper };

    Shape shape = Shape::Ball;
    double reach = 0;      // R: the shank's radius, the farthest the body reaches sideways
    double tipRadius = 0;  // the ball's radius (ball, and the taper's tip)
    double coneSlope = 0;  // rise per unit of d on the cone (vee and taper)
    double coneStart = 0;  // d0: where the taper's ball meets its cone
    double coneBase = 0;   // z0: the taper's profile height at d0
    std::string text;      // as given

    double Profile(double d) const;
    // dProfile/dd: how steep the body's underside is at d (infinite at a ball's equator).
    double Slope(double d) const;
    // Where on the profile a plane rising by `gradient` per unit of d touches first: the d
    // that maximises gradient * d - Profile(d) on [0, R].
    double TouchRadius(double gradient) const;
};

// ball:D, flat:D, vee:ANGLE:D or taper:TIPD:ANGLE:SHANKD (mm, degrees); why not on failure.
std::optional<ToolBody> ParseToolBody(const std::string& text, std::string& problem);

}  // namespace vantorel::gouge
