// api.cpp - the native API: the instance, thread-context and call-context
// function tables and the process-level functions.  Every function takes
// the interpreter lock for its own duration and traps conditions raised by
// the Rexx code it runs into the context's pending condition.
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "arith.h"
#include "errors.h"
#include "interp.h"

namespace rexx {

namespace {

// Puts a C interface over the interpreter: opaque handles are cast to its objects, worked on, and
// cast back into handles. Calls arrive through the three function tables or the extern "C"
// functions at the end, and RexxCreateInterpreter has to come first because it builds the object
// model the others use. Functions that can run Rexx code go through trapped, which turns a thrown
// condition into a null result plus an entry in the context's pending field. Results mostly pass
// through keepLocal, so the context's list of local references keeps them alive for the native
// caller.
inline RObject *obj(RexxObjectPtr p) { return reinterpret_cast<RObject *>(p); }
inline ThreadCtx *ctxOf(RexxThreadContext *c) { return reinterpret_cast<ThreadCtx *>(c); }
inline CallCtx *callOf(RexxCallContext *c) { return reinterpret_cast<CallCtx *>(c); }

// The object is registered as a local reference before the cast, so the handle stays good after
// the C++ references in the calling function are gone. The default type lets callers that return a
// plain object omit the template argument.
template <class H = RexxObjectPtr>
H out(ThreadCtx *tc, RObject *o) {
    return reinterpret_cast<H>(keepLocal(tc, o));
}

// Runs `f` on the context's activity; a condition it raises is left pending.
template <class F>
RObject *trapped(ThreadCtx *tc, F f) {
    Activity *act = tc->activity;
    if (!act || !instanceAlive(act->instance)) return nullptr;   // a terminated instance runs no code
    // Compared again after the call: an unchanged counter shows that f entered no Rexx code, which
    // decides whether UNINITs may run below.
    const uint64_t before = act->entered;
    try {
        ObjRef r = f(*act);
        // r gives up its reference when this block ends, so the raw pointer returned needs the one
        // that keepLocal records.
        RObject *kept = keepLocal(tc, r.get());
        // An outermost call that ran Rexx code also runs the UNINITs of what
        // that code released.  One that ran none (a look-up in a collection)
        // runs no user code at all: its caller may hold locks of its own that
        // an UNINIT could want.  Such UNINITs wait for a clause or the detach.
        if (!act->top && act->entered != before) runPendingUninits(*act);
        return kept;
    } catch (ConditionUnwind &c) {
        // Nothing here resets pending when a later call succeeds. Native code has to clear it
        // before it can tell a new condition from an old one.
        tc->pending = c.condition;
    } catch (ExitUnwind &e) {
        // An exit in the called code is an ordinary end: its value becomes the result and pending
        // is left alone.
        return keepLocal(tc, e.value.get());
    } catch (const std::exception &e) {
        // nothing may unwind into native code: report it as a Rexx error
        try {
            // raiseError reports by throwing, so it needs a try of its own; a throw from inside a
            // handler is not caught by the sibling handlers above.
            raiseError(*act, 98, 900, {std::string("internal failure: ") + e.what()});
        } catch (ConditionUnwind &c) {
            tc->pending = c.condition;
        }
    }
    // Null alone does not prove failure, since code that returns no result gives null too. Callers
    // separate the two with tcCheckCondition, as the runner does after CallProgram.
    return nullptr;
}

// The Rexx frame that called a native routine comes first, then the frame on top of the activity.
// Null means no Rexx code is running, as when a main program makes its first call.
PackageObj *callerPackage(ThreadCtx *tc) {
    if (tc->caller) return tc->caller->package;
    if (tc->activity && tc->activity->top) return tc->activity->top->package;
    return nullptr;
}

// The empty string stands for having no calling package.
std::string callerDir(ThreadCtx *tc) {
    PackageObj *p = callerPackage(tc);
    return p ? p->directory : "";
}

// Copies the references, so the callee works on its own list even if the array changes meanwhile.
// Empty slots are copied as empty references, which keeps later arguments in their positions. Null
// or an object that is not an array gives no arguments.
std::vector<ObjRef> argsOf(RexxArrayObject a) {
    std::vector<ObjRef> v;
    RObject *o = obj(a);
    if (o && o->prim == Prim::Array)
        for (auto &x : static_cast<RArray *>(o)->items) v.push_back(x);
    return v;
}

// Class names looked up from native code (IsOfType, FindClass), cached: a
// name resolves the same way from one package while no package gains classes
// or required packages (routineEpoch) and neither .local nor .environment
// changes.  The entry keeps the .local it was checked against alive, so that
// a new one cannot take its address.  Under the interpreter lock; never freed.
struct ClassLookup {
    std::string name;   // as the caller spelled it
    PackageObj *pkg = nullptr;
    Ref<RDirectory> local;
    uintptr_t epoch = 0;
    uint32_t localChanges = 0, envChanges = 0;
    // Null is a valid cached answer: the name was looked up and no class was found.
    RClass *cls = nullptr;
};
constexpr size_t kClassLookups = 8;
ClassLookup *classLookups = new ClassLookup[kClassLookups];
// nextClassLookup counts misses and picks the slot to overwrite; lastClassLookup is the slot that
// answered most recently.
size_t nextClassLookup = 0, lastClassLookup = 0;

// Dereferences the activity unchecked, so callers must test it first, as tcIsOfType and
// tcFindClass do. The caller must hold the lock too, since the cache is shared by all contexts.
RClass *classNamed(ThreadCtx *tc, const char *name) {
    Activity &act = *tc->activity;
    PackageObj *pkg = callerPackage(tc);
    RDirectory *local = act.instance->local.get();
    // Both counters are read before the search. If lookupClass itself changes one of the
    // directories, the stored entry is already out of date and the next call looks again.
    uint32_t localChanges = local->table.changes, envChanges = B.environment->table.changes;
    auto valid = [&](const ClassLookup &e) {
        // The cheap comparisons come first and the string comparison last. A slot never filled has
        // a null local, which cannot equal the directory dereferenced above, so it never matches.
        return e.pkg == pkg && e.local.get() == local && e.epoch == routineEpoch && e.localChanges == localChanges &&
               e.envChanges == envChanges && std::strcmp(e.name.c_str(), name) == 0;
    };
    // Native code tends to test for the same class repeatedly, so the last slot used is tried
    // before the scan.
    if (valid(classLookups[lastClassLookup])) return classLookups[lastClassLookup].cls;
    for (size_t i = 0; i < kClassLookups; ++i) {
        if (valid(classLookups[i])) {
            lastClassLookup = i;
            return classLookups[i].cls;
        }
    }
    // Slots are replaced in turn, whatever their hits: misses 0 to 7 fill the eight slots, and
    // miss 8 gives 8 % 8 = 0 and overwrites the first.
    lastClassLookup = nextClassLookup++ % kClassLookups;
    ClassLookup &e = classLookups[lastClassLookup];
    e.name = name;
    // The search uses the upper-cased name while the entry keeps the caller's spelling. "Array"
    // and "ARRAY" therefore take two slots, but a hit needs no case conversion.
    e.cls = lookupClass(act, pkg, upper(name));
    e.pkg = pkg;
    // This assignment takes the reference that keeps the directory's address from being reused
    // while the entry exists.
    e.local = local;
    e.epoch = routineEpoch;
    e.localChanges = localChanges;
    e.envChanges = envChanges;
    return e.cls;
}

// Null for a null handle or another kind of object, which lets the array functions below treat a
// wrong handle as an empty array.
RArray *arrayOf(RexxArrayObject a) {
    RObject *o = obj(a);
    return o && o->prim == Prim::Array ? static_cast<RArray *>(o) : nullptr;
}

// ---------------------------------------------------------------- instance

void inTerminate(RexxInstance *ri) {
    GilLock lock;
    terminateInstance(instanceOf(ri));
}

logical_t inAttachThread(RexxInstance *ri, RexxThreadContext **tc) {
    GilLock lock;
    ThreadCtx *c = attachThread(instanceOf(ri));
    if (!c) { if (tc) *tc = nullptr; return 0; }
    *tc = &c->api;
    return 1;
}

// May wait for the interpreter lock, so it must not be called from a signal handler. The runner
// calls it from a separate thread for that reason.
void inHalt(RexxInstance *ri) {
    GilLock lock;
    haltInstance(instanceOf(ri));
}

size_t inVersion(RexxInstance *) { return REXX_INTERPRETER_VERSION; }

// ---------------------------------------------------------------- thread context

void tcDetach(RexxThreadContext *c) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    if (tc->isCall) return;   // a routine's own context ends with the routine
    // leaving the instance is a safe point for what its calls released,
    // the context's own local references included
    Activity *act = tc->activity;
    // UNINITs run here only when this context owns its activity, no Rexx frame is still active on
    // it and the instance is alive to run them.
    if (tc->ownsActivity && act && !act->top && instanceAlive(act->instance)) {
        // Has to precede runPendingUninits: dropping the local references can release the last
        // hold on an object, and its UNINIT should run in this same pass.
        releaseLocals(tc);
        runPendingUninits(*act);
    }
    detachThread(tc);
}

// Message names are upper-cased before the lookup, so native callers may use any case. A null name
// becomes the empty string and goes through the normal send, where any condition ends up in
// pending.
RexxObjectPtr tcSend(RexxThreadContext *c, RexxObjectPtr o, CSTRING m, RexxArrayObject args) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    std::vector<ObjRef> a = argsOf(args);
    std::string name = upper(m ? m : "");
    return reinterpret_cast<RexxObjectPtr>(trapped(tc, [&](Activity &act) { return send(act, obj(o), name, a); }));
}

