// Decimal arithmetic: tables of operands, precision and the expected text
// (or error), grouped by operation.  Expected values are worked out by hand
// from the rounding, alignment and layout rules described in number.h.

#include "../src/number.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace rexxhost::num;

namespace {

// Feeds operand texts, precision and notation settings into the decimal arithmetic functions and
// compares the resulting text, number or error code with a hand-written expectation. For the table
// rows, small helpers fold a result and its error code into one string, so a single comparison
// covers both outcomes and a null expected text marks a row that should fail. The later tests have
// no expected values: they run the same operands through two routes, one in machine integers and
// one on decimal digits, and demand identical text. Those routes may decline an input, so hit
// counters make sure that agreement was not reached by declining nearly everything.
constexpr const char *kError = nullptr;

// On an error the output text is ignored and the error name takes its place, so these tests say
// nothing about what a failing call leaves in its output string. A row that expects "3" and gets a
// division by zero fails with the error name in the message.
std::string shown(NumError e, const std::string &text)
{
    return e == NumError::None ? text : std::string("error ") + numErrorName(e);
}

// Builds the counterpart of shown(). A null text becomes "error " plus the name of the expected
// error, while a non-null text wins and the error argument is ignored. A row with kError must
// therefore name an error too: left at None it would turn into an empty string, which matches a
// successful call with empty output.
std::string wanted(const char *text, NumError e) { return text ? std::string(text) : shown(e, ""); }

ArithOp opFor(const std::string &sym)
{
    if (sym == "+") return ArithOp::Add;
    if (sym == "-") return ArithOp::Sub;
    if (sym == "*") return ArithOp::Mul;
    if (sym == "/") return ArithOp::Div;
    if (sym == "%") return ArithOp::IntDiv;
    if (sym == "//") return ArithOp::Rem;
    if (sym == "**") return ArithOp::Power;
    // ADD_FAILURE records the failure and carries on, which is needed because gtest's FAIL
    // contains a return without a value and would not compile in a function that returns ArithOp.
    // The Add below is just something to return; the test has already failed by then.
    ADD_FAILURE() << "unknown operator " << sym;
    return ArithOp::Add;
}

// The pointers are borrowed, so text built at run time has to outlive the checkOps() call that
// reads it.
struct OpCase {
    const char *a;
    const char *op;
    const char *b;
    int digits;
    const char *want;  // kError: expect `err`
    // The default lets rows that expect a text stop after the fifth value.
    NumError err = NumError::None;
};

// Runs each row through arith() with FUZZ 0. EXPECT rather than ASSERT lets the remaining rows run
// after a mismatch, and the message repeats the operands because one failing line number is shared
// by the whole table.
void checkOps(const std::vector<OpCase> &cases, NumForm form = NumForm::Scientific)
{
    for (const OpCase &c : cases) {
        NumericSettings ns{c.digits, 0, form};
        std::string out;
        NumError e = arith(opFor(c.op), c.a, c.b, ns, out);
        EXPECT_EQ(shown(e, out), wanted(c.want, c.err))
            << "'" << c.a << "' " << c.op << " '" << c.b << "' at DIGITS " << c.digits;
    }
}

NumericSettings digits(int d, NumForm form = NumForm::Scientific) { return NumericSettings{d, 0, form}; }

// ---- syntax ---------------------------------------------------------------

TEST(NumberSyntax, AcceptsRexxNumbers)
{
    // Blanks may surround the number and may also separate the sign from the digits, and the point
    // may come first or last. The thirteen-digit exponent belongs here because isNumber() judges
    // the form alone; whether an exponent is in range is settled by the arithmetic, which reports
    // Overflow for 1e1000000000.
    for (const char *s : {"0", "12", " 12 ", "-12", "+12", "- 12", "  -  12  ", ".5", "5.", "007", "0.0", "1e3",
                          "1E3", "1e+3", "1e-3", "1.5E10", "1.e5", ".5e-2", "1e1234567890123"})
        EXPECT_TRUE(isNumber(s)) << "'" << s << "'";
}

TEST(NumberSyntax, RejectsNonNumbers)
{
    // A blank is refused between digits and on either side of the E, and a tab does not count as a
    // blank. The mantissa and the exponent each need at least one digit, so "- ." and "1e+" fail,
    // and only one sign may precede each of them.
    for (const char *s : {"", " ", ".", "-", "+", "- .", "1e", "1e+", "1e+-5", "0x10", "1 2", "--1", "+-1", "1.2.3",
                          "e5", ".e5", "1 e5", "1e 5", "1e5.5", "1-", "12a", "1,5", "\t1"})
        EXPECT_FALSE(isNumber(s)) << "'" << s << "'";
}

TEST(NumberSyntax, PlainIntegersOnly)
{
    // Stricter than isNumber(): an optional sign directly followed by one to eighteen digits,
    // without blanks, point or exponent. Eighteen nines pass, while 10**18 with its nineteen
    // digits is refused although it would fit an int64_t.
    struct {
        const char *text;
        bool ok;
        int64_t value;
    } cases[] = {
        {"0", true, 0},          {"-42", true, -42},      {"+7", true, 7},
        {"007", true, 7},        {"999999999999999999", true, INT64_C(999999999999999999)},
        {"1000000000000000000", false, 0},                {" 1", false, 0},
        {"1 ", false, 0},        {"1.0", false, 0},       {"1e3", false, 0},
        {"-", false, 0},         {"", false, 0},          {"- 1", false, 0},
    };
    for (const auto &c : cases) {
        // No row expects -99, so a call that returns true without storing a value is caught. After
        // a refusal the variable is not looked at.
        int64_t v = -99;
        EXPECT_EQ(parsePlainInt(c.text, v), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(v, c.value) << "'" << c.text << "'";
        }
    }
}

TEST(NumberSyntax, FromInt64)
{
    EXPECT_EQ(fromInt64(0), "0");
    EXPECT_EQ(fromInt64(-42), "-42");
    EXPECT_EQ(fromInt64(INT64_MAX), "9223372036854775807");
    // The magnitude of INT64_MIN does not fit an int64_t, so a conversion that simply negates the
    // value first would break on this one.
    EXPECT_EQ(fromInt64(INT64_MIN), "-9223372036854775808");
    // The overload with an output string replaces the old contents and does not append to them.
    std::string out = "previous contents";
    fromInt64(123, out);
    EXPECT_EQ(out, "123");
}

// ---- the operators --------------------------------------------------------

TEST(Addition, AlignsRoundsAndKeepsTrailingZeros)
{
    // Each operand is first cut to DIGITS+1 places counted from the larger one, then the sum is
    // rounded to DIGITS. In 1 - 0.0000000006 at 9 the ten places are 1.000000000, the 6 falls off
    // unrounded and the answer is 1.00000000, not the 0.999999999 that exact subtraction would
    // give. Likewise 1234567 - 1234566 at 5 keeps six digits of both, 123456 each, and yields 0.
    // Trailing zeros survive, as in 0.5 + 0.5 = 1.0, but a zero result is a bare "0".
    checkOps({
        {"1", "+", "2", 9, "3"},
        {"1.50", "+", "1", 9, "2.50"},
        {"0.5", "+", "0.5", 9, "1.0"},
        {"1.5", "-", "1.5", 9, "0"},
        {"-0", "+", "0", 9, "0"},
        {"1e3", "+", "0", 9, "1000"},
        {"1.0", "+", "0", 9, "1.0"},
        {"0.1", "+", "0.2", 9, "0.3"},
        {"12.345", "-", "12.3", 9, "0.045"},
        {"-5", "+", "3", 9, "-2"},
        {" - 12 ", "+", " 2 ", 9, "-10"},
        {"1e3", "+", "1e-3", 9, "1000.001"},
        {"1", "-", "0.000000006", 9, "0.999999994"},
        // a zero operand yields the other operand, rounded
        {"0.00", "+", "1.5", 9, "1.5"},
        {"1", "+", "0.00", 9, "1"},
        {"1.23456", "+", "0", 5, "1.2346"},
        // rounding half up on the magnitude, carry into a new digit
        {"123456789", "+", "0.5", 9, "123456790"},
        {"123456789", "+", "0.4", 9, "123456789"},
        {"-123456789", "-", "0.5", 9, "-123456790"},
        {"999999999", "+", "1", 9, "1.00000000E+9"},
        {"99999", "+", "1", 5, "1.0000E+5"},
        // at most DIGITS+1 places take part: the smaller operand loses digits
        {"1", "+", "1e-20", 9, "1.00000000"},
        {"1e20", "+", "1", 9, "1.00000000E+20"},
        {"1", "-", "0.0000000006", 9, "1.00000000"},
        {"1234567", "-", "1234566", 5, "0"},
        {"1.234567", "+", "1.234567", 5, "2.4691"},
        // twenty digits
        {"12345678901234567890", "+", "1", 20, "12345678901234567891"},
        {"99999999999999999999", "+", "1", 20, "1.0000000000000000000E+20"},
        {"0.1", "+", "0.00000000000000000001", 20, "0.10000000000000000001"},
    });
}

TEST(Addition, PrefixOperators)
{
    // A prefix operator acts like adding to or subtracting from zero, so it also rounds: 12345678
    // at DIGITS 5 becomes -1.2346E+7. Blanks and leading zeros vanish and zero carries no sign. A
    // bad operand has its own code here, BadPrefixOperand, instead of the BadOperand1 used for
    // two-operand calls.
    struct {
        bool minus;
        const char *a;
        int digits;
        const char *want;
        NumError err;
    } cases[] = {
        {true, "1.50", 9, "-1.50", NumError::None},
        {false, " 007 ", 9, "7", NumError::None},
        {true, "-0", 9, "0", NumError::None},
        {true, "-0.00", 9, "0", NumError::None},
        {true, "-12", 9, "12", NumError::None},
        {false, "1234567890", 9, "1.23456789E+9", NumError::None},
        {true, "12345678", 5, "-1.2346E+7", NumError::None},
        {true, "x", 9, kError, NumError::BadPrefixOperand},
        {false, "", 9, kError, NumError::BadPrefixOperand},
    };
    for (const auto &c : cases) {
        std::string out;
        NumError e = c.minus ? prefixMinus(c.a, digits(c.digits), out) : prefixPlus(c.a, digits(c.digits), out);
        EXPECT_EQ(shown(e, out), wanted(c.want, c.err)) << (c.minus ? "-" : "+") << "'" << c.a << "'";
    }
}

TEST(Multiplication, ExactProductRounded)
{
    // The full product is formed before rounding, and its trailing zeros stay: 12345 * 12345 is
    // 152399025, which at DIGITS 5 rounds to 1.5240E+8 with the final zero kept. A zero factor
    // gives "0" without sign or decimals. 1e5 * 1e5 prints as 1E+10 because its coefficient is the
    // single digit 1, so no zeros are added to fill DIGITS.
    checkOps({
        {"2.0", "*", "3", 9, "6.0"},
        {"0.1", "*", "0.1", 9, "0.01"},
        {"-2", "*", "0.5", 9, "-1.0"},
        {"-0.5", "*", "-0.5", 9, "0.25"},
        {"1.5", "*", "0", 9, "0"},
        {"-1", "*", "0", 9, "0"},
        {"12", "*", "-3", 9, "-36"},
        {"111111111", "*", "9", 9, "999999999"},
        {"0.333333333", "*", "3", 9, "0.999999999"},
        {"123456789", "*", "10", 9, "1.23456789E+9"},
        {"99999", "*", "99999", 9, "9.99980000E+9"},
        {"123456789", "*", "123456789", 9, "1.52415788E+16"},
        {"123456789", "*", "123456789", 20, "15241578750190521"},
        {"1e5", "*", "1e5", 9, "1E+10"},
        {"0.00001", "*", "0.00001", 9, "0.0000000001"},
        {"1e-10", "*", "1e-10", 9, "1E-20"},
        {"1.2345", "*", "2", 5, "2.4690"},
        {"12345", "*", "12345", 5, "1.5240E+8"},
        {"1.1", "*", "1.1", 2, "1.2"},
    });
}

TEST(Division, RoundsAndDropsTrailingZeros)
{
    // Unlike the other basic operators, division strips zeros from the end of the quotient, so 6.0
    // / 2 is 3 and 1.20 / 1 is 1.2. Zeros that hold the place of whole digits remain, as in 100 /
    // 1. The last digit is rounded: 1 / 7 runs 0.142857142857 and ends in 143 at nine digits. 1 /
    // 1e18 needs eighteen decimals, twice DIGITS, and stays plain; one more place switches to
    // 1E-19.
    checkOps({
        {"10", "/", "4", 9, "2.5"},
        {"1", "/", "3", 9, "0.333333333"},
        {"2", "/", "3", 9, "0.666666667"},
        {"-1", "/", "3", 9, "-0.333333333"},
        {"1", "/", "-8", 9, "-0.125"},
        {"22", "/", "7", 9, "3.14285714"},
        {"1", "/", "7", 9, "0.142857143"},
        {"1", "/", "0.0003", 9, "3333.33333"},
        {"12", "/", "4", 9, "3"},
        {"6.0", "/", "2", 9, "3"},
        {"1.20", "/", "1", 9, "1.2"},
        {"100", "/", "1", 9, "100"},
        {"0", "/", "5", 9, "0"},
        {"999999999", "/", "1000000000", 9, "0.999999999"},
        {"1e10", "/", "1", 9, "1E+10"},
        {"123456789", "/", "0.1", 9, "1.23456789E+9"},
        {"1", "/", "1e18", 9, "0.000000000000000001"},
        {"1", "/", "1e19", 9, "1E-19"},
        {"1", "/", "1e999999999", 9, "1E-999999999"},
        {"1", "/", "3", 5, "0.33333"},
        {"2", "/", "3", 5, "0.66667"},
        {"1", "/", "3", 20, "0.33333333333333333333"},
        {"2", "/", "3", 20, "0.66666666666666666667"},
    });
}

TEST(IntegerDivision, QuotientTruncatesRemainderTakesDividendSign)
{
    // The remainder is what is left after removing the truncated quotient: -10 % 3 is -3, and -10
    // - (-3 * 3) leaves -1. It keeps decimals, so 3.6 // 1.3 is 3.6 - 2.6 = 1.0, and it is rounded
    // to DIGITS, which turns 1234567 // 10000000 at 5 into 1.2346E+6. The quotient has to fit in
    // DIGITS for both operators. 1e10 // 1 would leave 0 but fails because its quotient has eleven
    // digits, and it reports RemainderTooBig rather than IntDivTooBig.
    checkOps({
        {"10", "%", "3", 9, "3"},
        {"-10", "%", "3", 9, "-3"},
        {"10", "%", "-3", 9, "-3"},
        {"10.5", "%", "3", 9, "3"},
        {"7.5", "%", "0.5", 9, "15"},
        {"1", "%", "3", 9, "0"},
        {"999999999", "%", "1", 9, "999999999"},
        {"99999999", "%", "0.1", 9, "999999990"},
        {"12345678901234567890", "%", "7", 20, "1763668414462081127"},
        {"10", "//", "3", 9, "1"},
        {"-10", "//", "3", 9, "-1"},
        {"10", "//", "-3", 9, "1"},
        {"10.5", "//", "3", 9, "1.5"},
        {"-7.5", "//", "2", 9, "-1.5"},
        {"3.6", "//", "1.3", 9, "1.0"},
        {"2.1", "//", "3", 9, "2.1"},
        {"10", "//", "0.3", 9, "0.1"},
        {"6", "//", "3.0", 9, "0"},
        {"1e9", "//", "3", 9, "1"},
        {"12345.6", "//", "1", 5, "0.6"},
        {"1234567", "//", "10000000", 5, "1.2346E+6"},
        {"12345678901234567890", "//", "7", 20, "1"},
        // quotient wider than DIGITS
        {"999999999", "%", "0.1", 9, kError, NumError::IntDivTooBig},
        {"1e10", "%", "1", 9, kError, NumError::IntDivTooBig},
        {"1e9", "%", "0.9", 9, kError, NumError::IntDivTooBig},
        {"123456", "%", "1", 5, kError, NumError::IntDivTooBig},
        {"1e10", "//", "1", 9, kError, NumError::RemainderTooBig},
        {"-123456", "//", "1", 5, kError, NumError::RemainderTooBig},
        {"5", "%", "0", 9, kError, NumError::DivideByZero},
        {"5", "//", "0.0", 9, kError, NumError::DivideByZero},
    });
}

TEST(Power, BinaryPoweringWithGuardDigits)
{
    // Trailing zeros are dropped after rounding, as in division: 3**20 is 3486784401, which rounds
    // to 3.48678440E+9 and prints as 3.4867844E+9. A negative exponent gives the reciprocal, so
    // zero to the power -1 is a division by zero, while 0**0 is 1. The right operand must be whole
    // within DIGITS: 2.0 qualifies, but 1e10 needs eleven digits and is refused at 9. Results past
    // an exponent of 999999999 either way end in Overflow or Underflow.
    checkOps({
        {"2", "**", "10", 9, "1024"},
        {"2", "**", "0", 9, "1"},
        {"0", "**", "0", 9, "1"},
        {"0", "**", "5", 9, "0"},
        {"0.0", "**", "2", 9, "0"},
        {"-2", "**", "3", 9, "-8"},
        {"-2", "**", "2.0", 9, "4"},
        {"1.5", "**", "2", 9, "2.25"},
        {"1.1", "**", "2", 9, "1.21"},
        {"2.50", "**", "1", 9, "2.5"},
        {"1.0", "**", "5", 9, "1"},
        {"3", "**", "-1", 9, "0.333333333"},
        {"2", "**", "-2", 9, "0.25"},
        {"0.5", "**", "-2", 9, "4"},
        {"10", "**", "-3", 9, "0.001"},
        {"10", "**", "9", 9, "1E+9"},
        {"3", "**", "20", 9, "3.4867844E+9"},
        {"2", "**", "64", 9, "1.84467441E+19"},
        {"2", "**", "64", 20, "18446744073709551616"},
        {"2", "**", "20", 5, "1.0486E+6"},
        {"3", "**", "3", 1, "3E+1"},
        {"10", "**", "999999999", 9, "1E+999999999"},
        {"10", "**", "-999999999", 9, "1E-999999999"},
        {"100", "**", "999999999", 9, kError, NumError::Overflow},
        {"0.01", "**", "999999999", 9, kError, NumError::Underflow},
        {"100", "**", "-999999999", 9, kError, NumError::Underflow},
        {"0", "**", "-1", 9, kError, NumError::DivideByZero},
        {"2", "**", "0.5", 9, kError, NumError::PowerNotWhole},
        {"2", "**", "1e10", 9, kError, NumError::PowerNotWhole},
        {"2", "**", "x", 9, kError, NumError::BadOperand2},
        {"x", "**", "2", 9, kError, NumError::BadOperand1},
    });
}

TEST(ArithmeticErrors, OperandsDivisorAndExponentRange)
{
    // The left operand is examined first, so "a" * "b" reports BadOperand1, and x / 0 reports the
    // bad operand rather than the zero divisor. The exponent limit applies to the result in its
    // leading-digit form: 9e999999999 doubled is 1.8E+1000000000 and overflows. An operand beyond
    // the limit fails even when only zero is added to it. DIGITS must be at least 1.
    checkOps({
        {"a", "+", "1", 9, kError, NumError::BadOperand1},
        {"1", "+", "", 9, kError, NumError::BadOperand2},
        {"a", "*", "b", 9, kError, NumError::BadOperand1},
        {"1 2", "-", "1", 9, kError, NumError::BadOperand1},
        {"x", "/", "0", 9, kError, NumError::BadOperand1},
        {"1", "/", "x", 9, kError, NumError::BadOperand2},
        {"1", "/", "0", 9, kError, NumError::DivideByZero},
        {"0", "/", "0", 9, kError, NumError::DivideByZero},
        {"1", "/", "0.0", 9, kError, NumError::DivideByZero},
        {"1e999999999", "+", "0", 9, "1E+999999999"},
        {"1e-999999999", "+", "0", 9, "1E-999999999"},
        {"1e1000000000", "+", "0", 9, kError, NumError::Overflow},
        {"1e999999999", "*", "10", 9, kError, NumError::Overflow},
        {"9e999999999", "+", "9e999999999", 9, kError, NumError::Overflow},
        {"1e999999999", "*", "1e999999999", 9, kError, NumError::Overflow},
        {"1e-999999999", "/", "10", 9, kError, NumError::Underflow},
        {"1e-999999999", "*", "1e-999999999", 9, kError, NumError::Underflow},
        {"1", "+", "1", 0, kError, NumError::BadArgument},
    });
}

TEST(Notation, PlusZeroLayout)
{
    // normalize() lays a number out as adding zero would. Plain notation ends when the whole part
    // needs more than DIGITS digits or the fraction more than twice DIGITS places. 1.23e-17 is 123
    // shifted nineteen places, one over the eighteen allowed at DIGITS 9, hence 1.23E-17, whereas
    // 1e-18 just fits. Rounding comes before this choice: 999999999.5 becomes a ten-digit
    // 1000000000 and so prints as 1.00000000E+9.
    struct {
        const char *text;
        int digits;
        const char *want;
    } cases[] = {
        {" -  12 ", 9, "-12"},
        {"+.5", 9, "0.5"},
        {"5.", 9, "5"},
        {"1E3", 9, "1000"},
        {"-0.00", 9, "0"},
        {"00012.50", 9, "12.50"},
        {"1e-5", 9, "0.00001"},
        {"12E7", 9, "120000000"},
        {"12E-5", 9, "0.00012"},
        {"12E11", 9, "1.2E+12"},
        {"1234567890", 9, "1.23456789E+9"},
        {"1234567895", 9, "1.23456790E+9"},
        {"999999999.5", 9, "1.00000000E+9"},
        {"0.000000001", 9, "0.000000001"},
        // the fraction may take up to twice DIGITS places
        {"1e-18", 9, "0.000000000000000001"},
        {"1e-19", 9, "1E-19"},
        {"1.23e-17", 9, "1.23E-17"},
        {"-1.5e-30", 9, "-1.5E-30"},
        {"999", 3, "999"},
        {"1000", 3, "1.00E+3"},
        {"1e3", 3, "1E+3"},
        {"12", 1, "1E+1"},
        {"15", 1, "2E+1"},
        {"0.96", 1, "1"},
    };
    for (const auto &c : cases) {
        std::string out;
        NumError e = normalize(c.text, digits(c.digits), out);
        // This table has no failing rows, so the text is compared directly without going through
        // wanted(); a null text here would not mean an error.
        EXPECT_EQ(shown(e, out), c.want) << "'" << c.text << "' at DIGITS " << c.digits;
    }
    std::string out;
    // With just one operand, a malformed number is still reported as BadOperand1.
    EXPECT_EQ(normalize("1.2.3", digits(9), out), NumError::BadOperand1);
}

TEST(Notation, EngineeringForm)
{
    // Engineering form keeps the exponent a multiple of three and puts one to three digits before
    // the point: 1e10 is 10E+9 and 1e-20 is 10E-21. The form matters only once exponential
    // notation is chosen, so 12345 stays plain.
    struct {
        const char *text;
        const char *want;
    } cases[] = {
        {"1234567890", "1.23456789E+9"}, {"1e10", "10E+9"},   {"12345678901", "12.3456789E+9"},
        {"123456789012", "123.456789E+9"}, {"-1e11", "-100E+9"}, {"1e-20", "10E-21"},
        {"1.5e-20", "15E-21"},           {"1.23e-19", "123E-21"}, {"12345", "12345"},
    };
    for (const auto &c : cases) {
        std::string out;
        NumError e = normalize(c.text, digits(9, NumForm::Engineering), out);
        EXPECT_EQ(shown(e, out), c.want) << "'" << c.text << "'";
    }
    // The same layout applies to computed results. 1 / 3e19 is 3.33333333E-20, and moving the
    // exponent down to -21 shifts the point one place to give 33.3333333E-21.
    checkOps({{"123456789", "*", "100", 9, "12.3456789E+9"}, {"1", "/", "3e19", 9, "33.3333333E-21"}},
             NumForm::Engineering);
}

TEST(Notation, LongOperandsOutgrowTheInlineBuffer)
{
    // The string is named so that the c_str() pointers in the rows stay valid during the call. The
    // square of 10**40 - 1 is 10**80 - 2 * 10**40 + 1: thirty-nine nines, an 8, thirty-nine zeros
    // and a 1. These eighty digits fit in DIGITS 100, so nothing is rounded and a lost carry
    // anywhere would show.
    const std::string forty9(40, '9');  // 10**40 - 1
    checkOps({
        {forty9.c_str(), "*", forty9.c_str(), 100,
         "99999999999999999999999999999999999999980000000000000000000000000000000000000001"},
        {forty9.c_str(), "+", "1", 100, "10000000000000000000000000000000000000000"},
    });
    // Sixteen rounds of the six-digit period make 96 digits. The last four of the hundred would be
    // 1428, followed by 57, so they round up to 1429.
    std::string sevenths;
    for (int i = 0; i < 16; ++i) sevenths += "142857";
    // The joined string is a temporary that lives until the end of this full expression, which is
    // just long enough for checkOps() to read it.
    checkOps({{"1", "/", "7", 100, ("0." + sevenths + "1429").c_str()}});
}

// ---- comparison and whole numbers ----------------------------------------

TEST(Comparison, SubtractsAtDigitsMinusFuzz)
{
    // Comparison takes the sign of a subtraction done at DIGITS minus FUZZ, including the one
    // extra place used in alignment. At 9 and FUZZ 0, ten places take part, so 1 and 1.000000001
    // differ but 1.0000000001 counts as equal to 1. FUZZ 1 leaves nine places, and 1.000000001
    // becomes equal as well. The same cut affects large integers: 10000000000 and 10000000001 have
    // eleven digits and compare equal at DIGITS 9.
    struct {
        const char *a;
        const char *b;
        int digits;
        int fuzz;
        int want;
    } cases[] = {
        {"1", "2", 9, 0, -1},
        {"2", "1", 9, 0, 1},
        {" 2 ", "2.0", 9, 0, 0},
        {"0.1", "0.10", 9, 0, 0},
        {"-1", "1", 9, 0, -1},
        {"-0", "0", 9, 0, 0},
        {"1E+5", "100000", 9, 0, 0},
        {"1e-20", "0", 9, 0, 1},
        {"1", "1.000000001", 9, 0, -1},
        {"1", "1.0000000001", 9, 0, 0},
        {"1", "1.000000001", 9, 1, 0},
        {"1", "1.00000001", 9, 1, -1},
        {"1", "1.00000001", 9, 2, 0},
        {"1000000000", "1000000001", 9, 0, -1},
        {"10000000000", "10000000001", 9, 0, 0},
        {"123456789012345678", "123456789012345679", 20, 0, -1},
    };
    for (const auto &c : cases) {
        int r = 99;
        // ASSERT stops the test here because the result is meaningless if the call failed; 99 lies
        // outside the expected -1, 0 and 1 and exposes a result that was not stored.
        ASSERT_EQ(compare(c.a, c.b, NumericSettings{c.digits, c.fuzz}, r), NumError::None) << c.a << " vs " << c.b;
        EXPECT_EQ(r, c.want) << c.a << " vs " << c.b << " DIGITS " << c.digits << " FUZZ " << c.fuzz;
    }
    int r;
    EXPECT_EQ(compare("x", "1", digits(9), r), NumError::BadOperand1);
    EXPECT_EQ(compare("1", "", digits(9), r), NumError::BadOperand2);
}

TEST(WholeNumbers, RoundedToDigitsThenChecked)
{
    // Rounding comes first and the test for wholeness second, so 0.9999999999 at 9 becomes 1 and
    // 1.5 at 1 becomes 2. 0.5 at 1 already has a single significant digit, is not rounded and
    // fails. The value must also be writable within DIGITS, so 1e9 fails at 9 because it takes ten
    // digits. With DIGITS 20 the int64_t range becomes the limit: INT64_MAX passes and the next
    // integer does not.
    struct {
        const char *text;
        int digits;
        bool ok;
        int64_t value;
    } cases[] = {
        {"12", 9, true, 12},
        {" 12.0 ", 9, true, 12},
        {"-1.0E+2", 9, true, -100},
        {"1e3", 9, true, 1000},
        {"-0", 9, true, 0},
        {"999999999", 9, true, 999999999},
        {"0.9999999999", 9, true, 1},
        {"1.00000000001", 9, true, 1},
        {"1.5", 1, true, 2},
        {"12.5", 2, true, 13},
        {"123456789012345678", 18, true, INT64_C(123456789012345678)},
        {"9223372036854775807", 20, true, INT64_MAX},
        {"-9223372036854775808", 20, true, INT64_MIN},
        {"1.5", 9, false, 0},
        {"0.5", 9, false, 0},
        {"0.5", 1, false, 0},
        {"1e-5", 9, false, 0},
        {"1e9", 9, false, 0},
        {"1234567890", 9, false, 0},
        {"9223372036854775808", 20, false, 0},
        {"99999999999999999999", 20, false, 0},
        {"abc", 9, false, 0},
        {"", 9, false, 0},
    };
    for (const auto &c : cases) {
        int64_t v = -99;
        EXPECT_EQ(toWholeNumber(c.text, c.digits, v), c.ok) << "'" << c.text << "' at DIGITS " << c.digits;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << "'" << c.text << "'";
        }
    }
}

