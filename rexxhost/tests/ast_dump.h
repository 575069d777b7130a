// ast_dump.h - a compact text form of the AST, for parser tests.
//
// Expressions: operators as (op left right) / (neg x) (not x) (plus x); the
// three concatenations as (|| a b), (_ a b) for a blank, (abut a b); strings
// 'quoted' (bytes outside printable ASCII as \xHH), constant symbols bare;
// compound variables S.I.#1 (# marks a constant tail part); calls F(a,,c);
// messages T~NAME(args), T~~NAME, T~NAME:SUPER; index T[a,b].
// Instructions are joined by "; ", nested bodies are in { }.
// Header-only so any test file can include it without a build change.
#ifndef REXXHOST_TESTS_AST_DUMP_H
#define REXXHOST_TESTS_AST_DUMP_H

#include <cstdio>
#include <string>
#include <vector>

#include "ast.h"

namespace rexx {
namespace astdump {

// Turns parsed Rexx trees into one-line strings that a parser test can compare with expected text.
// Two recursive switches do the work, one over expressions and one over instructions; the
// instruction side calls the expression side, and nested bodies go back through the list joiner.
// The functions for methods and directives build on both. Nothing is kept between calls and the
// trees are only read, so calls may come in any order. A null operand or instruction shows as a
// marker in the text instead of being followed.
inline std::string dumpExpr(const Expr *e);

// With no default label, a compiler that warns about unhandled enumerators can point at an Op
// added without a case; such a value prints as "?".
inline const char *opName(Op op) {
    switch (op) {
    case Op::Add: return "+";
    case Op::Sub: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::IntDiv: return "%";
    case Op::Rem: return "//";
    case Op::Pow: return "**";
    case Op::Concat: return "||";
    case Op::ConcatBlank: return "_";
    case Op::Abut: return "abut";
    case Op::Eq: return "=";
    case Op::Ne: return "\\=";
    case Op::Gt: return ">";
    case Op::Lt: return "<";
    case Op::Ge: return ">=";
    case Op::Le: return "<=";
    case Op::StrictEq: return "==";
    case Op::StrictNe: return "\\==";
    case Op::StrictGt: return ">>";
    case Op::StrictLt: return "<<";
    case Op::StrictGe: return ">>=";
    case Op::StrictLe: return "<<=";
    case Op::And: return "&";
    case Op::Or: return "|";
    case Op::Xor: return "&&";
    // The one-operand operators print as words, so (neg x) cannot be mistaken for a subtraction,
    // which prints as (- a b).
    case Op::Not: return "not";
    case Op::Neg: return "neg";
    case Op::Plus: return "plus";
    }
    return "?";
}

// An embedded quote is doubled as in Rexx source, so it's becomes 'it''s'.
inline std::string quote(const std::string &s) {
    std::string out = "'";
    // Unsigned matters here: byte 0xE9 prints as \xE9, while a negative char would be promoted to
    // int and %02X would give FFFFFFE9.
    for (unsigned char c : s) {
        if (c == '\'') {
            out += "''";
        } else if (c < 0x20 || c >= 0x7f) {
            // A backslash, x, two digits and the final NUL take 5 of the 8 bytes, since c is at
            // most 255.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

// A null entry is an omitted argument. It adds no text but keeps its comma, so a, null, c gives
// "a,,c"; passing it to dumpExpr would print <null> instead.
inline std::string dumpArgs(const std::vector<Expr *> &args) {
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) out += ",";
        if (args[i]) out += dumpExpr(args[i]);
    }
    return out;
}

// The kind field alone chooses the static_cast, so a node's kind must agree with its real class. A
// new ExprKind needs a case here or it prints as "?".
inline std::string dumpExpr(const Expr *e) {
    if (!e) return "<null>";
    switch (e->kind) {
    case ExprKind::Literal: {
        auto *l = static_cast<const LiteralExpr *>(e);
        // The quotes keep a string apart from a number or constant symbol with the same
        // characters.
        return l->isString ? quote(l->value) : l->value;
    }
    case ExprKind::Var:
    case ExprKind::Stem:
        return static_cast<const VarExpr *>(e)->name;
    case ExprKind::Compound: {
        auto *c = static_cast<const CompoundExpr *>(e);
        std::string out = c->stem;
        for (size_t i = 0; i < c->tails.size(); ++i) {
            if (i) out += ".";
            if (c->tails[i].isConstant) out += "#";
            out += c->tails[i].text;
        }
        return out;
    }
    case ExprKind::Env:
        return "." + static_cast<const EnvExpr *>(e)->name;
    case ExprKind::Unary: {
        auto *u = static_cast<const UnaryExpr *>(e);
        // The std::string around "(" is needed because adding two char pointers does not compile.
        return std::string("(") + opName(u->op) + " " + dumpExpr(u->operand) + ")";
    }
    case ExprKind::Binary: {
        auto *b = static_cast<const BinaryExpr *>(e);
        // Brackets around every binary node make precedence and grouping visible: a + b * c gives
        // (+ a (* b c)), and a wrong grouping gives a different string.
        return std::string("(") + opName(b->op) + " " + dumpExpr(b->left) + " " + dumpExpr(b->right) + ")";
    }
    case ExprKind::Call: {
        auto *c = static_cast<const CallExpr *>(e);
        // A quoted name keeps its quotes, so tests can tell 'F'(a) from F(a).
        return (c->quoted ? quote(c->name) : c->name) + "(" + dumpArgs(c->args) + ")";
    }
    case ExprKind::Message: {
        auto *m = static_cast<const MessageExpr *>(e);
        std::string out = dumpExpr(m->target) + (m->cascade ? "~~" : "~") + m->name;
        if (m->scope) out += ":" + dumpExpr(m->scope);
        // An empty argument list adds no brackets, whereas calls and index expressions print
        // theirs even when empty.
        if (!m->args.empty()) out += "(" + dumpArgs(m->args) + ")";
        return out;
    }
    case ExprKind::Index: {
        auto *x = static_cast<const IndexExpr *>(e);
        return dumpExpr(x->target) + "[" + dumpArgs(x->args) + "]";
    }
    }
    return "?";
}

// Declared early because the list, do and select dumpers call it and it calls them in turn.
inline std::string dumpInstr(const Instr *i);

// The separator goes between entries, so an empty body comes out as nothing and its caller prints
// "{}".
inline std::string dumpList(const std::vector<Instr *> &list) {
    std::string out;
    for (size_t k = 0; k < list.size(); ++k) {
        if (k) out += "; ";
        out += dumpInstr(list[k]);
    }
    return out;
}

// For instructions whose expression is optional: a null expression gives the bare word, as in
// "say", and not "say <null>".
inline std::string withValue(const char *word, const Expr *e) {
    return e ? std::string(word) + " " + dumpExpr(e) : std::string(word);
}

// Names start with a blank, so callers append the result straight to a keyword. A plain A and an
// indirect B give " A (B)".
inline std::string dumpNames(const std::vector<ExposeItem> &items) {
    std::string out;
    for (const ExposeItem &it : items) out += " " + (it.indirect ? "(" + it.name + ")" : it.name);
    return out;
}

// Items are parted by blanks inside square brackets: target A, literal comma and an empty target
// give [A ',' .].
inline std::string dumpTemplate(const std::vector<TemplateItem> &t) {
    std::string out = "[";
    for (size_t k = 0; k < t.size(); ++k) {
        const TemplateItem &it = t[k];
        if (k) out += " ";
        // Shared by the three pattern kinds below: a bracketed expression when there is one, else
        // the text as held.
        std::string v = it.valueExpr ? "(" + dumpExpr(it.valueExpr) + ")" : it.text;
        switch (it.kind) {
        // A target item without a variable is the placeholder period, which takes a piece of the
        // string and drops it.
        case TemplateItem::Target: out += it.target ? dumpExpr(it.target) : "."; break;
        case TemplateItem::Literal: out += quote(it.text); break;
        case TemplateItem::VarPattern: out += v; break;
        case TemplateItem::AbsPos: out += "=" + v; break;
        // The sign comes from the flag, so a negative item with text 3 prints as -3.
        case TemplateItem::RelPos: out += (it.negative ? "-" : "+") + v; break;
        }
    }
    return out + "]";
}

inline std::string dumpDo(const DoInstr *d) {
    // Indexed by the value of LoopKind, so the words must stay in the enumerators' order; a new
    // one needs its word here, or the lookup shifts or runs past the end.
    static const char *const kinds[] = {"simple", "forever", "count", "controlled", "over"};
    std::string out = std::string("do ") + kinds[static_cast<int>(d->loop)];
    if (!d->label.empty()) out += " label=" + d->label;
    if (d->control) out += " " + dumpExpr(d->control);
    // The same field holds the start value of a controlled loop and the collection of an over
    // loop, so the loop kind picks the word.
    if (d->from) out += (d->loop == LoopKind::Over ? " over=" : " from=") + dumpExpr(d->from);
    if (d->to) out += " to=" + dumpExpr(d->to);
    if (d->by) out += " by=" + dumpExpr(d->by);
    if (d->forCount) out += " for=" + dumpExpr(d->forCount);
    if (d->whileCond) out += " while=" + dumpExpr(d->whileCond);
    if (d->untilCond) out += " until=" + dumpExpr(d->untilCond);
    return out + " {" + dumpList(d->body) + "}";
}

inline std::string dumpSelect(const SelectInstr *s) {
    std::string out = "select";
    if (!s->label.empty()) out += " label=" + s->label;
    out += " {";
    for (size_t k = 0; k < s->whens.size(); ++k) {
        if (k) out += "; ";
        // A when branch holds a single instruction, hence dumpInstr; otherwise holds a list and
        // goes through dumpList.
        out += "when " + dumpExpr(s->whens[k].cond) + " then {" + dumpInstr(s->whens[k].action) + "}";
    }
    // The flag is tested, not the list, so an otherwise with nothing after it still prints as
    // "otherwise {}".
    if (s->hasOtherwise) out += "; otherwise {" + dumpList(s->otherwise) + "}";
    return out + "}";
}

inline std::string dumpRaise(const RaiseInstr *r) {
    std::string out = "raise " + r->condition;
    if (!r->userName.empty()) out += " " + r->userName;
    if (r->code) out += " " + dumpExpr(r->code);
    if (r->additional) out += " additional=" + dumpExpr(r->additional);
    // The flag keeps an empty array, printed as "array=()", apart from no array at all.
    if (r->hasArray) out += " array=(" + dumpArgs(r->array) + ")";
    if (r->description) out += " description=" + dumpExpr(r->description);
    if (r->isReturn) out += " return";
    if (r->isExit) out += " exit";
    // Follows directly on the return or exit word, giving for example " return=x".
    if (r->result) out += "=" + dumpExpr(r->result);
    return out;
}

inline std::string dumpParse(const ParseInstr *p) {
    // Indexed by p->source, so the words must follow the order of that enum.
    static const char *const sources[] = {"arg", "pull", "var", "value", "source", "version", "linein"};
    std::string out = "parse";
    if (p->upper) out += " upper";
    if (p->lower) out += " lower";
    if (p->caseless) out += " caseless";
    out += std::string(" ") + sources[p->source];
    if (p->source == ParseInstr::Var) out += " " + p->varName;
    if (p->source == ParseInstr::Value) out += " " + dumpExpr(p->value) + " with";
    // Templates keep their own brackets, so two of them print as "[A] [B]" and differ from one
    // template with two targets, "[A B]".
    for (const auto &t : p->templates) out += " " + dumpTemplate(t);
    return out;
}

inline std::string dumpForward(const ForwardInstr *f) {
    std::string out = "forward";
    if (f->isContinue) out += " continue";
    if (f->to) out += " to=" + dumpExpr(f->to);
    if (f->classExpr) out += " class=" + dumpExpr(f->classExpr);
    if (f->message) out += " message=" + dumpExpr(f->message);
    if (f->arguments) out += " arguments=" + dumpExpr(f->arguments);
    if (f->hasArray) out += " array=(" + dumpArgs(f->array) + ")";
    return out;
}

// As in dumpExpr, the kind decides the cast. Several kinds share one class, so the word printed
// comes from the kind and not from the class.
inline std::string dumpInstr(const Instr *i) {
    if (!i) return "<null>";
    switch (i->kind) {
    case InstrKind::Nop: return "nop";
    case InstrKind::Say: return withValue("say", static_cast<const SayInstr *>(i)->value);
    case InstrKind::Assign: {
        auto *a = static_cast<const AssignInstr *>(i);
        return dumpExpr(a->target) + " = " + dumpExpr(a->value);
    }
    case InstrKind::ExprStmt: return "expr " + dumpExpr(static_cast<const ExprStmtInstr *>(i)->value);
    case InstrKind::Command: return "cmd " + dumpExpr(static_cast<const CommandInstr *>(i)->command);
    case InstrKind::Call: {
        auto *c = static_cast<const CallInstr *>(i);
        // A computed name wins over the other two forms and prints in brackets; otherwise the
        // quoted flag decides between 'F' and F.
        std::string name = c->dynamicName ? "(" + dumpExpr(c->dynamicName) + ")" : c->quoted ? quote(c->name) : c->name;
        return "call " + name + "(" + dumpArgs(c->args) + ")";
    }
    case InstrKind::CallOnOff:
    case InstrKind::SignalOnOff: {
        auto *o = static_cast<const OnOffInstr *>(i);
        return std::string(i->kind == InstrKind::CallOnOff ? "call " : "signal ") + (o->on ? "on " : "off ") +
               o->condition + " name=" + o->label;
    }
    case InstrKind::Return: return withValue("return", static_cast<const ReturnInstr *>(i)->value);
    case InstrKind::Exit: return withValue("exit", static_cast<const ReturnInstr *>(i)->value);
    case InstrKind::Reply: return withValue("reply", static_cast<const ReturnInstr *>(i)->value);
    case InstrKind::If: {
        auto *f = static_cast<const IfInstr *>(i);
        std::string out = "if " + dumpExpr(f->cond) + " then {" + dumpInstr(f->thenBranch) + "}";
        if (f->elseBranch) out += " else {" + dumpInstr(f->elseBranch) + "}";
        return out;
    }
    case InstrKind::Do: return dumpDo(static_cast<const DoInstr *>(i));
    case InstrKind::Select: return dumpSelect(static_cast<const SelectInstr *>(i));
    case InstrKind::Leave:
    case InstrKind::Iterate: {
        auto *l = static_cast<const LeaveInstr *>(i);
        std::string out = i->kind == InstrKind::Leave ? "leave" : "iterate";
        return l->name.empty() ? out : out + " " + l->name;
    }
    case InstrKind::UseArg: {
        auto *u = static_cast<const UseArgInstr *>(i);
        std::string out = u->strict ? "use strict arg" : "use arg";
        // A skipped position has no target and leaves its place blank, so A, a gap and C with
        // default 1 give "use arg A, , C=1".
        for (size_t k = 0; k < u->targets.size(); ++k) {
            out += k ? ", " : " ";
            const auto &t = u->targets[k];
            if (t.target) out += dumpExpr(t.target);
            if (t.defaultValue) out += "=" + dumpExpr(t.defaultValue);
        }
        if (u->ellipsis) out += u->targets.empty() ? " ..." : ", ...";
        return out;
    }
    case InstrKind::Expose: return "expose" + dumpNames(static_cast<const ExposeInstr *>(i)->items);
    case InstrKind::Procedure: {
        auto *p = static_cast<const ProcedureInstr *>(i);
        // Without names the word expose is left out as well.
        return p->expose.empty() ? "procedure" : "procedure expose" + dumpNames(p->expose);
    }
    case InstrKind::Label: return "label " + static_cast<const LabelInstr *>(i)->name;
    case InstrKind::Signal: return "signal " + static_cast<const SignalInstr *>(i)->label;
    case InstrKind::SignalValue: return "signal value " + dumpExpr(static_cast<const SignalValueInstr *>(i)->value);
    case InstrKind::Raise: return dumpRaise(static_cast<const RaiseInstr *>(i));
    case InstrKind::Parse: return dumpParse(static_cast<const ParseInstr *>(i));
    case InstrKind::Drop: return "drop" + dumpNames(static_cast<const DropInstr *>(i)->items);
    case InstrKind::Numeric: {
        auto *n = static_cast<const NumericInstr *>(i);
        // Indexed by n->what, so the order must match that enum.
        static const char *const what[] = {"digits", "fuzz", "form"};
        std::string out = std::string("numeric ") + what[n->what];
        if (!n->form.empty()) out += " " + n->form;
        if (n->value) out += " " + dumpExpr(n->value);
        return out;
    }
    case InstrKind::Forward: return dumpForward(static_cast<const ForwardInstr *>(i));
    case InstrKind::Guard: {
        auto *g = static_cast<const GuardInstr *>(i);
        return std::string("guard ") + (g->on ? "on" : "off") + (g->when ? " when " + dumpExpr(g->when) : "");
    }
    case InstrKind::Trace: return "trace " + quote(static_cast<const TraceInstr *>(i)->text);
    case InstrKind::Address: {
        auto *ad = static_cast<const AddressInstr *>(i);
        std::string out = "address";
        // An environment given by an expression is marked with value=, while a fixed name is
        // quoted, so the two forms stay apart.
        if (ad->envValue) out += " value=" + dumpExpr(ad->envValue);
        if (!ad->env.empty()) out += " " + quote(ad->env);
        if (ad->command) out += " " + dumpExpr(ad->command);
        return out;
    }
    case InstrKind::Push: return withValue("push", static_cast<const SayInstr *>(i)->value);
    case InstrKind::Queue: return withValue("queue", static_cast<const SayInstr *>(i)->value);
    case InstrKind::Interpret: return withValue("interpret", static_cast<const SayInstr *>(i)->value);
    }
    return "?";
}

inline std::string dumpCode(const Code *c) { return c ? dumpList(c->instrs) : "<none>"; }

inline std::string dumpMethod(const MethodDef &m) {
    static const char *const attrs[] = {"", " attr", " attr=get", " attr=set"};
    std::string out = "method " + m.name;
    if (m.isClass) out += " class";
    if (m.isPrivate) out += " private";
    // Guarded is treated as the usual state, so the word appears when the flag is off.
    if (!m.isGuarded) out += " unguarded";
    if (m.isAbstract) out += " abstract";
    out += attrs[m.attribute];
    // " -" stands for a method without a body, while an empty body gives " {}".
    return out + (m.body ? " {" + dumpCode(m.body) + "}" : " -");
}

// Directives only (the prolog is dumpCode(pkg.prolog)), one per line.
inline std::string dumpDirectives(const PackageAst &pkg) {
    // Groups are printed as requires, routines, classes, so the order in which a script mixes them
    // does not show. Methods follow their class, indented by two blanks.
    std::string out;
    for (const RequiresDef &r : pkg.requires) out += "requires " + r.name + (r.library ? " library" : "") + "\n";
    for (const RoutineDef &r : pkg.routines) {
        out += "routine " + r.name + (r.isPublic ? " public" : "");
        if (!r.externalSpec.empty()) out += " external=" + quote(r.externalSpec);
        out += " {" + dumpCode(r.body) + "}\n";
    }
    for (const ClassDef &c : pkg.classes) {
        out += "class " + c.name;
        if (!c.superclass.empty()) out += (c.isMixin ? " mixinclass=" : " subclass=") + c.superclass;
        if (!c.metaclass.empty()) out += " metaclass=" + c.metaclass;
        for (const std::string &n : c.inherits) out += " inherit=" + n;
        if (c.isPublic) out += " public";
        out += "\n";
        for (const MethodDef &m : c.methods) out += "  " + dumpMethod(m) + "\n";
    }
    return out;
}

}  // namespace astdump
}  // namespace rexx

#endif