RexxObjectPtr tcSend0(RexxThreadContext *c, RexxObjectPtr o, CSTRING m) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    std::string name = upper(m ? m : "");
    return reinterpret_cast<RexxObjectPtr>(trapped(tc, [&](Activity &act) { return send(act, obj(o), name, {}); }));
}

RexxObjectPtr tcSend1(RexxThreadContext *c, RexxObjectPtr o, CSTRING m, RexxObjectPtr a1) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    std::string name = upper(m ? m : "");
    // Wrapping the argument in an ObjRef holds a reference for the length of the send, even if the
    // code it runs releases the caller's.
    return reinterpret_cast<RexxObjectPtr>(
        trapped(tc, [&](Activity &act) { return send(act, obj(o), name, {ObjRef(obj(a1))}); }));
}

RexxObjectPtr tcSend2(RexxThreadContext *c, RexxObjectPtr o, CSTRING m, RexxObjectPtr a1, RexxObjectPtr a2) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    std::string name = upper(m ? m : "");
    return reinterpret_cast<RexxObjectPtr>(trapped(
        tc, [&](Activity &act) { return send(act, obj(o), name, {ObjRef(obj(a1)), ObjRef(obj(a2))}); }));
}

// An unknown class name gives 0, the same answer as an object of another class; no condition is
// recorded for it.
logical_t tcIsOfType(RexxThreadContext *c, RexxObjectPtr o, CSTRING name) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    if (!tc->activity || !o || !name) return 0;
    RClass *k = classNamed(tc, name);
    return k && isInstanceOf(obj(o), k);
}

