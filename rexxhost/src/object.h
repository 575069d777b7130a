// object.h - the object model: reference-counted objects, classes, methods,
// strings and the built-in collections.
//
// Every object is an RObject.  Reference counts are plain integers changed
// only while the interpreter lock is held (see gil.h), so they need no
// atomics.  Classes, .nil, .true and .false are immortal.  An object nobody
// references is deleted at once (its class's UNINIT method, when it has one,
// runs first at the next safe point; see runPendingUninits); cycles are not
// collected.
#ifndef REXXHOST_OBJECT_H
#define REXXHOST_OBJECT_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rexx {

struct RObject;
struct RClass;
struct RString;
struct RMethod;
struct Activity;
struct VarPool;
struct ObjectVars;

enum class Prim : uint8_t {
    Object, String, Array, List, Directory, Relation, Stem, Class, Method,
    Routine, Package, Message, Context, Supplier, Pointer,
    Table, Set, Bag, Queue, Stream,
};

// ---------------------------------------------------------------- references

void destroyObject(RObject *o);

struct RObject {
    explicit RObject(RClass *c, Prim p) : prim(p), cls(c) {}
    // inline: most objects dropped (strings above all) have neither
    virtual ~RObject() { if (objectName || objectVars) dropExtras(); }
    RObject(const RObject &) = delete;
    RObject &operator=(const RObject &) = delete;
    // Plain objects (a wrapper made per call) come and go by the thousand:
    // their blocks are recycled through a free list of their own.
    static void *operator new(size_t size);
    static void operator delete(void *p, size_t size);

    uint32_t refs = 0;
    Prim prim;
    bool immortal = false;
    bool uninitDone = false;  // its UNINIT ran (or was queued): it never runs twice
    RClass *cls;
    // instance variables of Rexx-defined classes: one pool per scope class
    ObjectVars *objectVars = nullptr;
    uint64_t hashId = 0;  // identity hash, assigned on first request
    std::string *objectName = nullptr;  // OBJECTNAME=, when set

private:
    void dropExtras();   // the object name and variables
};

inline void incref(RObject *o) { if (o) ++o->refs; }
inline void decref(RObject *o) {
    if (o && --o->refs == 0 && !o->immortal) destroyObject(o);
}

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T *p) : p_(p) { incref(p_); }                       // NOLINT: implicit by design
    Ref(const Ref &r) : p_(r.p_) { incref(p_); }
    Ref(Ref &&r) noexcept : p_(r.p_) { r.p_ = nullptr; }
    template <class U>
    Ref(const Ref<U> &r) : p_(r.get()) { incref(p_); }      // NOLINT
    ~Ref() { decref(p_); }
    Ref &operator=(const Ref &r) { T *old = p_; p_ = r.p_; incref(p_); decref(old); return *this; }
    Ref &operator=(Ref &&r) noexcept { if (this != &r) { T *old = p_; p_ = r.p_; r.p_ = nullptr; decref(old); } return *this; }
    Ref &operator=(T *p) { T *old = p_; p_ = p; incref(p_); decref(old); return *this; }
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    T &operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Hands the reference to the caller without decrementing.
    T *release() { T *p = p_; p_ = nullptr; return p; }
    // Adopts a pointer whose reference the caller already owns.
    static Ref adopt(T *p) { Ref r; r.p_ = p; return r; }
private:
    T *p_ = nullptr;
};

using ObjRef = Ref<RObject>;

// ---------------------------------------------------------------- strings

// The text of a string. PARSE taking words off the front of a string only
// its variable holds moves `head_` past them: the dead bytes go when the text
// is next read as a std::string, or once they outweigh the live ones, so that
// peeling a long string word by word is linear. size(), data(), view() and []
// read the live bytes without moving anything.
class Text {
public:
    Text() = default;
    Text(std::string s) : s_(std::move(s)) {}                   // NOLINT: implicit by design
    Text(const char *p, size_t n) : s_(p, n) {}
    operator const std::string &() const { return str(); }     // NOLINT
    operator std::string_view() const { return view(); }       // NOLINT
    const std::string &str() const {
        if (head_) settle();
        return s_;
    }
    std::string_view view() const { return std::string_view(s_.data() + head_, s_.size() - head_); }
    size_t size() const { return s_.size() - head_; }
    bool empty() const { return s_.size() == head_; }
    const char *data() const { return s_.data() + head_; }
    const char *c_str() const { return s_.c_str() + head_; }
    char operator[](size_t i) const { return s_[head_ + i]; }
    size_t capacity() const { return s_.capacity(); }

