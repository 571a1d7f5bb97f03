#include "io/IFileSystem.h"

namespace kiln::io {

// UNFINISHED: the file system is being written; until then no file system can be created.
IFileSystem* createFileSystem() { return nullptr; }

} // namespace kiln::io
