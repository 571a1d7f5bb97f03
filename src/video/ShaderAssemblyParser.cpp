/*
 * Turns shader assembly text into a Program of declarations, constant definitions and
 * instructions. parse resets the Program, refuses text that holds a zero byte, and hands the rest
 * to a Parser. Parser::run strips comments but keeps line breaks and '#line' notes, then reads one
 * statement per line. The first statement must be the version, which sets pixel, major and minor;
 * every later register is checked against registerLimit for that version. Each failure goes
 * through fail, which writes "line N: ..." into the caller's error string and ends the whole
 * parse.
 */
#include "video/ShaderAssemblyParser.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "core/Strings.h"

namespace brindle::video::shaderasm {

namespace {

// One row of the instruction table: parseStatement accepts from minSources to maxSources operands,
// plus one more when hasDest is set, and the destination is always the first.
struct OpcodeInfo {
    const char* name;
    bool hasDest;
    int minSources, maxSources;
};

// Every instruction the translator knows, with its operands after the destination.
constexpr OpcodeInfo kOpcodes[] = {
    {"nop", false, 0, 0},        {"mov", true, 1, 1},          {"mova", true, 1, 1},
    {"add", true, 2, 2},         {"sub", true, 2, 2},          {"mul", true, 2, 2},
    {"mad", true, 3, 3},         {"dp3", true, 2, 2},          {"dp4", true, 2, 2},
    {"dp2add", true, 3, 3},      {"rcp", true, 1, 1},          {"rsq", true, 1, 1},
    {"min", true, 2, 2},         {"max", true, 2, 2},          {"slt", true, 2, 2},
    {"sge", true, 2, 2},         {"sgn", true, 3, 3},          {"exp", true, 1, 1},
    {"expp", true, 1, 1},        {"log", true, 1, 1},          {"logp", true, 1, 1},
    {"lit", true, 1, 1},         {"dst", true, 2, 2},          {"lrp", true, 3, 3},
    {"frc", true, 1, 1},         {"m4x4", true, 2, 2},         {"m4x3", true, 2, 2},
    {"m3x4", true, 2, 2},        {"m3x3", true, 2, 2},         {"m3x2", true, 2, 2},
    {"cnd", true, 3, 3},         {"cmp", true, 3, 3},          {"abs", true, 1, 1},
    {"nrm", true, 1, 1},         {"pow", true, 2, 2},          {"crs", true, 2, 2},
    {"sincos", true, 1, 3},      {"dsx", true, 1, 1},          {"dsy", true, 1, 1},
    {"texkill", false, 1, 1},    {"tex", true, 0, 0},          {"texcoord", true, 0, 0},
    {"texcrd", true, 1, 1},      {"texld", true, 1, 2},        {"texldp", true, 2, 2},
    {"texldb", true, 2, 2},      {"texldl", true, 2, 2},       {"texldd", true, 4, 4},
    {"texreg2ar", true, 1, 1},   {"texreg2gb", true, 1, 1},    {"texreg2rgb", true, 1, 1},
    {"texbem", true, 1, 1},      {"texbeml", true, 1, 1},      {"bem", true, 2, 2},
    {"texm3x2pad", true, 1, 1},  {"texm3x2tex", true, 1, 1},   {"texm3x3pad", true, 1, 1},
    {"texm3x3tex", true, 1, 1},  {"texm3x3", true, 1, 1},      {"texm3x3spec", true, 2, 2},
    {"texm3x3vspec", true, 1, 1}, {"texdp3", true, 1, 1},      {"texdp3tex", true, 1, 1},
    {"texdepth", true, 0, 0},    {"phase", false, 0, 0},       {"if", false, 1, 1},
    {"if_gt", false, 2, 2},      {"if_lt", false, 2, 2},       {"if_ge", false, 2, 2},
    {"if_le", false, 2, 2},      {"if_eq", false, 2, 2},       {"if_ne", false, 2, 2},
    {"else", false, 0, 0},       {"endif", false, 0, 0},       {"rep", false, 1, 1},
    {"endrep", false, 0, 0},     {"loop", false, 2, 2},        {"endloop", false, 0, 0},
    {"break", false, 0, 0},      {"break_gt", false, 2, 2},    {"break_lt", false, 2, 2},
    {"break_ge", false, 2, 2},   {"break_le", false, 2, 2},    {"break_eq", false, 2, 2},
    {"break_ne", false, 2, 2},
};

// Linear search of kOpcodes by exact name, which callers have already lowered. Null means the name
// is unknown; otherwise the pointer is into the static table and stays valid.
const OpcodeInfo* findOpcode(const std::string& name) {
    for (const OpcodeInfo& info : kOpcodes)
        if (name == info.name)
            return &info;
    return nullptr;
}

// Takes the string by value and lowers each byte. The cast to unsigned char keeps bytes above 127
// from reaching tolower as negative values.
std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) { return kiln::trimmed(s); }

// Removes // ; and /* */ comments and '#' lines, keeping line breaks so numbers stay right.
std::string stripComments(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // True while only whitespace has been seen since the last line break, so '#' counts as a
    // directive only at the start of a line.
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The block comment is dropped but each newline inside it is copied, so later line numbers
        // still match the source. An unclosed comment runs to the end of the text.
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            for (size_t k = i; k < stop; ++k)
                if (text[k] == '\n')
                    out += '\n';
            // stop - 1 because the loop's ++i then lands exactly on stop.
            i = stop - 1;
            continue;
        }
        // Every other '#' line at a line start falls through to the next branch and is dropped
        // like a comment.
        if (c == '#' && lineStart && text.compare(i, 6, "#line ") == 0) {
            // Kept: the preprocessor's note of where the lines after an include are.
            while (i < text.size() && text[i] != '\n')
                out += text[i++];
            if (i < text.size())
                out += '\n';
            continue;
        }
        // ';' starts a comment anywhere on a line, not only at its start, and so does '//'.
        if ((c == '/' && i + 1 < text.size() && text[i + 1] == '/') || c == ';' || (c == '#' && lineStart)) {
            while (i < text.size() && text[i] != '\n')
                ++i;
            // Only the line break is kept; a comment that runs to the end of the text adds
            // nothing.
            if (i < text.size())
                out += '\n';
            lineStart = true;
            continue;
        }
        out += c;
        if (c == '\n')
            lineStart = true;
        else if (!std::isspace(static_cast<unsigned char>(c)))
            lineStart = false;
    }
    return out;
}

