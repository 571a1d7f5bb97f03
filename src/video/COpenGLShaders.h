#pragma once
// GLSL of the OpenGL driver: the 2D batch programs (quads as triangles, small quads as points)
// and the program that emulates the fixed material types.

#include <string>

namespace brindle::video::shaders {

inline constexpr const char* k2dVertex = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUV;
layout(location = 5) in vec4 aClamp;
uniform float uFlipY;
noperspective out vec4 vColor;
noperspective out vec2 vUV;
flat out vec4 vClamp;
void main() {
    gl_Position = vec4(aPos.x, aPos.y * uFlipY, 0.0, 1.0);
    vColor = aColor.bgra;
    vUV = aUV;
    vClamp = aClamp;
}
)";

// The 2D fragment program comes in three variants, chosen by MODE (prefixed with the version
// line when compiled) rather than by a uniform: a software rasteriser runs both sides of a
// branch, and the 2D batch is its busiest path. MODE 0 vertex colour only, 1 texture times
// vertex colour keeping the vertex alpha, 2 the same with texture alpha times vertex alpha.
// Texture coordinates are clamped to the source rectangle's outer texel centres so filtering
// never reaches texels outside it. 2D positions carry w = 1, so the attributes need no
// perspective correction.
// How both 2D fragment programs (this one and the point quads') combine the vertex colour with
// the texel for their MODE.
inline constexpr const char* k2dCombine = R"(
vec4 combine(vec4 color, vec4 texel) {
#if MODE == 1
    return vec4(color.rgb * texel.rgb, color.a);
#else
    return color * texel;
#endif
}
)";

inline constexpr const char* k2dFragmentBody = R"(
noperspective in vec4 vColor;
noperspective in vec2 vUV;
flat in vec4 vClamp;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
#if MODE == 0
    fragColor = vColor;
#else
    fragColor = combine(vColor, texture(uTex, clamp(vUV, vClamp.xy, vClamp.zw)));
#endif
}
)";

// Small textured 2D quads (a rotated sprite a few pixels wide) are drawn as one point each
// instead of two triangles: a software rasteriser pays mostly per primitive for them. The point
// is the square around the quad's bounding box; the fragment program maps the pixel back to
// texture coordinates with the quad's inverse edges and drops the pixels whose coordinates
// leave the source rectangle, i.e. the pixels outside the quad. Positions arrive in device
// coordinates like the triangle batch's; the lower-right corner is implied (a parallelogram).
inline constexpr const char* kPointQuadVertex = R"(#version 330 core
layout(location = 0) in vec2 aUpperLeft;
layout(location = 1) in vec2 aUpperRight;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aLowerLeft;
layout(location = 4) in vec4 aUV; // at the upper-left corner, then at the lower-right corner
layout(location = 5) in vec4 aClamp;
uniform float uFlipY;
uniform vec2 uHalfViewport;
flat out vec4 vColor;
flat out mat2 vUVFromPointCoord;
flat out vec2 vUVAtPointCorner;
flat out vec4 vSourceRect;
flat out vec4 vClamp;
// Pixels from the viewport centre, y growing the way gl_PointCoord's t does.
vec2 toPixels(vec2 device) { return vec2(device.x, -device.y * uFlipY) * uHalfViewport; }
void main() {
    vec2 ul = toPixels(aUpperLeft), ur = toPixels(aUpperRight), ll = toPixels(aLowerLeft);
    vec2 lr = ur + ll - ul;
    vec2 lo = min(min(ul, ur), min(ll, lr)), hi = max(max(ul, ur), max(ll, lr));
    vec2 centre = (lo + hi) * 0.5;
    float size = max(hi.x - lo.x, hi.y - lo.y) + 0.01;
    gl_Position = vec4(centre.x / uHalfViewport.x, -centre.y / uHalfViewport.y, 0.0, 1.0);
    gl_PointSize = size;
    // A pixel p lies at (s, t) = inverse(edges) * (p - ul) on the quad, and its texture
    // coordinates are uv0 + (s, t) * (uv1 - uv0); p = centre + (gl_PointCoord - 0.5) * size.
    mat2 edges = mat2(ur - ul, ll - ul);
    mat2 toUV = mat2(aUV.z - aUV.x, 0.0, 0.0, aUV.w - aUV.y) * inverse(edges);
    vUVFromPointCoord = toUV * size;
    vUVAtPointCorner = aUV.xy + toUV * (centre - vec2(size * 0.5) - ul);
    vSourceRect = vec4(min(aUV.xy, aUV.zw), max(aUV.xy, aUV.zw));
    vColor = aColor.bgra;
    vClamp = aClamp;
}
)";

