#pragma once

// What a program should leave of a model: its outer envelope along each ray from the axis
// (a ray through the model's index, CastRay), at most the stock's radius; beyond the stock's
// ends the uncut stock (stock border) or air (free border). Under the envelope an undercut
// is left as it is: no cell there counts as material left below the envelope.

#include <cmath>

#include "core/mesh_index.h"
#include "core/toolpath_settings.h"
#include "core/wrap_parameters.h"
#include "sim/relief_target.h"

namespace vantorel {

class ModelTarget final : public SimulationTarget {
  public:
    // The stock from `parameters.LeftX` over `parameters.ImageLength` at the work surface.
    // Material left is counted between `partLeft` and `partRight` only.
    ModelTarget(const MeshIndex& index, const WrapParameters& parameters, Border border,
                double partLeft = -HUGE_VAL, double partRight = HUGE_VAL);

    ReliefPoint At(double x, double theta) const override;

  private:
    const MeshIndex& index_;
    double left_, right_, workSurface_, partLeft_, partRight_;
    Border border_;
};

}  // namespace vantorel
