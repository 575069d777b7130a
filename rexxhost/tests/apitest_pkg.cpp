// apitest_pkg.cpp - the native package "apitest" of the API tests.
//
// Each routine exercises one part of the API from inside a native routine
// and answers what it saw, mostly as a short text that the tests compare.
// Conditions are shown as "NAME major.minor: message".  Two C functions let
// the test program read the loader counts (apitest_counts) and end a Block
// without running Rexx code (apitest_release).
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <pthread.h>
#include <string>
#include <strings.h>

#include "rexxapi.h"

// What a sanitizer takes of every thread's stack for itself.
#ifndef KORVANE_SANITIZER_STACK_EXTRA
#define KORVANE_SANITIZER_STACK_EXTRA 0
#endif

namespace {

// Answers the signature when called without a vector.
#define SIGNATURE(...)                                             \
    static uint16_t signature_[] = {__VA_ARGS__, RXARG_END};       \
    if (!argv) return signature_

#define OPT(code) static_cast<uint16_t>((code) | RXARG_OPTIONAL)

#define ROUTINE(name) uint16_t *name([[maybe_unused]] RexxCallContext *c, ValueDescriptor *argv)

RexxObjectPtr text(RexxThreadContext *tc, const std::string &s) {
    return tc->NewString(s.data(), s.size());
}

uint16_t *answer(ValueDescriptor *argv, RexxObjectPtr o) {
    argv[0].value.value_RexxObjectPtr = o;
    return nullptr;
}

uint16_t *answer(RexxCallContext *c, ValueDescriptor *argv, const std::string &s) {
    return answer(argv, text(c->threadContext, s));
}

std::string str(RexxThreadContext *tc, RexxObjectPtr o) {
    return o ? tc->ObjectToStringValue(o) : "<null>";
}

std::string codeText(wholenumber_t code) {
    return std::to_string(code / 1000) + "." + std::to_string(code % 1000);
}

// The pending condition as "NAME major.minor: message", or "none".
std::string conditionText(RexxThreadContext *tc) {
    RexxDirectoryObject d = tc->GetConditionInfo();
    if (!d) return "none";
    RexxCondition cond;
    tc->DecodeConditionInfo(d, &cond);
    std::string name = cond.conditionName ? tc->ObjectToStringValue(cond.conditionName) : "?";
    if (name != "SYNTAX") return name;
    std::string msg = cond.message ? tc->ObjectToStringValue(cond.message) : "";
    return name + " " + codeText(cond.code) + ": " + msg;
}

// The outcome of an API call that runs Rexx code: "=value", "<none>", or
// "!condition" (then cleared).
std::string outcome(RexxThreadContext *tc, RexxObjectPtr result) {
    if (tc->CheckCondition()) {
        std::string s = "!" + conditionText(tc);
        tc->ClearCondition();
        return s;
    }
    return result ? "=" + str(tc, result) : "<none>";
}

// ---------------------------------------------------------------- typed arguments

ROUTINE(EchoObject) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT);
    return answer(argv, argv[1].value.value_RexxObjectPtr);
}

ROUTINE(EchoCString) {
    SIGNATURE(RXARG_CSTRING, RXARG_CSTRING);
    argv[0].value.value_CSTRING = argv[1].value.value_CSTRING;
    return nullptr;
}

ROUTINE(EchoString) {
    SIGNATURE(RXARG_STRING, RXARG_STRING);
    argv[0].value.value_RexxStringObject = argv[1].value.value_RexxStringObject;
    return nullptr;
}

ROUTINE(EchoLogical) {
    SIGNATURE(RXARG_LOGICAL, RXARG_LOGICAL);
    argv[0].value.value_logical_t = argv[1].value.value_logical_t;
    return nullptr;
}

ROUTINE(EchoSize) {
    SIGNATURE(RXARG_SIZE, RXARG_SIZE);
    argv[0].value.value_size_t = argv[1].value.value_size_t;
    return nullptr;
}

// Marks the stem (s.NATIVE = "seen") and answers s.1.
ROUTINE(EchoStem) {
    SIGNATURE(RXARG_OBJECT, RXARG_STEM);
    RexxThreadContext *tc = c->threadContext;
    RexxStemObject s = argv[1].value.value_RexxStemObject;
    tc->SetStemElement(s, "NATIVE", text(tc, "seen"));
    return answer(c, argv, str(tc, tc->GetStemElement(s, "1")));
}

