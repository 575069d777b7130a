// Decimal arithmetic on Rexx strings.
//
// Every value is a string; NUMERIC DIGITS, FUZZ and FORM travel in a
// NumericSettings.  Results are laid out the way the interpreter shows them:
// rounded half up to DIGITS significant digits, plain notation unless the
// integer part would need more than DIGITS places or the fraction more than
// twice DIGITS places, and then exponential notation ("1.23456789E+9").
// A zero result is always "0".
//
// No function throws.  Failures come back as a NumError; the interpreter
// turns them into Rexx error numbers and texts.  On failure `out` is left
// in an unspecified state.
//
// Integer fast path: operands that are plain integers (optional sign, at most
// 18 digits, nothing else) are computed in int64 and only fall back to the
// decimal algorithm when the result would not fit DIGITS digits.  The
// fast* functions expose the same path for callers that keep an integer
// beside a string and want to skip parsing altogether.
#ifndef REXXHOST_NUMBER_H
#define REXXHOST_NUMBER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rexxhost {
namespace num {

enum class NumForm { Scientific, Engineering };

// NUMERIC DIGITS (>= 1), FUZZ (0 <= fuzz < digits) and FORM.
struct NumericSettings {
    int digits = 9;
    int fuzz = 0;
    NumForm form = NumForm::Scientific;
};

enum class NumError {
    None,
    BadOperand1,       // left operand is not a number
    BadOperand2,       // right operand is not a number
    BadPrefixOperand,  // operand of prefix + or - is not a number
    DivideByZero,      // divisor of / % // is zero, or 0 ** negative
    PowerNotWhole,     // right operand of ** is not a whole number
    Overflow,          // exponent of the result above 999999999
    Underflow,         // exponent of the result below -999999999
    IntDivTooBig,      // a % b: quotient needs more than DIGITS digits
    RemainderTooBig,   // a // b: quotient needs more than DIGITS digits
    BadArgument,       // digits < 1, negative count, empty list ...
    BeforeTooSmall,    // FORMAT: integer part wider than `before`
    ExponentTooSmall,  // FORMAT: exponent wider than `expp`
};

// Short name of the code ("DivideByZero"), for messages and test output.
const char *numErrorName(NumError e);

enum class ArithOp { Add, Sub, Mul, Div, IntDiv, Rem, Power };

// Largest exponent magnitude a result may have (in scientific form).
constexpr int64_t kMaxExponent = 999999999;

// ---- syntax ---------------------------------------------------------------

// True when `text` is a Rexx number: blanks, optional sign, blanks, digits
// with at most one '.', optional exponent E[+-]digits, blanks.  A blank is a
// space.  At least one digit must stand before the exponent.
bool isNumber(std::string_view text);

// Parses a plain integer: optional '+' or '-', then 1 to 18 digits, nothing
// else (no blanks).  Returns false for anything else; `out` is then untouched.
bool parsePlainInt(std::string_view text, int64_t &out);

// Decimal text of v ("-42", "0"); the first form replaces the contents of
// `out`, reusing its buffer.
void fromInt64(int64_t v, std::string &out);
std::string fromInt64(int64_t v);

// ---- arithmetic -----------------------------------------------------------

// out = a OP b under `ns`.  Operand 1 is checked before operand 2.
//  + -  align both operands, keeping at most DIGITS+1 digits counted from
//       the most significant one (the smaller operand may lose digits on the
//       right), then round; a zero operand yields the other one rounded.
//       Trailing zeros survive: 1.50 + 1 = 2.50.
//  *    exact product rounded; trailing zeros survive: 2.0 * 3 = 6.0.
//  /    quotient rounded, trailing zeros removed: 10 / 4 = 2.5.
//  %    integer part of the quotient, truncated towards zero; IntDivTooBig
//       when it needs more than DIGITS digits.
//  //   a - (a % b) * b, sign of a, with as many decimals as the operand
//       that has more (3.6 // 1.3 = 1.0, 2 // 3.00 = 2.00), then rounded;
//       RemainderTooBig when a % b would fail.
//  **   b must be a whole number (PowerNotWhole otherwise, see
//       toWholeNumber); computed by binary powering at DIGITS + len(|b|) + 1
//       digits, inverted for negative b, then rounded and stripped of
//       trailing zeros.  0 ** 0 = 1; 0 ** negative is DivideByZero.
NumError arith(ArithOp op, std::string_view a, std::string_view b,
               const NumericSettings &ns, std::string &out);

NumError add(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out);
NumError subtract(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out);
NumError multiply(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out);
NumError divide(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out);
NumError intDivide(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out);
NumError remainder(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out);
NumError power(std::string_view a, std::string_view b, const NumericSettings &ns, std::string &out);

// Prefix operators: +a is 0 + a, -a is 0 - a (so "-0" gives "0").
// A bad operand gives BadPrefixOperand.
NumError prefixPlus(std::string_view a, const NumericSettings &ns, std::string &out);
NumError prefixMinus(std::string_view a, const NumericSettings &ns, std::string &out);

// Numeric comparison: the sign of a - b computed at DIGITS - FUZZ digits
// (so with DIGITS 9, 1 and 1.0000000001 compare equal).  result is -1, 0
// or 1.  Errors: BadOperand1/BadOperand2 only.
NumError compare(std::string_view a, std::string_view b, const NumericSettings &ns, int &result);

// The value of `text + 0`: rounded to DIGITS, laid out under ns.form.
NumError normalize(std::string_view text, const NumericSettings &ns, std::string &out);

// True when `text`, rounded to `digits`, is a whole number that fits in
// `digits` digits without exponential notation and in int64; out gets it.
// "12.0" and "1E3" are whole; "1.5" is not; with digits 9, "1E9" is not.
bool toWholeNumber(std::string_view text, int digits, int64_t &out);

// ---- integer fast path ----------------------------------------------------
// Each returns true and sets `out` when both operands lie within
// +-999999999999999999 and the exact result is what the string operation
// would give, which requires it to fit `digits` digits.  False means "use
// the string operation" (which also reports division by zero and the other
// errors); `out` is then unspecified.
bool fastAdd(int64_t a, int64_t b, int digits, int64_t &out);
bool fastSub(int64_t a, int64_t b, int digits, int64_t &out);
bool fastMul(int64_t a, int64_t b, int digits, int64_t &out);
bool fastDiv(int64_t a, int64_t b, int digits, int64_t &out);     // exact quotients only
bool fastIntDiv(int64_t a, int64_t b, int digits, int64_t &out);
bool fastRem(int64_t a, int64_t b, int digits, int64_t &out);
bool fastPower(int64_t a, int64_t b, int digits, int64_t &out);   // b >= 0 only
bool fastCompare(int64_t a, int64_t b, int digits, int fuzz, int &result);

// v within +-2**30, with w set to it: such a number passes every range check
// of the fast path at nine digits or more, and two of them add in one 32-bit
// word without overflow, where 64-bit arithmetic costs two or three
// instructions per operation in 32-bit code.
inline bool inWordRange(int64_t v, int32_t &w)
{
    w = static_cast<int32_t>(v);
    return w == v && w >= -(1 << 30) && w < (1 << 30);
}

// ---- small decimal path ---------------------------------------------------
// A non-zero number whose coefficient has at most 18 digits, as its text
// reads (trailing zeros kept: "1.50" is 150 with exp -2). Callers may keep
// one beside a string so that arithmetic on it skips parsing.
// Its exponent lies within +-kSmallExpMax, so that sums of two exponents and
// a few digit counts stay inside one 32-bit word.
// Its fields have no initializers, so that the hot paths that fill one in
// clear nothing first; Small() is zero.
struct Small {
    uint64_t coef;
    int32_t exp;
    int32_t len;   // digits of coef
    bool neg;
};
constexpr int32_t kSmallExpMax = (1 << 30) - 64;

// The Small of a number's text; false for zero, for a coefficient of more
// than 18 digits, for an exponent beyond kSmallExpMax and for text that is
// no number.
bool parseSmall(std::string_view text, Small &out);
// The Small of a plain integer's text; false for zero.
bool smallFromInt(int64_t v, Small &out);

// Room for the text of any smallArith result: at most a sign, "0." and
// 2 * 18 places, or 18 digits, a point and an exponent.
struct SmallText {
    uint32_t len;
    char buf[64];
};

// a OP b for + - * at DIGITS up to 18, in machine words: true with the text
// (what arith() gives) in `out` and, when the result is not zero, its Small
// in *result (result->len 0 for zero). False means "use arith()".
bool smallArith(ArithOp op, const Small &a, const Small &b, const NumericSettings &ns,
                SmallText &out, Small *result);
bool smallArith(ArithOp op, const Small &a, const Small &b, const NumericSettings &ns,
                std::string &out, Small *result);
// smallArith's a + b (or a - b) when DIGITS is at most 9 and both
// coefficients have at most nine digits, in 32-bit words; false otherwise
// and when the exponent overflows.
bool narrowSum(const Small &a, const Small &b, bool subtract, const NumericSettings &ns,
               SmallText &out, Small *result);

// arith() by the digit-vector algorithm alone, without the machine-word
// shortcuts: the reference those shortcuts must agree with.
NumError arithDigits(ArithOp op, std::string_view a, std::string_view b,
                     const NumericSettings &ns, std::string &out);

// ---- built-in helpers -----------------------------------------------------

// TRUNC(text, places): text rounded to `digits` as by + 0, then cut (not
// rounded) to `places` decimals, padded with zeros; never exponential.
// places < 0 gives BadArgument.  A result of zero carries no sign.
NumError trunc(std::string_view text, int places, int digits, std::string &out);

// FORMAT(text, before, after, expp, expt); -1 stands for an omitted argument.
// The number is rounded as by + 0.  Exponential notation is used when the
// integer part needs more than expt places or the fraction more than twice
// expt (expt defaults to DIGITS; expp 0 forces plain notation); an exponent
// of 0 is dropped, or replaced by expp + 2 blanks when expp was given.
// `after` rounds (or pads) the decimals of the plain number or of the
// mantissa; `before` pads the integer part (sign included) with blanks.
// The exponent follows ns.form, as in arithmetic results.
// Errors: BadOperand1, BeforeTooSmall, ExponentTooSmall, BadArgument
// (an argument below -1), Overflow/Underflow.
NumError format(std::string_view text, int before, int after, int expp, int expt,
                const NumericSettings &ns, std::string &out);

// ABS: |text| rounded as by + 0.
NumError abs(std::string_view text, const NumericSettings &ns, std::string &out);

// SIGN: -1, 0 or 1.
NumError sign(std::string_view text, int &result);

// MAX / MIN over values[0..count): the winner by compare() (the first one
// on a tie), rounded as by + 0.  A value that is not a number gives
// BadOperand1 with its index in badIndex; count 0 gives BadArgument.
NumError maxOf(const std::string_view *values, size_t count, const NumericSettings &ns,
               std::string &out, size_t &badIndex);
NumError minOf(const std::string_view *values, size_t count, const NumericSettings &ns,
               std::string &out, size_t &badIndex);

}  // namespace num
}  // namespace rexxhost

#endif  // REXXHOST_NUMBER_H