// ---- built-in helpers -----------------------------------------------------

TEST(Trunc, RoundsToDigitsThenCuts)
{
    // The order of the two steps shows in 0.0009999999999 with three places: rounding to nine
    // digits first gives 0.001, while cutting first would give 0.000. The cut itself does not
    // round, so -1.99 becomes -1.9, and missing places are filled with zeros. Output is plain
    // whatever the size: 12345678901 rounds to 1.23456789E+10 but is written 12345678900. A result
    // cut down to zero loses its minus sign yet keeps its places, as in -0.05 to 0.0.
    struct {
        const char *text;
        int places;
        int digits;
        const char *want;
        NumError err;
    } cases[] = {
        {"12.3", 0, 9, "12", NumError::None},
        {"127.09782", 3, 9, "127.097", NumError::None},
        {"127.1", 3, 9, "127.100", NumError::None},
        {"127", 2, 9, "127.00", NumError::None},
        {" - 12.73 ", 1, 9, "-12.7", NumError::None},
        {"-1.99", 1, 9, "-1.9", NumError::None},
        {"-0.5", 0, 9, "0", NumError::None},
        {"-0.05", 1, 9, "0.0", NumError::None},
        {"0.000001", 3, 9, "0.000", NumError::None},
        {"1e-30", 2, 9, "0.00", NumError::None},
        {"1e10", 0, 9, "10000000000", NumError::None},
        {"12345678901", 0, 9, "12345678900", NumError::None},
        {"1.23456789012", 12, 9, "1.234567890000", NumError::None},
        {"0.0009999999999", 3, 9, "0.001", NumError::None},
        {"x", 0, 9, kError, NumError::BadOperand1},
        {"1", -1, 9, kError, NumError::BadArgument},
    };
    for (const auto &c : cases) {
        std::string out;
        NumError e = trunc(c.text, c.places, c.digits, out);
        EXPECT_EQ(shown(e, out), wanted(c.want, c.err)) << "TRUNC('" << c.text << "', " << c.places << ")";
    }
}

