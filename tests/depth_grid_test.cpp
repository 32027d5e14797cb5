#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <vector>

#include "core/depth_grid.h"
#include "core/run_error.h"

namespace vantorel {
namespace {

// A picture of 16 bits a channel, as a decoded 16-bit PNG or TIFF reaches the run.
class WidePicture final : public Picture {
public:
    WidePicture(int width, int height) : width_(width), height_(height), pixels_(width * height) {}
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    std::uint32_t Colour(int column, int row) const override {
        const auto& p = pixels_[row * width_ + column];
        return Rgb(p[0] >> 8, p[1] >> 8, p[2] >> 8);
    }
    int ChannelMaximum() const override { return 65535; }
    void ReadBrightnessRow(int row, std::uint32_t* out) const override {
        for (int column = 0; column < width_; ++column) {
            const auto& p = pixels_[row * width_ + column];
            out[column] = p[0] + p[1] + p[2];
        }
    }
    void Set(int column, int row, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        pixels_[row * width_ + column] = {r, g, b};
    }

private:
    int width_;
    int height_;
    std::vector<std::array<std::uint32_t, 3>> pixels_;
};

// Every depth of a built grid, picture rows only, column by column.
std::vector<double> Depths(const DepthGrid& grid) {
    std::vector<double> depths;
    for (int i = 0; i < grid.Width(); ++i)
        for (int j = 0; j < grid.PictureHeight(); ++j) depths.push_back(grid.At(i, j));
    return depths;
}

TEST(DepthGrid, BrightnessWeighsTheChannelsEqually) {
    struct Case {
        std::uint32_t colour;
        int brightness;
    } cases[] = {{Rgb(255, 0, 0), 255}, {Rgb(0, 255, 0), 255},     {Rgb(0, 0, 255), 255},
                 {Rgb(100, 100, 100), 300}, {Rgb(255, 255, 255), 765}, {0, 0},
                 // Bits above the 24 of a colour are no part of it.
                 {0xFF000000u | Rgb(1, 2, 3), 6}, {0xFFFFFFFFu, 765}};
    for (const Case& c : cases) EXPECT_EQ(Brightness(c.colour), c.brightness) << c.colour;
}

TEST(DepthGrid, TheBrightestPixelGetsTheFullDepth) {
    ColourTable picture(3, 2);
    picture.SetColour(2, 1, Rgb(10, 0, 0));
    picture.SetColour(0, 1, Rgb(5, 0, 0));
    DepthGrid grid(3, 2, GridShape::Plain);
    BuildDepthGrid(grid, picture, 2);
    EXPECT_EQ(grid.At(2, 1), 2);
    EXPECT_EQ(grid.At(0, 1), 5 * (2.0 / 10));
    EXPECT_EQ(grid.At(1, 1), 0);

    BuildDepthGrid(grid, picture, -1);
    EXPECT_EQ(grid.At(2, 1), -1);
}

TEST(DepthGrid, UniformColourIsCutToTheFullDepthEverywhere) {
    ColourTable picture(4, 3, Rgb(30, 40, 50));
    DepthGrid grid(4, 3, GridShape::Plain);
    BuildDepthGrid(grid, picture, 1.25);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(grid.At(i, j), 1.25);
}

TEST(DepthGrid, ClosedGridRepeatsRowZeroAsTheWrapRow) {
    ColourTable picture(3, 4);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) picture.SetColour(i, j, Rgb(i * 40 + j, 0, 0));
    DepthGrid grid(3, 4, GridShape::Closed);
    ASSERT_EQ(grid.Rows(), 5);
    BuildDepthGrid(grid, picture, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(grid.At(i, 4), grid.At(i, 0));
}

TEST(DepthGrid, AllBlackPictureIsADivisionByZero) {
    ColourTable picture(2, 2);
    DepthGrid grid(2, 2, GridShape::Plain);
    try {
        BuildDepthGrid(grid, picture, 1);
        FAIL();
    } catch (const RunError& e) {
        EXPECT_STREQ(e.what(), "Floating point division by zero");
    }
}

// Inverted, white is no cut and black the full depth: a picture and its negative, one read
// plainly and the other inverted, give the very same depths, for 8 and 16 bits a channel,
// however the grid is laid out; and a picture of nothing but white cannot be inverted.
TEST(DepthGrid, InvertedNegativeGivesThePlainPicturesDepths) {
    const int width = 300, height = 500;  // large enough for the two-thread path
    ColourTable picture(width, height), negative(width, height);
    WidePicture wide(width, height), wideNegative(width, height);
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            const std::uint32_t r = (i * 7 + j) % 256, g = (i * j) % 200, b = (j * 3) % 256;
            picture.SetColour(i, j, Rgb(r, g, b));
            negative.SetColour(i, j, Rgb(255 - r, 255 - g, 255 - b));
            const std::uint32_t wr = (i * 211 + j * 37) % 65536, wg = (i * j * 13) % 60000;
            wide.Set(i, j, wr, wg, 17);
            wideNegative.Set(i, j, 65535 - wr, 65535 - wg, 65535 - 17);
        }
    }
    const struct {
        const char* name;
        const Picture& plain;
        const Picture& inverted;
    } pictures[] = {{"8 bits", picture, negative}, {"16 bits", wide, wideNegative}};
    for (const auto& p : pictures) {
        for (GridShape shape : {GridShape::Plain, GridShape::Closed}) {
            for (GridOrder order : {GridOrder::ByRow, GridOrder::ByColumn}) {
                SCOPED_TRACE(::testing::Message() << p.name << ", shape " << int(shape)
                                                  << ", order " << int(order));
                DepthGrid plain(width, height, shape, order), inverted(width, height, shape, order);
                BuildDepthGrid(plain, p.plain, 2.5);
                BuildDepthGrid(inverted, p.inverted, 2.5, true);
                ASSERT_EQ(Depths(inverted), Depths(plain));
                for (int i = 0; shape == GridShape::Closed && i < width; ++i) {
                    ASSERT_EQ(inverted.At(i, height), inverted.At(i, 0));
                }
            }
        }
    }

