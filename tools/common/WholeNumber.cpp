#include "WholeNumber.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace marrow::tools {

bool parseInt32(const std::string& text, int32_t& value, int base) {
    // strtoll skips leading blanks; a token with blanks in it is not one number.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    errno = 0;
    char* end = nullptr;
    const long long x = std::strtoll(text.c_str(), &end, base);
    if (*end != '\0' || errno == ERANGE || x < INT32_MIN || x > INT32_MAX)
        return false;
    value = int32_t(x);
    return true;
}

bool optionInt32(const char* option, const char* text, int32_t& value) {
    if (parseInt32(text, value))
        return true;
    std::fprintf(stderr, "%s needs a whole number, not '%s'\n", option, text);
    return false;
}

} // namespace marrow::tools