// Splits at commas that are not inside brackets.
std::vector<std::string> splitOperands(const std::string& s) {
    std::vector<std::string> parts;
    std::string current;
    // Bracket depth, so the commas inside c[...] do not split: "mad r0, c[a0.x + 1], v0, r1" gives
    // four parts.
    int depth = 0;
    for (char c : s) {
        if (c == '[')
            ++depth;
        else if (c == ']')
            --depth;
        if (c == ',' && depth == 0) {
            parts.push_back(trim(current));
            current.clear();
        } else {
            current += c;
        }
    }
    // Empty text gives no operands, but once a comma was seen the last piece is kept even when
    // empty, so "r0," gives two parts and the empty one fails later as an operand.
    if (!trim(current).empty() || !parts.empty())
        parts.push_back(trim(current));
    return parts;
}

// Accepts only plain decimal digits, at most six, so the value always fits an int. Signs, spaces
// and hex are refused, and a seven-digit index such as r1000000 fails as a bad register.
bool parseInt(const std::string& s, int& value) {
    if (s.empty() || s.size() > 6)
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    value = std::atoi(s.c_str());
    return true;
}

// Maps x/y/z/w and r/g/b/a to 0..3 and anything else to -1. Every caller passes text it has
// already lowered.
int componentIndex(char c) {
    switch (c) {
    case 'x': case 'r': return 0;
    case 'y': case 'g': return 1;
    case 'z': case 'b': return 2;
    case 'w': case 'a': return 3;
    default: return -1;
    }
}

// Fills the caller's Program and error string in place. m_line is the number of the line being
// read, and both fail and each Instruction use it.
class Parser {
public:
    Parser(Program& program, std::string& error) : m_program(program), m_error(error) {}

