// builtins.cpp - built-in functions that need the interpreter's state (ARG,
// CONDITION, VALUE, ...); the string and number functions live in bifs.cpp.
#include <cstring>
#include <string_view>

#include "arith.h"
#include "bifs.h"
#include "errors.h"
#include "interp.h"
#include "streams.h"

namespace rexx {

// Answers the built-in functions that depend on the calling activation: its arguments, condition,
// variables, numeric settings, source lines and trace setting. callBuiltin is the way in: it picks
// a helper by the upper-case name and passes a name it does not match to the stream, system and
// string functions in turn. The helpers work on act.top, the activation that made the call, so it
// must be set first. An omitted argument is a null entry or a vector that ends early, and is
// tested before use. A bad argument raises a Rexx error instead of returning.
const char *const kDefaultAddress = "bash";

namespace {

Activation &caller(Activity &act) { return *act.top; }

// The first letter alone decides, in either case, so "exists" and "E" both give "E". An omitted
// argument gives dflt, which is not checked against valid.
std::string optionLetter(Activity &act, const std::vector<ObjRef> &args, size_t i, const char *name,
                         const char *valid, char dflt) {
    if (i >= args.size() || !args[i]) return std::string(1, dflt);
    std::string s = act.stringValue(args[i].get());
    // The empty test must come first because s[0] is read next. The cast to unsigned char keeps
    // toupper defined for bytes above 127.
    if (s.empty() || !std::strchr(valid, std::toupper(static_cast<unsigned char>(s[0]))))
        raiseError(act, 40, 28, {name, std::to_string(i + 1), valid, s});
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(s[0]))));
}

ObjRef bifArg(Activity &act, const std::vector<ObjRef> &args) {
    Activation &a = caller(act);
    if (args.empty() || !args[0]) {
        // Trailing omitted arguments do not count, but inner ones do: for the slots (a, null, c,
        // null) n goes from 4 to 3.
        size_t n = a.args.size();
        while (n > 0 && !a.args[n - 1]) --n;
        return newInteger(static_cast<int64_t>(n));
    }
    int64_t n;
    if (!toWhole(a, args[0].get(), &n) || n < 1)
        raiseError(act, 40, 14, {"ARG", "1", act.stringValue(args[0].get())});
    // ARG counts from 1 and argument() from 0. A null answer stands for an argument that was
    // omitted or not passed.
    RObject *arg = a.argument(static_cast<size_t>(n - 1));
    bool exists = arg != nullptr;
    if (args.size() < 2 || !args[1]) return exists ? ObjRef(arg) : ObjRef(B.empty);
    std::string opt = optionLetter(act, args, 1, "ARG", "EO", 'N');
    // The letter is E or O here, since an omitted option has already returned above.
    return boolObj(opt == "E" ? exists : !exists);
}

ObjRef bifCondition(Activity &act, const std::vector<ObjRef> &args) {
    Activation &a = caller(act);
    std::string opt = optionLetter(act, args, 0, "CONDITION", "ACDIOS", 'I');
    RDirectory *c = a.condition ? static_cast<RDirectory *>(a.condition.get()) : nullptr;
    if (opt == "O") return c ? ObjRef(c) : ObjRef(B.nil);
    // With no condition trapped, O and A answer .nil, while the other options answer the empty
    // string.
    if (!c) return opt == "A" ? ObjRef(B.nil) : ObjRef(B.empty);
    // An entry that the condition directory lacks reads as the empty string; ADDITIONAL alone
    // falls back to .nil, so it does not use this.
    auto entry = [&](const char *k) -> ObjRef {
        RObject *v = c->table.get(k);
        return v ? ObjRef(v) : ObjRef(B.empty);
    };
    switch (opt[0]) {
    case 'A': { RObject *v = c->table.get("ADDITIONAL"); return v ? ObjRef(v) : ObjRef(B.nil); }
    case 'C': return entry("CONDITION");
    case 'D': return entry("DESCRIPTION");
    case 'S': return newString("OFF");
    default: return entry("INSTRUCTION");
    }
}

// Checks the characters but not their order, so 12 and .5 pass as well; callers use constantSymbol
// to tell those from variable names.
bool validSymbol(const std::string &s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(".!?_", c)) return false;
    return true;
}

