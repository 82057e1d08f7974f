// The requests link threads hand their owner (PhoneServerOwner::PostLinkRequest), by the
// numbers the window messages of the same names have.
#pragma once

#include "ui/window_messages.h"

constexpr ui::UINT WM_NEXT_CAMERA = ui::WM_APP + 2;
constexpr ui::UINT WM_PREV_CAMERA = ui::WM_APP + 3;
// WM_APP + 4, the frame request, is posted no more: each streaming thread encodes its own frames.
constexpr ui::UINT WM_MOTION_CHECK = ui::WM_APP + 5;
constexpr ui::UINT WM_START_RECORDING = ui::WM_APP + 6;
constexpr ui::UINT WM_STOP_RECORDING = ui::WM_APP + 7;
