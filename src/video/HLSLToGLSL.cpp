/*
 * Turns one HLSL program stage into GLSL 3.30 in four steps: rewriteForGlslang prepares the text,
 * glslang compiles it to SPIR-V, SPIRV-Cross renames the constant block, samplers, inputs and
 * outputs and emits GLSL, and rewriteDeclarations reworks the varying declarations line by line.
 * translate checks the text, warms the compiler once, then runs translateHere in a child process.
 * The child hands its result back as bytes from packTranslation, which unpackTranslation reads, so
 * the two must keep the same field order. The only state shared between calls is the two
 * once_flags, for glslang's process setup and for the warm-up.
 */
#include "video/HLSLToGLSL.h"

// Debian's glslang is built with its HLSL front end; its headers show the HLSL calls only then.
#ifndef ENABLE_HLSL
#define ENABLE_HLSL 1
#endif

#include <glslang/MachineIndependent/localintermediate.h>
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross_c.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/ChildProcess.h"
#include "core/PrintableText.h"
#include "video/HLSLSourceRewrite.h"

namespace brindle::video::hlsl {

namespace {

// A translation that takes longer than this is given up.
constexpr int kTranslationSeconds = 20;
// The compiler's messages handed back are cut to this many bytes.
constexpr size_t kMaxMessages = 64 * 1024;
// A program every stage compiles, for warming the compiler up.
constexpr const char* kWarmUpProgram = "float4 main(float4 p : POSITION) : COLOR { return p; }\n";

// The vertex attributes of the driver by semantic; other inputs read an attribute that no
// vertex format feeds (GL gives 0, 0, 0, 1).
int attributeFor(const std::string& semantic, int& spare) {
    // The five known semantics take fixed locations 0 to 4. Any other semantic takes the current
    // value of spare and moves spare on by one, so the caller keeps that counter across all inputs
    // of a stage.
    if (semantic == "POSITION0")
        return 0;
    if (semantic == "NORMAL0")
        return 1;
    if (semantic == "COLOR0")
        return 2;
    if (semantic == "TEXCOORD0")
        return 3;
    if (semantic == "TEXCOORD1")
        return 4;
    // For example, with spare at 6, BINORMAL0 and then TANGENT0 get locations 6 and 7, and spare
    // ends at 8.
    return spare++;
}

// Upper case, with an index: "texcoord" -> "TEXCOORD0", "SV_Target" -> "COLOR0".
std::string normalSemantic(const char* raw) {
    // Examples: "sv_target1" becomes "SV_TARGET1" and then "COLOR1"; "texcoord" has no trailing
    // digit, so it becomes "TEXCOORD0".
    std::string s;
    for (const char* p = raw; *p; ++p)
        s += char(std::toupper(static_cast<unsigned char>(*p)));
    // compare with a fixed count also works on strings shorter than the prefix: they simply do not
    // match.
    if (s.compare(0, 9, "SV_TARGET") == 0)
        s = "COLOR" + s.substr(9);
    else if (s.compare(0, 11, "SV_POSITION") == 0)
        s = "POSITION" + s.substr(11);
    // An empty semantic becomes "0".
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.back())))
        s += '0';
    // Any character that is not a letter or digit becomes '_', because the result is built into
    // GLSL identifiers (a_, io_, v_, fragColor).
    std::string safe;
    for (char c : s)
        safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return safe;
}

