// The five status lamps of the main window: picture controls that show one of three bitmaps.
#pragma once

constexpr int kOffLamp = 1008;
constexpr int kListeningLamp = 1009;
constexpr int kRouterLamp = 1011;
constexpr int kStreamingLamp = 1012;
constexpr int kMotionLamp = 1200;

// The values are the bitmap resource ids of the lamp pictures.
enum class LampColor : int { Green = 139, Grey = 140, Red = 141 };
