// instance.cpp - interpreter instances, thread attachment, native libraries
// and the typed-routine calling protocol.
#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <unistd.h>

#include "arith.h"
#include "errors.h"
#include "interp.h"
#include "streams.h"

namespace rexx {

// Creates and tears down interpreter instances, links OS threads to them, opens native libraries
// and passes Rexx arguments to native routines. A thread attaches by pushing an Activity on its
// own chain and entering it in the instance's set; halting, detaching and termination work through
// that set. A library is shared between instances through openLibraries(), and its users set
// decides when its loader and unloader run. Native code runs with the interpreter lock given up,
// except for unloaders at process exit. A typed call asks the routine for its signature, converts
// the arguments into a descriptor vector, runs the routine and then reads slot 0 as the result.
extern const RexxInstanceFunctions instanceFunctions;
extern const RexxThreadContextFunctions threadFunctions;
extern const RexxCallContextFunctions callFunctions;

namespace {

// Head of the calling thread's chain of attachments, newest first, linked through Activity::outer.
thread_local Activity *tlsActivity = nullptr;

// Every instance ever made; never freed, so late callers find a record that
// says "terminated" instead of freed memory.
std::vector<Instance *> &allInstances() {
    static auto *v = new std::vector<Instance *>();
    return *v;
}

// The count has its own mutex, so waiting for it to reach zero does not depend on the interpreter
// lock.
struct Liveness {
    std::mutex m;
    std::condition_variable cv;
    int alive = 0;
};
Liveness &liveness() {
    // Left allocated on purpose: no destructor runs at process exit, when other threads may still
    // be waiting on the condition variable.
    static Liveness *l = new Liveness();
    return *l;
}

// Library files opened by this process, by path or registered name.
std::map<std::string, NativeLibrary *> &openLibraries() {
    // Several keys may lead to one NativeLibrary, so a walk over the map can meet the same library
    // more than once. The map is not destroyed at exit because unloadAtExit still reads it.
    static auto *m = new std::map<std::string, NativeLibrary *>();
    return *m;
}

// The lowest address Rexx frames may use on the calling thread, found once
// per OS thread: pthread_getattr_np is slow, and on the process's first
// thread it reads /proc/self/maps.
char *threadStackLow() {
    thread_local bool known = false;
    thread_local char *low = nullptr;
    if (known) return low;
    // Set before the query, so a failure is remembered too and later calls return null without
    // asking again.
    known = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return low;
    void *addr = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr && size) {
        // Keep a reserve for native code and the JVM below the Rexx frames.
        size_t reserve = size / 8;
        // A 256 KiB stack gives 32 KiB, raised here to 128 KiB; a 64 MiB stack gives 8 MiB, cut to
        // 1 MiB. A 64 KiB stack would get a reserve larger than itself, so it falls back to half,
        // 32 KiB.
        if (reserve < 128 * 1024) reserve = 128 * 1024;
        if (reserve > 1024 * 1024) reserve = 1024 * 1024;
        if (reserve >= size) reserve = size / 2;
        low = static_cast<char *>(addr) + reserve;
    }
    // pthread_getattr_np may have allocated memory in attr, so it is destroyed even when the stack
    // query fails.
    pthread_attr_destroy(&attr);
    return low;
}

}  // namespace

Activity *currentActivity() { return tlsActivity; }

Activation &numericContext(Activity &act) {
    if (act.top) return *act.top;
    thread_local Activation *defaults = new Activation();   // never freed: used until the thread ends
    // Set again on each call because the per-thread frame outlives an Activity, and the thread may
    // now be working for another one.
    defaults->activity = &act;
    return *defaults;
}

// Valid because api is the first member of Instance.
Instance *instanceOf(RexxInstance *ri) { return reinterpret_cast<Instance *>(ri); }

bool instanceAlive(Instance *in) { return in && !in->terminated.load(); }

// ---------------------------------------------------------------- contexts

RObject *keepLocal(ThreadCtx *tc, RObject *o) {
    // A null object adds no local, so callers may pass on an absent value unchecked.
    if (!o) return nullptr;
    incref(o);
    if (tc->locals.capacity() == 0) tc->locals.reserve(8);   // one allocation for a routine's few
    tc->locals.push_back(o);
    return o;
}

