/*
 * Converts text between UTF-8 and UTF-16 and checks whether text is valid UTF-8. utf8ToUtf16
 * decodes leniently and replaces each bad byte with U+FFFD. isValidUtf8 applies the same
 * lead-byte, continuation, overlong and surrogate rules strictly, plus the U+10FFFF limit.
 * textToWide uses it to choose between UTF-8 decoding and narrowToWide. utf16ToUtf8 joins
 * surrogate pairs back into code points and replaces any unpaired one.
 */
#include "core/Strings.h"

namespace kiln {

stringw utf8ToUtf16(std::string_view s) {
    stringw out;
    // Each input byte yields at most one UTF-16 unit, so the input size is an upper bound.
    out.reserve(s.size());
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6) {
            len = 2;
        } else if ((c >> 4) == 0xE) {
            len = 3;
        } else if ((c >> 3) == 0x1E) {
            len = 4;
        }
        if (len > 1) {
            if (i + len > s.size()) {
                cp = 0xFFFD;
                len = 1;
            } else {
                // Keeps the payload bits of the lead byte; e.g. C3 A9 gives ((0xC3 & 0x1F) << 6) |
                // 0x29 = 0xE9.
                cp = c & (0x7F >> len);
                bool ok = true;
                for (size_t k = 1; k < len; ++k) {
                    const unsigned char cc = static_cast<unsigned char>(s[i + k]);
                    if ((cc & 0xC0) != 0x80) {
                        ok = false;
                        break;
                    }
                    cp = (cp << 6) | (cc & 0x3F);
                }
                // Overlong forms and encoded surrogates are not UTF-8; let through, they
                // would become lone or forged surrogate pairs in the UTF-16 text.
                static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
                if (ok && (cp < minimum[len] || (cp >= 0xD800 && cp <= 0xDFFF)))
                    ok = false;
                // On failure only the lead byte is consumed, so decoding resumes at the next byte
                // and a valid sequence after a bad one is still read.
                if (!ok) {
                    cp = 0xFFFD;
                    len = 1;
                }
            }
        }
        // Splits into a surrogate pair; e.g. U+1F600 minus 0x10000 is 0xF600, giving 0xD83D and
        // 0xDE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else if (cp > 0x10FFFF) {
            // A four-byte form above U+10FFFF consumes all its bytes and yields one U+FFFD.
            out.push_back(0xFFFD);
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

bool isValidUtf8(std::string_view s) {
    static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        if (c < 0x80)
            len = 1;
        else if ((c >> 5) == 0x6)
            len = 2;
        else if ((c >> 4) == 0xE)
            len = 3;
        else if ((c >> 3) == 0x1E)
            len = 4;
        else
            return false;
        if (i + len > s.size())
            return false;
        char32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The per-length minimums reject overlong forms; e.g. C0 80 decodes to 0, which is below
        // 0x80.
        if (cp < minimum[len] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
            return false;
        i += len;
    }
    return true;
}

stringw textToWide(std::string_view s) {
    return isValidUtf8(s) ? utf8ToUtf16(s) : narrowToWide(s);
}

stringc utf16ToUtf8(std::u16string_view s) {
    stringc out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate followed by a low one is combined; e.g. D83D DE00 gives 0x10000 + (0x3D
        // << 10) + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Any other surrogate unit becomes U+FFFD, which is then written as three bytes.
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace kiln