// "n:item,item,<>" for the argument array; "/k" appended when
// ArgumentCount() disagrees with the array's size.
ROUTINE(EchoArgList) {
    SIGNATURE(RXARG_OBJECT, RXARG_ARGLIST);
    RexxThreadContext *tc = c->threadContext;
    RexxArrayObject a = argv[1].value.value_RexxArrayObject;
    size_t n = tc->ArraySize(a);
    std::string s = std::to_string(n) + ":";
    for (size_t i = 1; i <= n; ++i) {
        RexxObjectPtr o = tc->ArrayAt(a, i);
        s += (i > 1 ? "," : "") + (o ? str(tc, o) : std::string("<>"));
    }
    if (c->ArgumentCount() != n) s += "/count " + std::to_string(c->ArgumentCount());
    RexxArrayObject all = c->GetArguments();
    if (tc->ArraySize(all) != n) s += "/GetArguments " + std::to_string(tc->ArraySize(all));
    for (size_t i = 1; i <= n; ++i)
        if (c->GetArgument(i) != tc->ArrayAt(a, i)) s += "/GetArgument " + std::to_string(i);
    if (strcasecmp(c->GetRoutineName(), "EchoArgList") != 0) s += "/name " + std::string(c->GetRoutineName());
    return answer(c, argv, s);
}

// The value of a passed slot as text.
std::string slotValue(RexxThreadContext *tc, const ValueDescriptor &vd) {
    switch (vd.type) {
    case RXARG_CSTRING: return vd.value.value_CSTRING;
    case RXARG_LOGICAL: return std::to_string(vd.value.value_logical_t);
    case RXARG_SIZE: return std::to_string(vd.value.value_size_t);
    case RXARG_STEM: return str(tc, tc->GetStemElement(vd.value.value_RexxStemObject, "1"));
    default: return str(tc, vd.value.value_RexxObjectPtr);
    }
}

// Per slot: the descriptor's exists flag, ArgumentExists(i), and "=value"
// when passed ("!" when an omitted slot's value is not zero).
ROUTINE(Optionals) {
    SIGNATURE(RXARG_OBJECT, OPT(RXARG_OBJECT), OPT(RXARG_CSTRING), OPT(RXARG_STRING), OPT(RXARG_LOGICAL),
              OPT(RXARG_STEM), OPT(RXARG_SIZE));
    RexxThreadContext *tc = c->threadContext;
    std::string s;
    for (size_t i = 1; i <= 6; ++i) {
        s += i > 1 ? " " : "";
        s += std::to_string(argv[i].exists) + std::to_string(c->ArgumentExists(i));
        if (argv[i].exists) s += "=" + slotValue(tc, argv[i]);
        else if (argv[i].value.value_size_t != 0) s += "!";
    }
    if (c->argumentSlots != 6 || c->arguments != argv) s += " (call context does not show the vector)";
    return answer(c, argv, s);
}

// ---------------------------------------------------------------- objects

ROUTINE(Identity) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT);
    RexxObjectPtr o = argv[1].value.value_RexxObjectPtr;
    const char *s = o == c->Nil() ? "nil" : o == c->True() ? "true" : o == c->False() ? "false" : "other";
    return answer(c, argv, s);
}

// Four digits: IsString, IsArray, IsDirectory, IsStem.
ROUTINE(Kinds) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT);
    RexxThreadContext *tc = c->threadContext;
    RexxObjectPtr o = argv[1].value.value_RexxObjectPtr;
    std::string s = std::to_string(tc->IsString(o)) + std::to_string(tc->IsArray(o)) +
                    std::to_string(tc->IsDirectory(o)) + std::to_string(tc->IsStem(o));
    return answer(c, argv, s);
}

