// threads_test.cpp - the runtime under threads: the interpreter lock under a
// mix of Rexx loops, native routines making API calls and foreign threads
// attaching and detaching; deep Rexx recursion on a thread of 1 MB stack;
// GUARD ON WHEN sleeping while it waits; the runtime's static TLS footprint;
// string blocks passing between threads and staying bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "interp.h"
#include "rexxapi.h"
#include "watchdog.h"

namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;   // instrumented frames are several times larger
#else
constexpr bool kSanitized = false;
#endif

long long nsSince(Clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
}

void noteMax(std::atomic<long long> &m, long long v) {
    long long old = m.load();
    while (v > old && !m.compare_exchange_weak(old, v)) {
    }
}

// ---------------------------------------------------------------- the package

#define SIGNATURE(...)                                       \
    static uint16_t signature_[] = {__VA_ARGS__, RXARG_END}; \
    if (!argv) return signature_

std::atomic<long long> longestApiCall{0};   // ns, one API call made from a native routine
std::atomic<long long> longestTickGap{0};   // ns, between two ticks of one Rexx loop

uint16_t *apiWork(RexxCallContext *c, ValueDescriptor *argv) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT);
    RexxThreadContext *tc = c->threadContext;
    RexxObjectPtr o = argv[1].value.value_RexxObjectPtr;
    auto t0 = Clock::now();
    bool isString = tc->IsString(o) && tc->IsOfType(o, "String");
    noteMax(longestApiCall, nsSince(t0));
    t0 = Clock::now();
    std::string s = tc->ObjectToStringValue(o);
    noteMax(longestApiCall, nsSince(t0));
    t0 = Clock::now();
    RexxObjectPtr len = tc->SendMessage0(tc->NewStringFromAsciiz(s.c_str()), "LENGTH");
    noteMax(longestApiCall, nsSince(t0));
    wholenumber_t n = 0;
    if (!isString || !len || !tc->ObjectToWholeNumber(len, &n)) n = -1000000;
    argv[0].value.value_RexxObjectPtr = tc->WholeNumberToObject(n);
    return nullptr;
}

uint16_t *tick(RexxCallContext *, ValueDescriptor *argv) {
    SIGNATURE(RXARG_OBJECT);
    thread_local Clock::time_point last{};
    auto now = Clock::now();
    if (last != Clock::time_point{}) noteMax(longestTickGap, std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count());
    last = now;
    argv[0].value.value_RexxObjectPtr = nullptr;
    return nullptr;
}

uint16_t *threadCpu(RexxCallContext *c, ValueDescriptor *argv) {
    SIGNATURE(RXARG_OBJECT);
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    long long ns = static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    argv[0].value.value_RexxObjectPtr = c->threadContext->NewStringFromAsciiz(std::to_string(ns).c_str());
    return nullptr;
}

uint16_t *sleepMs(RexxCallContext *, ValueDescriptor *argv) {
    SIGNATURE(RXARG_OBJECT, RXARG_SIZE);
    std::this_thread::sleep_for(std::chrono::milliseconds(argv[1].value.value_size_t));
    argv[0].value.value_RexxObjectPtr = nullptr;
    return nullptr;
}

RexxRoutineEntry routines[] = {
    {ROUTINE_TYPED_STYLE, 0, "APIWORK", reinterpret_cast<void *>(apiWork), 0, 0},
    {ROUTINE_TYPED_STYLE, 0, "TICK", reinterpret_cast<void *>(tick), 0, 0},
    {ROUTINE_TYPED_STYLE, 0, "THREADCPU", reinterpret_cast<void *>(threadCpu), 0, 0},
    {ROUTINE_TYPED_STYLE, 0, "SLEEPMS", reinterpret_cast<void *>(sleepMs), 0, 0},
    {0, 0, nullptr, nullptr, 0, 0},
};

RexxPackageEntry package = {sizeof(RexxPackageEntry), REXX_PACKAGE_API_NO, 0x00040100, "lockpkg", "1.0",
                            nullptr, nullptr, routines, nullptr};

const std::string kRequires = "\n::requires \"lockpkg\" LIBRARY\n";

struct Interp {
    RexxInstance *instance = nullptr;
    RexxThreadContext *tc = nullptr;
    Interp() {
        static RexxLibraryPackage lp{"lockpkg", &package};
        RexxOption options[] = {{REGISTER_LIBRARY, {&lp}}, {nullptr, {nullptr}}};
        if (!RexxCreateInterpreter(&instance, &tc, options)) instance = nullptr;
    }
    ~Interp() {
        if (tc) tc->DetachThread();
        if (instance) instance->Terminate();
    }
};

