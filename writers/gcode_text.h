#pragma once

// The text of a G-code program's lines for a machine: how each line of the program's data
// reads in the controller's dialect (axis letters, units, the rotary's wrap and re-zero, the
// words it reads, its line length). The original program and the computed toolpaths are
// written through this one place. The default machine renders them as they always were, by
// the fast paths below.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/machine.h"
#include "core/toolpath.h"
#include "writers/text_buffer.h"
#include "writers/text_pieces.h"

namespace vantorel {

class GcodeText {
  public:
    // `words`: the words the program's ListedMoves name by place, formatted here once.
    explicit GcodeText(std::span<const ListedWord> words = {}) : GcodeText(Machine{}, words) {}
    GcodeText(const Machine& machine, std::span<const ListedWord> words = {});

    // Goes on in a piece of the file as `from` stands after the lines before it, the rotary
    // at `a` degrees (the piece's first move turns it from there).
    void Follow(const GcodeText& from, double a);
    // Whether ReZeroLines are rendered (the original program's end stays as it always was
    // unless written for a machine).
    void SetReZeroes(bool on) { reZeroes_ = on; }
    const Machine& machine() const { return machine_; }

    void Append(TextBuffer& out, const ProgramLine& line);
    void Append(TextBuffer& out, std::span<const Program::value_type> lines) {
        for (const ProgramLine& line : lines) Append(out, line);
    }
    // "G0"/"G1", the named words, " F" + the inverse-time feed when the move has one, CR LF.
    void Append(TextBuffer& out, const Move& move);
    // Moves given as places in the list, then in `runWords` (words of these moves alone,
    // formatted for this call): the same lines, a room check per batch of them.
    void Append(TextBuffer& out, std::span<const ListedMove> moves,
                std::span<const ListedWord> runWords = {});

    // Room one move line can take, the fixed-size copies past its end included: the motion
    // code, every axis word and an F word at their longest, the line end.
    static constexpr std::size_t kMostMoveBytes =
        2 + 5 * (2 + std::max(kMaxNumberText, NumberText::kCopy)) + 2;

  private:
    // The lines for any machine other than the default one, whose fast paths are above.
    void AppendMachine(TextBuffer& out, const ProgramLine& line);
    void AppendMachineMove(TextBuffer& out, const Move& move);
    void AppendPiece(TextBuffer& out, const Move& move);
    void AppendComment(TextBuffer& out, std::string_view text, bool spaced);
    void AppendLine(TextBuffer& out, std::string_view text);
    void AppendReZero(TextBuffer& out, const ReZeroLine& line);

    // Formats `words` into words_ from place `from` on, and ends the list there.
    void SetWords(std::size_t from, std::span<const ListedWord> words);

    // A program given as Moves (a computed toolpath) names many of its coordinates more
    // than once, so each text is kept by the value's bits and formatted once: an
    // open-addressed table, emptied when half full, so a program of many distinct values
    // costs one format per number and no more.
    const NumberText& Fixed4(double value);
    // Formats a value not in the table into free slot k (or an emptied table). The table is
    // made for the first such value: a program of listed moves alone never needs it.
    [[gnu::noinline]] const NumberText& Remember(double value, std::uint64_t bits, std::size_t k);

    static constexpr int kSlotBits = 14;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    struct Slot {
        std::uint64_t bits;
        NumberText text;
    };
    std::unique_ptr<Slot[]> slots_;
    std::size_t used_ = 0;
    // A listed word as a line has it: " X" and the value. A whole cache line each, so that
    // finding one is a shift.
    struct alignas(64) WordText {
        char text[2 + kMaxNumberText];
        std::uint8_t size;
    };
    // The whole text field is copied: it stays within a word's share of kMostMoveBytes.
    static_assert(sizeof(WordText::text) <= 2 + std::max(kMaxNumberText, NumberText::kCopy));
    // The program's words, then the current run's.
    std::vector<WordText> words_;
    std::size_t programWords_;

    Machine machine_;
    bool plain_;  // the default machine: the lines as they always were
    bool reZeroes_ = true;
    // For other machines: the listed words' values, the position the last line left (data
    // coordinates), whole turns added to every written angle (a machine that stays where
    // an operation ended) and the feed mode.
    std::vector<ListedWord> listed_;
    Move at_;
    double turns_ = 0;
    // The rotary word a band of whole turns takes off, for a controller that keeps its
    // angles small with G92.
    double BandWord(double band) const;
    bool inverse_ = false;
};

}  // namespace vantorel
