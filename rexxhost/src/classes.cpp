// classes.cpp - the native methods of the built-in classes.
#include <algorithm>

#include "arith.h"
#include "collections.h"
#include "errors.h"
#include "interp.h"
#include "streams.h"

namespace rexx {

// Implements the native methods of the built-in classes, and installBuiltinMethods registers them
// under their Rexx names. The methods share one signature of activity, receiver and arguments, and
// cast the receiver unchecked, so each must be registered on a class whose objects have that
// layout. A null ObjRef is returned where there is no result. NEW leads to instantiate, which
// makes the object and then runs an INIT written in Rexx. Source text for methods, routines and
// packages is parsed into a package. Code that changes a method table must also advance
// methodEpoch, as the cached INIT lookup depends on it.
ObjRef runActivation(Activation &a);
VarPool *objectPool(RObject *o, RClass *scope);

namespace {

// Gives each method the shared signature; maybe_unused lets one ignore its activity, receiver or
// arguments without a warning.
#define NATIVE(fn) ObjRef fn([[maybe_unused]] Activity &act, [[maybe_unused]] RObject *self, [[maybe_unused]] const Args &args)

// ---------------------------------------------------------------- argument helpers

RObject *need(Activity &act, const Args &args, size_t i) {
    // i counts from 0 and the message from 1. raiseError does not return, so the caller gets a
    // non-null pointer, borrowed from args.
    if (!args.has(i)) raiseError(act, 93, 903, {std::to_string(i + 1)});
    return args.v[i];
}

std::string needString(Activity &act, const Args &args, size_t i) { return act.stringValue(need(act, args, i)); }

// pos is only for the message and counts from 0. With positive set, 0 raises 93.906; without it 0
// is accepted and -1 raises 93.904.
int64_t wholeArg(Activity &act, RObject *v, size_t pos, bool positive) {
    Activation &a = numericContext(act);
    int64_t n;
    if (!toWhole(a, v, &n)) raiseError(act, 93, 905, {std::to_string(pos + 1), act.stringValue(v)});
    if (positive && n < 1) raiseError(act, 93, 906, {std::to_string(pos + 1), act.stringValue(v)});
    if (!positive && n < 0) raiseError(act, 93, 904, {std::to_string(pos + 1), act.stringValue(v)});
    return n;
}

// The result is a one-based index of at least 1, so callers can subtract 1 without wrapping.
size_t indexArg(Activity &act, const Args &args, size_t i) {
    return static_cast<size_t>(wholeArg(act, need(act, args, i), i, true));
}

// These casts check nothing: the receiver's class vouches for self, and an argument needs a test
// of its prim first.
RString *str(RObject *o) { return static_cast<RString *>(o); }
RArray *arr(RObject *o) { return static_cast<RArray *>(o); }
RDirectory *dir(RObject *o) { return static_cast<RDirectory *>(o); }

// The array takes its own references to the items, so it stays valid after the vector is gone.
ObjRef arrayFrom(const std::vector<ObjRef> &items) {
    Ref<RArray> a = newArray(0);
    a->items = items;
    return a;
}

// The indexes, or the items, of a Directory's or a Stem's table, in order.
ObjRef indexesOf(const StrTable &t) {
    std::vector<ObjRef> v;
    // The key is copied by pointer and length into a new string, so the result does not depend on
    // the table's own storage.
    t.each([&](std::string_view k, RObject *) { v.push_back(newString(k.data(), k.size())); });
    return arrayFrom(v);
}

ObjRef itemsOf(const StrTable &t) {
    std::vector<ObjRef> v;
    t.each([&](std::string_view, RObject *o) { v.push_back(o); });
    return arrayFrom(v);
}

// ---------------------------------------------------------------- Object

NATIVE(objInit) { return ObjRef(); }

NATIVE(objString) {
    // A name set through OBJECTNAME= takes precedence over the default name.
    if (self->objectName) return newString(*self->objectName);
    return newString(defaultName(self));
}

NATIVE(objDefaultName) { return newString(defaultName(self)); }

NATIVE(objObjectName) {
    return newString(self->objectName ? *self->objectName : defaultName(self));
}

NATIVE(objSetObjectName) {
    // The new name is fetched before the delete, so a missing argument raises with the old name
    // intact. The object owns this string, and deleting a null one does nothing.
    std::string n = needString(act, args, 0);
    delete self->objectName;
    self->objectName = new std::string(n);
    return ObjRef();
}

NATIVE(objClass) { return self->cls; }

NATIVE(objIdentityHash) { return newInteger(static_cast<int64_t>(identityHash(self))); }

// Compares identity: two objects with equal contents differ. String registers value comparisons
// under the same operators.
NATIVE(objEq) { return boolObj(self == need(act, args, 0)); }
NATIVE(objNe) { return boolObj(self != need(act, args, 0)); }

NATIVE(objIsA) {
    RObject *c = need(act, args, 0);
    // Must come before the cast below, which is valid for class objects only.
    if (c->prim != Prim::Class) raiseError(act, 93, 912, {"1", "Class"});
    return boolObj(isInstanceOf(self, static_cast<RClass *>(c)));
}

NATIVE(objHasMethod) {
    std::string n = upper(needString(act, args, 0));
    return boolObj(findMethod(self, n) != nullptr);
}

NATIVE(objSend) {
    std::string n = upper(needString(act, args, 0));
    std::vector<ObjRef> rest;
    // Omitted arguments are copied as null entries, so those after them keep their positions.
    for (size_t i = 1; i < args.n; ++i) rest.push_back(args.v[i]);
    return send(act, self, n, rest);
}

NATIVE(objSendWith) {
    std::string n = upper(needString(act, args, 0));
    RObject *a = need(act, args, 1);
    if (a->prim != Prim::Array) raiseError(act, 93, 907, {"2"});
    // The array's slots become the arguments as they stand, so an empty slot is passed as an
    // omitted argument.
    return send(act, self, n, arr(a)->items);
}

// Makes a shallow copy: the new container has its own slots or table, but refers to the same
// items. Each primitive type needs its own case because its data lives in different fields.
NATIVE(objCopy) {
    RObject *c = nullptr;
    switch (self->prim) {
    case Prim::String: c = new RString(self->cls, str(self)->value); break;
    case Prim::Array: { RArray *a = new RArray(self->cls); a->items = arr(self)->items; c = a; break; }
    case Prim::List: { RList *l = new RList(self->cls); l->entries = static_cast<RList *>(self)->entries;
                       // The counter goes along so that new entries in the copy do not reuse an
                       // index that its copied entries already have.
                       l->nextIndex = static_cast<RList *>(self)->nextIndex; c = l; break; }
    case Prim::Directory: { RDirectory *d = new RDirectory(self->cls); d->table = dir(self)->table; c = d; break; }
    case Prim::Relation: { RRelation *r = new RRelation(self->cls); r->table = static_cast<RRelation *>(self)->table; c = r; break; }
    case Prim::Stem: { RStem *s = new RStem(self->cls, static_cast<RStem *>(self)->name);
                       s->elements = static_cast<RStem *>(self)->elements;
                       s->defaultValue = static_cast<RStem *>(self)->defaultValue;
                       s->dropped = static_cast<RStem *>(self)->dropped; c = s; break; }
    case Prim::Object: c = new RObject(self->cls, Prim::Object); break;
    default:
        // The remaining collection types are left to copyCollection, and a null answer from it
        // means the object has no copy.
        c = copyCollection(self);
        if (!c) raiseError(act, 93, 900, {"Object cannot be copied"});
        break;
    }
    // Object variables are kept per class scope, so each scope's pool is copied into the pool of
    // the same scope in the copy.
    if (ObjectVars *ov = self->objectVars) {
        auto copyPool = [c](RClass *scope, VarPool *from) {
            VarPool *vp = objectPool(c, scope);
            // The copy gets variables of its own that start with the same values, so a later
            // assignment in one object does not show in the other. Null entries are skipped.
            for (auto &kv : from->vars)
                if (kv.second) vp->get(kv.first)->value = kv.second->value;
        };
        // One scope is held directly in first and any others in more, so both have to be visited.
        copyPool(ov->scope, &ov->first);
        for (auto &p : ov->more) copyPool(p.first, p.second);
    }
    return c;
}

// Turns the wanted class name into a message: REQUEST("array") sends MAKEARRAY. A receiver without
// such a method answers .nil instead of raising an error.
NATIVE(objRequest) {
    std::string n = upper(needString(act, args, 0));
    if (n == "STRING") {
        // A string-like receiver answers itself, with no message sent.
        if (isStringLike(self)) return self;
        return findMethod(self, "MAKESTRING") ? send0(act, self, "MAKESTRING") : ObjRef(B.nil);
    }
    if (n == "ARRAY") return findMethod(self, "MAKEARRAY") ? send0(act, self, "MAKEARRAY") : ObjRef(B.nil);
    return findMethod(self, "MAKE" + n) ? send0(act, self, "MAKE" + n) : ObjRef(B.nil);
}

NATIVE(objInstanceMethod) {
    std::string n = upper(needString(act, args, 0));
    RMethod *m = findMethod(self, n);
    return m ? ObjRef(m) : ObjRef(B.nil);
}

// ---------------------------------------------------------------- Class

ObjRef instantiate(Activity &act, RClass *c, const Args &args);

NATIVE(clsNew) { return instantiate(act, static_cast<RClass *>(self), args); }

NATIVE(clsId) { return newString(static_cast<RClass *>(self)->id); }

NATIVE(clsDefaultName) { return newString(defaultName(self)); }

NATIVE(clsSuperclass) {
    RClass *s = static_cast<RClass *>(self)->superclass;
    return s ? ObjRef(s) : ObjRef(B.nil);
}

NATIVE(clsSubclass) {
    std::string id = needString(act, args, 0);
    return newClass(id, static_cast<RClass *>(self), nullptr);
}

NATIVE(clsIsSubclassOf) {
    RObject *c = need(act, args, 0);
    // An argument that is no class gives false here, whereas ISA raises an error for it.
    return boolObj(c->prim == Prim::Class && isSubclassOf(static_cast<RClass *>(self), static_cast<RClass *>(c)));
}

NATIVE(clsInherit) {
    RObject *m = need(act, args, 0);
    if (m->prim != Prim::Class) raiseError(act, 93, 912, {"1", "Class"});
    RClass *c = static_cast<RClass *>(self);
    // If the mixin already leads back to this class, adding it would close a cycle: with B a
    // subclass of A, A~inherit(B) raises 98.907. The test therefore precedes the change.
    if (classReaches(static_cast<RClass *>(m), c)) raiseError(act, 98, 907, {c->id});
    c->mixins.push_back(static_cast<RClass *>(m));
    // Both counters advance because the class graph and the methods reachable through it have
    // changed; without the second, initOf could go on using an old INIT.
    ++classGraphEpoch;
    ++methodEpoch;
    return ObjRef();
}

Ref<RMethod> methodFromSource(Activity &act, const std::string &name, RObject *src, RClass *scope);

// Adds, replaces or removes a method in this class's own table. With no second argument the name
// is erased, so an inherited method of that name can be found again.
NATIVE(clsDefine) {
    std::string n = upper(needString(act, args, 0));
    RClass *c = static_cast<RClass *>(self);
    RObject *src = args.at(1);
    Ref<RMethod> m;
    // A Method object is entered as it is, with the scope it already has, while source text is
    // compiled with this class as its scope.
    if (src && src->prim == Prim::Method) {
        m = static_cast<RMethod *>(src);
    } else if (src) {
        m = methodFromSource(act, n, src, c);
    }
    if (m) c->methods[n] = m;
    else c->methods.erase(n);
    // Advanced after the table has changed; initOf sees the new methodEpoch and looks INIT up
    // again.
    ++c->generation;
    ++methodEpoch;
    return ObjRef();
}

NATIVE(clsMethod) {
    std::string n = upper(needString(act, args, 0));
    RClass *c = static_cast<RClass *>(self);
    // Walks the class's method resolution order, so inherited methods are found too and the
    // nearest definition wins.
    for (RClass *k : c->mro()) {
        auto it = k->methods.find(n);
        if (it != k->methods.end()) return it->second.get();
    }
    raiseError(act, 93, 900, {"Method " + n + " not found"});
}

NATIVE(clsMethods) {
    Ref<RArray> a = newArray(0);
    std::vector<std::string> names;
    // Lists this class's own methods without inherited ones. Sorting makes the answer independent
    // of the table's order.
    for (auto &kv : static_cast<RClass *>(self)->methods) names.push_back(kv.first);
    std::sort(names.begin(), names.end());
    for (auto &n : names) a->items.push_back(newString(n));
    return a;
}

// ---------------------------------------------------------------- String

NATIVE(strLength) { return newInteger(static_cast<int64_t>(str(self)->value.size())); }
NATIVE(strString) {
    // A receiver whose class is exactly String answers itself; an instance of a subclass gives a
    // plain String with the same value.
    if (self->cls == B.String) return self;
    return newString(str(self)->value);
}
NATIVE(strEquals) {
    RObject *o = need(act, args, 0);
    return boolObj(str(self)->value == act.stringValue(o));
}
NATIVE(strCaselessEquals) {
    RObject *o = need(act, args, 0);
    return boolObj(upper(str(self)->value) == upper(act.stringValue(o)));
}

// One template serves the arithmetic operators, with the operator fixed at compile time, so the
// prefix-only branch takes no argument.
template <Op op>
NATIVE(strArith) {
    Activation &a = numericContext(act);
    if constexpr (op == Op::Neg || op == Op::Plus) {
        (void)args;
        return prefixArith(a, op, self);
    } else {
        // The methods "-" and "+" stand for both the prefix and the two-operand form: with no
        // argument, "-" on 5 is negation. The other operators go on to need, which raises 93.903.
        if (!args.has(0)) {
            if (op == Op::Sub) return prefixArith(a, Op::Neg, self);
            if (op == Op::Add) return prefixArith(a, Op::Plus, self);
        }
        return arithmetic(a, op, self, need(act, args, 0));
    }
}

template <int kind>   // 0 "||", 1 " ", 2 abuttal
NATIVE(strConcat) {
    // Works on a copy, so the receiver is unchanged. Kind 1 puts one blank between: "a" and "b"
    // give "a b", while kinds 0 and 2 give "ab".
    std::string s = str(self)->value;
    if (kind == 1) s += ' ';
    s += act.stringValue(need(act, args, 0));
    return newString(std::move(s));
}

// Answers -1, 0 or 1. A strict comparison takes the bytes as they are; otherwise numbers compare
// by value and other text without its outer blanks. l must be a String, since its value is used
// directly.
int compareStrings(Activity &act, RObject *l, RObject *r, bool strict) {
    const std::string &x = str(l)->value;
    std::string y = act.stringValue(r);
    if (strict) {
        int c = x.compare(y);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    Activation &a = numericContext(act);
    int nc;
    // numericCompare takes objects, so the string value of r is wrapped in a String first.
    Ref<RString> ry = newString(y);
    // Two numbers are settled here: "1.0" and "1" are equal under "=", though not under "==".
    if (numericCompare(a, l, ry.get(), &nc)) return nc;
    auto trim = [](const std::string &s) {
        size_t b = s.find_first_not_of(' ');
        if (b == std::string::npos) return std::string();
        size_t e = s.find_last_not_of(' ');
        return s.substr(b, e - b + 1);
    };
    std::string tx = trim(x), ty = trim(y);
    // The shorter text is padded with blanks, which matters for characters below the blank: "a"
    // against "a" plus a tab compares blank with tab and gives 1, where unpadded text would give
    // -1.
    size_t n = std::max(tx.size(), ty.size());
    tx.resize(n, ' ');
    ty.resize(n, ' ');
    int c = tx.compare(ty);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

template <Op op>
NATIVE(strCompare) {
    // Depends on the order of Op: the strict comparisons must stay together from StrictEq to
    // StrictLe, or one of them would be compared loosely.
    bool strict = op >= Op::StrictEq && op <= Op::StrictLe;
    int c = compareStrings(act, self, need(act, args, 0), strict);
    switch (op) {
    case Op::Eq: case Op::StrictEq: return boolObj(c == 0);
    case Op::Ne: case Op::StrictNe: return boolObj(c != 0);
    case Op::Gt: case Op::StrictGt: return boolObj(c > 0);
    case Op::Lt: case Op::StrictLt: return boolObj(c < 0);
    case Op::Ge: case Op::StrictGe: return boolObj(c >= 0);
    // Le and StrictLe end up here.
    default: return boolObj(c <= 0);
    }
}

// Accepts exactly "1" or "0"; "1.0" or " 1" raises 34.1.
bool truthOf(Activity &act, RObject *v) {
    std::string s = act.stringValue(v);
    if (s == "1") return true;
    if (s == "0") return false;
    raiseError(act, 34, 1, {s});
}

template <Op op>
NATIVE(strLogical) {
    bool x = truthOf(act, self);
    // Not has a single operand, so it returns before an argument is asked for.
    if (op == Op::Not) return boolObj(!x);
    // The second operand is checked even if the first decides the result, so "0" & "x" raises
    // 34.1.
    bool y = truthOf(act, need(act, args, 0));
    return boolObj(op == Op::And ? x && y : op == Op::Or ? x || y : x != y);
}

NATIVE(strMakeString) { return newString(str(self)->value); }

// The built-in functions that are also String methods: the receiver is
// their first argument.
// For POS, LASTPOS, WORDPOS, COUNTSTR, CHANGESTR, INSERT and OVERLAY the
// receiver is the function's second argument (the haystack or the target).
template <const char *Name>
NATIVE(strBif) {
    // Worked out once for each function name, since each Name has its own copy of this template.
    static const bool second = [] {
        for (const char *n : {"POS", "LASTPOS", "WORDPOS", "COUNTSTR", "CHANGESTR", "INSERT", "OVERLAY"})
            if (std::string(n) == Name) return true;
        return false;
    }();
    std::vector<ObjRef> a;
    if (second) {
        // 'hello'~pos('l', 3) becomes POS('l', 'hello', 3). A missing first argument is passed as
        // null, so the function itself reports it.
        a.push_back(args.at(0));
        a.push_back(self);
        for (size_t i = 1; i < args.n; ++i) a.push_back(args.v[i]);
    } else {
        // 'hello'~substr(2, 3) becomes SUBSTR('hello', 2, 3).
        a.push_back(self);
        for (size_t i = 0; i < args.n; ++i) a.push_back(args.v[i]);
    }
    ObjRef r;
    // False means that no function has this name, which is reported as 97.1, as for a method the
    // object lacks.
    if (!callBuiltin(act, Name, a, &r)) raiseError(act, 97, 1, {str(self)->value, Name});
    return r;
}

// ---------------------------------------------------------------- Array

NATIVE(arrOf) {
    // self is the class the message was sent to, so a subclass of Array makes an array of its own
    // class. Omitted arguments become empty slots.
    Ref<RArray> a = new RArray(static_cast<RClass *>(self));
    for (size_t i = 0; i < args.n; ++i) a->items.push_back(args.v[i]);
    return a;
}

NATIVE(arrAt) {
    size_t i = indexArg(act, args, 0);
    auto &it = arr(self)->items;
    // An index past the end and an empty slot both answer .nil.
    if (i > it.size() || !it[i - 1]) return B.nil;
    return it[i - 1];
}

NATIVE(arrPut) {
    RObject *item = need(act, args, 0);
    // Both arguments are checked before the array is touched, so an invalid index does not resize
    // it.
    size_t i = indexArg(act, args, 1);
    auto &it = arr(self)->items;
    // Growing leaves empty slots in between: a PUT at 5 into an array of size 2 makes slots 3 and
    // 4 null and SIZE 5.
    if (i > it.size()) it.resize(i);
    it[i - 1] = item;
    return ObjRef();
}

NATIVE(arrSize) { return newInteger(static_cast<int64_t>(arr(self)->items.size())); }
NATIVE(arrItems) { return newInteger(static_cast<int64_t>(arr(self)->count())); }

NATIVE(arrAppend) {
    // Goes after the last slot even if that slot is empty; the answer is the index of the new
    // item.
    arr(self)->items.push_back(need(act, args, 0));
    return newInteger(static_cast<int64_t>(arr(self)->items.size()));
}

NATIVE(arrFirst) {
    auto &it = arr(self)->items;
    for (size_t i = 0; i < it.size(); ++i) if (it[i]) return newInteger(static_cast<int64_t>(i + 1));
    return B.nil;
}

NATIVE(arrLast) {
    auto &it = arr(self)->items;
    // The test comes before the decrement, so the unsigned i ends at 0 without wrapping, and in
    // the body it is the zero-based slot.
    for (size_t i = it.size(); i-- > 0;) if (it[i]) return newInteger(static_cast<int64_t>(i + 1));
    return B.nil;
}

NATIVE(arrFirstItem) {
    for (auto &x : arr(self)->items) if (x) return x;
    return B.nil;
}

NATIVE(arrLastItem) {
    auto &it = arr(self)->items;
    for (size_t i = it.size(); i-- > 0;) if (it[i]) return it[i];
    return B.nil;
}

NATIVE(arrHasIndex) {
    size_t i = indexArg(act, args, 0);
    auto &it = arr(self)->items;
    return boolObj(i <= it.size() && it[i - 1]);
}

NATIVE(arrRemove) {
    size_t i = indexArg(act, args, 0);
    auto &it = arr(self)->items;
    if (i > it.size() || !it[i - 1]) return B.nil;
    ObjRef old = std::move(it[i - 1]);
    // The slot is emptied but stays, so later items keep their indexes and SIZE does not change.
    it[i - 1] = ObjRef();
    return old;
}

NATIVE(arrAllItems) {
    std::vector<ObjRef> v;
    // Empty slots are left out: (a, null, c) gives a and c, and ALLINDEXES gives 1 and 3, so the
    // two results run in parallel.
    for (auto &x : arr(self)->items) if (x) v.push_back(x);
    return arrayFrom(v);
}

NATIVE(arrAllIndexes) {
    std::vector<ObjRef> v;
    auto &it = arr(self)->items;
    for (size_t i = 0; i < it.size(); ++i) if (it[i]) v.push_back(newInteger(static_cast<int64_t>(i + 1)));
    return arrayFrom(v);
}

NATIVE(arrIndex) {
    RObject *o = need(act, args, 0);
    auto &it = arr(self)->items;
    // Answers the lowest matching index, skipping empty slots; items are matched with sameIndex,
    // as in HASITEM.
    for (size_t i = 0; i < it.size(); ++i) if (it[i] && sameIndex(it[i].get(), o)) return newInteger(static_cast<int64_t>(i + 1));
    return B.nil;
}

NATIVE(arrHasItem) {
    RObject *o = need(act, args, 0);
    for (auto &x : arr(self)->items) if (x && sameIndex(x.get(), o)) return B.trueObj;
    return B.falseObj;
}

NATIVE(arrEmpty) { arr(self)->items.clear(); return ObjRef(); }
NATIVE(arrIsEmpty) { return boolObj(arr(self)->count() == 0); }

NATIVE(arrToString) {
    // The separator is the second argument, and a line feed when it is omitted.
    std::string sep = args.has(1) ? act.stringValue(args.v[1]) : "\n";
    std::string s;
    // A flag is needed instead of testing for slot 0, because that slot may be empty: (null, a, b)
    // must not begin with a separator.
    bool first = true;
    for (auto &x : arr(self)->items) {
        if (!x) continue;
        if (!first) s += sep;
        s += act.stringValue(x.get());
        first = false;
    }
    return newString(s);
}

// ---------------------------------------------------------------- List

RList *lst(RObject *o) { return static_cast<RList *>(o); }

// Searches from the front by the entry's index, which is not its position. The pointer refers into
// the list's own storage, so use it before entries are added or removed.
RList::Entry *listFind(RList *l, RObject *idx) {
    int64_t n;
    if (!plainInt(idx, &n)) return nullptr;
    for (auto &e : l->entries) if (static_cast<int64_t>(e.index) == n) return &e;
    return nullptr;
}

NATIVE(listOf) {
    Ref<RList> l = new RList(static_cast<RClass *>(self));
    // Omitted arguments are skipped and use up no index, so of(a, , c) gives a and c consecutive
    // indexes.
    for (size_t i = 0; i < args.n; ++i) if (args.v[i]) l->entries.push_back({l->nextIndex++, args.v[i]});
    return l;
}

NATIVE(listInsert) {
    RObject *item = need(act, args, 0);
    RList *l = lst(self);
    // The index comes from a counter that only goes up here, so an entry keeps its index when
    // others are inserted before it or removed.
    uint64_t idx = l->nextIndex++;
    // No second argument inserts at the end, .nil at the front, and an index directly after the
    // entry that it names.
    if (!args.has(1)) {
        l->entries.push_back({idx, item});
    } else if (args.v[1] == B.nil) {
        l->entries.push_front({idx, item});
    } else {
        int64_t n;
        // an index that is no whole number names no item
        auto it = !plainInt(args.v[1], &n) ? l->entries.end()
                  : std::find_if(l->entries.begin(), l->entries.end(),
                                 [&](const RList::Entry &e) { return static_cast<int64_t>(e.index) == n; });
        // Must come before the insert, as it + 1 is valid only for a real entry.
        if (it == l->entries.end()) raiseError(act, 93, 918, {act.stringValue(args.v[1])});
        l->entries.insert(it + 1, {idx, item});
    }
    return newInteger(static_cast<int64_t>(idx));
}

NATIVE(listAppend) {
    RList *l = lst(self);
    uint64_t idx = l->nextIndex++;
    l->entries.push_back({idx, need(act, args, 0)});
    return newInteger(static_cast<int64_t>(idx));
}

NATIVE(listAt) {
    RList::Entry *e = listFind(lst(self), need(act, args, 0));
    return e ? e->item : ObjRef(B.nil);
}

NATIVE(listPut) {
    RObject *item = need(act, args, 0);
    RList::Entry *e = listFind(lst(self), need(act, args, 1));
    // PUT replaces the item of an existing entry. Unlike an array, a list does not grow for an
    // unknown index, which raises 93.918.
    if (!e) raiseError(act, 93, 918, {act.stringValue(args.v[1])});
    e->item = item;
    return ObjRef();
}

NATIVE(listFirst) {
    RList *l = lst(self);
    // Answers the index of the first entry and not its item. The empty test is needed because
    // front() on an empty container is undefined.
    return l->entries.empty() ? ObjRef(B.nil) : ObjRef(newInteger(static_cast<int64_t>(l->entries.front().index)));
}
NATIVE(listLast) {
    RList *l = lst(self);
    return l->entries.empty() ? ObjRef(B.nil) : ObjRef(newInteger(static_cast<int64_t>(l->entries.back().index)));
}
NATIVE(listFirstItem) {
    RList *l = lst(self);
    return l->entries.empty() ? ObjRef(B.nil) : l->entries.front().item;
}
NATIVE(listLastItem) {
    RList *l = lst(self);
    return l->entries.empty() ? ObjRef(B.nil) : l->entries.back().item;
}
NATIVE(listItems) { return newInteger(static_cast<int64_t>(lst(self)->entries.size())); }

NATIVE(listRemove) {
    RList *l = lst(self);
    int64_t n;
    if (!plainInt(need(act, args, 0), &n)) return B.nil;
    for (auto it = l->entries.begin(); it != l->entries.end(); ++it)
        if (static_cast<int64_t>(it->index) == n) {
            // Takes a reference before the erase destroys the entry, so the item is still there to
            // return. Returning at once also avoids using the iterator after the erase.
            ObjRef item = it->item;
            l->entries.erase(it);
            return item;
        }
    return B.nil;
}

NATIVE(listAllItems) {
    std::vector<ObjRef> v;
    for (auto &e : lst(self)->entries) v.push_back(e.item);
    return arrayFrom(v);
}

NATIVE(listAllIndexes) {
    std::vector<ObjRef> v;
    for (auto &e : lst(self)->entries) v.push_back(newInteger(static_cast<int64_t>(e.index)));
    return arrayFrom(v);
}

NATIVE(listHasIndex) { return boolObj(listFind(lst(self), need(act, args, 0)) != nullptr); }

NATIVE(listHasItem) {
    RObject *o = need(act, args, 0);
    for (auto &e : lst(self)->entries) if (sameIndex(e.item.get(), o)) return B.trueObj;
    return B.falseObj;
}

NATIVE(listNext) {
    RList *l = lst(self);
    int64_t n;
    if (!plainInt(need(act, args, 0), &n)) return B.nil;
    // Written as i + 1 < size because size() - 1 would wrap for an empty list. The last entry is
    // not examined and so answers .nil.
    for (size_t i = 0; i + 1 < l->entries.size(); ++i)
        if (static_cast<int64_t>(l->entries[i].index) == n) return newInteger(static_cast<int64_t>(l->entries[i + 1].index));
    return B.nil;
}

NATIVE(listPrevious) {
    RList *l = lst(self);
    int64_t n;
    if (!plainInt(need(act, args, 0), &n)) return B.nil;
    // Starts at the second entry, since the first has none before it and answers .nil.
    for (size_t i = 1; i < l->entries.size(); ++i)
        if (static_cast<int64_t>(l->entries[i].index) == n) return newInteger(static_cast<int64_t>(l->entries[i - 1].index));
    return B.nil;
}

NATIVE(listEmpty) { lst(self)->entries.clear(); return ObjRef(); }
NATIVE(listIsEmpty) { return boolObj(lst(self)->entries.empty()); }

// ---------------------------------------------------------------- Directory

NATIVE(dirAt) {
    // The index is used as given, while ENTRY converts to upper case: an item put under "abc" is
    // found by AT("abc") but not by ENTRY("abc"), which looks for "ABC".
    RObject *v = dir(self)->table.get(needString(act, args, 0));
    return v ? ObjRef(v) : ObjRef(B.nil);
}

NATIVE(dirPut) {
    RObject *item = need(act, args, 0);
    dir(self)->table.put(needString(act, args, 1), item);
    return ObjRef();
}

NATIVE(dirHasIndex) { return boolObj(dir(self)->table.get(needString(act, args, 0)) != nullptr); }
// The ENTRY family (entry, setEntry, hasEntry) names entries in upper case.
NATIVE(dirHasEntry) { return boolObj(dir(self)->table.get(upper(needString(act, args, 0))) != nullptr); }

NATIVE(dirRemove) {
    ObjRef old = dir(self)->table.remove(needString(act, args, 0));
    return old ? old : ObjRef(B.nil);
}

NATIVE(dirEntry) {
    RObject *v = dir(self)->table.get(upper(needString(act, args, 0)));
    return v ? ObjRef(v) : ObjRef(B.nil);
}

NATIVE(dirSetEntry) {
    std::string k = upper(needString(act, args, 0));
    // Without a value, SETENTRY removes the entry.
    if (args.has(1)) dir(self)->table.put(k, args.v[1]);
    else dir(self)->table.remove(k);
    return ObjRef();
}

NATIVE(dirAllIndexes) { return indexesOf(dir(self)->table); }
NATIVE(dirAllItems) { return itemsOf(dir(self)->table); }

NATIVE(dirItems) { return newInteger(static_cast<int64_t>(dir(self)->table.live)); }
NATIVE(dirEmpty) { dir(self)->table.clear(); return ObjRef(); }
NATIVE(dirIsEmpty) { return boolObj(dir(self)->table.live == 0); }

NATIVE(dirIndex) {
    RObject *o = need(act, args, 0);
    ObjRef found = B.nil;
    dir(self)->table.each([&](std::string_view k, RObject *v) {
        // each visits the whole table, so the test for .nil keeps the first match from being
        // replaced by a later one.
        if (found.get() == B.nil && sameIndex(v, o)) found = newString(k.data(), k.size());
    });
    return found;
}

NATIVE(dirHasItem) {
    RObject *o = need(act, args, 0);
    bool f = false;
    dir(self)->table.each([&](std::string_view, RObject *v) { if (sameIndex(v, o)) f = true; });
    return boolObj(f);
}

// dir~name answers the entry NAME; dir~name = v sets it.
NATIVE(dirUnknown) {
    std::string n = needString(act, args, 0);
    // The message name arrives as the first argument and its own arguments as an array in the
    // second.
    RObject *margs = args.at(1);
    // The length test keeps a message that is just "=" from counting as an assignment to an empty
    // name.
    if (n.size() > 1 && n.back() == '=') {
        // The value to set is the first element of the message's arguments. When the array is
        // missing, empty or starts with an empty slot, v is null and the entry is removed.
        RObject *v = margs && margs->prim == Prim::Array && !arr(margs)->items.empty() ? arr(margs)->items[0].get() : nullptr;
        if (v) dir(self)->table.put(n.substr(0, n.size() - 1), v);
        else dir(self)->table.remove(n.substr(0, n.size() - 1));
        return ObjRef();
    }
    RObject *v = dir(self)->table.get(n);
    return v ? ObjRef(v) : ObjRef(B.nil);
}

// ---------------------------------------------------------------- Relation

PairTable &rel(RObject *o) { return static_cast<RRelation *>(o)->table; }

NATIVE(relPut) {
    RObject *item = need(act, args, 0);
    RObject *idx = need(act, args, 1);
    // The method takes the item first and the index second, but the table expects the index first.
    rel(self).put(idx, item);
    return ObjRef();
}

NATIVE(relAt) {
    PairTable &t = rel(self);
    // An index may have several items; AT answers the one that first finds, and ALLAT collects
    // them all.
    size_t at = t.first(need(act, args, 0));
    return at == PairTable::none ? ObjRef(B.nil) : t.pairs[at].item;
}

NATIVE(relAllAt) {
    std::vector<ObjRef> v;
    rel(self).eachAt(need(act, args, 0), [&](const PairTable::Pair &p) { v.push_back(p.item); });
    return arrayFrom(v);
}

NATIVE(relRemoveItem) {
    RObject *item = need(act, args, 0);
    RObject *idx = need(act, args, 1);
    // Looks for the exact pair of index and item, so other items under the same index stay; REMOVE
    // instead takes the first pair of an index.
    size_t at = rel(self).find(idx, item);
    return at == PairTable::none ? ObjRef(B.nil) : rel(self).remove(at);
}

NATIVE(relRemove) {
    size_t at = rel(self).first(need(act, args, 0));
    return at == PairTable::none ? ObjRef(B.nil) : rel(self).remove(at);
}

NATIVE(relHasIndex) {
    return rel(self).first(need(act, args, 0)) != PairTable::none ? B.trueObj : B.falseObj;
}

NATIVE(relHasItem) {
    RObject *item = need(act, args, 0);
    RObject *idx = need(act, args, 1);
    return rel(self).find(idx, item) != PairTable::none ? B.trueObj : B.falseObj;
}

NATIVE(relItems) {
    // With an argument this counts the pairs under that index, without one the live pairs of the
    // whole relation.
    size_t n = args.has(0) ? rel(self).count(args.v[0]) : rel(self).live;
    return newInteger(static_cast<int64_t>(n));
}

NATIVE(relAllIndexes) {
    std::vector<ObjRef> v;
    // Adds one entry per pair, so an index with two items appears twice and the list lines up with
    // ALLITEMS.
    rel(self).each([&](const PairTable::Pair &p) { v.push_back(p.index); });
    return arrayFrom(v);
}

NATIVE(relAllItems) {
    std::vector<ObjRef> v;
    rel(self).each([&](const PairTable::Pair &p) { v.push_back(p.item); });
    return arrayFrom(v);
}

// Pairs are not hashed by item alone: INDEX walks them in order.
NATIVE(relIndex) {
    RObject *item = need(act, args, 0);
    // This goes over the raw pairs, so it must skip slots without an index itself. The first match
    // in that order is answered.
    for (auto &p : rel(self).pairs) if (p.index && sameIndex(p.item.get(), item)) return p.index;
    return B.nil;
}

// ---------------------------------------------------------------- Stem

RStem *stm(RObject *o) { return static_cast<RStem *>(o); }

// Joins the arguments into a tail with dots: (1, 2) gives "1.2", (1, , 3) gives "1..3", and no
// arguments give an empty tail. PUT starts from 1 because its first argument is the value.
std::string tailOfArgs(Activity &act, const Args &args, size_t from) {
    std::string t;
    for (size_t i = from; i < args.n; ++i) {
        if (i > from) t += '.';
        t += args.v[i] ? act.stringValue(args.v[i]) : "";
    }
    return t;
}

NATIVE(stemAt) {
    std::string t = tailOfArgs(act, args, 0);
    RStem *s = stm(self);
    if (RObject *v = stemElement(s, t)) return v;
    // An element without a value answers its derived name: stem A. with the tail 1.2 gives
    // "A.1.2". The arguments are values already, so no variable is substituted.
    return newString(s->name + t);
}

NATIVE(stemPut) {
    RObject *v = need(act, args, 0);
    stm(self)->elements.put(tailOfArgs(act, args, 1), v);
    return ObjRef();
}

// Looks in the element table alone, so a stem's default value does not make an index exist.
NATIVE(stemHasIndex) { return boolObj(stm(self)->elements.get(tailOfArgs(act, args, 0)) != nullptr); }

NATIVE(stemRemove) {
    std::string t = tailOfArgs(act, args, 0);
    stm(self)->dropped.erase(t);   // the element takes the default again
    ObjRef old = stm(self)->elements.remove(t);
    return old ? old : ObjRef(B.nil);
}

NATIVE(stemAllIndexes) { return indexesOf(stm(self)->elements); }
NATIVE(stemAllItems) { return itemsOf(stm(self)->elements); }

NATIVE(stemItems) { return newInteger(static_cast<int64_t>(stm(self)->elements.live)); }

NATIVE(stemString) {
    RStem *s = stm(self);
    // A stem used as a string stands for its default value, or for its own name when it has none.
    if (s->defaultValue) return act.stringObject(s->defaultValue.get());
    return newString(s->name);
}

NATIVE(stemEmpty) {
    // Clears the elements together with the dropped marks; the default value stays and still
    // applies.
    stm(self)->elements.clear();
    stm(self)->dropped.clear();
    return ObjRef();
}

// ---------------------------------------------------------------- Method, Routine, Package, Context

NATIVE(methNew) {
    std::string n = upper(needString(act, args, 0));
    // The null scope makes methodFromSource use Object, as the method belongs to no class yet.
    return methodFromSource(act, n, need(act, args, 1), nullptr);
}

NATIVE(methName) { return newString(static_cast<RMethod *>(self)->name); }

std::string sourceText(Activity &act, RObject *src) {
    if (src->prim == Prim::Array) {
        std::string s;
        // Each slot becomes one line, and an empty slot an empty line, so line numbers in the
        // parsed source agree with array indexes.
        for (auto &x : arr(src)->items) { s += x ? act.stringValue(x.get()) : ""; s += '\n'; }
        return s;
    }
    return act.stringValue(src);
}

// The source is parsed as a package of its own, and the routine runs that package's prolog, the
// code before its directives.
NATIVE(rtnNew) {
    std::string n = needString(act, args, 0);
    std::string src = sourceText(act, need(act, args, 1));
    ObjRef cond;
    Ref<PackageObj> pkg = parsePackage(act, act.instance, n, src.data(), src.size(), &cond);
    // A null package means the source did not parse; the condition filled in through cond is then
    // raised in the caller.
    if (!pkg) throw ConditionUnwind{cond};
    // The new package takes the calling package's directory, and does so before installPackage
    // runs. A package's directory is what LOADPACKAGE passes along when it loads a file.
    if (act.top && act.top->package) pkg->directory = act.top->package->directory;
    installPackage(act, pkg.get());
    Ref<RoutineObj> r = new RoutineObj(static_cast<RClass *>(self));
    r->name = n;
    r->code = pkg->ast->prolog;
    r->package = pkg;
    return r;
}

NATIVE(rtnCall) {
    std::vector<ObjRef> a;
    // Omitted arguments stay as null entries, so the routine sees the others at their right
    // positions.
    for (size_t i = 0; i < args.n; ++i) a.push_back(args.v[i]);
    return callRoutine(act, static_cast<RoutineObj *>(self), a, CallType::Function);
}

NATIVE(rtnCallWith) {
    RObject *a = need(act, args, 0);
    if (a->prim != Prim::Array) raiseError(act, 93, 907, {"1"});
    return callRoutine(act, static_cast<RoutineObj *>(self), arr(a)->items, CallType::Function);
}

// runWith(args, variables): the routine as a program with preset variables,
// which the directory holds again when it ends (see runRoutineWithVariables).
NATIVE(rtnRunWith) {
    RObject *a = need(act, args, 0);
    if (a->prim != Prim::Array) raiseError(act, 93, 907, {"1"});
    RObject *v = need(act, args, 1);
    if (v->prim != Prim::Directory) raiseError(act, 93, 912, {"2", "Directory"});
    return runRoutineWithVariables(act, static_cast<RoutineObj *>(self), arr(a)->items,
                                   static_cast<RDirectory *>(v));
}

NATIVE(rtnName) { return newString(static_cast<RoutineObj *>(self)->name); }
NATIVE(rtnPackage) {
    RoutineObj *r = static_cast<RoutineObj *>(self);
    return r->package ? ObjRef(r->package.get()) : ObjRef(B.nil);
}

PackageObj *pkg(RObject *o) { return static_cast<PackageObj *>(o); }

NATIVE(pkgName) { return newString(pkg(self)->name); }

NATIVE(pkgFindClass) {
    std::string n = upper(needString(act, args, 0));
    RClass *c = lookupClass(act, pkg(self), n);
    return c ? ObjRef(c) : ObjRef(B.nil);
}

NATIVE(pkgFindRoutine) {
    std::string n = upper(needString(act, args, 0));
    RoutineObj *r = pkg(self)->findRoutine(n);
    return r ? ObjRef(r) : ObjRef(B.nil);
}

template <bool publicOnly>
NATIVE(pkgClasses) {
    Ref<RDirectory> d = newDirectory();
    // The Directory is made anew for each call, so changing it does not change the package.
    for (auto &kv : publicOnly ? pkg(self)->publicClasses : pkg(self)->classes) d->table.put(kv.first, kv.second);
    return d;
}

template <bool publicOnly>
NATIVE(pkgRoutines) {
    Ref<RDirectory> d = newDirectory();
    for (auto &kv : publicOnly ? pkg(self)->publicRoutines : pkg(self)->routines) d->table.put(kv.first, kv.second.get());
    return d;
}

NATIVE(pkgLoadPackage) {
    std::string n = needString(act, args, 0);
    Ref<PackageObj> p = loadPackageFile(act, act.instance, n, pkg(self)->directory, true);
    // The package is recorded as required by this one, which also holds a reference to it.
    pkg(self)->required.push_back(p);
    // Advanced after the list has grown, to mark that the set of routines this package can reach
    // has changed.
    ++routineEpoch;
    return p;
}

NATIVE(pkgLoadLibrary) {
    std::string n = needString(act, args, 0);
    NativeLibrary *lib = requireLibrary(act, act.instance, n);
    addLibraryRoutines(pkg(self), lib);
    return B.trueObj;
}

NATIVE(pkgNew) {
    std::string n = needString(act, args, 0);
    std::string src = sourceText(act, need(act, args, 1));
    return packageFromSource(act, act.instance, n, src.data(), src.size(), false);
}

// What a program sees of an activation. Package, name and arguments are taken once, when
// contextObject makes it; the line is refreshed on each later request.
struct RContext : RObject {
    RContext() : RObject(B.Context, Prim::Context) {}
    Ref<PackageObj> package;
    std::string name;
    int line = 0;
    Ref<RArray> args;
};

RContext *ctx(RObject *o) { return static_cast<RContext *>(o); }

NATIVE(ctxPackage) { return ctx(self)->package ? ObjRef(ctx(self)->package.get()) : ObjRef(B.nil); }
NATIVE(ctxName) { return newString(ctx(self)->name); }
NATIVE(ctxLine) { return newInteger(ctx(self)->line); }
// Answers the same array each time, so a change to it shows in later calls. The activation's own
// arguments are not affected, as the array holds a copy of the list.
NATIVE(ctxArgs) { return ctx(self)->args; }

// ---------------------------------------------------------------- NEW

// The INIT its instances run, looked up again only after methods changed.
static RMethod *initOf(RClass *c) {
    // The epoch is compared and not the pointer, so the absence of an INIT is remembered as well.
    // This relies on methodEpoch advancing whenever a method table changes.
    if (c->initEpoch != methodEpoch) {
        RMethod *m = nullptr;
        for (RClass *k : c->mro()) {
            // Stops at the first class that has one, so a subclass's INIT hides that of its
            // superclass.
            auto it = k->methods.find("INIT");
            if (it != k->methods.end()) { m = it->second.get(); break; }
        }
        c->initMethod = m;
        c->initEpoch = methodEpoch;
    }
    return c->initMethod;
}

// The class's instancePrim chooses the C++ type, while c becomes the object's class, so a Rexx
// subclass of Array gets real array storage. Methods, routines, packages and classes return from
// the switch and so skip the INIT step at the end.
ObjRef instantiate(Activity &act, RClass *c, const Args &args) {
    ObjRef o;
    switch (c->instancePrim) {
    case Prim::String:
        o = new RString(c, args.has(0) ? act.stringValue(args.v[0]) : "");
        break;
    case Prim::Array: {
        RArray *a = new RArray(c);
        // NEW(3) makes three empty slots, so SIZE is 3 at once; 0 is allowed and a negative size
        // raises 93.904.
        if (args.has(0)) a->items.resize(static_cast<size_t>(wholeArg(act, args.v[0], 0, false)));
        o = a;
        break;
    }
    case Prim::List: o = new RList(c); break;
    case Prim::Directory: o = new RDirectory(c); break;
    case Prim::Relation: o = new RRelation(c); break;
    case Prim::Stem: o = new RStem(c, args.has(0) ? act.stringValue(args.v[0]) : ""); break;
    case Prim::Method: {
        // The scope passed below is null, so a method made here gets Object as its scope, just as
        // in methNew.
        std::string n = upper(needString(act, args, 0));
        return methodFromSource(act, n, need(act, args, 1), nullptr);
    }
    case Prim::Routine: return rtnNew(act, c, args);
    case Prim::Package: return pkgNew(act, c, args);
    case Prim::Class: {
        std::string id = needString(act, args, 0);
        RClass *k = newClass(id, B.Object, nullptr);
        // The receiver is a metaclass here: the new class inherits from Object, but its own class
        // becomes the receiver, so it answers to the metaclass's methods.
        k->cls = c;
        return k;
    }
    case Prim::Stream: o = newStream(act, c, needString(act, args, 0)); break;
    case Prim::Table: case Prim::Set: case Prim::Bag: case Prim::Queue: case Prim::Supplier:
        o = newCollection(c);
        break;
    default: o = new RObject(c, Prim::Object); break;
    }
    // built-in classes take their arguments in NEW; INIT runs for Rexx-defined ones
    RMethod *init = initOf(o->cls);
    // Object's own native INIT does nothing, so calling it for each new object would be wasted
    // work.
    if (init && !init->native) {
        std::vector<ObjRef> a;
        takeArgBuffer(act, a);
        // INIT receives all of NEW's arguments, including one the constructor above has used, such
        // as an array's size.
        a.assign(args.v, args.v + args.n);
        // o holds a reference throughout, so the object survives even if INIT keeps none.
        runMethodTakingArgs(act, init, o.get(), std::move(a));
    }
    return o;
}

// Parses the source as a package and uses its prolog as the method body, much as rtnNew does for a
// routine. A source that does not parse raises its condition here.
Ref<RMethod> methodFromSource(Activity &act, const std::string &name, RObject *src, RClass *scope) {
    std::string text = sourceText(act, src);
    ObjRef cond;
    Ref<PackageObj> p = parsePackage(act, act.instance, name, text.data(), text.size(), &cond);
    if (!p) throw ConditionUnwind{cond};
    if (act.top && act.top->package) p->directory = act.top->package->directory;
    installPackage(act, p.get());
    Ref<RMethod> m = new RMethod(B.Method);
    m->name = name;
    m->code = p->ast->prolog;
    m->package = p.get();
    // The method is given the bare pointer, so this extra count keeps the package alive once p
    // goes out of scope.
    incref(p.get());
    // The scope decides which pool of object variables the method works with, so it must not stay
    // null.
    m->scope = scope ? scope : B.Object;
    return m;
}


// String methods that are the built-in functions of the same name.
#define BIF_METHOD(N)                                 \
    constexpr char kBif_##N[] = #N;
// This list is expanded twice, once for the name constants and once for the registrations, so a
// name added here gets both. It must be one that callBuiltin knows, or sending the message raises
// 97.1.
#define BIF_LIST(X) X(SUBSTR) X(POS) X(LASTPOS) X(LEFT) X(RIGHT) X(CENTER) X(CENTRE) X(COPIES) X(REVERSE) \
    X(STRIP) X(UPPER) X(LOWER) X(WORD) X(WORDS) X(WORDPOS) X(SUBWORD) X(WORDINDEX) X(WORDLENGTH) X(SPACE)   \
    X(TRANSLATE) X(VERIFY) X(INSERT) X(OVERLAY) X(DELSTR) X(DELWORD) X(DATATYPE) X(ABS) X(MAX) X(MIN)        \
    X(SIGN) X(TRUNC) X(FORMAT) X(C2X) X(X2C) X(C2D) X(D2C) X(X2D) X(D2X) X(CHANGESTR) X(COUNTSTR) X(ABBREV) \
    X(COMPARE) X(B2X) X(X2B) X(BITAND) X(BITOR) X(BITXOR)
// Defines a named array for each function, because a string literal cannot be a template argument
// and strBif takes its name as one.
BIF_LIST(BIF_METHOD)

}  // namespace

ObjRef contextObject(Activation *a) {
    if (!a) return B.nil;
    // Each activation has one context object, so repeated requests answer the same one. Only the
    // line is brought up to date, as it moves on while the activation runs.
    if (a->contextObj) {
        ctx(a->contextObj.get())->line = a->line;
        return a->contextObj;
    }
    Ref<RContext> c = new RContext();
    c->package = a->package;
    c->name = a->name;
    c->line = a->line;
    Ref<RArray> args = newArray(0);
    // Copies the list, so changes made through the context's array do not reach the activation's
    // arguments.
    args->items = a->args;
    c->args = args;
    a->contextObj = c;
    return c;
}

// Fills the method tables of the built-in classes, so the class objects in B must exist already.
// The class named in each call has to match the cast that the function makes on self.
void installBuiltinMethods() {
    RClass *O = B.Object;
    defineNative(O, "INIT", objInit);
    defineNative(O, "STRING", objString);
    defineNative(O, "DEFAULTNAME", objDefaultName);
    defineNative(O, "OBJECTNAME", objObjectName);
    defineNative(O, "OBJECTNAME=", objSetObjectName);
    defineNative(O, "CLASS", objClass);
    defineNative(O, "IDENTITYHASH", objIdentityHash);
    // For objects in general the loose and strict operators share one identity test; String
    // replaces them below with comparisons by value.
    defineNative(O, "=", objEq);
    defineNative(O, "==", objEq);
    defineNative(O, "\\=", objNe);
    defineNative(O, "\\==", objNe);
    defineNative(O, "<>", objNe);
    defineNative(O, "><", objNe);
    defineNative(O, "ISA", objIsA);
    defineNative(O, "ISINSTANCEOF", objIsA);
    defineNative(O, "HASMETHOD", objHasMethod);
    defineNative(O, "SEND", objSend);
    defineNative(O, "SENDWITH", objSendWith);
    defineNative(O, "COPY", objCopy);
    defineNative(O, "REQUEST", objRequest);
    defineNative(O, "INSTANCEMETHOD", objInstanceMethod);

    RClass *C = B.Class;
    defineNative(C, "NEW", clsNew);
    defineNative(C, "ID", clsId);
    defineNative(C, "DEFAULTNAME", clsDefaultName);
    defineNative(C, "STRING", clsDefaultName);
    defineNative(C, "SUPERCLASS", clsSuperclass);
    defineNative(C, "SUBCLASS", clsSubclass);
    defineNative(C, "ISSUBCLASSOF", clsIsSubclassOf);
    defineNative(C, "INHERIT", clsInherit);
    defineNative(C, "DEFINE", clsDefine);
    defineNative(C, "METHOD", clsMethod);
    defineNative(C, "METHODS", clsMethods);

    RClass *S = B.String;
    defineNative(S, "LENGTH", strLength);
    defineNative(S, "STRING", strString);
    defineNative(S, "MAKESTRING", strMakeString);
    defineNative(S, "EQUALS", strEquals);
    defineNative(S, "CASELESSEQUALS", strCaselessEquals);
    defineNative(S, "+", strArith<Op::Add>);
    defineNative(S, "-", strArith<Op::Sub>);
    defineNative(S, "*", strArith<Op::Mul>);
    defineNative(S, "/", strArith<Op::Div>);
    defineNative(S, "%", strArith<Op::IntDiv>);
    defineNative(S, "//", strArith<Op::Rem>);
    defineNative(S, "**", strArith<Op::Pow>);
    defineNative(S, "||", strConcat<0>);
    defineNative(S, " ", strConcat<1>);
    defineNative(S, "", strConcat<2>);
    defineNative(S, "=", strCompare<Op::Eq>);
    defineNative(S, "\\=", strCompare<Op::Ne>);
    defineNative(S, "<>", strCompare<Op::Ne>);
    defineNative(S, "><", strCompare<Op::Ne>);
    defineNative(S, ">", strCompare<Op::Gt>);
    defineNative(S, "<", strCompare<Op::Lt>);
    defineNative(S, ">=", strCompare<Op::Ge>);
    defineNative(S, "<=", strCompare<Op::Le>);
    defineNative(S, "==", strCompare<Op::StrictEq>);
    defineNative(S, "\\==", strCompare<Op::StrictNe>);
    defineNative(S, ">>", strCompare<Op::StrictGt>);
    defineNative(S, "<<", strCompare<Op::StrictLt>);
    defineNative(S, ">>=", strCompare<Op::StrictGe>);
    defineNative(S, "<<=", strCompare<Op::StrictLe>);
    defineNative(S, "&", strLogical<Op::And>);
    defineNative(S, "|", strLogical<Op::Or>);
    defineNative(S, "&&", strLogical<Op::Xor>);
    defineNative(S, "\\", strLogical<Op::Not>);
// Uses the name twice: as text for the method name and joined to the prefix for the array that
// strBif takes.
#define BIF_DEFINE(N) defineNative(S, #N, strBif<kBif_##N>);
    BIF_LIST(BIF_DEFINE)
#undef BIF_DEFINE

    RClass *A = B.Array;
    // The final true marks a method sent to the class itself: its function treats self as a class
    // and not as an instance.
    defineNative(A, "OF", arrOf, true);
    defineNative(A, "AT", arrAt);
    defineNative(A, "[]", arrAt);
    defineNative(A, "PUT", arrPut);
    // The bracket forms share the functions of AT and PUT. PUT takes the item before the index,
    // the order in which a[i] = v passes them.
    defineNative(A, "[]=", arrPut);
    defineNative(A, "SIZE", arrSize);
    defineNative(A, "ITEMS", arrItems);
    defineNative(A, "APPEND", arrAppend);
    defineNative(A, "FIRST", arrFirst);
    defineNative(A, "LAST", arrLast);
    defineNative(A, "FIRSTITEM", arrFirstItem);
    defineNative(A, "LASTITEM", arrLastItem);
    defineNative(A, "HASINDEX", arrHasIndex);
    defineNative(A, "REMOVE", arrRemove);
    // MAKEARRAY gives the items of an Array or a List, but the indexes of a Directory, a Relation
    // or a Stem.
    defineNative(A, "MAKEARRAY", arrAllItems);
    defineNative(A, "ALLITEMS", arrAllItems);
    defineNative(A, "ALLINDEXES", arrAllIndexes);
    defineNative(A, "INDEX", arrIndex);
    defineNative(A, "HASITEM", arrHasItem);
    defineNative(A, "EMPTY", arrEmpty);
    defineNative(A, "ISEMPTY", arrIsEmpty);
    defineNative(A, "TOSTRING", arrToString);

    RClass *L = B.List;
    defineNative(L, "OF", listOf, true);
    defineNative(L, "INSERT", listInsert);
    defineNative(L, "APPEND", listAppend);
    defineNative(L, "AT", listAt);
    defineNative(L, "[]", listAt);
    defineNative(L, "PUT", listPut);
    defineNative(L, "[]=", listPut);
    defineNative(L, "FIRST", listFirst);
    defineNative(L, "LAST", listLast);
    defineNative(L, "FIRSTITEM", listFirstItem);
    defineNative(L, "LASTITEM", listLastItem);
    defineNative(L, "ITEMS", listItems);
    // A List has no empty slots, so SIZE and ITEMS are the same function, unlike those of Array.
    defineNative(L, "SIZE", listItems);
    defineNative(L, "REMOVE", listRemove);
    defineNative(L, "MAKEARRAY", listAllItems);
    defineNative(L, "ALLITEMS", listAllItems);
    defineNative(L, "ALLINDEXES", listAllIndexes);
    defineNative(L, "HASINDEX", listHasIndex);
    defineNative(L, "HASITEM", listHasItem);
    defineNative(L, "NEXT", listNext);
    defineNative(L, "PREVIOUS", listPrevious);
    defineNative(L, "EMPTY", listEmpty);
    defineNative(L, "ISEMPTY", listIsEmpty);

    RClass *D = B.Directory;
    defineNative(D, "AT", dirAt);
    defineNative(D, "[]", dirAt);
    defineNative(D, "PUT", dirPut);
    defineNative(D, "[]=", dirPut);
    defineNative(D, "HASENTRY", dirHasEntry);
    defineNative(D, "HASINDEX", dirHasIndex);
    defineNative(D, "REMOVE", dirRemove);
    defineNative(D, "ENTRY", dirEntry);
    defineNative(D, "SETENTRY", dirSetEntry);
    defineNative(D, "ALLINDEXES", dirAllIndexes);
    defineNative(D, "MAKEARRAY", dirAllIndexes);
    defineNative(D, "ALLITEMS", dirAllItems);
    defineNative(D, "ITEMS", dirItems);
    defineNative(D, "SIZE", dirItems);
    defineNative(D, "EMPTY", dirEmpty);
    defineNative(D, "ISEMPTY", dirIsEmpty);
    defineNative(D, "INDEX", dirIndex);
    defineNative(D, "HASITEM", dirHasItem);
    // Receives messages for which a Directory has no method. An entry named like a method, such as
    // ITEMS, must therefore be read with AT or ENTRY.
    defineNative(D, "UNKNOWN", dirUnknown);

    RClass *R = B.Relation;
    defineNative(R, "PUT", relPut);
    defineNative(R, "[]=", relPut);
    defineNative(R, "AT", relAt);
    defineNative(R, "[]", relAt);
    defineNative(R, "ALLAT", relAllAt);
    defineNative(R, "REMOVEITEM", relRemoveItem);
    defineNative(R, "REMOVE", relRemove);
    defineNative(R, "HASINDEX", relHasIndex);
    defineNative(R, "HASITEM", relHasItem);
    defineNative(R, "ITEMS", relItems);
    defineNative(R, "ALLINDEXES", relAllIndexes);
    defineNative(R, "MAKEARRAY", relAllIndexes);
    defineNative(R, "ALLITEMS", relAllItems);
    defineNative(R, "INDEX", relIndex);

    RClass *T = B.Stem;
    defineNative(T, "AT", stemAt);
    defineNative(T, "[]", stemAt);
    defineNative(T, "PUT", stemPut);
    defineNative(T, "[]=", stemPut);
    defineNative(T, "HASINDEX", stemHasIndex);
    defineNative(T, "REMOVE", stemRemove);
    defineNative(T, "ALLINDEXES", stemAllIndexes);
    defineNative(T, "MAKEARRAY", stemAllIndexes);
    defineNative(T, "ALLITEMS", stemAllItems);
    defineNative(T, "ITEMS", stemItems);
    defineNative(T, "STRING", stemString);
    defineNative(T, "EMPTY", stemEmpty);

    defineNative(B.Method, "NEW", methNew, true);
    defineNative(B.Method, "NAME", methName);
    // instantiate calls this function and pkgNew too, with the class as self, so both routes to a
    // new routine or package behave alike.
    defineNative(B.Routine, "NEW", rtnNew, true);
    defineNative(B.Routine, "CALL", rtnCall);
    defineNative(B.Routine, "CALLWITH", rtnCallWith);
    defineNative(B.Routine, "RUNWITH", rtnRunWith);
    defineNative(B.Routine, "NAME", rtnName);
    defineNative(B.Routine, "PACKAGE", rtnPackage);
    defineNative(B.Package, "NEW", pkgNew, true);
    defineNative(B.Package, "NAME", pkgName);
    defineNative(B.Package, "FINDCLASS", pkgFindClass);
    defineNative(B.Package, "FINDROUTINE", pkgFindRoutine);
    defineNative(B.Package, "CLASSES", pkgClasses<false>);
    defineNative(B.Package, "PUBLICCLASSES", pkgClasses<true>);
    defineNative(B.Package, "ROUTINES", pkgRoutines<false>);
    defineNative(B.Package, "PUBLICROUTINES", pkgRoutines<true>);
    defineNative(B.Package, "LOADPACKAGE", pkgLoadPackage);
    defineNative(B.Package, "LOADLIBRARY", pkgLoadLibrary);
    defineNative(B.Context, "PACKAGE", ctxPackage);
    defineNative(B.Context, "NAME", ctxName);
    defineNative(B.Context, "LINE", ctxLine);
    defineNative(B.Context, "ARGS", ctxArgs);
    // The thread, other collection and stream methods are added by functions of their own, called
    // here so that one call sets up everything.
    installThreadMethods();
    installCollectionMethods();
    installStreamMethods();
}

}  // namespace rexx
