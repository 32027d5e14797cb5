#include "sim/model_target.h"

#include <algorithm>

#include "core/model_envelope.h"

namespace vantorel {

ModelTarget::ModelTarget(const MeshIndex& index, const WrapParameters& parameters, Border border,
                         double partLeft, double partRight)
    : index_(index),
      left_(parameters.LeftX),
      right_(parameters.LeftX + parameters.ImageLength),
      workSurface_(parameters.WorkSurface),
      partLeft_(partLeft),
      partRight_(partRight),
      border_(border) {}

ReliefPoint ModelTarget::At(double x, double theta) const {
    ReliefPoint point;
    if (x < left_ || x > right_) {
        point.radius = border_ == Border::Stock ? workSurface_ : 0;
        point.surface = point.radius;
        return point;
    }
    const RayHit hit = CastRay(index_, x, theta);
    // A ray that misses the model (past its outline) has nothing to finish.
    point.inPicture = hit.hit && x >= partLeft_ && x <= partRight_;
    point.radius = std::min(hit.radius, workSurface_);
    // Material left is measured from the envelope itself.
    point.surface = point.radius;
    return point;
}

}  // namespace vantorel
