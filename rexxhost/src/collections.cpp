// collections.cpp - Table, Set, Bag, Queue, Supplier, the comparators and
// sorting arrays; SUPPLIER for every collection.
#include "collections.h"

#include <algorithm>
#include <cstring>

#include "arith.h"
#include "errors.h"

namespace rexx {

namespace {

// Shared signature of the native methods. The parameters are marked maybe_unused because many
// bodies read just one or two of them. A method with nothing to answer returns an empty ObjRef,
// which is distinct from returning B.nil.
#define NATIVE(fn) ObjRef fn([[maybe_unused]] Activity &act, [[maybe_unused]] RObject *self, [[maybe_unused]] const Args &args)

// Filled in by installCollectionMethods and null before it has run.
RClass *TableClass, *SetClass, *BagClass, *QueueClass, *ComparatorClass;

// Argument i counts from 0 here, while the error text counts from 1, so a missing args.v[0] is
// reported as argument 1. Callers use the result at once, so they rely on raiseError not
// returning.
RObject *need(Activity &act, const Args &args, size_t i) {
    if (!args.has(i)) raiseError(act, 93, 903, {std::to_string(i + 1)});
    return args.v[i];
}

// Reads a 1-based position. Callers subtract 1 to reach the element, and the check below makes
// that subtraction unable to wrap; the upper bound is left to each caller, because reading past
// the end and writing past it are treated differently.
size_t positionArg(Activity &act, const Args &args, size_t i) {
    RObject *v = need(act, args, i);
    int64_t n;
    if (!toWhole(numericContext(act), v, &n)) raiseError(act, 93, 905, {std::to_string(i + 1), act.stringValue(v)});
    // This has to come before the cast, since a negative number turned into size_t would become a
    // huge position.
    if (n < 1) raiseError(act, 93, 906, {std::to_string(i + 1), act.stringValue(v)});
    return static_cast<size_t>(n);
}

ObjRef arrayOf(std::vector<ObjRef> items) {
    Ref<RArray> a = newArray(0);
    a->items = std::move(items);
    return a;
}

// ---------------------------------------------------------------- keyed tables

RKeyed *kt(RObject *o) { return static_cast<RKeyed *>(o); }

// Answers the lowest slot number filed under this index, or SIZE_MAX when there is none. New
// entries go on at the end and compact keeps their order, so among duplicates the lowest slot is
// the oldest entry.
size_t findSlot(const RKeyed *t, RObject *index) {
    auto range = t->pos.equal_range(indexKey(index));
    size_t best = SIZE_MAX;
    for (auto it = range.first; it != range.second; ++it) best = std::min(best, it->second);
    return best;
}

// Rebuilds the slots without the emptied ones, keeping their order. Slot numbers change here, so a
// number obtained from findSlot or slotOfItem before a compaction must not be used after it.
void compact(RKeyed *t) {
    std::vector<RKeyed::Slot> kept;
    kept.reserve(t->live);
    // The positions still name the old slot numbers, so they are dropped and built again from the
    // surviving slots.
    t->pos.clear();
    for (auto &s : t->slots)
        if (s.index) {
            // The position is recorded before the push, when kept.size() is exactly the number the
            // slot is about to get. The index must also be read before the slot is moved from.
            t->pos.emplace(indexKey(s.index.get()), kept.size());
            kept.push_back(std::move(s));
        }
    t->slots.swap(kept);
}

// Stores one entry. Unless the table is multi, an index already present gets its item replaced
// while its slot and its original index object stay, so the order of entries does not change. A
// multi table appends a further entry for the same index.
void keyedPut(RKeyed *t, RObject *item, RObject *index) {
    if (!t->multi()) {
        size_t at = findSlot(t, index);
        if (at != SIZE_MAX) { t->slots[at].item = item; return; }
    }
    // As in compact, slots.size() is the number of the slot that the next line appends, so these
    // two lines must stay in this order.
    t->pos.emplace(indexKey(index), t->slots.size());
    t->slots.push_back({index, item});
    ++t->live;
}

// Empties a slot instead of erasing it, so the numbers of later slots held in pos stay right. A
// slot with no index counts as removed, which is why every walk over the slots in this section
// tests s.index. The compaction at the end may renumber: with 33 slots the limit is 33 / 4 = 8, so
// it runs once 7 or fewer entries are live.
ObjRef removeSlot(RKeyed *t, size_t at) {
    // The key is computed from the slot's own index, so this must happen before the index is
    // cleared below.
    auto range = t->pos.equal_range(indexKey(t->slots[at].index.get()));
    // Several entries can share a key in a multi table, so the pair with this very slot number is
    // looked for; erasing by key would lose the duplicates too.
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == at) { t->pos.erase(it); break; }
    // Moved out before a possible compaction, after which slot number at may belong to another
    // entry or to none.
    ObjRef item = std::move(t->slots[at].item);
    t->slots[at].index = ObjRef();
    --t->live;
    // compact when mostly removed slots, so that long put/remove loops stay bounded
    if (t->slots.size() > 32 && t->live < t->slots.size() / 4) compact(t);
    return item;
}

// Table~put(item, index); Set~put(item[, index]) and Bag~put: the item is its index.
NATIVE(keyedPutM) {
    RObject *item = need(act, args, 0);
    RObject *index = item;
    // A Table needs both arguments. The other kinds file the item under itself, and a second
    // argument is accepted just when it equals the first.
    if (self->prim == Prim::Table) {
        index = need(act, args, 1);
    } else if (args.has(1) && !sameIndex(args.v[1], item)) {
        raiseError(act, 93, 900, {"The index and the item of a " + self->cls->id + " must be the same"});
    }
    keyedPut(kt(self), item, index);
    return ObjRef();
}

// Answers nil for an absent index, which looks the same as an entry whose item is nil;
// keyedHasIndex tells the two apart.
NATIVE(keyedAt) {
    size_t at = findSlot(kt(self), need(act, args, 0));
    return at == SIZE_MAX ? ObjRef(B.nil) : kt(self)->slots[at].item;
}

// Walks the slots rather than pos, so that items sharing an index come out in the order they were
// put. The cost is a pass over the whole table.
NATIVE(keyedAllAt) {
    RObject *index = need(act, args, 0);
    std::vector<ObjRef> v;
    for (auto &s : kt(self)->slots) if (s.index && sameIndex(s.index.get(), index)) v.push_back(s.item);
    return arrayOf(std::move(v));
}

NATIVE(keyedHasIndex) { return boolObj(findSlot(kt(self), need(act, args, 0)) != SIZE_MAX); }

NATIVE(keyedRemove) {
    size_t at = findSlot(kt(self), need(act, args, 0));
    return at == SIZE_MAX ? ObjRef(B.nil) : removeSlot(kt(self), at);
}

// Finds an entry by its item. Nothing is filed by item, so this is a linear search that stops at
// the first match in slot order. The index is tested first because an emptied slot has had its
// item moved away and must not be compared.
size_t slotOfItem(RKeyed *t, RObject *item) {
    for (size_t i = 0; i < t->slots.size(); ++i)
        if (t->slots[i].index && sameIndex(t->slots[i].item.get(), item)) return i;
    return SIZE_MAX;
}

// Takes out one entry at most: when several hold an equal item, the first in slot order goes and
// the others stay.
NATIVE(keyedRemoveItem) {
    size_t at = slotOfItem(kt(self), need(act, args, 0));
    return at == SIZE_MAX ? ObjRef(B.nil) : removeSlot(kt(self), at);
}

NATIVE(keyedHasItem) { return boolObj(slotOfItem(kt(self), need(act, args, 0)) != SIZE_MAX); }

NATIVE(keyedIndex) {
    size_t at = slotOfItem(kt(self), need(act, args, 0));
    return at == SIZE_MAX ? ObjRef(B.nil) : kt(self)->slots[at].index;
}

// Uses the live count, as slots.size() would include emptied slots.
NATIVE(keyedItems) { return newInteger(static_cast<int64_t>(kt(self)->live)); }

NATIVE(keyedAllItems) {
    std::vector<ObjRef> v;
    for (auto &s : kt(self)->slots) if (s.index) v.push_back(s.item);
    return arrayOf(std::move(v));
}

NATIVE(keyedAllIndexes) {
    std::vector<ObjRef> v;
    for (auto &s : kt(self)->slots) if (s.index) v.push_back(s.index);
    return arrayOf(std::move(v));
}

// The three fields describe the same entries and have to be reset together: a position left behind
// would point into a slot that no longer exists.
NATIVE(keyedEmpty) {
    kt(self)->slots.clear();
    kt(self)->pos.clear();
    kt(self)->live = 0;
    return ObjRef();
}

NATIVE(keyedIsEmpty) { return boolObj(kt(self)->live == 0); }

// The two vectors are filled in step, so position i of one belongs to position i of the other. The
// supplier holds its own lists, so later puts and removes do not alter what it walks over.
NATIVE(keyedSupplier) {
    std::vector<ObjRef> items, indexes;
    for (auto &s : kt(self)->slots)
        if (s.index) { items.push_back(s.item); indexes.push_back(s.index); }
    return newSupplier(std::move(items), std::move(indexes));
}

// The items and indexes of any collection argument: the set operations
// accept every collection that answers SUPPLIER.
void entriesOf(Activity &act, RObject *other, std::vector<ObjRef> *items, std::vector<ObjRef> *indexes) {
    // This sends a message, so the argument's class may supply its own SUPPLIER method; the result
    // is therefore checked before the cast.
    ObjRef s = send0(act, other, "SUPPLIER");
    if (!s || s->prim != Prim::Supplier) raiseError(act, 93, 900, {"Argument 1 must be a collection"});
    RSupplier *sp = static_cast<RSupplier *>(s.get());
    // Starts at the supplier's current position without advancing it. A supplier passed as the
    // argument after two NEXT calls therefore contributes just its third entry onwards, and can be
    // read again later with the same result.
    for (size_t i = sp->pos; i < sp->items.size(); ++i) {
        items->push_back(sp->items[i]);
        indexes->push_back(sp->indexes[i]);
    }
}

// An empty collection of the receiver's own class, so that the results of the set operations keep
// that class.
Ref<RKeyed> sameKind(RKeyed *t) { return Ref<RKeyed>(static_cast<RKeyed *>(newCollection(t->cls))); }

// The argument collection as one of the receiver's kind.
Ref<RKeyed> asSameKind(Activity &act, RKeyed *t, RObject *other) {
    std::vector<ObjRef> items, indexes;
    entriesOf(act, other, &items, &indexes);
    Ref<RKeyed> r = sameKind(t);
    bool mapLike = t->prim == Prim::Table;
    // For a Table the indexes decide what is equal; for the other kinds the argument's indexes are
    // dropped and the items take their place. An array (x, y) given to a Set is thus compared by x
    // and y, not by 1 and 2. When indexes repeat in a Table, the last item wins through keyedPut.
    for (size_t i = 0; i < items.size(); ++i) keyedPut(r.get(), items[i].get(), mapLike ? indexes[i].get() : items[i].get());
    return r;
}

// Removes one entry with this index; true when there was one.
bool takeOne(RKeyed *from, RObject *index) {
    size_t at = findSlot(from, index);
    if (at == SIZE_MAX) return false;
    removeSlot(from, at);
    return true;
}

// UNION, INTERSECTION, DIFFERENCE and XOR answer a new collection of the
// receiver's class.  In a Bag an item counts as often as it occurs.
NATIVE(keyedUnion) {
    RKeyed *t = kt(self);
    Ref<RKeyed> other = asSameKind(act, t, need(act, args, 0));
    Ref<RKeyed> r = sameKind(t);
    for (auto &s : t->slots) if (s.index) keyedPut(r.get(), s.item.get(), s.index.get());
    // The receiver's entries are already in r, so for an index on both sides the receiver's item
    // is kept. A multi table adds both sides: (a, a) with (a) gives three a.
    for (auto &s : other->slots)
        if (s.index && (t->multi() || findSlot(r.get(), s.index.get()) == SIZE_MAX)) keyedPut(r.get(), s.item.get(), s.index.get());
    return r;
}

NATIVE(keyedIntersection) {
    RKeyed *t = kt(self);
    Ref<RKeyed> other = asSameKind(act, t, need(act, args, 0));
    Ref<RKeyed> r = sameKind(t);
    for (auto &s : t->slots)
        if (s.index && takeOne(other.get(), s.index.get())) keyedPut(r.get(), s.item.get(), s.index.get());
    return r;
}

NATIVE(keyedDifference) {
    RKeyed *t = kt(self);
    Ref<RKeyed> other = asSameKind(act, t, need(act, args, 0));
    Ref<RKeyed> r = sameKind(t);
    for (auto &s : t->slots)
        if (s.index && !takeOne(other.get(), s.index.get())) keyedPut(r.get(), s.item.get(), s.index.get());
    return r;
}

NATIVE(keyedXor) {
    RKeyed *t = kt(self);
    Ref<RKeyed> other = asSameKind(act, t, need(act, args, 0));
    // A copy of the receiver for the second pass to use up, since takeOne must not touch the
    // receiver itself.
    Ref<RKeyed> mine = sameKind(t);
    for (auto &s : t->slots) if (s.index) keyedPut(mine.get(), s.item.get(), s.index.get());
    Ref<RKeyed> r = sameKind(t);
    // what is left of each side once what both have is taken out
    for (auto &s : t->slots)
        if (s.index && !takeOne(other.get(), s.index.get())) keyedPut(r.get(), s.item.get(), s.index.get());
    // The first pass has taken entries out of other, and the second pass matches against a full
    // copy of the receiver, so it needs the argument's entries complete again. In a Bag, (a, a, b)
    // with (a, c): the first pass leaves a and b, the second leaves c, giving (a, b, c).
    Ref<RKeyed> again = asSameKind(act, t, args.v[0]);
    for (auto &s : again->slots)
        if (s.index && !takeOne(mine.get(), s.index.get())) keyedPut(r.get(), s.item.get(), s.index.get());
    return r;
}

// Entries are matched by index; a Table's items play no part. An empty receiver is a subset of
// anything, and in a Bag (a, a) is not a subset of (a), as the second a finds no match left.
NATIVE(keyedSubset) {
    Ref<RKeyed> other = asSameKind(act, kt(self), need(act, args, 0));
    for (auto &s : kt(self)->slots)
        if (s.index && !takeOne(other.get(), s.index.get())) return B.falseObj;
    return B.trueObj;
}

NATIVE(keyedOf) {
    // OF is a class method, so self is the class here and not a collection.
    Ref<RKeyed> t(static_cast<RKeyed *>(newCollection(static_cast<RClass *>(self))));
    // Omitted arguments are skipped. Each item is its own index, for a Table as well.
    for (size_t i = 0; i < args.n; ++i) if (args.v[i]) keyedPut(t.get(), args.v[i], args.v[i]);
    return t;
}

// ---------------------------------------------------------------- Queue

RQueue *qu(RObject *o) { return static_cast<RQueue *>(o); }

NATIVE(queueOf) {
    Ref<RQueue> q(static_cast<RQueue *>(newCollection(static_cast<RClass *>(self))));
    for (size_t i = 0; i < args.n; ++i) if (args.v[i]) q->items.push_back(args.v[i]);
    return q;
}

// Puts the item at the head, where queuePull takes from, so a pushed item is the next one out;
// queueQueue adds at the tail instead.
NATIVE(queuePush) { qu(self)->items.push_front(need(act, args, 0)); return ObjRef(); }

NATIVE(queueQueue) {
    qu(self)->items.push_back(need(act, args, 0));
    return newInteger(static_cast<int64_t>(qu(self)->items.size()));
}

NATIVE(queuePull) {
    auto &q = qu(self)->items;
    if (q.empty()) return B.nil;
    // The item is moved into a local reference before pop_front destroys the element that held it.
    ObjRef item = std::move(q.front());
    q.pop_front();
    return item;
}

NATIVE(queuePeek) { return qu(self)->items.empty() ? ObjRef(B.nil) : qu(self)->items.front(); }

// A position past the end answers nil, while queuePut raises an error for it.
NATIVE(queueAt) {
    size_t i = positionArg(act, args, 0);
    auto &q = qu(self)->items;
    return i > q.size() ? ObjRef(B.nil) : q[i - 1];
}

NATIVE(queuePut) {
    RObject *item = need(act, args, 0);
    size_t i = positionArg(act, args, 1);
    auto &q = qu(self)->items;
    // PUT replaces an existing item and does not make the queue longer; with three items, position
    // 4 is refused.
    if (i > q.size()) raiseError(act, 93, 900, {"Queue index " + std::to_string(i) + " is out of range"});
    q[i - 1] = item;
    return ObjRef();
}

NATIVE(queueRemove) {
    size_t i = positionArg(act, args, 0);
    auto &q = qu(self)->items;
    if (i > q.size()) return B.nil;
    ObjRef item = std::move(q[i - 1]);
    // Erasing moves the later items down by one: after removing position 2 of (a, b, c), c is at
    // position 2.
    q.erase(q.begin() + static_cast<std::ptrdiff_t>(i - 1));
    return item;
}

NATIVE(queueItems) { return newInteger(static_cast<int64_t>(qu(self)->items.size())); }
NATIVE(queueHasIndex) {
    size_t i = positionArg(act, args, 0);
    return boolObj(i <= qu(self)->items.size());
}
// FIRST and LAST answer positions, not items: 1 and the item count, or nil for an empty queue.
// FIRSTITEM and LASTITEM give the items.
NATIVE(queueFirst) { return qu(self)->items.empty() ? ObjRef(B.nil) : ObjRef(newInteger(1)); }
NATIVE(queueLast) {
    size_t n = qu(self)->items.size();
    return n == 0 ? ObjRef(B.nil) : ObjRef(newInteger(static_cast<int64_t>(n)));
}
NATIVE(queueLastItem) { return qu(self)->items.empty() ? ObjRef(B.nil) : qu(self)->items.back(); }

// Answers the position nearest the head when equal items occur more than once.
NATIVE(queueIndex) {
    RObject *o = need(act, args, 0);
    auto &q = qu(self)->items;
    for (size_t i = 0; i < q.size(); ++i) if (sameIndex(q[i].get(), o)) return newInteger(static_cast<int64_t>(i + 1));
    return B.nil;
}

NATIVE(queueHasItem) {
    RObject *o = need(act, args, 0);
    for (auto &x : qu(self)->items) if (sameIndex(x.get(), o)) return B.trueObj;
    return B.falseObj;
}

NATIVE(queueAllItems) { return arrayOf(std::vector<ObjRef>(qu(self)->items.begin(), qu(self)->items.end())); }

// The numbers 1 to n as objects, the indexes of a queue with n items; empty for n = 0.
std::vector<ObjRef> positions(size_t n) {
    std::vector<ObjRef> v;
    for (size_t i = 1; i <= n; ++i) v.push_back(newInteger(static_cast<int64_t>(i)));
    return v;
}

NATIVE(queueAllIndexes) { return arrayOf(positions(qu(self)->items.size())); }
NATIVE(queueEmpty) { qu(self)->items.clear(); return ObjRef(); }
NATIVE(queueIsEmpty) { return boolObj(qu(self)->items.empty()); }
NATIVE(queueSupplier) {
    auto &q = qu(self)->items;
    return newSupplier(std::vector<ObjRef>(q.begin(), q.end()), positions(q.size()));
}

// ---------------------------------------------------------------- Supplier

RSupplier *sup(RObject *o) { return static_cast<RSupplier *>(o); }

// Supplier~new(items, indexes): two arrays of the same size.
NATIVE(supNew) {
    RObject *items = need(act, args, 0), *indexes = need(act, args, 1);
    if (items->prim != Prim::Array) raiseError(act, 93, 907, {"1"});
    if (indexes->prim != Prim::Array) raiseError(act, 93, 907, {"2"});
    auto &iv = static_cast<RArray *>(items)->items;
    auto &xv = static_cast<RArray *>(indexes)->items;
    // The other methods check pos against the items alone and then read indexes at the same place,
    // so lists of different lengths would lead to reads past the end.
    if (iv.size() != xv.size()) raiseError(act, 93, 900, {"The item and index arrays of a supplier must have the same size"});
    Ref<RSupplier> s(static_cast<RSupplier *>(newCollection(static_cast<RClass *>(self))));
    for (size_t i = 0; i < iv.size(); ++i) {
        // Arrays may have places without an item. They become nil here, so both lists stay in step
        // and supItem has an object to answer.
        s->items.push_back(iv[i] ? iv[i] : ObjRef(B.nil));
        s->indexes.push_back(xv[i] ? xv[i] : ObjRef(B.nil));
    }
    return s;
}

NATIVE(supAvailable) { return boolObj(sup(self)->pos < sup(self)->items.size()); }

// Guards the reading methods and supNext. Since supNext checks before it advances, pos gets no
// further than items.size().
void needAvailable(Activity &act, RSupplier *s) {
    if (s->pos >= s->items.size()) raiseError(act, 93, 900, {"The supplier has no more items"});
}

NATIVE(supItem) { needAvailable(act, sup(self)); return sup(self)->items[sup(self)->pos]; }
NATIVE(supIndex) { needAvailable(act, sup(self)); return sup(self)->indexes[sup(self)->pos]; }
NATIVE(supNext) { needAvailable(act, sup(self)); ++sup(self)->pos; return ObjRef(); }

// Answers what is left from the current position on, without advancing. At the end the range is
// empty and so is the array.
NATIVE(supAllItems) {
    auto &v = sup(self)->items;
    return arrayOf(std::vector<ObjRef>(v.begin() + static_cast<std::ptrdiff_t>(sup(self)->pos), v.end()));
}

NATIVE(supAllIndexes) {
    auto &v = sup(self)->indexes;
    return arrayOf(std::vector<ObjRef>(v.begin() + static_cast<std::ptrdiff_t>(sup(self)->pos), v.end()));
}

// A supplier is its own supplier, position included, which lets it serve as an argument of the set
// operations.
NATIVE(supSupplier) { return self; }

// ---------------------------------------------------------------- SUPPLIER of the older collections

NATIVE(arraySupplier) {
    std::vector<ObjRef> items, indexes;
    auto &v = static_cast<RArray *>(self)->items;
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i]) { items.push_back(v[i]); indexes.push_back(newInteger(static_cast<int64_t>(i + 1))); }
    return newSupplier(std::move(items), std::move(indexes));
}