// Takes the class object itself, so unlike tcIsOfType it needs neither an activity nor the name
// cache.
logical_t tcIsInstanceOf(RexxThreadContext *, RexxObjectPtr o, RexxClassObject k) {
    GilLock lock;
    RObject *kc = obj(k);
    if (!o || !kc || kc->prim != Prim::Class) return 0;
    return isInstanceOf(obj(o), static_cast<RClass *>(kc));
}

logical_t tcHasMethod(RexxThreadContext *, RexxObjectPtr o, CSTRING m) {
    GilLock lock;
    if (!o || !m) return 0;
    // Upper-cased as in the send functions, so both resolve a given name alike.
    return findMethod(obj(o), upper(m)) != nullptr;
}

// A string's kind never changes, and its text does not change while the
// caller holds a reference to it (text is only rewritten in place for its
// sole holder): these reads need no lock, so that a native routine reading
// its arguments does not wait for threads running Rexx code.
logical_t tcIsString(RexxThreadContext *, RexxObjectPtr o) { return isPrimString(obj(o)); }
logical_t tcIsArray(RexxThreadContext *, RexxObjectPtr o) { GilLock lock; return o && obj(o)->prim == Prim::Array; }
logical_t tcIsDirectory(RexxThreadContext *, RexxObjectPtr o) { GilLock lock; return o && obj(o)->prim == Prim::Directory; }
logical_t tcIsStem(RexxThreadContext *, RexxObjectPtr o) { GilLock lock; return o && obj(o)->prim == Prim::Stem; }

RexxStringObject tcObjectToString(RexxThreadContext *c, RexxObjectPtr o) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    RObject *x = obj(o);
    // A null handle is treated as .nil, so the caller still receives a string.
    if (!x) x = B.nil;
    if (isPrimString(x)) return out<RexxStringObject>(tc, x);
    // Asking an object for its string value can raise a condition, hence the detour through
    // trapped.
    RObject *r = trapped(tc, [&](Activity &act) { return act.stringObject(x); });
    // When the conversion yields nothing, the object's default name is used so that the result is
    // still a string. A condition raised on the way stays pending.
    if (!r) r = keepLocal(tc, newString(defaultName(x)));
    return reinterpret_cast<RexxStringObject>(r);
}

// The text of a string native code holds, settled so that no later read of
// the same string moves its bytes under the caller's pointer. Only a string
// PARSE peeled in place has a head to settle; then the lock is taken.
static const Text &heldText(RString *s) {
    if (!s->value.settled()) {
        GilLock lock;
        // The returned text is ignored; the call is made for its effect of settling the value.
        s->value.str();
    }
    return s->value;
}

// The pointer is borrowed. For a string it is good as long as the caller's own reference; for
// other objects it points into a string held by this context's local references, and is good until
// that reference is released.
CSTRING tcObjectToStringValue(RexxThreadContext *c, RexxObjectPtr o) {
    // a string is its own value and lives as long as the caller's reference
    if (o && isPrimString(obj(o))) return heldText(static_cast<RString *>(obj(o))).c_str();
    RexxStringObject s = tcObjectToString(c, o);
    return heldText(static_cast<RString *>(obj(s))).c_str();
}

// Reads a handle that is already a string and never converts: anything else counts as length 0,
// and tcStringData gives "" for it.
size_t tcStringLength(RexxThreadContext *, RexxStringObject s) {
    RObject *o = obj(s);
    return isStringLike(o) ? heldText(static_cast<RString *>(o)).size() : 0;
}

CSTRING tcStringData(RexxThreadContext *, RexxStringObject s) {
    RObject *o = obj(s);
    return isStringLike(o) ? heldText(static_cast<RString *>(o)).c_str() : "";
}

RexxStringObject tcNewString(RexxThreadContext *c, const char *p, size_t n) {
    GilLock lock;
    // A null pointer gives an empty string whatever n says, so the length is never applied to
    // missing data.
    return out<RexxStringObject>(ctxOf(c), newString(p ? p : "", p ? n : 0));
}

RexxStringObject tcNewStringFromAsciiz(RexxThreadContext *c, CSTRING p) {
    GilLock lock;
    return out<RexxStringObject>(ctxOf(c), newString(p ? p : ""));
}

RexxObjectPtr tcInt32ToObject(RexxThreadContext *c, int32_t v) {
    GilLock lock;
    return out(ctxOf(c), newInteger(v));
}

