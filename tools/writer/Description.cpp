/*
 * Turns the text of a description into a tree of token lines. parseLines cuts the text at
 * newlines, has a LineLexer split each piece into tokens and hands the result to one Nesting,
 * which places the line by its indentation or rejects it. A problem goes into the caller's
 * Diagnostics and parsing carries on, so one run can report several. Diagnostics keeps the entries
 * in the order they were found and sorts them when printing.
 */
#include "writer/Description.h"

#include "core/Printable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace Writer {

namespace {

// A carriage return counts as a blank, so lines ending in CR LF read like those ending in LF
// alone.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A word stops at these without needing a space: a=b gives three tokens, and a#b gives the word a
// and a comment. A backslash does not end a word, as escapes exist only inside strings.
bool endsWord(char c)
{
    return isBlank(c) || c == '"' || c == '#' || c == '=' || c == ':' || c == ',';
}

// Capped before the cast, so a huge count cannot turn negative and pass for the -1 that marks an
// unknown indentation.
int indentOf(std::size_t spaces)
{
    return static_cast<int>(std::min<std::size_t>(spaces, std::numeric_limits<int>::max()));
}

// One line of text as tokens, or the problem that stops it.
class LineLexer {
public:
    explicit LineLexer(std::string_view text) : m_text(text) {}

    // False with a message when the line cannot be read.
    bool run(Line& line, std::string& problem)
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t')) {
            // A tab is refused only when content follows it; a line of blanks, or of blanks and a
            // comment, has no depth that matters.
            if (m_text[m_pos] == '\t' && !onlyBlanksFollow()) {
                // Its depth is unknown: the lines under it are not skipped.
                line.indent = -1;
                problem = "indentation with a tab; indent with spaces";
                return false;
            }
            ++m_pos;
        }
        // Set before the checks below, so that a line failing one of them still takes the lines
        // indented under it along.
        line.indent = indentOf(m_pos);
        // Names and texts are stored up to their first 0 byte.
        if (m_text.find('\0') != std::string_view::npos) {
            problem = "a 0 byte in the text";
            return false;
        }
        while (skipBlanks()) {
            const char c = m_text[m_pos];
            if (c == '#')
                break;
            if (c == '"') {
                if (!readString(line, problem))
                    return false;
                continue;
            }
            if (c == '=' || c == ':' || c == ',') {
                const Token::Kind kind = c == '=' ? Token::Kind::Equals
                                         : c == ':' ? Token::Kind::Colon
                                                    : Token::Kind::Comma;
                line.tokens.push_back(Token{kind, std::string(1, c)});
                ++m_pos;
                continue;
            }
            // The character here is no blank and none of the marks handled above, so the word gets
            // at least one character and the outer loop moves on.
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && !endsWord(m_text[m_pos]))
                ++m_pos;
            line.tokens.push_back(Token{Token::Kind::Word, std::string(m_text.substr(start, m_pos - start))});
        }
        return true;
    }

private:
    bool onlyBlanksFollow() const
    {
        for (std::size_t i = m_pos; i < m_text.size(); ++i) {
            if (m_text[i] == '#')
                return true;
            if (!isBlank(m_text[i]))
                return false;
        }
        return true;
    }

    // False at the end of the line.
    bool skipBlanks()
    {
        while (m_pos < m_text.size() && isBlank(m_text[m_pos]))
            ++m_pos;
        return m_pos < m_text.size();
    }

    // Starts on the opening quote and leaves m_pos just after the closing one. The token is added
    // only at the closing quote, and since the text is a single line, a string cannot run on into
    // the next.
    bool readString(Line& line, std::string& problem)
    {
        std::string value;
        ++m_pos;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') {
                line.tokens.push_back(Token{Token::Kind::String, std::move(value)});
                return true;
            }
            if (c != '\\') {
                value.push_back(c);
                continue;
            }
            // A backslash at the very end has nothing to escape; it ends in the message about the
            // missing quote.
            if (m_pos == m_text.size())
                break;
            const char escaped = m_text[m_pos++];
            switch (escaped) {
            case '"':
            case '\\':
                value.push_back(escaped);
                break;
            case 'n':
                value.push_back('\n');
                break;
            case 't':
                value.push_back('\t');
                break;
            default:
                // Named without the backslash, which the message's escaping
                // would show doubled.
                problem = "unknown escape in a string: " + quoted(std::string(1, escaped)) + " after a backslash";
                return false;
            }
        }
        problem = "a string without its closing quote";
        return false;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// The chain of the last line at each depth, while the tree is built.
class Nesting {
public:
    explicit Nesting(Diagnostics& diagnostics) : m_diagnostics(diagnostics) {}

