#pragma once
// Work on untrusted data inside outside libraries that are known to crash or hang on some
// inputs (Assimp's mesh readers, glslang's HLSL front end) runs in a forked child process. The
// child hands its result back as bytes through a pipe and ends; a child that dies, hangs past
// its time or sends too much costs the caller an error, never the game.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kiln::core {

struct SChildResult {
    enum EOutcome {
        Finished,  // the child ran the work and ended normally; bytes holds what it returned
        Died,      // the child crashed or ended abnormally before handing a whole result
        TimedOut,  // it ran past the time it was given and was killed
        TooBig,    // it sent more than the bytes allowed and was killed
        NoProcess, // no pipe or process could be made
    };
    EOutcome outcome = NoProcess;
    std::vector<uint8_t> bytes;
};

// Runs `work` in a child process and waits at most `timeout` for its bytes. The child shares a
// copy of this process's memory at the moment of the call; it must only compute (no GL, no
// sockets, no threads of ours survive the fork) and never returns into the caller's code: it
// ends with _exit, so nothing of the parent (window, GL context, files) is torn down there.
SChildResult runInChildProcess(const std::function<std::vector<uint8_t>()>& work, std::chrono::milliseconds timeout,
                               size_t maxBytes);

// Appends plain values and strings to a result, for the child side.
class CByteWriter {
public:
    template <class T>
    void put(const T& value) {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        m_bytes.insert(m_bytes.end(), p, p + sizeof(T));
    }
    void putBytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + size);
    }
    void putString(const std::string& s) {
        put<uint32_t>(uint32_t(s.size()));
        putBytes(s.data(), s.size());
    }
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Reads what a CByteWriter wrote; every take is checked against the bytes that came, so a
// damaged result reads as false, never past its end.
class CByteReader {
public:
    explicit CByteReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
    template <class T>
    bool take(T& value) {
        return takeBytes(&value, sizeof(T));
    }
    bool takeBytes(void* to, size_t size) {
        if (left() < size)
            return false;
        std::memcpy(to, m_bytes.data() + m_pos, size);
        m_pos += size;
        return true;
    }
    bool takeString(std::string& s) {
        uint32_t size = 0;
        if (!take(size) || left() < size)
            return false;
        s.assign(reinterpret_cast<const char*>(m_bytes.data() + m_pos), size);
        m_pos += size;
        return true;
    }
    size_t left() const { return m_bytes.size() - m_pos; }

private:
    const std::vector<uint8_t>& m_bytes;
    size_t m_pos = 0;
};

} // namespace kiln::core
