/*
 * Reads one HTTP response incrementally. feed is a state machine: it gathers the header or a chunk
 * size line in m_pending, hands a complete header to parseHeader, then passes body bytes through
 * deliver to the sink, counting them against the body limit. fail records the error, frees the
 * pending buffer and leaves the parser in EHS_FAILED, where feed does nothing more. EHS_DONE is
 * also final, so reset must be called before a second response is fed.
 */
#include "net/CHTTPResponseParser.h"

#include <algorithm>
#include <cstring>

#include "core/Strings.h"

namespace kiln::net {

namespace {

// Strips spaces and tabs from both ends, and a CR from the end only, so " \tgzip\r" becomes
// "gzip"; an all-blank string gives "".
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return s.substr(a, b - a);
}

// "Name: value" with the name compared without regard to case; value trimmed.
bool headerValue(const std::string& line, const char* name, std::string& value) {
    // The colon must follow the name directly, so "Content-Length : 5" does not match. A line no
    // longer than the name, such as "Content-Length" alone, fails before any comparison.
    const size_t n = std::strlen(name);
    if (line.size() <= n || line[n] != ':' || toLower(line.substr(0, n)) != toLower(name))
        return false;
    value = trim(line.substr(n + 1));
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Checks for overflow before each step. With max 99 and text "100", v is 10 when the last digit
// comes, and 10 > (99 - 0) / 10 = 9 refuses it. The 20-character cap bounds the loop, since no
// uint64_t needs more decimal digits.
bool parseDecimal(const std::string& text, uint64_t max, uint64_t& value) {
    if (text.empty() || text.size() > 20)
        return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        const uint64_t d = static_cast<uint64_t>(c - '0');
        if (v > (max - d) / 10)
            return false;
        v = v * 10 + d;
    }
    value = v;
    return true;
}

CHTTPResponseParser::CHTTPResponseParser(uint64_t maxBody, size_t maxHeader)
    : m_maxBody(maxBody), m_maxHeader(maxHeader) {}

void CHTTPResponseParser::reset() {
    m_state = EHS_HEADER;
    m_error = EHE_NONE;
    m_pending.clear();
    m_status = 0;
    m_contentLength = -1;
    m_contentType.clear();
    m_remaining = 0;
    m_bodyReceived = 0;
    m_chunkTrailer = 0;
}

CHTTPResponseParser::EState CHTTPResponseParser::fail(EError error) {
    m_error = error;
    m_state = EHS_FAILED;
    // The buffer's capacity is released as well, so a failed parser holds no header memory until
    // reset.
    m_pending.clear();
    m_pending.shrink_to_fit();
    return m_state;
}

bool CHTTPResponseParser::deliver(const char* data, size_t length) {
    if (length == 0)
        return true;
    // Counted before the sink is called, so getBodyReceived includes a piece the sink refused;
    // with no sink set, the body is only counted.
    m_bodyReceived += length;
    return !m_sink || m_sink(data, length);
}

bool CHTTPResponseParser::parseHeader(const std::string& header) {
    // Lines end with LF; a CR before it is dropped by trim.
    size_t start = 0;
    bool first = true;
    bool haveLength = false, haveType = false;
    // The header text stops before the blank line, so its last line has no LF; that line is taken
    // when find returns npos and end becomes the size.
    while (start <= header.size()) {
        size_t end = header.find('\n', start);
        if (end == std::string::npos)
            end = header.size();
        const std::string line = header.substr(start, end - start);
        start = end + 1;
        if (first) {
            first = false;
            // "HTTP/1.1 200 OK": the status is the three digits at position 9.
            if (line.size() < 12 || line.compare(0, 7, "HTTP/1.") != 0 || line[8] != ' ')
                return false;
            for (int i = 9; i < 12; ++i)
                if (line[i] < '0' || line[i] > '9')
                    return false;
            // The code must be exactly three digits: "HTTP/1.1 2000" is refused, while "HTTP/1.1
            // 200" with nothing after it is accepted.
            if (line.size() > 12 && line[12] != ' ' && line[12] != '\r')
                return false;
            // For "HTTP/1.1 404 Not Found" this gives 4*100 + 0*10 + 4 = 404.
            m_status = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
            continue;
        }
        std::string value;
        // Only the first Content-Length and the first Content-Type count; later repeats match
        // neither branch and are ignored.
        if (!haveLength && headerValue(line, "Content-Length", value)) {
            haveLength = true;
            uint64_t length = 0;
            // Capped at half the uint64_t range so the value still fits the signed
            // m_contentLength, where -1 means absent.
            if (!parseDecimal(value, UINT64_MAX / 2, length)) {
                m_error = EHE_MALFORMED;
                return false;
            }
            // Over the limit is refused in feed, after the header callback has seen the
            // status: an error page says which error, whatever its size.
            m_contentLength = static_cast<int64_t>(length);
        } else if (!haveType && headerValue(line, "Content-Type", value)) {
            haveType = true;
            // Parameters after ';' are cut, so "text/html; charset=utf-8" becomes "text/html".
            m_contentType = trim(value.substr(0, value.find(';')));
        }
    }
    return true;
}

CHTTPResponseParser::EState CHTTPResponseParser::feed(const char* data, size_t length) {
    size_t pos = 0;
    // Each pass handles the current state. Once the body is complete the loop stops, and any bytes
    // left in the input are never looked at.
    while (m_state != EHS_DONE && m_state != EHS_FAILED) {
        if (m_state == EHS_HEADER || m_state == EHS_CHUNK_SIZE) {
            const bool header = m_state == EHS_HEADER;
            const char* terminator = header ? "\r\n\r\n" : "\r\n";
            const size_t termLength = header ? 4 : 2;
            const size_t limit = header ? m_maxHeader : MAX_SIZE_LINE;
            // Look for the terminator only where it can newly appear, and take no more input
            // than the limit allows.
            const size_t searchFrom = m_pending.size() >= termLength - 1 ? m_pending.size() - (termLength - 1) : 0;
            // m_pending never grows past limit + termLength, because only that much more input is
            // appended.
            const size_t take = std::min(length - pos, limit + termLength - m_pending.size());
            m_pending.append(data + pos, take);
            // Example: with 10 header bytes already pending and the 4-byte terminator, the search
            // starts at 7, so a CR LF CR LF split across two pieces is still found.
            const size_t found = m_pending.find(terminator, searchFrom);
            if (found == std::string::npos) {
                pos += take;
                // Once the buffer is full to that bound without a terminator, the line cannot end
                // within the limit.
                if (m_pending.size() >= limit + termLength)
                    return fail(EHE_TOO_LARGE);
                return m_state;
            }
            // Bytes after the terminator are given back to the input.
            const size_t used = found + termLength;
            // Example: 10 bytes pending, take 20, terminator found at 25. Then used is 29, one of
            // the 30 bytes lies beyond it, and pos advances by 19 so that byte is read next as
            // body.
            pos += take - (m_pending.size() - used);
            const std::string text = m_pending.substr(0, found);
            m_pending.clear();
            if (header) {
                // The terminator may lie in the extra termLength bytes allowed above, so a header
                // ending there is still over the limit.
                if (text.size() > limit)
                    return fail(EHE_TOO_LARGE);
                // parseHeader sets m_error only for a bad Content-Length; any other refusal is
                // reported as malformed.
                if (!parseHeader(text))
                    return fail(m_error == EHE_NONE ? EHE_MALFORMED : m_error);
                if (m_onHeader && !m_onHeader())
                    return fail(EHE_SINK_REFUSED);
                // A Content-Length over m_maxBody is refused only after the callback has run; a
                // chunked body is checked chunk by chunk instead.
                if (m_contentLength >= 0 && static_cast<uint64_t>(m_contentLength) > m_maxBody)
                    return fail(EHE_TOO_LARGE);
                if (m_contentLength >= 0) {
                    m_remaining = static_cast<uint64_t>(m_contentLength);
                    // Content-Length 0 finishes at once without entering a body state.
                    m_state = m_remaining == 0 ? EHS_DONE : EHS_FIXED;
                } else {
                    // Without a Content-Length the body is read as chunked; no other header is
                    // consulted.
                    m_state = EHS_CHUNK_SIZE;
                }
            } else {
                // A hexadecimal size; anything after its digits (extensions) is ignored.
                uint64_t size = 0;
                size_t digits = 0;
                while (digits < text.size() && hexDigit(text[digits]) >= 0) {
                    // Sixteen hex digits already fill 64 bits, so a seventeenth means a size no
                    // limit could allow.
                    if (digits == 16)
                        return fail(EHE_TOO_LARGE);
                    size = size * 16 + static_cast<uint64_t>(hexDigit(text[digits]));
                    ++digits;
                }
                if (digits == 0)
                    return fail(EHE_MALFORMED);
                // Compared with what is left of the limit rather than added to the count, so the
                // sum of the chunks never exceeds m_maxBody and the subtraction cannot wrap while
                // m_bodyReceived stays within it.
                if (size > m_maxBody - m_bodyReceived)
                    return fail(EHE_TOO_LARGE);
                // The zero-size last chunk ends the body; any trailer lines after it are not read.
                if (size == 0) {
                    m_state = EHS_DONE;
                } else {
                    m_remaining = size;
                    m_chunkTrailer = 2;
                    m_state = EHS_CHUNK_DATA;
                }
            }
            continue;
        }

        // Body states stop here when the piece is used up; the header and size-line states return
        // from inside their branch instead.
        if (pos >= length)
            break;
        if (m_remaining > 0) {
            // Takes no more than the chunk or fixed body still needs, so bytes of the next size
            // line never reach the sink.
            const size_t n = static_cast<size_t>(std::min<uint64_t>(m_remaining, length - pos));
            m_remaining -= n;
            if (!deliver(data + pos, n))
                return fail(EHE_SINK_REFUSED);
            pos += n;
            if (m_remaining == 0 && m_state == EHS_FIXED)
                m_state = EHS_DONE;
            continue;
        }
        // The CR LF that closes a chunk's data.
        const char expected = m_chunkTrailer == 2 ? '\r' : '\n';
        if (data[pos] != expected)
            return fail(EHE_MALFORMED);
        ++pos;
        if (--m_chunkTrailer == 0)
            m_state = EHS_CHUNK_SIZE;
    }
    return m_state;
}

} // namespace kiln::net
