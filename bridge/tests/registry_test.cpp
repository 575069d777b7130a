// The thread attachment registry against a real JVM created in this process,
// driven from real threads that start out unattached to the VM, so that the
// attach bracket really attaches and detaches them.  Plain java.lang.Object
// instances stand in for the RexxAndJava objects.  Every case ends with a
// walk over both lists that checks their links, groups and counts.
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"

#include "support/in_process_jvm.h"
#include "support/job_thread.h"
#include "support/overlap.h"

/* ---- fault injection: fail the n-th allocation the library itself makes ---- */

// A sanitizer tree's runtime owns malloc: there the allocator is left alone
// and the out-of-memory cases are skipped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KORVANE_SANITIZED 1
#endif

// The compiler may turn malloc plus memset into calloc, so both are caught.
extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);

namespace {
std::atomic<int> failLibraryMalloc{0};  // 0: none fails
std::atomic<int> libraryMallocs{0};
uintptr_t libraryTextBegin, libraryTextEnd;

[[maybe_unused]] bool failThisOne(void *caller)
{
    int failAt = failLibraryMalloc.load(std::memory_order_relaxed);
    return failAt != 0 && (uintptr_t)caller >= libraryTextBegin && (uintptr_t)caller < libraryTextEnd &&
           ++libraryMallocs == failAt;
}
}  // namespace

#ifndef KORVANE_SANITIZED
extern "C" void *malloc(size_t size)
{
    return failThisOne(__builtin_return_address(0)) ? NULL : __libc_malloc(size);
}

extern "C" void *calloc(size_t count, size_t size)
{
    return failThisOne(__builtin_return_address(0)) ? NULL : __libc_calloc(count, size);
}
#endif

namespace {

int findLibraryText(struct dl_phdr_info *info, size_t, void *base)
{
    if ((void *)info->dlpi_addr != base)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; i++) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X)) {
            libraryTextBegin = info->dlpi_addr + ph.p_vaddr;
            libraryTextEnd = libraryTextBegin + ph.p_memsz;
        }
    }
    return 1;
}

void locateLibraryText()
{
    Dl_info info;
    ASSERT_NE(dladdr((void *)&environmentAttachTo, &info), 0);
    dl_iterate_phdr(findLibraryText, info.dli_fbase);
    ASSERT_LT(libraryTextBegin, libraryTextEnd) << "no text segment for " << info.dli_fname;
}

/* ---- the JVM, once per process ---- */

JavaVM *vm;
JNIEnv *mainEnv;  // of the thread that created the VM

void startVm()
{
    if (vm != NULL)
        return;
    ASSERT_EQ(createInProcessJvm({}, &vm, &mainEnv), "");
}

bool attachedToVm()
{
    JNIEnv *env = NULL;
    return vm->GetEnv((void **)&env, JNI_VERSION_1_4) == JNI_OK;
}

RexxInstance *const kInstanceA = (RexxInstance *)0x1000;  // tags, never used
RexxInstance *const kInstanceB = (RexxInstance *)0x2000;

/* ---- registry calls the way the library's users make them ---- */

struct Locked {
    Locked() { pthread_mutex_lock(&JRST_lock); }
    ~Locked() { pthread_mutex_unlock(&JRST_lock); }
};

STRUCT_PARAM attachHere(jobject rajo, pthread_t attachTo, int mode, RexxInstance *riid)
{
    STRUCT_PARAM p;
    memset(&p, 0, size_STRUCT_PARAM);
    p.rajo = rajo;
    p.riid = riid;
    p.attachToTid = attachTo;
    Locked held;
    environmentAttachTo(&p, mode);
    return p;
}

void detachHere(STRUCT_PARAM &p, int mode)
{
    Locked held;
    environmentDetachFrom(&p, mode);
}

// A thread of its own, unattached to the VM at start, that runs what it is
// given and reports back.  It leaves the VM when it ends, so that no case
// leaves an attached thread behind.
class Worker : public JobThread {
public:
    Worker() { run([this] { tid = pthread_self(); }); }
    ~Worker()
    {
        run([] {
            if (attachedToVm())
                vm->DetachCurrentThread();
        });
    }

    STRUCT_PARAM attach(jobject rajo, pthread_t attachTo = 0, int mode = 0,
                        RexxInstance *riid = kInstanceA)
    {
        STRUCT_PARAM p;
        run([&] { p = attachHere(rajo, attachTo, mode, riid); });
        return p;
    }
    void detach(STRUCT_PARAM &p, int mode = 0)
    {
        run([&] { detachHere(p, mode); });
    }
    // One level kept beyond a closed bracket, as the library's registering
    // calls leave it (two taken, one given back); answers the attach's error.
    int hold(jobject rajo, pthread_t attachTo = 0, RexxInstance *riid = kInstanceA)
    {
        STRUCT_PARAM p = attach(rajo, attachTo, 1, riid);
        detach(p);
        return p.error;
    }
    bool vmAttached()
    {
        bool attached = false;
        run([&] { attached = attachedToVm(); });
        return attached;
    }

    pthread_t tid = 0;
};

/* ---- looking at the lists ---- */

STRUCT_TID2NODE *entryOf(pthread_t tid)
{
    for (STRUCT_TID2NODE *e = pRoot_TID2NODE; e != NULL; e = e->pNext)
        if (e->tid == tid)
            return e;
    return NULL;
}

