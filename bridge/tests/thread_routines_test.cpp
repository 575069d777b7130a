// The thread routines against a real JVM created in this process and real
// interpreter instances of the stand-in runtime.  Java announces itself by
// calling the native methods of a stand-in RexxAndJava; Rexx code runs on
// real threads that start out unattached to the VM.  BsfAttachToTID and
// BsfDetach are called through small test routines that call the workers
// with their own call context and keep the result, which the interpreter
// drops when a condition is raised; the Rexx caller traps the condition and
// shows whether BSF_ERROR_MESSAGE was set.  One JVM per process: every case
// runs in a process of its own.
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"
#include "frame/routines.h"

#include "support/in_process_jvm.h"
#include "support/job_thread.h"
#include "support/overlap.h"

namespace {

/* ---- the JVM and the stand-in RexxAndJava ---- */


JavaVM *vm;
JNIEnv *mainEnv;  // of the thread that created the VM
jclass peerClass;
jmethodID midRegisterBSF, midInitialize4Rexx, midRexxGetTID;

std::string describeException()
{
    if (!mainEnv->ExceptionCheck())
        return "";
    mainEnv->ExceptionDescribe();
    mainEnv->ExceptionClear();
    return "(Java exception, see stderr)";
}

bool attachedToVm()
{
    JNIEnv *env = NULL;
    return vm->GetEnv((void **)&env, JNI_VERSION_1_4) == JNI_OK;
}

std::string tidText(pthread_t tid)
{
    char text[32];
    snprintf(text, sizeof text, "%lu", (unsigned long)tid);
    return text;
}

/* ---- test routines: the workers with a real call context ---- */

// What the last worker returned; a condition it raises makes the
// interpreter drop the routine's result, so it is kept here as well.
std::atomic<int> lastResult{-1};

uint16_t *Attach(RexxCallContext *context, ValueDescriptor *argv)
{
    static uint16_t signature[] = {RXARG_LOGICAL, RXARG_CSTRING, RXARG_END};
    if (argv == NULL)
        return signature;
    lastResult = -1;
    argv[0].value.value_logical_t = BsfAttachToTID_impl(context, argv[1].value.value_CSTRING);
    argv[0].type = RXARG_LOGICAL;
    lastResult = (int)argv[0].value.value_logical_t;
    return NULL;
}

uint16_t *Detach(RexxCallContext *context, ValueDescriptor *argv)
{
    static uint16_t signature[] = {RXARG_LOGICAL, RXARG_END};
    if (argv == NULL)
        return signature;
    lastResult = -1;
    argv[0].value.value_logical_t = BsfDetach_impl(context);
    argv[0].type = RXARG_LOGICAL;
    lastResult = (int)argv[0].value.value_logical_t;
    return NULL;
}

RexxRoutineEntry testRoutines[] = {
    {ROUTINE_TYPED_STYLE, 0, "Attach", (void *)Attach, 0, 0},
    {ROUTINE_TYPED_STYLE, 0, "Detach", (void *)Detach, 0, 0},
    {0, 0, NULL, NULL, 0, 0},
};

RexxPackageEntry testPackage = {
    sizeof(RexxPackageEntry), REXX_PACKAGE_API_NO, REXX_INTERPRETER_VERSION, "threadtest", "1.0",
    NULL, NULL, testRoutines, NULL,
};

// A new instance with the calling thread attached, knowing the bridge as
// "Korvane" (as Java creates them) and the test routines as "threadtest".
RexxThreadContext *newInstance()
{
    static RexxLibraryPackage korvane = {"Korvane", &bsf_package_entry};
    static RexxLibraryPackage tests = {"threadtest", &testPackage};
    RexxOption options[] = {{REGISTER_LIBRARY, {&korvane}}, {REGISTER_LIBRARY, {&tests}}, {NULL, {NULL}}};
    RexxInstance *riid = NULL;
    RexxThreadContext *tc = NULL;
    return RexxCreateInterpreter(&riid, &tc, options) ? tc : NULL;
}

// Runs Rexx code on tc; answers its result's text, or "<condition> ..." with
// the condition it left (then cleared).
std::string runRexx(RexxThreadContext *tc, const std::string &code)
{
    std::string source = code + "\n::requires \"Korvane\" LIBRARY\n::requires \"threadtest\" LIBRARY\n";
    RexxRoutineObject routine = tc->NewRoutine("threads", source.data(), source.size());
    RexxObjectPtr result = routine != NULL ? tc->CallRoutine(routine, NULL) : NULL;
    if (tc->CheckCondition()) {
        RexxCondition c;
        tc->DecodeConditionInfo(tc->GetConditionInfo(), &c);
        std::string text = "<condition> ";
        text += c.message != NULL ? tc->ObjectToStringValue(c.message) : "";
        tc->ClearCondition();
        return text;
    }
    return result != NULL ? tc->ObjectToStringValue(result) : "<no result>";
}

// Calls a test routine; answers what the worker returned, then what Rexx
// saw (the result, or the condition's code and message) and whether
// BSF_ERROR_MESSAGE was set, with its text when it was:
// "1 1 | LIT", "0 40.900: <text> | LIT", "0 40.900: <text> | VAR <text>".
std::string callAndShowVariable(RexxThreadContext *tc, const std::string &call)
{
    std::string seen = runRexx(tc, "signal on syntax\n"
                                   "r = " + call + "\n"
                                   "return r '|' variable()\n"
                                   "syntax:\n"
                                   "c = condition('O')\n"
                                   "return c~code':' c~message '|' variable()\n"
                                   "variable:\n"
                                   "if symbol('BSF_ERROR_MESSAGE') == 'VAR' then return 'VAR' bsf_error_message\n"
                                   "return symbol('BSF_ERROR_MESSAGE')");
    return std::to_string(lastResult.load()) + " " + seen;
}

/* ---- a thread of its own, attached to an instance, unattached to the VM ---- */

class RexxThread : public JobThread {
public:
    explicit RexxThread(RexxInstance *riid)
    {
        run([&] {
            tid = pthread_self();
            riid->AttachThread(&tc);
        });
    }
    ~RexxThread()
    {
        run([this] {
            if (tc != NULL)
                tc->DetachThread();
            if (attachedToVm())  // never leave a thread on the VM behind
                vm->DetachCurrentThread();
        });
    }

