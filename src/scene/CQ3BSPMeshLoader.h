#pragma once
#include "scene/IMesh.h"

namespace kiln::io {
class IReadFile;
}

namespace brindle::scene {

// Reads a Quake 3 map (".bsp", "IBSP" version 46): its polygon and triangle-mesh faces become
// one mesh buffer per texture. Curved patches, billboards and lightmaps are not drawn. Axes
// become the scene's by swapping y and z. Returns a new mesh with one reference for the
// caller, or null after logging why.
kiln::scene::IAnimatedMesh* loadQ3BSPMesh(kiln::io::IReadFile* file);

} // namespace brindle::scene
