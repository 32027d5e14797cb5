// Model files (STL, OBJ, PLY, OFF, 3MF) as the program reads them: never a crash, a hang
// or a huge allocation; either a reason, or a closed mesh whose every corner is a number.
// The first byte chooses the format, as a file's extension would.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "io/model_file.h"
#include "io/three_mf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // In the order of FORMATS in scripts/make-model-corpus.py, which writes the seeds.
    // "model": a 3MF's model part alone, its XML reached without passing a zip's checksum.
    static constexpr const char* kFormats[] = {"stl", "obj", "ply", "off", "3mf", "model"};
    if (size < 1) return 0;
    const std::string_view format = kFormats[data[0] % 6];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    // A small limit, so that a short file cannot claim its way to gigabytes.
    vantorel::ModelLoad load;
    if (format == "model") {
        vantorel::Mesh mesh;
        load.problem = vantorel::ReadThreeMfModelPart(bytes, 100000, mesh);
        if (load.problem.empty()) {
            // As the reader finishes every model.
            vantorel::WeldMesh(mesh);
            if (auto problem = vantorel::CheckMesh(mesh))
                load.problem = *problem;
            else
                load.mesh = std::make_unique<vantorel::Mesh>(std::move(mesh));
        }
    } else {
        load = vantorel::LoadModelBytes(bytes, format, {100000});
    }
    if (!load.mesh) {
        FUZZ_CHECK(!load.problem.empty(), "refused without a reason");
        return 0;
    }
    const vantorel::Mesh& mesh = *load.mesh;
    FUZZ_CHECK(!mesh.triangles.empty() && mesh.triangles.size() <= 100000, "%zu triangles",
               mesh.triangles.size());
    for (const auto& triangle : mesh.triangles)
        for (std::uint32_t corner : triangle)
            FUZZ_CHECK(corner < mesh.points.size(), "corner %u of %zu points", corner,
                       mesh.points.size());
    for (const vantorel::MeshPoint& p : mesh.points)
        FUZZ_CHECK(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z),
                   "a corner that is not a number");
    FUZZ_CHECK(!vantorel::CheckMesh(mesh), "a mesh that does not pass its own check");
    return 0;
}