// The routine's result as text, or the condition it raised.
std::string callRoutine(RexxThreadContext *tc, RexxRoutineObject r, RexxArrayObject args) {
    RexxObjectPtr res = r ? tc->CallRoutine(r, args) : nullptr;
    if (tc->CheckCondition()) {
        RexxCondition cond;
        tc->DecodeConditionInfo(tc->GetConditionInfo(), &cond);
        std::string msg = cond.message ? tc->ObjectToStringValue(cond.message) : "";
        tc->ClearCondition();
        return "condition " + std::to_string(cond.code) + ": " + msg;
    }
    return res ? tc->ObjectToStringValue(res) : "<none>";
}

RexxRoutineObject newRoutine(RexxThreadContext *tc, const std::string &code) {
    std::string src = code + kRequires;
    return tc->NewRoutine("t", src.data(), src.size());
}

std::string call(RexxThreadContext *tc, const std::string &code, RexxArrayObject args = nullptr) {
    return callRoutine(tc, newRoutine(tc, code), args);
}

// ---------------------------------------------------------------- the lock

// 16 threads start together: Rexx loops, Rexx loops calling a native routine
// that makes API calls, and foreign threads attaching, calling and detaching.
// Every result must be right, and no thread may wait unboundedly: a single
// API call from native code returns within 2 s and a Rexx loop advances at
// least every 5 s, although each Rexx thread keeps the lock for a switch
// interval at a time (milliseconds).  The bounds are generous so that they
// hold under ThreadSanitizer on a loaded machine; a starving thread waits
// for the whole run.
TEST(Threads, LockUnderMixedLoad) {
    Watchdog dog(300);
    Interp in;
    ASSERT_TRUE(in.instance);
    longestApiCall = 0;
    longestTickGap = 0;
    const int kLoopThreads = 6, kNativeThreads = 5, kForeignThreads = 5;
    const long kLoopIterations = kSanitized ? 20000 : 100000;
    const long kNativeCalls = kSanitized ? 300 : 2000;
    const int kForeignRounds = kSanitized ? 300 : 2000;

    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<long long> longestForeignRound{0};
    std::vector<std::string> errors(kLoopThreads + kNativeThreads + kForeignThreads);
    auto startTogether = [&] {
        ready++;
        while (!go.load()) std::this_thread::yield();
    };
    auto attached = [&](int slot, auto body) {
        RexxThreadContext *tc = nullptr;
        if (!in.instance->AttachThread(&tc)) {
            errors[slot] = "no attachment";
            startTogether();
            return;
        }
        body(tc);
        tc->DetachThread();
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kLoopThreads; ++t) {
        threads.emplace_back([&, t] {
            attached(t, [&](RexxThreadContext *tc) {
                RexxArrayObject args = tc->ArrayOfOne(tc->WholeNumberToObject(kLoopIterations));
                startTogether();
                std::string got = call(tc, "arg n; s = 0; do i = 1 to n; s = (s + i) // 1000003; if i // 500 = 0 then call tick; end; return s", args);
                long sum = 0;
                for (long i = 1; i <= kLoopIterations; ++i) sum = (sum + i) % 1000003;
                std::string want = std::to_string(sum);
                if (got != want) errors[t] = "loop: " + got + " instead of " + want;
            });
        });
    }
    for (int t = 0; t < kNativeThreads; ++t) {
        int slot = kLoopThreads + t;
        threads.emplace_back([&, slot] {
            attached(slot, [&](RexxThreadContext *tc) {
                RexxArrayObject args = tc->ArrayOfOne(tc->WholeNumberToObject(kNativeCalls));
                long want = 0;
                for (long i = 1; i <= kNativeCalls; ++i) want += 1 + static_cast<long>(std::to_string(i).size());
                startTogether();
                std::string got = call(tc, "arg n; t = 0; do i = 1 to n; t = t + apiwork('x' || i); end; return t", args);
                if (got != std::to_string(want)) errors[slot] = "native: " + got + " instead of " + std::to_string(want);
            });
        });
    }
    for (int t = 0; t < kForeignThreads; ++t) {
        int slot = kLoopThreads + kNativeThreads + t;
        threads.emplace_back([&, slot] {
            startTogether();
            for (int i = 0; i < kForeignRounds && errors[slot].empty(); ++i) {
                auto t0 = Clock::now();
                RexxThreadContext *tc = nullptr;
                if (!in.instance->AttachThread(&tc)) { errors[slot] = "no attachment"; break; }
                std::string text = "foreign" + std::to_string(i);
                RexxObjectPtr len = tc->SendMessage0(tc->NewStringFromAsciiz(text.c_str()), "LENGTH");
                wholenumber_t n = 0;
                if (!len || !tc->ObjectToWholeNumber(len, &n) || n != static_cast<wholenumber_t>(text.size()))
                    errors[slot] = "foreign: wrong length in round " + std::to_string(i);
                tc->DetachThread();
                noteMax(longestForeignRound, nsSince(t0));
            }
        });
    }
    while (ready.load() < static_cast<int>(threads.size())) std::this_thread::yield();
    go = true;
    for (auto &th : threads) th.join();

    std::printf("longest waits: API call %.1f ms, foreign round %.1f ms, Rexx loop tick gap %.1f ms\n",
                longestApiCall.load() / 1e6, longestForeignRound.load() / 1e6, longestTickGap.load() / 1e6);
    for (size_t i = 0; i < errors.size(); ++i) EXPECT_EQ(errors[i], "") << "thread " << i;
    EXPECT_LT(longestApiCall.load(), 2000000000LL) << "an API call from a native routine waited too long";
    EXPECT_LT(longestForeignRound.load(), 2000000000LL) << "a foreign attach/call/detach waited too long";
    EXPECT_LT(longestTickGap.load(), 5000000000LL) << "a Rexx loop stood still too long";
    EXPECT_GT(longestTickGap.load(), 0) << "the loops never ticked";
}

