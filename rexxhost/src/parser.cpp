// parser.cpp - recursive-descent parser from tokens to the AST of ast.h.
//
// Clauses are parsed one at a time from the flat token vector of the lexer.
// Keywords are recognized only at the start of a clause and never when the
// next token is '=' (an assignment) or ':' (a label).  Sub-keywords such as
// THEN, TO or WITH end an expression only where the instruction expects them:
// the instruction hands its list of such "stop words" to the expression
// parser, which honours them where a new term would start.
//
// Choices worth knowing:
//  - DO WHILE c / DO UNTIL c (no repetitor) give LoopKind::Forever with the
//    condition set; LOOP without a repetitor is Forever as well.
//  - `x =` assigns an empty string literal; PARSE VALUE with no expression
//    parses an empty literal.
//  - LEAVE / ITERATE are checked against the enclosing DO/LOOP/SELECT blocks
//    of the same body (28.x when there is none).
//  - ::METHOD / ::ATTRIBUTE before any ::CLASS is error 99.905.
//  - ::ROUTINE and ::METHOD names are upper-cased also when quoted; ::CLASS
//    names (and SUBCLASS, INHERIT ... names) keep their case when quoted.
//  - Code after ::REQUIRES, ::CLASS or ::OPTIONS is error 99.906.
//  - A clause that starts with an unknown word is a command, as in Rexx.
#include <cstring>
#include <unordered_set>

#include "ast.h"
#include "errors.h"
#include "lexer.h"

