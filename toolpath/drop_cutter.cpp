#include "toolpath/drop_cutter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "core/wrap_parameters.h"

namespace vantorel {
namespace {

constexpr double kTwoPi = 2 * kPi;
constexpr double kFarAway = std::numeric_limits<double>::infinity();

int FloorDiv(double value, double step) { return static_cast<int>(std::floor(value / step)); }

constexpr std::int64_t kLeastCheckSteps = 8;

// Heights asked at one angle before its columns' cells are sorted, and the most cells (of
// all columns) a thread keeps sorted: 10 MB.
constexpr std::uint32_t kAskedBeforeSorting = 8;
constexpr std::size_t kMostSortedCells = std::size_t{1} << 18;
// A model's triangles kept at one angle, of all columns, a thread: 9 MB.
constexpr std::size_t kMostKeptTriangles = std::size_t{1} << 17;

struct SortedCell {
    double reach;  // the highest the tip can touch it from straight beside it along X
    double top;    // the cell's highest point along the tool's axis
    double rest;   // the highest point of this cell and those after it
    double dv2;    // its nearest distance aside, squared
    int row;
};

// How far below the height found a triangle's plane must touch before the triangle is passed
// over: far more than the rounding of the exact tests, far less than any tolerance.
constexpr double kPlaneMargin = 1e-9;

// A model's triangle kept at one angle, as SortedCell.
// Its bounds are held as floats rounded outwards (a tool's row keeps tens of thousands of
// them on each thread): they only decide what is tested exactly, a hair more at most.
struct SortedTriangle {
    double plane, perX;  // its plane's contact with the tool at X 0, and its rise per mm of X
    float reach;
    float top;
    float rest;
    float dv2;
    float xLow, xHigh;  // its extent along X
    // The tool's X from facetLow to facetHigh (a hair wider): where a ball's contact with the
    // facet's plane can lie inside the triangle; outside it the facet has no contact of its own.
    float facetLow, facetHigh;
    std::uint32_t triangle;
    int band;
};

float Up(double value) {
    const float f = static_cast<float>(value);
    return f < value ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

float Down(double value) {
    const float f = static_cast<float>(value);
    return f > value ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

// A model's column keeps only the bands near A: those a tip at this share of the column's
// highest radius could still reach. A height found lower than that walks the rest too.
constexpr double kKeptHeightShare = 0.5;

// How far below a cell's reach a height must lie before the cell is passed over unlooked at:
// far more than the rounding of either, far less than any tolerance.
constexpr double kReachMargin = 1e-9;

// For a ball, the tool positions along X at which its contact with the plane through the
// triangle (p: X, v, h at the angle) lies inside the triangle: the ball touches a plane where
// the plane's normal through its centre meets it, at a fixed offset from the tool's axis, and
// that point sweeps along X as the tool does. Widened a hair, so that no position where the
// exact test finds the point inside is left out; empty (low > high) where none is.
void FacetSpan(const Cutter& cut, const LocalPoint* p, double* low, double* high) {
    *low = -kFarAway, *high = kFarAway;
    if (cut.shape != ToolShape::Ball) return;
    const double au = p[1].u - p[0].u, av = p[1].v - p[0].v, ah = p[1].h - p[0].h;
    const double bu = p[2].u - p[0].u, bv = p[2].v - p[0].v, bh = p[2].h - p[0].h;
    const double nu = av * bh - ah * bv, nv = ah * bu - au * bh, nh = au * bv - av * bu;
    const double length = std::sqrt(nu * nu + nv * nv + nh * nh);
    if (!(length > 0) || !(std::abs(nh) > 1e-13 * length)) return;
    const double k = (nh > 0 ? -1 : 1) * cut.ballRadius / length;
    const double fu = nu * k, fv = nv * k;
    double lo = kFarAway, hi = -kFarAway;
    for (int i = 0; i < 3; ++i) {
        const LocalPoint& e0 = p[i];
        const LocalPoint& e1 = p[(i + 1) % 3];
        const double vLo = std::min(e0.v, e1.v), vHi = std::max(e0.v, e1.v);
        const double slack = 1e-9 * (std::abs(vLo) + std::abs(vHi) + std::abs(fv));
        if (fv < vLo - slack || fv > vHi + slack) continue;
        double x;
        if (vHi - vLo > 0) {
            const double t = std::clamp((fv - e0.v) / (e1.v - e0.v), 0.0, 1.0);
            x = e0.u + t * (e1.u - e0.u);
        } else {
            lo = std::min({lo, e0.u, e1.u}), hi = std::max({hi, e0.u, e1.u});
            continue;
        }
        lo = std::min(lo, x), hi = std::max(hi, x);
    }
    if (lo > hi) {
        *low = kFarAway, *high = -kFarAway;
        return;
    }
    const double slack = 1e-9 * (std::abs(lo) + std::abs(hi) + std::abs(fu) + cut.ballRadius);
    *low = lo - fu - slack, *high = hi - fu + slack;
}

int Modulo(int value, int period) {
    const int m = value % period;
    return m < 0 ? m + period : m;
}

}  // namespace

DropCutter::DropCutter(const ReliefSurface& surface, const Tool& tool)
    : surface_(surface), cutter_(tool), meshCutter_(tool), window_(kPi), chordCos_(0) {
    meshCutter_.radius *= 1 + 1e-12;
    meshCutter_.radius2 = meshCutter_.radius * meshCutter_.radius;
    const double halfStep = surface.AngleStep() / 2;
    chordCos_ = halfStep < kPi / 2 ? std::cos(halfStep) : 0;
    // Over the picture the tip is never lower than the nearest point straight below it; a
    // point that far round, and still within the tool's radius sideways, is lower still.
    const double lowest = surface.MinRadius() * chordCos_;
    if (lowest > 0) window_ = std::atan(cutter_.radius / lowest);
}

double DropCutter::StockHeight(double x, double a) const {
    const ReliefSurface& s = surface_;
    const double ws = s.WorkSurface();
    double best = kNoContact;
    // Beyond either end of the picture the stock is whole all round: its nearest line is
    // straight below the tool.
    const double before = std::max(0.0, x - s.LeftX());
    const double after = std::max(0.0, s.RightX() - x);
    for (double du : {before, after})
        if (du <= cutter_.radius) best = std::max(best, ws - cutter_.Profile(du));
    if (s.FullTurn()) return best;
    // Outside the wrap sector: the nearest angle of the sector [wrap, 2 pi] to A, then the
    // nearest X over the picture; the clearance falls away from both.
    a = std::fmod(a, kTwoPi);
    if (a < 0) a += kTwoPi;
    double phi = 0;
    if (a < s.WrapAngle()) phi = std::min(s.WrapAngle() - a, a);
    if (phi >= kPi / 2) return best;
    const double du = std::max({0.0, s.LeftX() - x, x - s.RightX()});
    const double dv = ws * std::sin(phi);
    const double d2 = du * du + dv * dv;
    if (d2 <= cutter_.radius2)
        best = std::max(best, ws * std::cos(phi) - cutter_.Profile(std::sqrt(d2)));
    return best;
}

double DropCutter::SideFaces(double x, double a, double z) const {
    const ReliefSurface& s = surface_;
    const Cutter& cut = cutter_;
    const int lastCellColumn = s.Columns() - 2;
    const int cLo = std::max(0, FloorDiv(x - cut.radius - s.LeftX(), s.XStep()));
    const int cHi = std::min(lastCellColumn, FloorDiv(x + cut.radius - s.LeftX(), s.XStep()));
    if (cLo > cHi) return z;
    // A quad of a face from the axis up to `top0` at X `x0` and `top1` at `x1`, its ends'
    // radial edges tested where asked (inside the face they are no edges at all).
    auto quad = [&](double sine, double cosine, double x0, double top0, double x1, double top1,
                    bool edge0, bool edge1) {
        const LocalPoint a0{x0 - x, 0, 0}, a1{x1 - x, 0, 0};
        const LocalPoint t0{x0 - x, top0 * sine, top0 * cosine};
        const LocalPoint t1{x1 - x, top1 * sine, top1 * cosine};
        // The quad reaches the tool's axis (v = 0) at the rotary axis: only its X span and
        // its top bound the reach.
        const double du = std::max({0.0, a0.u, -a1.u});
        if (du * du > cut.ReachWithin2(std::max(t0.h, t1.h) - z)) return;
        z = std::max({z, FacetContact(cut, a0, a1, t1), FacetContact(cut, a0, t1, t0),
                      EdgeContact(cut, t0, t1)});
        if (edge0) z = std::max(z, EdgeContact(cut, a0, t0));
        if (edge1) z = std::max(z, EdgeContact(cut, a1, t1));
    };
    for (const double edge : {0.0, s.WrapAngle()}) {
        const double phi = std::remainder(edge - a, kTwoPi);
        if (std::abs(phi) >= kPi / 2) continue;  // the face lies below the axis' level
        const double sine = std::sin(phi), cosine = std::cos(phi);
        if (s.StockBorder()) {
            // The stock's face is a rectangle up to the work surface (below the relief it lies
            // inside the relief's solid, which changes no contact); only its part within the
            // tool's reach is looked at.
            const double x0 = std::max(s.LeftX(), x - cut.radius);
            const double x1 = std::min(s.RightX(), x + cut.radius);
            quad(sine, cosine, x0, s.WorkSurface(), x1, s.WorkSurface(), true, true);
            continue;
        }
        const int row = edge == 0 ? 0 : s.PictureRows();
        for (int c = cLo; c <= cHi; ++c)
            quad(sine, cosine, s.X(c), s.Radius(c, row), s.X(c + 1), s.Radius(c + 1, row), true,
                 c == lastCellColumn);
    }
    return z;
}

double DropCutter::Height(double x, double a, double floor, bool* byStock) const {
    const ReliefSurface& s = surface_;
    // A model's tool never goes below the rotary axis: where nothing lies within its reach it
    // goes down to it (the model has nothing there).
    if (s.Model()) floor = std::max(floor, 0.0);
    double z = floor;
    if (s.StockBorder()) z = std::max(z, StockHeight(x, a));
    if (!s.FullTurn()) z = SideFaces(x, a, z);
    // The stock's contacts come first: the relief must rise above them to count.
    const double stock = s.StockBorder() && z > floor ? z : kNoContact;
    z = s.Model() ? TriangleContacts(x, a, z) : CellContacts(x, a, z);
    if (byStock) *byStock = stock > kNoContact && z <= stock;
    return z;
}

double DropCutter::CellContacts(double x, double a, double z) const {
    const ReliefSurface& s = surface_;
    const Cutter& cut = cutter_;
    const double r = cut.radius;
    const int lastCellColumn = s.Columns() - 2;
    const double dx = s.XStep();
    const int cLo = std::max(0, FloorDiv(x - r - s.LeftX(), dx));
    const int cHi = std::min(lastCellColumn, FloorDiv(x + r - s.LeftX(), dx));
    if (cLo > cHi) return z;

    const int rows = s.PictureRows();
    const double step = s.AngleStep();
    // A as the angle nearest the picture's sector, in the rows' own turn.
    a = std::fmod(a, kTwoPi);
    if (a < 0) a += kTwoPi;
    if (!s.FullTurn() && a > (s.WrapAngle() + kTwoPi) / 2) a -= kTwoPi;
    int rLo = FloorDiv(a - window_, step);
    int rHi = FloorDiv(a + window_, step);
    if (s.FullTurn()) {
        if (rHi - rLo + 1 > rows) {
            rLo = FloorDiv(a, step) - rows / 2;
            rHi = rLo + rows - 1;
        }
    } else {
        rLo = std::max(rLo, 0);
        rHi = std::min(rHi, rows - 1);
        if (rLo > rHi) return z;
    }

    // cos and sin of each vertex row's angle from A, for the rows in the window, and the
    // window's row blocks with the bounds of their angles from A, nearest A first (the
    // height found there prunes the rest). They depend on A alone: a pass at fixed A works
    // them out once.
    struct Band {
        int first, last, block;
        double cosine, sine;  // of the angle nearest A
    };
    thread_local std::vector<double> turnCos, turnSin;
    thread_local std::vector<Band> bands;
    thread_local std::uint64_t turnSurface = 0;
    thread_local double turnA = 0;
    // Never wraps, so a column kept at an angle long gone is never taken for this one's.
    thread_local std::uint64_t turnGeneration = 0;
    thread_local std::uint32_t turnAsked = 0;
    if (turnSurface != s.Serial() || turnA != a) [[unlikely]] {
        turnSurface = s.Serial();
        turnA = a;
        const std::size_t span = static_cast<std::size_t>(rHi - rLo + 2);
        if (turnCos.size() < span) turnCos.resize(span), turnSin.resize(span);
        const double ca = std::cos(a), sa = std::sin(a);
        for (int k = rLo; k <= rHi + 1; ++k) {
            const int g = s.FullTurn() ? Modulo(k, rows) : k;
            const std::size_t at = static_cast<std::size_t>(k - rLo);
            turnCos[at] = s.RowCos(g) * ca + s.RowSin(g) * sa;
            turnSin[at] = s.RowSin(g) * ca - s.RowCos(g) * sa;
        }
        bands.clear();
        for (int k = rLo; k <= rHi;) {
            const int g = s.FullTurn() ? Modulo(k, rows) : k;
            const int block = g / ReliefSurface::kBlockRows;
            const int blockEnd = std::min((block + 1) * ReliefSurface::kBlockRows, rows);
            const int last = std::min(rHi, k + (blockEnd - g) - 1);
            const double phi = std::clamp(0.0, k * step - a, (last + 1) * step - a);
            if (std::abs(phi) < kPi / 2)
                bands.push_back({k, last, block, std::cos(phi), std::abs(std::sin(phi))});
            k = last + 1;
        }
        std::sort(bands.begin(), bands.end(),
                  [](const Band& p, const Band& q) { return p.cosine > q.cosine; });
        ++turnGeneration;
        turnAsked = 0;
    }
    // A pass at fixed A asks thousands of heights: then each column's cells of the window,
    // turned once, are kept sorted (sortCells), and a column's walk ends where the cells left
    // can no longer reach the body. The first few heights at an angle (a link across passes,
    // a ring's every height) walk the blocks instead. The cells kept are those of the blocks
    // in the window and each passes the same test as there, so the contacts are the same.
    const std::size_t windowCells = static_cast<std::size_t>(rHi - rLo + 1);
    const std::size_t cellColumns = static_cast<std::size_t>(lastCellColumn + 1);
    const bool sorted =
        ++turnAsked > kAskedBeforeSorting && windowCells * cellColumns <= kMostSortedCells;
    thread_local std::vector<SortedCell> columnCells;
    thread_local std::vector<std::uint32_t> columnCount;
    thread_local std::vector<std::uint64_t> columnBuilt;
    if (sorted && columnBuilt.size() != cellColumns) [[unlikely]] {
        columnBuilt.assign(cellColumns, 0);
        columnCount.assign(cellColumns, 0);
    }
    if (sorted && columnCells.size() < windowCells * cellColumns) [[unlikely]]
        columnCells.resize(windowCells * cellColumns);

    // The cell that gave the height of this thread's last position.
    thread_local int hintColumn = -1, hintRow = 0;
    auto cell = [&](int c, int j, double u0, double u1, double du2) {
        const int gj = s.FullTurn() ? Modulo(j, rows) : j;
        const std::size_t t0 = static_cast<std::size_t>(j - rLo);
        const double c0 = turnCos[t0], s0 = turnSin[t0];
        const double c1 = turnCos[t0 + 1], s1 = turnSin[t0 + 1];
        const double r00 = s.Radius(c, gj), r10 = s.Radius(c + 1, gj);
        const double r01 = s.Radius(c, gj + 1), r11 = s.Radius(c + 1, gj + 1);
        const LocalPoint p0{u0, r00 * s0, r00 * c0};
        const LocalPoint p1{u1, r10 * s0, r10 * c0};
        const LocalPoint p2{u1, r11 * s1, r11 * c1};
        const LocalPoint p3{u0, r01 * s1, r01 * c1};
        const double hTop = std::max({p0.h, p1.h, p2.h, p3.h});
        const double vLo = std::min({p0.v, p1.v, p2.v, p3.v});
        const double vHi = std::max({p0.v, p1.v, p2.v, p3.v});
        const double dv = std::max({0.0, vLo, -vHi});
        if (du2 + dv * dv > cut.ReachWithin2(hTop - z)) return;
        // The same bound for each triangle and edge of the cell before its exact test.
        auto within = [&](double top, double uLo, double uHi, double lo, double hi) {
            const double du = std::max({0.0, uLo, -uHi});
            const double dv = std::max({0.0, lo, -hi});
            return du * du + dv * dv <= cut.ReachWithin2(top - z);
        };
        auto keep = [&](double contact) {
            if (contact > z) z = contact, hintColumn = c, hintRow = gj;
        };
        if (within(std::max({p0.h, p1.h, p2.h}), u0, u1, std::min({p0.v, p1.v, p2.v}),
                   std::max({p0.v, p1.v, p2.v})))
            keep(FacetContact(cut, p0, p2, p1));
        if (within(std::max({p0.h, p2.h, p3.h}), u0, u1, std::min({p0.v, p2.v, p3.v}),
                   std::max({p0.v, p2.v, p3.v})))
            keep(FacetContact(cut, p0, p3, p2));
        auto edge = [&](const LocalPoint& p, const LocalPoint& q) {
            if (within(std::max(p.h, q.h), std::min(p.u, q.u), std::max(p.u, q.u),
                       std::min(p.v, q.v), std::max(p.v, q.v)))
                keep(EdgeContact(cut, p, q));
        };
        edge(p0, p1);
        edge(p0, p3);
        edge(p0, p2);
        if (c == lastCellColumn) edge(p1, p2);
        if (!s.FullTurn() && gj == rows - 1) edge(p3, p2);
    };
    // Column c's cells of the window's blocks, each with its highest point and its distance
    // aside from the tool's axis as the cell's own test works them out, by the highest tip
    // that can touch them first: no point of a cell lies higher or nearer the tool's axis.
    auto sortCells = [&](int c, SortedCell* into) {
        std::uint32_t count = 0;
        for (const Band& band : bands)
            for (int j = band.first; j <= band.last; ++j) {
                const int gj = s.FullTurn() ? Modulo(j, rows) : j;
                const std::size_t t0 = static_cast<std::size_t>(j - rLo);
                const double r00 = s.Radius(c, gj), r10 = s.Radius(c + 1, gj);
                const double r01 = s.Radius(c, gj + 1), r11 = s.Radius(c + 1, gj + 1);
                const double v0 = r00 * turnSin[t0], v1 = r10 * turnSin[t0];
                const double v2 = r11 * turnSin[t0 + 1], v3 = r01 * turnSin[t0 + 1];
                const double top = std::max({r00 * turnCos[t0], r10 * turnCos[t0],
                                             r11 * turnCos[t0 + 1], r01 * turnCos[t0 + 1]});
                const double dv =
                    std::max({0.0, std::min({v0, v1, v2, v3}), -std::max({v0, v1, v2, v3})});
                // Out of the body's reach aside at any height (with room for the reach's
                // rounding).
                if (dv * dv > cut.radius2 * (1 + 1e-9)) continue;
                into[count++] = {top - cut.Profile(dv), top, top, dv * dv, j};
            }
        std::sort(into, into + count,
                  [](const SortedCell& p, const SortedCell& q) { return p.reach > q.reach; });
        for (std::uint32_t k = count; k-- > 1;)
            into[k - 1].rest = std::max(into[k - 1].rest, into[k].rest);
        return count;
    };
    auto cellColumn = [&](int c) {
        const double u0 = s.X(c) - x;
        const double u1 = s.X(c + 1) - x;
        const double du = std::max({0.0, u0, -u1});
        const double du2 = du * du;
        if (du2 > cut.radius2) return;
        if (sorted) {
            const std::size_t column = static_cast<std::size_t>(c);
            SortedCell* kept = &columnCells[column * windowCells];
            if (columnBuilt[column] != turnGeneration) [[unlikely]] {
                columnBuilt[column] = turnGeneration;
                columnCount[column] = sortCells(c, kept);
            }
            // Beside the column the tool's body reaches no lower than its profile there.
            const double aside = du2 > 0 ? cut.Profile(du) : 0;
            // As for a model's triangles (TriangleContacts).
            const double reachAside = cut.shape == ToolShape::Ball ? aside : 0;
            for (const SortedCell* e = kept; e != kept + columnCount[column]; ++e) {
                const double lowest = z - kReachMargin;
                if (e->reach - reachAside < lowest || e->rest - aside < lowest) break;
                if (du2 + e->dv2 <= cut.ReachWithin2(e->top - z)) cell(c, e->row, u0, u1, du2);
            }
            return;
        }
        for (const Band& band : bands) {
            const double hMost = s.BlockMaxRadius(c, band.block) * band.cosine;
            const double vLeast =
                std::max(0.0, s.BlockMinRadius(c, band.block) * chordCos_) * band.sine;
            if (du2 + vLeast * vLeast > cut.ReachWithin2(hMost - z)) continue;
            for (int j = band.first; j <= band.last; ++j) cell(c, j, u0, u1, du2);
        }
    };
    // The cell that touched last time first (the positions of a pass come in order, so
    // it is usually the one that touches again), then the cell straight below the tool,
    // then the nearest columns.
    auto first = [&](int c, int j) {
        const double u0 = s.X(c) - x, u1 = s.X(c + 1) - x;
        const double du = std::max({0.0, u0, -u1});
        if (c >= cLo && c <= cHi && j >= rLo && j <= rHi) cell(c, j, u0, u1, du * du);
    };
    if (hintColumn >= 0 && hintRow < rows) {
        int j = hintRow;
        if (s.FullTurn()) j = rLo + Modulo(hintRow - rLo, rows);
        first(hintColumn, j);
    }
    const int centre = std::clamp(FloorDiv(x - s.LeftX(), dx), cLo, cHi);
    first(centre, std::clamp(FloorDiv(a, step), rLo, rHi));
    cellColumn(centre);
    for (int k = 1; centre - k >= cLo || centre + k <= cHi; ++k) {
        if (centre - k >= cLo) cellColumn(centre - k);
        if (centre + k <= cHi) cellColumn(centre + k);
    }
    return z;
}

double DropCutter::TriangleContacts(double x, double a, double z) const {
    const MeshIndex& index = *surface_.Model();
    const Mesh& mesh = index.Model();
    const Cutter& cut = meshCutter_;
    const double r = cut.radius;
    const RadiusBins& bins = index.Bins();
    const bool paired = index.EdgesPaired();
    const bool ball = cut.shape == ToolShape::Ball;
    const int cLo = index.ColumnOf(x - r), cHi = index.ColumnOf(x + r);
    const double width = index.ColumnWidth(), step = index.BandAngle();
    // A column kept at an angle holds only the triangles listed first in it, so that each is
    // walked once, from a column that may lie left of the tool's reach by the widest triangle.
    // Where triangles run wider than two columns that would walk too many columns: each column
    // keeps every triangle listed in it.
    const bool homeOnly = index.WidestAlongX() <= 2 * width;
    a = std::fmod(a, kTwoPi);
    if (a < 0) a += kTwoPi;
    const double ca = std::cos(a), sa = std::sin(a);

    // A triangle reaching into several bins is tested once a height: each thread marks the
    // triangles it has tested with the number of the height it is working out, a count that
    // wraps at 16 bits (then the marks are cleared).
    thread_local std::vector<std::uint16_t> tested;
    thread_local std::uint16_t asked = 0;
    thread_local std::uint64_t testedSurface = 0;
    if (testedSurface != surface_.Serial() || ++asked == 0) [[unlikely]] {
        tested.assign(mesh.triangles.size(), 0);
        testedSurface = surface_.Serial();
        asked = 1;
    }
    // The bands' angles nearest A, by their offset from A's own band, worked out as the walk
    // reaches them and kept while A stays (a pass at fixed A asks thousands of heights).
    struct Turn {
        double cosine, sine;  // of the band's angle nearest A; cosine <= 0: beyond a quarter turn
    };
    thread_local std::vector<Turn> turns;  // offsets 0, +1, -1, +2, -2, ...
    thread_local std::uint64_t turnSurface = 0;
    thread_local double turnA = -1;
    const int home = index.BandOf(a);
    // Heights asked at this angle, and the columns' kept triangles (SortedTriangle) of it.
    thread_local std::uint32_t angleAsked = 0;
    thread_local std::uint64_t keptGeneration = 0;
    thread_local std::vector<SortedTriangle> kept;
    struct KeptColumn {
        std::uint64_t generation = 0;
        std::size_t first = 0, count = 0;
        double below = 0;            // the height below which the bands left out may matter
        double xLow = 0, xHigh = 0;  // the kept triangles' extent along X
        bool whole = false;          // false: too many to keep, walk its bins
    };
    thread_local std::vector<KeptColumn> keptColumns;
    // A column's triangles met in its bands, by number and then the order met in.
    thread_local std::vector<std::pair<std::uint32_t, int>> met;
    if (turnSurface != surface_.Serial() || turnA != a) [[unlikely]] {
        if (turnSurface != surface_.Serial()) {
            keptColumns.assign(static_cast<std::size_t>(index.Columns()), KeptColumn{});
        }
        turnSurface = surface_.Serial();
        turnA = a;
        turns.clear();
        angleAsked = 0;
        ++keptGeneration;
        kept.clear();
    }
    const bool sorted = ++angleAsked > kAskedBeforeSorting;
    auto turnAt = [&](int offset) -> const Turn& {
        const std::size_t slot = offset > 0 ? static_cast<std::size_t>(2 * offset - 1)
                                            : static_cast<std::size_t>(-2 * offset);
        while (turns.size() <= slot) {
            const int k = static_cast<int>(turns.size());
            const int o = k % 2 == 1 ? (k + 1) / 2 : -k / 2;
            const double from = (home + o) * step - a, to = from + step;
            const double phi = std::clamp(0.0, from, to);
            turns.push_back({std::abs(phi) < kPi / 2 ? std::cos(phi) : 0, std::abs(std::sin(phi))});
        }
        return turns[slot];
    };
    // The bin that gave this thread's last height.
    thread_local int hintColumn = -1, hintBand = 0;

    auto triangle = [&](std::uint32_t t, int c, int b, bool facet = true) {
        const auto& corners = mesh.triangles[t];
        LocalPoint p[3];
        for (int k = 0; k < 3; ++k) {
            const MeshPoint& q = mesh.points[corners[static_cast<std::size_t>(k)]];
            p[k] = {q.x - x, q.z * ca - q.y * sa, q.y * ca + q.z * sa};
        }
        const double hTop = std::max({p[0].h, p[1].h, p[2].h});
        const double du = std::max(
            {0.0, std::min({p[0].u, p[1].u, p[2].u}), -std::max({p[0].u, p[1].u, p[2].u})});
        const double dv = std::max(
            {0.0, std::min({p[0].v, p[1].v, p[2].v}), -std::max({p[0].v, p[1].v, p[2].v})});
        if (du * du + dv * dv > cut.ReachWithin2(hTop - z)) return;
        auto keep = [&](double contact) {
            if (contact > z) z = contact, hintColumn = c, hintBand = b;
        };
        if (facet) keep(FacetContact(cut, p[0], p[1], p[2]));
        // Each edge by its own bound first: most edges of a triangle that may touch lie
        // too low or too far aside to. On an oriented surface an edge is tested from one
        // of its two triangles only: any bin that holds a point of it holds both.
        for (int k = 0; k < 3; ++k) {
            if (paired && corners[static_cast<std::size_t>(k)] > corners[(k + 1) % 3]) continue;
            const LocalPoint& e0 = p[k];
            const LocalPoint& e1 = p[(k + 1) % 3];
            const double eu = std::max({0.0, std::min(e0.u, e1.u), -std::max(e0.u, e1.u)});
            const double ev = std::max({0.0, std::min(e0.v, e1.v), -std::max(e0.v, e1.v)});
            if (eu * eu + ev * ev <= cut.ReachWithin2(std::max(e0.h, e1.h) - z) &&
                !(ball && BallClearOfSegment(cut.radius2, z + cut.radius, e0, e1)))
                keep(EdgeContact(cut, e0, e1));
        }
    };
    auto bin = [&](int c, int band, const Turn& turn, double du2) {
        const int b = Modulo(band, bins.bands);
        const double hMost = bins.Most(c, b) * turn.cosine;
        const double vLeast = std::max(0.0, bins.Least(c, b)) * turn.sine;
        if (du2 + vLeast * vLeast > cut.ReachWithin2(hMost - z)) return;
        for (std::uint32_t t : index.Triangles(c, b)) {
            if (tested[t] == asked) continue;
            tested[t] = asked;
            triangle(t, c, b);
        }
    };
    // Whether band offset o lies so far round that a point in it within the tool's reach
    // sideways (|v| <= R) is lower than `height` (for a point at angle phi from A,
    // h = |v| / tan(phi)).
    auto beyond = [&](const Turn& turn, double height) {
        return turn.cosine <= 0 || (height > 0 && turn.sine * height >= r * turn.cosine);
    };
    // The bands from A's outwards, both ways, each way until one lies beyond `height()`;
    // `visit(band, turn)` returns false to stop. False when stopped.
    auto bandsOutward = [&](auto&& height, auto&& visit) {
        const int most = bins.bands / 2 + 1;
        bool up = true, down = true;
        for (int o = 0; o <= most && (up || down); ++o)
            for (const int side : {1, -1}) {
                bool& open = side > 0 ? up : down;
                if (!open || (o == 0 && side < 0)) continue;
                const Turn& turn = turnAt(side * o);
                if (beyond(turn, height())) {
                    open = false;
                    continue;
                }
                if (!visit(home + side * o, turn)) return false;
            }
        return true;
    };
    // Column c's triangles of the bands a tip at `below` could reach, turned once at this
    // angle, by the highest tip that can touch them from straight beside them first.
    auto keepColumn = [&](int c, KeptColumn& column) {
        column.generation = keptGeneration;
        column.first = kept.size();
        column.whole = false;
        const double most = bins.Most(c, Modulo(home, bins.bands));
        column.below = kKeptHeightShare * most;
        if (!(column.below > 0)) return;
        column.xLow = kFarAway, column.xHigh = -kFarAway;
        met.clear();
        bandsOutward([&] { return column.below; },
                     [&](int band, const Turn&) {
                         const int b = Modulo(band, bins.bands);
                         for (std::uint32_t t : index.Triangles(c, b)) met.push_back({t, b});
                         return true;
                     });
        // A triangle reaching into several of the bands is kept once, with the first it was
        // met in.
        std::stable_sort(met.begin(), met.end(),
                         [](const auto& p, const auto& q) { return p.first < q.first; });
        met.erase(std::unique(met.begin(), met.end(),
                              [](const auto& p, const auto& q) { return p.first == q.first; }),
                  met.end());
        if (kept.size() + met.size() > kMostKeptTriangles) return;
        for (const auto& [t, b] : met) {
            const MeshPoint* q[3];
            double xLo = kFarAway, xHi = -kFarAway;
            for (int k = 0; k < 3; ++k) {
                q[k] = &mesh.points[mesh.triangles[t][k]];
                xLo = std::min(xLo, q[k]->x), xHi = std::max(xHi, q[k]->x);
            }
            if (homeOnly && index.HomeColumn(xLo, xHi) != c) continue;
            double top = -kFarAway, vLo = kFarAway, vHi = -kFarAway;
            LocalPoint p[3];
            for (int k = 0; k < 3; ++k) {
                p[k] = {q[k]->x, q[k]->z * ca - q[k]->y * sa, q[k]->y * ca + q[k]->z * sa};
                top = std::max(top, p[k].h);
                vLo = std::min(vLo, p[k].v), vHi = std::max(vHi, p[k].v);
            }
            const double dv = std::max({0.0, vLo, -vHi});
            if (dv * dv > cut.radius2 * (1 + 1e-9)) continue;
            double perX = 0;
            const double plane = PlaneContact(cut, p[0], p[1], p[2], &perX);
            double facetLow = 0, facetHigh = 0;
            FacetSpan(cut, p, &facetLow, &facetHigh);
            kept.push_back({plane, perX, Up(top - cut.Profile(dv)), Up(top), Up(top), Down(dv * dv),
                            Down(xLo), Up(xHi), Down(facetLow), Up(facetHigh), t, b});
            column.xLow = std::min(column.xLow, xLo);
            column.xHigh = std::max(column.xHigh, xHi);
        }
        SortedTriangle* from = kept.data() + column.first;
        SortedTriangle* to = kept.data() + kept.size();
        std::sort(from, to, [](const SortedTriangle& p, const SortedTriangle& q) {
            return p.reach > q.reach;
        });
        for (SortedTriangle* e = to; e - from > 1; --e)
            e[-2].rest = std::max(e[-2].rest, e[-1].rest);
        column.count = kept.size() - column.first;
        column.whole = true;
    };
    // The columns walked by their kept triangles, whose bands left out are walked after all
    // if the height found stays below what they were kept for.
    thread_local std::vector<int> keptWalked;
    keptWalked.clear();
    auto keptColumn = [&](int c) {
        KeptColumn& column = keptColumns[static_cast<std::size_t>(c)];
        if (column.generation != keptGeneration) [[unlikely]]
            keepColumn(c, column);
        if (!column.whole) return false;
        keptWalked.push_back(c);
        const double du = std::max({0.0, column.xLow - x, x - column.xHigh});
        if (du * du > cut.radius2) return true;
        // Beside the kept triangles the tool's body reaches no lower than its profile there.
        const double aside = du > 0 ? cut.Profile(du) : 0;
        // A ball's profile, as a function of the squared distance, is convex and starts at 0,
        // so it reaches at least as far below at (du, dv) as at du and at dv together: each
        // triangle lies at least `aside` below its reach.
        const double reachAside = ball ? aside : 0;
        const SortedTriangle* first = kept.data() + column.first;
        for (const SortedTriangle* e = first; e != first + column.count; ++e) {
            const double lowest = z - kReachMargin;
            if (e->reach - reachAside < lowest || e->rest - aside < lowest) break;
            const double eu = std::max({0.0, e->xLow - x, x - e->xHigh});
            if (eu * eu + e->dv2 > cut.ReachWithin2(e->top - z)) continue;
            if (e->plane + e->perX * x < z - kPlaneMargin) continue;
            if (tested[e->triangle] == asked) continue;
            tested[e->triangle] = asked;
            triangle(e->triangle, c, e->band, x >= e->facetLow && x <= e->facetHigh);
        }
        return true;
    };
    // Each column's bands outwards from A's, until a band lies beyond the height found. A
    // column left of the tool's reach (`home`) is walked for the triangles it lists that reach
    // into it, each by its own bound.
    auto binsOf = [&](int c, bool homeColumn) {
        const double u0 = index.X0() + c * width - x, u1 = u0 + width;
        const double du = homeColumn ? 0.0 : std::max({0.0, u0, -u1});
        const double du2 = du * du;
        if (du2 > cut.radius2) return;
        bandsOutward([&] { return z; },
                     [&](int band, const Turn& turn) {
                         bin(c, band, turn, du2);
                         return true;
                     });
    };
    auto column = [&](int c, bool homeColumn) {
        if (sorted) {
            const double u0 = index.X0() + c * width - x;
            const double du = std::max({0.0, u0, -(u0 + width)});
            if (!homeColumn && du * du > cut.radius2) return;
            if (keptColumn(c)) return;
        }
        binsOf(c, homeColumn);
    };
    if (hintColumn >= cLo && hintColumn <= cHi && hintBand < bins.bands) {
        const int offset = Modulo(hintBand - home + bins.bands / 2, bins.bands) - bins.bands / 2;
        const double u0 = index.X0() + hintColumn * width - x;
        const double du = std::max({0.0, u0, -(u0 + width)});
        if (std::abs(offset) <= bins.bands / 2) bin(hintColumn, hintBand, turnAt(offset), du * du);
    }
    const int centre = index.ColumnOf(x);
    column(centre, false);
    for (int k = 1; centre - k >= cLo || centre + k <= cHi; ++k) {
        if (centre - k >= cLo) column(centre - k, false);
        if (centre + k <= cHi) column(centre + k, false);
    }
    if (sorted && homeOnly) {
        const double reach = r + index.WidestAlongX();
        const int from = index.ColumnOf(x - reach - 1e-9 * (1 + std::abs(x) + reach));
        for (int c = cLo - 1; c >= from; --c) column(c, true);
    }
    for (const int c : keptWalked)
        if (z < keptColumns[static_cast<std::size_t>(c)].below) binsOf(c, c < cLo);
    return z;
}

std::int64_t CheckSteps(const Cutter& cutter, double dx, double dz, double turn, double radius,
                        double error) {
    const double curvature = cutter.ballRadius > 0 ? cutter.ballRadius : cutter.radius;
    const double step = std::sqrt(8 * curvature * error);
    const double arc = radius * turn;
    const double length = std::sqrt(dx * dx + dz * dz + arc * arc);
    double steps = std::ceil(length / step);
    // A flat end rests on the highest point under it: where a point comes in under its rim or
    // leaves it, the height jumps and then stays while the move rises or falls, so a step
    // may rise or fall by no more than the error.
    if (cutter.shape == ToolShape::Flat) steps = std::max(steps, std::ceil(std::abs(dz) / error));
    // A contact at the body's rim or side can change faster than any curvature says (a flat
    // end's rim leaving an edge, a ball's side on a steep wall): every move is looked at in
    // eighths at least.
    return std::max<std::int64_t>(kLeastCheckSteps,
                                  static_cast<std::int64_t>(std::min(steps, 1e12)));
}

}  // namespace vantorel
