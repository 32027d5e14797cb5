#pragma once

// Reading 3D models: binary and ASCII STL, OBJ, PLY (ASCII and binary), OFF and 3MF, with our
// own readers: exact limits, plain messages, a file of millions of triangles read in pieces.
// (assimp, tried first for PLY and 3MF, crashed on a binary PLY cut short and aborted on a
// damaged 3MF under the fuzzer.) Never throws; a file that cannot be carved is refused with
// the reason.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/mesh.h"

namespace vantorel {

struct ModelLimits {
    // More triangles than this are refused before they are read: what this machine's memory
    // holds with the index and the toolpath beside them.
    std::uint64_t maxTriangles = 0;  // 0: from the machine's memory (DefaultMaxTriangles)
};

// A quarter of the machine's memory at about 160 bytes a triangle (the model, its index and
// the reading's own work), at least a million.
std::uint64_t DefaultMaxTriangles();

struct ModelLoad {
    std::unique_ptr<Mesh> mesh;  // null when the file could not be used
    std::string problem;         // why not, in words a user understands
    std::string format;          // "binary STL", "ASCII STL", "OBJ", "PLY", "OFF", "3MF"
    std::size_t dropped = 0;     // triangles without an area (two corners at one place)
};

// Reads the model file at `path`: only a regular file, the format by its extension, an STL's
// kind by its content. The mesh is welded (WeldMesh) and checked (CheckMesh).
ModelLoad LoadModelFile(const std::string& path, const ModelLimits& limits = {});

// The same for the bytes of a file held in memory, the format by `extension` (e.g. "stl").
ModelLoad LoadModelBytes(std::string_view bytes, std::string_view extension,
                         const ModelLimits& limits = {});

}  // namespace vantorel
