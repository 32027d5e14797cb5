#pragma once

#include <string>

namespace vantorel {

// A compensated program's header states its estimated machining time (a whole job's also that
// of each operation): says it on stderr too.
void PrintMachiningTime(const std::string& program);

}  // namespace vantorel