// A constant symbol (12, .5, .NIL) names no variable.
bool constantSymbol(const std::string &s) {
    // Reads s[0] unchecked, so validSymbol, which refuses the empty string, has to run first.
    return std::isdigit(static_cast<unsigned char>(s[0])) || s[0] == '.';
}

// The stem of a compound or stem name, made when missing or not a stem.
RStem *stemFor(Variable *sv) {
    // Any other value in the variable is replaced by a new stem, so even reading VALUE("A.1")
    // leaves A. holding a stem. The pointer returned is owned by sv->value and lasts while that
    // reference does.
    if (!sv->value || sv->value->prim != Prim::Stem) sv->value = newStem(sv->name);
    return static_cast<RStem *>(sv->value.get());
}

// Works out the old value first, then assigns if a new one was given, and returns the old one.
// After the environment pool and constants are dealt with, a name is a plain variable, a whole
// stem or a compound variable, told apart by its first dot.
ObjRef bifValue(Activity &act, const std::vector<ObjRef> &args) {
    Activation &a = caller(act);
    if (args.empty() || !args[0]) raiseError(act, 40, 5, {"VALUE", "1"});
    std::string given = act.stringValue(args[0].get());
    std::string name = upper(given);
    // An omitted second argument means read only, while a given empty string is still assigned.
    bool setting = args.size() > 1 && args[1];
    if (args.size() > 2 && args[2]) {
        std::string pool = upper(act.stringValue(args[2].get()));
        if (pool == "ENVIRONMENT") {
            // Uses the name as given, not the upper-case copy, because environment names are
            // case-sensitive.
            const char *v = std::getenv(given.c_str());
            // The old text goes into a new string before setenv runs, since setenv may invalidate
            // the pointer from getenv.
            ObjRef old = newString(v ? v : "");
            if (setting) setenv(given.c_str(), act.stringValue(args[1].get()).c_str(), 1);
            return old;
        }
        raiseError(act, 40, 37, {"VALUE", pool});
    }
    // A constant symbol can be read but not assigned, so VALUE("12") answers 12 and VALUE("12", 1)
    // raises 40.26.
    if (!validSymbol(name) || (setting && constantSymbol(name))) raiseError(act, 40, 26, {"VALUE", "1", given});
    if (constantSymbol(name)) {
        // .NIL names an environment entry; 1E3 and .5 are their own values
        bool env = name[0] == '.' && name.size() > 1 && !std::isdigit(static_cast<unsigned char>(name[1])) &&
                   name[1] != '.';
        // For .NIL the second character is a letter, so "NIL" is looked up; .5 and a lone dot fail
        // the test and answer themselves.
        return env ? lookupEnvSymbol(act, a.package, name.substr(1)) : ObjRef(newString(name));
    }
    // The first dot ends the stem name: A.B.C is the stem A. with the tail B.C.
    size_t dot = name.find('.');
    ObjRef old;
    if (dot == std::string::npos) {
        Variable *v = a.vars->get(name);
        // A variable without a value answers its own upper-case name, as in any Rexx expression.
        old = v->value ? v->value : ObjRef(newString(name));
        if (setting) v->value = args[1];
        return old;
    }
    std::string stem = name.substr(0, dot + 1);
    Variable *sv = a.vars->get(stem);
    if (dot + 1 == name.size()) {
        // old holds its own reference, so the former stem outlives the replacement of sv->value
        // below.
        old = stemFor(sv);
        if (setting) {
            // Assigning to a whole stem installs a new one with just a default. Its former
            // elements do not carry over, and others that hold the old stem keep them.
            RStem *st = newStem(stem);
            st->defaultValue = args[1];
            sv->value = st;
        }
        return old;
    }
    // The caller's variables are put into the tail before the lookup: with I = 3, A.I means the
    // element 3 of A.
    std::string tail = substituteTail(act, a.vars, name.substr(dot + 1));
    RStem *st = stemFor(sv);
    RObject *e = stemElement(st, tail);
    // An element without a value answers the stem name plus the substituted tail, so A.I with I =
    // 3 gives "A.3".
    old = e ? ObjRef(e) : ObjRef(newString(stem + tail));
    if (setting) st->elements.put(tail, args[1].get());
    return old;
}

