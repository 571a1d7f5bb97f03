// The incremental HTTP response reader on whatever a server may send, cut into received
// pieces at fuzzer-chosen places: headers across pieces, chunk sizes and extensions,
// Content-Length values, bytes after the end. The first two bytes pick the body limit and
// the piece size. Checks that the body handed out never exceeds the limit and that a
// finished fixed-length response delivered exactly its length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/CHTTPResponseParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint64_t limits[4] = {0, 100, 65536, UINT64_MAX / 2};
    const uint64_t maxBody = limits[data[0] & 3];
    const size_t piece = 1 + (data[1] % 64) * (data[0] & 4 ? 512 : 1);
    data += 2;
    size -= 2;

    kiln::net::CHTTPResponseParser parser(maxBody, 4096);
    uint64_t delivered = 0;
    parser.setSink([&](const char* bytes, size_t length) {
        delivered += length;
        // Touch every byte so the sanitizer sees reads outside the input.
        volatile char sum = 0;
        for (size_t i = 0; i < length; ++i)
            sum = sum + bytes[i];
        return true;
    });
    parser.setHeaderCallback([&] { return parser.getStatus() != 299; });
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        const auto state = parser.feed(reinterpret_cast<const char*>(data) + at, n);
        if (state == kiln::net::CHTTPResponseParser::EHS_DONE || state == kiln::net::CHTTPResponseParser::EHS_FAILED)
            break;
    }
    if (delivered > maxBody || delivered != parser.getBodyReceived())
        std::abort();
    if (parser.getState() == kiln::net::CHTTPResponseParser::EHS_DONE && parser.getContentLength() >= 0 &&
        delivered != static_cast<uint64_t>(parser.getContentLength()))
        std::abort();
    return 0;
}
