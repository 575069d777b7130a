// arith.cpp - arithmetic on Rexx values: the integer fast path on cached
// integers, the decimal module for everything else, Rexx errors on failure.
#include "arith.h"

#include <cstring>

#include "number.h"

namespace rexx {

namespace num = rexxhost::num;

namespace {

// Built afresh for each call from the activation, so a change of its digits, fuzz or form is seen
// by the next operation that reaches the decimal module.
num::NumericSettings settingsOf(const Activation &a) {
    num::NumericSettings ns;
    ns.digits = a.digits;
    ns.fuzz = a.fuzz;
    ns.form = a.engineering ? num::NumForm::Engineering : num::NumForm::Scientific;
    return ns;
}

// The operand texts often are views into values or temporaries, so they are copied to strings of
// their own before an error is raised. The cases have no break because raiseError does not come
// back; if it did, each case would run on into the next.
[[noreturn]] void raiseNumError(Activation &a, num::NumError e, Op op, std::string_view lv, std::string_view rv) {
    Activity &act = *a.activity;
    const std::string l(lv), r(rv);
    switch (e) {
    case num::NumError::BadOperand1: raiseError(act, 41, 1, {l, opSymbol(op)});
    case num::NumError::BadOperand2: raiseError(act, 41, 2, {r, opSymbol(op)});
    case num::NumError::BadPrefixOperand: raiseError(act, 41, 3, {l, opSymbol(op)});
    case num::NumError::DivideByZero: raiseError(act, 42, 3, {});
    case num::NumError::PowerNotWhole: raiseError(act, 26, 8, {r});
    case num::NumError::Overflow: raiseError(act, 42, 1, {});
    case num::NumError::Underflow: raiseError(act, 42, 2, {});
    case num::NumError::IntDivTooBig: raiseError(act, 26, 11, {std::to_string(a.digits)});
    case num::NumError::RemainderTooBig: raiseError(act, 26, 12, {std::to_string(a.digits)});
    // Any code not listed above is reported like a bad left operand.
    default: raiseError(act, 41, 1, {l, opSymbol(op)});
    }
}

ObjRef resultString(std::string s) {
    RString *r = newString(std::move(s));
    return r;
}

}  // namespace

// Parses the text once and keeps the answer: intState 0 means not yet read, 1 that ival holds the
// number, 2 that the text is no plain integer. Whatever changes the text must therefore set or
// reset the state too.
void readPlainInt(RString *s) {
    int64_t x;
    if (num::parsePlainInt(s->value, x)) { s->intState = 1; s->ival = x; }
    else s->intState = 2;
}

// The small decimal form of a string's number, cached in the string. Inline:
// an operation reads two, and a call costs about as much as the read.
static inline __attribute__((always_inline)) bool smallOf(RObject *v, num::Small &out) {
    if (!isStringLike(v)) return false;
    RString *s = static_cast<RString *>(v);
    if (s->smallState == 1) {   // kept by the last result stored here
        const uint64_t w = static_cast<uint64_t>(s->ival);
        // With intState 1 the magnitude comes from ival, because smallCoef may never have been
        // written. Negating in unsigned arithmetic turns -5 into 5 and also holds for INT64_MIN,
        // where a signed negation would overflow.
        out.coef = s->intState != 1 ? s->smallCoef : s->ival < 0 ? 0 - w : w;
        out.exp = s->smallExp;
        out.len = s->smallLen;
        out.neg = s->smallNeg;
        return true;
    }
    int64_t x;
    if (plainInt(v, &x)) {   // kept, as setInteger keeps it: a stem's elements are summed more than once
        // A refusal here is not recorded in smallState, so the same integer is tried again next
        // time.
        if (!num::smallFromInt(x, out)) return false;
        // smallCoef is deliberately left alone: a string in this state has intState 1, and the
        // branch at the top then takes the coefficient from ival.
        s->smallExp = 0;
        s->smallLen = static_cast<int8_t>(out.len);
        s->smallNeg = out.neg;
        s->smallState = 1;
        return true;
    }
    if (s->smallState == 0) {
        num::Small d;
        if (num::parseSmall(s->value, d)) {
            s->smallCoef = d.coef;
            s->smallExp = d.exp;
            s->smallLen = static_cast<int8_t>(d.len);
            s->smallNeg = d.neg;
            s->smallState = 1;
        } else {
            // State 2 remembers the failure, so a text that is no small decimal is parsed only
            // once.
            s->smallState = 2;
        }
    }
    if (s->smallState != 1) return false;
    out.coef = s->smallCoef;
    out.exp = s->smallExp;
    out.len = s->smallLen;
    out.neg = s->smallNeg;
    return true;
}

bool isNumeric(RObject *v) {
    int64_t x;
    if (plainInt(v, &x)) return true;
    return isStringLike(v) && num::isNumber(static_cast<RString *>(v)->value);
}

// The text of a string as it stands, or the string value of another object
// made in `tmp`.
static std::string_view textOf(Activation &a, RObject *v, std::string &tmp) {
    // The view points into the value itself or into tmp, so tmp must outlive it and the value's
    // text must not change while it is in use.
    if (isStringLike(v)) return static_cast<RString *>(v)->value.view();
    tmp = a.activity->stringValue(v);
    return tmp;
}

// wholeArithmetic, inline where every operation tries it first.
static inline __attribute__((always_inline)) bool wholeOp(Activation &a, Op op, RObject *l, RObject *r,
                                                          int64_t *z) {
    int64_t x, y;
    // False means only that the machine-integer path gave no result; callers go on to the decimal
    // path, which either computes the result or finds the error.
    if (!plainInt(l, &x) || !plainInt(r, &y)) return false;
    switch (op) {
    case Op::Add: return num::fastAdd(x, y, a.digits, *z);
    case Op::Sub: return num::fastSub(x, y, a.digits, *z);
    case Op::Mul: return num::fastMul(x, y, a.digits, *z);
    case Op::Div: return num::fastDiv(x, y, a.digits, *z);
    case Op::IntDiv: return num::fastIntDiv(x, y, a.digits, *z);
    case Op::Rem: return num::fastRem(x, y, a.digits, *z);
    // A negative exponent is left to the decimal module, since 2 ** -1 is 0.5 and no integer.
    case Op::Pow: return y >= 0 && num::fastPower(x, y, a.digits, *z);
    default: return false;
    }
}

bool wholeArithmetic(Activation &a, Op op, RObject *l, RObject *r, int64_t *z) { return wholeOp(a, op, l, r, z); }

ObjRef arithmetic(Activation &a, Op op, RObject *l, RObject *r) {
    ArithResult res;
    arithmeticResult(a, op, l, r, res);
    if (res.whole) return newInteger(res.z);
    RString *s = newString(std::string());
    storeResult(s, res);
    return s;
}

static void arithmeticText(Activation &a, Op op, RObject *l, RObject *r, std::string &out);

void arithmeticResult(Activation &a, Op op, RObject *l, RObject *r, ArithResult &res) {
    // The paths are tried from cheapest to dearest: machine integers, then small decimals for add,
    // subtract and multiply, then full text arithmetic, the only one of the three that raises Rexx
    // errors here.
    res.whole = wholeOp(a, op, l, r, &res.z);
    if (res.whole) return;
    num::Small x, y;
    if ((op == Op::Add || op == Op::Sub || op == Op::Mul) && smallOf(l, x) && smallOf(r, y)) {
        num::ArithOp aop = op == Op::Add ? num::ArithOp::Add : op == Op::Sub ? num::ArithOp::Sub : num::ArithOp::Mul;
        if (num::smallArith(aop, x, y, settingsOf(a), res.smallText, &res.form)) {
            res.small = res.form.len != 0;
            // A form of length 0 stands for zero. It is handed on as the whole number 0, so 1.5 -
            // 1.5 is stored as an integer.
            if (!res.small) { res.whole = true; res.z = 0; }
            return;
        }
    }
    // Cleared because storeResult looks at small before text, and a reused res could still have it
    // set.
    res.small = false;
    arithmeticText(a, op, l, r, res.text);
}

// Puts a text in place of a string's own: one of the same length, as a
// counting loop's sum mostly is, is copied over it without a library call
// (8 to 16 bytes as two words of 8 that may overlap).
static void overwriteText(RString *s, const char *p, size_t n) {
    std::string &t = s->value.edit();
    if (t.size() != n) {
        t.assign(p, n);
    } else if (n >= 8 && n <= 16) {
        // For n = 10, head covers bytes 0 to 7 and tail bytes 2 to 9; bytes 2 to 7 are written
        // twice with the same values.
        char *d = &t[0];
        uint64_t head, tail;
        std::memcpy(&head, p, 8);
        std::memcpy(&tail, p + n - 8, 8);
        std::memcpy(d, &head, 8);
        std::memcpy(d + n - 8, &tail, 8);
    } else {
        std::memcpy(&t[0], p, n);
    }
}

// A small result whose text has no point and no exponent is also a plain
// integer (its length is within DIGITS, at most 18).
static void storeSmall(RString *s, const num::SmallText &text, const num::Small &f) {
    overwriteText(s, text.buf, text.len);
    // Every cache is rewritten along with the text, or plainInt would return the old integer. The
    // state starts as "no plain integer" and becomes 1 below only for exponent 0.
    s->intState = 2;
    s->smallCoef = f.coef;
    s->smallExp = f.exp;
    s->smallLen = static_cast<int8_t>(f.len);
    s->smallNeg = f.neg;
    s->smallState = 1;
    if (f.exp == 0) {
        // A coefficient of at most 18 digits is below 10^18, so the cast to int64_t cannot
        // overflow.
        s->ival = f.neg ? -static_cast<int64_t>(f.coef) : static_cast<int64_t>(f.coef);
        s->intState = 1;
    }
}

void storeResult(RString *s, ArithResult &res) {
    // whole is tested first because arithmeticResult leaves small untouched when the integer path
    // succeeds.
    if (res.whole) { setInteger(s, res.z); return; }
    if (!res.small) {
        // The swap avoids a copy but leaves the old text of s in res, so a text result can be
        // stored only once. The cached number belonged to that old text and is dropped with it.
        s->value.swap(res.text);
        forgetNumber(s);
        return;
    }
    storeSmall(s, res.smallText, res.form);
}

bool sumInPlace(Activation &a, Op op, RObject *l, RObject *r, RString *s) {
    int64_t z;
    // s may be l or r: both operands are read into locals before s is written, and each return of
    // false comes before its text is touched.
    if (wholeOp(a, op, l, r, &z)) {
        setInteger(s, z);
        return true;
    }
    num::Small x, y;
    if ((op != Op::Add && op != Op::Sub) || !smallOf(l, x) || !smallOf(r, y)) return false;
    num::SmallText text;
    num::Small f;
    if (!num::narrowSum(x, y, op == Op::Sub, settingsOf(a), text, &f)) return false;
    if (f.len == 0) setInteger(s, 0);
    else storeSmall(s, text, f);
    return true;
}

static void arithmeticText(Activation &a, Op op, RObject *l, RObject *r, std::string &out) {
    std::string t1, t2;
    std::string_view ls = textOf(a, l, t1);
    std::string_view rs = textOf(a, r, t2);
    num::ArithOp aop;
    switch (op) {
    case Op::Add: aop = num::ArithOp::Add; break;
    case Op::Sub: aop = num::ArithOp::Sub; break;
    case Op::Mul: aop = num::ArithOp::Mul; break;
    case Op::Div: aop = num::ArithOp::Div; break;
    case Op::IntDiv: aop = num::ArithOp::IntDiv; break;
    case Op::Rem: aop = num::ArithOp::Rem; break;
    // Pow arrives here, as would any operator without a case of its own.
    default: aop = num::ArithOp::Power; break;
    }
    num::NumError e = num::arith(aop, ls, rs, settingsOf(a), out);
    if (e != num::NumError::None) raiseNumError(a, e, op, ls, rs);
}

ObjRef prefixArith(Activation &a, Op op, RObject *v) {
    int64_t x;
    // INT64_MIN is excluded because its negation does not fit in int64_t.
    if (plainInt(v, &x) && x != INT64_MIN) {
        int64_t z = op == Op::Neg ? -x : x;
        // Adding 0 applies the DIGITS limit: at 9 digits, 1234567890 is not accepted here and goes
        // to the decimal module for rounding.
        if (num::fastAdd(0, z, a.digits, z)) return newInteger(z);
    }
    std::string t, out;
    std::string_view s = textOf(a, v, t);
    num::NumError e = op == Op::Neg ? num::prefixMinus(s, settingsOf(a), out) : num::prefixPlus(s, settingsOf(a), out);
    // Whatever the module reports becomes the prefix operand error, with the sign named through
    // the two-operand operator.
    if (e != num::NumError::None) raiseNumError(a, num::NumError::BadPrefixOperand, op == Op::Neg ? Op::Sub : Op::Add, s, "");
    return resultString(std::move(out));
}

bool numericCompare(Activation &a, RObject *l, RObject *r, int *cmp) {
    int64_t x, y;
    if (plainInt(l, &x) && plainInt(r, &y) && num::fastCompare(x, y, a.digits, a.fuzz, *cmp)) return true;
    std::string t1, t2;
    std::string_view ls = textOf(a, l, t1);
    std::string_view rs = textOf(a, r, t2);
    // Both texts are checked first, so a non-number gives false instead of an error and the caller
    // can compare in another way.
    if (!num::isNumber(ls) || !num::isNumber(rs)) return false;
    return num::compare(ls, rs, settingsOf(a), *cmp) == num::NumError::None;
}

bool toWhole(Activation &a, RObject *v, int64_t *out) {
    static const int64_t powers[19] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                       1000000000, 10000000000, 100000000000, 1000000000000,
                                       10000000000000, 100000000000000, 1000000000000000,
                                       10000000000000000, 100000000000000000, 1000000000000000000};
    if (plainInt(v, out)) {
        // The limit is the first value with too many digits: at 9 digits it is 1000000000, so
        // 999999999 passes and 1000000000 goes to toWholeNumber. Above 18 digits the table's last
        // entry serves. *out may already have been overwritten when the function returns false.
        int64_t lim = powers[a.digits < 18 ? a.digits : 18];
        if (*out < lim && *out > -lim) return true;
    }
    std::string t;
    std::string_view s = textOf(a, v, t);
    return num::toWholeNumber(s, a.digits, *out);
}

bool toWholeWide(RObject *v, int64_t *out) {
    if (plainInt(v, out)) return true;
    // An int64_t has at most 19 digits, so a precision of 20 never cuts one short.
    return isStringLike(v) && num::toWholeNumber(static_cast<RString *>(v)->value, 20, *out);
}

bool normalizeNumber(const std::string &x, int digits, std::string *out) {
    // Only digits is set; fuzz and form keep their defaults, so the result does not depend on any
    // activation.
    num::NumericSettings ns;
    ns.digits = digits;
    return num::normalize(x, ns, *out) == num::NumError::None;
}

}  // namespace rexx
