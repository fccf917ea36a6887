/*
 * Turns an expression text over "time" into a tree of nodes and computes its value at a given
 * time. setExpression() runs a recursive-descent parser, parseExpression() over parseTerm() over
 * parseAtom(), which draws tokens from the stored text through one shared position and looks one
 * token ahead with peekToken(). Names are resolved while parsing, to an entry of the identifier
 * table or of the fixed function list. evaluate(t) writes t into the "time" constant that the tree
 * points at, then walks the tree. Leaves and two-leaf operations hand out pointers to their
 * values, so a parent reads them without a virtual call.
 */
#include "params/SEL.h"

#include "core/DepthGuard.h"
#include "core/FrequencyBands.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Core {

namespace {

// Character classes of the "C" locale, whatever the process locale is.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ASCII letters only: an underscore belongs to no name, and nextToken() throws on it.
bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The library functions run in double precision, as the C library's do.
float selSin(float x) { return static_cast<float>(std::sin(static_cast<double>(x))); }
float selCos(float x) { return static_cast<float>(std::cos(static_cast<double>(x))); }
float selTan(float x) { return static_cast<float>(std::tan(static_cast<double>(x))); }
float selAsin(float x) { return static_cast<float>(std::asin(static_cast<double>(x))); }
float selAcos(float x) { return static_cast<float>(std::acos(static_cast<double>(x))); }
float selAtan(float x) { return static_cast<float>(std::atan(static_cast<double>(x))); }
float selLog(float x) { return static_cast<float>(std::log(static_cast<double>(x))); }
float selExp(float x) { return static_cast<float>(std::exp(static_cast<double>(x))); }
float selSqrt(float x) { return static_cast<float>(std::sqrt(static_cast<double>(x))); }
float selFloor(float x) { return std::floor(x); }
float selCeil(float x) { return std::ceil(x); }
float selAbs(float x) { return std::fabs(x); }
// The factor is 180 / pi and selRad has its inverse; the trigonometric functions work in radians,
// so a text writes sin(rad(90)) for 1.
float selDeg(float x) { return x * 57.2957763671875f; }
float selRad(float x) { return x * 0.01745329238474369f; }
float selDefault(float) { return 0.0f; }

float selFft(float x)
{
    // Rounded in double precision like the library calls, so an argument
    // just below a half does not round up. Range-checked before the
    // conversion: NaN and huge arguments read nothing.
    const double bin = std::floor(static_cast<double>(x) + 0.5);
    // 2.6 gives floor(3.1), bin 3; -0.5 still gives bin 0, and anything lower returns 0. The test
    // is negated so that NaN, which fails both comparisons, also returns 0.
    if (!(bin >= 0.0 && bin <= static_cast<double>(Music::kSpectrumSize - 1)))
        return 0.0f;
    return Music::getSpectrum()[static_cast<std::size_t>(bin)];
}

struct NamedFunction {
    const char* name;
    SEL::UnaryFunction function;
};

// Matched exactly, case included. The array size must equal the number of entries: one too many
// does not compile, one too few leaves a null name that findFunction() would compare with a
// string.
constexpr std::array<NamedFunction, 16> kFunctions = {{
    {"sin", selSin},     {"cos", selCos},   {"tan", selTan},   {"asin", selAsin},
    {"acos", selAcos},   {"atan", selAtan}, {"log", selLog},   {"exp", selExp},
    {"sqrt", selSqrt},   {"floor", selFloor}, {"ceil", selCeil}, {"abs", selAbs},
    {"fft", selFft},     {"deg", selDeg},   {"rad", selRad},   {"default", selDefault},
}};

constexpr const char* kTooDeep = "SEL Parser expression nested deeper than 512 levels";
static_assert(SEL::kMaxDepth == 512, "the message names the limit");

SEL::UnaryFunction findFunction(const std::string& name)
{
    for (const NamedFunction& entry : kFunctions)
        if (name == entry.name)
            return entry.function;
    // An unknown function is no parse error: the call yields 0 whatever its argument, and CallAtom
    // never holds a null pointer.
    return selDefault;
}

// The decimal conversion of the C library: the longest prefix that reads as
// a number, 0 when there is none; a value beyond the range of double is
// infinite, one below it is 0.
float numberValue(const std::string& token)
{
    const char* first = token.data();
    const char* last = first + token.size();
    double value = 0.0;
    const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
    // The token has no digits to start from, as a lone "." does.
    if (error == std::errc::invalid_argument)
        return 0.0f;
    if (error == std::errc::result_out_of_range) {
        // The decimal exponent of the leading significant digit decides
        // between overflow and underflow.
        long exponent = 0;
        bool point = false;
        bool significant = false;
        const char* p = first;
        // Counts where the first nonzero digit stands: up for each digit from it to the point,
        // down for each zero between the point and it. "1e400" gives 1 + 400 = 401, so infinity;
        // "0.001e-400" gives -2 - 400 = -402, so 0.
        for (; p != end && *p != 'e'; ++p) {
            if (*p == '.') {
                point = true;
                continue;
            }
            if (*p != '0')
                significant = true;
            if (significant && !point)
                ++exponent;
            else if (!significant && point)
                --exponent;
        }
        if (p != end) {
            ++p;
            const bool negative = p != end && *p == '-';
            if (negative)
                ++p;
            // Held past any count of digits a text can hold, which the
            // exponent it states must outweigh, and far inside a long.
            long stated = 0;
            for (; p != end && stated < 1000000000000000L; ++p)
                stated = stated * 10 + (*p - '0');
            exponent += negative ? -stated : stated;
        }
        return exponent > 0 ? std::numeric_limits<float>::infinity() : 0.0f;
    }
    return static_cast<float>(value);
}

}

