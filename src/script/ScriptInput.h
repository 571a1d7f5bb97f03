#pragma once
// Input snapshot that the game state keeps for the host table (isKeyPressed,
// isMouseButtonPressed): a byte per key code and per mouse button (0 left, 1 right,
// 2 middle), 1 while down. Process-wide; every new game state clears it.
#include <array>
#include <cstdint>

namespace marrow::lua {

struct SInputSnapshot {
    std::array<uint8_t, 256> keyDown{};
    std::array<uint8_t, 3> mouseDown{};
};

SInputSnapshot& inputSnapshot();
void clearInputSnapshot();

} // namespace marrow::lua
