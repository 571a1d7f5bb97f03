// Feeds arbitrary bytes to the sprite package loader, then walks everything a loaded package
// offers (states, images, piece images) the way the engine does, without a video driver.
#include <cstdint>
#include <cstring>

#include "io/IReadFile.h"
#include "video/content/CSpritePackage.h"
#include "video/content/ISpriteAnimationImage.h"
#include "video/content/ISpriteAnimationState.h"

// Each call loads the input as a sprite package, then plays every named state, sizes every piece
// image and updates all states once; inputs over 16 MiB are skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24))
        return 0;
    // One spare byte keeps the allocation non-empty for zero-size input; the copy is handed to the
    // memory file with the final argument true and is not deleted here.
    auto* copy = new uint8_t[size + 1];
    std::memcpy(copy, data, size);
    kiln::io::IReadFile* file = kiln::io::createMemoryReadFile(copy, int32_t(size), "fuzz.spr", true);
    auto* package = new brindle::video::CSpritePackage(nullptr, 1);
    if (package->load(file, "fuzz.spr")) {
        for (const kiln::stringc& name : package->getStateNames()) {
            kiln::video::ISpriteAnimationState* state = package->createStateByName(name);
            if (!state)
                continue;
            // Four half-second updates carry each state through two seconds of animation, so later
            // frames are also sized and drawn.
            for (int i = 0; i < 4; ++i) {
                state->update(0.5f);
                (void)state->getSize(0);
                (void)state->getFullSize(0);
                state->draw(kiln::Pos2i(0, 0), nullptr, 0xFFFFFFFF);
            }
        }
        for (const auto& piece : package->getPieceImages())
            if (kiln::video::ISpriteAnimationImage* image = package->getImage(piece.id)) {
                (void)image->getSize();
                // Each image returned by getImage is released once its size has been read.
                image->release();
            }
        package->updateStates(1.f);
    }
    package->drop();
    file->drop();
    return 0;
}
