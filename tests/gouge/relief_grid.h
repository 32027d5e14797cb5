#pragma once

// The relief the gouge check holds a program against, as grid points: column i at
// x = LeftX + i * length / (W - 1), grid row j at angle j * wrap / H (row H, the closing row,
// repeats row 0's radii at the wrap angle), each at its radius from the rotary axis. Each
// cell (i..i+1, j..j+1) is two flat triangles split by the diagonal (i, j)-(i+1, j+1).

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantorel::gouge {

struct Vec {
    double x = 0;
    double y = 0;
    double z = 0;
};

inline Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec operator*(double s, Vec v) { return {s * v.x, s * v.y, s * v.z}; }
inline double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec Cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Beyond the picture: the uncut stock (a cylinder of the work surface's radius) or air.
enum class Border { Stock, Free };

// The job's numbers that place the picture on the cylinder.
struct Job {
    double leftX = 0;
    double length = 0;
    double wrapDegrees = 360;
    double workSurface = 0;
    Border border = Border::Stock;
};

class ReliefGrid {
  public:
    // `radius(i, j)` for picture rows j < H; row H takes row 0's.
    ReliefGrid(const Job& job, int columns, int rows,
               const std::function<double(int, int)>& radius);

    const Job& GetJob() const { return job_; }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }  // picture rows H; the grid has H + 1
    double X(int i) const { return job_.leftX + i * job_.length / (columns_ - 1); }
    double Theta(int j) const { return j * WrapRadians() / rows_; }
    double WrapRadians() const;
    double Radius(int i, int j) const {
        return radius_[static_cast<std::size_t>(i) * (rows_ + 1) + j];
    }
    Vec At(int i, int j) const;

  private:
    Job job_;
    int columns_;
    int rows_;
    std::vector<double> radius_;
};

// The relief from the cylinder facets of a binary STL written by `vantorel-cli -f stlb`: the
// cells' triangles come first, column by column, each cell's corners (i, j), (i+1, j+1),
// (i+1, j) then (i, j), (i, j+1), (i+1, j+1); the end caps follow and are not read. The
// radii are the facets' (single precision); x and the angles come from `job`, and a facet
// that disagrees with them by more than 1e-4 mm or rad is refused.
std::optional<ReliefGrid> ReadReliefStl(const std::string& path, const Job& job,
                                        std::string& problem);

}  // namespace vantorel::gouge