// Fills spirv and returns true only when parse and link succeed, the entry point is found and the
// SPIR-V is not empty. On a parse or link failure, messages holds glslang's info log.
bool compileToSpirv(const std::string& text, const char* entryPoint, bool pixel, std::vector<unsigned>& spirv,
                    std::string& messages) {
    // glslang needs InitializeProcess before any TShader. call_once runs it once even when several
    // threads translate at the same time.
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
    const EShLanguage language = pixel ? EShLangFragment : EShLangVertex;
    glslang::TShader shader(language);
    const char* source = text.c_str();
    const int length = int(text.size());
    shader.setStringsWithLengths(&source, &length, 1);
    // A null or empty entry point falls back to "main", here and in the not-found message.
    shader.setEntryPoint(entryPoint && *entryPoint ? entryPoint : "main");
    // The input is HLSL read for a Vulkan client, with SPIR-V 1.0 as the target; SPIRV-Cross later
    // turns that SPIR-V into desktop GLSL.
    shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    // Resources and inputs/outputs without explicit bindings or locations get them assigned. HLSL
    // IO mapping keeps register numbers as bindings, and translateHere reads a sampler's binding
    // as its register.
    shader.setAutoMapBindings(true);
    shader.setAutoMapLocations(true);
    shader.setHlslIoMapping(true);
    // The same message rules serve both parse and link, and include glslang's Direct3D 9
    // compatible HLSL reading.
    const auto rules = EShMessages(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl | EShMsgHlslDX9Compatible);
    // Parses with glslang's default resource limits and default version 100, not
    // forward-compatible.
    if (!shader.parse(GetDefaultResources(), 100, false, rules)) {
        messages = shader.getInfoLog();
        return false;
    }
    glslang::TProgram program;
    program.addShader(&shader);
    // Even a single shader is linked, because only the linked program gives the intermediate that
    // holds the resolved entry point.
    if (!program.link(rules)) {
        messages = program.getInfoLog();
        return false;
    }
    const glslang::TIntermediate* intermediate = program.getIntermediate(language);
    // An unmatched entry point name can leave the intermediate with no entry point, so this case
    // is reported on its own.
    if (!intermediate || intermediate->getNumEntryPoints() < 1) {
        messages = std::string("entry point '") + (entryPoint && *entryPoint ? entryPoint : "main") + "' not found";
        return false;
    }
    // If GlslangToSpv produces nothing, the result is false and messages stays as it was.
    glslang::GlslangToSpv(*intermediate, spirv);
    return !spirv.empty();
}

// Lets unique_ptr destroy the SPIRV-Cross context. The context owns the parsed IR, the compiler
// and every string it hands out, including the emitted GLSL, so that text is copied into a
// std::string before the context goes.
struct ContextDeleter {
    void operator()(spvc_context_s* context) const { spvc_context_destroy(context); }
};

// Fills the constant table from the flattened global constant block.
void listConstants(spvc_compiler compiler, spvc_type_id typeId, ShaderConstantTable& table) {
    // Offsets and sizes are in bytes, and registers are 16 bytes. For example, a vec3 at offset 16
    // with size 12 gives floatOffset 4, floatCount 3, registerBegin 1 and registerCount 1. A mat4
    // at offset 32 with size 64 gives registerBegin 2 and registerCount 4.
    spvc_type type = spvc_compiler_get_type_handle(compiler, typeId);
    const unsigned members = spvc_type_get_num_member_types(type);
    for (unsigned i = 0; i < members; ++i) {
        unsigned offset = 0;
        size_t size = 0;
        spvc_compiler_type_struct_member_offset(compiler, type, i, &offset);
        spvc_compiler_get_declared_struct_member_size(compiler, type, i, &size);
        SShaderVariable v;
        const char* name = spvc_compiler_get_member_name(compiler, typeId, i);
        v.name = name ? name : "";
        // An int or bool global is set through its float copy, under its own name.
        const std::string prefix = kFloatCopyPrefix;
        // Stripping the prefix means a caller sets an int or bool global by the name the program
        // uses, while the offsets still point at the float copy.
        if (v.name.compare(0, prefix.size(), prefix) == 0)
            v.name = v.name.substr(prefix.size());
        v.floatOffset = int(offset / 4);
        v.floatCount = int((size + 3) / 4);
        v.registerBegin = int(offset / 16);
        // Adding offset % 16 counts the registers the member actually touches. For example, 8
        // bytes at offset 12 give (12 + 8 + 15) / 16 = 2 registers.
        v.registerCount = int((offset % 16 + size + 15) / 16);
        table.push_back(v);
    }
}

// The swizzle that takes a type's components from a vec4 (none for a vec4 read as xyzw).
std::string vectorSwizzle(const std::string& type, const char* components) {
    // The types are GLSL names from SPIRV-Cross. "vec3" has its count at index 3 and "ivec2" at
    // index 4. Scalars count 1, and anything else counts 4.
    const size_t n = type == "float" || type == "int" || type == "uint" || type == "bool" ? 1
                     : type.size() == 4 && std::isdigit(static_cast<unsigned char>(type[3])) ? size_t(type[3] - '0')
                     : type.size() == 5 && std::isdigit(static_cast<unsigned char>(type[4])) ? size_t(type[4] - '0')
                                                                                             : 4;
    // Examples: vec2 with "xyzw" gives ".xy", float with "bgra" gives ".b", vec4 with "xyzw" gives
    // "", and vec4 with "bgra" gives ".bgra".
    return n >= 4 && components[0] == 'x' ? std::string() : "." + std::string(components, std::min<size_t>(n, 4));
}

