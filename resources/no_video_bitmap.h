// Bitmap 143, the NO VIDEO picture: 326 × 245 pixels, a dark blue-green field with the words
// NO VIDEO in white at its centre. Kept as a description rather than pixels: the text is a mask
// of 43 × 7 cells ('#' is text), each cell a square of kCellPixels, centred in the field.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace resources::no_video_bitmap {

inline constexpr int kWidth = 326;
inline constexpr int kHeight = 245;
// Blue, green, red.
inline constexpr std::array<std::uint8_t, 3> kField = {0x50, 0x48, 0x00};
inline constexpr std::array<std::uint8_t, 3> kText = {0xFF, 0xFF, 0xFF};
inline constexpr int kCellPixels = 5;
inline constexpr std::array<std::string_view, 7> kTextMask = {
    "#...#..###....#...#..###..####..#####..###.",
    "##..#.#...#...#...#...#...#...#.#.....#...#",
    "#.#.#.#...#...#...#...#...#...#.#.....#...#",
    "#.#.#.#...#...#...#...#...#...#.####..#...#",
    "#..##.#...#...#...#...#...#...#.#.....#...#",
    "#...#.#...#....#.#....#...#...#.#.....#...#",
    "#...#..###......#....###..####..#####..###.",
};

}  // namespace resources::no_video_bitmap
