/*
 * Reads and writes a settings file of bracketed sections and key=value lines, with lines starting
 * with ';' or '#' as comments and section and key names compared without regard to ASCII case.
 * Every lookup rereads the whole file through ReadLines and takes the first match. Each
 * WriteString reads the lines, replaces or inserts one entry, then writes the whole text, with
 * CRLF line ends, to a new neighbour file and renames it over the old one. The group readers and
 * writers walk key tables through pointers to members, so writing a group rewrites the file once
 * for each key.
 */
#include "io/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/file_names.h"
#include "core/run_error.h"

namespace vantorel {
namespace {

// Strips spaces and tabs at both ends, and a carriage return at the end only.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    return AsciiLowerCase(a) == AsciiLowerCase(b);
}

// The section a line opens, if it is a section line.
std::optional<std::string_view> SectionOf(std::string_view line) {
    // For example "  [ Machine ] " gives "Machine"; "[]" gives an empty name.
    line = Trim(line);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
        return Trim(line.substr(1, line.size() - 2));
    return std::nullopt;
}

bool IsComment(std::string_view line) {
    line = Trim(line);
    return !line.empty() && (line.front() == ';' || line.front() == '#');
}

// Key and raw value of a "key=value" line.
std::optional<std::pair<std::string_view, std::string_view>> EntryOf(std::string_view line) {
    // A comment line is never taken as an entry, even if it holds '='.
    if (IsComment(line)) return std::nullopt;
    // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    return std::make_pair(Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)));
}

// Removes one pair of surrounding quotes, the inverse of Encode; a lone '"' is kept as it is.
std::string Decode(std::string_view raw) {
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
        raw = raw.substr(1, raw.size() - 2);
    return std::string(raw);
}

// Trim on reading would drop blanks at the ends, so such a value is quoted. A value already in
// quotes gets one more pair, because Decode strips only one: '"x"' is written as '""x""' and read
// back as '"x"'.
std::string Encode(std::string_view value) {
    const bool blankAtEnd = !value.empty() && (value.front() == ' ' || value.front() == '\t' ||
                                               value.back() == ' ' || value.back() == '\t');
    const bool quoted = value.size() >= 2 && value.front() == '"' && value.back() == '"';
    if (blankAtEnd || quoted) return "\"" + std::string(value) + "\"";
    return std::string(value);
}

}  // namespace

SettingsFile::SettingsFile(std::string path) : path_(std::move(path)) {}

std::vector<std::string> SettingsFile::ReadLines() const {
    std::vector<std::string> lines;
    // A missing or unreadable file gives no lines, so every lookup falls back to its default.
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Some editors start a UTF-8 file with a byte order mark; it is no part of the text.
        if (lines.empty() && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        lines.push_back(line);
    }
    return lines;
}

std::optional<std::string> SettingsFile::Find(std::string_view section,
                                              std::string_view key) const {
    bool inSection = false;
    // A section that appears twice is searched in both places, because inSection is reset at each
    // section line.
    for (const std::string& line : ReadLines()) {
        if (auto name = SectionOf(line)) {
            inSection = SameName(*name, section);
        } else if (inSection) {
            if (auto entry = EntryOf(line); entry && SameName(entry->first, key))
                return Decode(entry->second);
        }
    }
    return std::nullopt;
}

std::string SettingsFile::ReadString(std::string_view section, std::string_view key,
                                     std::string_view defaultValue) const {
    auto value = Find(section, key);
    return value ? *value : std::string(defaultValue);
}

int SettingsFile::ReadInteger(std::string_view section, std::string_view key,
                              int defaultValue) const {
    auto value = Find(section, key);
    if (!value) return defaultValue;
    // Decode leaves blanks that were inside the quotes, so they are trimmed here.
    std::string_view text = Trim(*value);
    // std::from_chars does not accept a leading '+', so "+12" is read as 12 only after the '+' is
    // removed.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    int result = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    // Trailing text ("12abc"), a value out of int range, an empty value or a lone sign each give
    // the default.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return defaultValue;
    return result;
}

