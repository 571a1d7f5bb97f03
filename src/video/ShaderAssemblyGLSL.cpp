/*
 * Translates a parsed Direct3D-style assembly program, vertex or pixel, versions 1.x to 3.0, into
 * GLSL 330 source held in a GLSLStage. translate checks the text length, preprocesses only when
 * needed, parses, and hands the Program to toGLSL. toGLSL's Emitter indexes definitions and
 * declarations, bounds how many instructions one run can execute, and writes one statement group
 * per instruction into m_body. Last, assemble() writes declarations for everything the emission
 * recorded. Emission must finish first, because the sets of temps, varyings, samplers and
 * constants it fills decide what gets declared.
 */
#include "video/ShaderAssemblyGLSL.h"

#include "core/PrintableText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

namespace brindle::video::shaderasm {

namespace {

// Component letters indexed by swizzle entries and write-mask bits: 0 is x, 3 is w.
const char kComponents[] = "xyzw";

std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Formats a float as a GLSL literal with nine significant digits: 1 becomes "1.0" and 0.25 stays
// "0.25". The 'n' in the search set keeps "inf" and "nan" from getting ".0" before the next check
// turns infinities into division expressions.
std::string number(float f) {
    char buffer[48];
    std::snprintf(buffer, sizeof(buffer), "%.9g", double(f));
    std::string s = buffer;
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    if (s == "inf" || s == "-inf" || s.find("nan") != std::string::npos)
        return s[0] == '-' ? "(-1.0/0.0)" : s == "inf" ? "(1.0/0.0)" : "0.0";
    return s;
}

// Lists the set bits of a write mask as letters; mask 0b1011 gives "xyw".
std::string maskText(uint8_t mask) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        if (mask & (1u << i))
            s += kComponents[i];
    return s;
}

// Builds the GLSL for one program per toGLSL call; the sets, maps and body it accumulates are
// never reset, so an instance serves one run only.
class Emitter {
public:
    // The version is major * 10 + minor, so ps_1_4 gives 14 and vs_3_0 gives 30; oldPixel, pixel14
    // and every m_version check compare against these numbers.
    Emitter(const Program& program, GLSLStage& stage, std::string& error)
        : m_p(program), m_stage(stage), m_error(error), m_version(program.major * 10 + program.minor) {}

    bool run() {
        // The instruction count is checked before anything else, so an oversized program is
        // refused before any map is built.
        if (m_p.instructions.size() > kMaxInstructions)
            return fail("too many instructions (" + std::to_string(m_p.instructions.size()) + ", at most " +
                        std::to_string(kMaxInstructions) + ")");
        // def registers are grouped by kind and keyed by index; a later def of the same index
        // replaces an earlier one.
        for (const Definition& d : m_p.definitions) {
            if (d.reg.type == RegType::Const)
                m_defs[d.reg.index] = d;
            else if (d.reg.type == RegType::ConstInt)
                m_intDefs[d.reg.index] = d;
            else
                m_boolDefs[d.reg.index] = d;
        }
        // Sampler declarations fix the kind of their unit. Input and output declarations give the
        // usage that registerName and vertexInput turn into attributes and varyings. Declarations
        // of other register kinds are ignored.
        for (const Declaration& d : m_p.declarations) {
            if (d.reg.type == RegType::Sampler)
                m_samplers[d.reg.index] = d.sampler;
            else if (d.reg.type == RegType::Input || d.reg.type == RegType::Output)
                m_usage[{d.reg.type, d.reg.index}] = d;
        }
        if (!checkExecutedInstructions())
            return false;
        for (const Instruction& ins : m_p.instructions)
            if (!emit(ins))
                return false;
        // m_depth counts open if, rep and loop blocks; a non-zero value after the last instruction
        // means a block was left open.
        if (m_depth != 0)
            return fail("a block (if, rep or loop) is not closed");
        assemble();
        return true;
    }

private:
    // A line of 0 or less gives the message without a line prefix.
    bool fail(const std::string& message, int line = 0) {
        m_error = line > 0 ? "line " + std::to_string(line) + ": " + message : message;
        return false;
    }

    // The instructions one run executes at most, loops counted with the iterations their
    // integer constants give (both ways of an if counted): above the limit the program is
    // refused, so no program can stall a frame however its loops nest.
    bool checkExecutedInstructions() {
        // multipliers.back() is how many times the current instruction runs. A rep of 10 nested in
        // a loop of 20 makes each inner instruction count 200. A missing or undefined count gives
        // 0 trips, matching the ivec4(0) that intConstant emits, and counts clamp to 255 like the
        // emitted loops.
        std::vector<double> multipliers{1.0};
        double executed = 0;
        for (const Instruction& ins : m_p.instructions) {
            // The count is added before the push or pop, so a rep or loop line counts at the outer
            // multiplier and its end line at the inner one.
            executed += multipliers.back();
            if ((ins.op == "rep" || ins.op == "loop") && !ins.sources.empty()) {
                const Source& count = ins.sources[ins.op == "rep" ? 0 : 1];
                double trips = 0;
                if (auto it = m_intDefs.find(count.reg.index); count.reg.type == RegType::ConstInt &&
                                                               it != m_intDefs.end())
                    trips = std::clamp(double(it->second.f[0]), 0.0, 255.0);
                multipliers.push_back(multipliers.back() * trips);
            } else if ((ins.op == "endrep" || ins.op == "endloop") && multipliers.size() > 1) {
                multipliers.pop_back();
            }
            // Checked after every instruction, so the error names the first line where the running
            // total passes the limit.
            if (executed > double(kMaxExecutedInstructions))
                return fail("the loops run more than " + std::to_string(kMaxExecutedInstructions) +
                                " instructions in one run of the program",
                            ins.line);
        }
        return true;
    }

    bool oldPixel() const { return m_p.pixel && m_version < 14; }
    bool pixel14() const { return m_p.pixel && m_version == 14; }

    // The varying name of a vertex output / pixel input of this usage.
    static std::string varying(const std::string& usage, int index) {
        // Usage "texcoord" with index 2 gives "v_TEXCOORD2". Vertex outputs and pixel inputs get
        // the same names, which lets the two stages link.
        return "v_" + upper(usage) + std::to_string(index);
    }