// ownsActivity tells detachThread whether to unlink and delete the activity along with the
// context. Pass false for a context that merely borrows an activity for one call.
ThreadCtx *newThreadCtx(Activity *act, bool ownsActivity) {
    ThreadCtx *tc = new ThreadCtx();
    tc->api.instance = act ? &act->instance->api : nullptr;
    tc->api.functions = &threadFunctions;
    tc->activity = act;
    tc->ownsActivity = ownsActivity;
    return tc;
}

void releaseLocals(ThreadCtx *tc) {
    for (RObject *o : tc->locals) decref(o);
    tc->locals.clear();
}

// Leaves tc->activity alone; whoever made the activity must dispose of it.
void freeThreadCtx(ThreadCtx *tc) {
    releaseLocals(tc);
    delete tc;
}

// Pushes the activity on the thread's chain and enters it in the instance's set. It takes no lock
// itself, so the caller must keep other threads off that set.
static Activity *newActivity(Instance *in) {
    Activity *act = new Activity();
    act->instance = in;
    act->tid = pthread_self();
    act->outer = tlsActivity;
    act->stackLow = threadStackLow();
    tlsActivity = act;
    in->activities.insert(act);
    return act;
}

// Returns null for a null or terminated instance. A successful attach is undone by detachThread
// with the returned context.
ThreadCtx *attachThread(Instance *in) {
    if (!instanceAlive(in)) return nullptr;
    Activity *act = newActivity(in);
    ThreadCtx *tc = newThreadCtx(act, true);
    act->rootCtx = tc;
    return tc;
}

void detachThread(ThreadCtx *tc) {
    Activity *act = tc->activity;
    if (tc->ownsActivity && act) {
        // Must come before the delete below, because haltInstance and haltThread follow the
        // pointers in this set.
        act->instance->activities.erase(act);
        // detaches nest; an out-of-order detach unlinks the activity where it is
        if (tlsActivity == act) {
            tlsActivity = act->outer;
        } else {
            // With a chain C, B, A and B detached first, C is found as the one whose outer is B
            // and is linked to A. The head stays C.
            for (Activity *a = tlsActivity; a; a = a->outer)
                if (a->outer == act) { a->outer = act->outer; break; }
        }
        delete act;
    }
    freeThreadCtx(tc);
}

// ---------------------------------------------------------------- native libraries

// At process exit the unloaders of libraries that live instances still use
// run once, with the interpreter lock taken and never given back, so that no
// other thread runs Rexx code (or calls the library) after its unloader.
// When another thread keeps the lock busy, the unloaders are skipped rather
// than run beside it.
static void unloadAtExit() {
    // Waits at most 100 ms for the lock.
    if (!gil::tryAcquireFor(100)) return;
    for (auto &kv : openLibraries()) {
        NativeLibrary *lib = kv.second;
        // Clearing users below also makes a second visit to the same library, under another key,
        // stop here.
        if (lib->users.empty() || !lib->entry || !lib->entry->unloader) continue;
        // One user stands for all of them, since the unloader runs once per library and not once
        // per instance.
        Instance *in = *lib->users.begin();
        lib->users.clear();
        // Built by hand instead of through newActivity, so it enters neither the thread's chain
        // nor the instance's set and can simply be deleted afterwards.
        Activity *act = new Activity();
        act->instance = in;
        act->tid = pthread_self();
        ThreadCtx *tc = newThreadCtx(act, false);
        lib->entry->unloader(&tc->api);
        freeThreadCtx(tc);
        delete act;
    }
}

static void runLoader(NativeLibrary *lib, Instance *in, Activity *act) {
    // A function static, so the exit hook is registered once, when the first library is put to
    // use.
    static bool exitHook = [] { return std::atexit(unloadAtExit) == 0; }();
    (void)exitHook;
    if (lib->users.count(in)) return;
    // Recorded before the loader runs: a request for the same library made from inside the loader
    // then returns above instead of calling it again.
    lib->users.insert(in);
    in->libraries.push_back(lib);
    if (!lib->entry || !lib->entry->loader) return;
    ThreadCtx *tc = newThreadCtx(act, false);
    // The loader may call back into the API or block, so the whole lock depth is given up and put
    // back afterwards.
    int d = gil::releaseAll();
    lib->entry->loader(&tc->api);
    gil::restore(d);
    freeThreadCtx(tc);
}

// Compares table addresses, not names. A null entry matches nothing, so two libraries without a
// package table are not taken for the same one.
static NativeLibrary *libraryOfEntry(RexxPackageEntry *entry) {
    if (!entry) return nullptr;
    for (auto &kv : openLibraries())
        if (kv.second->entry == entry) return kv.second;
    return nullptr;
}

