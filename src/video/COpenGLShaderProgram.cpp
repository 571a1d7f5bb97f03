/*
 * Wraps a linked GL program and uploads shader constants into it. Construction locates the
 * fixed-stage uniforms, the bump uniforms and the vc/pc register arrays. It records a location for
 * each array element, zero-fills a float shadow of each array, and binds samplers s0..s15 to their
 * units. setRegisters copies whole registers into the shadow and uploads them. setFloats writes a
 * float range into the shadow and re-uploads each register it touches, so a write to part of a
 * register keeps the rest of it. Destruction deletes the program only while the context token
 * lives.
 */
#include "video/COpenGLShaderProgram.h"

#include "video/OpenGLProgramLink.h"

#include <algorithm>
#include <cstring>

namespace brindle::video {

namespace {

// Location and length of a uniform array (the compiler may have cut its unused tail).
void findArray(GLuint program, const char* name, GLint& location, GLint& count) {
    // A name the program lacks, or one the compiler removed, gives location -1 and count 0.
    location = glGetUniformLocation(program, name);
    count = 0;
    if (location < 0)
        return;
    GLint active = 0;
    glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &active);
    const std::string wanted = std::string(name) + "[0]";
    // The reported name of an array may or may not end in "[0]", so both forms match; size is the
    // number of elements kept.
    for (GLint i = 0; i < active; ++i) {
        char buffer[256];
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(program, GLuint(i), sizeof(buffer), &length, &size, &type, buffer);
        if (wanted == buffer || name == std::string(buffer)) {
            count = size;
            return;
        }
    }
}

} // namespace

COpenGLShaderProgram::COpenGLShaderProgram(GLuint program, std::weak_ptr<void> context)
    : m_program(program), m_context(std::move(context)) {
    m_uniforms.locate(program);
    m_bumpMatrix = glGetUniformLocation(program, "uBumpMatrix");
    m_bumpLuminance = glGetUniformLocation(program, "uBumpLuminance");
    findArray(program, "vc", m_registers[0], m_registerCount[0]);
    findArray(program, "pc", m_registers[1], m_registerCount[1]);
    // There is one location per element because uploads may start at any element; a count of 3
    // gives vc[0], vc[1] and vc[2].
    for (int stage = 0; stage < 2; ++stage)
        for (GLint i = 0; i < m_registerCount[stage]; ++i)
            m_elementLocations[stage].push_back(glGetUniformLocation(
                program, ((stage ? "pc[" : "vc[") + std::to_string(i) + "]").c_str()));
    // Four floats per register, starting at zero.
    for (int stage = 0; stage < 2; ++stage)
        m_shadow[stage].assign(size_t(m_registerCount[stage]) * 4, 0.f);
    // Samplers s0..s15 read the texture unit of their number.
    glUseProgram(program);
    // glUniform1i needs the program current, hence the glUseProgram above, and the program stays
    // current afterwards.
    for (int unit = 0; unit < 16; ++unit) {
        const std::string name = "s" + std::to_string(unit);
        const GLint location = glGetUniformLocation(program, name.c_str());
        if (location >= 0)
            glUniform1i(location, unit);
    }
}

COpenGLShaderProgram::~COpenGLShaderProgram() {
    // When the context is gone its objects went with it, so no GL call is made.
    if (!m_context.expired())
        glDeleteProgram(m_program);
}

std::shared_ptr<COpenGLShaderProgram> COpenGLShaderProgram::link(const std::string& vertexSource,
                                                                 const std::string& pixelSource,
                                                                 std::weak_ptr<void> context, Failure& failure,
                                                                 std::string& log) {
    const GLuint program = linkGLProgram(vertexSource.c_str(), pixelSource.c_str(), failure, log);
    if (!program)
        return nullptr;
    return std::shared_ptr<COpenGLShaderProgram>(new COpenGLShaderProgram(program, std::move(context)));
}

void COpenGLShaderProgram::setRegisters(bool pixel, const float* data, int32_t start, int32_t count) {
    const int stage = pixel ? 1 : 0;
    // Nothing is uploaded for null data, a missing array, a non-positive count or a start outside
    // the array.
    if (!data || m_registers[stage] < 0 || start < 0 || count <= 0 || start >= m_registerCount[stage])
        return;
    // Clamps to the array end: start 6 and count 4 on an 8-register array upload 2 registers.
    count = std::min(count, m_registerCount[stage] - start);
    std::copy(data, data + size_t(count) * 4, m_shadow[stage].begin() + size_t(start) * 4);
    // An upload at an element's location fills the elements from there on.
    glUniform4fv(m_elementLocations[stage][size_t(start)], count, data);
}

void COpenGLShaderProgram::setBumpEnvironment(const float matrices[8][4], const float luminance[8][2]) const {
    // Each uniform is set only if the program declares it.
    if (m_bumpMatrix >= 0)
        glUniform4fv(m_bumpMatrix, 8, &matrices[0][0]);
    if (m_bumpLuminance >= 0)
        glUniform2fv(m_bumpLuminance, 8, &luminance[0][0]);
}

bool COpenGLShaderProgram::setFloats(bool pixel, int floatOffset, const float* data, int count) {
    const int stage = pixel ? 1 : 0;
    std::vector<float>& shadow = m_shadow[stage];
    if (!data || floatOffset < 0 || count <= 0 || size_t(floatOffset) >= shadow.size())
        return false;
    // Clamps to the shadow's end: 32 floats, offset 30 and count 5 give count 2.
    count = std::min(count, int(shadow.size()) - floatOffset);
    std::copy(data, data + count, shadow.begin() + floatOffset);
    // Finds the first and last registers touched. Offset 5 with count 6 covers floats 5..10, which
    // are registers 1..2, and both whole registers are uploaded from the shadow.
    const int first = floatOffset / 4, last = (floatOffset + count - 1) / 4;
    glUniform4fv(m_elementLocations[stage][size_t(first)], last - first + 1, &shadow[size_t(first) * 4]);
    return true;
}

} // namespace brindle::video
