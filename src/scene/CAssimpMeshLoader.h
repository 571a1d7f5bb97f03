#pragma once
#include "core/Strings.h"
#include "scene/IMesh.h"

namespace kiln::io {
class IFileSystem;
class IReadFile;
} // namespace kiln::io

namespace brindle::scene {

// Whether the name ends in one of the mesh extensions this engine loads (.x, .3ds, .ms3d,
// .md2, .obj, .bsp), in any case.
bool isLoadableMeshFile(const kiln::stringc& name);

// Reads a mesh file: Quake 3 maps with the engine's own reader, the other kinds with Assimp.
// Files a mesh refers to (an OBJ's material library) are opened
// through fileSystem, beside the file, so aliases and archives work. The result is left-handed
// with clockwise front faces and texture rows top-down, like the rest of the scene. Returns a
// new mesh with one reference for the caller, or null after logging why.
kiln::scene::IAnimatedMesh* loadMeshFile(kiln::io::IReadFile* file, kiln::io::IFileSystem* fileSystem);

} // namespace brindle::scene