static NativeLibrary *openLibraryFile(const std::string &name) {
    // For name "abc", with REXXHOST_BITS at 64 and a runtime directory set, the order is libabc.so
    // in that directory, libabc.so on the search path, then libabc-64.so in the same two places.
    std::vector<std::string> files{"lib" + name + ".so",
                                   "lib" + name + "-" + std::to_string(REXXHOST_BITS) + ".so"};
    std::vector<std::string> candidates;
    for (auto &f : files) {
        if (!runtimeLibDir().empty()) candidates.push_back(runtimeLibDir() + "/" + f);
        candidates.push_back(f);   // the loader's search path
    }
    for (auto &c : candidates) {
        auto it = openLibraries().find(c);
        if (it != openLibraries().end()) return it->second;
        // RTLD_NOW makes unresolved symbols fail here, not in the middle of a later call;
        // RTLD_GLOBAL offers this library's symbols to those loaded after it.
        void *h = dlopen(c.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!h) continue;
        auto get = reinterpret_cast<RexxGetPackageFunction>(dlsym(h, "RexxGetPackage"));
        // a handle already known under another name is the same library
        for (auto &kv : openLibraries())
            if (kv.second->handle == h) { openLibraries()[c] = kv.second; return kv.second; }
        // Without RexxGetPackage the library is still recorded, with a null entry, and
        // requireLibrary reports it.
        RexxPackageEntry *entry = get ? get() : nullptr;
        // a package already registered with an instance is the same package
        if (NativeLibrary *known = libraryOfEntry(entry)) {
            if (!known->handle) known->handle = h;
            openLibraries()[c] = known;
            return known;
        }
        NativeLibrary *lib = new NativeLibrary();
        lib->name = name;
        lib->handle = h;
        lib->entry = entry;
        openLibraries()[c] = lib;
        return lib;
    }
    return nullptr;
}

// Tables registered with the instance win over files. They are looked up in upper case, while the
// file name is built from the name as written. raiseError does not return, so the loader runs only
// after every check has passed.
NativeLibrary *requireLibrary(Activity &act, Instance *in, const std::string &name) {
    NativeLibrary *lib = nullptr;
    auto reg = in->registered.find(upper(name));
    if (reg != in->registered.end()) lib = reg->second;
    if (!lib) lib = openLibraryFile(name);
    if (!lib) raiseError(act, 98, 901, {name, "no such library file"});
    if (!lib->entry) raiseError(act, 98, 901, {name, "it has no RexxGetPackage entry"});
    if (lib->entry->requiredVersion > REXX_INTERPRETER_VERSION) raiseError(act, 98, 902, {name, "4.1.0"});
    runLoader(lib, in, &act);
    return lib;
}

void addLibraryRoutines(PackageObj *pkg, NativeLibrary *lib) {
    if (!lib->entry || !lib->entry->routines) return;
    ++routineEpoch;
    // A null name ends the table.
    for (RexxRoutineEntry *e = lib->entry->routines; e->name; ++e) {
        if (e->style != ROUTINE_TYPED_STYLE || !e->entryPoint) continue;
        Ref<RoutineObj> r = new RoutineObj(B.Routine);
        r->name = e->name;
        r->native = reinterpret_cast<RexxRoutineEntryPoint>(e->entryPoint);
        // The routine now holds its package while the package's maps hold the routine: a reference
        // cycle that dropping outside references does not free.
        r->package = pkg;
        // Lookups use upper-case names. A routine already stored under the same key is replaced.
        std::string key = upper(e->name);
        pkg->routines[key] = r;
        pkg->publicRoutines[key] = r;
    }
}

// The loader runs once for each instance, the unloader when the last user leaves. The library
// stays open and listed, so a later instance finds it again and its loader runs anew.
void releaseInstanceLibraries(Instance *in, ThreadCtx *tc) {
    for (NativeLibrary *lib : in->libraries) {
        lib->users.erase(in);
        if (lib->users.empty() && lib->entry && lib->entry->unloader) {
            int d = gil::releaseAll();
            lib->entry->unloader(&tc->api);
            gil::restore(d);
        }
    }
    in->libraries.clear();
}

// ---------------------------------------------------------------- typed calls

