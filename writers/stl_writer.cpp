// The STL solid: two triangles for every grid cell of the closed grid, column by column, then
// a fan of triangles closing each end down to the axis; as text (ASCII STL) or as binary
// records, the same triangles in the same order.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/file_names.h"
#include "core/geometry.h"
#include "core/relief_mesh.h"
#include "writers/text_pieces.h"
#include "writers/ordered_chunks.h"
#include "writers/writer_job.h"

namespace vantorel {
namespace {

constexpr int kDecimals = 10;
constexpr int kDigits = 10;

// A facet block runs to about 300 bytes; only used to size the pieces.
constexpr std::uint64_t kBytesPerFacet = 320;

// A point's three coordinates as text, "x y z", for the vertex lines.
struct PointText {
    char text[3 * kMaxNumberText];
    std::size_t size = 0;

    void Set(const nodalposition& p) {
        NumberText x;
        SetFixed(x, p.x, kDecimals, kDigits);
        Set(x, p);
    }
    // The same text, with x already formatted (it depends only on the column).
    void Set(const NumberText& x, const nodalposition& p) {
        char* at = Put(text, x);
        *at++ = ' ';
        at = WriteFixed(at, p.y, kDecimals, kDigits);
        *at++ = ' ';
        at = WriteFixed(at, p.z, kDecimals, kDigits);
        size = static_cast<std::size_t>(at - text);
    }
};

// The texts of the points of one grid column, each formatted when first asked for; the
// column's x only once.
struct ColumnTexts {
    // Room for `rows` points and no column yet. The texts are not cleared: `ready` says which
    // are set.
    void Prepare(int rows) {
        const auto size = static_cast<std::size_t>(rows);
        if (texts.size() < size) texts.resize(size);
        ready.assign(size, 0);
        column = -1;
    }

    void Reset(int newColumn) {
        column = newColumn;
        xReady = false;
        std::fill(ready.begin(), ready.end(), 0);
    }

    const PointText& Text(int row, const nodalposition& point) {
        const auto r = static_cast<std::size_t>(row);
        if (!ready[r]) {
            if (!xReady) {
                SetFixed(x, point.x, kDecimals, kDigits);
                xReady = true;
            }
            texts[r].Set(x, point);
            ready[r] = 1;
        }
        return texts[r];
    }

    int column = -1;
    bool xReady = false;
    NumberText x;
    std::vector<PointText> texts;
    std::vector<unsigned char> ready;
};

// A number of this form has at most 22 characters (sign, 10 digits, point, zeros), so a
// triple has at most 68 and one fixed-size copy of 80 bytes carries it.
constexpr std::size_t kTripleCopy = 80;
static_assert(kTripleCopy <= sizeof(PointText::text));

constexpr char kVertex[] = "        vertex ";
constexpr char kFacetStart[] = "    facet normal ";
constexpr char kLoopStart[] = "\r\n      outer loop\r\n";
constexpr char kFacetEnd[] = "      endloop\r\n    endfacet\r\n";

char* PutVertex(char* at, const PointText& p) {
    at = Put(at, kVertex);
    if (p.size <= kTripleCopy) [[likely]]
        std::memcpy(at, p.text, kTripleCopy);
    else
        std::memcpy(at, p.text, p.size);
    return PutLineEnd(at + p.size);
}

// The longest normal text: three numbers of the fixed form and two blanks.
constexpr std::size_t kMostNormalBytes = 3 * kMaxNumberText + 2;
// Room for one facet block, the fixed-size copies past its end included.
constexpr std::size_t kMostBytesPerFacet =
    (sizeof kFacetStart - 1) + kMostNormalBytes + (sizeof kLoopStart - 1) +
    3 * ((sizeof kVertex - 1) + std::max(kTripleCopy, sizeof(PointText::text)) + 2) +
    (sizeof kFacetEnd - 1);

// One facet block: "facet normal" and the normal's text, then the three corners in the
// listed order.
template <typename PutNormal>
char* Facet(char* at, PutNormal putNormal, const PointText& a, const PointText& b,
            const PointText& c) {
    at = Put(at, kFacetStart);
    at = putNormal(at);
    at = Put(at, kLoopStart);
    at = PutVertex(at, a);
    at = PutVertex(at, b);
    at = PutVertex(at, c);
    return Put(at, kFacetEnd);
}

// A cell triangle's normal, computed from its corners.
auto ComputedNormal(const nodalposition& normal) {
    return [normal](char* at) {
        static_assert(kDecimals == 10 && kDigits == 10);  // the form of WriteFixed10Unit
        at = WriteFixed10Unit(at, normal.x);
        *at++ = ' ';
        at = WriteFixed10Unit(at, normal.y);
        *at++ = ' ';
        return WriteFixed10Unit(at, normal.z);
    };
}

// The caps' normals are fixed texts, and the two ends are written differently on purpose:
// readers of our files have always seen them so.
char* LeftCapNormal(char* at) { return Put(at, "-1.0 0.0 0.0"); }
char* RightCapNormal(char* at) { return Put(at, "1 0 0"); }

// The solid's triangles in file order, walked once for both encodings of the file: for each
// cell of a piece its four corners, their points and the normals of its two triangles (in
// the order of kCellTriangles); for each cap triangle its three points.
class StlModel {
public:
    explicit StlModel(const WriterJob& job) : mesh_(job.grid, job.parameters) {
        if (job.grid.Shape() != GridShape::Closed)
            throw std::logic_error("the STL model needs the closed depth grid");
    }

