#pragma once
// Whole numbers typed by a game maker: manifest fields and command-line options.
#include <cstdint>
#include <string>

namespace marrow::tools {

// True when text is one whole number and nothing else (no trailing letters, no fraction) that
// fits in 32 bits; value is set only then. base as for strtol (0: "0x" hex and "0" octal too).
bool parseInt32(const std::string& text, int32_t& value, int base = 10);

// A command-line option's number: prints "<option> needs a whole number, not '<text>'" to stderr
// and returns false when text is not one.
bool optionInt32(const char* option, const char* text, int32_t& value);

} // namespace marrow::tools