NATIVE(listSupplier) {
    std::vector<ObjRef> items, indexes;
    for (auto &e : static_cast<RList *>(self)->entries) {
        items.push_back(e.item);
        indexes.push_back(newInteger(static_cast<int64_t>(e.index)));
    }
    return newSupplier(std::move(items), std::move(indexes));
}

ObjRef tableSupplier(const StrTable &t) {
    std::vector<ObjRef> items, indexes;
    // The key is a view into the table, so a new string object is made from it for the supplier to
    // hold.
    t.each([&](std::string_view k, RObject *o) { items.push_back(o); indexes.push_back(newString(k.data(), k.size())); });
    return newSupplier(std::move(items), std::move(indexes));
}

NATIVE(directorySupplier) { return tableSupplier(static_cast<RDirectory *>(self)->table); }
NATIVE(stemSupplier) { return tableSupplier(static_cast<RStem *>(self)->elements); }

NATIVE(relationSupplier) {
    std::vector<ObjRef> items, indexes;
    static_cast<RRelation *>(self)->table.each([&](const PairTable::Pair &p) {
        items.push_back(p.item);
        indexes.push_back(p.index);
    });
    return newSupplier(std::move(items), std::move(indexes));
}

// ---------------------------------------------------------------- comparing and sorting

int signOf(Activity &act, const ObjRef &r) {
    int64_t n;
    if (!r || !toWhole(numericContext(act), r.get(), &n))
        raiseError(act, 93, 900, {"A comparison must answer a whole number; found \"" + (r ? act.stringValue(r.get()) : "") + "\""});
    return n < 0 ? -1 : n > 0 ? 1 : 0;
}

