// ast.h - the parsed form of a Rexx program: directives, instructions and
// expressions.  The parser (parser.cpp) builds it; the evaluator walks it.
//
// Every node is owned by the Arena of the PackageAst that contains it and is
// freed with it.  Names of variables, routines, labels, classes and methods
// are stored upper-cased; literal strings keep their bytes.  Nodes carry the
// source line of the clause they belong to.  The `cache` fields belong to
// the evaluator (it stores pre-built values there under the interpreter
// lock); the parser leaves them zero.
#ifndef REXXHOST_AST_H
#define REXXHOST_AST_H

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace rexx {

struct Node {
    virtual ~Node() = default;
    int line = 0;
};

// ---------------------------------------------------------------- expressions

enum class ExprKind : uint8_t {
    Literal,   // string literal, hex/binary string (already decoded), number or
               // other constant symbol (text upper-cased: 1e3 -> "1E3")
    Var,       // simple variable symbol: name
    Stem,      // stem variable "S.": name includes the dot
    Compound,  // compound variable S.I.J: stem "S." plus tail parts
    Env,       // environment symbol .NAME: name without the dot ("NIL")
    Unary,     // prefix \ - +
    Binary,    // infix operators incl. the three concatenations
    Call,      // function call name(args)
    Message,   // target~name[:scope](args), target~~name (cascade)
    Index,     // target[args]
};

enum class Op : uint8_t {
    // arithmetic
    Add, Sub, Mul, Div, IntDiv, Rem, Pow,
    // concatenation: "||", a blank between terms, terms that abut
    Concat, ConcatBlank, Abut,
    // comparisons: normal (= \= > < >= <=; <> and >< are Ne) and strict
    Eq, Ne, Gt, Lt, Ge, Le,
    StrictEq, StrictNe, StrictGt, StrictLt, StrictGe, StrictLe,
    // logical: & | &&
    And, Or, Xor,
    // prefix
    Not, Neg, Plus,
};

// The operator as written ("+", "||", "\\=" ...); "" for abuttal and a
// blank for blank concatenation.  Also the name of the operator's message.
inline const char *opSymbol(Op op) {
    switch (op) {
    case Op::Add: case Op::Plus: return "+";
    case Op::Sub: case Op::Neg: return "-";
    case Op::Mul: return "*";
    case Op::Div: return "/";
    case Op::IntDiv: return "%";
    case Op::Rem: return "//";
    case Op::Pow: return "**";
    case Op::Concat: return "||";
    case Op::ConcatBlank: return " ";
    case Op::Abut: return "";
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
    case Op::Not: return "\\";
    }
    return "";
}

// What the evaluator remembers at a node between runs.
struct EvalCache {
    mutable void *cache = nullptr;
    mutable uintptr_t cacheTag = 0;
};

struct Expr : Node, EvalCache {
    explicit Expr(ExprKind k) : kind(k) {}
    ExprKind kind;
};

struct LiteralExpr : Expr {
    LiteralExpr() : Expr(ExprKind::Literal) {}
    std::string value;
    bool isString = false;  // came from a quoted string (not a constant symbol)
};

struct VarExpr : Expr {          // also used for ExprKind::Stem
    explicit VarExpr(ExprKind k = ExprKind::Var) : Expr(k) {}
    std::string name;            // "I", or "S." for a stem
};

// One tail part of a compound symbol: a constant ("1", "", "ABC" when the
// part starts with a digit) or a variable name whose value is substituted.
struct TailPart {
    std::string text;
    bool isConstant = false;
};

struct CompoundExpr : Expr {
    CompoundExpr() : Expr(ExprKind::Compound) {}
    std::string stem;              // "S." (with the dot)
    std::vector<TailPart> tails;   // S.I.J -> {I, J}; parts are joined by "."
    mutable std::vector<size_t> tailSlots;  // evaluator's
};

struct EnvExpr : Expr {
    EnvExpr() : Expr(ExprKind::Env) {}
    std::string name;  // "NIL", "TRUE", "LOCAL", "ARRAY", ...
    mutable const void *cachePackage = nullptr;   // the package `cache` was found from
};

struct UnaryExpr : Expr {
    UnaryExpr() : Expr(ExprKind::Unary) {}
    Op op = Op::Not;
    Expr *operand = nullptr;
};

struct BinaryExpr : Expr {
    BinaryExpr() : Expr(ExprKind::Binary) {}
    Op op = Op::Add;
    Expr *left = nullptr;
    Expr *right = nullptr;
};

// Arguments: an omitted argument (f(a,,c), or a trailing f(a,)) is nullptr.
struct CallExpr : Expr {
    CallExpr() : Expr(ExprKind::Call) {}
    std::string name;           // upper-cased for a symbol, as written for a string
    bool quoted = false;        // name given as a string: internal labels skipped
    uint8_t argDigit = 0;       // ARG(n) for a digit n from 1 to 9: n, else 0
    std::vector<Expr *> args;
};

struct MessageExpr : Expr {
    MessageExpr() : Expr(ExprKind::Message) {}
    Expr *target = nullptr;
    std::string name;           // upper-cased, also when given as a string
    Expr *scope = nullptr;      // obj~name:super -> EnvExpr/VarExpr "SUPER"; else null
    bool cascade = false;       // ~~ : the result is the target
    std::vector<Expr *> args;
};

struct IndexExpr : Expr {
    IndexExpr() : Expr(ExprKind::Index) {}
    Expr *target = nullptr;
    std::vector<Expr *> args;
};

// ---------------------------------------------------------------- instructions

enum class InstrKind : uint8_t {
    Nop, Say, Assign, ExprStmt, Command, Call, CallOnOff, Return, Exit,
    If, Do, Select, Leave, Iterate, UseArg, Expose, Procedure, Label,
    Signal, SignalValue, SignalOnOff, Raise, Parse, Drop, Numeric,
    Forward, Reply, Guard, Trace, Address, Push, Queue, Interpret,
};

struct Instr : Node {
    explicit Instr(InstrKind k) : kind(k) {}
    InstrKind kind;
};

struct NopInstr : Instr { NopInstr() : Instr(InstrKind::Nop) {} };

// SAY, and the other instructions of one optional expression: PUSH, QUEUE
// and INTERPRET.
struct SayInstr : Instr {
    explicit SayInstr(InstrKind k = InstrKind::Say) : Instr(k) {}
    Expr *value = nullptr;  // null: an empty line (no text to interpret)
};

// target = value.  The target is a VarExpr (Var or Stem), a CompoundExpr, a
// MessageExpr (obj~name = v sends "NAME=" with v) or an IndexExpr
// (obj[i, j] = v sends "[]=" with v, i, j).
struct AssignInstr : Instr {
    AssignInstr() : Instr(InstrKind::Assign) {}
    Expr *target = nullptr;
    Expr *value = nullptr;
    mutable int8_t targetIsLeft = -1;   // `t = t op x`: 1 or 0 once known
};

// A clause that is a message term (obj~add(1), obj~~x, obj[i]): evaluated,
// result dropped.
struct ExprStmtInstr : Instr {
    ExprStmtInstr() : Instr(InstrKind::ExprStmt) {}
    Expr *value = nullptr;
};

// Any other expression clause: a host command.
struct CommandInstr : Instr {
    CommandInstr() : Instr(InstrKind::Command) {}
    Expr *command = nullptr;
};

struct CallInstr : Instr, EvalCache {
    CallInstr() : Instr(InstrKind::Call) {}
    std::string name;       // as CallExpr
    bool quoted = false;
    Expr *dynamicName = nullptr;  // call (expr) ...: name computed
    std::vector<Expr *> args;
};

// CALL ON|OFF condition [NAME label]  and  SIGNAL ON|OFF condition [NAME label]
struct OnOffInstr : Instr {
    explicit OnOffInstr(InstrKind k = InstrKind::CallOnOff) : Instr(k) {}
    bool on = true;
    std::string condition;  // "SYNTAX", "HALT", "ERROR", "FAILURE", "NOVALUE", "ANY", "USER X"
    std::string label;      // defaults to the condition name when omitted
};

struct ReturnInstr : Instr {   // also EXIT (kind Exit) and REPLY (kind Reply)
    explicit ReturnInstr(InstrKind k = InstrKind::Return) : Instr(k) {}
    Expr *value = nullptr;
};

struct IfInstr : Instr {
    IfInstr() : Instr(InstrKind::If) {}
    Expr *cond = nullptr;
    Instr *thenBranch = nullptr;
    Instr *elseBranch = nullptr;  // may be null
};

enum class LoopKind : uint8_t {
    Simple,      // DO ... END (no repetition)
    Forever,     // DO FOREVER
    Count,       // DO expr
    Controlled,  // DO i = a [TO b] [BY c] [FOR n]
    Over,        // DO i OVER collection
};

struct DoInstr : Instr {
    DoInstr() : Instr(InstrKind::Do) {}
    LoopKind loop = LoopKind::Simple;
    std::string label;          // DO LABEL name; for a controlled/OVER loop without
                                // a label, the control variable's name
    Expr *control = nullptr;    // VarExpr/CompoundExpr of a Controlled/Over loop
    Expr *from = nullptr;       // Controlled: initial value; Over: the collection
    Expr *to = nullptr;
    Expr *by = nullptr;
    Expr *forCount = nullptr;   // FOR n; also the count of a Count loop
    Expr *whileCond = nullptr;
    Expr *untilCond = nullptr;
    std::vector<Instr *> body;
    int endLine = 0;
};

struct SelectInstr : Instr {
    SelectInstr() : Instr(InstrKind::Select) {}
    struct When {
        Expr *cond = nullptr;
        Instr *action = nullptr;
        int line = 0;
    };
    std::vector<When> whens;
    bool hasOtherwise = false;
    std::vector<Instr *> otherwise;
    std::string label;          // SELECT LABEL name
};

struct LeaveInstr : Instr {    // also ITERATE (kind Iterate)
    explicit LeaveInstr(InstrKind k = InstrKind::Leave) : Instr(k) {}
    std::string name;  // empty: innermost repetitive loop
};

// USE [STRICT] ARG a, , b = default, ...
struct UseArgInstr : Instr {
    UseArgInstr() : Instr(InstrKind::UseArg) {}
    bool strict = false;
    struct Target {
        Expr *target = nullptr;      // VarExpr/CompoundExpr; null when skipped
        Expr *defaultValue = nullptr;
    };
    std::vector<Target> targets;
    bool ellipsis = false;          // trailing "..."
};

// EXPOSE a b. c.d (listvar)  — also the EXPOSE list of PROCEDURE
struct ExposeItem {
    std::string name;    // "A", "B.", "C.D" (compound: stem + tail text)
    bool indirect = false;  // (name): the variable's value is a list of names
    bool compound = false;  // a name with a tail ("C.D")
};

struct ExposeInstr : Instr {
    ExposeInstr() : Instr(InstrKind::Expose) {}
    std::vector<ExposeItem> items;
};

struct ProcedureInstr : Instr {
    ProcedureInstr() : Instr(InstrKind::Procedure) {}
    std::vector<ExposeItem> expose;
};

struct LabelInstr : Instr {
    LabelInstr() : Instr(InstrKind::Label) {}
    std::string name;
};

struct SignalInstr : Instr {   // SIGNAL label
    SignalInstr() : Instr(InstrKind::Signal) {}
    std::string label;
};

struct SignalValueInstr : Instr {   // SIGNAL VALUE expr  /  SIGNAL (expr)
    SignalValueInstr() : Instr(InstrKind::SignalValue) {}
    Expr *value = nullptr;
};

// RAISE condition [options]
struct RaiseInstr : Instr {
    RaiseInstr() : Instr(InstrKind::Raise) {}
    std::string condition;          // "SYNTAX", "HALT", "ERROR", "FAILURE", "USER", "PROPAGATE", ...
    std::string userName;           // USER name
    Expr *code = nullptr;           // SYNTAX n.m / ERROR rc / FAILURE rc
    Expr *additional = nullptr;     // ADDITIONAL (expr)
    std::vector<Expr *> array;      // ARRAY (e1, e2, ...)
    bool hasArray = false;
    Expr *description = nullptr;    // DESCRIPTION (expr)
    bool isReturn = false;          // RETURN [expr]
    bool isExit = false;            // EXIT [expr]
    Expr *result = nullptr;
};

// PARSE [UPPER|LOWER|CASELESS] source template[, template...]
struct TemplateItem {
    enum Kind : uint8_t {
        Target,        // a variable (name; compound allowed) or "." placeholder
        Literal,       // 'text' pattern
        VarPattern,    // (var) pattern: its value used as a literal pattern
        AbsPos,        // 5 or =5 or =(v): absolute column
        RelPos,        // +5 / -5 / +(v) / -(v): relative column
    };
    Kind kind = Target;
    Expr *target = nullptr;    // Target: VarExpr/CompoundExpr, null for "."
    std::string text;          // Literal text; the number of Abs/RelPos
    Expr *valueExpr = nullptr; // VarPattern and (v) positions
    bool negative = false;     // RelPos with '-'
};

struct ParseInstr : Instr {
    ParseInstr() : Instr(InstrKind::Parse) {}
    enum Source : uint8_t { Arg, Pull, Var, Value, Source_, Version, Linein };
    Source source = Arg;
    bool upper = false;
    bool lower = false;
    bool caseless = false;
    std::string varName;        // PARSE VAR name
    Expr *value = nullptr;      // PARSE VALUE expr WITH
    std::vector<std::vector<TemplateItem>> templates;  // split at commas
};

struct DropInstr : Instr {
    DropInstr() : Instr(InstrKind::Drop) {}
    std::vector<ExposeItem> items;
};

struct NumericInstr : Instr {
    NumericInstr() : Instr(InstrKind::Numeric) {}
    enum What : uint8_t { Digits, Fuzz, Form } what = Digits;
    Expr *value = nullptr;      // DIGITS/FUZZ expr (null: default); FORM VALUE expr
    std::string form;           // "SCIENTIFIC" / "ENGINEERING" for FORM
};

// FORWARD [CONTINUE] [TO expr] [CLASS expr] [MESSAGE expr] [ARGUMENTS expr | ARRAY (e, ...)]
struct ForwardInstr : Instr {
    ForwardInstr() : Instr(InstrKind::Forward) {}
    bool isContinue = false;
    Expr *to = nullptr;
    Expr *classExpr = nullptr;
    Expr *message = nullptr;
    Expr *arguments = nullptr;
    std::vector<Expr *> array;
    bool hasArray = false;
};

struct GuardInstr : Instr {
    GuardInstr() : Instr(InstrKind::Guard) {}
    bool on = true;
    Expr *when = nullptr;
};

struct TraceInstr : Instr {   // TRACE: the setting as text, or its expression
    explicit TraceInstr(InstrKind k = InstrKind::Trace) : Instr(k) {}
    std::string text;
    Expr *value = nullptr;
};

// ADDRESS                      swaps the default and the previous environment
// ADDRESS env | VALUE expr     sets the default environment
// ADDRESS env command          runs one command in env
struct AddressInstr : Instr {
    AddressInstr() : Instr(InstrKind::Address) {}
    std::string env;            // as written: a symbol upper-cased, a string as is
    Expr *envValue = nullptr;   // ADDRESS VALUE expr / ADDRESS (expr)
    Expr *command = nullptr;
};

// ---------------------------------------------------------------- code and directives

// A body of code: the top-level instruction list of a program, routine or
// method.  Labels map to indexes in `instrs`; nested ones are also listed in
// nestedLabels.
// A label inside a DO or OTHERWISE body: running from it goes on with the
// instructions after it in that body.
struct NestedLabel {
    const std::vector<Instr *> *list = nullptr;
    size_t index = 0;
};

struct Code {
    std::vector<Instr *> instrs;
    std::unordered_map<std::string, size_t> labels;  // first occurrence wins
    std::vector<std::string> nestedLabels;
    // SIGNAL/CALL targets inside DO and OTHERWISE bodies (a label that is
    // the instruction of a top-level THEN, ELSE or WHEN is in `labels`, at
    // the index of its instruction: running goes on after it)
    std::unordered_map<std::string, NestedLabel> nestedAt;
    int firstLine = 0;
    mutable size_t varSlots = 0;  // evaluator's: variable cache slots handed out
    mutable size_t siglSlot = 0, resultSlot = 0;   // evaluator's: the slots of SIGL and RESULT
};

struct RequiresDef {
    std::string name;       // as written (a string or a symbol such as BSF.CLS)
    bool library = false;   // ::REQUIRES "x" LIBRARY
    int line = 0;
};

struct RoutineDef {
    std::string name;
    bool isPublic = false;
    Code *body = nullptr;
    std::string externalSpec;  // ::ROUTINE n EXTERNAL "LIBRARY lib [entry]"
    int line = 0;
};

struct MethodDef {
    std::string name;       // upper-cased ("INIT", "[]", "=" ...)
    bool isClass = false;   // ::METHOD n CLASS
    bool isPrivate = false;
    bool isGuarded = true;  // UNGUARDED clears it
    bool isAbstract = false;
    // ::ATTRIBUTE n [GET|SET]: the evaluator makes the accessor(s); `body`
    // is null unless code follows the directive.
    enum Attr : uint8_t { NotAttribute, AttrBoth, AttrGet, AttrSet } attribute = NotAttribute;
    Code *body = nullptr;
    int line = 0;
};

struct ClassDef {
    std::string name;           // as the class's id (upper-cased for symbols)
    std::string superclass;     // SUBCLASS x / MIXINCLASS x; empty: Object
    std::string metaclass;
    std::vector<std::string> inherits;
    bool isPublic = false;
    bool isMixin = false;
    std::vector<MethodDef> methods;  // in source order
    int line = 0;
};

struct Arena {
    std::vector<std::unique_ptr<Node>> nodes;
    template <class T>
    T *make(int line) {
        T *n = new T();
        n->line = line;
        nodes.emplace_back(n);
        return n;
    }
};

// One parsed source file or text.
struct PackageAst {
    std::string name;                   // program name (file name or given name)
    std::vector<std::string> lines;     // source lines, for error reports
    Code *prolog = nullptr;             // code before the first directive
    std::vector<RequiresDef> requires;
    std::vector<RoutineDef> routines;
    std::vector<ClassDef> classes;
    std::vector<std::unique_ptr<Code>> codes;  // owns every Code above
    Arena arena;                        // owns every node
};

// A syntax error found while parsing.  `code` and `subcode` are the Rexx
// error numbers (6.1 -> 6, 1); `message` is the secondary message with its
// inserts filled in (e.g. "Unmatched comment delimiter (\"/*\")").
struct SyntaxError {
    int code = 0;
    int subcode = 0;
    int line = 0;
    std::string message;
};

// The lowest stack address the parser may use on this thread (error 11
// below it); when null, parseProgram allows itself 256 KB.
extern thread_local const char *parseStackLimit;

// Parses a whole source.  Returns the package, or null with *err filled.
std::unique_ptr<PackageAst> parseProgram(const std::string &name, const char *src, size_t len, SyntaxError *err);

}  // namespace rexx

#endif
