/*
 * Fills the shared content factories with lambdas that create, load and drop sprite and particle
 * packages, for the driver to call.
 */
#include "video/content/CParticlePackage.h"
#include "video/content/CSpritePackage.h"

namespace brindle::video {

using namespace kiln;
using namespace kiln::video;

void registerSpritePackageFactory() {
    SContentPackageFactories& f = contentPackageFactories();
    f.loadSpritePackage = [](IVideoDriver& driver, int option, io::IReadFile& file,
                             const stringc& name) -> ISpritePackage* {
        auto* package = new CSpritePackage(&driver, option);
        // On a failed load, the new package's own reference is dropped and null is returned, so
        // the caller never receives a half-read package.
        if (package->load(&file, name))
            return package;
        package->drop();
        return nullptr;
    };
    // Tolerates null, so a caller may pass the result of a failed load.
    f.dropSpritePackage = [](ISpritePackage* package) {
        if (package)
            package->drop();
    };
}

void registerParticlePackageFactory() {
    SContentPackageFactories& f = contentPackageFactories();
    f.loadParticlePackage = [](IVideoDriver&, io::IReadFile& file, const stringc&) -> IParticlePackage* {
        auto* package = new CParticlePackage();
        if (package->load(&file))
            return package;
        package->drop();
        return nullptr;
    };
    f.dropParticlePackage = [](IParticlePackage* package) {
        if (package)
            package->drop();
    };
}

} // namespace brindle::video