logical_t tcObjectToInt32(RexxThreadContext *, RexxObjectPtr o, int32_t *v) {
    GilLock lock;
    if (!o || !v) return 0;
    int64_t n;
    if (!toWholeWide(obj(o), &n)) return 0;
    // The conversion works in 64 bits and the range is tested afterwards. 2147483648 converts to n
    // but is refused here, leaving *v untouched, where a plain cast would have wrapped to a
    // negative number.
    if (n < INT32_MIN || n > INT32_MAX) return 0;
    *v = static_cast<int32_t>(n);
    return 1;
}

RexxObjectPtr tcWholeNumberToObject(RexxThreadContext *c, wholenumber_t v) {
    GilLock lock;
    return out(ctxOf(c), newInteger(v));
}

logical_t tcObjectToWholeNumber(RexxThreadContext *, RexxObjectPtr o, wholenumber_t *v) {
    GilLock lock;
    if (!o || !v) return 0;
    int64_t n;
    if (!toWholeWide(obj(o), &n)) return 0;
    // Where pointers have 64 bits this test cannot fail; with 32-bit pointers it stops the cast
    // from cutting the value short.
    if (n < INTPTR_MIN || n > INTPTR_MAX) return 0;
    *v = static_cast<wholenumber_t>(n);
    return 1;
}

// Returns the same handle with one more reference that is not in the context's local list, so it
// outlives the context. Each request needs its own tcReleaseGlobal.
RexxObjectPtr tcRequestGlobal(RexxThreadContext *, RexxObjectPtr o) {
    GilLock lock;
    incref(obj(o));
    return o;
}

// Must pair with an earlier tcRequestGlobal. Nothing checks this, and an extra call would take
// away a reference that belongs to someone else.
void tcReleaseGlobal(RexxThreadContext *, RexxObjectPtr o) {
    GilLock lock;
    decref(obj(o));
}

void tcReleaseLocal(RexxThreadContext *c, RexxObjectPtr o) {
    GilLock lock;
    auto &l = ctxOf(c)->locals;
    // Searches from the newest entry, as recent references are the likeliest to be released. Only
    // one entry goes per call, so an object listed twice needs two. The entry is erased before the
    // decref, so the list never holds a pointer to a freed object, and an object that is not
    // listed is left alone.
    for (size_t i = l.size(); i-- > 0;)
        if (l[i] == obj(o)) { l.erase(l.begin() + static_cast<long>(i)); decref(obj(o)); return; }
}

// Nil, true and false are process-wide objects, returned without a lock or an entry in the local
// list.
RexxObjectPtr tcNil(RexxThreadContext *) { return reinterpret_cast<RexxObjectPtr>(B.nil); }
RexxObjectPtr tcTrue(RexxThreadContext *) { return reinterpret_cast<RexxObjectPtr>(B.trueObj); }
RexxObjectPtr tcFalse(RexxThreadContext *) { return reinterpret_cast<RexxObjectPtr>(B.falseObj); }

RexxArrayObject tcNewArray(RexxThreadContext *c, size_t n) {
    GilLock lock;
    return out<RexxArrayObject>(ctxOf(c), newArray(n));
}

// Counts slots, including the empty ones that tcArrayPut creates when it grows an array.
size_t tcArraySize(RexxThreadContext *, RexxArrayObject a) {
    GilLock lock;
    RArray *x = arrayOf(a);
    return x ? x->items.size() : 0;
}

size_t tcArrayItems(RexxThreadContext *, RexxArrayObject a) {
    GilLock lock;
    RArray *x = arrayOf(a);
    return x ? x->count() : 0;
}

RexxObjectPtr tcArrayAt(RexxThreadContext *c, RexxArrayObject a, size_t i) {
    GilLock lock;
    RArray *x = arrayOf(a);
    // Indexes start at 1. In an array of three, 1 to 3 map to items[0] to items[2] and 4 gives
    // null. Zero is refused first because i - 1 would wrap to a huge unsigned value.
    if (!x || i == 0 || i > x->items.size()) return nullptr;
    return out(ctxOf(c), x->items[i - 1].get());
}

void tcArrayPut(RexxThreadContext *, RexxArrayObject a, RexxObjectPtr o, size_t i) {
    GilLock lock;
    RArray *x = arrayOf(a);
    if (!x || i == 0) return;
    // Grows the array to reach the index: putting at 5 in an array of two leaves slots 3 and 4
    // empty. This is how the runner fills the array it creates with size 0.
    if (i > x->items.size()) x->items.resize(i);
    x->items[i - 1] = obj(o);
}

RexxArrayObject tcArrayOfOne(RexxThreadContext *c, RexxObjectPtr o) {
    GilLock lock;
    RArray *a = newArray(1);
    a->items[0] = obj(o);
    return out<RexxArrayObject>(ctxOf(c), a);
}

RexxArrayObject tcArrayOfTwo(RexxThreadContext *c, RexxObjectPtr o1, RexxObjectPtr o2) {
    GilLock lock;
    RArray *a = newArray(2);
    a->items[0] = obj(o1);
    a->items[1] = obj(o2);
    return out<RexxArrayObject>(ctxOf(c), a);
}

RexxDirectoryObject tcNewDirectory(RexxThreadContext *c) {
    GilLock lock;
    return out<RexxDirectoryObject>(ctxOf(c), newDirectory());
}