// ---------------------------------------------------------------- string blocks

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooledStrings = false;   // strings come from malloc there
#else
constexpr bool kPooledStrings = true;
#endif

RexxArrayObject numbers(RexxThreadContext *tc, std::initializer_list<long> v) {
    RexxArrayObject a = tc->NewArray(v.size());
    size_t i = 1;
    for (long n : v) tc->ArrayPut(a, tc->WholeNumberToObject(n), i++);
    return a;
}

// Fills a stem with texts of its own per round, checks every one and drops
// the stem; answers 'ok' or the first text that went wrong.
const char *kStemRounds =
    "arg id, rounds, n\n"
    "do r = 1 to rounds\n"
    "  do i = 1 to n; s.i = id'.'r'.'i; end\n"
    "  do i = 1 to n; if s.i \\== id'.'r'.'i then return 'round' r 'element' i 'is' s.i; end\n"
    "  drop s.\n"
    "end\n"
    "return 'ok'";

// Eight threads start together and make and drop thousands of strings a
// round, so that each takes blocks the others dropped while they run. A
// block handed out twice, or reused while its string lives, shows as a
// wrong text.
TEST(Threads, StringBlocksPassBetweenThreads) {
    Watchdog dog(300);
    Interp in;
    ASSERT_TRUE(in.instance);
    const int kThreads = 8;
    const long kRounds = kSanitized ? 4 : 20, kElements = 2000;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::string> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            RexxThreadContext *tc = nullptr;
            bool attached = in.instance->AttachThread(&tc);
            RexxArrayObject args = attached ? numbers(tc, {t, kRounds, kElements}) : nullptr;
            ready++;
            while (!go.load()) std::this_thread::yield();
            if (!attached) { answers[t] = "no attachment"; return; }
            answers[t] = call(tc, kStemRounds, args);
            tc->DetachThread();
        });
    }
    while (ready.load() < kThreads) std::this_thread::yield();
    go = true;
    for (auto &th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(answers[t], "ok") << "thread " << t;
}