// Sends `msg` (with one argument when given) and answers "ok|outcome".  "ok"
// says that API calls still worked while the condition was pending and that
// ClearCondition cleared it; keep=0 leaves the condition pending instead, so
// that it reaches the Rexx caller.
ROUTINE(SendTo) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT, RXARG_CSTRING, OPT(RXARG_OBJECT), OPT(RXARG_LOGICAL));
    RexxThreadContext *tc = c->threadContext;
    RexxObjectPtr target = argv[1].value.value_RexxObjectPtr;
    CSTRING msg = argv[2].value.value_CSTRING;
    RexxObjectPtr r = argv[3].exists ? tc->SendMessage1(target, msg, argv[3].value.value_RexxObjectPtr)
                                     : tc->SendMessage0(target, msg);
    bool pending = tc->CheckCondition() != 0;
    RexxObjectPtr len = tc->SendMessage0(tc->NewStringFromAsciiz("four"), "length");
    bool worked = len && str(tc, len) == "4";
    if (argv[4].exists && !argv[4].value.value_logical_t) return answer(argv, r);
    std::string shown = outcome(tc, r);
    bool cleared = !tc->CheckCondition() && !tc->GetConditionInfo();
    std::string check = worked && cleared ? "ok" : pending ? "broken-after-condition" : "broken";
    return answer(c, argv, check + "|" + shown);
}

// Sends `msg` twice: with the array ("a", <omitted>, "c") and with
// SendMessage2(NULL, "b"); answers both results joined by ";".
ROUTINE(SendArgs) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT, RXARG_CSTRING);
    RexxThreadContext *tc = c->threadContext;
    RexxObjectPtr target = argv[1].value.value_RexxObjectPtr;
    CSTRING msg = argv[2].value.value_CSTRING;
    RexxArrayObject a = tc->NewArray(3);
    tc->ArrayPut(a, text(tc, "a"), 1);
    tc->ArrayPut(a, text(tc, "c"), 3);
    std::string s = outcome(tc, tc->SendMessage(target, msg, a));
    s += ";" + outcome(tc, tc->SendMessage2(target, msg, nullptr, text(tc, "b")));
    return answer(c, argv, s);
}

// Raises 40.900 with the text, then runs on: sets AFTER_RAISE in the caller
// and answers a result that the caller must never see.
ROUTINE(RaiseError) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING);
    RexxThreadContext *tc = c->threadContext;
    c->RaiseException1(40900, tc->NewStringFromAsciiz(argv[1].value.value_CSTRING));
    c->SetContextVariable("AFTER_RAISE", text(tc, "ran"));
    return answer(c, argv, "result that must be discarded");
}

// ---------------------------------------------------------------- the caller

// Sets a variable of the caller, or drops it when no value is given.
ROUTINE(SetVar) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING, OPT(RXARG_OBJECT));
    if (argv[2].exists) c->SetContextVariable(argv[1].value.value_CSTRING, argv[2].value.value_RexxObjectPtr);
    else c->DropContextVariable(argv[1].value.value_CSTRING);
    return answer(argv, nullptr);
}

ROUTINE(GetVar) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING);
    RexxObjectPtr v = c->GetContextVariable(argv[1].value.value_CSTRING);
    return v ? answer(argv, v) : answer(c, argv, "<unset>");
}

// Sends `msg` (default "package") to the caller's context object.
ROUTINE(CallerContext) {
    SIGNATURE(RXARG_OBJECT, OPT(RXARG_CSTRING));
    CSTRING msg = argv[1].exists ? argv[1].value.value_CSTRING : "package";
    return answer(argv, c->SendMessage0(c->GetCallerContext(), msg));
}

// "isOfType isInstanceOf(FindClass) conditionPending".
ROUTINE(TypeInfo) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT, RXARG_CSTRING);
    RexxThreadContext *tc = c->threadContext;
    RexxObjectPtr o = argv[1].value.value_RexxObjectPtr;
    CSTRING name = argv[2].value.value_CSTRING;
    logical_t of = tc->IsOfType(o, name);
    RexxClassObject k = tc->FindClass(name);
    logical_t inst = k ? tc->IsInstanceOf(o, k) : 0;
    return answer(c, argv, std::to_string(of) + " " + std::to_string(inst) + " " + std::to_string(tc->CheckCondition()));
}

// The class, or "<null>" (then also "+condition" when one is pending).
ROUTINE(FindClassOf) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING);
    RexxThreadContext *tc = c->threadContext;
    RexxClassObject k = tc->FindClass(argv[1].value.value_CSTRING);
    if (k) return answer(argv, k);
    return answer(c, argv, tc->CheckCondition() ? "<null>+condition" : "<null>");
}

ROUTINE(HasMethod) {
    SIGNATURE(RXARG_LOGICAL, RXARG_OBJECT, RXARG_CSTRING);
    argv[0].value.value_logical_t =
        c->threadContext->HasMethod(argv[1].value.value_RexxObjectPtr, argv[2].value.value_CSTRING);
    return nullptr;
}