// The thread's nodes, current first.
std::vector<STRUCT_NODE *> stackOf(pthread_t tid)
{
    std::vector<STRUCT_NODE *> nodes;
    STRUCT_TID2NODE *e = entryOf(tid);
    for (STRUCT_NODE *n = e != NULL ? e->pNode : NULL; n != NULL; n = n->pNext)
        nodes.push_back(n);
    return nodes;
}

std::vector<STRUCT_NODE *> membersOf(STRUCT_NODE *head)
{
    std::vector<STRUCT_NODE *> members;
    for (STRUCT_NODE *n = head->pFirstAttached; n != NULL; n = n->pNextAttached)
        members.push_back(n);
    return members;
}

std::vector<STRUCT_RAJO *> rajoRecords()
{
    std::vector<STRUCT_RAJO *> records;
    for (STRUCT_RAJO *r = pRoot_RAJO; r != NULL; r = r->pNext)
        records.push_back(r);
    return records;
}

STRUCT_RAJO *recordOf(jobject rajo)
{
    for (STRUCT_RAJO *r = pRoot_RAJO; r != NULL; r = r->pNext)
        if (mainEnv->IsSameObject(r->rajo, rajo))
            return r;
    return NULL;
}

// Every field of every record, in list order: equal texts mean nothing moved.
std::string snapshot()
{
    std::ostringstream out;
    for (STRUCT_TID2NODE *e = pRoot_TID2NODE; e != NULL; e = e->pNext) {
        out << "T " << e << ' ' << e->tid << ' ' << e->pNode << ' ' << e->pNext << ' ' << e->pPrev << '\n';
        for (STRUCT_NODE *n = e->pNode; n != NULL; n = n->pNext)
            out << " N " << n << ' ' << n->pTID2NODE << ' ' << n->pRAJO << ' ' << n->refCount << ' '
                << n->riid << ' ' << n->pNext << ' ' << n->pPrev << ' ' << n->pAttachedTo << ' '
                << n->pNextAttached << ' ' << n->pPrevAttached << ' ' << n->pFirstAttached << '\n';
    }
    for (STRUCT_RAJO *r = pRoot_RAJO; r != NULL; r = r->pNext)
        out << "R " << r << ' ' << r->rajo << ' ' << r->refCount << ' ' << r->riid << ' ' << r->pNext
            << ' ' << r->pPrev << '\n';
    return out.str();
}

// What is wrong with the lists, one line per fault; "" when they hold
// together: links both ways, one entry per thread, no empty entry, every
// node on a live rajo record, groups one level deep with members pointing
// at their head, and rajo counts in step with their nodes.
std::string registryFaults()
{
    std::ostringstream out;
    std::set<STRUCT_RAJO *> records;
    std::set<STRUCT_NODE *> nodes;
    std::set<pthread_t> tids;
    std::map<STRUCT_RAJO *, int> levels;
    const size_t bound = 10000;  // a walk longer than this has met a cycle

    STRUCT_RAJO *prevRecord = NULL;
    for (STRUCT_RAJO *r = pRoot_RAJO; r != NULL && records.size() < bound; prevRecord = r, r = r->pNext) {
        if (r->pPrev != prevRecord)
            out << "rajo record " << r << ": wrong pPrev\n";
        if (mainEnv->GetObjectRefType(r->rajo) != JNIGlobalRefType)
            out << "rajo record " << r << ": rajo is not a global ref\n";
        records.insert(r);
    }
    STRUCT_TID2NODE *prevEntry = NULL;
    for (STRUCT_TID2NODE *e = pRoot_TID2NODE; e != NULL && tids.size() < bound; prevEntry = e, e = e->pNext) {
        if (e->pPrev != prevEntry)
            out << "entry " << e->tid << ": wrong pPrev\n";
        if (!tids.insert(e->tid).second)
            out << "entry " << e->tid << ": thread listed twice\n";
        if (e->pNode == NULL)
            out << "entry " << e->tid << ": no node\n";
        STRUCT_NODE *newer = NULL;
        for (STRUCT_NODE *n = e->pNode; n != NULL && nodes.size() < bound; newer = n, n = n->pNext) {
            nodes.insert(n);
            if (n->pPrev != newer)
                out << "node " << n << ": wrong pPrev\n";
            if (n->pTID2NODE != e)
                out << "node " << n << ": wrong pTID2NODE\n";
            if (n->refCount <= 0)
                out << "node " << n << ": refCount " << n->refCount << '\n';
            if (records.count(n->pRAJO) == 0)
                out << "node " << n << ": no live rajo record\n";
            levels[n->pRAJO] += n->refCount;
        }
    }
    for (STRUCT_NODE *n : nodes) {
        if (n->pAttachedTo != NULL) {
            STRUCT_NODE *head = n->pAttachedTo;
            if (nodes.count(head) == 0) {
                out << "node " << n << ": attached to a node that is gone\n";
                continue;
            }
            if (head->pAttachedTo != NULL)
                out << "node " << n << ": its head " << head << " is itself attached\n";
            bool listed = false;
            size_t steps = 0;
            for (STRUCT_NODE *m = head->pFirstAttached; m != NULL && steps < bound; m = m->pNextAttached, steps++)
                listed = listed || m == n;
            if (!listed)
                out << "node " << n << ": missing from its head's list\n";
        } else if (n->pNextAttached != NULL || n->pPrevAttached != NULL) {
            out << "node " << n << ": unattached but linked into a group\n";
        }
        STRUCT_NODE *prev = NULL;
        size_t steps = 0;
        for (STRUCT_NODE *m = n->pFirstAttached; m != NULL && steps < bound; prev = m, m = m->pNextAttached, steps++) {
            if (nodes.count(m) == 0) {
                out << "head " << n << ": lists a node that is gone\n";
                break;
            }
            if (m->pAttachedTo != n)
                out << "head " << n << ": member " << m << " names another head\n";
            if (m->pPrevAttached != prev)
                out << "head " << n << ": member " << m << " has a wrong pPrevAttached\n";
        }
    }
    for (STRUCT_RAJO *r : records)
        if (r->refCount != levels[r])
            out << "rajo record " << r << ": refCount " << r->refCount << ", nodes hold " << levels[r] << '\n';
    return out.str();
}

