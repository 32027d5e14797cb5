#pragma once

// What a compensated job's operations came to, for the front ends to report: each
// operation's name, tool and figures as its program's header gives them.

#include <string>
#include <vector>

namespace vantorel {

struct OperationSummary {
    std::string name;  // "roughing", "finishing", "rest finishing 1"
    std::string tool;  // "3 mm ball nose"
    int toolNumber = 0;
    double minutes = 0;
    double contactLength = 0;  // mm
    double linkLength = 0;     // mm
    double skippedShare = 0;   // of the pattern's passes
};

using JobSummary = std::vector<OperationSummary>;

}  // namespace vantorel
