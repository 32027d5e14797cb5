#include "io/three_mf.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vantorel {
namespace {

struct Failed {
    std::string problem;
};

[[noreturn]] void Fail(std::string problem) { throw Failed{std::move(problem)}; }

const std::string kDamaged = "the 3MF file is damaged: ";

std::string Quoted(std::string_view text) { return "\"" + std::string(text.substr(0, 60)) + "\""; }

// Deflate never packs more than about 1032 bytes into one.
constexpr std::uint64_t kMostInflation = 1032;
// The XML of one triangle at most, with its share of the vertices, indents and other markup.
constexpr std::uint64_t kMostPartBytesPerTriangle = 512;
constexpr std::uint64_t kPartSlack = std::uint64_t{16} << 20;
// Components inside components: deeper than this is a damaged or hostile file, and the
// recursion that resolves them must stay well inside the stack.
constexpr int kMostNesting = 64;

// ---- The zip archive

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint64_t kEndSize = 22;

struct Entry {
    std::string name;
    std::uint32_t flags = 0, method = 0, crc = 0;
    std::uint64_t packed = 0, size = 0, offset = 0;
};

bool SameName(std::string_view a, std::string_view b) {
    // Part names are case-blind, and a relationship's target may start at the root.
    if (!a.empty() && a.front() == '/') a.remove_prefix(1);
    if (!b.empty() && b.front() == '/') b.remove_prefix(1);
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

class Zip {
  public:
    explicit Zip(std::string_view bytes) : bytes_(bytes) { ReadDirectory(); }

    const Entry* Find(std::string_view name) const {
        for (const Entry& entry : entries_)
            if (SameName(entry.name, name)) return &entry;
        return nullptr;
    }

    // The part's bytes, refused before anything is set aside when its stated size is more
    // than `most`; a part that unpacks to more than it states is stopped one byte past it.
    std::string Unpack(const Entry& entry, std::uint64_t most) const {
        const std::string part = "its part " + Quoted(entry.name);
        if (entry.flags & 1) Fail("the 3MF file is encrypted (" + part + ")");
        if (entry.method != 0 && entry.method != 8)
            Fail("the 3MF file's part " + Quoted(entry.name) +
                 " is packed in a way this program does not read (zip method " +
                 std::to_string(entry.method) + ")");
        const std::uint64_t at = entry.offset;
        if (!Has(at, 30) || Le(at, 4) != kLocalSignature)
            Fail(kDamaged + part + " is not where its zip directory says");
        const std::uint64_t data = at + 30 + Le(at + 26, 2) + Le(at + 28, 2);
        if (!Has(data, entry.packed)) Fail(kDamaged + "it is cut short inside " + part);
        const std::uint64_t bound = std::min(most, entry.packed * kMostInflation + 4096);
        if (entry.size > bound)
            Fail("the 3MF file's part " + Quoted(entry.name) + " would unpack to " +
                 std::to_string(entry.size) + " bytes, more than " +
                 (bound == most ? std::string("this machine's memory allows for a model")
                                : std::string("a file of its size can hold")) +
                 ": refused as a damaged file or a zip bomb");
        const char* in = bytes_.data() + data;
        std::string out;
        if (entry.method == 0) {
            if (entry.packed != entry.size)
                Fail(kDamaged + part + " is stored with two different sizes");
            out.assign(in, static_cast<std::size_t>(entry.size));
        } else {
            out = Inflate(entry, in, part);
        }
        std::uint64_t crc = ::crc32(0L, Z_NULL, 0);
        for (std::size_t done = 0; done < out.size();) {
            const uInt n = static_cast<uInt>(std::min<std::size_t>(out.size() - done, 1u << 30));
            crc = ::crc32(crc, reinterpret_cast<const Bytef*>(out.data() + done), n);
            done += n;
        }
        if (crc != entry.crc) Fail(kDamaged + part + " fails its checksum");
        return out;
    }

  private:
    bool Has(std::uint64_t at, std::uint64_t n) const {
        return at <= bytes_.size() && n <= bytes_.size() - at;
    }
    std::uint64_t Le(std::uint64_t at, int size) const {
        std::uint64_t value = 0;
        for (int k = size - 1; k >= 0; --k)
            value = value << 8 | static_cast<unsigned char>(bytes_[at + static_cast<unsigned>(k)]);
        return value;
    }

    void ReadDirectory() {
        const std::uint64_t size = bytes_.size();
        if (size < 4 || bytes_.substr(0, 2) != "PK")
            Fail("the file is not a 3MF model (a 3MF file is a zip archive, this one is not)");
        // The directory's end record, behind which only a comment of up to 64 KiB may follow.
        std::optional<std::uint64_t> end;
        for (std::uint64_t at = size >= kEndSize ? size - kEndSize + 1 : 0;
             at-- > 0 && size - at <= kEndSize + 0xFFFF;)
            if (Le(at, 4) == kEndSignature && at + kEndSize + Le(at + 20, 2) <= size) {
                end = at;
                break;
            }
        if (!end) Fail(kDamaged + "its zip directory is missing (the file may be cut short)");
        std::uint64_t count = Le(*end + 10, 2), length = Le(*end + 12, 4), start = Le(*end + 16, 4),
                      directoryEnd = *end;
        if (count == 0xFFFF || length == 0xFFFFFFFF || start == 0xFFFFFFFF) {
            if (*end < 20 || Le(*end - 20, 4) != kZip64LocatorSignature)
                Fail(kDamaged + "its large-archive directory record is missing");
            const std::uint64_t record = Le(*end - 20 + 8, 8);
            if (!Has(record, 56) || Le(record, 4) != kZip64EndSignature)
                Fail(kDamaged + "its large-archive directory record is missing");
            count = Le(record + 32, 8);
            length = Le(record + 40, 8);
            start = Le(record + 48, 8);
            directoryEnd = record;
        }
        if (start > directoryEnd || length > directoryEnd - start || count > length / 46)
            Fail(kDamaged + "its zip directory does not fit in the file");
        std::uint64_t at = start;
        const std::uint64_t stop = start + length;
        for (std::uint64_t k = 0; k < count; ++k) {
            if (stop - at < 46 || Le(at, 4) != kEntrySignature)
                Fail(kDamaged + "its zip directory is broken");
            Entry entry;
            entry.flags = static_cast<std::uint32_t>(Le(at + 8, 2));
            entry.method = static_cast<std::uint32_t>(Le(at + 10, 2));
            entry.crc = static_cast<std::uint32_t>(Le(at + 16, 4));
            entry.packed = Le(at + 20, 4);
            entry.size = Le(at + 24, 4);
            entry.offset = Le(at + 42, 4);
            const std::uint64_t name = Le(at + 28, 2), extra = Le(at + 30, 2),
                                comment = Le(at + 32, 2);
            if (stop - at - 46 < name + extra + comment)
                Fail(kDamaged + "its zip directory is broken");
            entry.name.assign(bytes_.substr(at + 46, name));
            ReadLargeSizes(entry, at + 46 + name, extra);
            entries_.push_back(std::move(entry));
            at += 46 + name + extra + comment;
        }
    }

    // Sizes and offsets past 4 GiB sit in an extra field, those marked 0xFFFFFFFF in order.
    void ReadLargeSizes(Entry& entry, std::uint64_t at, std::uint64_t length) {
        for (std::uint64_t stop = at + length; stop - at >= 4;) {
            const std::uint64_t id = Le(at, 2), size = Le(at + 2, 2);
            if (size > stop - at - 4) return;
            if (id == 1) {
                std::uint64_t field = at + 4;
                for (std::uint64_t* value : {&entry.size, &entry.packed, &entry.offset}) {
                    if (*value != 0xFFFFFFFF) continue;
                    if (field + 8 > at + 4 + size) Fail(kDamaged + "its zip directory is broken");
                    *value = Le(field, 8);
                    field += 8;
                }
            }
            at += 4 + size;
        }
    }

    static std::string Inflate(const Entry& entry, const char* in, const std::string& part) {
        z_stream stream{};
        if (::inflateInit2(&stream, -MAX_WBITS) != Z_OK) Fail("zlib cannot start");
        struct Ender {
            z_stream* stream;
            ~Ender() { ::inflateEnd(stream); }
        } ender{&stream};
        // One byte more than stated, to tell a part that unpacks beyond its size.
        std::string out(static_cast<std::size_t>(entry.size) + 1, '\0');
        const char* nextIn = in;
        std::uint64_t inLeft = entry.packed, outLeft = out.size();
        char* nextOut = out.data();
        constexpr std::uint64_t kChunk = 1u << 30;
        int result = Z_OK;
        while (result == Z_OK) {
            if (stream.avail_in == 0 && inLeft > 0) {
                stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(nextIn));
                stream.avail_in = static_cast<uInt>(std::min(inLeft, kChunk));
                nextIn += stream.avail_in;
                inLeft -= stream.avail_in;
            }
            if (stream.avail_out == 0 && outLeft > 0) {
                stream.next_out = reinterpret_cast<Bytef*>(nextOut);
                stream.avail_out = static_cast<uInt>(std::min(outLeft, kChunk));
                nextOut += stream.avail_out;
                outLeft -= stream.avail_out;
            }
            result = ::inflate(&stream, Z_NO_FLUSH);
        }
        const std::uint64_t produced = out.size() - outLeft - stream.avail_out;
        if (produced > entry.size)
            Fail(kDamaged + part + " unpacks to more than its stated " +
                 std::to_string(entry.size) + " bytes");
        if (result == Z_BUF_ERROR) Fail(kDamaged + part + " is cut short and will not unpack");
        if (result != Z_STREAM_END)
            Fail(kDamaged + part + " will not unpack (" +
                 (stream.msg ? std::string(stream.msg) : std::string("zlib error")) + ")");
        if (produced != entry.size)
            Fail(kDamaged + part + " unpacks to " + std::to_string(produced) +
                 " bytes, not its stated " + std::to_string(entry.size));
        out.resize(static_cast<std::size_t>(entry.size));
        return out;
    }

    std::string_view bytes_;
    std::vector<Entry> entries_;
};

// ---- A small XML scanner: elements and their attributes, all else passed over

struct XmlAttribute {
    std::string_view name;  // without its namespace prefix
    std::string_view value;
};

std::string_view LocalName(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

class XmlScanner {
  public:
    enum class Token { Start, End, Done };

    XmlScanner(std::string_view text, std::string part) : text_(text), part_(std::move(part)) {
        if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    }

    // The next element's start, with its attributes, or its end; an empty element gives both.
    Token Next() {
        if (pendingEnd_) {
            pendingEnd_ = false;
            open_.pop_back();
            return Token::End;
        }
        for (;;) {
            const std::size_t lt = text_.find('<', at_);
            if (lt == std::string_view::npos) {
                at_ = text_.size();
                if (!open_.empty())
                    Malformed("it ends inside <" + std::string(open_.back().substr(0, 40)) + ">");
                if (!rootSeen_) Malformed("it holds no element");
                return Token::Done;
            }
            at_ = lt;
            const std::string_view rest = text_.substr(at_);
            if (rest.starts_with("<!--")) {
                Skip("-->", "a comment is never closed");
            } else if (rest.starts_with("<![CDATA[")) {
                Skip("]]>", "a CDATA section is never closed");
            } else if (rest.starts_with("<?")) {
                Skip("?>", "a processing instruction is never closed");
            } else if (rest.starts_with("<!")) {
                SkipDeclaration();
            } else if (rest.starts_with("</")) {
                at_ += 2;
                const std::string_view name = ReadName();
                SkipSpace();
                Expect('>');
                if (open_.empty())
                    Malformed("</" + std::string(name.substr(0, 40)) + "> closes nothing");
                if (open_.back() != name)
                    Malformed("</" + std::string(name.substr(0, 40)) + "> where </" +
                              std::string(open_.back().substr(0, 40)) + "> is due");
                open_.pop_back();
                name_ = LocalName(name);
                return Token::End;
            } else {
                ++at_;
                return Start();
            }
        }
    }

    std::string_view Name() const { return name_; }
    std::size_t Depth() const { return open_.size(); }
    // The local name of the element `up` levels above the current one, or empty.
    std::string_view Parent(std::size_t up = 1) const {
        return open_.size() > up ? LocalName(open_[open_.size() - 1 - up]) : std::string_view();
    }
    std::optional<std::string_view> Attribute(std::string_view name) const {
        for (const XmlAttribute& attribute : attributes_)
            if (attribute.name == name) return attribute.value;
        return std::nullopt;
    }

    [[noreturn]] void Malformed(const std::string& what) const {
        const long line =
            1 + std::count(text_.begin(), text_.begin() + static_cast<long>(at_), '\n');
        Fail("the 3MF file's part " + part_ + " is malformed XML at line " + std::to_string(line) +
             ": " + what);
    }

  private:
    Token Start() {
        const std::string_view name = ReadName();
        if (open_.empty() && rootSeen_) Malformed("more than one root element");
        attributes_.clear();
        decoded_.clear();
        for (;;) {
            SkipSpace();
            if (at_ >= text_.size()) Malformed("it ends inside a tag");
            if (text_[at_] == '/') {
                ++at_;
                Expect('>');
                pendingEnd_ = true;
                break;
            }
            if (text_[at_] == '>') {
                ++at_;
                break;
            }
            const std::string_view attribute = ReadName();
            SkipSpace();
            Expect('=');
            SkipSpace();
            if (at_ >= text_.size() || (text_[at_] != '"' && text_[at_] != '\''))
                Malformed("the value of " + std::string(attribute.substr(0, 40)) +
                          " is not in quotes");
            const std::size_t close = text_.find(text_[at_], at_ + 1);
            if (close == std::string_view::npos) Malformed("a value's quotes are never closed");
            std::string_view value = text_.substr(at_ + 1, close - at_ - 1);
            if (value.find('<') != std::string_view::npos) Malformed("a '<' inside a value");
            if (value.find('&') != std::string_view::npos) value = Decoded(value);
            attributes_.push_back({LocalName(attribute), value});
            at_ = close + 1;
        }
        open_.push_back(name);
        rootSeen_ = true;
        name_ = LocalName(name);
        return Token::Start;
    }

    std::string_view ReadName() {
        const std::size_t start = at_;
        while (at_ < text_.size() && !IsSpace(text_[at_]) && text_[at_] != '/' &&
               text_[at_] != '>' && text_[at_] != '=' && text_[at_] != '<')
            ++at_;
        if (at_ == start)
            Malformed(at_ < text_.size() ? "a tag without a name" : "it is cut short");
        return text_.substr(start, at_ - start);
    }

    void SkipSpace() {
        while (at_ < text_.size() && IsSpace(text_[at_])) ++at_;
    }

    void Expect(char c) {
        if (at_ >= text_.size() || text_[at_] != c)
            Malformed(std::string("a '") + c + "' is missing");
        ++at_;
    }

    void Skip(std::string_view closing, const char* problem) {
        const std::size_t end = text_.find(closing, at_ + 2);
        if (end == std::string_view::npos) Malformed(problem);
        at_ = end + closing.size();
    }

    // <!DOCTYPE ...>, with its bracketed internal part.
    void SkipDeclaration() {
        int brackets = 0;
        for (++at_; at_ < text_.size(); ++at_) {
            const char c = text_[at_];
            if (c == '[') ++brackets;
            if (c == ']') --brackets;
            if (c == '>' && brackets <= 0) {
                ++at_;
                return;
            }
        }
        Malformed("a declaration is never closed");
    }

    std::string_view Decoded(std::string_view value) {
        std::string& out = decoded_.emplace_back();
        for (std::size_t k = 0; k < value.size(); ++k) {
            if (value[k] != '&') {
                out += value[k];
                continue;
            }
            const std::size_t semicolon = value.find(';', k);
            if (semicolon == std::string_view::npos) Malformed("a '&' that starts no entity");
            const std::string_view entity = value.substr(k + 1, semicolon - k - 1);
            k = semicolon;
            if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "amp")
                out += '&';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (entity.size() > 1 && entity[0] == '#')
                AppendCharacter(entity.substr(1), out);
            else
                Malformed("the entity &" + std::string(entity.substr(0, 20)) + "; is unknown");
        }
        return out;
    }

    void AppendCharacter(std::string_view number, std::string& out) {
        const bool hex = number[0] == 'x';
        if (hex) number.remove_prefix(1);
        std::uint32_t code = 0;
        const auto [end, error] =
            std::from_chars(number.data(), number.data() + number.size(), code, hex ? 16 : 10);
        if (number.empty() || error != std::errc() || end != number.data() + number.size() ||
            code == 0 || code > 0x10FFFF)
            Malformed("a character number that is no character");
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | code >> 6);
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | code >> 12);
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | code >> 18);
            out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string_view text_;
    std::string part_;
    std::size_t at_ = 0;
    std::vector<std::string_view> open_;  // the open elements' full names
    bool pendingEnd_ = false, rootSeen_ = false;
    std::string_view name_;
    std::vector<XmlAttribute> attributes_;
    std::deque<std::string> decoded_;  // a deque: the views into it stay valid as it grows
};