    // The name a register is read or written under.
    std::string registerName(const Register& reg) {
        const int n = reg.index;
        switch (reg.type) {
        case RegType::Temp:
            m_temps.insert(n);
            return "r" + std::to_string(n);
        case RegType::Address:
            m_usesAddress = true;
            return "a0";
        case RegType::Loop:
            return "aL";
        case RegType::Position:
            return "o_Pos";
        case RegType::Fog:
            m_usesFog = true;
            return "o_Fog";
        case RegType::PointSize:
            m_usesPointSize = true;
            return "o_Pts";
        case RegType::ColorOut:
            // Pixel colour outputs are locals oC#; vertex colour outputs are varyings that pixel
            // inputs read.
            if (m_p.pixel) {
                m_colorOuts.insert(n);
                return "oC" + std::to_string(n);
            }
            return useVarying("color", n);
        case RegType::TexCoordOut:
            return useVarying("texcoord", n);
        case RegType::DepthOut:
            m_usesDepth = true;
            return "o_Depth";
        case RegType::Output: {
            auto it = m_usage.find({RegType::Output, n});
            if (it == m_usage.end())
                return "";
            const Declaration& d = it->second;
            if (d.usage == "position")
                return "o_Pos";
            // fog and psize outputs become plain vec4 locals, declared in assemble() from
            // m_extraLocals.
            if (d.usage == "fog" || d.usage == "psize") {
                m_extraLocals.insert("o_" + d.usage + std::to_string(n));
                return "o_" + d.usage + std::to_string(n);
            }
            return useVarying(d.usage, d.usageIndex);
        }
        case RegType::Texture:
            // In ps 1.1 to 1.3, t registers are locals holding stage results; later versions read
            // t# as the interpolated coordinates.
            if (oldPixel()) {
                m_textureRegs.insert(n);
                return "t" + std::to_string(n);
            }
            return useVarying("texcoord", n);
        case RegType::Input:
            // Vertex inputs become locals in_v#, which assemble() fills from attributes through
            // vertexInput.
            if (!m_p.pixel) {
                m_vertexInputs.insert(n);
                return "in_v" + std::to_string(n);
            }
            // Pixel programs before 3.0 read v# as colour varyings; 3.0 inputs need a declaration
            // giving their usage, else the read fails.
            if (m_version < 30)
                return useVarying("color", n);
            {
                auto it = m_usage.find({RegType::Input, n});
                if (it == m_usage.end())
                    return "";
                return useVarying(it->second.usage, it->second.usageIndex);
            }
        default:
            return "";
        }
    }

    std::string useVarying(const std::string& usage, int index) {
        const std::string name = varying(usage, index);
        m_varyings.insert(name);
        return name;
    }

    // Direct reads of def'd registers become literals. Other direct reads index the uniform array
    // and raise m_maxConstant to size it; relative reads call the helper that assemble() writes.
    // Reading c5 and c12 directly gives uniform vec4 vc[13].
    std::string constantRead(const Register& reg) {
        const char* array = m_p.pixel ? "pc" : "vc";
        std::string value;
        if (reg.relative) {
            // Any relative read makes assemble() size the array to the full register limit, since
            // any index may be reached.
            m_relativeConstants = true;
            const std::string address =
                reg.relativeType == RegType::Loop ? "aL" : std::string("a0.") + kComponents[reg.relativeComponent];
            if (reg.relativeType == RegType::Address)
                m_usesAddress = true;
            // Reads outside the register file give 0, as on Direct3D 9.
            value = std::string(m_p.pixel ? "pcRelative(" : "vcRelative(") + address + " + " +
                    std::to_string(reg.index) + ")";
        } else if (auto it = m_defs.find(reg.index); it != m_defs.end()) {
            const Definition& d = it->second;
            value = "vec4(" + number(d.f[0]) + ", " + number(d.f[1]) + ", " + number(d.f[2]) + ", " +
                    number(d.f[3]) + ")";
        } else {
            m_maxConstant = std::max(m_maxConstant, reg.index);
            value = std::string(array) + "[" + std::to_string(reg.index) + "]";
        }
        // Pixel programs 1.x see their constants in -1..1.
        if (m_p.pixel && m_version < 20)
            value = "clamp(" + value + ", -1.0, 1.0)";
        return value;
    }

    // The value of a source operand as a vec4 expression.
    bool source(const Source& src, const Instruction& ins, std::string& out) {
        std::string base;
        switch (src.reg.type) {
        case RegType::Const:
            base = constantRead(src.reg);
            break;
        case RegType::ConstInt:
            base = "vec4(" + intConstant(src.reg.index) + ")";
            break;
        // Boolean constants return before swizzles and modifiers: they become GLSL bools used only
        // as if conditions, and '!' is the one modifier they take.
        case RegType::ConstBool:
            base = boolConstant(src.reg.index);
            if (src.modifier == SourceModifier::Not)
                base = "!" + base;
            out = base;
            return true;
        case RegType::Address:
            m_usesAddress = true;
            base = "vec4(a0)";
            break;
        case RegType::Loop:
            base = "vec4(float(aL))";
            break;
        case RegType::PixelPos:
            // The pixel position register reads gl_FragCoord.xy less 0.5, so the first pixel reads
            // (0, 0) rather than (0.5, 0.5).
            base = "vec4(gl_FragCoord.xy - 0.5, 0.0, 0.0)";
            break;
        case RegType::Face:
            base = "vec4(gl_FrontFacing ? 1.0 : -1.0)";
            break;
        case RegType::Sampler:
            return fail("a sampler cannot be read here", ins.line);
        default:
            // Every other register goes through registerName, which also records it for
            // declaration.
            base = registerName(src.reg);
            if (base.empty())
                return fail("register read without a declaration", ins.line);
            if (src.reg.relative)
                return fail("relative addressing works on constants only", ins.line);
        }
        // The swizzle is applied before the modifier and the negation: -c0.x_bx2 gives (-(2.0 *
        // (c0).xxxx - 1.0)).
        if (src.hasSwizzle) {
            base = "(" + base + ").";
            for (int i = 0; i < 4; ++i)
                base += kComponents[src.swizzle[i]];
        }
        switch (src.modifier) {
        case SourceModifier::Bias: base = "(" + base + " - 0.5)"; break;
        case SourceModifier::SignedScale: base = "(2.0 * " + base + " - 1.0)"; break;
        case SourceModifier::Complement: base = "(1.0 - " + base + ")"; break;
        case SourceModifier::Times2: base = "(2.0 * " + base + ")"; break;
        case SourceModifier::Abs: base = "abs(" + base + ")"; break;
        case SourceModifier::Not: return fail("'!' applies to boolean constants only", ins.line);
        default: break;
        }
        if (src.negate)
            base = "(-" + base + ")";
        out = base;
        return true;
    }

