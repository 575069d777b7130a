// object.cpp - object lifetime, classes and method lookup.
#include "object.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "interp.h"
#include "number.h"

namespace rexx {

Builtins B;

void RObject::dropExtras() {
    delete objectName;
    if (objectVars) dropObjectVars(objectVars);
}

RMethod::~RMethod() { decref(package); }

uint32_t methodEpoch = 1;
uint32_t classGraphEpoch = 1;
size_t uninitWaiting = 0;

namespace {

// Objects whose UNINIT waits; the queue holds one reference to each.
std::deque<RObject *> &uninitQueue() {
    static auto *q = new std::deque<RObject *>();
    return *q;
}

__attribute__((noinline)) void findUninit(RClass *c) {
    RMethod *m = nullptr;
    for (RClass *k : c->mro()) {
        auto it = k->methods.find("UNINIT");
        if (it != k->methods.end()) { m = it->second.get(); break; }
    }
    c->uninitMethod = m && !m->isAbstract ? m : nullptr;
    c->uninitEpoch = methodEpoch;
}

inline RMethod *uninitOf(RObject *o) {
    RClass *c = o->cls;
    if (c->uninitEpoch != methodEpoch) findUninit(c);
    return c->uninitMethod;
}

// The instance whose code the method is; null when it is native.
Instance *ownerOf(RMethod *m) { return m->package ? m->package->instance : nullptr; }

}  // namespace

// Deleting an object releases what it holds, which may delete more objects:
// those wait in `dying` and the outermost call deletes them one by one, so
// that a long chain (a linked list, deeply nested arrays) needs no stack per
// link.  Destructors run no Rexx code, so the lock is held throughout; the
// list is the thread's own all the same, so that a release made without the
// lock by mistake cannot corrupt another thread's.
void destroyObject(RObject *o) {
    if (!o->uninitDone && o->cls && uninitOf(o)) {
        o->uninitDone = true;
        o->refs = 1;   // the queue's
        uninitQueue().push_back(o);
        uninitWaiting = uninitQueue().size();
        return;
    }
    if (o->prim == Prim::String && !o->objectVars) {   // holds nothing: no chain to flatten
        delete static_cast<RString *>(o);
        return;
    }
    static thread_local std::vector<RObject *> dying;
    static thread_local bool deleting = false;
    dying.push_back(o);
    if (deleting) return;
    deleting = true;
    while (!dying.empty()) {
        RObject *d = dying.back();
        dying.pop_back();
        delete d;
    }
    if (dying.capacity() > 4096) std::vector<RObject *>().swap(dying);
    deleting = false;
}

// Runs the UNINIT methods waiting for the activity's instance (and drops,
// without running them, those of terminated instances).  An UNINIT that
// raises a condition gets its error report on standard error and the caller
// goes on; a HALT meant for the interrupted program stays pending.  Not
// re-entered: objects released by an UNINIT wait for the loop already
// running, so a chain of such objects needs no stack per link.
void runPendingUninits(Activity &act) {
    static bool running = false;
    if (running || !uninitWaiting) return;
    running = true;
    auto &q = uninitQueue();
    std::vector<RObject *> others;   // objects of other live instances
    while (!q.empty()) {
        RObject *o = q.front();
        q.pop_front();
        RMethod *m = uninitOf(o);
        Instance *owner = m ? ownerOf(m) : nullptr;
        if (m && owner && owner != act.instance && instanceAlive(owner)) { others.push_back(o); continue; }
        ObjRef self = ObjRef::adopt(o);
        if (!m || (owner && !instanceAlive(owner)) || !instanceAlive(act.instance)) continue;
        bool halted = act.haltPending.load();
        std::string haltText = act.haltDescription;
        try {
            invokeMethod(act, m, o, {});
        } catch (ConditionUnwind &c) {
            StrTable &t = static_cast<RDirectory *>(c.condition.get())->table;
            RObject *name = t.get("CONDITION");
            if (name && isStringLike(name) && static_cast<RString *>(name)->value == "HALT") {
                RObject *d = t.get("DESCRIPTION");
                if (!halted && d && isStringLike(d)) haltText = static_cast<RString *>(d)->value;
                halted = true;
            } else {
                printUncaught(act, c.condition.get());
            }
        } catch (ExitUnwind &) {
        } catch (const std::exception &e) {
            std::fprintf(stderr, "UNINIT failed: %s\n", e.what());
        }
        if (halted) { act.haltDescription = haltText; act.haltPending = true; }
    }
    for (RObject *o : others) q.push_back(o);
    uninitWaiting = q.size();
    running = false;
}

// ---------------------------------------------------------------- tables

// Open addressing with linear probing over `index`; an entry there is a slot
// number plus one (0: empty). A removed entry keeps its slot, with a null
// item, until the table is compacted: probing passes over it, and putting
// its key again appends a new slot, so the order is that of the last put.
// Whole-number keys (stem elements 1..n) hash to nearly their value, so that
// elements made in order sit together in the index and in the slots; the
// shifted terms keep keys that are multiples of a power of two apart.
uint32_t StrTable::hashOf(std::string_view k) {
    size_t n = k.size();
    if (n > 0 && n <= 9 && (k[0] != '0' || n == 1)) {
        uint32_t v = 0;
        size_t i = 0;
        for (; i < n; ++i) {
            unsigned d = static_cast<unsigned char>(k[i]) - '0';
            if (d > 9) break;
            v = v * 10 + d;
        }
        if (i == n) return wholeHash(v);
    }
    return static_cast<uint32_t>(std::hash<std::string_view>()(k));
}


StrTable &StrTable::operator=(const StrTable &o) {
    if (this != &o) {
        StrTable old;   // released last: dropping items may delete objects
        std::swap(old.slots_, slots_);
        std::swap(old.count_, count_);
        std::swap(old.capacity_, capacity_);
        copyFrom(o);
    }
    return *this;
}

StrTable::~StrTable() { release(); }

// The slots leave the table before their items go, so that an object the
// release deletes finds the table already empty.
void StrTable::release() {
    Slot *s = slots_;
    size_t n = count_;
    slots_ = nullptr;
    count_ = capacity_ = 0;
    index.clear();
    live = 0;
    for (size_t i = 0; i < n; ++i) {
        if (s[i].size > kInline) std::free(s[i].heap);
        decref(s[i].item);
    }
    std::free(s);
}

void StrTable::copyFrom(const StrTable &o) {
    index.clear();
    live = 0;
    changes = o.changes;
    o.each([&](std::string_view k, RObject *v) { append(k, hashOf(k), v); });
    size_t cap = 16;
    while (cap < count_ * 2) cap *= 2;
    reindex(cap);
}

// Keys are mostly short: copied and compared as at most two overlapping
// words each rather than through a call.
static void copyBytes(char *to, const char *from, size_t n) {
    if (n >= 8 && n <= 16) {
        uint64_t x0, x1;
        std::memcpy(&x0, from, 8);
        std::memcpy(&x1, from + n - 8, 8);
        std::memcpy(to, &x0, 8);
        std::memcpy(to + n - 8, &x1, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t x0, x1;
        std::memcpy(&x0, from, 4);
        std::memcpy(&x1, from + n - 4, 4);
        std::memcpy(to, &x0, 4);
        std::memcpy(to + n - 4, &x1, 4);
    } else if (n < 4) {
        for (size_t i = 0; i < n; ++i) to[i] = from[i];
    } else {
        std::memcpy(to, from, n);
    }
}

// Inline: a look-up compares one key of a few bytes, and a call costs more.
static inline __attribute__((always_inline)) bool sameBytes(const char *a, const char *b, size_t n) {
    if (n >= 8 && n <= 16) {
        uint64_t x0, y0, x1, y1;
        std::memcpy(&x0, a, 8); std::memcpy(&y0, b, 8);
        std::memcpy(&x1, a + n - 8, 8); std::memcpy(&y1, b + n - 8, 8);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    if (n >= 4 && n < 8) {
        uint32_t x0, y0, x1, y1;
        std::memcpy(&x0, a, 4); std::memcpy(&y0, b, 4);
        std::memcpy(&x1, a + n - 4, 4); std::memcpy(&y1, b + n - 4, 4);
        return ((x0 ^ y0) | (x1 ^ y1)) == 0;
    }
    if (n < 4) {
        for (size_t i = 0; i < n; ++i) if (a[i] != b[i]) return false;
        return true;
    }
    return std::memcmp(a, b, n) == 0;
}

size_t StrTable::find(std::string_view k, uint32_t h) const {
    if (index.empty()) return SIZE_MAX;
    size_t mask = index.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        uint32_t e = index[i];
        if (e == 0) return SIZE_MAX;
        const Slot &s = slots_[e - 1];
        if (s.item && s.hash == h && s.size == k.size() && sameBytes(s.data(), k.data(), k.size()))
            return e - 1;
    }
}

// A new last slot holding `v`; the index is the caller's to update.
void StrTable::append(std::string_view k, uint32_t h, RObject *v) {
    if (k.size() > UINT32_MAX) throw std::length_error("table index too long");
    if (count_ == capacity_) {
        size_t cap = capacity_ ? capacity_ * 2 : 8;
        void *p = std::realloc(slots_, cap * sizeof(Slot));
        if (!p) throw std::bad_alloc();
        slots_ = static_cast<Slot *>(p);
        capacity_ = cap;
    }
    Slot &s = slots_[count_];
    s.size = static_cast<uint32_t>(k.size());
    if (k.size() > kInline) {
        s.heap = static_cast<char *>(std::malloc(k.size()));
        if (!s.heap) throw std::bad_alloc();
    }
    copyBytes(k.size() > kInline ? s.heap : s.bytes, k.data(), k.size());
    s.hash = h;
    s.item = v;
    incref(v);
    ++count_;
    ++live;
}

void StrTable::Index::zeroed(size_t count) {
    void *p = std::calloc(count, sizeof(uint32_t));
    if (!p) throw std::bad_alloc();
    std::free(at);
    at = static_cast<uint32_t *>(p);
    n = count;
}

void StrTable::reindex(size_t capacity) {
    index.zeroed(capacity);
    size_t mask = capacity - 1;
    for (size_t n = 0; n < count_; ++n) {
        if (!slots_[n].item) continue;
        size_t i = slots_[n].hash & mask;
        while (index[i]) i = (i + 1) & mask;
        index[i] = static_cast<uint32_t>(n + 1);
    }
}

// One probe finds the key or the free entry a new key goes into.
void StrTable::put(std::string_view k, uint32_t h, RObject *v) {
    if (!v) { remove(k); return; }
    ++changes;
    size_t i = 0;
    if (!index.empty()) {
        const size_t mask = index.size() - 1;
        for (i = h & mask; index[i]; i = (i + 1) & mask) {
            Slot &s = slots_[index[i] - 1];
            if (s.item && s.hash == h && s.size == k.size() && sameBytes(s.data(), k.data(), k.size())) {
                RObject *old = s.item;
                incref(v);
                s.item = v;
                decref(old);
                return;
            }
        }
    }
    append(k, h, v);
    if (count_ * 2 > index.size()) reindex(index.empty() ? 16 : index.size() * 2);
    else index[i] = static_cast<uint32_t>(count_);
}

ObjRef StrTable::remove(std::string_view k) {
    size_t at = find(k, hashOf(k));
    if (at == SIZE_MAX) return ObjRef();
    ++changes;
    Slot &s = slots_[at];
    ObjRef old = ObjRef::adopt(s.item);
    s.item = nullptr;
    if (s.size > kInline) std::free(s.heap);
    s.size = 0;
    --live;
    // compact when mostly removed entries, so that long put/remove loops stay bounded
    if (count_ > 32 && live < count_ / 4) {
        size_t kept = 0;
        for (size_t n = 0; n < count_; ++n)
            if (slots_[n].item) slots_[kept++] = slots_[n];
        count_ = kept;
        if (void *p = std::realloc(slots_, (kept > 8 ? kept : 8) * sizeof(Slot))) {
            slots_ = static_cast<Slot *>(p);
            capacity_ = kept > 8 ? kept : 8;
        }
        size_t cap = 16;
        while (cap < count_ * 2) cap *= 2;
        reindex(cap);
    }
    return old;
}

void StrTable::clear() {
    ++changes;
    release();
}

size_t RArray::count() const {
    size_t n = 0;
    for (auto &i : items) if (i) ++n;
    return n;
}

// ---------------------------------------------------------------- construction

// Strings are the objects made and dropped with nearly every clause, so
// their blocks come from a free list instead of malloc: carved from small
// chunks as needed, put back on the list when a string goes, never handed
// back to malloc, so what is kept is bounded by the most strings alive at
// once. Strings are made and dropped only under the interpreter lock, as
// their reference counts are changed (the reads native code makes without
// the lock neither make nor drop one), so one list for the process needs
// no lock of its own and no thread-local look-up, and a thread or instance
// that ends leaves its blocks for the others. The address sanitizer tree
// takes every block from malloc, so that a use after free or a leak shows.
namespace {
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPoolBlocks = false;
#else
constexpr bool kPoolBlocks = true;
#endif

struct FreeBlock { FreeBlock *next; };

// Blocks of one size, carved from chunks that are never given back: the
// blocks of dropped objects go on a free list for the next ones made.
struct BlockPool {
    FreeBlock *free = nullptr;            // blocks of dropped objects
    char *fresh = nullptr, *end = nullptr;  // the newest chunk's blocks not yet used
    void *chunks = nullptr;               // every chunk, linked through its first word
    size_t chunkCount = 0;
};
BlockPool stringBlocks;   // under the interpreter lock, as are objectBlocks
BlockPool objectBlocks;   // plain objects (instances of Rexx-defined classes)

constexpr size_t kBlockChunk = 32 * 1024;
constexpr size_t kBlockAlign = alignof(RString) > alignof(RObject) ? alignof(RString) : alignof(RObject);
constexpr size_t kChunkHead = (sizeof(void *) + kBlockAlign - 1) / kBlockAlign * kBlockAlign;

__attribute__((noinline)) void *newChunk(BlockPool &b, size_t size) {
    char *c = static_cast<char *>(::operator new(kBlockChunk));
    *reinterpret_cast<void **>(c) = b.chunks;
    b.chunks = c;
    ++b.chunkCount;
    b.fresh = c + kChunkHead + size;
    b.end = c + kChunkHead + (kBlockChunk - kChunkHead) / size * size;
    return c + kChunkHead;
}

inline void *takeBlock(BlockPool &b, size_t size) {
    if (FreeBlock *f = b.free) {
        b.free = f->next;
        return f;
    }
    if (b.fresh != b.end) {
        void *p = b.fresh;
        b.fresh += size;
        return p;
    }
    return newChunk(b, size);
}

inline void giveBlock(BlockPool &b, void *p) {
    FreeBlock *f = static_cast<FreeBlock *>(p);
    f->next = b.free;
    b.free = f;
}

// A pool serves blocks of exactly its kind's size; any other size (a larger
// kind inheriting the operators) comes from the heap.
template <size_t Size>
inline void *newBlock(BlockPool &b, size_t size) {
    return kPoolBlocks && size == Size ? takeBlock(b, Size) : ::operator new(size);
}

template <size_t Size>
inline void deleteBlock(BlockPool &b, void *p, size_t size) {
    if (kPoolBlocks && size == Size) giveBlock(b, p);
    else ::operator delete(p);
}
}  // namespace

void *RString::operator new(size_t size) { return newBlock<sizeof(RString)>(stringBlocks, size); }
void RString::operator delete(void *p, size_t size) { deleteBlock<sizeof(RString)>(stringBlocks, p, size); }
void *RObject::operator new(size_t size) { return newBlock<sizeof(RObject)>(objectBlocks, size); }
void RObject::operator delete(void *p, size_t size) { deleteBlock<sizeof(RObject)>(objectBlocks, p, size); }

size_t stringBlockBytes() { return stringBlocks.chunkCount * kBlockChunk; }

RString *newString(std::string v) { return new RString(B.String, std::move(v)); }
RString *newString(const char *p, size_t n) { return new RString(B.String, std::string(p, n)); }

RString *newInteger(int64_t v) {
    RString *s = new RString(B.String, std::string());
    rexxhost::num::fromInt64(v, s->value.edit());   // the digits go straight into the string
    s->intState = 1;
    s->ival = v;
    return s;
}

// The digits of a whole number, made one more in place: a counting loop's
// step touches only the last of them, and only one step in ten carries.
static void carryDigits(std::string &t) {
    for (size_t i = t.size(); i-- > 0;) {
        if (t[i] != '9') { ++t[i]; return; }
        t[i] = '0';
    }
    t.insert(t.begin(), '1');
}

static inline void incrementDigits(std::string &t) {
    char &last = t.back();
    if (last != '9') ++last;
    else carryDigits(t);
}

// Whether the text of a plain integer is the form its value is written in
// (no sign, no leading zeros), for a value known not to be negative.
static bool canonicalDigits(std::string_view t) {
    return (!t.empty() && t[0] >= '1' && t[0] <= '9') || t == "0";
}

// A whole number's small form beside it: a sum reads it as it reads a
// decimal's, without counting digits again. The coefficient is the magnitude
// of ival, which shares its word; zero has no small form.
static void keepSmallOfWhole(RString *s, int64_t v, size_t digits) {
    s->smallState = v != 0 ? 1 : 0;
    s->smallExp = 0;
    s->smallLen = static_cast<int8_t>(digits);
    s->smallNeg = v < 0;
}

// Whether a plain integer's text is the digits of its value, with no sign,
// leading zeros or blanks. A kept small form says so by its length alone:
// any other text of the same value is longer.
static bool wholeTextCanonical(const RString *s, std::string_view t) {
    if (s->smallState == 1) return s->ival > 0 && t.size() == static_cast<size_t>(s->smallLen);
    return s->ival >= 0 && canonicalDigits(t);
}

void setInteger(RString *s, int64_t v) {
    std::string &t = s->value.edit();
    if (s->intState == 1 && wholeTextCanonical(s, t)) {
        const uint64_t step = static_cast<uint64_t>(v) - static_cast<uint64_t>(s->ival);   // no overflow
        if (step == 0) return;   // SIGL set to the same line again
        if (step == 1) {
            incrementDigits(t);
            s->ival = v;
            keepSmallOfWhole(s, v, t.size());
            return;
        }
    }
    rexxhost::num::fromInt64(v, t);
    s->intState = 1;
    s->ival = v;
    keepSmallOfWhole(s, v, t.size() - (v < 0));
}

RString *newIntegerAfter(const RString *from, int64_t v) {
    const std::string_view t = from->value.view();
    if (from->intState != 1 || static_cast<uint64_t>(v) - static_cast<uint64_t>(from->ival) != 1 ||
        !wholeTextCanonical(from, t))
        return newInteger(v);
    RString *s = new RString(B.String, t.data(), t.size());
    incrementDigits(s->value.edit());
    s->intState = 1;
    s->ival = v;
    keepSmallOfWhole(s, v, s->value.size());
    return s;
}


RArray *newArray(size_t size) {
    RArray *a = new RArray(B.Array);
    a->items.resize(size);
    return a;
}

RDirectory *newDirectory() { return new RDirectory(B.Directory); }
RStem *newStem(const std::string &name) { return new RStem(B.Stem, name); }
RObject *boolObj(bool b) { return b ? static_cast<RObject *>(B.trueObj) : B.falseObj; }

uint64_t identityHash(RObject *o) {
    static uint64_t next = 1;   // under the lock; never reused, so never shared
    if (!o->hashId) o->hashId = next++;
    return o->hashId;
}


// ---------------------------------------------------------------- classes

const std::vector<RClass *> &RClass::mro() {
    if (mroEpoch == classGraphEpoch) return mroCache;
    mroCache.clear();
    mroCache.push_back(this);
    for (RClass *m : mixins)
        for (RClass *c : m->mro())
            if (c != B.Object) mroCache.push_back(c);
    if (superclass)
        for (RClass *c : superclass->mro()) mroCache.push_back(c);
    // drop duplicates, keeping the first occurrence
    std::vector<RClass *> uniq;
    for (RClass *c : mroCache) {
        bool seen = false;
        for (RClass *u : uniq) if (u == c) { seen = true; break; }
        if (!seen) uniq.push_back(c);
    }
    mroCache.swap(uniq);
    mroEpoch = classGraphEpoch;
    return mroCache;
}

bool isSubclassOf(RClass *c, RClass *of) {
    if (!c || !of) return false;
    for (RClass *k : c->mro()) if (k == of) return true;
    return false;
}

bool isInstanceOf(RObject *o, RClass *c) { return o && isSubclassOf(o->cls, c); }

static RMethod *lookupIn(const std::vector<RClass *> &order, bool classSide,
                         const std::string &name, RClass *startAfter) {
    bool active = startAfter == nullptr;
    for (RClass *c : order) {
        if (!active) { if (c == startAfter) active = true; continue; }
        auto &table = classSide ? c->classMethods : c->methods;
        auto it = table.find(name);
        if (it != table.end()) return it->second.get();
    }
    return nullptr;
}

// A class object's method for a message: its own class methods along its
// superclass chain, then the instance methods of its metaclass.
static RMethod *classObjectMethod(RClass *k, const std::string &name) {
    if (k->sentEpoch == methodEpoch && k->sentMeta == k->cls && k->sentName == name) return k->sentMethod;
    RMethod *m = lookupIn(k->mro(), true, name, nullptr);
    if (!m) m = lookupIn(k->cls->mro(), false, name, nullptr);
    k->sentEpoch = methodEpoch;
    k->sentMeta = k->cls;
    k->sentMethod = m;
    k->sentName = name;
    return m;
}

RMethod *findMethod(RObject *receiver, const std::string &name, RClass *startAfter) {
    if (receiver->prim == Prim::Class) {
        RClass *k = static_cast<RClass *>(receiver);
        if (!startAfter) return classObjectMethod(k, name);
        if (RMethod *m = lookupIn(k->mro(), true, name, startAfter)) return m;
        if (startAfter && isSubclassOf(k, startAfter)) startAfter = nullptr;
        return lookupIn(k->cls->mro(), false, name, startAfter);
    }
    return lookupIn(receiver->cls->mro(), false, name, startAfter);
}

RMethod *findMethodFrom(RObject *receiver, const std::string &name, RClass *from) {
    if (receiver->prim == Prim::Class) {
        if (RMethod *m = lookupIn(from->mro(), true, name, nullptr)) return m;
        return lookupIn(receiver->cls->mro(), false, name, nullptr);
    }
    return lookupIn(from->mro(), false, name, nullptr);
}

void defineNative(RClass *c, const char *name, NativeFn fn, bool classMethod) {
    Ref<RMethod> m = new RMethod(B.Method);
    m->name = name;
    m->native = fn;
    m->scope = c;
    (classMethod ? c->classMethods : c->methods)[name] = m;
    ++c->generation;
    ++methodEpoch;
}

// Classes are immortal: objects point at their class without a reference,
// and an object may outlive the instance whose program defined its class (in
// .environment, or held by a caller).  The process keeps every class here,
// where a leak checker sees them too.
static std::vector<RClass *> &madeClasses() {
    static auto *v = new std::vector<RClass *>();
    return *v;
}

RClass *newClass(const std::string &id, RClass *superclass, PackageObj *pkg) {
    RClass *meta = superclass && superclass->cls ? superclass->cls : B.Class;
    RClass *c = new RClass(meta, id);
    madeClasses().push_back(c);
    c->superclass = superclass;
    c->package = pkg;
    c->instancePrim = superclass ? superclass->instancePrim : Prim::Object;
    return c;
}

std::string defaultName(RObject *o) {
    if (o == B.nil) return "The NIL object";
    if (o->prim == Prim::Class) return "The " + static_cast<RClass *>(o)->id + " class";
    const std::string &id = o->cls->id;
    char c = id.empty() ? 'x' : static_cast<char>(std::tolower(static_cast<unsigned char>(id[0])));
    bool vowel = c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u';
    return (vowel ? "an " : "a ") + id;
}

bool sameIndex(RObject *a, RObject *b) {
    if (a == b) return true;
    if (isStringLike(a) && isStringLike(b))
        return static_cast<RString *>(a)->value == static_cast<RString *>(b)->value;
    return false;
}

std::string indexKey(RObject *o) {
    if (isStringLike(o)) return "s" + static_cast<RString *>(o)->value.str();
    char buf[sizeof(RObject *)];
    std::memcpy(buf, &o, sizeof o);
    return "o" + std::string(buf, sizeof buf);
}

// ---------------------------------------------------------------- PairTable

// The key of an index/item pair: the index key's length makes it unambiguous.
static std::string pairKey(const std::string &indexKey_, RObject *item) {
    return std::to_string(indexKey_.size()) + ":" + indexKey_ + indexKey(item);
}

void PairTable::put(RObject *index, RObject *item) {
    std::string ik = indexKey(index);
    size_t slot = pairs.size();
    Chain &c = chains[ik];
    if (c.last != none) pairs[c.last].next = slot;
    else c.first = slot;
    pairs.push_back({ObjRef(index), ObjRef(item), c.last, none});
    c.last = slot;
    ++c.count;
    bypair.emplace(pairKey(ik, item), slot);
    ++live;
}

size_t PairTable::first(RObject *index) const {
    auto c = chains.find(indexKey(index));
    return c == chains.end() ? none : c->second.first;
}

size_t PairTable::find(RObject *index, RObject *item) const {
    auto range = bypair.equal_range(pairKey(indexKey(index), item));
    size_t best = none;
    for (auto it = range.first; it != range.second; ++it) best = std::min(best, it->second);
    return best;
}

size_t PairTable::count(RObject *index) const {
    auto c = chains.find(indexKey(index));
    return c == chains.end() ? 0 : c->second.count;
}

ObjRef PairTable::remove(size_t slot) {
    Pair &p = pairs[slot];
    std::string ik = indexKey(p.index.get());
    auto c = chains.find(ik);
    if (p.prev != none) pairs[p.prev].next = p.next;
    else c->second.first = p.next;
    if (p.next != none) pairs[p.next].prev = p.prev;
    else c->second.last = p.prev;
    if (--c->second.count == 0) chains.erase(c);
    auto range = bypair.equal_range(pairKey(ik, p.item.get()));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == slot) { bypair.erase(it); break; }
    ObjRef item = std::move(p.item);
    ObjRef index = std::move(p.index);   // released after the table is consistent
    --live;
    // compact when mostly removed slots, so that long put/remove loops stay bounded
    if (pairs.size() > 32 && live < pairs.size() / 4) compact();
    return item;
}

void PairTable::compact() {
    std::vector<Pair> old;
    old.swap(pairs);
    chains.clear();
    bypair.clear();
    live = 0;
    pairs.reserve(old.size() / 2);
    for (auto &p : old)
        if (p.index) put(p.index.get(), p.item.get());
}

// ---------------------------------------------------------------- bootstrap

static RClass *bootClass(const char *id, RClass *super, Prim p) {
    RClass *c = new RClass(nullptr, id);
    c->superclass = super;
    c->instancePrim = p;
    return c;
}

void initObjectModel() {
    B.Object = bootClass("Object", nullptr, Prim::Object);
    B.Class = bootClass("Class", B.Object, Prim::Class);
    B.Object->cls = B.Class;
    B.Class->cls = B.Class;
    B.Class->isMetaclass = true;
    B.String = bootClass("String", B.Object, Prim::String);
    B.Array = bootClass("Array", B.Object, Prim::Array);
    B.List = bootClass("List", B.Object, Prim::List);
    B.Directory = bootClass("Directory", B.Object, Prim::Directory);
    B.Relation = bootClass("Relation", B.Object, Prim::Relation);
    B.Stem = bootClass("Stem", B.Object, Prim::Stem);
    B.Method = bootClass("Method", B.Object, Prim::Method);
    B.Routine = bootClass("Routine", B.Object, Prim::Routine);
    B.Package = bootClass("Package", B.Object, Prim::Package);
    B.Message = bootClass("Message", B.Object, Prim::Message);
    B.Context = bootClass("RexxContext", B.Object, Prim::Context);
    B.Supplier = bootClass("Supplier", B.Object, Prim::Supplier);
    B.Pointer = bootClass("Pointer", B.Object, Prim::Pointer);
    for (RClass *c : {B.String, B.Array, B.List, B.Directory, B.Relation, B.Stem, B.Method,
                      B.Routine, B.Package, B.Message, B.Context, B.Supplier, B.Pointer})
        c->cls = B.Class;

    B.nil = new RObject(B.Object, Prim::Object);
    B.nil->immortal = true;
    B.trueObj = newString("1");
    B.trueObj->immortal = true;
    B.trueObj->intState = 1;
    B.trueObj->ival = 1;
    B.falseObj = newString("0");
    B.falseObj->immortal = true;
    B.falseObj->intState = 1;
    B.empty = newString("");
    B.empty->immortal = true;

    B.environment = newDirectory();
    B.environment->immortal = true;
    for (RClass *c : {B.Object, B.Class, B.String, B.Array, B.List, B.Directory, B.Relation,
                      B.Stem, B.Method, B.Routine, B.Package, B.Message, B.Supplier, B.Pointer})
        B.environment->table.put(upper(c->id), c);
    B.environment->table.put("ENVIRONMENT", B.environment);
    B.environment->table.put("NIL", B.nil);
    B.environment->table.put("TRUE", B.trueObj);
    B.environment->table.put("FALSE", B.falseObj);
    installBuiltinMethods();
}

}  // namespace rexx
