// runtime.cpp - the lock, activities, conditions, message dispatch, class
// and symbol lookup.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sched.h>
#include <thread>
#include <chrono>

#include "arith.h"
#include "errors.h"
#include "interp.h"

namespace rexx {

std::string upper(const std::string &s) {
    std::string u = s;
    for (char &c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// ---------------------------------------------------------------- the lock
//
// The lock word is taken with one compare-and-swap and given back with one
// store when nobody waits; the holder's identity makes it re-entrant without
// thread-local state.  A thread that finds it taken spins a little, then
// sleeps on a futex word of its own in a FIFO queue; a release wakes the
// first sleeper, which competes for the lock again (keeping its place in the
// queue).
//
// A thread running Rexx code keeps the lock between clauses until it is asked
// to let go (dropRequest), and then lets a spinning thread in and takes the
// lock back behind it, without waking anyone:
//  - an API call from native code (a short critical section) asks at once
//    (kUrgent), while it spins;
//  - a sleeper that has waited a whole switch interval while no sleeper got
//    the lock leaves the queue, spins and asks (kForced).  It woke up while
//    the holder still ran, so the switch costs no wake-up.
// With nobody spinning (a sleeper whose turn it is spun in vain, the holder
// ran a long built-in), the lock goes straight to the first sleeper, at the
// holder's next clause or release, so that threads taking it again at once
// cannot overtake it.  A holder that switches queues behind the others:
// nobody starves.  The state is heap-allocated and never freed: threads may
// still take the lock while the process runs its exit handlers.

namespace gil {

std::atomic<int> dropRequest{0};   // kUrgent | kForced: the holder should hand over at its next clause

namespace {

constexpr long kSwitchIntervalNs = 5 * 1000 * 1000;
constexpr long kUrgentIntervalNs = 500 * 1000;   // an API call asks again this often
constexpr long kSpinNs = 20 * 1000;
constexpr long kPauseNs = 4 * 1000;              // spinning without giving the CPU up
constexpr long kLetInNs = 2 * 1000;              // a holder's brief release waits this long for a taker
constexpr long kClaimNs = 1000 * 1000;           // a sleeper whose turn it is spins this long

enum : int { kUrgent = 1, kForced = 2 };
enum : int { kAsleep = 0, kWoken = 1, kGranted = 2 };

struct Waiter {
    std::atomic<int> state{kAsleep};
    Waiter *next = nullptr;
};

struct State {
    std::atomic<int> word{0};            // 1 while some thread holds the lock
    std::atomic<uintptr_t> owner{0};     // the holder's thread, 0 while in hand-over
    int depth = 0;                       // the holder's nesting; only the holder touches it
    std::atomic<int> queued{0};          // sleepers in the queue
    std::atomic<int> spinning{0};        // threads spinning for the lock
    std::atomic<unsigned> handovers{0};  // times a sleeper got the lock
    std::mutex qm;                       // guards the queue
    Waiter *head = nullptr, *tail = nullptr;
};
State &theState = *new State();
inline State &state() { return theState; }

inline uintptr_t self() { return static_cast<uintptr_t>(pthread_self()); }

inline void cpuRelax() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_ia32_pause();
#endif
}

long nowNs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long>(ts.tv_sec) * 1000000000L + ts.tv_nsec;
}

inline bool tryTake(State &s) {
    int expected = 0;
    return s.word.load(std::memory_order_relaxed) == 0 &&
           s.word.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

inline void ask(int how) {
    if ((dropRequest.load(std::memory_order_relaxed) & how) == 0) dropRequest.fetch_or(how, std::memory_order_relaxed);
}

inline void clearRequest(int how) {
    if (dropRequest.load(std::memory_order_relaxed) & how) dropRequest.fetch_and(~how, std::memory_order_relaxed);
}

// The queue; the caller holds qm.
void pushBack(State &s, Waiter &w) {
    w.next = nullptr;
    if (s.tail) s.tail->next = &w; else s.head = &w;
    s.tail = &w;
    s.queued.fetch_add(1, std::memory_order_seq_cst);
}

void pushFront(State &s, Waiter &w) {
    w.next = s.head;
    s.head = &w;
    if (!s.tail) s.tail = &w;
    s.queued.fetch_add(1, std::memory_order_seq_cst);
}

// Takes w out of the queue; false when it is not there (a release or a
// forced switch took it out and is about to signal it).
bool unlink(State &s, Waiter &w) {
    Waiter *prev = nullptr;
    for (Waiter *p = s.head; p; prev = p, p = p->next) {
        if (p != &w) continue;
        (prev ? prev->next : s.head) = w.next;
        if (s.tail == &w) s.tail = prev;
        s.queued.fetch_sub(1, std::memory_order_seq_cst);
        return true;
    }
    return false;
}

Waiter *popHead(State &s) {
    Waiter *w = s.head;
    if (!w) return nullptr;
    s.head = w->next;
    if (!s.head) s.tail = nullptr;
    s.queued.fetch_sub(1, std::memory_order_seq_cst);
    return w;
}

void signal(Waiter *w, int how) {
    w->state.store(how, std::memory_order_release);
    syscall(SYS_futex, reinterpret_cast<int *>(&w->state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

// Waits while w.state is kAsleep, at most `ns`; answers the state.
int sleepFor(Waiter &w, long ns) {
    timespec ts{ns / 1000000000L, ns % 1000000000L};
    int st = w.state.load(std::memory_order_acquire);
    if (st != kAsleep) return st;
    syscall(SYS_futex, reinterpret_cast<int *>(&w.state), FUTEX_WAIT_PRIVATE, kAsleep, &ts, nullptr, 0);
    return w.state.load(std::memory_order_acquire);
}

// Passes the held lock (the word stays 1) to the first sleeper; queues
// `me` behind the others when given.  False when nobody sleeps.  Only for a
// sleeper that could not spin for its turn: waking it takes a while.
bool handOver(State &s, Waiter *me) {
    Waiter *next = nullptr;
    {
        std::lock_guard<std::mutex> lk(s.qm);
        next = popHead(s);
        if (next && me) pushBack(s, *me);
    }
    clearRequest(kForced);
    if (!next) return false;
    s.handovers.fetch_add(1, std::memory_order_relaxed);
    signal(next, kGranted);
    return true;
}

// Spins for the lock at most `ns`, asking the holder for it (`how`, or 0)
// as it goes.  A release that sees a spinning thread wakes nobody: the
// caller looks at the lock again once queued.
bool spinFor(State &s, long ns, int how) {
    s.spinning.fetch_add(1, std::memory_order_seq_cst);
    if (how) ask(how);
    long start = nowNs(), until = start + ns;
    bool got = false;
    for (int i = 1;; ++i) {
        if (tryTake(s)) { got = true; break; }
        cpuRelax();
        if ((i & 31) == 0) {
            long now = nowNs();
            if (now > until) break;
            if (how) ask(how);
            // past a few microseconds the holder may be the one waiting for a CPU
            if (now - start > kPauseNs) sched_yield();
        }
    }
    s.spinning.fetch_sub(1, std::memory_order_seq_cst);
    if (got && how) clearRequest(how);
    return got;
}

// Sleeps in the queue (w is queued) until this thread holds the lock.  Every
// look at the lock word comes after w is (back) in the queue, so a release
// that finds no sleeper cannot slip between the look and the sleep.
//
// A sleeper that has waited a whole interval while no sleeper got the lock
// (the interval counts from the last time one did, so that N sleepers do not
// ask N times as often as one) leaves the queue and spins asking for its
// turn: the holder lets it in at its next clause, and the waking up has
// happened while the holder still ran.  When the holder does not answer
// within kClaimNs (a long built-in), the sleeper goes back to the front of
// the queue and the lock is handed to it at the holder's next clause or
// release.
void sleepInQueue(State &s, Waiter &w, bool urgent) {
    if (urgent) ask(kUrgent);
    long interval = urgent ? kUrgentIntervalNs : kSwitchIntervalNs;
    int how = urgent ? kUrgent : kForced;
    long since = nowNs();
    unsigned seen = s.handovers.load(std::memory_order_relaxed);
    long left = interval;
    for (;;) {
        if (sleepFor(w, left) == kGranted) return;
        bool claim = false;
        {
            std::lock_guard<std::mutex> lk(s.qm);
            int st = w.state.load(std::memory_order_acquire);
            if (st == kGranted) return;
            if (st == kWoken) {
                w.state.store(kAsleep, std::memory_order_relaxed);
                pushFront(s, w);   // keep the place in case a spinning thread wins
                if (tryTake(s)) { unlink(s, w); return; }
            } else if (tryTake(s)) {
                // Timed out, the lock free.  While w is still queued nobody is
                // about to signal it; out of the queue already, a release popped
                // w and its signal is on its way: let it land before w goes.
                if (!unlink(s, w))
                    while (w.state.load(std::memory_order_acquire) == kAsleep) cpuRelax();
                return;
            }
            long now = nowNs();
            unsigned h = s.handovers.load(std::memory_order_relaxed);
            if (!urgent && h != seen) {
                seen = h;
                since = now;
            } else if (now - since >= interval) {
                claim = unlink(s, w);   // not queued: a signal is on its way
            }
        }
        if (claim) {
            if (spinFor(s, kClaimNs, how)) {
                s.handovers.fetch_add(1, std::memory_order_relaxed);
                return;
            }
            std::lock_guard<std::mutex> lk(s.qm);
            pushFront(s, w);
            if (tryTake(s)) { unlink(s, w); return; }
            ask(how);   // handed over at the holder's next clause or release
            since = nowNs();
            seen = s.handovers.load(std::memory_order_relaxed);
        }
        left = std::max(since + interval - nowNs(), 100 * 1000L);
    }
}

void acquireSlow(State &s, bool urgent) {
    if (spinFor(s, kSpinNs, urgent ? kUrgent : 0)) return;
    Waiter w;
    {
        std::lock_guard<std::mutex> lk(s.qm);
        pushBack(s, w);
        if (tryTake(s)) { unlink(s, w); return; }
    }
    sleepInQueue(s, w, urgent);
}

void take(State &s, bool urgent) {
    if (!tryTake(s)) acquireSlow(s, urgent);
    s.owner.store(self(), std::memory_order_relaxed);
}

void giveBack(State &s) {
    s.owner.store(0, std::memory_order_relaxed);
    // a sleeper whose turn it is but who could not spin for it
    if ((dropRequest.load(std::memory_order_relaxed) & kForced) && s.spinning.load(std::memory_order_seq_cst) == 0 &&
        s.queued.load(std::memory_order_seq_cst) > 0 && handOver(s, nullptr))
        return;
    s.word.store(0, std::memory_order_seq_cst);
    if (s.queued.load(std::memory_order_seq_cst) == 0) return;
    Waiter *w = nullptr;
    {
        std::lock_guard<std::mutex> lk(s.qm);
        // a thread that took it meanwhile wakes the sleeper when it releases
        if (s.word.load(std::memory_order_relaxed) == 0) w = popHead(s);
    }
    if (w) signal(w, kWoken);
}

inline bool mine(State &s) { return s.owner.load(std::memory_order_relaxed) == self(); }

}  // namespace

void acquire() {
    State &s = state();
    if (mine(s)) { ++s.depth; return; }
    take(s, true);
    s.depth = 1;
}

void release() {
    State &s = state();
    if (--s.depth > 0) return;
    giveBack(s);
}

bool held() { return mine(state()); }

bool tryAcquireFor(int ms) {
    State &s = state();
    if (mine(s)) { ++s.depth; return true; }
    for (int i = 0; i <= ms; ++i) {
        if (tryTake(s)) {
            s.owner.store(self(), std::memory_order_relaxed);
            s.depth = 1;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

int releaseAll() {
    State &s = state();
    if (!mine(s)) return 0;
    int d = s.depth;
    s.depth = 0;
    giveBack(s);
    return d;
}

void restore(int d) {
    if (d == 0) return;
    State &s = state();
    take(s, false);
    s.depth = d;
}

// Between clauses, when asked.  A spinning thread (an API caller, or a
// sleeper whose turn it is) is let in; this thread takes the lock back behind
// it.  With nobody spinning, the lock goes to the first sleeper and this
// thread queues behind the others.
void yieldIfWanted() {
    State &s = state();
    int req = dropRequest.load(std::memory_order_relaxed);
    if (req == 0 || !mine(s)) return;
    int d = s.depth;
    s.owner.store(0, std::memory_order_relaxed);
    s.depth = 0;
    if (s.spinning.load(std::memory_order_seq_cst) > 0) {
        // A spinner that does not take the offer has lost its CPU; it asks
        // again when it runs, so a request is answered once.
        clearRequest(kUrgent | kForced);
        s.word.store(0, std::memory_order_seq_cst);   // no wake-up: this thread takes it back
        long until = nowNs() + kLetInNs;
        for (int i = 1; s.word.load(std::memory_order_relaxed) == 0; ++i) {
            cpuRelax();
            if ((i & 15) == 0 && nowNs() > until) {
                sched_yield();   // the spinner may be waiting for this CPU
                break;
            }
        }
        take(s, false);
    } else {
        Waiter me;
        clearRequest(kUrgent);
        if (s.queued.load(std::memory_order_seq_cst) > 0 && handOver(s, &me)) sleepInQueue(s, me, false);
        else clearRequest(kForced);
        s.owner.store(self(), std::memory_order_relaxed);
    }
    s.depth = d;
}

}  // namespace gil

// ---------------------------------------------------------------- activities

void Activity::checkStack() {
    char probe;
    if (depth > 20000 || (stackLow && &probe < stackLow)) raiseError(*this, 11, 1, {});
}

std::string Activity::stringValue(RObject *o) {
    if (!o) return "";
    if (isStringLike(o)) return static_cast<RString *>(o)->value;
    ObjRef s = send0(*this, o, "STRING");
    if (s && isStringLike(s.get())) return static_cast<RString *>(s.get())->value;
    return defaultName(o);
}

ObjRef Activity::stringObject(RObject *o) {
    if (o && isPrimString(o)) return o;
    if (o && isStringLike(o)) return newString(static_cast<RString *>(o)->value);
    return newString(stringValue(o));
}

// ---------------------------------------------------------------- conditions

static std::string sourceLine(Activation *a) {
    if (!a || !a->package || !a->package->ast) return "";
    const auto &lines = a->package->ast->lines;
    if (a->line < 1 || static_cast<size_t>(a->line) > lines.size()) return "";
    std::string l = lines[a->line - 1];
    size_t b = l.find_first_not_of(" \t");
    return b == std::string::npos ? "" : l.substr(b);
}

static ObjRef traceback(Activity &act) {
    Ref<RList> list = new RList(B.List);
    for (Activation *a = act.top; a; a = a->parent) {
        if (a->activity != &act) break;
        char num[32];
        std::snprintf(num, sizeof num, "%6d", a->line);
        list->entries.push_back({list->nextIndex++, newString(std::string(num) + " *-* " + sourceLine(a))});
    }
    return list;
}

static void putCommon(Activity &act, RDirectory *d) {
    Activation *top = act.top;
    d->table.put("PROGRAM", newString(top && top->package ? top->package->name : ""));
    d->table.put("POSITION", newInteger(top ? top->line : 0));
    d->table.put("TRACEBACK", traceback(act).get());
    d->table.put("PROPAGATED", B.falseObj);
    d->table.put("INSTRUCTION", newString("SIGNAL"));
}

ObjRef makeSyntaxCondition(Activity &act, int major, int minor, const std::string &message, ObjRef additional) {
    Ref<RDirectory> d = newDirectory();
    d->table.put("CONDITION", newString("SYNTAX"));
    d->table.put("CODE", newString(std::to_string(major) + "." + std::to_string(minor)));
    d->table.put("RC", newInteger(major));
    d->table.put("ERRORTEXT", newString(errorText(major)));
    d->table.put("MESSAGE", newString(message));
    d->table.put("DESCRIPTION", B.empty);
    if (!additional) additional = newArray(0);
    d->table.put("ADDITIONAL", additional.get());
    putCommon(act, d.get());
    return d;
}

void raiseError(Activity &act, int major, int minor, const std::vector<std::string> &inserts) {
    Ref<RArray> add = newArray(0);
    for (auto &s : inserts) add->items.push_back(newString(s));
    throw ConditionUnwind{makeSyntaxCondition(act, major, minor, errorMessage(major, minor, inserts), add)};
}

void raiseErrorCode(Activity &act, size_t code, const std::vector<ObjRef> &subs) {
    int major = static_cast<int>(code / 1000), minor = static_cast<int>(code % 1000);
    std::vector<std::string> inserts;
    Ref<RArray> add = newArray(0);
    for (auto &s : subs) {
        inserts.push_back(s ? act.stringValue(s.get()) : "");
        add->items.push_back(s);
    }
    throw ConditionUnwind{makeSyntaxCondition(act, major, minor, errorMessage(major, minor, inserts), add)};
}

ObjRef makeCondition(Activity &act, const std::string &name, ObjRef description, ObjRef additional, ObjRef extra) {
    Ref<RDirectory> d = newDirectory();
    d->table.put("CONDITION", newString(name));
    d->table.put("DESCRIPTION", description ? description.get() : B.empty);
    if (additional) d->table.put("ADDITIONAL", additional.get());
    if (extra) d->table.put("RC", extra.get());
    putCommon(act, d.get());
    return d;
}

void raiseCondition(Activity &act, const std::string &name, ObjRef description, ObjRef additional, ObjRef extra) {
    throw ConditionUnwind{makeCondition(act, name, description, additional, extra)};
}

// ---------------------------------------------------------------- dispatch

// No method answers `name`: UNKNOWN gets the message and its arguments, or
// error 97. Kept out of send, which a recursive method passes through on
// every level, so that its strings and arrays do not widen send's frame.
__attribute__((noinline)) static ObjRef sendUnknown(Activity &act, RObject *receiver, const std::string &name,
                                                    const std::vector<ObjRef> &args) {
    RMethod *unknown = findMethod(receiver, "UNKNOWN");
    if (unknown && name != "UNKNOWN") {
        Ref<RArray> argArray = newArray(0);
        for (auto &x : args) argArray->items.push_back(x);
        std::vector<ObjRef> uargs{ObjRef(newString(name)), ObjRef(argArray.get())};
        if (unknown->native) {
            std::vector<RObject *> raw{uargs[0].get(), uargs[1].get()};
            return unknown->native(act, receiver, Args{raw.data(), raw.size()});
        }
        return runMethod(act, unknown, receiver, uargs);
    }
    std::string shown = isStringLike(receiver) ? static_cast<RString *>(receiver)->value.str() : defaultName(receiver);
    raiseError(act, 97, 1, {shown, name});
    return ObjRef();
}

// A native method gets its arguments as a plain array, on the stack for the
// usual few.
__attribute__((noinline)) static ObjRef invokeNative(Activity &act, RMethod *m, RObject *receiver,
                                                     const std::vector<ObjRef> &args) {
    ObjRef keep(receiver);
    RObject *small[8];
    std::vector<RObject *> big;
    RObject **raw = small;
    if (args.size() > 8) { big.resize(args.size()); raw = big.data(); }
    for (size_t i = 0; i < args.size(); ++i) raw[i] = args[i].get();
    return m->native(act, receiver, Args{raw, args.size()});
}

// Inlined into send so that a message to a Rexx method costs no frame of its
// own between send and runMethod.
static inline ObjRef dispatchMethod(Activity &act, RMethod *m, RObject *receiver, const std::vector<ObjRef> &args) {
    if (m->native) return invokeNative(act, m, receiver, args);
    return runMethod(act, m, receiver, args);
}

ObjRef invokeMethod(Activity &act, RMethod *m, RObject *receiver, const std::vector<ObjRef> &args) {
    return dispatchMethod(act, m, receiver, args);
}

ObjRef send(Activity &act, RObject *receiver, const std::string &name, const std::vector<ObjRef> &args,
            RClass *startAfter) {
    if (!receiver) receiver = B.nil;
    RMethod *m = findMethod(receiver, name, startAfter);
    if (m && m->isPrivate && !(act.top && act.top->self == receiver)) m = nullptr;
    if (!m) return sendUnknown(act, receiver, name, args);
    return dispatchMethod(act, m, receiver, args);
}

ObjRef send0(Activity &act, RObject *receiver, const std::string &name) {
    return send(act, receiver, name, {});
}

ObjRef send1(Activity &act, RObject *receiver, const std::string &name, RObject *a1) {
    return send(act, receiver, name, {ObjRef(a1)});
}

// ---------------------------------------------------------------- lookup

RClass *PackageObj::findClass(const std::string &n, int depth) {
    auto it = classes.find(n);
    if (it != classes.end()) return it->second;
    if (depth > 50) return nullptr;
    for (auto &p : required) {
        auto pit = p->publicClasses.find(n);
        if (pit != p->publicClasses.end()) return pit->second;
    }
    for (auto &p : required) {
        // public classes of what the required packages require in turn
        for (auto &q : p->required) {
            if (RClass *c = q->findClassPublic(n, depth + 1)) return c;
        }
    }
    return nullptr;
}

RClass *PackageObj::findClassPublic(const std::string &n, int depth) {
    auto it = publicClasses.find(n);
    if (it != publicClasses.end()) return it->second;
    if (depth > 50) return nullptr;
    for (auto &p : required)
        if (RClass *c = p->findClassPublic(n, depth + 1)) return c;
    return nullptr;
}

RoutineObj *PackageObj::findRoutine(const std::string &n, int depth) {
    auto it = routines.find(n);
    if (it != routines.end()) return it->second.get();
    if (depth > 50) return nullptr;
    for (auto &p : required)
        if (RoutineObj *r = p->findRoutinePublic(n, depth + 1)) return r;
    return nullptr;
}

RoutineObj *PackageObj::findRoutinePublic(const std::string &n, int depth) {
    auto it = publicRoutines.find(n);
    if (it != publicRoutines.end()) return it->second.get();
    if (depth > 50) return nullptr;
    for (auto &p : required)
        if (RoutineObj *r = p->findRoutinePublic(n, depth + 1)) return r;
    return nullptr;
}

RClass *lookupClass(Activity &act, PackageObj *pkg, const std::string &n) {
    if (pkg)
        if (RClass *c = pkg->findClass(n)) return c;
    if (act.instance) {
        RObject *o = act.instance->local->table.get(n);
        if (o && o->prim == Prim::Class) return static_cast<RClass *>(o);
    }
    RObject *o = B.environment->table.get(n);
    if (o && o->prim == Prim::Class) return static_cast<RClass *>(o);
    return nullptr;
}

ObjRef lookupEnvSymbol(Activity &act, PackageObj *pkg, const std::string &n, RClass **ofPackage) {
    switch (n.empty() ? 0 : n[0]) {
    case 'N': if (n == "NIL") return B.nil; break;
    case 'T': if (n == "TRUE") return B.trueObj; break;
    case 'F': if (n == "FALSE") return B.falseObj; break;
    case 'L': if (n == "LOCAL") return act.instance->local.get(); break;
    case 'E': if (n == "ENVIRONMENT") return B.environment; break;
    case 'C':
        if (n == "CONTEXT") return contextObject(act.top);
        break;
    default: break;
    }
    if (pkg)
        if (RClass *c = pkg->findClass(n)) {
            if (ofPackage) *ofPackage = c;
            return c;
        }
    if (RObject *o = act.instance->local->table.get(n)) return o;
    if (RObject *o = B.environment->table.get(n)) return o;
    return newString("." + n);
}

}  // namespace rexx