    // Black and white swap their depths.
    ColourTable blackAndWhite(2, 1);
    blackAndWhite.SetColour(1, 0, Rgb(255, 255, 255));
    DepthGrid grid(2, 1, GridShape::Plain);
    BuildDepthGrid(grid, blackAndWhite, 1.5, true);
    EXPECT_EQ(grid.At(0, 0), 1.5);
    EXPECT_EQ(grid.At(1, 0), 0);

    ColourTable white(2, 2, Rgb(255, 255, 255));
    EXPECT_THROW(BuildDepthGrid(grid, white, 1, true), RunError);
}

// 16 bits a channel keep 65536 levels a channel: a grey ramp gets a depth of its own for
// every step, the brightest the full depth, each depth × brightness / the brightest's.
TEST(DepthGrid, SixteenBitsAChannelKeepEveryLevel) {
    const int width = 4096;
    WidePicture ramp(width, 2);
    for (int i = 0; i < width; ++i) {
        ramp.Set(i, 0, i * 16, i * 16, i * 16);
        ramp.Set(i, 1, i * 16 + 1, i * 16, i * 16);
    }
    for (GridOrder order : {GridOrder::ByRow, GridOrder::ByColumn}) {
        DepthGrid grid(width, 2, GridShape::Plain, order);
        BuildDepthGrid(grid, ramp, 3);
        const std::vector<double> depths = Depths(grid);
        EXPECT_EQ(std::set<double>(depths.begin(), depths.end()).size(), 2u * width);
        const double brightest = 3.0 * (width - 1) * 16 + 1;
        EXPECT_EQ(grid.At(width - 1, 1), brightest * (3 / brightest));
        EXPECT_NEAR(grid.At(width - 1, 1), 3, 1e-15);
        EXPECT_EQ(grid.At(100, 0), 3.0 * 1600 * (3 / brightest));
        EXPECT_EQ(grid.At(0, 0), 0);
    }
}

}  // namespace
}  // namespace vantorel
