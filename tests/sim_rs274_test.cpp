// The simulator's reading of a program agrees with LinuxCNC's interpreter (rs274, its
// canonical output) move for move: kind, end point in millimetres and degrees, and the
// order. On our own programs and on hand-made ones in the forms other CAM writes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "sim/gcode_reader.h"
#include "tests/cli_run.h"

namespace vantorel {
namespace {

using testing::RunCli;
using testing::ShellQuote;
using testing::TempFolder;

struct CanonMove {
    bool rapid;
    MachinePosition to;
};

bool HaveRs274() { return std::system("command -v rs274 >/dev/null 2>&1") == 0; }

// The straight moves rs274 makes of the program, in millimetres (its canonical output is in
// the program's units of the moment).
std::vector<CanonMove> InterpreterMoves(const TempFolder& folder, const std::string& program,
                                        bool wrapped = false) {
    testing::WriteFile(folder / "tool.tbl", "T1 P1 D3.000 Z+0.000\n");
    testing::WriteFile(folder / "machine.ini",
                       std::string("[RS274NGC]\nPARAMETER_FILE = params.var\n"
                                   "[TRAJ]\nCOORDINATES = XYZA\n[AXIS_A]\nTYPE = ANGULAR\n") +
                           (wrapped ? "WRAPPED_ROTARY = 1\n" : ""));
    testing::WriteFile(folder / "params.var", "");
    const std::string command = "cd " + ShellQuote(folder.Path()) + " && HOME=" +
                                ShellQuote(folder.Path()) +
                                " rs274 -g -t tool.tbl -v params.var -i machine.ini " +
                                ShellQuote(program) + " canon.txt >rs274.err 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << testing::ReadFile(folder / "rs274.err");
    std::vector<CanonMove> moves;
    double scale = 1;
    // Its moves are in the program's coordinates; the rotary's offsets (G10 L20, G92) make
    // them the machine's, which is where the work turns to.
    double workA = 0, g92A = 0;
    std::istringstream canon(testing::ReadFile(folder / "canon.txt"));
    for (std::string line; std::getline(canon, line);) {
        double offset[6];
        if (const auto at = line.find("SET_G5X_OFFSET(");
            at != std::string::npos &&
            std::sscanf(line.c_str() + at, "SET_G5X_OFFSET(%*d, %lf, %lf, %lf, %lf", &offset[0],
                        &offset[1], &offset[2], &offset[3]) == 4)
            workA = offset[3];
        if (const auto at = line.find("SET_G92_OFFSET(");
            at != std::string::npos &&
            std::sscanf(line.c_str() + at, "SET_G92_OFFSET(%lf, %lf, %lf, %lf", &offset[0],
                        &offset[1], &offset[2], &offset[3]) == 4)
            g92A = offset[3];
        if (line.find("USE_LENGTH_UNITS(CANON_UNITS_INCHES)") != std::string::npos) scale = 25.4;
        if (line.find("USE_LENGTH_UNITS(CANON_UNITS_MM)") != std::string::npos) scale = 1;
        const bool rapid = line.find("STRAIGHT_TRAVERSE(") != std::string::npos;
        if (!rapid && line.find("STRAIGHT_FEED(") == std::string::npos) continue;
        CanonMove move{rapid, {}};
        const char* numbers = line.c_str() + line.find('(') + 1;
        EXPECT_EQ(std::sscanf(numbers, "%lf, %lf, %lf, %lf", &move.to.x, &move.to.y, &move.to.z,
                              &move.to.a),
                  4)
            << line;
        move.to.x *= scale, move.to.y *= scale, move.to.z *= scale;
        move.to.a += workA + g92A;
        moves.push_back(move);
    }
    return moves;
}

// Compares the two readings; the interpreter prints 4 decimals of its units.
void ExpectSameMoves(const TempFolder& folder, const std::string& program,
                     const Machine& machine = {}) {
    const std::vector<CanonMove> expected =
        InterpreterMoves(folder, program, machine.Profile().wrap == RotaryWrap::Modulo);
    std::istringstream text(testing::ReadFile(folder / program));
    GcodeReader reader(text, 2000, machine);
    StraightMove move;
    std::size_t n = 0;
    while (reader.Next(move)) {
        if (n == expected.size()) {
            ADD_FAILURE() << program << ": a move rs274 does not make, line " << move.line;
            return;
        }
        const CanonMove& theirs = expected[n++];
        const double slack = 0.00006 * 25.4;
        const bool same = move.rapid == theirs.rapid && std::abs(move.to.x - theirs.to.x) < slack &&
                          std::abs(move.to.y - theirs.to.y) < slack &&
                          std::abs(move.to.z - theirs.to.z) < slack &&
                          std::abs(move.to.a - theirs.to.a) < 0.00006;
        if (!same) {
            ADD_FAILURE() << program << " line " << move.line << ": we read "
                          << (move.rapid ? "G0 " : "G1 ") << move.to.x << ' ' << move.to.y << ' '
                          << move.to.z << ' ' << move.to.a << ", rs274 "
                          << (theirs.rapid ? "G0 " : "G1 ") << theirs.to.x << ' ' << theirs.to.y
                          << ' ' << theirs.to.z << ' ' << theirs.to.a;
            return;
        }
    }
    EXPECT_FALSE(reader.Problem()) << program << ": " << reader.Problem()->message;
    EXPECT_EQ(n, expected.size()) << program;
    EXPECT_GT(n, 0u) << program;
}

TEST(ReadingAsLinuxCncDoes, HandMadeProgramsInOtherCamsForms) {
    if (!HaveRs274()) GTEST_SKIP() << "rs274 (linuxcnc-uspace) is not installed";
    TempFolder folder;
    const std::pair<const char*, const char*> programs[] = {
        {"modes.nc",
         "%\n(header) G17 G21 G40 G49 G80 G90 G94\nN10 G0 Z5 ; to clearance\n"
         "N20 G1 X1 Y0 Z-0.5 A30 F100\nG91 G1 X1 A10\nX0.5 Z0.25\nG90 G20 G1 X0.1 Z0.2\n"
         "G93 G1 X0.2 A90 F2\nG94 G21 G0 Z10\nA-45\nM2\n%\n"},
        {"machine.nc",
         "G21 G90 G94\nT1 M6\nS12000 M3\nM8\nG4 P0.5\nG0 Z12.5\nG0 X-3 A0\nG1 Z4.2 F150\n"
         "g1 x20.125 a359.9\nG0Z12.5\nM9\nM5\nM30\n"},
        {"inches.nc",
         "G20 G90\nG0 Z1\nG0 X0.5 A15\nG1 Z0.1 F10\nG1 X2.25 A370.5\nG91 G0 Z0.5\nG90 X0\nM2\n"},
    };
    for (const auto& [name, text] : programs) {
        testing::WriteFile(folder / name, text);
        ExpectSameMoves(folder, name);
    }
}

TEST(ReadingAsLinuxCncDoes, OurOwnPrograms) {
    if (!HaveRs274()) GTEST_SKIP() << "rs274 (linuxcnc-uspace) is not installed";
    TempFolder folder;
    std::system(("cp " VANTOREL_SOURCE_DIR "/samples/rosette.bmp " + ShellQuote(folder / "r.bmp"))
                    .c_str());
    const std::vector<std::string> job = {"-q", "--length", "125", "--work-surface", "10",
                                          "--depth", "1.5"};
    struct Case {
        const char* name;
        std::vector<std::string> finishing;
    } cases[] = {
        {"tip.dxf", {}},
        {"rows.dxf", {"--tool", "ball:3", "--stepover", "1"}},
        {"rings.dxf", {"--tool", "flat:2", "--pattern", "rings", "--stepover", "1"}},
        {"spiral.dxf", {"--tool", "vee:60:3", "--pattern", "spiral", "--stepover", "1.5"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = job;
        arguments.insert(arguments.end(), c.finishing.begin(), c.finishing.end());
        arguments.insert(arguments.end(), {"-o", c.name, "r.bmp"});
        ASSERT_EQ(RunCli(folder, arguments).exitCode, 0) << c.name;
        std::string program = c.name;
        ExpectSameMoves(folder, program.replace(program.size() - 4, 4, ".nc"));
    }
}

// The dialects LinuxCNC reads too: a wrapped A (each word an angle, its sign the way) and
// grblHAL's programs, whose G92 keeps a float's angle small and whose end re-zeroes A.
TEST(ReadingAsLinuxCncDoes, OtherMachinesPrograms) {
    if (!HaveRs274()) GTEST_SKIP() << "rs274 (linuxcnc-uspace) is not installed";
    TempFolder folder;
    std::system(
        ("cp " VANTOREL_SOURCE_DIR "/samples/rosette.bmp " + ShellQuote(folder / "r.bmp")).c_str());
    for (const char* name : {"linuxcnc-wrapped", "grblhal"})
        for (const char* pattern : {"rows", "spiral"}) {
            SCOPED_TRACE(std::string(name) + " " + pattern);
            const std::string output = std::string(name) + "-" + pattern;
            ASSERT_EQ(RunCli(folder, {"-q", "--length", "20", "--work-surface", "10", "--depth",
                                      "1.5", "--tool", "ball:3", "--stepover", "0.5", "--pattern",
                                      pattern, "--machine", name, "-o", output + ".dxf", "r.bmp"})
                          .exitCode,
                      0);
            ExpectSameMoves(folder, output + ".nc", Machine{FindMachineProfile(name)});
        }
}

}  // namespace
}  // namespace vantorel
