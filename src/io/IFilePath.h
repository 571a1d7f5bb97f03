#pragma once
#include "core/IUnknown.h"
#include "core/Strings.h"

namespace kiln::io {

// The alias-expanded form of a name, as a shareable object (IFileSystem::createFilePath).
class IFilePath : public IUnknown {
public:
    virtual const stringc& getPath() const = 0;
};

} // namespace kiln::io
