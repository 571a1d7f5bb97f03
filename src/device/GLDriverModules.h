#pragma once

namespace brindle {

// In builds checked by AddressSanitizer, keeps the GL libraries and the driver modules they
// have loaded mapped until the process ends; elsewhere does nothing. Call once a GL window or
// context exists (SDL loads the GL libraries when it makes a GL window).
void keepGLDriverModulesLoadedForLeakCheck();

} // namespace brindle