// Asks with find and allows for null where VALUE uses get, and does not call stemFor, so that
// asking about a name does not make a stem.
ObjRef bifSymbol(Activity &act, const std::vector<ObjRef> &args) {
    Activation &a = caller(act);
    if (args.empty() || !args[0]) raiseError(act, 40, 5, {"SYMBOL", "1"});
    std::string name = upper(act.stringValue(args[0].get()));
    if (!validSymbol(name)) return newString("BAD");
    if (constantSymbol(name)) return newString("LIT");
    size_t dot = name.find('.');
    if (dot == std::string::npos) {
        Variable *v = a.vars->find(name);
        return newString(v && v->value ? "VAR" : "LIT");
    }
    Variable *sv = a.vars->find(name.substr(0, dot + 1));
    if (!sv || !sv->value) return newString("LIT");
    // A stem name with nothing after its dot is settled by the variable itself, without looking at
    // elements.
    if (dot + 1 == name.size() || sv->value->prim != Prim::Stem) return newString("VAR");
    RStem *st = static_cast<RStem *>(sv->value.get());
    return newString(stemElement(st, substituteTail(act, a.vars, name.substr(dot + 1))) ? "VAR" : "LIT");
}

// Argument i of `fn` as a whole number: 40.12 when it is none, 40.13 when
// negative, 40.14 when it must be positive and is not.
int64_t wholeArg(Activity &act, const std::vector<ObjRef> &args, size_t i, const char *fn, bool positive) {
    // args[i] is dereferenced at once, so callers must first rule out an omitted argument. For -3
    // the error is 40.14 when positive is set and 40.13 otherwise.
    int64_t n;
    std::string pos = std::to_string(i + 1);
    if (!toWhole(caller(act), args[i].get(), &n)) raiseError(act, 40, 12, {fn, pos, act.stringValue(args[i].get())});
    if (n < 0 && !positive) raiseError(act, 40, 13, {fn, pos, act.stringValue(args[i].get())});
    if (n < 1 && positive) raiseError(act, 40, 14, {fn, pos, act.stringValue(args[i].get())});
    return n;
}

// VAR(name): 1 when name is a variable that has a value.
ObjRef bifVar(Activity &act, const std::vector<ObjRef> &args) {
    if (args.size() > 1) raiseError(act, 40, 4, {"VAR", "1"});
    if (args.empty() || !args[0]) raiseError(act, 40, 5, {"VAR", "1"});
    // SYMBOL's BAD and LIT both become 0, so an invalid name is no error here.
    ObjRef kind = bifSymbol(act, args);
    return newString(act.stringValue(kind.get()) == "VAR" ? "1" : "0");
}

ObjRef bifSourceLine(Activity &act, const std::vector<ObjRef> &args) {
    Activation &a = caller(act);
    const auto &lines = a.package->ast->lines;
    if (args.empty() || !args[0]) return newInteger(static_cast<int64_t>(lines.size()));
    int64_t n = wholeArg(act, args, 0, "SOURCELINE", true);
    // n is at least 1 by now, so the cast is exact and n - 1 is a valid index once this test has
    // passed.
    if (static_cast<size_t>(n) > lines.size())
        raiseError(act, 40, 34, {"SOURCELINE", "1", act.stringValue(args[0].get()), std::to_string(lines.size())});
    return newString(lines[static_cast<size_t>(n - 1)]);
}

// TRACE([setting]): answers the setting and changes it when one is given.
ObjRef bifTrace(Activity &act, const std::vector<ObjRef> &args) {
    if (args.size() > 1) raiseError(act, 40, 4, {"TRACE", "1"});
    Activation &a = caller(act);
    // Taken before setTrace runs, or the new setting would be returned.
    ObjRef old = newString(traceSetting(a));
    if (!args.empty() && args[0]) setTrace(act, a, act.stringValue(args[0].get()));
    return old;
}

ObjRef bifErrorText(Activity &act, const std::vector<ObjRef> &args) {
    if (args.empty() || !args[0]) raiseError(act, 40, 5, {"ERRORTEXT", "1"});
    int64_t n = wholeArg(act, args, 0, "ERRORTEXT", false);
    // Numbers from 0 to 99 pass, which also keeps the cast to int below exact.
    if (n > 99) raiseError(act, 40, 17, {"ERRORTEXT", "1", act.stringValue(args[0].get())});
    return newString(errorText(static_cast<int>(n)));
}

}  // namespace

