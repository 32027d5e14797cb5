#pragma once

// The surface a finishing toolpath must not cut into, behind one index of bins by X and
// angle with their highest and lowest radius (RadiusBins): either a picture's relief exactly
// as the STL shows it (the two triangles of every cell of the closed grid, diagonal c0-c2, the
// wrap row included; a bin is a column of cells by a block of rows), or a model's own
// triangles (a bin holds those that reach into it, MeshIndex). With the stock border, the
// uncut cylinder at the work-surface radius beyond the picture's columns (a model's stock
// ends) and outside a wrap sector of less than a full turn.

#include <cstdint>
#include <vector>

#include "core/depth_grid.h"
#include "core/mesh_index.h"
#include "core/toolpath_settings.h"
#include "core/wrap_parameters.h"

namespace vantorel {

class ReliefSurface {
  public:
    // Rows of cells per block of the pruning index.
    static constexpr int kBlockRows = 8;

    // Works from either grid shape: the wrap row is row 0 again. The grid is copied.
    ReliefSurface(const DepthGrid& grid, const WrapParameters& parameters, Border border);
    // A model's triangles behind their index (which must outlive the surface), a full turn;
    // the stock from `leftX` to `rightX` at radius `workSurface`. Its pitch (XStep, and
    // AngleStep at the work surface) is the model's typical triangle's size.
    ReliefSurface(const MeshIndex& index, double leftX, double rightX, double workSurface,
                  Border border);

    // The model behind the surface; none for a picture's relief.
    const MeshIndex* Model() const { return model_; }
    const RadiusBins& Bins() const { return model_ ? model_->Bins() : bins_; }

    int Columns() const { return columns_; }   // grid points along X (a picture's)
    int PictureRows() const { return rows_; }  // picture rows; row `rows_` is row 0 again
    bool FullTurn() const { return fullTurn_; }
    bool StockBorder() const { return stockBorder_; }
    double WorkSurface() const { return workSurface_; }
    double AngleStep() const { return angleStep_; }  // radians per row
    double WrapAngle() const { return wrapAngle_; }  // radians
    double XStep() const { return xStep_; }
    double LeftX() const { return leftX_; }
    double RightX() const { return rightX_; }
    double MinRadius() const { return minRadius_; }
    // Different for every surface made in the process: what a cache of one is keyed by.
    std::uint64_t Serial() const { return serial_; }
    double MaxRadius() const { return maxRadius_; }

    double X(int column) const { return leftX_ + column * xStep_; }
    // Radius of grid point (column, row), row 0 .. PictureRows().
    double Radius(int column, int row) const {
        return radius_[static_cast<std::size_t>(column) * stride_ + static_cast<std::size_t>(row)];
    }
    double RowCos(int row) const { return rowCos_[static_cast<std::size_t>(row)]; }
    double RowSin(int row) const { return rowSin_[static_cast<std::size_t>(row)]; }

    // Largest and smallest vertex radius of the cells of column `column` (cells between
    // columns column and column + 1) in rows block × kBlockRows .. + kBlockRows.
    double BlockMaxRadius(int column, int block) const { return bins_.Most(column, block); }
    double BlockMinRadius(int column, int block) const { return bins_.Least(column, block); }

  private:
    const MeshIndex* model_ = nullptr;
    std::uint64_t serial_;
    int columns_;
    int rows_;
    std::size_t stride_;
    std::size_t blocks_;
    bool fullTurn_;
    bool stockBorder_;
    double workSurface_;
    double angleStep_;
    double wrapAngle_;
    double xStep_;
    double leftX_;
    double rightX_;
    double minRadius_;
    double maxRadius_;
    std::vector<double> radius_;  // by column, rows 0 .. rows_ (the wrap row included)
    std::vector<double> rowCos_;
    std::vector<double> rowSin_;
    RadiusBins bins_;  // a picture's
};

}  // namespace vantorel