    // An undefined integer register reads as zero, so a rep on it runs no iterations.
    std::string intConstant(int index) {
        auto it = m_intDefs.find(index);
        if (it == m_intDefs.end())
            return "ivec4(0)";
        const Definition& d = it->second;
        return "ivec4(" + std::to_string(int(d.f[0])) + ", " + std::to_string(int(d.f[1])) + ", " +
               std::to_string(int(d.f[2])) + ", " + std::to_string(int(d.f[3])) + ")";
    }

    // Only the first component of a boolean def counts; undefined registers read false.
    std::string boolConstant(int index) {
        auto it = m_boolDefs.find(index);
        return it != m_boolDefs.end() && it->second.f[0] != 0.f ? "true" : "false";
    }

    // The sampler of a unit, declared with the kind the program asks for.
    bool sampler(int unit, SamplerKind kind, int line, std::string& name) {
        // The first declaration or use fixes a unit's kind. In a vertex program, a use of another
        // kind fails; in a pixel program, the first kind stays and lookups use it. Only units that
        // reach here get a uniform in assemble().
        auto it = m_samplers.find(unit);
        if (it == m_samplers.end())
            m_samplers[unit] = kind;
        else if (it->second != kind && !m_p.pixel)
            return fail("sampler s" + std::to_string(unit) + " used as two kinds", line);
        m_usedSamplers.insert(unit);
        name = "s" + std::to_string(unit);
        return true;
    }

    // A texture lookup of a sampler with coordinates (a vec4 expression).
    std::string lookup(int unit, const std::string& coords, const char* how = "texture", const char* extra = "") {
        // The coordinate width follows the unit's kind: a 2D sampler takes .xy, cube and volume
        // samplers .xyz, so lookup(0, "r1") gives texture(s0, (r1).xy). extra goes after the
        // coordinates and carries a bias, a level or gradients.
        const SamplerKind kind = m_samplers[unit];
        const char* swizzle = kind == SamplerKind::Tex2D ? ".xy" : ".xyz";
        return std::string(how) + "(s" + std::to_string(unit) + ", (" + coords + ")" + swizzle + extra + ")";
    }

    void line(const std::string& text) {
        // Four spaces per open block, plus one level for the body of main.
        m_body += std::string(size_t(m_depth + 1) * 4, ' ');
        m_body += text;
        m_body += '\n';
    }

    // Writes value (a vec4 expression) to the destination with the instruction's modifiers.
    bool write(const Instruction& ins, std::string value, uint8_t maskLimit = 0xF) {
        // shift is a power-of-two scale: 1 multiplies by 2.0 and -2 by 0.25. Saturation is applied
        // after the scale.
        if (ins.shift != 0) {
            const float scale = ins.shift > 0 ? float(1 << ins.shift) : 1.f / float(1 << -ins.shift);
            value = "(" + value + " * " + number(scale) + ")";
        }
        if (ins.saturate)
            value = "clamp(" + value + ", 0.0, 1.0)";
        const Dest& d = ins.dest;
        // maskLimit drops components an instruction does not produce; a mask left empty writes
        // nothing and still succeeds.
        const uint8_t mask = d.mask & maskLimit;
        if (mask == 0)
            return true;
        if (d.reg.type == RegType::Address) {
            // mov (vs_1_1) floors, mova rounds to nearest.
            const bool round = ins.op == "mova";
            for (int i = 0; i < 4; ++i)
                if (mask & (1u << i))
                    line(std::string("a0.") + kComponents[i] + " = int(" + (round ? "floor" : "floor") + "((" +
                         value + ")." + kComponents[i] + (round ? " + 0.5" : "") + "));");
            m_usesAddress = true;
            return true;
        }
        if (d.reg.type == RegType::DepthOut) {
            m_usesDepth = true;
            line("o_Depth = (" + value + ").x;");
            return true;
        }
        // Read-only registers, and t registers outside ps 1.1 to 1.3, are refused as destinations.
        if (d.reg.type == RegType::Const || d.reg.type == RegType::Input || d.reg.type == RegType::Sampler ||
            d.reg.type == RegType::ConstInt || d.reg.type == RegType::ConstBool || d.reg.type == RegType::Loop ||
            d.reg.type == RegType::PixelPos || d.reg.type == RegType::Face ||
            (d.reg.type == RegType::Texture && !oldPixel()))
            return fail("this register cannot be written", ins.line);
        if (d.reg.relative)
            return fail("relative addressing works on constants only", ins.line);
        const std::string name = registerName(d.reg);
        if (name.empty())
            return fail("output register written without a declaration", ins.line);
        // A full mask assigns the whole vector. A partial mask picks the same components on both
        // sides, as in name.xz = (value).xz.
        if (mask == 0xF)
            line(name + " = " + value + ";");
        else
            line(name + "." + maskText(mask) + " = (" + value + ")." + maskText(mask) + ";");
        return true;
    }

    // A copy of the matrix operand moved down rows registers, keeping its swizzle, modifiers and
    // relative addressing.
    Source offsetSource(const Source& src, int rows) {
        Source s = src;
        s.reg.index += rows;
        return s;
    }

    // Each result component is the dot product of the vector with one consecutive row register.
    // m4x3 reads c[n], c[n+1] and c[n+2], and through mask limit 0b0111 writes only xyz.
    // Three-column forms take the dot product over xyz only.
    bool matrix(const Instruction& ins, int columns, int rows) {
        std::string vec, parts[4];
        if (!source(ins.sources[0], ins, vec))
            return false;
        const std::string cut = columns == 3 ? ".xyz" : "";
        for (int r = 0; r < rows; ++r) {
            std::string row;
            const Source s = offsetSource(ins.sources[1], r);
            // Row registers past the register file fail; relative rows are instead bounded by the
            // helper's range check.
            if (!s.reg.relative && s.reg.index >= registerLimit(m_p, s.reg.type))
                return fail("matrix rows run past the registers", ins.line);
            if (!source(s, ins, row))
                return false;
            parts[r] = "dot((" + vec + ")" + cut + ", (" + row + ")" + cut + ")";
        }
        for (int r = rows; r < 4; ++r)
            parts[r] = "0.0";
        return write(ins, "vec4(" + parts[0] + ", " + parts[1] + ", " + parts[2] + ", " + parts[3] + ")",
                     uint8_t((1u << rows) - 1));
    }