    // Comments go first, so a ';' or '//' inside a statement can never reach the operand code.
    bool run(const std::string& text) {
        const std::string clean = stripComments(text);
        size_t pos = 0;
        int line = 0;
        bool haveVersion = false;
        // The test is <= so that text without a final newline still gets its last line read. When
        // the text does end in a newline, the extra pass sees an empty statement and skips it.
        while (pos <= clean.size()) {
            size_t end = clean.find('\n', pos);
            if (end == std::string::npos)
                end = clean.size();
            ++line;
            // line can be reset by a '#line' note, so messages and Instruction::line name lines of
            // the file that the text came from.
            m_line = line;
            std::string statement = trim(clean.substr(pos, end - pos));
            pos = end + 1;
            if (statement.empty())
                continue;
            // "#line N" makes the next line count as N: line is set to N-1, and the ++ at the top
            // of the loop raises it. A note that fails parseInt is ignored.
            if (statement.compare(0, 6, "#line ") == 0) {
                int next = 0;
                if (parseInt(trim(statement.substr(6)), next))
                    line = next - 1;
                continue;
            }
            // The first statement that is not blank and not a '#line' note must be the version
            // line. It is lowered, so "PS_2_0" is accepted.
            if (!haveVersion) {
                if (!parseVersion(lower(statement)))
                    return false;
                haveVersion = true;
                continue;
            }
            // Only the '+' is removed and the rest is read like any other instruction; nothing in
            // the Instruction records the pairing.
            if (statement[0] == '+') // co-issued ps_1_x instruction
                statement = trim(statement.substr(1));
            if (!parseStatement(statement))
                return false;
        }
        if (!haveVersion)
            return fail("the program is empty (no version line)");
        return true;
    }

private:
    // Always returns false so callers can write "return fail(...)". Each call replaces any earlier
    // message.
    bool fail(const std::string& message) {
        m_error = "line " + std::to_string(m_line) + ": " + message;
        return false;
    }

    // The size test of 6 makes s[3] and s[4] exist and leaves at least one minor character at
    // s[5]. The major part is a single digit.
    bool parseVersion(const std::string& s) {
        // vs_1_1, ps.1.4, vs_2_x, ps_2_sw ...
        if (s.size() < 6 || (s.compare(0, 2, "vs") != 0 && s.compare(0, 2, "ps") != 0) ||
            (s[2] != '_' && s[2] != '.') || !std::isdigit(static_cast<unsigned char>(s[3])) ||
            (s[4] != '_' && s[4] != '.'))
            return fail("expected a version such as vs_1_1 or ps_2_0, found '" + s + "'");
        m_program.pixel = s[0] == 'p';
        m_program.major = s[3] - '0';
        const std::string minor = s.substr(5);
        // The letter minors all count as 1, so ps_2_x and ps_2_a are numbered and limited as 2.1.
        if (minor == "x" || minor == "sw" || minor == "a" || minor == "b")
            m_program.minor = 1;
        else if (minor.size() == 1 && std::isdigit(static_cast<unsigned char>(minor[0])))
            m_program.minor = minor[0] - '0';
        else
            return fail("unknown version '" + s + "'");
        // Two-digit version, e.g. ps_1_4 gives 14. Pixel programs accept 11 to 14, 20, 21 and 30;
        // vertex programs accept 11, 20, 21 and 30. So vs_3_sw (31) and vs_1_0 are refused.
        const int v = m_program.major * 10 + m_program.minor;
        const bool ok = m_program.pixel ? (v >= 11 && v <= 14) || v == 20 || v == 21 || v == 30
                                        : v == 11 || v == 20 || v == 21 || v == 30;
        if (!ok)
            return fail("unsupported version '" + s + "'");
        return true;
    }

