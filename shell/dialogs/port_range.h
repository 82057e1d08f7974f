// The ports a settings dialog accepts: the integers a TCP port may be.
#pragma once

inline constexpr int kLowestPort = 1;
inline constexpr int kHighestPort = 65535;