    std::string rexx(const std::string &code)
    {
        std::string answer;
        run([&] { answer = runRexx(tc, code); });
        return answer;
    }
    std::string call(const std::string &routineCall)
    {
        std::string answer;
        run([&] { answer = callAndShowVariable(tc, routineCall); });
        return answer;
    }
    bool vmAttached()
    {
        bool attached = false;
        run([&] { attached = attachedToVm(); });
        return attached;
    }

    pthread_t tid = 0;
    RexxThreadContext *tc = NULL;
};

/* ---- looking at the registry ---- */

struct Locked {
    Locked() { pthread_mutex_lock(&JRST_lock); }
    ~Locked() { pthread_mutex_unlock(&JRST_lock); }
};

STRUCT_TID2NODE *entryOf(pthread_t tid)
{
    for (STRUCT_TID2NODE *e = pRoot_TID2NODE; e != NULL; e = e->pNext)
        if (e->tid == tid)
            return e;
    return NULL;
}

STRUCT_NODE *currentNodeOf(pthread_t tid)
{
    STRUCT_TID2NODE *e = entryOf(tid);
    return e != NULL ? e->pNode : NULL;
}

int rajoRecordCount()
{
    int n = 0;
    for (STRUCT_RAJO *r = pRoot_RAJO; r != NULL; r = r->pNext)
        n++;
    return n;
}

bool isFree(pthread_mutex_t *lock)
{
    if (pthread_mutex_trylock(lock) != 0)
        return false;
    pthread_mutex_unlock(lock);
    return true;
}

/* ---- the fixture: a fresh process with its VM ---- */

class ThreadRoutines : public testing::Test {
protected:
    void SetUp() override
    {
        zolInitLocks();
        ASSERT_EQ(currentJVM, nullptr) << "each case needs a process of its own";
        ASSERT_EQ(pRoot_TID2NODE, nullptr);

        ASSERT_EQ(createInProcessJvm({"-Djava.class.path=" KORVANE_FIXTURE_CLASSES, "-Dkorvane.library=" KORVANE_LIBRARY_FILE}, &vm, &mainEnv), "");

        jclass cls = mainEnv->FindClass("org/velmora/bsf/engines/rexx/RexxAndJava");
        ASSERT_NE(cls, nullptr) << describeException();
        peerClass = (jclass)mainEnv->NewGlobalRef(cls);
        mainEnv->DeleteLocalRef(cls);
        midRegisterBSF = mainEnv->GetMethodID(peerClass, "jniRegisterBSF", "()I");
        midInitialize4Rexx = mainEnv->GetMethodID(peerClass, "jniInitialize4Rexx", "()I");
        midRexxGetTID = mainEnv->GetMethodID(peerClass, "jniRexxGetTID", "()Ljava/lang/String;");
        ASSERT_TRUE(midRegisterBSF && midInitialize4Rexx && midRexxGetTID) << describeException();
    }
    void TearDown() override
    {
        EXPECT_TRUE(isFree(&JRST_lock));
        EXPECT_TRUE(isFree(&RII_lock));
        EXPECT_FALSE(mainEnv != NULL && mainEnv->ExceptionCheck()) << describeException();
    }