static void readSignature(CallCtx &cc, RoutineObj *r) {
    if (r->signatureRead) return;
    int d = gil::releaseAll();
    // Called with a null vector, the routine returns its type list instead of doing its work. The
    // result type comes first, then the parameters up to RXARG_END.
    uint16_t *sig = r->native(&cc.api, nullptr);
    gil::restore(d);
    r->signature.clear();
    if (sig) {
        r->signature.push_back(sig[0]);
        for (size_t i = 1; sig[i] != RXARG_END; ++i) r->signature.push_back(sig[i]);
    } else {
        // No list means an object result and no parameters. The signature thus has at least one
        // element, which callNativeRoutine relies on when it subtracts one.
        r->signature.push_back(RXARG_OBJECT);
    }
    r->signatureRead = true;
}

// Fills one descriptor from a non-null argument. Objects and strings handed out are kept as locals
// of the call, so they stay valid until the routine has returned. pos is the argument's number
// from 1, for error messages.
static void convertArg(Activity &act, CallCtx &cc, size_t pos, uint16_t code, RObject *arg, ValueDescriptor &vd) {
    ThreadCtx *tc = &cc.tc;
    uint16_t base = code & ~RXARG_OPTIONAL;
    vd.type = base;
    vd.exists = 1;
    switch (base) {
    case RXARG_OBJECT:
        vd.value.value_RexxObjectPtr = reinterpret_cast<RexxObjectPtr>(keepLocal(tc, arg));
        break;
    case RXARG_CSTRING: {
        ObjRef s = act.stringObject(arg);
        // The string object may be new, with s its sole owner; without this reference the pointer
        // taken below would dangle at the end of the block.
        keepLocal(tc, s.get());
        vd.value.value_CSTRING = static_cast<RString *>(s.get())->value.str().c_str();   // settled: the routine keeps the pointer
        break;
    }
    case RXARG_STRING: {
        ObjRef s = act.stringObject(arg);
        vd.value.value_RexxStringObject = reinterpret_cast<RexxStringObject>(keepLocal(tc, s.get()));
        break;
    }
    case RXARG_LOGICAL: {
        std::string s = act.stringValue(arg);
        // The text must be exactly 1 or 0; "01" or " 1" raises 88.906.
        if (s != "1" && s != "0") raiseError(act, 88, 906, {std::to_string(pos), s});
        vd.value.value_logical_t = s == "1";
        break;
    }
    case RXARG_STEM:
        if (arg->prim != Prim::Stem) raiseError(act, 88, 910, {std::to_string(pos), act.stringValue(arg)});
        vd.value.value_RexxStemObject = reinterpret_cast<RexxStemObject>(keepLocal(tc, arg));
        break;
    case RXARG_SIZE: {
        int64_t n;
        // The range test matters where size_t is 32 bits: 5000000000 fits in int64_t but is
        // refused there with 88.904.
        if (!toWholeWide(arg, &n) || n < 0 || static_cast<uint64_t>(n) > SIZE_MAX)
            raiseError(act, 88, 904, {std::to_string(pos), act.stringValue(arg)});
        vd.value.value_size_t = static_cast<size_t>(n);
        break;
    }
    default:
        vd.value.value_RexxObjectPtr = reinterpret_cast<RexxObjectPtr>(keepLocal(tc, arg));
        break;
    }
}

static ObjRef resultOf(const ValueDescriptor &vd, uint16_t code) {
    switch (code & ~RXARG_OPTIONAL) {
    case RXARG_CSTRING:
        // A null CSTRING means the routine returned no value, which differs from an empty string.
        return vd.value.value_CSTRING ? ObjRef(newString(vd.value.value_CSTRING)) : ObjRef();
    case RXARG_LOGICAL:
        return boolObj(vd.value.value_logical_t != 0);
    case RXARG_SIZE:
        return newInteger(static_cast<int64_t>(vd.value.value_size_t));
    default:
        return reinterpret_cast<RObject *>(vd.value.value_RexxObjectPtr);
    }
}

// Builds the array on first request and returns the same one afterwards. The call context owns one
// reference, dropped when the call ends; omitted arguments stay null items.
RArray *argumentArray(CallCtx &cc) {
    if (!cc.argArray) {
        const std::vector<ObjRef> &args = *cc.args;
        cc.argArray = newArray(args.size());
        incref(cc.argArray);
        for (size_t i = 0; i < args.size(); ++i) cc.argArray->items[i] = args[i];
    }
    return cc.argArray;
}

