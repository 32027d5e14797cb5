#pragma once

#include "core/output_format.h"

namespace vantorel {

// The conversion runs, each with its writer.
const OutputFormat& DxfFormat();
const OutputFormat& StlFormat();
const OutputFormat& ObjFormat();
const OutputFormat& NcFormat();
// The same triangles as the STL, as binary records: about a fifth of the bytes.
const OutputFormat& BinaryStlFormat();
const OutputFormat& FormatOf(FormatKind kind);

}  // namespace vantorel