namespace {

// Describes an operation over two leaves so that the parent can compute it through AST::apply().
// Unless both sides have a source, op stays 0 and the parent calls evaluate(). The pointers lead
// into heap nodes or the identifier table, so moving an Operand does not disturb them.
SEL::AST::LeafPair leafPairOf(char op, const SEL::Operand& left, const SEL::Operand& right)
{
    SEL::AST::LeafPair pair;
    if (left.source() && right.source()) {
        pair.op = op;
        pair.left = left.source();
        pair.right = right.source();
    }
    return pair;
}

}

SEL::AddExpr::AddExpr(std::vector<Operand> operands, std::string ops)
    : m_operands(std::move(operands)), m_ops(std::move(ops))
{
    // Only a single operator fits in a LeafPair; longer chains are folded by evaluate(). The
    // members are read here because the parameters have been moved from.
    if (m_operands.size() == 2)
        m_pair = leafPairOf(m_ops[0], m_operands[0], m_operands[1]);
}

SEL::BoolExpr::BoolExpr(std::unique_ptr<AST> left, std::unique_ptr<AST> right)
    : m_left(std::move(left)), m_right(std::move(right))
{
    // '<' is the one-character code by which AST::apply() knows "<=".
    m_pair = leafPairOf('<', m_left, m_right);
}

SEL::Term::Term(std::vector<Operand> operands, std::string ops)
    : m_operands(std::move(operands)), m_ops(std::move(ops))
{
    if (m_operands.size() == 2)
        m_pair = leafPairOf(m_ops[0], m_operands[0], m_operands[1]);
}

// The chains fold from their right end. Evaluation has no side effects, so
// the order in which operands are read does not show.
float SEL::AddExpr::evaluate() const
{
    // Needs at least one operand, which the parser ensures. For 10 - 4 - 3 the fold starts with 3,
    // then takes 4 - 3 = 1 and 10 - 1 = 9.
    std::size_t i = m_operands.size() - 1;
    float right = m_operands[i].value();
    while (i-- > 0) {
        const float left = m_operands[i].value();
        right = m_ops[i] == '+' ? right + left : left - right;
    }
    return right;
}

float SEL::BoolExpr::evaluate() const
{
    return m_left.value() <= m_right.value() ? 1.0f : 0.0f;
}

float SEL::Term::evaluate() const
{
    // Same fold as the sums, with one binding level for all four operators: 8 / 4 / 2 takes 4 / 2
    // = 2, then 8 / 2 = 4. A zero divisor makes that step 0, by the rule in AST::apply().
    std::size_t i = m_operands.size() - 1;
    float b = m_operands[i].value();
    while (i-- > 0)
        b = apply(m_ops[i], m_operands[i].value(), b);
    return b;
}

// Evaluates the condition and the chosen branch; the other branch is not touched.
float SEL::IfAtom::evaluate() const
{
    // Only an exact 0 chooses the else branch; NaN counts as true.
    return m_condition.value() == 0.0f ? m_else.value() : m_then.value();
}

