// builtins.cpp - built-in functions that need the interpreter's state (ARG,
// CONDITION, VALUE, ...); the string and number functions live in bifs.cpp.
#include <cstring>

#include "arith.h"
#include "bifs.h"
#include "errors.h"
#include "interp.h"

namespace rexx {

namespace {

Activation &caller(Activity &act) { return *act.top; }

std::string optionLetter(Activity &act, const std::vector<ObjRef> &args, size_t i, const char *name,
                         const char *valid, char dflt) {
    if (i >= args.size() || !args[i]) return std::string(1, dflt);
    std::string s = act.stringValue(args[i].get());
    if (s.empty() || !std::strchr(valid, std::toupper(static_cast<unsigned char>(s[0]))))
        raiseError(act, 40, 28, {name, std::to_string(i + 1), valid, s});
    return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(s[0]))));
}

ObjRef bifArg(Activity &act, const std::vector<ObjRef> &args) {
    Activation &a = caller(act);
    if (args.empty() || !args[0]) {
        size_t n = a.args.size();
        while (n > 0 && !a.args[n - 1]) --n;
        return newInteger(static_cast<int64_t>(n));
    }
    int64_t n;
    if (!toWhole(a, args[0].get(), &n) || n < 1)
        raiseError(act, 40, 14, {"ARG", "1", act.stringValue(args[0].get())});
    size_t i = static_cast<size_t>(n - 1);
    bool exists = i < a.args.size() && a.args[i];
    if (args.size() < 2 || !args[1]) return exists ? a.args[i] : ObjRef(B.empty);
    std::string opt = optionLetter(act, args, 1, "ARG", "EO", 'N');
    return boolObj(opt == "E" ? exists : !exists);
}

ObjRef bifCondition(Activity &act, const std::vector<ObjRef> &args) {
    Activation &a = caller(act);
    std::string opt = optionLetter(act, args, 0, "CONDITION", "ACDIOS", 'I');
    RDirectory *c = a.condition ? static_cast<RDirectory *>(a.condition.get()) : nullptr;
    if (opt == "O") return c ? ObjRef(c) : ObjRef(B.nil);
    if (!c) return opt == "A" ? ObjRef(B.nil) : ObjRef(B.empty);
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

ObjRef bifValue(Activity &act, const std::vector<ObjRef> &args) {
    Activation &a = caller(act);
    if (args.empty() || !args[0]) raiseError(act, 40, 5, {"VALUE", "1"});
    std::string name = upper(act.stringValue(args[0].get()));
    if (args.size() > 2 && args[2]) {
        std::string pool = upper(act.stringValue(args[2].get()));
        if (pool == "ENVIRONMENT") {
            const char *v = std::getenv(name.c_str());
            ObjRef old = newString(v ? v : "");
            if (args.size() > 1 && args[1]) setenv(name.c_str(), act.stringValue(args[1].get()).c_str(), 1);
            return old;
        }
        raiseError(act, 40, 37, {"VALUE", pool});
    }
    size_t dot = name.find('.');
    ObjRef old;
    if (dot == std::string::npos) {
        Variable *v = a.vars->get(name);
        old = v->value ? v->value : ObjRef(newString(name));
        if (args.size() > 1 && args[1]) v->value = args[1];
    } else {
        std::string stem = name.substr(0, dot + 1), tail = name.substr(dot + 1);
        Variable *sv = a.vars->get(stem);
        if (!sv->value || sv->value->prim != Prim::Stem) sv->value = newStem(stem);
        RStem *st = static_cast<RStem *>(sv->value.get());
        if (tail.empty()) {
            old = st;
        } else {
            RObject *e = st->elements.get(tail);
            old = e ? ObjRef(e) : st->defaultValue ? st->defaultValue : ObjRef(newString(name));
            if (args.size() > 1 && args[1]) st->elements.put(tail, args[1].get());
        }
    }
    return old;
}

bool validSymbol(const std::string &s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr(".!?_", c)) return false;
    return true;
}

ObjRef bifSymbol(Activity &act, const std::vector<ObjRef> &args) {
    Activation &a = caller(act);
    if (args.empty() || !args[0]) raiseError(act, 40, 5, {"SYMBOL", "1"});
    std::string name = upper(act.stringValue(args[0].get()));
    if (!validSymbol(name)) return newString("BAD");
    if (std::isdigit(static_cast<unsigned char>(name[0])) || name[0] == '.') return newString("LIT");
    size_t dot = name.find('.');
    if (dot == std::string::npos) {
        Variable *v = a.vars->find(name);
        return newString(v && v->value ? "VAR" : "LIT");
    }
    Variable *sv = a.vars->find(name.substr(0, dot + 1));
    if (!sv || !sv->value) return newString("LIT");
    if (dot + 1 == name.size()) return newString("VAR");
    if (sv->value->prim != Prim::Stem) return newString("VAR");
    RStem *st = static_cast<RStem *>(sv->value.get());
    return newString(st->elements.get(name.substr(dot + 1)) || st->defaultValue ? "VAR" : "LIT");
}

ObjRef bifSourceLine(Activity &act, const std::vector<ObjRef> &args) {
    Activation &a = caller(act);
    const auto &lines = a.package->ast->lines;
    if (args.empty() || !args[0]) return newInteger(static_cast<int64_t>(lines.size()));
    int64_t n;
    if (!toWhole(a, args[0].get(), &n) || n < 1 || static_cast<size_t>(n) > lines.size())
        raiseError(act, 40, 34, {"SOURCELINE", "1", act.stringValue(args[0].get()), std::to_string(lines.size())});
    return newString(lines[static_cast<size_t>(n - 1)]);
}

ObjRef bifErrorText(Activity &act, const std::vector<ObjRef> &args) {
    if (args.empty() || !args[0]) raiseError(act, 40, 5, {"ERRORTEXT", "1"});
    int64_t n;
    if (!toWhole(caller(act), args[0].get(), &n) || n < 0 || n > 99)
        raiseError(act, 40, 4, {"ERRORTEXT", "1"});
    return newString(errorText(static_cast<int>(n)));
}

}  // namespace

bool callBuiltin(Activity &act, const std::string &name, const std::vector<ObjRef> &args, ObjRef *result) {
    switch (name.empty() ? 0 : name[0]) {
    case 'A':
        if (name == "ARG") { *result = bifArg(act, args); return true; }
        if (name == "ADDRESS") { *result = newString("bash"); return true; }
        break;
    case 'C':
        if (name == "CONDITION") { *result = bifCondition(act, args); return true; }
        break;
    case 'D':
        if (name == "DIGITS") { *result = newInteger(caller(act).digits); return true; }
        break;
    case 'E':
        if (name == "ERRORTEXT") { *result = bifErrorText(act, args); return true; }
        break;
    case 'F':
        if (name == "FUZZ") { *result = newInteger(caller(act).fuzz); return true; }
        if (name == "FORM") { *result = newString(caller(act).engineering ? "ENGINEERING" : "SCIENTIFIC"); return true; }
        break;
    case 'S':
        if (name == "SYMBOL") { *result = bifSymbol(act, args); return true; }
        if (name == "SOURCELINE") { *result = bifSourceLine(act, args); return true; }
        break;
    case 'V':
        if (name == "VALUE") { *result = bifValue(act, args); return true; }
        break;
    default:
        break;
    }
    return callStringBuiltin(act, name, args, result);
}

}  // namespace rexx
