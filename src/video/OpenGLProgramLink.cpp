/*
 * Turns a vertex source and a pixel source into one linked GL program. compileStage builds each
 * stage, and linkGLProgram joins them, reporting the failing step in failure and GL's info log in
 * log. On every failure path, each shader and program made so far is deleted before 0 is returned.
 */
#include "video/OpenGLProgramLink.h"

#include <algorithm>
#include <cstring>

namespace brindle::video {

namespace {

// Returns the compiled shader, or 0 with its info log. The log buffer gets at least one byte so
// data() is writable even when GL reports length 0. It is then cut at the first NUL, so log.size()
// matches the text.
GLuint compileStage(GLenum kind, const char* source, std::string& log) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok)
        return shader;
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    log.assign(size_t(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    glDeleteShader(shader);
    return 0;
}

} // namespace

GLuint linkGLProgram(const char* vertexSource, const char* pixelSource, EGLProgramFailure& failure,
                     std::string& log) {
    failure = EGLProgramFailure::None;
    log.clear();
    GLuint vs = compileStage(GL_VERTEX_SHADER, vertexSource, log);
    if (!vs) {
        failure = EGLProgramFailure::VertexStage;
        return 0;
    }
    GLuint fs = compileStage(GL_FRAGMENT_SHADER, pixelSource, log);
    if (!fs) {
        glDeleteShader(vs);
        failure = EGLProgramFailure::PixelStage;
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Deleting here only flags the attached shaders; GL frees them with the program, so the link
    // failure path needs no further shader deletes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok)
        return program;
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    log.assign(size_t(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, GLsizei(log.size()), nullptr, log.data());
    log.resize(std::strlen(log.c_str()));
    glDeleteProgram(program);
    failure = EGLProgramFailure::Link;
    return 0;
}

} // namespace brindle::video
