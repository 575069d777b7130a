// threads.cpp - the runtime under threads: figures, not a test.
//
// Prints, for one process and one interpreter instance:
//  - N Rexx threads each calling a native routine that works 20 us outside
//    the interpreter lock and makes 5 API calls: calls/s and the ratio to
//    one thread (aim: at N = min(8, cores) at least N/2), beside the ratio
//    of N plain threads doing the same work (what a loaded machine allows);
//  - N Rexx threads each running a pure Rexx loop: clauses/s and the ratio to
//    one thread (aim: at least 0.9, no collapse), spread over the CPUs and
//    all on one CPU;
//  - attach + one API call + detach from a foreign thread, and the nested
//    form, in ns per round;
//  - a native routine call against an internal routine call from Rexx, and
//    the cost of single API calls made from a native routine.
//
// usage: korvane-thread-bench [--quick] [native] [loop] [attach] [calls]
// (the named sections only; all of them when none is named)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

#include "rexxapi.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void spinFor(double us) {
    auto until = Clock::now() + std::chrono::nanoseconds(static_cast<long>(us * 1000));
    while (Clock::now() < until) {
    }
}

#define SIGNATURE(...)                                       \
    static uint16_t signature_[] = {__VA_ARGS__, RXARG_END}; \
    if (!argv) return signature_

// 20 us of work outside the lock and five API calls on the argument.
uint16_t *work20(RexxCallContext *c, ValueDescriptor *argv) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT);
    RexxThreadContext *tc = c->threadContext;
    RexxObjectPtr o = argv[1].value.value_RexxObjectPtr;
    spinFor(20);
    size_t n = 0;
    n += tc->IsString(o);
    n += tc->IsOfType(o, "String");
    CSTRING s = tc->ObjectToStringValue(o);
    n += tc->StringLength(reinterpret_cast<RexxStringObject>(o));
    n += tc->ArraySize(c->GetArguments());
    argv[0].value.value_RexxObjectPtr = tc->WholeNumberToObject(static_cast<wholenumber_t>(n + (s[0] != 0)));
    return nullptr;
}

uint16_t *nop(RexxCallContext *, ValueDescriptor *argv) {
    SIGNATURE(RXARG_OBJECT);
    argv[0].value.value_RexxObjectPtr = nullptr;
    return nullptr;
}

// Times single API calls; answers "name ns name ns ..." for the printout.
uint16_t *apiCosts(RexxCallContext *c, ValueDescriptor *argv) {
    SIGNATURE(RXARG_OBJECT, RXARG_OBJECT);
    RexxThreadContext *tc = c->threadContext;
    RexxObjectPtr o = argv[1].value.value_RexxObjectPtr;
    RexxStringObject so = reinterpret_cast<RexxStringObject>(o);
    RexxArrayObject args = c->GetArguments();
    const int rounds = 200000;
    std::string out;
    volatile size_t sink = 0;
    auto time = [&](const char *name, auto f) {
        auto t0 = Clock::now();
        for (int i = 0; i < rounds; ++i) sink = sink + f();
        char buf[96];
        std::snprintf(buf, sizeof buf, "  %-28s %7.1f ns\n", name, secondsSince(t0) * 1e9 / rounds);
        out += buf;
    };
    time("IsOfType(o, \"String\")", [&] { return tc->IsOfType(o, "String"); });
    time("IsString", [&] { return tc->IsString(o); });
    time("StringLength", [&] { return tc->StringLength(so); });
    time("StringData", [&] { return reinterpret_cast<uintptr_t>(tc->StringData(so)); });
    time("ObjectToStringValue(string)", [&] { return reinterpret_cast<uintptr_t>(tc->ObjectToStringValue(o)); });
    time("ArraySize(arguments)", [&] { return tc->ArraySize(args); });
    time("ArrayAt(arguments, 1)", [&] { return reinterpret_cast<uintptr_t>(tc->ArrayAt(args, 1)); });
    argv[0].value.value_RexxObjectPtr = tc->NewString(out.data(), out.size());
    return nullptr;
}

RexxRoutineEntry routines[] = {
    {ROUTINE_TYPED_STYLE, 0, "WORK20", reinterpret_cast<void *>(work20), 0, 0},
    {ROUTINE_TYPED_STYLE, 0, "NOP", reinterpret_cast<void *>(nop), 0, 0},
    {ROUTINE_TYPED_STYLE, 0, "APICOSTS", reinterpret_cast<void *>(apiCosts), 0, 0},
    {0, 0, nullptr, nullptr, 0, 0},
};

