// collections.h - Table, Set, Bag, Queue and Supplier, and sorting arrays.
#ifndef REXXHOST_COLLECTIONS_H
#define REXXHOST_COLLECTIONS_H

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "interp.h"

namespace rexx {

// Table, Set and Bag: insertion-ordered entries found by index.  Indexes
// compare as sameIndex does (strings by value, other objects by identity).
// A Set or Bag holds each item as its own index; a Bag keeps duplicates.
struct RKeyed : RObject {
    RKeyed(RClass *c, Prim p) : RObject(c, p) {}
    struct Slot { ObjRef index; ObjRef item; };   // removed slots have a null index
    std::vector<Slot> slots;
    std::unordered_multimap<std::string, size_t> pos;
    size_t live = 0;
    bool multi() const { return prim == Prim::Bag; }
};

struct RQueue : RObject {
    explicit RQueue(RClass *c) : RObject(c, Prim::Queue) {}
    std::deque<ObjRef> items;
};

// A snapshot of a collection's items and their indexes.
struct RSupplier : RObject {
    explicit RSupplier(RClass *c) : RObject(c, Prim::Supplier) {}
    std::vector<ObjRef> items, indexes;
    size_t pos = 0;
};

// A new, empty Table/Set/Bag/Queue/Supplier of class `c` (by its instancePrim).
RObject *newCollection(RClass *c);
// A copy of a collection made here, or null for other objects.
RObject *copyCollection(RObject *o);
Ref<RSupplier> newSupplier(std::vector<ObjRef> items, std::vector<ObjRef> indexes);
void installCollectionMethods();

}  // namespace rexx

#endif