// ---------------------------------------------------------------- strings and numbers

ROUTINE(ZeroString) {
    SIGNATURE(RXARG_OBJECT);
    return answer(argv, c->NewString("a\0b", 3));
}

std::string hex(const char *p, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        unsigned char b = static_cast<unsigned char>(p[i]);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// What ObjectToString and friends make of an object.
ROUTINE(StringInfo) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT);
    RexxThreadContext *tc = c->threadContext;
    RexxStringObject s = tc->ObjectToString(argv[1].value.value_RexxObjectPtr);
    std::string cond = conditionText(tc);
    tc->ClearCondition();
    size_t len = tc->StringLength(s);
    CSTRING value = tc->ObjectToStringValue(s);
    std::string r = "cond=" + cond + " prim=" + std::to_string(tc->IsString(s)) + " len=" + std::to_string(len) +
                    " cstr=" + std::to_string(std::strlen(value)) + " hex=" + hex(tc->StringData(s), len);
    return answer(c, argv, r);
}

// "ok n", or "fail 12345" (the output left untouched).
ROUTINE(Int32Of) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT);
    int32_t v = 12345;
    logical_t ok = c->threadContext->ObjectToInt32(argv[1].value.value_RexxObjectPtr, &v);
    return answer(c, argv, (ok ? "ok " : "fail ") + std::to_string(v));
}

// Like Int32Of, for wholenumber_t.
ROUTINE(WholeOf) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT);
    wholenumber_t v = 12345;
    logical_t ok = c->threadContext->ObjectToWholeNumber(argv[1].value.value_RexxObjectPtr, &v);
    return answer(c, argv, (ok ? "ok " : "fail ") + std::to_string(v));
}

ROUTINE(WholeMake) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING);
    long long v = std::strtoll(argv[1].value.value_CSTRING, nullptr, 10);
    return answer(argv, c->threadContext->WholeNumberToObject(static_cast<wholenumber_t>(v)));
}

ROUTINE(Int32Make) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING);
    long long v = std::strtoll(argv[1].value.value_CSTRING, nullptr, 10);
    return answer(argv, c->threadContext->Int32ToObject(static_cast<int32_t>(v)));
}

// ---------------------------------------------------------------- collections

std::string arrayText(RexxThreadContext *tc, RexxArrayObject a) {
    size_t n = tc->ArraySize(a);
    std::string s = std::to_string(n) + "/" + std::to_string(tc->ArrayItems(a)) + "[";
    for (size_t i = 1; i <= n; ++i) {
        RexxObjectPtr o = tc->ArrayAt(a, i);
        s += (i > 1 ? "," : "") + (o ? str(tc, o) : std::string("<>"));
    }
    return s + "]";
}

// A fixed sequence of array calls; each step shows size/items[slots].
ROUTINE(ArrayOps) {
    SIGNATURE(RXARG_OBJECT);
    RexxThreadContext *tc = c->threadContext;
    RexxArrayObject a = tc->NewArray(3);
    std::string s = arrayText(tc, a);
    tc->ArrayPut(a, text(tc, "two"), 2);
    s += " " + arrayText(tc, a);
    tc->ArrayPut(a, text(tc, "five"), 5);
    s += " " + arrayText(tc, a);
    tc->ArrayPut(a, nullptr, 2);
    s += " " + arrayText(tc, a);
    s += " at0=" + str(tc, tc->ArrayAt(a, 0)) + " at9=" + str(tc, tc->ArrayAt(a, 9));
    s += " one=" + arrayText(tc, tc->ArrayOfOne(text(tc, "solo")));
    s += " two=" + arrayText(tc, tc->ArrayOfTwo(text(tc, "x"), text(tc, "y")));
    return answer(c, argv, s);
}

ROUTINE(ArrayInfo) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT);
    RexxThreadContext *tc = c->threadContext;
    RexxObjectPtr o = argv[1].value.value_RexxObjectPtr;
    if (!tc->IsArray(o)) return answer(c, argv, "not an array");
    return answer(c, argv, arrayText(tc, reinterpret_cast<RexxArrayObject>(o)));
}

ROUTINE(OneArray) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT);
    return answer(argv, c->threadContext->ArrayOfOne(argv[1].value.value_RexxObjectPtr));
}