TEST(Format, BeforeAfterAndExponentControls)
{
    // -1 stands for an argument that was not given. It is not a general rule for negatives, since
    // the last row passes -2 and expects BadArgument.
    constexpr int omitted = -1;
    struct {
        const char *text;
        // "before" is the width of the part left of the point and includes the sign: -.76 with 4
        // and 1 gives two blanks, then -0.8. "expp" sets the number of exponent digits, and "expt"
        // the number of whole digits beyond which exponential form starts, so 12345.73 with 2 and
        // 2 becomes 1.234573E+04, but stays plain when expt is 6. If the exponent comes out as
        // zero and expp is given, blanks replace it: 1.5 with expp 2 ends in four blanks, for E,
        // sign and two digits.
        int before, after, expp, expt;
        int digits;
        NumForm form;
        const char *want;
        NumError err;
    } cases[] = {
        {"3", 4, omitted, omitted, omitted, 9, NumForm::Scientific, "   3", NumError::None},
        {"1.73", 4, 0, omitted, omitted, 9, NumForm::Scientific, "   2", NumError::None},
        {"1.73", 4, 3, omitted, omitted, 9, NumForm::Scientific, "   1.730", NumError::None},
        {"-.76", 4, 1, omitted, omitted, 9, NumForm::Scientific, "  -0.8", NumError::None},
        {"3.03", 4, omitted, omitted, omitted, 9, NumForm::Scientific, "   3.03", NumError::None},
        {" - 12.73", omitted, 4, omitted, omitted, 9, NumForm::Scientific, "-12.7300", NumError::None},
        {" - 12.73", omitted, omitted, omitted, omitted, 9, NumForm::Scientific, "-12.73", NumError::None},
        {"0.000", omitted, omitted, omitted, omitted, 9, NumForm::Scientific, "0", NumError::None},
        {"0.000", omitted, 2, omitted, omitted, 9, NumForm::Scientific, "0.00", NumError::None},
        {"1.0", omitted, omitted, omitted, omitted, 9, NumForm::Scientific, "1.0", NumError::None},
        {"1.23456", omitted, omitted, omitted, omitted, 5, NumForm::Scientific, "1.2346", NumError::None},
        {"-0.04", omitted, 1, omitted, omitted, 9, NumForm::Scientific, "0.0", NumError::None},
        {"9.99", omitted, 1, omitted, omitted, 9, NumForm::Scientific, "10.0", NumError::None},
        {"0.000012345", omitted, omitted, omitted, omitted, 9, NumForm::Scientific, "0.000012345", NumError::None},
        {"1234567890", omitted, omitted, omitted, omitted, 9, NumForm::Scientific, "1.23456789E+9",
         NumError::None},
        // expt: the trigger for exponential notation
        {"12345.73", omitted, omitted, 2, 2, 9, NumForm::Scientific, "1.234573E+04", NumError::None},
        {"12345.73", omitted, 3, omitted, 0, 9, NumForm::Scientific, "1.235E+4", NumError::None},
        {"1.234573", omitted, 3, omitted, 0, 9, NumForm::Scientific, "1.235", NumError::None},
        {"12345.73", omitted, omitted, 3, 6, 9, NumForm::Scientific, "12345.73", NumError::None},
        {"12345.678", 3, 2, omitted, 3, 9, NumForm::Scientific, "  1.23E+4", NumError::None},
        {"0.5", omitted, omitted, omitted, 0, 9, NumForm::Scientific, "5E-1", NumError::None},
        {"9.999e5", omitted, 2, omitted, 0, 9, NumForm::Scientific, "1.00E+6", NumError::None},
        {"1.5", omitted, omitted, 2, 0, 9, NumForm::Scientific, "1.5    ", NumError::None},
        {"1e100", omitted, omitted, 3, omitted, 9, NumForm::Scientific, "1E+100", NumError::None},
        {"1e-100", omitted, omitted, 3, omitted, 9, NumForm::Scientific, "1E-100", NumError::None},
        {"1e-20", omitted, omitted, omitted, omitted, 9, NumForm::Scientific, "1E-20", NumError::None},
        // expp 0: always plain
        {"1234567e5", omitted, 3, 0, omitted, 9, NumForm::Scientific, "123456700000.000", NumError::None},
        {"1234567890", omitted, 2, 0, omitted, 9, NumForm::Scientific, "1234567890.00", NumError::None},
        {"1e-20", omitted, omitted, 0, omitted, 9, NumForm::Scientific, "0.00000000000000000001",
         NumError::None},
        // engineering form
        {"12345.73", omitted, omitted, omitted, 2, 9, NumForm::Engineering, "12.34573E+3", NumError::None},
        {"0.000012345", omitted, omitted, omitted, 3, 9, NumForm::Engineering, "12.345E-6", NumError::None},
        {"1e10", omitted, omitted, omitted, omitted, 9, NumForm::Engineering, "10E+9", NumError::None},
        // errors
        {"123", 2, omitted, omitted, omitted, 9, NumForm::Scientific, kError, NumError::BeforeTooSmall},
        {"-12345.678", 1, 2, omitted, 3, 9, NumForm::Scientific, kError, NumError::BeforeTooSmall},
        {"1e100", omitted, omitted, 2, omitted, 9, NumForm::Scientific, kError, NumError::ExponentTooSmall},
        {"x", omitted, omitted, omitted, omitted, 9, NumForm::Scientific, kError, NumError::BadOperand1},
        {"1", -2, omitted, omitted, omitted, 9, NumForm::Scientific, kError, NumError::BadArgument},
    };
    for (const auto &c : cases) {
        std::string out;
        // Rounding to "after" places can carry into a new digit and move the exponent: 9.999e5
        // with two places rounds 9.999 to 10.00 and must be rewritten as 1.00E+6. The width check
        // applies to the final layout, so -12345.678 with before 1 fails even in exponential form,
        // where the sign and one digit need two columns.
        NumError e = format(c.text, c.before, c.after, c.expp, c.expt, digits(c.digits, c.form), out);
        EXPECT_EQ(shown(e, out), wanted(c.want, c.err)) << "FORMAT('" << c.text << "', " << c.before << ", "
                                                        << c.after << ", " << c.expp << ", " << c.expt << ")";
    }
}