void SettingsFile::WriteString(std::string_view section, std::string_view key,
                               std::string_view value) {
    std::vector<std::string> lines = ReadLines();
    const std::string entry = std::string(key) + "=" + Encode(value);

    // Replace the key in its section, or add it at the end of the section, or add the section.
    bool inSection = false;
    bool done = false;
    // Follows the last non-blank line of the section, so a new entry goes before the blank lines
    // that separate it from the next section. It stays at the end of the file when the section is
    // last.
    std::size_t insertAt = lines.size();
    bool sectionFound = false;
    for (std::size_t i = 0; i < lines.size() && !done; ++i) {
        if (auto name = SectionOf(lines[i])) {
            // Only the first matching section is edited: the next section line ends the search.
            if (inSection) {
                insertAt = i;
                break;
            }
            inSection = SameName(*name, section);
            if (inSection) sectionFound = true;
        } else if (inSection) {
            if (auto existing = EntryOf(lines[i]); existing && SameName(existing->first, key)) {
                lines[i] = entry;
                done = true;
            } else if (!Trim(lines[i]).empty()) {
                insertAt = i + 1;
            }
        }
    }
    if (!done) {
        if (sectionFound) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
        } else {
            // Puts a blank line between the new section and earlier text, unless the file already
            // ends with one.
            if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
            lines.push_back("[" + std::string(section) + "]");
            lines.push_back(entry);
        }
    }

    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";

    // The settings are small: write them whole to a neighbour and move it into place, so a
    // crash never leaves half a file. A file we may not write is never replaced.
    const std::string failure = "Unable to write to " + path_;
    // The folder of a settings file kept among the user's configuration may not exist yet.
    if (const auto folder = std::filesystem::path(path_).parent_path(); !folder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
    }
    // rename needs only permission on the folder, so without this check an existing file the user
    // may not write could still be replaced.
    if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0)
        throw RunError(failure);
    // O_EXCL below refuses a name that already exists, so a collision with a leftover file throws
    // instead of overwriting it.
    std::string temporary = path_ + ".vantorel-new-" + std::to_string(std::random_device{}());
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) throw RunError(failure);
    const char* data = text.data();
    std::size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        // A write interrupted by a signal is retried. A write of zero bytes counts as a failure,
        // so the loop cannot spin for ever.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    // close can report a write failure that was delayed, so its result counts too.
    if (::close(descriptor) != 0) ok = false;
    // On any failure the temporary file is removed and the old file stays as it was.
    if (!ok || ::rename(temporary.c_str(), path_.c_str()) != 0) {
        ::unlink(temporary.c_str());
        throw RunError(failure);
    }
}

ToolpathTexts SettingsFile::ReadFinishing() const {
    ToolpathTexts texts;
    for (const FinishingKey& k : kFinishingKeys)
        texts.*k.text = ReadString(kFinishingSection, k.key, "");
    return texts;
}

void SettingsFile::WriteFinishing(const ToolpathTexts& texts) {
    for (const FinishingKey& k : kFinishingKeys)
        WriteString(kFinishingSection, k.key, texts.*k.text);
}

RoughingEntry SettingsFile::ReadRoughing() const {
    RoughingEntry entry;
    // Only exactly 1 turns the entry on; "2", "yes" or a missing key mean off.
    entry.on = ReadInteger(kRoughingSection, "On", 0) == 1;
    for (const RoughingKey& k : kRoughingKeys)
        entry.texts.*k.text = ReadString(kRoughingSection, k.key, "");
    entry.texts.manualChange = ReadInteger(kRoughingSection, "ManualChange", 0) == 1;
    entry.texts.split = ReadInteger(kRoughingSection, "Split", 0) == 1;
    return entry;
}

void SettingsFile::WriteRoughing(const RoughingEntry& entry) {
    // If a write fails part way, the keys written before it stay written, because each key
    // replaces the file on its own.
    WriteInteger(kRoughingSection, "On", entry.on);
    for (const RoughingKey& k : kRoughingKeys)
        WriteString(kRoughingSection, k.key, entry.texts.*k.text);
    WriteInteger(kRoughingSection, "ManualChange", entry.texts.manualChange);
    WriteInteger(kRoughingSection, "Split", entry.texts.split);
}

MachineTexts SettingsFile::ReadMachine() const {
    MachineTexts texts;
    for (const MachineKey& k : kMachineKeys) texts.*k.text = ReadString(kMachineSection, k.key, "");
    // Only exactly 1 sets the flag.
    texts.original = ReadInteger(kMachineSection, "Original", 0) == 1;
    return texts;
}

void SettingsFile::WriteMachine(const MachineTexts& texts) {
    for (const MachineKey& k : kMachineKeys) WriteString(kMachineSection, k.key, texts.*k.text);
    WriteInteger(kMachineSection, "Original", texts.original);
}

// A bool argument becomes 0 or 1, which the readers take as off or on.
void SettingsFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

}  // namespace vantorel