// Reads KEY and key of a Rexx directory, puts "fromNative", and runs a
// put/at/remove round trip on a new directory.
ROUTINE(DirOps) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT);
    RexxThreadContext *tc = c->threadContext;
    RexxObjectPtr o = argv[1].value.value_RexxObjectPtr;
    if (!tc->IsDirectory(o)) return answer(c, argv, "not a directory");
    auto d = reinterpret_cast<RexxDirectoryObject>(o);
    std::string s = "KEY=" + str(tc, tc->DirectoryAt(d, "KEY")) + " key=" + str(tc, tc->DirectoryAt(d, "key"));
    tc->DirectoryPut(d, text(tc, "n"), "fromNative");
    RexxDirectoryObject nd = tc->NewDirectory();
    tc->DirectoryPut(nd, text(tc, "v"), "X");
    s += " new=" + std::to_string(tc->IsDirectory(nd)) + str(tc, tc->DirectoryAt(nd, "X"));
    s += " removed=" + str(tc, tc->DirectoryRemove(nd, "X"));
    s += str(tc, tc->DirectoryAt(nd, "X"));
    return answer(c, argv, s);
}

// Reads s.X, s.1, s.MISSING and s.x (tails as given), then sets
// s.FROMNATIVE, s.2 and s.0.
ROUTINE(StemOps) {
    SIGNATURE(RXARG_OBJECT, RXARG_STEM);
    RexxThreadContext *tc = c->threadContext;
    RexxStemObject s = argv[1].value.value_RexxStemObject;
    std::string r = "X=" + str(tc, tc->GetStemElement(s, "X")) + " 1=" + str(tc, tc->GetStemArrayElement(s, 1)) +
                    " MISSING=" + str(tc, tc->GetStemElement(s, "MISSING")) +
                    " x=" + str(tc, tc->GetStemElement(s, "x"));
    tc->SetStemElement(s, "FROMNATIVE", text(tc, "fn"));
    tc->SetStemArrayElement(s, 2, text(tc, "two"));
    tc->SetStemElement(s, "0", tc->Int32ToObject(2));
    return answer(c, argv, r);
}

// A stem made by NewStem: empty at first, then one element of each kind.
ROUTINE(NewStemOps) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING);
    RexxThreadContext *tc = c->threadContext;
    RexxStemObject s = tc->NewStem(argv[1].value.value_CSTRING);
    std::string r = "stem=" + std::to_string(tc->IsStem(s)) + " A=" + str(tc, tc->GetStemElement(s, "A"));
    tc->SetStemElement(s, "A", text(tc, "v"));
    tc->SetStemArrayElement(s, 1, text(tc, "w"));
    r += " A=" + str(tc, tc->GetStemElement(s, "A")) + " 1=" + str(tc, tc->GetStemElement(s, "1"));
    return answer(c, argv, r);
}

RexxDirectoryObject environment(RexxThreadContext *tc, const std::string &which) {
    return which == "local" ? tc->GetLocalEnvironment() : tc->GetGlobalEnvironment();
}

// Puts `value` into .local or .environment when given; answers the entry.
ROUTINE(Env) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING, RXARG_CSTRING, OPT(RXARG_OBJECT));
    RexxThreadContext *tc = c->threadContext;
    RexxDirectoryObject d = environment(tc, argv[1].value.value_CSTRING);
    if (argv[3].exists) tc->DirectoryPut(d, argv[3].value.value_RexxObjectPtr, argv[2].value.value_CSTRING);
    RexxObjectPtr v = tc->DirectoryAt(d, argv[2].value.value_CSTRING);
    return v ? answer(argv, v) : answer(c, argv, "<unset>");
}

// ---------------------------------------------------------------- running code

RexxArrayObject argsOf(RexxThreadContext *tc, const ValueDescriptor &vd) {
    return vd.exists ? tc->ArrayOfOne(vd.value.value_RexxObjectPtr) : tc->NewArray(0);
}

ROUTINE(RunProgram) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING, OPT(RXARG_OBJECT));
    RexxThreadContext *tc = c->threadContext;
    RexxObjectPtr r = tc->CallProgram(argv[1].value.value_CSTRING, argsOf(tc, argv[2]));
    return answer(c, argv, outcome(tc, r));
}