TEST(BuiltinHelpers, AbsSignMaxMin)
{
    std::string out;
    // abs() drops the sign but otherwise treats its operand like a prefix plus: it keeps trailing
    // zeros and rounds to DIGITS.
    EXPECT_EQ(abs("-1.50", digits(9), out), NumError::None);
    EXPECT_EQ(out, "1.50");
    EXPECT_EQ(abs("-0", digits(9), out), NumError::None);
    EXPECT_EQ(out, "0");
    EXPECT_EQ(abs("-1234567890", digits(9), out), NumError::None);
    EXPECT_EQ(out, "1.23456789E+9");
    EXPECT_EQ(abs("x", digits(9), out), NumError::BadOperand1);

    struct {
        const char *text;
        int want;
    } signs[] = {{"-0.0", 0}, {" -3 ", -1}, {"4e-9", 1}, {"+0", 0}};
    for (const auto &c : signs) {
        int r = 99;
        // sign() takes no settings, so its answer does not depend on a caller's precision; any
        // spelling of zero gives 0, with or without a minus.
        ASSERT_EQ(sign(c.text, r), NumError::None) << c.text;
        EXPECT_EQ(r, c.want) << c.text;
    }
    int r;
    EXPECT_EQ(sign("x", r), NumError::BadOperand1);

    size_t bad = 99;
    // 3.0 and 3 are numerically equal but differ as text, which makes it visible which of the two
    // was returned.
    const std::string_view list[] = {"1", "3.0", "-2", "3"};
    EXPECT_EQ(maxOf(list, 4, digits(9), out, bad), NumError::None);
    EXPECT_EQ(out, "3.0");  // the first of equal values wins
    EXPECT_EQ(minOf(list, 4, digits(9), out, bad), NumError::None);
    EXPECT_EQ(out, "-2");
    // The winner is rounded to DIGITS on its way out, so the ten-digit operand comes back in
    // exponential form and not as it was passed.
    const std::string_view big[] = {"1", "1234567890"};
    EXPECT_EQ(maxOf(big, 2, digits(9), out, bad), NumError::None);
    EXPECT_EQ(out, "1.23456789E+9");
    const std::string_view withBad[] = {"1", "2", "x"};
    EXPECT_EQ(maxOf(withBad, 3, digits(9), out, bad), NumError::BadOperand1);
    // The index of the operand that is not a number counts from zero, so the third entry is
    // reported as 2.
    EXPECT_EQ(bad, 2u);
    // An empty list has no largest or smallest value and is an argument error.
    EXPECT_EQ(minOf(list, 0, digits(9), out, bad), NumError::BadArgument);
}

