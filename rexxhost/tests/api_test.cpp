// api_test.cpp - the runtime's native API, driven through real Rexx code that
// requires the native test package "apitest" (apitest_pkg.cpp) and calls its
// routines, and through instances, threads and attachments made here.
//
// A snippet's answer is its result's string value, "<none>", or the
// condition it raised as "NAME major.minor: message".  An expected answer
// ending in '*' matches by prefix.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <functional>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "rexxapi.h"
#include "watchdog.h"

#ifndef KORVANE_SANITIZER_STACK_EXTRA
// Bytes that onThread adds to a requested stack size. The build can set it; at 0 a test's stack
// size is used exactly as written.
#define KORVANE_SANITIZER_STACK_EXTRA 0
#endif

namespace {

const std::string kDir = APITEST_DIR;
// The leading newline puts the directive on a line of its own, so a snippet need not end with one;
// the final newline does the same for directives that run() appends.
const std::string kRequires = "\n::requires \"apitest\" LIBRARY\n";

// ---------------------------------------------------------------- harness

struct Interp {
    RexxInstance *instance = nullptr;
    RexxThreadContext *tc = nullptr;
    // When creation fails both pointers are null, whatever the call left in them. Tests therefore
    // check `tc` right after making an Interp, and end() then has nothing to do.
    explicit Interp(RexxOption *options = nullptr) {
        if (!RexxCreateInterpreter(&instance, &tc, options)) {
            instance = nullptr;
            tc = nullptr;
        }
    }
    ~Interp() { end(); }
    // Detaches the creating thread, then terminates the instance.
    void end() {
        // The creating thread's context goes before the instance it belongs to. Both pointers are
        // cleared afterwards, so a test may call end() itself to choose the moment of termination,
        // and the destructor's second call finds nothing left to do.
        if (tc) tc->DetachThread();
        if (instance) instance->Terminate();
        tc = nullptr;
        instance = nullptr;
    }
};

// One attachment of the calling thread.
struct Attached {
    RexxThreadContext *tc = nullptr;
    explicit Attached(RexxInstance *in) {
        // A failed attach leaves `tc` null, which the thread bodies test before they use it and
        // which keeps the destructor from detaching something that was never attached.
        if (!in->AttachThread(&tc)) tc = nullptr;
    }
    ~Attached() {
        if (tc) tc->DetachThread();
    }
};

std::string conditionText(RexxThreadContext *tc) {
    RexxCondition c;
    // A condition must be pending here, since its information object is decoded without a check.
    // Conditions other than SYNTAX answer their bare name, such as "HALT". For SYNTAX the code
    // holds major * 1000 + minor: 40900 becomes "40.900" and 97001 becomes "97.1", without leading
    // zeros in the minor part.
    tc->DecodeConditionInfo(tc->GetConditionInfo(), &c);
    std::string name = c.conditionName ? tc->ObjectToStringValue(c.conditionName) : "?";
    if (name != "SYNTAX") return name;
    std::string msg = c.message ? tc->ObjectToStringValue(c.message) : "";
    return name + " " + std::to_string(c.code / 1000) + "." + std::to_string(c.code % 1000) + ": " + msg;
}

// The answer of an API call that ran Rexx code; clears its condition.
std::string describe(RexxThreadContext *tc, RexxObjectPtr result) {
    // A pending condition wins over `result`. Its text is copied into a std::string before the
    // condition is cleared, and the clearing lets the same context run the next snippet from a
    // clean state.
    if (tc->CheckCondition()) {
        std::string s = conditionText(tc);
        tc->ClearCondition();
        return s;
    }
    return result ? tc->ObjectToStringValue(result) : "<none>";
}

std::string runSource(RexxThreadContext *tc, const std::string &src) {
    // No routine comes back when the source does not parse or one of its directives fails. The
    // prefix "no routine: " tells that apart from a condition raised while the snippet runs, which
    // has no prefix.
    RexxRoutineObject r = tc->NewRoutine("snippet", src.data(), src.size());
    if (!r) return "no routine: " + describe(tc, nullptr);
    return describe(tc, tc->CallRoutine(r, nullptr));
}

// Runs `code` with the test package required and `directives` after it.
std::string run(RexxThreadContext *tc, const std::string &code, const std::string &directives = "") {
    // The directives follow the ::requires line directly, so they can start with "::" at once.
    // Code that needs a different ::requires line, or none, has to go through runSource instead.
    return runSource(tc, code + kRequires + directives);
}

bool matches(const std::string &got, const std::string &want) {
    // The star itself is left out of the comparison: "SYNTAX 88.*" compares the first 10
    // characters, and an answer shorter than that does not match. An expected answer that really
    // ends in a star can therefore not be written exactly.
    if (!want.empty() && want.back() == '*') return got.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0;
    return got == want;
}

// The predicate form prints both strings when the match fails, which a plain EXPECT_TRUE would not
// do.
#define EXPECT_ANSWER(got, want) EXPECT_PRED2(matches, got, want)

struct Case {
    std::string code;
    std::string want;
};

void checkCases(RexxThreadContext *tc, const std::vector<Case> &cases, const std::string &directives = "") {
    // Each case is a routine of its own, so variables do not carry over from one to the next, but
    // all run in one instance: what a case puts into .local or .environment is still there for the
    // cases after it. A failed case is reported and the rest still run.
    for (const Case &c : cases) {
        std::string got = run(tc, c.code, directives);
        EXPECT_TRUE(matches(got, c.want)) << "code:   " << c.code << "\nanswer: " << got << "\nwanted: " << c.want;
    }
}

// Classes the snippets use.
const std::string kClasses = R"(
::requires ")" + kDir + R"(/api/classes.cls"
::class Animal public
::class Dog subclass Animal
::class Maker
::method make class
  return self~new
::method inst
  return 'inst'
::class MyStr subclass String
::class Named
::method string
  return 'named!'
::class BadStr
::method string
  raise syntax 40.900 additional ('bad')
::class Boom
::method go
  raise syntax 40.900 additional ('kaboom')
::method quiet
  return
::method quit
  exit 5
::method args
  return arg() arg(1, 'E') arg(2, 'E') arg(3, 'E')
::class Unk
::method unknown
  use arg name, args
  return name args~items
)";

// Polls `.local[name]` through the API until it is set.
bool waitForLocal(RexxThreadContext *tc, const char *name, int seconds = 20) {
    // The steady clock keeps the limit right when the system time is changed. Each round asks
    // through the API and then sleeps 2 ms, so the thread being waited for gets time to reach the
    // point where it sets the entry.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (tc->DirectoryAt(tc->GetLocalEnvironment(), name)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

// Runs `f` on a new pthread with a stack of `stackBytes` (0: default), plus
// what a sanitizer takes of every thread's stack for itself.
void onThread(size_t stackBytes, const std::function<void()> &f) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stackBytes) {
        // A failed ASSERT returns from onThread alone, not from the test that called it. The
        // strings `f` was to fill then stay empty, and the caller's expectations on them fail.
        ASSERT_EQ(pthread_attr_setstacksize(&attr, stackBytes + KORVANE_SANITIZER_STACK_EXTRA), 0);
    }
    pthread_t t;
    // The lambda captures nothing, so it converts to the plain function pointer that
    // pthread_create needs; `f` travels as the thread's argument instead. Passing its address is
    // sound because pthread_join below keeps this call, and so `f`, in place until the thread has
    // ended.
    auto trampoline = [](void *p) -> void * {
        (*static_cast<const std::function<void()> *>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, trampoline, const_cast<std::function<void()> *>(&f)), 0);
    pthread_attr_destroy(&attr);
    pthread_join(t, nullptr);
}

// The test package as the runtime opens it: beside librexx.
void *apitestLibrary() {
    // The library is opened on the first call and the handle, or the null of a failure, is kept
    // for all later calls. The path comes from the file that holds RexxCreateInterpreter; with
    // 8-byte pointers the name beside it is "libapitest-64.so". Opening a file that is loaded
    // already yields the same mapping, so its counters are the ones the runtime's calls change.
    static void *handle = [] {
        Dl_info info;
        if (!dladdr(reinterpret_cast<void *>(&RexxCreateInterpreter), &info) || !info.dli_fname) return (void *)nullptr;
        std::string path = info.dli_fname;
        path = path.substr(0, path.rfind('/')) + "/libapitest-" + std::to_string(sizeof(void *) * 8) + ".so";
        return dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    }();
    return handle;
}

void loaderCounts(int *loads, int *unloads) {
    // Other tests in the same process may have loaded the package before, so the numbers mean
    // little by themselves. Callers take a first reading and compare later ones against it.
    auto counts = reinterpret_cast<void (*)(int *, int *)>(dlsym(apitestLibrary(), "apitest_counts"));
    ASSERT_NE(counts, nullptr) << dlerror();
    counts(loads, unloads);
}

RexxPackageEntry *apitestTable() {
    // This is the package's own table, obtained through its exported entry point. Tests hand it to
    // REGISTER_LIBRARY, which gives the same package a second way into an instance.
    auto get = reinterpret_cast<RexxGetPackageFunction>(dlsym(apitestLibrary(), "RexxGetPackage"));
    return get ? get() : nullptr;
}

// ---------------------------------------------------------------- typed arguments

