// arith.h - Rexx arithmetic and comparison on values, with the errors a
// Rexx program sees (41, 42, 26).  Wraps number.h for the evaluator and the
// built-in functions.
#ifndef REXXHOST_ARITH_H
#define REXXHOST_ARITH_H

#include <cstdint>
#include <string>

#include "ast.h"
#include "interp.h"
#include "number.h"

namespace rexx {

// l op r for the arithmetic operators (Add .. Pow); raises on bad operands.
ObjRef arithmetic(Activation &a, Op op, RObject *l, RObject *r);

// The value of l op r before it becomes a string: a whole number within
// DIGITS, or a text with, when known, the small decimal form it reads as.
struct ArithResult {
    bool whole = false;
    int64_t z = 0;
    bool small = false;                 // the text is in smallText, and form is what it reads as
    rexxhost::num::Small form;
    rexxhost::num::SmallText smallText;
    std::string text;                   // the text of any other result
};
// Computes l op r; raises on bad operands.
void arithmeticResult(Activation &a, Op op, RObject *l, RObject *r, ArithResult &out);
// Makes `s`, a string nothing else holds, the result (its text and caches).
void storeResult(RString *s, ArithResult &res);
// s = l op r, where s is a string nothing else holds (it may be l or r),
// when that takes no more than machine words: a whole-number result, or a sum
// or difference at DIGITS 9 or fewer of operands of at most nine digits. The
// result is what arithmeticResult and storeResult give; false leaves s as it
// was for them.
bool sumInPlace(Activation &a, Op op, RObject *l, RObject *r, RString *s);
// l op r in machine integers: true when both are plain whole numbers and the
// result is one within DIGITS (the value arithmetic() would give as text).
bool wholeArithmetic(Activation &a, Op op, RObject *l, RObject *r, int64_t *z);
// Prefix - and + (Neg, Plus).
ObjRef prefixArith(Activation &a, Op op, RObject *v);
// Numeric comparison of two texts when both are numbers: true and *cmp set
// to -1/0/1 (using the activation's FUZZ); false when either is not a number.
bool numericCompare(Activation &a, RObject *l, RObject *r, int *cmp);
// The value as a whole number at the activation's DIGITS (false when not).
bool toWhole(Activation &a, RObject *v, int64_t *out);
bool isNumeric(RObject *v);
// The value as a whole number in the int64 range, whatever NUMERIC DIGITS
// says (the whole numbers native code receives).
bool toWholeWide(RObject *v, int64_t *out);
// The integer a plain-integer string holds (cached in the string).
void readPlainInt(RString *s);   // fills intState and ival from the text
inline bool plainInt(RObject *v, int64_t *out) {
    if (!isStringLike(v)) return false;
    RString *s = static_cast<RString *>(v);
    if (s->intState == 0) readPlainInt(s);
    if (s->intState != 1) return false;
    *out = s->ival;
    return true;
}
// x + 0 at the given digits; false when x is not a number.
bool normalizeNumber(const std::string &x, int digits, std::string *out);

}  // namespace rexx

#endif
