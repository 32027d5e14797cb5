#include "writers/gcode_text.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vantorel {
namespace {

// A NaN's bits: no coordinate has them, since a value that is not finite stops a run first.
constexpr std::uint64_t kEmptySlot = 0x7FF8DEADBEEF0001ULL;

constexpr char kAxisLetters[] = {'X', 'Y', 'Z', 'A'};

// A move line, the one way it reads: the motion code, then `putWord(at, k)` for each named
// word k (" X" and its value), then " F" + an inverse-time feed when the move has one, CR LF.
template <typename PutWord>
char* PutMoveLine(char* at, Motion motion, std::uint8_t wordCount, double inverseTimeFeed,
                  const PutWord& putWord) {
    at = motion == Motion::Rapid ? Put(at, "G0") : Put(at, "G1");
    for (std::uint8_t k = 0; k < wordCount; ++k) at = putWord(at, k);
    if (inverseTimeFeed != 0) {
        at = Put(at, " F");
        at = WriteFixed(at, inverseTimeFeed, 4);
    }
    return PutLineEnd(at);
}

char* PutLetter(char* at, Axis axis) {
    at[0] = ' ';
    at[1] = kAxisLetters[static_cast<int>(axis)];
    return at + 2;
}

}  // namespace

GcodeText::GcodeText(std::span<const ListedWord> words) : programWords_(words.size()) {
    SetWords(0, words);
}

void GcodeText::SetWords(std::size_t from, std::span<const ListedWord> words) {
    words_.resize(from + words.size());
    for (std::size_t k = 0; k < words.size(); ++k) {
        WordText& text = words_[from + k];
        const char* end = WriteFixed(PutLetter(text.text, words[k].axis), words[k].value, 4, 15);
        text.size = static_cast<std::uint8_t>(end - text.text);
    }
}

inline const NumberText& GcodeText::Fixed4(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::size_t k = (bits * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits);
    if (slots_) [[likely]]
        for (;; k = (k + 1) & (kSlots - 1)) {
            const Slot& slot = slots_[k];
            if (slot.bits == bits) [[likely]]
                return slot.text;
            if (slot.bits == kEmptySlot) break;
        }
    return Remember(value, bits, k);
}

const NumberText& GcodeText::Remember(double value, std::uint64_t bits, std::size_t k) {
    if (!slots_ || used_ == kSlots / 2) {
        if (!slots_) slots_.reset(new Slot[kSlots]);
        for (std::size_t s = 0; s < kSlots; ++s) slots_[s].bits = kEmptySlot;
        used_ = 0;
        k = (bits * 0x9E3779B97F4A7C15ULL) >> (64 - kSlotBits);
    }
    ++used_;
    Slot& slot = slots_[k];
    SetFixed(slot.text, value, 4, 15);
    slot.bits = bits;
    return slot.text;
}

void GcodeText::Append(TextBuffer& out, const Move& move) {
    char* at = out.Begin(kMostMoveBytes);
    const auto value = [&move](std::uint8_t k) { return move.Coordinate(move.words[k]); };
    if (move.form == CoordinateForm::Fixed4) [[likely]]
        at = PutMoveLine(at, move.motion, move.wordCount, move.inverseTimeFeed,
                         [&](char* to, std::uint8_t k) {
                             return Put(PutLetter(to, move.words[k]), Fixed4(value(k)));
                         });
    else
        at = PutMoveLine(at, move.motion, move.wordCount, move.inverseTimeFeed,
                         [&](char* to, std::uint8_t k) {
                             return WriteGeneral(PutLetter(to, move.words[k]), value(k));
                         });
    out.End(at);
}

void GcodeText::Append(TextBuffer& out, std::span<const ListedMove> moves,
                       std::span<const ListedWord> runWords) {
    SetWords(programWords_, runWords);
    // One room check per batch of this many moves: few checks, and little room asked for
    // beyond what the lines take, so a piece's buffer grows no more than line by line.
    constexpr std::size_t kBatch = 64;
    const WordText* words = words_.data();
    for (std::size_t first = 0; first < moves.size(); first += kBatch) {
        const auto batch = moves.subspan(first, std::min(kBatch, moves.size() - first));
        char* at = out.Begin(kMostMoveBytes * batch.size());
        for (const ListedMove& move : batch)
            at = PutMoveLine(at, move.motion, move.wordCount, 0, [&](char* to, std::uint8_t k) {
                // The whole text field, a fixed-size copy: no call and no test per word.
                const WordText& word = words[move.places[k]];
                std::memcpy(to, word.text, sizeof word.text);
                return to + word.size;
            });
        out.End(at);
    }
}

void GcodeText::Append(TextBuffer& out, const ProgramLine& line) {
    if (const Move* move = std::get_if<Move>(&line)) {
        Append(out, *move);
    } else if (const FeedLine* feed = std::get_if<FeedLine>(&line)) {
        out.Char('F');
        out.Fixed(feed->feedrate, 2);
        out.EndLine();
    } else {
        out.Line(std::get<TextLine>(line).text);
    }
}

}  // namespace vantorel
