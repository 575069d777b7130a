// trace.h - TRACE output: clauses, results and intermediate values, and the
// return codes of failing commands, written as lines to .error.
#ifndef REXXHOST_TRACE_H
#define REXXHOST_TRACE_H

#include "ast.h"
#include "interp.h"

namespace rexx {

// Whether the setting shows results (R) or intermediate values too (I).
inline bool traceShowsResults(const Activation &a) { return a.traceOption == 'R' || a.traceOption == 'I'; }

// The clause `i` is about to run: "    12 *-* source", when a's setting
// traces clauses of its kind.
void traceClause(Activation &a, const Instr *i);
// One value: "       >>>   "text"" with `tag` (">>>", ">=>", ">V>" ...).
void traceValue(Activation &a, const char *tag, RObject *value);
// The value of an expression node under TRACE I, tagged by the node's kind;
// a compound variable shows its derived name first.
void traceIntermediate(Activation &a, const Expr *e, RObject *value, const std::string &compoundName);
// A command ended with `rc` (not 0): "+++ "RC(rc)"" when the setting
// traces it, after the command's clause when that was not traced already.
void traceCommandRc(Activation &a, int line, int rc);

}  // namespace rexx

#endif