TEST(ApiTypedArgs, ConvertsEachCode) {
    // The cases cover both directions of each conversion. A C string argument is the object's
    // string value, so an Array gives "an Array" and .named the answer of its STRING method. A
    // String subclass arrives as a plain String (Kinds 1000). A stem is passed itself and not as a
    // copy: the tail NATIVE set by the routine is seen by the caller afterwards. An omitted
    // argument in a list keeps its place and shows as "<>".
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc,
               {
                   {"return EchoObject('abc')", "abc"},
                   {"return EchoCString(12 + 1)", "13"},
                   {"return EchoCString(.array~new)", "an Array"},
                   {"return EchoCString(.named~new)", "named!"},
                   {"return EchoString('x y')", "x y"},
                   {"return Kinds(EchoString(.mystr~new('sub')))", "1000"},
                   {"return EchoLogical(1) EchoLogical(.false)", "1 0"},
                   {"return EchoSize(0) EchoSize(12)", "0 12"},
                   {"return EchoSize('1000000000') EchoSize('4294967295')", "1000000000 4294967295"},
                   {"s.1 = 'one'; r = EchoStem(s.); return r s.native", "one seen"},
                   {"r = EchoStem(t.); return r t.native", "<null> seen"},
                   {"return EchoArgList('a', , 'c')", "3:a,<>,c"},
                   {"return EchoArgList()", "0:"},
                   {"call EchoObject 'x'; return result", "x"},
                   {"return echocstring('lower')", "lower"},
                   // library routines are Routine objects, also for CallRoutine from native code
                   {"r = .context~package~findroutine('ECHOCSTRING'); return r~call('c') r~callWith(.array~of('w'))",
                    "c w"},
                   {"return Bounce(.context~package~findroutine('ECHOCSTRING'), 'via native')", "via native"},
                   // slot 0 left NULL: no value
                   {"call SetVar 'a', 1; return symbol('RESULT')", "LIT"},
                   {"x = SetVar('a', 1); return 'no error'", "SYNTAX 44.*"},
               },
               kClasses);
}

TEST(ApiTypedArgs, OptionalSlotsShowExists) {
    // An omitted argument shows as 00 and a given one as 11= with its value, so a given 0 ("11=0")
    // differs from one left out. Arguments left out in the middle and those missing at the end
    // must look alike.
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc, {
                          {"return Optionals()", "00 00 00 00 00 00"},
                          {"s.1 = 'x'; return Optionals('o', 'c', 's', 1, s., 7)", "11=o 11=c 11=s 11=1 11=x 11=7"},
                          {"return Optionals(, 'c', , 0)", "00 11=c 00 11=0 00 00"},
                          {"return Optionals(, , , , , 0)", "00 00 00 00 00 11=0"},
                      });
}

TEST(ApiTypedArgs, RejectsBadCalls) {
    // Three kinds of refusal are kept apart: 40.5 for a missing required argument, 40.4 for too
    // many (7 given where Optionals takes 6) and 88 for a value that does not convert. The largest
    // accepted size depends on the word size: 4294967296 is 2 to the 32nd, a valid size with 64
    // bits and out of range with 32.
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc,
               {
                   {"return EchoCString()", "SYNTAX 40.5: Missing argument in invocation of EchoCString; argument 1 is required"},
                   {"return Optionals('a', 'b', 'c', 1, , 2, 3)", "SYNTAX 40.4: Too many arguments in invocation of Optionals; maximum expected is 6"},
                   {"return EchoCString(1, 2)", "SYNTAX 40.4: *"},
                   {"return EchoLogical('yes')", "SYNTAX 88.*"},
                   {"return EchoLogical(2)", "SYNTAX 88.*"},
                   {"return EchoSize(-1)", "SYNTAX 88.*"},
                   {"return EchoSize('abc')", "SYNTAX 88.*"},
                   {"return EchoSize(1.5)", "SYNTAX 88.*"},
                   {"return EchoStem('s')", "SYNTAX 88.*"},
                   {"return Optionals(, , , , 'notastem')", "SYNTAX 88.*"},
                   // one above the 32-bit size_t
                   {"return EchoSize('4294967296')", sizeof(size_t) == 4 ? "SYNTAX 88.*" : "4294967296"},
               });
}

// ---------------------------------------------------------------- objects and messages

TEST(ApiObjects, IdentityAndKinds) {
    // The four digits of Kinds stand for String, Array, Directory and Stem in that order, as the
    // cases with one object of each show. An instance of a String subclass is none of them (0000).
    // The results of comparisons and of logical returns from native code must be recognised as the
    // true and false objects.
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc,
               {
                   {"return Identity(.nil)", "nil"},
                   {"return Identity(.true) Identity(.false)", "true false"},
                   {"return Identity(1 = 1) Identity(1 = 0)", "true false"},
                   {"return Identity(EchoLogical(1)) Identity(EchoLogical(0))", "true false"},
                   {"return Identity(HasMethod('abc', 'length'))", "true"},
                   {"return Identity('abc')", "other"},
                   {"return Kinds('abc')", "1000"},
                   {"return Kinds(.array~new)", "0100"},
                   {"return Kinds(.directory~new)", "0010"},
                   {"s.1 = 1; return Kinds(s.)", "0001"},
                   {"return Kinds(.mystr~new('x'))", "0000"},
               },
               kClasses);
}

TEST(ApiMessages, SendTrapsConditions) {
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc,
               {
                   {"return SendTo('abc', 'length')", "ok|=3"},
                   {"return SendTo('abc', 'LeNgTh')", "ok|=3"},
                   {"return SendTo(.array~of(1, 2), 'at', 2)", "ok|=2"},
                   {"return SendTo('abc', 'nosuch')", "ok|!SYNTAX 97.1: *"},
                   {"return SendTo(.boom~new, 'go')", "ok|!SYNTAX 40.900: kaboom"},
                   {"return SendTo(.boom~new, 'quiet')", "ok|<none>"},
                   {"return SendTo(.unk~new, 'anything', 'x')", "ok|=ANYTHING 1"},
                   {"return SendTo(.boom~new, 'quit')", "ok|=5"},
                   {"return SendArgs(.boom~new, 'args')", "=3 1 0 1;=2 0 1 0"},
                   // a condition left pending when the routine returns reaches the caller
                   {"signal on syntax; x = SendTo('abc', 'nosuch', , 0); return 'not raised'\n"
                    "syntax: return condition('O')~code symbol('X')",
                    "97.1 LIT"},
               },
               kClasses);
}

TEST(ApiConditions, RaiseException1ReachesCaller) {
    // Raising from native code does not stop the routine. It runs on and sets the caller's
    // variable after_raise to "ran", and the condition takes effect when it returns. The
    // assignment to x is then skipped, which is why SYMBOL answers LIT.
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc, {
                          {"signal on syntax; x = RaiseError('boom'); return 'not raised'\n"
                           "syntax: c = condition('O'); return c~code c~message after_raise symbol('X')",
                           "40.900 boom ran LIT"},
                          {"return RaiseError('boom')", "SYNTAX 40.900: boom"},
                          {"call RaiseError 'boom'; return 'not raised'", "SYNTAX 40.900: boom"},
                          // raised in a routine that native code called: pending there, then raised here
                          {"return Bounce(.context~package~findroutine('RAISEERROR'), 'inner')",
                           "SYNTAX 40.900: inner"},
                      });
}

TEST(ApiConditions, DecodedFields) {
    // In the first case the RAISE is the second line of the inner source, hence pos=2, and its
    // code 40900 splits into the major number 40 reported as rc and the minor 900.
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc, {
                          {"return ConditionFields('x = 1' || '0a'x || 'raise syntax 40.900 additional (''deep'')')",
                           "SYNTAX code=40900 rc=40 pos=2 program=fields message=deep "
                           "errortext=Incorrect call to routine | 0 noinfo"},
                          {"return ConditionFields('return 1')", "no condition"},
                      });

    // bad syntax (NULL and a SYNTAX condition pending) and a runtime error:
    // positioned at the failing line, which also heads the traceback
    const char bad[] = "x = 1\ny = (\n";
    const char fails[] = "x = 1\ny = 1 + 'a'\n";
    // Round 0 makes a routine and round 1 a package from the bad source; round 2 runs a routine
    // that parses but fails in its second line. The sizes leave out the literal's closing zero
    // byte.
    for (int how = 0; how < 3; ++how) {
        // This text stays as it is while the calls answer NULL as expected. A call that does make
        // something replaces it, so the failed comparison below names the function.
        const char *made = "made";
        if (how == 0 && in.tc->NewRoutine("bad", bad, sizeof bad - 1)) made = "NewRoutine made a routine";
        if (how == 1 && in.tc->LoadPackageFromData("bad", bad, sizeof bad - 1)) made = "LoadPackageFromData made a package";
        if (how == 2) in.tc->CallRoutine(in.tc->NewRoutine("bad", fails, sizeof fails - 1), nullptr);
        EXPECT_STREQ(made, "made");
        // This must be an ASSERT: the lines below decode the condition, and without one there
        // would be nothing to decode.
        ASSERT_TRUE(in.tc->CheckCondition()) << "case " << how;
        RexxCondition c;
        in.tc->DecodeConditionInfo(in.tc->GetConditionInfo(), &c);
        ASSERT_NE(c.conditionName, nullptr);
        EXPECT_STREQ(in.tc->ObjectToStringValue(c.conditionName), "SYNTAX");
        EXPECT_EQ(c.position, 2u) << "case " << how;
        EXPECT_GT(c.rc, 0);
        // The rc field repeats the major part of the code, as 40 does for 40900.
        EXPECT_EQ(c.code / 1000, c.rc);
        ASSERT_NE(c.program, nullptr);
        EXPECT_STREQ(in.tc->ObjectToStringValue(c.program), "bad");
        // The traceback is read from the condition's directory by name. This and the message to it
        // are sent while the condition is still pending, and the text is copied out before the
        // condition is cleared below.
        RexxObjectPtr tb = in.tc->DirectoryAt(in.tc->GetConditionInfo(), "TRACEBACK");
        RexxObjectPtr first = tb ? in.tc->SendMessage0(tb, "firstItem") : nullptr;
        std::string line = first ? in.tc->ObjectToStringValue(first) : "<none>";
        EXPECT_NE(line.find(how == 2 ? "y = 1 + 'a'" : "y = ("), std::string::npos) << line;
        // Without this the next round would start with the old condition pending and could pass on
        // it. Clearing must also make the information object unavailable, not just reset the flag.
        in.tc->ClearCondition();
        EXPECT_FALSE(in.tc->CheckCondition());
        EXPECT_EQ(in.tc->GetConditionInfo(), nullptr);
    }
}

