#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace TestSupport {

// A byte string from byte values, for hand-built streams.
std::string bytes(std::initializer_list<int> values);
// Appends a little-endian number or a zero-terminated string to a byte string.
void appendU32(std::string& out, std::uint32_t value);
void appendF32(std::string& out, float value);
void appendString(std::string& out, const std::string& text);
// "46 6C 6F" form, for readable failure messages.
std::string hex(const std::string& data);

// A fresh directory under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path file(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

// Runs the code in its scope inside the folder, as the player reads its
// package from the working folder. ctest runs each case in a process of its
// own.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(m_previous); }
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;

private:
    std::filesystem::path m_previous;
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& data);

// Sets (or, with no value, removes) an environment variable while it lives,
// then puts back what was there: the cases of a suite share their process.
class ScopedEnv {
public:
    explicit ScopedEnv(const char* name, const char* value = nullptr);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_had = false;
    std::string m_old;
};

// A name holding every kind of byte that messages show escaped, raw and as
// shown: ESC, BEL, DEL, U+009B in UTF-8 and a raw 0x9B (both forms of
// ESC [), a backslash and n, a newline, and an accented letter that stays.
inline const std::string kEveryEscapedKind = "\x1b\x07\x7f\xc2\x9b\x9b\\n\n\xc3\xa9";
inline const std::string kEveryEscapedKindShown = "\\x1B\\x07\\x7F\\u009B\\x9B\\\\n\\n\xc3\xa9";

// Fails the current test when a byte of the messages is a control byte
// other than the newline that ends each line: C0, DEL, or a C1 byte raw or
// in UTF-8 (any byte 0x80-0x9F, so the text's other letters past ASCII must
// hold none, as the accented one of kEveryEscapedKind does not).
void expectNoControlBytesButLineEnds(const std::string& messages);

// Sound as SDL's disk driver writes it: interleaved stereo 16-bit frames.
std::vector<std::int16_t> readStereo16(const std::filesystem::path& path);
// The first frame whose left sample is past a tenth of full scale; -1 when
// none is.
std::int64_t firstLoudFrame(const std::vector<std::int16_t>& stereo);
// The last such frame; -1 when none is.
std::int64_t lastLoudFrame(const std::vector<std::int16_t>& stereo);
// The frequency of a sine in one channel (0 or 1) of stereo frames at the
// given rate, from its first to its last rising zero crossing in frames
// [from, to), each placed between its two samples; 0 with fewer than two.
double sineFrequency(const std::vector<std::int16_t>& stereo, int channel, std::int64_t from, std::int64_t to,
                     double rate);

// Fails the current test unless the call throws std::runtime_error with
// exactly this message.
void expectRuntimeError(const std::function<void()>& call, const std::string& message);

// Names each case of a parameterised suite after its `name` field, so that
// ctest shows and selects it: INSTANTIATE_TEST_SUITE_P(..., TestSupport::CaseName()).
struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

namespace Detail {
inline void describeValues(std::ostream*, const char*) {}
template <class Value, class... Rest>
void describeValues(std::ostream* out, const char* separator, const char* label, const Value& value,
                    const Rest&... rest)
{
    *out << separator << label << ' ' << testing::PrintToString(value);
    describeValues(out, ", ", rest...);
}
}

// Prints a parameterised case in one line (GoogleTest shows it in failure
// messages and --gtest_list_tests, as "GetParam() = ..."): its name, then
// labelled values the name leaves out, each as GoogleTest prints it. Next to
// the case's struct:
//   void PrintTo(const SizeCase& c, std::ostream* out) { TestSupport::describe(out, c.name, "width", c.width); }
// prints "Small (width 16)".
template <class... LabelsAndValues>
void describe(std::ostream* out, std::string_view name, const LabelsAndValues&... labelsAndValues)
{
    static_assert(sizeof...(LabelsAndValues) % 2 == 0, "each value follows its label");
    *out << name;
    if constexpr (sizeof...(LabelsAndValues) > 0) {
        *out << " (";
        Detail::describeValues(out, "", labelsAndValues...);
        *out << ')';
    }
}

// The bytes of gzip data, decoded by zlib alone; throws when they are not
// one complete gzip stream.
std::string gunzip(const std::string& compressed);

// CPU seconds this thread has used: a bound on the work a call does that a
// loaded machine does not stretch, as it stretches the wall clock.
double threadCpuSeconds();

// Leaves the process `headroom` bytes of address space past what it maps now:
// a larger allocation then fails as on a machine out of memory. For the child
// of a death test: the limit holds for the rest of the process. Where the
// limit cannot be set, it says why on standard error and ends the process
// with kAddressSpaceNotLimited, which no death test expects, so that the test
// fails rather than run unbounded.
void limitAddressSpace(std::uint64_t headroom);
constexpr int kAddressSpaceNotLimited = 3;

}
