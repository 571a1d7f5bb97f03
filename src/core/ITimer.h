#pragma once
#include <cstdint>

#include "core/IUnknown.h"

namespace kiln {

// Monotonic time since an arbitrary start.
class ITimer : public IUnknown {
public:
    virtual uint32_t getTime() const = 0;      // milliseconds
    virtual double getTimeSeconds() const = 0; // seconds
};

} // namespace kiln