    // With open lines at indents 0, 2 and 4, a new line at 2 pops the 4 and the 2 and becomes a
    // child of the 0. A line at 3 pops only the 4, lands among the children of the 2, whose first
    // child is at 4, and is rejected as matching no line above.
    void add(Line line)
    {
        if (m_skipBelow >= 0) {
            if (line.indent > m_skipBelow)
                return;
            m_skipBelow = -1;
        }
        while (!m_open.empty() && m_open.back()->indent > line.indent)
            m_open.pop_back();
        if (!m_open.empty() && m_open.back()->indent == line.indent)
            m_open.pop_back();
        std::vector<Line>& siblings = m_open.empty() ? m_roots : m_open.back()->children;
        // The first sibling speaks for the rest, as each later one had to match it. The size of
        // the chain is the new line's depth counted from 0, so a chain holds at most kMaxLineDepth
        // lines.
        std::optional<std::string> problem;
        if (m_open.empty() && line.indent != 0)
            problem = "an indented line with no line above it to belong to";
        else if (!siblings.empty() && siblings.front().indent != line.indent)
            problem = "indentation that matches no line above";
        else if (static_cast<int>(m_open.size()) >= kMaxLineDepth)
            problem = "lines nested deeper than " + std::to_string(kMaxLineDepth) + " levels";
        if (problem) {
            reject(line, *problem);
            return;
        }
        // Pointers into the chain stay valid: a container only grows after
        // every deeper line of the chain was popped.
        siblings.push_back(std::move(line));
        m_open.push_back(&siblings.back());
    }

    // The lines indented under a rejected line go with it, unless its
    // indentation is unknown (-1).
    void reject(const Line& line, std::string message)
    {
        m_diagnostics.add(line.number, std::move(message));
        if (line.indent >= 0)
            m_skipBelow = line.indent;
    }

    std::vector<Line> take() { return std::move(m_roots); }

private:
    Diagnostics& m_diagnostics;
    std::vector<Line> m_roots;
    // From a root down to the last line placed, each a child of the one before, with indents
    // rising strictly.
    std::vector<Line*> m_open;
    // Lines indented deeper than a rejected line go with it; -1: none.
    int m_skipBelow = -1;
};

}

void Diagnostics::add(int line, std::string message)
{
    if (m_full)
        return;
    // The 51st problem is replaced by the closing note, and m_full drops those after it.
    if (m_entries.size() == kMaxReported) {
        m_entries.push_back(Entry{0, "more problems left out"});
        m_full = true;
        return;
    }
    m_entries.push_back(Entry{line, std::move(message)});
}

void Diagnostics::warn(int line, std::string message)
{
    // No flag is needed here: the note brings the size past kMaxReported, and then neither branch
    // applies.
    if (m_warnings.size() < kMaxReported)
        m_warnings.push_back(Entry{line, std::move(message)});
    else if (m_warnings.size() == kMaxReported)
        m_warnings.push_back(Entry{0, "more warnings left out"});
}

namespace {

// Found in passes (lines, then their meaning); shown in line order, the
// entries without a line last. The file's name comes from the command line
// and the messages quote names from files: both are shown printable.
void printSorted(std::ostream& out, const std::string& fileName, std::vector<Diagnostics::Entry> sorted,
                 const char* prefix)
{
    std::stable_sort(sorted.begin(), sorted.end(), [](const Diagnostics::Entry& a, const Diagnostics::Entry& b) {
        return (a.line > 0 && b.line > 0) ? a.line < b.line : a.line > 0 && b.line == 0;
    });
    const std::string shownName = Core::printable(fileName);
    for (const Diagnostics::Entry& entry : sorted) {
        out << shownName;
        if (entry.line > 0)
            out << ':' << entry.line;
        out << ": " << prefix << Core::printable(entry.message) << '\n';
    }
}

}

void Diagnostics::print(std::ostream& out, const std::string& fileName) const
{
    printSorted(out, fileName, m_warnings, "warning: ");
    printSorted(out, fileName, m_entries, "");
}

std::string withArticle(const std::string& what)
{
    const bool vowel = !what.empty() && std::string_view("aeiouAEIOU").find(what[0]) != std::string_view::npos;
    return (vowel ? "an " : "a ") + what;
}

std::string Token::shown() const
{
    return kind == Kind::String ? quoted(text) : text;
}

std::vector<Line> parseLines(std::string_view text, Diagnostics& diagnostics)
{
    Nesting nesting(diagnostics);
    int number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        ++number;
        Line line;
        line.number = number;
        std::string problem;
        // A blank line or a lone comment yields no tokens and never reaches the nesting, so it
        // neither closes an open line nor ends a skip.
        if (!LineLexer(text.substr(start, end - start)).run(line, problem))
            nesting.reject(line, problem);
        else if (!line.tokens.empty())
            nesting.add(std::move(line));
        // Without a final newline this goes one past the size, which also ends the loop. A final
        // newline does not produce an extra empty line.
        start = end + 1;
    }
    return nesting.take();
}

// The number must fill the whole word: 1.5 reads, while 1.5x and +1 do not. The parser accepts inf
// and nan, so isfinite turns them away. On failure the value keeps what it had.
bool toNumber(const Token& token, float& value)
{
    if (!token.isWord() || token.text.empty())
        return false;
    const char* first = token.text.data();
    const char* last = first + token.text.size();
    float parsed = 0.0f;
    const auto [end, error] = std::from_chars(first, last, parsed);
    if (error != std::errc() || end != last || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// 12 reads; 12.0 stops at the dot and 3000000000 exceeds the range, so both fail and leave the
// value as it was.
bool toInteger(const Token& token, std::int32_t& value)
{
    if (!token.isWord() || token.text.empty())
        return false;
    const char* first = token.text.data();
    const char* last = first + token.text.size();
    std::int32_t parsed = 0;
    const auto [end, error] = std::from_chars(first, last, parsed);
    if (error != std::errc() || end != last)
        return false;
    value = parsed;
    return true;
}

std::string quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

}