    // The opcode is the first whitespace-free word, and it is never empty because run trims each
    // statement. The rest holds the operands.
    bool parseStatement(const std::string& statement) {
        size_t space = 0;
        while (space < statement.size() && !std::isspace(static_cast<unsigned char>(statement[space])))
            ++space;
        const std::string opcode = lower(statement.substr(0, space));
        const std::string rest = trim(statement.substr(space));
        // Any word that begins with "dcl", such as dcl_texcoord0 or dcl_2d, is a declaration.
        if (opcode.compare(0, 3, "dcl") == 0)
            return parseDeclaration(opcode, rest);
        if (opcode == "def" || opcode == "defi" || opcode == "defb")
            return parseDefinition(opcode, rest);

        Instruction ins;
        ins.line = m_line;
        // Split the opcode into its name and modifiers (mul_x2_sat, if_gt, texld_pp).
        std::vector<std::string> pieces;
        // Splits at every '_': "mul_x2_sat" gives {mul, x2, sat}, and "texld_pp" gives {texld,
        // pp}.
        size_t start = 0;
        for (size_t i = 0; i <= opcode.size(); ++i) {
            if (i == opcode.size() || opcode[i] == '_') {
                pieces.push_back(opcode.substr(start, i - start));
                start = i + 1;
            }
        }
        std::string name = pieces[0];
        size_t next = 1;
        // A two-letter comparison becomes part of the name only when the joined name is in the
        // table. So "if_gt_pp" becomes if_gt with pp as a modifier, and "break_pp" stays break.
        if ((name == "if" || name == "break") && pieces.size() > 1 && pieces[1].size() == 2 &&
            findOpcode(name + "_" + pieces[1])) {
            name += "_" + pieces[1];
            next = 2;
        }
        const OpcodeInfo* info = findOpcode(name);
        if (!info)
            return fail("unknown instruction '" + opcode + "'");
        ins.op = name;
        for (; next < pieces.size(); ++next) {
            // Modifiers may come in any order. A later shift replaces an earlier one instead of
            // adding to it. pp and centroid are accepted and not recorded.
            const std::string& m = pieces[next];
            if (m == "sat")
                ins.saturate = true;
            else if (m == "x2" || m == "x4" || m == "x8")
                ins.shift = m == "x2" ? 1 : m == "x4" ? 2 : 3;
            else if (m == "d2" || m == "d4" || m == "d8")
                ins.shift = m == "d2" ? -1 : m == "d4" ? -2 : -3;
            else if (m != "pp" && m != "centroid")
                return fail("unknown instruction modifier '_" + m + "' of '" + name + "'");
        }
        const std::vector<std::string> operands = splitOperands(rest);
        // For example, "mad r0, v0, c0, r1" has 4 operands, which is 1 + 3. sincos takes 2 to 4.
        const int want = (info->hasDest ? 1 : 0);
        const int count = int(operands.size());
        if (count < want + info->minSources || count > want + info->maxSources)
            return fail("wrong number of operands for '" + name + "'");
        size_t index = 0;
        if (info->hasDest) {
            ins.hasDest = true;
            // parseDest and parseSource set the error themselves when they fail, so a bare false
            // is passed up.
            if (!parseDest(operands[index++], ins.dest))
                return false;
        }
        for (; index < operands.size(); ++index) {
            Source src;
            if (!parseSource(operands[index], src))
                return false;
            ins.sources.push_back(src);
        }
        m_program.instructions.push_back(std::move(ins));
        return true;
    }

