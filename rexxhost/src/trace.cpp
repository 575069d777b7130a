// trace.cpp - TRACE output.  Every line goes through .error; a called level
// indents its lines by one blank more than its caller's.  Nothing here runs
// unless the activation's setting asks for it.
#include "trace.h"

#include <cstdio>

#include "streams.h"

namespace rexx {

namespace {

// Call levels above `a` (INTERPRET text is part of its host's level).
size_t callDepth(const Activation &a) {
    // The walk counts the activations above `a` that are not INTERPRET text. For INTERPRET text in
    // a routine called from the main program it finds the routine and the main program, 2, and the
    // return takes one off, so the text is indented like the routine itself. The test of n keeps
    // the unsigned result from wrapping below zero.
    size_t n = 0;
    for (const Activation *p = a.parent; p; p = p->parent)
        if (p->callType != CallType::Interpret) ++n;
    return a.callType == CallType::Interpret && n ? n - 1 : n;
}

std::string sourceText(const Activation &a, int line) {
    // Lines count from 1. A missing package or syntax tree, or a line out of range, gives an empty
    // text, so the clause line is still written, with nothing after its marker.
    if (!a.package || !a.package->ast || line < 1) return {};
    const auto &lines = a.package->ast->lines;
    if (static_cast<size_t>(line) > lines.size()) return {};
    const std::string &s = lines[static_cast<size_t>(line - 1)];
    size_t b = s.find_first_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b);
}

void writeClause(Activation &a, int line) {
    char num[16];
    std::snprintf(num, sizeof num, "%6d", line);
    errorLine(*a.activity, std::string(num) + " *-* " + std::string(callDepth(a), ' ') + sourceText(a, line));
}

bool isCommand(const Instr *i) {
    return i->kind == InstrKind::Command ||
           (i->kind == InstrKind::Address && static_cast<const AddressInstr *>(i)->command);
}

}  // namespace

void traceClause(Activation &a, const Instr *i) {
    switch (a.traceOption) {
    case 'L': if (i->kind != InstrKind::Label) return; break;
    case 'C': if (!isCommand(i)) return; break;
    case 'A': case 'R': case 'I': break;
    default: return;
    }
    writeClause(a, i->line);
}

void traceValue(Activation &a, const char *tag, RObject *value) {
    std::string text = value ? a.activity->stringValue(value) : std::string();
    errorLine(*a.activity, std::string("       ") + tag + "   " + std::string(callDepth(a), ' ') + '"' + text + '"');
}

void traceIntermediate(Activation &a, const Expr *e, RObject *value, const std::string &compoundName) {
    const char *tag = ">V>";
    switch (e->kind) {
    case ExprKind::Literal: tag = ">L>"; break;
    case ExprKind::Var: case ExprKind::Stem: break;
    case ExprKind::Compound: {
        // The reference keeps the new string alive while it is written; the break then leads to a
        // second line with the value, tagged >V>.
        Ref<RString> name(newString(compoundName));
        traceValue(a, ">C>", name.get());
        break;
    }
    case ExprKind::Env: tag = ">.>"; break;
    case ExprKind::Unary: tag = ">P>"; break;
    case ExprKind::Binary: tag = ">O>"; break;
    case ExprKind::Call: tag = ">F>"; break;
    case ExprKind::Message: case ExprKind::Index: tag = ">M>"; break;
    }
    traceValue(a, tag, value);
}

void traceCommandRc(Activation &a, int line, int rc) {
    // N and F report negative codes alone: under N, -3 writes the clause and then RC(-3), while 3
    // writes nothing.
    bool failure = rc < 0;
    switch (a.traceOption) {
    case 'O': return;
    case 'N': case 'F': if (!failure) return; break;
    default: break;
    }
    // Under these four settings traceClause has written the command's clause already; a second
    // copy would show it twice.
    bool clauseShown = a.traceOption == 'A' || a.traceOption == 'R' || a.traceOption == 'I' || a.traceOption == 'C';
    if (!clauseShown) writeClause(a, line);
    errorLine(*a.activity, "       +++ " + std::string(callDepth(a), ' ') + "\"RC(" + std::to_string(rc) + ")\"");
}

}  // namespace rexx