    // ps_1_1..1_3 texture address operations that read the coordinates of their own stage.
    std::string stageCoords(int stage) { return useVarying("texcoord", stage); }

    bool emit(const Instruction& ins) {
        const std::string& op = ins.op;
        std::vector<std::string> s(ins.sources.size());
        // Sources are translated up front except for control flow, texkill and the texld forms,
        // whose operands need sampler or t-register handling first.
        const bool controlFlow = op.compare(0, 2, "if") == 0 || op.compare(0, 5, "break") == 0 || op == "rep" ||
                                 op == "loop";
        if (!controlFlow && op != "texkill" && op != "texld" && op != "texldp" && op != "texldb" && op != "texldl" &&
            op != "texldd") {
            for (size_t i = 0; i < ins.sources.size(); ++i)
                if (!source(ins.sources[i], ins, s[i]))
                    return false;
        }
        // Scalar operations read w of the swizzled source, so r0.x, replicated to xxxx, gives its
        // x.
        auto scalar = [&](size_t i) { return "(" + s[i] + ").w"; };
        if (op == "nop" || op == "phase")
            return true;
        if (op == "mov" || op == "mova")
            return write(ins, s[0]);
        if (op == "add")
            return write(ins, "(" + s[0] + " + " + s[1] + ")");
        if (op == "sub")
            return write(ins, "(" + s[0] + " - " + s[1] + ")");
        if (op == "mul")
            return write(ins, "(" + s[0] + " * " + s[1] + ")");
        if (op == "mad")
            return write(ins, "(" + s[0] + " * " + s[1] + " + " + s[2] + ")");
        if (op == "dp3")
            return write(ins, "vec4(dot((" + s[0] + ").xyz, (" + s[1] + ").xyz))");
        if (op == "dp4")
            return write(ins, "vec4(dot(" + s[0] + ", " + s[1] + "))");
        if (op == "dp2add")
            return write(ins, "vec4(dot((" + s[0] + ").xy, (" + s[1] + ").xy) + " + scalar(2) + ")");
        if (op == "rcp")
            return write(ins, "vec4(1.0 / " + scalar(0) + ")");
        // rsq, log and pow work on the absolute value, so negative inputs give the result for
        // their magnitude.
        if (op == "rsq")
            return write(ins, "vec4(inversesqrt(abs(" + scalar(0) + ")))");
        if (op == "min" || op == "max")
            return write(ins, op + "(" + s[0] + ", " + s[1] + ")");
        if (op == "slt")
            return write(ins, "vec4(lessThan(" + s[0] + ", " + s[1] + "))");
        if (op == "sge")
            return write(ins, "vec4(greaterThanEqual(" + s[0] + ", " + s[1] + "))");
        if (op == "sgn")
            return write(ins, "sign(" + s[0] + ")");
        if (op == "exp")
            return write(ins, "vec4(exp2(" + scalar(0) + "))");
        // Vertex programs before 2.0 get the four-part result of mexpp: 2^floor(s), fract(s), 2^s
        // and 1.
        if (op == "expp") {
            if (m_version < 20 && !m_p.pixel)
                return write(ins, "mexpp(" + scalar(0) + ")");
            return write(ins, "vec4(exp2(" + scalar(0) + "))");
        }
        if (op == "log" || op == "logp")
            return write(ins, "vec4(log2(abs(" + scalar(0) + ")))");
        if (op == "lit")
            return write(ins, "mlit(" + s[0] + ")");
        if (op == "dst")
            return write(ins, "vec4(1.0, (" + s[0] + ").y * (" + s[1] + ").y, (" + s[0] + ").z, (" + s[1] + ").w)");
        // mix(s2, s1, s0) gives s0 * s1 + (1 - s0) * s2, per component.
        if (op == "lrp")
            return write(ins, "mix(" + s[2] + ", " + s[1] + ", " + s[0] + ")");
        if (op == "frc")
            return write(ins, "fract(" + s[0] + ")");
        if (op == "m4x4")
            return matrix(ins, 4, 4);
        if (op == "m4x3")
            return matrix(ins, 4, 3);
        if (op == "m3x4")
            return matrix(ins, 3, 4);
        if (op == "m3x3")
            return matrix(ins, 3, 3);
        if (op == "m3x2")
            return matrix(ins, 3, 2);
        // cnd picks s1 where s0 exceeds 0.5, and cmp where s0 is at least 0; otherwise each picks
        // s2, per component.
        if (op == "cnd")
            return write(ins, "mix(" + s[2] + ", " + s[1] + ", greaterThan(" + s[0] + ", vec4(0.5)))");
        if (op == "cmp")
            return write(ins, "mix(" + s[2] + ", " + s[1] + ", greaterThanEqual(" + s[0] + ", vec4(0.0)))");
        if (op == "abs")
            return write(ins, "abs(" + s[0] + ")");
        if (op == "nrm")
            return write(ins, "mnrm(" + s[0] + ")");
        if (op == "pow")
            return write(ins, "vec4(pow(abs(" + scalar(0) + "), " + scalar(1) + "))");
        // crs writes only xyz; sincos writes only x (the cosine) and y (the sine).
        if (op == "crs")
            return write(ins, "vec4(cross((" + s[0] + ").xyz, (" + s[1] + ").xyz), 0.0)", 0x7);
        if (op == "sincos")
            return write(ins, "vec4(cos(" + scalar(0) + "), sin(" + scalar(0) + "), 0.0, 0.0)", 0x3);
        if (op == "dsx" || op == "dsy") {
            if (!m_p.pixel)
                return fail("'" + op + "' exists in pixel programs only", ins.line);
            return write(ins, std::string(op == "dsx" ? "dFdx(" : "dFdy(") + s[0] + ")");
        }
        if (op == "texkill") {
            if (!m_p.pixel)
                return fail("'texkill' exists in pixel programs only", ins.line);
            std::string value;
            const Source& src = ins.sources[0];
            // In ps 1.1 to 1.3, a t register here names the stage's interpolated coordinates, not
            // the local t#.
            if (oldPixel() && src.reg.type == RegType::Texture)
                value = stageCoords(src.reg.index);
            else if (!source(src, ins, value))
                return false;
            // Discards the pixel when any of x, y or z is negative; w is ignored.
            line("if (any(lessThan((" + value + ").xyz, vec3(0.0)))) discard;");
            return true;
        }
        // Anything not matched so far is control flow or unknown, and controlFlowStatement handles
        // both.
        if (op.compare(0, 3, "tex") == 0 || op == "bem")
            return texture(ins, s);
        return controlFlowStatement(ins);
    }

