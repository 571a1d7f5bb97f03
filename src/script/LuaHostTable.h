#pragma once
#include <lua.hpp>

namespace marrow::lua {

// Registers the global table `brindle` of host functions on L.
void registerHostTable(lua_State* L);

// The segment test behind brindle.lineIntersects, in 32-bit floats. On a miss x and y are 0,
// except that two collinear horizontal (vertical) segments leave the shared y (x) filled in.
bool lineIntersects(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                    float& x, float& y);

} // namespace marrow::lua
