#include "core/wrap_parameters.h"

#include "core/number_text.h"
#include "core/run_error.h"

namespace vantorel {

double ComputeXStep(double imageLength, int width) {
    return CheckedDivide(imageLength, static_cast<double>(width - 1));
}

double ComputeAngleStep(double wrapAngle, int height) {
    return CheckedDivide(CheckedFinite(kPi * wrapAngle), static_cast<double>(height) * 180.0);
}

double ComputeAngleStepDegrees(double wrapAngle, int height) {
    return CheckedDivide(wrapAngle, static_cast<double>(height));
}

WrapParameters ReadWrapFields(const std::function<std::string(Field)>& text) {
    auto number = [&](Field field) { return ParseNumber(text(field), DefaultOf(field).value); };
    WrapParameters p;
    p.LeftX = number(Field::LeftX);
    p.WrapAngle = number(Field::WrapAngle);
    p.ImageLength = number(Field::ImageLength);
    p.WorkSurface = number(Field::WorkSurface);
    p.DepthofCut = number(Field::DepthofCut);
    p.Feedrate = number(Field::Feedrate);
    p.Clearance = number(Field::Clearance);
    p.Header = text(Field::Header);
    p.Footer = text(Field::Footer);
    return p;
}

void WorkOutSteps(WrapParameters& parameters, int width, int height) {
    parameters.XStep = ComputeXStep(parameters.ImageLength, width);
    parameters.AngleStep = ComputeAngleStep(parameters.WrapAngle, height);
    parameters.AngleStepDegrees = ComputeAngleStepDegrees(parameters.WrapAngle, height);
}

}  // namespace vantorel