// ---------------------------------------------------------------- the caller

TEST(ApiCaller, ContextVariables) {
    // SetVar and GetVar work on the variables of the code that called the native routine directly.
    // When SUB calls SetVar its own ABC is set, and the outer snippet's ABC stays unset (LIT).
    // Lower-case names reach the variables that Rexx code knows in upper case, and SetVar without
    // a value drops the variable.
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc,
               {
                   {"call SetVar 'abc', 42; return abc", "42"},
                   {"abc = 1; call SetVar 'abc'; return symbol('ABC')", "LIT"},
                   {"call SetVar 's.3', 'c'; return s.3", "c"},
                   {"xyz = 'v'; return GetVar('xyz')", "v"},
                   {"return GetVar('unsetvar')", "<unset>"},
                   {"s.4 = 'd'; return GetVar('s.4')", "d"},
                   {"r = sub(); return r symbol('ABC')", "in sub LIT"},
               },
               "::routine sub\ncall SetVar 'abc', 'in sub'\nreturn abc\n");
}

TEST(ApiCaller, CallerContext) {
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc, {
                          {"return CallerContext() == .context~package", "1"},
                          {"return inner()", "1"},
                          {"return .probe~new~viaMethod", "1"},
                          {"nop\nreturn CallerContext('line') CallerContext('name') CallerContext('args')~items",
                           "2 snippet 0"},
                      },
               "::routine inner\nreturn CallerContext() == .context~package\n"
               "::class Probe\n::method viaMethod\nreturn CallerContext() == .context~package\n");
    // A program loaded from a file is known by its path. "/callerpkg.rex" has 14 characters, so
    // the last 14 are compared and something must stand before them; what the directory is does
    // not matter.
    std::string got = describe(in.tc, in.tc->CallProgram((kDir + "/api/callerpkg.rex").c_str(), nullptr));
    EXPECT_TRUE(got.size() > 14 && got.compare(got.size() - 14, 14, "/callerpkg.rex") == 0) << got;
}

// ---------------------------------------------------------------- classes

TEST(ApiClasses, IsOfTypeAndFindClass) {
    // The class name is looked up in the caller's package before .local: the entry ANIMAL that a
    // case puts into .local does not hide the package's own class. An entry STRING in .local does
    // replace the built-in class, and taking it out brings that class back, so an earlier answer
    // must not be reused blindly.
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc,
               {
                   {"return TypeInfo(.dog~new, 'Animal')", "1 1 0"},
                   {"return TypeInfo(.dog~new, 'animal')", "1 1 0"},
                   {"return TypeInfo(.animal~new, 'Dog')", "0 0 0"},
                   {"return TypeInfo('abc', 'String')", "1 1 0"},
                   {"return TypeInfo(.shared~new, 'Shared')", "1 1 0"},
                   {"return TypeInfo('abc', 'NoSuchClass')", "0 0 0"},
                   {".local['ANIMAL'] = .string; return TypeInfo(.dog~new, 'Animal')", "1 1 0"},
                   {"return FindClassOf('Hidden')", "<null>"},
                   {".local['LOCALCLS'] = .animal; return TypeInfo(.dog~new, 'LocalCls')", "1 1 0"},
                   {"return FindClassOf('Animal') == .animal", "1"},
                   {"return FindClassOf('Shared') == .shared", "1"},
                   {"return FindClassOf('String') == .string", "1"},
                   {"return FindClassOf('NoSuchClass')", "<null>"},
                   {".environment['APITEST_ENVCLS'] = .dog; return FindClassOf('apitest_envcls') == .dog", "1"},
                   // a name looked up before: what .local and .environment gain or lose since counts
                   {"a = TypeInfo('abc', 'String'); .local['STRING'] = .dog\n"
                    "b = TypeInfo('abc', 'String') '/' TypeInfo(.dog~new, 'String'); .local~remove('STRING')\n"
                    "return a '/' b '/' TypeInfo('abc', 'String')",
                    "1 1 0 / 0 0 0 / 1 1 0 / 1 1 0"},
                   {"a = FindClassOf('apitest_late'); .environment['APITEST_LATE'] = .animal\n"
                    "return a (FindClassOf('apitest_late') == .animal)",
                    "<null> 1"},
               },
               kClasses);

    // from a plain thread context: no calling package, so .local and .environment
    EXPECT_NE(in.tc->FindClass("String"), nullptr);
    // Dog belongs to the package of the snippets above, and no such package is calling here, so it
    // is not found. An unknown class is an answer, NULL or false, and not an error: no condition
    // may be pending afterwards.
    EXPECT_EQ(in.tc->FindClass("Dog"), nullptr);
    EXPECT_EQ(in.tc->FindClass("NoSuchClass"), nullptr);
    EXPECT_FALSE(in.tc->CheckCondition());
    EXPECT_TRUE(in.tc->IsOfType(in.tc->NewStringFromAsciiz("s"), "string"));
    EXPECT_FALSE(in.tc->IsOfType(in.tc->NewStringFromAsciiz("s"), "NoSuchClass"));
    EXPECT_FALSE(in.tc->CheckCondition());
}

TEST(ApiClasses, HasMethod) {
    // A class object answers to its class methods and to inherited ones such as NEW, but not to
    // the methods of its instances; for an instance it is the other way round. Names match in
    // either case.
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc,
               {
                   {"return HasMethod(.maker, 'make')", "1"},
                   {"return HasMethod(.maker, 'MAKE')", "1"},
                   {"return HasMethod(.maker, 'new')", "1"},
                   {"return HasMethod(.maker, 'inst')", "0"},
                   {"return HasMethod(.maker~new, 'inst')", "1"},
                   {"return HasMethod(.maker~new, 'make')", "0"},
                   {"return HasMethod('abc', 'length')", "1"},
                   {"return HasMethod('abc', 'nosuch')", "0"},
               },
               kClasses);
}

// ---------------------------------------------------------------- strings, numbers

TEST(ApiStrings, ZeroBytesAndStringValues) {
    // A Rexx string may hold zero bytes, so its length and its length as a C string differ: for
    // 'a', '00'x, 'b' they are 3 and 1, while the hex dump still shows all three bytes. Subclasses
    // of String and objects with a STRING method are turned into their string value first.
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc,
               {
                   {"z = ZeroString(); return z~length (z == 'a' || '00'x || 'b')", "3 1"},
                   {"return StringInfo('a' || '00'x || 'b')", "cond=none prim=1 len=3 cstr=1 hex=610062"},
                   {"return StringInfo(12)", "cond=none prim=1 len=2 cstr=2 hex=3132"},
                   {"return StringInfo(.mystr~new('xyz'))", "cond=none prim=1 len=3 cstr=3 hex=78797A"},
                   {"return StringInfo(.named~new)", "cond=none prim=1 len=6 cstr=6 hex=6E616D656421"},
                   // STRING raised: the condition is pending and the default name is used
                   {"return StringInfo(.badstr~new)", "cond=SYNTAX 40.900: bad prim=1 len=8 cstr=8 hex=612042414453545*"},
               },
               kClasses);

    // the same from a plain thread context
    RexxStringObject s = in.tc->NewString("x\0y\0", 4);
    // The length given to NewString counts, zero bytes included. The comparison takes 5 bytes, one
    // more than the length, so it also proves that a closing zero byte follows the data.
    EXPECT_EQ(in.tc->StringLength(s), 4u);
    EXPECT_EQ(std::memcmp(in.tc->StringData(s), "x\0y\0", 5), 0);
    EXPECT_STREQ(in.tc->ObjectToStringValue(in.tc->NewStringFromAsciiz("plain")), "plain");
}

// PARSE peels words off a string its variable alone holds by moving the
// text's head; native code that holds a pointer into such a string must see
// the same bytes after Rexx code reads the string in ways that settle it.
TEST(ApiStrings, PeeledTextStaysUnderItsPointer) {
    Interp in;
    ASSERT_TRUE(in.tc);
    RexxThreadContext *tc = in.tc;
    // Each PARSE VAR moves the first word into w and keeps the rest in s: "aaaa" and then "bbbb"
    // go, and "cccc dddd" is left, 9 characters.
    const char *peel = "s = 'aaaa bbbb cccc dddd'; parse var s w s; parse var s w s; return s";
    RexxObjectPtr peeled = tc->CallRoutine(tc->NewRoutine("peel", peel, std::strlen(peel)), nullptr);
    ASSERT_NE(peeled, nullptr);
    // Each reader uses the string in a way that could make the runtime rearrange its text: as a
    // directory index, as the tail of a compound variable, and as the argument of a built-in
    // function.
    const char *readers[] = {
        "use arg x; d = .directory~new; d[x] = 1; return 0",   // an index key
        "use arg x; t.x = 1; return 0",                         // a compound tail
        "parse arg x; return translate(x)",
    };
    for (const char *reader : readers) {
        // The pointer is taken in three ways: from StringData, from ObjectToStringValue, and from
        // StringData after StringLength has already looked at the string. SCOPED_TRACE adds the
        // reader and the way to a failure's message.
        for (int how = 0; how < 3; ++how) {
            SCOPED_TRACE(std::string(reader) + " after read " + std::to_string(how));
            // A fresh string is peeled for each round, because a string that was read before may
            // no longer be in the peeled state the test is about.
            RexxObjectPtr s = tc->CallRoutine(tc->NewRoutine("peel", peel, std::strlen(peel)), nullptr);
            const char *p = how == 0   ? tc->StringData(reinterpret_cast<RexxStringObject>(s))
                            : how == 1 ? tc->ObjectToStringValue(s)
                                       : (tc->StringLength(reinterpret_cast<RexxStringObject>(s)),
                                          tc->StringData(reinterpret_cast<RexxStringObject>(s)));
            ASSERT_STREQ(p, "cccc dddd");
            tc->CallRoutine(tc->NewRoutine("read", reader, std::strlen(reader)), tc->ArrayOfOne(s));
            // `p` is deliberately not fetched again. The bytes have to be right under the old
            // pointer, which native code may still hold while Rexx code uses the object.
            EXPECT_STREQ(p, "cccc dddd");
            EXPECT_EQ(tc->StringLength(reinterpret_cast<RexxStringObject>(s)), 9u);
        }
    }
    // This string was made before the loops and is first read here, after many other strings have
    // been peeled and used.
    EXPECT_STREQ(tc->ObjectToStringValue(peeled), "cccc dddd");
}

