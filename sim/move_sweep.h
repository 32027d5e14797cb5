#pragma once

// The lowest radius a tool's body reaches on a ray of the stock over a whole straight move,
// instead of at poses walked along it: a V-bit walked finely enough for its point takes
// millions of poses per job, a sweep a few evaluations per cell.
//
// Seen from the tool, a move translates the body (X and the tip's distance Z, both linear in
// t over [0, 1]) while the ray turns about the rotary axis (its angle psi from the tool's
// axis is linear in t). E(t), where the ray enters the body at time t, is in closed form.
// The sweep's value for a ray is E at the time it finds best: a radius the body really
// reaches, so a sweep never cuts what the continuous move leaves. How far above the lowest
// it may stay, with e the error asked for:
//
// - The cutting profile. Continued past the shank's radius (a cone goes on as a cone) it is
//   a convex body reaching upwards without end, and its entry E_P(t) is the supremum over
//   its supporting planes of N(t) / D(t), N affine in t and D = C cos(psi(t) - psi_n). At
//   fixed A every term is affine in t: E_P is convex and its least is found exactly (to
//   1e-7 mm). While A turns by W radians and the body moves by V = |dZ| + cot(alpha) |dX|
//   (alpha the profile's half-angle: no normal of it leans more than 90 - alpha degrees from
//   the tool's axis), a term's second derivative is at least -M with
//   M = (1 + 2 T²) W max(0, V - z W), z the tip's least distance from the axis (no term that
//   is the entry is less) and T = cot(alpha - reach), reach the largest angle from the
//   tool's axis of a ray that can meet the body inside the stock. E_P + M/2 (t - tc)² is
//   then convex on a sub-move of length h, and its least lies within M h² / 8 of E_P's; the
//   move is cut into sub-moves for which that is at most e (one when A stays, or when the
//   body moves no faster than the ray sweeps across it: V <= z W). Each sub-move is searched
//   both ways, E_P as it is (exact where it is convex, which is nearly always) and made
//   convex (within the bound always), and the lower kept.
// - The shank. Above its rim (where the profile meets it) the body is the shank, a
//   flat-bottomed cylinder of radius R; a flat end mill is that alone. The ray passes inside
//   it at the rim's height while H(t) = u² + (Z tan psi)² - R² <= 0 (u the ray's X offset, Z
//   the rim's distance from the axis). Those stretches of time are found exactly (to 1e-12
//   in t), the bound H'' >= -(4 tan(reach) sec²(reach) |dZ| Z W - 2 dX²) deciding which
//   spans may hold a crossing; over each, the rim's distance along the ray, Z / cos psi, made
//   convex by its own bound (2 |dZ| W sec(reach) tan(reach) - Z W²), is within e of its least.
//   Where the profile's lowest entry lies above the rim, the ray meets the body lowest at the
//   rim's edge, which is one of those stretches' values.
//
// So each ray is lowered to within e of the lowest the continuous move reaches (exactly at
// fixed A, and in practice within 1e-7 mm while A turns too), never below it. A ball keeps
// the walk: its stamp is cheap and its step of sqrt(8 r e) long. So is a move whose tip
// comes so near the axis that the bounds do not hold (the tip at or past the axis, or a ray
// turned within 0.02 rad of the cone's half-angle from the tool's axis).

#include <cstdint>

#include "core/tool.h"
#include "sim/dexel_stock.h"

namespace vantorel {

class MoveSweep {
  public:
    // The move from `from` (t = 0) to `to` (t = 1) over stock of radius `stockRadius`, its
    // least radii found to within `error` mm.
    MoveSweep(const Tool& tool, const ToolPose& from, const ToolPose& to, double stockRadius,
              double error);

    // False: the move is to be walked (a ball, the tip too near the axis, or nothing of the
    // body ever inside the stock).
    bool Sweeps() const { return sweeps_; }
    // How many sub-moves the bounds above ask for.
    std::int64_t Parts() const { return parts_; }

    const ToolPose& From() const { return from_; }
    const ToolPose& To() const { return to_; }
    // No ray further round than this (radians) from the tool's axis meets the body inside
    // the stock at any pose of the move, nor any cell further in X than Wide() from the tip.
    double Reach() const { return reach_; }
    double Wide() const { return wide_; }
    // A row of cells as the move sees it: the times its ray is within reach of the tool's
    // axis and how near the axis it comes then.
    struct Row {
        double angle;     // radians, unwrapped near the move's angles
        double t0, t1;    // the times, within [0, 1]
        double psiLeast;  // the least angle between the ray and the tool's axis over them
        double across;    // the least the ray passes beside the tool's axis, above the tip
    };
    // The row at `angle`, and the X over which its cells may be reached; false when none is.
    bool RowAt(double angle, Row& row, double& xLow, double& xHigh) const;

    // The lowest radius the body reaches over the move on the row's ray at `x`, when it is
    // below `limit`; else a negative value.
    double Lowest(const Row& row, double x, double limit) const;
    // The same for the ray at `x`, model angle `angle` (radians, unwrapped near the move's
    // angles).
    double Lowest(double x, double angle, double limit) const;

  private:
    double LowestOnProfile(double x, double angle, double ta, double tb, double limit) const;
    double LowestOnRim(double x, double angle, double ta, double tb, double limit) const;
    double EntryAt(double x, double angle, double t, double limit) const;

    ToolProfile body_;
    ToolPose from_, to_;
    double dx_, dz_, da_;  // the move's rates over t in [0, 1]
    double stockRadius_;
    double zLeast_;
    double rimHeight_;  // above the tip, where the cutting profile meets the shank
    double reach_ = 0, wide_ = 0;
    double bendProfile_ = 0, bendRim_ = 0, bendInside_ = 0;  // the bounds M above
    bool sweeps_ = false;
    bool profile_ = false;  // the profile is not the rim's own plane (not a flat end)
    bool rimInStock_ = false;
    std::int64_t parts_ = 1;
};

}  // namespace vantorel