    // The text with its head settled, for native code that keeps a pointer
    // into it: a later settle would move the bytes under that pointer. The
    // check takes no lock; settling does (see heldText in api.cpp).
    bool settled() const { return __atomic_load_n(&head_, __ATOMIC_ACQUIRE) == 0; }

    // the text settled, for a change in place (the caller forgets its number)
    std::string &edit() {
        str();
        return s_;
    }
    Text &operator=(std::string v) { s_ = std::move(v); head_ = 0; return *this; }
    void assign(const char *p, size_t n) { s_.assign(p, n); head_ = 0; }
    void swap(std::string &o) { str(); s_.swap(o); }
    Text &operator+=(char c) { s_ += c; return *this; }
    Text &operator+=(std::string_view v) { s_.append(v.data(), v.size()); return *this; }
    void dropFront(size_t n) {
        size_t h = head_ + n;
        if (h >= s_.size() - h || h > UINT32_MAX) { s_.erase(0, h); head_ = 0; }
        else head_ = static_cast<uint32_t>(h);
    }

    friend bool operator==(const Text &a, const Text &b) { return a.view() == b.view(); }
    friend bool operator==(const Text &a, const std::string &b) { return a.view() == b; }
    friend bool operator==(const std::string &a, const Text &b) { return a == b.view(); }
    friend bool operator!=(const Text &a, const std::string &b) { return a.view() != b; }
    friend bool operator!=(const std::string &a, const Text &b) { return a != b.view(); }
    friend bool operator==(const Text &a, const char *b) { return a.view() == b; }
    friend bool operator!=(const Text &a, const char *b) { return a.view() != b; }
    friend bool operator==(const Text &a, std::string_view b) { return a.view() == b; }
    friend bool operator==(std::string_view a, const Text &b) { return a == b.view(); }
    friend bool operator!=(const Text &a, std::string_view b) { return a.view() != b; }
    friend bool operator!=(std::string_view a, const Text &b) { return a != b.view(); }
    friend bool operator<(const Text &a, const Text &b) { return a.view() < b.view(); }

private:
    void settle() const {
        s_.erase(0, head_);
        __atomic_store_n(&head_, 0, __ATOMIC_RELEASE);
    }
    mutable std::string s_;
    mutable uint32_t head_ = 0;
};

// Final, so that dropping one calls its destructor directly.
struct RString final : RObject {
    RString(RClass *c, std::string v) : RObject(c, Prim::String), value(std::move(v)) {}
    RString(RClass *c, const char *p, size_t n) : RObject(c, Prim::String), value(p, n) {}
    // Strings come and go with nearly every clause: their blocks are
    // recycled through a free list of their own.
    static void *operator new(size_t size);
    static void operator delete(void *p, size_t size);
    Text value;
    // Cached numeric views of the text, made by arithmetic. Code that changes
    // the text in place calls forgetNumber.
    mutable int8_t intState = 0;     // 0 unknown, 1 plain integer in `ival`, 2 not a plain integer
    mutable int8_t smallState = 0;   // 0 unknown, 1 a number of at most 18 digits in small*, 2 not one
    mutable bool smallNeg = false;
    mutable int8_t smallLen = 0;
    mutable int32_t smallExp = 0;
    // the small form's coefficient is read only when the text is no plain integer
    union {
        mutable int64_t ival = 0;
        mutable uint64_t smallCoef;
    };
};

inline void forgetNumber(RString *s) {
    s->intState = 0;
    s->smallState = 0;
}

// ---------------------------------------------------------------- methods

struct Args {
    RObject *const *v = nullptr;  // borrowed; an entry is null when omitted
    size_t n = 0;
    RObject *at(size_t i) const { return i < n ? v[i] : nullptr; }  // 0-based
    bool has(size_t i) const { return i < n && v[i] != nullptr; }
};

using NativeFn = ObjRef (*)(Activity &act, RObject *self, const Args &args);

struct Code;
struct PackageObj;

