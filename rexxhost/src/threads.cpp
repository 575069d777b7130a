// threads.cpp - Rexx concurrency: Message objects, START, REPLY and the
// object guards of guarded methods.
//
// Every thread that runs Rexx code is a real OS thread attached to the
// instance.  Waiting (for a message result, for a guard) always gives the
// interpreter lock up first.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "errors.h"
#include "interp.h"
#include "streams.h"

namespace rexx {

ObjRef runActivation(Activation &a);
VarPool *objectPool(RObject *o, RClass *scope);

namespace {

// Wakes every waiter whenever a guard is released or a message completes;
// waiters re-check their own condition.  `changes` counts the events that may
// have changed object variables: GUARD ... WHEN waiters sleep until it moves,
// so that a waiter giving up its own guard does not wake itself or another
// waiter.  Heap-allocated and never freed.
struct Waits {
    std::mutex m;
    std::condition_variable cv;
    uint64_t epoch = 0;
    uint64_t changes = 0;
};
Waits &waits() {
    static Waits *w = new Waits();
    return *w;
}

void wakeAll(bool changed = true) {
    {
        std::lock_guard<std::mutex> lk(waits().m);
        ++waits().epoch;
        if (changed) ++waits().changes;
    }
    waits().cv.notify_all();
}

uint64_t changesNow() {
    std::lock_guard<std::mutex> lk(waits().m);
    return waits().changes;
}

// A WHEN condition may also depend on more than the object's variables
// (another object, .local): it is looked at again after this long anyway.
constexpr auto kWhenRecheck = std::chrono::milliseconds(100);

// Gives up the interpreter lock until object variables may have changed.
// The caller holds the lock, so no change can come between its look at the
// condition and `seen`.
void waitForObjectChange() {
    uint64_t seen = changesNow();
    whenWaiters.fetch_add(1);
    int d = gil::releaseAll();
    {
        std::unique_lock<std::mutex> lk(waits().m);
        waits().cv.wait_for(lk, kWhenRecheck, [&] { return waits().changes != seen; });
    }
    gil::restore(d);
    whenWaiters.fetch_sub(1);
}

// Gives up the interpreter lock until something changes (or a short time
// passes, for conditions that depend on variables).
void waitForChange(uint64_t seen) {
    int d = gil::releaseAll();
    {
        std::unique_lock<std::mutex> lk(waits().m);
        waits().cv.wait_for(lk, std::chrono::milliseconds(20), [&] { return waits().epoch != seen; });
    }
    gil::restore(d);
}

uint64_t epochNow() {
    std::lock_guard<std::mutex> lk(waits().m);
    return waits().epoch;
}

struct RMessage : RObject {
    RMessage() : RObject(B.Message, Prim::Message) {}
    ObjRef target;
    std::string name;
    std::vector<ObjRef> args;
    bool started = false;
    bool completed = false;
    ObjRef result;
    ObjRef error;
};

RMessage *msg(RObject *o) { return static_cast<RMessage *>(o); }

}  // namespace

// The error report of a condition nobody trapped (on a started thread, in an
// uninit) goes to .error; to standard error when that object fails.
void printUncaught(Activity &act, RObject *cond) {
    RDirectory *d = static_cast<RDirectory *>(cond);
    auto text = [&](const char *k) {
        RObject *v = d->table.get(k);
        return v && isStringLike(v) ? static_cast<RString *>(v)->value.str() : std::string();
    };
    std::vector<std::string> lines;
    if (text("CONDITION") == "SYNTAX") {
        lines.push_back("Error " + text("RC") + " running " + text("PROGRAM") + " line " + text("POSITION") + ":  " +
                        text("ERRORTEXT"));
        lines.push_back("Error " + text("CODE") + ":  " + text("MESSAGE"));
    } else {
        lines.push_back("Unhandled " + text("CONDITION") + " condition in " + text("PROGRAM") + " line " +
                        text("POSITION"));
    }
    for (const std::string &line : lines) {
        try {
            errorLine(act, line);
        } catch (ConditionUnwind &) {
            std::fprintf(stderr, "%s\n", line.c_str());
        } catch (ExitUnwind &) {
            std::fprintf(stderr, "%s\n", line.c_str());
        }
    }
}

namespace {

// Runs `body` on a new thread attached to `in`; the instance counts it so
// that Terminate can wait for the threads Rexx code started.
template <class F>
void spawn(Instance *in, F body) {
    in->startedRunning.fetch_add(1);
    std::thread([in, body = std::move(body)]() mutable {
        {
            GilLock lock;
            // the references the body holds go while the lock is held, not
            // when the thread's copy of this lambda is destroyed after it
            F run = std::move(body);
            ThreadCtx *tc = attachThread(in);
            if (tc) {
                run(*tc->activity);
                detachThread(tc);
            }
        }
        in->startedRunning.fetch_sub(1);
        wakeAll();
    }).detach();
}

void runMessage(Activity &act, RMessage *m) {
    try {
        m->result = send(act, m->target.get(), m->name, m->args);
    } catch (ConditionUnwind &c) {
        m->error = c.condition;
    } catch (ExitUnwind &e) {
        m->result = e.value;
    }
    m->completed = true;
}

ObjRef startMessage(Activity &act, RMessage *m) {
    if (m->started) raiseError(act, 93, 900, {"Message was already sent"});
    m->started = true;
    Ref<RMessage> keep(m);
    spawn(act.instance, [keep](Activity &a) { runMessage(a, keep.get()); });
    return m;
}

#define NATIVE(fn) ObjRef fn([[maybe_unused]] Activity &act, [[maybe_unused]] RObject *self, [[maybe_unused]] const Args &args)

NATIVE(objStart) {
    if (!args.has(0)) raiseError(act, 93, 903, {"1"});
    Ref<RMessage> m = new RMessage();
    m->target = self;
    m->name = upper(act.stringValue(args.v[0]));
    for (size_t i = 1; i < args.n; ++i) m->args.push_back(args.v[i]);
    return startMessage(act, m.get());
}

NATIVE(msgNew) {
    if (!args.has(0)) raiseError(act, 93, 903, {"1"});
    if (!args.has(1)) raiseError(act, 93, 903, {"2"});
    Ref<RMessage> m = new RMessage();
    m->cls = static_cast<RClass *>(self);
    m->target = args.v[0];
    m->name = upper(act.stringValue(args.v[1]));
    for (size_t i = 2; i < args.n; ++i) m->args.push_back(args.v[i]);
    return m;
}

NATIVE(msgStart) { return startMessage(act, msg(self)); }

NATIVE(msgSend) {
    RMessage *m = msg(self);
    if (m->started) raiseError(act, 93, 900, {"Message was already sent"});
    m->started = true;
    runMessage(act, m);
    if (m->error) throw ConditionUnwind{m->error};
    return m->result ? m->result : ObjRef();
}

void waitCompleted(RMessage *m) {
    while (!m->completed) waitForChange(epochNow());
}

NATIVE(msgResult) {
    RMessage *m = msg(self);
    if (!m->started) raiseError(act, 93, 900, {"Message has not been sent"});
    waitCompleted(m);
    if (m->error) throw ConditionUnwind{m->error};
    if (!m->result) raiseError(act, 93, 900, {"Message did not return a result"});
    return m->result;
}

NATIVE(msgCompleted) { return boolObj(msg(self)->completed); }
NATIVE(msgWait) { waitCompleted(msg(self)); return ObjRef(); }
NATIVE(msgHasError) { return boolObj(msg(self)->completed && msg(self)->error); }
NATIVE(msgErrorCondition) { return msg(self)->error ? msg(self)->error : ObjRef(B.nil); }
NATIVE(msgTarget) { return msg(self)->target; }
NATIVE(msgMessageName) { return newString(msg(self)->name); }
NATIVE(msgArguments) {
    Ref<RArray> a = newArray(0);
    a->items = msg(self)->args;
    return a;
}

}  // namespace

// ---------------------------------------------------------------- guards

std::atomic<int> whenWaiters{0};

namespace {
// Threads waiting in acquireGuard for a guard another one holds. A release
// with no waiter of either kind wakes nobody: a waiter counts itself, and
// reads the epoch, under the interpreter lock, which the releaser holds.
std::atomic<int> guardWaiters{0};
}  // namespace

void objectVariablesChanged() { wakeAll(); }

namespace {
// Frees the guard for guard waiters without counting it as a change.
void dropGuard(VarPool *pool) {
    pool->guardCount = 0;
    pool->guardOwner = nullptr;
    wakeAll(false);
}
}  // namespace

void acquireGuard(Activity &act, VarPool *pool) {
    if (pool->guardOwner && pool->guardOwner != &act) {
        guardWaiters.fetch_add(1);
        while (pool->guardOwner && pool->guardOwner != &act) waitForChange(epochNow());
        guardWaiters.fetch_sub(1);
    }
    pool->guardOwner = &act;
    ++pool->guardCount;
}

void releaseGuard(Activity &act, VarPool *pool) {
    if (pool->guardOwner != &act || pool->guardCount == 0) return;
    if (--pool->guardCount == 0) {
        pool->guardOwner = nullptr;
        if (guardWaiters.load() || whenWaiters.load()) wakeAll();
    }
}

// GUARD ON|OFF WHEN cond: waits (without the guard) until cond holds.
void guardWhen(Activity &act, VarPool *pool, bool on, const std::function<bool()> &cond) {
    bool held = pool && pool->guardOwner == &act;
    int count = held ? pool->guardCount : 0;
    for (;;) {
        if (cond()) break;
        if (held) { dropGuard(pool); held = false; }
        waitForObjectChange();
        if (pool) {
            acquireGuard(act, pool);
            count = count ? count : 1;
            pool->guardCount = count;
            held = true;
        }
    }
    if (!pool) return;
    if (on && !held) { acquireGuard(act, pool); pool->guardCount = count ? count : 1; }
    if (!on && held) dropGuard(pool);
}

// REPLY: the rest of the method runs on a new thread from `pc` on.
void continueOnNewThread(Activation &a) {
    Activation *c = new Activation();
    c->code = a.code;
    c->package = a.package;
    incref(c->package);
    c->vars = a.vars;
    c->ownsVars = a.ownsVars;
    a.ownsVars = false;
    a.vars = new VarPool();   // the replying activation keeps a pool of its own for its unwinding
    a.ownsVars = true;
    c->self = a.self;
    incref(c->self);
    c->method = a.method;
    c->scope = a.scope;
    c->args = a.args;
    c->name = a.name;
    c->callType = a.callType;
    c->traps = a.traps;
    c->condition = a.condition;
    c->copySettingsFrom(a);
    c->pc = a.pc;
    c->resumePath = std::move(a.resumePath);
    c->replied = true;
    VarPool *guarded = a.guardPool;
    a.guardPool = nullptr;
    if (guarded) releaseGuard(*a.activity, guarded);
    spawn(a.activity->instance, [c, guarded](Activity &act) {
        c->activity = &act;
        if (guarded) { acquireGuard(act, guarded); c->guardPool = guarded; }
        try {
            ObjRef r = runActivation(*c);
            if (r) raiseError(act, 93, 900, {"A method that replied cannot return a result"});
        } catch (ConditionUnwind &e) {
            printUncaught(act, e.condition.get());
        } catch (ExitUnwind &) {
        }
        if (c->guardPool) releaseGuard(act, c->guardPool);
        decref(c->self);
        decref(c->package);
        if (c->ownsVars) delete c->vars;
        c->ownsVars = false;
        delete c;
    });
}

void waitForStartedThreads(Instance *in) {
    while (in->startedRunning.load() > 0) waitForChange(epochNow());
}

void installThreadMethods() {
    defineNative(B.Object, "START", objStart);
    defineNative(B.Message, "NEW", msgNew, true);
    defineNative(B.Message, "START", msgStart);
    defineNative(B.Message, "SEND", msgSend);
    defineNative(B.Message, "RESULT", msgResult);
    defineNative(B.Message, "COMPLETED", msgCompleted);
    defineNative(B.Message, "WAIT", msgWait);
    defineNative(B.Message, "HASERROR", msgHasError);
    defineNative(B.Message, "ERRORCONDITION", msgErrorCondition);
    defineNative(B.Message, "TARGET", msgTarget);
    defineNative(B.Message, "MESSAGENAME", msgMessageName);
    defineNative(B.Message, "ARGUMENTS", msgArguments);
}

}  // namespace rexx
