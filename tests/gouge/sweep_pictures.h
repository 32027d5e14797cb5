#pragma once

// The gouge sweep's depth maps: small grey pictures of the shapes that have caught toolpaths
// out (noise, checkerboards, one-pixel grooves and walls, staircases, a 16-bit cone), and a
// plain PNG writer for them.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vantorel::gouge {

struct Picture {
    std::string kind;
    int width = 0;
    int height = 0;
    int bits = 8;                       // 8 or 16 per pixel, grey
    std::vector<std::uint16_t> levels;  // row by row, row 0 at the top

    std::uint16_t At(int column, int row) const {
        return levels[static_cast<std::size_t>(row) * width + column];
    }
    std::uint16_t Brightest() const;
};

// The kinds MakePicture knows.
const std::vector<std::string>& PictureKinds();
Picture MakePicture(const std::string& kind, int width, int height, std::mt19937_64& random);

// A grey PNG of 8 or 16 bits, its data in stored (uncompressed) deflate blocks.
bool WritePng(const Picture& picture, const std::string& path);

}  // namespace vantorel::gouge
