#include "tests/gouge/tool_body.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

namespace vantorel::gouge {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<double> Numbers(const std::string& text, std::string& name) {
    std::vector<double> numbers;
    std::stringstream in(text);
    std::string part;
    std::getline(in, name, ':');
    while (std::getline(in, part, ':')) {
        char* end = nullptr;
        const double value = std::strtod(part.c_str(), &end);
        if (part.empty() || *end != '\0' || !std::isfinite(value) || value <= 0) return {};
        numbers.push_back(value);
    }
    return numbers;
}

}  // namespace

double ToolBody::Profile(double d) const {
    d = std::clamp(d, 0.0, reach);
    switch (shape) {
        case Shape::Ball:
            return tipRadius - std::sqrt(std::max(0.0, tipRadius * tipRadius - d * d));
        case Shape::Flat:
            return 0;
        case Shape::Vee:
            return d * coneSlope;
        case Shape::Taper:
            if (d <= coneStart)
                return tipRadius - std::sqrt(std::max(0.0, tipRadius * tipRadius - d * d));
            return coneBase + (d - coneStart) * coneSlope;
    }
    return 0;
}

double ToolBody::Slope(double d) const {
    d = std::clamp(d, 0.0, reach);
    const auto ballSlope = [this](double x) {
        const double under = tipRadius * tipRadius - x * x;
        return under <= 0 ? std::numeric_limits<double>::infinity() : x / std::sqrt(under);
    };
    switch (shape) {
        case Shape::Ball:
            return ballSlope(d);
        case Shape::Flat:
            return 0;
        case Shape::Vee:
            return coneSlope;
        case Shape::Taper:
            return d <= coneStart ? ballSlope(d) : coneSlope;
    }
    return 0;
}

double ToolBody::TouchRadius(double gradient) const {
    // gradient * d - Profile(d) is concave: its peak is where the profile's slope meets the
    // gradient, or an end of [0, R] when it never does.
    const auto onBall = [&](double limit) {
        return std::min(limit, tipRadius * gradient / std::sqrt(1 + gradient * gradient));
    };
    switch (shape) {
        case Shape::Ball:
            return onBall(reach);
        case Shape::Flat:
            return gradient > 0 ? reach : 0;
        case Shape::Vee:
            return gradient > coneSlope ? reach : 0;
        case Shape::Taper:
            return gradient > coneSlope ? reach : onBall(std::min(reach, coneStart));
    }
    return 0;
}

std::optional<ToolBody> ParseToolBody(const std::string& text, std::string& problem) {
    std::string name;
    const std::vector<double> n = Numbers(text, name);
    ToolBody tool;
    tool.text = text;
    const auto count = [&](std::size_t wanted) { return n.size() == wanted; };
    if (name == "ball" && count(1)) {
        tool.shape = ToolBody::Shape::Ball;
        tool.reach = tool.tipRadius = n[0] / 2;
    } else if (name == "flat" && count(1)) {
        tool.shape = ToolBody::Shape::Flat;
        tool.reach = n[0] / 2;
    } else if (name == "vee" && count(2) && n[0] < 180) {
        tool.shape = ToolBody::Shape::Vee;
        tool.coneSlope = 1 / std::tan(n[0] / 2 * kPi / 180);
        tool.reach = n[1] / 2;
    } else if (name == "taper" && count(3) && n[1] < 180 && n[2] >= n[0]) {
        tool.shape = ToolBody::Shape::Taper;
        const double alpha = n[1] / 2 * kPi / 180;
        tool.tipRadius = n[0] / 2;
        tool.coneSlope = 1 / std::tan(alpha);
        tool.coneStart = tool.tipRadius * std::cos(alpha);
        tool.coneBase = tool.tipRadius - tool.tipRadius * std::sin(alpha);
        tool.reach = n[2] / 2;
    } else {
        problem = "tool \"" + text +
                  "\" is not ball:D, flat:D, vee:ANGLE:D or taper:TIPD:ANGLE:SHANKD with "
                  "positive numbers (angles under 180, the shank no narrower than the tip)";
        return std::nullopt;
    }
    return tool;
}

}  // namespace vantorel::gouge