/* ---- a JNIEnv that records the global refs the purges delete ---- */

// Only DeleteGlobalRef may be called through it; it is passed on to the real
// environment of the thread and the reference noted.
struct RecordingEnv {
    JNIEnv_ env;
    JNINativeInterface_ table;
    JNIEnv *real;
    std::vector<jobject> deleted;
    bool allGlobal = true;
};

void JNICALL recordDeleteGlobalRef(JNIEnv *env, jobject ref)
{
    RecordingEnv *rec = (RecordingEnv *)env;
    rec->allGlobal = rec->allGlobal && rec->real->GetObjectRefType(ref) == JNIGlobalRefType;
    rec->deleted.push_back(ref);
    rec->real->DeleteGlobalRef(ref);
}

void makeRecordingEnv(RecordingEnv &rec, JNIEnv *real)
{
    rec.real = real;
    rec.table = *real->functions;
    rec.table.DeleteGlobalRef = recordDeleteGlobalRef;
    rec.env.functions = &rec.table;
}

std::multiset<jobject> refsOf(const std::vector<STRUCT_RAJO *> &records)
{
    std::multiset<jobject> refs;
    for (STRUCT_RAJO *r : records)
        refs.insert(r->rajo);
    return refs;
}

/* ---- the fixture ---- */

class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startVm());
        zolInitLocks();
        defaultJVM->jvm = vm;
        currentJVM = vm;
    }

    void TearDown() override
    {
        EXPECT_EQ("", registryFaults());
        {
            Locked held;
            freeThreadLists(mainEnv);
        }
        defaultJVM->jvm = NULL;
        currentJVM = NULL;
        for (jobject ref : refs_)
            mainEnv->DeleteGlobalRef(ref);
    }

    // A new Java object, as a global ref the fixture releases.
    jobject newRajo()
    {
        jclass clz = mainEnv->FindClass("java/lang/Object");
        jobject local = clz != NULL ? mainEnv->AllocObject(clz) : NULL;
        if (mainEnv->ExceptionCheck()) {
            mainEnv->ExceptionDescribe();
            ADD_FAILURE() << "cannot make a java.lang.Object";
            return NULL;
        }
        jobject global = mainEnv->NewGlobalRef(local);
        mainEnv->DeleteLocalRef(local);
        mainEnv->DeleteLocalRef(clz);
        refs_.push_back(global);
        return global;
    }

    // Another global ref to the same object: a different jobject value.
    jobject anotherRef(jobject rajo)
    {
        jobject ref = mainEnv->NewGlobalRef(rajo);
        refs_.push_back(ref);
        return ref;
    }

    bool same(jobject a, jobject b) { return mainEnv->IsSameObject(a, b) == JNI_TRUE; }

private:
    std::vector<jobject> refs_;
};

/* ---- the cases ---- */

TEST_F(Registry, WithoutAJavaVmTheAttachGivesMinus99AndNothingChanges)
{
    Worker t1, t2;
    jobject r = newRajo();
    STRUCT_PARAM held = t1.attach(r);
    ASSERT_EQ(held.error, 0);
    std::string before = snapshot();

    defaultJVM->jvm = NULL;
    STRUCT_PARAM p = t2.attach(r);
    STRUCT_PARAM expected;
    memset(&expected, 0, size_STRUCT_PARAM);
    expected.rajo = r;
    expected.riid = kInstanceA;
    expected.error = -99;
    EXPECT_EQ(memcmp(&p, &expected, size_STRUCT_PARAM), 0) << "only error may change";
    t2.detach(p);
    EXPECT_EQ(memcmp(&p, &expected, size_STRUCT_PARAM), 0) << "the detach does nothing";
    EXPECT_FALSE(t2.vmAttached());
    EXPECT_EQ(snapshot(), before);

    // A VM that goes between attach and detach: the level goes, the thread
    // cannot be detached and the record says why.
    t1.detach(held);
    EXPECT_EQ(held.error, -99);
    EXPECT_EQ(entryOf(t1.tid), nullptr);
    EXPECT_TRUE(t1.vmAttached()) << "GetEnv through the VM itself still sees the thread";
}

struct UnknownThreadRow {
    const char *what;
    bool alreadyOnVm;   // attached to the VM by someone else, like a Java thread
    bool attachToOther; // looks up another, unregistered thread
};

void PrintTo(const UnknownThreadRow &row, std::ostream *os) { *os << row.what; }