RexxPackageEntry package = {sizeof(RexxPackageEntry), REXX_PACKAGE_API_NO, 0x00040100, "benchpkg", "1.0",
                            nullptr, nullptr, routines, nullptr};

const char *kRequires = "\n::requires \"benchpkg\" LIBRARY\n";

RexxInstance *instance = nullptr;

RexxRoutineObject routineOf(RexxThreadContext *tc, const std::string &body) {
    std::string src = body + kRequires;
    RexxRoutineObject r = tc->NewRoutine("bench", src.data(), src.size());
    if (!r || tc->CheckCondition()) {
        std::fprintf(stderr, "bench: the routine does not compile:\n%s\n", src.c_str());
        std::exit(1);
    }
    return reinterpret_cast<RexxRoutineObject>(tc->RequestGlobalReference(r));
}

// All threads on one CPU (cpu >= 0) or wherever the system puts them.
void pinTo(int cpu) {
    if (cpu < 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Runs `body` (with `arg n`) on N attached threads at once; answers the wall
// time from the common start to the last thread's end.
double runThreads(int nthreads, const std::string &body, long n, int cpu = -1) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> failed{false};
    Clock::time_point t0;
    std::vector<std::thread> threads;
    for (int t = 0; t < nthreads; ++t) {
        threads.emplace_back([&] {
            pinTo(cpu);
            RexxThreadContext *tc = nullptr;
            if (!instance->AttachThread(&tc)) { failed = true; ready++; return; }
            RexxRoutineObject r = routineOf(tc, body);
            RexxArrayObject args = tc->ArrayOfOne(tc->WholeNumberToObject(n));
            ready++;
            while (!go.load()) std::this_thread::yield();
            tc->CallRoutine(r, args);
            if (tc->CheckCondition()) failed = true;
            tc->ReleaseGlobalReference(r);
            tc->DetachThread();
        });
    }
    while (ready.load() < nthreads) std::this_thread::yield();
    t0 = Clock::now();
    go = true;
    for (auto &t : threads) t.join();
    double s = secondsSince(t0);
    if (failed) {
        std::fprintf(stderr, "bench: a thread failed\n");
        std::exit(1);
    }
    return s;
}

// The same 20 us of work on N plain threads that never enter the
// interpreter: what the machine gives N threads right now.
double plainThreads(int nthreads, long n) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < nthreads; ++t) {
        threads.emplace_back([&] {
            ready++;
            while (!go.load()) std::this_thread::yield();
            for (long i = 0; i < n; ++i) spinFor(20);
        });
    }
    while (ready.load() < nthreads) std::this_thread::yield();
    Clock::time_point t0 = Clock::now();
    go = true;
    for (auto &t : threads) t.join();
    return secondsSince(t0);
}

// Each figure is the best of `runs`, taken in turns (1, 2, 4, 8 threads, then
// again) so that a change in the machine's load touches all of them; with
// `reference`, the plain threads' ratio is printed beside the interpreter's.
// With cpu >= 0 every thread runs on that one CPU.
void scaling(const char *title, const char *unit, const std::string &body, long perThread, double aimAt,
             bool aimHalfN, bool reference, int runs, int cpu = -1) {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    int aimN = static_cast<int>(std::min(8u, cores));
    const int counts[] = {1, 2, 4, 8};
    double best[4], plainBest[4];
    std::fill(best, best + 4, 1e30);
    std::fill(plainBest, plainBest + 4, 1e30);
    for (int k = 0; k < runs; ++k) {
        for (int c = 0; c < 4; ++c) {
            best[c] = std::min(best[c], runThreads(counts[c], body, perThread, cpu));
            if (reference) plainBest[c] = std::min(plainBest[c], plainThreads(counts[c], perThread));
        }
    }
    std::printf("%s (best of %d)\n  %-8s %12s %12s %8s%s\n", title, runs, "threads", unit, "per thread", "ratio",
                reference ? "  plain threads" : "");
    double one = perThread / best[0], plainOne = perThread / plainBest[0];
    for (int c = 0; c < 4; ++c) {
        int nt = counts[c];
        double rate = nt * perThread / best[c];
        std::printf("  %-8d %12.0f %12.0f %8.2f", nt, rate, rate / nt, rate / one);
        if (reference) std::printf("  %13.2f", nt * perThread / plainBest[c] / plainOne);
        if (nt == aimN) {
            double aim = aimHalfN ? nt / 2.0 : aimAt;
            std::printf("   aim >= %.2f: %s", aim, rate / one >= aim ? "met" : "NOT MET");
        }
        std::printf("\n");
    }
}

