#pragma once

// Half of a whole number rounded towards minus infinity (C++ division truncates towards
// zero, which would centre a too-large window one pixel off).
constexpr int floor_half(int value) { return value >= 0 ? value / 2 : -((-value + 1) / 2); }
