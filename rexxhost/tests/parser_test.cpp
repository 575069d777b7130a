// parser_test.cpp - the lexer and parser: Rexx sources to AST dumps, and bad
// sources to their Rexx error numbers and lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast.h"
#include "ast_dump.h"
#include "errors.h"

using rexx::astdump::dumpCode;
using rexx::astdump::dumpDirectives;
using rexx::astdump::dumpExpr;

namespace {

// A source text and the string it must turn into. The string is a dump in most tables;
// MessagesCarryTheirInserts puts the full error text there instead, which works because prolog()
// returns either one.
struct Case {
    const char *src;
    const char *want;
};

// Hands the text over by pointer and length under a fixed program name. A null result means a
// syntax error, and err then holds its number, line and message; the helpers and tests read err
// only in that case.
std::unique_ptr<rexx::PackageAst> parse(const std::string &src, rexx::SyntaxError *err) {
    return rexx::parseProgram("test.rex", src.data(), src.size(), err);
}

std::string errorText(const rexx::SyntaxError &e) {
    return "error " + std::to_string(e.code) + "." + std::to_string(e.subcode) + " line " +
           std::to_string(e.line) + ": " + e.message;
}

// The prolog of src as a dump, or the syntax error it raised.
std::string prolog(const std::string &src) {
    // Errors come back as text rather than as a test failure, so a source that should parse but
    // doesn't shows its error number in the mismatch report.
    rexx::SyntaxError err;
    auto pkg = parse(src, &err);
    return pkg ? dumpCode(pkg->prolog) : errorText(err);
}

// The expression of "say <src>" as a dump.
std::string expr(const std::string &src) {
    rexx::SyntaxError err;
    auto pkg = parse("say " + src, &err);
    if (!pkg) return errorText(err);
    // The source must stay a single SAY clause. A stray semicolon in a table row would make a
    // second instruction, and the returned text then shows what was parsed instead of comparing
    // half of it. The cast below also relies on this check of the kind.
    if (pkg->prolog->instrs.size() != 1 || pkg->prolog->instrs[0]->kind != rexx::InstrKind::Say)
        return "not one SAY: " + dumpCode(pkg->prolog);
    return dumpExpr(static_cast<rexx::SayInstr *>(pkg->prolog->instrs[0])->value);
}

// EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The source is printed
// because every row fails at the same line of this helper.
void checkExprs(const std::vector<Case> &cases) {
    for (const Case &c : cases) EXPECT_EQ(expr(c.src), c.want) << "source: " << c.src;
}

// Same scheme as checkExprs, but for whole programs: the dump covers the full prolog, with
// top-level instructions joined by "; ".
void checkProlog(const std::vector<Case> &cases) {
    for (const Case &c : cases) EXPECT_EQ(prolog(c.src), c.want) << "source: " << c.src;
}

}  // namespace

