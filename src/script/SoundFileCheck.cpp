/*
 * Finds, without a sound device, why a named sound file would not play, and caches the answer per
 * path and use in s_checked until forgetSoundFileChecks clears it. check decides by extension
 * first, then reads the file and tests its leading bytes.
 */
#include "script/SoundFileCheck.h"

#include <cctype>
#include <map>
#include <vector>

#include "audio/SoundDecoders.h"
#include "io/IFileSystem.h"
#include "io/IReadFile.h"

namespace kiln::lua {

namespace {

std::map<std::pair<std::string, ESoundUse>, std::string> s_checked;

bool endsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    if (s.size() < t.size())
        return false;
    // The tail is compared as given, so it must be lowercase; the path's case is ignored, so
    // "BOOM.WAV" matches ".wav".
    for (size_t i = 0; i < t.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - t.size() + i])) != t[i])
            return false;
    return true;
}

// Sound effects are decoded whole; bigger files are refused by the driver anyway.
constexpr int32_t kLargestChecked = 64 * 1024 * 1024;

std::string check(io::IFileSystem* fs, const std::string& path, ESoundUse use) {
    const bool wav = endsWith(path, ".wav"), ogg = endsWith(path, ".ogg");
    // Tested before the extension check, so a .wav stream gets the Ogg message.
    if (use == ESoundUse::Stream && !ogg)
        return "is not an Ogg Vorbis (.ogg) file";
    if (!wav && !ogg)
        return "is neither a .wav nor an .ogg file";
    io::IReadFile* file = fs ? fs->createAndOpenFile(path) : nullptr;
    if (!file)
        return "cannot be opened (missing or unreadable)";
    const int32_t size = file->getSize();
    // A size outside 1..64 MiB reads only 4 bytes, enough for the Ogg signature; short or failed
    // reads are trimmed below.
    std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 && size <= kLargestChecked ? size : 4));
    const int32_t got = file->read(bytes.data(), static_cast<int32_t>(bytes.size()));
    file->drop();
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (ogg)
        return bytes.size() >= 4 && bytes[0] == 'O' && bytes[1] == 'g' && bytes[2] == 'g' && bytes[3] == 'S'
                   ? ""
                   : "is not an Ogg Vorbis file";
    if (!brindle::audio::checkWaveImage(bytes.data(), bytes.size()))
        return "is not a WAV file the engine plays (PCM of 8 or 16 bits, mono or stereo)";
    return "";
}

} // namespace

std::string soundFileProblem(io::IFileSystem* fs, const std::string& path, ESoundUse use) {
    const auto key = std::make_pair(path, use);
    const auto found = s_checked.find(key);
    if (found != s_checked.end())
        return found->second;
    // Empty answers are cached too, so a good file is also read only once.
    return s_checked[key] = check(fs, path, use);
}

void forgetSoundFileChecks() { s_checked.clear(); }

} // namespace kiln::lua
