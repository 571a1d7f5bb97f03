// The OS operator's stored-numbers file (it may be damaged or edited by hand) and the command
// line splitting of launchProgram.
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/COSOperator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const brindle::StoredNumbers values = brindle::parseStoredNumbers(text);
    if (values.size() > size)
        __builtin_trap(); // every value needs at least one line of input
    const auto args = brindle::splitCommandLine(text);
    size_t total = 0;
    for (const auto& a : args)
        total += a.size();
    if (total > size)
        __builtin_trap();
    return 0;
}
