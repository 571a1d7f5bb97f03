/*
 * Rewrites HLSL source text before glslang compiles it, in three passes that rewriteForGlslang
 * chains together. nestFlatInitialisers adds the inner braces that flat array initialisers leave
 * out. globalScope drops techniques and effect texture declarations, gives numeric uniforms
 * packoffset registers in Direct3D 9 order, and turns int and bool constants into float ones with
 * typed copies. boundLoops makes every for and while loop spend a shared iteration budget, and
 * rejects programs whose literal loop counts multiply past the limit. Each pass tokenises the text
 * again and collects Edits, and applyEdits keeps the line count so that compiler messages still
 * point at the right lines.
 */
#include "video/HLSLSourceRewrite.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>

namespace brindle::video::hlsl {

namespace {

// begin and end are text offsets, end one past the last character, so a token's text can be cut
// from the source or replaced by an Edit.
struct Token {
    enum Kind { Ident, Number, Punct, Other } kind;
    size_t begin, end;
    std::string text;
};

bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The program's tokens, without comments and preprocessor lines (the compiler sees those as
// they are).
std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> tokens;
    bool lineStart = true;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '#' && lineStart) {
            while (i < s.size() && s[i] != '\n')
                i += s[i] == '\\' && i + 1 < s.size() ? 2 : 1;
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
            while (i < s.size() && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            // An unterminated block comment runs to the end of the text.
            i = end == std::string::npos ? s.size() : end + 2;
            continue;
        }
        const size_t begin = i;
        Token::Kind kind = Token::Punct;
        if (isIdentStart(c)) {
            kind = Token::Ident;
            while (i < s.size() && isIdentChar(s[i]))
                ++i;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            kind = Token::Number;
            // A number also takes identifier characters, dots, and a sign right after e or E, so
            // 1.5e-3f is one token; s[i - 1] is always inside the token because the loop starts
            // after its first character.
            while (i < s.size() && (isIdentChar(s[i]) || s[i] == '.' ||
                                    ((s[i] == '+' || s[i] == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E'))))
                ++i;
        } else if (c == '"') {
            kind = Token::Other;
            ++i;
            // Escapes skip two characters; the literal also ends at a newline, and the min keeps
            // an unterminated one from running past the text.
            while (i < s.size() && s[i] != '"' && s[i] != '\n')
                i += s[i] == '\\' ? 2 : 1;
            i = std::min(i + 1, s.size());
        } else {
            // Only these pairs become two-character tokens. ">>" is not among them, so nested
            // template closers come out as two '>' tokens, which matching can count one by one.
            static const char* pairs[] = {"++", "--", "+=", "-=", "*=", "/=", "<=", ">=", "==", "!=", "&&", "||"};
            i += 1;
            for (const char* p : pairs)
                if (s.compare(begin, 2, p) == 0)
                    i = begin + 2;
        }
        tokens.push_back({kind, begin, i, s.substr(begin, i - begin)});
    }
    return tokens;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A replacement of a piece of the text; the lines it covered stay (as empty lines).
struct Edit {
    size_t begin, end;
    std::string text;
};

// Edits are applied in order of their start. One that begins inside an earlier one is skipped.
// After each replacement, as many newlines as the replaced range held are appended; for example, a
// three-line declaration rewritten as one line gets two newlines after it, and the lines below
// keep their numbers.
std::string applyEdits(const std::string& s, std::vector<Edit> edits) {
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string out;
    size_t at = 0;
    for (const Edit& e : edits) {
        if (e.begin < at)
            continue; // overlaps an earlier edit: the first one wins
        out.append(s, at, e.begin - at);
        out += e.text;
        out.append(size_t(std::count(s.begin() + long(e.begin), s.begin() + long(e.end), '\n')), '\n');
        at = e.end;
    }
    out.append(s, at, std::string::npos);
    return out;
}

// The index of the token that closes the bracket opened at `open` (or the last token).
size_t matching(const std::vector<Token>& t, size_t open) {
    // Only the opening bracket's own kind is counted: '(' and ')' inside a '{' block do not change
    // the depth. '<' pairs with '>'.
    const std::string o = t[open].text;
    const std::string c = o == "{" ? "}" : o == "(" ? ")" : o == "[" ? "]" : ">";
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        if (t[i].text == o)
            ++depth;
        else if (t[i].text == c && --depth == 0)
            return i;
    }
    return t.size() - 1;
}

// A numeric type by its name: float3, int, half4x4, bool2, matrix, vector, ...
struct NumericType {
    bool valid = false;
    std::string base; // float, half, double, int, uint, bool, dword
    int rows = 1, cols = 1;
    bool matrix = false;
};

// For matrix and vector, the template arguments are the base type, then the sizes. A missing size
// counts as 4, a size is clamped to 0..16 before the check, and the type is valid only with every
// size in 1..4; for example, matrix<float, 3, 2> has 3 rows and 2 columns, and vector<int, 2> has
// 2 columns.
NumericType numericType(const std::string& name, const std::vector<std::string>& templateArgs = {}) {
    NumericType n;
    if (name == "matrix" || name == "vector") {
        n.valid = true;
        n.base = templateArgs.empty() ? "float" : templateArgs[0];
        n.matrix = name == "matrix";
        auto size = [&](size_t i) {
            return templateArgs.size() > i ? int(std::clamp(std::strtol(templateArgs[i].c_str(), nullptr, 10), 0L, 16L))
                                           : 4;
        };
        const int first = size(1), second = size(2);
        if (n.matrix) {
            n.rows = first;
            n.cols = second;
        } else {
            n.cols = first;
        }
        n.valid = n.rows >= 1 && n.rows <= 4 && n.cols >= 1 && n.cols <= 4;
        return n;
    }
    static const char* bases[] = {"float", "half", "double", "int", "uint", "bool", "dword", "min16float",
                                  "min10float", "min16int", "min12int", "min16uint"};
    // Base names are matched as prefixes followed by nothing, one digit 1..4, or NxM. float3x4
    // gives a 3-row, 4-column matrix, while float5 or floatx match no form and stay invalid.
    for (const char* b : bases) {
        const std::string base = b;
        if (name.compare(0, base.size(), base) != 0)
            continue;
        const std::string tail = name.substr(base.size());
        if (tail.empty()) {
            n.valid = true;
        } else if (tail.size() == 1 && tail[0] >= '1' && tail[0] <= '4') {
            n.valid = true;
            n.cols = tail[0] - '0';
        } else if (tail.size() == 3 && tail[0] >= '1' && tail[0] <= '4' && tail[1] == 'x' && tail[2] >= '1' &&
                   tail[2] <= '4') {
            n.valid = true;
            n.matrix = true;
            n.rows = tail[0] - '0';
            n.cols = tail[2] - '0';
        }
        if (n.valid) {
            n.base = base;
            return n;
        }
    }
    return n;
}

// bool counts as integer here: such constants, like int ones, go through float copies.
bool integerBase(const std::string& base) {
    for (const char* b : {"int", "uint", "dword", "bool", "min16int", "min12int", "min16uint"})
        if (base == b)
            return true;
    return false;
}

// ----------------------------------------------------------- flattened array initialisers

// `float2 a[2] = {1, 2, 3, 4}` -> `float2 a[2] = {{1, 2}, {3, 4}}`.
std::string nestFlatInitialisers(const std::string& s) {
    const std::vector<Token> t = tokenize(s);
    std::vector<Edit> edits;
    // The bound keeps t[i + 4] inside the tokens for the forms tried below; later indices are
    // checked before use.
    for (size_t i = 0; i + 6 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || t[i + 1].kind != Token::Ident || t[i + 2].text != "[")
            continue;
        const NumericType type = numericType(t[i].text);
        // Elements per array item: float2 gives 2, float3x3 gives 9. Scalars have nothing to nest
        // and are skipped.
        const int components = type.rows * type.cols;
        if (!type.valid || components < 2)
            continue;
        size_t k = i + 3;
        long count = -1;
        if (t[k].kind == Token::Number && t[k + 1].text == "]") {
            count = std::strtol(t[k].text.c_str(), nullptr, 10);
            k += 2;
        } else if (t[k].text == "]") {
            k += 1;
        } else {
            continue;
        }
        if (k + 1 >= t.size() || t[k].text != "=" || t[k + 1].text != "{")
            continue;
        const size_t open = k + 1, close = matching(t, open);
        // The items of the list: split at commas outside parentheses; any inner brace or a
        // constructor means the list is not flat.
        std::vector<std::pair<size_t, size_t>> items; // token ranges [first, last]
        bool flat = true, literals = true;
        int depth = 0;
        size_t first = open + 1;
        for (size_t j = open + 1; j < close && flat; ++j) {
            const std::string& x = t[j].text;
            if (x == "{")
                flat = false;
            else if (x == "(")
                ++depth;
            else if (x == ")")
                --depth;
            // A numeric constructor such as float2(...) means the items are already grouped, so
            // the list is left as it is.
            if (t[j].kind == Token::Ident && j + 1 < close && t[j + 1].text == "(" && numericType(x).valid)
                flat = false;
            if (t[j].kind == Token::Ident)
                literals = false;
            if (depth == 0 && x == ",") {
                items.push_back({first, j - 1});
                first = j + 1;
            }
        }
        if (first < close)
            items.push_back({first, close - 1});
        if (!flat || items.empty())
            continue;
        const long n = long(items.size());
        // An unsized array is nested only when every item is a literal and the item count divides
        // evenly: float2 a[] = {1, 2, 3, 4, 5, 6} gives 6 items and 3 elements.
        if (count < 0 && (!literals || n % components != 0))
            continue;
        if (count < 0)
            count = n / components;
        // A sized array needs exactly count times components items; any other count is left for
        // the compiler to judge.
        if (n != count * components || count < 1)
            continue;
        std::string nested = "{";
        for (long e = 0; e < count; ++e) {
            nested += e ? ", {" : "{";
            for (int c = 0; c < components; ++c) {
                const auto& item = items[size_t(e * components + c)];
                if (c)
                    nested += ", ";
                nested += s.substr(t[item.first].begin, t[item.second].end - t[item.first].begin);
            }
            nested += "}";
        }
        nested += "}";
        edits.push_back({t[open].begin, t[close].end, nested});
        // Jumps past the list, so tokens inside it are never taken as the start of another
        // declaration.
        i = close;
    }
    return applyEdits(s, edits);
}

// -------------------------------------------------------------------------- global scope

struct Declarator {
    size_t name = 0;          // token index
    size_t end = 0;           // one past its last token
    long arrayCount = 1;      // -1: not a literal
    size_t insertAt = 0;      // text offset where a packoffset goes
    int pinned = -1;          // register(cN) / packoffset(cN)
    std::vector<std::pair<size_t, size_t>> removed; // text ranges dropped (annotations, sampler_state)
    int registerBegin = -1;
};

struct Declaration {
    size_t first = 0, semicolon = 0; // token indices
    size_t typeBegin = 0, typeEnd = 0; // text offsets of the type
    NumericType type;
    bool uniform = true, rowMajor = false, resource = false, effectTexture = false;
    std::vector<Declarator> declarators;
    // Registers per array element. A matrix takes one register per row when row_major, otherwise
    // one per column, so float4x3 takes 3 column-major and 4 row_major; scalars and vectors take
    // 1.
    int registersEach = 1;
};

// Qualifiers skipped before the type; static, const and groupshared also mark the declaration as
// not a constant.
const char* kQualifiers[] = {"uniform",     "static",       "const",           "extern",  "shared",
                             "volatile",    "row_major",    "column_major",    "precise", "snorm",
                             "unorm",       "groupshared",  "nointerpolation", "inline"};

bool isQualifier(const std::string& s) {
    for (const char* q : kQualifiers)
        if (s == q)
            return true;
    return false;
}

// D3D9 effect texture objects (`texture`, `texture2D`, ...), not the Direct3D 10 types.
bool isEffectTexture(const std::string& type) {
    const std::string l = lower(type);
    if (type == "Texture1D" || type == "Texture2D" || type == "Texture3D" || type == "TextureCube")
        return false;
    return l == "texture" || l == "texture1d" || l == "texture2d" || l == "texture3d" || l == "texturecube";
}

bool parseDeclaration(const std::string& s, const std::vector<Token>& t, size_t first, size_t semicolon,
                      Declaration& d) {
    d.first = first;
    d.semicolon = semicolon;
    size_t i = first;
    for (; i < semicolon && t[i].kind == Token::Ident && isQualifier(t[i].text); ++i) {
        if (t[i].text == "static" || t[i].text == "const" || t[i].text == "groupshared")
            d.uniform = false;
        if (t[i].text == "row_major")
            d.rowMajor = true;
    }
    if (i >= semicolon || t[i].kind != Token::Ident)
        return false;
    d.typeBegin = t[i].begin;
    const std::string typeName = t[i].text;
    std::vector<std::string> templateArgs;
    ++i;
    // Template arguments are read only for matrix and vector; every token but the commas is kept.
    if (i < semicolon && t[i].text == "<" && (typeName == "matrix" || typeName == "vector")) {
        const size_t close = matching(t, i);
        for (size_t j = i + 1; j < close; ++j)
            if (t[j].text != ",")
                templateArgs.push_back(t[j].text);
        i = close + 1;
    }
    d.typeEnd = t[i - 1].end;
    d.type = numericType(typeName, templateArgs);
    d.effectTexture = isEffectTexture(typeName);
    const std::string l = lower(typeName);
    // Samplers and textures of any spelling are resources: they get no constant registers.
    d.resource = d.effectTexture || l.compare(0, 7, "sampler") == 0 || l.compare(0, 7, "texture") == 0;
    if (d.type.matrix)
        d.registersEach = d.rowMajor ? d.type.rows : d.type.cols;
    while (i < semicolon) {
        Declarator v;
        if (t[i].kind != Token::Ident)
            return false;
        v.name = i++;
        v.insertAt = t[v.name].end;
        while (i < semicolon && t[i].text == "[") {
            const size_t close = matching(t, i);
            // Only a single number token counts as a size; base 0 also reads hex. Sizes multiply,
            // so float4 a[2][3] counts 6 elements.
            const long n = close == i + 2 && t[i + 1].kind == Token::Number
                               ? std::strtol(t[i + 1].text.c_str(), nullptr, 0)
                               : -1;
            // Sizes not written as numbers (or past any register file) leave the layout to glslang.
            v.arrayCount = n > 0 && v.arrayCount > 0 && v.arrayCount * n <= 4096 ? v.arrayCount * n : -1;
            i = close + 1;
            // insertAt follows the name, each bracket pair and each semantic, so a packoffset goes
            // after all of them.
            v.insertAt = t[i - 1].end;
        }
        while (i < semicolon && t[i].text == ":") {
            const size_t colon = i++;
            if (i >= semicolon || t[i].kind != Token::Ident)
                return false;
            const std::string what = lower(t[i].text);
            ++i;
            if (i < semicolon && t[i].text == "(") {
                const size_t close = matching(t, i);
                if (what == "register" || what == "packoffset")
                    for (size_t j = i + 1; j < close; ++j) {
                        // Register names are an identifier whose second character is a digit, such
                        // as c12 or b3.
                        if (t[j].kind != Token::Ident || t[j].text.size() < 2 ||
                            !std::isdigit(static_cast<unsigned char>(t[j].text[1])))
                            continue;
                        const char file = char(std::tolower(static_cast<unsigned char>(t[j].text[0])));
                        // A c register pins the declarator at that number; the cap keeps later
                        // sums within int.
                        if (file == 'c')
                            v.pinned = int(std::min(std::strtol(t[j].text.c_str() + 1, nullptr, 10), 100000L));
                        else if (file == 'b' || file == 'i') // integer and boolean registers: these
                            v.removed.push_back({t[colon].begin, t[close].end}); // live in float ones here
                    }
                i = close + 1;
            }
            v.insertAt = t[i - 1].end;
        }
        // An annotation is cut from the output but stays in the token range of the declarator.
        if (i < semicolon && t[i].text == "<") { // annotation
            const size_t close = matching(t, i);
            v.removed.push_back({t[i].begin, t[close].end});
            i = close + 1;
        }
        // The initialiser runs to the next top-level comma; a sampler_state one is removed from
        // '=' to its last token.
        if (i < semicolon && t[i].text == "=") {
            const size_t eq = i;
            int depth = 0;
            for (; i < semicolon; ++i) {
                const std::string& x = t[i].text;
                if (x == "(" || x == "{" || x == "[")
                    ++depth;
                else if (x == ")" || x == "}" || x == "]")
                    --depth;
                else if (x == "," && depth == 0)
                    break;
            }
            if (eq + 1 < semicolon && t[eq + 1].text == "sampler_state")
                v.removed.push_back({t[eq].begin, t[i - 1].end});
        }
        v.end = i;
        d.declarators.push_back(v);
        if (i < semicolon && t[i].text == ",")
            ++i;
        else if (i < semicolon)
            return false;
    }
    return !d.declarators.empty();
}

// The text of a declarator with its removals made and a packoffset put in.
std::string declaratorText(const std::string& s, const std::vector<Token>& t, const Declarator& v,
                           const std::string& newName) {
    // The declarator's text is copied from after its name to its last token, leaving out the
    // removed ranges.
    const size_t end = t[v.end - 1].end;
    std::string out = newName.empty() ? t[v.name].text : newName;
    size_t at = t[v.name].end;
    auto copyTo = [&](size_t to) {
        for (const auto& r : v.removed) {
            if (r.first >= at && r.first < to) {
                out.append(s, at, r.first - at);
                at = r.second;
            }
        }
        if (to > at)
            out.append(s, at, to - at);
        at = std::max(at, to);
    };
    copyTo(v.insertAt);
    // A declarator pinned by register or packoffset keeps its own text; only ones given a register
    // by globalScope get a packoffset.
    if (v.registerBegin >= 0 && v.pinned < 0)
        out += " : packoffset(c" + std::to_string(v.registerBegin) + ")";
    copyTo(end);
    for (char& c : out)
        if (c == '\n' || c == '\r')
            c = ' ';
    return out;
}

// `uniform int n` and `uniform bool b` parameters (Cg programs take their constants so) become
// float constants too; the function starts with a copy of the parameter's own type.
void floatCopiesOfParameters(const std::vector<Token>& t, size_t first, size_t last, std::vector<Edit>& edits) {
    // Works on one function: finds its parameter list and the body brace after it.
    size_t open = first;
    while (open < last && t[open].text != "(")
        ++open;
    const size_t close = matching(t, open);
    size_t body = close;
    while (body < last && t[body].text != "{")
        ++body;
    // Without a body there is nothing to hold the copies, so prototypes are left alone.
    if (close >= last || body >= last || t[body].text != "{")
        return; // a prototype
    std::string copies;
    size_t param = open + 1;
    // The inner loop moves k to the parameter's top-level comma or to the closing parenthesis;
    // param then starts the next parameter.
    for (size_t k = open + 1; k <= close; ++k) {
        int depth = 0;
        for (; k < close && (depth > 0 || t[k].text != ","); ++k) {
            if (t[k].text == "(" || t[k].text == "[" || t[k].text == "<")
                ++depth;
            else if (t[k].text == ")" || t[k].text == "]" || t[k].text == ">")
                --depth;
        }
        // [uniform] [const] type name [: semantic]: only scalars and vectors of int and bool.
        size_t p = param;
        bool uniform = false;
        for (; p < k && (t[p].text == "uniform" || t[p].text == "const" || t[p].text == "in"); ++p)
            uniform = uniform || t[p].text == "uniform";
        param = k + 1;
        // Only `uniform type name`, optionally followed by a semantic, is taken; parameters with
        // arrays, defaults or other forms keep their type.
        if (!uniform || p + 1 >= k || t[p].kind != Token::Ident || t[p + 1].kind != Token::Ident ||
            (p + 2 < k && t[p + 2].text != ":"))
            continue;
        const NumericType type = numericType(t[p].text);
        if (!type.valid || type.matrix || !integerBase(type.base))
            continue;
        const std::string name = t[p + 1].text;
        // The parameter becomes float or floatN named kFloatCopyPrefix plus its name; the body
        // opens with `int n = (int)round(<copy>);`, or `bool b = <copy> != 0;`, so the body's code
        // keeps the original name and type.
        edits.push_back({t[p].begin, t[p + 1].end,
                         "float" + (type.cols > 1 ? std::to_string(type.cols) : std::string()) + " " +
                             kFloatCopyPrefix + name});
        copies += " " + t[p].text + " " + name + " = " +
                  (type.base == "bool" ? kFloatCopyPrefix + name + " != 0"
                                       : "(" + t[p].text + ")round(" + kFloatCopyPrefix + name + ")") +
                  ";";
    }
    if (!copies.empty())
        edits.push_back({t[body].end, t[body].end, copies});
}

std::string globalScope(const std::string& s) {
    const std::vector<Token> t = tokenize(s);
    std::vector<Edit> edits;
    std::vector<Declaration> declarations;
    // Every identifier in any function's text, its own name and parameters included. A global
    // named here counts as used when registers are ordered.
    std::set<std::string> usedNames; // every name the functions mention
    // Once false, no declarator gets a packoffset at all; int-to-float conversion and removals
    // still happen.
    bool packable = true;
    size_t i = 0;
    while (i < t.size()) {
        const std::string& x = t[i].text;
        const std::string l = lower(x);
        if (x == ";") {
            ++i;
            continue;
        }
        // Technique blocks of any name starting with technique are removed whole: glslang has no
        // effect passes.
        if (t[i].kind == Token::Ident && l.compare(0, 9, "technique") == 0) {
            size_t open = i;
            while (open < t.size() && t[open].text != "{")
                ++open;
            if (open == t.size())
                break;
            const size_t close = matching(t, open);
            edits.push_back({t[i].begin, t[close].end, ""});
            i = close + 1;
            continue;
        }
        // Struct, buffer, typedef and namespace bodies are skipped whole; their members are never
        // taken as global constants.
        if (x == "struct" || x == "cbuffer" || x == "tbuffer" || x == "typedef" || x == "namespace") {
            size_t j = i;
            while (j < t.size() && t[j].text != "{" && t[j].text != ";")
                ++j;
            if (j < t.size() && t[j].text == "{")
                j = matching(t, j);
            i = j + 1;
            continue;
        }
        // One top-level statement: a function (its first parenthesis comes before any ':' or
        // '='), or a declaration up to its ';'.
        size_t j = i;
        int depth = 0;
        // A statement is a function when its first top-level '(' comes before any ':' or '=';
        // otherwise it is read as a declaration.
        bool function = false, decided = false, initialiser = false;
        for (; j < t.size(); ++j) {
            const std::string& y = t[j].text;
            if (depth == 0 && !decided && (y == ":" || y == "="))
                decided = true;
            if (depth == 0 && !decided && y == "(") {
                function = true;
                decided = true;
            }
            // An annotation (`name < string UIName = "x"; >`) holds semicolons of its own.
            if (depth == 0 && y == "=")
                initialiser = true;
            // Skips an annotation whole so its inner semicolons do not end the statement. It is
            // taken only after an identifier, outside any initialiser, which keeps comparisons in
            // initialisers out of it.
            if (!function && !initialiser && depth == 0 && y == "<" && j > i && t[j - 1].kind == Token::Ident) {
                j = matching(t, j);
                continue;
            }
            if (y == "(" || y == "[" || y == "{")
                ++depth;
            else if (y == ")" || y == "]" || y == "}")
                --depth;
            if (function && depth == 1 && y == "{") {
                j = matching(t, j);
                break;
            }
            if (depth == 0 && y == ";")
                break;
            // A stray closer at the top level ends the statement there.
            if (depth < 0)
                break;
        }
        // A statement that never ends stops the scan; nothing after it is rewritten.
        if (j >= t.size())
            break;
        if (function) {
            for (size_t k = i; k <= j; ++k)
                if (t[k].kind == Token::Ident)
                    usedNames.insert(t[k].text);
            floatCopiesOfParameters(t, i, j, edits);
        }
        if (!function && t[j].text == ";") {
            Declaration d;
            if (parseDeclaration(s, t, i, j, d)) {
                // A constant whose size cannot be known (a struct type or an array of no literal
                // size) makes every register position after it unknown, so packing is given up for
                // the whole program.
                if (d.uniform && !d.resource && (!d.type.valid || [&] {
                        for (const Declarator& v : d.declarators)
                            if (v.arrayCount < 0)
                                return true;
                        return false;
                    }()))
                    packable = false; // a struct or an array of unknown size: sizes are not known
                declarations.push_back(d);
            }
        }
        i = j + 1;
    }

    // Registers: the pinned ones first, then each other float constant in order.
    std::vector<bool> used;
    auto take = [&](int begin, int count) {
        // Marks registers as taken; a range past 8192 gives up packing instead of growing the
        // table.
        if (begin < 0 || count < 0 || begin + count > 8192) {
            packable = false; // far past any register file: glslang will say what it thinks
            return;
        }
        if (used.size() < size_t(begin + count))
            used.resize(size_t(begin + count), false);
        for (int r = begin; r < begin + count; ++r)
            used[size_t(r)] = true;
    };
    auto numericUniform = [](const Declaration& d) { return d.uniform && !d.resource && d.type.valid; };
    // Pinned constants are marked first, so no assigned range lands on them.
    for (Declaration& d : declarations)
        if (numericUniform(d))
            for (Declarator& v : d.declarators)
                if (v.pinned >= 0 && v.arrayCount > 0)
                    take(v.pinned, int(v.arrayCount) * d.registersEach);
    // Direct3D 9 gives registers to the constants a program uses; the others go after them.
    int next = 0;
    // Two passes: constants named in a function get registers first, then the rest, each in
    // declaration order. With `float4 a; float4 b;` and only b used, b gets c0 and a gets c1.
    for (const bool usedPass : {true, false})
        for (Declaration& d : declarations) {
            if (!packable || !numericUniform(d))
                continue;
            for (Declarator& v : d.declarators) {
                if (v.pinned >= 0 || usedNames.count(t[v.name].text) != usedPass)
                    continue;
                const int count = int(v.arrayCount) * d.registersEach;
                // Finds the first free run of count registers at or after next; the break skips
                // the increment. With c1 pinned and a float4x4 needing 4, next goes 0, 1, 2 and
                // the matrix gets c2..c5. next only moves forward, so a gap left below a pinned
                // register is not filled again.
                for (bool free = false; !free; ++next) {
                    free = true;
                    for (int r = next; r < next + count; ++r)
                        free = free && (size_t(r) >= used.size() || !used[size_t(r)]);
                    if (free)
                        break;
                }
                v.registerBegin = next;
                take(next, count);
                next += count;
            }
        }

    for (const Declaration& d : declarations) {
        const size_t begin = t[d.first].begin, end = t[d.semicolon].end;
        // Effect texture declarations are removed; the sampler declarations stay.
        if (d.effectTexture) {
            edits.push_back({begin, end, ""});
            continue;
        }
        // int and bool constants are changed even without a new register: they become float
        // constants with copies.
        const bool integer = numericUniform(d) && integerBase(d.type.base);
        bool changed = integer;
        for (const Declarator& v : d.declarators)
            changed = changed || !v.removed.empty() || (v.registerBegin >= 0 && v.pinned < 0);
        // Declarations with nothing to change keep their original text.
        if (!changed)
            continue;
        const std::string typeText = s.substr(d.typeBegin, d.typeEnd - d.typeBegin);
        std::string floatType = "float";
        if (d.type.matrix)
            floatType += std::to_string(d.type.rows) + "x" + std::to_string(d.type.cols);
        else if (d.type.cols > 1)
            floatType += std::to_string(d.type.cols);
        // The qualifier text before the type is kept on each new declaration, flattened to one
        // line so the line count holds.
        std::string prefix = s.substr(begin, d.typeBegin - begin);
        for (char& c : prefix)
            if (c == '\n' || c == '\r')
                c = ' ';
        std::string out;
        for (const Declarator& v : d.declarators) {
            const std::string name = t[v.name].text;
            // An int or bool array stays as it is: Direct3D 9 keeps those in integer registers.
            const bool copy = integer && v.arrayCount == 1;
            // Each declarator becomes its own declaration. `uniform int n : register(c4);` becomes
            // a float constant named with kFloatCopyPrefix, keeping its register, followed by
            // `static int n = (int)round(...)`.
            out += prefix + (copy ? floatType : typeText) + " " +
                   declaratorText(s, t, v, copy ? kFloatCopyPrefix + name : std::string()) + "; ";
            if (copy)
                out += "static " + typeText + " " + name + " = " +
                       (d.type.base == "bool" ? kFloatCopyPrefix + name + " != 0"
                                              : "(" + typeText + ")round(" + kFloatCopyPrefix + name + ")") +
                       "; ";
        }
        edits.push_back({begin, end, out});
    }
    return applyEdits(s, edits);
}

// ----------------------------------------------------------------------------------- loops

struct Loop {
    size_t bodyBegin, bodyEnd; // token indices
    long trips;                // -1: not known from the program text
};

// Reads an optional sign and one number token and advances i past them; anything else clears ok.
double literal(const std::vector<Token>& t, size_t& i, size_t end, bool& ok) {
    double sign = 1;
    if (i < end && (t[i].text == "-" || t[i].text == "+")) {
        sign = t[i].text == "-" ? -1 : 1;
        ++i;
    }
    if (i >= end || t[i].kind != Token::Number) {
        ok = false;
        return 0;
    }
    return sign * std::strtod(t[i++].text.c_str(), nullptr);
}

// The trip count of `for (int i = A; i < B; ++i)` and its kin, or -1.
long tripCount(const std::vector<Token>& t, size_t open, size_t semi1, size_t semi2, size_t close) {
    size_t i = open + 1;
    // Two identifiers in a row mean a declared type, which is skipped.
    if (i < semi1 && t[i].kind == Token::Ident && i + 1 < semi1 && t[i + 1].kind == Token::Ident)
        ++i; // the type
    if (i + 2 > semi1 || t[i].kind != Token::Ident || t[i + 1].text != "=")
        return -1;
    const std::string var = t[i].text;
    i += 2;
    bool ok = true;
    const double from = literal(t, i, semi1, ok);
    if (!ok || i != semi1)
        return -1;
    i = semi1 + 1;
    if (i + 2 > semi2 || t[i].text != var)
        return -1;
    const std::string cmp = t[i + 1].text;
    i += 2;
    const double to = literal(t, i, semi2, ok);
    if (!ok || i != semi2)
        return -1;
    i = semi2 + 1;
    double step = 0;
    // Only ++ and -- in either position, or += and -= with a literal, give a step; any other
    // update makes the count unknown.
    if (close == i + 2 && ((t[i].text == var && t[i + 1].text == "++") || (t[i].text == "++" && t[i + 1].text == var)))
        step = 1;
    else if (close == i + 2 &&
             ((t[i].text == var && t[i + 1].text == "--") || (t[i].text == "--" && t[i + 1].text == var)))
        step = -1;
    else if (i + 1 < close && t[i].text == var && (t[i + 1].text == "+=" || t[i + 1].text == "-=")) {
        const bool minus = t[i + 1].text == "-=";
        i += 2;
        step = literal(t, i, close, ok) * (minus ? -1 : 1);
        if (!ok || i != close)
            return -1;
    } else {
        return -1;
    }
    double span = 0;
    // The span counts the values passed: `i = 0; i < 10; i += 3` spans 10, so ceil(10 / 3) = 4
    // trips (0, 3, 6, 9); with `<=` one more step is added, so `i <= 10; ++i` gives 11. `!=` needs
    // the step to point toward the bound.
    if ((cmp == "<" || cmp == "<=") && step > 0)
        span = to - from + (cmp == "<=" ? 1 : 0) * step;
    else if ((cmp == ">" || cmp == ">=") && step < 0)
        span = from - to + (cmp == ">=" ? 1 : 0) * -step;
    else if (cmp == "!=" && step != 0 && (to - from) / step > 0)
        span = std::abs(to - from);
    else
        return -1;
    // A loop whose condition fails at once runs zero times.
    if (span <= 0)
        return 0;
    const double trips = std::ceil(span / std::abs(step));
    // The cap keeps the long conversion in range; the product check reports such counts as more
    // than 10^12.
    return trips > 1e12 ? long(1e12) : long(trips);
}

// The last token of the statement that starts at i (a block or up to its ';').
size_t statementEnd(const std::vector<Token>& t, size_t i) {
    // A block statement ends at its closing brace.
    if (i < t.size() && t[i].text == "{")
        return matching(t, i);
    int depth = 0;
    for (size_t j = i; j < t.size(); ++j) {
        const std::string& x = t[j].text;
        if (x == "(" || x == "[" || x == "{")
            ++depth;
        else if (x == ")" || x == "]" || x == "}")
            --depth;
        if (depth == 0 && x == ";") {
            // `if (..) a; else b;` and the body of a braceless loop may go on.
            if (j + 1 < t.size() && t[j + 1].text == "else")
                return statementEnd(t, j + 2);
            return j;
        }
        // A depth-0 '}' closes a block that ends the statement, as in `if (x) { ... }`.
        if (depth == 0 && x == "}")
            return j;
    }
    return t.size() - 1;
}

// A static counter that every rewritten loop condition decrements; all loops of one program run
// share it.
const char* kBudget = "dx9_loopsLeft";
// More loops than any program of the Direct3D 9 targets could hold.
constexpr size_t kMaxLoops = 1024;

bool boundLoops(const std::string& s, std::string& out, std::string& error) {
    const std::vector<Token> t = tokenize(s);
    std::vector<Edit> edits;
    std::vector<Loop> loops;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        if (t[i].kind != Token::Ident || t[i + 1].text != "(" || (t[i].text != "for" && t[i].text != "while"))
            continue;
        const size_t open = i + 1, close = matching(t, open);
        // The budget is spent only after the loop's own condition holds, through the &&, so it
        // counts iterations; once it runs out, every loop stops.
        const std::string spend = std::string("--") + kBudget + " >= 0";
        if (t[i].text == "while") {
            // An empty while condition becomes the budget check alone.
            const bool empty = close == open + 1;
            edits.push_back({t[open].begin, t[close].end,
                             empty ? "(" + spend + ")"
                                   : "((" + s.substr(t[open + 1].begin, t[close - 1].end - t[open + 1].begin) +
                                         ") && " + spend + ")"});
            // A while right after '}' is read as the end of a do-while: its body comes before it,
            // so no body is recorded.
            const bool doWhile = open >= 2 && t[open - 2].text == "}";
            if (!doWhile)
                loops.push_back({close + 1, statementEnd(t, close + 1), -1});
            continue;
        }
        size_t semi1 = 0, semi2 = 0;
        int depth = 0;
        for (size_t j = open + 1; j < close; ++j) {
            const std::string& x = t[j].text;
            if (x == "(" || x == "[" || x == "{")
                ++depth;
            else if (x == ")" || x == "]" || x == "}")
                --depth;
            else if (depth == 0 && x == ";")
                (semi1 ? semi2 : semi1) = j;
        }
        if (!semi1 || !semi2)
            continue; // not a loop header the compiler takes; it will say so
        // Checked as each for loop is recorded; while loops already recorded count toward the
        // total.
        if (loops.size() >= kMaxLoops) {
            error = "the program has more than " + std::to_string(kMaxLoops) + " loops";
            return false;
        }
        const bool empty = semi2 == semi1 + 1;
        const std::string condition =
            empty ? spend
                  : "(" + s.substr(t[semi1 + 1].begin, t[semi2 - 1].end - t[semi1 + 1].begin) + ") && " + spend;
        // Replaces the text between the two semicolons; an empty condition becomes the budget
        // check alone.
        edits.push_back({t[semi1].end, t[semi2].begin, " " + condition});
        loops.push_back({close + 1, statementEnd(t, close + 1), tripCount(t, open, semi1, semi2, close)});
    }
    // Text without loops is returned unchanged, without the budget line.
    if (loops.empty() && edits.empty()) {
        out = s;
        return true;
    }
    // The iterations the literal counts give, nested loops multiplied.
    for (size_t a = 0; a < loops.size(); ++a) {
        if (loops[a].trips < 0)
            continue;
        // Multiplies a loop's trip count by those of the loops whose bodies hold it; loops of
        // unknown count are left to the budget at run time. For two loops with the same body
        // range, only the earlier one counts as holding the later.
        double product = double(loops[a].trips);
        for (size_t b = 0; b < loops.size(); ++b)
            if (b != a && loops[b].trips >= 0 && loops[b].bodyBegin <= loops[a].bodyBegin &&
                loops[b].bodyEnd >= loops[a].bodyEnd && (loops[b].bodyBegin != loops[a].bodyBegin || b < a))
                product *= double(loops[b].trips);
        if (product > double(kMaxLoopIterations)) {
            // The line of the loop body's first token, counted from 1.
            const size_t line = size_t(std::count(s.begin(), s.begin() + long(t[loops[a].bodyBegin].begin), '\n')) + 1;
            error = "line " + std::to_string(line) + ": the loops run " +
                    (product >= 1e12 ? std::string("more than 10^12") : std::to_string(long(product))) +
                    " times, more than a program may (" + std::to_string(kMaxLoopIterations) +
                    " loop iterations in one run)";
            return false;
        }
    }
    // The budget is a static of the program, so each run starts with a full one. It goes first,
    // on a line of its own (outside any #if of the program), and #line keeps the numbering.
    out = "static int " + std::string(kBudget) + " = " + std::to_string(kMaxLoopIterations) + ";\n#line 1\n" +
          applyEdits(s, edits);
    return true;
}

} // namespace

bool rewriteForGlslang(const std::string& text, std::string& out, std::string& error) {
    // Flat initialisers are nested first, then globals rewritten, then loops bounded, each pass
    // working on the text the one before returned. Only the loop pass can fail.
    return boundLoops(globalScope(nestFlatInitialisers(text)), out, error);
}

} // namespace brindle::video::hlsl