// A thread makes strings that outlive it, drops many more and ends; then
// another thread reads the kept ones, drops them and makes as many new ones
// in the blocks they leave.
TEST(Threads, StringsOutliveTheThreadThatMadeThem) {
    Watchdog dog(120);
    Interp in;
    ASSERT_TRUE(in.instance);
    const long n = 5000;
    std::string made;
    std::thread maker([&] {
        RexxThreadContext *tc = nullptr;
        if (!in.instance->AttachThread(&tc)) { made = "no attachment"; return; }
        made = call(tc,
                    "arg n\n"
                    "do i = 1 to n; k.i = 'kept' i; end\n"
                    "do i = 1 to n; t = 'temporary' i; end\n"
                    ".environment~put(k., 'KEPTSTRINGS')\n"
                    "return 'ok'",
                    numbers(tc, {n}));
        tc->DetachThread();
    });
    maker.join();
    ASSERT_EQ(made, "ok");
    RexxRoutineObject reread = newRoutine(in.tc,
                                          "arg n\n"
                                          "k. = .environment~keptStrings\n"
                                          "do i = 1 to n; if k.i \\== 'kept' i then return 'kept' i 'is' k.i; end\n"
                                          ".environment~remove('KEPTSTRINGS'); drop k. result   /* RESULT holds what remove answers */\n"
                                          "do i = 1 to n; m.i = 'new' i; end\n"
                                          "do i = 1 to n; if m.i \\== 'new' i then return 'new' i 'is' m.i; end\n"
                                          "return 'ok'");
    size_t before = rexx::stringBlockBytes();
    EXPECT_EQ(callRoutine(in.tc, reread, numbers(in.tc, {n})), "ok");
    size_t grown = rexx::stringBlockBytes() - before;
    if (kPooledStrings) {
        EXPECT_LT(grown, n * sizeof(rexx::RString) / 4) << "the new strings took fresh blocks";
    }
}

// Building a big stem and dropping it, round after round, keeps the blocks
// of the first round and no more.
TEST(Threads, StringBlocksStayBoundedOverDropAndRebuild) {
    Watchdog dog(120);
    Interp in;
    ASSERT_TRUE(in.instance);
    const long n = kSanitized ? 5000 : 20000;
    RexxRoutineObject r = newRoutine(in.tc, kStemRounds);
    ASSERT_EQ(callRoutine(in.tc, r, numbers(in.tc, {0, 1, n})), "ok");
    size_t afterOne = rexx::stringBlockBytes();
    ASSERT_EQ(callRoutine(in.tc, r, numbers(in.tc, {0, 25, n})), "ok");
    if (kPooledStrings) {
        EXPECT_GE(afterOne, n * sizeof(rexx::RString));
        EXPECT_EQ(rexx::stringBlockBytes(), afterOne);
    } else {
        EXPECT_EQ(afterOne, 0u);
    }
}

// ---------------------------------------------------------------- recursion

struct DepthRun {
    RexxInstance *instance;
    const char *program;
    std::string answer;
};

void *recurse(void *p) {
    auto *run = static_cast<DepthRun *>(p);
    RexxThreadContext *tc = nullptr;
    if (!run->instance->AttachThread(&tc)) return nullptr;
    run->answer = call(tc, run->program);
    tc->DetachThread();
    return nullptr;
}

// Each program recurses until the stack runs short and answers "depth rc".
struct DepthCase {
    const char *what;
    const char *program;
};

const DepthCase kDepthCases[] = {
    {"function",
     "max = 0; err = ''; x = f(1); return max err\n"
     "f: procedure expose max err; signal on syntax; max = arg(1); return f(arg(1) + 1)\n"
     "syntax: err = rc; return 0"},
    {"method on self",
     "return .deep~new~down(1)\n"
     "::class deep\n"
     "::method down; signal on syntax; use arg n; return self~down(n + 1)\n"
     "syntax: return n rc"},
    {"method on a new object",
     "return .deep~new~down(1)\n"
     "::class deep\n"
     "::method down; signal on syntax; use arg n; return .deep~new~down(n + 1)\n"
     "syntax: return n rc"},
};

// Native code reads the strings it holds (its arguments, above all) while
// other threads run Rexx code: those reads must not wait for the lock.  A
// thread holds the lock until the reads are done, or for 5 s.
TEST(Threads, StringReadsTakeNoLock) {
    Watchdog dog(60);
    Interp in;
    ASSERT_NE(in.instance, nullptr);
    RexxStringObject s = in.tc->NewString("ab\0cd", 5);
    std::mutex m;
    std::condition_variable cv;
    bool held = false, readsDone = false, gaveUp = false;
    std::thread holder([&] {
        rexx::gil::acquire();
        std::unique_lock<std::mutex> lk(m);
        held = true;
        cv.notify_all();
        gaveUp = !cv.wait_for(lk, std::chrono::seconds(5), [&] { return readsDone; });
        rexx::gil::release();
    });
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return held; });
    }
    bool isString = in.tc->IsString(s);
    size_t length = in.tc->StringLength(s);
    std::string data(in.tc->StringData(s), length);
    std::string value = in.tc->ObjectToStringValue(s);
    {
        std::lock_guard<std::mutex> lk(m);
        readsDone = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_FALSE(gaveUp) << "the reads waited for the lock";
    EXPECT_TRUE(isString);
    EXPECT_EQ(data, std::string("ab\0cd", 5));
    EXPECT_EQ(value, "ab");
}