// MODE as for the 2D fragment program (1 or 2: point quads are always textured).
inline constexpr const char* kPointQuadFragmentBody = R"(
flat in vec4 vColor;
flat in mat2 vUVFromPointCoord;
flat in vec2 vUVAtPointCorner;
flat in vec4 vSourceRect;
flat in vec4 vClamp;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    vec2 uv = vUVFromPointCoord * gl_PointCoord + vUVAtPointCorner;
    if (any(lessThan(uv, vSourceRect.xy)) || any(greaterThanEqual(uv, vSourceRect.zw)))
        discard;
    fragColor = combine(vColor, texture(uTex, clamp(uv, vClamp.xy, vClamp.zw)));
}
)";

// A 2D fragment program's source for a MODE: version, mode, the shared combination, the body.
inline std::string fragmentForMode(int mode, const char* body) {
    return "#version 330 core\n#define MODE " + std::to_string(mode) + "\n" + k2dCombine + body;
}

inline constexpr const char* kMaterialVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUV;
layout(location = 4) in vec2 aUV2;
uniform mat4 uWorld;
uniform mat4 uView;
uniform mat4 uProj;
uniform float uFlipY;
uniform bool uRemapDepth;
uniform bool uLighting;
uniform int uType;
uniform vec4 uAmbientLight;
uniform vec4 uMatAmbient;
uniform vec4 uMatEmissive;
uniform vec4 uMatSpecular;
uniform float uShininess;
uniform int uLightCount;
uniform vec4 uLightPos[8];
uniform vec4 uLightDiffuse[8];
uniform vec4 uLightSpecular[8];
uniform vec4 uLightAmbient[8];
uniform float uLightRadius[8];
out vec4 vColor;
out vec3 vSpecular;
out vec2 vUV;
out vec2 vUV2;
out float vFogDistance;
#ifdef SHADER_VARYINGS
// The vertex outputs a shader material's pixel program reads, named after what they carry.
out vec4 v_COLOR0;
out vec4 v_COLOR1;
out vec4 v_TEXCOORD0;
out vec4 v_TEXCOORD1;
out vec4 v_TEXCOORD2;
out vec4 v_TEXCOORD3;
out vec4 v_TEXCOORD4;
out vec4 v_TEXCOORD5;
out vec4 v_TEXCOORD6;
out vec4 v_TEXCOORD7;
#endif
void main() {
    vec4 worldPos = uWorld * vec4(aPos, 1.0);
    vec4 viewPos = uView * worldPos;
    vec4 p = uProj * viewPos;
    if (uRemapDepth)
        p.z = p.z * 2.0 - p.w; // the scene's projections give depth 0..1
    p.y *= uFlipY;
    gl_Position = p;
    vec4 vc = aColor.bgra;
    vec3 n = mat3(uWorld) * aNormal;
    float nl = length(n);
    n = nl > 0.0 ? n / nl : n;
    vSpecular = vec3(0.0);
    if (uLighting) {
        vec3 ambient = uAmbientLight.rgb;
        vec3 diffuse = vec3(0.0);
        for (int i = 0; i < uLightCount; ++i) {
            vec3 l;
            float attenuation = 1.0;
            if (uLightPos[i].w == 0.0) {
                l = -normalize(uLightPos[i].xyz);
            } else {
                vec3 d = uLightPos[i].xyz - worldPos.xyz;
                float dist = length(d);
                l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
                attenuation = 1.0 / (1.0 + dist / max(uLightRadius[i], 0.0001));
            }
            ambient += uLightAmbient[i].rgb;
            float ndotl = max(dot(n, l), 0.0);
            diffuse += uLightDiffuse[i].rgb * ndotl * attenuation;
            if (uShininess > 0.0 && ndotl > 0.0) {
                vec3 eye = normalize(-(uView * worldPos).xyz);
                vec3 h = normalize(normalize(mat3(uView) * l) + eye);
                vec3 nv = normalize(mat3(uView) * n);
                vSpecular += uLightSpecular[i].rgb * pow(max(dot(nv, h), 0.0), uShininess) * attenuation;
            }
        }
        vColor = vec4(uMatEmissive.rgb + ambient * uMatAmbient.rgb + diffuse * vc.rgb, vc.a);
        vSpecular *= uMatSpecular.rgb;
    } else {
        vColor = vc;
    }
    vUV = aUV;
    vUV2 = aUV2;
    if (uType == 9 || uType == 10 || uType == 14) {
        // Sphere map and reflection: camera-space normal or reflection vector scaled into 0..1.
        vec3 nv = normalize(mat3(uView) * n + vec3(0.0, 0.0, 1e-6));
        if (uType == 9) {
            vUV = vec2(nv.x * 0.5 + 0.5, -nv.y * 0.5 + 0.5);
        } else {
            vec3 r = reflect(normalize(viewPos.xyz + vec3(0.0, 0.0, 1e-6)), nv);
            vUV2 = vec2(r.x * 0.5 + 0.5, -r.y * 0.5 + 0.5);
        }
    }
    vFogDistance = abs(viewPos.z);
#ifdef SHADER_VARYINGS
    v_COLOR0 = vColor;
    v_COLOR1 = vec4(vSpecular, 1.0);
    v_TEXCOORD0 = vec4(vUV, 0.0, 1.0);
    v_TEXCOORD1 = vec4(vUV2, 0.0, 1.0);
    v_TEXCOORD2 = v_TEXCOORD3 = v_TEXCOORD4 = v_TEXCOORD5 = v_TEXCOORD6 = v_TEXCOORD7 = vec4(0.0, 0.0, 0.0, 1.0);
#endif
}
)";