// ---- The model

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool ParseNumber(std::string_view text, double& value) {
    text = Trimmed(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() &&
           std::isfinite(value);
}

bool ParseWhole(std::string_view text, std::uint64_t& value) {
    text = Trimmed(text);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The 4x3 matrix of a transform; a point is a row: x' = x m00 + y m10 + z m20 + m30.
struct Affine {
    double m[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};

    MeshPoint Apply(const MeshPoint& p) const {
        MeshPoint q;
        double* out[3] = {&q.x, &q.y, &q.z};
        for (int j = 0; j < 3; ++j)
            *out[j] = p.x * m[0][j] + p.y * m[1][j] + p.z * m[2][j] + m[3][j];
        return q;
    }
    // This transform, then `after`.
    Affine Then(const Affine& after) const {
        Affine r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 3; ++j) {
                double sum = i == 3 ? after.m[3][j] : 0;
                for (int k = 0; k < 3; ++k) sum += m[i][k] * after.m[k][j];
                r.m[i][j] = sum;
            }
        return r;
    }
};

struct Component {
    std::uint64_t object = 0;
    Affine transform;
};

struct Object {
    std::uint64_t id = 0;
    bool hasMesh = false, hasComponents = false;
    bool support = false;  // support material, no part of the work
    std::vector<MeshPoint> points;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    std::vector<Component> components;
};

// What placing an object adds, counted before anything is placed; large counts stop at kHuge.
struct Counts {
    std::uint64_t triangles = 0, points = 0, instances = 0;
};
constexpr std::uint64_t kHuge = std::uint64_t{1} << 62;
std::uint64_t Sum(std::uint64_t a, std::uint64_t b) { return std::min(kHuge, a + b); }

class ModelReader {
  public:
    ModelReader(std::uint64_t most, Mesh& mesh) : most_(most), mesh_(mesh) {}

    void Read(std::string_view xml, const std::string& part) {
        XmlScanner scanner(xml, Quoted(part));
        scanner_ = &scanner;
        std::vector<Affine> items;
        std::vector<std::uint64_t> itemObjects;
        bool model = false;
        Object* object = nullptr;
        for (XmlScanner::Token token; (token = scanner.Next()) != XmlScanner::Token::Done;) {
            const std::string_view name = scanner.Name();
            if (token == XmlScanner::Token::End) {
                // Objects do not nest: any end of one ends the object being read.
                if (name == "object" && object) {
                    if (!object->hasMesh && !object->hasComponents)
                        Fail("object " + std::to_string(object->id) +
                             " of the 3MF file has no mesh");
                    object = nullptr;
                }
                continue;
            }
            if (scanner.Depth() == 1) {
                if (name != "model") Fail(NoModel(part));
                model = true;
                if (auto unit = scanner.Attribute("unit")) unit_ = Unit(*unit);
            } else if (name == "object" && scanner.Parent() == "resources") {
                object = &NewObject();
            } else if (name == "mesh" && object && scanner.Parent() == "object") {
                object->hasMesh = true;
            } else if (name == "vertex" && object && scanner.Parent() == "vertices" &&
                       scanner.Parent(2) == "mesh") {
                if (++points_ > 3 * most_)
                    Fail("the 3MF model has more than " + std::to_string(3 * most_) +
                         " vertices, more than this machine's memory allows");
                MeshPoint p{};
                for (auto [axis, value] : {std::pair{"x", &p.x}, {"y", &p.y}, {"z", &p.z}}) {
                    const auto text = scanner.Attribute(axis);
                    if (!text || !ParseNumber(*text, *value))
                        scanner.Malformed("a vertex of object " + std::to_string(object->id) +
                                          " needs x, y and z numbers");
                }
                object->points.push_back(p);
            } else if (name == "triangle" && object && scanner.Parent() == "triangles" &&
                       scanner.Parent(2) == "mesh") {
                if (++triangles_ > most_) Fail(TooManyTriangles(triangles_, most_));
                std::array<std::uint32_t, 3> corners{};
                for (int k = 0; k < 3; ++k) {
                    const auto text = scanner.Attribute(k == 0 ? "v1" : k == 1 ? "v2" : "v3");
                    std::uint64_t corner = 0;
                    if (!text || !ParseWhole(*text, corner))
                        scanner.Malformed("a triangle of object " + std::to_string(object->id) +
                                          " needs vertex numbers v1, v2 and v3");
                    corners[k] = static_cast<std::uint32_t>(
                        std::min<std::uint64_t>(corner, std::numeric_limits<std::uint32_t>::max()));
                }
                object->triangles.push_back(corners);
            } else if (name == "components" && object && scanner.Parent() == "object") {
                object->hasComponents = true;
            } else if (name == "component" && object && scanner.Parent() == "components") {
                if (++instances_ > most_) Fail(TooManyPlaced());
                object->components.push_back({ObjectId("component"), Transform()});
            } else if (name == "item" && scanner.Parent() == "build") {
                if (++instances_ > most_) Fail(TooManyPlaced());
                itemObjects.push_back(ObjectId("build item"));
                items.push_back(Transform());
            }
        }
        if (!model) Fail(NoModel(part));
        if (items.empty()) Fail("the 3MF file's build holds no item: nothing to make");
        Place(itemObjects, items);
    }

  private:
    static std::string NoModel(const std::string& part) {
        return "the 3MF file holds no 3D model: its part " + Quoted(part) + " has no <model>";
    }
    std::string TooManyPlaced() const {
        return "the 3MF file places objects more than " + std::to_string(most_) + " times";
    }

    static double Unit(std::string_view unit) {
        static const std::pair<std::string_view, double> kUnits[] = {
            {"micron", 0.001}, {"millimeter", 1}, {"centimeter", 10},
            {"inch", 25.4},    {"foot", 304.8},   {"meter", 1000}};
        for (const auto& [name, scale] : kUnits)
            if (Trimmed(unit) == name) return scale;
        Fail("the 3MF model's unit " + Quoted(unit) +
             " is unknown (micron, millimeter, centimeter, inch, foot or meter)");
    }

    Object& NewObject() {
        std::uint64_t id = 0;
        const auto text = scanner_->Attribute("id");
        if (!text || !ParseWhole(*text, id))
            scanner_->Malformed("an object needs a whole number id");
        if (!index_.emplace(id, objects_.size()).second)
            Fail("the 3MF file gives object " + std::to_string(id) + " twice");
        Object& object = objects_.emplace_back();
        object.id = id;
        const auto type = scanner_->Attribute("type");
        object.support = type && (*type == "support" || *type == "solidsupport");
        return object;
    }

    std::uint64_t ObjectId(const char* what) const {
        std::uint64_t id = 0;
        const auto text = scanner_->Attribute("objectid");
        if (!text || !ParseWhole(*text, id))
            scanner_->Malformed(std::string("a ") + what + " needs a whole number objectid");
        return id;
    }

    Affine Transform() const {
        Affine affine;
        const auto text = scanner_->Attribute("transform");
        if (!text) return affine;
        std::string_view rest = Trimmed(*text);
        for (int k = 0; k < 12; ++k) {
            const auto end = static_cast<std::size_t>(
                std::find_if(rest.begin(), rest.end(), IsSpace) - rest.begin());
            if (rest.empty() || !ParseNumber(rest.substr(0, end), affine.m[k / 3][k % 3]))
                scanner_->Malformed("a transform needs 12 numbers");
            rest = Trimmed(rest.substr(end));
        }
        if (!rest.empty()) scanner_->Malformed("a transform needs 12 numbers");
        return affine;
    }

    void CheckCorners(const Object& object) const {
        for (std::size_t t = 0; t < object.triangles.size(); ++t)
            for (std::uint32_t corner : object.triangles[t])
                if (corner >= object.points.size())
                    Fail("triangle " + std::to_string(t + 1) + " of object " +
                         std::to_string(object.id) + " names vertex " + std::to_string(corner) +
                         ", but the object has " + std::to_string(object.points.size()) +
                         " vertices (numbered from 0)");
    }

    std::size_t Find(std::uint64_t id, const char* by) const {
        const auto found = index_.find(id);
        if (found == index_.end())
            Fail(std::string("a ") + by + " of the 3MF file names object " + std::to_string(id) +
                 ", which the file does not give");
        return found->second;
    }

    // Counts what placing object `k` adds, refusing a cycle and a nesting too deep to follow.
    Counts Count(std::size_t k, int depth) {
        if (depth > kMostNesting)
            Fail("the 3MF file nests components more than " + std::to_string(kMostNesting) +
                 " deep");
        if (state_[k] == 1)
            Fail("object " + std::to_string(objects_[k].id) +
                 " of the 3MF file is made of itself (its components lead back to it)");
        if (state_[k] == 2) return counts_[k];
        state_[k] = 1;
        const Object& object = objects_[k];
        Counts counts;
        counts.instances = 1;
        if (!object.support) {
            counts.triangles = object.triangles.size();
            counts.points = object.points.size();
        }
        for (const Component& component : object.components) {
            const Counts inner = Count(Find(component.object, "component"), depth + 1);
            counts.triangles = Sum(counts.triangles, inner.triangles);
            counts.points = Sum(counts.points, inner.points);
            counts.instances = Sum(counts.instances, inner.instances);
        }
        state_[k] = 2;
        counts_[k] = counts;
        return counts;
    }

    void Place(const std::vector<std::uint64_t>& itemObjects, const std::vector<Affine>& items) {
        for (const Object& object : objects_) CheckCorners(object);
        state_.assign(objects_.size(), 0);
        counts_.assign(objects_.size(), {});
        Counts total;
        for (std::uint64_t id : itemObjects) {
            const Counts counts = Count(Find(id, "build item"), 0);
            total.triangles = Sum(total.triangles, counts.triangles);
            total.points = Sum(total.points, counts.points);
            total.instances = Sum(total.instances, counts.instances);
        }
        if (total.triangles > most_) Fail(TooManyTriangles(total.triangles, most_));
        if (total.points > std::min<std::uint64_t>(3 * most_, 0xFFFFFFFF) ||
            total.instances > most_)
            Fail(TooManyPlaced());
        mesh_.points.reserve(static_cast<std::size_t>(total.points));
        mesh_.triangles.reserve(static_cast<std::size_t>(total.triangles));
        Affine toMillimetres;
        for (int j = 0; j < 3; ++j) toMillimetres.m[j][j] = unit_;
        for (std::size_t k = 0; k < items.size(); ++k)
            Emit(Find(itemObjects[k], "build item"), items[k].Then(toMillimetres));
    }

    void Emit(std::size_t k, const Affine& transform) {
        const Object& object = objects_[k];
        if (!object.support) {
            const auto base = static_cast<std::uint32_t>(mesh_.points.size());
            for (const MeshPoint& p : object.points) {
                const MeshPoint q = transform.Apply(p);
                if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
                    Fail("a transform in the 3MF file puts object " + std::to_string(object.id) +
                         " beyond any number");
                mesh_.points.push_back(q);
            }
            for (const auto& t : object.triangles)
                mesh_.triangles.push_back({base + t[0], base + t[1], base + t[2]});
        }
        for (const Component& component : object.components)
            Emit(Find(component.object, "component"), component.transform.Then(transform));
    }

    std::uint64_t most_;
    Mesh& mesh_;
    XmlScanner* scanner_ = nullptr;
    double unit_ = 1;
    std::uint64_t points_ = 0, triangles_ = 0, instances_ = 0;
    std::deque<Object> objects_;  // a deque: the object being read stays put as more are added
    std::unordered_map<std::uint64_t, std::size_t> index_;
    std::vector<int> state_;  // 0 not counted, 1 being counted, 2 counted
    std::vector<Counts> counts_;
};

// The model part: the target of the root's 3D model relationship, else the usual name.
std::string ModelPartName(const Zip& zip, std::uint64_t most) {
    const Entry* rels = zip.Find("_rels/.rels");
    if (!rels) return "3D/3dmodel.model";
    const std::string text = zip.Unpack(*rels, most);
    XmlScanner xml(text, Quoted(rels->name));
    for (XmlScanner::Token token; (token = xml.Next()) != XmlScanner::Token::Done;) {
        if (token != XmlScanner::Token::Start || xml.Name() != "Relationship") continue;
        const auto type = xml.Attribute("Type");
        const auto target = xml.Attribute("Target");
        if (type && target &&
            Trimmed(*type) == "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel")
            return std::string(Trimmed(*target));
    }
    return "3D/3dmodel.model";
}

}  // namespace

std::string ReadThreeMf(std::string_view bytes, std::uint64_t maxTriangles, Mesh& mesh) {
    try {
        const Zip zip(bytes);
        const std::uint64_t most =
            std::min<std::uint64_t>(maxTriangles, kHuge / kMostPartBytesPerTriangle) *
                kMostPartBytesPerTriangle +
            kPartSlack;
        const std::string name = ModelPartName(zip, most);
        const Entry* part = zip.Find(name);
        if (!part) return "the 3MF file holds no 3D model (no part " + Quoted(name) + " in it)";
        const std::string xml = zip.Unpack(*part, most);
        ModelReader(maxTriangles, mesh).Read(xml, part->name);
        return {};
    } catch (const Failed& failed) {
        mesh = {};
        return failed.problem;
    }
}

std::string ReadThreeMfModelPart(std::string_view xml, std::uint64_t maxTriangles, Mesh& mesh) {
    try {
        ModelReader(maxTriangles, mesh).Read(xml, "3D/3dmodel.model");
        return {};
    } catch (const Failed& failed) {
        mesh = {};
        return failed.problem;
    }
}

}  // namespace vantorel