// A recursive function or method reaches at least 1,000 levels on a thread of
// 1 MB stack (a Java thread's default) and then ends with error 11 rather
// than overrunning the stack.
TEST(Threads, RecursionOnOneMegabyteStack) {
    Watchdog dog(120);
    Interp in;
    ASSERT_TRUE(in.instance);
    for (const DepthCase &c : kDepthCases) {
        DepthRun run{in.instance, c.program, ""};
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, 1024 * 1024);
        pthread_t t;
        ASSERT_EQ(pthread_create(&t, &attr, recurse, &run), 0);
        pthread_join(t, nullptr);
        pthread_attr_destroy(&attr);
        long depth = 0;
        int rc = 0;
        ASSERT_EQ(std::sscanf(run.answer.c_str(), "%ld %d", &depth, &rc), 2) << c.what << ": " << run.answer;
        std::printf("%s: %ld levels\n", c.what, depth);
        EXPECT_EQ(rc, 11) << c.what << ": " << run.answer;
        EXPECT_GE(depth, kSanitized ? 100 : 1000) << c.what << ": " << run.answer;
    }
}

// ---------------------------------------------------------------- guards

// Two methods wait with GUARD ON WHEN for a second; an unguarded method then
// sets the variable.  Both wake with the right answer, and the waiting costs
// them well under 0.2 s of CPU each (a busy wait costs the whole second).
TEST(Threads, GuardWhenSleeps) {
    Watchdog dog(120);
    Interp in;
    ASSERT_TRUE(in.instance);
    auto t0 = Clock::now();
    std::string got = call(in.tc,
                           "o = .waiter~new\n"
                           "m1 = o~start('waitFlag'); m2 = o~start('waitFlag')\n"
                           "call sleepms 1000\n"
                           "o~setFlag\n"
                           "return m1~result m2~result\n"
                           "::class waiter\n"
                           "::method init; expose flag; flag = 0\n"
                           "::method waitFlag\n"
                           "  expose flag\n"
                           "  cpu = threadcpu()\n"
                           "  guard on when flag = 1\n"
                           "  return 'woke:' || (threadcpu() - cpu)\n"
                           "::method setFlag unguarded; expose flag; flag = 1\n");
    long long wall = nsSince(t0);
    long long cpu1 = -1, cpu2 = -1;
    ASSERT_EQ(std::sscanf(got.c_str(), "woke:%lld woke:%lld", &cpu1, &cpu2), 2) << got;
    EXPECT_GE(wall, 1000000000LL);
    EXPECT_LT(cpu1, 100000000LL) << got;
    EXPECT_LT(cpu2, 100000000LL) << got;
}

// ---------------------------------------------------------------- thread-locals

struct TlsOf {
    const char *file;
    long size = -1;   // PT_TLS memory size; 0 when the library has none
};

int findTls(dl_phdr_info *info, size_t, void *p) {
    auto *want = static_cast<TlsOf *>(p);
    if (!info->dlpi_name || std::strcmp(info->dlpi_name, want->file) != 0) return 0;
    want->size = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_TLS) want->size = static_cast<long>(info->dlpi_phdr[i].p_memsz);
    return 1;
}

// The runtime reaches its thread-locals by the initial-exec model. Loaded by
// dlopen (a JVM loads the bridge and with it the runtime) it takes them from
// the static TLS that glibc keeps spare for such libraries, about 1.6 KB in
// a Java 17 process, shared by every library loaded that way: past it the
// load fails. The runtime's share stays small.
TEST(Threads, ThreadLocalsFitTheSpareStaticTls) {
    Dl_info where{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&RexxCreateInterpreter), &where), 0);
    TlsOf tls{where.dli_fname};
    dl_iterate_phdr(findTls, &tls);
    ASSERT_GE(tls.size, 0) << "no loaded object named " << where.dli_fname;
    EXPECT_LE(tls.size, 512) << where.dli_fname << " has " << tls.size << " bytes of thread-locals";
}

}  // namespace