// A string that is the beginning of another comes first: "ab" before "abc".
int byteCompare(const std::string &a, const std::string &b) {
    int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::string caseless(std::string s) {
    // Goes through unsigned char because toupper is undefined for negative values, which a plain
    // char above 127 can have.
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

NATIVE(strCompareTo) {
    return newInteger(byteCompare(static_cast<RString *>(self)->value, act.stringValue(need(act, args, 0))));
}

NATIVE(strCaselessCompareTo) {
    return newInteger(byteCompare(caseless(static_cast<RString *>(self)->value), caseless(act.stringValue(need(act, args, 0)))));
}

// The natural order of two items: strings by their bytes, other objects by
// their COMPARETO method.
int naturalCompare(Activity &act, RObject *a, RObject *b, bool caselessOrder) {
    if (isStringLike(a) && isStringLike(b)) {
        const std::string &x = static_cast<RString *>(a)->value, &y = static_cast<RString *>(b)->value;
        return caselessOrder ? byteCompare(caseless(x), caseless(y)) : byteCompare(x, y);
    }
    // When just one side is a string the method of a decides, so a string on the left is compared
    // with b's string value through strCompareTo unless that method is overridden.
    return signOf(act, send1(act, a, caselessOrder ? "CASELESSCOMPARETO" : "COMPARETO", b));
}

template <bool descending, bool caselessOrder>
NATIVE(comparatorCompare) {
    RObject *a = need(act, args, 0), *b = need(act, args, 1);
    int c = naturalCompare(act, a, b, caselessOrder);
    // naturalCompare answers -1, 0 or 1, so negating it reverses the order and leaves equal items
    // equal.
    return newInteger(descending ? -c : c);
}

// A stable merge sort that stays within the vector whatever the comparison
// answers (a comparator is user code and may be inconsistent).
template <class Cmp>
void mergeSort(std::vector<ObjRef> &v, Cmp cmp) {
    size_t n = v.size();
    std::vector<ObjRef> buf(n);
    // Merges runs of 1, 2, 4 and so on until one run covers the vector. With n = 3, the first pass
    // merges places 0 and 1 and copies place 2, and the second merges the run of two with the last
    // one.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            // Both ends are cut to n, so a last run without a partner has mid = hi and is simply
            // copied.
            size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            // The right item is taken just when it is strictly less, so on a tie the left one goes
            // first; that keeps the sort stable. Items are copied, not moved, so v still holds
            // them while cmp runs.
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) buf[k++] = cmp(v[j].get(), v[i].get()) < 0 ? v[j++] : v[i++];
            while (i < mid) buf[k++] = v[i++];
            while (j < hi) buf[k++] = v[j++];
        }
        // A pass fills every place of buf, so after the swap v is complete and the old contents
        // can be overwritten by the next pass.
        v.swap(buf);
    }
}