// The index is passed on as given, while message and variable names are upper-cased in this layer.
// The runner accordingly asks for "ERROR" in capitals.
void tcDirectoryPut(RexxThreadContext *, RexxDirectoryObject d, RexxObjectPtr o, CSTRING i) {
    GilLock lock;
    RObject *x = obj(d);
    if (!x || x->prim != Prim::Directory || !i) return;
    static_cast<RDirectory *>(x)->table.put(i, obj(o));
}

RexxObjectPtr tcDirectoryAt(RexxThreadContext *c, RexxDirectoryObject d, CSTRING i) {
    GilLock lock;
    RObject *x = obj(d);
    if (!x || x->prim != Prim::Directory || !i) return nullptr;
    return out(ctxOf(c), static_cast<RDirectory *>(x)->table.get(i));
}

RexxObjectPtr tcDirectoryRemove(RexxThreadContext *c, RexxDirectoryObject d, CSTRING i) {
    GilLock lock;
    RObject *x = obj(d);
    if (!x || x->prim != Prim::Directory || !i) return nullptr;
    // The table's reference is gone after the removal, so old keeps the value alive until out has
    // registered it.
    ObjRef old = static_cast<RDirectory *>(x)->table.remove(i);
    return out(ctxOf(c), old.get());
}

RexxStemObject tcNewStem(RexxThreadContext *c, CSTRING name) {
    GilLock lock;
    return out<RexxStemObject>(ctxOf(c), newStem(name ? name : ""));
}

RStem *stemOf(RexxStemObject s) {
    RObject *x = obj(s);
    return x && x->prim == Prim::Stem ? static_cast<RStem *>(x) : nullptr;
}

// The tail is used as given, without upper-casing, unlike the tail in ccSetVar. A handle that is
// not a stem is ignored.
void tcSetStemElement(RexxThreadContext *, RexxStemObject s, CSTRING tail, RexxObjectPtr o) {
    GilLock lock;
    if (RStem *st = stemOf(s)) st->elements.put(tail ? tail : "", obj(o));
}

RexxObjectPtr tcGetStemElement(RexxThreadContext *c, RexxStemObject s, CSTRING tail) {
    GilLock lock;
    RStem *st = stemOf(s);
    if (!st) return nullptr;
    return out(ctxOf(c), st->elements.get(tail ? tail : ""));
}

void tcSetStemArrayElement(RexxThreadContext *, RexxStemObject s, size_t i, RexxObjectPtr o) {
    GilLock lock;
    // The index becomes a decimal tail, so 4 addresses the same element as the tail "4". Zero is
    // accepted, unlike for arrays, since stem element 0 conventionally holds the count.
    if (RStem *st = stemOf(s)) st->elements.put(std::to_string(i), obj(o));
}

RexxObjectPtr tcGetStemArrayElement(RexxThreadContext *c, RexxStemObject s, size_t i) {
    GilLock lock;
    RStem *st = stemOf(s);
    if (!st) return nullptr;
    return out(ctxOf(c), st->elements.get(std::to_string(i)));
}

RexxDirectoryObject tcLocal(RexxThreadContext *c) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    if (!tc->activity) return nullptr;
    return out<RexxDirectoryObject>(tc, tc->activity->instance->local.get());
}

RexxDirectoryObject tcGlobal(RexxThreadContext *) {
    return reinterpret_cast<RexxDirectoryObject>(B.environment);
}

RexxClassObject tcFindClass(RexxThreadContext *c, CSTRING name) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    if (!tc->activity || !name) return nullptr;
    return reinterpret_cast<RexxClassObject>(classNamed(tc, name));
}

RexxObjectPtr tcCallProgram(RexxThreadContext *c, CSTRING file, RexxArrayObject args) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    std::vector<ObjRef> a = argsOf(args);
    std::string name = file ? file : "";
    // Worked out from the calling package, so that a program name can be resolved relative to the
    // caller's directory.
    std::string dir = callerDir(tc);
    return reinterpret_cast<RexxObjectPtr>(trapped(tc, [&](Activity &act) {
        // Loading happens inside trapped, so a condition raised while the file is found or parsed
        // is left pending just like one raised while it runs. pkg holds the package until the run
        // is over.
        Ref<PackageObj> pkg = loadPackageFile(act, act.instance, name, dir, false);
        return runProgram(act, pkg.get(), a, CallType::Program);
    }));
}

RexxObjectPtr tcCallRoutine(RexxThreadContext *c, RexxRoutineObject r, RexxArrayObject args) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    RObject *ro = obj(r);
    // Returns null without recording a condition, so a caller that checks only tcCheckCondition
    // would take this for a routine that returned nothing.
    if (!ro || ro->prim != Prim::Routine) return nullptr;
    std::vector<ObjRef> a = argsOf(args);
    return reinterpret_cast<RexxObjectPtr>(trapped(tc, [&](Activity &act) {
        return callRoutine(act, static_cast<RoutineObj *>(ro), a, CallType::Function);
    }));
}