    // A new stand-in RexxAndJava (global ref; the class loads the library).
    jobject newPeer()
    {
        jmethodID init = mainEnv->GetMethodID(peerClass, "<init>", "()V");
        jobject local = init != NULL ? mainEnv->NewObject(peerClass, init) : NULL;
        EXPECT_NE(local, nullptr) << describeException();
        jobject peer = mainEnv->NewGlobalRef(local);
        mainEnv->DeleteLocalRef(local);
        return peer;
    }
    jint callInt(JNIEnv *env, jobject peer, jmethodID mid)
    {
        jint answer = env->CallIntMethod(peer, mid);
        EXPECT_FALSE(env->ExceptionCheck());
        return answer;
    }
    std::string rexxGetTID(JNIEnv *env, jobject peer)
    {
        jstring s = (jstring)env->CallObjectMethod(peer, midRexxGetTID);
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            env->ExceptionClear();
            return "<exception>";
        }
        if (s == NULL)
            return "<null>";
        const char *chars = env->GetStringUTFChars(s, NULL);
        std::string text = chars != NULL ? chars : "<no chars>";
        env->ReleaseStringUTFChars(s, chars);
        env->DeleteLocalRef(s);
        return text;
    }
    bool same(jobject a, jobject b) { return mainEnv->IsSameObject(a, b) == JNI_TRUE; }

    // The main thread registered with a rajo of its own, as Java does when
    // it sets up the bridge for Rexx.
    jobject registerMainThread()
    {
        jobject rajo = newPeer();
        EXPECT_EQ(callInt(mainEnv, rajo, midInitialize4Rexx), 1);
        return rajo;
    }
};

/* ---- thread IDs ---- */

TEST_F(ThreadRoutines, ThreadIdsAreTheThreadsPthreadSelfOnBothSides)
{
    RexxThreadContext *tc = newInstance();
    ASSERT_NE(tc, nullptr);
    const std::string mainTid = tidText(pthread_self());

    // Rexx through the package as Java-created instances know it.
    EXPECT_EQ(runRexx(tc, "return BsfGetTID() BsfGetTID()"), mainTid + " " + mainTid);
    RexxThread other(tc->instance);
    ASSERT_NE(other.tc, nullptr);
    EXPECT_EQ(other.rexx("return BsfGetTID()"), tidText(other.tid));
    EXPECT_NE(tidText(other.tid), mainTid);
    EXPECT_FALSE(other.vmAttached()) << "BsfGetTID needs no Java VM";

    // Java, on the thread that created the VM and on one attached for it.
    jobject peer = newPeer();
    EXPECT_EQ(rexxGetTID(mainEnv, peer), mainTid);
    other.run([&] {
        JNIEnv *env = NULL;
        ASSERT_EQ(vm->AttachCurrentThread((void **)&env, NULL), JNI_OK);
        EXPECT_EQ(rexxGetTID(env, peer), tidText(other.tid));
        vm->DetachCurrentThread();
    });
    EXPECT_EQ(pRoot_TID2NODE, nullptr) << "asking for an ID registers nothing";
}

/* ---- Java announcing itself ---- */