// ---- integer fast path ----------------------------------------------------

// The int64 route must give exactly what the decimal algorithm gives.  A
// leading blank keeps an operand off the fast path without changing it.
TEST(FastPath, AgreesWithDecimalAlgorithm)
{
    // Every value is paired with every other and with itself, so the list holds values around the
    // points where a route may change. 99999 and 100000 straddle five digits, 999999999 and
    // 1000000000 straddle nine. 3037000499 squared still fits an int64_t and 3037000500 squared
    // does not. The eighteen-digit values overflow when multiplied together.
    const int64_t values[] = {0,
                              1,
                              -1,
                              2,
                              7,
                              -7,
                              10,
                              99999,
                              100000,
                              123456,
                              1234566,
                              1234567,
                              500000000,
                              -499999999,
                              536870912,
                              999999999,
                              1000000000,
                              -1000000000,
                              1073741823,
                              1073741824,
                              -1073741824,
                              -1073741825,
                              4294967296,
                              3037000499,
                              -3037000500,
                              INT64_C(999999999999999999),
                              INT64_C(-999999999999999999)};
    // This array and the function table below are parallel: index k must mean the same operation
    // in both, and the inner loop runs to a fixed 7. A new operation has to be added at the same
    // position in each, and the loop bound raised.
    const ArithOp ops[] = {ArithOp::Add, ArithOp::Sub, ArithOp::Mul, ArithOp::Div,
                           ArithOp::IntDiv, ArithOp::Rem, ArithOp::Power};
    bool (*const fast[])(int64_t, int64_t, int, int64_t &) = {fastAdd, fastSub, fastMul, fastDiv,
                                                              fastIntDiv, fastRem, fastPower};
    int fastHits = 0;
    for (int d : {1, 2, 5, 9, 10, 18, 20}) {
        for (int64_t a : values) {
            for (int64_t b : values) {
                const std::string sa = fromInt64(a), sb = fromInt64(b), slow = " " + sa;
                for (size_t k = 0; k < 7; ++k) {
                    std::string viaFast, viaSlow;
                    // Both calls receive the same numbers, and only the blank in front of the left
                    // operand differs. Errors are compared as well as texts, because shown() turns
                    // a failure into its name.
                    NumError ef = arith(ops[k], sa, sb, digits(d), viaFast);
                    NumError es = arith(ops[k], slow, sb, digits(d), viaSlow);
                    ASSERT_EQ(shown(ef, viaFast), shown(es, viaSlow))
                        << sa << " op#" << k << " " << sb << " at DIGITS " << d;
                    int64_t r;
                    // False means that the integer route declined, which is always allowed. True
                    // is a promise: the decimal route must succeed as well, and its text must be
                    // exactly the plain integer. A fast function therefore has to decline results
                    // that would print with an exponent or a fraction, even if the number itself
                    // fits.
                    if (fast[k](a, b, d, r)) {
                        ++fastHits;
                        ASSERT_EQ(es, NumError::None) << sa << " op#" << k << " " << sb << " DIGITS " << d;
                        ASSERT_EQ(fromInt64(r), viaSlow) << sa << " op#" << k << " " << sb << " DIGITS " << d;
                    }
                }
                for (int fuzz : {0, 1}) {
                    // FUZZ has to stay below DIGITS, otherwise no digits would be left to compare
                    // with. At DIGITS 1 only FUZZ 0 is tried.
                    if (fuzz >= d) continue;
                    // 9 is no possible comparison result, so an output left unset by one of the
                    // calls shows up as a mismatch.
                    int cf = 9, cs = 9, cx = 9;
                    NumericSettings ns{d, fuzz};
                    ASSERT_EQ(compare(sa, sb, ns, cf), NumError::None);
                    ASSERT_EQ(compare(slow, sb, ns, cs), NumError::None);
                    ASSERT_EQ(cf, cs) << sa << " vs " << sb << " DIGITS " << d << " FUZZ " << fuzz;
                    if (fastCompare(a, b, d, fuzz, cx)) {
                        EXPECT_EQ(cx, cs) << sa << " vs " << sb;
                    }
                }
            }
        }
    }
    EXPECT_GT(fastHits, 1000);  // the int64 route really was taken
}

