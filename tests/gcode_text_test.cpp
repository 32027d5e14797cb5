// The text of program lines, and the piece writer's fallbacks, through the G-code writer.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/number_text.h"
#include "core/toolpath.h"
#include "tests/model_test_support.h"
#include "writers/gcode_text.h"
#include "writers/ordered_chunks.h"

namespace vantorel {
namespace {

std::string Text(const ProgramLine& line) {
    GcodeText text;
    TextBuffer out;
    text.Append(out, line);
    return std::string(out.View());
}

TEST(GcodeText, EachKindOfLine) {
    Move inverse = MoveTo(Motion::Feed, 1.5, 0, 7.25, 90, {Axis::X, Axis::Z, Axis::A});
    inverse.inverseTimeFeed = 1234.56789;
    const struct {
        ProgramLine line;
        const char* text;
    } cases[] = {
        {MoveTo(Motion::Feed, 12.5, 0, -0.00004, 0, {Axis::X, Axis::Z}), "G1 X12.5000 Z0.0000\r\n"},
        {MoveTo(Motion::Rapid, 0, 0, 10, 0, {Axis::Z}), "G0 Z10.0000\r\n"},
        {MoveTo(Motion::Rapid, 0, 0, 10, 0, {Axis::A, Axis::X}, CoordinateForm::Whole), "G0 A0 X0\r\n"},
        {MoveTo(Motion::Rapid, 0, 0, 10, 0, {Axis::X, Axis::Y, Axis::A}, CoordinateForm::Whole),
         "G0 X0 Y0 A0\r\n"},
        {inverse, "G1 X1.5000 Z7.2500 A90.0000 F1234.5679\r\n"},
        {MoveTo(Motion::Feed, 1e300, 0, 0, 0, {Axis::X}), "G1 X1E300\r\n"},
        {FeedLine{200.25 * 0.5}, "F100.13\r\n"},
        {TextLine{"( Header )"}, "( Header )\r\n"},
        {TextLine{""}, "\r\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(Text(c.line), c.text);
}

// Moves given as places in a list of words read as moves given by their values: each word
// its letter and its fixed text, in the move's order, long texts next to short ones. A run's
// own words follow the program's in the places, for that run alone.
TEST(GcodeText, ListedMovesNameTheirWords) {
    const ListedWord words[] = {
        {Axis::X, 12.5}, {Axis::Z, -0.00004},          {Axis::A, 90},   {Axis::Y, -3.25},
        {Axis::X, 1e16}, {Axis::Z, 123456789.123456}, {Axis::A, 1e300}, {Axis::X, -1.23456789e-300},
    };
    const ListedMove moves[] = {
        {Motion::Feed, 2, {0, 1}},
        {Motion::Rapid, 1, {2}},
        {Motion::Feed, 4, {4, 3, 5, 6}},
        {Motion::Feed, 3, {7, 1, 2}},
        {Motion::Feed, 2, {1, 0}},
    };
    const ListedWord runWords[] = {{Axis::Z, 7.25}, {Axis::Z, -2.5}};
    const ListedMove runMoves[] = {{Motion::Feed, 2, {0, 8}}, {Motion::Feed, 3, {0, 9, 2}}};
    const ListedWord otherRunWords[] = {{Axis::Z, 1.125}};
    GcodeText text(words);
    TextBuffer out(16);  // grown by the run's room check
    text.Append(out, moves);
    text.Append(out, runMoves, runWords);
    text.Append(out, std::span(runMoves).first(1), otherRunWords);
    text.Append(out, std::span(moves).first(1));
    EXPECT_EQ(out.View(),
              "G1 X12.5000 Z0.0000\r\n"
              "G0 A90.0000\r\n"
              "G1 X1E16 Y-3.2500 Z123456789.1235 A1E300\r\n"
              "G1 X0.0000 Z0.0000 A90.0000\r\n"
              "G1 Z0.0000 X12.5000\r\n"
              "G1 X12.5000 Z7.2500\r\n"
              "G1 X12.5000 Z-2.5000 A90.0000\r\n"
              "G1 X12.5000 Z1.1250\r\n"
              "G1 X12.5000 Z0.0000\r\n");
}

// Far more distinct coordinates than the text table holds: it is emptied and refilled, and
// every text stays that of its own value.
TEST(GcodeText, ManyDistinctValuesKeepTheirOwnTexts) {
    GcodeText text;
    TextBuffer out;
    std::string expected;
    for (int k = 0; k < 40000; ++k) {
        const double x = k * 0.37 - 5000, z = std::sin(k) * 3;
        text.Append(out, MoveTo(Motion::Feed, x, 0, z, 0, {Axis::X, Axis::Z}));
        text.Append(out, MoveTo(Motion::Feed, 0.0, 0, z, 0, {Axis::X, Axis::Z}));
        expected += "G1 X" + FormatFixed(x, 4) + " Z" + FormatFixed(z, 4) + "\r\n";
        expected += "G1 X0.0000 Z" + FormatFixed(z, 4) + "\r\n";
    }
    EXPECT_EQ(out.View(), expected);
}

// A worker thread the system refuses to start: the file is still written whole and the same,
// by the workers that did start or by the caller's thread alone.
TEST(WriteInOrder, ThreadsThatCannotStartStillWriteTheFile) {
    using namespace testing;
    auto depth = [](int c, int r) { return 0.01 * ((c * 7 + r * 3) % 50); };
    const std::string normal = WriteStl(300, 300, {}, depth);
    for (int started : {0, 1}) {
        ordered_chunks_detail::threadStartsAllowedForTesting = started;
        EXPECT_EQ(WriteStl(300, 300, {}, depth), normal) << "with " << started << " workers";
        ordered_chunks_detail::threadStartsAllowedForTesting = -1;
    }
}

}  // namespace
}  // namespace vantorel