TEST_F(ThreadRoutines, RegisterBsfRecordsTheVmForJavaAndRegistersNoThread)
{
    jobject peer = newPeer();
    EXPECT_EQ(callInt(mainEnv, peer, midRegisterBSF), 1);
    EXPECT_EQ(currentJVM, vm);
    EXPECT_EQ(defaultJVM->jvm, vm);
    EXPECT_NE(defaultJVM->clzString, nullptr) << "the record is filled";
    EXPECT_EQ(bsfInvokedBy, 1);
    EXPECT_EQ(defaultJVM->rexxAndJavaObject, nullptr);
    EXPECT_EQ(pRoot_TID2NODE, nullptr);
    EXPECT_EQ(pRoot_RAJO, nullptr);

    // The first to see the VM decides: a later initialisation keeps "Java".
    EXPECT_EQ(callInt(mainEnv, peer, midInitialize4Rexx), 1);
    EXPECT_EQ(bsfInvokedBy, 1);
    EXPECT_EQ(callInt(mainEnv, peer, midRegisterBSF), 1);
    EXPECT_EQ(bsfInvokedBy, 1);
    EXPECT_EQ(currentJVM, vm);
}

TEST_F(ThreadRoutines, Initialize4RexxTwiceStacksTwoNodesTheNewerCurrent)
{
    RexxThreadContext *a = newInstance(), *b = newInstance();
    ASSERT_TRUE(a && b);
    ZolAddRexxInterpreterInstanceToList(a);  // the only listed instance
    jobject first = newPeer(), second = newPeer();

    EXPECT_EQ(callInt(mainEnv, first, midInitialize4Rexx), 1);
    EXPECT_EQ(currentJVM, vm);
    EXPECT_EQ(defaultJVM->jvm, vm);
    EXPECT_EQ(bsfInvokedBy, 2);
    EXPECT_TRUE(same(defaultJVM->rexxAndJavaObject, first));

    ZolAddRexxInterpreterInstanceToList(b);  // now two: no instance is recorded
    EXPECT_EQ(callInt(mainEnv, second, midInitialize4Rexx), 1);
    EXPECT_EQ(bsfInvokedBy, 2);
    EXPECT_TRUE(same(defaultJVM->rexxAndJavaObject, second));

    Locked held;
    STRUCT_TID2NODE *entry = entryOf(pthread_self());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->pNext, nullptr) << "one thread entry only";
    STRUCT_NODE *newer = entry->pNode;
    ASSERT_NE(newer, nullptr);
    STRUCT_NODE *older = newer->pNext;
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->pNext, nullptr) << "two nodes";
    EXPECT_TRUE(same(newer->pRAJO->rajo, second));
    EXPECT_TRUE(same(older->pRAJO->rajo, first));
    EXPECT_EQ(newer->refCount, 1);
    EXPECT_EQ(older->refCount, 1);
    EXPECT_EQ(older->riid, a->instance);
    EXPECT_EQ(newer->riid, nullptr);
    EXPECT_EQ(rajoRecordCount(), 2);
}

// Java threads announce themselves over and over while other threads list
// and unlist an instance, as creation and termination do: the registration
// reads the list under its lock only (the sanitizer trees see a read of a
// node that another thread frees).  The list ends as it began, and every
// registration recorded either the one listed instance or none.
TEST_F(ThreadRoutines, Initialize4RexxWhileInstancesComeAndGo)
{
    RexxThreadContext *tc = newInstance();
    ASSERT_NE(tc, nullptr);
    ZolAddRexxInterpreterInstanceToList(tc);  // makes the registry objects here
    RexxInstance *riid = tc->instance;
    const int kJava = 4, kListing = 2, kRounds = 300;
    std::vector<jobject> peers;
    for (int i = 0; i < kJava; i++)
        peers.push_back(newPeer());
    std::atomic<int> failed{0};

    runTogether(kJava + kListing, kRounds, [&](int t, int round) {
        if (t >= kJava) {
            ZolAddRexxInterpreterInstanceToList(tc);
            pthread_mutex_lock(&RII_lock);
            for (STRUCT_RII **link = &pRoot_RII; *link != NULL; link = &(*link)->pNext)
                if ((*link)->riid == riid) {
                    STRUCT_RII *node = *link;
                    *link = node->pNext;
                    free(node);
                    break;
                }
            pthread_mutex_unlock(&RII_lock);
            return;
        }
        JNIEnv *env = NULL;
        if (vm->GetEnv((void **)&env, JNI_VERSION_1_4) != JNI_OK &&
            vm->AttachCurrentThreadAsDaemon((void **)&env, NULL) != JNI_OK) {
            failed++;
            return;
        }
        failed += callInt(env, peers[t], midInitialize4Rexx) != 1;
        if (round == kRounds - 1)
            vm->DetachCurrentThread();
    });

    EXPECT_EQ(failed, 0);
    ASSERT_NE(pRoot_RII, nullptr);
    EXPECT_EQ(pRoot_RII->riid, riid);
    EXPECT_EQ(pRoot_RII->pNext, nullptr) << "as many unlisted as listed";
    Locked held;
    for (STRUCT_TID2NODE *e = pRoot_TID2NODE; e != NULL; e = e->pNext)
        for (STRUCT_NODE *n = e->pNode; n != NULL; n = n->pNext)
            EXPECT_TRUE(n->riid == riid || n->riid == NULL) << n->riid;
    freeThreadLists(mainEnv);
}