// A setting is a whole number (an interactive skip count: nothing changes),
// or "?" prefixes, each toggling interactive tracing, then an option of
// which the first letter counts; empty is Normal, Off ends interactive too.
void setTrace(Activity &act, Activation &a, const std::string &setting) {
    size_t b = setting.find_first_not_of(' '), e = setting.find_last_not_of(' ');
    std::string s = b == std::string::npos ? std::string() : setting.substr(b, e - b + 1);
    if (s.empty()) {
        a.traceOption = 'N';
        a.traceInteractive = false;
        a.traceClauses = false;
        return;
    }
    // "-5" ends here as a skip count. A lone "-" has no digits after the sign, so it goes on and
    // raises 24.1.
    size_t i = s[0] == '-' || s[0] == '+' ? 1 : 0;
    if (i < s.size() && s.find_first_not_of("0123456789", i) == std::string::npos) return;
    // The changes are made on local copies, so a bad option raises before the activation is
    // touched.
    bool interactive = a.traceInteractive;
    for (i = 0; i < s.size() && s[i] == '?'; ++i) interactive = !interactive;
    char option = a.traceOption;
    // A setting of "?" marks alone keeps the present option.
    if (i < s.size()) {
        option = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
        if (!std::strchr("ACEFILNOR", option)) raiseError(act, 24, 1, {s});
    }
    // Runs after the prefixes are counted, so "?O" ends with interactive tracing off.
    if (option == 'O') interactive = false;
    a.traceOption = option;
    a.traceInteractive = interactive;
    // Derived from the option and to be kept in step with it; E, F, N and O leave it false.
    a.traceClauses = std::strchr("ACILR", option) != nullptr;
}

// Interactive is a flag and not a count, so at most one "?" appears, as in "?R".
std::string traceSetting(const Activation &a) {
    return a.traceInteractive ? std::string("?") + a.traceOption : std::string(1, a.traceOption);
}

// The name must already be in upper case, as the comparisons are exact. True means *result holds
// the answer; false means that none of the functions tried knows the name.
bool callBuiltin(Activity &act, const std::string &name, const std::vector<ObjRef> &args, ObjRef *result) {
    const std::string_view n = name;   // compares by length first, without a library call
    // Indexing an empty view is undefined, so an empty name is mapped to 0 and takes the default
    // case.
    switch (n.empty() ? 0 : n[0]) {
    case 'A':
        if (n == "ARG") { *result = bifArg(act, args); return true; }
        if (n == "ADDRESS") {
            const std::string &env = caller(act).address;
            *result = newString(env.empty() ? kDefaultAddress : env);
            return true;
        }
        break;
    case 'C':
        if (n == "CONDITION") { *result = bifCondition(act, args); return true; }
        break;
    case 'D':
        if (n == "DIGITS") { *result = newInteger(caller(act).digits); return true; }
        break;
    case 'E':
        if (n == "ERRORTEXT") { *result = bifErrorText(act, args); return true; }
        break;
    case 'F':
        if (n == "FUZZ") { *result = newInteger(caller(act).fuzz); return true; }
        if (n == "FORM") { *result = newString(caller(act).engineering ? "ENGINEERING" : "SCIENTIFIC"); return true; }
        break;
    case 'Q':
        if (n == "QUEUED") {
            if (!args.empty()) raiseError(act, 40, 4, {"QUEUED", "0"});
            *result = newInteger(static_cast<int64_t>(queuedLines(act)));
            return true;
        }
        break;
    case 'S':
        if (n == "SYMBOL") { *result = bifSymbol(act, args); return true; }
        if (n == "SOURCELINE") { *result = bifSourceLine(act, args); return true; }
        break;
    case 'T':
        if (n == "TRACE") { *result = bifTrace(act, args); return true; }
        break;
    case 'V':
        if (n == "VALUE") { *result = bifValue(act, args); return true; }
        if (n == "VAR") { *result = bifVar(act, args); return true; }
        break;
    default:
        break;
    }
    // The first of these to return true ends the search, so names matched above take precedence
    // over the same name in a later group.
    if (callStreamBuiltin(act, name, args, result)) return true;
    if (callSystemBuiltin(act, name, args, result)) return true;
    return callStringBuiltin(act, name, args, result);
}

}  // namespace rexx
