#include "video/ShaderAssemblyPreprocessor.h"

#include <cctype>
#include <map>
#include <set>
#include <vector>

#include "core/Strings.h"

namespace brindle::video::shaderasm {

namespace {

bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string trim(const std::string& s) { return kiln::trimmed(s); }

// A directive's text without its // and /* */ comments.
std::string withoutComments(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 2, "//") == 0)
            break;
        if (s.compare(i, 2, "/*") == 0) {
            const size_t end = s.find("*/", i + 2);
            if (end == std::string::npos)
                break;
            i = end + 1;
            out += ' ';
            continue;
        }
        out += s[i];
    }
    return out;
}

class Preprocessor {
public:
    // Holds references, so the reader and the error string must outlive the Preprocessor.
    Preprocessor(const IncludeReader& include, std::string& error) : m_include(include), m_error(error) {}

    bool run(const std::string& text, int depth, std::string& out) {
        // Blocks of #if: whether this block is taken, whether one of its branches was.
        struct Block {
            // active: this block's lines are written. taken: some branch of this #if has already
            // been chosen, so later branches stay off. parentActive: the enclosing block is
            // written. sawElse: any further #elif or #else is an error.
            bool active, taken, parentActive, sawElse;
        };
        std::vector<Block> blocks;
        // Only the innermost block decides, because a block can be active only when its parent
        // was.
        auto active = [&] { return blocks.empty() || blocks.back().active; };
        size_t pos = 0;
        int line = 0;
        // Unlike the parser's loop, this one gives no extra empty line after a final newline.
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string::npos)
                end = text.size();
            std::string current = text.substr(pos, end - pos);
            pos = end + 1;
            ++line;
            // A backslash at the end joins the next line (which then stays empty).
            int joined = 0;
            // "a \" followed by "b" becomes "a b" with joined 1. One extra line break is then
            // written, so the next line keeps its number.
            while (!current.empty() && current.back() == '\\' && pos < text.size()) {
                size_t next = text.find('\n', pos);
                if (next == std::string::npos)
                    next = text.size();
                current.pop_back();
                current += text.substr(pos, next - pos);
                pos = next + 1;
                ++joined;
            }
            m_line = line;
            const std::string stripped = trim(current);
            if (stripped.empty() || stripped[0] != '#') {
                if (active())
                    out += expand(current, {}, 0);
                out += '\n';
                out.append(size_t(joined), '\n');
                // line is advanced past the joined lines so m_line stays in step with the source.
                line += joined;
                // The size is checked after each written line, which also bounds macros that
                // expand to far more text than they replace.
                if (out.size() > kMaxExpandedText)
                    return fail("the program grows too long through its #include and #define lines");
                continue;
            }
            // Spaces are allowed between '#' and the directive name, and comments are dropped from
            // the rest.
            std::string rest = trim(withoutComments(stripped.substr(1)));
            size_t word = 0;
            while (word < rest.size() && identChar(rest[word]))
                ++word;
            const std::string directive = rest.substr(0, word);
            rest = trim(rest.substr(word));
            if (directive == "if" || directive == "ifdef" || directive == "ifndef") {
                bool value = false;
                // Conditions are read only in an active block, so a bad expression in a skipped
                // block is no error. The block is still pushed, so its #endif matches.
                if (active()) {
                    if (directive == "if") {
                        long v = 0;
                        if (!evaluate(rest, v))
                            return false;
                        value = v != 0;
                    } else {
                        const std::string name = firstName(rest);
                        if (name.empty())
                            return fail("#" + directive + " needs a name");
                        // For #ifdef the name must be defined once; for #ifndef it must not be
                        // defined at all.
                        value = m_macros.count(name) == (directive == "ifdef" ? 1u : 0u);
                    }
                }
                const bool parent = active();
                blocks.push_back({parent && value, parent && value, parent, false});
            } else if (directive == "elif") {
                // An #elif after #else is refused, the same way as one with no open #if.
                if (blocks.empty() || blocks.back().sawElse)
                    return fail("#elif without #if");
                Block& b = blocks.back();
                b.active = false;
                // An #elif is tried only when the enclosing block is on and no earlier branch was
                // taken. Once a branch is taken, every later one stays off.
                if (b.parentActive && !b.taken) {
                    long v = 0;
                    if (!evaluate(rest, v))
                        return false;
                    b.active = b.taken = v != 0;
                }
            } else if (directive == "else") {
                if (blocks.empty() || blocks.back().sawElse)
                    return fail("#else without #if");
                Block& b = blocks.back();
                b.sawElse = true;
                // #else is on only if no earlier branch was taken, and it marks the chain as
                // taken.
                b.active = b.parentActive && !b.taken;
                b.taken = true;
            } else if (directive == "endif") {
                if (blocks.empty())
                    return fail("#endif without #if");
                blocks.pop_back();
            } else if (!active()) {
                // Everything else in a block not taken is skipped unread.
            } else if (directive == "define") {
                size_t n = 0;
                while (n < rest.size() && identChar(rest[n]))
                    ++n;
                const std::string name = rest.substr(0, n);
                if (name.empty() || !identStart(name[0]))
                    return fail("#define needs a name");
                // "#define F(x)" is refused, but "#define F (x)" defines F as "(x)" because of the
                // space before the bracket.
                if (n < rest.size() && rest[n] == '(')
                    return fail("macros with parameters are not supported ('" + name + "')");
                // A second #define of a name replaces the first without a message.
                m_macros[name] = trim(rest.substr(n));
            } else if (directive == "undef") {
                // #undef of a name that is not defined changes nothing.
                m_macros.erase(firstName(rest));
            } else if (directive == "include") {
                if (!includeFile(rest, depth, out))
                    return false;
                // This skips the line break below; includeFile has written the included lines and
                // a '#line' note instead.
                continue; // the included text brings its own line ends
            } else if (directive == "error") {
                return fail("#error " + rest);
            } else if (directive != "line" && directive != "pragma" && !directive.empty()) {
                return fail("unknown directive '#" + directive + "'");
            }
            out += '\n';
            out.append(size_t(joined), '\n');
            line += joined;
        }
        if (!blocks.empty())
            return fail("#if without #endif");
        return true;
    }

