// interp.h - the interpreter proper: instances, threads (activities),
// activations, variables, packages, routines and conditions.
#ifndef REXXHOST_INTERP_H
#define REXXHOST_INTERP_H

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <pthread.h>
#include <set>
#include <string>
#include <vector>

#include "ast.h"
#include "object.h"
#include "rexxapi.h"

namespace rexx {

struct Instance;
struct Activation;
struct ThreadCtx;
struct NativeLibrary;

// ---------------------------------------------------------------- the lock

// One global interpreter lock.  It is re-entrant per thread.  Rexx code runs
// holding it and hands it over between clauses when another thread asks;
// native routines, commands and waits run without it.
namespace gil {
void acquire();
void release();
bool held();
extern std::atomic<int> dropRequest;
inline bool switchWanted() { return dropRequest.load(std::memory_order_relaxed) != 0; }
void yieldIfWanted();          // between clauses, when switchWanted()
int releaseAll();              // fully release; returns the depth to restore
bool tryAcquireFor(int ms);    // takes the lock only if it becomes free within ms
void restore(int depth);
}  // namespace gil

struct GilLock {
    GilLock() { gil::acquire(); }
    ~GilLock() { gil::release(); }
};

// ---------------------------------------------------------------- variables

struct Variable {
    uint32_t refs = 1;        // pools sharing it (EXPOSE)
    bool ofObject = false;    // an object variable: GUARD ... WHEN waiters watch it
    std::string name;
    ObjRef value;             // null: no value (never assigned or dropped)
};

struct VarPool {
    // A null variable: a name a kept pool keeps for its next code (see
    // releaseAll); it stands for no variable.
    std::unordered_map<std::string, Variable *> vars;
    std::vector<Variable *> slots;   // per-node cache of the Code that runs in this pool
    Activity *guardOwner = nullptr;  // object pools: the activity holding the guard
    int guardCount = 0;
    bool ofObject = false;           // the variables of an object (for one scope)
    VarPool() = default;
    VarPool(const VarPool &) = delete;
    ~VarPool();
    // A kept pool's emptied entries, reused for its next variables; an entry
    // whose variable no other pool shared keeps that variable, emptied.
    using Node = std::unordered_map<std::string, Variable *>::node_type;
    std::vector<Node> spareNodes;
    Variable *find(const std::string &name) const;
    Variable *get(const std::string &name);   // creates an unset variable
    void share(Variable *v);                  // EXPOSE: adopt another pool's variable
    // Drops every variable, leaving the pool empty; a pool kept for reuse
    // keeps the entries too, and when it has a few it keeps them in place:
    // its own variables without a value (as variables read before being set
    // are), the names of shared ones without a variable.
    void releaseAll(bool keepEntries = false);
private:
    static constexpr size_t kNamesKeptInPlace = 8;
    Node takeSpareNode();
    Variable *add(const std::string &name, std::unordered_map<std::string, Variable *>::iterator at);
    Variable *ownVariable(std::unordered_map<std::string, Variable *>::iterator at);
    void insertShared(Variable *v);
    bool emptyInPlace();
    void forgetSlots();
};

// The variables of one object, one pool per scope class. The first scope's
// pool is part of the block itself: most objects only ever have one, and an
// object made and dropped per call then costs one allocation for its pools.
struct ObjectVars {
    RClass *scope = nullptr;   // the scope of `first`
    VarPool first;
    std::vector<std::pair<RClass *, VarPool *>> more;   // further scopes, in the order first used
    ObjectVars() = default;
    ObjectVars(const ObjectVars &) = delete;
    ~ObjectVars();
};

// The block of a dropped object: emptied, and kept for the next object.
void dropObjectVars(ObjectVars *ov);

// ---------------------------------------------------------------- conditions

// Thrown inside the interpreter to unwind Rexx activations; never crosses
// the API (the API traps it into the thread context's pending condition).
struct ConditionUnwind {
    ObjRef condition;   // a Directory
    Activation *from = nullptr;   // RAISE PROPAGATE: raised in this one's caller
};
// EXIT: unwinds to the program's top.
struct ExitUnwind {
    ObjRef value;
};

// ---------------------------------------------------------------- packages

struct RoutineObj;

struct PackageObj : RObject {
    explicit PackageObj(RClass *c) : RObject(c, Prim::Package) {}
    ~PackageObj() override;
    std::unique_ptr<PackageAst> ast;
    std::string name;        // program name as shown in error reports
    std::string directory;   // where the file was found ("" for source text)
    Instance *instance = nullptr;
    std::vector<Ref<PackageObj>> required;
    std::map<std::string, RClass *> classes;        // all classes of this package
    std::map<std::string, RClass *> publicClasses;
    std::map<std::string, Ref<RoutineObj>> routines;        // own ::routines + library routines
    std::map<std::string, Ref<RoutineObj>> publicRoutines;
    bool installed = false;
    bool prologDone = false;
    std::vector<RObject *> literals;   // strings cached in the AST's literal nodes (owned)
    RClass *findClass(const std::string &upperName, int depth = 0);        // own, then required publics
    RClass *findClassPublic(const std::string &upperName, int depth = 0);
    RoutineObj *findRoutine(const std::string &upperName, int depth = 0);
    RoutineObj *findRoutinePublic(const std::string &upperName, int depth = 0);
};

struct RoutineObj : RObject {
    explicit RoutineObj(RClass *c) : RObject(c, Prim::Routine) {}
    std::string name;
    Code *code = nullptr;          // Rexx routine
    Ref<PackageObj> package;
    RexxRoutineEntryPoint native = nullptr;   // typed native routine
    std::vector<uint16_t> signature;          // cached from the entry
    bool signatureRead = false;
};

// ---------------------------------------------------------------- activations

enum class CallType : uint8_t { Program, Subroutine, Function, Method, Interpret };

struct Trap {
    bool on = false;
    bool isCall = false;       // CALL ON (not used for SYNTAX)
    std::string label;
};

// A copy into a recycled buffer (a call level's, a kept variable's) that
// usually holds that text already.
inline void assignIfChanged(std::string &to, const std::string &from) {
    if (to != from) to = from;
}

struct Activation {
    Activity *activity = nullptr;
    Activation *parent = nullptr;
    Code *code = nullptr;
    PackageObj *package = nullptr;
    VarPool *vars = nullptr;
    bool ownsVars = false;
    RObject *self = nullptr;           // methods
    RMethod *method = nullptr;
    RClass *scope = nullptr;
    std::vector<ObjRef> args;          // null entries: omitted
    std::string name;                  // routine/method/program name
    CallType callType = CallType::Program;
    bool internal = false;             // internal routine (label call)
    int line = 0;
    std::map<std::string, Trap> traps; // condition name -> trap
    ObjRef condition;                  // CONDITION('O')
    int digits = 9, fuzz = 0;
    bool engineering = false;
    char traceOption = 'N';            // TRACE setting
    bool traceInteractive = false;     // its "?" prefix
    bool traceClauses = false;         // the setting traces clauses (A C I L R)
    ObjRef contextObj;                 // .context, made on demand
    size_t pc = 0;                     // index into code->instrs of the top level
    bool procedureAllowed = false;     // next clause may be PROCEDURE
    bool replied = false;
    ObjRef replyValue;
    VarPool *guardPool = nullptr;      // the object pool whose guard this method holds
    std::string address;               // ADDRESS environments ("" = the default one)
    std::string previousAddress;
    const NestedLabel *resumeAt = nullptr;   // a label in a DO/OTHERWISE body to run from
    std::vector<NestedLabel> resumePath;     // after a nested REPLY: the rest of each body, innermost first
    // INTERPRET: how the interpreted clauses ended when they leave their own
    // code (RETURN, REPLY, SIGNAL to a label outside them)
    uint8_t interpretEnd = 0;
    std::string interpretLabel;
    // PROCEDURE EXPOSE of single elements: copied back to the caller's pool
    VarPool *exposedFrom = nullptr;
    std::vector<std::pair<std::string, std::string>> exposedElements;   // stem, tail

