// eval.cpp - the evaluator: expressions, instructions and activations.
#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <type_traits>

#include "arith.h"
#include "errors.h"
#include "interp.h"
#include "spare_blocks.h"
#include "streams.h"
#include "trace.h"

namespace rexx {

ObjRef runActivation(Activation &a);
VarPool *objectPool(RObject *o, RClass *scope);

__attribute__((noinline)) void keepArgBuffer(Activity &act, std::vector<ObjRef> &args) {
    args.clear();
    if (args.capacity() <= 16 && act.spareArgs.size() < 32) act.spareArgs.push_back(std::move(args));
}

__attribute__((noinline)) void takeArgBuffer(Activity &act, std::vector<ObjRef> &args) {
    if (act.spareArgs.empty()) return;
    args.swap(act.spareArgs.back());
    act.spareArgs.pop_back();
}

namespace {

// A call level keeps its Activation off the native stack, so that deep Rexx
// recursion fits thread stacks of a megabyte; finished ones are kept per
// thread for the next call.
struct FrameSpares {
    std::vector<Activation *> list;
    ~FrameSpares() { for (Activation *a : list) delete a; }
};

std::vector<Activation *> &frameSpares() {
    thread_local FrameSpares spares;
    return spares.list;
}

// A finished call level's traps: kept, so that the next call that inherits
// traps copies them into nodes that exist already.
__attribute__((noinline)) void keepTraps(Activity &act, std::map<std::string, Trap> &traps) {
    if (act.spareTraps.size() < 8) act.spareTraps.push_back(std::move(traps));
    traps.clear();
}

// A called routine's traps are its caller's.
__attribute__((noinline)) void inheritTraps(Activity &act, Activation &inner, const Activation &from) {
    if (!act.spareTraps.empty()) {
        inner.traps.swap(act.spareTraps.back());
        act.spareTraps.pop_back();
    }
    inner.traps = from.traps;
}

// A call level's variables come in a pool a finished level emptied: its hash
// buckets and slot cache stay allocated. Only a pool whose table never grew
// past the size a new one takes at its first variable is kept, so that a
// kept pool lists its variables in the order a new one would.
size_t freshBucketCount() {
    static const size_t n = [] {
        std::unordered_map<std::string, Variable *> m;
        m.emplace(std::string(), nullptr);
        return m.bucket_count();
    }();
    return n;
}

VarPool *newVarPool(Activity &act) {
    if (act.spareVars.empty()) return new VarPool();
    VarPool *p = act.spareVars.back().release();
    act.spareVars.pop_back();
    return p;
}

void dropVarPool(Activity &act, VarPool *p) {
    if (act.spareVars.size() >= 32 || p->vars.bucket_count() > freshBucketCount()) {
        delete p;
        return;
    }
    p->releaseAll(true);
    act.spareVars.emplace_back(p);
}

// The activity keeps a pointer to its thread's list, so that a call finds it
// without a thread-local look-up.
struct NewFrame {
    Activation *a;
    Activity &act;
    std::vector<Activation *> &spares;
    explicit NewFrame(Activity &ac)
        : act(ac), spares(ac.spareFrames ? *ac.spareFrames : *(ac.spareFrames = &frameSpares())) {
        if (spares.empty()) { a = new Activation(); return; }
        a = spares.back();
        spares.pop_back();
    }
    ~NewFrame() { recycle(a, act, spares); }
    NewFrame(const NewFrame &) = delete;
    Activation &operator*() { return *a; }
    Activation *operator->() { return a; }
    __attribute__((noinline)) static void recycle(Activation *a, Activity &act, std::vector<Activation *> &spares) {
        giveBackArgs(act, a->args);
        if (!a->traps.empty()) keepTraps(act, a->traps);
        a->clearForReuse();
        if (spares.size() < 32) spares.push_back(a);
        else delete a;
    }
};

enum class Flow : uint8_t { Normal, Leave, Iterate, Return, Signal, Reply };

// Where a label sends the code running: after `index` of the top-level
// instructions, or into a DO/OTHERWISE body.
struct LabelTarget {
    size_t index = 0;
    const NestedLabel *nested = nullptr;
};

bool findLabel(const Code *code, const std::string &name, LabelTarget *t) {
    auto it = code->labels.find(name);
    if (it != code->labels.end()) {
        t->index = it->second;
        t->nested = nullptr;
        return true;
    }
    auto n = code->nestedAt.find(name);
    if (n == code->nestedAt.end()) return false;
    t->nested = &n->second;
    return true;
}

// The activation whose code an INTERPRET text runs in (itself when it runs
// no text).
Activation &hostOf(Activation &a) {
    Activation *h = &a;
    while (h->callType == CallType::Interpret && h->parent) h = h->parent;
    return *h;
}

void jumpTo(Activation &a, const LabelTarget &t) {
    a.resumeAt = t.nested;
    a.pc = t.nested ? a.code->instrs.size() : t.index + 1;
}

const std::string kSigl = "SIGL", kResult = "RESULT";

// What a non-normal flow carries; one per activation run.
struct FlowState {
    std::string name;     // LEAVE/ITERATE target, SIGNAL label
    ObjRef value;         // RETURN value
    int line = 0;         // line of the SIGNAL
};

struct Runner {
    Activation &a;
    Activity &act;
    FlowState flow;
    unsigned clauses = 0;
    // eval's stack probe: the activity's stack limit, or above every address
    // while results are traced, which sends each evaluation through evalTraced
    const char *evalLow;
    int traceDepth = 0;           // evalTraced's nesting in the clause
    bool traceAssigning = false;  // the clause's value shows as ">=>", not ">>>"
    const Instr *traceLast = nullptr;  // the clause traced last

    // the counter of variable cache slots: the host code's, for INTERPRET text
    // shares the host's variable pool
    size_t *slotCounter;

    explicit Runner(Activation &ac)
        : a(ac), act(*ac.activity), evalLow(ac.activity->stackLow), slotCounter(&hostOf(ac).code->varSlots) {}

    ObjRef eval(Expr *e);
    ObjRef evalNode(Expr *e);
    ObjRef evalTraced(Expr *e);
    void traceClauseStart(Instr *i);
    Flow execAssignTraced(AssignInstr *as);
    std::string evalString(Expr *e) { ObjRef v = eval(e); return act.stringValue(v.get()); }
    bool evalLogical(Expr *e, const char *what);

    Flow exec(Instr *i);
    Flow execList(const std::vector<Instr *> &list);
    Flow execDo(DoInstr *d);
    Flow execSelect(SelectInstr *s);
    Flow execParse(ParseInstr *p);
    Flow execRaise(RaiseInstr *r);
    Flow execForward(ForwardInstr *f);
    Flow execInterpret(SayInstr *in);
    Flow execQueue(SayInstr *q);
    Flow execSay(SayInstr *s);
    Flow execExprStmt(ExprStmtInstr *x);
    Flow execOnOff(OnOffInstr *o);
    Flow execExitReply(ReturnInstr *r);
    Flow execMethodExpose(ExposeInstr *x);
    Flow execProcedure(ProcedureInstr *p, bool allowed);
    Flow execSignalValue(SignalValueInstr *s);
    Flow execTrace(TraceInstr *t);
    void execAddress(AddressInstr *ad);
    void runCommand(const std::string &env, const std::string &cmd);
    void execUseArg(UseArgInstr *u);
    void execExpose(const std::vector<ExposeItem> &items, VarPool *from, bool procedure);
    void exposeName(const std::string &n, VarPool *from, bool procedure);
    void exposeElement(const std::string &stem, const std::string &tail, VarPool *from);
    void execDrop(DropInstr *d);
    void clause(Instr *i);
    void clauseEvents();