// Reads a declaration of the translated program's global scope: "[layout(...) ]in|out type name;"
// at the start of a line, whose name is one the stage's inputs and outputs were given.
bool declarationLine(const std::string& line, const std::set<std::string>& names, std::string& storage,
                     std::string& type, std::string& name) {
    // SPIRV-Cross indents statements inside functions, so requiring a non-space first character
    // and a trailing ';' limits matches to global declarations.
    if (line.empty() || line.back() != ';' || std::isspace(static_cast<unsigned char>(line[0])))
        return false;
    std::string rest = line.substr(0, line.size() - 1);
    // Drops everything up to the first ')'. For example, "layout(location = 3) in vec2
    // a_TEXCOORD0;" leaves " in vec2 a_TEXCOORD0".
    if (rest.compare(0, 7, "layout(") == 0) {
        const size_t close = rest.find(')');
        if (close == std::string::npos)
            return false;
        rest = rest.substr(close + 1);
    }
    std::istringstream words(rest);
    std::vector<std::string> w;
    for (std::string word; words >> word;)
        w.push_back(word);
    // The name must be the last word and one of the given io names. Storage is taken as the third
    // word from the end, so qualifiers written before it are allowed.
    if (w.size() < 3 || !names.count(w.back()))
        return false;
    storage = w[w.size() - 3];
    if (storage != "in" && storage != "out")
        return false;
    type = w[w.size() - 2];
    name = w.back();
    return true;
}

// The declarations of the stage's varyings become vec4 varyings named after their semantics,
// with a define that gives the program its own type back. ioNames are the names the inputs and
// outputs were given (io_<semantic>, a_COLOR<n>); only their declarations are touched.
std::string rewriteDeclarations(const std::string& glsl, bool pixel, const std::set<std::string>& ioNames,
                                std::set<std::string>& varyings, bool& hasPosition) {
    // Lines that are not matching declarations are copied unchanged. Every output line ends in
    // "\n", whether or not the last input line did.
    std::istringstream in(glsl);
    std::string line, out;
    while (std::getline(in, line)) {
        std::string storage, type, name;
        if (!declarationLine(line, ioNames, storage, type, name)) {
            out += line + "\n";
            continue;
        }
        // io_ declarations are what the stages pass between them: vertex outputs and pixel inputs.
        if (name.compare(0, 3, "io_") == 0 && storage == (pixel ? "in" : "out")) {
            const std::string semantic = name.substr(3);
            // The vertex position is not a varying. It becomes a plain global that the wrapper
            // main reads to build gl_Position.
            if (!pixel && semantic == "POSITION0") {
                out += "vec4 " + name + " = vec4(0.0, 0.0, 0.0, 1.0);\n";
                hasPosition = true;
                continue;
            }
            const std::string varying = "v_" + semantic;
            varyings.insert(varying);
            out += std::string(pixel ? "in" : "out") + " vec4 " + varying + ";\n";
            // For example, "out vec2 io_TEXCOORD0;" becomes "out vec4 v_TEXCOORD0;" plus "#define
            // io_TEXCOORD0 v_TEXCOORD0.xy". Both stages then declare vec4, so their types match at
            // link time.
            out += "#define " + name + " " + varying + vectorSwizzle(type, "xyzw") + "\n";
            continue;
        }
        // For example, "layout(location = 2) in vec4 a_COLOR0;" becomes "layout(location = 2) in
        // vec4 a_COLOR0_bgra;" plus "#define a_COLOR0 a_COLOR0_bgra.bgra". The substr keeps
        // everything before the name.
        if (!pixel && storage == "in" && name.compare(0, 7, "a_COLOR") == 0) {
            // Vertex colours are BGRA bytes, as Direct3D colours are; programs read them as RGBA.
            out += line.substr(0, line.size() - 1 - name.size()) + name + "_bgra;\n";
            out += "#define " + name + " " + name + "_bgra" + vectorSwizzle(type, "bgra") + "\n";
            continue;
        }
        // Other matched declarations stay as they are, such as vertex attributes that are not
        // colours.
        out += line + "\n";
    }
    return out;
}