void attachCosts(bool quick) {
    const int rounds = quick ? 20000 : 200000;
    double fresh = 0, nested = 0;
    std::thread([&] {
        auto t0 = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            RexxThreadContext *tc;
            if (!instance->AttachThread(&tc)) std::exit(1);
            tc->IsString(tc->Nil());
            tc->DetachThread();
        }
        fresh = secondsSince(t0) * 1e9 / rounds;
        RexxThreadContext *outer;
        if (!instance->AttachThread(&outer)) std::exit(1);
        t0 = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            RexxThreadContext *tc;
            if (!instance->AttachThread(&tc)) std::exit(1);
            tc->IsString(tc->Nil());
            tc->DetachThread();
        }
        nested = secondsSince(t0) * 1e9 / rounds;
        outer->DetachThread();
    }).join();
    std::printf("attach + IsString + detach on a foreign thread\n");
    std::printf("  not attached before: %8.0f ns per round\n", fresh);
    std::printf("  nested attachment:   %8.0f ns per round\n", nested);
}

void callCosts(RexxThreadContext *tc, bool quick) {
    long n = quick ? 200000 : 2000000;
    auto perIter = [&](const std::string &body) {
        RexxRoutineObject r = routineOf(tc, body);
        RexxArrayObject args = tc->ArrayOfOne(tc->WholeNumberToObject(n));
        double best = 1e9;
        for (int k = 0; k < 3; ++k) {
            auto t0 = Clock::now();
            tc->CallRoutine(r, args);
            best = std::min(best, secondsSince(t0));
        }
        tc->ReleaseGlobalReference(r);
        return best * 1e9 / n;
    };
    double empty = perIter("arg n; do i = 1 to n; nop; end");
    double internal = perIter("arg n; do i = 1 to n; call inner; end; return\ninner: return");
    double native = perIter("arg n; do i = 1 to n; call nop; end");
    double ni = native - empty, ii = internal - empty;
    std::printf("a call from a Rexx loop (loop of one nop: %.0f ns per iteration)\n", empty);
    std::printf("  internal routine:  %8.0f ns per call\n", ii);
    std::printf("  native routine:    %8.0f ns per call   ratio %.2f   aim <= 2: %s\n", ni, ni / ii,
                ni / ii <= 2 ? "met" : "NOT MET");
    RexxRoutineObject r = routineOf(tc, "return apicosts('abc')");
    RexxObjectPtr res = tc->CallRoutine(r, nullptr);
    std::printf("single API calls from a native routine\n%s", res ? tc->ObjectToStringValue(res) : "  (failed)\n");
}

}  // namespace

int main(int argc, char **argv) {
    bool quick = false;
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0) quick = true;
        else only.push_back(argv[i]);
    }
    auto want = [&](const char *section) {
        return only.empty() || std::find(only.begin(), only.end(), section) != only.end();
    };
    RexxLibraryPackage lp{"benchpkg", &package};
    RexxOption options[] = {{REGISTER_LIBRARY, {&lp}}, {nullptr, {nullptr}}};
    RexxThreadContext *tc = nullptr;
    if (!RexxCreateInterpreter(&instance, &tc, options)) {
        std::fprintf(stderr, "bench: no interpreter\n");
        return 1;
    }
    std::printf("korvane thread benchmark, %d-bit, %u cores\n\n", static_cast<int>(sizeof(void *) * 8),
                std::thread::hardware_concurrency());
    // the main thread gives the lock up while the others run
    int runs = quick ? 1 : 3;
    long calls = quick ? 2000 : 20000;
    if (want("native")) {
        scaling("native routine: 20 us outside the lock + 5 API calls", "calls/s",
                "arg n; do i = 1 to n; x = work20(i); end", calls, 0, true, true, runs);
        std::printf("\n");
    }
    long loops = quick ? 200000 : 2000000;
    if (want("loop")) {
        const char *loop = "arg n; s = 0; do i = 1 to n; s = s + i // 7; end; return s";
        scaling("pure Rexx loop (s = s + i // 7)", "iter/s", loop, loops, 0.9, false, false, runs);
        // the CPUs of a loaded machine differ in speed; on one CPU only the
        // lock's own cost separates N threads from one
        int cpu = sched_getcpu();
        std::printf("\n");
        scaling(("the same, every thread on CPU " + std::to_string(cpu)).c_str(), "iter/s", loop, loops, 0.9, false,
                false, runs, cpu);
        std::printf("\n");
    }
    if (want("attach")) {
        attachCosts(quick);
        std::printf("\n");
    }
    if (want("calls")) callCosts(tc, quick);
    tc->DetachThread();
    instance->Terminate();
    return 0;
}