TEST(ApiNumbers, Int32AndWholeNumber) {
    // A value counts as whole by its number and not by its spelling: "7.0" and "1E3" convert, 1.5
    // does not. The limits are tried at the edge: 2147483647 fits and 2147483648, one more, fails.
    // An unsuitable object fails in the same way as a bad number.
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc, {
                          {"return Int32Of(12)", "ok 12"},
                          {"return Int32Of('-2147483648')", "ok -2147483648"},
                          {"return Int32Of('2147483647')", "ok 2147483647"},
                          {"return Int32Of('7.0')", "ok 7"},
                          {"return Int32Of('1E3')", "ok 1000"},
                          {"return Int32Of('2147483648')", "fail 12345"},
                          {"return Int32Of('abc')", "fail 12345"},
                          {"return Int32Of(1.5)", "fail 12345"},
                          {"return Int32Of(.array~new)", "fail 12345"},
                          {"return Int32Make('-2147483648')", "-2147483648"},
                          {"return Int32Make('2147483647') Int32Make('0')", "2147483647 0"},
                          {"return Int32Make('-5') + 1", "-4"},
                      });
    // wholenumber_t: the full range of the word size
    const bool wide = sizeof(wholenumber_t) == 8;
    // These are the largest and smallest values of the signed type, and `over` is one above the
    // largest: with 64 bits 2 to the 63rd, with 32 bits 2 to the 31st. The smallest has no
    // positive counterpart in the type, which makes it worth converting in both directions.
    const std::string max = wide ? "9223372036854775807" : "2147483647";
    const std::string min = wide ? "-9223372036854775808" : "-2147483648";
    const std::string over = wide ? "9223372036854775808" : "2147483648";
    checkCases(in.tc, {
                          {"return WholeOf('" + max + "')", "ok " + max},
                          {"return WholeOf('" + min + "')", "ok " + min},
                          {"return WholeOf('" + over + "')", "fail 12345"},
                          {"return WholeOf('1.5')", "fail 12345"},
                          {"return WholeMake('" + max + "') WholeMake('" + min + "')", max + " " + min},
                      });
}

// ---------------------------------------------------------------- collections, environments

TEST(ApiCollections, ArraysDirectoriesStems) {
    Interp in;
    // Arrays print as size/items[contents], "<>" being an empty slot: a[1] and a[3] set give
    // "3/2[x,<>,z]". Directory indexes and stem tails are used by native code exactly as spelled.
    // The entry 'fromNative' is not found as FROMNATIVE, and the tail of s.x is X, so a native
    // lookup of "x" finds nothing.
    ASSERT_TRUE(in.tc);
    checkCases(in.tc, {
                          {"return ArrayOps()",
                           "3/0[<>,<>,<>] 3/1[<>,two,<>] 5/2[<>,two,<>,<>,five] 5/1[<>,<>,<>,<>,five] "
                           "at0=<null> at9=<null> one=1/1[solo] two=2/2[x,y]"},
                          {"a = .array~new; a[1] = 'x'; a[3] = 'z'; return ArrayInfo(a)", "3/2[x,<>,z]"},
                          {"return ArrayInfo(.array~of('p', 'q'))", "2/2[p,q]"},
                          {"return ArrayInfo('abc')", "not an array"},
                          {"a = OneArray('solo'); return a~size a~items a[1]", "1 1 solo"},
                          {"d = .directory~new; d~key = 'v'; r = DirOps(d)\n"
                           "return r d['fromNative'] d~hasentry('FROMNATIVE')",
                           "KEY=v key=<null> new=1v removed=v<null> n 0"},
                          {"s.1 = 'one'; s.x = 'ex'; r = StemOps(s.); return r s.fromnative s.2 s.0",
                           "X=ex 1=one MISSING=<null> x=<null> fn two 2"},
                          {"return NewStemOps('FOO')", "stem=1 A=<null> A=v 1=w"},
                      });
}

TEST(ApiEnvironment, LocalAndGlobal) {
    // Entries are checked in both directions: set by native code and read by Rexx code, and the
    // reverse. The names given to Env are in upper case because that is how .local~apitest_l looks
    // its entry up.
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc, {
                          {"call Env 'local', 'APITEST_L', 'lv'; return .local~apitest_l Env('local', 'APITEST_L')",
                           "lv lv"},
                          {".local~apitest_l2 = 'fromRexx'; return Env('local', 'APITEST_L2')", "fromRexx"},
                          {"call Env 'global', 'APITEST_G', 'gv'; return .environment~apitest_g", "gv"},
                          {"return Env('local', 'APITEST_NONE')", "<unset>"},
                          {"return .local~apitest_loaded", "1"},   // put there by the package's loader
                      });
}

// ---------------------------------------------------------------- running code

TEST(ApiPrograms, CallLoadAndParse) {
    // The answers tell where a failure arose: "parse!" or "load!" when the source was refused, a
    // bare "!" when it failed while running, "=" for a result. Loading lib.cls twice leaves
    // .local~libprolog at 1, so the second load uses the package already there. In the 'late' case
    // the first line would set SIDEFX, but the error in the second line stops the whole source.
    Interp in;
    ASSERT_TRUE(in.tc);
    const std::string api = kDir + "/api/";
    checkCases(in.tc, {
                          {"return RunProgram('" + api + "prog.rex', 'x')", "=prog: x"},
                          {"return RunProgram('" + api + "nosuch.rex')", "!SYNTAX *"},
                          {"return RunSource('return arg(1) * 2', 21)", "=42"},
                          {"return RunSource('return')", "<none>"},
                          {"return RunSource('exit 7')", "=7"},
                          {"return RunSource('exit')", "<none>"},
                          {"return RunSource('return (')", "parse!SYNTAX *"},
                          {"return RunSource('return 1 + ''a''')", "!SYNTAX 41.*"},
                          {"a = LoadFile('" + api + "lib.cls', 'libhello'); b = LoadFile('" + api +
                               "lib.cls', 'libhello')\nreturn a b .local~libprolog",
                           "=lib hello =lib hello 1"},
                          {"return LoadFile('" + api + "nosuch.cls', 'x')", "load!SYNTAX *"},
                          {"return LoadData('mem', \".local~dataprolog = 'ran'\" || '0a'x || '::routine hi public' "
                           "|| '0a'x || \"return 'hi from data'\", 'hi') .local~dataprolog",
                           "=hi from data ran"},
                          {"return LoadData('bad', 'x = (', 'hi')", "load!SYNTAX *"},
                          // the whole source is parsed before any of it runs
                          {"r = LoadData('late', \".local~sidefx = 'ran'\" || '0a'x || 'x = (', 'hi')\n"
                           "return .local~hasentry('SIDEFX') r",
                           "0 load!SYNTAX *"},
                      });
    // bare names are found in the directory of the calling program
    EXPECT_EQ(describe(in.tc, in.tc->CallProgram((api + "relcall.rex").c_str(), nullptr)), "=prog: rel");
    EXPECT_EQ(describe(in.tc, in.tc->CallProgram((api + "relsource.rex").c_str(), nullptr)), "=1");
    // The arguments of a program called from native code are an array; this one holds a single
    // string, which prog.rex puts into its answer.
    RexxArrayObject args = in.tc->ArrayOfOne(in.tc->NewStringFromAsciiz("g"));
    EXPECT_EQ(describe(in.tc, in.tc->CallProgram((api + "prog.rex").c_str(), args)), "prog: g");
    // The ::requires of a library that cannot be found already fails when the routine is made, so
    // the answer has the "no routine: " prefix.
    EXPECT_ANSWER(run(in.tc, "return 'x'", "::requires \"nosuchlibrary\" LIBRARY"), "no routine: SYNTAX *");
}

TEST(ApiGlobalRefs, SurviveRoutineAndTerminate) {
    Watchdog dog(40);
    // Declared outside the block because it has to outlive the instance `a`, whose context makes
    // the reference.
    RexxObjectPtr mine;
    {
        Interp a;
        ASSERT_TRUE(a.tc);
        // KeepGlobal holds the directory in native code, outside any variable. Once the snippet
        // has returned, its own variable d is gone and the global reference is what keeps the
        // object.
        ASSERT_EQ(run(a.tc, "d = .directory~new; d~who = 'kept' || ''; call KeepGlobal d; return 'ok'"), "ok");
        mine = a.tc->RequestGlobalReference(a.tc->NewStringFromAsciiz("global text"));
        EXPECT_EQ(run(a.tc, "return TakeGlobal()~who"), "kept");   // a later routine of the same instance
    }
    // At this point `a` has been terminated and no other instance of this test is alive. Both
    // references are then used through the new instance's context, and released through it as
    // well.
    Interp b;
    ASSERT_TRUE(b.tc);
    EXPECT_EQ(run(b.tc, "return TakeGlobal()~who"), "kept");
    EXPECT_EQ(run(b.tc, "call DropGlobal; return TakeGlobal()"), "<nothing kept>");
    EXPECT_STREQ(b.tc->ObjectToStringValue(mine), "global text");
    b.tc->ReleaseGlobalReference(mine);
}

