#pragma once

namespace marrow::states {

// Ids of the game main's state machine.
enum EStateId : int {
    ESID_QUIT = 1,    // no state follows; the game main stops
    ESID_RUN_LUA = 2, // the script state, CRunLuaState
};

} // namespace marrow::states
