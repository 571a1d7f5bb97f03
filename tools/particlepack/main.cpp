// marrow-particlepack: a text file of effects into a particle package.
//   marrow-particlepack <effects.txt> <output> [--version N]
// The option overrides the file's `version` line (default 8).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ParticlePackageWriter.h"
#include "SpritePackageWriter.h"
#include "WholeNumber.h"

using namespace marrow::tools;

// Reads an effects text file, parses it into a package description, optionally replaces its
// version, then serializes and writes the package; exit 2 marks bad arguments and 1 a failed read,
// parse or write.
int main(int argc, char** argv) {
    // Accepts exactly two arguments, or two followed by "--version" and its value; any other shape
    // is a usage error.
    if (argc != 3 && !(argc == 5 && !std::strcmp(argv[3], "--version"))) {
        std::fprintf(stderr, "usage: %s <effects.txt> <output> [--version N]\n", argv[0]);
        return 2;
    }
    std::string text, error;
    if (!readTextFile(argv[1], text, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    SParticlePackageDesc desc;
    if (!parseParticleText(text, desc, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    // Applied after parsing so it wins over the file's version line.
    if (argc == 5 && !optionInt32("--version", argv[4], desc.version))
        return 2;
    std::vector<uint8_t> bytes;
    if (!writeParticlePackage(desc, bytes, error) || !writeFile(argv[2], bytes, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("%s: version %d, %zu effects, %zu bytes\n", argv[2], desc.version, desc.effects.size(), bytes.size());
    return 0;
}