class UnknownThread : public Registry, public ::testing::WithParamInterface<UnknownThreadRow> {};

TEST_P(UnknownThread, GetsMinus2AndTheDetachUndoesOnlyItsOwnVmAttach)
{
    const UnknownThreadRow &row = GetParam();
    Worker registered, t, other;
    ASSERT_EQ(registered.attach(newRajo()).error, 0);
    if (row.alreadyOnVm)
        t.run([] {
            JNIEnv *env;
            ASSERT_EQ(vm->AttachCurrentThread((void **)&env, NULL), JNI_OK);
        });
    std::string before = snapshot();

    STRUCT_PARAM p = t.attach(NULL, row.attachToOther ? other.tid : 0);
    EXPECT_EQ(p.error, -2);
    EXPECT_EQ(p.tid, t.tid);
    EXPECT_NE(p.env, nullptr);
    EXPECT_EQ(p.rajo, nullptr);
    EXPECT_EQ(p.attachResult, row.alreadyOnVm ? JNI_OK : 0);
    EXPECT_EQ(p.bDetach, row.alreadyOnVm ? 0 : 1);
    EXPECT_TRUE(t.vmAttached());
    EXPECT_EQ(snapshot(), before);

    t.detach(p);
    EXPECT_EQ(t.vmAttached(), row.alreadyOnVm);
    EXPECT_EQ(snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Registry, UnknownThread,
    ::testing::Values(UnknownThreadRow{"Unattached", false, false},
                      UnknownThreadRow{"UnattachedLookingUpAnother", false, true},
                      UnknownThreadRow{"AlreadyOnTheVm", true, false}),
    [](const ::testing::TestParamInfo<UnknownThreadRow> &info) { return std::string(info.param.what); });

TEST_F(Registry, NestedAttachesWithOneRajoShareOneNode)
{
    Worker t;
    jobject r = newRajo();
    STRUCT_PARAM outer = t.attach(r);
    ASSERT_EQ(outer.error, 0);
    EXPECT_EQ(outer.bDetach, 1);
    STRUCT_PARAM inner = t.attach(NULL);  // as BSF does: the thread's own rajo
    ASSERT_EQ(inner.error, 0);
    EXPECT_EQ(inner.bDetach, 0) << "already attached by the outer call";

    std::vector<STRUCT_NODE *> stack = stackOf(t.tid);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(stack[0]->refCount, 2);
    EXPECT_EQ(stack[0]->pRAJO->refCount, 2);
    EXPECT_EQ(inner.rajo, stack[0]->pRAJO->rajo) << "the registry's own reference is lent out";
    EXPECT_EQ(rajoRecords().size(), 1u);
    EXPECT_EQ(registryFaults(), "");

    t.detach(inner);
    EXPECT_EQ(stack[0]->refCount, 1);
    EXPECT_TRUE(t.vmAttached());
    t.detach(outer);
    EXPECT_EQ(entryOf(t.tid), nullptr);
    EXPECT_FALSE(t.vmAttached());
}

TEST_F(Registry, ARajoRecordOutlivesItsNodesAndIsReusedForTheSameObject)
{
    Worker t;
    jobject r = newRajo();
    jobject first = mainEnv->NewGlobalRef(r);  // the caller's, dropped below
    STRUCT_PARAM p = t.attach(first);
    ASSERT_EQ(p.error, 0);
    STRUCT_RAJO *record = recordOf(r);
    ASSERT_NE(record, nullptr);
    jobject owned = record->rajo;
    EXPECT_NE(owned, first) << "the record holds a global ref of its own";
    t.detach(p);
    ASSERT_EQ(entryOf(t.tid), nullptr);
    ASSERT_EQ(rajoRecords(), std::vector<STRUCT_RAJO *>{record});
    EXPECT_EQ(record->refCount, 0);

    mainEnv->DeleteGlobalRef(first);
    STRUCT_PARAM q = t.attach(r);  // the same object through another reference
    ASSERT_EQ(q.error, 0);
    EXPECT_EQ(rajoRecords(), std::vector<STRUCT_RAJO *>{record});
    EXPECT_EQ(record->rajo, owned);
    EXPECT_EQ(record->refCount, 1);
    EXPECT_EQ(stackOf(t.tid).at(0)->pRAJO, record);
    t.detach(q);
}

TEST_F(Registry, ModeOneMovesTheCountsByTwo)
{
    struct Step {
        bool attach;
        int mode;
        int level;  // the node's refCount afterwards, 0: node and entry gone
    };
    const Step steps[] = {{true, 1, 2}, {true, 1, 4}, {false, 0, 3}, {false, 1, 1}, {true, 0, 2},
                          {false, 0, 1}, {false, 0, 0}};
    Worker t;
    jobject r = newRajo();
    // The first attach holds the thread's VM attach; inner brackets do not.
    STRUCT_PARAM outer = t.attach(r, 0, steps[0].mode);
    ASSERT_EQ(outer.error, 0);
    ASSERT_EQ(outer.bDetach, 1);
    size_t last = sizeof steps / sizeof steps[0] - 1;
    for (size_t i = 0; i <= last; i++) {
        const Step &s = steps[i];
        SCOPED_TRACE(i);
        if (s.attach && i > 0) {
            STRUCT_PARAM inner = t.attach(r, 0, s.mode);
            ASSERT_EQ(inner.error, 0);
            ASSERT_EQ(inner.bDetach, 0);
        } else if (!s.attach) {
            STRUCT_PARAM inner = outer;
            inner.bDetach = 0;
            t.detach(i == last ? outer : inner, s.mode);
        }
        std::vector<STRUCT_NODE *> stack = stackOf(t.tid);
        if (s.level == 0) {
            EXPECT_TRUE(stack.empty());
        } else {
            ASSERT_EQ(stack.size(), 1u);
            EXPECT_EQ(stack[0]->refCount, s.level);
        }
        EXPECT_EQ(recordOf(r)->refCount, s.level);
    }
    EXPECT_FALSE(t.vmAttached());
}

TEST_F(Registry, ADifferentRajoPushesANodeAndItsDetachPopsIt)
{
    Worker t;
    jobject r1 = newRajo(), r2 = newRajo();
    STRUCT_PARAM p1 = t.attach(r1);
    ASSERT_EQ(p1.error, 0);
    STRUCT_NODE *first = stackOf(t.tid).at(0);

    STRUCT_PARAM p2 = t.attach(r2);
    ASSERT_EQ(p2.error, 0);
    std::vector<STRUCT_NODE *> stack = stackOf(t.tid);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[1], first);
    EXPECT_EQ(first->pPrev, stack[0]);
    EXPECT_TRUE(same(stack[0]->pRAJO->rajo, r2));
    EXPECT_EQ(rajoRecords().size(), 2u);
    EXPECT_EQ(registryFaults(), "");

    t.detach(p2);
    EXPECT_EQ(stackOf(t.tid), std::vector<STRUCT_NODE *>{first});
    EXPECT_EQ(first->pPrev, nullptr);
    EXPECT_EQ(first->refCount, 1);
    EXPECT_EQ(recordOf(r2)->refCount, 0);
    t.detach(p1);
}