struct RMethod : RObject {
    explicit RMethod(RClass *c) : RObject(c, Prim::Method) {}
    std::string name;
    NativeFn native = nullptr;
    Code *code = nullptr;           // Rexx body (owned by its package's AST)
    PackageObj *package = nullptr;  // strong, for Rexx bodies
    RClass *scope = nullptr;        // class that defines the method
    bool isPrivate = false;
    bool guarded = true;
    bool isAbstract = false;
    enum Attr : uint8_t { None, Get, Set } attr = None;
    std::string attrVar;            // variable behind an attribute
    ~RMethod() override;
};

// ---------------------------------------------------------------- classes

struct RClass : RObject {
    RClass(RClass *meta, std::string id) : RObject(meta, Prim::Class), id(std::move(id)) { immortal = true; }
    std::string id;                       // "String", "Array" ... as the class's name
    RClass *superclass = nullptr;
    std::vector<RClass *> mixins;         // INHERIT
    Prim instancePrim = Prim::Object;     // what NEW makes (inherited from the built-in base)
    std::unordered_map<std::string, Ref<RMethod>> methods;      // instance methods
    std::unordered_map<std::string, Ref<RMethod>> classMethods; // methods of the class object
    PackageObj *package = nullptr;        // defining package (weak)
    bool isMetaclass = false;
    bool hasUnknown = false;              // cached: some class in the chain defines UNKNOWN
    uint32_t generation = 0;              // bumped when a method is defined
    uint32_t uninitEpoch = 0;             // methodEpoch when uninitMethod was looked up
    RMethod *uninitMethod = nullptr;      // cached UNINIT of the instances, or null
    uint32_t initEpoch = 0;               // methodEpoch when initMethod was looked up
    RMethod *initMethod = nullptr;        // cached INIT of the instances, or null
    // The last message sent to the class object itself (NEW, mostly) and the
    // method it found, or null; good while methodEpoch and the metaclass hold.
    uint32_t sentEpoch = 0;
    RClass *sentMeta = nullptr;
    RMethod *sentMethod = nullptr;
    std::string sentName;

    // Method resolution order: this class, its mixins, then the superclass's.
    const std::vector<RClass *> &mro();
    std::vector<RClass *> mroCache;
    uint32_t mroEpoch = 0;                // classGraphEpoch when mroCache was worked out
};

// ---------------------------------------------------------------- collections

struct RArray : RObject {
    explicit RArray(RClass *c) : RObject(c, Prim::Array) {}
    std::vector<ObjRef> items;   // slot i+1 of Rexx; null entries are empty slots
    size_t count() const;        // slots that hold an item
};

struct RList : RObject {
    explicit RList(RClass *c) : RObject(c, Prim::List) {}
    struct Entry { uint64_t index; ObjRef item; };
    std::deque<Entry> entries;
    uint64_t nextIndex = 1;
};

// Insertion-ordered string-keyed table (Directory, Stem elements), hashed
// with open addressing so that a look-up touches the index and one slot.
// Slots are plain records (a short key sits in the slot itself, a longer one
// on the heap) in one block grown with realloc: a big table grows in place
// or is remapped, without moving its slots one by one.
class StrTable {
public:
    StrTable() = default;
    StrTable(const StrTable &o) { copyFrom(o); }
    StrTable &operator=(const StrTable &o);
    ~StrTable();