namespace rexx {

namespace {

// Thrown by fail() and by cur(), and caught in parseProgram(), which copies err to its caller.
// Nothing inside the parser catches it, so saved state such as stops_ or nesting_ need not be
// restored on the way out.
struct ParseFail {
    SyntaxError err;
};

// None means "not a keyword". Then, Else, When, Otherwise and End have no parser of their own: the
// parsers of IF, SELECT and DO consume them, and parseKeyword() turns one found elsewhere into an
// error.
enum class Kw : uint8_t {
    None, Address, Arg, Call, Do, Drop, Else, End, Exit, Expose, Forward, Guard, If, Interpret,
    Iterate, Leave, Loop, Nop, Numeric, Options, Otherwise, Parse, Procedure, Pull, Push, Queue, Raise,
    Reply, Return, Say, Select, Signal, Then, Trace, Use, When,
};

struct KeywordName {
    const char *name;
    Kw kw;
};

// Names must be in upper case because eqNoCase() folds only its first argument. They must also be
// 2 to 9 characters long, or the length filter in keywordOf() has to change with them.
const KeywordName kKeywords[] = {
    {"ADDRESS", Kw::Address}, {"ARG", Kw::Arg}, {"CALL", Kw::Call}, {"DO", Kw::Do},
    {"DROP", Kw::Drop}, {"ELSE", Kw::Else}, {"END", Kw::End}, {"EXIT", Kw::Exit},
    {"EXPOSE", Kw::Expose}, {"FORWARD", Kw::Forward}, {"GUARD", Kw::Guard}, {"IF", Kw::If},
    {"INTERPRET", Kw::Interpret}, {"PUSH", Kw::Push}, {"QUEUE", Kw::Queue}, {"OPTIONS", Kw::Options},
    {"ITERATE", Kw::Iterate}, {"LEAVE", Kw::Leave}, {"LOOP", Kw::Loop}, {"NOP", Kw::Nop},
    {"NUMERIC", Kw::Numeric}, {"OTHERWISE", Kw::Otherwise}, {"PARSE", Kw::Parse},
    {"PROCEDURE", Kw::Procedure}, {"PULL", Kw::Pull}, {"RAISE", Kw::Raise},
    {"REPLY", Kw::Reply}, {"RETURN", Kw::Return}, {"SAY", Kw::Say}, {"SELECT", Kw::Select},
    {"SIGNAL", Kw::Signal}, {"THEN", Kw::Then}, {"TRACE", Kw::Trace}, {"USE", Kw::Use},
    {"WHEN", Kw::When},
};

// Stop words, null-terminated.
const char *const kStopThen[] = {"THEN", nullptr};
// Used for the start value and for the operands of TO, BY and FOR alike, which is what lets those
// options follow one another in any order.
const char *const kStopDoFrom[] = {"TO", "BY", "FOR", "WHILE", "UNTIL", nullptr};
// TO and BY are missing on purpose of the OVER form: there they are ordinary symbols inside the
// collection expression.
const char *const kStopOver[] = {"FOR", "WHILE", "UNTIL", nullptr};
const char *const kStopCond[] = {"WHILE", "UNTIL", nullptr};
const char *const kStopWith[] = {"WITH", nullptr};
const char *const kStopRaise[] = {"ADDITIONAL", "ARRAY", "DESCRIPTION", "RETURN", "EXIT", nullptr};

const char *const kCallConditions[] = {"ANY", "ERROR", "FAILURE", "HALT", "NOTREADY", "USER", nullptr};
const char *const kSignalConditions[] = {"ANY", "ERROR", "FAILURE", "HALT", "LOSTDIGITS", "NOTREADY",
                                         "NOVALUE", "SYNTAX", "USER", nullptr};
const char *const kRaiseConditions[] = {"ERROR", "FAILURE", "HALT", "LOSTDIGITS", "NOTREADY",
                                        "NOVALUE", "PROPAGATE", "SYNTAX", "USER", nullptr};
// Also marks the end of the open-ended name list after INHERIT, so a new class option must be
// added here as well as in parseClass().
const char *const kClassOptions[] = {"SUBCLASS", "MIXINCLASS", "METACLASS", "INHERIT", "PUBLIC",
                                     "PRIVATE", nullptr};

// Folds ASCII letters only, whatever the locale; bytes outside a to z pass through unchanged.
char upperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Compares without regard to the case of a; upperWord must already be in upper case, since it is
// not folded.
bool eqNoCase(std::string_view a, const char *upperWord) {
    size_t n = std::strlen(upperWord);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (upperChar(a[i]) != upperWord[i]) return false;
    return true;
}

std::string upperCopy(std::string_view v) {
    std::string s(v);
    for (char &c : s) c = upperChar(c);
    return s;
}

Kw keywordOf(std::string_view text) {
    // A cheap way out for most symbols: the shortest keywords are DO and IF, the longest have nine
    // letters, such as PROCEDURE.
    if (text.size() < 2 || text.size() > 9) return Kw::None;
    for (const KeywordName &k : kKeywords)
        if (eqNoCase(text, k.name)) return k.kw;
    return Kw::None;
}

enum class SymClass : uint8_t { Var, Stem, Compound, Constant, Env };

// Sorts a symbol by its spelling alone. The text must not be empty, as s[0] is read at once.
// Examples: `12` and `1x` are Constant, `.array` is Env, `a` is Var, `a.` is Stem and `a.b` is
// Compound.
SymClass classify(std::string_view s) {
    unsigned char c0 = static_cast<unsigned char>(s[0]);
    if (isDigit(c0)) return SymClass::Constant;
    if (c0 == '.') {
        if (s.size() == 1) return SymClass::Constant;
        unsigned char c1 = static_cast<unsigned char>(s[1]);
        // `.5` and `...` count as constants, so neither is looked up as an environment symbol.
        return isDigit(c1) || c1 == '.' ? SymClass::Constant : SymClass::Env;
    }
    size_t dot = s.find('.');
    if (dot == std::string_view::npos) return SymClass::Var;
    // Only the first dot matters: in `a.` it is the last character, which makes a stem, while
    // `a..` has something after it and is a compound symbol with empty tail parts.
    return dot + 1 == s.size() ? SymClass::Stem : SymClass::Compound;
}

// A Rexx number written as a symbol: 12, 1.5, .5, 1E3, 1.5e-3.
bool isNumberSymbol(std::string_view s) {
    // digits counts both sides of the point, so `5.` and `.5` pass while a lone `.` has none and
    // fails.
    size_t i = 0, digits = 0;
    while (i < s.size() && isDigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (!digits) return false;
    // Setting bit 0x20 folds `E` to `e`, so one comparison covers both cases.
    if (i < s.size() && (s[i] | 0x20) == 'e') {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        size_t e = i;
        while (i < s.size() && isDigit(static_cast<unsigned char>(s[i]))) ++i;
        // An exponent needs at least one digit: `1E` and `1E+` are not numbers.
        if (i == e) return false;
    }
    return i == s.size();
}

bool inList(std::string_view word, const char *const *list) {
    for (; *list; ++list)
        if (eqNoCase(word, *list)) return true;
    return false;
}

// An enclosing DO/LOOP/SELECT, for checking LEAVE and ITERATE.
struct Block {
    // In upper case. A DO without LABEL takes the name of its control variable here; empty when
    // there is neither.
    std::string label;
    // Name of the control variable in upper case, empty for SELECT and for loops without one. Kept
    // beside label because LEAVE, ITERATE and END accept either name.
    std::string control;
    // False for a plain DO group and for SELECT: ITERATE and a LEAVE without a name pass over such
    // blocks.
    bool repetitive = false;
};

class Parser {
public:
    // The token stream is held by reference and the package by plain pointer, so both must outlive
    // the parser.
    Parser(const TokenStream &ts, PackageAst *pkg) : ts_(ts), pkg_(pkg) {}
    void parsePackage();

private:
    const TokenStream &ts_;
    PackageAst *pkg_;
    // Index of the current token. Saving it and setting it back is how parseIf() and
    // parseExpressionClause() undo a look ahead.
    size_t pos_ = 0;
    // Line given to nodes by make() and to errors found at the end of a clause. It must be set
    // before the first node of a clause is made.
    int clauseLine_ = 1;
    // Stop words in force for the expression being parsed, or null when none apply. Parentheses,
    // brackets and argument lists switch them off until they close.
    const char *const *stops_ = nullptr;
    // The body now being filled; parseLabel() records nested labels in it.
    Code *code_ = nullptr;
    // Above zero while inside a block body or a THEN or ELSE branch, where labels are not direct
    // members of the body.
    int nesting_ = 0;
    std::vector<Block> blocks_;
    std::vector<std::vector<Instr *> *> lists_;  // the instruction lists being filled
    // Cleared by parseClass(), so equal method names clash only within one class.
    std::unordered_set<std::string> methodKeys_;  // "I:NAME" / "C:NAME" of the current class

    // ---- tokens
    const Token &cur() const {
        // The reference points into the token vector, which does not change during the parse, so
        // callers may go on using it after advance().
        const Token &t = ts_.tokens[pos_];
        // A lexer error is raised when the parser reaches its token, not before. A syntax error
        // earlier in the source is therefore reported first.
        if (t.kind == Tok::Error) throw ParseFail{ts_.error};
        return t;
    }
    const Token &peek(size_t k = 1) const {
        // Looking past the end yields the last token. Unlike cur(), this does not raise a pending
        // lexer error.
        size_t i = pos_ + k;
        return i < ts_.tokens.size() ? ts_.tokens[i] : ts_.tokens.back();
    }
    void advance() {
        // Stays put on Eof and Error, so skipping one token too many cannot run off the vector.
        // This relies on the stream ending in one of those two kinds.
        Tok k = ts_.tokens[pos_].kind;
        if (k != Tok::Eof && k != Tok::Error) ++pos_;
    }
    std::string_view text(const Token &t) const { return ts_.text(t); }
    std::string upper(const Token &t) const { return upperCopy(text(t)); }
    // For String tokens, whose str indexes the table of string values; symbols are read from the
    // source with text().
    const std::string &stringValue(const Token &t) const { return ts_.strings[t.str]; }
    bool isWord(const Token &t, const char *w) const { return t.kind == Tok::Symbol && eqNoCase(text(t), w); }
    static bool isOp(const Token &t, Op op) { return t.kind == Tok::Op && t.op == op; }
    bool atClauseEnd() const {
        Tok k = cur().kind;
        return k == Tok::EndClause || k == Tok::Eof;
    }
    // A keyword at the start of a clause: not a label and not an assignment.
    bool isClauseKeyword(const char *w) const {
        // Looking one token ahead keeps keywords usable as names: `end = 5` inside a block is an
        // assignment and does not close the block.
        const Token &n = peek();
        return isWord(cur(), w) && !isOp(n, Op::Eq) && n.kind != Tok::Colon;
    }
    std::string found() const { return std::string(text(cur())); }
    void skipNullClauses() {
        while (cur().kind == Tok::EndClause) advance();
    }

    // ---- errors
    [[noreturn]] void fail(int code, int subcode, const std::vector<std::string> &inserts, int line = 0) const;
    [[noreturn]] void failExpr() const;
    // Deep nesting (parentheses, prefix operators, DO/IF blocks) ends as
    // error 11 before the thread's stack does.
    void checkDepth() const {
        // The address of a local stands for the current stack depth. The test expects a stack that
        // grows downwards: once the address drops below parseStackLimit, the parse ends with error
        // 11.1.
        char probe;
        if (parseStackLimit ? &probe < parseStackLimit : false) fail(11, 1, {});
    }
    void endClause(const char *what);
    void closeWith(Tok close, int openLine);

    // Nodes belong to the arena of the package, so the raw pointers between them need no freeing
    // and live as long as the package does.
    template <class T>
    T *make() { return pkg_->arena.make<T>(clauseLine_); }

    // ---- expressions
    bool isStop(const Token &t) const;
    // Prefix operators are left out: parseExpr() adds them itself, and in parseConcat() a `+` or
    // `-` after a term has to stay infix.
    static bool startsTerm(const Token &t) {
        return t.kind == Tok::Symbol || t.kind == Tok::String || t.kind == Tok::LParen;
    }
    Expr *parseExpr();
    Expr *parseExprWith(const char *const *stops, bool required);
    Expr *parseOr();
    Expr *parseAnd();
    Expr *parseCompare();
    Expr *parseConcat();
    Expr *parseAdditive();
    Expr *parseMultiplicative();
    Expr *parsePower();
    Expr *parsePrefix();
    Expr *parseTerm();
    Expr *parsePrimary();
    Expr *parsePostfix(Expr *e);
    Expr *parseCall(const Token &name, bool quoted);
    std::vector<Expr *> parseArgList(Tok close);
    std::vector<Expr *> parseParenList();
    Expr *binary(Op op, Expr *l, Expr *r);
    Expr *symbolExpr(const Token &t);
    Expr *targetExpr(const Token &t);
    void requireVariable(const Token &t) const;
    LiteralExpr *emptyLiteral();

    // ---- instructions
    Code *parseCode();
    Instr *parseInstruction();
    Instr *parseKeyword(Kw kw);
    Instr *parseLabel();
    Instr *parseAssignment();
    Instr *parseExpressionClause();
    Instr *parseSay(InstrKind kind);
    Instr *parseAddress();
    Instr *parseCall();
    Instr *parseOnOff(InstrKind kind);
    Instr *parseReturn(InstrKind kind);
    Instr *parseIf();
    Instr *parseBranch(int keywordLine, bool afterElse);
    Instr *parseDo(bool isLoop);
    void parseRepetitor(DoInstr *d, bool isLoop, std::string *control);
    void takeControlVariable(DoInstr *d, std::string *control);
    void parseControlledLoop(DoInstr *d, std::string *control);
    void parseOverLoop(DoInstr *d, std::string *control);
    void parseConditional(DoInstr *d);
    void parseBlockBody(std::vector<Instr *> *body, int errSub, int openLine);
    Instr *parseSelect();
    SelectInstr::When parseWhen();
    std::string parseLabelOption();
    Instr *parseLeave(InstrKind kind);
    Instr *parseUse();
    std::vector<ExposeItem> parseNameList(const char *what);
    Instr *parseProcedure();
    Instr *parseSignal();
    Instr *parseRaise();
    void parseRaiseOption(RaiseInstr *r);
    Instr *parseParse();
    Instr *parseParseFrom(ParseInstr *p);
    void parseTemplates(ParseInstr *p);
    TemplateItem parsePosition();
    Expr *parseParenPattern();
    Instr *parseNumeric();
    Instr *parseForward();
    Instr *parseGuard();
    Instr *parseTrace(InstrKind kind);

    // ---- directives
    void parseDirective();
    std::string directiveName(const char *after, bool upperStrings);
    void requireNoCode(const char *directive);
    void parseRequires(int line);
    void parseRoutine(int line);
    void parseClass(int line);
    void parseMethod(int line, bool attributeDirective);
    void parseMethodOptions(MethodDef *m, bool attributeDirective);
    void parseConstant(int line);
    void addMethodKey(const std::string &name, bool isClass, int line);
};

// ------------------------------------------------------------------ errors

void Parser::fail(int code, int subcode, const std::vector<std::string> &inserts, int line) const {
    ParseFail f;
    f.err.code = code;
    f.err.subcode = subcode;
    if (!line) {
        // Reads the token directly, since cur() could throw a lexer error in place of the one
        // being built.
        const Token &t = ts_.tokens[pos_];
        // Without an explicit line, an error at the end of a clause is put on the clause's own
        // line, and one at a real token on that token's line, which matters when a clause spans
        // several lines.
        line = t.kind == Tok::EndClause || t.kind == Tok::Eof ? clauseLine_ : t.line;
    }
    f.err.line = line;
    f.err.message = errorMessage(code, subcode, inserts);
    throw f;
}

// An expression was wanted (or a clause should have ended) at cur().
void Parser::failExpr() const {
    // Each fail() throws, so the cases do not fall through. Separators in the wrong place get
    // their own messages, and everything else is reported with the text found.
    switch (cur().kind) {
    case Tok::Comma: fail(37, 1, {});
    case Tok::RParen: fail(37, 2, {});
    case Tok::RBracket: fail(37, 3, {});
    default: fail(35, 1, {found()});
    }
}

// Checks that the clause is finished but leaves the EndClause token in place; the loops over
// instructions skip it later. The argument names what came before the surplus text in error 21.1.
void Parser::endClause(const char *what) {
    if (atClauseEnd()) return;
    Tok k = cur().kind;
    // A stray comma or closing bracket is reported as 37.x, which says more than "unexpected text
    // after the clause".
    if (k == Tok::Comma || k == Tok::RParen || k == Tok::RBracket) failExpr();
    fail(21, 1, {what, found()});
}

void Parser::closeWith(Tok close, int openLine) {
    if (cur().kind == close) {
        advance();
        return;
    }
    // Reaching the end of the clause means the bracket was not closed, so the error names the line
    // where it was opened. With another token in the way, that token is the error: `(a, b)` as a
    // plain group gives 37.1 at the comma.
    if (atClauseEnd()) fail(36, close == Tok::RParen ? 1 : 2, {std::to_string(openLine)}, openLine);
    failExpr();
}

// ------------------------------------------------------------------ expressions

bool Parser::isStop(const Token &t) const {
    // Only symbols can be stop words, so a quoted 'THEN' is still an ordinary string.
    return stops_ && t.kind == Tok::Symbol && inList(text(t), stops_);
}

// Null when no expression starts here (an empty expression).
Expr *Parser::parseExpr() {
    const Token &t = cur();
    bool prefix = t.kind == Tok::Op && (t.op == Op::Not || t.op == Op::Sub || t.op == Op::Add);
    // Nothing is consumed when null is returned. The caller then decides whether an empty
    // expression is allowed, and its endClause() or failExpr() reports a token that cannot start
    // one, such as `*`.
    if ((!startsTerm(t) && !prefix) || isStop(t)) return nullptr;
    return parseOr();
}

Expr *Parser::parseExprWith(const char *const *stops, bool required) {
    // Saving the outer list makes nesting work. In `if (then) then say 1` the parentheses clear
    // the list, so the inner THEN is a variable; after `)` the list is back and the second THEN
    // ends the condition.
    const char *const *saved = stops_;
    stops_ = stops;
    Expr *e = parseExpr();
    stops_ = saved;
    if (!e && required) failExpr();
    return e;
}

Expr *Parser::binary(Op op, Expr *l, Expr *r) {
    auto *b = make<BinaryExpr>();
    b->op = op;
    b->left = l;
    b->right = r;
    return b;
}

// Lowest level of the precedence chain: or, and, comparison, concatenation, addition,
// multiplication, power, prefix, term. Each level parses its operands with the next and loops,
// which makes it left-associative. Or and Xor share this level, so `a | b && c` is `(a | b) && c`.
Expr *Parser::parseOr() {
    Expr *l = parseAnd();
    while (isOp(cur(), Op::Or) || isOp(cur(), Op::Xor)) {
        Op op = cur().op;
        advance();
        l = binary(op, l, parseAnd());
    }
    return l;
}

Expr *Parser::parseAnd() {
    Expr *l = parseCompare();
    while (isOp(cur(), Op::And)) {
        advance();
        l = binary(Op::And, l, parseCompare());
    }
    return l;
}

// Relies on the order of the Op enumerators: the comparison operators must stay together, from Eq
// to StrictLe, with nothing else between them.
static bool isComparison(Op op) { return op >= Op::Eq && op <= Op::StrictLe; }

// An `=` met here is a comparison, because parseInstruction() has already taken out the clauses
// where it assigns. Chains group to the left: `a = b = c` compares the result of `a = b` with c.
Expr *Parser::parseCompare() {
    Expr *l = parseConcat();
    while (cur().kind == Tok::Op && isComparison(cur().op)) {
        Op op = cur().op;
        advance();
        l = binary(op, l, parseConcat());
    }
    return l;
}

// "||", and terms that follow each other with (ConcatBlank) or without (Abut)
// whitespace between them.
Expr *Parser::parseConcat() {
    // A `-` after a term never gets this far, because parseAdditive() has taken it: `a -b`
    // subtracts, while `a b` and `a (b)` join with a blank and `'x'b` joins without one.
    Expr *l = parseAdditive();
    for (;;) {
        const Token &t = cur();
        if (isOp(t, Op::Concat)) {
            advance();
            l = binary(Op::Concat, l, parseAdditive());
        } else if ((startsTerm(t) && !isStop(t)) || isOp(t, Op::Not)) {
            // no infix operator is written "\": after a term it starts the next one
            Op op = (t.flags & kSpaceBefore) ? Op::ConcatBlank : Op::Abut;
            // No advance() here: the current token is the first one of the right operand, not an
            // operator.
            l = binary(op, l, parseAdditive());
        } else {
            return l;
        }
    }
}

Expr *Parser::parseAdditive() {
    Expr *l = parseMultiplicative();
    while (isOp(cur(), Op::Add) || isOp(cur(), Op::Sub)) {
        Op op = cur().op;
        advance();
        l = binary(op, l, parseMultiplicative());
    }
    return l;
}

Expr *Parser::parseMultiplicative() {
    Expr *l = parsePower();
    for (;;) {
        const Token &t = cur();
        if (t.kind != Tok::Op || (t.op != Op::Mul && t.op != Op::Div && t.op != Op::IntDiv && t.op != Op::Rem))
            return l;
        Op op = t.op;
        advance();
        l = binary(op, l, parsePower());
    }
}

// Groups to the left, so `2**3**2` is `(2**3)**2`, which is 64. The right operand may carry its
// own sign, as in `2**-1`.
Expr *Parser::parsePower() {
    Expr *l = parsePrefix();
    while (isOp(cur(), Op::Pow)) {
        advance();
        l = binary(Op::Pow, l, parsePrefix());
    }
    return l;
}

// Prefix operators bind tighter than any infix one: -2**2 is 4.
Expr *Parser::parsePrefix() {
    // Chains of prefix operators recurse through this method without reaching parsePrimary(), so
    // the depth has to be checked here too.
    checkDepth();
    const Token &t = cur();
    if (t.kind == Tok::Op && (t.op == Op::Not || t.op == Op::Sub || t.op == Op::Add)) {
        auto *u = make<UnaryExpr>();
        // The signs are renamed to Neg and Plus, so a unary node cannot be mistaken for
        // subtraction or addition.
        u->op = t.op == Op::Not ? Op::Not : t.op == Op::Sub ? Op::Neg : Op::Plus;
        advance();
        u->operand = parsePrefix();
        return u;
    }
    return parseTerm();
}

// A term is a primary with its messages and indexes attached. FORWARD and the clause parser call
// this directly when they need one operand without infix operators.
Expr *Parser::parseTerm() { return parsePostfix(parsePrimary()); }

Expr *Parser::parsePrimary() {
    // Needed as well as the check in parsePrefix(), since parseCall() and parseTerm() can get here
    // without passing through it.
    checkDepth();
    const Token &t = cur();
    const Token &next = peek();
    // The parenthesis must touch the name: `f(x)` is a call, `f (x)` is the value of f, a blank
    // and x.
    bool callParen = next.kind == Tok::LParen && !(next.flags & kSpaceBefore);
    switch (t.kind) {
    case Tok::Symbol:
        // An environment symbol cannot be called: `.array(x)` becomes the symbol joined to the
        // value of `(x)`.
        if (callParen && classify(text(t)) != SymClass::Env) return parseCall(t, false);
        advance();
        return symbolExpr(t);
    case Tok::String: {
        // A hex or binary string is data, not a routine name, so a parenthesis right after it
        // starts a new term.
        if (callParen && !(t.flags & (kHexString | kBinString))) return parseCall(t, true);
        auto *lit = make<LiteralExpr>();
        lit->value = stringValue(t);
        lit->isString = true;
        advance();
        return lit;
    }
    case Tok::LParen: {
        int openLine = t.line;
        advance();
        Expr *e = parseExprWith(nullptr, true);
        closeWith(Tok::RParen, openLine);
        // Parentheses leave no node of their own; the grouping survives only in the shape of the
        // tree.
        return e;
    }
    default:
        failExpr();
    }
}

Expr *Parser::parseCall(const Token &name, bool quoted) {
    auto *c = make<CallExpr>();
    // A quoted name keeps its case and a symbol is upper-cased; the quoted flag lets later stages
    // tell the two apart.
    c->name = quoted ? stringValue(name) : upper(name);
    c->quoted = quoted;
    advance();
    c->args = parseArgList(Tok::RParen);
    // Marks the common form ARG(n) with one literal digit: `arg(2)` sets argDigit to 2. `arg(0)`,
    // `arg(10)`, a variable argument, a second argument or a quoted "ARG" leave it unset.
    if (!quoted && c->name == "ARG" && c->args.size() == 1 && c->args[0] && c->args[0]->kind == ExprKind::Literal) {
        const std::string &n = static_cast<LiteralExpr *>(c->args[0])->value;
        if (n.size() == 1 && n[0] >= '1' && n[0] <= '9') c->argDigit = static_cast<uint8_t>(n[0] - '0');
    }
    return c;
}

// At the opening '(' or '['.  Omitted arguments are null; "()" is no argument.
std::vector<Expr *> Parser::parseArgList(Tok close) {
    int openLine = cur().line;
    advance();
    // Stop words lose their meaning inside brackets, so `do i = 1 to f(by)` passes the variable
    // BY.
    const char *const *saved = stops_;
    stops_ = nullptr;
    std::vector<Expr *> args;
    if (cur().kind == close) {
        advance();
    } else {
        for (;;) {
            // Empty places are kept so that positions stay right: `f(a,,b)` gives a, null, b, and
            // `f(a,)` gives a, null.
            Expr *e = cur().kind == Tok::Comma || cur().kind == close ? nullptr : parseExpr();
            args.push_back(e);
            if (cur().kind != Tok::Comma) break;
            advance();
        }
        // Also catches a token that cannot start an argument: parseExpr() returned null without
        // moving, so the token is still here and is not the closing one.
        closeWith(close, openLine);
    }
    stops_ = saved;
    return args;
}

// The (e1, e2, ...) of RAISE ... ARRAY and FORWARD ARRAY.
std::vector<Expr *> Parser::parseParenList() {
    // Checked here because parseArgList() skips its first token without looking at it.
    if (cur().kind != Tok::LParen) failExpr();
    return parseArgList(Tok::RParen);
}

// Each round wraps what has been built so far, so `a~b[1]~c` sends C to the element of the result
// of `a~b`.
Expr *Parser::parsePostfix(Expr *e) {
    for (;;) {
        const Token &t = cur();
        // Spacing is not looked at here, unlike for `(`: `a [1]` is an index too.
        if (t.kind == Tok::LBracket) {
            auto *ix = make<IndexExpr>();
            ix->target = e;
            ix->args = parseArgList(Tok::RBracket);
            e = ix;
            continue;
        }
        if (t.kind != Tok::Tilde && t.kind != Tok::DTilde) return e;
        auto *m = make<MessageExpr>();
        m->target = e;
        m->cascade = t.kind == Tok::DTilde;
        std::string tilde(text(t));
        advance();
        const Token &n = cur();
        // Message names are folded to upper case even when quoted, as directiveName() does for
        // method names, so the two match.
        if (n.kind == Tok::Symbol) m->name = upper(n);
        else if (n.kind == Tok::String) m->name = upperCopy(stringValue(n));
        else fail(19, 8, {tilde, found()});
        advance();
        // `~name:scope` names the class where the method search starts. The scope must be a
        // symbol, and the node built from it is evaluated like any other.
        if (cur().kind == Tok::Colon) {
            advance();
            if (cur().kind != Tok::Symbol) fail(20, 1, {"\":\"", found()});
            m->scope = symbolExpr(cur());
            advance();
        }
        // As with function calls, the argument list must touch the name; in `x~m (y)` the
        // parenthesis begins a new term.
        if (cur().kind == Tok::LParen && !(cur().flags & kSpaceBefore)) m->args = parseArgList(Tok::RParen);
        e = m;
    }
}

Expr *Parser::symbolExpr(const Token &t) {
    std::string u = upper(t);
    switch (classify(u)) {
    case SymClass::Constant: {
        auto *lit = make<LiteralExpr>();
        lit->value = std::move(u);
        return lit;
    }
    case SymClass::Env: {
        auto *env = make<EnvExpr>();
        // Stored without its leading dot: `.array` becomes ARRAY.
        env->name = u.substr(1);
        return env;
    }
    case SymClass::Var:
    case SymClass::Stem: {
        auto *v = make<VarExpr>();
        v->kind = classify(u) == SymClass::Var ? ExprKind::Var : ExprKind::Stem;
        v->name = std::move(u);
        return v;
    }
    case SymClass::Compound:
        break;
    }
    auto *c = make<CompoundExpr>();
    // Splits at every dot. `a.b..3` has the stem "A." and the tail parts "B", "" and "3".
    size_t dot = u.find('.');
    c->stem = u.substr(0, dot + 1);
    for (size_t start = dot + 1;;) {
        size_t end = u.find('.', start);
        TailPart part;
        part.text = u.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // An empty part or one that begins with a digit stands for itself; other parts are marked
        // as not constant, to be replaced by the value of the variable of that name.
        part.isConstant = part.text.empty() || isDigit(static_cast<unsigned char>(part.text[0]));
        c->tails.push_back(std::move(part));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return c;
}

void Parser::requireVariable(const Token &t) const {
    std::string_view s = text(t);
    switch (classify(s)) {
    case SymClass::Constant:
        // The subcode tells what was wrong: `12` gives 31.1 for a number, `1x` gives 31.2 for
        // another symbol that starts with a digit, and `.` or `.true` give 31.3 for a leading dot.
        if (isNumberSymbol(s)) fail(31, 1, {std::string(s)});
        fail(31, s[0] == '.' ? 3 : 2, {std::string(s)});
    case SymClass::Env:
        fail(31, 3, {std::string(s)});
    default:
        return;
    }
}

// A variable that receives a value: VarExpr (Var or Stem) or CompoundExpr.
Expr *Parser::targetExpr(const Token &t) {
    requireVariable(t);
    return symbolExpr(t);
}

LiteralExpr *Parser::emptyLiteral() {
    auto *lit = make<LiteralExpr>();
    lit->isString = true;
    return lit;
}

// ------------------------------------------------------------------ clauses

Code *Parser::parseCode() {
    // The package owns each Code through a unique_ptr, so the raw pointers kept in methods and
    // routines stay good when the codes vector grows.
    pkg_->codes.push_back(std::make_unique<Code>());
    Code *c = pkg_->codes.back().get();
    code_ = c;
    // Starts again with just the list of the body itself. parseLabel() relies on this: a size of 1
    // means no enclosing block body.
    lists_.assign(1, &c->instrs);
    skipNullClauses();
    c->firstLine = cur().line;
    for (;;) {
        skipNullClauses();
        Tok k = cur().kind;
        // Stops in front of `::` without consuming it; parsePackage() takes over from there.
        if (k == Tok::Eof || k == Tok::DColon) return c;
        Instr *in = parseInstruction();
        // The index is taken before the push, so it is the label's own position. emplace() keeps
        // an existing entry, so the first of several equal labels wins.
        if (in->kind == InstrKind::Label) c->labels.emplace(static_cast<LabelInstr *>(in)->name, c->instrs.size());
        c->instrs.push_back(in);
    }
}

Instr *Parser::parseInstruction() {
    checkDepth();
    const Token &t = cur();
    // Set before anything is made, so every node of this clause carries its line, and nested
    // instructions set it again for themselves.
    clauseLine_ = t.line;
    if (t.kind == Tok::Symbol) {
        const Token &n = peek();
        // The order of these tests lets any keyword serve as a name: `say:` is a label and `say =
        // 1` an assignment, and only then is SAY looked up as a keyword.
        if (n.kind == Tok::Colon && classify(text(t)) != SymClass::Env) return parseLabel();
        if (isOp(n, Op::Eq)) return parseAssignment();
        Kw kw = keywordOf(text(t));
        if (kw != Kw::None) return parseKeyword(kw);
    }
    return parseExpressionClause();
}

Instr *Parser::parseKeyword(Kw kw) {
    switch (kw) {
    case Kw::Say: return parseSay(InstrKind::Say);
    case Kw::Push: return parseSay(InstrKind::Push);
    case Kw::Queue: return parseSay(InstrKind::Queue);
    case Kw::Interpret: return parseSay(InstrKind::Interpret);
    case Kw::Call: return parseCall();
    case Kw::Return: return parseReturn(InstrKind::Return);
    case Kw::Exit: return parseReturn(InstrKind::Exit);
    case Kw::Reply: return parseReturn(InstrKind::Reply);
    case Kw::If: return parseIf();
    case Kw::Do: return parseDo(false);
    case Kw::Loop: return parseDo(true);
    case Kw::Select: return parseSelect();
    case Kw::Leave: return parseLeave(InstrKind::Leave);
    case Kw::Iterate: return parseLeave(InstrKind::Iterate);
    case Kw::Use: return parseUse();
    case Kw::Procedure: return parseProcedure();
    case Kw::Signal: return parseSignal();
    case Kw::Raise: return parseRaise();
    case Kw::Parse: return parseParse();
    case Kw::Numeric: return parseNumeric();
    case Kw::Forward: return parseForward();
    case Kw::Guard: return parseGuard();
    case Kw::Trace: return parseTrace(InstrKind::Trace);
    case Kw::Address: return parseAddress();
    case Kw::Options: {   // accepted; no option changes anything here
        advance();
        while (!atClauseEnd()) advance();
        return make<NopInstr>();
    }
    case Kw::Nop: {
        advance();
        endClause("NOP keyword");
        return make<NopInstr>();
    }
    case Kw::Expose: {
        advance();
        auto *e = make<ExposeInstr>();
        e->items = parseNameList("EXPOSE");
        return e;
    }
    case Kw::Drop: {
        advance();
        auto *d = make<DropInstr>();
        d->items = parseNameList("DROP");
        return d;
    }
    // Short forms of PARSE UPPER ARG and PARSE UPPER PULL; the rest of the clause is the template.
    case Kw::Arg:
    case Kw::Pull: {
        advance();
        auto *p = make<ParseInstr>();
        p->source = kw == Kw::Arg ? ParseInstr::Arg : ParseInstr::Pull;
        p->upper = true;
        parseTemplates(p);
        return p;
    }
    // These words are consumed by the parsers of IF, SELECT and DO where they belong. One that
    // arrives here starts a clause of its own without its opening instruction.
    case Kw::Then: fail(8, 1, {});
    case Kw::Else: fail(8, 2, {});
    case Kw::When: fail(9, 1, {});
    case Kw::Otherwise: fail(9, 2, {});
    case Kw::End: fail(10, 1, {});
    case Kw::None: break;
    }
    return parseExpressionClause();
}

// name: -- the colon ends the clause.
Instr *Parser::parseLabel() {
    auto *l = make<LabelInstr>();
    l->name = upper(cur());
    // Two steps: over the name and over the colon, which parseInstruction() has already seen.
    advance();
    advance();
    // A label in a block or branch is noted with its place. If `if x then lab:` is the fourth
    // instruction of the body, three are in the list already, so LAB maps to index 3, the IF
    // itself. Deeper down, the list of the block is stored along with the index.
    if (nesting_ > 0) {
        code_->nestedLabels.push_back(l->name);
        // the list that gets this label (or the IF/SELECT holding it) next
        std::vector<Instr *> *list = lists_.back();
        if (lists_.size() == 1) code_->labels.emplace(l->name, list->size());
        else code_->nestedAt.emplace(l->name, NestedLabel{list, list->size()});
    }
    return l;
}

Instr *Parser::parseAssignment() {
    auto *a = make<AssignInstr>();
    a->target = targetExpr(cur());
    // Past the target and past the `=`, whose presence parseInstruction() has checked.
    advance();
    advance();
    a->value = parseExpr();
    if (!a->value) a->value = emptyLiteral();
    endClause("expression");
    return a;
}

// obj~m(...) or obj[i] alone is a message instruction, followed by '=' an
// assignment through the message; any other expression is a command.
Instr *Parser::parseExpressionClause() {
    if (startsTerm(cur())) {
        // A trial parse of one term decides what the clause is. `a~b` alone is a message
        // instruction; in `a~b + 1` the trial stops at `+`, so the clause is read again from the
        // start as a full expression.
        size_t savedPos = pos_;
        size_t savedNodes = pkg_->arena.nodes.size();
        Expr *e = parseTerm();
        if (e->kind == ExprKind::Message || e->kind == ExprKind::Index) {
            if (isOp(cur(), Op::Eq)) {
                advance();
                auto *a = make<AssignInstr>();
                a->target = e;
                a->value = parseExpr();
                if (!a->value) a->value = emptyLiteral();
                endClause("expression");
                return a;
            }
            if (atClauseEnd()) {
                auto *s = make<ExprStmtInstr>();
                s->value = e;
                return s;
            }
        }
        pos_ = savedPos;
        // The nodes of the trial must not be used after this; e is replaced by the parse below.
        pkg_->arena.nodes.resize(savedNodes);  // drop the trial parse
    }
    Expr *e = parseExpr();
    // A clause that starts with something no expression can start with, such as `)` or `*`, ends
    // here.
    if (!e) failExpr();
    endClause("expression");
    auto *c = make<CommandInstr>();
    c->command = e;
    return c;
}

Instr *Parser::parseSay(InstrKind kind) {
    advance();
    auto *s = make<SayInstr>();
    s->kind = kind;
    // The value stays null when no expression follows, for instance in a bare SAY; whoever runs
    // the instruction must allow for that.
    s->value = parseExpr();
    endClause("expression");
    return s;
}

Instr *Parser::parseReturn(InstrKind kind) {
    advance();
    auto *r = make<ReturnInstr>();
    r->kind = kind;
    // Null when nothing follows, which keeps `return` distinct from `return ''`.
    r->value = parseExpr();
    endClause("expression");
    return r;
}

// CALL name [args] | CALL (expr) [args] | CALL ON|OFF condition [NAME label]
Instr *Parser::parseCall() {
    advance();
    // Tested first, so a routine named ON or OFF can be called only with its name in quotes.
    if (isWord(cur(), "ON") || isWord(cur(), "OFF")) return parseOnOff(InstrKind::CallOnOff);
    auto *c = make<CallInstr>();
    const Token &t = cur();
    if (t.kind == Tok::LParen) {
        // parsePrimary() takes the parenthesized name and nothing after it; what follows is the
        // argument list.
        c->dynamicName = parsePrimary();
    } else if (t.kind == Tok::Symbol && classify(text(t)) != SymClass::Env) {
        c->name = upper(t);
        advance();
    } else if (t.kind == Tok::String) {
        c->name = stringValue(t);
        c->quoted = true;
        advance();
    } else {
        fail(19, 2, {found()});
    }
    // Returning here keeps a call without arguments distinct from one with an omitted argument.
    if (atClauseEnd()) return c;
    for (;;) {
        // Omitted arguments are null, as in parseArgList(): `call f a,,b` gives a, null, b, and a
        // trailing comma adds a final null.
        Expr *e = nullptr;
        if (cur().kind != Tok::Comma && !atClauseEnd()) {
            e = parseExpr();
            if (!e) failExpr();
        }
        c->args.push_back(e);
        if (cur().kind != Tok::Comma) break;
        advance();
    }
    endClause("expression");
    return c;
}

Instr *Parser::parseOnOff(InstrKind kind) {
    auto *o = make<OnOffInstr>();
    o->kind = kind;
    // The caller has made sure that the current word is ON or OFF.
    o->on = isWord(cur(), "ON");
    advance();
    const bool call = kind == InstrKind::CallOnOff;
    const Token &t = cur();
    if (t.kind != Tok::Symbol || !inList(text(t), call ? kCallConditions : kSignalConditions))
        fail(25, call ? (o->on ? 1 : 2) : (o->on ? 3 : 4), {found()});
    o->condition = upper(t);
    // Without NAME the label is the condition itself. `signal on user bad name fix` ends with
    // condition "USER BAD" and label "FIX"; without the NAME part the label is "BAD".
    o->label = o->condition;
    advance();
    if (o->condition == "USER") {
        if (cur().kind != Tok::Symbol) fail(20, 1, {"USER", found()});
        o->label = upper(cur());
        o->condition += " " + o->label;
        advance();
    }
    // With OFF there is no label to name, so NAME falls through to the error in endClause().
    if (o->on && isWord(cur(), "NAME")) {
        advance();
        const Token &n = cur();
        if (n.kind == Tok::Symbol) o->label = upper(n);
        else if (n.kind == Tok::String) o->label = stringValue(n);
        else fail(19, 3, {found()});
        advance();
    }
    endClause("condition name");
    return o;
}

Instr *Parser::parseIf() {
    // Kept in a local because parsing the branches moves clauseLine_ on.
    const int ifLine = clauseLine_;
    advance();
    auto *i = make<IfInstr>();
    i->cond = parseExprWith(kStopThen, true);
    // THEN may stand on a line of its own, and so may ELSE below.
    skipNullClauses();
    if (!isClauseKeyword("THEN")) fail(18, 1, {std::to_string(ifLine), found()}, ifLine);
    int thenLine = cur().line;
    advance();
    i->thenBranch = parseBranch(thenLine, false);
    // The search for ELSE has to skip clause ends; without an ELSE the position goes back to where
    // the THEN branch stopped. Since the inner IF looks first, an ELSE belongs to the nearest IF
    // that is still open.
    size_t afterThen = pos_;
    skipNullClauses();
    if (isClauseKeyword("ELSE")) {
        int elseLine = cur().line;
        advance();
        i->elseBranch = parseBranch(elseLine, true);
    } else {
        pos_ = afterThen;
    }
    return i;
}

// The one instruction after THEN or ELSE (THEN and ELSE end a clause).
Instr *Parser::parseBranch(int keywordLine, bool afterElse) {
    // Empty clauses do not count as the branch, so a branch that does nothing has to be written
    // with NOP.
    skipNullClauses();
    Tok k = cur().kind;
    if (k == Tok::Eof || k == Tok::DColon || (!afterElse && isClauseKeyword("ELSE")))
        fail(14, afterElse ? 4 : 3, {std::to_string(keywordLine)}, keywordLine);
    if (isClauseKeyword("END")) fail(10, afterElse ? 6 : 5, {});
    // Raised around the branch so that parseLabel() treats a label there as nested, although the
    // branch has no list of its own.
    ++nesting_;
    Instr *in = parseInstruction();
    --nesting_;
    return in;
}

Instr *Parser::parseDo(bool isLoop) {
    const int doLine = clauseLine_;
    advance();
    auto *d = make<DoInstr>();
    // The order is fixed: LABEL option, repetitor, then WHILE or UNTIL. Each step consumes nothing
    // if its part is missing.
    d->label = parseLabelOption();
    std::string control;
    parseRepetitor(d, isLoop, &control);
    parseConditional(d);
    endClause(isLoop ? "LOOP instruction" : "DO instruction");
    // Lets LEAVE, ITERATE and END name the loop by its control variable when no LABEL was given.
    if (d->label.empty()) d->label = control;

    bool repetitive = d->loop != LoopKind::Simple || d->whileCond || d->untilCond;
    // Must be in place before the body is parsed, as LEAVE and ITERATE inside it are checked on
    // the spot, and must come off right after.
    blocks_.push_back(Block{d->label, control, repetitive});
    parseBlockBody(&d->body, 1, doLine);
    blocks_.pop_back();

    d->endLine = cur().line;
    // Errors in the END clause should name its own line, not that of the last instruction in the
    // body.
    clauseLine_ = d->endLine;
    advance();
    if (cur().kind == Tok::Symbol) {
        std::string name = upper(cur());
        // Either name will do: `do label x i = 1 to 3` may close with `end x` or `end i`. With no
        // name at all, any word after END is an error.
        if (name != d->label && name != control)
            fail(10, d->label.empty() ? 3 : 2, {std::to_string(doLine), found()});
        advance();
    }
    endClause("END clause");
    return d;
}

void Parser::parseRepetitor(DoInstr *d, bool isLoop, std::string *control) {
    const Token &t = cur();
    const Token &n = peek();
    const bool symbol = t.kind == Tok::Symbol;
    if (atClauseEnd()) {
        d->loop = isLoop ? LoopKind::Forever : LoopKind::Simple;
    } else if (symbol && isOp(n, Op::Eq)) {
        parseControlledLoop(d, control);
    } else if (isWord(t, "FOREVER")) {
        d->loop = LoopKind::Forever;
        advance();
    } else if (isWord(t, "WHILE") || isWord(t, "UNTIL")) {
        d->loop = LoopKind::Forever;  // only the condition ends it
    } else if (symbol && isWord(n, "OVER")) {
        parseOverLoop(d, control);
    } else {
        d->loop = LoopKind::Count;
        // `do 5` or `do n while c`: the count ends at WHILE or UNTIL.
        d->forCount = parseExprWith(kStopCond, true);
    }
}

// At the control variable; consumes it and the '=' or OVER after it.
void Parser::takeControlVariable(DoInstr *d, std::string *control) {
    d->control = targetExpr(cur());
    *control = upper(cur());
    advance();
    advance();
}

// i = from [TO t] [BY b] [FOR f], the options in any order, each once.
void Parser::parseControlledLoop(DoInstr *d, std::string *control) {
    d->loop = LoopKind::Controlled;
    takeControlVariable(d, control);
    d->from = parseExprWith(kStopDoFrom, true);
    for (;;) {
        const Token &k = cur();
        // slot points at the field of the option found, so the check for a repeat and the store
        // below serve all three. For `i = 1 to 10 by 2` it points at to, then at by.
        Expr **slot = isWord(k, "TO") ? &d->to : isWord(k, "BY") ? &d->by : isWord(k, "FOR") ? &d->forCount : nullptr;
        // Leaves WHILE, UNTIL or the end of the clause to parseDo(), which also rejects anything
        // else.
        if (!slot) return;
        if (*slot) fail(27, 1, {upper(k)});
        advance();
        *slot = parseExprWith(kStopDoFrom, true);
    }
}

// i OVER collection [FOR f]
void Parser::parseOverLoop(DoInstr *d, std::string *control) {
    d->loop = LoopKind::Over;
    takeControlVariable(d, control);
    // The collection goes into from, the field that holds the start value in a controlled loop;
    // the loop kind tells which is meant.
    d->from = parseExprWith(kStopOver, true);
    if (!isWord(cur(), "FOR")) return;
    advance();
    d->forCount = parseExprWith(kStopOver, true);
    if (isWord(cur(), "FOR")) fail(27, 1, {"FOR"});
}

void Parser::parseConditional(DoInstr *d) {
    const Token &k = cur();
    bool isWhile = isWord(k, "WHILE");
    if (!isWhile && !isWord(k, "UNTIL")) return;
    advance();
    Expr *c = parseExprWith(kStopCond, true);
    (isWhile ? d->whileCond : d->untilCond) = c;
    // One condition per loop: in `while a until b` the first expression stops at UNTIL, which is
    // then reported.
    if (isWord(cur(), "WHILE") || isWord(cur(), "UNTIL")) fail(27, 1, {upper(cur())});
}

// Instructions up to (not including) the END of a DO or OTHERWISE.
void Parser::parseBlockBody(std::vector<Instr *> *body, int errSub, int openLine) {
    ++nesting_;
    // Registers this list so that a label inside is recorded with its index here and not in the
    // outer body.
    lists_.push_back(body);
    for (;;) {
        skipNullClauses();
        Tok k = cur().kind;
        // A directive cannot start inside a block, so `::` is as much a sign of a missing END as
        // the end of the source.
        if (k == Tok::Eof || k == Tok::DColon) fail(14, errSub, {std::to_string(openLine)}, openLine);
        if (isClauseKeyword("END")) break;
        body->push_back(parseInstruction());
    }
    lists_.pop_back();
    --nesting_;
}

Instr *Parser::parseSelect() {
    const int selLine = clauseLine_;
    advance();
    auto *s = make<SelectInstr>();
    s->label = parseLabelOption();
    endClause("SELECT instruction");
    // Not repetitive: `leave name` can end a labelled SELECT, but ITERATE cannot refer to it.
    blocks_.push_back(Block{s->label, std::string(), false});
    for (;;) {
        skipNullClauses();
        Tok k = cur().kind;
        if (k == Tok::Eof || k == Tok::DColon) fail(14, 2, {std::to_string(selLine)}, selLine);
        if (!isClauseKeyword("WHEN")) break;
        s->whens.push_back(parseWhen());
    }
    const bool otherwise = isClauseKeyword("OTHERWISE");
    // At least one WHEN is required, and after the last one only OTHERWISE or END may follow.
    if (s->whens.empty() || (!otherwise && !isClauseKeyword("END")))
        fail(7, s->whens.empty() ? 1 : 2, {std::to_string(selLine), found()});
    if (otherwise) {
        advance();
        // Kept apart from the list, because an OTHERWISE with no instructions is still an
        // OTHERWISE.
        s->hasOtherwise = true;
        parseBlockBody(&s->otherwise, 2, selLine);
    }
    blocks_.pop_back();
    clauseLine_ = cur().line;
    // END is the current token on both paths: parseBlockBody() stops in front of it, and without
    // OTHERWISE the check above has made sure of it.
    advance();  // END
    if (cur().kind == Tok::Symbol) {
        if (upper(cur()) != s->label) fail(10, 4, {std::to_string(selLine), found()});
        advance();
    }
    endClause("END clause");
    return s;
}

// WHEN expr THEN instruction
SelectInstr::When Parser::parseWhen() {
    SelectInstr::When w;
    // WHEN does not pass through parseInstruction(), so the clause line has to be set here for the
    // nodes of its condition.
    w.line = clauseLine_ = cur().line;
    advance();
    w.cond = parseExprWith(kStopThen, true);
    skipNullClauses();
    if (!isClauseKeyword("THEN")) fail(18, 2, {std::to_string(w.line), found()}, w.line);
    int thenLine = cur().line;
    advance();
    w.action = parseBranch(thenLine, false);
    return w;
}

// [LABEL name] after DO, LOOP or SELECT; "" when absent.
std::string Parser::parseLabelOption() {
    // In `do label = 1 to 3` the word is the control variable, not the option.
    if (!isWord(cur(), "LABEL") || isOp(peek(), Op::Eq)) return std::string();
    advance();
    if (cur().kind != Tok::Symbol) fail(20, 1, {"LABEL", found()});
    std::string name = upper(cur());
    advance();
    return name;
}

Instr *Parser::parseLeave(InstrKind kind) {
    const bool leave = kind == InstrKind::Leave;
    advance();
    auto *l = make<LeaveInstr>();
    l->kind = kind;
    if (cur().kind == Tok::Symbol) {
        l->name = upper(cur());
        advance();
    }
    endClause(leave ? "LEAVE instruction" : "ITERATE instruction");
    // From the innermost block outwards. Without a name, the nearest repetitive block will do, so
    // a LEAVE in a SELECT inside a loop ends the loop. With a name, LEAVE accepts any block and
    // ITERATE needs a repetitive one. This is only a check; the block found is not stored.
    for (auto b = blocks_.rbegin(); b != blocks_.rend(); ++b) {
        bool named = !l->name.empty() && (l->name == b->label || l->name == b->control);
        if (l->name.empty() ? b->repetitive : named && (leave || b->repetitive)) return l;
    }
    if (l->name.empty()) fail(28, leave ? 2 : 4, {}, clauseLine_);
    fail(28, leave ? 1 : 3, {l->name}, clauseLine_);
}

// USE [STRICT] ARG a, , b = default, ...
Instr *Parser::parseUse() {
    advance();
    auto *u = make<UseArgInstr>();
    if (isWord(cur(), "STRICT")) {
        u->strict = true;
        advance();
    }
    if (!isWord(cur(), "ARG")) fail(25, 23, {found()});
    advance();
    if (atClauseEnd()) return u;
    for (;;) {
        UseArgInstr::Target target;
        const Token &t = cur();
        // Tested before targetExpr(), which would reject it as a constant. Leaving the loop makes
        // it the last item, since endClause() allows nothing after it.
        if (t.kind == Tok::Symbol && text(t) == "...") {
            u->ellipsis = true;
            advance();
            break;
        }
        if (t.kind == Tok::Symbol) {
            target.target = targetExpr(t);
            advance();
            if (isOp(cur(), Op::Eq)) {
                advance();
                // The default ends at the comma, which is no operator; a comma inside parentheses
                // belongs to a nested argument list.
                target.defaultValue = parseExprWith(nullptr, true);
            }
        } else if (t.kind != Tok::Comma && !atClauseEnd()) {
            fail(20, 1, {"USE ARG", found()});
        }
        // An omitted position still adds an entry, without a variable, so later targets keep their
        // argument numbers: in `use arg a, , b` the variable b is the third.
        u->targets.push_back(target);
        if (cur().kind != Tok::Comma) break;
        advance();
    }
    endClause("USE ARG list");
    return u;
}

// Variable names and (indirect) lists, for EXPOSE, PROCEDURE EXPOSE and DROP.
std::vector<ExposeItem> Parser::parseNameList(const char *what) {
    std::vector<ExposeItem> items;
    while (!atClauseEnd()) {
        ExposeItem item;
        const Token &t = cur();
        if (t.kind == Tok::LParen) {
            int openLine = t.line;
            advance();
            if (cur().kind != Tok::Symbol) fail(20, 1, {what, found()});
            requireVariable(cur());
            item.name = upper(cur());
            // `(name)` stands for the names listed in the value of that variable, so the list is
            // known only at run time.
            item.indirect = true;
            advance();
            closeWith(Tok::RParen, openLine);
        } else if (t.kind == Tok::Symbol) {
            requireVariable(t);
            item.name = upper(t);
            size_t dot = item.name.find('.');
            // True for `a.b`, false for the stem `a.`, whose dot is the last character.
            item.compound = dot != std::string::npos && dot + 1 != item.name.size();
            advance();
        } else {
            fail(20, 1, {what, found()});
        }
        items.push_back(std::move(item));
    }
    return items;
}

Instr *Parser::parseProcedure() {
    advance();
    auto *p = make<ProcedureInstr>();
    if (isWord(cur(), "EXPOSE")) {
        advance();
        // The list runs to the end of the clause, so no endClause() is needed.
        p->expose = parseNameList("EXPOSE");
    } else if (!atClauseEnd()) {
        fail(25, 17, {found()});
    }
    return p;
}

Instr *Parser::parseSignal() {
    advance();
    const Token &t = cur();
    if (isWord(t, "ON") || isWord(t, "OFF")) return parseOnOff(InstrKind::SignalOnOff);
    if (isWord(t, "VALUE") || t.kind == Tok::LParen) {
        // An opening parenthesis is not skipped: it belongs to the expression, which may go on
        // after the closing one.
        if (t.kind != Tok::LParen) advance();
        auto *s = make<SignalValueInstr>();
        s->value = parseExprWith(nullptr, true);
        endClause("expression");
        return s;
    }
    auto *s = make<SignalInstr>();
    if (t.kind == Tok::Symbol) s->label = upper(t);
    else if (t.kind == Tok::String) s->label = stringValue(t);
    else fail(19, 4, {found()});
    advance();
    endClause("label name");
    return s;
}

Instr *Parser::parseRaise() {
    advance();
    auto *r = make<RaiseInstr>();
    const Token &t = cur();
    // Unlike the lists for CALL ON and SIGNAL ON, this one has PROPAGATE and no ANY.
    if (t.kind != Tok::Symbol || !inList(text(t), kRaiseConditions)) fail(25, 21, {found()});
    r->condition = upper(t);
    advance();
    if (r->condition == "USER") {
        if (cur().kind != Tok::Symbol) fail(20, 1, {"USER", found()});
        r->userName = upper(cur());
        advance();
    } else if (r->condition == "SYNTAX" || r->condition == "ERROR" || r->condition == "FAILURE") {
        // These three conditions need a code or number, which runs up to the first option word.
        r->code = parseExprWith(kStopRaise, true);
    }
    while (!atClauseEnd()) parseRaiseOption(r);
    return r;
}

// ADDITIONAL expr | ARRAY (e, ...) | DESCRIPTION expr | RETURN [expr] | EXIT [expr]
void Parser::parseRaiseOption(RaiseInstr *r) {
    const Token &k = cur();
    // ADDITIONAL and ARRAY shut each other out. hasArray is a flag of its own because `array ()`
    // leaves an empty list.
    const bool payloadFree = !r->additional && !r->hasArray;
    if (isWord(k, "ADDITIONAL") && payloadFree) {
        advance();
        r->additional = parseExprWith(kStopRaise, true);
    } else if (isWord(k, "ARRAY") && payloadFree) {
        advance();
        r->array = parseParenList();
        r->hasArray = true;
    } else if (isWord(k, "DESCRIPTION") && !r->description) {
        advance();
        r->description = parseExprWith(kStopRaise, true);
    } else if ((isWord(k, "RETURN") || isWord(k, "EXIT")) && !r->isReturn && !r->isExit) {
        (isWord(k, "RETURN") ? r->isReturn : r->isExit) = true;
        advance();
        // The result is optional, so null is fine. RETURN and EXIT exclude each other through the
        // test above.
        r->result = parseExprWith(kStopRaise, false);
    } else {
        // Reached by unknown words as well as by repeated or conflicting options, whose conditions
        // above no longer hold.
        fail(25, 22, {found()});
    }
}

Instr *Parser::parseParse() {
    advance();
    auto *p = make<ParseInstr>();
    for (;;) {
        const Token &t = cur();
        bool *flag = isWord(t, "UPPER") ? &p->upper : isWord(t, "LOWER") ? &p->lower
                   : isWord(t, "CASELESS") ? &p->caseless : nullptr;
        if (!flag) break;
        // Rejects a repeated word and UPPER together with LOWER; CASELESS may join either of them,
        // in any order.
        if (*flag || (flag != &p->caseless && (p->upper || p->lower))) fail(25, 12, {found()});
        *flag = true;
        advance();
    }
    return parseParseFrom(p);
}

Instr *Parser::parseParseFrom(ParseInstr *p) {
    const Token &t = cur();
    if (isWord(t, "ARG")) p->source = ParseInstr::Arg;
    else if (isWord(t, "PULL")) p->source = ParseInstr::Pull;
    else if (isWord(t, "SOURCE")) p->source = ParseInstr::Source_;
    else if (isWord(t, "VERSION")) p->source = ParseInstr::Version;
    else if (isWord(t, "LINEIN")) p->source = ParseInstr::Linein;
    else if (isWord(t, "VAR")) p->source = ParseInstr::Var;
    else if (isWord(t, "VALUE")) p->source = ParseInstr::Value;
    else fail(25, 12, {found()});
    advance();
    if (p->source == ParseInstr::Var) {
        if (cur().kind != Tok::Symbol) fail(20, 1, {"PARSE VAR", found()});
        requireVariable(cur());
        p->varName = upper(cur());
        advance();
    } else if (p->source == ParseInstr::Value) {
        // WITH is a stop word just for this expression, and it must follow even when the
        // expression is left out.
        p->value = parseExprWith(kStopWith, false);
        if (!p->value) p->value = emptyLiteral();
        if (!isWord(cur(), "WITH")) fail(38, 3, {});
        advance();
    }
    parseTemplates(p);
    return p;
}

void Parser::parseTemplates(ParseInstr *p) {
    // There is at least one template, possibly empty. Each comma opens another: `parse arg a, b`
    // gives two and `parse arg , b` leaves the first empty.
    p->templates.emplace_back();
    while (!atClauseEnd()) {
        const Token &t = cur();
        TemplateItem item;
        if (t.kind == Tok::Comma) {
            advance();
            p->templates.emplace_back();
            continue;
        }
        if (t.kind == Tok::Symbol) {
            std::string_view s = text(t);
            SymClass sc = classify(s);
            // Must come before the constant tests: classify() calls `.` a constant, yet here it
            // takes up a value without storing it, so target is not set.
            if (s == ".") {
                item.kind = TemplateItem::Target;
            } else if (sc == SymClass::Constant && isNumberSymbol(s)) {
                // A bare number means the same as one with `=` in front.
                item.kind = TemplateItem::AbsPos;
                item.text = upper(t);
            } else if (sc == SymClass::Constant || sc == SymClass::Env) {
                fail(38, 1, {found()});
            } else {
                item.kind = TemplateItem::Target;
                item.target = symbolExpr(t);
            }
            advance();
        } else if (t.kind == Tok::String) {
            item.kind = TemplateItem::Literal;
            item.text = stringValue(t);
            advance();
        } else if (t.kind == Tok::LParen) {
            item.kind = TemplateItem::VarPattern;
            // A string to search for that is worked out at run time, unlike the fixed Literal
            // above.
            item.valueExpr = parseParenPattern();
        } else if (isOp(t, Op::Eq) || isOp(t, Op::Add) || isOp(t, Op::Sub)) {
            item = parsePosition();
        } else {
            fail(38, 1, {found()});
        }
        p->templates.back().push_back(std::move(item));
    }
}

// =5 +5 -5 =(v) +(v) -(v)
TemplateItem Parser::parsePosition() {
    TemplateItem item;
    const Token &sign = cur();
    item.kind = sign.op == Op::Eq ? TemplateItem::AbsPos : TemplateItem::RelPos;
    // The sign is kept apart from the number: `-5` gives RelPos with negative set and the text
    // "5".
    item.negative = sign.op == Op::Sub;
    advance();
    const Token &t = cur();
    if (t.kind == Tok::Symbol && isNumberSymbol(text(t))) {
        item.text = upper(t);
        advance();
    } else if (t.kind == Tok::LParen) {
        item.valueExpr = parseParenPattern();
    } else {
        fail(38, 2, {found()});
    }
    return item;
}

Expr *Parser::parseParenPattern() {
    int openLine = cur().line;
    advance();
    Expr *e = parseExprWith(nullptr, true);
    closeWith(Tok::RParen, openLine);
    return e;
}

Instr *Parser::parseNumeric() {
    advance();
    auto *n = make<NumericInstr>();
    const Token &t = cur();
    if (isWord(t, "DIGITS") || isWord(t, "FUZZ")) {
        n->what = isWord(t, "DIGITS") ? NumericInstr::Digits : NumericInstr::Fuzz;
        advance();
        // May be null, as in a bare `numeric digits`.
        n->value = parseExpr();
    } else if (isWord(t, "FORM")) {
        n->what = NumericInstr::Form;
        advance();
        const Token &f = cur();
        if (atClauseEnd()) {
            // FORM without an operand means SCIENTIFIC.
            n->form = "SCIENTIFIC";
        } else if (isWord(f, "SCIENTIFIC") || isWord(f, "ENGINEERING")) {
            n->form = upper(f);
            advance();
        } else if (isWord(f, "VALUE")) {
            advance();
            n->value = parseExprWith(nullptr, true);
        } else if (f.kind == Tok::String || f.kind == Tok::LParen) {
            n->value = parseExprWith(nullptr, true);
        } else {
            fail(25, 11, {found()});
        }
    } else {
        fail(25, 15, {found()});
    }
    endClause("NUMERIC instruction");
    return n;
}

// FORWARD options in any order, each once; their operands are terms.
Instr *Parser::parseForward() {
    advance();
    auto *f = make<ForwardInstr>();
    while (!atClauseEnd()) {
        const Token &k = cur();
        // Operands are read with parseTerm(): a full expression would take the next option word as
        // a concatenation, so `to x class y` would join x, CLASS and y. Larger expressions need
        // parentheses.
        Expr **slot = isWord(k, "TO") ? &f->to : isWord(k, "CLASS") ? &f->classExpr
                    : isWord(k, "MESSAGE") ? &f->message : nullptr;
        // ARGUMENTS and ARRAY are two ways to give the arguments, so one excludes the other.
        // Repeated options fail all these tests and end in error 25.18.
        bool argsFree = !f->arguments && !f->hasArray;
        if (isWord(k, "CONTINUE") && !f->isContinue) {
            f->isContinue = true;
            advance();
        } else if (slot && !*slot) {
            advance();
            if (!startsTerm(cur())) failExpr();
            *slot = parseTerm();
        } else if (isWord(k, "ARGUMENTS") && argsFree) {
            advance();
            if (!startsTerm(cur())) failExpr();
            f->arguments = parseTerm();
        } else if (isWord(k, "ARRAY") && argsFree) {
            advance();
            f->array = parseParenList();
            f->hasArray = true;
        } else {
            fail(25, 18, {found()});
        }
    }
    return f;
}

Instr *Parser::parseGuard() {
    advance();
    auto *g = make<GuardInstr>();
    if (!isWord(cur(), "ON") && !isWord(cur(), "OFF")) fail(25, 19, {found()});
    g->on = isWord(cur(), "ON");
    advance();
    if (isWord(cur(), "WHEN")) {
        advance();
        // WHEN is optional; when stays unset without it.
        g->when = parseExprWith(nullptr, true);
        endClause("expression");
    } else if (!atClauseEnd()) {
        fail(25, 20, {found()});
    }
    return g;
}

// ADDRESS [env [command] | VALUE expr | (expr)]
Instr *Parser::parseAddress() {
    advance();
    auto *ad = make<AddressInstr>();
    // ADDRESS on its own carries neither an environment nor a command.
    if (atClauseEnd()) return ad;
    const Token &t = cur();
    if (t.kind == Tok::LParen || (isWord(t, "VALUE") && !isOp(peek(), Op::Eq))) {
        if (t.kind != Tok::LParen) advance();
        ad->envValue = parseExprWith(nullptr, true);
    } else if (t.kind == Tok::Symbol || t.kind == Tok::String) {
        // A symbol is upper-cased, a quoted name is taken as written. Whatever follows on the
        // clause is the command expression.
        ad->env = t.kind == Tok::Symbol ? upper(t) : stringValue(t);
        advance();
        if (!atClauseEnd()) ad->command = parseExprWith(nullptr, true);
    } else {
        fail(19, 1, {found()});
    }
    endClause("expression");
    return ad;
}

// TRACE VALUE expr (or an expression in parentheses) is evaluated; a string
// is its value; anything else is kept as written (`trace ?r`, `trace 5`).
Instr *Parser::parseTrace(InstrKind kind) {
    advance();
    auto *t = make<TraceInstr>();
    t->kind = kind;
    if (isWord(cur(), "VALUE") || cur().kind == Tok::LParen) {
        if (cur().kind != Tok::LParen) advance();
        t->value = parseExprWith(nullptr, true);
        endClause("expression");
        return t;
    }
    if (cur().kind == Tok::String && !(cur().flags & (kHexString | kBinString))) {
        t->text = stringValue(cur());
        advance();
        endClause("expression");
        return t;
    }
    // Tokens are only used to find the ends; the text is copied from the source between them, so
    // blanks inside survive. For `trace ?r` that is the two characters `?r`. With nothing after
    // TRACE, text is not set.
    size_t first = pos_;
    while (!atClauseEnd()) advance();
    if (pos_ > first) {
        const Token &a = ts_.tokens[first], &b = ts_.tokens[pos_ - 1];
        t->text.assign(ts_.src + a.pos, b.pos + b.len - a.pos);
    }
    return t;
}

// ------------------------------------------------------------------ directives

void Parser::parsePackage() {
    // The code before the first directive. Every directive parser has to stop at the next `::` or
    // at the end, or the loop below would quit with source left over.
    pkg_->prolog = parseCode();
    while (cur().kind == Tok::DColon) parseDirective();
}

void Parser::parseDirective() {
    // Passed on as a value because parsing a body moves clauseLine_ before some errors and
    // definitions need the directive's line.
    const int line = clauseLine_ = cur().line;
    advance();
    const Token &k = cur();
    if (k.kind != Tok::Symbol) fail(99, 901, {found()});
    std::string kw = upper(k);
    advance();
    if (kw == "REQUIRES") {
        parseRequires(line);
    } else if (kw == "ROUTINE") {
        parseRoutine(line);
    } else if (kw == "CLASS") {
        parseClass(line);
    } else if (kw == "METHOD" || kw == "ATTRIBUTE") {
        parseMethod(line, kw == "ATTRIBUTE");
    } else if (kw == "CONSTANT") {
        parseConstant(line);
    } else if (kw == "OPTIONS") {
        while (!atClauseEnd()) advance();
        requireNoCode("OPTIONS");
    } else {
        fail(99, 901, {"::" + kw}, line);
    }
}

// A directive's name or class name: a symbol (upper-cased) or a string.
std::string Parser::directiveName(const char *after, bool upperStrings) {
    const Token &t = cur();
    std::string name;
    if (t.kind == Tok::Symbol) {
        name = upper(t);
        // A class may be written as an environment symbol: `.array` and `array` both give ARRAY.
        if (classify(name) == SymClass::Env) name.erase(0, 1);  // SUBCLASS .array
    } else if (t.kind == Tok::String) {
        name = upperStrings ? upperCopy(stringValue(t)) : stringValue(t);
    } else {
        fail(99, 909, {after, found()});
    }
    advance();
    return name;
}

void Parser::requireNoCode(const char *directive) {
    skipNullClauses();
    Tok k = cur().kind;
    // Empty clauses after the directive are fine; the first real one is the error.
    if (k != Tok::Eof && k != Tok::DColon) fail(99, 906, {directive});
}

void Parser::parseRequires(int line) {
    RequiresDef r;
    r.line = line;
    const Token &t = cur();
    if (t.kind == Tok::String) r.name = stringValue(t);
    else if (t.kind == Tok::Symbol) r.name = upperCopy(std::string(text(t)));  // a symbol's value is upper case
    else fail(99, 909, {"::REQUIRES", found()});
    advance();
    while (!atClauseEnd()) {
        if (!isWord(cur(), "LIBRARY")) fail(99, 908, {"REQUIRES", found()});
        if (r.library) fail(99, 907, {"LIBRARY", "REQUIRES"});
        r.library = true;
        advance();
    }
    pkg_->requires.push_back(std::move(r));
    // Comes after the push, but an error here discards the whole package anyway.
    requireNoCode("REQUIRES");
}

void Parser::parseRoutine(int line) {
    RoutineDef r;
    r.line = line;
    r.name = directiveName("::ROUTINE", true);
    // Names are already in upper case, so a plain comparison is enough.
    for (const RoutineDef &other : pkg_->routines)
        if (other.name == r.name) fail(99, 903, {r.name}, line);
    bool sawVisibility = false, sawExternal = false;
    while (!atClauseEnd()) {
        const Token &k = cur();
        std::string opt = upper(k);
        if (isWord(k, "PUBLIC") || isWord(k, "PRIVATE")) {
            if (sawVisibility) fail(99, 907, {opt, "ROUTINE"});
            sawVisibility = true;
            r.isPublic = opt == "PUBLIC";
            advance();
        } else if (isWord(k, "EXTERNAL")) {
            if (sawExternal) fail(99, 907, {opt, "ROUTINE"});
            sawExternal = true;
            advance();
            if (cur().kind != Tok::String) fail(99, 909, {"EXTERNAL", found()});
            r.externalSpec = stringValue(cur());
            advance();
        } else {
            fail(99, 908, {"ROUTINE", found()});
        }
    }
    // Parsed for external routines too, so body is set for every routine, with no instructions
    // when no code follows.
    r.body = parseCode();
    pkg_->routines.push_back(std::move(r));
}

void Parser::parseClass(int line) {
    ClassDef c;
    c.line = line;
    c.name = directiveName("::CLASS", false);
    // Both sides are folded because quoted class names keep their case: "Account" and account
    // would clash.
    for (const ClassDef &other : pkg_->classes)
        if (upperCopy(other.name) == upperCopy(c.name)) fail(99, 902, {c.name}, line);
    std::unordered_set<std::string> seen;
    while (!atClauseEnd()) {
        const Token &k = cur();
        if (k.kind != Tok::Symbol || !inList(text(k), kClassOptions)) fail(99, 908, {"CLASS", found()});
        std::string opt = upper(k);
        // Alternatives share one group, so PUBLIC with PRIVATE, or SUBCLASS with MIXINCLASS, is
        // rejected like a repeated option.
        std::string group = opt == "MIXINCLASS" ? "SUBCLASS" : opt == "PRIVATE" ? "PUBLIC" : opt;
        if (!seen.insert(group).second) fail(99, 907, {opt, "CLASS"});
        advance();
        if (opt == "SUBCLASS" || opt == "MIXINCLASS") {
            c.superclass = directiveName(opt.c_str(), false);
            c.isMixin = opt == "MIXINCLASS";
        } else if (opt == "METACLASS") {
            c.metaclass = directiveName("METACLASS", false);
        } else if (opt == "INHERIT") {
            // Takes one or more names up to the next option word. A class named like an option has
            // to be quoted, since only symbols end the list.
            do {
                c.inherits.push_back(directiveName("INHERIT", false));
            } while (!atClauseEnd() && !(cur().kind == Tok::Symbol && inList(text(cur()), kClassOptions)));
        } else {
            c.isPublic = opt == "PUBLIC";
        }
    }
    // Later ::METHOD, ::ATTRIBUTE and ::CONSTANT directives add to classes.back(), so the class
    // must be in the list before they are parsed.
    pkg_->classes.push_back(std::move(c));
    methodKeys_.clear();
    requireNoCode("CLASS");
}

void Parser::addMethodKey(const std::string &name, bool isClass, int line) {
    // The prefix keeps instance and class methods apart, so one class may have both under the same
    // name.
    if (!methodKeys_.insert((isClass ? "C:" : "I:") + name).second) fail(99, 904, {name}, line);
}

// The group an option of ::METHOD / ::ATTRIBUTE belongs to (each group may
// be given once), or "" when the directive has no such option.
static const char *methodOptionGroup(const std::string &opt, bool attributeDirective) {
    if (opt == "CLASS") return "CLASS";
    if (opt == "ABSTRACT") return "ABSTRACT";
    if (opt == "PUBLIC" || opt == "PRIVATE") return "PUBLIC";
    if (opt == "GUARDED" || opt == "UNGUARDED") return "GUARDED";
    if (opt == "PROTECTED" || opt == "UNPROTECTED") return "PROTECTED";  // accepted, no effect
    if (!attributeDirective && opt == "ATTRIBUTE") return "ATTRIBUTE";
    // GET and SET shut each other out; an attribute with both is written with neither.
    if (attributeDirective && (opt == "GET" || opt == "SET")) return "GET";
    return "";
}

// ::CONSTANT name [value]: an instance method and a class method answering
// the value: a string, a symbol (in upper case) or a signed number; the name
// itself when the value is left out.
void Parser::parseConstant(int line) {
    std::string name = directiveName("::CONSTANT", true);
    if (pkg_->classes.empty()) fail(99, 905, {"CONSTANT", name}, line);
    auto *lit = make<LiteralExpr>();
    // The default when no value follows: the constant answers its own name in upper case.
    lit->value = name;
    if (!atClauseEnd()) {
        std::string sign;
        if (cur().kind == Tok::Op && (cur().op == Op::Sub || cur().op == Op::Add)) {
            if (cur().op == Op::Sub) sign = "-";
            advance();
            // After a sign a number has to follow, so the first source character of the next
            // symbol must be a digit.
            if (cur().kind != Tok::Symbol || !isDigit(static_cast<unsigned char>(ts_.src[cur().pos])))
                fail(99, 909, {"::CONSTANT " + name, found()});
        }
        if (cur().kind == Tok::String && sign.empty()) {
            lit->value = stringValue(cur());
            lit->isString = true;
        } else if (cur().kind == Tok::Symbol) {
            // `-5` becomes "-5"; a plus sign leaves sign empty, so `+5` becomes "5".
            lit->value = sign + upper(cur());
        } else {
            fail(99, 909, {"::CONSTANT " + name, found()});
        }
        advance();
        if (!atClauseEnd()) fail(99, 908, {"CONSTANT", found()});
    }
    // Builds a body holding a single RETURN of the literal, as if it had been written out. The
    // instance method and the class method below share it.
    pkg_->codes.push_back(std::make_unique<Code>());
    Code *body = pkg_->codes.back().get();
    auto *ret = make<ReturnInstr>();
    ret->value = lit;
    body->instrs.push_back(ret);
    body->firstLine = line;
    for (bool isClass : {false, true}) {
        MethodDef m;
        m.line = line;
        m.name = name;
        m.isClass = isClass;
        // The body only returns a literal and touches no object variables, so there is nothing to
        // guard.
        m.isGuarded = false;
        m.body = body;
        addMethodKey(name, isClass, line);
        pkg_->classes.back().methods.push_back(std::move(m));
    }
    requireNoCode("CONSTANT");
}

void Parser::parseMethodOptions(MethodDef *m, bool attributeDirective) {
    const char *dir = attributeDirective ? "ATTRIBUTE" : "METHOD";
    std::unordered_set<std::string> seen;
    while (!atClauseEnd()) {
        const Token &k = cur();
        std::string opt = upper(k);
        const char *group = methodOptionGroup(opt, attributeDirective);
        // Quoted words are refused along with unknown ones: an option has to be a symbol.
        if (k.kind != Tok::Symbol || !*group) fail(99, 908, {dir, found()});
        if (!seen.insert(group).second) fail(99, 907, {opt, dir});
        advance();
        // PUBLIC, GUARDED, PROTECTED and UNPROTECTED have no branch here and leave the method as
        // it is.
        if (opt == "CLASS") m->isClass = true;
        else if (opt == "ABSTRACT") m->isAbstract = true;
        else if (opt == "PRIVATE") m->isPrivate = true;
        else if (opt == "UNGUARDED") m->isGuarded = false;
        else if (opt == "ATTRIBUTE") m->attribute = MethodDef::AttrBoth;
        else if (opt == "GET") m->attribute = MethodDef::AttrGet;
        else if (opt == "SET") m->attribute = MethodDef::AttrSet;
    }
    if (attributeDirective && m->attribute == MethodDef::NotAttribute) m->attribute = MethodDef::AttrBoth;
}

// ::METHOD name [CLASS] [PUBLIC|PRIVATE] [GUARDED|UNGUARDED] [ABSTRACT] [ATTRIBUTE]
// ::ATTRIBUTE name [GET|SET] [CLASS] [PUBLIC|PRIVATE] [GUARDED|UNGUARDED]
void Parser::parseMethod(int line, bool attributeDirective) {
    MethodDef m;
    m.line = line;
    m.name = directiveName(attributeDirective ? "::ATTRIBUTE" : "::METHOD", true);
    if (pkg_->classes.empty()) fail(99, 905, {attributeDirective ? "ATTRIBUTE" : "METHOD", m.name}, line);
    parseMethodOptions(&m, attributeDirective);
    // an attribute answers NAME and/or NAME=
    if (m.attribute != MethodDef::AttrSet) addMethodKey(m.name, m.isClass, line);
    if (m.attribute == MethodDef::AttrSet || m.attribute == MethodDef::AttrBoth)
        addMethodKey(m.name + "=", m.isClass, line);

    skipNullClauses();
    Tok next = cur().kind;
    bool noCode = next == Tok::Eof || next == Tok::DColon;
    // An attribute without code gets no body, which marks it as one to be supplied automatically.
    // Any other method gets a Code, even an empty one.
    if (!(noCode && m.attribute != MethodDef::NotAttribute)) m.body = parseCode();
    pkg_->classes.back().methods.push_back(std::move(m));
}

void splitLines(const char *src, size_t len, std::vector<std::string> *lines) {
    size_t start = 0;
    // Runs one step past the last character so that a final line without a newline is stored as
    // well.
    for (size_t i = 0; i <= len; ++i) {
        if (i < len && src[i] != '\n') continue;
        size_t end = i;
        if (end > start && src[end - 1] == '\r') --end;
        // A final newline adds no empty line: "a\nb\n" gives "a" and "b", and empty source gives
        // none. Blank lines in the middle are kept, so line n is at index n - 1.
        if (i < len || end > start) lines->emplace_back(src + start, end - start);
        start = i + 1;
    }
}

}  // namespace

// Lowest stack address the parser may reach, one per thread because each has its own stack;
// checkDepth() reads it.
thread_local const char *parseStackLimit = nullptr;

std::unique_ptr<PackageAst> parseProgram(const std::string &name, const char *src, size_t len, SyntaxError *err) {
    // without a limit from the caller, allow about 256 KB of this stack
    char base;
    const char *savedLimit = parseStackLimit;
    // A limit that is already set is respected, which also lets a nested parse keep the limit of
    // the outer one.
    if (!parseStackLimit) parseStackLimit = reinterpret_cast<const char *>(reinterpret_cast<uintptr_t>(&base) - 256 * 1024);
    // Puts the old limit back on every way out, exceptions included. A limit left behind would
    // belong to this stack frame and be wrong for a later call from another depth.
    struct Restore {
        const char *saved;
        ~Restore() { parseStackLimit = saved; }
    } restore{savedLimit};
    auto pkg = std::make_unique<PackageAst>();
    pkg->name = name;
    // A null source counts as empty, whatever length was given.
    if (!src) len = 0;
    splitLines(src, len, &pkg->lines);
    TokenStream ts;
    // A lexer error is not looked at here: it sits in the stream as an Error token and surfaces in
    // cur() if the parser gets that far.
    tokenize(src ? src : "", len, &ts);
    try {
        Parser(ts, pkg.get()).parsePackage();
    } catch (const ParseFail &f) {
        if (err) *err = f.err;
        return nullptr;
    }
    return pkg;
}

}  // namespace rexx