// Runs the whole translation in the calling process. It fills stage.source, stage.constants and
// stage.varyings, and sets messages on any failure.
bool translateHere(const std::string& text, const char* entryPoint, bool pixel,
                   const std::set<std::string>& pixelVaryings, SStage& stage, std::string& messages) {
    std::string prepared;
    if (!rewriteForGlslang(text, prepared, messages))
        return false;
    std::vector<unsigned> spirv;
    if (!compileToSpirv(prepared, entryPoint, pixel, spirv, messages))
        return false;

    spvc_context raw = nullptr;
    if (spvc_context_create(&raw) != SPVC_SUCCESS) {
        messages = "SPIRV-Cross is not available";
        return false;
    }
    // From here on, every return destroys the context. fail reads the last error through raw while
    // the context is still alive.
    std::unique_ptr<spvc_context_s, ContextDeleter> context(raw);
    auto fail = [&]() {
        messages = spvc_context_get_last_error_string(raw);
        return false;
    };
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    if (spvc_context_parse_spirv(raw, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(raw, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) !=
            SPVC_SUCCESS)
        return fail();
    spvc_compiler_options options = nullptr;
    spvc_compiler_create_compiler_options(compiler, &options);
    // The output is desktop GLSL 3.30 without the 420pack extension; bindings and sets are removed
    // below anyway.
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 330);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE);
    spvc_compiler_install_compiler_options(compiler, options);

    // This must run before the resources are listed and the GLSL is compiled. It combines separate
    // texture and sampler pairs into the combined samplers GLSL 3.30 uses, and those are renamed
    // below.
    spvc_compiler_build_combined_image_samplers(compiler);
    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
        return fail();
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;

    // The global constants become the register array of the stage.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        // Only the first uniform buffer listed is taken as the global constants. Its members fill
        // stage.constants, and the block is named vc for a vertex stage or pc for a pixel stage.
        const bool globals = i == 0;
        if (globals) {
            listConstants(compiler, list[i].base_type_id, stage.constants);
            // The flattened array takes the name of the block's type.
            spvc_compiler_set_name(compiler, list[i].id, pixel ? "pc" : "vc");
            spvc_compiler_set_name(compiler, list[i].base_type_id, pixel ? "pc" : "vc");
        }
        // Binding and set decorations are dropped before flattening. Flattening turns each block
        // into a plain uniform vec4 array, addressed by register.
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
        if (spvc_compiler_flatten_buffer_block(compiler, list[i].id) != SPVC_SUCCESS)
            return fail();
    }
    // Samplers are named after their register: s0 reads texture unit 0.
    spvc_resources_get_resource_list_for_type(resources, SPVC_RESOURCE_TYPE_SAMPLED_IMAGE, &list, &count);
    for (size_t i = 0; i < count; ++i) {
        // A sampler declared at register(s2) has binding 2, so it is named "s2".
        const unsigned binding = spvc_compiler_get_decoration(compiler, list[i].id, SpvDecorationBinding);
        spvc_compiler_set_name(compiler, list[i].id, ("s" + std::to_string(binding)).c_str());
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationDescriptorSet);
    }
    const spvc_combined_image_sampler* combined = nullptr;
    size_t combinedCount = 0;
    spvc_compiler_get_combined_image_samplers(compiler, &combined, &combinedCount);
    for (size_t i = 0; i < combinedCount; ++i) {
        const unsigned binding = spvc_compiler_get_decoration(compiler, combined[i].image_id, SpvDecorationBinding);
        // A combined sampler takes the name from its image's binding, so the GLSL name matches the
        // register of the texture it samples.
        spvc_compiler_set_name(compiler, combined[i].combined_id, ("s" + std::to_string(binding)).c_str());
    }
    // Stage inputs and outputs by semantic.
    int spareAttribute = 6;
    std::set<std::string> ioNames;
    for (spvc_resource_type kind : {SPVC_RESOURCE_TYPE_STAGE_INPUT, SPVC_RESOURCE_TYPE_STAGE_OUTPUT}) {
        spvc_resources_get_resource_list_for_type(resources, kind, &list, &count);
        const bool input = kind == SPVC_RESOURCE_TYPE_STAGE_INPUT;
        for (size_t i = 0; i < count; ++i) {
            const char* raw = spvc_compiler_get_decoration_string(compiler, list[i].id, SpvDecorationHlslSemanticGOOGLE);
            // An input or output without a semantic keeps its SPIRV-Cross name and location. It is
            // not added to ioNames, so rewriteDeclarations leaves it alone.
            if (!raw || !*raw)
                continue;
            const std::string semantic = normalSemantic(raw);
            // Vertex inputs get attribute locations by semantic. Unknown semantics take locations
            // from 6 upward, in the order SPIRV-Cross lists them.
            if (!pixel && input) {
                int spare = spareAttribute;
                const int location = attributeFor(semantic, spare);
                spareAttribute = spare;
                spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation, unsigned(location));
                spvc_compiler_set_name(compiler, list[i].id, ("a_" + semantic).c_str());
                ioNames.insert("a_" + semantic);
            } else if (pixel && !input) {
                // The last character gives the render target. For example, SV_Target1 becomes
                // COLOR1, which gives location 1 and the name fragColor1.
                const unsigned index = unsigned(semantic.back() - '0');
                spvc_compiler_set_decoration(compiler, list[i].id, SpvDecorationLocation, index);
                spvc_compiler_set_name(compiler, list[i].id, ("fragColor" + std::to_string(index)).c_str());
            } else {
                // Vertex outputs and pixel inputs lose their locations, so the two stages match by
                // name once io_ is rewritten to v_.
                spvc_compiler_unset_decoration(compiler, list[i].id, SpvDecorationLocation);
                spvc_compiler_set_name(compiler, list[i].id, ("io_" + semantic).c_str());
                ioNames.insert("io_" + semantic);
            }
        }
    }
    const char* glsl = nullptr;
    if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS)
        return fail();

    // rewriteDeclarations also records into stage.varyings the v_ names this stage declares.
    bool hasPosition = false;
    std::string source = rewriteDeclarations(glsl, pixel, ioNames, stage.varyings, hasPosition);
    if (!pixel) {
        // Every varying a pixel stage may read exists, written or not; positions get GL's depth
        // range and the flip of render targets.
        std::string extra;
        // The set merges the pixel stage's varyings with a fixed list of colours and texture
        // coordinates. Each one appears once, and only those the program did not declare are
        // added.
        std::set<std::string> wanted = pixelVaryings;
        for (const char* v : {"v_COLOR0", "v_COLOR1", "v_TEXCOORD0", "v_TEXCOORD1", "v_TEXCOORD2", "v_TEXCOORD3",
                              "v_TEXCOORD4", "v_TEXCOORD5", "v_TEXCOORD6", "v_TEXCOORD7"})
            wanted.insert(v);
        for (const std::string& v : wanted)
            if (!stage.varyings.count(v))
                extra += "out vec4 " + v + ";\n";
        // When the program writes no position, a default one is supplied, so the wrapper main
        // still compiles.
        if (!hasPosition)
            extra += "vec4 io_POSITION0 = vec4(0.0, 0.0, 0.0, 1.0);\n";
        extra += "uniform float uFlipY;\n";
        // The extra declarations go right before main, after SPIRV-Cross's global declarations.
        // The second find still locates the same main, because extra contains no "void main()".
        const size_t mainAt = source.find("void main()");
        if (mainAt == std::string::npos) {
            messages = "the translated program has no main function";
            return false;
        }
        source.insert(mainAt, extra);
        source.replace(source.find("void main()"), 11, "void hlsl_main()");
        // Maps Direct3D's depth range to GL's: z' = 2z − w, so z = 0 gives −w and z = w gives w. y
        // is scaled by uFlipY, which this code declares but does not set.
        source += "void main() {\n    hlsl_main();\n    gl_Position = vec4(io_POSITION0.x, io_POSITION0.y * uFlipY, "
                  "io_POSITION0.z * 2.0 - io_POSITION0.w, io_POSITION0.w);\n}\n";
    }
    stage.source = source;
    return true;
}