// Sorts the array in place; the array is left unchanged if a comparison fails.
ObjRef sortArray(Activity &act, RObject *self, RObject *comparator) {
    // Places without an item are refused first, as the comparisons would otherwise be given null.
    auto &items = static_cast<RArray *>(self)->items;
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i]) raiseError(act, 93, 900, {"An array with no item at index " + std::to_string(i + 1) + " cannot be sorted"});
    // Sorting works on a copy because a comparison can run user code and fail midway. Should that
    // code change the array while the sort runs, the sorted copy replaces the change.
    std::vector<ObjRef> v = items;
    if (comparator) {
        mergeSort(v, [&](RObject *a, RObject *b) {
            return signOf(act, send(act, comparator, "COMPARE", {ObjRef(a), ObjRef(b)}));
        });
    } else {
        mergeSort(v, [&](RObject *a, RObject *b) { return naturalCompare(act, a, b, false); });
    }
    // Reached after the last comparison has succeeded.
    static_cast<RArray *>(self)->items = std::move(v);
    return self;
}

NATIVE(arraySort) { return sortArray(act, self, nullptr); }
NATIVE(arraySortWith) { return sortArray(act, self, need(act, args, 0)); }

// Creates a class and enters it in the environment under its uppercase name. The prim set here is
// what newCollection switches on to choose the object to build.
RClass *builtinClass(const char *id, RClass *super, Prim p) {
    RClass *c = newClass(id, super, nullptr);
    c->instancePrim = p;
    B.environment->table.put(upper(id), c);
    return c;
}

