#pragma once

// The moves of a G-code program, read as a controller would for the subset the project's
// programs use: G0/G1, G90/G91, G93/G94, G20/G21, G17, X Z A words (F, S, N ignored), G10 L20
// P0 (the active origin moved under the tool), comments in parentheses or after ';', '%'
// lines, M0 M1 M3 M4 M5 M8 M9, T words and M6, and the end at M2 or M30. A is an axis that
// does not wrap: the tool turns through every degree between two A words. Anything else (a Y
// word, an arc, an unknown code) is refused with its line: the check would otherwise be about
// another program than the controller's. Positions are the machine's: X, Z and A as written,
// plus where G10 put the origin.

#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "tests/gouge/probe.h"

namespace vantorel::gouge {

struct Move {
    Pose from;
    Pose to;
    bool rapid = false;
    int line = 0;  // 1-based
    int tool = 0;  // index into the reader's tool numbers
};

struct ProgramMoves {
    std::vector<Move> moves;
    // Moves made before the program had set X, Z and A all three: where they start is the
    // machine's business, so they are not checked.
    int notChecked = 0;
};

// `toolNumbers[k]` is the T number of tool k; tool 0 is in the spindle at the start. An M6
// picks the tool with the last T number; when only tool 0 is given, changes are passed over.
std::optional<ProgramMoves> ReadProgram(std::istream& in, const std::vector<int>& toolNumbers,
                                        std::string& problem);

}  // namespace vantorel::gouge
