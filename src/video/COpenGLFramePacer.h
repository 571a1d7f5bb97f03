#pragma once
// Keeps the CPU at most a few frames ahead of the GL implementation. Without it a driver that
// never blocks in the buffer swap (a software rasteriser, an offscreen surface, vsync off)
// queues frame after frame: memory grows by every queued frame's commands and input reaches
// the screen many frames late.

#include <epoxy/gl.h>

#include <cstddef>
#include <deque>

namespace brindle::video {

class COpenGLFramePacer {
public:
    explicit COpenGLFramePacer(std::size_t maxFramesInFlight = 2) : m_maxFramesInFlight(maxFramesInFlight) {}
    // Makes no GL call: the owner calls release() while its context still exists.
    ~COpenGLFramePacer() = default;
    COpenGLFramePacer(const COpenGLFramePacer&) = delete;
    COpenGLFramePacer& operator=(const COpenGLFramePacer&) = delete;

    // Call after a frame's last command (the swap): fences the frame, then waits until no more
    // than maxFramesInFlight frames are unfinished.
    void frameSubmitted();
    // Deletes the fences; needs the context current (call before the context goes).
    void release();
    // Frames fenced and not yet known to be finished.
    std::size_t framesInFlight() const { return m_fences.size(); }

private:
    std::size_t m_maxFramesInFlight;
    std::deque<GLsync> m_fences;
};

} // namespace brindle::video