// ---------------------------------------------------------------- threads

TEST(ApiThreads, BlockedRoutineLetsOthersRun) {
    Watchdog dog(40);
    Interp in;
    ASSERT_TRUE(in.tc);
    // Running a snippet here first loads the package before the second thread starts. That thread
    // then blocks inside Block, and this one must still get its work done: the loop adds 1 to 500,
    // which is 500 * 501 / 2 = 125250.
    ASSERT_EQ(run(in.tc, "return 'loaded'"), "loaded");
    std::string blocked;
    std::thread t([&] {
        Attached a(in.instance);
        blocked = a.tc ? run(a.tc, "return Block()") : "attach failed";
    });
    EXPECT_TRUE(waitForLocal(in.tc, "BLOCKED"));
    // Rexx code and API calls on this thread while the other waits in native code
    EXPECT_EQ(run(in.tc, "n = 0; do i = 1 to 500; n = n + EchoSize(i); end; return n RunSource('return 6 * 7')"),
              "125250 =42");
    RexxObjectPtr len = in.tc->SendMessage0(in.tc->NewStringFromAsciiz("abcd"), "length");
    EXPECT_STREQ(len ? in.tc->ObjectToStringValue(len) : "<null>", "4");
    // Release frees the thread waiting in Block. The join comes before `blocked` is read, since
    // the other thread writes it.
    EXPECT_EQ(run(in.tc, "call Release; return 'sent'"), "sent");
    t.join();
    EXPECT_EQ(blocked, "released");
}

TEST(ApiThreads, ForeignThreadFromRoutine) {
    Watchdog dog(40);
    // ForeignThread runs code on a thread the runtime did not start, and that thread writes to the
    // directory passed in. Reading d~who afterwards in the calling snippet shows that the change
    // reached the same object.
    Interp in;
    ASSERT_TRUE(in.tc);
    // the default stack, and the 320 KB that the i386 JVM gives its threads
    for (const char *kb : {"0", "320"})
        EXPECT_EQ(run(in.tc, std::string("d = .directory~new; r = ForeignThread(d, ") + kb + "); return r d~who"),
                  "=foreign! foreign")
            << "stack KB " << kb;
}

TEST(ApiThreads, NestedAttachInsideRoutine) {
    Watchdog dog(40);
    // The inner code runs in an attachment made while a snippet is active on the same thread. Its
    // condition comes back as text and does not disturb the outer expression, which still yields
    // "after", and its variables are separate: x is unset inside and keeps "outer" outside.
    Interp in;
    ASSERT_TRUE(in.tc);
    checkCases(in.tc, {
                          {"return NestedRun(\"return EchoCString('nested') || .local~apitest_loaded\" || '0a'x ||"
                           " '::requires \"apitest\" LIBRARY')",
                           "=nested1"},
                          {"return 'after' NestedRun(\"return 1 + 'a'\")", "after !SYNTAX 41.*"},
                          {"x = 'outer'; r = NestedRun(\"return symbol('X')\"); return r x", "=LIT outer"},
                      });
}

TEST(ApiThreads, AttachmentsNest) {
    Watchdog dog(40);
    // Both instances are created on this thread, so it is attached to each of them from here on.
    // The mark in a's .local, absent from b's, later tells which instance a context belongs to.
    Interp a, b;
    ASSERT_TRUE(a.tc && b.tc);
    EXPECT_NE(a.tc->GetLocalEnvironment(), b.tc->GetLocalEnvironment());
    ASSERT_EQ(run(a.tc, ".local~apitest_mark = 'a'; return 'ok'"), "ok");

    // this thread: already attached by RexxCreateInterpreter, attached again
    RexxThreadContext *again = nullptr;
    ASSERT_TRUE(a.instance->AttachThread(&again));
    ASSERT_NE(again, nullptr);
    // A second attachment is a context of its own and not the first one handed out again.
    // Detaching it must leave the first one working, which the last snippet of this part checks.
    EXPECT_NE(again, a.tc);
    EXPECT_EQ(run(again, "return EchoCString('again') .local~apitest_mark"), "again a");
    again->DetachThread();
    EXPECT_EQ(run(a.tc, "return 'outer still attached'"), "outer still attached");

    // a foreign thread: attached twice to one instance, then to another
    std::vector<std::string> seen;
    std::thread t([&] {
        Attached outer(a.instance);
        if (!outer.tc) { seen.push_back("attach failed"); return; }
        RexxObjectPtr made = outer.tc->NewString("made here", 9);   // lives until the detach
        {
            Attached inner(a.instance);
            seen.push_back(inner.tc ? run(inner.tc, "return .local~apitest_mark") : "attach failed");
        }
        seen.push_back(run(outer.tc, "return EchoCString('outer')"));
        {
            Attached other(b.instance);
            // While the thread is attached to `b` as well, code run through this context must see
            // b's .local, which has no mark, hence "0". Back on the outer context the mark is
            // there again, hence "1".
            seen.push_back(other.tc ? run(other.tc, "return .local~hasentry('APITEST_MARK')") : "attach failed");
        }
        seen.push_back(run(outer.tc, "return .local~hasentry('APITEST_MARK')"));
        seen.push_back(outer.tc->ObjectToStringValue(made));
    });
    t.join();
    // The answers stand in the order in which the thread ran the snippets. The last one is the
    // string made on the outer context before the two inner attachments came and went.
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "outer", "0", "1", "made here"}));

    // detached out of order: the later attachment stays usable
    std::string later;
    std::thread u([&] {
        RexxThreadContext *first = nullptr, *second = nullptr;
        if (!a.instance->AttachThread(&first) || !b.instance->AttachThread(&second)) { later = "attach failed"; return; }
        // The older attachment goes first although `second` was made after it, so the attachments
        // of a thread may not be treated as a strict stack. The answer "0 b" comes from instance
        // b.
        first->DetachThread();
        later = run(second, "return .local~hasentry('APITEST_MARK') EchoCString('b')");
        second->DetachThread();
    });
    u.join();
    EXPECT_EQ(later, "0 b");
}

TEST(ApiThreads, ManyThreadsRunRexxAtOnce) {
    Watchdog dog(50);
    Interp in;
    ASSERT_TRUE(in.tc);
    ASSERT_EQ(run(in.tc, ".local~shared = .directory~new; return 'ok'"), "ok");
    const int kThreads = 4;
    // The vector has its full size before the threads start, and each thread writes its own
    // element alone, so no lock is needed around the results.
    std::vector<std::string> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            Attached a(in.instance);
            if (!a.tc) { results[i] = "attach failed"; return; }
            // The threads work on one shared directory under keys such as "2.17", which no two of
            // them share. SendTo answers "ok|=1" to "ok|=3" here, 5 characters each time, so the
            // sum is 2 * 45150 + 300 * 5 = 91800.
            results[i] = run(a.tc, "d = .local~shared; t = " + std::to_string(i) +
                                       "; n = 0\n"
                                       "do i = 1 to 300\n"
                                       "  d[t || '.' || i] = EchoObject(i)\n"
                                       "  n = n + EchoSize(i) + Int32Make(i) + SendTo(i, 'length')~length\n"
                                       "end\n"
                                       "return n");
        });
    for (auto &t : threads) t.join();
    // 2 * (1 + ... + 300) + 300 * length("ok|=1")
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(results[i], "91800") << "thread " << i;
    // All 4 * 300 entries must have arrived; one lost between threads would make the count smaller
    // than 1200.
    EXPECT_EQ(run(in.tc, "return .local~shared~items"), std::to_string(kThreads * 300));
}

// ---------------------------------------------------------------- libraries

TEST(ApiLibraries, LoaderPerInstanceUnloaderAtLast) {
    Watchdog dog(40);
    ASSERT_NE(apitestLibrary(), nullptr) << dlerror();
    int l0, u0, l, u;
    loaderCounts(&l0, &u0);
    Interp a;
    ASSERT_TRUE(a.tc);
    EXPECT_EQ(run(a.tc, "return .local~apitest_loaded"), "1");
    EXPECT_EQ(run(a.tc, "return EchoCString('again')"), "again");
    loaderCounts(&l, &u);
    // Two snippets have required the library by now, each as a routine of its own, and still the
    // loader ran once for the instance.
    EXPECT_EQ(l - l0, 1) << "once per instance";
    Interp b;
    ASSERT_TRUE(b.tc);
    EXPECT_EQ(run(b.tc, "return .local~apitest_loaded"), "1");
    loaderCounts(&l, &u);
    EXPECT_EQ(l - l0, 2);
    // Ended explicitly, so that the counts can be read between the two terminations. The loader
    // has run twice by then, but the unloader may run just once, after the last instance using the
    // library is gone.
    a.end();
    loaderCounts(&l, &u);
    EXPECT_EQ(u - u0, 0) << "another instance still uses the library";
    EXPECT_EQ(run(b.tc, "return EchoCString('still')"), "still");
    b.end();
    loaderCounts(&l, &u);
    EXPECT_EQ(u - u0, 1);
}

// One package, registered with one instance and loaded from its file by
// another: the unloader must wait for both.
TEST(ApiLibraries, RegisteredAndLoadedPackageUnloadsOnce) {
    Watchdog dog(40);
    RexxPackageEntry *table = apitestTable();
    ASSERT_NE(table, nullptr);
    RexxLibraryPackage reg{"RegApi", table};
    // The second, zeroed element has no option name and ends the list. The first carries a pointer
    // to `reg`, which stays in scope until both instances have ended.
    RexxOption opts[2] = {};
    opts[0].optionName = REGISTER_LIBRARY;
    opts[0].value.pointer = &reg;
    int l0, u0, l, u;
    loaderCounts(&l0, &u0);
    Interp a(opts), b;
    ASSERT_TRUE(a.tc && b.tc);
    EXPECT_EQ(run(b.tc, "return EchoCString('file')"), "file");
    loaderCounts(&l, &u);
    // One loader call comes from a's creation with the registered table, the other from b's
    // ::requires of the library file.
    EXPECT_EQ(l - l0, 2);
    a.end();
    loaderCounts(&l, &u);
    EXPECT_EQ(u - u0, 0) << "unloaded while another instance still uses the package";
    b.end();
    loaderCounts(&l, &u);
    EXPECT_EQ(u - u0, 1);
}

