/*
 * Turns the settings' driver type into a driver object: the null driver, or an OpenGL driver that
 * must finish its own setup before it is handed out.
 */
#include "video/VideoDriverFactory.h"

#include "core/ILogger.h"
#include "video/CVideoNull.h"
#include "video/CVideoOpenGL.h"

namespace brindle::video {

kiln::video::IDeviceVideoDriver* createVideoDriver(const kiln::SVideoDriverParams& params) {
    switch (params.driverType) {
    case 0:
        return new CVideoNull(params.fileSystem, params.size);
    case 3: // "DX9" in the settings of games made for Windows: served by OpenGL
        kiln::logText("Direct3D 9 is not available on this platform; using the OpenGL driver instead.",
                      kiln::ELL_WARNING);
        [[fallthrough]];
    case 4: {
        auto* driver = new CVideoOpenGL(params.fileSystem, params.size, params.window, params.fullscreen,
                                        params.stencil, params.vsync);
        // A driver that failed to set itself up is dropped, and the caller gets null, the same as
        // for an unknown type.
        if (!driver->isInitialized()) {
            driver->drop();
            return nullptr;
        }
        return driver;
    }
    default:
        kiln::logFormat(kiln::ELL_ERROR, "Unknown video driver type %d", params.driverType);
        return nullptr;
    }
}

} // namespace brindle::video
