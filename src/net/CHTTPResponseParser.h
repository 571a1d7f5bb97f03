#pragma once
// Incremental reader of one HTTP/1.1 response as it arrives in pieces of any size: the header
// (collected across pieces), then a fixed-length body or a chunked one. Body bytes go to a
// sink as soon as they are decoded, so a download of any size is held in memory only a piece
// at a time. Every buffer is bounded: a header that never ends, a size line that never ends,
// a chunk or a Content-Length above the body limit make the response fail, never grow memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kiln::net {

class CHTTPResponseParser {
public:
    enum EState : int32_t {
        EHS_HEADER = 2,     // waiting for the header
        EHS_CHUNK_SIZE = 3, // waiting for a chunk size line
        EHS_CHUNK_DATA = 4, // inside a chunk
        EHS_FIXED = 5,      // inside a body of known length
        EHS_DONE = 6,       // the whole body has been handed to the sink
        EHS_FAILED = 7,     // see getError()
    };

    enum EError : int32_t {
        EHE_NONE = 0,
        EHE_MALFORMED,    // not an HTTP response, or a broken chunk frame
        EHE_TOO_LARGE,    // header, size line or body over its limit
        EHE_SINK_REFUSED, // the sink returned false
    };

    static constexpr size_t DEFAULT_MAX_HEADER = 64 * 1024;
    static constexpr size_t MAX_SIZE_LINE = 1024;

    // Receives decoded body bytes; returning false stops the response (EHE_SINK_REFUSED).
    using BodySink = std::function<bool(const char* data, size_t length)>;

    // maxBody: the largest body (fixed or the sum of the chunks) that is accepted.
    explicit CHTTPResponseParser(uint64_t maxBody, size_t maxHeader = DEFAULT_MAX_HEADER);

    void setSink(BodySink sink) { m_sink = std::move(sink); }
    // Called once, when the header has been read (before any body byte and before the
    // Content-Length is held against the body limit); it may fail the response by returning
    // false (for example on a status it does not want the body of).
    void setHeaderCallback(std::function<bool()> callback) { m_onHeader = std::move(callback); }

    // Starts over for a new response (limits and callbacks are kept).
    void reset();
    // Takes the next received bytes and returns the state afterwards. Bytes after the end of
    // the body are ignored.
    EState feed(const char* data, size_t length);

    EState getState() const { return m_state; }
    EError getError() const { return m_error; }
    // The status code of the response line (0 until the header has been read).
    int getStatus() const { return m_status; }
    // -1 when the header had no Content-Length (the body is then chunked).
    int64_t getContentLength() const { return m_contentLength; }
    // The media type of Content-Type without parameters ("text/html"), as sent; "" if none.
    const std::string& getContentType() const { return m_contentType; }
    uint64_t getBodyReceived() const { return m_bodyReceived; }

private:
    bool parseHeader(const std::string& header);
    bool deliver(const char* data, size_t length);
    EState fail(EError error);

    BodySink m_sink;
    std::function<bool()> m_onHeader;
    const uint64_t m_maxBody;
    const size_t m_maxHeader;

    EState m_state = EHS_HEADER;
    EError m_error = EHE_NONE;
    std::string m_pending; // header or size-line bytes not yet complete (bounded)
    int m_status = 0;
    int64_t m_contentLength = -1;
    std::string m_contentType;
    uint64_t m_remaining = 0; // of the fixed body or the current chunk
    uint64_t m_bodyReceived = 0;
    int m_chunkTrailer = 0; // bytes of the CR LF after a chunk's data still to come
};

// Parses an unsigned decimal number that makes up the whole text. False for anything else,
// including blanks, a sign and values above `max`.
bool parseDecimal(const std::string& text, uint64_t max, uint64_t& value);

} // namespace kiln::net