// NewRoutine + CallRoutine; "parse" + condition when the source is bad.
ROUTINE(RunSource) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING, OPT(RXARG_OBJECT));
    RexxThreadContext *tc = c->threadContext;
    CSTRING src = argv[1].value.value_CSTRING;
    RexxRoutineObject r = tc->NewRoutine("source", src, std::strlen(src));
    if (!r) return answer(c, argv, "parse" + outcome(tc, nullptr));
    return answer(c, argv, outcome(tc, tc->CallRoutine(r, argsOf(tc, argv[2]))));
}

// Calls `routine` of a loaded package (the package's own routine table).
std::string callInPackage(RexxThreadContext *tc, RexxPackageObject p, CSTRING routine) {
    if (!p) return "load" + outcome(tc, nullptr);
    RexxObjectPtr r = tc->SendMessage1(p, "findRoutine", text(tc, routine));
    if (!r || r == tc->Nil()) return "no routine " + std::string(routine) + " " + outcome(tc, nullptr);
    return outcome(tc, tc->SendMessage0(r, "call"));
}

ROUTINE(LoadFile) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING, RXARG_CSTRING);
    RexxThreadContext *tc = c->threadContext;
    RexxPackageObject p = tc->LoadPackage(argv[1].value.value_CSTRING);
    return answer(c, argv, callInPackage(tc, p, argv[2].value.value_CSTRING));
}

ROUTINE(LoadData) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING, RXARG_CSTRING, RXARG_CSTRING);
    RexxThreadContext *tc = c->threadContext;
    CSTRING src = argv[2].value.value_CSTRING;
    RexxPackageObject p = tc->LoadPackageFromData(argv[1].value.value_CSTRING, src, std::strlen(src));
    return answer(c, argv, callInPackage(tc, p, argv[3].value.value_CSTRING));
}

std::string field(RexxThreadContext *tc, RexxStringObject s) { return s ? tc->ObjectToStringValue(s) : "<null>"; }

// Runs the source as routine "fields" and answers every decoded field of
// its condition, then the state after ClearCondition.
ROUTINE(ConditionFields) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING);
    RexxThreadContext *tc = c->threadContext;
    CSTRING src = argv[1].value.value_CSTRING;
    RexxRoutineObject r = tc->NewRoutine("fields", src, std::strlen(src));
    if (r) tc->CallRoutine(r, nullptr);
    RexxDirectoryObject d = tc->GetConditionInfo();
    if (!d) return answer(c, argv, "no condition");
    RexxCondition k;
    tc->DecodeConditionInfo(d, &k);
    std::string s = field(tc, k.conditionName) + " code=" + std::to_string(k.code) + " rc=" + std::to_string(k.rc) +
                    " pos=" + std::to_string(k.position) + " program=" + field(tc, k.program) +
                    " message=" + field(tc, k.message) + " errortext=" + field(tc, k.errortext);
    tc->ClearCondition();
    s += " | " + std::to_string(tc->CheckCondition()) + (tc->GetConditionInfo() ? " info" : " noinfo");
    return answer(c, argv, s);
}

// ---------------------------------------------------------------- references

RexxObjectPtr kept = nullptr;   // a global reference, across routines and instances

ROUTINE(KeepGlobal) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT);
    kept = c->threadContext->RequestGlobalReference(argv[1].value.value_RexxObjectPtr);
    return answer(argv, nullptr);
}

ROUTINE(TakeGlobal) {
    SIGNATURE(RXARG_OBJECT);
    return kept ? answer(argv, kept) : answer(c, argv, "<nothing kept>");
}

ROUTINE(DropGlobal) {
    SIGNATURE(RXARG_OBJECT);
    if (kept) c->threadContext->ReleaseGlobalReference(kept);
    kept = nullptr;
    return answer(argv, nullptr);
}

// ---------------------------------------------------------------- threads

struct Gate {
    std::mutex m;
    std::condition_variable cv;
    int tokens = 0;
};
Gate gate;

// Blocks (without the interpreter lock) until Release is called, after
// putting .local~BLOCKED = 1; answers "released" or "timeout", and whether
// a HALT waits for the caller.
ROUTINE(Block) {
    SIGNATURE(RXARG_OBJECT);
    RexxThreadContext *tc = c->threadContext;
    tc->DirectoryPut(tc->GetLocalEnvironment(), c->True(), "BLOCKED");
    std::unique_lock<std::mutex> lk(gate.m);
    bool ok = gate.cv.wait_for(lk, std::chrono::seconds(20), [] { return gate.tokens > 0; });
    if (ok) --gate.tokens;
    lk.unlock();
    tc->DirectoryRemove(tc->GetLocalEnvironment(), "BLOCKED");
    std::string s = ok ? "released" : "timeout";
    return answer(c, argv, tc->HaltPending() ? s + ", halt pending" : s);
}