TEST(FastPath, DeclinesWhatOnlyTheDecimalRouteGetsRight)
{
    int64_t r;
    EXPECT_FALSE(fastSub(1234567, 1234566, 5, r));  // operands lose a digit in the alignment
    EXPECT_FALSE(fastAdd(99999, 1, 5, r));          // needs exponential notation
    // One third has no integer value. The zero divisor, the eleven-digit quotient and the negative
    // power that follow must also be declined, since they lead to errors or a fraction that an
    // int64_t cannot express.
    EXPECT_FALSE(fastDiv(1, 3, 9, r));
    EXPECT_FALSE(fastIntDiv(5, 0, 9, r));
    EXPECT_FALSE(fastRem(INT64_C(10000000000), 1, 9, r));
    EXPECT_FALSE(fastPower(2, -1, 9, r));
    // The product 9999999999999999990 has nineteen digits and would fit DIGITS 20, but it is
    // larger than INT64_MAX.
    EXPECT_FALSE(fastMul(INT64_C(999999999999999999), 10, 20, r));
    EXPECT_FALSE(fastAdd(INT64_C(1000000000000000000), 0, 20, r));  // outside the accepted range

    // These calls must be accepted, so that declining everything would not pass. The product has
    // exactly nine digits, -7 // 2 leaves -1 with the sign of the dividend, and an odd power keeps
    // the minus.
    ASSERT_TRUE(fastMul(-123456789, 8, 9, r));
    EXPECT_EQ(r, -987654312);
    ASSERT_TRUE(fastRem(-7, 2, 9, r));
    EXPECT_EQ(r, -1);
    ASSERT_TRUE(fastPower(-3, 5, 9, r));
    EXPECT_EQ(r, -243);
}

}  // namespace