RexxRoutineObject tcNewRoutine(RexxThreadContext *c, CSTRING name, CSTRING src, size_t len) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    std::string n = name ? name : "";
    return reinterpret_cast<RexxRoutineObject>(trapped(tc, [&](Activity &act) -> ObjRef {
        ObjRef cond;
        Ref<PackageObj> pkg = parsePackage(act, act.instance, n, src ? src : "", src ? len : 0, &cond);
        // The parser hands back a failure as a condition object and a null package. Throwing it
        // here lets trapped store it in pending, so a syntax error in the source looks like any
        // other condition.
        if (!pkg) throw ConditionUnwind{cond};
        // Source passed as text has no directory of its own, so it takes the caller's. It is set
        // before installPackage so that the installation already sees it.
        pkg->directory = callerDir(tc);
        installPackage(act, pkg.get());
        Ref<RoutineObj> r = new RoutineObj(B.Routine);
        r->name = n;
        r->code = pkg->ast->prolog;
        // The routine holds the package, whose syntax tree its code was taken from.
        r->package = pkg;
        return r;
    }));
}

RexxPackageObject tcLoadPackage(RexxThreadContext *c, CSTRING file) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    std::string name = file ? file : "";
    std::string dir = callerDir(tc);
    return reinterpret_cast<RexxPackageObject>(trapped(tc, [&](Activity &act) {
        return ObjRef(loadPackageFile(act, act.instance, name, dir, true));
    }));
}

RexxPackageObject tcLoadPackageFromData(RexxThreadContext *c, CSTRING name, CSTRING data, size_t len) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    std::string n = name ? name : "";
    return reinterpret_cast<RexxPackageObject>(trapped(tc, [&](Activity &act) {
        return ObjRef(packageFromSource(act, act.instance, n, data ? data : "", data ? len : 0, true));
    }));
}

// Looks at pending only. In a call context the raise functions store into raised instead, so a
// condition raised there does not show up here.
logical_t tcCheckCondition(RexxThreadContext *c) {
    GilLock lock;
    return ctxOf(c)->pending ? 1 : 0;
}

RexxDirectoryObject tcGetConditionInfo(RexxThreadContext *c) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    // The local reference keeps the directory usable after tcClearCondition has emptied pending.
    return out<RexxDirectoryObject>(tc, tc->pending.get());
}

// A missing entry, .nil and a value that is not a string all give null, so users of a decoded
// condition must test each string field. Strings found are kept as local references and stay valid
// after the directory goes.
RexxStringObject entryString(ThreadCtx *tc, RDirectory *d, const char *key) {
    RObject *v = d->table.get(key);
    if (!v || v == B.nil) return nullptr;
    if (!isStringLike(v)) return nullptr;
    return out<RexxStringObject>(tc, v);
}

void tcDecode(RexxThreadContext *c, RexxDirectoryObject dobj, RexxCondition *cond) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    if (!cond) return;
    // Cleared before the handle is checked, so a bad handle or a missing entry leaves zeros and
    // nulls instead of old contents.
    std::memset(cond, 0, sizeof *cond);
    RObject *x = obj(dobj);
    if (!x || x->prim != Prim::Directory) return;
    RDirectory *d = static_cast<RDirectory *>(x);
    int64_t n;
    if (RObject *code = d->table.get("CODE")) {
        std::string s = isStringLike(code) ? static_cast<RString *>(code)->value.str() : "";
        // Splits the code at the dot: "40.23" gives major 40 and minor 23, stored as 40 * 1000 +
        // 23 = 40023, which the runner takes apart again with / and %. Without a dot, "40" gives
        // 40000, as substr up to npos takes the whole text. A CODE that is not a string ends up as
        // 0.
        size_t dot = s.find('.');
        long major = std::atol(s.substr(0, dot).c_str());
        long minor = dot == std::string::npos ? 0 : std::atol(s.substr(dot + 1).c_str());
        cond->code = major * 1000 + minor;
    }
    // An RC that is not a whole number leaves the field at 0.
    if (RObject *rc = d->table.get("RC"); rc && toWholeWide(rc, &n)) cond->rc = static_cast<wholenumber_t>(n);
    if (RObject *p = d->table.get("POSITION"); p && toWholeWide(p, &n)) cond->position = static_cast<size_t>(n);
    cond->conditionName = entryString(tc, d, "CONDITION");
    cond->message = entryString(tc, d, "MESSAGE");
    cond->errortext = entryString(tc, d, "ERRORTEXT");
    cond->program = entryString(tc, d, "PROGRAM");
    cond->description = entryString(tc, d, "DESCRIPTION");
}

void tcClearCondition(RexxThreadContext *c) {
    GilLock lock;
    ctxOf(c)->pending = ObjRef();
}

// A call context keeps what the native routine raises in raised, apart from pending, which holds
// what code called by that routine left behind.
void recordRaised(ThreadCtx *tc, ObjRef cond) {
    if (tc->isCall) tc->raised = cond;
    else tc->pending = cond;
}

void raiseCode(ThreadCtx *tc, size_t n, const std::vector<ObjRef> &subs) {
    if (!tc->activity) return;
    try {
        // raiseErrorCode reports by throwing, and the exception must not reach native frames. It
        // is caught and recorded here, so the raise functions return normally and the native code
        // carries on after them.
        raiseErrorCode(*tc->activity, n, subs);
    } catch (ConditionUnwind &cu) {
        recordRaised(tc, cu.condition);
    }
}

void tcRaise0(RexxThreadContext *c, size_t n) {
    GilLock lock;
    raiseCode(ctxOf(c), n, {});
}