    // usage is the text after "dcl_". A plain "dcl" leaves it empty, as for "dcl t0", and the
    // Declaration keeps its defaults.
    bool parseDeclaration(const std::string& opcode, const std::string& rest) {
        Declaration decl;
        std::string usage = opcode.size() > 3 && opcode[3] == '_' ? opcode.substr(4) : std::string();
        // A _pp or _centroid tail belongs to the register, not the usage.
        for (const char* tail : {"_centroid", "_pp"}) {
            // The usage is cut at the tail wherever it appears, so dcl_texcoord0_centroid gives
            // texcoord0.
            const size_t at = usage.find(tail);
            if (at != std::string::npos)
                usage = usage.substr(0, at);
        }
        if (usage == "2d")
            decl.sampler = SamplerKind::Tex2D;
        else if (usage == "cube")
            decl.sampler = SamplerKind::Cube;
        else if (usage == "volume")
            decl.sampler = SamplerKind::Volume;
        else if (!usage.empty()) {
            // Trailing digits are the usage index: "texcoord12" gives usage texcoord and index 12.
            // Without digits the index stays 0. More than six digits fail in parseInt.
            size_t digits = usage.size();
            while (digits > 0 && std::isdigit(static_cast<unsigned char>(usage[digits - 1])))
                --digits;
            if (digits < usage.size() && !parseInt(usage.substr(digits), decl.usageIndex))
                return fail("bad declaration '" + opcode + "'");
            decl.usage = usage.substr(0, digits);
            static const char* known[] = {"position", "blendweight", "blendindices", "normal", "psize",
                                          "texcoord", "tangent",     "binormal",     "tessfactor", "positiont",
                                          "color",    "fog",         "depth",        "sample"};
            bool found = false;
            for (const char* k : known)
                found = found || decl.usage == k;
            if (!found)
                return fail("unknown declaration usage '" + usage + "'");
        }
        // The register and optional write mask are read as a destination, so they are
        // range-checked against the version the same way.
        Dest d;
        if (!parseDest(rest, d))
            return false;
        decl.reg = d.reg;
        decl.mask = d.mask;
        m_program.declarations.push_back(decl);
        return true;
    }

    // def and defi take a register and four numbers; defb takes a register and true or false.
    bool parseDefinition(const std::string& opcode, const std::string& rest) {
        const std::vector<std::string> operands = splitOperands(rest);
        Definition def;
        Dest d;
        // An empty operand list gets its own message. When parseDest fails it has already set the
        // error, so a bare false is returned.
        if (operands.empty() || !parseDest(operands[0], d))
            return operands.empty() ? fail("'" + opcode + "' needs a register") : false;
        // def must name a c register, defi an i register and defb a b register, and none of them
        // may be relatively addressed.
        const RegType want = opcode == "def" ? RegType::Const : opcode == "defi" ? RegType::ConstInt
                                                                                 : RegType::ConstBool;
        if (d.reg.type != want || d.reg.relative)
            return fail("'" + opcode + "' cannot define this register");
        def.reg = d.reg;
        // defb needs exactly one value and the others need four. defb stores 1 or 0 in f[0] and
        // leaves the rest 0.
        const size_t values = opcode == "defb" ? 1 : 4;
        if (operands.size() != values + 1)
            return fail("'" + opcode + "' needs " + std::to_string(values) + " value(s)");
        for (size_t i = 0; i < values; ++i) {
            const std::string v = lower(operands[i + 1]);
            if (opcode == "defb") {
                if (v != "true" && v != "false")
                    return fail("'defb' needs true or false");
                def.f[0] = v == "true" ? 1.f : 0.f;
                continue;
            }
            char* end = nullptr;
            // strtod must use up the whole lowered text: "1.5" passes, while "1.5f" stops at 'f'
            // and fails. defi values go through strtod too, so they are kept as floats.
            const double value = std::strtod(v.c_str(), &end);
            if (v.empty() || !end || *end != '\0')
                return fail("bad number '" + operands[i + 1] + "'");
            def.f[i] = float(value);
        }
        m_program.definitions.push_back(def);
        return true;
    }