/* ---- Rexx threads joining and leaving another thread's interface ---- */

std::string attachError2(pthread_t target)
{
    return "0 40.900: Korvane/routine/BsfAttachToTID(), error 2: target thread [" + tidText(target) +
           "] does not exist or has currently no established interface to Java | LIT";
}

TEST_F(ThreadRoutines, AttachToTidRefusesATargetThatIsNotRegistered)
{
    RexxThreadContext *tc = newInstance();
    ASSERT_NE(tc, nullptr);
    RexxThread rexx(tc->instance), bystander(tc->instance);
    const std::string mainTid = tidText(pthread_self());

    // Nobody registered yet.
    EXPECT_EQ(rexx.call("Attach('" + mainTid + "')"), attachError2(pthread_self()));

    registerMainThread();
    ASSERT_NE(currentNodeOf(pthread_self()), nullptr);
    struct {
        std::string argument;
        pthread_t target;  // as converted
    } rows[] = {
        {tidText(bystander.tid), bystander.tid},  // a thread, but not registered
        {"main", 0},
        {"", 0},
        // No sign, and nothing an unsigned long cannot hold, names a thread.
        {"-1", 0},
        {"- 5", 0},
        {"99999999999999999999999999", 0},
        {" +42", 42},
    };
    for (const auto &row : rows)
        EXPECT_EQ(rexx.call("Attach('" + row.argument + "')"), attachError2(row.target))
            << "'" << row.argument << "'";

    EXPECT_FALSE(rexx.vmAttached()) << "a refused thread is not put on the VM";
    Locked held;
    EXPECT_EQ(entryOf(rexx.tid), nullptr);
    EXPECT_EQ(currentNodeOf(pthread_self())->pFirstAttached, nullptr);
    EXPECT_EQ(currentNodeOf(pthread_self())->refCount, 1);
}