TEST_F(Registry, ADifferentRajoOnANodeOthersShareGetsMinus3AndNothingChanges)
{
    Worker t1, t2, t3;
    jobject r1 = newRajo(), r2 = newRajo();
    ASSERT_EQ(t1.attach(r1).error, 0);
    STRUCT_PARAM joined = t2.attach(NULL, t1.tid);
    ASSERT_EQ(joined.error, 0);
    EXPECT_TRUE(same(joined.rajo, r1));
    STRUCT_NODE *n1 = stackOf(t1.tid).at(0);
    EXPECT_EQ(membersOf(n1), stackOf(t2.tid));
    std::string before = snapshot();

    STRUCT_PARAM p = t1.attach(r2);
    EXPECT_EQ(p.error, -3);
    EXPECT_EQ(snapshot(), before);
    t1.detach(p);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(t1.vmAttached()) << "its own first attach still holds the VM";

    // The shared rajo itself only adds a level.
    ASSERT_EQ(t1.attach(anotherRef(r1)).error, 0);
    EXPECT_EQ(stackOf(t1.tid), std::vector<STRUCT_NODE *>{n1});
    EXPECT_EQ(n1->refCount, 2);

    // Joining another thread is not overloading: the head's thread may.
    ASSERT_EQ(t3.attach(r2).error, 0);
    ASSERT_EQ(t1.attach(NULL, t3.tid).error, 0);
    std::vector<STRUCT_NODE *> stack = stackOf(t1.tid);
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_EQ(stack[0]->pAttachedTo, stackOf(t3.tid).at(0));
}

TEST_F(Registry, AttachingToAMemberJoinsItsGroupHead)
{
    Worker t1, t2, t3, t4, t5;
    jobject r = newRajo(), r4 = newRajo();
    ASSERT_EQ(t1.attach(r).error, 0);
    ASSERT_EQ(t2.attach(NULL, t1.tid).error, 0);
    STRUCT_PARAM p3 = t3.attach(NULL, t2.tid);
    ASSERT_EQ(p3.error, 0);
    EXPECT_TRUE(same(p3.rajo, r));
    STRUCT_NODE *n1 = stackOf(t1.tid).at(0), *n2 = stackOf(t2.tid).at(0), *n3 = stackOf(t3.tid).at(0);
    EXPECT_EQ(n3->pAttachedTo, n1);
    EXPECT_EQ(n2->pAttachedTo, n1);
    EXPECT_EQ(membersOf(n1), (std::vector<STRUCT_NODE *>{n3, n2})) << "newest first";
    EXPECT_EQ(n1->pAttachedTo, nullptr);
    EXPECT_EQ(recordOf(r)->refCount, 3);

    // The head's thread has since joined another group with its current
    // node: a newcomer still lands one level deep.
    ASSERT_EQ(t4.attach(r4).error, 0);
    ASSERT_EQ(t1.attach(NULL, t4.tid).error, 0);
    ASSERT_EQ(t5.attach(NULL, t2.tid).error, 0);
    STRUCT_NODE *n4 = stackOf(t4.tid).at(0);
    EXPECT_EQ(stackOf(t5.tid).at(0)->pAttachedTo, n4);
    EXPECT_EQ(registryFaults(), "");
}

