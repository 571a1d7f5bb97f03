#pragma once

namespace marrow {

// Fills kiln::deviceFactories() with the application's subsystems.
void installDeviceFactories();

} // namespace marrow