    size_t live = 0;
    uint32_t changes = 0;         // bumped by every put, remove and clear: lookups cached elsewhere look again
    // The hash a key is filed under; for a string, its cached whole value
    // gives it without reading the digits.
    static uint32_t hashOf(std::string_view k);
    static uint32_t hashOf(const RString *s);
    RObject *get(std::string_view k) const { return get(k, hashOf(k)); }
    RObject *get(std::string_view k, uint32_t hash) const {   // hash: hashOf(k)
        const size_t at = find(k, hash);
        return at == SIZE_MAX ? nullptr : slots_[at].item;
    }
    void put(std::string_view k, RObject *v) { put(k, hashOf(k), v); }
    void put(std::string_view k, uint32_t hash, RObject *v);
    ObjRef remove(std::string_view k);
    void clear();
    // f(key, item) for each entry in order; the key is valid until the table changes
    template <class F> void each(F f) const {
        for (size_t n = 0; n < count_; ++n)
            if (slots_[n].item) f(slots_[n].key(), slots_[n].item);
    }

private:
    static uint32_t wholeHash(uint32_t v) { return v ^ (v >> 7) ^ (v >> 14) ^ (v >> 21); }
    static constexpr size_t kInline = sizeof(void *) == 8 ? 16 : 12;
    struct Slot {
        RObject *item;    // a reference the table holds; null: removed
        uint32_t hash;
        uint32_t size;    // of the key
        union { char bytes[kInline]; char *heap; };
        const char *data() const { return size <= kInline ? bytes : heap; }
        std::string_view key() const { return std::string_view(data(), size); }
    };
    Slot *slots_ = nullptr;       // in the order of insertion
    size_t count_ = 0, capacity_ = 0;
    // Slot number + 1, 0 empty; a power of two long. Made with calloc, so
    // that a big index starts as untouched zero pages rather than being
    // cleared entry by entry.
    struct Index {
        uint32_t *at = nullptr;
        size_t n = 0;
        Index() = default;
        Index(const Index &) = delete;
        Index &operator=(const Index &) = delete;
        ~Index() { std::free(at); }
        bool empty() const { return n == 0; }
        size_t size() const { return n; }
        uint32_t &operator[](size_t i) { return at[i]; }
        uint32_t operator[](size_t i) const { return at[i]; }
        void clear() { std::free(at); at = nullptr; n = 0; }
        void zeroed(size_t count);   // `count` empty entries
    } index;
    size_t find(std::string_view k, uint32_t h) const;   // slot number or SIZE_MAX
    void append(std::string_view k, uint32_t h, RObject *v);
    void reindex(size_t capacity);
    void release();               // frees the slots, dropping their items
    void copyFrom(const StrTable &o);
};

// A plain integer's text is an optional sign and digits: when it starts with
// a digit other than a leading zero and has at most nine, it is the digits
// of the cached value, and hashes as they would.
inline uint32_t StrTable::hashOf(const RString *s) {
    std::string_view t = s->value.view();
    size_t n = t.size();
    if (s->intState == 1 && n - 1 < 9 && ((t[0] >= '1' && t[0] <= '9') || (n == 1 && t[0] == '0')))
        return wholeHash(static_cast<uint32_t>(s->ival));
    return hashOf(t);
}

struct RDirectory : RObject {
    explicit RDirectory(RClass *c) : RObject(c, Prim::Directory) {}
    StrTable table;
    Ref<RMethod> unknownMethod;   // SETMETHOD('UNKNOWN') not supported; kept for layout
};

// Index/item pairs in the order put, hashed both by index and by pair, so
// that finding an index's first pair and removing any one pair take constant
// time on average however many items an index has.  Each index's pairs are
// chained in order through prev/next; a removed pair keeps its slot with a
// null index until the vector is compacted.
struct PairTable {
    static constexpr size_t none = SIZE_MAX;
    struct Pair { ObjRef index; ObjRef item; size_t prev, next; };
    std::vector<Pair> pairs;
    size_t live = 0;
    void put(RObject *index, RObject *item);
    size_t first(RObject *index) const;                 // slot number or none
    size_t find(RObject *index, RObject *item) const;   // the pair's first slot or none
    size_t count(RObject *index) const;
    ObjRef remove(size_t slot);                         // answers the item
    template <class F> void eachAt(RObject *index, F f) const {
        for (size_t s = first(index); s != none; s = pairs[s].next) f(pairs[s]);
    }
    template <class F> void each(F f) const {
        for (auto &p : pairs) if (p.index) f(p);
    }
private:
    struct Chain { size_t first = none, last = none, count = 0; };
    std::unordered_map<std::string, Chain> chains;         // by index key
    std::unordered_multimap<std::string, size_t> bypair;   // by pairKey
    void compact();
};

struct RRelation : RObject {
    explicit RRelation(RClass *c) : RObject(c, Prim::Relation) {}
    PairTable table;
};

struct RStem : RObject {
    RStem(RClass *c, std::string n) : RObject(c, Prim::Stem), name(std::move(n)) {}
    std::string name;          // "S." as created
    ObjRef defaultValue;       // null: an unset element's value is its name
    StrTable elements;
    std::unordered_set<std::string> dropped;   // tails DROPped: no default for them
};

// An element's value: assigned, else the stem's default unless the element
// was dropped; null when it has none (its value is then its name).
inline RObject *stemElement(const RStem *s, const std::string &tail, uint32_t hash) {
    if (RObject *o = s->elements.get(tail, hash)) return o;
    if (s->defaultValue && !s->dropped.count(tail)) return s->defaultValue.get();
    return nullptr;
}
inline RObject *stemElement(const RStem *s, const std::string &tail) {
    return stemElement(s, tail, StrTable::hashOf(tail));
}

