#pragma once

// The show description as text: lines of tokens, nested by indentation.
// What the lines mean is the builder's (Builder.h).

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace Writer {

// Problems found in a description, each at its line (0: no line), and
// warnings: what the package will do other than the description may mean,
// which leave the package written. Each message is kept as it was said and
// escaped where it is printed (print, through Core::printable): the names in
// it come from the description and from the files it names (a LightWave
// object's layers and surfaces, a scene file's scenes and nodes), and any
// byte of those may be a newline or start an escape sequence.
class Diagnostics {
public:
    // Past this many, one last entry says that more were left out.
    static constexpr std::size_t kMaxReported = 50;

    struct Entry {
        int line = 0;
        std::string message;
    };

    void add(int line, std::string message);
    void warn(int line, std::string message);
    // No problems; warnings do not count.
    bool empty() const { return m_entries.empty(); }
    const std::vector<Entry>& entries() const { return m_entries; }
    const std::vector<Entry>& warnings() const { return m_warnings; }
    // "<fileName>:<line>: <message>", one per line; "<fileName>: <message>"
    // without a line. Warnings first, each as "warning: <message>". The name
    // and the messages, kept as they were said, are shown through
    // Core::printable.
    void print(std::ostream& out, const std::string& fileName) const;

private:
    std::vector<Entry> m_entries;
    std::vector<Entry> m_warnings;
    bool m_full = false;
};

struct Token {
    enum class Kind { Word, String, Equals, Colon, Comma };

    Kind kind = Kind::Word;
    // A string's bytes without the quotes, escapes resolved.
    std::string text;

    bool isWord() const { return kind == Kind::Word; }
    bool isWord(std::string_view word) const { return kind == Kind::Word && text == word; }
    // A word or a string: names and paths may be either.
    bool isName() const { return kind == Kind::Word || kind == Kind::String; }
    // As it would be written, for messages.
    std::string shown() const;
};

// A line with content and the lines indented under it.
struct Line {
    int number = 0;
    int indent = 0;
    std::vector<Token> tokens;
    std::vector<Line> children;
};

// Deepest nesting of lines: as deep as a stored node tree may be, so that a
// track line and the levels of nodes under it always write.
constexpr int kMaxLineDepth = 256;

// Splits the text into lines of tokens and nests them: a line indented
// deeper than the one before is its child; siblings share one indentation.
// Blank lines and comments ('#' to the end of the line, outside strings) are
// skipped. A line with a problem is reported and left out with every line
// indented under it.
std::vector<Line> parseLines(std::string_view text, Diagnostics& diagnostics);

// A word that is a whole finite number (locale-independent), or an integer
// within i32.
bool toNumber(const Token& token, float& value);
bool toInteger(const Token& token, std::int32_t& value);

// "\"text\"" for messages.
std::string quoted(const std::string& text);
// "a <what>", or "an <what>" before a vowel.
std::string withArticle(const std::string& what);

}