TEST_F(ThreadRoutines, AttachToTidJoinsTheTargetsGroupUntilDetach)
{
    RexxThreadContext *tc = newInstance();
    ASSERT_NE(tc, nullptr);
    RexxThread rexx(tc->instance);
    jobject rajo = registerMainThread();
    const std::string mainTid = tidText(pthread_self());

    EXPECT_EQ(rexx.call("Attach('" + mainTid + "')"), "1 1 | LIT");
    EXPECT_TRUE(rexx.vmAttached()) << "stays on the VM until BsfDetach";
    {
        Locked held;
        STRUCT_NODE *head = currentNodeOf(pthread_self());
        STRUCT_NODE *node = currentNodeOf(rexx.tid);
        ASSERT_TRUE(head && node);
        EXPECT_EQ(node->pNext, nullptr);
        EXPECT_EQ(node->refCount, 1) << "one level";
        EXPECT_EQ(node->pRAJO, head->pRAJO);
        EXPECT_TRUE(same(node->pRAJO->rajo, rajo));
        EXPECT_EQ(node->riid, tc->instance);
        EXPECT_EQ(node->pAttachedTo, head);
        EXPECT_EQ(head->pFirstAttached, node);
        EXPECT_EQ(head->refCount, 1);
    }

    // A second member, registered after this thread: its entry comes first.
    RexxThread later(tc->instance);
    EXPECT_EQ(later.call("Attach('" + mainTid + "')"), "1 1 | LIT");
    {
        Locked held;
        EXPECT_EQ(currentNodeOf(later.tid)->pAttachedTo, currentNodeOf(pthread_self()));
        EXPECT_EQ(currentNodeOf(pthread_self())->pFirstAttached, currentNodeOf(later.tid));
        EXPECT_EQ(currentNodeOf(later.tid)->pNextAttached, currentNodeOf(rexx.tid));
    }

    // Registered now: error 1 names this thread, whatever the target.
    const std::string error1 = "0 40.900: Korvane/routine/BsfAttachToTID(), error 1: current thread [" +
                               tidText(rexx.tid) + "] is already attached | LIT";
    for (const std::string &target : {mainTid, tidText(later.tid), std::string("4711"), std::string("main")})
        EXPECT_EQ(rexx.call("Attach('" + target + "')"), error1) << target;
    {
        Locked held;
        ASSERT_NE(currentNodeOf(rexx.tid), nullptr);
        EXPECT_EQ(currentNodeOf(rexx.tid)->refCount, 1) << "the refusals changed nothing";
    }

    EXPECT_EQ(later.call("Detach()"), "1 1 | LIT");
    EXPECT_EQ(rexx.call("Detach()"), "1 1 | LIT");
    EXPECT_FALSE(rexx.vmAttached());
    {
        Locked held;
        EXPECT_EQ(entryOf(rexx.tid), nullptr);
        STRUCT_NODE *head = currentNodeOf(pthread_self());
        ASSERT_NE(head, nullptr);
        EXPECT_EQ(head->pFirstAttached, nullptr);
        EXPECT_EQ(head->refCount, 1) << "the target keeps its own level";
    }

    // Given back, the thread may join again.
    EXPECT_EQ(rexx.call("Attach('" + mainTid + "')"), "1 1 | LIT");
    EXPECT_EQ(rexx.call("Detach()"), "1 1 | LIT");
}

// A VM that, when the attach asks for the calling thread's environment,
// first takes the target's entry out of the registry: the target leaves
// between BsfAttachToTID's check and its attach.  The attach runs with
// JRST_lock held, as the removal needs.
JavaVM *realVm;
STRUCT_TID2NODE *leavingEntry;

jint JNICALL getEnvAfterTargetLeft(JavaVM *, void **env, jint version)
{
    if (leavingEntry != NULL) {
        removeTID2NODE(NULL, leavingEntry);
        leavingEntry = NULL;
    }
    return realVm->GetEnv(env, version);
}
jint JNICALL attachToRealVm(JavaVM *, void **env, void *args)
{
    return realVm->AttachCurrentThread(env, args);
}
jint JNICALL detachFromRealVm(JavaVM *)
{
    return realVm->DetachCurrentThread();
}

TEST_F(ThreadRoutines, AttachToTidWhoseTargetLeavesMeanwhileIsErrorTwoAndOffTheVm)
{
    RexxThreadContext *tc = newInstance();
    ASSERT_NE(tc, nullptr);
    registerMainThread();
    RexxThread rexx(tc->instance);

    JNIInvokeInterface_ functions = *vm->functions;
    functions.GetEnv = getEnvAfterTargetLeft;
    functions.AttachCurrentThread = attachToRealVm;
    functions.DetachCurrentThread = detachFromRealVm;
    JavaVM leaving;
    leaving.functions = &functions;
    realVm = vm;
    {
        Locked held;
        leavingEntry = entryOf(pthread_self());
        ASSERT_NE(leavingEntry, nullptr);
    }
    defaultJVM->jvm = &leaving;
    std::string answer = rexx.call("Attach('" + tidText(pthread_self()) + "')");
    defaultJVM->jvm = vm;

    EXPECT_EQ(leavingEntry, nullptr) << "the target did leave";
    EXPECT_EQ(answer, attachError2(pthread_self()));
    EXPECT_FALSE(rexx.vmAttached()) << "the attachment the call made is undone";
    Locked held;
    EXPECT_EQ(entryOf(rexx.tid), nullptr);
}