    // Argument i (from 0); null when omitted or beyond the last.
    RObject *argument(size_t i) const { return i < args.size() ? args[i].get() : nullptr; }

    // The NUMERIC, TRACE and ADDRESS settings: a called internal routine,
    // INTERPRET text and the part of a method that runs on after REPLY start
    // with those of the activation they come from; INTERPRET hands its back.
    void copySettingsFrom(const Activation &o) {
        digits = o.digits;
        fuzz = o.fuzz;
        engineering = o.engineering;
        traceOption = o.traceOption;
        traceInteractive = o.traceInteractive;
        traceClauses = o.traceClauses;
        assignIfChanged(address, o.address);
        assignIfChanged(previousAddress, o.previousAddress);
    }

    // Back to the state of a fresh Activation for the next call level, except
    // that `name` keeps its text: whoever runs the frame sets the name, and
    // its buffers survive so that repeated calls copy nothing. An argument
    // buffer nobody took back (giveBackArgs) is freed.
    void clearForReuse() {
        if (args.capacity()) std::vector<ObjRef>().swap(args);
        activity = nullptr;
        parent = nullptr;
        code = nullptr;
        package = nullptr;
        vars = nullptr;
        ownsVars = false;
        self = nullptr;
        method = nullptr;
        scope = nullptr;
        callType = CallType::Program;
        internal = false;
        line = 0;
        if (!traps.empty()) traps.clear();
        condition = nullptr;
        digits = 9;
        fuzz = 0;
        engineering = false;
        traceOption = 'N';
        traceInteractive = false;
        traceClauses = false;
        contextObj = nullptr;
        pc = 0;
        procedureAllowed = false;
        replied = false;
        replyValue = nullptr;
        guardPool = nullptr;
        address.clear();
        previousAddress.clear();
        resumeAt = nullptr;
        resumePath.clear();
        interpretEnd = 0;
        interpretLabel.clear();
        exposedFrom = nullptr;
        exposedElements.clear();
    }

};

// ---------------------------------------------------------------- activities

// The state of one thread attached to one instance.
struct Activity {
    Instance *instance = nullptr;
    pthread_t tid{};
    Activation *top = nullptr;      // innermost activation
    int depth = 0;                  // activation nesting
    uint64_t entered = 0;           // activations ever begun: whether an API call ran Rexx code
    char *stackLow = nullptr;       // lowest usable address (control stack full below)
    std::atomic<bool> haltPending{false};
    std::string haltDescription;
    Activity *outer = nullptr;      // the thread's previous attachment
    ThreadCtx *rootCtx = nullptr;   // the thread context of this attachment
    std::vector<Activation *> *spareFrames = nullptr;   // the thread's finished call levels (eval.cpp)
    std::vector<std::vector<ObjRef>> spareArgs;         // emptied argument lists, kept for their buffers
    std::vector<std::map<std::string, Trap>> spareTraps; // finished call levels' traps, kept for their nodes
    std::vector<std::unique_ptr<VarPool>> spareVars;     // finished call levels' emptied pools (eval.cpp)