// Table, Set and Bag share these natives; the differences are decided inside them by prim and
// multi(). The final true on OF makes it a class method, whose self is the class.
void defineKeyed(RClass *c) {
    defineNative(c, "OF", keyedOf, true);
    defineNative(c, "PUT", keyedPutM);
    defineNative(c, "[]=", keyedPutM);
    defineNative(c, "AT", keyedAt);
    defineNative(c, "[]", keyedAt);
    defineNative(c, "ALLAT", keyedAllAt);
    defineNative(c, "HASINDEX", keyedHasIndex);
    defineNative(c, "REMOVE", keyedRemove);
    defineNative(c, "REMOVEITEM", keyedRemoveItem);
    defineNative(c, "HASITEM", keyedHasItem);
    defineNative(c, "INDEX", keyedIndex);
    defineNative(c, "ITEMS", keyedItems);
    defineNative(c, "SIZE", keyedItems);
    defineNative(c, "ALLITEMS", keyedAllItems);
    defineNative(c, "ALLINDEXES", keyedAllIndexes);
    // a Table makes an array of its indexes, a Set or a Bag of its items (the same)
    defineNative(c, "MAKEARRAY", keyedAllIndexes);
    defineNative(c, "EMPTY", keyedEmpty);
    defineNative(c, "ISEMPTY", keyedIsEmpty);
    defineNative(c, "SUPPLIER", keyedSupplier);
    defineNative(c, "UNION", keyedUnion);
    defineNative(c, "INTERSECTION", keyedIntersection);
    defineNative(c, "DIFFERENCE", keyedDifference);
    defineNative(c, "XOR", keyedXor);
    defineNative(c, "SUBSET", keyedSubset);
}

}  // namespace

