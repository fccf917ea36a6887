/*
 * Checks Core::SEL, a small expression language over time, from text to value. Most tests are rows
 * of a table: each row's text is parsed into a fresh object, then its value is compared exactly or
 * its error message in full. The rest keep hold of one object, to see what a failed or empty parse
 * leaves behind, how the tokens come out, and what a stream stores and reads back. The spectrum
 * test writes to storage that the expressions read too, so it clears it before and after.
 */
#include "core/CreatorRegistry.h"
#include "params/SEL.h"
#include "core/FrequencyBands.h"
#include "RegistryFixture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

// A counted object that owns its tree: shared through handles, never copied.
static_assert(!std::is_copy_constructible_v<Core::SEL>);
static_assert(!std::is_copy_assignable_v<Core::SEL>);

namespace {

// A new object for each text, so no tree from an earlier case can answer for this one. Text that
// does not parse throws out of here and fails the calling test.
float evaluateText(const std::string& text, float t)
{
    Core::SEL sel;
    sel.setExpression(text);
    return sel.evaluate(t);
}

// Catches std::runtime_error only; another type of exception leaves the function and fails the
// test. The text returned for a parse that succeeds is also what the error table expects of the
// cases that must be accepted.
std::string parseError(const std::string& text)
{
    Core::SEL sel;
    try {
        sel.setExpression(text);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "(no error)";
}

struct ValueCase {
    const char* name;
    // Not owned: text built at run time must outlive the table, which is why the long numbers
    // below are constants of the namespace, defined ahead of it.
    const char* text;
    float t;
    float expected;
};

void PrintTo(const ValueCase& c, std::ostream* out) { TestSupport::describe(out, c.name, "text", c.text, "t", c.t); }

// Past the range of double either way, which only the count of digits
// before or after the point and the exponent together tell.
const std::string kManyZeros(330, '0');
// 1e-330, under the smallest double of about 4.9e-324, although neither the 331 digits nor the
// exponent has to look extreme alone.
const std::string kManyDigitsUnderflow = "1." + kManyZeros + "e-330";
// 1e309, just over the largest double of about 1.8e308.
const std::string kManyDigitsOverflow = "1." + kManyZeros + "e309";
// 1e-331 with no exponent written: only the place of the last digit makes it too small.
const std::string kLongFractionUnderflow = "0." + kManyZeros + "1";

// Exact comparisons: every expected value is what single-precision
// arithmetic over double-precision library calls gives.
const ValueCase kValueCases[] = {
    {"SineOfScaledTime", "sin(time * 2)", 0.25f, static_cast<float>(std::sin(0.5))},
    {"SineTimesHalfWithoutSpaces", "sin(time*2)*0.5", 0.25f, static_cast<float>(std::sin(0.5)) * 0.5f},
    {"Time", "time", 3.5f, 3.5f},
    {"Pi", "pi", 0.0f, 3.1415927f},
    {"E", "e", 0.0f, 2.7182817f},
    {"UnknownNameE2IsZero", "e2", 0.0f, 0.0f},
    {"UnknownNameZeroIsZero", "zero", 7.0f, 0.0f},
    {"NamesAreCaseSensitive", "Time", 5.0f, 0.0f},
    {"UnknownNameIsZero", "bar", 0.0f, 0.0f},
    {"UnknownFunctionIsZero", "foo(3)", 0.0f, 0.0f},
    {"ConstantCalledLikeAFunctionIsZero", "time(3)", 4.0f, 0.0f},
    {"DefaultIsNoFunction", "default(time)", 4.0f, 0.0f},
    {"IfTakesThenAtTheBound", "if time <= 10 then 1 else 0 endif", 10.0f, 1.0f},
    {"IfTakesElsePastTheBound", "if time <= 10 then 1 else 0 endif", 10.5f, 0.0f},
    {"IfZeroTakesElse", "if 0 then 1 else 2 endif", 0.0f, 2.0f},
    {"IfNegativeTakesThen", "if 0 - 3 then 1 else 2 endif", 0.0f, 1.0f},
    {"IfNaNTakesThen", "if sqrt(0 - 1) then 1 else 2 endif", 0.0f, 1.0f},
    {"DivisionByZeroIsZero", "5 / 0", 0.0f, 0.0f},
    {"ZeroOverZeroIsZero", "0 / 0", 0.0f, 0.0f},
    {"RemainderOfSmallerByLarger", "2 % 3", 0.0f, 2.0f},
    {"RemainderOfFractions", "7.5 % 2", 0.0f, 1.5f},
    {"SubtractionGroupsToTheRight", "1 - 2 - 3", 0.0f, 2.0f},
    {"DivisionGroupsToTheRight", "8 / 4 / 2", 0.0f, 4.0f},
    {"PowerGroupsToTheRight", "2 ^ 3 ^ 2", 0.0f, 512.0f},
    {"PowerExponentTakesTheProduct", "2 ^ 3 * 2", 0.0f, 64.0f},
    {"ComparisonBindsTighterThanSum", "1 + 2 <= 3", 0.0f, 2.0f},
    {"LessOrEqualFalse", "3 <= 2", 0.0f, 0.0f},
    {"LessOrEqualTrueOnEqual", "2 <= 2", 0.0f, 1.0f},
    {"NaNComparesFalse", "sqrt(0 - 1) <= 1", 0.0f, 0.0f},
    {"ProductBindsTighterThanSum", "2 * 3 + 4", 0.0f, 10.0f},
    {"Power", "2 ^ 10", 0.0f, 1024.0f},
    {"TimeMinusOne", "time - 1", 3.0f, 2.0f},
    {"OneMinusTime", "1 - time", 3.0f, -2.0f},
    {"TimeOverZeroIsZero", "time / 0", 3.0f, 0.0f},
    {"TimeAboveTheBound", "time <= 2", 3.0f, 0.0f},
    {"BoundBelowTime", "2 <= time", 3.0f, 1.0f},
    {"ProductOfGroups", "(time - 1) * (time + 1)", 3.0f, 8.0f},
    {"SumOfEveryOperator", "(5 / 0) + (3 <= 2) + (7.5 % 2) + (2 ^ 3)", 0.0f, 9.5f},
    {"LongChainGroupsToTheRight", "time*2+time*3-time*4+time*5/time-time*0.5", 2.0f, 4.0f + (6.0f - (8.0f + (5.0f - 1.0f)))},
    {"ParenthesesGroupToTheLeft", "(1 - 2) - 3", 0.0f, -4.0f},
    {"ChainInParenthesesGroupsToTheRight", "(1 - 2 - 3)", 0.0f, 2.0f},
    {"NestedParentheses", "((2))", 0.0f, 2.0f},
    {"NoUnaryMinus", "-1", 0.0f, 0.0f},
    {"NegativeBySubtraction", "0 - 1", 0.0f, -1.0f},
    {"NegativeExponent", "1.5e-3", 0.0f, 0.0015f},
    {"CapitalEIsNoExponent", "1E3", 0.0f, 1.0f},
    {"ExponentWithoutDigits", "1e", 0.0f, 1.0f},
    {"ExponentWithSignOnly", "1e-", 0.0f, 1.0f},
    {"Exponent", "2e3", 0.0f, 2000.0f},
    {"LoneDotIsZero", ".", 0.0f, 0.0f},
    {"LeadingDot", ".5", 0.0f, 0.5f},
    {"SecondDotEndsTheNumber", "1.2.3", 0.0f, 1.2f},
    {"DotAfterExponentEndsTheNumber", "1e5.5", 0.0f, 100000.0f},
    {"OverflowIsInfinity", "1e999", 0.0f, std::numeric_limits<float>::infinity()},
    {"UnderflowIsZero", "1e-999", 0.0f, 0.0f},
    {"UnderflowOfARoundPowerIsZero", "1e-400", 0.0f, 0.0f},
    {"UnderflowOfManyDigitsIsZero", kManyDigitsUnderflow.c_str(), 0.0f, 0.0f},
    {"OverflowOfManyDigitsIsInfinity", kManyDigitsOverflow.c_str(), 0.0f, std::numeric_limits<float>::infinity()},
    {"UnderflowOfALongFractionIsZero", kLongFractionUnderflow.c_str(), 0.0f, 0.0f},
    {"SecondNumberIgnored", "1 2", 0.0f, 1.0f},
    {"TrailingGarbageIgnored", "1 2 $", 0.0f, 1.0f},
    {"EmptyIsZero", "", 3.0f, 0.0f},
    {"BlankIsZero", "   ", 3.0f, 0.0f},
    {"EveryWhitespaceSkipped", "\t\n\v\f\r 4", 0.0f, 4.0f},
    {"KeywordAloneIsZero", "then", 0.0f, 0.0f},
    {"OperatorAloneIsZero", "+", 0.0f, 0.0f},
    {"FloorAndCeil", "floor(2.7) + ceil(2.2)", 0.0f, 5.0f},
    {"FloorOfNegative", "floor(0 - 0.5)", 0.0f, -1.0f},
    {"AbsOfNegative", "abs(0 - 2.5)", 0.0f, 2.5f},
    {"Degrees", "deg(pi)", 0.0f, 3.1415927f * 57.2957763671875f},
    {"Radians", "rad(180)", 0.0f, 180.0f * 0.01745329238474369f},
    {"ExpAndLog", "exp(0) + log(1)", 0.0f, 1.0f},
    {"SquareRoot", "sqrt(16)", 0.0f, 4.0f},
    {"Arctangent", "atan(1)*4", 0.0f, static_cast<float>(std::atan(1.0)) * 4.0f},
    {"ArccosAndArcsin", "acos(1) + asin(0)", 0.0f, 0.0f},
    {"CosAndTan", "cos(0) + tan(0)", 0.0f, 1.0f},
};

class SELValue : public testing::TestWithParam<ValueCase> {};

TEST_P(SELValue, Evaluates)
{
    const ValueCase& c = GetParam();
    // Infinity equals itself, so the overflow cases can stand in the table. A NaN never does, so a
    // result that is NaN needs a test of its own.
    EXPECT_EQ(evaluateText(c.text, c.t), c.expected) << "text: " << c.text;
}

INSTANTIATE_TEST_SUITE_P(Table, SELValue, testing::ValuesIn(kValueCases), TestSupport::CaseName());

TEST(SELValueNear, LongChainsNeedNoNesting)
{
    std::string sum = "0";
    std::string product = "1";
    // Pairs of "-1+1", 50000 of them. Worked from the innermost, the value after each plus goes 2,
    // 0, 2, 0 and so on, so an even number of pairs ends in 0 - 0. An odd number would end in 0 -
    // 2 = -2.
    for (int i = 0; i < 100000; ++i) {
        sum += i % 2 ? "+1" : "-1";
        product += "*1";
    }
    // 0 - (1 + (1 - (1 + ...))): the right grouping makes the sum alternate.
    EXPECT_EQ(evaluateText(sum, 0.0f), 0.0f);
    EXPECT_EQ(evaluateText(product, 0.0f), 1.0f);
    // 10 - (1 - (1 - (1 - 1))): from the inside 0, 1, 0, then 10 - 0. Grouping to the left would
    // give 6.
    EXPECT_EQ(evaluateText("10 - 1 - 1 - 1 - 1", 0.0f), 10.0f);
    // 64 / (8 / (4 / 2)) is 64 / (8 / 2), or 64 / 4. Grouping to the left would give 1.
    EXPECT_EQ(evaluateText("64 / 8 / 4 / 2", 0.0f), 16.0f);
}

// More digits than any exponent of double: the exponent they state still
// decides, 10^100000 times 10^-1000000 being 0, times 10^-99000 past the
// range.
TEST(SELValueNear, AnExponentOutweighsAHundredThousandDigits)
{
    const std::string digits = "1" + std::string(100000, '0');
    EXPECT_EQ(evaluateText(digits + "e-1000000", 0.0f), 0.0f);
    // 10^1000 is left after the exponent is taken off, still far past the range of double.
    EXPECT_EQ(evaluateText(digits + "e-99000", 0.0f), std::numeric_limits<float>::infinity());
}

TEST(SELValueNear, SineOfHalfPiIsOne)
{
    // Half of a rounded pi is not exactly the sine's peak, so this one takes a tolerance.
    EXPECT_NEAR(evaluateText("sin(pi / 2)", 0.0f), 1.0f, 1e-6f);
}

TEST(SELValueNear, DomainErrorsPropagate)
{
    // Unlike a division by zero, which the language turns into 0, what the library functions give
    // for arguments outside their domain reaches the caller: NaN here, minus infinity for the
    // logarithm.
    EXPECT_TRUE(std::isnan(evaluateText("sqrt(0 - 1)", 0.0f)));
    EXPECT_TRUE(std::isinf(evaluateText("log(0)", 0.0f)));
}

struct ErrorCase {
    const char* name;
    // Owned, unlike the text of a value case, since several rows build theirs in place from
    // temporaries.
    std::string text;
    std::string message;
};

void PrintTo(const ErrorCase& c, std::ostream* out) { TestSupport::describe(out, c.name, "text", c.text); }

// The depth limit is tested from both sides, 500 levels accepted and 600 refused, and the refusal
// has to come as an ordinary error even for 100000 open parentheses. A message ends with the
// character or token met, so "got " followed by a second space means a space was read, and by
// nothing the end of the text.
const ErrorCase kErrorCases[] = {
    {"UnknownSymbol", "1 $ 2", "SEL Parser got unknown token $"},
    {"Underscore", "time_2", "SEL Parser got unknown token _"},
    {"LessWithoutEqualBeforeASpace", "3 < 4", "SEL Parser expected '=' got  "},
    {"LessAtTheEnd", "3 <", "SEL Parser expected '=' got "},
    {"LessThenGreater", "3 <> 4", "SEL Parser expected '=' got >"},
    {"UnclosedParenthesis", "(1 + 2", "SEL Parser expected ')' but got ''"},
    {"UnclosedCall", "sin(1", "SEL Parser expected ')' but got ''"},
    {"IfWithoutElse", "if 1 then 2 endif", "SEL Parser expected 'else' but got 'endif'"},
    {"IfWithoutThen", "if 1 else 2 endif", "SEL Parser expected 'then' but got 'else'"},
    {"IfWithoutEndif", "if 1 then 2 else 3", "SEL Parser expected 'endif' but got ''"},
    {"TwoNumbersInParentheses", "(1 2)", "SEL Parser expected ')' but got '2'"},
    {"SecondDotStartsANumber", "(1.2.3)", "SEL Parser expected ')' but got '.3'"},
    {"Nesting150Parentheses", std::string(150, '(') + "1" + std::string(150, ')'), "(no error)"},
    {"Nesting500Parentheses", std::string(500, '(') + "1" + std::string(500, ')'), "(no error)"},
    {"Nesting500CallsAndIfs", [] {
         std::string calls = "1";
         // Both ends of a wrapping depend on the same i, so they match: i = 0 gives "if 1 then 1
         // else 0 endif", i = 1 puts "sin(" and ")" round that. 250 of each make 500 levels.
         for (int i = 0; i < 500; ++i)
             calls = (i % 2 ? "sin(" : "if ") + calls + (i % 2 ? ")" : " then 1 else 0 endif");
         return calls;
     }(),
     "(no error)"},
    {"Nesting600ParenthesesRefused", std::string(600, '(') + "1" + std::string(600, ')'),
     "SEL Parser expression nested deeper than 512 levels"},
    {"ChainOf600ComparisonsRefused", [] {
         std::string chain = "1";
         // Each comparison in a chain counts as a level, where the sums and products of
         // LongChainsNeedNoNesting run to 100000 terms without reaching the limit.
         for (int i = 0; i < 600; ++i)
             chain += "<=1";
         return chain;
     }(),
     "SEL Parser expression nested deeper than 512 levels"},
    {"ManyOpenParenthesesRefused", std::string(100000, '('),
     "SEL Parser expression nested deeper than 512 levels"},
};

class SELError : public testing::TestWithParam<ErrorCase> {};

TEST_P(SELError, FailsWithMessage)
{
    EXPECT_EQ(parseError(GetParam().text), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(Table, SELError, testing::ValuesIn(kErrorCases), TestSupport::CaseName());

TEST(SELSpectrum, ReadsTheBinNearestTheArgument)
{
    // Has to be a reference: the expressions read this same storage, and would not see values put
    // into a copy.
    auto& spectrum = Music::spectrumStorage();
    spectrum.fill(0.0f);
    // Three different values, so that a result tells which bin was read, and 0 that none of them
    // was.
    spectrum[0] = 0.25f;
    spectrum[5] = 0.5f;
    spectrum[511] = 0.75f;
    // The bin is the argument plus a half, rounded down: 4.5 gives 5 and 5.49 still 5, while 511.5
    // gives 512 and reads 0. Below zero, -0.5 gives bin 0, but -0.7 gives -1 and reads 0; cutting
    // off the fraction of -0.2 instead would wrongly reach bin 0.
    const struct {
        const char* text;
        float expected;
    } cases[] = {
        {"fft(5)", 0.5f},      {"fft(4.5)", 0.5f},        {"fft(5.49)", 0.5f},
        {"fft(0 - 0.7)", 0.0f}, {"fft(0 - 0.5)", 0.25f},  {"fft(511.4)", 0.75f},
        {"fft(511.5)", 0.0f},  {"fft(1e30)", 0.0f},       {"fft(sqrt(0 - 1))", 0.0f},
        {"fft(0 - 1e30)", 0.0f}, {"fft(1e999)", 0.0f},
        // The largest float below a half: x + 0.5 is below 1 in double
        // precision but rounds up to 1 in single precision.
        {"fft(0.49999997)", 0.25f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(evaluateText(c.text, 0.0f), c.expected) << c.text;
    // A failed EXPECT does not leave the test, so this runs after a mismatch too and later tests
    // find the spectrum silent.
    spectrum.fill(0.0f);
}

TEST(SELState, FailedParseKeepsPreviousExpressionAndTree)
{
    Core::SEL sel;
    sel.setExpression("time * 2");
    // The text breaks off only after "sin(time" has been read, so a parser that replaced its tree
    // as it went would have lost the old one by now.
    EXPECT_THROW(sel.setExpression("sin(time"), std::runtime_error);
    EXPECT_EQ(sel.expression(), "time * 2");
    EXPECT_EQ(sel.evaluate(3.0f), 6.0f);
    // Empty text is no error but changes nothing: an object cannot be emptied this way. The
    // table's empty text gives 0 only because its object never had a tree.
    sel.setExpression("");
    EXPECT_EQ(sel.expression(), "time * 2");
    sel.setExpression("time + 1");
    EXPECT_EQ(sel.evaluate(3.0f), 4.0f);
}

TEST(SELState, NoTreeEvaluatesToZero)
{
    Core::SEL sel;
    EXPECT_EQ(sel.evaluate(5.0f), 0.0f);
    // The token after a complete expression is still read, so the $ is met here. In the table's "1
    // 2 $" that token is the 2, and the $ behind it is never reached.
    EXPECT_THROW(sel.setExpression("1 $"), std::runtime_error);
    EXPECT_EQ(sel.expression(), "");
    EXPECT_EQ(sel.evaluate(5.0f), 0.0f);
}

TEST(SELTokens, PeekDoesNotAdvance)
{
    Core::SEL sel;
    sel.setExpression("sin ( 1.5e-2 ) <= x1 2e3e4");
    // setExpression has already parsed this text, so the reading goes back to its start before the
    // tokens are taken by hand.
    sel.resetPosition();
    // A number takes one exponent at most, so "2e3e4" splits into the number 2e3 and the name e4.
    // The two empty tokens show that the end can be read repeatedly.
    const char* tokens[] = {"sin", "(", "1.5e-2", ")", "<=", "x1", "2e3", "e4", "", ""};
    for (const char* token : tokens) {
        // Asked before each nextToken: if peeking moved the position, the next line would get the
        // following token.
        EXPECT_TRUE(sel.peekIs(token)) << token;
        EXPECT_EQ(sel.nextToken(), token);
    }
}

TEST(SELTokens, ExpectWithEmptyTextOnlyConsumes)
{
    Core::SEL sel;
    sel.setExpression("a b");
    sel.resetPosition();
    // Takes "a" without comparing it, where any other text would have to match the token.
    sel.expect("");
    EXPECT_EQ(sel.nextToken(), "b");
}

using SELStream = RegistryFixture;

TEST_F(SELStream, StoresCombineModeAndText)
{
    Core::Ref<Core::SEL> sel(new Core::SEL);
    sel->setCombineMode(2);
    sel->setExpression("time");
    std::ostringstream out;
    // The record is the class name, the combine mode as 32 bits, then the text; the tree is not
    // stored but parsed again on reading.
    Core::writeObject(out, sel);
    std::string expected;
    TestSupport::appendString(expected, "SEL");
    TestSupport::appendU32(expected, 2);
    TestSupport::appendString(expected, "time");
    EXPECT_EQ(TestSupport::hex(out.str()), TestSupport::hex(expected));

    std::istringstream in(out.str());
    // Read as the base class, so it is the stored name that makes the object an SEL.
    Core::Ref<Core::Function> read = Core::readObject<Core::Function>(in);
    EXPECT_EQ(read->combineMode(), 2);
    EXPECT_EQ(read->evaluate(1.5f), 1.5f);
    // Mode 2 multiplies: 2 x 1.5 = 3, where a sum would be 3.5. The mode therefore takes effect
    // after the read, beyond being returned.
    EXPECT_EQ(read->combine(2.0f, 1.5f), 3.0f);
}

TEST_F(SELStream, BadTextFailsTheRead)
{
    std::string data;
    TestSupport::appendString(data, "SEL");
    TestSupport::appendU32(data, 0);
    // A whole record whose text does not parse: the parser's own message has to come through the
    // read unchanged.
    TestSupport::appendString(data, "(1");
    std::istringstream in(data);
    TestSupport::expectRuntimeError([&] { Core::readObject<Core::Function>(in); },
                                    "SEL Parser expected ')' but got ''");
}

TEST_F(SELStream, EmptyOrCutTextLeavesNoTree)
{
    // Bodies without the class name, as read is called directly. The first is a mode of four bytes
    // and an empty text, the second ends inside the mode; neither may throw. The lengths are given
    // because a string made from the literal alone would stop at the first zero byte.
    for (const std::string& data : {std::string("\x01\0\0\0\0", 5), std::string("\x01\0", 2)}) {
        Core::SEL sel;
        std::istringstream in(data);
        sel.read(in);
        EXPECT_EQ(sel.evaluate(2.0f), 0.0f);
        EXPECT_EQ(sel.expression(), "");
    }
}

}