    // variables
    Variable *simpleVar(VarExpr *e);
    Variable *namedVar(const std::string &name) { return a.vars->get(name); }
    // The variable behind a per-node cache slot of the running code.
    Variable *slotVar(size_t &slot, const std::string &name) {
        auto &slots = a.vars->slots;
        if (slot && slot < slots.size())
            if (Variable *v = slots[slot]) return v;
        return fillSlot(slot, name);
    }
    Variable *fillSlot(size_t &slot, const std::string &name);
    RStem *stemOf(const std::string &stemName, Variable **var = nullptr);
    const std::string &tailOf(CompoundExpr *c, std::string &buf, uint32_t *hash = nullptr);
    ObjRef varValue(Expr *e);
    ObjRef compoundValue(CompoundExpr *c);
    ObjRef valueOfName(const std::string &name);
    void assign(Expr *target, ObjRef value);
    void assignElement(CompoundExpr *c, RObject *value);
    void storeElement(CompoundExpr *c, std::string_view tail, uint32_t hash, RObject *value);
    bool appendToVar(AssignInstr *as);
    void assignArithmetic(AssignInstr *as);
    RObject *heldValue(Expr *e);
    RObject *heldElement(CompoundExpr *c);
    void setWhole(Variable *v, int64_t z);
    bool stepInWord(Variable *v, int32_t by, int32_t to, int &cmp);
    ObjRef callFunction(const std::string &name, bool quoted, std::vector<ObjRef> &&args,
                        CallType ct, int line, const EvalCache *site = nullptr);
    ObjRef callInternal(const std::string &name, LabelTarget label, std::vector<ObjRef> &&args,
                        CallType ct, int line, RObject *condition = nullptr, Code *code = nullptr);
    ObjRef callOther(const std::string &name, bool quoted, const std::vector<ObjRef> &args, CallType ct,
                     const EvalCache *site, int line);
    // SIGL and RESULT through slots of the code, unless it is INTERPRET text,
    // whose slots are the host code's
    Variable *namedSlotVar(size_t &slot, const std::string &name) {
        return slotCounter == &a.code->varSlots ? slotVar(slot, name) : a.vars->get(name);
    }
    Variable *siglVar() { return namedSlotVar(a.code->siglSlot, kSigl); }
    Variable *resultVar() { return namedSlotVar(a.code->resultSlot, kResult); }
    Flow execCall(CallInstr *c);
    std::vector<ObjRef> evalArgs(const std::vector<Expr *> &args);
    ObjRef binary(BinaryExpr *b);
    ObjRef unary(UnaryExpr *u);
    ObjRef evalIndex(IndexExpr *ix);
    ObjRef evalCall(CallExpr *c);
    ObjRef evalArgCall(CallExpr *c);
    ObjRef evalMessage(MessageExpr *m);
    ObjRef envSymbol(EnvExpr *e);
    void cacheLiteral(LiteralExpr *e);
    Flow execGuard(GuardInstr *g);
    Flow execNumeric(NumericInstr *n);
    Flow execCommand(CommandInstr *c);
    ObjRef sendMessage(MessageExpr *m, ObjRef *receiver);
    ObjRef compare(Op op, RObject *l, RObject *r);
    void novalue(const std::string &name);
};

// Normal comparison of two non-numeric texts: leading and trailing blanks
// ignored, the shorter padded with blanks.
int normalCompare(std::string_view x, std::string_view y) {
    size_t xb = x.find_first_not_of(' '), yb = y.find_first_not_of(' ');
    if (xb == std::string::npos) xb = x.size();
    if (yb == std::string::npos) yb = y.size();
    size_t xe = x.find_last_not_of(' '), ye = y.find_last_not_of(' ');
    xe = xe == std::string::npos ? xb : xe + 1;
    ye = ye == std::string::npos ? yb : ye + 1;
    size_t xl = xe - xb, yl = ye - yb, n = xl > yl ? xl : yl;
    for (size_t i = 0; i < n; ++i) {
        unsigned char cx = i < xl ? static_cast<unsigned char>(x[xb + i]) : ' ';
        unsigned char cy = i < yl ? static_cast<unsigned char>(y[yb + i]) : ' ';
        if (cx != cy) return cx < cy ? -1 : 1;
    }
    return 0;
}

int strictCompare(std::string_view x, std::string_view y) {
    int c = std::memcmp(x.data(), y.data(), x.size() < y.size() ? x.size() : y.size());
    if (c) return c < 0 ? -1 : 1;
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// A user class may define an operator method; built-in classes other than
// String fall back to string values (or identity for = and ==).
RMethod *operatorOverride(RObject *l, Op op) {
    if (isStringLike(l) && l->cls == B.String) return nullptr;
    RMethod *m = findMethod(l, opSymbol(op));
    if (m && !m->native) return m;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- variables

VarPool::~VarPool() {
    releaseAll();
    for (Node &n : spareNodes) delete n.mapped();
}

// A kept pool of a few names keeps them where they are: its own variables
// stay without a value, and a name whose variable another pool shares
// (EXPOSE) keeps an entry without one. The next code to run in the pool, as
// often as not the same, finds its names without inserting them.
bool VarPool::emptyInPlace() {
    if (vars.size() > kNamesKeptInPlace) return false;
    for (auto &kv : vars) {
        Variable *v = kv.second;
        if (!v) continue;
        if (v->refs == 1) {
            v->value = ObjRef();
        } else {
            --v->refs;
            kv.second = nullptr;
        }
    }
    return true;
}

void VarPool::releaseAll(bool keepEntries) {
    if (keepEntries && emptyInPlace()) {
        forgetSlots();
        return;
    }
    for (auto &kv : vars) {
        Variable *v = kv.second;
        if (!v) continue;
        if (--v->refs == 0) {
            if (keepEntries) v->value = ObjRef();   // kept with its entry, for the next variable
            else delete v;
        } else if (keepEntries) {
            kv.second = nullptr;   // another pool's still
        }
    }
    if (keepEntries) {
        while (!vars.empty()) spareNodes.push_back(vars.extract(vars.begin()));
    } else {
        vars.clear();
    }
    if (keepEntries) forgetSlots();
    else slots.clear();
}

// A kept pool's next code usually has as many slots: emptied, not shrunk.
void VarPool::forgetSlots() {
    if (slots.size() <= 64) std::fill(slots.begin(), slots.end(), nullptr);
    else slots.clear();
}

// The pools go in the order their scopes were first used.
ObjectVars::~ObjectVars() {
    first.releaseAll();
    for (auto &p : more) delete p.second;
}

namespace {
// Objects made and dropped by the thousand (a wrapper per call) each need a
// block of variables: the emptied blocks of dropped ones are kept per thread,
// with their first pool's buckets.
thread_local SpareBlocks<ObjectVars, 16> spareObjectVars;
void freeObjectVars(void *p) { delete static_cast<ObjectVars *>(p); }

ObjectVars *newObjectVars() {
    if (void *p = spareObjectVars.take()) return static_cast<ObjectVars *>(p);
    ObjectVars *ov = new ObjectVars();
    ov->first.ofObject = true;
    return ov;
}
}  // namespace

void dropObjectVars(ObjectVars *ov) {
    // a kept block lists its variables in the order a new one would
    if (!spareObjectVars.hasRoom() || ov->first.vars.bucket_count() > freshBucketCount()) {
        delete ov;
        return;
    }
    ov->first.releaseAll(true);
    for (auto &p : ov->more) delete p.second;
    ov->more.clear();
    ov->scope = nullptr;
    spareObjectVars.keep(ov, freeObjectVars);
}

Variable *VarPool::find(const std::string &name) const {
    auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second;
}

Variable *VarPool::get(const std::string &name) {
    auto it = vars.find(name);
    if (it != vars.end() && it->second) return it->second;
    return add(name, it);
}

// A variable for a name the pool lacks (`at` is the end) or keeps without
// one. Out of line, so that finding a variable stays a short call.
__attribute__((noinline)) Variable *VarPool::add(const std::string &name,
                                                 std::unordered_map<std::string, Variable *>::iterator at) {
    if (at != vars.end()) return ownVariable(at);
    if (spareNodes.empty()) {
        Variable *v = new Variable();
        v->name = name;
        v->ofObject = ofObject;
        vars.emplace(name, v);
        return v;
    }
    auto node = takeSpareNode();
    Variable *v = node.mapped();   // an entry kept with its own emptied variable
    if (v) v->refs = 1;
    else v = new Variable();
    assignIfChanged(v->name, name);   // a kept entry often had this very name
    v->ofObject = ofObject;
    assignIfChanged(node.key(), name);
    node.mapped() = v;
    vars.insert(std::move(node));
    return v;
}

// A kept name without a variable gets one of its own.
Variable *VarPool::ownVariable(std::unordered_map<std::string, Variable *>::iterator at) {
    Variable *v = new Variable();
    v->name = at->first;
    v->ofObject = ofObject;
    at->second = v;
    return v;
}

VarPool::Node VarPool::takeSpareNode() {
    Node node = std::move(spareNodes.back());
    spareNodes.pop_back();
    return node;
}

// A pool of a few names finds one without hashing it: look first, insert
// only a name the pool does not have.
void VarPool::share(Variable *v) {
    auto it = vars.find(v->name);
    if (it == vars.end()) {
        insertShared(v);
        return;
    }
    if (it->second == v) return;
    if (!it->second) {   // a kept name without a variable
        it->second = v;
        ++v->refs;
        return;
    }
    // the slot cache may point at the variable being replaced
    for (auto &s : slots) if (s == it->second) s = nullptr;
    if (--it->second->refs == 0) delete it->second;
    it->second = v;
    ++v->refs;
}

void VarPool::insertShared(Variable *v) {
    if (spareNodes.empty()) {
        vars.emplace(v->name, v);
    } else {
        Node node = takeSpareNode();
        delete node.mapped();
        assignIfChanged(node.key(), v->name);
        node.mapped() = v;
        vars.insert(std::move(node));
    }
    ++v->refs;
}

Variable *Runner::fillSlot(size_t &slot, const std::string &name) {
    if (!slot) slot = ++*slotCounter;
    auto &slots = a.vars->slots;
    if (slot >= slots.size()) slots.resize(slot + 16, nullptr);
    Variable *v = slots[slot];
    if (!v) { v = a.vars->get(name); slots[slot] = v; }
    return v;
}

Variable *Runner::simpleVar(VarExpr *e) { return slotVar(e->cacheTag, e->name); }

RStem *Runner::stemOf(const std::string &stemName, Variable **var) {
    Variable *v = a.vars->get(stemName);
    if (var) *var = v;
    if (!v->value || v->value->prim != Prim::Stem) v->value = newStem(stemName);
    return static_cast<RStem *>(v->value.get());
}

// The tail of a compound symbol with its variables substituted. A tail of one
// variable that holds a string is that string itself, not a copy (and its
// hash, when asked for, may come from the string's whole value); otherwise
// the tail is built in `buf`.
const std::string &Runner::tailOf(CompoundExpr *c, std::string &buf, uint32_t *hash) {
    if (c->tailSlots.size() != c->tails.size()) c->tailSlots.assign(c->tails.size(), 0);
    if (c->tails.size() == 1) {
        const TailPart &t = c->tails[0];
        Variable *v = t.isConstant ? nullptr : slotVar(c->tailSlots[0], t.text);
        if (!v || !v->value) {
            if (hash) *hash = StrTable::hashOf(t.text);
            return t.text;
        }
        if (isStringLike(v->value.get())) {
            RString *s = static_cast<RString *>(v->value.get());
            const std::string &text = s->value;
            if (hash) *hash = StrTable::hashOf(s);
            return text;
        }
    }
    buf.clear();
    for (size_t i = 0; i < c->tails.size(); ++i) {
        if (i) buf += '.';
        const TailPart &t = c->tails[i];
        if (t.isConstant) { buf += t.text; continue; }
        Variable *v = slotVar(c->tailSlots[i], t.text);
        if (v->value) buf += act.stringValue(v->value.get());
        else buf += t.text;
    }
    if (hash) *hash = StrTable::hashOf(buf);
    return buf;
}

// The tail of a compound name given as text ("I.J" of "S.I.J"): each part
// that is a variable symbol is replaced by its value, as in a compound symbol.
std::string substituteTail(Activity &act, VarPool *vars, const std::string &tail) {
    std::string out;
    for (size_t p = 0;;) {
        size_t q = tail.find('.', p);
        if (q == std::string::npos) q = tail.size();
        std::string part = tail.substr(p, q - p);
        if (!part.empty() && !std::isdigit(static_cast<unsigned char>(part[0]))) {
            Variable *tv = vars->find(part);
            out += tv && tv->value ? act.stringValue(tv->value.get()) : part;
        } else {
            out += part;
        }
        if (q == tail.size()) return out;
        out += '.';
        p = q + 1;
    }
}

// The value of a variable given by name; a compound name's tail parts are
// substituted like those of a compound symbol.
ObjRef Runner::valueOfName(const std::string &name) {
    size_t dot = name.find('.');
    if (dot == std::string::npos) {
        Variable *v = a.vars->get(name);
        return v->value ? v->value : ObjRef(newString(name));
    }
    std::string stem = name.substr(0, dot + 1), tail = substituteTail(act, a.vars, name.substr(dot + 1));
    Variable *sv = a.vars->get(stem);
    if (sv->value && sv->value->prim == Prim::Stem)
        if (RObject *o = stemElement(static_cast<RStem *>(sv->value.get()), tail)) return o;
    return newString(stem + tail);
}

void Runner::novalue(const std::string &name) {
    auto it = a.traps.find("NOVALUE");
    if (it != a.traps.end() && it->second.on) raiseCondition(act, "NOVALUE", newString(name), ObjRef());
}

ObjRef Runner::varValue(Expr *e) {
    if (e->kind == ExprKind::Var) {
        VarExpr *ve = static_cast<VarExpr *>(e);
        Variable *v = simpleVar(ve);
        if (v->value) return v->value;
        if (a.self && ve->name.size() == 4 && ve->name == "SELF") return a.self;
        if (a.scope && ve->name == "SUPER") return a.scope->superclass ? ObjRef(a.scope->superclass) : ObjRef(B.nil);
        novalue(ve->name);
        return newString(ve->name);
    }
    if (e->kind == ExprKind::Stem) {
        VarExpr *ve = static_cast<VarExpr *>(e);
        return stemOf(ve->name);
    }
    return compoundValue(static_cast<CompoundExpr *>(e));
}

// Out of line: its strings would otherwise sit in eval's frame, which is on
// the path of every nested call.
__attribute__((noinline)) ObjRef Runner::compoundValue(CompoundExpr *c) {
    std::string buf;
    uint32_t hash;
    const std::string &tail = tailOf(c, buf, &hash);
    Variable *sv = slotVar(c->cacheTag, c->stem);
    if (sv->value && sv->value->prim == Prim::Stem) {
        if (RObject *o = stemElement(static_cast<RStem *>(sv->value.get()), tail, hash)) return o;
    } else if (sv->value) {
        return sv->value;  // a stem variable assigned a plain value
    }
    novalue(c->stem + tail);
    return newString(c->stem + tail);
}

// A tail of one variable holding a string is that string's text, taken as
// it stands: nothing runs before the value is stored, so a value that a
// variable or literal holds needs no reference of ours. Building any other
// tail may run a STRING method, which could drop it.
void Runner::assignElement(CompoundExpr *c, RObject *value) {
    if (c->tails.size() == 1 && !c->tails[0].isConstant && c->tailSlots.size() == 1) {
        RObject *t = slotVar(c->tailSlots[0], c->tails[0].text)->value.get();
        if (isStringLike(t)) {
            const RString *k = static_cast<const RString *>(t);
            storeElement(c, k->value.view(), StrTable::hashOf(k), value);
            return;
        }
    }
    ObjRef keep(value);
    std::string buf;
    uint32_t hash;
    const std::string &tail = tailOf(c, buf, &hash);
    storeElement(c, tail, hash, value);
}

inline void Runner::storeElement(CompoundExpr *c, std::string_view tail, uint32_t hash, RObject *value) {
    Variable *sv = slotVar(c->cacheTag, c->stem);
    if (!sv->value || sv->value->prim != Prim::Stem) sv->value = newStem(c->stem);
    static_cast<RStem *>(sv->value.get())->elements.put(tail, hash, value);
    noteAssigned(sv);
}

void Runner::assign(Expr *target, ObjRef value) {
    switch (target->kind) {
    case ExprKind::Var: {
        Variable *v = simpleVar(static_cast<VarExpr *>(target));
        v->value = std::move(value);
        noteAssigned(v);
        return;
    }
    case ExprKind::Stem: {
        VarExpr *ve = static_cast<VarExpr *>(target);
        Variable *v = a.vars->get(ve->name);
        if (value && value->prim == Prim::Stem) {
            v->value = value;
        } else {
            RStem *st = newStem(ve->name);
            st->defaultValue = value;
            v->value = st;
        }
        noteAssigned(v);
        return;
    }
    case ExprKind::Compound:
        assignElement(static_cast<CompoundExpr *>(target), value.get());
        return;
    case ExprKind::Message: {
        MessageExpr *m = static_cast<MessageExpr *>(target);
        ObjRef recv = eval(m->target);
        std::vector<ObjRef> args{value};
        for (Expr *x : m->args) args.push_back(x ? eval(x) : ObjRef());
        RClass *after = nullptr;
        if (m->scope && a.scope) after = a.scope;
        send(act, recv.get(), m->name + "=", args, after);
        return;
    }
    case ExprKind::Index: {
        IndexExpr *ix = static_cast<IndexExpr *>(target);
        ObjRef recv = eval(ix->target);
        std::vector<ObjRef> args{value};
        for (Expr *x : ix->args) args.push_back(x ? eval(x) : ObjRef());
        send(act, recv.get(), "[]=", args);
        return;
    }
    default:
        raiseError(act, 31, 1, {});
    }
}

// ---------------------------------------------------------------- expressions

// Argument lists reuse the buffers of finished ones: a call allocates none.
std::vector<ObjRef> Runner::evalArgs(const std::vector<Expr *> &args) {
    std::vector<ObjRef> out;
    takeArgBuffer(act, out);
    out.reserve(args.size());
    for (Expr *x : args) out.push_back(x ? eval(x) : ObjRef());
    return out;
}

bool Runner::evalLogical(Expr *e, const char *what) {
    ObjRef v = eval(e);
    if (v.get() == B.trueObj) return true;
    if (v.get() == B.falseObj) return false;
    std::string s = act.stringValue(v.get());
    if (s == "1") return true;
    if (s == "0") return false;
    int minor = std::strcmp(what, "WHEN") == 0 ? 2 : std::strcmp(what, "WHILE") == 0 ? 3
              : std::strcmp(what, "UNTIL") == 0 ? 4 : 1;
    raiseError(act, 34, minor, {s});
}

// The text of a string object as it stands; other objects are asked for
// their string value into `tmp`.
static std::string_view textOf(Activity &act, RObject *o, std::string &tmp) {
    if (isStringLike(o)) return static_cast<RString *>(o)->value.view();
    tmp = act.stringValue(o);
    return tmp;
}

ObjRef Runner::compare(Op op, RObject *l, RObject *r) {
    bool strict = op >= Op::StrictEq && op <= Op::StrictLe;
    if (!isStringLike(l) && (op == Op::Eq || op == Op::Ne || op == Op::StrictEq || op == Op::StrictNe)) {
        // objects compare by identity unless a class defines "=" / "=="
        RMethod *m = findMethod(l, (op == Op::Eq || op == Op::Ne) ? "=" : "==");
        bool eq;
        if (m && !m->native) {
            ObjRef res = runMethod(act, m, l, {ObjRef(r)});
            eq = res && act.stringValue(res.get()) == "1";
        } else {
            eq = l == r;
        }
        bool want = op == Op::Eq || op == Op::StrictEq;
        return boolObj(eq == want);
    }
    // strings compare as they stand, without copies: a long string tested
    // against '' in a loop costs nothing per test
    int c;
    if (strict || !numericCompare(a, l, r, &c)) {
        std::string t1, t2;
        std::string_view ls = textOf(act, l, t1), rs = textOf(act, r, t2);
        c = strict ? strictCompare(ls, rs) : normalCompare(ls, rs);
    }
    bool res = false;
    switch (op) {
    case Op::Eq: case Op::StrictEq: res = c == 0; break;
    case Op::Ne: case Op::StrictNe: res = c != 0; break;
    case Op::Gt: case Op::StrictGt: res = c > 0; break;
    case Op::Lt: case Op::StrictLt: res = c < 0; break;
    case Op::Ge: case Op::StrictGe: res = c >= 0; break;
    case Op::Le: case Op::StrictLe: res = c <= 0; break;
    default: break;
    }
    return boolObj(res);
}


static ObjRef joined(Activity &act, RObject *l, RObject *r, bool blank) {
    std::string t1, t2;
    std::string_view x = textOf(act, l, t1);
    std::string_view y = textOf(act, r, t2);
    std::string s;
    s.reserve(x.size() + y.size() + (blank ? 1 : 0));
    s += x;
    if (blank) s += ' ';
    s += y;
    return newString(std::move(s));
}

static bool isConcat(Expr *e) {
    if (e->kind != ExprKind::Binary) return false;
    Op op = static_cast<BinaryExpr *>(e)->op;
    return op == Op::Concat || op == Op::Abut || op == Op::ConcatBlank;
}

// `v = v || x ...` (or abuttal, or blank concatenation): when the variable's
// string is referenced by nothing else, the pieces are appended to it in
// place, so that building a string piece by piece is linear (the buffer
// grows geometrically). The pieces are evaluated in their usual order first;
// when one of them captured or replaced the variable's string, the result is
// built in a new string instead. False when the clause has another shape.
__attribute__((noinline)) bool Runner::appendToVar(AssignInstr *as) {
    VarExpr *target = static_cast<VarExpr *>(as->target);
    constexpr size_t maxPieces = 8;
    BinaryExpr *chain[maxPieces];
    size_t n = 0;
    Expr *e = as->value;
    while (isConcat(e)) {
        if (n == maxPieces) return false;
        chain[n++] = static_cast<BinaryExpr *>(e);
        e = chain[n - 1]->left;
    }
    if (n == 0 || e->kind != ExprKind::Var || static_cast<VarExpr *>(e)->name != target->name) return false;
    Variable *v = simpleVar(target);
    if (!v->value || !isPrimString(v->value.get())) return false;
    ObjRef start = v->value;
    std::string pieces[maxPieces];
    for (size_t i = n; i-- > 0;) {
        ObjRef r = eval(chain[i]->right);
        pieces[i] = act.stringValue(r.get());
    }
    v = simpleVar(target);   // the pieces may have run code that changed the pool
    RString *s = static_cast<RString *>(start.get());
    bool sole = v->value.get() == s && soleString(s, 2);
    if (!sole) {
        s = newString(s->value);
        start = s;
    }
    forgetNumber(s);
    for (size_t i = n; i-- > 0;) {
        if (chain[i]->op == Op::ConcatBlank) s->value += ' ';
        s->value += pieces[i];
    }
    if (!sole) v->value = std::move(start);
    noteAssigned(v);
    return true;
}

static bool isArithmetic(Op op) {
    return op == Op::Add || op == Op::Sub || op == Op::Mul || op == Op::Div ||
           op == Op::IntDiv || op == Op::Rem || op == Op::Pow;
}

// A whole-number result goes into the variable's own string when nothing
// else holds it: a counting loop then allocates nothing per clause.
void Runner::setWhole(Variable *v, int64_t z) {
    if (RString *s = soleString(v->value.get(), 1)) setInteger(s, z);
    else v->value = newInteger(z);
    noteAssigned(v);
}

// The step of a counting loop whose BY and TO lie within 2**30, for a control
// variable holding such a whole number as a string: added and compared with
// TO in one word, which 32-bit code needs. A string of the variable's own is
// set in place; one that others hold too (the body stored it elsewhere) stays
// theirs, and the variable gets a new one made from its digits.
// False leaves the step to the general path: fewer than nine digits or FUZZ
// leaving fewer, a ten-digit sum at nine digits, or any other value.
inline bool Runner::stepInWord(Variable *v, int32_t by, int32_t to, int &cmp) {
    RObject *o = v->value.get();
    if (!isPrimString(o) || a.digits - a.fuzz < 9) return false;
    RString *s = static_cast<RString *>(o);
    int32_t x;
    if (s->intState != 1 || !rexxhost::num::inWordRange(s->ival, x)) return false;
    const int32_t z = x + by;
    if (a.digits == 9 && (z >= 1000000000 || z <= -1000000000)) return false;
    if (soleString(s, 1)) setInteger(s, z);
    else v->value = newIntegerAfter(s, z);
    noteAssigned(v);
    cmp = (z > to) - (z < to);
    return true;
}

// `v = x op y` for an arithmetic operator; the result goes into the
// variable's own string when nothing else holds it.
// The value of an operand that is a literal or a variable with a value, as
// the node or the variable holds it (null for any other operand): reading
// one runs no code, so the value stays put while the other operand is read.
inline RObject *Runner::heldValue(Expr *e) {
    if (e->kind == ExprKind::Var) return simpleVar(static_cast<VarExpr *>(e))->value.get();
    if (e->kind == ExprKind::Literal) return static_cast<RObject *>(e->cache);
    if (e->kind == ExprKind::Compound) return heldElement(static_cast<CompoundExpr *>(e));
    return nullptr;
}

// The same for a compound variable of one tail that is a constant or a
// variable holding a string (its text is the tail, so no code runs): the
// value as its stem holds it, null when it has none.
RObject *Runner::heldElement(CompoundExpr *c) {
    if (c->tails.size() != 1) return nullptr;
    RObject *t = nullptr;
    if (!c->tails[0].isConstant) {
        if (c->tailSlots.size() != 1) c->tailSlots.assign(1, 0);
        t = slotVar(c->tailSlots[0], c->tails[0].text)->value.get();
        if (t && !isStringLike(t)) return nullptr;
    }
    RObject *st = slotVar(c->cacheTag, c->stem)->value.get();
    if (!st || st->prim != Prim::Stem) return nullptr;
    const RStem *stem = static_cast<RStem *>(st);
    if (t && !stem->defaultValue) {   // the tail is the string's text as it stands
        const RString *k = static_cast<RString *>(t);
        return stem->elements.get(k->value.view(), StrTable::hashOf(k));
    }
    std::string buf;
    uint32_t hash;
    const std::string &tail = tailOf(c, buf, &hash);
    return stemElement(stem, tail, hash);
}

// Whether an assignment's target is its arithmetic's left operand, as in
// `t = t + i`: the variable found for the operand then takes the result.
static bool targetIsLeft(AssignInstr *as, BinaryExpr *b) {
    if (as->targetIsLeft < 0)
        as->targetIsLeft = b->left->kind == ExprKind::Var &&
                           static_cast<VarExpr *>(b->left)->name == static_cast<VarExpr *>(as->target)->name;
    return as->targetIsLeft == 1;
}

__attribute__((noinline)) void Runner::assignArithmetic(AssignInstr *as) {
    BinaryExpr *b = static_cast<BinaryExpr *>(as->value);
    Variable *lv = b->left->kind == ExprKind::Var ? simpleVar(static_cast<VarExpr *>(b->left)) : nullptr;
    RObject *hl = lv ? lv->value.get() : heldValue(b->left);
    RObject *hr = hl ? heldValue(b->right) : nullptr;
    // two strings held by variables or literals: no operator method, and no
    // code runs before the result is made, so they need no references of ours
    // and the variables found stay the ones the names denote
    const bool held = isPrimString(hl) && isStringLike(hr);
    if (held && lv && targetIsLeft(as, b)) {
        if (RString *s = soleString(hl, 1); s && sumInPlace(a, b->op, hl, hr, s)) {
            noteAssigned(lv);   // `t = t + x`: the result goes straight into t's string
            return;
        }
    } else {
        lv = nullptr;
    }
    ArithResult res;   // made only here: the step above needs none
    if (held) {
        arithmeticResult(a, b->op, hl, hr, res);
    } else {
        ObjRef l = eval(b->left);
        ObjRef r = eval(b->right);
        if (RMethod *m = operatorOverride(l.get(), b->op)) {
            assign(as->target, runMethod(act, m, l.get(), {r}));
            return;
        }
        arithmeticResult(a, b->op, l.get(), r.get(), res);
    }
    Variable *v = lv ? lv : simpleVar(static_cast<VarExpr *>(as->target));
    if (res.whole) { setWhole(v, res.z); return; }
    RString *s = soleString(v->value.get(), 1);
    if (!s) {
        s = newString(std::string());
        v->value = s;
    }
    storeResult(s, res);
    noteAssigned(v);
}

// Out of eval: its temporaries would otherwise sit in eval's frame, which is
// on the path of every nested call.
__attribute__((noinline)) ObjRef Runner::binary(BinaryExpr *b) {
    ObjRef l = eval(b->left);
    ObjRef r = eval(b->right);
    if (RMethod *m = operatorOverride(l.get(), b->op)) return runMethod(act, m, l.get(), {r});
    switch (b->op) {
    case Op::Add: case Op::Sub: case Op::Mul: case Op::Div:
    case Op::IntDiv: case Op::Rem: case Op::Pow:
        return arithmetic(a, b->op, l.get(), r.get());
    case Op::Concat: case Op::Abut:
        return joined(act, l.get(), r.get(), false);
    case Op::ConcatBlank:
        return joined(act, l.get(), r.get(), true);
    case Op::And: case Op::Or: case Op::Xor: {
        auto truth = [&](RObject *v) {
            if (v == B.trueObj) return true;
            if (v == B.falseObj) return false;
            std::string s = act.stringValue(v);
            if (s == "1") return true;
            if (s == "0") return false;
            raiseError(act, 34, 6, {opSymbol(b->op), s});
        };
        bool x = truth(l.get()), y = truth(r.get());
        bool res = b->op == Op::And ? (x && y) : b->op == Op::Or ? (x || y) : (x != y);
        return boolObj(res);
    }
    default:
        return compare(b->op, l.get(), r.get());
    }
}

// Error 11 from eval and exec, whose frames the recursion checks keep small.
[[noreturn]] __attribute__((noinline, cold)) static void controlStackFull(Activity &act) {
    raiseError(act, 11, 1);
}

// A function or message that returned nothing where a value is needed.
[[noreturn]] __attribute__((noinline, cold)) static void noResult(Activity &act, const std::string &name) {
    raiseError(act, 44, 1, {name});
}

// A `:super` message to some other object than the method's own receiver.
[[noreturn]] __attribute__((noinline, cold)) static void superOfOther(Activity &act, RObject *receiver,
                                                                       const std::string &name) {
    raiseError(act, 97, 1, {defaultName(receiver), name});
}

// Out of eval, like every case that needs locals of its own: eval's frame is
// on the path of every nested function call.
__attribute__((noinline)) ObjRef Runner::unary(UnaryExpr *u) {
    ObjRef v = eval(u->operand);
    if (u->op == Op::Not) {
        if (v.get() == B.trueObj) return B.falseObj;
        if (v.get() == B.falseObj) return B.trueObj;
        std::string s = act.stringValue(v.get());
        if (s == "1") return B.falseObj;
        if (s == "0") return B.trueObj;
        raiseError(act, 34, 5, {s});
    }
    return prefixArith(a, u->op, v.get());
}

// The string of a literal, made on its first use; the package owns it as long
// as it owns the node.
__attribute__((noinline)) void Runner::cacheLiteral(LiteralExpr *e) {
    RString *s = newString(e->value);
    incref(s);
    e->cache = s;
    if (a.package) a.package->literals.push_back(s);
    else s->immortal = true;
}

// A class the package chain supplies is remembered at the node for as long
// as no package gains classes or required packages; other environment
// symbols (.local, .environment, the constants) are looked up every time.
__attribute__((noinline)) ObjRef Runner::envSymbol(EnvExpr *e) {
    RClass *ofPackage = nullptr;
    ObjRef v = lookupEnvSymbol(act, a.package, e->name, &ofPackage);
    e->cache = ofPackage;
    e->cacheTag = routineEpoch;
    e->cachePackage = a.package;
    return v;
}

__attribute__((noinline)) ObjRef Runner::evalMessage(MessageExpr *m) {
    ObjRef recv;
    ObjRef r = sendMessage(m, &recv);
    if (m->cascade) return recv;
    if (!r) noResult(act, m->name);
    return r;
}

// A call site that resolved to a built-in function remembers it while no
// package gains routines (routineEpoch), skipping the label and routine lookups.
static char builtinMark;

// ARG(n) with a digit n: at a site known to reach the built-in, the caller's
// argument without an argument list. Traced clauses take the full path, which
// shows the literal's value. Apart from evalCall, whose frame is on the path
// of every nested call.
__attribute__((noinline)) ObjRef Runner::evalArgCall(CallExpr *c) {
    if (c->cache != &builtinMark || c->cacheTag != routineEpoch || a.traceClauses) return evalCall(c);
    RObject *v = act.top->argument(c->argDigit - 1u);
    return v ? ObjRef(v) : ObjRef(B.empty);
}

__attribute__((noinline)) ObjRef Runner::evalCall(CallExpr *c) {
    std::vector<ObjRef> args = evalArgs(c->args);
    ObjRef r = callFunction(c->name, c->quoted, std::move(args), CallType::Function, c->line, c);
    giveBackArgs(act, args);
    if (!r) noResult(act, c->name);
    return r;
}

__attribute__((noinline)) ObjRef Runner::evalIndex(IndexExpr *ix) {
    ObjRef recv = eval(ix->target);
    std::vector<ObjRef> args = evalArgs(ix->args);
    ObjRef r = send(act, recv.get(), "[]", args);
    if (!r) return B.nil;
    return r;
}

ObjRef Runner::eval(Expr *e) {
    char probe;
    if (&probe < evalLow) return evalTraced(e);   // a very deep expression, or tracing
    return evalNode(e);
}

inline __attribute__((always_inline)) ObjRef Runner::evalNode(Expr *e) {
    switch (e->kind) {
    case ExprKind::Literal:
        if (!e->cache) cacheLiteral(static_cast<LiteralExpr *>(e));
        return static_cast<RObject *>(e->cache);
    case ExprKind::Var: case ExprKind::Stem: case ExprKind::Compound:
        return varValue(e);
    case ExprKind::Env: {
        EnvExpr *v = static_cast<EnvExpr *>(e);
        if (v->cache && v->cacheTag == routineEpoch && v->cachePackage == a.package) return static_cast<RClass *>(v->cache);
        return envSymbol(v);
    }
    case ExprKind::Unary:
        return unary(static_cast<UnaryExpr *>(e));
    case ExprKind::Binary:
        return binary(static_cast<BinaryExpr *>(e));
    case ExprKind::Call: {
        CallExpr *c = static_cast<CallExpr *>(e);
        return c->argDigit ? evalArgCall(c) : evalCall(c);
    }
    case ExprKind::Message:
        return evalMessage(static_cast<MessageExpr *>(e));
    case ExprKind::Index:
        return evalIndex(static_cast<IndexExpr *>(e));
    }
    return B.nil;
}

// Below the stack limit: error 11.  Otherwise results are traced, or were
// until the setting changed in this clause.
__attribute__((noinline, cold)) ObjRef Runner::evalTraced(Expr *e) {
    char probe;
    if (&probe < act.stackLow) controlStackFull(act);   // a very deep expression
    if (!traceShowsResults(a)) {
        evalLow = act.stackLow;
        return evalNode(e);
    }
    ++traceDepth;
    ObjRef v = evalNode(e);
    --traceDepth;
    if (a.traceOption == 'I') {   // (the clause may have changed the setting)
        std::string name;
        if (e->kind == ExprKind::Compound) {
            CompoundExpr *c = static_cast<CompoundExpr *>(e);
            std::string buf;
            name = c->stem + tailOf(c, buf);
        }
        traceIntermediate(a, e, v.get(), name);
    }
    if (traceDepth == 0 && !traceAssigning && traceShowsResults(a)) traceValue(a, ">>>", v.get());
    return v;
}

// Evaluates a message term's receiver and arguments and sends it; `:super`
// is only for the method's own receiver.
__attribute__((noinline)) ObjRef Runner::sendMessage(MessageExpr *m, ObjRef *receiver) {
    *receiver = eval(m->target);
    std::vector<ObjRef> args = evalArgs(m->args);
    RClass *after = nullptr;
    if (m->scope) {
        if (!a.scope || receiver->get() != a.self) superOfOther(act, receiver->get(), m->name);
        after = a.scope;
    }
    ObjRef r = send(act, receiver->get(), m->name, args, after);
    giveBackArgs(act, args);
    return r;
}

// ---------------------------------------------------------------- calls

// A traced call or SIGNAL shows the label it enters.
__attribute__((noinline, cold)) static void traceEnteredLabel(Activation &inner, const LabelTarget &t) {
    const std::vector<Instr *> &list = t.nested ? *t.nested->list : inner.code->instrs;
    size_t k = t.nested ? t.nested->index : t.index;
    if (k >= list.size() || list[k]->kind != InstrKind::Label) return;
    // the line shows anyway when the routine's first clause stands on it
    if (inner.traceOption != 'L' && k + 1 < list.size() && list[k + 1]->line == list[k]->line) return;
    traceClause(inner, list[k]);
}

// Calls the internal routine at `label`: the same code and variables (until
// PROCEDURE), the caller's traps, NUMERIC settings and ADDRESS environments.
// Kept out of callFunction so that other calls do not carry its frame.
__attribute__((noinline)) ObjRef Runner::callInternal(const std::string &name, LabelTarget label,
                                                      std::vector<ObjRef> &&args, CallType ct, int line,
                                                      RObject *condition, Code *code) {
    act.checkStack();
    NewFrame f(act);
    Activation &inner = *f;
    inner.activity = &act;
    inner.parent = &a;
    inner.code = code ? code : a.code;
    inner.package = a.package;
    inner.vars = a.vars;
    inner.self = a.self;
    inner.method = a.method;
    inner.scope = a.scope;
    inner.args = std::move(args);
    assignIfChanged(inner.name, name);
    inner.callType = ct;
    inner.internal = true;
    if (!a.traps.empty()) inheritTraps(act, inner, a);
    inner.copySettingsFrom(a);
    inner.condition = condition;
    jumpTo(inner, label);
    inner.procedureAllowed = true;
    if (inner.traceClauses) traceEnteredLabel(inner, label);
    setWhole(siglVar(), line);
    return runActivation(inner);
}

// Inlined into its two callers so that a recursive call carries one frame
// less. A call site that found a top-level label of its code remembers the
// code and the label: the labels of a code never change.
inline __attribute__((always_inline)) ObjRef Runner::callFunction(const std::string &name, bool quoted,
                                                                  std::vector<ObjRef> &&args, CallType ct,
                                                                  int line, const EvalCache *site) {
    if (site && site->cache == a.code)
        return callInternal(name, LabelTarget{site->cacheTag, nullptr}, std::move(args), ct, line);
    if (site && site->cache == &builtinMark && site->cacheTag == routineEpoch) {
        ObjRef result;
        if (callBuiltin(act, name, args, &result)) return result;
    }
    // internal routine: a label of this code
    if (!quoted) {
        auto it = a.code->labels.find(name);
        if (it != a.code->labels.end()) {
            if (site) { site->cache = a.code; site->cacheTag = it->second; }
            return callInternal(name, LabelTarget{it->second, nullptr}, std::move(args), ct, line);
        }
    }
    return callOther(name, quoted, args, ct, site, line);
}

// Routines, built-in functions and program files: kept out of callFunction so
// that a recursive internal call does not carry this frame.
__attribute__((noinline)) ObjRef Runner::callOther(const std::string &name, bool quoted,
                                                   const std::vector<ObjRef> &args, CallType ct,
                                                   const EvalCache *site, int line) {
    // a label inside DO/SELECT, or, from INTERPRET text, a label of the code that runs it
    LabelTarget label;
    if (!quoted && findLabel(a.code, name, &label))
        return callInternal(name, label, std::vector<ObjRef>(args), ct, line);
    Activation &host = hostOf(a);
    if (!quoted && &host != &a && findLabel(host.code, name, &label))
        return callInternal(name, label, std::vector<ObjRef>(args), ct, line, nullptr, host.code);
    std::string quotedUpper;
    if (quoted) quotedUpper = upper(name);
    const std::string &uname = quoted ? quotedUpper : name;
    if (RoutineObj *r = a.package ? a.package->findRoutine(uname) : nullptr)
        return callRoutine(act, r, args, ct);
    ObjRef result;
    if (callBuiltin(act, uname, args, &result)) {
        if (site && !quoted) { site->cache = &builtinMark; site->cacheTag = routineEpoch; }
        return result;
    }
    // an external program file
    std::string path = findProgramFile(act.instance, quoted ? name : name, a.package ? a.package->directory : "");
    if (path.empty() && !quoted) path = findProgramFile(act.instance, [&] {
        std::string l = name;
        for (char &ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return l;
    }(), a.package ? a.package->directory : "");
    if (!path.empty()) {
        Ref<PackageObj> pkg = loadPackageFile(act, act.instance, path, "", false);
        return runProgram(act, pkg.get(), args, ct);
    }
    raiseError(act, 43, 1, {name});
}

// ---------------------------------------------------------------- instructions

// What a clause boundary may have to do; the common case is nothing.
inline void Runner::clause(Instr *i) {
    a.line = i->line;
    if (a.traceClauses) traceClauseStart(i);
    if (uninitWaiting || act.haltPending.load(std::memory_order_relaxed) || gil::switchWanted()) clauseEvents();
}

__attribute__((noinline, cold)) void Runner::traceClauseStart(Instr *i) {
    static const char *const kAlways = reinterpret_cast<const char *>(UINTPTR_MAX);
    evalLow = traceShowsResults(a) ? kAlways : act.stackLow;
    traceDepth = 0;
    traceAssigning = false;
    // the THEN or ELSE instruction on the line of its IF shows once
    const Instr *last = traceLast;
    traceLast = i;
    if (last && last->kind == InstrKind::If && last->line == i->line) {
        const IfInstr *f = static_cast<const IfInstr *>(last);
        if (f->thenBranch == i || f->elseBranch == i) return;
    }
    traceClause(a, i);
}


// An assignment while clauses are traced: the value shows as ">=>" (the
// arithmetic and appending fast paths would skip the evaluation's trace).
__attribute__((noinline, cold)) Flow Runner::execAssignTraced(AssignInstr *as) {
    traceAssigning = true;
    ObjRef v = as->value ? eval(as->value) : ObjRef(B.empty);
    traceAssigning = false;
    if (traceShowsResults(a)) traceValue(a, ">=>", v.get());
    assign(as->target, std::move(v));
    return Flow::Normal;
}

__attribute__((noinline)) void Runner::clauseEvents() {
    if (uninitWaiting) runPendingUninits(act);
    if (act.haltPending.load(std::memory_order_relaxed)) {
        act.haltPending = false;
        std::string d = act.haltDescription;
        act.haltDescription.clear();
        signalCondition(a, "HALT", makeCondition(act, "HALT", newString(d), ObjRef()));
    }
    if (gil::switchWanted()) gil::yieldIfWanted();
}

Flow Runner::execList(const std::vector<Instr *> &list) {
    for (size_t k = 0; k < list.size(); ++k) {
        Flow f = exec(list[k]);
        if (f == Flow::Reply) a.resumePath.push_back(NestedLabel{&list, k});   // where in each body it stood
        if (f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

// The names an EXPOSE/DROP item stands for: its own, or for "(list)" the
// upper-cased words of that variable's value.
static std::vector<std::string> itemNames(Activity &act, const ExposeItem &it, Variable *listVar) {
    if (!it.indirect) return {it.name};
    std::vector<std::string> names;
    std::string list = listVar->value ? act.stringValue(listVar->value.get()) : "";
    size_t p = 0;
    while (p < list.size()) {
        while (p < list.size() && list[p] == ' ') ++p;
        size_t q = p;
        while (q < list.size() && list[q] != ' ') ++q;
        if (q > p) names.push_back(upper(list.substr(p, q - p)));
        p = q;
    }
    return names;
}

// PROCEDURE EXPOSE of a compound variable exposes that element; EXPOSE in a
// method exposes the element's whole stem, which other methods running at
// the same time share.
void Runner::execExpose(const std::vector<ExposeItem> &items, VarPool *from, bool procedure) {
    for (const ExposeItem &it : items) {
        if (!it.indirect) {   // a name written in the clause: no list to build
            if (!it.compound) a.vars->share(from->get(it.name));
            else exposeName(it.name, from, procedure);
            continue;
        }
        Variable *listVar = from->get(it.name);
        a.vars->share(listVar);
        for (const std::string &n : itemNames(act, it, listVar)) exposeName(n, from, procedure);
    }
}

void Runner::exposeName(const std::string &n, VarPool *from, bool procedure) {
    size_t dot = n.find('.');
    if (dot == std::string::npos || dot + 1 == n.size()) a.vars->share(from->get(n));
    else if (!procedure) a.vars->share(from->get(n.substr(0, dot + 1)));
    else exposeElement(n.substr(0, dot + 1), substituteTail(act, from, n.substr(dot + 1)), from);
}

VarPool *objectPool(RObject *o, RClass *scope) {
    ObjectVars *ov = o->objectVars;
    if (!ov) {
        ov = o->objectVars = newObjectVars();
        ov->scope = scope;
        return &ov->first;
    }
    if (ov->scope == scope) return &ov->first;
    for (auto &p : ov->more) if (p.first == scope) return p.second;
    VarPool *vp = new VarPool();
    vp->ofObject = true;
    ov->more.emplace_back(scope, vp);
    return vp;
}

__attribute__((noinline)) void Runner::execDrop(DropInstr *d) {
    for (const ExposeItem &it : d->items) {
        std::vector<std::string> names = itemNames(act, it, it.indirect ? a.vars->get(it.name) : nullptr);
        for (const std::string &n : names) {
            size_t dot = n.find('.');
            if (dot == std::string::npos || dot + 1 == n.size()) {
                a.vars->get(n)->value = ObjRef();
            } else {
                Variable *sv = a.vars->get(n.substr(0, dot + 1));
                if (sv->value && sv->value->prim == Prim::Stem)
                    stemDrop(static_cast<RStem *>(sv->value.get()), substituteTail(act, a.vars, n.substr(dot + 1)));
            }
        }
    }
}

__attribute__((noinline)) void Runner::execUseArg(UseArgInstr *u) {
    size_t n = a.args.size();
    if (u->strict) {
        size_t required = 0;
        for (size_t i = 0; i < u->targets.size(); ++i)
            if (!u->targets[i].defaultValue) required = i + 1;
        // a method reports its arguments as the 93 errors, other code as the 40 ones
        const bool method = a.callType == CallType::Method;
        size_t given = n;
        while (given > 0 && !a.args[given - 1]) --given;
        if (!u->ellipsis && given > u->targets.size()) {
            if (method) raiseError(act, 93, 902, {std::to_string(u->targets.size())});
            raiseError(act, 40, 4, {a.name, std::to_string(u->targets.size())});
        }
        if (given < required) {
            if (method) raiseError(act, 93, 901, {std::to_string(required)});
            raiseError(act, 40, 3, {a.name, std::to_string(required)});
        }
        for (size_t i = 0; i < required; ++i)
            if (u->targets[i].target && !u->targets[i].defaultValue && !a.args[i]) {
                if (method) raiseError(act, 93, 903, {std::to_string(i + 1)});
                raiseError(act, 40, 5, {a.name, std::to_string(i + 1)});
            }
    }
    for (size_t i = 0; i < u->targets.size(); ++i) {
        const auto &t = u->targets[i];
        if (!t.target) continue;
        if (i < n && a.args[i]) {
            assign(t.target, a.args[i]);
        } else if (t.defaultValue) {
            assign(t.target, eval(t.defaultValue));
        } else if (t.target->kind == ExprKind::Var) {
            simpleVar(static_cast<VarExpr *>(t.target))->value = ObjRef();
        } else if (t.target->kind == ExprKind::Stem) {
            a.vars->get(static_cast<VarExpr *>(t.target)->name)->value = ObjRef();
        }
    }
}

static bool loopMatches(const std::string &want, const std::string &label) {
    return want.empty() || want == label;
}

__attribute__((noinline)) Flow Runner::execDo(DoInstr *d) {
    if (d->loop == LoopKind::Simple && !d->whileCond && !d->untilCond) {
        Flow f = execList(d->body);
        if ((f == Flow::Leave) && !flow.name.empty() && flow.name == d->label) return Flow::Normal;
        return f;
    }
    // set up
    int64_t count = -1;         // remaining FOR / count iterations (-1 none)
    ObjRef to, by;
    std::vector<ObjRef> overItems;
    size_t overPos = 0;
    bool byNegative = false;
    if (d->loop == LoopKind::Count) {
        ObjRef c = eval(d->forCount);
        int64_t n;
        if (!toWhole(a, c.get(), &n) || n < 0) raiseError(act, 26, 2, {act.stringValue(c.get())});
        count = n;
    } else if (d->loop == LoopKind::Controlled) {
        ObjRef from = eval(d->from);
        if (!isNumeric(from.get())) raiseError(act, 41, 6, {act.stringValue(from.get())});
        if (d->to) {
            to = eval(d->to);
            if (!isNumeric(to.get())) raiseError(act, 41, 7, {act.stringValue(to.get())});
        }
        if (d->by) {
            by = eval(d->by);
            if (!isNumeric(by.get())) raiseError(act, 41, 8, {act.stringValue(by.get())});
            int cmp;
            numericCompare(a, by.get(), B.falseObj, &cmp);
            byNegative = cmp < 0;
        } else {
            by = newInteger(1);
        }
        if (d->forCount) {
            ObjRef c = eval(d->forCount);
            int64_t n;
            if (!toWhole(a, c.get(), &n) || n < 0) raiseError(act, 26, 3, {act.stringValue(c.get())});
            count = n;
        }
        assign(d->control, arithmetic(a, Op::Add, from.get(), B.falseObj));
    } else if (d->loop == LoopKind::Over) {
        ObjRef coll = eval(d->from);
        ObjRef arr = send0(act, coll.get(), "MAKEARRAY");
        if (!arr || arr->prim != Prim::Array) raiseError(act, 98, 913, {});
        for (auto &it : static_cast<RArray *>(arr.get())->items) if (it) overItems.push_back(it);
        if (d->forCount) {
            ObjRef c = eval(d->forCount);
            int64_t n;
            if (!toWhole(a, c.get(), &n) || n < 0) raiseError(act, 26, 3, {act.stringValue(c.get())});
            count = n;
        }
    }
    int64_t toInt = 0;   // TO as a plain integer, when it is one
    const bool toIsInt = to && plainInt(to.get(), &toInt);
    int64_t byInt = 0;
    int32_t by32 = 0, to32 = 0;   // BY and TO in one word, when both fit within 2**30
    const bool wordStep = d->loop == LoopKind::Controlled && plainInt(by.get(), &byInt) &&
                          rexxhost::num::inWordRange(byInt, by32) &&
                          (!to || (toIsInt && rexxhost::num::inWordRange(toInt, to32)));
    // what each round asks of the loop, read once
    const bool controlled = d->loop == LoopKind::Controlled, over = d->loop == LoopKind::Over;
    VarExpr *const controlVar = controlled && d->control->kind == ExprKind::Var ? static_cast<VarExpr *>(d->control) : nullptr;
    Expr *const whileCond = d->whileCond, *const untilCond = d->untilCond;
    for (bool first = true;; first = false) {
        int cmp = 0;
        bool compared = false;   // a whole-number step compared with TO already
        if (!first && controlled) {
            Variable *cv = controlVar ? simpleVar(controlVar) : nullptr;
            int64_t z;
            if (wordStep && cv && stepInWord(cv, by32, to32, cmp)) {
                compared = true;
            } else if (cv && cv->value && wholeArithmetic(a, Op::Add, cv->value.get(), by.get(), &z)) {
                setWhole(cv, z);
                compared = toIsInt && rexxhost::num::fastCompare(z, toInt, a.digits, a.fuzz, cmp);
            } else {
                ObjRef cur = varValue(d->control);
                assign(d->control, arithmetic(a, Op::Add, cur.get(), by.get()));
            }
        }
        if (to) {   // only a controlled loop has one
            if (!compared) {
                ObjRef cur = varValue(d->control);
                if (!numericCompare(a, cur.get(), to.get(), &cmp)) raiseError(act, 41, 6, {act.stringValue(cur.get())});
            }
            if (byNegative ? cmp < 0 : cmp > 0) break;
        }
        if (over) {
            if (overPos >= overItems.size()) break;
            assign(d->control, overItems[overPos++]);
        }
        if (count >= 0) {
            if (count == 0) break;
            --count;
        }
        if (whileCond && !evalLogical(whileCond, "WHILE")) break;
        // an empty loop body runs no clause: hand the lock over and look for HALT here
        if (gil::switchWanted()) gil::yieldIfWanted();
        if (act.haltPending.load(std::memory_order_relaxed)) clause(d);
        Flow f = execList(d->body);
        // the rest of a loop cannot move to another thread
        if (f == Flow::Reply) raiseError(act, 98, 900, {"REPLY cannot stand inside a repetitive DO loop"});
        if (f == Flow::Leave) {
            if (loopMatches(flow.name, d->label)) { flow.name.clear(); break; }
            return f;
        }
        if (f == Flow::Iterate) {
            if (!loopMatches(flow.name, d->label)) return f;
            flow.name.clear();
        } else if (f != Flow::Normal) {
            return f;
        }
        if (untilCond && evalLogical(untilCond, "UNTIL")) break;
    }
    return Flow::Normal;
}

__attribute__((noinline)) Flow Runner::execSelect(SelectInstr *s) {
    for (auto &w : s->whens) {
        a.line = w.line;
        if (evalLogical(w.cond, "WHEN")) {
            Flow f = exec(w.action);
            if (f == Flow::Leave && !flow.name.empty() && flow.name == s->label) { flow.name.clear(); return Flow::Normal; }
            return f;
        }
    }
    if (!s->hasOtherwise) raiseError(act, 7, 3, {});
    Flow f = execList(s->otherwise);
    if (f == Flow::Leave && !flow.name.empty() && flow.name == s->label) { flow.name.clear(); return Flow::Normal; }
    return f;
}

// The source of one template. Its text is borrowed from the string object it
// came from (kept alive by `holder`) unless it had to be made (`made`).
struct ParseSource {
    ObjRef holder;
    std::string made;
    std::string_view text;
    void take(Activity &act, ObjRef v, bool upper, bool lower, const std::vector<TemplateItem> &tmpl);
};

// Whether parsing with the template runs code that may read strings in full
// (patterns and positions given by expressions, targets other than simple
// variables): a borrowed source must then have no dead head left to drop,
// which would move its bytes under the borrowed view.
static bool runsCode(const std::vector<TemplateItem> &tmpl) {
    for (const TemplateItem &it : tmpl) {
        if (it.valueExpr) return true;
        if (it.kind == TemplateItem::Target && it.target && it.target->kind != ExprKind::Var) return true;
    }
    return false;
}

void ParseSource::take(Activity &act, ObjRef v, bool upper, bool lower, const std::vector<TemplateItem> &tmpl) {
    if (!upper && !lower && v && isStringLike(v.get())) {
        holder = std::move(v);
        const Text &t = static_cast<RString *>(holder.get())->value;
        if (runsCode(tmpl)) t.str();
        text = t.view();
        return;
    }
    made = act.stringValue(v.get());
    if (upper) for (char &c : made) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (lower) for (char &c : made) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    text = made;
}

// Assigns text to a parse target. A variable whose string nothing else holds
// takes the text into that string's buffer when it fits without much waste,
// so that parsing in a loop allocates nothing for its pieces.
static void assignText(Runner &r, Expr *target, const char *p, size_t n) {
    if (target->kind == ExprKind::Var) {
        Variable *v = r.simpleVar(static_cast<VarExpr *>(target));
        if (RString *s = soleString(v->value.get(), 1)) {
            size_t cap = s->value.capacity();
            if (n <= cap && cap <= 2 * n + 32) {
                s->value.assign(p, n);
                forgetNumber(s);
                noteAssigned(v);
                return;
            }
        }
        v->value = newString(p, n);
        noteAssigned(v);
        return;
    }
    r.assign(target, newString(p, n));
}

// The last target of a template takes the rest of the source. When it is the
// variable the source came from and nothing else holds that string, the
// string loses its head in place instead of being copied (`parse var s w s`).
static void assignRest(Runner &r, ParseSource &src, size_t b, Expr *target) {
    RString *held = soleString(src.holder.get(), 2);
    if (target->kind == ExprKind::Var && held) {
        Variable *v = r.simpleVar(static_cast<VarExpr *>(target));
        if (v->value.get() == held) {
            held->value.dropFront(b);
            forgetNumber(held);
            return;
        }
    }
    std::string_view s = src.text;
    assignText(r, target, s.data() + b, s.size() - b);
}

// Assigns the words of source[b, e) to the n targets from `t`: each but the
// last takes one blank-delimited word and the one blank after it; the last
// takes what is left as it stands, leading blanks included. `toEnd` says the
// segment is the rest of the source at the end of the template.
static void assignWords(Runner &r, ParseSource &src, size_t b, size_t e,
                        const TemplateItem *t, size_t n, bool toEnd) {
    std::string_view s = src.text;
    for (size_t i = 0; i < n; ++i) {
        Expr *target = t[i].target;
        if (i + 1 == n) {
            if (!target) return;
            if (toEnd) assignRest(r, src, b, target);
            else assignText(r, target, s.data() + b, e - b);
            return;
        }
        while (b < e && s[b] == ' ') ++b;
        size_t q = b;
        while (q < e && s[q] != ' ') ++q;
        if (target) assignText(r, target, s.data() + b, q - b);
        b = q < e ? q + 1 : q;
    }
}

// The number of a positional pattern.
static int64_t positionOf(Runner &r, const TemplateItem &it) {
    int64_t n = 0;
    if (!it.valueExpr && !it.text.empty() && it.text.size() < 10 &&
        it.text.find_first_not_of("0123456789") == std::string::npos)
        return std::atoll(it.text.c_str());
    ObjRef v = it.valueExpr ? r.eval(it.valueExpr) : ObjRef(newString(it.text));
    if (!toWhole(r.a, v.get(), &n)) raiseError(r.act, 26, 4, {r.act.stringValue(v.get())});
    return n;
}

// Where `pat` first occurs in `s` at or after `from`, letters compared
// regardless of case (PARSE CASELESS).
static size_t findCaseless(std::string_view s, const std::string &pat, size_t from) {
    auto same = [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
    };
    if (from > s.size()) return std::string::npos;
    auto it = std::search(s.begin() + static_cast<std::ptrdiff_t>(from), s.end(), pat.begin(), pat.end(), same);
    return it == s.end() ? std::string::npos : static_cast<size_t>(it - s.begin());
}

// Parses one template. `start` is where the next segment begins after a
// string pattern (its end), `matchStart` where that pattern matched; a
// relative position counts from the match, and its segment begins there,
// so `'X' v +1` gives v the X itself. A position at or before the segment's
// beginning gives the segment the rest of the source.
static void parseOne(Runner &r, ParseSource &src, const std::vector<TemplateItem> &tmpl, bool caseless) {
    const size_t len = src.text.size();
    size_t start = 0, matchStart = 0, first = 0, n = 0;   // pending targets: tmpl[first, first + n)
    auto flush = [&](size_t b, size_t e) {
        assignWords(r, src, b, e, tmpl.data() + first, n, false);
        n = 0;
    };
    for (size_t k = 0; k < tmpl.size(); ++k) {
        const TemplateItem &it = tmpl[k];
        switch (it.kind) {
        case TemplateItem::Target:
            if (n == 0) first = k;
            ++n;
            break;
        case TemplateItem::Literal:
        case TemplateItem::VarPattern: {
            std::string value;
            const std::string *pat = &it.text;
            if (it.kind == TemplateItem::VarPattern) { value = r.evalString(it.valueExpr); pat = &value; }
            size_t found = pat->empty() ? std::string::npos
                           : caseless    ? findCaseless(src.text, *pat, start)
                                         : src.text.find(*pat, start);
            if (found == std::string::npos) {
                flush(start, len);
                start = matchStart = len;
            } else {
                flush(start, found);
                matchStart = found;
                start = found + pat->size();
            }
            break;
        }
        case TemplateItem::AbsPos:
        case TemplateItem::RelPos: {
            int64_t num = positionOf(r, it);
            bool rel = it.kind == TemplateItem::RelPos;
            size_t begin = rel ? matchStart : start;
            int64_t t = rel ? static_cast<int64_t>(matchStart) + (it.negative ? -num : num) : num - 1;
            if (t < 0) t = 0;
            if (t > static_cast<int64_t>(len)) t = static_cast<int64_t>(len);
            size_t p = static_cast<size_t>(t);
            flush(begin, p > begin ? p : len);
            start = matchStart = p;
            break;
        }
        }
    }
    assignWords(r, src, start, len, tmpl.data() + first, n, true);
}

__attribute__((noinline)) Flow Runner::execParse(ParseInstr *p) {
    if (p->source == ParseInstr::Arg) {
        for (size_t i = 0; i < p->templates.size(); ++i) {
            ParseSource src;
            src.take(act, i < a.args.size() && a.args[i] ? a.args[i] : ObjRef(B.empty), p->upper, p->lower,
                     p->templates[i]);
            parseOne(*this, src, p->templates[i], p->caseless);
        }
        return Flow::Normal;
    }
    ObjRef v;
    switch (p->source) {
    case ParseInstr::Pull:
        v = newString(pullLine(act));
        break;
    case ParseInstr::Linein:
        v = newString(inputLine(act));
        break;
    case ParseInstr::Var:
        v = valueOfName(p->varName);
        break;
    case ParseInstr::Value:
        v = p->value ? eval(p->value) : ObjRef(B.empty);
        break;
    case ParseInstr::Source_:
        v = newString(std::string("LINUX ") + (a.callType == CallType::Function ? "FUNCTION" :
                                               a.callType == CallType::Subroutine ? "SUBROUTINE" : "COMMAND") +
                      " " + (a.package ? a.package->name : ""));
        break;
    case ParseInstr::Version:
        v = newString("REXX-rexxhost_4.1.0 6.03 20 Dec 2026");
        break;
    default:
        v = B.empty;
        break;
    }
    for (size_t i = 0; i < p->templates.size(); ++i) {
        ParseSource src;
        src.take(act, i == 0 ? std::move(v) : ObjRef(B.empty), p->upper, p->lower, p->templates[i]);
        parseOne(*this, src, p->templates[i], p->caseless);
    }
    return Flow::Normal;
}

__attribute__((noinline)) Flow Runner::execRaise(RaiseInstr *r) {
    ObjRef additional = r->additional ? eval(r->additional) : ObjRef();
    if (r->hasArray) {
        Ref<RArray> arr = newArray(0);
        for (Expr *x : r->array) arr->items.push_back(x ? eval(x) : ObjRef());
        additional = arr;
    }
    ObjRef description = r->description ? eval(r->description) : ObjRef();
    if (r->condition == "SYNTAX") {
        std::string code = r->code ? evalString(r->code) : "";
        size_t dot = code.find('.');
        int major = std::atoi(code.substr(0, dot).c_str());
        int minor = dot == std::string::npos ? 0 : std::atoi(code.substr(dot + 1).c_str());
        std::vector<std::string> inserts;
        if (additional && additional->prim == Prim::Array)
            for (auto &x : static_cast<RArray *>(additional.get())->items)
                inserts.push_back(x ? act.stringValue(x.get()) : "");
        else if (additional)
            inserts.push_back(act.stringValue(additional.get()));
        ObjRef cond = makeSyntaxCondition(act, major, minor, errorMessage(major, minor, inserts), additional);
        if (description) static_cast<RDirectory *>(cond.get())->table.put("DESCRIPTION", description.get());
        throw ConditionUnwind{cond};
    }
    if (r->condition == "PROPAGATE") {
        if (!a.condition) raiseError(act, 98, 900, {"RAISE PROPAGATE needs a trapped condition"});
        static_cast<RDirectory *>(a.condition.get())->table.put("PROPAGATED", B.trueObj);
        throw ConditionUnwind{a.condition, &a};
    }
    std::string name = r->condition == "USER" ? "USER " + r->userName : r->condition;
    ObjRef extra = r->code ? eval(r->code) : ObjRef();
    signalCondition(a, name, makeCondition(act, name, description, additional, extra));
    return Flow::Normal;
}

// The trap that takes condition `name` in this activation: its own, else
// ANY; null when neither is on.
static Trap *enabledTrap(Activation &a, const std::string &name) {
    auto it = a.traps.find(name);
    if (it != a.traps.end() && it->second.on) return &it->second;
    it = a.traps.find("ANY");
    if (it != a.traps.end() && it->second.on) return &it->second;
    return nullptr;
}

// A CALL ON trap calls its handler as an internal routine, the trap delayed
// while it runs, and the clause that raised the condition then goes on;
// otherwise the condition unwinds to a SIGNAL ON trap or to the caller.
__attribute__((noinline)) void signalCondition(Activation &a, const std::string &name, ObjRef cond) {
    Activity &act = *a.activity;
    Trap *t = enabledTrap(a, name);
    if (!t || !t->isCall) throw ConditionUnwind{cond};
    LabelTarget label;
    if (!findLabel(a.code, t->label, &label)) raiseError(act, 16, 1, {t->label});
    static_cast<RDirectory *>(cond.get())->table.put("INSTRUCTION", newString("CALL"));
    struct Delay {
        Trap *t;
        ~Delay() { t->on = true; }
    } delay{t};
    t->on = false;
    std::string labelName = t->label;
    Runner r(a);
    r.callInternal(labelName, label, {}, CallType::Subroutine, a.line, cond.get());
}

// Environments that run a command through the shell.
static bool shellEnvironment(const std::string &env) {
    static const char *const names[] = {"", "BASH", "SH", "SYSTEM", "COMMAND", "CMD", "KSH", "CSH", "ZSH", nullptr};
    std::string u = upper(env);
    for (const char *const *n = names; *n; ++n)
        if (u == *n) return true;
    return false;
}

// Whether a command's status says that SIGINT (Ctrl-C) ended it.  The
// interrupt was meant for the program too, which system() kept from this
// process meanwhile; it halts the program unless the process ignores SIGINT.
static bool commandInterrupted(int status) {
    if (status == -1 || !WIFSIGNALED(status) || WTERMSIG(status) != SIGINT) return false;
    struct sigaction now {};
    return sigaction(SIGINT, nullptr, &now) == 0 && now.sa_handler != SIG_IGN;
}

// Runs a host command in `env` and sets RC.  A non-zero status raises ERROR,
// a command that cannot be run (an unknown environment: RC -3) FAILURE, or
// ERROR when FAILURE is not trapped; either only when trapped.
void Runner::runCommand(const std::string &env, const std::string &cmd) {
    int rc = -3;
    if (shellEnvironment(env)) {
        std::fflush(stdout);
        int held = gil::releaseAll();   // other threads run Rexx code while the command runs
        rc = std::system(cmd.c_str());
        gil::restore(held);
        if (commandInterrupted(rc)) haltInstance(act.instance);   // HALT at the next clause
        if (rc != -1 && WIFEXITED(rc)) rc = WEXITSTATUS(rc);
    }
    a.vars->get("RC")->value = newInteger(rc);
    if (rc == 0) return;
    traceCommandRc(a, a.line, rc);
    const char *name = rc < 0 && enabledTrap(a, "FAILURE") ? "FAILURE" : "ERROR";
    if (enabledTrap(a, name))
        signalCondition(a, name, makeCondition(act, name, newString(cmd), ObjRef(), newInteger(rc)));
}

__attribute__((noinline)) void Runner::execAddress(AddressInstr *ad) {
    if (ad->command) {
        runCommand(ad->env, evalString(ad->command));
        return;
    }
    std::string next = ad->envValue ? evalString(ad->envValue) : ad->env;
    if (!ad->envValue && ad->env.empty()) next = a.previousAddress;   // ADDRESS alone swaps
    a.previousAddress = a.address;
    a.address = next == kDefaultAddress ? std::string() : next;
}

// INTERPRET: the text runs as clauses of this activation (its variables,
// traps, NUMERIC settings and labels; a SIGNAL to a label outside the text
// ends the text).  Its clauses count as the INTERPRET clause's line.
__attribute__((noinline)) Flow Runner::execInterpret(SayInstr *in) {
    std::string text = in->value ? evalString(in->value) : std::string();
    SyntaxError err;
    const char *savedLimit = parseStackLimit;
    parseStackLimit = act.stackLow;
    std::unique_ptr<PackageAst> ast = parseProgram(a.name, text.data(), text.size(), &err);
    parseStackLimit = savedLimit;
    if (!ast) throw ConditionUnwind{makeSyntaxCondition(act, err.code, err.subcode, err.message)};
    if (!ast->requires.empty() || !ast->routines.empty() || !ast->classes.empty())
        raiseError(act, 98, 900, {"INTERPRET cannot run directives"});
    for (auto &n : ast->arena.nodes) n->line = in->line;
    Code *code = ast->prolog;

    Activation inner;
    inner.activity = &act;
    inner.code = code;
    inner.package = a.package;
    inner.vars = a.vars;
    inner.self = a.self;
    inner.method = a.method;
    inner.scope = a.scope;
    inner.args = a.args;
    inner.name = a.name;
    inner.callType = CallType::Interpret;
    inner.internal = false;
    inner.traps = a.traps;
    inner.condition = a.condition;
    inner.copySettingsFrom(a);
    inner.guardPool = a.guardPool;
    inner.replied = a.replied;
    inner.line = in->line;

    // The text's variable nodes take cache slots after the enclosing code's,
    // handed back when nothing took slots after them; its literal strings go
    // with it.
    struct Scope {
        Activation &a, &inner;
        PackageAst &ast;
        Code *slotCode;
        size_t firstSlot, used;
        ~Scope() {
            a.traps = inner.traps;
            a.condition = inner.condition;
            a.copySettingsFrom(inner);
            a.guardPool = inner.guardPool;
            releaseText();
        }
        void releaseText() {
            if (slotCode->varSlots == firstSlot + used) {
                auto &slots = a.vars->slots;
                for (size_t i = firstSlot + 1; i <= firstSlot + used && i < slots.size(); ++i) slots[i] = nullptr;
                slotCode->varSlots = firstSlot;
            }
            std::vector<RObject *> *lits = a.package ? &a.package->literals : nullptr;
            for (auto &n : ast.arena.nodes) {
                auto *e = dynamic_cast<LiteralExpr *>(n.get());
                if (!e || !e->cache) continue;
                RObject *o = static_cast<RObject *>(e->cache);
                if (!lits) continue;   // immortal without a package
                for (size_t i = lits->size(); i-- > 0;)
                    if ((*lits)[i] == o) { lits->erase(lits->begin() + static_cast<std::ptrdiff_t>(i)); decref(o); break; }
            }
        }
    } scope{a, inner, *ast, hostOf(a).code, hostOf(a).code->varSlots, 0};
    // the text's nodes take their slots from the host code's counter, as the
    // host's nodes share the variable pool
    for (auto &n : ast->arena.nodes) {
        auto *e = dynamic_cast<Expr *>(n.get());
        if (!e) continue;
        if (e->kind == ExprKind::Var) {
            e->cacheTag = ++scope.slotCode->varSlots;
            ++scope.used;
        } else if (e->kind == ExprKind::Compound) {
            auto *c = static_cast<CompoundExpr *>(e);
            c->cacheTag = ++scope.slotCode->varSlots;   // its stem's
            ++scope.used;
            c->tailSlots.assign(c->tails.size(), 0);
            for (size_t i = 0; i < c->tails.size(); ++i) {
                if (c->tails[i].isConstant) continue;
                c->tailSlots[i] = ++scope.slotCode->varSlots;
                ++scope.used;
            }
        }
    }
    ObjRef v = runActivation(inner);
    switch (static_cast<Flow>(inner.interpretEnd)) {
    case Flow::Return:
    case Flow::Reply:
        flow.value = v;
        return static_cast<Flow>(inner.interpretEnd);
    case Flow::Signal:
        flow.name = inner.interpretLabel;
        flow.line = in->line;
        return Flow::Signal;
    default:
        return Flow::Normal;
    }
}

// PROCEDURE EXPOSE of one compound variable: its value is copied into this
// activation's stem now and back into the caller's when the activation ends.
void Runner::exposeElement(const std::string &stem, const std::string &tail, VarPool *from) {
    Variable *sv = from->find(stem);
    if (sv && sv->value && sv->value->prim == Prim::Stem)
        if (RObject *v = stemElement(static_cast<RStem *>(sv->value.get()), tail)) stemOf(stem)->elements.put(tail, v);
    a.exposedFrom = from;
    a.exposedElements.emplace_back(stem, tail);
}

// The elements PROCEDURE EXPOSE named go back to the caller's variables.
static void copyBackExposed(Activation &a) {
    for (auto &e : a.exposedElements) {
        RObject *v = nullptr;
        Variable *own = a.vars->find(e.first);
        if (own && own->value && own->value->prim == Prim::Stem) v = stemElement(static_cast<RStem *>(own->value.get()), e.second);
        Variable *cv = a.exposedFrom->get(e.first);
        if (!cv->value || cv->value->prim != Prim::Stem) {
            if (!v) continue;
            cv->value = newStem(e.first);
        }
        RStem *cs = static_cast<RStem *>(cv->value.get());
        if (v) cs->elements.put(e.second, v);
        else stemDrop(cs, e.second);
    }
}

__attribute__((noinline)) Flow Runner::execForward(ForwardInstr *f) {
    if (!a.method && !f->to) raiseError(act, 98, 900, {"FORWARD without TO is valid only in a method"});
    ObjRef target = f->to ? eval(f->to) : ObjRef(a.self);
    std::string message = f->message ? upper(evalString(f->message)) : a.name;
    std::vector<ObjRef> args;
    if (f->arguments) {
        ObjRef arr = eval(f->arguments);
        if (!arr || arr->prim != Prim::Array) raiseError(act, 98, 913, {});
        for (auto &x : static_cast<RArray *>(arr.get())->items) args.push_back(x);
    } else if (f->hasArray) {
        for (Expr *x : f->array) args.push_back(x ? eval(x) : ObjRef());
    } else {
        args = a.args;
    }
    ObjRef r;
    if (f->classExpr) {
        ObjRef c = eval(f->classExpr);
        if (!c || c->prim != Prim::Class) raiseError(act, 93, 912, {"CLASS", "Class"});
        RMethod *m = findMethodFrom(target.get(), message, static_cast<RClass *>(c.get()));
        if (!m) raiseError(act, 97, 1, {defaultName(target.get()), message});
        r = invokeMethod(act, m, target.get(), args);
    } else {
        // a plain FORWARD from a method goes on to the superclass's method
        RClass *after = !f->to && !f->message && a.scope ? a.scope : nullptr;
        r = send(act, target.get(), message, args, after);
    }
    if (f->isContinue) {
        a.vars->get("RESULT")->value = r;
        return Flow::Normal;
    }
    flow.value = r;
    return Flow::Return;
}

__attribute__((noinline)) Flow Runner::execNumeric(NumericInstr *n) {
    if (n->what == NumericInstr::Form) {
        std::string f = n->value ? upper(evalString(n->value)) : n->form;
        a.engineering = f == "ENGINEERING";
        return Flow::Normal;
    }
    int64_t v = n->what == NumericInstr::Digits ? 9 : 0;
    if (n->value) {
        ObjRef x = eval(n->value);
        if (!toWhole(a, x.get(), &v)) raiseError(act, 26, n->what == NumericInstr::Digits ? 5 : 6, {act.stringValue(x.get())});
    }
    if (n->what == NumericInstr::Digits) {
        if (v < 1 || v > 999) raiseError(act, 33, 1, {std::to_string(v)});
        if (v <= a.fuzz) raiseError(act, 33, 1, {std::to_string(v)});
        a.digits = static_cast<int>(v);
    } else {
        if (v < 0 || v >= a.digits) raiseError(act, 33, 2, {std::to_string(v)});
        a.fuzz = static_cast<int>(v);
    }
    return Flow::Normal;
}

__attribute__((noinline)) Flow Runner::execCommand(CommandInstr *c) {
    runCommand(a.address, evalString(c->command));
    return Flow::Normal;
}

__attribute__((noinline)) Flow Runner::execGuard(GuardInstr *g) {
    if (!a.self || !a.scope) raiseError(act, 98, 900, {"GUARD can only be issued in a method of an object"});
    VarPool *pool = objectPool(a.self, a.scope);
    if (g->when) {
        guardWhen(act, pool, g->on, [&] { return evalLogical(g->when, "WHEN"); });
        a.guardPool = g->on ? pool : nullptr;
    } else if (g->on && a.guardPool != pool) {
        acquireGuard(act, pool);
        a.guardPool = pool;
    } else if (!g->on && a.guardPool == pool) {
        releaseGuard(act, pool);
        a.guardPool = nullptr;
    }
    return Flow::Normal;
}

// PUSH and QUEUE; out of exec to keep its frame small.
__attribute__((noinline)) Flow Runner::execQueue(SayInstr *q) {
    queueLine(act, q->value ? evalString(q->value) : std::string(), q->kind == InstrKind::Push);
    return Flow::Normal;
}

// The instructions below are out of exec so that exec's frame, on the path of
// every nested call, stays small.
__attribute__((noinline)) Flow Runner::execSay(SayInstr *s) {
    sayLine(act, s->value ? evalString(s->value) : std::string());
    return Flow::Normal;
}

__attribute__((noinline)) Flow Runner::execExprStmt(ExprStmtInstr *x) {
    Expr *e = x->value;
    if (e->kind == ExprKind::Message) {
        MessageExpr *m = static_cast<MessageExpr *>(e);
        ObjRef recv;
        ObjRef r = sendMessage(m, &recv);
        resultVar()->value = m->cascade ? recv : r;
    } else {
        eval(e);
    }
    return Flow::Normal;
}

__attribute__((noinline)) Flow Runner::execOnOff(OnOffInstr *o) {
    Trap &t = a.traps[o->condition];
    t.on = o->on;
    t.isCall = o->kind == InstrKind::CallOnOff;
    t.label = o->label.empty() ? o->condition : o->label;
    return Flow::Normal;
}

__attribute__((noinline)) Flow Runner::execExitReply(ReturnInstr *r) {
    if (r->kind == InstrKind::Exit) {
        ObjRef v = r->value ? eval(r->value) : ObjRef();
        throw ExitUnwind{v};
    }
    if (a.replied) raiseError(act, 93, 900, {"REPLY was already issued"});
    flow.value = r->value ? eval(r->value) : ObjRef();
    return Flow::Reply;
}

__attribute__((noinline)) Flow Runner::execMethodExpose(ExposeInstr *x) {
    if (!a.self || !a.scope) raiseError(act, 17, 1, {});
    VarPool *pool = objectPool(a.self, a.scope);
    if (a.method && a.method->guarded && !a.guardPool && !a.replied) {
        acquireGuard(act, pool);
        a.guardPool = pool;
    }
    execExpose(x->items, pool, false);
    return Flow::Normal;
}

__attribute__((noinline)) Flow Runner::execProcedure(ProcedureInstr *p, bool allowed) {
    if (!allowed || !a.internal) raiseError(act, 17, 1, {});
    VarPool *callerVars = a.vars;
    a.vars = newVarPool(act);
    a.ownsVars = true;
    execExpose(p->expose, callerVars, true);
    return Flow::Normal;
}

__attribute__((noinline)) Flow Runner::execTrace(TraceInstr *t) {
    setTrace(act, a, t->value ? evalString(t->value) : t->text);
    return Flow::Normal;
}

__attribute__((noinline)) Flow Runner::execSignalValue(SignalValueInstr *s) {
    flow.name = upper(evalString(s->value));
    flow.line = s->line;
    return Flow::Signal;
}

__attribute__((noinline)) Flow Runner::execCall(CallInstr *c) {
    std::vector<ObjRef> args = evalArgs(c->args);
    ObjRef r;
    if (c->dynamicName) r = callFunction(upper(evalString(c->dynamicName)), false, std::move(args), CallType::Subroutine, c->line);
    else r = callFunction(c->name, c->quoted, std::move(args), CallType::Subroutine, c->line, c);
    resultVar()->value = r;
    return Flow::Normal;
}

Flow Runner::exec(Instr *i) {
    char probe;
    if (&probe < act.stackLow) controlStackFull(act);   // very deeply nested blocks
    clause(i);
    bool procedureOk = a.procedureAllowed;
    a.procedureAllowed = false;
    switch (i->kind) {
    case InstrKind::Guard:
        return execGuard(static_cast<GuardInstr *>(i));
    case InstrKind::Nop:
        return Flow::Normal;
    case InstrKind::Trace:
        return execTrace(static_cast<TraceInstr *>(i));
    case InstrKind::Address:
        execAddress(static_cast<AddressInstr *>(i));
        return Flow::Normal;
    case InstrKind::Push:
    case InstrKind::Queue:
        return execQueue(static_cast<SayInstr *>(i));
    case InstrKind::Interpret:
        return execInterpret(static_cast<SayInstr *>(i));
    case InstrKind::Label:
        a.procedureAllowed = procedureOk;   // "lbl: procedure" after a label call
        return Flow::Normal;
    case InstrKind::Say:
        return execSay(static_cast<SayInstr *>(i));
    case InstrKind::Assign: {
        AssignInstr *as = static_cast<AssignInstr *>(i);
        if (a.traceClauses) return execAssignTraced(as);
        if (as->value && as->target->kind == ExprKind::Var) {
            if (as->value->kind == ExprKind::Binary && isArithmetic(static_cast<BinaryExpr *>(as->value)->op)) {
                assignArithmetic(as);
                return Flow::Normal;
            }
            if (appendToVar(as)) return Flow::Normal;
        } else if (as->value && as->target->kind == ExprKind::Compound) {
            // `s.i = x` of a variable or literal: its value as it is held, no evaluation
            if (RObject *held = heldValue(as->value)) {
                assignElement(static_cast<CompoundExpr *>(as->target), held);
                return Flow::Normal;
            }
        }
        ObjRef v = as->value ? eval(as->value) : ObjRef(B.empty);
        assign(as->target, std::move(v));
        return Flow::Normal;
    }
    case InstrKind::ExprStmt:
        return execExprStmt(static_cast<ExprStmtInstr *>(i));
    case InstrKind::Command:
        return execCommand(static_cast<CommandInstr *>(i));
    case InstrKind::Call:
        return execCall(static_cast<CallInstr *>(i));
    case InstrKind::CallOnOff:
    case InstrKind::SignalOnOff:
        return execOnOff(static_cast<OnOffInstr *>(i));
    case InstrKind::Return: {
        ReturnInstr *r = static_cast<ReturnInstr *>(i);
        flow.value = r->value ? eval(r->value) : ObjRef();
        return Flow::Return;
    }
    case InstrKind::Exit:
    case InstrKind::Reply:
        return execExitReply(static_cast<ReturnInstr *>(i));
    case InstrKind::If: {
        IfInstr *f = static_cast<IfInstr *>(i);
        if (evalLogical(f->cond, "IF")) return exec(f->thenBranch);
        if (f->elseBranch) return exec(f->elseBranch);
        return Flow::Normal;
    }
    case InstrKind::Do:
        return execDo(static_cast<DoInstr *>(i));
    case InstrKind::Select:
        return execSelect(static_cast<SelectInstr *>(i));
    case InstrKind::Leave:
    case InstrKind::Iterate:
        flow.name = static_cast<LeaveInstr *>(i)->name;
        return i->kind == InstrKind::Leave ? Flow::Leave : Flow::Iterate;
    case InstrKind::UseArg:
        execUseArg(static_cast<UseArgInstr *>(i));
        return Flow::Normal;
    case InstrKind::Expose:
        return execMethodExpose(static_cast<ExposeInstr *>(i));
    case InstrKind::Procedure:
        return execProcedure(static_cast<ProcedureInstr *>(i), procedureOk);
    case InstrKind::Signal:
        flow.name = static_cast<SignalInstr *>(i)->label;
        flow.line = i->line;
        return Flow::Signal;
    case InstrKind::SignalValue:
        return execSignalValue(static_cast<SignalValueInstr *>(i));
    case InstrKind::Raise:
        return execRaise(static_cast<RaiseInstr *>(i));
    case InstrKind::Parse:
        return execParse(static_cast<ParseInstr *>(i));
    case InstrKind::Drop:
        execDrop(static_cast<DropInstr *>(i));
        return Flow::Normal;
    case InstrKind::Numeric:
        return execNumeric(static_cast<NumericInstr *>(i));
    case InstrKind::Forward:
        return execForward(static_cast<ForwardInstr *>(i));
    }
    return Flow::Normal;
}

// ---------------------------------------------------------------- activations

// Runs an activation from a.pc to its end, handling SIGNAL and condition
// traps.  Returns the RETURN value (null: none).
// The end of a run of clauses by SIGNAL, REPLY or a stray LEAVE/ITERATE:
// answers true with the activation's result, or false after setting up a
// SIGNAL's jump.  Out of line to keep runActivation's frame small.
__attribute__((noinline)) static bool endFlow(Activation &a, FlowState &flow, Flow f, ObjRef *result) {
    Activity &act = *a.activity;
    if (f == Flow::Signal) {
        LabelTarget t;
        if (!findLabel(a.code, flow.name, &t)) {
            if (a.callType == CallType::Interpret) {   // a label of the code that runs the text
                a.interpretEnd = static_cast<uint8_t>(Flow::Signal);
                a.interpretLabel = flow.name;
                *result = ObjRef();
                return true;
            }
            a.line = flow.line;
            raiseError(act, 16, 1, {flow.name});
        }
        a.vars->get("SIGL")->value = newInteger(flow.line);
        jumpTo(a, t);
        if (a.traceClauses) traceEnteredLabel(a, t);
        return false;
    }
    if (f == Flow::Reply) {
        if (a.callType != CallType::Method) raiseError(act, 98, 900, {"REPLY is valid only in a method"});
        *result = flow.value;
        continueOnNewThread(a);
        return true;
    }
    // LEAVE/ITERATE naming no active loop
    raiseError(act, 28, f == Flow::Leave ? 1 : 2, {flow.name});
}

// A condition raised in `a`: when a SIGNAL ON trap catches it, sets up the
// jump to the trap's label and answers true.  Out of line so that the frame of
// runActivation, on the path of every nested call, stays small.
__attribute__((noinline)) static bool enterTrap(Activation &a, ConditionUnwind &cu) {
    Activity &act = *a.activity;
    RDirectory *cd = static_cast<RDirectory *>(cu.condition.get());
    RObject *nameObj = cd->table.get("CONDITION");
    std::string cname = nameObj ? static_cast<RString *>(nameObj)->value.str() : "";
    auto it = a.traps.find(cname);
    if (it == a.traps.end() || !it->second.on) {
        auto any = a.traps.find("ANY");
        if (any != a.traps.end() && any->second.on) it = any;
        else return false;
    }
    // CALL ON ANY takes no error and no NOVALUE: the clause could not go on
    if (it->second.isCall && (cname == "SYNTAX" || cname == "NOVALUE" || cname == "LOSTDIGITS")) return false;
    it->second.on = false;
    a.condition = cu.condition;
    LabelTarget lbl;
    if (!findLabel(a.code, it->second.label, &lbl)) raiseError(act, 16, 1, {it->second.label});
    a.vars->get("SIGL")->value = newInteger(a.line);
    if (cname == "SYNTAX") {
        RObject *rc = cd->table.get("RC");
        if (rc) a.vars->get("RC")->value = rc;
    }
    jumpTo(a, lbl);
    if (a.traceClauses) traceEnteredLabel(a, lbl);
    return true;
}

// Runs the rest of the bodies an activation resumes in: after a REPLY inside
// DO/IF/SELECT, each body's rest, innermost first; from a label inside a
// DO/OTHERWISE body, that body's rest, whose END belongs to no active DO.
// Out of line to keep runActivation's frame small.
__attribute__((noinline)) static Flow resumeBodies(Activation &a, Runner &r) {
    Flow f = Flow::Normal;
    std::vector<NestedLabel> path = std::move(a.resumePath);
    a.resumePath.clear();
    for (const NestedLabel &n : path)
        for (size_t k = n.index + 1; k < n.list->size() && f == Flow::Normal; ++k) f = r.exec((*n.list)[k]);
    if (const NestedLabel *n = a.resumeAt) {
        a.resumeAt = nullptr;
        for (size_t k = n->index + 1; k < n->list->size() && f == Flow::Normal; ++k) f = r.exec((*n->list)[k]);
        if (f == Flow::Normal) raiseError(*a.activity, 10, 1, {});
    }
    return f;
}

ObjRef runActivation(Activation &a) {
    Activity &act = *a.activity;
    a.parent = act.top;
    act.top = &a;
    ++act.depth;
    ++act.entered;
    struct Pop {
        Activation &a;
        ~Pop() {
            a.activity->top = a.parent;
            --a.activity->depth;
            if (!a.exposedElements.empty()) copyBackExposed(a);
            if (a.ownsVars) { dropVarPool(*a.activity, a.vars); a.vars = nullptr; }
        }
    } pop{a};
    Runner r(a);
    const std::vector<Instr *> &instrs = a.code->instrs;
    const bool interpreted = a.callType == CallType::Interpret;
    for (;;) {
        try {
            Flow f = Flow::Normal;
            if (a.resumeAt || !a.resumePath.empty()) f = resumeBodies(a, r);
            while (f == Flow::Normal && a.pc < instrs.size()) {
                Instr *i = instrs[a.pc++];
                f = r.exec(i);
            }
            if (f == Flow::Return) {
                if (interpreted) a.interpretEnd = static_cast<uint8_t>(Flow::Return);
                return r.flow.value;
            }
            if (f == Flow::Normal) return ObjRef();
            ObjRef value;
            if (endFlow(a, r.flow, f, &value)) return value;
            continue;   // SIGNAL: the jump is set up
        } catch (ConditionUnwind &cu) {
            // the code running INTERPRET text traps what the text raises
            if (cu.from == &a || interpreted || !enterTrap(a, cu)) throw;
        }
    }
}

// ---------------------------------------------------------------- entry points

// An ATTRIBUTE method reads or sets its object variable; ABSTRACT ones
// refuse. Kept out of runMethod, which a recursive method passes through on
// every level.
__attribute__((noinline)) static ObjRef runAttributeMethod(Activity &act, RMethod *m, RObject *self,
                                                           const std::vector<ObjRef> &args) {
    if (m->attr == RMethod::None) raiseError(act, 93, 965, {m->name});
    VarPool *vp = objectPool(self, m->scope);
    Variable *v = vp->get(m->attrVar);
    if (m->attr == RMethod::Get) return v->value ? v->value : ObjRef(newString(m->attrVar));
    if (args.empty() || !args[0]) raiseError(act, 93, 903, {"1"});
    v->value = args[0];
    noteAssigned(v);
    return ObjRef();
}

// A method's call level; `args` is copied into it, or moved when the caller
// is done with the list.
template <class ArgList>
static inline ObjRef enterMethod(Activity &act, RMethod *m, RObject *self, ArgList &&args) {
    act.checkStack();
    NewFrame f(act);
    Activation &a = *f;
    a.activity = &act;
    a.code = m->code;
    a.package = m->package;
    a.vars = newVarPool(act);
    a.ownsVars = true;
    a.self = self;
    a.method = m;
    a.scope = m->scope;
    if constexpr (std::is_lvalue_reference_v<ArgList>) {
        if (!args.empty()) takeArgBuffer(act, a.args);
        a.args = args;
    } else {
        a.args = std::move(args);
    }
    assignIfChanged(a.name, m->name);
    a.callType = CallType::Method;
    ObjRef keepSelf(self);
    struct Unguard {
        Activation &a;
        ~Unguard() { if (a.guardPool) releaseGuard(*a.activity, a.guardPool); }
    } unguard{a};
    return runActivation(a);
}

ObjRef runMethod(Activity &act, RMethod *m, RObject *self, const std::vector<ObjRef> &args) {
    if (m->attr != RMethod::None || m->isAbstract) return runAttributeMethod(act, m, self, args);
    return enterMethod(act, m, self, args);
}

ObjRef runMethodTakingArgs(Activity &act, RMethod *m, RObject *self, std::vector<ObjRef> &&args) {
    if (m->attr != RMethod::None || m->isAbstract) {
        ObjRef r = runAttributeMethod(act, m, self, args);
        giveBackArgs(act, args);
        return r;
    }
    return enterMethod(act, m, self, std::move(args));
}

ObjRef callRoutine(Activity &act, RoutineObj *r, const std::vector<ObjRef> &args, CallType ct) {
    if (r->native) return callNativeRoutine(act, r, args);
    act.checkStack();
    Ref<RoutineObj> keep(r);
    NewFrame f(act);
    Activation &a = *f;
    a.activity = &act;
    a.code = r->code;
    a.package = r->package.get();
    a.vars = newVarPool(act);
    a.ownsVars = true;
    a.args = args;
    assignIfChanged(a.name, r->name);
    a.callType = ct;
    return runActivation(a);
}

ObjRef runRoutineWithVariables(Activity &act, RoutineObj *r, const std::vector<ObjRef> &args,
                               RDirectory *vars) {
    if (r->native) return callNativeRoutine(act, r, args);
    act.checkStack();
    Ref<RoutineObj> keep(r);
    Ref<RDirectory> keepVars(vars);
    std::unique_ptr<VarPool> pool(new VarPool());
    vars->table.each([&](std::string_view name, RObject *value) { pool->get(std::string(name))->value = value; });
    Activation a;
    a.activity = &act;
    a.code = r->code;
    a.package = r->package.get();
    a.vars = pool.get();   // the pool outlives the activation: its variables go back to vars
    a.args = args;
    a.name = r->name;
    a.callType = CallType::Function;
    ObjRef result;
    try {
        result = runActivation(a);
    } catch (ExitUnwind &e) {
        result = e.value;
    }
    vars->table.clear();
    for (auto &entry : pool->vars)
        if (entry.second && entry.second->value) vars->table.put(entry.first, entry.second->value.get());
    return result;
}

ObjRef runProgram(Activity &act, PackageObj *pkg, const std::vector<ObjRef> &args, CallType ct) {
    Ref<PackageObj> keep(pkg);
    installPackage(act, pkg);
    act.checkStack();
    NewFrame f(act);
    Activation &a = *f;
    a.activity = &act;
    a.code = pkg->ast->prolog;
    a.package = pkg;
    a.vars = newVarPool(act);
    a.ownsVars = true;
    a.args = args;
    a.name = pkg->name;
    a.callType = ct;
    pkg->prologDone = true;
    try {
        return runActivation(a);
    } catch (ExitUnwind &e) {
        return e.value;
    }
}

}  // namespace rexx
