#pragma once

#include "core/writer_job.h"

namespace vantorel {

void WriteNcFile(const WriterJob& job, ByteSink& out, const ProgressFn& progress = {});
void WriteStlFile(const WriterJob& job, ByteSink& out, const ProgressFn& progress = {});
void WriteBinaryStlFile(const WriterJob& job, ByteSink& out, const ProgressFn& progress = {});
void WriteObjFile(const WriterJob& job, ByteSink& out, const ProgressFn& progress = {});
void WriteDxfFile(const WriterJob& job, ByteSink& out, const ProgressFn& progress = {});
void WriteToolpathFile(const WriterJob& job, ByteSink& out, const ProgressFn& progress = {});
// A model's finishing program (with its roughing first, when asked), as for a picture.
void WriteModelToolpathFile(const ModelWriterJob& job, ByteSink& out,
                            const ProgressFn& progress = {});

}  // namespace vantorel
