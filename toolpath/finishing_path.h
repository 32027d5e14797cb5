#pragma once

// The finishing passes over the relief: the pattern's guide lines in (X, A), tool positions
// placed along them so that every straight move between two (X, Z and A interpolated
// linearly, as the controller moves) stays above the drop-cutter height within the
// one-sided tolerance, and straight stretches merged into single moves.

#include <cstddef>
#include <functional>
#include <vector>

#include "core/machine.h"
#include "core/toolpath_settings.h"
#include "core/wrap_parameters.h"
#include "toolpath/drop_cutter.h"

namespace vantorel {

// A tool position as the program writes it: X and A on the 4-decimal grid the text has, Z
// rounded up to it, so the written move is the one that was checked.
struct PathPoint {
    double x;
    double z;
    double a;  // degrees, not wrapped: a spiral turns on past 360
};

// The text's grid: the nearest value on it, and the least value on it not below. `perUnit`
// steps a unit: 4 decimals of a mm or a degree, or for X and Z in an inch program
// (ToolpathSettings::linearGrid) 6 decimals of an inch, so that the written move is exactly
// the one that was checked.
double OnTextGrid(double value, double perUnit = 1e4);
double UpToTextGrid(double value, double perUnit = 1e4);

// One straight line of the pattern in (X, A degrees).
struct Guide {
    double x0, a0, x1, a1;
};

class FinishingPath {
  public:
    FinishingPath(const ReliefSurface& surface, const ToolpathSettings& settings);

    std::size_t Passes() const { return passes_.size(); }
    // Minutes the passes take at `feedrate` at the least, from their guides alone (the tool
    // never turns A nearer the axis than the relief's lowest point): known before any pass
    // is worked out.
    double LeastMinutes(double feedrate) const;
    // The tool positions of pass k. Pass 0 starts with the position the tool plunges to;
    // every later pass starts with the move from where the one before ended (a step of the
    // pattern, checked like any other move) and leaves out that starting position.
    std::vector<PathPoint> Pass(std::size_t k) const;
    // Where pass k's guides run, in order.
    const std::vector<Guide>& Guides(std::size_t k) const { return passes_[k]; }

    const DropCutter& dropCutter() const { return dropCutter_; }

  private:
    void Follow(const Guide& guide, std::vector<PathPoint>& out) const;
    // The fractions of a guide where it crosses the relief's grid lines and the cells'
    // diagonals, added to `breaks` in no order.
    void AddEdgeCrossings(const Guide& guide, std::vector<double>& breaks) const;
    // Walks the moves from out[first] on as the controller moves, in the steps the simulation
    // checks (CheckSteps), and splits each move where a pose would cut in by more than the
    // tolerance: the refinement's samples cannot see two contacts taking over from each other
    // between them.
    void Check(std::vector<PathPoint>& out, std::size_t first) const;
    void CheckMove(const PathPoint& from, const PathPoint& to, int depth, bool fineStart,
                   bool fineEnd, std::vector<PathPoint>& into) const;

    const ReliefSurface& surface_;
    const ToolpathSettings& settings_;
    DropCutter dropCutter_;
    std::vector<std::vector<Guide>> passes_;
};

// Every pass, on up to `threads` threads (0: the machine's cores). `progress` is told
// (done, total) on the calling thread.
std::vector<std::vector<PathPoint>> ComputePasses(
    const FinishingPath& path, unsigned threads = 0,
    const std::function<void(std::size_t, std::size_t)>& progress = {});

// Minutes the controller takes, by the feed mode's rule (G94: by the machine's feed rule,
// e.g. LinuxCNC times a move naming X or Z by its X/Z distance, a pure A move by its
// degrees; G93: by the length the contact point travels at the feed rate), rapids at
// `rapidRate` and A's at the machine's rotary rapid rate, from the clearance plane over the
// start and back to X0 on the turn nearest where A ended, the plunge at half feed.
struct MachiningTime {
    double feedMinutes = 0;
    double rapidMinutes = 0;
    double Total() const { return feedMinutes + rapidMinutes; }
};
MachiningTime EstimateTime(const std::vector<std::vector<PathPoint>>& passes,
                           const ToolpathSettings& settings, const WrapParameters& parameters,
                           const Machine& machine = {});

// Minutes of one move by the feed mode's rule at `feed`, and of one rapid: each axis at its
// own rapid rate, the slowest setting the time.
double FeedMinutes(const PathPoint& from, const PathPoint& to, double feed, FeedMode mode,
                   const Machine& machine = {});
double RapidMinutes(const PathPoint& from, const PathPoint& to, double rapidRate,
                    const Machine& machine = {});
// Where a program ends: X0 at the clearance plane, A on the turn nearest `from`.
PathPoint Home(const PathPoint& from, double clearance);

// The length the tool's contact point travels over the work in the move from `from` to
// `to`: X, Z and the arc A turns at the larger tip radius of the two ends.
double ContactLength(const PathPoint& from, const PathPoint& to);

}  // namespace vantorel
