// Java creating, halting and terminating interpreter instances.  The native
// methods are called through the real RexxAndJava in a JVM created in this
// process, so the VM binds and checks them (-Xcheck:jni); the instances are
// real ones of the stand-in runtime, and the registries are looked at
// directly.  One JVM per process: every case runs in a process of its own.
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"
#include "java2rexx/instance_control.h"
#include "jvm/registry.h"
#include "proxies/registry.h"

#include "support/in_process_jvm.h"

namespace {

/* ---- the JVM and the RexxAndJava ---- */


JavaVM *vm;
JNIEnv *mainEnv;  // of the thread that created the VM
jclass peerClass;
jobject peer;     // global ref: the RexxAndJava every call goes through
jmethodID midRegisterBSF, midCreate, midHalt, midTerminate, midSetHalt, midDidTerminate, midWait;

// What a native method left pending.
struct Thrown {
    std::string className;  // empty: nothing pending
    std::string message;
    int code = -1;          // RexxException only
    bool proxyIsNull = false;
};

std::string classNameOf(JNIEnv *env, jobject o)
{
    jclass cls = env->GetObjectClass(o);
    jclass clsClass = env->FindClass("java/lang/Class");
    jmethodID getName = env->GetMethodID(clsClass, "getName", "()Ljava/lang/String;");
    jstring name = (jstring)env->CallObjectMethod(cls, getName);
    if (env->ExceptionCheck())
        env->ExceptionClear();
    const char *chars = env->GetStringUTFChars(name, NULL);
    std::string text = chars;
    env->ReleaseStringUTFChars(name, chars);
    env->DeleteLocalRef(name);
    env->DeleteLocalRef(clsClass);
    env->DeleteLocalRef(cls);
    return text;
}

std::string javaText(JNIEnv *env, jstring s)
{
    if (s == NULL)
        return "<null>";
    const char *chars = env->GetStringUTFChars(s, NULL);
    std::string text = chars;
    env->ReleaseStringUTFChars(s, chars);
    return text;
}

// Takes the pending exception off the thread and describes it.
Thrown takeThrown(JNIEnv *env)
{
    Thrown t;
    jthrowable ex = env->ExceptionOccurred();
    if (ex == NULL)
        return t;
    env->ExceptionClear();
    t.className = classNameOf(env, ex);
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID getMessage = env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;");
    jstring message = (jstring)env->CallObjectMethod(ex, getMessage);
    if (env->ExceptionCheck())
        env->ExceptionClear();
    t.message = javaText(env, message);
    env->DeleteLocalRef(message);
    env->DeleteLocalRef(throwable);
    if (t.className == "org.velmora.bsf.engines.rexx.RexxException") {
        jclass cls = env->GetObjectClass(ex);
        jmethodID getCode = env->GetMethodID(cls, "getCode", "()I");
        jmethodID getCondition = env->GetMethodID(cls, "getCondition", "()Lorg/velmora/bsf/engines/rexx/RexxProxy;");
        t.code = env->CallIntMethod(ex, getCode);
        if (env->ExceptionCheck())
            env->ExceptionClear();
        jobject p = env->CallObjectMethod(ex, getCondition);
        if (env->ExceptionCheck())
            env->ExceptionClear();
        t.proxyIsNull = p == NULL;
        env->DeleteLocalRef(p);
        env->DeleteLocalRef(cls);
    }
    env->DeleteLocalRef(ex);
    return t;
}

struct Outcome {
    jint result;
    Thrown thrown;
};

// Calls an int native method with one string argument (null for a null
// pointer) on env's thread.
Outcome callWithText(JNIEnv *env, jmethodID mid, const char *text)
{
    jstring arg = text != NULL ? env->NewStringUTF(text) : NULL;
    jint result = env->CallIntMethod(peer, mid, arg);
    Thrown thrown = takeThrown(env);
    if (arg != NULL)
        env->DeleteLocalRef(arg);
    return {result, thrown};
}

// Calls an int native method without arguments on env's thread.
Outcome callPlain(JNIEnv *env, jmethodID mid)
{
    jint result = env->CallIntMethod(peer, mid);
    return {result, takeThrown(env)};
}

Outcome halt(const char *id) { return callWithText(mainEnv, midHalt, id); }
Outcome terminate(const char *id) { return callWithText(mainEnv, midTerminate, id); }

// The VM hands Java 0 for a native method that returns with an exception
// pending, so the -1 of a failure is seen by calling the export directly.
using TextNative = jint (*)(JNIEnv *, jobject, jstring);
Outcome callDirect(TextNative native, const char *text)
{
    jstring arg = text != NULL ? mainEnv->NewStringUTF(text) : NULL;
    jint result = native(mainEnv, peer, arg);
    Thrown thrown = takeThrown(mainEnv);
    if (arg != NULL)
        mainEnv->DeleteLocalRef(arg);
    return {result, thrown};
}
Outcome haltDirect(const char *id)
{
    return callDirect(Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxHaltInterpreterInstance, id);
}
Outcome terminateDirect(const char *id)
{
    return callDirect(Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxTerminateInterpreterInstance,
                      id);
}
Outcome setHalt(const char *tid) { return callWithText(mainEnv, midSetHalt, tid); }

// A new instance made by Java; its ID, or "<null>" with what was thrown.
std::string createInstance(Thrown *thrown = NULL)
{
    jstring id = (jstring)mainEnv->CallObjectMethod(peer, midCreate);
    Thrown t = takeThrown(mainEnv);
    std::string text = javaText(mainEnv, id);
    if (id != NULL)
        mainEnv->DeleteLocalRef(id);
    if (thrown != NULL)
        *thrown = t;
    else
        EXPECT_EQ(t.className, "") << t.message;
    return text;
}

std::string notFoundText(const char *method, const char *shown)
{
    return std::string("Korvane/routine/") + method +
           "(), error 1: Rexx interpreter instance with the ID '" + shown + "' could not be found";
}

RexxInstance *instanceOf(const std::string &id)
{
    void *p = NULL;
    sscanf(id.c_str(), "%p", &p);
    return (RexxInstance *)p;
}

std::vector<std::string> listedIDs()
{
    std::vector<std::string> ids;
    pthread_mutex_lock(&RII_lock);
    for (STRUCT_RII *n = pRoot_RII; n != NULL; n = n->pNext) {
        char id[32];
        snprintf(id, sizeof id, "%p", (void *)n->riid);
        ids.push_back(id);
    }
    pthread_mutex_unlock(&RII_lock);
    return ids;
}

bool isFree(pthread_mutex_t *lock)
{
    if (pthread_mutex_trylock(lock) != 0)
        return false;
    pthread_mutex_unlock(lock);
    return true;
}

/* ---- Rexx ---- */

RexxThreadContext *attach(RexxInstance *riid)
{
    RexxThreadContext *tc = NULL;
    return riid->AttachThread(&tc) ? tc : NULL;
}

// Runs Rexx code on tc: its result's text, or "<condition> <message>".
std::string runRexx(RexxThreadContext *tc, const std::string &code)
{
    RexxRoutineObject routine = tc->NewRoutine("probe", code.data(), code.size());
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

// A flag in .environment, which all instances share.
bool envFlag(RexxThreadContext *tc, const char *name)
{
    RexxObjectPtr has = tc->SendMessage1(tc->GetGlobalEnvironment(), "HASINDEX",
                                         tc->NewStringFromAsciiz(name));
    return has == tc->True();
}

void setEnvFlag(RexxThreadContext *tc, const char *name, bool on)
{
    RexxObjectPtr env = tc->GetGlobalEnvironment();
    RexxObjectPtr index = tc->NewStringFromAsciiz(name);
    if (on)
        tc->SendMessage2(env, "PUT", tc->True(), index);
    else
        tc->SendMessage1(env, "REMOVE", index);
}

// Rexx code that loops until KV.STOP is set ("COMPLETED") or HALT comes
// ("HALTED"); it sets KV.RUNNING once it runs.
const char *const stoppableLoop =
    "signal on halt\n"
    ".environment~put(.true, 'KV.RUNNING')\n"
    "do until .environment~hasIndex('KV.STOP'); nop; end\n"
    "return 'COMPLETED'\n"
    "halt: return 'HALTED'\n";

// A thread of its own that runs `code` in an instance and keeps the answer.
struct RexxWorker {
    RexxWorker(RexxInstance *riid, const char *code)
        : thread([this, riid, code] {
              tid = pthread_self();
              RexxThreadContext *tc = attach(riid);
              answer = tc != NULL ? runRexx(tc, code) : "<no attach>";
              if (tc != NULL)
                  tc->DetachThread();
              done = true;
          })
    {
    }
    ~RexxWorker()
    {
        if (thread.joinable())
            thread.join();
    }
    std::string finish()
    {
        thread.join();
        return answer;
    }
    std::atomic<pthread_t> tid{0};
    std::atomic<bool> done{false};
    std::string answer;
    std::thread thread;
};

// Waits (up to 10 s) until `ready` answers true.
template <typename F> bool eventually(F ready)
{
    for (int i = 0; i < 1000; i++) {
        if (ready())
            return true;
        usleep(10000);
    }
    return false;
}

/* ---- looking at the registries ---- */

struct RegistryCounts {
    int nodes = 0, entriesOnlyOf = 0, rajos = 0;
};

// Attachment records made for riid; entriesOnlyOf counts thread entries all
// of whose nodes belong to riid.
RegistryCounts recordsOf(RexxInstance *riid)
{
    RegistryCounts c;
    pthread_mutex_lock(&JRST_lock);
    for (STRUCT_TID2NODE *e = pRoot_TID2NODE; e != NULL; e = e->pNext) {
        int mine = 0, all = 0;
        for (STRUCT_NODE *n = e->pNode; n != NULL; n = n->pNext, all++)
            mine += n->riid == riid;
        c.nodes += mine;
        c.entriesOnlyOf += mine == all;
    }
    for (STRUCT_RAJO *r = pRoot_RAJO; r != NULL; r = r->pNext)
        c.rajos += r->riid == riid;
    pthread_mutex_unlock(&JRST_lock);
    return c;
}

// Where the Rexx object registry has object ID `id`: "R P C<n>" for the
// three directories (n the stored count), "-" for each one lacking it.
std::string registryEntry(RexxThreadContext *tc, const std::string &id)
{
    RexxObjectPtr index = tc->NewStringFromAsciiz(id.c_str());
    auto has = [&](RexxObjectPtr dir) {
        return tc->SendMessage1(dir, "HASINDEX", index) == tc->True();
    };
    std::string text = has(OREXX_REGISTRY) ? "R" : "-";
    text += has(OREXX_REGISTRY_PACKAGE) ? " P" : " -";
    if (has(OREXX_REGISTRY_REFCOUNTER)) {
        int32_t n = 0;
        tc->ObjectToInt32(tc->SendMessage1(OREXX_REGISTRY_REFCOUNTER, "AT", index), &n);
        text += " C" + std::to_string(n);
    } else {
        text += " -";
    }
    return text;
}

// The object IDs filed under an instance ID in the relation, in any order.
size_t relationItems(RexxThreadContext *tc, const std::string &instanceId)
{
    RexxArrayObject ids = (RexxArrayObject)tc->SendMessage1(
        OREXX_RII2_OID_RELATION, "ALLAT", tc->NewStringFromAsciiz(instanceId.c_str()));
    return ids != NULL ? tc->ArrayItems(ids) : 0;
}

// Exports a new Rexx object from tc's instance `times` times; its object ID.
std::string exportObject(RexxThreadContext *tc, int times)
{
    RexxObjectPtr object = tc->NewDirectory();
    std::string id;
    for (int i = 0; i < times; i++)
        id = ZolAddProxyObject(tc, object, NULL);
    return id;
}

/* ---- the fixture: a fresh process with its VM ---- */

class InstanceControl : public testing::Test {
protected:
    void SetUp() override
    {
        zolInitLocks();
        ASSERT_EQ(currentJVM, nullptr) << "each case needs a process of its own";
        ASSERT_EQ(pRoot_RII, nullptr);

        ASSERT_EQ(createInProcessJvm({"-Djava.class.path=" KORVANE_PEER_CLASSPATH}, &vm, &mainEnv), "");

        jclass cls = mainEnv->FindClass("org/velmora/bsf/engines/rexx/RexxAndJava");
        ASSERT_NE(cls, nullptr) << takeThrown(mainEnv).className;
        peerClass = (jclass)mainEnv->NewGlobalRef(cls);
        mainEnv->DeleteLocalRef(cls);
        peer = newPeer();
        ASSERT_NE(peer, nullptr);
        midRegisterBSF = mainEnv->GetMethodID(peerClass, "jniRegisterBSF", "()I");
        midCreate = mainEnv->GetMethodID(peerClass, "jniRexxCreateInterpreterInstance",
                                         "()Ljava/lang/String;");
        midHalt = mainEnv->GetMethodID(peerClass, "jniRexxHaltInterpreterInstance",
                                       "(Ljava/lang/String;)I");
        midTerminate = mainEnv->GetMethodID(peerClass, "jniRexxTerminateInterpreterInstance",
                                            "(Ljava/lang/String;)I");
        midSetHalt = mainEnv->GetMethodID(peerClass, "jniRexxSetHalt", "(Ljava/lang/String;)I");
        midDidTerminate = mainEnv->GetMethodID(peerClass, "jniRexxDidRexxTerminate", "()I");
        midWait = mainEnv->GetMethodID(peerClass, "jniRexxWaitForTermination", "()I");
        ASSERT_TRUE(midRegisterBSF && midCreate && midHalt && midTerminate && midSetHalt &&
                    midDidTerminate && midWait);
    }
    void TearDown() override
    {
        EXPECT_TRUE(isFree(&JRST_lock));
        EXPECT_TRUE(isFree(&RII_lock));
        EXPECT_TRUE(isFree(&REGISTRY_lock));
        EXPECT_EQ(takeThrown(mainEnv).className, "");
    }

    // Java starts the bridge: the VM is recorded, the JVM record filled.
    void startFromJava()
    {
        jint registered = mainEnv->CallIntMethod(peer, midRegisterBSF);
        ASSERT_EQ(takeThrown(mainEnv).className, "");
        ASSERT_EQ(registered, 1);
        ASSERT_EQ(bsfInvokedBy, 1);
        ASSERT_NE(defaultJVM->clzRexxException, nullptr);
    }

    // A new RexxAndJava as a global ref.
    jobject newPeer()
    {
        jmethodID init = mainEnv->GetMethodID(peerClass, "<init>", "()V");
        jobject local = mainEnv->NewObject(peerClass, init);
        jobject global = mainEnv->NewGlobalRef(local);
        mainEnv->DeleteLocalRef(local);
        return global;
    }
};

/* ---- creating ---- */

TEST_F(InstanceControl, CreationsAreListedInOrderAndTheFirstStaysRoot)
{
    startFromJava();
    std::string first = createInstance();
    std::string second = createInstance();
    ASSERT_NE(first, "<null>");
    ASSERT_NE(second, "<null>");
    EXPECT_NE(first, second);
    EXPECT_EQ(listedIDs(), (std::vector<std::string>{first, second}));
}

TEST_F(InstanceControl, CreatedInstanceKnowsTheLibraryAsKorvane)
{
    startFromJava();
    std::string id = createInstance();
    RexxThreadContext *tc = attach(instanceOf(id));
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(runRexx(tc, "return BsfGetRIID()\n::requires \"Korvane\" LIBRARY\n"), id);
    tc->DetachThread();
}

// Each row's files exist in the current directory; `call` must find the one
// whose extension comes first: the Java extensions in their order, then .rex.
TEST_F(InstanceControl, CreatedInstanceSearchesTheJavaExtensionsFirst)
{
    startFromJava();
    char dir[] = "/tmp/kv_instance_control_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    struct Row {
        const char *name;
        std::vector<const char *> extensions;
        const char *found;
    } rows[] = {
        {"order1", {".rex", ".jrexx", ".rxjo", ".rxo", ".rxj"}, ".rxj"},
        {"order2", {".rex", ".jrexx", ".rxjo", ".rxo"}, ".rxo"},
        {"order3", {".rex", ".jrexx", ".rxjo"}, ".rxjo"},
        {"order4", {".rex", ".jrexx"}, ".jrexx"},
    };
    for (const Row &row : rows)
        for (const char *ext : row.extensions) {
            std::string file = std::string(row.name) + ext;
            FILE *f = fopen(file.c_str(), "w");
            ASSERT_NE(f, nullptr);
            fprintf(f, "return '%s'\n", ext);
            fclose(f);
        }

    RexxThreadContext *tc = attach(instanceOf(createInstance()));
    ASSERT_NE(tc, nullptr);
    for (const Row &row : rows)
        EXPECT_EQ(runRexx(tc, std::string("call '") + row.name + "'\nreturn result\n"), row.found)
            << row.name;
    tc->DetachThread();
    for (const Row &row : rows)
        for (const char *ext : row.extensions)
            unlink((std::string(row.name) + ext).c_str());
    rmdir(dir);
}

TEST_F(InstanceControl, RefusedCreationThrowsAndListsNothing)
{
    startFromJava();
    int required = bsf_package_entry.requiredVersion;
    bsf_package_entry.requiredVersion = 0x00090000;  // above any runtime: creation refused
    Thrown thrown;
    std::string id = createInstance(&thrown);
    bsf_package_entry.requiredVersion = required;
    EXPECT_EQ(id, "<null>");
    EXPECT_EQ(thrown.className, "org.velmora.bsf.engines.rexx.RexxException");
    EXPECT_EQ(thrown.message, "Korvane/routine/jniCreateInterpreterInstance(), error 1.001: "
                              "could not create RexxInterpreter instance");
    EXPECT_EQ(thrown.code, 0);
    EXPECT_TRUE(thrown.proxyIsNull);
    EXPECT_TRUE(listedIDs().empty());
}

/* ---- halting and terminating by ID ---- */

// A worker loops in the root; IDs that name no listed instance neither halt
// nor terminate it, then its own ID halts it.
TEST_F(InstanceControl, IDsOfNoListedInstanceAreNotFound)
{
    startFromJava();
    std::string root = createInstance();
    std::string gone = createInstance();
    ASSERT_EQ(terminate(gone.c_str()).result, -2);  // unlisted, still running
    std::string goneUpper = gone;
    for (char &c : goneUpper)
        c = (char)toupper((unsigned char)c);

    RexxThreadContext *tc = attach(instanceOf(root));
    ASSERT_NE(tc, nullptr);
    RexxWorker worker(instanceOf(root), stoppableLoop);
    ASSERT_TRUE(eventually([&] { return envFlag(tc, "KV.RUNNING"); }));

    struct Row {
        const char *id;
        std::string shown;  // the parsed pointer as the text shows it
    } rows[] = {
        {"not an id", "(nil)"}, {"0x0", "(nil)"}, {"", "(nil)"}, {NULL, "(nil)"},
        {goneUpper.c_str(), gone},
    };
    for (const Row &row : rows) {
        const char *label = row.id != NULL ? row.id : "<null>";
        Outcome h = haltDirect(row.id);
        EXPECT_EQ(h.result, -1) << label;
        EXPECT_EQ(h.thrown.className, "org.velmora.bsf.engines.rexx.RexxException") << label;
        EXPECT_EQ(h.thrown.message,
                  notFoundText("jniRexxHaltInterpreterInstance", row.shown.c_str()));
        EXPECT_EQ(h.thrown.code, 0) << label;
        EXPECT_TRUE(h.thrown.proxyIsNull) << label;

        Outcome t = terminateDirect(row.id);
        EXPECT_EQ(t.result, -1) << label;
        EXPECT_EQ(t.thrown.className, "org.velmora.bsf.engines.rexx.RexxException") << label;
        EXPECT_EQ(t.thrown.message,
                  notFoundText("jniRexxTerminateInterpreterInstance", row.shown.c_str()));
        EXPECT_EQ(t.thrown.code, 0) << label;
        EXPECT_TRUE(t.thrown.proxyIsNull) << label;
    }
    setEnvFlag(tc, "KV.STOP", true);
    EXPECT_EQ(worker.finish(), "COMPLETED");
    EXPECT_EQ(listedIDs(), std::vector<std::string>{root});

    setEnvFlag(tc, "KV.STOP", false);
    setEnvFlag(tc, "KV.RUNNING", false);
    RexxWorker halted(instanceOf(root), stoppableLoop);
    ASSERT_TRUE(eventually([&] { return envFlag(tc, "KV.RUNNING"); }));
    Outcome h = halt(root.c_str());
    EXPECT_EQ(h.result, 0);
    EXPECT_EQ(h.thrown.className, "");
    EXPECT_EQ(halted.finish(), "HALTED");
    tc->DetachThread();
}

TEST_F(InstanceControl, WithoutAJvmRecordTheTextIsStillThrown)
{
    Outcome h = haltDirect("0x0");
    EXPECT_EQ(h.result, -1);
    EXPECT_EQ(h.thrown.className, "java.lang.IllegalStateException");
    EXPECT_EQ(h.thrown.message, notFoundText("jniRexxHaltInterpreterInstance", "(nil)"));
}

// Java started the bridge: the instance is only unlisted, and what it
// exported loses the one reference it held.
TEST_F(InstanceControl, TerminateWhenJavaStartedReleasesExportsOnly)
{
    startFromJava();
    std::string a = createInstance();
    std::string b = createInstance();
    RexxThreadContext *tcA = attach(instanceOf(a));
    RexxThreadContext *tcB = attach(instanceOf(b));
    ASSERT_TRUE(tcA != NULL && tcB != NULL);
    std::string once = exportObject(tcA, 1);
    std::string twice = exportObject(tcA, 2);
    std::string fromB = exportObject(tcB, 1);
    ZolAddProxyObject(tcA, tcB->SendMessage1(OREXX_REGISTRY, "AT",
                                             tcB->NewStringFromAsciiz(fromB.c_str())),
                      NULL);  // a second reference, but filed under b
    tcA->DetachThread();
    ASSERT_EQ(registryEntry(tcB, fromB), "R P C2");
    ASSERT_EQ(relationItems(tcB, a), 2u);

    Outcome t = terminate(a.c_str());
    EXPECT_EQ(t.result, -2);
    EXPECT_EQ(t.thrown.className, "");
    EXPECT_EQ(listedIDs(), std::vector<std::string>{b});  // b is the root now

    EXPECT_EQ(registryEntry(tcB, once), "- - -");
    EXPECT_EQ(registryEntry(tcB, twice), "R P C1");
    EXPECT_EQ(registryEntry(tcB, fromB), "R P C2");
    EXPECT_EQ(relationItems(tcB, a), 0u);
    EXPECT_EQ(relationItems(tcB, b), 1u);

    RexxThreadContext *again = attach(instanceOf(a));
    ASSERT_NE(again, nullptr) << "the instance keeps running";
    EXPECT_EQ(runRexx(again, "return 'alive'"), "alive");
    again->DetachThread();
    tcB->DetachThread();
}

// Rexx started the bridge (2), or nobody yet (0): the instance ends and
// leaves no record in the thread attachment registry; the Rexx object
// registry keeps what it exported.
class TerminateEnds : public InstanceControl, public testing::WithParamInterface<int> {};

TEST_P(TerminateEnds, TheInstanceAndItsAttachmentRecords)
{
    startFromJava();
    bsfInvokedBy = GetParam();
    std::string a = createInstance();
    std::string b = createInstance();
    RexxThreadContext *tcA = attach(instanceOf(a));
    RexxThreadContext *tcB = attach(instanceOf(b));
    ASSERT_TRUE(tcA != NULL && tcB != NULL);
    std::string exported = exportObject(tcA, 1);
    tcA->DetachThread();

    // This thread: a node for a under a node for b; another thread: a's only.
    jobject peerA1 = newPeer(), peerA2 = newPeer(), peerB = newPeer();
    auto attachFor = [](JNIEnv *env, jobject rajo, RexxInstance *riid) {
        STRUCT_PARAM p;
        memset(&p, 0, size_STRUCT_PARAM);
        p.env = env;
        p.rajo = rajo;
        p.riid = riid;
        pthread_mutex_lock(&JRST_lock);
        environmentAttachTo(&p, 0);
        pthread_mutex_unlock(&JRST_lock);
        return p.error;
    };
    ASSERT_EQ(attachFor(mainEnv, peerA1, instanceOf(a)), 0);
    ASSERT_EQ(attachFor(mainEnv, peerB, instanceOf(b)), 0);
    std::thread other([&] {
        JNIEnv *env = NULL;
        ASSERT_EQ(vm->AttachCurrentThread((void **)&env, NULL), JNI_OK);
        EXPECT_EQ(attachFor(env, peerA2, instanceOf(a)), 0);
        vm->DetachCurrentThread();
    });
    other.join();
    RegistryCounts before = recordsOf(instanceOf(a));
    ASSERT_EQ(before.nodes, 2);
    ASSERT_EQ(before.entriesOnlyOf, 1);
    ASSERT_EQ(before.rajos, 2);

    Outcome t = terminate(a.c_str());
    EXPECT_EQ(t.result, 0);
    EXPECT_EQ(t.thrown.className, "");
    EXPECT_EQ(listedIDs(), std::vector<std::string>{b});  // b is the root now
    EXPECT_EQ(attach(instanceOf(a)), nullptr) << "the instance is terminated";

    RegistryCounts after = recordsOf(instanceOf(a));
    EXPECT_EQ(after.nodes, 0);
    EXPECT_EQ(after.entriesOnlyOf, 0);
    EXPECT_EQ(after.rajos, 0);
    RegistryCounts ofB = recordsOf(instanceOf(b));
    EXPECT_EQ(ofB.nodes, 1);
    EXPECT_EQ(ofB.rajos, 1);
    EXPECT_EQ(registryEntry(tcB, exported), "R P C1");

    EXPECT_EQ(haltDirect(a.c_str()).result, -1);
    EXPECT_EQ(terminateDirect(a.c_str()).thrown.message,
              notFoundText("jniRexxTerminateInterpreterInstance", a.c_str()));
    tcB->DetachThread();
    mainEnv->DeleteGlobalRef(peerA1);
    mainEnv->DeleteGlobalRef(peerA2);
    mainEnv->DeleteGlobalRef(peerB);
}

INSTANTIATE_TEST_SUITE_P(InvokedBy, TerminateEnds, testing::Values(2, 0));

/* ---- the interpreter-wide calls ---- */

TEST_F(InstanceControl, SetHaltHaltsOnlyTheThreadItsTextNames)
{
    startFromJava();
    std::string id = createInstance();
    RexxThreadContext *tc = attach(instanceOf(id));
    ASSERT_NE(tc, nullptr);
    RexxWorker worker(instanceOf(id), stoppableLoop);
    ASSERT_TRUE(eventually([&] { return envFlag(tc, "KV.RUNNING"); }));

    // Texts that do not parse ask for thread 0, which runs no Rexx code.
    for (const char *text : {(const char *)NULL, "", "no thread", "-"}) {
        Outcome s = setHalt(text);
        EXPECT_EQ(s.result, 1) << (text != NULL ? text : "<null>");
        EXPECT_EQ(s.thrown.className, "");
    }
    EXPECT_FALSE(worker.done);

    char tid[32];
    snprintf(tid, sizeof tid, "%lu", (unsigned long)worker.tid.load());
    EXPECT_TRUE(eventually([&] { return setHalt(tid).result == 0; }));
    setEnvFlag(tc, "KV.STOP", true);  // ends the loop should the halt have missed it
    EXPECT_EQ(worker.finish(), "HALTED");
    tc->DetachThread();
}

TEST_F(InstanceControl, TerminationQueriesPassTheRuntimesAnswers)
{
    startFromJava();
    bsfInvokedBy = 2;  // so that terminate ends the instance
    EXPECT_EQ(callPlain(mainEnv, midDidTerminate).result, 1) << "no instance yet";
    std::string id = createInstance();
    EXPECT_EQ(callPlain(mainEnv, midDidTerminate).result, 0);

    std::atomic<int> waited{-1}, terminatedThen{-1};
    std::thread waiter([&] {
        JNIEnv *env = NULL;
        ASSERT_EQ(vm->AttachCurrentThread((void **)&env, NULL), JNI_OK);
        waited = callPlain(env, midWait).result;
        terminatedThen = (int)RexxDidRexxTerminate();
        vm->DetachCurrentThread();
    });
    usleep(100000);  // give the waiter time to block (not needed for a pass)
    EXPECT_EQ(terminate(id.c_str()).result, 0);
    waiter.join();
    EXPECT_EQ(waited, 1);
    EXPECT_EQ(terminatedThen, 1);
    EXPECT_EQ(callPlain(mainEnv, midDidTerminate).result, 1);
    EXPECT_EQ(callPlain(mainEnv, midWait).result, 1);
}

}  // namespace