TEST_F(Registry, RemovingAGroupHeadHandsTheGroupToTheNewestMembersThread)
{
    Worker t1, t2, t3;
    jobject r = newRajo();
    STRUCT_PARAM p1 = t1.attach(r);
    ASSERT_EQ(p1.error, 0);
    STRUCT_PARAM p2 = t2.attach(NULL, t1.tid);
    STRUCT_PARAM p3 = t3.attach(NULL, t1.tid);
    ASSERT_EQ(p2.error, 0);
    ASSERT_EQ(p3.error, 0);
    STRUCT_NODE *n2 = stackOf(t2.tid).at(0), *n3 = stackOf(t3.tid).at(0);

    t1.detach(p1);
    EXPECT_EQ(entryOf(t1.tid), nullptr);
    EXPECT_FALSE(t1.vmAttached());
    EXPECT_EQ(n3->pAttachedTo, nullptr);
    EXPECT_EQ(membersOf(n3), std::vector<STRUCT_NODE *>{n2});
    EXPECT_EQ(n2->pAttachedTo, n3);
    EXPECT_EQ(registryFaults(), "");

    t3.detach(p3);
    EXPECT_EQ(n2->pAttachedTo, nullptr);
    EXPECT_EQ(n2->pFirstAttached, nullptr);
    EXPECT_EQ(recordOf(r)->refCount, 1);
    t2.detach(p2);
    EXPECT_EQ(pRoot_TID2NODE, nullptr);
}

TEST_F(Registry, AHandOverToANewerNodeLeavesNoLinkToTheRemovedHead)
{
    Worker t1, t2, t3;
    jobject r = newRajo(), r2 = newRajo();
    STRUCT_PARAM p1 = t1.attach(r);
    STRUCT_PARAM p2 = t2.attach(NULL, t1.tid);
    STRUCT_PARAM p3 = t3.attach(NULL, t1.tid);
    ASSERT_EQ(p3.error, 0);
    STRUCT_NODE *n2 = stackOf(t2.tid).at(0), *n3 = stackOf(t3.tid).at(0);
    STRUCT_PARAM p3b = t3.attach(r2);  // n3 heads nothing, so t3 may push
    ASSERT_EQ(p3b.error, 0);
    STRUCT_NODE *n3b = stackOf(t3.tid).at(0);

    t1.detach(p1);
    EXPECT_EQ(n3b->pAttachedTo, nullptr);
    EXPECT_EQ(membersOf(n3b), std::vector<STRUCT_NODE *>{n2});
    EXPECT_EQ(n2->pAttachedTo, n3b);
    EXPECT_EQ(n3->pAttachedTo, nullptr) << "the newest member left the group with its head";
    EXPECT_EQ(n3->pNextAttached, nullptr);
    EXPECT_EQ(registryFaults(), "");

    t3.detach(p3b);
    EXPECT_EQ(n2->pAttachedTo, nullptr);
    t3.detach(p3);
    t2.detach(p2);
    EXPECT_EQ(pRoot_TID2NODE, nullptr);
}

TEST_F(Registry, FreeThreadListsEmptiesBothListsAndDeletesEveryGlobalRef)
{
    Worker t1, t2;
    jobject r1 = newRajo(), r2 = newRajo(), r3 = newRajo();
    ASSERT_EQ(t1.hold(r1), 0);
    ASSERT_EQ(t1.hold(r2), 0);
    ASSERT_EQ(t2.hold(NULL, t1.tid), 0);
    STRUCT_PARAM gone = t2.attach(r3);
    t2.detach(gone);  // leaves a record with no node
    std::vector<STRUCT_RAJO *> records = rajoRecords();
    ASSERT_EQ(records.size(), 3u);
    std::multiset<jobject> owned = refsOf(records);

    RecordingEnv rec;
    makeRecordingEnv(rec, mainEnv);
    {
        Locked held;
        freeThreadLists(&rec.env);
    }
    EXPECT_EQ(pRoot_TID2NODE, nullptr);
    EXPECT_EQ(pRoot_RAJO, nullptr);
    EXPECT_EQ(std::multiset<jobject>(rec.deleted.begin(), rec.deleted.end()), owned);
    EXPECT_TRUE(rec.allGlobal);
}

TEST_F(Registry, FreeInstanceEntriesRemovesOnlyWhatTheInstanceMade)
{
    Worker t1, t2, t3;
    jobject r1 = newRajo(), r2 = newRajo(), r3 = newRajo();
    ASSERT_EQ(t1.hold(r1, 0, kInstanceA), 0);
    ASSERT_EQ(t1.hold(r2, 0, kInstanceB), 0);
    ASSERT_EQ(t1.hold(r3, 0, kInstanceA), 0);
    ASSERT_EQ(t2.hold(NULL, t1.tid, kInstanceB), 0);  // B's node on A's r3 record
    ASSERT_EQ(t3.hold(r1, 0, kInstanceA), 0);
    STRUCT_NODE *n1b = stackOf(t1.tid).at(1), *n2 = stackOf(t2.tid).at(0);
    STRUCT_RAJO *rec1 = recordOf(r1), *rec2 = recordOf(r2), *rec3 = recordOf(r3);
    jobject owned1 = rec1->rajo;

    RecordingEnv rec;
    makeRecordingEnv(rec, mainEnv);
    {
        Locked held;
        freeInstanceEntries(&rec.env, kInstanceA);
    }
    EXPECT_EQ(stackOf(t1.tid), std::vector<STRUCT_NODE *>{n1b});
    EXPECT_EQ(stackOf(t2.tid), std::vector<STRUCT_NODE *>{n2});
    EXPECT_EQ(entryOf(t3.tid), nullptr);
    EXPECT_EQ(n2->pAttachedTo, nullptr) << "its head went with instance A";
    EXPECT_EQ(rajoRecords(), (std::vector<STRUCT_RAJO *>{rec3, rec2}));
    EXPECT_EQ(n2->pRAJO, rec3) << "a record still in use stays";
    EXPECT_EQ(rec3->riid, kInstanceB) << "and goes with the instance that uses it";
    EXPECT_EQ(rec.deleted, std::vector<jobject>{owned1});
    EXPECT_EQ(registryFaults(), "");

    std::multiset<jobject> rest = refsOf(rajoRecords());
    rec.deleted.clear();
    {
        Locked held;
        freeInstanceEntries(&rec.env, kInstanceB);
    }
    EXPECT_EQ(pRoot_TID2NODE, nullptr);
    EXPECT_EQ(pRoot_RAJO, nullptr);
    EXPECT_EQ(std::multiset<jobject>(rec.deleted.begin(), rec.deleted.end()), rest);
    EXPECT_TRUE(rec.allGlobal);
}