void tcRaise1(RexxThreadContext *c, size_t n, RexxObjectPtr s1) {
    GilLock lock;
    raiseCode(ctxOf(c), n, {ObjRef(obj(s1))});
}

void tcRaise2(RexxThreadContext *c, size_t n, RexxObjectPtr s1, RexxObjectPtr s2) {
    GilLock lock;
    raiseCode(ctxOf(c), n, {ObjRef(obj(s1)), ObjRef(obj(s2))});
}

void tcRaise(RexxThreadContext *c, size_t n, RexxArrayObject subs) {
    GilLock lock;
    raiseCode(ctxOf(c), n, argsOf(subs));
}

void tcRaiseCondition(RexxThreadContext *c, CSTRING name, RexxStringObject desc, RexxObjectPtr add, RexxObjectPtr result) {
    GilLock lock;
    ThreadCtx *tc = ctxOf(c);
    if (!tc->activity) return;
    try {
        raiseCondition(*tc->activity, upper(name ? name : ""), obj(desc), obj(add), obj(result));
    } catch (ConditionUnwind &cu) {
        recordRaised(tc, cu.condition);
    }
}

// Takes no lock: the flag is read atomically, so a long native loop can poll it while other
// threads run Rexx code.
logical_t tcHaltPending(RexxThreadContext *c) {
    ThreadCtx *tc = ctxOf(c);
    return tc->activity && tc->activity->haltPending.load();
}

// ---------------------------------------------------------------- call context

Activation *callerOf(RexxCallContext *c) { return callOf(c)->tc.caller; }

void ccSetVar(RexxCallContext *c, CSTRING name, RexxObjectPtr v) {
    GilLock lock;
    Activation *a = callerOf(c);
    if (!a || !name) return;
    std::string n = upper(name);
    size_t dot = n.find('.');
    // A name without a dot is a simple variable and is assigned directly.
    if (dot == std::string::npos) { a->vars->get(n)->value = obj(v); return; }
    // The stem's name keeps its dot: "s.4" is upper-cased to "S.4" and split into the stem "S."
    // and the tail "4".
    Variable *sv = a->vars->get(n.substr(0, dot + 1));
    // An unset variable, or one holding something other than a stem, gets a new stem first, so the
    // element always has somewhere to go.
    if (!sv->value || sv->value->prim != Prim::Stem) sv->value = newStem(n.substr(0, dot + 1));
    static_cast<RStem *>(sv->value.get())->elements.put(n.substr(dot + 1), obj(v));
}

// A compound name ("S.4") names an element of the stem "S."; the tail is
// used as given (upper-cased like the whole name), without substitution.
RObject *contextVar(Activation *a, const std::string &n) {
    size_t dot = n.find('.');
    // Uses find and accepts a missing variable, where ccSetVar uses get and relies on receiving
    // one.
    Variable *v = a->vars->find(dot == std::string::npos ? n : n.substr(0, dot + 1));
    if (!v || !v->value) return nullptr;
    // A trailing dot names the stem itself: in "S." the dot is at 0 and 0 + 1 equals nothing less
    // than the whole name's end only when no tail follows, so "S." returns the stem and "S.4" goes
    // on to its element.
    if (dot == std::string::npos || dot + 1 == n.size()) return v->value.get();
    if (v->value->prim != Prim::Stem) return nullptr;
    return static_cast<RStem *>(v->value.get())->elements.get(n.substr(dot + 1));
}

RexxObjectPtr ccGetVar(RexxCallContext *c, CSTRING name) {
    GilLock lock;
    Activation *a = callerOf(c);
    if (!a || !name) return nullptr;
    return out(&callOf(c)->tc, contextVar(a, upper(name)));
}

void ccDropVar(RexxCallContext *c, CSTRING name) {
    GilLock lock;
    Activation *a = callerOf(c);
    if (!a || !name) return;
    std::string n = upper(name);
    size_t dot = n.find('.');
    if (dot == std::string::npos || dot + 1 == n.size()) {
        // Dropping empties the variable but leaves its entry in place; contextVar treats such an
        // entry as unset.
        if (Variable *v = a->vars->find(n)) v->value = ObjRef();
        return;
    }
    Variable *v = a->vars->find(n.substr(0, dot + 1));
    if (v && v->value && v->value->prim == Prim::Stem)
        stemDrop(static_cast<RStem *>(v->value.get()), n.substr(dot + 1));
}

// Without a calling frame the answer is .nil, not a null pointer.
RexxObjectPtr ccCallerContext(RexxCallContext *c) {
    GilLock lock;
    Activation *a = callerOf(c);
    if (!a) return reinterpret_cast<RexxObjectPtr>(B.nil);
    return out(&callOf(c)->tc, contextObject(a).get());
}

RexxArrayObject ccArguments(RexxCallContext *c) {
    GilLock lock;
    return out<RexxArrayObject>(&callOf(c)->tc, argumentArray(*callOf(c)));
}

RexxObjectPtr ccArgument(RexxCallContext *c, size_t i) {
    GilLock lock;
    const std::vector<ObjRef> *a = callOf(c)->args;
    // Argument positions start at 1; 0 and positions past the end give null.
    if (!a || i == 0 || i > a->size()) return nullptr;
    return out(&callOf(c)->tc, (*a)[i - 1].get());
}

