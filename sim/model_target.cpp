#include "sim/model_target.h"

#include <algorithm>

#include "core/model_envelope.h"

namespace vantorel {

ModelTarget::ModelTarget(const MeshIndex& index, const WrapParameters& parameters, Border border)
    : index_(index),
      left_(parameters.LeftX),
      right_(parameters.LeftX + parameters.ImageLength),
      workSurface_(parameters.WorkSurface),
      border_(border) {}

ReliefPoint ModelTarget::At(double x, double theta) const {
    ReliefPoint point;
    if (x < left_ || x > right_) {
        point.radius = border_ == Border::Stock ? workSurface_ : 0;
        return point;
    }
    point.inPicture = true;
    point.radius = std::min(CastRay(index_, x, theta).radius, workSurface_);
    return point;
}

}  // namespace vantorel