// ---- small decimal path ---------------------------------------------------

// Numbers of up to 18 digits computed in machine words must give exactly the
// text of the digit-vector algorithm, and the Small that comes with a result
// must be the one its text reads back as.
TEST(SmallPath, AgreesWithDigitAlgorithmAndReadsBack)
{
    const char *values[] = {"1", "-1", "7", "0.5", "1.50", "-2.25", "12300", "0.000123", "-0.0001",
                            "999999999", "1000000000", "123456789012", "5.00000500E+11",
                            "4.99999500E+11", "999999", "9.99999999E+999999999", "1E-999999999",
                            "-9.99999999E-999999998", "1E+11", "12.3E+6", "0.000000000000000001",
                            "999999999999999999", "-123456789.987654321", " 42 ", "1e3", "3.14159",
                            "9.99999999", "-99.5", "0.99999999995", "5E-7", "0", "0.00",
                            // exponents at the edge of what a Small holds, and beyond it
                            "1E+1073741760", "-3E-1073741760", "1E+1073741823", "9E-1073741824",
                            "2E+2147483000", "-1E-2147483000",
                            // a running sum and what it adds: rounding, carries into a
                            // new digit, signs and exponents that change
                            "1.23456789E+11", "4.99999995E+11", "-9.99999999E+10", "987654",
                            "-987654321", "99999995", "5.5E+3", "123456789", "-0.000123456789"};
    const ArithOp ops[] = {ArithOp::Add, ArithOp::Sub, ArithOp::Mul};
    int taken = 0;
    // Both forms are run because the machine-word route writes its own text and has to place the
    // point as the digit algorithm does in each of them.
    for (NumForm form : {NumForm::Scientific, NumForm::Engineering}) {
        for (int d : {1, 2, 3, 5, 9, 12, 17, 18, 20}) {
            NumericSettings ns{d, 0, form};
            for (const char *a : values) {
                for (const char *b : values) {
                    for (ArithOp op : ops) {
                        std::string viaArith, viaDigits;
                        NumError ea = arith(op, a, b, ns, viaArith);
                        // arithDigits() is the reference. This first comparison holds for every
                        // pair, including those the small route declines, so it also covers the
                        // hand-over between the routes inside arith().
                        NumError ed = arithDigits(op, a, b, ns, viaDigits);
                        ASSERT_EQ(shown(ea, viaArith), shown(ed, viaDigits))
                            << "'" << a << "' op#" << int(op) << " '" << b << "' DIGITS " << d;
                        Small sa, sb, r;
                        std::string viaSmall;
                        // Any of the three steps may decline, and the pair is then skipped without
                        // a failure. The order matters: smallArith() runs only after both operands
                        // have been parsed, since a failed parse gives it nothing valid to work
                        // on.
                        if (!parseSmall(a, sa) || !parseSmall(b, sb) || !smallArith(op, sa, sb, ns, viaSmall, &r))
                            continue;
                        ++taken;
                        ASSERT_EQ(ed, NumError::None) << a << " op#" << int(op) << " " << b << " DIGITS " << d;
                        ASSERT_EQ(viaSmall, viaDigits) << a << " op#" << int(op) << " " << b << " DIGITS " << d;
                        Small back;
                        // A zero result is marked by a length of 0. The comparison of the other
                        // fields is skipped for it, so nothing here fixes what they contain.
                        if (viaSmall == "0") {
                            EXPECT_EQ(r.len, 0);
                            continue;
                        }
                        // The returned Small has to match what parsing the printed text would
                        // give, field by field. That is what allows a caller to go on computing
                        // with it instead of reading the text again; if it still held digits that
                        // rounding removed from the text, later results would drift from the digit
                        // algorithm.
                        ASSERT_TRUE(parseSmall(viaSmall, back)) << viaSmall;
                        EXPECT_EQ(back.coef, r.coef) << viaSmall;
                        EXPECT_EQ(back.exp, r.exp) << viaSmall;
                        EXPECT_EQ(back.len, r.len) << viaSmall;
                        EXPECT_EQ(back.neg, r.neg) << viaSmall;
                    }
                }
            }
        }
    }
    EXPECT_GT(taken, 10000);   // the machine-word route really was taken
}