// ---------------------------------------------------------------- instances

TEST(ApiInstances, TwoInstancesAreIndependent) {
    Watchdog dog(40);
    Interp a, b;
    ASSERT_TRUE(a.tc && b.tc);
    EXPECT_NE(a.tc->GetLocalEnvironment(), b.tc->GetLocalEnvironment());
    // .local belongs to one instance, while .environment is one object for both. That is why the
    // name set through `a` below is visible in `b`, and APITEST_WHO is not.
    EXPECT_EQ(a.tc->GetGlobalEnvironment(), b.tc->GetGlobalEnvironment());
    EXPECT_EQ(run(a.tc, "call Env 'local', 'APITEST_WHO', 'a'; .environment~apitest_shared = 'from a'; return "
                        ".local~apitest_who"),
              "a");
    EXPECT_EQ(run(b.tc, "return .local~hasentry('APITEST_WHO') .environment~apitest_shared"), "0 from a");
    EXPECT_EQ(run(b.tc, ".local~apitest_who = 'b'; return .local~apitest_who"), "b");
    EXPECT_EQ(run(a.tc, "return .local~apitest_who"), "a");
    // a package file is loaded, and its prolog run, once per instance
    const std::string load = "return LoadFile('" + kDir + "/api/lib.cls', 'libhello') .local~libprolog";
    EXPECT_EQ(run(a.tc, load), "=lib hello 1");
    EXPECT_EQ(run(b.tc, load), "=lib hello 1");
    // an instance made inside a routine of another, on the same thread
    EXPECT_EQ(run(a.tc, "return NewInstanceRun(\"return .local~hasentry('APITEST_WHO')\") .local~apitest_who"),
              "=0 a");
    // Ending one instance must leave the other's library routines and its .local untouched.
    a.end();
    EXPECT_EQ(run(b.tc, "return EchoCString('b alive') .local~apitest_who"), "b alive b");
}

TEST(ApiInstances, InstancesOnManyThreadsAtOnce) {
    Watchdog dog(40);
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            // Each round creates and terminates an instance while the other threads do the same.
            // The answer of the last round is the one kept and checked, but a failed creation ends
            // the thread at once and stays visible.
            for (int round = 0; round < 5; ++round) {
                Interp in;
                if (!in.tc) { results[i] = "create failed"; return; }
                // The thread's own number goes through .local and a native routine 50 times. An
                // answer with another number would mean that instances on different threads share
                // a .local.
                results[i] = run(in.tc, ".local~n = " + std::to_string(i) +
                                            "; do 50; x = EchoObject(.local~n); end; return x .local~apitest_loaded");
            }
        });
    for (auto &t : threads) t.join();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(results[i], std::to_string(i) + " 1");
}

TEST(ApiInstances, TerminatedInstance) {
    Watchdog dog(40);
    Interp in;
    ASSERT_TRUE(in.tc);
    // end() clears the member, so the pointer is saved first. The calls below show that an
    // instance object can still be called after Terminate and then refuses new attachments.
    RexxInstance *dead = in.instance;
    in.end();
    RexxThreadContext *tc = nullptr;
    EXPECT_FALSE(dead->AttachThread(&tc));
    dead->Terminate();   // a second Terminate does nothing
    EXPECT_FALSE(dead->AttachThread(&tc));
}

TEST(ApiInstances, TerminateHaltsRunningThread) {
    Watchdog dog(40);
    Interp in;
    ASSERT_TRUE(in.tc);
    std::string spun;
    std::thread t([&] {
        // The thread attaches before its snippet sets SPINNING, and the main thread waits for that
        // entry before it calls end(). in.instance is therefore read before end() clears it.
        Attached a(in.instance);
        spun = a.tc ? run(a.tc, ".local~spinning = 1; do forever; nop; end") : "attach failed";
    });
    EXPECT_TRUE(waitForLocal(in.tc, "SPINNING"));
    in.end();
    t.join();
    // Terminate halts the endless loop, and conditionText gives the name alone for a condition
    // other than SYNTAX.
    EXPECT_EQ(spun, "HALT");
}

TEST(ApiInstances, TerminateWhileRoutineBlocks) {
    Watchdog dog(40);
    Interp in;
    ASSERT_TRUE(in.tc);
    // The release function is fetched as a plain C function because after in.end() the main thread
    // has no context left through which it could run "call Release".
    auto release = reinterpret_cast<void (*)()>(dlsym(apitestLibrary(), "apitest_release"));
    ASSERT_NE(release, nullptr);
    std::string answer;
    std::thread t([&] {
        Attached a(in.instance);
        // The "nop" after the call gives the halt a clause at which to take effect once Block has
        // returned; reaching the RETURN would give "not halted".
        answer = a.tc ? run(a.tc, "call Block; nop; return 'not halted'") : "attach failed";
    });
    EXPECT_TRUE(waitForLocal(in.tc, "BLOCKED"));
    in.end();
    release();   // the routine runs on, with API calls, in a terminated instance
    t.join();
    EXPECT_EQ(answer, "HALT");
}

TEST(ApiInstances, ContextsOfTerminatedInstanceRunNoCode) {
    Watchdog dog(40);
    Interp in;
    ASSERT_TRUE(in.tc);
    std::mutex m;
    std::condition_variable cv;
    int step = 0;
    std::string before, after;
    int loads0 = 0, loads1 = 0, unloads;
    std::thread t([&] {
        Attached a(in.instance);
        before = a.tc ? run(a.tc, "return 'ran'") : "attach failed";
        std::unique_lock<std::mutex> lk(m);
        step = 1;
        cv.notify_all();
        // The wait gives up the mutex, which lets the main thread see step 1, terminate the
        // instance and set step 2. The thread keeps its attachment all this time, so it goes on
        // with a context whose instance is gone.
        cv.wait(lk, [&] { return step == 2; });
        // The loader count is taken right before and after the second run. The two must be equal:
        // a snippet with a ::requires line may not load the package for an instance that has
        // ended.
        loaderCounts(&loads0, &unloads);
        after = a.tc ? run(a.tc, "return 'ran'") : "attach failed";
        loaderCounts(&loads1, &unloads);
    });
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return step == 1; });
    }
    in.end();
    {
        std::lock_guard<std::mutex> lk(m);
        step = 2;
    }
    cv.notify_all();
    t.join();
    EXPECT_EQ(before, "ran");
    // The exact answer is left open; what counts is that the snippet did not run.
    EXPECT_NE(after, "ran") << "the instance is gone for every later call";
    EXPECT_EQ(loads1, loads0) << "the package's loader ran for a terminated instance";
}

TEST(ApiInstances, CreationOptions) {
    RexxPackageEntry *table = apitestTable();
    ASSERT_NE(table, nullptr) << dlerror();
    {
        Interp plain;
        ASSERT_TRUE(plain.tc);
        EXPECT_EQ(plain.instance->InterpreterVersion(), static_cast<size_t>(REXX_INTERPRETER_VERSION));
        EXPECT_EQ(run(plain.tc, "return Which()"), "file");
    }

    // a table registered under a name of its own; its loader runs at creation
    int loads0, unloads0, loads1, unloads1;
    loaderCounts(&loads0, &unloads0);
    RexxLibraryPackage reg{"RegApi", table};
    // A zeroed second element ends the option list. The array is used again further down with
    // other packages by changing the pointer in its first element.
    RexxOption regOpts[2] = {};
    regOpts[0].optionName = REGISTER_LIBRARY;
    regOpts[0].value.pointer = &reg;
    {
        Interp in(regOpts);
        ASSERT_TRUE(in.tc);
        loaderCounts(&loads1, &unloads1);
        // The count has gone up before any snippet ran, so it is the creation of the instance that
        // calls the loader. runSource is used next because run() would also require the library
        // under its file name.
        EXPECT_EQ(loads1, loads0 + 1);
        EXPECT_EQ(runSource(in.tc, "return EchoCString('registered') .local~apitest_loaded\n"
                                   "::requires \"regapi\" LIBRARY"),
                  "registered 1");
    }
    loaderCounts(&loads0, &unloads0);
    // The instance ended with the block above. `unloads1` was read while it was alive, so exactly
    // one unload must lie between the two readings.
    EXPECT_EQ(unloads0, unloads1 + 1) << "the registered package's unloader at Terminate";

    // a registered name comes before a library file of that name
    static uint16_t sig[] = {RXARG_OBJECT, RXARG_END};
    RexxRoutineEntryPoint which = [](RexxCallContext *c, ValueDescriptor *argv) -> uint16_t * {
        // A typed routine is called in two ways: without arguments it answers its signature, and
        // with them it does its work and puts the result into slot 0. The signature is static
        // because its address is returned.
        if (!argv) return sig;
        argv[0].value.value_RexxObjectPtr = c->NewStringFromAsciiz("registered");
        return nullptr;
    };
    // The empty second entry ends the table of routines.
    static RexxRoutineEntry routines[2] = {{ROUTINE_TYPED_STYLE, 0, "Which", reinterpret_cast<void *>(which), 0, 0}, {}};
    static RexxPackageEntry shadow = {sizeof(RexxPackageEntry), REXX_PACKAGE_API_NO, REXX_INTERPRETER_VERSION,
                                      "shadow", "1", nullptr, nullptr, routines, nullptr};
    RexxLibraryPackage shadowReg{"apitest", &shadow};
    regOpts[0].value.pointer = &shadowReg;
    {
        Interp in(regOpts);
        ASSERT_TRUE(in.tc);
        // run() requires "apitest", the name of the library file too. The answer "registered"
        // comes from the small table made here, where the file's routine answers "file".
        EXPECT_EQ(run(in.tc, "return Which()"), "registered");
    }

    // refused: an unknown option, a package needing a newer interpreter
    RexxInstance *instance = nullptr;
    RexxThreadContext *tc = nullptr;
    RexxOption unknown[2] = {};
    unknown[0].optionName = "NoSuchOption";
    EXPECT_FALSE(RexxCreateInterpreter(&instance, &tc, unknown));
    // A copy is changed, not the package's own table, which other tests share. Its required
    // version is the largest 32-bit signed number, above that of the running interpreter.
    RexxPackageEntry newer = *table;
    newer.requiredVersion = 0x7fffffff;
    RexxLibraryPackage newerReg{"newer", &newer};
    regOpts[0].value.pointer = &newerReg;
    EXPECT_FALSE(RexxCreateInterpreter(&instance, &tc, regOpts));
}

