// runtime.cpp - the lock, activities, conditions, message dispatch, class
// and symbol lookup.
#include <cctype>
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
// A ticket lock: threads get the lock in the order they asked for it, so a
// thread that offers it between clauses really hands it over.  The state is
// heap-allocated and never freed: threads may still take the lock while the
// process runs its exit handlers.

namespace gil {

namespace {
struct State {
    std::mutex m;
    std::condition_variable cv;
    uint64_t nextTicket = 0;
    uint64_t serving = 0;
    std::atomic<int> waiting{0};
    pthread_t owner{};
};
State &state() {
    static State *s = new State();
    return *s;
}
thread_local int depth = 0;
}  // namespace

void acquire() {
    State &s = state();
    if (depth > 0) { ++depth; return; }
    std::unique_lock<std::mutex> lk(s.m);
    uint64_t my = s.nextTicket++;
    if (my != s.serving) {
        s.waiting.fetch_add(1);
        s.cv.wait(lk, [&] { return s.serving == my; });
        s.waiting.fetch_sub(1);
    }
    s.owner = pthread_self();
    depth = 1;
}

void release() {
    if (--depth > 0) return;
    State &s = state();
    {
        std::lock_guard<std::mutex> lk(s.m);
        ++s.serving;
    }
    s.cv.notify_all();
}

bool held() { return depth > 0; }

bool tryAcquireFor(int ms) {
    if (depth > 0) { ++depth; return true; }
    State &s = state();
    for (int i = 0; i <= ms; ++i) {
        {
            std::lock_guard<std::mutex> lk(s.m);
            if (s.serving == s.nextTicket) {
                ++s.nextTicket;
                s.owner = pthread_self();
                depth = 1;
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

int releaseAll() {
    int d = depth;
    if (d == 0) return 0;
    depth = 1;
    release();
    return d;
}

void restore(int d) {
    if (d == 0) return;
    acquire();
    depth = d;
}

void yieldIfWanted() {
    if (state().waiting.load(std::memory_order_relaxed) == 0) return;
    int d = releaseAll();
    sched_yield();
    restore(d);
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

void raiseCondition(Activity &act, const std::string &name, ObjRef description, ObjRef additional, ObjRef extra) {
    Ref<RDirectory> d = newDirectory();
    d->table.put("CONDITION", newString(name));
    d->table.put("DESCRIPTION", description ? description.get() : B.empty);
    if (additional) d->table.put("ADDITIONAL", additional.get());
    if (extra) d->table.put("RC", extra.get());
    putCommon(act, d.get());
    throw ConditionUnwind{d};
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