    bool texture(const Instruction& ins, const std::vector<std::string>& s) {
        const std::string& op = ins.op;
        // Vertex programs may sample only with texldl, which gives the level of detail explicitly.
        if (!m_p.pixel && op != "texldl")
            return fail("'" + op + "' exists in pixel programs only", ins.line);
        const int d = ins.dest.reg.index;
        std::string name;
        if (op == "texld" || op == "texldp" || op == "texldb" || op == "texldl" || op == "texldd") {
            std::vector<std::string> args(ins.sources.size());
            // In ps 1.4, texld names no sampler: the destination's number picks the unit and
            // forces its kind to 2D. The _dz and _dw modifiers divide the coordinates by their z
            // or w first.
            if (pixel14() && op == "texld") {
                // texld r#, t#|r#: the stage is the destination's number.
                const Source& src = ins.sources[0];
                if (!source(src, ins, args[0]) || !sampler(d, SamplerKind::Tex2D, ins.line, name))
                    return false;
                std::string coords = args[0];
                if (src.modifier == SourceModifier::DivideZ)
                    coords = "(" + coords + " / (" + coords + ").z)";
                else if (src.modifier == SourceModifier::DivideW)
                    coords = "(" + coords + " / (" + coords + ").w)";
                return write(ins, lookup(d, coords));
            }
            if (ins.sources.size() < 2 || ins.sources[1].reg.type != RegType::Sampler)
                return fail("'" + op + "' needs a texture coordinate and a sampler", ins.line);
            const int unit = ins.sources[1].reg.index;
            // The unit keeps its declared kind; an undeclared unit becomes 2D.
            if (!source(ins.sources[0], ins, args[0]) || !sampler(unit, m_samplers.count(unit) ? m_samplers[unit]
                                                                                               : SamplerKind::Tex2D,
                                                                  ins.line, name))
                return false;
            const std::string& c = args[0];
            if (op == "texld")
                return write(ins, lookup(unit, c));
            // texldp divides by w; texldb passes w as a bias and texldl passes it as the level.
            // texldd takes gradients from sources 2 and 3, cut to the coordinate width of the
            // kind.
            if (op == "texldp")
                return write(ins, lookup(unit, "(" + c + " / (" + c + ").w)"));
            if (op == "texldb")
                return write(ins, lookup(unit, c, "texture", (", (" + c + ").w").c_str()));
            if (op == "texldl")
                return write(ins, lookup(unit, c, "textureLod", (", (" + c + ").w").c_str()));
            std::string ddx, ddy;
            if (!source(ins.sources[2], ins, ddx) || !source(ins.sources[3], ins, ddy))
                return false;
            const char* cut = m_samplers[unit] == SamplerKind::Tex2D ? ".xy" : ".xyz";
            return write(ins, lookup(unit, c, "textureGrad",
                                     (", (" + ddx + ")" + cut + ", (" + ddy + ")" + cut).c_str()));
        }
        if (op == "texcrd") {
            if (!pixel14())
                return fail("'texcrd' exists in ps_1_4 only", ins.line);
            return write(ins, s[0]);
        }
        if (op == "bem") { // the bump matrix of the destination's stage turns src1 into an offset of src0
            // Mask limit 0x3 writes only x and y; z and w of the value are zero.
            m_usesBump = true;
            return write(ins, "vec4((" + s[0] + ").xy + bumpOffset(" + std::to_string(d) + ", (" + s[1] +
                                  ").xy), 0.0, 0.0)",
                         0x3);
        }
        // The remaining operations are ps 1.1 to 1.3 texture address operations. Their destination
        // t# names the stage, and coords holds that stage's interpolated texture coordinates.
        if (!oldPixel())
            return fail("'" + op + "' exists in ps_1_1 to ps_1_3 only", ins.line);
        if (ins.dest.reg.type != RegType::Texture)
            return fail("'" + op + "' writes a t register", ins.line);
        const std::string coords = stageCoords(d);
        if (op == "tex") {
            if (!sampler(d, SamplerKind::Tex2D, ins.line, name))
                return false;
            return write(ins, lookup(d, coords));
        }
        // texcoord copies xyz of the coordinates with w set to 1.0, all clamped to 0..1.
        if (op == "texcoord")
            return write(ins, "clamp(vec4((" + coords + ").xyz, 1.0), 0.0, 1.0)");
        if (op == "texreg2ar" || op == "texreg2gb" || op == "texreg2rgb") {
            if (!sampler(d, SamplerKind::Tex2D, ins.line, name))
                return false;
            // The source's chosen channels become the lookup coordinates; texreg2ar uses alpha as
            // u and red as v.
            const char* pick = op == "texreg2ar" ? ".ar" : op == "texreg2gb" ? ".gb" : ".rgb";
            return write(ins, lookup(d, "vec4((" + s[0] + ")" + pick + (op == "texreg2rgb" ? ", 0.0)" : ", 0.0, 0.0)")));
        }
        if (op == "texbem" || op == "texbeml") {
            // The stage samples at its own coordinates moved by its bump matrix times the
            // source's red and green; texbeml also scales by the source's blue (luminance).
            if (!sampler(d, SamplerKind::Tex2D, ins.line, name))
                return false;
            m_usesBump = true;
            const std::string stage = std::to_string(d);
            std::string value = lookup(d, "vec4((" + coords + ").xy + bumpOffset(" + stage + ", (" + s[0] +
                                              ").xy), 0.0, 0.0)");
            if (op == "texbeml")
                value = "vec4((" + value + ").rgb * ((" + s[0] + ").z * uBumpLuminance[" + stage +
                        "].x + uBumpLuminance[" + stage + "].y), (" + value + ").a)";
            return write(ins, value);
        }
        // The dot product of this stage's coordinates with the source: the row each matrix
        // operation below contributes.
        const std::string dotWith = "dot((" + coords + ").xyz, (" + s[0] + ").xyz)";
        if (op == "texm3x2pad" || op == "texm3x3pad")
            return write(ins, "vec4(" + dotWith + ")");
        if (op == "texdp3")
            return write(ins, "vec4(" + dotWith + ")");
        if (op == "texdp3tex") {
            if (!sampler(d, SamplerKind::Tex2D, ins.line, name))
                return false;
            return write(ins, lookup(d, "vec4(" + dotWith + ", 0.0, 0.0, 0.0)"));
        }
        if (op == "texm3x2tex") {
            // The pad stage before this one left its dot product in t(d-1).x, which becomes u, and
            // this stage's dot product becomes v. A stage below 1 has no pad before it.
            if (d < 1 || !sampler(d, SamplerKind::Tex2D, ins.line, name))
                return d < 1 ? fail("'texm3x2tex' needs the stage of its 'texm3x2pad' before it", ins.line) : false;
            // Ensures t(d-1) is declared as a local even if nothing else named it.
            m_textureRegs.insert(d - 1);
            return write(ins, lookup(d, "vec4(t" + std::to_string(d - 1) + ".x, " + dotWith + ", 0.0, 0.0)"));
        }
        if (d < 2)
            return fail("'" + op + "' needs the stages of its two 'texm3x3pad' before it", ins.line);
        m_textureRegs.insert(d - 1);
        m_textureRegs.insert(d - 2);
        // The 3x3 product: x and y come from the two pad stages' results, z from this stage's dot
        // product.
        const std::string normal =
            "vec3(t" + std::to_string(d - 2) + ".x, t" + std::to_string(d - 1) + ".x, " + dotWith + ")";
        if (op == "texm3x3")
            return write(ins, "vec4(" + normal + ", 1.0)");
        std::string eye;
        // texm3x3spec takes its eye vector from source 1; texm3x3vspec builds it from w of the
        // three stages' coordinates. texm3x3 and texm3x3tex use no eye.
        if (op == "texm3x3spec")
            eye = "(" + s[1] + ").xyz";
        else if (op == "texm3x3vspec")
            eye = "vec3((" + stageCoords(d - 2) + ").w, (" + stageCoords(d - 1) + ").w, (" + coords + ").w)";
        // All three lookups below sample a cube map with the 3-component vector.
        if (!sampler(d, SamplerKind::Cube, ins.line, name))
            return false;
        if (op == "texm3x3tex")
            return write(ins, lookup(d, "vec4(" + normal + ", 0.0)"));
        // mreflect gives 2n(n·e)/(n·n) - e, the reflection of e about n, which need not be
        // normalized.
        return write(ins, lookup(d, "vec4(mreflect(" + normal + ", " + eye + "), 0.0)"));
    }

