#include "tests/gouge/sweep_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>

namespace vantorel::gouge {
namespace {

std::uint32_t Crc(const std::string& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void Big32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

void Chunk(std::string& out, const std::string& type, const std::string& data) {
    Big32(out, static_cast<std::uint32_t>(data.size()));
    out += type + data;
    Big32(out, Crc(type + data));
}

}  // namespace

std::uint16_t Picture::Brightest() const {
    return levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
}

const std::vector<std::string>& PictureKinds() {
    static const std::vector<std::string> kinds{"noise", "checkerboard", "grooves",
                                                "walls", "staircase",    "cone16"};
    return kinds;
}

Picture MakePicture(const std::string& kind, int width, int height, std::mt19937_64& random) {
    Picture p{kind, width, height, kind == "cone16" ? 16 : 8, {}};
    p.levels.assign(static_cast<std::size_t>(width) * height, 0);
    const auto pick = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    const auto set = [&](int i, int j, int level) {
        p.levels[static_cast<std::size_t>(j) * width + i] = static_cast<std::uint16_t>(level);
    };
    if (kind == "noise") {
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) set(i, j, pick(0, 255));
    } else if (kind == "checkerboard") {
        const int cell = pick(1, 3);
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) set(i, j, (i / cell + j / cell) % 2 ? 255 : 0);
    } else if (kind == "grooves" || kind == "walls") {
        // One-pixel lines, deep on a flat top (grooves) or standing on a deep floor (walls).
        const bool grooves = kind == "grooves";
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) set(i, j, grooves ? 0 : 255);
        for (int n = pick(1, 3); n > 0; --n) {
            const bool along = pick(0, 1);  // a line along X (one row) or round A (one column)
            const int at = along ? pick(0, height - 1) : pick(0, width - 1);
            for (int k = 0; k < (along ? width : height); ++k)
                along ? set(k, at, grooves ? 255 : 0) : set(at, k, grooves ? 255 : 0);
        }
    } else if (kind == "staircase") {
        const bool alongX = pick(0, 1);
        const int tread = pick(1, 4);
        const int steps = ((alongX ? width : height) - 1) / tread + 1;
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i)
                set(i, j, 255 * ((alongX ? i : j) / tread) / std::max(1, steps - 1));
    } else {  // cone16: a round cone of 16-bit levels, deepest at a random centre
        const double ci = pick(0, width - 1), cj = pick(0, height - 1);
        const double reach = pick(3, std::max(width, height));
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i)
                set(i, j,
                    static_cast<int>(65535 *
                                     std::max(0.0, 1 - std::hypot(i - ci, j - cj) / reach)));
    }
    if (p.Brightest() == 0) set(0, 0, p.bits == 16 ? 65535 : 255);
    return p;
}

bool WritePng(const Picture& picture, const std::string& path) {
    std::string rows;
    for (int j = 0; j < picture.height; ++j) {
        rows += '\0';  // no filter
        for (int i = 0; i < picture.width; ++i) {
            const std::uint16_t v = picture.At(i, j);
            if (picture.bits == 16) rows += static_cast<char>(v >> 8);
            rows += static_cast<char>(v & 0xFF);
        }
    }
    std::string deflate = "\x78\x01";
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : rows) a = (a + c) % 65521, b = (b + a) % 65521;
    for (std::size_t at = 0; at < rows.size() || at == 0; at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, rows.size() - at);
        deflate += static_cast<char>(at + n >= rows.size() ? 1 : 0);
        deflate += static_cast<char>(n & 0xFF);
        deflate += static_cast<char>(n >> 8);
        deflate += static_cast<char>(~n & 0xFF);
        deflate += static_cast<char>((~n >> 8) & 0xFF);
        deflate += rows.substr(at, n);
        if (rows.empty()) break;
    }
    Big32(deflate, (b << 16) | a);
    std::string header;
    Big32(header, static_cast<std::uint32_t>(picture.width));
    Big32(header, static_cast<std::uint32_t>(picture.height));
    header += static_cast<char>(picture.bits);
    header += std::string("\0\0\0\0", 4);  // grey; deflate; no filter method; no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", deflate);
    Chunk(png, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out << png;
    return static_cast<bool>(out);
}

}  // namespace vantorel::gouge