// The text belongs to the routine object, so the pointer is good only as long as that object is.
CSTRING ccRoutineName(RexxCallContext *c) {
    RoutineObj *r = callOf(c)->routine;
    return r ? r->name.c_str() : "";
}

logical_t ccArgumentExists(RexxCallContext *c, size_t i) {
    // This table is indexed by position directly, so argumentSlots is itself a valid index,
    // whereas the list in ccArgument needs i - 1.
    if (i == 0 || i > c->argumentSlots || !c->arguments) return 0;
    return c->arguments[i].exists != 0;
}

size_t ccArgumentCount(RexxCallContext *c) {
    GilLock lock;
    const std::vector<ObjRef> *a = callOf(c)->args;
    return a ? a->size() : 0;
}

}  // namespace

// A const object at namespace scope has internal linkage in C++ unless declared extern, so this
// declaration is what lets other source files link to the table.
extern const RexxInstanceFunctions instanceFunctions;
const RexxInstanceFunctions instanceFunctions = {
    1, inTerminate, inAttachThread, inHalt, inVersion,
};

extern const RexxThreadContextFunctions threadFunctions;
// The initialisers are matched to the struct's members by position. Swapping two with the same
// signature, such as tcIsArray and tcIsStem, would compile and quietly call the wrong function, so
// a new entry must sit where the header declares it.
const RexxThreadContextFunctions threadFunctions = {
    1,
    tcDetach,
    tcSend,
    tcSend0,
    tcSend1,
    tcSend2,
    tcIsOfType,
    tcIsInstanceOf,
    tcHasMethod,
    tcIsString,
    tcIsArray,
    tcIsDirectory,
    tcIsStem,
    tcObjectToString,
    tcObjectToStringValue,
    tcStringLength,
    tcStringData,
    tcNewString,
    tcNewStringFromAsciiz,
    tcInt32ToObject,
    tcObjectToInt32,
    tcWholeNumberToObject,
    tcObjectToWholeNumber,
    tcRequestGlobal,
    tcReleaseGlobal,
    tcReleaseLocal,
    tcNil,
    tcTrue,
    tcFalse,
    tcNewArray,
    tcArraySize,
    tcArrayItems,
    tcArrayAt,
    tcArrayPut,
    tcArrayOfOne,
    tcArrayOfTwo,
    tcNewDirectory,
    tcDirectoryPut,
    tcDirectoryAt,
    tcDirectoryRemove,
    tcNewStem,
    tcSetStemElement,
    tcGetStemElement,
    tcSetStemArrayElement,
    tcGetStemArrayElement,
    tcLocal,
    tcGlobal,
    tcFindClass,
    tcCallProgram,
    tcCallRoutine,
    tcNewRoutine,
    tcLoadPackage,
    tcLoadPackageFromData,
    tcCheckCondition,
    tcGetConditionInfo,
    tcDecode,
    tcClearCondition,
    tcRaise0,
    tcRaise1,
    tcRaise2,
    tcRaise,
    tcRaiseCondition,
    tcHaltPending,
};

extern const RexxCallContextFunctions callFunctions;
const RexxCallContextFunctions callFunctions = {
    1, ccSetVar, ccGetVar, ccDropVar, ccCallerContext, ccArguments, ccArgument, ccRoutineName,
    ccArgumentExists, ccArgumentCount,
};

// The object model is built once per process and shared by every later instance. The caller must
// hold the lock, which guards the flag.
void ensureRuntime() {
    static bool ready = false;   // under the lock
    if (!ready) {
        initObjectModel();
        ready = true;
    }
}

}  // namespace rexx

using namespace rexx;

extern "C" {

// Gives 1 on success and 0 on failure, when neither output is written. Either output pointer may
// be null if the caller does not need it.
int RexxCreateInterpreter(RexxInstance **instance, RexxThreadContext **context, RexxOption *options) {
    GilLock lock;
    ensureRuntime();
    ThreadCtx *tc = nullptr;
    Instance *in = createInstance(options, &tc);
    if (!in) return 0;
    if (instance) *instance = &in->api;
    if (context) *context = &tc->api;
    return 1;
}

// malloc(0) may return null, so at least one byte is requested; a null result then always means
// that memory ran out.
void *RexxAllocateMemory(size_t size) { return std::malloc(size ? size : 1); }

RexxReturnCode RexxFreeMemory(void *p) {
    std::free(p);
    return 0;
}

RexxReturnCode RexxSetHalt(wholenumber_t pid, wholenumber_t tid) {
    // Only threads of this process can be halted. Another process id gives 1, the same as a thread
    // that haltThread does not accept.
    if (pid != static_cast<wholenumber_t>(getpid())) return 1;
    GilLock lock;
    return haltThread(static_cast<pthread_t>(tid)) ? 0 : 1;
}

logical_t RexxDidRexxTerminate(void) { return anyInstanceAlive() ? 0 : 1; }

void RexxWaitForTermination(void) {
    // Gives up every nested hold on the lock and remembers the depth. Other threads need the lock
    // to terminate their instances, so waiting while holding it would never end; the depth is
    // restored afterwards so the caller's own holds still balance.
    int d = gil::releaseAll();
    waitForAllTerminated();
    gil::restore(d);
}

}  // extern "C"