ROUTINE(Release) {
    SIGNATURE(RXARG_OBJECT);
    {
        std::lock_guard<std::mutex> lk(gate.m);
        ++gate.tokens;
    }
    gate.cv.notify_all();
    return answer(argv, nullptr);
}

struct ForeignJob {
    RexxInstance *instance;
    RexxObjectPtr dir;
    std::string trace;
};

// On a thread of its own: attach, put WHO into the directory, run Rexx code
// that reads it back, detach.
void *foreignMain(void *p) {
    ForeignJob *job = static_cast<ForeignJob *>(p);
    RexxThreadContext *tc = nullptr;
    if (!job->instance->AttachThread(&tc) || !tc) {
        job->trace = "attach failed";
        return nullptr;
    }
    tc->SendMessage2(job->dir, "put", tc->NewStringFromAsciiz("foreign"), tc->NewStringFromAsciiz("WHO"));
    const char *src = "use arg d; return d~who || '!'";
    RexxRoutineObject r = tc->NewRoutine("foreign", src, std::strlen(src));
    job->trace = r ? outcome(tc, tc->CallRoutine(r, tc->ArrayOfOne(job->dir))) : "parse" + outcome(tc, nullptr);
    tc->DetachThread();
    return nullptr;
}

// Runs foreignMain on a new pthread (stack of `kb` KB and what a sanitizer
// takes for itself; 0: the default) and waits for it.
ROUTINE(ForeignThread) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT, RXARG_SIZE);
    ForeignJob job{c->threadContext->instance, argv[1].value.value_RexxObjectPtr, ""};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (argv[2].value.value_size_t)
        pthread_attr_setstacksize(&attr, argv[2].value.value_size_t * 1024 + KORVANE_SANITIZER_STACK_EXTRA);
    pthread_t t;
    int rc = pthread_create(&t, &attr, foreignMain, &job);
    pthread_attr_destroy(&attr);
    if (rc != 0) return answer(c, argv, "pthread_create failed");
    pthread_join(t, nullptr);
    return answer(c, argv, job.trace);
}

// Attaches this thread once more (it is inside a routine), runs the source
// through the new context and detaches it again.
ROUTINE(NestedRun) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING);
    RexxThreadContext *inner = nullptr;
    if (!c->threadContext->instance->AttachThread(&inner) || !inner) return answer(c, argv, "attach failed");
    CSTRING src = argv[1].value.value_CSTRING;
    RexxRoutineObject r = inner->NewRoutine("nested", src, std::strlen(src));
    std::string s = r ? outcome(inner, inner->CallRoutine(r, nullptr)) : "parse" + outcome(inner, nullptr);
    inner->DetachThread();
    return answer(c, argv, s);
}

// Calls a Rexx routine with one argument; a condition stays pending and so
// reaches the caller.
ROUTINE(Bounce) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT, RXARG_OBJECT);
    RexxThreadContext *tc = c->threadContext;
    auto r = reinterpret_cast<RexxRoutineObject>(argv[1].value.value_RexxObjectPtr);
    return answer(argv, tc->CallRoutine(r, tc->ArrayOfOne(argv[2].value.value_RexxObjectPtr)));
}

// Like Bounce, but calls through a second attachment of this thread (as a
// Java callback into Rexx would); answers the outcome as text.
ROUTINE(NestedBounce) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT, RXARG_OBJECT);
    RexxThreadContext *inner = nullptr;
    if (!c->threadContext->instance->AttachThread(&inner) || !inner) return answer(c, argv, "attach failed");
    auto r = reinterpret_cast<RexxRoutineObject>(argv[1].value.value_RexxObjectPtr);
    std::string s = outcome(inner, inner->CallRoutine(r, inner->ArrayOfOne(argv[2].value.value_RexxObjectPtr)));
    inner->DetachThread();
    return answer(c, argv, s);
}