ObjRef callNativeRoutine(Activity &act, RoutineObj *r, const std::vector<ObjRef> &args) {
    // Holds the routine while the lock is given up, when other threads could drop the last outside
    // reference.
    Ref<RoutineObj> keep(r);
    // The routine's context lives on this frame: it ends with the call.
    CallCtx cc{};
    cc.api.threadContext = &cc.tc.api;
    cc.api.functions = &callFunctions;
    cc.tc.api.instance = &act.instance->api;
    cc.tc.api.functions = &threadFunctions;
    cc.tc.activity = &act;
    cc.tc.caller = act.top;
    cc.tc.isCall = true;
    cc.routine = r;
    cc.args = &args;
    // Runs on return and on a throw alike, so a failed conversion also releases the locals
    // gathered so far.
    struct Free {
        CallCtx &cc;
        ~Free() {
            for (RObject *o : cc.tc.locals) decref(o);
            decref(cc.argArray);
        }
    } guard{cc};

    readSignature(cc, r);
    const std::vector<uint16_t> &sig = r->signature;
    size_t nparams = sig.size() - 1;
    // Slot 0 is the result, so up to seven parameters fit here without an allocation.
    ValueDescriptor few[8];
    std::vector<ValueDescriptor> many;
    ValueDescriptor *vec = few;
    if (nparams + 1 > 8) {
        many.resize(nparams + 1);
        vec = many.data();
    }
    // Zeroing gives defined results when the routine sets nothing: no value for an object or
    // CSTRING, 0 for a logical or size.
    std::memset(vec, 0, (nparams + 1) * sizeof(ValueDescriptor));
    vec[0].type = sig[0];
    // RXARG_ARGLIST takes over the whole argument list when it is the sole parameter. No count or
    // omission checks apply then.
    bool arglist = nparams == 1 && (sig[1] & ~RXARG_OPTIONAL) == RXARG_ARGLIST;
    if (arglist) {
        vec[1].type = RXARG_ARGLIST;
        vec[1].exists = 1;
        vec[1].value.value_RexxArrayObject = reinterpret_cast<RexxArrayObject>(keepLocal(&cc.tc, argumentArray(cc)));
    } else {
        if (args.size() > nparams) {
            // trailing omitted arguments are no arguments at all
            size_t last = args.size();
            while (last > nparams && !args[last - 1]) --last;
            // With two parameters, (a, b, omitted, omitted) shrinks to 2 and passes, while (a, b,
            // omitted, d) stays at 4 and raises 40.4.
            if (last > nparams) raiseError(act, 40, 4, {r->name, std::to_string(nparams)});
        }
        for (size_t i = 0; i < nparams; ++i) {
            RObject *a = i < args.size() ? args[i].get() : nullptr;
            if (!a) {
                if (!(sig[i + 1] & RXARG_OPTIONAL)) raiseError(act, 40, 5, {r->name, std::to_string(i + 1)});
                vec[i + 1].type = sig[i + 1] & ~RXARG_OPTIONAL;
                // An omitted optional argument keeps its zero value; this flag is how the routine
                // tells it from a real 0 or null.
                vec[i + 1].exists = 0;
                continue;
            }
            convertArg(act, cc, i + 1, sig[i + 1], a, vec[i + 1]);
        }
    }
    cc.api.arguments = vec;
    cc.api.argumentSlots = nparams;

    int d = gil::releaseAll();
    r->native(&cc.api, vec);
    gil::restore(d);

    // Takes its own reference before the guard drops the locals, which may hold the only other
    // one.
    ObjRef result = resultOf(vec[0], sig[0]);
    // A condition the routine raised itself goes ahead of one left pending by an API call. Either
    // way the result is discarded.
    if (cc.tc.raised) throw ConditionUnwind{cc.tc.raised};
    if (cc.tc.pending) throw ConditionUnwind{cc.tc.pending};
    return result;
}

// ---------------------------------------------------------------- instances

