#pragma once

// The spatial index of a model on the rotary axis: bins over X and the full turn, each
// listing the triangles whose extent in X and angle reaches into it, with the highest and
// lowest radius of those triangles. The drop-cutter prunes whole bins by these bounds, and a
// ray from the axis meets only the triangles of its own bin.

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "core/mesh.h"

namespace vantorel {

// Bins over X and angle with the highest and lowest radius of what lies in each: what the
// drop-cutter prunes by, for a picture's cells (a column of cells by a block of rows) and a
// model's triangles alike.
struct RadiusBins {
    int columns = 0;
    int bands = 0;
    std::vector<double> most;   // by column, then band; -inf where a bin is empty
    std::vector<double> least;  // +inf where a bin is empty

    void Resize(int columnCount, int bandCount);
    std::size_t Bin(int column, int band) const {
        return static_cast<std::size_t>(column) * static_cast<std::size_t>(bands) +
               static_cast<std::size_t>(band);
    }
    double Most(int column, int band) const { return most[Bin(column, band)]; }
    double Least(int column, int band) const { return least[Bin(column, band)]; }
};

class MeshIndex {
  public:
    // `mesh` in the machine's frame (X the rotary axis); it must outlive the index. About
    // `trianglesPerBin` triangles a bin, the bins about square at the largest radius; 0:
    // the default.
    explicit MeshIndex(const Mesh& mesh, double trianglesPerBin = 0);

    const Mesh& Model() const { return mesh_; }
    int Columns() const { return columns_; }
    int Bands() const { return bands_; }
    double X0() const { return x0_; }
    double ColumnWidth() const { return width_; }
    double BandAngle() const { return bandAngle_; }  // radians
    // The bin of X `x` (clamped to the columns) and of angle `theta` (radians, any turn).
    int ColumnOf(double x) const;
    int BandOf(double theta) const;
    // The first column a triangle reaching from xLow to xHigh is listed in.
    int HomeColumn(double xLow, double xHigh) const {
        return ColumnOf(xLow - 1e-9 * (1 + std::abs(xLow) + std::abs(xHigh)));
    }
    // The widest any triangle reaches along X.
    double WidestAlongX() const { return widestAlongX_; }

    std::span<const std::uint32_t> Triangles(int column, int band) const {
        const std::size_t bin = Bin(column, band);
        return {entries_.data() + start_[bin], entries_.data() + start_[bin + 1]};
    }
    double BinMax(int column, int band) const { return bins_.Most(column, band); }
    double BinMin(int column, int band) const { return bins_.Least(column, band); }
    const RadiusBins& Bins() const { return bins_; }
    // Over the whole model.
    double MaxRadius() const { return maxRadius_; }
    double MinRadius() const { return minRadius_; }
    double LeftX() const { return xLow_; }
    double RightX() const { return xHigh_; }
    // A typical triangle's size: the side of a square of the mean area.
    double TriangleSize() const { return triangleSize_; }
    // Whether every edge runs one way in one of its two triangles and the other way in the
    // other (the surface is oriented throughout): then each edge can be left to the triangle
    // that lists it from its lower point number to its higher.
    bool EdgesPaired() const { return edgesPaired_; }

    std::size_t Bytes() const;

  private:
    std::size_t Bin(int column, int band) const { return bins_.Bin(column, band); }

    const Mesh& mesh_;
    int columns_ = 1, bands_ = 1;
    double x0_ = 0, width_ = 1, bandAngle_ = 0;
    double xLow_ = 0, xHigh_ = 0;
    double maxRadius_ = 0, minRadius_ = 0, triangleSize_ = 0, widestAlongX_ = 0;
    bool edgesPaired_ = false;
    std::vector<std::uint64_t> start_;  // bin b's triangles: entries_[start_[b] .. start_[b+1])
    std::vector<std::uint32_t> entries_;
    RadiusBins bins_;
};

// A triangle's reach round the axis and from it, as the index bounds it.
struct TriangleSpan {
    double xLow, xHigh;
    double rLow, rHigh;   // nearest and farthest from the axis
    bool fullTurn;        // its shadow on the plane across X holds the axis: every angle
    double aFrom, aTurn;  // else the angles aFrom .. aFrom + aTurn (radians, aTurn < pi)
};
TriangleSpan SpanOf(const MeshPoint& p, const MeshPoint& q, const MeshPoint& s);

}  // namespace vantorel
