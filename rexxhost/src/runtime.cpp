// runtime.cpp - the lock, activities, conditions, message dispatch, class
// and symbol lookup.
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
// The lock word is taken and given back with one atomic operation each when
// nobody waits.  A thread that finds it taken spins a little, then sleeps on
// a futex word of its own in a FIFO queue; a release wakes the first sleeper,
// which competes for the lock again (keeping its place in the queue).
//
// A thread running Rexx code keeps the lock between clauses until it is asked
// to drop it.  A thread coming back to run Rexx code asks only after it has
// waited a switch interval; an API call, whose critical section is short,
// asks at once.  The holder then hands the lock straight to the first
// sleeper and queues behind the others, so a thread that has waited an
// interval gets its turn: nobody starves.  The state is heap-allocated and
// never freed: threads may still take the lock while the process runs its
// exit handlers.

namespace gil {

std::atomic<int> dropRequest{0};   // the holder should hand over at its next clause

namespace {

constexpr long kSwitchIntervalNs = 5 * 1000 * 1000;
constexpr long kUrgentIntervalNs = 500 * 1000;   // an API call asks again this often
constexpr long kSpinNs = 20 * 1000;

enum : int { kAsleep = 0, kWoken = 1, kGranted = 2 };

struct Waiter {
    std::atomic<int> state{kAsleep};
    Waiter *next = nullptr;
};

struct State {
    std::atomic<int> word{0};          // 1 while some thread holds the lock
    std::atomic<int> queued{0};        // sleepers in the queue
    std::mutex qm;                     // guards the queue
    Waiter *head = nullptr, *tail = nullptr;
};
State &state() {
    static State *s = new State();
    return *s;
}
thread_local int depth = 0;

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

inline void askForSwitch() {
    if (dropRequest.load(std::memory_order_relaxed) == 0) dropRequest.store(1, std::memory_order_relaxed);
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
    timespec ts{0, ns};
    int st = w.state.load(std::memory_order_acquire);
    if (st != kAsleep) return st;
    syscall(SYS_futex, reinterpret_cast<int *>(&w.state), FUTEX_WAIT_PRIVATE, kAsleep, &ts, nullptr, 0);
    return w.state.load(std::memory_order_acquire);
}

// Sleeps in the queue (w is queued) until this thread holds the lock.  Every
// look at the lock word comes after w is (back) in the queue, so a release
// that finds no sleeper cannot slip between the look and the sleep.
void sleepInQueue(State &s, Waiter &w, bool urgent) {
    if (urgent) askForSwitch();
    long interval = urgent ? kUrgentIntervalNs : kSwitchIntervalNs;
    long since = nowNs();
    for (;;) {
        if (sleepFor(w, interval) == kGranted) return;
        std::lock_guard<std::mutex> lk(s.qm);
        int st = w.state.load(std::memory_order_acquire);
        if (st == kGranted) return;
        if (st == kWoken) {
            w.state.store(kAsleep, std::memory_order_relaxed);
            pushFront(s, w);   // keep the place in case a spinning thread wins
            if (tryTake(s)) { unlink(s, w); return; }
            continue;
        }
        // Timed out.  While w is still queued nobody is about to signal it,
        // so it may take a lock it finds free and leave.
        if (tryTake(s)) {
            // out of the queue already: a release popped w and its signal is
            // on its way; let it land before w goes
            if (!unlink(s, w))
                while (w.state.load(std::memory_order_acquire) == kAsleep) cpuRelax();
            return;
        }
        if (nowNs() - since >= interval) {   // waited a whole interval: ask the holder to switch
            askForSwitch();
            since = nowNs();
        }
    }
}

void acquireSlow(State &s, bool urgent) {
    if (urgent) askForSwitch();
    long until = nowNs() + kSpinNs;
    for (int i = 1;; ++i) {
        if (tryTake(s)) return;
        cpuRelax();
        if ((i & 31) == 0) {
            if (nowNs() > until) break;
            if (urgent) askForSwitch();
        }
    }
    Waiter w;
    {
        std::lock_guard<std::mutex> lk(s.qm);
        pushBack(s, w);
        // the holder may have released between our last look and pushBack
        if (tryTake(s)) { unlink(s, w); return; }
    }
    sleepInQueue(s, w, urgent);
}

void take(bool urgent) {
    State &s = state();
    if (!tryTake(s)) {
        acquireSlow(s, urgent);
        dropRequest.store(0, std::memory_order_relaxed);   // a fresh interval for the new holder
    }
    depth = 1;
}

void giveBack() {
    State &s = state();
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

}  // namespace

void acquire() {
    if (depth > 0) { ++depth; return; }
    take(true);
}

void release() {
    if (--depth > 0) return;
    giveBack();
}

bool held() { return depth > 0; }

bool tryAcquireFor(int ms) {
    if (depth > 0) { ++depth; return true; }
    State &s = state();
    for (int i = 0; i <= ms; ++i) {
        if (tryTake(s)) { depth = 1; return true; }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

int releaseAll() {
    int d = depth;
    if (d == 0) return 0;
    depth = 0;
    giveBack();
    return d;
}

void restore(int d) {
    if (d == 0) return;
    take(false);
    depth = d;
}

// The forced switch: the first sleeper gets the lock and this thread queues
// behind the others; with nobody asleep (a spinning thread asked) it gives
// the lock back and takes it again.
void yieldIfWanted() {
    State &s = state();
    if (dropRequest.load(std::memory_order_relaxed) == 0 || depth == 0) return;
    dropRequest.store(0, std::memory_order_relaxed);
    int d = depth;
    Waiter me;
    Waiter *next = nullptr;
    {
        std::lock_guard<std::mutex> lk(s.qm);
        next = popHead(s);
        if (next) pushBack(s, me);
    }
    depth = 0;
    if (next) {
        signal(next, kGranted);
        sleepInQueue(s, me, false);
    } else {
        giveBack();
        for (int i = 0; i < 256 && s.word.load(std::memory_order_relaxed) == 0; ++i) cpuRelax();
        if (!tryTake(s)) acquireSlow(s, false);
    }
    depth = d;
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

ObjRef send(Activity &act, RObject *receiver, const std::string &name, const std::vector<ObjRef> &args,
            RClass *startAfter) {
    if (!receiver) receiver = B.nil;
    RMethod *m = findMethod(receiver, name, startAfter);
    if (m && m->isPrivate && !(act.top && act.top->self == receiver)) m = nullptr;
    if (!m) {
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
        std::string shown = isStringLike(receiver) ? static_cast<RString *>(receiver)->value : defaultName(receiver);
        raiseError(act, 97, 1, {shown, name});
    }
    return invokeMethod(act, m, receiver, args);
}

ObjRef invokeMethod(Activity &act, RMethod *m, RObject *receiver, const std::vector<ObjRef> &args) {
    if (m->native) {
        ObjRef keep(receiver);
        RObject *small[8];
        std::vector<RObject *> big;
        RObject **raw = small;
        if (args.size() > 8) { big.resize(args.size()); raw = big.data(); }
        for (size_t i = 0; i < args.size(); ++i) raw[i] = args[i].get();
        return m->native(act, receiver, Args{raw, args.size()});
    }
    return runMethod(act, m, receiver, args);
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

ObjRef lookupEnvSymbol(Activity &act, PackageObj *pkg, const std::string &n) {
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
        if (RClass *c = pkg->findClass(n)) return c;
    if (RObject *o = act.instance->local->table.get(n)) return o;
    if (RObject *o = B.environment->table.get(n)) return o;
    return newString("." + n);
}

}  // namespace rexx
