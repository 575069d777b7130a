// arith.h - Rexx arithmetic and comparison on values, with the errors a
// Rexx program sees (41, 42, 26).  Wraps number.h for the evaluator and the
// built-in functions.
#ifndef REXXHOST_ARITH_H
#define REXXHOST_ARITH_H

#include <cstdint>
#include <string>

#include "ast.h"
#include "interp.h"

namespace rexx {

// l op r for the arithmetic operators (Add .. Pow); raises on bad operands.
ObjRef arithmetic(Activation &a, Op op, RObject *l, RObject *r);
// The text of l op r when the machine-integer path does not apply; raises on
// bad operands. arithmetic() is this text as a new string.
void arithmeticText(Activation &a, Op op, RObject *l, RObject *r, std::string &out);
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
bool plainInt(RObject *v, int64_t *out);
// x + 0 at the given digits; false when x is not a number.
bool normalizeNumber(const std::string &x, int digits, std::string *out);

}  // namespace rexx

#endif
