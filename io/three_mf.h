#pragma once

// 3MF models: a zip archive whose 3D model part (named by _rels/.rels, else 3D/3dmodel.model)
// is XML listing each object's mesh or components and the build's items. Our own reader: the
// library tried first aborted on a damaged 3MF. Every size in the archive is bounded by the
// file's own size and the triangle limit before anything is set aside for it.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/mesh.h"

namespace vantorel {

// Reads the 3MF file's `bytes` into `mesh` (in millimetres, every build item placed by its
// transform, not yet welded). Gives the reason it cannot, in a machinist's words, or empty.
// At most `maxTriangles` triangles, refused from their count as they are read.
std::string ReadThreeMf(std::string_view bytes, std::uint64_t maxTriangles, Mesh& mesh);

// The 3D model part's XML alone, as ReadThreeMf reads it once unpacked: for the fuzzer, which
// seldom passes a zip's checksum.
std::string ReadThreeMfModelPart(std::string_view xml, std::uint64_t maxTriangles, Mesh& mesh);

// The one message for a model with more triangles than allowed, whatever its format.
std::string TooManyTriangles(std::uint64_t count, std::uint64_t most);

}  // namespace vantorel
