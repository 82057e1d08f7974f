// The window colours of the program, as 0xRRGGBB.
#pragma once

#include <cstdint>

namespace resources {

constexpr std::uint32_t kSteelBlue = 0x6286A5;  // RGB(98,134,165): backgrounds
constexpr std::uint32_t kDarkBlue = 0x013246;   // RGB(1,50,70): the panel titles
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;

}  // namespace resources