// What the translating process hands back: the outcome, the messages, and the stage.
std::vector<uint8_t> packTranslation(bool ok, const SStage& stage, const std::string& messages) {
    // The field order is: outcome byte, messages, source, constant count with four int32 fields
    // per constant, then varying count and names. unpackTranslation reads the same order.
    kiln::core::CByteWriter out;
    out.put<uint8_t>(ok ? 1 : 0);
    // Only the first kMaxMessages bytes of the messages are sent.
    out.putString(messages.substr(0, kMaxMessages));
    out.putString(stage.source);
    out.put<uint32_t>(uint32_t(stage.constants.size()));
    for (const SShaderVariable& v : stage.constants) {
        out.putString(v.name);
        out.put<int32_t>(v.registerBegin);
        out.put<int32_t>(v.registerCount);
        out.put<int32_t>(v.floatOffset);
        out.put<int32_t>(v.floatCount);
    }
    out.put<uint32_t>(uint32_t(stage.varyings.size()));
    for (const std::string& v : stage.varyings)
        out.putString(v);
    return std::move(out.bytes());
}

// Appends to stage.constants and stage.varyings, so the caller starts from an empty stage. It
// fails on any short read and on trailing bytes, and sets ok only after a full read.
bool unpackTranslation(const std::vector<uint8_t>& bytes, bool& ok, SStage& stage, std::string& messages) {
    kiln::core::CByteReader in(bytes);
    uint8_t okByte = 0;
    uint32_t count = 0;
    if (!in.take(okByte) || !in.takeString(messages) || !in.takeString(stage.source) || !in.take(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        SShaderVariable v;
        int32_t begin = 0, registers = 0, offset = 0, floats = 0;
        if (!in.takeString(v.name) || !in.take(begin) || !in.take(registers) || !in.take(offset) || !in.take(floats))
            return false;
        v.registerBegin = begin;
        v.registerCount = registers;
        v.floatOffset = offset;
        v.floatCount = floats;
        stage.constants.push_back(v);
    }
    if (!in.take(count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        std::string v;
        if (!in.takeString(v))
            return false;
        stage.varyings.insert(v);
    }
    ok = okByte != 0;
    // A result with bytes left over counts as damaged, even if every field was read.
    return in.left() == 0;
}

} // namespace

// Always resets stage and messages first. On any failure, stage is left empty.
bool translate(const std::string& text, const char* entryPoint, bool pixel,
               const std::set<std::string>& pixelVaryings, SStage& stage, std::string& messages) {
    stage = SStage();
    messages.clear();
    // Both checks run before any process is started, so oversized or binary input never reaches
    // glslang.
    if (text.size() > kMaxProgramText) {
        messages = "the program text is too long (" + std::to_string(text.size()) + " bytes, at most " +
                   std::to_string(kMaxProgramText) + ")";
        return false;
    }
    if (text.find('\0') != std::string::npos) {
        messages = "the program text holds a zero byte (binary file?)";
        return false;
    }
    // glslang's HLSL front end crashes on some malformed programs (a colon out of place is
    // enough), so the translation runs in a process of its own and a crash there is reported
    // as a failed compile. glslang builds its tables of built-in functions on its first compile
    // of each stage; done here once, on programs known to be good, every child inherits them.
    static std::once_flag warm;
    // The warm-up results are discarded; it only has to make both stages compile once in this
    // process.
    std::call_once(warm, [] {
        SStage unused;
        std::string ignored;
        translateHere(kWarmUpProgram, "main", false, {}, unused, ignored);
        translateHere(kWarmUpProgram, "main", true, {}, unused, ignored);
    });
    // Only the packed bytes come back from the child. stage and messages here are filled solely by
    // unpacking them.
    const kiln::core::SChildResult result = kiln::core::runInChildProcess(
        [&] {
            SStage translated;
            std::string found;
            const bool ok = translateHere(text, entryPoint, pixel, pixelVaryings, translated, found);
            return packTranslation(ok, translated, found);
        },
        std::chrono::seconds(kTranslationSeconds), kMaxProgramText * 16);
    bool ok = false;
    switch (result.outcome) {
    case kiln::core::SChildResult::Finished:
        // If unpacking fails, the case falls through to the "damaged" message.
        if (unpackTranslation(result.bytes, ok, stage, messages)) {
            // The compiler quotes the program: a binary file's bytes must not reach the log.
            if (!ok)
                messages = kiln::core::printableText(messages);
            // A successful translation returns with the unpacked stage. A failed one returns with
            // the unpacked messages made printable.
            return ok;
        }
        messages = "the compiler's result is damaged";
        break;
    case kiln::core::SChildResult::Died:
        messages = "the HLSL compiler crashed on this program (a syntax error it does not report)";
        break;
    case kiln::core::SChildResult::TimedOut:
        messages = "the HLSL compiler did not finish within " + std::to_string(kTranslationSeconds) + " seconds";
        break;
    case kiln::core::SChildResult::TooBig:
        messages = "the translated program is too long";
        break;
    case kiln::core::SChildResult::NoProcess:
        messages = "no process could be started for the HLSL compiler";
        break;
    }
    // Every failure path reaches this line, so a partly unpacked stage is cleared.
    stage = SStage();
    return false;
}

} // namespace brindle::video::hlsl
