#include "COpenGLFramePacer.h"

namespace brindle::video {

void COpenGLFramePacer::frameSubmitted() {
    if (GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0))
        m_fences.push_back(fence);
    // Frames already done leave without waiting.
    while (!m_fences.empty() && glClientWaitSync(m_fences.front(), 0, 0) != GL_TIMEOUT_EXPIRED) {
        glDeleteSync(m_fences.front());
        m_fences.pop_front();
    }
    while (m_fences.size() > m_maxFramesInFlight) {
        // One second per try: a lost context or a hung driver must not hang the game loop for
        // good, and a slow frame just waits again.
        constexpr GLuint64 kOneSecond = 1000000000ull;
        for (int tries = 0; tries < 5; ++tries) {
            const GLenum result = glClientWaitSync(m_fences.front(), GL_SYNC_FLUSH_COMMANDS_BIT, kOneSecond);
            if (result != GL_TIMEOUT_EXPIRED)
                break;
        }
        glDeleteSync(m_fences.front());
        m_fences.pop_front();
    }
}

void COpenGLFramePacer::release() {
    for (GLsync fence : m_fences)
        glDeleteSync(fence);
    m_fences.clear();
}

} // namespace brindle::video