TEST_F(ThreadRoutines, DetachOnANeverRegisteredThreadAnswers0AndLeavesTheVm)
{
    RexxThreadContext *tc = newInstance();
    ASSERT_NE(tc, nullptr);
    registerMainThread();
    RexxThread rexx(tc->instance), onVm(tc->instance);

    EXPECT_EQ(rexx.call("Detach()"), "0 0 | LIT");
    EXPECT_FALSE(rexx.vmAttached());

    // A thread put on the VM by other means is taken off it as well.
    onVm.run([] {
        JNIEnv *env = NULL;
        ASSERT_EQ(vm->AttachCurrentThread((void **)&env, NULL), JNI_OK);
    });
    EXPECT_EQ(onVm.call("Detach()"), "0 0 | LIT");
    EXPECT_FALSE(onVm.vmAttached());

    Locked held;
    EXPECT_EQ(entryOf(rexx.tid), nullptr);
    EXPECT_EQ(entryOf(onVm.tid), nullptr);
    EXPECT_EQ(currentNodeOf(pthread_self())->refCount, 1);
}

// A Java exception that earlier code left pending on the thread is cleared
// before either routine makes a JNI call (-Xcheck:jni would report the call).
TEST_F(ThreadRoutines, AJavaExceptionLeftPendingIsClearedByAttachAndDetach)
{
    RexxThreadContext *tc = newInstance();
    ASSERT_NE(tc, nullptr);
    registerMainThread();
    RexxThread rexx(tc->instance);
    auto throwOnThread = [&] {
        rexx.run([] {
            JNIEnv *env = NULL;
            if (vm->GetEnv((void **)&env, JNI_VERSION_1_4) != JNI_OK) {
                ASSERT_EQ(vm->AttachCurrentThread((void **)&env, NULL), JNI_OK);
            }
            jclass illegal = env->FindClass("java/lang/IllegalStateException");
            ASSERT_NE(illegal, nullptr);
            env->ThrowNew(illegal, "left over");
            env->DeleteLocalRef(illegal);
        });
    };
    auto pendingOnThread = [&] {
        bool pending = false;
        rexx.run([&] {
            JNIEnv *env = NULL;
            pending = vm->GetEnv((void **)&env, JNI_VERSION_1_4) == JNI_OK && env->ExceptionCheck();
        });
        return pending;
    };

    throwOnThread();
    EXPECT_EQ(rexx.call("Attach('" + tidText(pthread_self()) + "')"), "1 1 | LIT");
    EXPECT_FALSE(pendingOnThread());
    throwOnThread();
    EXPECT_EQ(rexx.call("Detach()"), "1 1 | LIT");
    EXPECT_FALSE(rexx.vmAttached());
    Locked held;
    EXPECT_EQ(entryOf(rexx.tid), nullptr);
}

// A VM whose GetEnv fails: the attach ends with -1, the one failure both
// routines report with the attach text, which they also leave in
// BSF_ERROR_MESSAGE.
jint JNICALL failingGetEnv(JavaVM *, void **env, jint)
{
    *env = NULL;
    return JNI_EVERSION;
}

TEST_F(ThreadRoutines, AFailedAttachIsReportedWithTheAttachText)
{
    RexxThreadContext *tc = newInstance();
    ASSERT_NE(tc, nullptr);
    registerMainThread();
    RexxThread rexx(tc->instance);

    JNIInvokeInterface_ functions;
    memset(&functions, 0, sizeof functions);
    functions.GetEnv = failingGetEnv;
    JavaVM failing;
    failing.functions = &functions;
    char jvm[32];
    snprintf(jvm, sizeof jvm, "%p", (void *)&failing);

    struct {
        std::string call, location;
    } rows[] = {
        {"Attach('" + tidText(pthread_self()) + "')", "BsfAttachToTID(), error 3"},
        {"Detach()", "BsfDetach(), error 1"},
    };
    for (const auto &row : rows) {
        const std::string text =
            "Korvane/routine/" + row.location + ": attach error [-1], thread [" + tidText(rexx.tid) +
            "] cannot 'AttachCurrentThread(...)' to JVM=[" + jvm + "], Java's return code=[-3] "
            "('0'=JNI_OK, '-1'=JNI_ERR, '-2'=JNI_EDETACHED, '-3'=JNI_EVERSION, '-4'=JNI_ENOMEM, "
            "'-5'=JNI_EEXIST, '-6'=JNI_EINVAL)";
        defaultJVM->jvm = &failing;
        std::string answer = rexx.call(row.call);
        defaultJVM->jvm = vm;
        EXPECT_EQ(answer, "0 40.900: " + text + " | VAR " + text) << row.call;
    }
    Locked held;
    EXPECT_EQ(entryOf(rexx.tid), nullptr);
}

}  // namespace
