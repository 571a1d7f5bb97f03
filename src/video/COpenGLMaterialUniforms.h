#pragma once
#include <epoxy/gl.h>

namespace brindle::video {

// Where a program that runs the driver's fixed vertex stage (the fixed material program, or a
// shader material without a vertex program of its own) keeps the uniforms the driver sets for
// every material. A location of -1 is a uniform the program does not have; GL ignores it.
struct SMaterialUniforms {
    GLuint program = 0;
    GLint world = -1, view = -1, proj = -1, flipY = -1, remapDepth = -1, lighting = -1, type = -1,
          ambientLight = -1, matAmbient = -1, matEmissive = -1, matSpecular = -1, shininess = -1, lightCount = -1,
          lightPos = -1, lightDiffuse = -1, lightSpecular = -1, lightAmbient = -1, lightRadius = -1, hasTex0 = -1,
          hasTex1 = -1, fogEnable = -1, fogLinear = -1, fogColor = -1, fogStart = -1, fogEnd = -1, fogDensity = -1;

    void locate(GLuint linked) {
        program = linked;
        auto loc = [linked](const char* name) { return glGetUniformLocation(linked, name); };
        world = loc("uWorld");
        view = loc("uView");
        proj = loc("uProj");
        flipY = loc("uFlipY");
        remapDepth = loc("uRemapDepth");
        lighting = loc("uLighting");
        type = loc("uType");
        ambientLight = loc("uAmbientLight");
        matAmbient = loc("uMatAmbient");
        matEmissive = loc("uMatEmissive");
        matSpecular = loc("uMatSpecular");
        shininess = loc("uShininess");
        lightCount = loc("uLightCount");
        lightPos = loc("uLightPos");
        lightDiffuse = loc("uLightDiffuse");
        lightSpecular = loc("uLightSpecular");
        lightAmbient = loc("uLightAmbient");
        lightRadius = loc("uLightRadius");
        hasTex0 = loc("uHasTex0");
        hasTex1 = loc("uHasTex1");
        fogEnable = loc("uFogEnable");
        fogLinear = loc("uFogLinear");
        fogColor = loc("uFogColor");
        fogStart = loc("uFogStart");
        fogEnd = loc("uFogEnd");
        fogDensity = loc("uFogDensity");
    }
};

} // namespace brindle::video
