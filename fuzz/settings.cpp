// Settings reader over arbitrary bytes: decode (8-bit or UTF-16), parse, look up and set.
#include <cstdint>

#include "app/CConfiguration.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bool ok = false;
    const kiln::stringw text = kiln::game::CConfiguration::decode(data, size, ok);
    kiln::game::CConfiguration config(nullptr);
    if (ok)
        config.parse(text);
    for (const char16_t* key : {u"settings:screenWidth", u"settings:screenHeight", u"settings:driver", u":", u""}) {
        (void)config.getInt(key);
        (void)config.has(key);
    }
    for (size_t b = 0; b < config.getBlockCount(); ++b)
        for (const auto& [key, value] : config.getBlock(b).getPairs())
            if (config.getString(config.getBlock(b).getName() + u":" + key).size() > text.size())
                __builtin_trap(); // a value can never be longer than the text it came from
    config.setInt(u"settings:screenWidth", -2147483647 - 1);
    config.setString(u"new:key", text.substr(0, 16));
    return 0;
}