// DROP of one element: it has no value afterwards, even under a default.
inline void stemDrop(RStem *s, const std::string &tail) {
    s->elements.remove(tail);
    if (s->defaultValue) s->dropped.insert(tail);
}

struct RPointer : RObject {      // opaque native handle (.Pointer)
    explicit RPointer(RClass *c) : RObject(c, Prim::Pointer) {}
    void *ptr = nullptr;
};

// ---------------------------------------------------------------- the built-ins

struct Builtins {
    RClass *Object, *Class, *String, *Array, *List, *Directory, *Relation, *Stem,
        *Method, *Routine, *Package, *Message, *Context, *Supplier, *Pointer;
    RObject *nil;
    RString *trueObj, *falseObj, *empty;
    RDirectory *environment;   // process-wide .environment
};

extern Builtins B;

void initObjectModel();    // once per process, under the lock

// Bumped whenever any class gains or loses a method or changes its
// inheritance, so that per-class caches (INIT, UNINIT) look again.
extern uint32_t methodEpoch;
// Bumped when a class's superclass or mixins change: the order of every
// class below it changes too, so every class works its order out again.
extern uint32_t classGraphEpoch;

// UNINIT of objects whose last reference went: they wait here, alive, until
// runPendingUninits runs them at a safe point (a clause boundary, or the
// return of the outermost API call) on the thread that gets there first.
extern size_t uninitWaiting;   // objects queued; read on every clause
void runPendingUninits(Activity &act);

// Construction helpers (each returns a new object with no references yet
// held elsewhere; wrap in Ref at once).
RString *newString(std::string v);
RString *newString(const char *p, size_t n);
RString *newInteger(int64_t v);
// The bytes the chunks of string blocks take (0 when strings come from
// malloc): at most what the most strings ever alive at once needed.
size_t stringBlockBytes();
// Gives a string nothing else holds a whole number as its new value.
void setInteger(RString *s, int64_t v);
// A new string of whole number `v`, the value after `from`'s (a counting
// loop's step when others still hold the old value): one more than a plain
// integer written as its digits takes those digits and carries into them.
RString *newIntegerAfter(const RString *from, int64_t v);
// `o` as a string that may change in place: a plain String that only the
// `held` references the caller knows of hold, that is not immortal and that
// has shown no identity (hash or name) to anyone; null otherwise.
inline RString *soleString(RObject *o, uint32_t held);
RArray *newArray(size_t size = 0);
RDirectory *newDirectory();
RStem *newStem(const std::string &name);
RObject *boolObj(bool b);

// Identity text ("IDENTITYHASH") unique among live objects.
uint64_t identityHash(RObject *o);

// Text of a string object, or of the string value of any object without
// running Rexx code when it can (see Activity::stringValue for the full form).
// an RString of class String exactly
inline bool isPrimString(const RObject *o) { return o && o->prim == Prim::String && o->cls == B.String; }
// any RString (String or a subclass)
inline bool isStringLike(const RObject *o) { return o && o->prim == Prim::String; }

inline __attribute__((always_inline)) RString *soleString(RObject *o, uint32_t held) {
    if (!isPrimString(o) || o->refs != held || o->immortal || o->hashId || o->objectName) return nullptr;
    return static_cast<RString *>(o);
}

// Class relations.
bool isSubclassOf(RClass *c, RClass *of);
bool isInstanceOf(RObject *o, RClass *c);
RMethod *findMethod(RObject *receiver, const std::string &name, RClass *startAfter = nullptr);
// Lookup that starts at class `from` (FORWARD CLASS): for a class object its
// class methods from `from` upwards, then its metaclass's methods.
RMethod *findMethodFrom(RObject *receiver, const std::string &name, RClass *from);
void defineNative(RClass *c, const char *name, NativeFn fn, bool classMethod = false);
RClass *newClass(const std::string &id, RClass *superclass, PackageObj *pkg);

std::string defaultName(RObject *o);   // "an Array", "The NIL object", "The String class"

// Relation/collection equality of indexes: strings by value, others by identity.
bool sameIndex(RObject *a, RObject *b);
// A hash key of an index: equal for indexes that sameIndex calls equal.
std::string indexKey(RObject *o);

}  // namespace rexx

#endif