// The fixed vertex stage of shader materials that have no vertex program of their own.
inline std::string shaderFixedVertex() {
    const std::string text = kMaterialVertex;
    return "#version 330 core\n#define SHADER_VARYINGS\n" + text.substr(text.find('\n') + 1);
}

inline constexpr const char* kMaterialFragment = R"(#version 330 core
in vec4 vColor;
in vec3 vSpecular;
in vec2 vUV;
in vec2 vUV2;
in float vFogDistance;
uniform sampler2D uTex0;
uniform sampler2D uTex1;
uniform bool uHasTex0;
uniform bool uHasTex1;
uniform int uType;
uniform bool uFogEnable;
uniform bool uFogLinear;
uniform vec4 uFogColor;
uniform float uFogStart;
uniform float uFogEnd;
uniform float uFogDensity;
out vec4 fragColor;
void main() {
    vec4 t0 = uHasTex0 ? texture(uTex0, vUV) : vec4(1.0);
    vec4 t1 = uHasTex1 ? texture(uTex1, vUV2) : vec4(1.0);
    vec4 c;
    if (uType == 1) {                    // solid_2layer: second texture over the first by diffuse alpha
        c = vec4(mix(t0.rgb, t1.rgb, vColor.a), 1.0);
    } else if (uType >= 2 && uType <= 5) { // lightmap, add, m2, m4
        vec3 l = uType == 3 ? t0.rgb + t1.rgb : t0.rgb * t1.rgb * (uType == 4 ? 2.0 : uType == 5 ? 4.0 : 1.0);
        c = vec4(l, 1.0);
    } else if (uType >= 6 && uType <= 8) { // lightmap with dynamic light: times diffuse
        float m = uType == 7 ? 2.0 : uType == 8 ? 4.0 : 1.0;
        c = vec4(t0.rgb * vColor.rgb * t1.rgb * m, 1.0);
    } else if (uType == 10) {            // reflection_2layer
        c = vec4(t0.rgb * vColor.rgb * t1.rgb, 1.0);
    } else if (uType == 12) {            // trans_alphach: alpha from the texture
        c = vec4(t0.rgb * vColor.rgb, t0.a);
    } else if (uType == 13) {            // trans_vertex_alpha
        c = vec4(t0.rgb * vColor.rgb, vColor.a);
    } else if (uType == 14) {            // trans_reflection_2layer
        c = vec4(t0.rgb * vColor.rgb * t1.rgb, vColor.a);
    } else {                             // solid, sphere_map, trans_add and shader bases
        c = t0 * vColor;
    }
    c.rgb = min(c.rgb + vSpecular, vec3(1.0));
    if (uFogEnable) {
        float f = uFogLinear ? (uFogEnd - vFogDistance) / max(uFogEnd - uFogStart, 0.0001)
                             : exp(-uFogDensity * vFogDistance);
        c.rgb = mix(uFogColor.rgb, c.rgb, clamp(f, 0.0, 1.0));
    }
    fragColor = c;
}
)";

} // namespace brindle::video::shaders