    const ReliefMesh& Mesh() const { return mesh_; }

    // Cells first .. last − 1 in column-major order.
    template <typename Records>
    void Cells(std::uint64_t first, std::uint64_t last, Records& records) const {
        ForEachInColumnOrder(first, last, mesh_.PictureRows(), [&](int c, int r) {
            const std::array<GridPoint, 4> corners = CellCorners(c, r);
            std::array<nodalposition, 4> points;
            for (std::size_t k = 0; k < 4; ++k) points[k] = mesh_.Point(corners[k]);
            std::array<nodalposition, 2> normals;
            for (std::size_t t = 0; t < 2; ++t) {
                const auto& corner = kCellTriangles[t];
                normals[t] = FacetNormal(points[corner[0]], points[corner[1]], points[corner[2]]);
            }
            records.Cell(c, corners, points, normals);
        });
    }

    // Cap triangles of rows first .. last − 1, the left one of each row first.
    template <typename Records>
    void Caps(std::uint64_t first, std::uint64_t last, Records& records) const {
        for (int r = static_cast<int>(first); r < static_cast<int>(last); ++r)
            for (const CapTriangle& cap : mesh_.Caps(r))
                records.Cap(cap.left, {mesh_.Point(cap.rim0), mesh_.Point(cap.rim1),
                                       mesh_.AxisPoint(cap)});
    }

    // The whole file: `begin` before the triangles, `end` after them, each piece's records
    // made by a Records(out, worker) for it.
    template <typename Records>
    void Write(ByteSink& sink, std::string_view begin, std::string_view end,
               std::uint64_t bytesPerFacet, const ProgressFn& progress) const {
        const std::uint64_t cells = mesh_.CellCount();
        const auto rows = static_cast<std::uint64_t>(mesh_.PictureRows());

        // Pieces: runs of cells in column-major order, then runs of cap rows; two facets each.
        const std::uint64_t cellsPerPiece = ItemsPerPiece(cells, 2 * bytesPerFacet);
        const std::uint64_t rowsPerPiece = ItemsPerPiece(rows, 2 * bytesPerFacet);
        const std::uint64_t cellPieces = (cells + cellsPerPiece - 1) / cellsPerPiece;
        const std::uint64_t capPieces = (rows + rowsPerPiece - 1) / rowsPerPiece;

        sink.Write(begin);
        WriteInOrderWith<typename Records::Worker>(
            sink, static_cast<std::size_t>(cellPieces + capPieces),
            [&](std::size_t piece, TextBuffer& out, typename Records::Worker& worker) {
                Records records(out, worker, mesh_.PictureRows());
                if (piece < cellPieces) {
                    const std::uint64_t first = piece * cellsPerPiece;
                    Cells(first, std::min(first + cellsPerPiece, cells), records);
                } else {
                    const std::uint64_t first = (piece - cellPieces) * rowsPerPiece;
                    Caps(first, std::min(first + rowsPerPiece, rows), records);
                }
            },
            progress);
        sink.Write(end);
    }

private:
    ReliefMesh mesh_;
};

// The text records. A grid point is a corner of up to six triangles in the cells on both
// sides of its column, so the texts of the two columns in use are kept: each point is
// formatted once per piece.
class TextRecords {
public:
    // What each worker keeps from piece to piece: the point texts of the two columns in use.
    struct Worker {
        ColumnTexts left;
        ColumnTexts right;
    };

    TextRecords(TextBuffer& out, Worker& worker, int rows) : out_(out), worker_(worker) {
        worker_.left.Prepare(rows + 1);
        worker_.right.Prepare(rows + 1);
    }