// Answers a plain pointer that the callers here put into a Ref at once. A class of another kind
// gives null, and those callers cast the result without testing it.
RObject *newCollection(RClass *c) {
    switch (c->instancePrim) {
    case Prim::Table: case Prim::Set: case Prim::Bag: return new RKeyed(c, c->instancePrim);
    case Prim::Queue: return new RQueue(c);
    case Prim::Supplier: return new RSupplier(c);
    default: return nullptr;
    }
}

// The copy has its own lists but shares the items with the original. Null means the object is not
// of a kind handled here.
RObject *copyCollection(RObject *o) {
    switch (o->prim) {
    case Prim::Table: case Prim::Set: case Prim::Bag: {
        RKeyed *t = new RKeyed(o->cls, o->prim);
        // Emptied slots are copied as well, so the slot numbers in pos stay valid for the copy.
        t->slots = kt(o)->slots;
        t->pos = kt(o)->pos;
        t->live = kt(o)->live;
        return t;
    }
    case Prim::Queue: { RQueue *q = new RQueue(o->cls); q->items = qu(o)->items; return q; }
    case Prim::Supplier: {
        RSupplier *s = new RSupplier(o->cls);
        s->items = sup(o)->items;
        s->indexes = sup(o)->indexes;
        // A copied supplier carries on from the same position, and the two then advance
        // separately.
        s->pos = sup(o)->pos;
        return s;
    }
    default: return nullptr;
    }
}

