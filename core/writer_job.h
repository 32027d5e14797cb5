#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/depth_grid.h"
#include "core/machine.h"
#include "core/output_file.h"
#include "core/toolpath_settings.h"
#include "core/wrap_parameters.h"

namespace vantorel {

// Told after each piece of a file reaches its sink: pieces done, pieces in all.
using ProgressFn = std::function<void(std::uint64_t done, std::uint64_t total)>;

// What every writer is given: the filled grid, the job parameters with their derived steps,
// and the output path (the STL writer names its solid after it).
struct WriterJob {
    const DepthGrid& grid;
    const WrapParameters& parameters;
    std::string outputPath;
    // The NC file: a tool-compensated finishing program for this tool; none: the original.
    const ToolpathSettings* toolpath = nullptr;
    // A split job's roughing program goes here (the finishing program to the file's sink).
    ByteSink* roughingOutput = nullptr;
    // What a refusal calls the settings: the front end's own names.
    const ToolpathNames* names = &kToolpathOptions;
    // The machine the programs are written for.
    const Machine* machine = nullptr;
    const Machine& MachineFor() const {
        static const Machine kDefault;
        return machine ? *machine : kDefault;
    }
};

// A format's writer: the whole file, in order, into `out`.
using WriterFn = void (*)(const WriterJob& job, ByteSink& out, const ProgressFn& progress);

struct PlacedModel;
class MeshIndex;

// What the model's program writer is given: the model on the axis and its index, the job's
// parameters as a picture's would be (the stock's ends and radius, a full turn), the tool.
struct ModelWriterJob {
    const PlacedModel& model;
    const MeshIndex& index;
    const WrapParameters& parameters;
    const ToolpathSettings& toolpath;
    ByteSink* roughingOutput = nullptr;
    const ToolpathNames* names = &kToolpathOptions;
    const Machine* machine = nullptr;
    const Machine& MachineFor() const {
        static const Machine kDefault;
        return machine ? *machine : kDefault;
    }
};
using ModelWriterFn = void (*)(const ModelWriterJob& job, ByteSink& out,
                               const ProgressFn& progress);

}  // namespace vantorel