    bool compare(const Instruction& ins, const std::string& op, std::string& out) {
        std::string a, b;
        if (!source(ins.sources[0], ins, a) || !source(ins.sources[1], ins, b))
            return false;
        // The last two letters of the opcode choose the operator; anything other than gt, lt, ge,
        // le or eq gives !=. Only the x components of the swizzled sources are compared.
        const std::string cmp = op.substr(op.size() - 2);
        const char* sym = cmp == "gt" ? ">" : cmp == "lt" ? "<" : cmp == "ge" ? ">=" : cmp == "le" ? "<=" : cmp == "eq" ? "==" : "!=";
        out = "(" + a + ").x " + sym + " (" + b + ").x";
        return true;
    }

    bool controlFlowStatement(const Instruction& ins) {
        const std::string& op = ins.op;
        // Every opcode that reaches here needs version 2.0 or later, unknown ones included, so in
        // older programs they fail with this message.
        if (m_version < 20)
            return fail("'" + op + "' needs a version 2 or 3 program", ins.line);
        if (op == "if") {
            std::string cond;
            if (ins.sources[0].reg.type != RegType::ConstBool)
                return fail("'if' needs a boolean constant", ins.line);
            if (!source(ins.sources[0], ins, cond))
                return false;
            line("if (" + cond + ") {");
            // m_blocks holds one letter per open block: 'i' for if, 'e' for if after its else, 'r'
            // for rep and 'l' for loop. It checks that blocks close in order and lets break find
            // an enclosing loop.
            m_blocks.push_back('i');
            ++m_depth;
            return true;
        }
        if (op.compare(0, 3, "if_") == 0) {
            std::string cond;
            if (!compare(ins, op, cond))
                return false;
            line("if (" + cond + ") {");
            m_blocks.push_back('i');
            ++m_depth;
            return true;
        }
        if (op == "else") {
            if (m_blocks.empty() || m_blocks.back() != 'i')
                return fail("'else' without 'if'", ins.line);
            // Turning 'i' into 'e' makes a second else in the same block fail.
            m_blocks.back() = 'e';
            --m_depth;
            line("} else {");
            ++m_depth;
            return true;
        }
        if (op == "endif" || op == "endrep" || op == "endloop") {
            const bool ok = !m_blocks.empty() && (op == "endif" ? (m_blocks.back() == 'i' || m_blocks.back() == 'e')
                                                  : op == "endrep" ? m_blocks.back() == 'r'
                                                                   : m_blocks.back() == 'l');
            if (!ok)
                return fail("'" + op + "' does not close an open block", ins.line);
            m_blocks.pop_back();
            --m_depth;
            line("}");
            if (op == "endloop") {
                // Restores the aL its loop saved on entry, so after an inner loop the outer body
                // sees its own aL again.
                line("aL = aLs" + std::to_string(m_loopIds.back()) + ";");
                m_loopIds.pop_back();
            }
            return true;
        }
        if (op == "rep" || op == "loop") {
            const Source& count = ins.sources[op == "rep" ? 0 : 1];
            if (count.reg.type != RegType::ConstInt)
                return fail("'" + op + "' needs an integer constant", ins.line);
            if (op == "loop" && ins.sources[0].reg.type != RegType::Loop)
                return fail("'loop' needs aL", ins.line);
            const std::string i = intConstant(count.reg.index);
            // m_loopCounter numbers every rep and loop in the program, so nested loops get
            // distinct counter and save names, such as rep0 and aLs1.
            const std::string id = std::to_string(m_loopCounter++);
            // The hardware runs at most 255 iterations.
            if (op == "rep") {
                line("for (int rep" + id + " = 0; rep" + id + " < min((" + i + ").x, 255); ++rep" + id + ") {");
                m_blocks.push_back('r');
            } else {
                m_usesLoop = true;
                line("int aLs" + id + " = aL;");
                line("for (int rep" + id + " = 0; rep" + id + " < min((" + i + ").x, 255); ++rep" + id + ") {");
                // aL starts at the constant's y and steps by its z: i0 = (3, 10, 2, 0) gives 10,
                // 12 and 14.
                line("    aL = (" + i + ").y + rep" + id + " * (" + i + ").z;");
                m_blocks.push_back('l');
                m_loopIds.push_back(std::stoi(id));
            }
            ++m_depth;
            return true;
        }
        if (op == "break" || op.compare(0, 6, "break_") == 0) {
            bool inLoop = false;
            // Any open rep or loop counts, including one enclosing if blocks.
            for (char b : m_blocks)
                inLoop = inLoop || b == 'r' || b == 'l';
            if (!inLoop)
                return fail("'break' outside a loop", ins.line);
            if (op == "break") {
                line("break;");
                return true;
            }
            std::string cond;
            if (!compare(ins, op, cond))
                return false;
            line("if (" + cond + ") break;");
            return true;
        }
        return fail("unknown instruction '" + op + "'", ins.line);
    }