float SEL::CallAtom::evaluate() const
{
    return m_function(m_argument.value());
}

// Called when the inside is more than a leaf or a leaf pair, or when the parentheses are the root
// of the tree; otherwise the parent reads through this node.
float SEL::ExprAtom::evaluate() const
{
    return m_expression.value();
}

// Needed when the constant is the whole expression, since SEL::evaluate() calls the root directly;
// an Operand reads m_value through source().
float SEL::Constant::evaluate() const
{
    return m_value;
}

float SEL::Identifier::evaluate() const
{
    return m_constant->value();
}

SEL::SEL()
{
    // The table owns each constant on the heap, so the returned pointer and those held by the tree
    // stay valid as entries are added.
    auto add = [this](const char* name, float value) {
        auto constant = std::make_unique<Constant>(value);
        Constant* raw = constant.get();
        m_identifiers.emplace(name, std::move(constant));
        return raw;
    };
    m_time = add("time", 0.0f);
    add("pi", 3.1415927f);
    add("e", 2.7182817f);
    add("zero", 0.0f);
}

SEL::~SEL() = default;

// An unknown name reads as 0 instead of failing the parse. The "zero" entry must therefore stay in
// the table, or the fallback would dereference end().
const SEL::Constant& SEL::identifier(const std::string& name) const
{
    auto it = m_identifiers.find(name);
    if (it == m_identifiers.end())
        it = m_identifiers.find("zero");
    return *it->second;
}

void SEL::setExpression(const std::string& text)
{
    if (text.empty())
        return;
    // After the swap this holds the old text, ready to be put back if parsing throws. The copy
    // also lets a caller pass expression() itself.
    std::string previous = text;
    m_expression.swap(previous);
    resetPosition();
    m_depth = 0;
    try {
        // Assigned only once the whole parse has returned, so a throw leaves the old tree in place
        // to match the restored text.
        m_tree = parseExpression();
    } catch (...) {
        m_expression.swap(previous);
        throw;
    }
}

float SEL::evaluate(float t)
{
    if (!m_tree)
        return 0.0f;
    // Identifier nodes hold the address of this constant, so a new time needs no new parse. It is
    // state of the object: two evaluations of one SEL must not overlap.
    m_time->setValue(t);
    return m_tree->evaluate();
}

void SEL::read(std::istream& in)
{
    Function::read(in);
    // An empty text keeps the expression already held, and one that does not parse throws out of
    // read().
    setExpression(readString(in));
}

void SEL::write(std::ostream& out) const
{
    Function::write(out);
    writeString(out, m_expression);
}

std::string SEL::nextToken()
{
    const std::string& text = m_expression;
    const std::size_t size = text.size();
    // Works on a copy, so a token that throws leaves m_position unmoved.
    std::size_t pos = m_position;
    while (pos < size && isSpace(text[pos]))
        ++pos;
    if (pos >= size) {
        m_position = pos;
        // The empty string marks the end of the text; no real token is empty.
        return std::string();
    }
    const std::size_t start = pos;
    const char c = text[pos];
    if (isDigit(c) || c == '.') {
        bool point = false;
        bool exponent = false;
        while (pos < size) {
            const char d = text[pos];
            if (isDigit(d)) {
                ++pos;
            } else if (d == '.' && !point) {
                point = true;
                ++pos;
            } else if (d == 'e' && !exponent) {
                // Only a '-' right after the 'e' belongs to the number: "1e-3" is one token, while
                // "2-1" is three. A second point or a second 'e' ends the token.
                exponent = true;
                ++pos;
                if (pos < size && text[pos] == '-')
                    ++pos;
            } else {
                break;
            }
        }
    } else if (isLetter(c)) {
        while (pos < size && (isLetter(text[pos]) || isDigit(text[pos])))
            ++pos;
    } else if (c == '%' || c == '(' || c == ')' || c == '*' || c == '+' || c == '-' ||
               c == '/' || c == '^') {
        ++pos;
    } else if (c == '<') {
        if (pos + 1 < size && text[pos + 1] == '=') {
            pos += 2;
        } else {
            // "<" alone is no operator. At the end of the text there is no character to name, so
            // the message stops after "got".
            std::string message = "SEL Parser expected '=' got ";
            if (pos + 1 < size)
                message += text[pos + 1];
            throw std::runtime_error(message);
        }
    } else {
        throw std::runtime_error(std::string("SEL Parser got unknown token ") + c);
    }
    m_position = pos;
    return text.substr(start, pos - start);
}