    // Register name with an optional index or relative address: r0, c[a0.x + 4], c4[a0.x], oPos.
    bool parseRegister(const std::string& text, Register& reg) {
        const std::string s = lower(text);
        // Prefixes are tried in order, and the first one whose tail fits wins. Longer names
        // therefore come before their own prefixes: "opos" before "o", "vpos" before "v", "al"
        // before "a".
        static const struct {
            const char* prefix;
            RegType type;
            bool indexed;
        } names[] = {
            {"opos", RegType::Position, false},   {"ofog", RegType::Fog, false},
            {"opts", RegType::PointSize, false},  {"odepth", RegType::DepthOut, false},
            {"od", RegType::ColorOut, true},      {"oc", RegType::ColorOut, true},
            {"ot", RegType::TexCoordOut, true},   {"o", RegType::Output, true},
            {"vpos", RegType::PixelPos, false},   {"vface", RegType::Face, false},
            {"v", RegType::Input, true},          {"r", RegType::Temp, true},
            {"c", RegType::Const, true},          {"t", RegType::Texture, true},
            {"s", RegType::Sampler, true},        {"al", RegType::Loop, false},
            {"a", RegType::Address, true},        {"i", RegType::ConstInt, true},
            {"b", RegType::ConstBool, true},
        };
        for (const auto& n : names) {
            const size_t len = std::strlen(n.prefix);
            if (s.compare(0, len, n.prefix) != 0)
                continue;
            std::string tail = s.substr(len);
            // A fixed register takes no tail. A longer match such as "vpos0" goes on to the
            // shorter prefixes and fails there as a bad "v" register.
            if (!n.indexed) {
                if (!tail.empty())
                    continue;
                reg.type = n.type;
                reg.index = 0;
                return true;
            }
            // oD# exists only in vertex programs and oC# only in pixel ones. The second prefix
            // letter must be 'c' exactly when the program is a pixel program.
            if (n.type == RegType::ColorOut && m_program.pixel != (n.prefix[1] == 'c'))
                return fail("register '" + text + "' does not exist in this kind of program");
            const size_t bracket = tail.find('[');
            // The index is the text before any '['.
            std::string number = bracket == std::string::npos ? tail : tail.substr(0, bracket);
            reg.type = n.type;
            reg.index = 0;
            // In c4[a0.x] the index starts at 4 and parseRelative adds any number inside the
            // brackets. c[a0.x] starts from 0.
            if (!number.empty() && !parseInt(number, reg.index))
                return fail("bad register '" + text + "'");
            if (bracket == std::string::npos) {
                // A bare indexed name such as "r" or "c" is refused.
                if (number.empty())
                    return fail("register '" + text + "' needs an index");
                return true;
            }
            // tail holds the '[' that was found, so tail.back() exists.
            if (tail.back() != ']')
                return fail("bad relative address '" + text + "'");
            // The text between that '[' and the final ']'.
            return parseRelative(tail.substr(bracket + 1, tail.size() - bracket - 2), reg, text);
        }
        return fail("unknown register '" + text + "'");
    }

    // The inside of [..]: a0.x, aL, optionally plus or minus a number on either side.
    bool parseRelative(const std::string& inside, Register& reg, const std::string& text) {
        // Spaces are removed, so "a0.x + 4" becomes "a0.x+4" before it is cut into terms.
        std::string s;
        for (char c : inside)
            if (!std::isspace(static_cast<unsigned char>(c)))
                s += c;
        bool haveAddress = false;
        size_t i = 0;
        int sign = 1;
        // Each sign applies to the next term only and then resets to plus. A run of signs keeps
        // only the last one, so "--2" adds -2.
        while (i < s.size()) {
            if (s[i] == '+' || s[i] == '-') {
                sign = s[i] == '-' ? -1 : 1;
                ++i;
                continue;
            }
            size_t j = i;
            while (j < s.size() && s[j] != '+' && s[j] != '-')
                ++j;
            const std::string term = s.substr(i, j - i);
            int value = 0;
            if (parseInt(term, value)) {
                reg.index += sign * value;
            } else if (!haveAddress && sign > 0 && (term == "al" || term.compare(0, 3, "a0.") == 0 || term == "a0")) {
                haveAddress = true;
                reg.relative = true;
                reg.relativeType = term == "al" ? RegType::Loop : RegType::Address;
                reg.relativeComponent = 0;
                // Size 4 is "a0." followed by one component; only "a0" and "al" are size 2. Forms
                // such as "a0." or "a0.xy" fail.
                if (term.size() == 4) {
                    const int c = componentIndex(term[3]);
                    if (c < 0)
                        return fail("bad relative address '" + text + "'");
                    reg.relativeComponent = uint8_t(c);
                } else if (term.size() != 2) {
                    return fail("bad relative address '" + text + "'");
                }
            } else {
                return fail("bad relative address '" + text + "'");
            }
            sign = 1;
            i = j;
        }
        if (!haveAddress)
            return fail("bad relative address '" + text + "'");
        // The index is checked after all terms are added: c[a0.x - 2] sums to -2 and is refused,
        // while c4[a0.x - 2] gives 2.
        if (reg.index < 0)
            return fail("negative register index in '" + text + "'");
        return true;
    }