TEST(ApiInstances, RexxPathIsSearched) {
    Interp in;
    ASSERT_TRUE(in.tc);
    const std::string code = "return RunProgram('prog', 'path')";
    // The first directory does not exist, so the search has to go on to the next one. The variable
    // is set after the instance was made, which means it is read when the program is looked up.
    ASSERT_EQ(setenv("REXX_PATH", ("/nonexistent:" + kDir + "/api").c_str(), 1), 0);
    std::string found = run(in.tc, code);
    // The variable is removed before anything is checked, so a failed expectation cannot leave it
    // set for later tests. The last line also shows that the place found before is not remembered.
    unsetenv("REXX_PATH");
    EXPECT_EQ(found, "=prog: path");
    EXPECT_ANSWER(run(in.tc, code), "!SYNTAX *");
}

TEST(ApiInstances, ExternalCallPathExt) {
    const std::string choice = "::requires \"" + kDir + "/api/choice\"\n";
    RexxOption opts[2] = {};
    opts[0].optionName = EXTERNAL_CALL_PATH_EXT;
    // Two extensions in one string, separated by a comma and a blank. With them the name "choice",
    // given without an extension, leads to the .rxj file; the instance without the option below
    // takes the .rex file.
    opts[0].value.string = ".foo, .rxj";
    {
        Interp in(opts);
        ASSERT_TRUE(in.tc);
        EXPECT_EQ(run(in.tc, "return choice()", choice), "rxj");
        EXPECT_EQ(describe(in.tc, in.tc->CallProgram((kDir + "/api/prog").c_str(), nullptr)), "prog: A");
    }
    Interp plain;
    ASSERT_TRUE(plain.tc);
    EXPECT_EQ(run(plain.tc, "return choice()", choice), "rex");
}

// ---------------------------------------------------------------- halting

// Runs `code` on an attached thread; `halt` is called once it runs (it has
// set .local~SPINNING or .local~BLOCKED); answers what the code answered.
std::string haltedRun(Interp &in, const std::string &code, const char *flag,
                      const std::function<void(pthread_t)> &halt) {
    std::string answer;
    std::atomic<bool> started{false};
    pthread_t tid{};
    std::thread t([&] {
        // The thread's id is stored before `started` is set, and the caller waits for `started`
        // before it passes the id to `halt`. The atomic flag makes the plain variable safe to
        // read.
        tid = pthread_self();
        started = true;
        Attached a(in.instance);
        answer = a.tc ? run(a.tc, code) + "; then " + run(a.tc, "return 'after'") : "attach failed";
    });
    if (waitForLocal(in.tc, flag)) {
        while (!started) std::this_thread::yield();
        halt(tid);
    } else {
        ADD_FAILURE() << code << ": never set " << flag;
    }
    t.join();
    // Calls that follow on the same instance wait for the same entry. Left in place, it would let
    // the next one halt its thread before that thread had started its loop.
    in.tc->DirectoryRemove(in.tc->GetLocalEnvironment(), flag);
    return answer;
}

TEST(ApiHalt, HaltAndSetHalt) {
    Watchdog dog(50);
    Interp in;
    ASSERT_TRUE(in.tc);
    ASSERT_EQ(run(in.tc, "return 'loaded'"), "loaded");
    const std::string spin = ".local~spinning = 1; do forever; nop; end";
    EXPECT_EQ(haltedRun(in, spin, "SPINNING", [&](pthread_t) { in.instance->Halt(); }), "HALT; then after");
    EXPECT_EQ(haltedRun(in, spin, "SPINNING",
                        [&](pthread_t tid) {
                            // RexxSetHalt answers 0 when the halt was delivered and 1 when it was
                            // not, as for a process id that is not this process's. The refused
                            // call comes first, so that it meets a thread that is still running.
                            EXPECT_EQ(RexxSetHalt(getpid() + 1, static_cast<wholenumber_t>(tid)), 1) << "other pid";
                            EXPECT_EQ(RexxSetHalt(getpid(), static_cast<wholenumber_t>(tid)), 0);
                        }),
              "HALT; then after");
    // a thread inside a native routine: HALT at its next clause after the routine
    // (and the routine can see it coming with HaltPending)
    EXPECT_EQ(haltedRun(in, ".local~blockAnswer = Block(); do i = 1 to 5; nop; end; return 'finished'", "BLOCKED",
                        [&](pthread_t tid) {
                            // The halt is set while the thread sits in Block, and only then is it
                            // released. The routine ends normally and its answer is still
                            // assigned, as the check of blockAnswer shows; the loop after it is
                            // what the halt stops.
                            EXPECT_EQ(RexxSetHalt(getpid(), static_cast<wholenumber_t>(tid)), 0);
                            run(in.tc, "call Release");
                        }),
              "HALT; then after");
    EXPECT_EQ(run(in.tc, "return .local~blockAnswer"), "released, halt pending");
    // Halt reaches every thread of the instance
    std::vector<std::string> answers(2);
    std::vector<std::thread> spinners;
    for (int i = 0; i < 2; ++i)
        spinners.emplace_back([&, i] {
            Attached a(in.instance);
            // Each spinner sets an entry of its own, SPIN0 or SPIN1, so the main thread can tell
            // that both run before it halts the instance.
            std::string flag = "SPIN" + std::to_string(i);
            answers[i] = a.tc ? run(a.tc, ".local~" + flag + " = 1; do forever; nop; end") : "attach failed";
        });
    bool both = waitForLocal(in.tc, "SPIN0") && waitForLocal(in.tc, "SPIN1");
    in.instance->Halt();
    for (auto &t : spinners) t.join();
    // Checked after the joins: the halt is sent in any case, so the threads can end before a
    // failure is reported.
    EXPECT_TRUE(both);
    EXPECT_EQ(answers, (std::vector<std::string>{"HALT", "HALT"}));

    // this thread is attached but runs no Rexx code
    EXPECT_EQ(RexxSetHalt(getpid(), static_cast<wholenumber_t>(pthread_self())), 1);
    EXPECT_EQ(run(in.tc, "return 'not halted'"), "not halted");
}

// In a child process of its own: nothing may have made an instance before.
int terminationScenario() {
    // Before the first instance exists the runtime counts as terminated. It stops doing so while
    // at least one instance is alive.
    if (!RexxDidRexxTerminate()) return 1;
    RexxInstance *a, *b;
    RexxThreadContext *ta, *tb;
    if (!RexxCreateInterpreter(&a, &ta, nullptr) || !RexxCreateInterpreter(&b, &tb, nullptr)) return 2;
    if (RexxDidRexxTerminate()) return 3;
    std::atomic<bool> waited{false};
    std::thread waiter([&] {
        RexxWaitForTermination();
        waited = true;
    });
    tb->DetachThread();
    ta->DetachThread();
    a->Terminate();
    // The pause gives the waiter time to return too early, after one of the two instances has
    // ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (waited || RexxDidRexxTerminate()) return 4;   // b is still alive
    b->Terminate();
    // Polls up to 1000 times for 10 ms, about ten seconds, so that the test does not hang in a
    // join when the wait never returns.
    for (int i = 0; i < 1000 && !waited; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!waited) return 5;
    waiter.join();
    if (!RexxDidRexxTerminate()) return 6;
    RexxWaitForTermination();   // returns at once now
    return 0;
}