// A purge on one thread while another thread's bracket is open: the bracket
// keeps a valid reference, and its close touches nothing the purge left.
// The reference the purge let go of is deleted when the bracket closes.
void closeRecording(Worker &t, STRUCT_PARAM &p, std::vector<jobject> &deleted)
{
    t.run([&] {
        RecordingEnv rec;
        makeRecordingEnv(rec, p.env);
        p.env = &rec.env;
        detachHere(p, 0);
        deleted = rec.deleted;
    });
}

bool stillGlobal(Worker &t, jobject ref)
{
    bool global = false;
    t.run([&] {
        JNIEnv *env = NULL;
        vm->GetEnv((void **)&env, JNI_VERSION_1_4);
        global = env != NULL && env->GetObjectRefType(ref) == JNIGlobalRefType;
    });
    return global;
}

// Java closed instance A: of A's records the idle one goes at once, the one
// an open bracket uses when that bracket closes; B's record stays.
TEST_F(Registry, AClosedInstancesRecordsGoAtOnceOrWithTheirLastNode)
{
    Worker t;
    jobject idle = newRajo(), busy = newRajo(), other = newRajo();
    STRUCT_PARAM p = t.attach(idle, 0, 0, kInstanceA);
    t.detach(p);
    p = t.attach(other, 0, 0, kInstanceB);
    t.detach(p);
    STRUCT_PARAM open = t.attach(busy, 0, 0, kInstanceA);
    ASSERT_EQ(open.error, 0);
    STRUCT_RAJO *recIdle = recordOf(idle), *recBusy = recordOf(busy), *recOther = recordOf(other);
    ASSERT_TRUE(recIdle && recBusy && recOther);
    jobject ownedIdle = recIdle->rajo, ownedBusy = recBusy->rajo;

    RecordingEnv rec;
    makeRecordingEnv(rec, mainEnv);
    {
        Locked held;
        releaseInstanceRecords(&rec.env, kInstanceA);
    }
    EXPECT_EQ(rec.deleted, std::vector<jobject>{ownedIdle});
    EXPECT_EQ(rajoRecords(), (std::vector<STRUCT_RAJO *>{recBusy, recOther}));
    EXPECT_EQ(stackOf(t.tid).size(), 1u) << "the open bracket keeps its node";
    EXPECT_EQ(registryFaults(), "");

    std::vector<jobject> deleted;
    closeRecording(t, open, deleted);
    EXPECT_EQ(deleted, std::vector<jobject>{ownedBusy});
    EXPECT_EQ(rajoRecords(), std::vector<STRUCT_RAJO *>{recOther});
    EXPECT_EQ(entryOf(t.tid), nullptr);
}

TEST_F(Registry, AnInstancePurgeSparesAnOpenBracketAndTheNodeBelowIt)
{
    Worker t;
    jobject older = newRajo(), r = newRajo();
    ASSERT_EQ(t.hold(older, 0, kInstanceA), 0);
    STRUCT_NODE *below = stackOf(t.tid).at(0);
    STRUCT_PARAM open = t.attach(r, 0, 0, kInstanceB);
    ASSERT_EQ(open.error, 0);
    ASSERT_NE(recordOf(r), nullptr);
    jobject owned = recordOf(r)->rajo;  // what the purge lets go of
    {
        Locked held;
        freeInstanceEntries(mainEnv, kInstanceB);
    }
    EXPECT_EQ(stackOf(t.tid), std::vector<STRUCT_NODE *>{below}) << "the purge is visible at once";
    EXPECT_EQ(recordOf(r), nullptr);
    EXPECT_TRUE(stillGlobal(t, owned)) << "kept while the bracket is open";

    std::vector<jobject> deleted;
    closeRecording(t, open, deleted);
    EXPECT_EQ(deleted, std::vector<jobject>{owned});
    ASSERT_EQ(stackOf(t.tid), std::vector<STRUCT_NODE *>{below}) << "the close dropped no level of another node";
    EXPECT_EQ(below->refCount, 1);
    EXPECT_FALSE(t.vmAttached()) << "the bracket's own VM attach is undone";
}