// The two lists must have the same length, entry for entry; this is not checked here, unlike in
// supNew. The position is left as the constructor set it.
Ref<RSupplier> newSupplier(std::vector<ObjRef> items, std::vector<ObjRef> indexes) {
    Ref<RSupplier> s = new RSupplier(B.Supplier);
    s->items = std::move(items);
    s->indexes = std::move(indexes);
    return s;
}

// The classes and the environment reached through B must exist before this runs, as it adds to
// them and derives from B.Object.
void installCollectionMethods() {
    TableClass = builtinClass("Table", B.Object, Prim::Table);
    SetClass = builtinClass("Set", B.Object, Prim::Set);
    BagClass = builtinClass("Bag", B.Object, Prim::Bag);
    QueueClass = builtinClass("Queue", B.Object, Prim::Queue);
    for (RClass *c : {TableClass, SetClass, BagClass}) defineKeyed(c);

    RClass *Q = QueueClass;
    defineNative(Q, "OF", queueOf, true);
    defineNative(Q, "PUSH", queuePush);
    defineNative(Q, "QUEUE", queueQueue);
    defineNative(Q, "APPEND", queueQueue);
    defineNative(Q, "PULL", queuePull);
    defineNative(Q, "PEEK", queuePeek);
    defineNative(Q, "AT", queueAt);
    defineNative(Q, "[]", queueAt);
    defineNative(Q, "PUT", queuePut);
    defineNative(Q, "[]=", queuePut);
    defineNative(Q, "REMOVE", queueRemove);
    defineNative(Q, "ITEMS", queueItems);
    defineNative(Q, "SIZE", queueItems);
    defineNative(Q, "HASINDEX", queueHasIndex);
    defineNative(Q, "FIRST", queueFirst);
    defineNative(Q, "LAST", queueLast);
    defineNative(Q, "FIRSTITEM", queuePeek);
    defineNative(Q, "LASTITEM", queueLastItem);
    defineNative(Q, "INDEX", queueIndex);
    defineNative(Q, "HASITEM", queueHasItem);
    defineNative(Q, "MAKEARRAY", queueAllItems);
    defineNative(Q, "ALLITEMS", queueAllItems);
    defineNative(Q, "ALLINDEXES", queueAllIndexes);
    defineNative(Q, "EMPTY", queueEmpty);
    defineNative(Q, "ISEMPTY", queueIsEmpty);
    defineNative(Q, "SUPPLIER", queueSupplier);

    RClass *S = B.Supplier;
    defineNative(S, "NEW", supNew, true);
    defineNative(S, "AVAILABLE", supAvailable);
    defineNative(S, "ITEM", supItem);
    defineNative(S, "INDEX", supIndex);
    defineNative(S, "NEXT", supNext);
    defineNative(S, "ALLITEMS", supAllItems);
    defineNative(S, "MAKEARRAY", supAllItems);
    defineNative(S, "ALLINDEXES", supAllIndexes);
    defineNative(S, "SUPPLIER", supSupplier);

    defineNative(B.Array, "SUPPLIER", arraySupplier);
    defineNative(B.List, "SUPPLIER", listSupplier);
    defineNative(B.Directory, "SUPPLIER", directorySupplier);
    defineNative(B.Stem, "SUPPLIER", stemSupplier);
    defineNative(B.Relation, "SUPPLIER", relationSupplier);

    defineNative(B.String, "COMPARETO", strCompareTo);
    defineNative(B.String, "CASELESSCOMPARETO", strCaselessCompareTo);
    defineNative(B.Array, "SORT", arraySort);
    defineNative(B.Array, "SORTWITH", arraySortWith);
    // The merge sort is already stable, so the plain and the stable names share one function.
    defineNative(B.Array, "STABLESORT", arraySort);
    defineNative(B.Array, "STABLESORTWITH", arraySortWith);

    // The three classes below name this one as their superclass, so it has to be created first.
    // Comparators keep no state: the order is fixed by the template arguments of their COMPARE,
    // descending first and caseless second.
    ComparatorClass = builtinClass("Comparator", B.Object, Prim::Object);
    defineNative(ComparatorClass, "COMPARE", comparatorCompare<false, false>);
    defineNative(builtinClass("DescendingComparator", ComparatorClass, Prim::Object), "COMPARE",
                 comparatorCompare<true, false>);
    defineNative(builtinClass("CaselessComparator", ComparatorClass, Prim::Object), "COMPARE",
                 comparatorCompare<false, true>);
    defineNative(builtinClass("CaselessDescendingComparator", ComparatorClass, Prim::Object), "COMPARE",
                 comparatorCompare<true, true>);
}

}  // namespace rexx
