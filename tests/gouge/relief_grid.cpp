#include "tests/gouge/relief_grid.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vantorel::gouge {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kHeader = 80;
constexpr std::size_t kFacet = 50;

Vec FacetCorner(const std::string& bytes, std::size_t facet, int corner) {
    float v[3];
    std::memcpy(v, bytes.data() + kHeader + 4 + facet * kFacet + 12 + corner * 12, sizeof v);
    return {v[0], v[1], v[2]};
}

}  // namespace

ReliefGrid::ReliefGrid(const Job& job, int columns, int rows,
                       const std::function<double(int, int)>& radius)
    : job_(job), columns_(columns), rows_(rows) {
    radius_.resize(static_cast<std::size_t>(columns) * (rows + 1));
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j <= rows; ++j)
            radius_[static_cast<std::size_t>(i) * (rows + 1) + j] = radius(i, j == rows ? 0 : j);
}

double ReliefGrid::WrapRadians() const { return job_.wrapDegrees * kPi / 180; }

Vec ReliefGrid::At(int i, int j) const {
    const double r = Radius(i, j);
    const double theta = Theta(j);
    return {X(i), r * std::cos(theta), r * std::sin(theta)};
}

std::optional<ReliefGrid> ReadReliefStl(const std::string& path, const Job& job,
                                        std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        problem = "cannot read " + path;
        return std::nullopt;
    }
    std::uint32_t facets = 0;
    if (bytes.size() >= kHeader + 4) std::memcpy(&facets, bytes.data() + kHeader, 4);
    if (bytes.size() < kHeader + 4 || bytes.size() != kHeader + 4 + std::size_t{facets} * kFacet ||
        facets < 4) {
        problem = path + " is not a binary STL";
        return std::nullopt;
    }
    // Column 0's cells come first, all at the left edge's x: their count is H.
    const float left = static_cast<float>(FacetCorner(bytes, 0, 0).x);
    std::size_t rows = 0;
    while (2 * rows < facets && static_cast<float>(FacetCorner(bytes, 2 * rows, 0).x) == left)
        ++rows;
    const std::size_t columns = rows ? facets / (2 * rows) : 0;
    if (rows == 0 || columns < 2 || 2 * columns * rows != facets) {
        problem = path + " does not hold a relief's cells followed by its two end caps";
        return std::nullopt;
    }
    const int w = static_cast<int>(columns);
    const int h = static_cast<int>(rows);
    std::vector<double> radii(columns * (rows + 1), -1);
    const ReliefGrid placed(job, w, h, [](int, int) { return 1.0; });
    const std::size_t cells = (columns - 1) * rows;
    // Corners of each facet of cell (i, j), in file order, as (di, dj).
    const int corners[2][3][2] = {{{0, 0}, {1, 1}, {1, 0}}, {{0, 0}, {0, 1}, {1, 1}}};
    for (std::size_t cell = 0; cell < cells; ++cell) {
        const int i = static_cast<int>(cell / rows);
        const int j = static_cast<int>(cell % rows);
        for (int t = 0; t < 2; ++t)
            for (int k = 0; k < 3; ++k) {
                const int ci = i + corners[t][k][0];
                const int cj = j + corners[t][k][1];
                const Vec p = FacetCorner(bytes, 2 * cell + t, k);
                const double r = std::hypot(p.y, p.z);
                const double turn = placed.Theta(cj);
                double off = std::abs(std::remainder(std::atan2(p.z, p.y) - turn, 2 * kPi));
                if (r < 1e-3) off = 0;  // the angle of a point on the axis means nothing
                if (std::abs(p.x - placed.X(ci)) > 1e-4 || off > 1e-4) {
                    problem = path + ": facet " + std::to_string(2 * cell + t) +
                              " does not lie where --left-x, --length and --wrap-angle put "
                              "grid point (" +
                              std::to_string(ci) + ", " + std::to_string(cj) + ")";
                    return std::nullopt;
                }
                radii[static_cast<std::size_t>(ci) * (rows + 1) + cj] = r;
            }
    }
    return ReliefGrid(job, w, h, [&](int i, int j) {
        return radii[static_cast<std::size_t>(i) * (rows + 1) + j];
    });
}

}  // namespace vantorel::gouge