Instance *createInstance(RexxOption *options, ThreadCtx **ctx) {
    Instance *in = new Instance();
    in->api.functions = &instanceFunctions;
    in->api.applicationData = nullptr;
    in->local = newDirectory();
    addStandardStreams(in->local.get());
    std::vector<std::pair<std::string, RexxPackageEntry *>> toRegister;
    for (RexxOption *o = options; o && o->optionName; ++o) {
        std::string name = o->optionName;
        if (name == REGISTER_LIBRARY) {
            auto *lp = static_cast<const RexxLibraryPackage *>(o->value.pointer);
            if (!lp || !lp->registeredName || !lp->table) { delete in; return nullptr; }
            toRegister.emplace_back(lp->registeredName, lp->table);
        } else if (name == EXTERNAL_CALL_PATH_EXT) {
            std::string s = o->value.string ? o->value.string : "";
            size_t p = 0;
            // Splits at commas, trims spaces and drops empty parts: " .rex, ,cls" adds ".rex" and
            // "cls". Repeating the option adds to the list.
            while (p <= s.size()) {
                size_t q = s.find(',', p);
                if (q == std::string::npos) q = s.size();
                std::string e = s.substr(p, q - p);
                while (!e.empty() && e.front() == ' ') e.erase(e.begin());
                while (!e.empty() && e.back() == ' ') e.pop_back();
                if (!e.empty()) in->extensions.push_back(e);
                p = q + 1;
            }
        } else {
            delete in;
            return nullptr;
        }
    }
    // Every table is checked before the first loader runs, so a version mismatch leaves no library
    // half set up.
    for (auto &r : toRegister)
        if (r.second->requiredVersion > REXX_INTERPRETER_VERSION) { delete in; return nullptr; }
    allInstances().push_back(in);
    {
        std::lock_guard<std::mutex> lk(liveness().m);
        ++liveness().alive;
    }
    ThreadCtx *tc = attachThread(in);
    for (auto &r : toRegister) {
        std::string key = upper(r.first);
        // Another instance may have registered the same table; sharing its record keeps one users
        // set, and so one unloader call.
        NativeLibrary *lib = libraryOfEntry(r.second);
        if (!lib) {
            lib = new NativeLibrary();
            lib->name = r.first;
            lib->entry = r.second;
            // The table's address is part of the key, so two different tables registered under one
            // name get separate entries.
            openLibraries()["registered:" + key + ":" + std::to_string(reinterpret_cast<uintptr_t>(r.second))] = lib;
        }
        in->registered[key] = lib;
        runLoader(lib, in, tc->activity);
    }
    *ctx = tc;
    return in;
}

// Order matters: started threads finish first, remaining Rexx code is asked to halt, then
// finalizers, unloaders and streams follow. A second call returns at once.
void terminateInstance(Instance *in) {
    if (!instanceAlive(in)) return;
    waitForStartedThreads(in);
    for (Activity *a : in->activities)
        if (a->top) a->haltPending = true;
    // the unloaders get a context of this instance on the calling thread
    Activity *act = newActivity(in);
    ThreadCtx *tc = newThreadCtx(act, true);
    act->rootCtx = tc;
    // UNINITs still waiting run while the libraries they may call are loaded
    runPendingUninits(*act);
    releaseInstanceLibraries(in, tc);
    closeInstanceStreams(in);
    // Set after the unloaders have run, because attachThread refuses a terminated instance.
    in->terminated = true;
    detachThread(tc);
    // This thread's own activity is gone by now, so an empty set means nobody else is attached.
    // Otherwise the packages and .local are left in place for those threads.
    if (in->activities.empty()) {
        in->packages.clear();
        releasePackageCycles(in);
        // Replaced, not set to null: the old directory's contents are let go, yet code reaching
        // for .local still finds a directory.
        in->local = newDirectory();
        addStandardStreams(in->local.get());
    }
    std::lock_guard<std::mutex> lk(liveness().m);
    --liveness().alive;
    liveness().cv.notify_all();
}

bool anyInstanceAlive() {
    std::lock_guard<std::mutex> lk(liveness().m);
    return liveness().alive > 0;
}

void waitForAllTerminated() {
    std::unique_lock<std::mutex> lk(liveness().m);
    // The predicate is tested again after each wake-up, so a spurious one, or one of several
    // instances ending, does not end the wait.
    liveness().cv.wait(lk, [] { return liveness().alive == 0; });
}

// One thread may be attached to several instances, or several times to one, so the search goes on
// after a match and flags each attachment that has an activation.
int haltThread(pthread_t tid) {
    int found = 0;
    for (Instance *in : allInstances()) {
        if (!instanceAlive(in)) continue;
        for (Activity *a : in->activities)
            if (a->top && pthread_equal(a->tid, tid)) { a->haltPending = true; found = 1; }
    }
    return found;
}

void haltInstance(Instance *in) {
    if (!instanceAlive(in)) return;
    // An attachment with no activation is passed over, so no halt is left waiting on an idle
    // thread.
    for (Activity *a : in->activities)
        if (a->top) a->haltPending = true;
}

}  // namespace rexx