// Creates a second instance on this thread (inside a routine of the first),
// runs the source there and terminates it again.
ROUTINE(NewInstanceRun) {
    SIGNATURE(RXARG_OBJECT, RXARG_CSTRING);
    RexxInstance *in = nullptr;
    RexxThreadContext *tc = nullptr;
    if (!RexxCreateInterpreter(&in, &tc, nullptr)) return answer(c, argv, "create failed");
    CSTRING src = argv[1].value.value_CSTRING;
    RexxRoutineObject r = tc->NewRoutine("other", src, std::strlen(src));
    std::string s = r ? outcome(tc, tc->CallRoutine(r, nullptr)) : "parse" + outcome(tc, nullptr);
    tc->DetachThread();
    in->Terminate();
    return answer(c, argv, s);
}

ROUTINE(Which) {
    SIGNATURE(RXARG_OBJECT);
    return answer(c, argv, "file");
}

// ---------------------------------------------------------------- the package

std::mutex countsLock;
int loads = 0, unloads = 0;

// Counts, and shows the instance that it ran for (.local~APITEST_LOADED).
void loader(RexxThreadContext *tc) {
    {
        std::lock_guard<std::mutex> lk(countsLock);
        ++loads;
    }
    tc->DirectoryPut(tc->GetLocalEnvironment(), tc->True(), "APITEST_LOADED");
}

// Counts; an unload at process exit has nobody left to read the count, so
// it reports on standard error when APITEST_REPORT_UNLOAD is set.
void unloader(RexxThreadContext *tc) {
    {
        std::lock_guard<std::mutex> lk(countsLock);
        ++unloads;
    }
    if (std::getenv("APITEST_REPORT_UNLOAD"))
        std::fprintf(stderr, "apitest: unloaded, .local %s\n", tc && tc->GetLocalEnvironment() ? "reachable" : "missing");
}

#define ENTRY(name) {ROUTINE_TYPED_STYLE, 0, #name, reinterpret_cast<void *>(name), 0, 0}

RexxRoutineEntry routines[] = {
    ENTRY(EchoObject),  ENTRY(EchoCString), ENTRY(EchoString),    ENTRY(EchoLogical),   ENTRY(EchoSize),
    ENTRY(EchoStem),    ENTRY(EchoArgList), ENTRY(Optionals),     ENTRY(Identity),      ENTRY(Kinds),
    ENTRY(SendTo),      ENTRY(SendArgs),    ENTRY(RaiseError),    ENTRY(SetVar),        ENTRY(GetVar),
    ENTRY(CallerContext), ENTRY(TypeInfo),  ENTRY(FindClassOf),   ENTRY(HasMethod),     ENTRY(ZeroString),
    ENTRY(StringInfo),  ENTRY(Int32Of),     ENTRY(Int32Make),     ENTRY(WholeOf),       ENTRY(WholeMake),     ENTRY(ArrayOps),      ENTRY(ArrayInfo),
    ENTRY(OneArray),    ENTRY(DirOps),      ENTRY(StemOps),       ENTRY(NewStemOps),    ENTRY(Env),
    ENTRY(RunProgram),  ENTRY(RunSource),   ENTRY(LoadFile),      ENTRY(LoadData),      ENTRY(ConditionFields),
    ENTRY(KeepGlobal),  ENTRY(TakeGlobal),  ENTRY(DropGlobal),  ENTRY(Block),         ENTRY(Release),       ENTRY(ForeignThread),
    ENTRY(NestedRun),   ENTRY(Bounce),      ENTRY(NestedBounce), ENTRY(NewInstanceRun), ENTRY(Which),
    {0, 0, nullptr, nullptr, 0, 0},
};

RexxPackageEntry package = {
    sizeof(RexxPackageEntry), REXX_PACKAGE_API_NO, REXX_INTERPRETER_VERSION, "apitest", "1.0",
    loader, unloader, routines, nullptr,
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) RexxPackageEntry *RexxGetPackage(void) { return &package; }

// Lets one Block call return, for a test that can no longer run Rexx code.
__attribute__((visibility("default"))) void apitest_release(void) {
    {
        std::lock_guard<std::mutex> lk(gate.m);
        ++gate.tokens;
    }
    gate.cv.notify_all();
}

// How often the loader and the unloader ran in this process.
__attribute__((visibility("default"))) void apitest_counts(int *l, int *u) {
    std::lock_guard<std::mutex> lk(countsLock);
    *l = loads;
    *u = unloads;
}

}  // extern "C"