    // Where a vertex input register comes from: its declaration, or the numbering vertex
    // programs without declarations used (0 position, 3 normal, 5 diffuse, 6 specular,
    // 7 and 8 texture coordinates).
    std::string vertexInput(int index) {
        std::string usage;
        int usageIndex = 0;
        auto it = m_usage.find({RegType::Input, index});
        if (it != m_usage.end()) {
            usage = it->second.usage;
            usageIndex = it->second.usageIndex;
        } else {
            switch (index) {
            case 0: usage = "position"; break;
            case 3: usage = "normal"; break;
            case 5: usage = "color"; break;
            case 7: usage = "texcoord"; break;
            case 8: usage = "texcoord"; usageIndex = 1; break;
            default: break;
            }
        }
        // Known usages map to fixed attributes, and the colour attribute is read swizzled .bgra.
        // Any other usage or index, and any undeclared register without a listed number, reads (0,
        // 0, 0, 1).
        if (usage == "position" && usageIndex == 0)
            return "vec4(aPos, 1.0)";
        if (usage == "normal" && usageIndex == 0)
            return "vec4(aNormal, 1.0)";
        if (usage == "color" && usageIndex == 0)
            return "aColor.bgra";
        if (usage == "texcoord" && usageIndex == 0)
            return "vec4(aUV, 0.0, 1.0)";
        if (usage == "texcoord" && usageIndex == 1)
            return "vec4(aUV2, 0.0, 1.0)";
        return "vec4(0.0, 0.0, 0.0, 1.0)";
    }