std::string SEL::peekToken()
{
    // Looking ahead must not consume anything, on failure either, so both ways out restore the
    // position.
    const std::size_t saved = m_position;
    try {
        std::string token = nextToken();
        m_position = saved;
        return token;
    } catch (...) {
        m_position = saved;
        throw;
    }
}

bool SEL::peekIs(const std::string& text)
{
    return peekToken() == text;
}

void SEL::expect(const std::string& text)
{
    const std::string token = nextToken();
    // An empty text accepts whatever token comes. Where the expression ends early, as in "(1", the
    // token is empty and the mismatch throws.
    if (!text.empty() && token != text)
        throw std::runtime_error("SEL Parser expected '" + text + "' but got '" + token + "'");
}

// A sum or a term of one operand is that operand itself: no pass-through
// nodes are built.
std::unique_ptr<SEL::AST> SEL::parseExpression()
{
    DepthGuard guard(m_depth, kMaxDepth, kTooDeep);
    std::vector<Operand> operands;
    std::string ops;
    operands.emplace_back(parseTerm());
    for (;;) {
        const std::string token = peekToken();
        if (token == "+" || token == "-") {
            nextToken();
            ops += token[0];
            operands.emplace_back(parseTerm());
        } else if (token == "<=") {
            // The comparison takes the last term and everything after it.
            nextToken();
            std::unique_ptr<AST> right = parseExpression();
            // 1 + 2 <= 3 becomes 1 + (2 <= 3), which is 2. The left node must leave its Operand
            // before that slot is overwritten, as the assignment would destroy it.
            std::unique_ptr<AST> left = operands.back().release();
            operands.back() = Operand(std::make_unique<BoolExpr>(std::move(left), std::move(right)));
            break;
        } else {
            break;
        }
    }
    // With no operator there is just one operand; its node goes up unwrapped and keeps its source
    // or leaf pair for the parent.
    if (ops.empty())
        return operands.front().release();
    return std::make_unique<AddExpr>(std::move(operands), std::move(ops));
}

// Counted in parseExpression only: every nesting passes through it once, so
// the limit is the number of levels the text holds.
std::unique_ptr<SEL::AST> SEL::parseTerm()
{
    std::vector<Operand> operands;
    std::string ops;
    operands.emplace_back(parseAtom());
    for (;;) {
        const std::string token = peekToken();
        if (token != "*" && token != "/" && token != "^" && token != "%")
            break;
        nextToken();
        ops += token[0];
        operands.emplace_back(parseAtom());
    }
    if (ops.empty())
        return operands.front().release();
    return std::make_unique<Term>(std::move(operands), std::move(ops));
}

std::unique_ptr<SEL::AST> SEL::parseAtom()
{
    const std::string token = nextToken();
    // Tested before the call form below, so "if (a) then b else c endif" is a conditional and not
    // a call of a function named "if".
    if (token == "if") {
        std::unique_ptr<AST> condition = parseExpression();
        expect("then");
        std::unique_ptr<AST> then = parseExpression();
        expect("else");
        std::unique_ptr<AST> otherwise = parseExpression();
        expect("endif");
        return std::make_unique<IfAtom>(std::move(condition), std::move(then), std::move(otherwise));
    }
    if (!token.empty() && (isDigit(token[0]) || token[0] == '.'))
        return std::make_unique<Constant>(numberValue(token));
    if (token == "(") {
        std::unique_ptr<AST> expression = parseExpression();
        expect(")");
        return std::make_unique<ExprAtom>(std::move(expression));
    }
    // A name is a function only when "(" follows; without it the same word is looked up as an
    // identifier, so a variable and a function may share a name.
    if (peekIs("(")) {
        nextToken();
        const UnaryFunction function = findFunction(token);
        std::unique_ptr<AST> argument = parseExpression();
        expect(")");
        return std::make_unique<CallAtom>(function, std::move(argument));
    }
    // The node keeps a reference into this object's table, so the tree must not outlive the SEL
    // that parsed it.
    return std::make_unique<Identifier>(identifier(token));
}

}
