/*
 * Checks how describeException turns a caught exception into a caption and a text. Each table row
 * throws one object, the test catches it as an exception_ptr and compares the report with the
 * row's two strings. The rows cover the standard types that have a caption of their own, types
 * derived from them, and thrown values that are no std::exception. A separate test passes a null
 * pointer.
 */
#include "Player/ExceptionReport.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <ios>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeinfo>

namespace {

struct CaptionCase {
    std::string name;
    // Throws the row's exception. It is a function because the throw has to happen inside the
    // test's try block, with the concrete type.
    std::function<void()> raise;
    std::string caption;
    std::string text;
};

// GoogleTest finds this by argument lookup and prints the row's name for the parameter, in place
// of the struct's raw bytes.
void PrintTo(const CaptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class Captions : public testing::TestWithParam<CaptionCase> {};

TEST_P(Captions, NameTheNearestStandardType)
{
    const CaptionCase& c = GetParam();
    std::exception_ptr error;
    try {
        c.raise();
    } catch (...) {
        error = std::current_exception();
    }
    // A row that threw nothing would leave the pointer null, and its report could pass for that of
    // an unknown type.
    ASSERT_TRUE(error);
    const ExceptionReport report = describeException(error);
    EXPECT_EQ(report.caption, c.caption);
    EXPECT_EQ(report.text, c.text);
}

// An exception whose what() we choose, for the types that make their own text.
struct OwnBadCast : std::bad_cast {
    const char* what() const noexcept override { return "own bad cast"; }
};
struct OwnBadTypeid : std::bad_typeid {
    const char* what() const noexcept override { return "own bad typeid"; }
};
struct OwnBadException : std::bad_exception {
    const char* what() const noexcept override { return "own bad exception"; }
};
struct OwnBadAlloc : std::bad_alloc {
    const char* what() const noexcept override { return "own bad alloc"; }
};
struct OwnException : std::exception {
    const char* what() const noexcept override { return "own exception"; }
};
// Unlike the types above it keeps the inherited what(), so its text is the string given to the
// base constructor.
struct RuntimeChild : std::runtime_error {
    RuntimeChild() : std::runtime_error("derived run-time error") {}
};

// The library words these texts itself and may add the error code's message to the given string,
// so the expected values are asked of the same library rather than written out. The std::string
// copies the text before the temporary exception is gone.
const std::string kStreamText = std::ios_base::failure("stream broke").what();
const std::string kSystemText = std::system_error(std::make_error_code(std::errc::io_error), "system").what();
const std::string kArrayLengthText = std::bad_array_new_length().what();
const std::string kFutureText = std::future_error(std::future_errc::no_state).what();

// Several rows fix which caption wins when more than one base fits. std::ios_base::failure is also
// a std::runtime_error, and std::domain_error a std::logic_error, yet each expects its own name.
// The Own types are derived classes themselves, so comparing exact types would not be enough to
// pass.
INSTANTIATE_TEST_SUITE_P(Table, Captions, testing::Values(
    CaptionCase{"BadAlloc", [] { throw OwnBadAlloc(); }, "std::bad_alloc", "own bad alloc"},
    CaptionCase{"BadCast", [] { throw OwnBadCast(); }, "std::bad_cast", "own bad cast"},
    CaptionCase{"BadException", [] { throw OwnBadException(); }, "std::bad_exception", "own bad exception"},
    CaptionCase{"BadTypeid", [] { throw OwnBadTypeid(); }, "std::bad_typeid", "own bad typeid"},
    CaptionCase{"StreamFailure", [] { throw std::ios_base::failure("stream broke"); }, "std::ios_base::failure", kStreamText},
    CaptionCase{"DomainError", [] { throw std::domain_error("domain"); }, "std::domain_error", "domain"},
    CaptionCase{"InvalidArgument", [] { throw std::invalid_argument("argument"); }, "std::invalid_argument", "argument"},
    CaptionCase{"LengthError", [] { throw std::length_error("length"); }, "std::length_error", "length"},
    CaptionCase{"OutOfRange", [] { throw std::out_of_range("range"); }, "std::out_of_range", "range"},
    CaptionCase{"LogicError", [] { throw std::logic_error("logic"); }, "std::logic_error", "logic"},
    CaptionCase{"OverflowError", [] { throw std::overflow_error("overflow"); }, "std::overflow_error", "overflow"},
    CaptionCase{"RangeError", [] { throw std::range_error("range error"); }, "std::range_error", "range error"},
    CaptionCase{"UnderflowError", [] { throw std::underflow_error("underflow"); }, "std::underflow_error", "underflow"},
    CaptionCase{"RuntimeError", [] { throw std::runtime_error("Unable to open QBZ file"); }, "std::runtime_error", "Unable to open QBZ file"},
    CaptionCase{"Exception", [] { throw OwnException(); }, "std::exception", "own exception"},
    CaptionCase{"Int", [] { throw 7; }, "FATAL", "UNKNOWN EXCEPTION"},
    // Derived types take the row of their nearest base in the table.
    CaptionCase{"BadArrayNewLength", [] { throw std::bad_array_new_length(); }, "std::bad_alloc", kArrayLengthText},
    CaptionCase{"SystemError", [] { throw std::system_error(std::make_error_code(std::errc::io_error), "system"); }, "std::runtime_error", kSystemText},
    CaptionCase{"FutureError", [] { throw std::future_error(std::future_errc::no_state); }, "std::logic_error", kFutureText},
    CaptionCase{"OwnRuntimeError", [] { throw RuntimeChild(); }, "std::runtime_error", "derived run-time error"},
    CaptionCase{"String", [] { throw std::string("text"); }, "FATAL", "UNKNOWN EXCEPTION"}),
    TestSupport::CaseName());

// Rethrowing a null exception_ptr is undefined, so null cannot take the path of the table's rows.
// The same caption and text are expected as for a thrown int.
TEST(Captions, ANullExceptionIsUnknown)
{
    const ExceptionReport report = describeException(std::exception_ptr());
    EXPECT_EQ(report.caption, "FATAL");
    EXPECT_EQ(report.text, "UNKNOWN EXCEPTION");
}

}
