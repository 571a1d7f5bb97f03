#pragma once
// What is wrong with a sound file a script names, for the warning of a call that plays
// nothing because of it. Checked without the sound device (a machine without sound output
// still hears about a missing file), and remembered per name, so a sound played every frame
// reads its file once.
#include <string>

namespace kiln::io {
class IFileSystem;
}

namespace kiln::lua {

enum class ESoundUse { Effect, Stream };

// "" when the file opens and has a form the engine plays: a WAV of 8 or 16 bits, mono or
// stereo, or an Ogg Vorbis file (effects); an Ogg Vorbis file (music and voice). Otherwise
// the reason, e.g. "cannot be opened".
std::string soundFileProblem(io::IFileSystem* fs, const std::string& path, ESoundUse use);

// Forgets what was remembered (files may change between runs of a game).
void forgetSoundFileChecks();

} // namespace kiln::lua