TEST_F(Registry, EmptyingTheListsSparesOpenBracketsOnOtherThreads)
{
    Worker t1, t2;
    jobject r = newRajo();
    STRUCT_PARAM open1 = t1.attach(r);
    STRUCT_PARAM open2 = t2.attach(NULL, t1.tid);
    ASSERT_EQ(open1.error, 0);
    ASSERT_EQ(open2.error, 0);
    jobject borrowed = open2.rajo;  // the registry's own reference
    {
        Locked held;
        freeThreadLists(mainEnv);
    }
    EXPECT_EQ(pRoot_TID2NODE, nullptr);
    EXPECT_EQ(pRoot_RAJO, nullptr);
    EXPECT_TRUE(stillGlobal(t2, borrowed));

    // The reference goes with the last of the two brackets.
    std::vector<jobject> deleted;
    closeRecording(t1, open1, deleted);
    EXPECT_EQ(deleted, std::vector<jobject>{});
    EXPECT_TRUE(stillGlobal(t2, borrowed));
    closeRecording(t2, open2, deleted);
    EXPECT_EQ(deleted, std::vector<jobject>{borrowed});
    EXPECT_EQ(pRoot_TID2NODE, nullptr) << "a close re-registers nothing";
    EXPECT_EQ(pRoot_RAJO, nullptr);
}

// Sixteen threads at once, each round: a bracket with its own rajo, a nested
// one, one that joins the next thread's group, and now and then a purge of
// another thread's instance while that thread's brackets are open.  Every
// borrowed reference must stay valid while its bracket is open, every
// thread must end off the VM, and the lists must hold together and end as
// they began.
TEST_F(Registry, SixteenThreadsAttachJoinDetachAndPurgeAtOnce)
{
    const int kThreads = 16, kRounds = 150;
    std::vector<jobject> rajos;
    for (int i = 0; i < kThreads; i++)
        rajos.push_back(newRajo());
    std::vector<std::atomic<pthread_t>> tids(kThreads);
    std::atomic<int> badRefs{0}, leftOnVm{0}, failedOwn{0};
    auto tag = [](int i) { return (RexxInstance *)(uintptr_t)(0x1000 * (i + 1)); };

    runTogether(kThreads, kRounds, [&](int i, int round) {
        tids[i] = pthread_self();
        STRUCT_PARAM own = attachHere(rajos[i], 0, 0, tag(i));
        STRUCT_PARAM nested = attachHere(NULL, 0, 0, tag(i));
        STRUCT_PARAM joined;
        memset(&joined, 0, size_STRUCT_PARAM);
        joined.error = -1;  // nothing to undo unless the join is tried
        pthread_t target = tids[(i + 1) % kThreads];
        if (target != 0)
            joined = attachHere(NULL, target, 0, tag(i));
        failedOwn += own.error != 0;
        for (STRUCT_PARAM *p : {&own, &nested, &joined})
            if (p->error == 0 && p->env->GetObjectRefType(p->rajo) != JNIGlobalRefType)
                badRefs++;
        if (round % 5 == i % 5 && own.error == 0) {
            Locked held;
            freeInstanceEntries(own.env, tag((i + 3) % kThreads));
        }
        for (STRUCT_PARAM *p : {&joined, &nested, &own})
            if (p->error != -1)
                detachHere(*p, 0);
        leftOnVm += attachedToVm();
    });

    EXPECT_EQ(failedOwn, 0);
    EXPECT_EQ(badRefs, 0) << "a purge deleted a reference an open bracket borrowed";
    EXPECT_EQ(leftOnVm, 0);
    EXPECT_EQ(registryFaults(), "");
    EXPECT_EQ(pRoot_TID2NODE, nullptr) << "every level was given back";
    {
        Locked held;
        for (int i = 0; i < kThreads; i++)
            freeInstanceEntries(mainEnv, tag(i));
    }
    EXPECT_EQ(pRoot_RAJO, nullptr);
}

// A fresh thread with a new rajo needs a node, an entry and a rajo record.
class OutOfMemory : public Registry, public ::testing::WithParamInterface<int> {};

TEST_P(OutOfMemory, TheAttachGivesMinus1LeavesTheListsAndTheVmAsTheyWere)
{
#ifdef KORVANE_SANITIZED
    GTEST_SKIP() << "the sanitizer's allocator cannot be made to fail";
#endif
    ASSERT_NO_FATAL_FAILURE(locateLibraryText());
    Worker other, t;
    ASSERT_EQ(other.attach(newRajo()).error, 0);
    jobject r = newRajo();
    std::string before = snapshot();

    libraryMallocs = 0;
    failLibraryMalloc = GetParam();
    STRUCT_PARAM p = t.attach(r);
    failLibraryMalloc = 0;
    EXPECT_EQ(p.error, -1);
    EXPECT_EQ(p.attachResult, JNI_ENOMEM);
    EXPECT_EQ(p.bDetach, 0);
    EXPECT_FALSE(t.vmAttached()) << "its own VM attach was undone";
    EXPECT_EQ(snapshot(), before);

    STRUCT_PARAM q = t.attach(r);
    EXPECT_EQ(q.error, 0);
    t.detach(q);
}

INSTANTIATE_TEST_SUITE_P(Registry, OutOfMemory, ::testing::Values(1, 2, 3),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return "Allocation" + std::to_string(info.param);
                         });

}  // namespace