// Dumps are in prefix form, so nesting shows grouping and source parentheses disappear. Two
// results differ from many languages: a prefix minus binds tighter than power, so -2**2 is (-2)**2
// = 4, and power groups from the left, so 2**3**2 is 8**2 = 64 and not 2**9 = 512.
TEST(ParserExpr, PrecedenceAndAssociativity) {
    // From tightest to loosest the rows fix message sends, prefix operators, power,
    // multiplication, addition, concatenation, comparison, "and", then "or". Exclusive or shares
    // the level of "or" and groups from the left with it. In "a < b + 1 c" the sum is built first,
    // then joined by a blank to C, and that whole string is compared.
    checkExprs({
        {"1 + 2 * 3", "(+ 1 (* 2 3))"},
        {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
        {"-2**2", "(** (neg 2) 2)"},
        {"2**3**2", "(** (** 2 3) 2)"},
        {"2**-1", "(** 2 (neg 1))"},
        {"a - b - c", "(- (- A B) C)"},
        {"a / b % c // d", "(// (% (/ A B) C) D)"},
        {"a | b & c", "(| A (& B C))"},
        {"a && b | c", "(| (&& A B) C)"},
        {"a = b & c \\= d", "(& (= A B) (\\= C D))"},
        {"a < b + 1 c", "(< A (_ (+ B 1) C))"},
        {"a = b = c", "(= (= A B) C)"},
        {"\\a = b", "(= (not A) B)"},
        {"\\ \\ a", "(not (not A))"},
        {"- -1", "(neg (neg 1))"},
        {"+a * -b", "(* (plus A) (neg B))"},
        {"-a~b", "(neg A~B)"},
    });
}

// Different spellings must reach the tree as one operator: <> and >< become \=, and a negated
// comparison becomes its opposite, so \> is stored as <= and \<< as >>=. Code that walks the tree
// therefore need not handle the negated forms.
TEST(ParserExpr, ComparisonOperators) {
    // The not sign is accepted both as the UTF-8 pair C2 AC and as the single byte AC. The last
    // source is written as two adjacent literals because a C++ hex escape takes every hex digit
    // that follows, so "\xACa" would swallow the a.
    checkExprs({
        {"a == b", "(== A B)"},       {"a \\== b", "(\\== A B)"},  {"a <> b", "(\\= A B)"},
        {"a >< b", "(\\= A B)"},      {"a >= b", "(>= A B)"},      {"a <= b", "(<= A B)"},
        {"a >> b", "(>> A B)"},       {"a << b", "(<< A B)"},      {"a >>= b", "(>>= A B)"},
        {"a <<= b", "(<<= A B)"},     {"a \\> b", "(<= A B)"},     {"a \\< b", "(>= A B)"},
        {"a \\>> b", "(<<= A B)"},    {"a \\<< b", "(>>= A B)"},   {"a \xC2\xAC= b", "(\\= A B)"},
        {"\xAC" "a", "(not A)"},
    });
}

// The dump tells three joins apart: "_" for a blank between terms, "||" for the written operator
// and "abut" for terms that touch. They share one precedence level and group from the left, so
// "a||b c" becomes (_ (|| A B) C).
TEST(ParserExpr, ConcatenationKinds) {
    checkExprs({
        {"a b", "(_ A B)"},
        {"a  b   c", "(_ (_ A B) C)"},
        {"a || b", "(|| A B)"},
        {"a||b c", "(_ (|| A B) C)"},
        {"a b || c d", "(_ (|| (_ A B) C) D)"},
        {"'a'c", "(abut 'a' C)"},
        {"a'b'", "(abut A 'b')"},
        {"'a'\"b\"", "(abut 'a' 'b')"},
        {"(a)(b)", "(abut A B)"},
        {"(a) b", "(_ A B)"},
        {"'x' (y)", "(_ 'x' Y)"},
        {"a/**/b", "(abut A B)"},
        {"a /* c */ b", "(_ A B)"},
        {"a + b c", "(_ (+ A B) C)"},
        {"'x' 3 -1", "(_ 'x' (- 3 1))"},
        {"a~b c", "(_ A~B C)"},
    });
}

// Symbols are uppercased, and a compound symbol is split at its periods. A tail piece that starts
// with a digit is a constant and is dumped with "#", while other pieces are variables to look up.
// The trailing period in "s.i." leaves an empty constant piece, shown as a bare "#".
TEST(ParserExpr, SymbolsAndLiterals) {
    // Hex and binary strings become their bytes during parsing, and a short first group is padded
    // on the left: 'f'x is the byte 0F, and '1 23'x is 01 followed by 23, which prints as "#".
    // Nine bits in '1 0000 0001'B give two bytes of 01. The x or b counts only as a whole symbol,
    // so 'abc'xyz is an abuttal.
    checkExprs({
        {"abc", "ABC"},
        {"s.", "S."},
        {"s.i", "S.I"},
        {"s.1", "S.#1"},
        {"s.i.j", "S.I.J"},
        {"s.1a.k", "S.#1A.K"},
        {"s.i.", "S.I.#"},
        {"x!_?", "X!_?"},
        {".nil", ".NIL"},
        {".Bsf.Cls", ".BSF.CLS"},
        {"1e3 + .5 + 1.5e-3", "(+ (+ 1E3 .5) 1.5E-3)"},
        {"3-1", "(- 3 1)"},
        {"12abc", "12ABC"},
        {".", "."},
        {"'it''s'", "'it''s'"},
        {"\"say \"\"hi\"\"\"", "'say \"hi\"'"},
        {"''", "''"},
        {"'41 42'x", "'AB'"},
        {"'4142'X", "'AB'"},
        {"'f'x", "'\\x0F'"},
        {"'1 23'x", "'\\x01#'"},
        {"''x", "''"},
        {"'0101'b", "'\\x05'"},
        {"'1 0000 0001'B", "'\\x01\\x01'"},
        {"'abc'xyz", "(abut 'abc' XYZ)"},
    });
}

// A parenthesis makes a call only when it touches the name; "f (1)" is F joined by a blank to 1.
// Omitted arguments keep their places, the last one included: f(a,) has two arguments, the second
// one missing.
TEST(ParserExpr, CallsAndMessageTerms) {
    // Quoting has different effects here. A quoted function name keeps its case, a quoted message
    // name is still uppercased, and a hex string is not taken as a function name, so '41'x(1) is
    // 'A' abutted to 1.
    checkExprs({
        {"f()", "F()"},
        {"f(a,,c)", "F(A,,C)"},
        {"f(,b)", "F(,B)"},
        {"f(a,)", "F(A,)"},
        {"f(g(1), h)", "F(G(1),H)"},
        {"f (1)", "(_ F 1)"},
        {"'lower'(1)", "'lower'(1)"},
        {"'41'x(1)", "(abut 'A' 1)"},
        {"a~b", "A~B"},
        {"a ~ b", "A~B"},
        {"a~b(1, 2)", "A~B(1,2)"},
        {"a~b (1)", "(_ A~B 1)"},
        {"a~b~c", "A~B~C"},
        {"a~\"BSF.wrap\"(x)", "A~BSF.WRAP(X)"},
        {".array~new(3)~~put(1,1)", ".ARRAY~NEW(3)~~PUT(1,1)"},
        {"a~b:super", "A~B:SUPER"},
        {"self~init:.object(1)", "SELF~INIT:.OBJECT(1)"},
        {"a[1, 2]", "A[1,2]"},
        {"a[]", "A[]"},
        {"a[1]~b[,2]", "A[1]~B[,2]"},
        {"f(x)~y", "F(X)~Y"},
        {"'abc'~length", "'abc'~LENGTH"},
        {"(a)~b", "A~B"},
        {"(a + b)~c", "(+ A B)~C"},
        {"a~b + 1", "(+ A~B 1)"},
    });
}

// Keywords are not reserved: an "=" after the first symbol makes the clause an assignment, even
// for SAY or IF. Only that first "=" assigns, so "x = y = z" stores the result of a comparison,
// while "x == 1" is an expression and thus a command.
TEST(ParserInstr, AssignmentsMessagesAndCommands) {
    // A clause that is just a message term or an index is dumped as "expr". As soon as an operator
    // follows, as in "a~b + 1", the whole clause is a command, and so is a plain function call. An
    // assignment with nothing after the "=" stores the empty string.
    checkProlog({
        {"x = 1", "X = 1"},
        {"x =", "X = ''"},
        {"s.i = 2", "S.I = 2"},
        {"s. = 0", "S. = 0"},
        {"say = 3", "SAY = 3"},
        {"if = 1", "IF = 1"},
        {"x = y = z", "X = (= Y Z)"},
        {"obj~name = 5", "OBJ~NAME = 5"},
        {"obj[1, 2] = v", "OBJ[1,2] = V"},
        {"obj~x~y = 1", "OBJ~X~Y = 1"},
        {"list~add(1)", "expr LIST~ADD(1)"},
        {"obj~~x", "expr OBJ~~X"},
        {"a[1]", "expr A[1]"},
        {"a~b + 1", "cmd (+ A~B 1)"},
        {"'ls -l'", "cmd 'ls -l'"},
        {"f(1)", "cmd F(1)"},
        {"x == 1", "cmd (== X 1)"},
        {"say", "say"},
        {"say 1", "say 1"},
        {"nop", "nop"},
    });
}

// In "call f(x)" the parentheses hold the argument list, but after a blank they open an ordinary
// expression, so "call f (x) + 1" passes the single argument X + 1. A trap without NAME goes to
// the label named like its condition.
TEST(ParserInstr, CallSignalReturn) {
    // The semicolon in "call f a,;" matters: a comma at the end of a line would be read as a
    // continuation, not as an omitted last argument. SIGNAL with something other than a name, such
    // as "(a)b", is treated as SIGNAL VALUE.
    checkProlog({
        {"call f", "call F()"},
        {"call f 1, , 3", "call F(1,,3)"},
        {"call f ,b", "call F(,B)"},
        {"call f a,;", "call F(A,)"},
        {"call f(x)", "call F(X)"},
        {"call f (x) + 1", "call F((+ X 1))"},
        {"call 'f' a", "call 'f'(A)"},
        {"call (nm) 1", "call (NM)(1)"},
        {"call on error", "call on ERROR name=ERROR"},
        {"call off halt", "call off HALT name=HALT"},
        {"call on user mine name h", "call on USER MINE name=H"},
        {"signal on syntax name trap", "signal on SYNTAX name=TRAP"},
        {"signal off novalue", "signal off NOVALUE name=NOVALUE"},
        {"signal on any name 'x'", "signal on ANY name=x"},
        {"signal done", "signal DONE"},
        {"signal 'x'", "signal x"},
        {"signal value 'L' || n", "signal value (|| 'L' N)"},
        {"signal (a)b", "signal value (abut A B)"},
        {"return", "return"},
        {"return x + 1", "return (+ X 1)"},
        {"exit 3", "exit 3"},
        {"reply", "reply"},
    });
}

// THEN ends an expression only in the condition of an IF or WHEN, and not inside parentheses; in
// "say then" it is a variable. ELSE is recognised at the start of a clause, so without a semicolon
// "say 1 else say 2" is one long blank concatenation. An ELSE belongs to the nearest open IF.
TEST(ParserInstr, IfAndClauseEnds) {
    checkProlog({
        {"if a then say 1", "if A then {say 1}"},
        {"if a then say 1; else say 2", "if A then {say 1} else {say 2}"},
        {"if a\nthen\nsay 1\nelse\nsay 2", "if A then {say 1} else {say 2}"},
        {"if a; then; say 1; else; say 2", "if A then {say 1} else {say 2}"},
        {"if a then if b then nop; else nop", "if A then {if B then {nop} else {nop}}"},
        {"if a then say 1 else say 2", "if A then {say (_ (_ (_ 1 ELSE) SAY) 2)}"},
        {"if a then do; say 1; end; else nop", "if A then {do simple {say 1}} else {nop}"},
        {"if a then nop\nsay 2", "if A then {nop}; say 2"},
        {"if f(then) then nop", "if F(THEN) then {nop}"},
        {"say then", "say THEN"},
    });
}

// A loop's label defaults to its control variable, and LABEL replaces it. END and LEAVE accept
// either name, as "do label outer i = 1; leave i; end i" shows. A bare DO is a simple block that
// an unnamed LEAVE passes through, whereas a bare LOOP repeats forever.
TEST(ParserInstr, DoLoops) {
    // The dump prints from, to, by and for in a fixed order, so the order in the source is not
    // visible here. WHILE or UNTIL alone gives a forever loop with a condition. "do to = 1 to 2"
    // works because the "=" after the first word makes it a control variable.
    checkProlog({
        {"do; end", "do simple {}"},
        {"do forever; leave; end", "do forever {leave}"},
        {"do 3; end", "do count for=3 {}"},
        {"do n + 1\nsay n\nend", "do count for=(+ N 1) {say N}"},
        {"do i = 1 to 10 by 2 for 3; end", "do controlled label=I I from=1 to=10 by=2 for=3 {}"},
        {"do i = 1 for 3 to n + 1; end i", "do controlled label=I I from=1 to=(+ N 1) for=3 {}"},
        {"do i over coll; end", "do over label=I I over=COLL {}"},
        {"do x over a~items for 2; end", "do over label=X X over=A~ITEMS for=2 {}"},
        {"do label outer i = 1 to 3 while i < 5; iterate outer; end outer",
         "do controlled label=OUTER I from=1 to=3 while=(< I 5) {iterate OUTER}"},
        {"do label outer i = 1; leave i; end i", "do controlled label=OUTER I from=1 {leave I}"},
        {"do while x; end", "do forever while=X {}"},
        {"do until x > 3; end", "do forever until=(> X 3) {}"},
        {"do 5 while a; end", "do count for=5 while=A {}"},
        {"do forever until done; end", "do forever until=DONE {}"},
        {"do s.i = 1 to 2; end s.i", "do controlled label=S.I S.I from=1 to=2 {}"},
        {"do to = 1 to 2; end to", "do controlled label=TO TO from=1 to=2 {}"},
        {"loop; leave; end", "do forever {leave}"},
        {"loop i = 1 to 2; end", "do controlled label=I I from=1 to=2 {}"},
        {"do i = 1 to 3\n  do j = 1 to 3\n    if j = 2 then iterate i\n  end j\nend",
         "do controlled label=I I from=1 to=3 {do controlled label=J J from=1 to=3 {if (= J 2) then {iterate I}}}"},
        {"do forever; do; leave; end; end", "do forever {do simple {leave}}"},
    });
}

// An OTHERWISE with no instructions must stay different from none at all: the dump shows
// "otherwise {}" for the first and nothing for the second. A labelled SELECT can be the target of
// LEAVE.
TEST(ParserInstr, Select) {
    checkProlog({
        {"select; when a then say 1; when b then nop; otherwise say 3; say 4; end",
         "select {when A then {say 1}; when B then {nop}; otherwise {say 3; say 4}}"},
        {"select\n  when a\n  then say 1\n  otherwise\nend", "select {when A then {say 1}; otherwise {}}"},
        {"select label s; when a then leave s; end s", "select label=S {when A then {leave S}}"},
        {"select; when a then do; nop; end; end", "select {when A then {do simple {nop}}}"},
    });
}

// Rows with omitted items check that the gap survives, as in "use arg a, , b = 1" and "forward
// array (1, , 3)". Parentheses around a single RAISE or FORWARD option value vanish in the dump,
// while ARRAY keeps them because its value is a list, even with one item.
TEST(ParserInstr, ArgumentsVariablesAndConditions) {
    // Subkeyword options may come in a different order than the dump prints them: the FORWARD row
    // gives message, arguments, to, class and gets to, class, message, arguments. An environment
    // name written as a symbol is uppercased, a quoted one is kept. A bare NUMERIC FORM is stored
    // as SCIENTIFIC.
    checkProlog({
        {"use arg a, , b = 1, c.", "use arg A, , B=1, C."},
        {"use strict arg x, ...", "use strict arg X, ..."},
        {"use arg", "use arg"},
        {"expose a b. c.d (lst)", "expose A B. C.D (LST)"},
        {"procedure", "procedure"},
        {"procedure expose x (y)", "procedure expose X (Y)"},
        {"drop a s. (l)", "drop A S. (L)"},
        {"lbl: say 1", "label LBL; say 1"},
        {"a: b: nop", "label A; label B; nop"},
        {"raise syntax 40.900 additional ('boom')", "raise SYNTAX 40.900 additional='boom'"},
        {"raise syntax (n) array (1, 2) description ('d') return x",
         "raise SYNTAX N array=(1,2) description='d' return=X"},
        {"raise syntax 98.900 array('x')", "raise SYNTAX 98.900 array=('x')"},
        {"raise halt", "raise HALT"},
        {"raise user mine exit", "raise USER MINE exit"},
        {"raise error 3 description 'x'", "raise ERROR 3 description='x'"},
        {"raise propagate", "raise PROPAGATE"},
        {"numeric digits 20", "numeric digits 20"},
        {"numeric digits", "numeric digits"},
        {"numeric fuzz 2", "numeric fuzz 2"},
        {"numeric form engineering", "numeric form ENGINEERING"},
        {"numeric form", "numeric form SCIENTIFIC"},
        {"numeric form value f", "numeric form F"},
        {"forward", "forward"},
        {"forward continue message ('X') arguments (a) to (o) class (super)",
         "forward continue to=O class=SUPER message='X' arguments=A"},
        {"forward array (1, , 3)", "forward array=(1,,3)"},
        {"guard on when x > 1", "guard on when (> X 1)"},
        {"guard off", "guard off"},
        {"trace ?r", "trace '?r'"},
        {"trace", "trace ''"},
        {"address command 'ls'", "address 'COMMAND' 'ls'"},
        {"address system", "address 'SYSTEM'"},
        {"address 'sh' cmd 1", "address 'sh' (_ CMD 1)"},
        {"address value e", "address value=E"},
        {"address", "address"},
        {"push a b", "push (_ A B)"},
        {"queue", "queue"},
        {"interpret 'x = 1'", "interpret 'x = 1'"},
    });
}

// A bare number in a template is an absolute column, so 3 and =3 dump alike, while +2 and -1 are
// relative moves. A variable in parentheses is a string pattern on its own, but a position when
// "=", "+" or "-" stands before it.
TEST(ParserInstr, ParseTemplates) {
    // Each comma starts the template for the next argument, so "parse arg , b" has an empty first
    // template rather than losing a place. ARG and PULL are short forms of PARSE UPPER ARG and
    // PARSE UPPER PULL.
    checkProlog({
        {"parse arg a b . c", "parse arg [A B . C]"},
        {"parse upper var line w1 ',' rest", "parse upper var LINE [W1 ',' REST]"},
        {"parse value f(x) with a 3 b =5 c +2 d -1 e", "parse value F(X) with [A =3 B =5 C +2 D -1 E]"},
        {"parse var x a (d) b =(p) c +(q) d -(r)", "parse var X [A (D) B =(P) C +(Q) D -(R)]"},
        {"parse arg a, b", "parse arg [A] [B]"},
        {"parse arg , b", "parse arg [] [B]"},
        {"parse caseless lower pull x", "parse lower caseless pull [X]"},
        {"parse arg s.i '=' v", "parse arg [S.I '=' V]"},
        {"arg a b", "parse upper arg [A B]"},
        {"pull x", "parse upper pull [X]"},
        {"parse source s", "parse source [S]"},
        {"parse version v", "parse version [V]"},
        {"parse linein l", "parse linein [L]"},
        {"parse value with a", "parse value '' with [A]"},
        {"parse arg", "parse arg []"},
    });
}

// A comma that ends a line, even with comments after it, continues the clause and acts as a blank.
// In "call f 1,,\n 2" the first comma separates arguments and the second continues the line. In
// "f(1,\n 2)" the only comma is used up as the continuation, so F gets one argument, the
// concatenation of 1 and 2.
TEST(ParserLex, ContinuationsCommentsAndLines) {
    // Comments nest, so the outer one ends only at its own delimiter, and comment marks inside
    // quotes are plain text. A first line starting with "#!" is skipped, and CR LF ends a line
    // just as LF does.
    checkProlog({
        {"say 'a',\n 'b'", "say (_ 'a' 'b')"},
        {"say 'a',   /* c */  \n 'b'", "say (_ 'a' 'b')"},
        {"say 'a', /* long\n comment */\n 'b'", "say (_ 'a' 'b')"},
        {"say 'a', -- c\n 'b'", "say (_ 'a' 'b')"},
        {"call f 1,,\n 2", "call F(1,2)"},
        {"x = f(1,\n 2)", "X = F((_ 1 2))"},
        {"say 1; say 2", "say 1; say 2"},
        {"say 1;;; ;\n\n;say 2", "say 1; say 2"},
        {"/* a /* nested */ still */ say 1", "say 1"},
        {"say 1 -- comment\nsay 2", "say 1; say 2"},
        {"say 1 /* multi\nline */ + 2", "say (+ 1 2)"},
        {"say '--' \"/*\"", "say (_ '--' '/*')"},
        {"#!/usr/bin/env rexx\nsay 1", "say 1"},
        {"say 1\r\nsay 2\r\n", "say 1; say 2"},
        {"SaY 1; NoP; Say x", "say 1; nop; say X"},
        {"", ""},
    });
}

// A clause takes the line where it begins, not where it ends. The source mixes in a comment over
// two lines, a continued assignment and blocks, so that counting clauses instead of lines would
// give wrong numbers.
TEST(ParserLines, NodesCarryTheirClauseLine) {
    const std::string src =
        "say 1 /* a\n"
        "b */ ; say 2\n"
        "x = 1,\n"
        "  + 2\n"
        "do i = 1 to 2\n"
        "end\n"
        "select\n"
        "  when 0 then nop\n"
        "end\n";
    rexx::SyntaxError err;
    auto pkg = parse(src, &err);
    ASSERT_TRUE(pkg) << errorText(err);
    const auto &in = pkg->prolog->instrs;
    // ASSERT stops the test here, because the checks below index up to the fifth instruction and
    // cast by position.
    ASSERT_EQ(in.size(), 5u);
    EXPECT_EQ(in[0]->line, 1);
    EXPECT_EQ(in[1]->line, 2);
    EXPECT_EQ(in[2]->line, 3);
    EXPECT_EQ(static_cast<rexx::AssignInstr *>(in[2])->value->line, 3);
    EXPECT_EQ(in[3]->line, 5);
    EXPECT_EQ(static_cast<rexx::DoInstr *>(in[3])->endLine, 6);
    EXPECT_EQ(static_cast<rexx::SelectInstr *>(in[4])->whens.at(0).line, 8);
    // The final newline ends the ninth line and does not add an empty tenth one. The lines are
    // kept as written, comment text included.
    ASSERT_EQ(pkg->lines.size(), 9u);
    EXPECT_EQ(pkg->lines[1], "b */ ; say 2");
}

// The labels map leads from a name to an index in the top-level instruction list, counting from 0.
// Labels inside a block are recorded separately, with the list that holds them and their place in
// it.
TEST(ParserLabels, TopLevelAndNested) {
    const std::string src =
        "start: nop\n"
        "do 1\n"
        "  inner: nop\n"
        "end\n"
        "start: nop\n"
        "if 1 then deep: nop\n"
        "fin:\n"
        "::routine r\n"
        "rl: return\n";
    rexx::SyntaxError err;
    auto pkg = parse(src, &err);
    ASSERT_TRUE(pkg) << errorText(err);
    const rexx::Code *c = pkg->prolog;
    // The indexes checked below count this list: START 0, nop 1, the DO 2, the second START 3, nop
    // 4, the IF 5, nop 6, FIN 7. The label alone is the THEN branch, so the nop written after
    // "deep:" falls outside the IF.
    EXPECT_EQ(dumpCode(c), "label START; nop; do count for=1 {label INNER; nop}; label START; nop; "
                           "if 1 then {label DEEP}; nop; label FIN");
    // START, FIN and DEEP. The repeated START adds no entry, and INNER is missing because it sits
    // inside a loop.
    EXPECT_EQ(c->labels.size(), 3u);
    // The first of two equal labels wins; the second one stands at index 3.
    EXPECT_EQ(c->labels.at("START"), 0u);
    EXPECT_EQ(c->labels.at("FIN"), 7u);
    EXPECT_EQ(c->labels.at("DEEP"), 5u);  // the IF holding it: running goes on after it
    EXPECT_EQ(c->nestedLabels, (std::vector<std::string>{"INNER", "DEEP"}));
    ASSERT_EQ(c->nestedAt.count("INNER"), 1u);
    // This compares addresses: the entry must point at the DO's own body list, not at an equal
    // copy of it.
    EXPECT_EQ(c->nestedAt.at("INNER").list, &static_cast<const rexx::DoInstr *>(c->instrs[2])->body);
    EXPECT_EQ(c->nestedAt.at("INNER").index, 0u);
    ASSERT_EQ(pkg->routines.size(), 1u);
    // A routine has its own label table, so neither side can see the other's labels.
    EXPECT_EQ(pkg->routines[0].body->labels.count("RL"), 1u);
    EXPECT_EQ(pkg->routines[0].body->labels.count("START"), 0u);
}

// One program with a directive of nearly every shape. Quoted names of required files and classes
// keep their case, while a quoted routine name is uppercased, as 'ext' becomes EXT. OPTIONS is
// accepted but leaves no line in the dump.
TEST(ParserDirectives, RequiresRoutinesClassesMethods) {
    const std::string src =
        "say 'prolog'\n"
        "::requires \"lib.cls\"\n"
        "::requires BSF.CLS\n"
        "::requires 'rxmath' library\n"
        "::routine helper public\n"
        "  return 1\n"
        "::routine 'ext' external \"LIBRARY mylib fn\"\n"
        "::class Point public subclass Object\n"
        "::attribute x\n"
        "::attribute y get\n"
        "  return 0\n"
        "::attribute y set class\n"
        "::method init\n"
        "  use arg a\n"
        "::method \"[]\" class\n"
        "::method \"BSF.WRAP\" class private unguarded\n"
        "  nop\n"
        "::method abs abstract\n"
        "::method v attribute\n"
        "::class \"mixed\" mixinclass Base inherit A \"B\" metaclass Meta\n"
        "::options digits 20\n";
    rexx::SyntaxError err;
    auto pkg = parse(src, &err);
    ASSERT_TRUE(pkg) << errorText(err);
    EXPECT_EQ(dumpCode(pkg->prolog), "say 'prolog'");
    // "-" marks a method without a code body, "{}" one whose body is empty. An attribute getter
    // may carry code, as Y does here, and "::method v attribute" gives the same dump as a plain
    // ATTRIBUTE directive.
    EXPECT_EQ(dumpDirectives(*pkg),
              "requires lib.cls\n"
              "requires BSF.CLS\n"
              "requires rxmath library\n"
              "routine HELPER public {return 1}\n"
              "routine EXT external='LIBRARY mylib fn' {}\n"
              "class POINT subclass=OBJECT public\n"
              "  method X attr -\n"
              "  method Y attr=get {return 0}\n"
              "  method Y class attr=set -\n"
              "  method INIT {use arg A}\n"
              "  method [] class {}\n"
              "  method BSF.WRAP class private unguarded {nop}\n"
              "  method ABS abstract {}\n"
              "  method V attr -\n"
              "class mixed mixinclass=BASE metaclass=META inherit=A inherit=B\n");
    EXPECT_EQ(pkg->classes.at(0).line, 8);
    EXPECT_EQ(pkg->routines.at(0).line, 5);
}

// A program that opens with a directive still gets a prolog object, with no instructions in it, so
// users of the package need not treat that as a special case.
TEST(ParserDirectives, EmptyPrologAndFloatingRequires) {
    rexx::SyntaxError err;
    auto pkg = parse("::requires 'a.rex'", &err);
    ASSERT_TRUE(pkg) << errorText(err);
    ASSERT_TRUE(pkg->prolog);
    EXPECT_TRUE(pkg->prolog->instrs.empty());
    ASSERT_EQ(pkg->requires.size(), 1u);
    EXPECT_EQ(pkg->requires[0].name, "a.rex");
}

// A source that must be refused, with the major and minor error number and the line to be
// reported.
struct BadCase {
    const char *src;
    int code;
    int subcode;
    int line;
};

TEST(ParserErrors, BadSourcesGiveRexxErrorNumbers) {
    // Some rows rest on less visible rules. Blanks in hex strings must fall between whole bytes,
    // so '4 142'x fails with its group of three. An attribute also claims its setter name, so a
    // method 'A=' duplicates it. LEAVE without a name needs a loop around it; a simple DO is not
    // enough.
    const BadCase cases[] = {
        {"say 1 /* open", 6, 1, 1},
        {"say 1\n/* a\n /* b */\n", 6, 1, 2},
        {"say 'abc", 6, 2, 1},
        {"say 'it''s", 6, 2, 1},
        {"say \"abc\nsay 2", 6, 3, 1},
        {"x = 1\nsay 1 @ 2", 13, 1, 2},
        {"x = {", 13, 1, 1},
        {"do\nsay 1", 14, 1, 1},
        {"do i = 1 to 2\n::routine r", 14, 1, 1},
        {"select\nwhen 1 then nop", 14, 2, 1},
        {"select\nwhen 1 then nop\notherwise\nsay 1", 14, 2, 1},
        {"if 1 then", 14, 3, 1},
        {"if 1 then;else nop", 14, 3, 1},
        {"if 1 then nop; else", 14, 4, 1},
        {"say 'zz'x", 15, 3, 1},
        {"say ' 41'x", 15, 1, 1},
        {"say '4 142'x", 15, 1, 1},
        {"say '012'b", 15, 4, 1},
        {"say '1 01'b", 15, 2, 1},
        {"say 'a'b", 15, 4, 1},
        {"if 1\nsay 2", 18, 1, 1},
        {"select\nwhen 1 nop\nend", 18, 2, 2},
        {"select\nsay 1\nend", 7, 1, 2},
        {"select\nend", 7, 1, 2},
        {"select\nwhen 1 then nop\nsay 2\nend", 7, 2, 3},
        {"then say 1", 8, 1, 1},
        {"else nop", 8, 2, 1},
        {"when 1 then nop", 9, 1, 1},
        {"otherwise nop", 9, 2, 1},
        {"end", 10, 1, 1},
        {"do i = 1 to 3\nend j", 10, 2, 2},
        {"do 3\nend j", 10, 3, 2},
        {"select\nwhen 1 then nop\nend x", 10, 4, 3},
        {"if 1 then end", 10, 5, 1},
        {"if 1 then nop; else end", 10, 6, 1},
        {"call", 19, 2, 1},
        {"call +", 19, 2, 1},
        {"signal", 19, 4, 1},
        {"signal on syntax name", 19, 3, 1},
        {"x = a~", 19, 8, 1},
        {"drop 'a'", 20, 1, 1},
        {"expose a 'b'", 20, 1, 1},
        {"nop x", 21, 1, 1},
        {"do forever; nop 1; end", 21, 1, 1},
        {"call on syntax", 25, 1, 1},
        {"signal off foo", 25, 4, 1},
        {"numeric width 3", 25, 15, 1},
        {"numeric form bad", 25, 11, 1},
        {"parse foo x", 25, 12, 1},
        {"parse upper lower arg x", 25, 12, 1},
        {"procedure hide x", 25, 17, 1},
        {"use x", 25, 23, 1},
        {"guard maybe", 25, 19, 1},
        {"raise oops", 25, 21, 1},
        {"raise halt extra", 25, 22, 1},
        {"forward nowhere", 25, 18, 1},
        {"forward to (a) to (b)", 25, 18, 1},
        {"do i = 1 to 2 to 3; end", 27, 1, 1},
        {"do while 1 until 0; end", 27, 1, 1},
        {"leave", 28, 2, 1},
        {"iterate", 28, 4, 1},
        {"do; leave; end", 28, 2, 1},
        {"do forever\n leave x\nend", 28, 1, 2},
        {"select label s; when 1 then iterate s; end", 28, 3, 1},
        {"1 = 2", 31, 1, 1},
        {"1a = 2", 31, 2, 1},
        {".x = 2", 31, 3, 1},
        {"do 1a = 1; end", 31, 2, 1},
        {"drop 3", 31, 1, 1},
        {"say 1 +", 35, 1, 1},
        {"say 1,\n +", 35, 1, 1},
        {"do\n  say 1 *\nend", 35, 1, 2},
        {"if then nop", 35, 1, 1},
        {"say (1", 36, 1, 1},
        {"say f(1,\n2", 36, 1, 1},
        {"say a[1", 36, 2, 1},
        {"say 1)", 37, 2, 1},
        {"say 1, 2", 37, 1, 1},
        {"call f(1, 2)", 37, 1, 1},
        {"say a]", 37, 3, 1},
        {"parse var x a ~", 38, 1, 1},
        {"parse var x a + b", 38, 2, 1},
        {"parse value x", 38, 3, 1},
        {"::foo", 99, 901, 1},
        {"::class a\n::class A", 99, 902, 2},
        {"::routine r\n::routine R", 99, 903, 2},
        {"::class c\n::method m\n::method M", 99, 904, 3},
        {"::class c\n::attribute a\n::method 'A='", 99, 904, 3},
        {"::method m", 99, 905, 1},
        {"::requires x\nsay 1", 99, 906, 2},
        {"::class c\n\nx = 1", 99, 906, 3},
        {"::class c public public", 99, 907, 1},
        {"::class c sealed", 99, 908, 1},
        {"::routine", 99, 909, 1},
        {"::constant k 1", 99, 905, 1},
        {"::class c\n::constant k 1\n::method K class", 99, 904, 3},
        {"::class c\n::constant k 1 2", 99, 908, 2},
        {"::class c\n::constant k -x", 99, 909, 2},
        {"::class c\n::constant k 1\nsay 1", 99, 906, 3},
        // the first fault in the source wins, lexical or not
        {"say (1\nsay 'x", 36, 1, 1},
        {"say (\nsay 'x", 35, 1, 1},
        {"say 'x\nsay (", 6, 2, 1},
    };
    for (const BadCase &c : cases) {
        // A new error object for each row keeps values from an earlier row out of the comparison.
        rexx::SyntaxError err;
        auto pkg = parse(c.src, &err);
        EXPECT_FALSE(pkg) << "source: " << c.src;
        // If the source parsed after all, that failure is already recorded and err holds nothing
        // worth comparing.
        if (pkg) continue;
        EXPECT_EQ(err.code, c.code) << "source: " << c.src << "\n" << errorText(err);
        EXPECT_EQ(err.subcode, c.subcode) << "source: " << c.src << "\n" << errorText(err);
        EXPECT_EQ(err.line, c.line) << "source: " << c.src << "\n" << errorText(err);
        // The wording is not checked here; the next test compares complete messages for a few
        // cases.
        EXPECT_FALSE(err.message.empty()) << "source: " << c.src;
    }
}

// Goes through prolog(), so number, line and text are compared as one string. An insert may be the
// offending token, its character code in hex, or the line of the opening clause. When the
// expression simply ends too early, the insert is empty.
TEST(ParserErrors, MessagesCarryTheirInserts) {
    const Case cases[] = {
        {"if 1\nsay 2", "error 18.1 line 1: IF keyword on line 1 requires a matching THEN clause; found \"say\""},
        {"x = 'ab' @", "error 13.1 line 1: Incorrect character in program \"@\" ('40'X)"},
        {"/* x", "error 6.1 line 1: Unmatched comment delimiter (\"/*\")"},
        {"do i = 1\nend k", "error 10.2 line 2: END corresponding to DO on line 1 must be followed by nothing or "
                            "by the name of its control variable or label; found \"k\""},
        {"\n\ndo 2\nsay", "error 14.1 line 3: DO instruction on line 3 requires a matching END"},
        {"say 'a' 'b' +", "error 35.1 line 1: Incorrect expression detected at \"\""},
        {"say 1 + )", "error 37.2 line 1: Unmatched \")\" in expression"},
    };
    for (const Case &c : cases) EXPECT_EQ(prolog(c.src), c.want) << "source: " << c.src;
}

// Checks the message table directly, without parsing, including numbers that the parser tests
// above do not produce, such as 43 or 97.
TEST(ErrorTexts, PrimaryTextsAndSecondaryInserts) {
    const int majors[] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 24, 25, 26,
                          27, 31, 34, 35, 36, 37, 40, 41, 42, 43, 44, 45, 46, 48, 88, 93, 97, 98, 99};
    for (int m : majors) EXPECT_STRNE(rexx::errorText(m), "") << "error " << m;
    EXPECT_STREQ(rexx::errorText(4), "Program interrupted");
    EXPECT_STREQ(rexx::errorText(14), "Incomplete DO/SELECT/IF");
    // An unknown number must give an empty string and not a null pointer, because EXPECT_STREQ
    // treats those two as different.
    EXPECT_STREQ(rexx::errorText(1234), "");

    struct Row {
        int major, minor;
        std::vector<std::string> inserts;
        const char *want;
    };
    // The rows also fix the fallbacks. An insert that isn't supplied leaves its place empty, as in
    // 43.1 with its empty quotes. A minor number of 0, or one without a text such as 16.77, yields
    // the primary text and ignores the inserts. For 40.900 the insert is the entire message.
    const Row rows[] = {
        {97, 1, {"an Object", "FOO"}, "Object \"an Object\" does not understand message \"FOO\""},
        {43, 1, {"NOPE"}, "Could not find routine \"NOPE\""},
        {16, 1, {"L"}, "Label \"L\" not found"},
        {41, 1, {"abc"}, "Nonnumeric value (\"abc\") used in arithmetic operation"},
        {40, 900, {"the whole message"}, "the whole message"},
        {40, 5, {"SUBSTR", "2"}, "Missing argument in invocation of SUBSTR; argument 2 is required"},
        {11, 1, {}, "Control stack full"},
        {43, 1, {}, "Could not find routine \"\""},
        {16, 0, {"x"}, "Label not found"},
        {16, 77, {}, "Label not found"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(rexx::errorMessage(r.major, r.minor, r.inserts), r.want) << r.major << "." << r.minor;
}