    void Cell(int c, const std::array<GridPoint, 4>& corners,
              const std::array<nodalposition, 4>& points,
              const std::array<nodalposition, 2>& normals) {
        ColumnTexts& left = worker_.left;
        ColumnTexts& right = worker_.right;
        if (left.column != c) {
            if (right.column == c) {
                std::swap(left, right);  // the right side of the last column
            } else {
                left.Reset(c);
            }
            right.Reset(c + 1);
        }
        std::array<const PointText*, 4> texts;
        for (std::size_t k = 0; k < 4; ++k) {
            ColumnTexts& side = corners[k].column == c ? left : right;
            texts[k] = &side.Text(corners[k].row, points[k]);
        }
        char* at = out_.Begin(2 * kMostBytesPerFacet);
        for (std::size_t t = 0; t < 2; ++t) {
            const auto& corner = kCellTriangles[t];
            at = Facet(at, ComputedNormal(normals[t]), *texts[corner[0]], *texts[corner[1]],
                       *texts[corner[2]]);
        }
        out_.End(at);
    }

    void Cap(bool left, const std::array<nodalposition, 3>& points) {
        PointText texts[3];
        for (std::size_t k = 0; k < 3; ++k) texts[k].Set(points[k]);
        char* at = out_.Begin(kMostBytesPerFacet);
        at = left ? Facet(at, LeftCapNormal, texts[0], texts[1], texts[2])
                  : Facet(at, RightCapNormal, texts[0], texts[1], texts[2]);
        out_.End(at);
    }

private:
    TextBuffer& out_;
    Worker& worker_;
};

// The binary records: 50 bytes a triangle, the normal and the three corners as 32-bit
// floats, then two zero bytes; little-endian whatever the machine.
constexpr std::size_t kBinaryFacetBytes = 50;

// A value the text shows as zero (below half the tenth decimal) is stored as +0, so that
// points the text gives as the same, such as the closing row's at 360 degrees (whose sine is
// a rounding error, not 0) and row 0's, are the same in the binary file too.
char* PutFloat(char* at, double value) {
    if (std::abs(value) < 5e-11) value = 0;
    const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(value));
    for (int k = 0; k < 4; ++k) *at++ = static_cast<char>(bits >> (8 * k));
    return at;
}

char* PutPoint(char* at, const nodalposition& p) {
    return PutFloat(PutFloat(PutFloat(at, p.x), p.y), p.z);
}

char* BinaryFacet(char* at, const nodalposition& normal, const nodalposition& a,
                  const nodalposition& b, const nodalposition& c) {
    at = PutPoint(PutPoint(PutPoint(PutPoint(at, normal), a), b), c);
    *at++ = 0;
    *at++ = 0;
    return at;
}

class BinaryRecords {
public:
    struct Worker {};

    BinaryRecords(TextBuffer& out, Worker&, int) : out_(out) {}

    void Cell(int, const std::array<GridPoint, 4>&, const std::array<nodalposition, 4>& points,
              const std::array<nodalposition, 2>& normals) {
        char* at = out_.Begin(2 * kBinaryFacetBytes);
        for (std::size_t t = 0; t < 2; ++t) {
            const auto& corner = kCellTriangles[t];
            at = BinaryFacet(at, normals[t], points[corner[0]], points[corner[1]],
                             points[corner[2]]);
        }
        out_.End(at);
    }

    void Cap(bool left, const std::array<nodalposition, 3>& points) {
        const nodalposition normal{left ? -1.0 : 1.0, 0, 0};
        out_.End(BinaryFacet(out_.Begin(kBinaryFacetBytes), normal, points[0], points[1],
                             points[2]));
    }

private:
    TextBuffer& out_;
};

}  // namespace

void WriteStlFile(const WriterJob& job, ByteSink& sink, const ProgressFn& progress) {
    const StlModel model(job);
    TextBuffer begin(4096);
    begin.Append("solid ");
    begin.Line(ExtractFileName(ChangeFileExt(job.outputPath, ".stl")));
    TextBuffer end(16);
    end.Line("endsolid");
    model.Write<TextRecords>(sink, begin.View(), end.View(), kBytesPerFacet, progress);
}

void WriteBinaryStlFile(const WriterJob& job, ByteSink& sink, const ProgressFn& progress) {
    const StlModel model(job);
    // An 80-byte header that does not begin with "solid" (which readers take for the text
    // form), then the number of triangles. Even the largest picture accepted stays far below
    // 2^32 triangles.
    std::string header = "Vantorel relief ";
    header += ExtractFileName(ChangeFileExt(job.outputPath, ".stl"));
    header.resize(80, '\0');
    const std::uint64_t triangles = 2 * model.Mesh().CellCount() +
                                    2 * static_cast<std::uint64_t>(model.Mesh().PictureRows());
    for (int k = 0; k < 4; ++k) header += static_cast<char>(triangles >> (8 * k));
    model.Write<BinaryRecords>(sink, header, {}, kBinaryFacetBytes, progress);
}

}  // namespace vantorel