    // Uses the version already read by parseVersion. A limit of 0 means the type does not exist
    // for this kind and version. For relative operands only the constant part is checked; for
    // example ps_1_1 has 8 constants, so c8 fails.
    bool checkLimit(const Register& reg, const std::string& text) {
        const int limit = registerLimit(m_program, reg.type);
        if (limit == 0)
            return fail("register '" + text + "' does not exist in this kind of program");
        if (reg.index >= limit)
            return fail("register index past the end in '" + text + "' (" + std::to_string(limit) + " available)");
        return true;
    }

    // Trimmed text of the form register[.mask]. The default mask of 0xF stays when no mask is
    // given.
    bool parseDest(const std::string& text, Dest& d) {
        std::string s = trim(text);
        // A dot starts a mask only if it comes after every ']', so the ".x" inside c[a0.x] is not
        // taken as one.
        const size_t dot = s.rfind('.');
        const size_t bracket = s.rfind(']');
        std::string maskText;
        if (dot != std::string::npos && (bracket == std::string::npos || dot > bracket)) {
            maskText = lower(s.substr(dot + 1));
            s = s.substr(0, dot);
        }
        if (!parseRegister(s, d.reg) || !checkLimit(d.reg, text))
            return false;
        if (!maskText.empty()) {
            // Components must be in x, y, z, w order without repeats: ".xz" gives mask 5, while
            // ".zx" and ".xx" fail.
            d.mask = 0;
            int last = -1;
            for (char c : maskText) {
                const int comp = componentIndex(c);
                if (comp < 0 || comp <= last)
                    return fail("bad write mask '." + maskText + "'");
                d.mask |= uint8_t(1u << comp);
                last = comp;
            }
        }
        return true;
    }

    // Reads a leading minus, then a "1-" or '!' prefix modifier, then the swizzle after the last
    // dot outside brackets, then a '_' suffix modifier, and last the register.
    bool parseSource(const std::string& text, Source& src) {
        std::string s = trim(text);
        if (s.empty())
            return fail("missing operand");
        // Spaces after the minus are allowed, so "- r0" and "-r0" are the same.
        if (s[0] == '-') {
            src.negate = true;
            s = trim(s.substr(1));
        }
        // "1 - r0" and "1-r0" both become the complement of r0. Needing more than two characters
        // keeps a bare "1-" out of this branch; it then fails as a register.
        if (s.size() > 2 && s[0] == '1' && trim(s.substr(1)).rfind('-', 0) == 0) {
            src.modifier = SourceModifier::Complement;
            s = trim(trim(s.substr(1)).substr(1));
        } else if (!s.empty() && s[0] == '!') {
            src.modifier = SourceModifier::Not;
            s = trim(s.substr(1));
        }
        std::string swizzle;
        const size_t bracket = s.rfind(']');
        const size_t dot = s.rfind('.');
        if (dot != std::string::npos && (bracket == std::string::npos || dot > bracket)) {
            swizzle = lower(s.substr(dot + 1));
            s = s.substr(0, dot);
        }
        // The first '_' after any bracket starts the suffix. Only one modifier is allowed in all,
        // so "1-r0_bias" fails. _dz and _db share DivideZ, and _dw and _da share DivideW.
        const size_t underscore = s.find('_');
        if (underscore != std::string::npos && (bracket == std::string::npos || underscore > bracket)) {
            const std::string m = lower(s.substr(underscore + 1));
            if (src.modifier != SourceModifier::None)
                return fail("two source modifiers on '" + text + "'");
            if (m == "bias")
                src.modifier = SourceModifier::Bias;
            else if (m == "bx2")
                src.modifier = SourceModifier::SignedScale;
            else if (m == "x2")
                src.modifier = SourceModifier::Times2;
            else if (m == "abs")
                src.modifier = SourceModifier::Abs;
            else if (m == "dz" || m == "db")
                src.modifier = SourceModifier::DivideZ;
            else if (m == "dw" || m == "da")
                src.modifier = SourceModifier::DivideW;
            else
                return fail("unknown source modifier '_" + m + "'");
            s = s.substr(0, underscore);
        }
        if (!parseRegister(trim(s), src.reg) || !checkLimit(src.reg, text))
            return false;
        // Any order and repeats are allowed, unlike masks. A short swizzle repeats its last
        // component: ".x" gives x,x,x,x and ".xy" gives x,y,y,y.
        if (!swizzle.empty()) {
            if (swizzle.size() > 4)
                return fail("bad swizzle '." + swizzle + "'");
            for (size_t i = 0; i < 4; ++i) {
                const int comp = componentIndex(swizzle[std::min(i, swizzle.size() - 1)]);
                if (comp < 0)
                    return fail("bad swizzle '." + swizzle + "'");
                src.swizzle[i] = uint8_t(comp);
            }
            src.hasSwizzle = true;
        }
        return true;
    }