    void assemble() {
        std::string head = "#version 330 core\n";
        const int limit = registerLimit(m_p, RegType::Const);
        // Without relative reads, the array has m_maxConstant + 1 entries: zero when no constant
        // is read directly, and then no uniform is declared. With relative reads it has the full
        // register limit. The count is recorded in the stage.
        const int count = m_relativeConstants ? limit : m_maxConstant + 1;
        m_stage.constantCount = count;
        const char* array = m_p.pixel ? "pc" : "vc";
        if (count > 0)
            head += "uniform vec4 " + std::string(array) + "[" + std::to_string(count) + "];\n";
        if (m_relativeConstants) {
            // def'd registers read their values, as direct reads do.
            head += "vec4 " + std::string(array) + "Relative(int i) {\n";
            for (const auto& [index, d] : m_defs)
                head += "    if (i == " + std::to_string(index) + ") return vec4(" + number(d.f[0]) + ", " +
                        number(d.f[1]) + ", " + number(d.f[2]) + ", " + number(d.f[3]) + ");\n";
            // Indices outside 0..count-1 read zero, and the clamp keeps the array index in range;
            // with count 96, i = 96 gives vec4(0.0).
            head += "    return i >= 0 && i < " + std::to_string(count) + " ? " + array + "[clamp(i, 0, " +
                    std::to_string(count - 1) + ")] : vec4(0.0);\n}\n";
        }
        // bumpOffset multiplies d by the stage's 2x2 matrix, whose columns sit in xy and zw of
        // uBumpMatrix[stage]. Eight stages are declared.
        if (m_usesBump)
            head += "uniform vec4 uBumpMatrix[8];\nuniform vec2 uBumpLuminance[8];\n"
                    "vec2 bumpOffset(int stage, vec2 d) {\n"
                    "    vec4 m = uBumpMatrix[stage];\n"
                    "    return vec2(m.x * d.x + m.z * d.y, m.y * d.x + m.w * d.y);\n}\n";
        // Only units that some instruction sampled get a uniform and an entry in stage.samplers,
        // in ascending unit order.
        for (int unit : m_usedSamplers) {
            const SamplerKind kind = m_samplers[unit];
            head += std::string("uniform ") +
                    (kind == SamplerKind::Tex2D ? "sampler2D" : kind == SamplerKind::Cube ? "samplerCube"
                                                                                          : "sampler3D") +
                    " s" + std::to_string(unit) + ";\n";
            m_stage.samplers.push_back({unit, kind});
        }
        std::string start;
        std::string end;
        if (m_p.pixel) {
            for (const std::string& v : m_varyings)
                head += "in vec4 " + v + ";\n";
            head += "out vec4 fragColor;\n";
            // Version 1.x results live in r0 and later versions in oC0, so the register fragColor
            // reads is always declared.
            if (oldPixel() || pixel14())
                m_temps.insert(0);
            else
                m_colorOuts.insert(0);
            for (int t : m_textureRegs)
                start += "    vec4 t" + std::to_string(t) + " = vec4(0.0);\n";
            for (int c : m_colorOuts)
                start += "    vec4 oC" + std::to_string(c) + " = vec4(0.0);\n";
            if (m_usesDepth) {
                // The depth output starts at the rasterized depth, so a program that writes it on
                // only some paths keeps that value elsewhere.
                start += "    float o_Depth = gl_FragCoord.z;\n";
                end += "    gl_FragDepth = o_Depth;\n";
            }
            // Versions below 20, ps 1.4 included, output r0.
            end += m_version < 20 ? "    fragColor = r0;\n" : "    fragColor = oC0;\n";
        } else {
            // Vertex attributes sit at fixed locations 0 to 4. uFlipY scales the final clip-space
            // y.
            head += "layout(location = 0) in vec3 aPos;\nlayout(location = 1) in vec3 aNormal;\n"
                    "layout(location = 2) in vec4 aColor;\nlayout(location = 3) in vec2 aUV;\n"
                    "layout(location = 4) in vec2 aUV2;\nuniform float uFlipY;\n";
            // Every stage output a pixel program may read is there, written or not.
            for (const char* v : {"v_COLOR0", "v_COLOR1", "v_TEXCOORD0", "v_TEXCOORD1", "v_TEXCOORD2", "v_TEXCOORD3",
                                  "v_TEXCOORD4", "v_TEXCOORD5", "v_TEXCOORD6", "v_TEXCOORD7"})
                m_varyings.insert(v);
            // Every varying is zeroed at the start of main, so outputs the program never writes
            // still hold defined values.
            for (const std::string& v : m_varyings) {
                head += "out vec4 " + v + ";\n";
                start += "    " + v + " = vec4(0.0);\n";
            }
            start += "    vec4 o_Pos = vec4(0.0, 0.0, 0.0, 1.0);\n";
            if (m_usesFog)
                start += "    vec4 o_Fog = vec4(0.0);\n";
            if (m_usesPointSize)
                start += "    vec4 o_Pts = vec4(0.0);\n";
            for (const std::string& local : m_extraLocals)
                start += "    vec4 " + local + " = vec4(0.0);\n";
            // Each input register the program used is filled once, at the start of main, from its
            // attribute.
            for (int v : m_vertexInputs)
                start += "    vec4 in_v" + std::to_string(v) + " = " + vertexInput(v) + ";\n";
            // GL's depth runs from -w to w where the programs give 0 to w.
            end += "    gl_Position = vec4(o_Pos.x, o_Pos.y * uFlipY, o_Pos.z * 2.0 - o_Pos.w, o_Pos.w);\n";
        }
        for (int r : m_temps)
            start += "    vec4 r" + std::to_string(r) + " = vec4(0.0);\n";
        if (m_usesAddress)
            start += "    ivec4 a0 = ivec4(0);\n";
        // aL is declared for every vertex program, every pixel program of version 3.0 or later,
        // and any program using loop.
        if (m_usesLoop || m_p.pixel == false || m_version >= 30)
            start += "    int aL = 0;\n";
        // Helpers added to every program. mlit computes lit with the exponent clamped to ±127.9961
        // and a specular term only when x and y are both positive. mnrm divides all four
        // components by the length of xyz.
        head += "vec4 mlit(vec4 s) {\n"
                "    float d = max(s.x, 0.0);\n"
                "    float p = clamp(s.w, -127.9961, 127.9961);\n"
                "    float sp = s.x > 0.0 && s.y > 0.0 ? pow(s.y, p) : 0.0;\n"
                "    return vec4(1.0, d, sp, 1.0);\n"
                "}\n"
                "vec4 mnrm(vec4 v) { return v * inversesqrt(dot(v.xyz, v.xyz)); }\n"
                "vec4 mexpp(float s) { return vec4(exp2(floor(s)), fract(s), exp2(s), 1.0); }\n"
                "vec3 mreflect(vec3 n, vec3 e) { return 2.0 * n * dot(n, e) / dot(n, n) - e; }\n";
        // The order is declarations, then main: locals first, then the emitted body, then the
        // copies into GL's outputs.
        m_stage.source = head + "void main() {\n" + start + m_body + end + "}\n";
    }

    const Program& m_p;
    GLSLStage& m_stage;
    std::string& m_error;
    const int m_version;
    // def values by register index, one map per constant kind.
    std::map<int, Definition> m_defs, m_intDefs, m_boolDefs;
    std::map<std::pair<RegType, int>, Declaration> m_usage;
    std::map<int, SamplerKind> m_samplers;
    // Registers and units seen during emission; assemble() declares exactly these.
    std::set<int> m_usedSamplers, m_temps, m_textureRegs, m_colorOuts, m_vertexInputs;
    std::set<std::string> m_varyings, m_extraLocals;
    std::string m_body;
    // The open-block stack; m_loopIds holds the numbers of the open loops, whose saved aL endloop
    // restores.
    std::vector<char> m_blocks;
    std::vector<int> m_loopIds;
    // A m_maxConstant of -1 means no constant was read directly.
    int m_depth = 0, m_loopCounter = 0, m_maxConstant = -1;
    bool m_relativeConstants = false, m_usesAddress = false, m_usesFog = false, m_usesPointSize = false,
         m_usesDepth = false, m_usesLoop = false, m_usesBump = false;
};

} // namespace

bool toGLSL(const Program& program, GLSLStage& stage, std::string& error) {
    // Resets the outputs, so nothing from an earlier call remains; on failure stage stays in this
    // state, because only assemble() writes it and it runs last.
    stage = GLSLStage();
    error.clear();
    Emitter emitter(program, stage, error);
    return emitter.run();
}

bool translate(const std::string& text, GLSLStage& stage, bool& isPixel, std::string& error,
               const IncludeReader& include) {
    // Text longer than kMaxProgramText is refused before any parsing.
    if (text.size() > kMaxProgramText) {
        error = "the program text is too long (" + std::to_string(text.size()) + " bytes, at most " +
                std::to_string(kMaxProgramText) + ")";
        return false;
    }
    Program program;
    std::string expanded;
    // Preprocessing runs only for text that contains '#' and no NUL byte; any other text is parsed
    // as it is.
    const bool ok = text.find('\0') == std::string::npos && text.find('#') != std::string::npos
                        ? preprocess(text, include, expanded, error) && parse(expanded, program, error)
                        : parse(text, program, error);
    // isPixel is set once parsing succeeds and before translation, so it holds the parsed kind
    // even when toGLSL fails. Errors from preprocess, parse and toGLSL pass through printableText;
    // the length error above is set directly.
    if (!ok || (isPixel = program.pixel, !toGLSL(program, stage, error))) {
        error = kiln::core::printableText(error);
        return false;
    }
    return true;
}

} // namespace brindle::video::shaderasm