TEST(ApiTermination, DidTerminateAndWait) {
    Watchdog dog(50);
    // In this style the child process runs the test program anew up to this statement, so it
    // starts without any instance of earlier tests, as the scenario needs. _exit then ends the
    // child with the scenario's number and runs no exit handlers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(terminationScenario()), testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- process exit

TEST(ApiProcessExit, UnloaderRunsAtExit) {
    Watchdog dog(50);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto scenario = [] {
        // Set in the child process alone; the tests in the parent do not see it. The text the
        // child writes to standard error is matched against the pattern given to EXPECT_EXIT.
        setenv("APITEST_REPORT_UNLOAD", "1", 1);
        RexxInstance *in;
        RexxThreadContext *tc;
        // The failures leave through _exit, which skips the exit handlers, while the good path
        // uses std::exit, which runs them. The message expected from the unloader can thus come
        // from the good path alone.
        if (!RexxCreateInterpreter(&in, &tc, nullptr)) _exit(2);
        if (run(tc, "return EchoCString('loaded')") != "loaded") _exit(3);
        std::exit(0);   // the instance is still alive
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "apitest: unloaded, .local reachable");
}

TEST(ApiProcessExit, ExitWhileThreadsCallIn) {
    Watchdog dog(50);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto scenario = [] {
        RexxInstance *in;
        RexxThreadContext *tc;
        if (!RexxCreateInterpreter(&in, &tc, nullptr)) _exit(2);
        std::atomic<int> running{0};
        for (int i = 0; i < 3; ++i)
            std::thread([&running, in] {
                // made before the exit starts: the static strings of this
                // file are destroyed while the thread still runs
                const std::string src = "return EchoCString('x') RunSource('return 1') .local~apitest_loaded" + kRequires;
                Attached a(in);
                if (!a.tc) return;
                // Counted after a successful attach, so the main thread starts the exit when all
                // three are attached and about to call in.
                running.fetch_add(1);
                // There is no way out of this loop except the end of the process. The threads are
                // detached, and the reference to `running` stays valid because std::exit never
                // returns from the scenario's frame.
                for (;;) runSource(a.tc, src);
            }).detach();
        while (running.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The pause lets the threads get well into their calls, so that the exit meets them at
        // work. The child must then end with status 0 instead of crashing or hanging.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::exit(0);
    };
    EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- deep recursion

const std::string kRexxDown = "::routine down\nreturn down(arg(1) + 1)\n";
// The recursion has no end of its own: each level passes a larger number on, and the interpreter's
// stack check is what stops it.
const std::string kMethodDown = "::class Down\n::method go\nreturn self~go(arg(1) + 1)\n";
// Here each level goes from Rexx code into the native Bounce and back into Rexx code, so native
// frames lie between the interpreter's own.
const std::string kNativeDown =
    "::routine down\nreturn Bounce(.context~package~findroutine('DOWN'), arg(1) + 1)\n";

TEST(ApiRecursion, RexxRecursionIsControlStackFull) {
    Watchdog dog(50);
    Interp in;
    ASSERT_TRUE(in.tc);
    // Running out of stack must be an ordinary SYNTAX condition, number 11, that unwinds to the
    // outermost call. The stack is free again afterwards, as the second recursion and the final
    // snippet on the same thread show.
    EXPECT_ANSWER(run(in.tc, "return down(1)", kRexxDown), "SYNTAX 11.*");
    EXPECT_ANSWER(run(in.tc, "return .down~new~go(1)", kMethodDown), "SYNTAX 11.*");
    EXPECT_EQ(run(in.tc, "return 'alive'"), "alive");
}

TEST(ApiRecursion, RecursionThroughNativeRoutine) {
    Watchdog dog(50);
    Interp in;
    ASSERT_TRUE(in.tc);
    // The condition starts at the deepest level and has to pass through all the native calls on
    // its way out.
    EXPECT_ANSWER(run(in.tc, "return down(1)", kNativeDown), "SYNTAX 11.*");
    EXPECT_EQ(run(in.tc, "return 'alive'"), "alive");
}

// Each level calls through a new attachment of the thread; the deepest
// answers the condition as text, which every level passes up.
const std::string kAttachDown =
    "::routine down\nreturn NestedBounce(.context~package~findroutine('DOWN'), arg(1) + 1)\n";

// The text is searched for and not compared from the start, as the levels above can put their own
// marks in front of it.
bool stackFullInside(const std::string &answer) { return answer.find("!SYNTAX 11.") != std::string::npos; }

TEST(ApiRecursion, RecursionThroughNestedAttachments) {
    Watchdog dog(50);
    Interp in;
    ASSERT_TRUE(in.tc);
    std::string got = run(in.tc, "return down(1)", kAttachDown);
    // The answer may have grown with the depth of the recursion, so a failure prints its first 200
    // characters.
    EXPECT_TRUE(stackFullInside(got)) << got.substr(0, 200);
    EXPECT_EQ(run(in.tc, "return 'alive'"), "alive");
}

TEST(ApiRecursion, SmallStackThread) {
    Watchdog dog(50);
    Interp in;
    ASSERT_TRUE(in.tc);
    std::string rexx, method, native, attach;
    // The four recursions run one after another on a 320 KB stack, so each also shows that the one
    // before it gave its stack back. If the attach fails the strings stay empty and the checks
    // below fail.
    onThread(320 * 1024, [&] {
        Attached a(in.instance);
        if (!a.tc) return;
        rexx = run(a.tc, "return down(1)", kRexxDown);
        method = run(a.tc, "return .down~new~go(1)", kMethodDown);
        native = run(a.tc, "return down(1)", kNativeDown);
        attach = run(a.tc, "return down(1)", kAttachDown);
    });
    EXPECT_ANSWER(rexx, "SYNTAX 11.*");
    EXPECT_ANSWER(method, "SYNTAX 11.*");
    EXPECT_ANSWER(native, "SYNTAX 11.*");
    EXPECT_TRUE(stackFullInside(attach)) << attach.substr(0, 200);
}

// Releasing a long chain takes no stack per link, also on a small stack;
// the UNINITs of a chain run one after another, not nested.
TEST(ApiRecursion, LongChainsReleaseOnSmallStack) {
    Watchdog dog(50);
    Interp in;
    ASSERT_TRUE(in.tc);
    // Each node holds the one made before it, so dropping the head releases the whole chain. A
    // counted node adds 1 to .local~count when its UNINIT runs.
    const std::string chain =
        "::class node\n::method init\nexpose next\nuse arg next\n"
        "::class counted subclass node\n::method uninit\n.local~count = .local~count + 1\n";
    std::string list, arrays, counted;
    // A stack of 1 MB shared among 20000 links leaves about 52 bytes for each, too little for a
    // nested call per link. A release that recursed would overflow here.
    onThread(1024 * 1024, [&] {
        Attached a(in.instance);
        if (!a.tc) return;
        list = run(a.tc, "h = .nil; do 20000; h = .node~new(h); end; drop h; return 'released'", chain);
        arrays = run(a.tc, "a = .array~new; do 20000; a = .array~of(a); end; a = 0; return 'released'");
        // All 20000 UNINITs must have run by the time the RETURN clause reads the count, not at
        // some later point.
        counted = run(a.tc, ".local~count = 0; h = .nil; do 20000; h = .counted~new(h); end; drop h;"
                            " return .local~count", chain);
    });
    EXPECT_EQ(list, "released");
    EXPECT_EQ(arrays, "released");
    EXPECT_EQ(counted, "20000");
}

// When UNINITs run for objects released by native calls: a call that runs
// only built-in code (a collection's PUT) runs none, since its caller may
// hold locks an UNINIT could want; the next clause, an outermost call that
// ran Rexx code, or the detach of the context runs them.
TEST(ApiUninit, RunOnlyWhereRexxCodeMayRun) {
    Watchdog dog(50);
    Interp in;
    ASSERT_TRUE(in.tc);
    const std::string src =
        ".local~ran = ''\n"
        "d = .directory~new\n"
        "d~put(.tagged~new('A'), 'A'); d~put(.tagged~new('B'), 'B'); d~put(.holder~new(.tagged~new('C')), 'C')\n"
        "return d\n"
        "::class tagged\n::method init\nexpose tag\nuse arg tag\n"
        "::method uninit\nexpose tag\n.local~ran = .local~ran || tag\n"
        "::class holder\n::method init\nexpose x\nuse arg x\n"
        "::method dropit\nexpose x\nx = 0\n";
    // Reads the entry through the API without running a Rexx clause, so that looking at the record
    // does not itself set off an UNINIT that is due.
    auto ran = [&](RexxThreadContext *tc) {
        RexxObjectPtr r = tc->DirectoryAt(tc->GetLocalEnvironment(), "RAN");
        return r ? std::string(tc->ObjectToStringValue(r)) : std::string("<none>");
    };
    RexxRoutineObject make = in.tc->NewRoutine("make", src.data(), src.size());
    ASSERT_TRUE(make);
    RexxObjectPtr d = in.tc->CallRoutine(make, nullptr);
    ASSERT_TRUE(d) << describe(in.tc, d);
    RexxObjectPtr zero = in.tc->NewStringFromAsciiz("0");

    // The PUT replaces the entry that alone held object A, so its UNINIT becomes due inside a call
    // that runs built-in code.
    in.tc->SendMessage2(d, "PUT", zero, in.tc->NewStringFromAsciiz("A"));
    EXPECT_EQ(ran(in.tc), "") << "a built-in PUT ran an UNINIT";
    EXPECT_EQ(runSource(in.tc, "return .local~ran"), "A") << "the next clause runs it";

    // the method's last clause releases C: the call's end runs its UNINIT
    in.tc->SendMessage0(in.tc->DirectoryAt((RexxDirectoryObject)d, "C"), "DROPIT");
    // In DROPIT the assignment that lets C go is the last clause, so no later clause of the method
    // could run the UNINIT.
    EXPECT_EQ(ran(in.tc), "AC");

    {
        Attached other(in.instance);
        ASSERT_TRUE(other.tc);
        // B is released through the second context, and no Rexx code runs on it before the block
        // ends. The detach at the closing brace is then the last chance to run its UNINIT.
        other.tc->SendMessage2(d, "PUT", zero, other.tc->NewStringFromAsciiz("B"));
        EXPECT_EQ(ran(other.tc), "AC") << "a built-in PUT ran an UNINIT";
    }
    EXPECT_EQ(ran(in.tc), "ACB") << "the detach runs it";
}

// ---------------------------------------------------------------- memory

TEST(ApiMemory, AllocateAndFree) {
    // A request for 0 bytes still has to give a real pointer, and one that can be freed.
    void *p = RexxAllocateMemory(0);
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(RexxFreeMemory(p), 0);
    char *q = static_cast<char *>(RexxAllocateMemory(64));
    ASSERT_NE(q, nullptr);
    // Writes all 64 bytes, so that an allocation that is too small can be noticed by a memory
    // checker or by the free that follows.
    std::memset(q, 'x', 64);
    EXPECT_EQ(RexxFreeMemory(q), 0);
    EXPECT_EQ(RexxFreeMemory(nullptr), 0);
}

}  // namespace