    // These are references into the caller's objects, which must outlive the Parser.
    Program& m_program;
    std::string& m_error;
    int m_line = 0;
};

} // namespace

// v is major*10+minor, as in parseVersion, and each case picks a count by comparing v with a
// version. Example: ps_2_0 gives v 20, so it has 32 constants, 8 t registers and 16 samplers but
// no i or b registers.
int registerLimit(const Program& p, RegType type) {
    const int v = p.major * 10 + p.minor;
    // Types not listed for pixel programs fall to the default 0. These include a0 and the
    // vertex-only outputs.
    if (p.pixel) {
        switch (type) {
        case RegType::Temp: return v < 14 ? 2 : v == 14 ? 6 : v < 30 ? 32 : 32;
        case RegType::Input: return v < 30 ? 2 : 10;
        case RegType::Const: return v < 20 ? 8 : v < 30 ? 32 : 224;
        case RegType::ConstInt:
        case RegType::ConstBool: return v < 21 ? 0 : 16;
        // Gives 4 for ps_1_1 to 1_3, 6 for ps_1_4, 8 for ps_2_0 and 2_1, and none in ps_3_0.
        case RegType::Texture: return v < 14 ? 4 : v == 14 ? 6 : v < 30 ? 8 : 0;
        case RegType::Sampler: return v < 20 ? 0 : 16;
        case RegType::Loop: return v < 30 ? 0 : 1;
        case RegType::ColorOut: return v < 20 ? 0 : 4;
        case RegType::DepthOut: return v < 20 ? 0 : 1;
        case RegType::PixelPos:
        case RegType::Face: return v < 30 ? 0 : 1;
        default: return 0;
        }
    }
    switch (type) {
    case RegType::Temp: return v < 30 ? 12 : 32;
    case RegType::Input: return 16;
    case RegType::Const: return 256; // what Direct3D 9 hardware offered every vertex version
    case RegType::ConstInt:
    case RegType::ConstBool: return v < 20 ? 0 : 16;
    case RegType::Address: return 1;
    case RegType::Loop: return v < 20 ? 0 : 1;
    case RegType::Sampler: return v < 30 ? 0 : 4;
    case RegType::Position:
    case RegType::Fog:
    // These vertex outputs exist only before 3.0; vs_3_0 writes o0 to o11 instead.
    case RegType::PointSize: return v < 30 ? 1 : 0;
    case RegType::ColorOut: return v < 30 ? 2 : 0;
    case RegType::TexCoordOut: return v < 30 ? 8 : 0;
    case RegType::Output: return v < 30 ? 0 : 12;
    default: return 0;
    }
}

bool parse(const std::string& text, Program& program, std::string& error) {
    // The Program is reset first; on failure it keeps whatever was read before the bad line.
    program = Program();
    error.clear();
    // A zero byte means a binary file: report it rather than reading to the first zero.
    if (text.find('\0') != std::string::npos) {
        error = "line 1: the program text holds a zero byte (binary file?)";
        return false;
    }
    Parser parser(program, error);
    return parser.run(text);
}

} // namespace brindle::video::shaderasm
