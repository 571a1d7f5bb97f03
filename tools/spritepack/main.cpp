// marrow-spritepack: images plus a manifest into a sprite package.
//   marrow-spritepack <manifest> <output> [--version N] [--pagetype N] [--pagesize N]
// Image names in the manifest are relative to the manifest's folder. The options override the
// manifest's settings.
#include <cstdio>
#include <cstring>
#include <string>

#include "SpritePackageWriter.h"
#include "WholeNumber.h"

using namespace marrow::tools;

// Reads a manifest and lets the manifest parser load each image it names through a loader relative
// to the manifest's folder. It then applies option overrides to the parsed description, serializes
// it and writes the package. Exit 2 marks bad arguments, and 1 a failed read, parse or write.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <manifest> <output> [--version N] [--pagetype N] [--pagesize N]\n", argv[0]);
        return 2;
    }
    const std::string manifest = argv[1], output = argv[2];
    std::string text, error;
    if (!readTextFile(manifest, text, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The folder keeps its trailing slash: "art/ui/fonts.txt" gives "art/ui/", so "a.png" loads as
    // "art/ui/a.png"; a manifest name without '/' gives "", leaving image names relative to the
    // working folder.
    const size_t slash = manifest.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : manifest.substr(0, slash + 1);
    SPackageDesc desc;
    auto loader = [&](const std::string& name, SImage& image, std::string& why) {
        return loadPng(name.size() && name[0] == '/' ? name : folder + name, image, why);
    };
    if (!parseManifest(text, loader, desc, error)) {
        std::fprintf(stderr, "%s: %s\n", manifest.c_str(), error.c_str());
        return 1;
    }
    // Options are read after parsing so they override manifest values, as name-value pairs; a
    // repeated option keeps its last value.
    for (int i = 3; i + 1 < argc; i += 2) {
        int32_t* target = !std::strcmp(argv[i], "--version")    ? &desc.version
                          : !std::strcmp(argv[i], "--pagetype") ? &desc.pageType
                          : !std::strcmp(argv[i], "--pagesize") ? &desc.pageSize
                                                                : nullptr;
        if (!target) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
        if (!optionInt32(argv[i], argv[i + 1], *target))
            return 2;
    }
    std::vector<uint8_t> bytes;
    // Nothing is written if serialization fails.
    if (!writeSpritePackage(desc, bytes, error) || !writeFile(output, bytes, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu frames, %zu piece images, %zu states, %zu bytes\n", output.c_str(), desc.frames.size(),
                desc.pieces.size(), desc.states.size(), bytes.size());
    return 0;
}