private:
    // Keeps the first message, so a later fail on the way out cannot replace the error that
    // stopped the run.
    bool fail(const std::string& message) {
        if (m_error.empty())
            m_error = "line " + std::to_string(m_line) + ": " + message;
        return false;
    }

    // The leading identifier characters of s, or empty when s does not start with one.
    static std::string firstName(const std::string& s) {
        size_t n = 0;
        while (n < s.size() && identChar(s[n]))
            ++n;
        return s.substr(0, n);
    }

    bool includeFile(const std::string& rest, int depth, std::string& out) {
        // The name must be wrapped in matching double quotes or angle brackets, and both forms go
        // to the same reader.
        if (rest.size() < 2 || !((rest[0] == '"' && rest.back() == '"') || (rest[0] == '<' && rest.back() == '>')))
            return fail("#include needs a file name in quotes");
        const std::string name = rest.substr(1, rest.size() - 2);
        // depth is 0 for the top text and rises by one for each nested include.
        if (depth >= kMaxIncludeDepth)
            return fail("#include lines nest too deeply (" + std::to_string(kMaxIncludeDepth) + " at most)");
        // A reader that tests false refuses every include.
        if (!m_include)
            return fail("#include works only in a program read from a file");
        std::string text, why;
        if (!m_include(name, text, why))
            return fail("cannot include '" + name + "': " + why);
        // m_line is saved because the nested run overwrites it. The message prefix and the '#line'
        // note both use the line of the #include.
        const int line = m_line;
        std::string included;
        // The nested run shares m_macros but has its own block stack, so an #if must be closed in
        // the same file that opened it.
        if (!run(text, depth + 1, included)) {
            m_error = "line " + std::to_string(line) + ": in '" + name + "', " + m_error;
            return false;
        }
        m_line = line;
        out += included;
        // Makes sure the '#line' note starts on a line of its own.
        if (!included.empty() && included.back() != '\n')
            out += '\n';
        // The parser numbers the lines after the include as the including file does.
        out += "#line " + std::to_string(line + 1) + "\n";
        return true;
    }

    // The line with its macros replaced, each inside its own text not again.
    std::string expand(const std::string& s, std::set<std::string> hidden, int depth) {
        std::string out;
        for (size_t i = 0; i < s.size();) {
            // A token that starts with a digit is copied whole, so "2X" and "0x1F" never expand X
            // or x1F.
            if (std::isdigit(static_cast<unsigned char>(s[i]))) {
                while (i < s.size() && identChar(s[i]))
                    out += s[i++];
                continue;
            }
            if (!identStart(s[i])) {
                out += s[i++];
                continue;
            }
            size_t j = i;
            while (j < s.size() && identChar(s[j]))
                ++j;
            const std::string name = s.substr(i, j - i);
            auto it = m_macros.find(name);
            // Macros that double each other grow without bound: stop at the limit (the caller
            // refuses the program).
            if (it != m_macros.end() && !hidden.count(name) && depth < 64 && out.size() <= kMaxExpandedText) {
                // hidden is copied for each call, so a name is hidden only inside its own
                // expansion. With A defined as "A B" and B as "A", A expands to "A A".
                std::set<std::string> inner = hidden;
                inner.insert(name);
                out += expand(it->second, inner, depth + 1);
            } else {
                out += name;
            }
            i = j;
        }
        return out;
    }

    // ------------------------------------------------------------- #if expressions

    bool evaluate(const std::string& text, long& value) {
        // defined(X) and defined X first, then the macros, then the arithmetic.
        std::string s;
        for (size_t i = 0; i < text.size();) {
            // "defined" must be a whole word, so "undefined" and "defined_x" stay as text. Both
            // "defined X" and "defined(X)" are read.
            if (text.compare(i, 7, "defined") == 0 && (i + 7 == text.size() || !identChar(text[i + 7])) &&
                (i == 0 || !identChar(text[i - 1]))) {
                size_t k = i + 7;
                while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k])))
                    ++k;
                const bool paren = k < text.size() && text[k] == '(';
                if (paren)
                    ++k;
                while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k])))
                    ++k;
                const std::string name = firstName(text.substr(k));
                if (name.empty())
                    return fail("'defined' needs a name");
                k += name.size();
                while (k < text.size() && std::isspace(static_cast<unsigned char>(text[k])))
                    ++k;
                if (paren) {
                    if (k >= text.size() || text[k] != ')')
                        return fail("bad 'defined' in #if");
                    ++k;
                }
                // The result is put in before expansion, so the name given to defined is never
                // expanded itself.
                s += m_macros.count(name) ? " 1 " : " 0 ";
                i = k;
                continue;
            }
            s += text[i++];
        }
        // The evaluator's members are reset for each expression because the recursive functions
        // share them.
        m_expr = expand(s, {}, 0);
        m_at = 0;
        m_bad = false;
        m_nesting = 0;
        value = conditional();
        skipSpace();
        // The whole text must be used up: "1 2" reads 1, stops at 2 and fails.
        if (m_bad || m_at != m_expr.size())
            return fail("cannot read the #if expression '" + trim(text) + "'");
        return true;
    }

    void skipSpace() {
        while (m_at < m_expr.size() && std::isspace(static_cast<unsigned char>(m_expr[m_at])))
            ++m_at;
    }

    // Consumes op at m_at after any spaces. A one-character op will not match the start of a
    // two-character one, so at the '|' level a "||" is left alone.
    bool take(const char* op) {
        skipSpace();
        const size_t n = std::char_traits<char>::length(op);
        if (m_expr.compare(m_at, n, op) != 0)
            return false;
        // "<" is not the start of "<<" or "<=", "&" not of "&&", ...
        if (n == 1 && m_at + 1 < m_expr.size()) {
            const char next = m_expr[m_at + 1];
            if ((op[0] == '<' && (next == '<' || next == '=')) || (op[0] == '>' && (next == '>' || next == '=')) ||
                (op[0] == '&' && next == '&') || (op[0] == '|' && next == '|') || (op[0] == '!' && next == '=') ||
                (op[0] == '=' && next == '='))
                return false;
        }
        m_at += n;
        return true;
    }

    // Both branches are evaluated and only the chosen value is returned. The else part is read
    // through conditional again, so "a ? b : c ? d : e" groups to the right.
    long conditional() {
        const long c = logicalOr();
        if (!take("?"))
            return c;
        const long a = conditional();
        if (!take(":"))
            m_bad = true;
        const long b = conditional();
        return c ? a : b;
    }

    // Binary operators by precedence, loosest first.
    long binary(int level) {
        static const std::vector<std::vector<const char*>> levels = {
            {"||"}, {"&&"}, {"|"}, {"^"}, {"&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"<<", ">>"}, {"+", "-"},
            {"*", "/", "%"}};
        // Past the last level the operand is a unary term. Each level reads its tighter neighbour
        // on both sides and loops, so an operator groups from the left: 8 - 3 - 2 gives 3.
        if (level == int(levels.size()))
            return unary();
        long left = binary(level + 1);
        for (;;) {
            const char* found = nullptr;
            for (const char* op : levels[size_t(level)])
                if (take(op)) {
                    found = op;
                    break;
                }
            // A bad operand ends the loop, and the caller sees m_bad.
            if (!found || m_bad)
                return left;
            const long right = binary(level + 1);
            // +, - and * wrap through unsigned long. Shifts by counts outside 0..62 give 0.
            // Division or remainder by zero marks the expression bad. x / -1 is computed as an
            // unsigned negation, and x % -1 gives 0.
            const std::string op = found;
            // || and && evaluate both sides and only combine the two values.
            if (op == "||") left = left || right;
            else if (op == "&&") left = left && right;
            else if (op == "|") left |= right;
            else if (op == "^") left ^= right;
            else if (op == "&") left &= right;
            else if (op == "==") left = left == right;
            else if (op == "!=") left = left != right;
            else if (op == "<=") left = left <= right;
            else if (op == ">=") left = left >= right;
            else if (op == "<") left = left < right;
            else if (op == ">") left = left > right;
            else if (op == "<<") left = right >= 0 && right < 63 ? long((unsigned long)left << right) : 0;
            else if (op == ">>") left = right >= 0 && right < 63 ? left >> right : 0;
            else if (op == "+") left = long((unsigned long)left + (unsigned long)right);
            else if (op == "-") left = long((unsigned long)left - (unsigned long)right);
            else if (op == "*") left = long((unsigned long)left * (unsigned long)right);
            else if (right == 0) m_bad = true;
            else if (op == "/") left = right == -1 ? long(0UL - (unsigned long)left) : left / right;
            else left = right == -1 ? 0 : left % right;
        }
    }

    // Level 0 of binary, where || binds most loosely.
    long logicalOr() { return binary(0); }

    long unary() {
        // Deep nesting (a line of brackets) must not exhaust the stack.
        if (++m_nesting > kMaxNesting) {
            m_bad = true;
            return 0;
        }
        const long value = unaryTerm();
        --m_nesting;
        return value;
    }

    long unaryTerm() {
        if (m_bad)
            return 0;
        // Each prefix operator recurses through unary, so a long run of them also counts toward
        // the nesting limit.
        if (take("!"))
            return !unary();
        if (take("-"))
            return long(0UL - (unsigned long)unary());
        if (take("+"))
            return unary();
        if (take("~"))
            return ~unary();
        if (take("(")) {
            const long v = conditional();
            if (!take(")"))
                m_bad = true;
            return v;
        }
        skipSpace();
        if (m_at < m_expr.size() && std::isdigit(static_cast<unsigned char>(m_expr[m_at]))) {
            size_t used = 0;
            unsigned long v = 0;
            try {
                // Base 0 reads decimal, 0x hex and leading-0 octal. A value too large for unsigned
                // long throws, and the expression is then bad.
                v = std::stoul(m_expr.substr(m_at), &used, 0);
            } catch (...) {
                m_bad = true;
                return 0;
            }
            m_at += used;
            // Letters right after the number are skipped as a type suffix.
            while (m_at < m_expr.size() && std::isalpha(static_cast<unsigned char>(m_expr[m_at])))
                ++m_at; // 1u, 2L
            return long(v);
        }
        if (m_at < m_expr.size() && identStart(m_expr[m_at])) {
            // A name that is no macro counts 0, as in C.
            while (m_at < m_expr.size() && identChar(m_expr[m_at]))
                ++m_at;
            return 0;
        }
        // Anything else is bad; this is where an empty #if ends up.
        m_bad = true;
        return 0;
    }

    // m_macros lasts for the whole preprocess call. m_expr through m_nesting hold the state of the
    // #if expression being evaluated.
    const IncludeReader& m_include;
    std::string& m_error;
    std::map<std::string, std::string> m_macros;
    int m_line = 0;
    std::string m_expr;
    size_t m_at = 0;
    bool m_bad = false;
    int m_nesting = 0;
    static constexpr int kMaxNesting = 256;
};

} // namespace

// out and error are cleared first. On failure, out keeps what was written before the error.
bool preprocess(const std::string& text, const IncludeReader& include, std::string& out, std::string& error) {
    out.clear();
    error.clear();
    Preprocessor p(include, error);
    return p.run(text, 0, out);
}

} // namespace brindle::video::shaderasm