    // Checks the control stack before a nested activation.
    void checkStack();
    // String value of any object (runs STRING for non-strings).
    std::string stringValue(RObject *o);
    ObjRef stringObject(RObject *o);  // an RString
};

Activity *currentActivity();    // of the calling thread, or null

// An argument list a call is done with: emptied, and its buffer kept for the
// next call's (evalArgs). A list moved into a call level has no buffer left,
// which the inline test sees without a call.
void keepArgBuffer(Activity &act, std::vector<ObjRef> &args);

inline void giveBackArgs(Activity &act, std::vector<ObjRef> &args) {
    if (args.capacity()) keepArgBuffer(act, args);
}

// An empty argument list with a kept buffer, when there is one. Out of line:
// it is on the path of every nested call, whose frames it would grow.
void takeArgBuffer(Activity &act, std::vector<ObjRef> &args);

// The innermost activation, or (outside any Rexx code) a per-thread one with
// the default NUMERIC settings: where native code finds DIGITS and FUZZ.
Activation &numericContext(Activity &act);

// ---------------------------------------------------------------- contexts

struct ThreadCtx {
    RexxThreadContext api;          // must stay first: handles cast back to ThreadCtx
    Activity *activity = nullptr;
    bool ownsActivity = false;      // made by AttachThread/RexxCreateInterpreter
    std::vector<RObject *> locals;  // strong references released at detach
    ObjRef pending;                 // pending condition
    ObjRef raised;                  // RaiseException*/RaiseCondition: raised when the routine returns
    Activation *caller = nullptr;   // for call contexts: the Rexx caller
    bool isCall = false;            // the context of a native routine call
    std::vector<std::string> stringCache;  // backing store for CSTRING results
};

struct CallCtx {
    RexxCallContext api;            // must stay first
    ThreadCtx tc;
    RoutineObj *routine = nullptr;
    const std::vector<ObjRef> *args = nullptr;   // the caller's, for the call's duration
    RArray *argArray = nullptr;     // all arguments as an Array, made when asked for (owned)
};

RArray *argumentArray(CallCtx &cc);

RObject *keepLocal(ThreadCtx *tc, RObject *o);   // adds a local reference, returns o
ThreadCtx *newThreadCtx(Activity *act, bool ownsActivity);
void releaseLocals(ThreadCtx *tc);   // drops the context's local references
void freeThreadCtx(ThreadCtx *tc);

// ---------------------------------------------------------------- instances

struct Instance {
    RexxInstance api;               // must stay first
    Ref<RDirectory> local;          // .local
    std::map<std::string, Ref<PackageObj>> packages;   // loaded files by full path
    std::set<PackageObj *> livePackages;               // every package made for it, until deleted (weak)
    std::map<std::string, NativeLibrary *> registered; // RegisterLibrary, by upper-cased name
    std::vector<NativeLibrary *> libraries;            // loaded for this instance
    std::vector<std::string> extensions;               // ExternalCallPathExt
    std::set<Activity *> activities;
    std::atomic<bool> terminated{false};
    std::atomic<int> startedRunning{0};   // threads started by START/REPLY still running
    std::deque<std::string> dataQueue;    // PUSH/QUEUE/PULL, under the interpreter lock
    bool elapsedStarted = false;          // TIME('E')/TIME('R'): one clock for the program's
    int64_t elapsedStartUs = 0;           // threads; both under the interpreter lock
};

Instance *instanceOf(RexxInstance *ri);
bool instanceAlive(Instance *in);

// Creates an instance and attaches the calling thread; null on failure.
Instance *createInstance(RexxOption *options, ThreadCtx **ctx);
void terminateInstance(Instance *in);
void haltInstance(Instance *in);
int haltThread(pthread_t tid);        // 1 when a thread running Rexx code was found
bool anyInstanceAlive();
void waitForAllTerminated();

// Attach/detach the calling thread (nesting).
ThreadCtx *attachThread(Instance *in);
void detachThread(ThreadCtx *tc);

// ---------------------------------------------------------------- native libraries

struct NativeLibrary {
    std::string name;                  // registered or file name
    void *handle = nullptr;            // dlopen handle, null for registered tables
    RexxPackageEntry *entry = nullptr;
    std::set<Instance *> users;        // instances whose loader ran
};

// Finds/loads the library for `::requires "name" LIBRARY`; raises on failure.
NativeLibrary *requireLibrary(Activity &act, Instance *in, const std::string &name);
void addLibraryRoutines(PackageObj *pkg, NativeLibrary *lib);
void releaseInstanceLibraries(Instance *in, ThreadCtx *tc);
// Calls a typed native routine with Rexx arguments; returns its result.
ObjRef callNativeRoutine(Activity &act, RoutineObj *r, const std::vector<ObjRef> &args);

// ---------------------------------------------------------------- running code

// Errors: raise a SYNTAX condition with Rexx error major.minor and inserts.
[[noreturn]] void raiseError(Activity &act, int major, int minor, const std::vector<std::string> &inserts = {});
// Raise SYNTAX 40.900-style from a code given as 40900 with substitutions.
[[noreturn]] void raiseErrorCode(Activity &act, size_t code, const std::vector<ObjRef> &subs);
[[noreturn]] void raiseCondition(Activity &act, const std::string &name, ObjRef description,
                                 ObjRef additional, ObjRef extra = ObjRef());
ObjRef makeCondition(Activity &act, const std::string &name, ObjRef description,
                     ObjRef additional, ObjRef extra = ObjRef());
// TRACE settings: changes a's from `setting` (error 24.1 when it is none);
// the current one as TRACE() answers it.
void setTrace(Activity &act, Activation &a, const std::string &setting);
std::string traceSetting(const Activation &a);
// Raises condition `cond` named `name` in activation `a`: a CALL ON trap
// runs its handler and returns; otherwise it throws.
void signalCondition(Activation &a, const std::string &name, ObjRef cond);
ObjRef makeSyntaxCondition(Activity &act, int major, int minor, const std::string &message,
                           ObjRef additional = ObjRef());

// Sends a message.  `args` entries may be null (omitted).  Result may be null
// (no value).  Raises 97.1 when not understood.
ObjRef send(Activity &act, RObject *receiver, const std::string &upperName,
            const std::vector<ObjRef> &args, RClass *startAfter = nullptr);
// Runs method `m` (native or Rexx) on `receiver`.
ObjRef invokeMethod(Activity &act, RMethod *m, RObject *receiver, const std::vector<ObjRef> &args);
ObjRef send0(Activity &act, RObject *receiver, const std::string &upperName);
ObjRef send1(Activity &act, RObject *receiver, const std::string &upperName, RObject *a1);

// Runs a Rexx method body on `self`.
ObjRef runMethod(Activity &act, RMethod *m, RObject *self, const std::vector<ObjRef> &args);
// The same with an argument list the call level takes over (its buffer goes
// back to the activity's spares when the call ends).
ObjRef runMethodTakingArgs(Activity &act, RMethod *m, RObject *self, std::vector<ObjRef> &&args);
ObjRef callRoutine(Activity &act, RoutineObj *r, const std::vector<ObjRef> &args, CallType ct);
// Runs r as a program: its variables start as the entries of vars (keys are
// variable names, upper case) and, once it ends by RETURN, EXIT or the end of
// its code, vars holds exactly its variables. EXIT's value is the result. A
// condition leaves vars as it was.
ObjRef runRoutineWithVariables(Activity &act, RoutineObj *r, const std::vector<ObjRef> &args,
                               RDirectory *vars);
// Runs a package's prolog as a program with arguments; handles EXIT.
ObjRef runProgram(Activity &act, PackageObj *pkg, const std::vector<ObjRef> &args, CallType ct);

// Packages.
Ref<PackageObj> loadPackageFile(Activity &act, Instance *in, const std::string &name,
                                const std::string &callerDir, bool runProlog);
Ref<PackageObj> packageFromSource(Activity &act, Instance *in, const std::string &name,
                                  const char *src, size_t len, bool runProlog);
// Parse only; on bad syntax returns null and sets *cond to the SYNTAX condition.
Ref<PackageObj> parsePackage(Activity &act, Instance *in, const std::string &name,
                             const char *src, size_t len, ObjRef *cond);
void installPackage(Activity &act, PackageObj *pkg);
// At termination: drops the references by which the instance's packages keep
// each other alive (see packages.cpp).
void releasePackageCycles(Instance *in);
bool classReaches(RClass *from, RClass *target);   // through superclasses and mixins
std::string findProgramFile(Instance *in, const std::string &name, const std::string &callerDir);

// Bumped whenever a package gains routines or required packages, so that
// call sites that cached a built-in function look again.
extern uintptr_t routineEpoch;

// Class lookup in a package chain, then .local, then .environment.
RClass *lookupClass(Activity &act, PackageObj *pkg, const std::string &upperName);
// `ofPackage`, when given, is set to the class when the package chain has it
// (what the package finds stays found while routineEpoch holds).
ObjRef lookupEnvSymbol(Activity &act, PackageObj *pkg, const std::string &upperName,
                       RClass **ofPackage = nullptr);

// "I.J" of a compound name given as text, its variable parts replaced by their values.
std::string substituteTail(Activity &act, VarPool *vars, const std::string &tail);

// The .context object of an activation.
ObjRef contextObject(Activation *a);

// The external data queue (queue.cpp): one per instance.
void queueLine(Activity &act, std::string line, bool lifo);   // PUSH (lifo) / QUEUE
size_t queuedLines(Activity &act);
std::string pullLine(Activity &act);          // the queue's first line, else a line of .input

// The default ADDRESS environment's name.
extern const char *const kDefaultAddress;

// Built-in functions (builtins.cpp): returns true when `name` is one.
bool callBuiltin(Activity &act, const std::string &name, const std::vector<ObjRef> &args, ObjRef *result);

// Installs the native methods of the built-in classes (classes.cpp) and of
// Message and START (threads.cpp).
void installBuiltinMethods();
void installThreadMethods();

// Writes the error report of a condition nobody trapped to standard error.
void printUncaught(Activity &act, RObject *cond);

// Guards of guarded methods (threads.cpp).
void acquireGuard(Activity &act, VarPool *pool);
void releaseGuard(Activity &act, VarPool *pool);
void guardWhen(Activity &act, VarPool *pool, bool on, const std::function<bool()> &cond);
// Wakes GUARD ... WHEN waiters after an object variable was assigned.
extern std::atomic<int> whenWaiters;
void objectVariablesChanged();
inline void noteAssigned(Variable *v) {
    if (v->ofObject && whenWaiters.load(std::memory_order_relaxed)) objectVariablesChanged();
}
// REPLY: continues activation `a` from a.pc on a new thread.
void continueOnNewThread(Activation &a);
void waitForStartedThreads(Instance *in);

// Process-wide search directory of the runtime's own lib (next to librexx).
const std::string &runtimeLibDir();

std::string upper(const std::string &s);

}  // namespace rexx

#endif