TEST(SmallPath, DeclinesOverflowAndWidePrecision)
{
    Small a, b, r;
    std::string out;
    ASSERT_TRUE(parseSmall("9.99999999E+999999999", a));
    ASSERT_TRUE(parseSmall("10", b));
    // The route answers false instead of reporting Overflow itself. A caller must take false as
    // "use the digit algorithm", not as an arithmetic error.
    EXPECT_FALSE(smallArith(ArithOp::Mul, a, b, NumericSettings{9, 0}, out, &r));   // the exponent overflows
    // Eighteen digits is the widest precision handled, so 10 + 10 is declined at 19 even though
    // the sum is tiny. Division is not handled at any size.
    EXPECT_FALSE(smallArith(ArithOp::Add, b, b, NumericSettings{19, 0}, out, &r));
    EXPECT_FALSE(smallArith(ArithOp::Div, b, b, NumericSettings{9, 0}, out, &r));
    SmallText text;
    EXPECT_FALSE(narrowSum(b, b, false, NumericSettings{10, 0}, text, &r));   // wider than one word
    EXPECT_FALSE(narrowSum(a, a, false, NumericSettings{9, 0}, text, &r));    // the exponent overflows
    ASSERT_TRUE(parseSmall("1234567890", a));
    // narrowSum() has tighter limits than smallArith(). It refuses a ten-digit operand at DIGITS
    // 9, while the next call accepts the same pair: 1234567890 - 10 is 1234567880, which rounds to
    // nine digits as 1.23456788E+9.
    EXPECT_FALSE(narrowSum(a, b, true, NumericSettings{9, 0}, text, &r));     // a ten-digit coefficient
    EXPECT_TRUE(smallArith(ArithOp::Sub, a, b, NumericSettings{9, 0}, out, &r));
    EXPECT_EQ(out, "1.23456788E+9");
    ASSERT_TRUE(parseSmall("999999999999999999", a));
    EXPECT_FALSE(smallArith(ArithOp::Mul, a, a, NumericSettings{18, 0}, out, &r));  // the product outgrows 64 bits
    // Nineteen digits are one more than a Small takes, whatever the value, and a zero written with
    // decimals is refused too.
    EXPECT_FALSE(parseSmall("1234567890123456789", a));
    EXPECT_FALSE(parseSmall("0.000", a));
}
