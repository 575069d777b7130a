// Java sending messages to Rexx objects: the native method called straight
// from C++ with a real JNIEnv of a JVM created in-process (test stand-ins of
// the peer classes, send_message_peers/) and a real, listed interpreter
// instance of the stand-in runtime.  The JVM, the instance list and the
// registry live once per process, so every case runs in a process of its own.
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"
#include "java2rexx/instances.h"
#include "java2rexx/send_message.h"
#include "jvm/jvm_record.h"
#include "jvm/registry.h"
#include "proxies/registry.h"
#include "support/java_fixture.h"
#include "support/terminated_instance.h"
#include "support/throwing_package.h"

namespace {

typedef jint(JNICALL *CreateJavaVM)(JavaVM **, void **, void *);

const char kRoutine[] = "Korvane/routine/jniRexxSendMessageToRexxObject(), error ";

// The target class: SHOW describes its arguments ("count [string] ..." with
// a directory as "{items INDEX=value ...}" in a fixed index order).
const char kProbe[] =
    "return .Probe~new\n"
    "::class Probe\n"
    "::method show\n"
    "  out = arg()\n"
    "  do i = 1 to arg()\n"
    "    a = arg(i)\n"
    "    if a~isA(.Directory) then do\n"
    "      out = out '{'a~items\n"
    "      do ix over .array~of('USERDATA', 'METHODOBJECT', 'JAVAOBJECT', 'METHODDESCRIPTOR', "
    "'METHODNAME')\n"
    "        if a~hasIndex(ix) then out = out ix'='a~at(ix)~string\n"
    "      end\n"
    "      out = out || '}'\n"
    "    end\n"
    "    else out = out '['a~string']'\n"
    "  end\n"
    "  return out\n"
    "::method number\n"
    "  return '0012'\n"
    "::method another\n"
    "  return .Probe~new\n"
    "::method mark\n"
    "  .local~put('yes', 'MARKED')\n";

// The support class as the tests fake it: BSF.WRAP marks what it wraps.
const char kSupport[] =
    ".local~put(.BSF, 'BSF')\n"
    "::class BSF\n"
    "::method 'BSF.WRAP' class\n"
    "  return '<'arg(1)'>'\n";

bool isFree(pthread_mutex_t *lock)
{
    if (pthread_mutex_trylock(lock) != 0)
        return false;
    pthread_mutex_unlock(lock);
    return true;
}

STRUCT_TID2NODE *entryOf(pthread_t tid)
{
    for (STRUCT_TID2NODE *e = pRoot_TID2NODE; e != NULL; e = e->pNext)
        if (pthread_equal(e->tid, tid))
            return e;
    return NULL;
}

// What Java may pass besides instance, object, message and arguments.
struct Details {
    const char *userData = NULL;
    const char *javaObject = NULL;
    const char *methodObject = NULL;
    const char *descriptor = NULL;
    const char *returnType = NULL;
};

class SendMessage : public JavaFixture {
protected:
    JavaVM *vm = NULL;
    jclass rajoClass = NULL;
    jobject peer = NULL;  // the calling rajo
    RexxThreadContext *tc = NULL;
    RexxObjectPtr probe = NULL;
    std::string probeId;
    STRUCT_PARAM outer;  // the level the thread holds before each call
    STRUCT_TID2NODE *entryBefore = NULL;
    STRUCT_NODE *nodeBefore = NULL;
    STRUCT_RAJO *rajosBefore = NULL;

    void SetUp() override
    {
        zolInitLocks();
        ASSERT_EQ(pRoot_RII, nullptr) << "each case needs a process of its own";
        startVm();
        ASSERT_EQ(env->PushLocalFrame(512), JNI_OK);
        init_STRUCT_JVM(env, defaultJVM, vm);
        ASSERT_NE(defaultJVM->clzRexxException, nullptr);

        rajoClass = env->FindClass("org/velmora/bsf/engines/rexx/RexxAndJava");
        ASSERT_NE(rajoClass, nullptr) << describeException();
        peer = newRajo();
        ASSERT_NE(peer, nullptr) << describeException();

        RexxInstance *riid = NULL;
        ASSERT_EQ(RexxCreateInterpreter(&riid, &tc, NULL), 1);
        ZolAddRexxInterpreterInstanceToList(tc);
        probe = run(kProbe);
        ASSERT_NE(probe, nullptr);
        probeId = ZolAddProxyObject(tc, probe, NULL);

        // The thread already works for the peer, as a Java thread that
        // called into Rexx before would.
        memset(&outer, 0, size_STRUCT_PARAM);
        outer.env = env;
        outer.rajo = peer;
        attachOuter();
        ASSERT_EQ(outer.error, 0);
        entryBefore = entryOf(pthread_self());
        ASSERT_NE(entryBefore, nullptr);
        nodeBefore = entryBefore->pNode;
        rajosBefore = pRoot_RAJO;
    }
    void attachOuter()
    {
        pthread_mutex_lock(&JRST_lock);
        environmentAttachTo(&outer, 0);
        pthread_mutex_unlock(&JRST_lock);
    }
    void detachOuter()
    {
        pthread_mutex_lock(&JRST_lock);
        environmentDetachFrom(&outer, 0);
        pthread_mutex_unlock(&JRST_lock);
    }
    void TearDown() override
    {
        EXPECT_TRUE(isFree(&RII_lock));
        EXPECT_TRUE(isFree(&REGISTRY_lock));
        EXPECT_TRUE(isFree(&JRST_lock));
        if (entryBefore != NULL) {
            // Whatever the outcome, the call gave back what it took.
            EXPECT_EQ(entryOf(pthread_self()), entryBefore);
            EXPECT_EQ(entryBefore->pNode, nodeBefore);
            EXPECT_EQ(nodeBefore->refCount, 1);
            EXPECT_EQ(nodeBefore->pNext, nullptr);
            EXPECT_EQ(pRoot_RAJO, rajosBefore);
            EXPECT_EQ(pRoot_RAJO->pNext, nullptr);
            detachOuter();
            EXPECT_EQ(entryOf(pthread_self()), nullptr);
        }
        if (env != NULL) {
            EXPECT_FALSE(env->ExceptionCheck()) << describeException();
            env->PopLocalFrame(NULL);
        }
        if (vm != NULL)
            vm->DestroyJavaVM();
    }
    void startVm()
    {
        void *jvm = dlopen("libjvm.so", RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(jvm, nullptr) << dlerror();
        CreateJavaVM create = (CreateJavaVM)dlsym(jvm, "JNI_CreateJavaVM");
        ASSERT_NE(create, nullptr);
        std::string classPath = "-Djava.class.path=" SEND_MESSAGE_PEER_CLASSES;
        JavaVMOption options[] = {{&classPath[0], NULL}, {(char *)"-Dfile.encoding=UTF-8", NULL}};
        JavaVMInitArgs args;
        memset(&args, 0, sizeof args);
        args.version = JNI_VERSION_1_8;
        args.nOptions = 2;
        args.options = options;
        ASSERT_EQ(create(&vm, (void **)&env, &args), JNI_OK);
    }
    jobject newRajo()
    {
        jmethodID init = env->GetMethodID(rajoClass, "<init>", "()V");
        return init != NULL ? env->NewObject(rajoClass, init) : NULL;
    }

    // The native method as Java calls it, on this thread.
    jobject send(const char *instance, const char *objectId, const char *message,
                 jobjectArray args = NULL, Details d = {}, jobject rajo = NULL)
    {
        return Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxSendMessageToRexxObject(
            env, rajo != NULL ? rajo : peer, jstr(instance), jstr(objectId), jstr(d.userData),
            jstr(d.javaObject), jstr(d.methodObject), jstr(message), jstr(d.descriptor), args,
            jstr(d.returnType));
    }
    jobject sendToProbe(const char *message, jobjectArray args = NULL, Details d = {})
    {
        return send(instanceId().c_str(), probeId.c_str(), message, args, d);
    }
    // The pending RexxException, taken: "code|message", and its condition
    // proxy in *condition.
    std::string takeRexxException(jobject *condition = NULL)
    {
        jthrowable pending = env->ExceptionOccurred();
        if (pending == NULL)
            return "no exception";
        env->ExceptionClear();
        if (!isA(pending, "org/velmora/bsf/engines/rexx/RexxException"))
            return describe(pending);
        jint code = env->GetIntField(pending, env->GetFieldID(env->GetObjectClass(pending), "code", "I"));
        jstring message = (jstring)env->CallObjectMethod(
            pending, env->GetMethodID(env->GetObjectClass(pending), "getMessage", "()Ljava/lang/String;"));
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
        jobject proxy = field(pending, "condition", "Lorg/velmora/bsf/engines/rexx/RexxProxy;");
        if (condition != NULL)
            *condition = proxy;
        return std::to_string(code) + "|" + text(message);
    }

    // ---- Rexx helpers

    RexxObjectPtr run(const char *source)
    {
        RexxRoutineObject routine = tc->NewRoutine("snippet", source, strlen(source));
        EXPECT_NE(routine, nullptr);
        RexxObjectPtr result = routine != NULL ? tc->CallRoutine(routine, NULL) : NULL;
        EXPECT_FALSE(tc->CheckCondition());
        return result;
    }
    std::string instanceId()
    {
        char id[RII_ID_SIZE];
        return ZolFormatInstanceID(id, tc->instance);
    }
    // No BSF.CLS to be found: an attempt to load it fails.
    void hideSupportPackage()
    {
        char dir[] = "/tmp/korvane-send-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        ASSERT_EQ(chdir(dir), 0);
        rmdir(dir);
        unsetenv("REXX_PATH");
    }
};

// ---- what the Rexx method receives

TEST_F(SendMessage, WithoutDetailsTheMethodGetsExactlyTheArguments)
{
    run(kSupport);
    struct Case {
        const char *what;
        jobjectArray args;
        Details details;
        const char *expected;
    } cases[] = {
        {"no arguments", NULL, {}, "String:0"},
        {"an empty array", javaArray({}), {}, "String:0"},
        {"strings, null and a key", javaArray({"a", NULL, "<O>k@1"}), {},
         "String:3 [a] [The NIL object] [<<O>k@1>]"},
        {"a Java object alone is dropped", javaArray({"a"}), {NULL, "obj1"}, "String:1 [a]"},
        {"nor does it make a directory alone", NULL, {NULL, "obj1"}, "String:0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(sendToProbe("show", c.args, c.details)), c.expected);
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
    }
}

TEST_F(SendMessage, DetailsArriveAsADirectoryAfterTheArguments)
{
    run(kSupport);
    RexxObjectPtr data = tc->NewStringFromAsciiz("my data");
    std::string dataId = ZolAddProxyObject(tc, data, NULL);
    struct Case {
        const char *what;
        jobjectArray args;
        Details details;
        const char *expected;
    } cases[] = {
        {"only a descriptor", NULL, {NULL, NULL, NULL, "(I)V"},
         "String:1 {2 METHODDESCRIPTOR=(I)V METHODNAME=show}"},
        {"a descriptor and a Java object", NULL, {NULL, "obj1", NULL, "(I)V"},
         "String:1 {3 JAVAOBJECT=<obj1> METHODDESCRIPTOR=(I)V METHODNAME=show}"},
        {"only a method object", NULL, {NULL, NULL, "m1"}, "String:1 {2 METHODOBJECT=<m1> METHODNAME=show}"},
        {"everything, after the arguments", javaArray({"x", "y"}),
         {dataId.c_str(), "obj1", "m1", "(I)V"},
         "String:3 [x] [y] {5 USERDATA=my data METHODOBJECT=<m1> JAVAOBJECT=<obj1> "
         "METHODDESCRIPTOR=(I)V METHODNAME=show}"},
        {"user data not registered", javaArray({"x"}), {"424242"},
         "String:2 [x] {2 USERDATA=The NIL object METHODNAME=show}"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(describe(sendToProbe("show", c.args, c.details)), c.expected);
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
    }
}

// The support class is asked for anew for each wrapped entry, the method
// object first, and both before the arguments are converted.
TEST_F(SendMessage, EachWrapAsksLocalForTheSupportClassAgain)
{
    run(".local~put(.First, 'BSF')\n"
        "::class First\n"
        "::method 'BSF.WRAP' class\n"
        "  .local~put(.Second, 'BSF')\n"
        "  return 'first:'arg(1)\n"
        "::class Second\n"
        "::method 'BSF.WRAP' class\n"
        "  return 'second:'arg(1)\n");
    EXPECT_EQ(describe(sendToProbe("show", javaArray({"<O>x"}), {NULL, "obj1", "m1"})),
              "String:2 [second:<O>x] {3 METHODOBJECT=first:m1 JAVAOBJECT=second:obj1 METHODNAME=show}");
}

// Without the support package the directory entries stay plain; arguments
// make the bridge try to load it, and that failure is the method's.
TEST_F(SendMessage, WithoutTheSupportPackageEntriesArePlainAndArgumentsFail)
{
    hideSupportPackage();
    EXPECT_EQ(describe(sendToProbe("show", NULL, {NULL, "obj1", "m1"})),
              "String:1 {3 METHODOBJECT=m1 JAVAOBJECT=obj1 METHODNAME=show}");

    jobject condition = NULL;
    EXPECT_EQ(sendToProbe("show", javaArray({"x"}), {NULL, "obj1", "m1"}), nullptr);
    std::string thrown = takeRexxException(&condition);
    EXPECT_EQ(thrown.rfind(std::string("100|") + kRoutine + "3", 0), 0u) << thrown;
    EXPECT_NE(thrown.find("BSF.CLS"), std::string::npos) << thrown;
    EXPECT_NE(condition, nullptr);
}

// A condition while the details are built stops the call before the send.
TEST_F(SendMessage, AFailingWrapIsError3AndNothingIsSent)
{
    run(".local~put(.BSF, 'BSF')\n"
        "::class BSF\n"
        "::method 'BSF.WRAP' class\n"
        "  raise syntax 40.900 array ('wrap refused')\n");
    jobject condition = NULL;
    EXPECT_EQ(sendToProbe("mark", NULL, {NULL, "obj1", "m1"}), nullptr);
    std::string thrown = takeRexxException(&condition);
    EXPECT_EQ(thrown.rfind(std::string("100|") + kRoutine + "3", 0), 0u) << thrown;
    EXPECT_NE(thrown.find("wrap refused"), std::string::npos) << thrown;
    EXPECT_NE(condition, nullptr);
    EXPECT_EQ(tc->SendMessage0(tc->GetLocalEnvironment(), "MARKED"), tc->Nil());
    // The same call without details reaches the method.
    EXPECT_EQ(sendToProbe("mark"), nullptr);
    EXPECT_FALSE(env->ExceptionCheck()) << describeException();
    EXPECT_NE(tc->SendMessage0(tc->GetLocalEnvironment(), "MARKED"), tc->Nil());
}

// ---- targets and failures

TEST_F(SendMessage, AnUnregisteredTargetIsNil)
{
    std::string id = instanceId();
    EXPECT_EQ(describe(send(id.c_str(), "999999", "string")), "String:The NIL object");
    EXPECT_EQ(describe(send(id.c_str(), NULL, "string")), "String:The NIL object");

    jobject condition = NULL;
    EXPECT_EQ(send(id.c_str(), "999999", "show"), nullptr);
    std::string thrown = takeRexxException(&condition);
    EXPECT_EQ(thrown.rfind(std::string("100|") + kRoutine + "3", 0), 0u) << thrown;
    EXPECT_NE(thrown.find("SHOW"), std::string::npos) << thrown;
    ASSERT_NE(condition, nullptr);
    // The proxy names the condition object, kept in the registry for Java.
    std::string conditionId = text((jstring)field(condition, "objectId", "Ljava/lang/String;"));
    RexxObjectPtr kept = ZolGetProxyObject(tc, tc->NewStringFromAsciiz(conditionId.c_str()));
    EXPECT_EQ(std::string(tc->ObjectToStringValue(tc->SendMessage1(kept, "AT", tc->NewStringFromAsciiz("CONDITION")))),
              "SYNTAX");
}

TEST_F(SendMessage, AnUnknownInstanceIsError2WithTheIdAsPassed)
{
    std::string longId(300, 'f');
    struct Case {
        const char *id;
        std::string shown;
    } cases[] = {
        {"0x1234", "0x1234"},
        {"no pointer", "no pointer"},
        {NULL, "null"},
        {longId.c_str(), longId.substr(0, 256)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        jobject condition = peer;  // anything but null
        EXPECT_EQ(send(c.id, probeId.c_str(), "show"), nullptr);
        EXPECT_EQ(takeRexxException(&condition),
                  "0|" + std::string(kRoutine) + "2: Rexx interpreter instance with the ID '" +
                      c.shown + "' could not be found");
        EXPECT_EQ(condition, nullptr);
    }
}

// A rajo with no record yet that sends to an instance no longer listed (its
// termination, already past, frees nothing more) or to no instance at all
// leaves no record behind: TearDown finds only the peer's.
TEST_F(SendMessage, AnUnlistedInstanceLeavesNoRecordOfANewRajo)
{
    jobject fresh = newRajo();
    ASSERT_NE(fresh, nullptr) << describeException();
    char id[RII_ID_SIZE];
    ASSERT_TRUE(formatTerminatedInstanceID(id));
    for (const char *target : {(const char *)id, "0x1234"}) {
        SCOPED_TRACE(target);
        EXPECT_EQ(send(target, probeId.c_str(), "show", NULL, {}, fresh), nullptr);
        EXPECT_EQ(takeRexxException(),
                  "0|" + std::string(kRoutine) + "2: Rexx interpreter instance with the ID '" +
                      target + "' could not be found");
    }
}

TEST_F(SendMessage, AnInstanceThatCannotBeAttachedIsError3)
{
    RexxInstance *other = NULL;
    RexxThreadContext *otherTc = NULL;
    ASSERT_EQ(RexxCreateInterpreter(&other, &otherTc, NULL), 1);
    ZolAddRexxInterpreterInstanceToList(otherTc);
    char id[RII_ID_SIZE];
    ZolFormatInstanceID(id, other);
    otherTc->DetachThread();
    other->Terminate();  // still listed, but no thread can attach any more

    jobject condition = peer;
    EXPECT_EQ(send(id, probeId.c_str(), "show"), nullptr);
    EXPECT_EQ(takeRexxException(&condition),
              "100|" + std::string(kRoutine) +
                  "3: could not AttachThread() to Rexx interpreter instance with the ID '" + id + "'");
    EXPECT_EQ(condition, nullptr);
}

TEST_F(SendMessage, ANullMessageNameIsRefusedBeforeAnythingRuns)
{
    jobject condition = peer;
    EXPECT_EQ(sendToProbe(NULL), nullptr);
    EXPECT_EQ(takeRexxException(&condition),
              "0|" + std::string(kRoutine) + "3: message name must not be null");
    EXPECT_EQ(condition, nullptr);
}

// ---- results

TEST_F(SendMessage, StringResultsGoThroughTheReturnTypeOthersIgnoreIt)
{
    std::string anotherId;
    struct Case {
        const char *message;
        const char *type;
        const char *expected;  // null: a RexxProxy
    } cases[] = {
        {"number", NULL, "String:0012"},
        {"number", "int", "Integer:12"},
        {"another", "int", NULL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.message) + " " + (c.type ? c.type : "-"));
        jobject result = sendToProbe(c.message, NULL, {NULL, NULL, NULL, NULL, c.type});
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
        if (c.expected != NULL)
            EXPECT_EQ(describe(result), c.expected);
        else
            EXPECT_EQ(describe(result).rfind("RexxProxy:", 0), 0u) << describe(result);
    }
}

TEST_F(SendMessage, AConversionJavaRefusesStaysPending)
{
    EXPECT_EQ(sendToProbe("number", NULL, {NULL, NULL, NULL, NULL, "long"}), nullptr);
    EXPECT_EQ(takeRexxException(), "IllegalArgumentException:java.lang.IllegalArgumentException: "
                                    "no conversion to long");
}

// The method throws a Java exception and returns: the exception is what Java
// sees, and no JNI call is made with it pending (no result is converted).
// A result whose UNINIT uses Java is released when the thread leaves the
// instance, and its UNINIT runs then: without the exception pending, which
// the caller still gets, not the one the UNINIT left.
TEST_F(SendMessage, AJavaExceptionTheMethodThrowsReachesTheCaller)
{
    RexxInstance *riid = NULL;
    RexxThreadContext *other = NULL;
    ASSERT_TRUE(createThrowingInstance(env, &riid, &other));
    ZolAddRexxInterpreterInstanceToList(other);
    const char source[] = "return .Thrower~new\n"
                          "::requires 'throwtest' LIBRARY\n"
                          "::class Thrower public\n"
                          "::method go\n  call ThrowJava\n  return 'after the throw'\n"
                          "::method goLeavingTidy\n  call ThrowJava\n  return .Tidy~new\n"
                          "::class Tidy\n"
                          "::method uninit\n  call UseJava\n";
    RexxRoutineObject routine = other->NewRoutine("thrower", source, strlen(source));
    ASSERT_NE(routine, nullptr);
    RexxObjectPtr thrower = other->CallRoutine(routine, NULL);
    ASSERT_NE(thrower, nullptr);
    std::string id = ZolAddProxyObject(other, thrower, NULL);
    char riidText[RII_ID_SIZE];
    ZolFormatInstanceID(riidText, riid);

    for (const char *message : {"go", "goLeavingTidy"}) {
        SCOPED_TRACE(message);
        EXPECT_EQ(send(riidText, id.c_str(), message), nullptr);
        EXPECT_EQ(takeRexxException(), "IllegalStateException:java.lang.IllegalStateException: "
                                        "thrown from Rexx");
    }
    EXPECT_TRUE(throwingPackage.uninitCalledJava);
    EXPECT_FALSE(throwingPackage.uninitSawPendingException);
    other->DetachThread();
}

// ---- the attachment registry

// A thread that holds no level before the call holds none after it.
TEST_F(SendMessage, AThreadUnknownToTheRegistryIsLeftUnknown)
{
    detachOuter();
    ASSERT_EQ(entryOf(pthread_self()), nullptr);
    EXPECT_EQ(describe(sendToProbe("show")), "String:0");
    EXPECT_EQ(entryOf(pthread_self()), nullptr);
    EXPECT_EQ(send("0x1234", probeId.c_str(), "show"), nullptr);
    EXPECT_EQ(takeRexxException().rfind(std::string("0|") + kRoutine + "2", 0), 0u);
    EXPECT_EQ(entryOf(pthread_self()), nullptr);

    attachOuter();  // what TearDown gives back
    entryBefore = entryOf(pthread_self());
    ASSERT_NE(entryBefore, nullptr);
    nodeBefore = entryBefore->pNode;
}

struct Joiner {
    pthread_t joinTo;
    pthread_barrier_t joined, done;
    int error;
};

// A second thread joins the calling thread's interface and holds it until
// told to leave.
void *joinInterface(void *arg)
{
    Joiner *j = (Joiner *)arg;
    STRUCT_PARAM p;
    memset(&p, 0, size_STRUCT_PARAM);
    p.attachToTid = j->joinTo;
    pthread_mutex_lock(&JRST_lock);
    environmentAttachTo(&p, 0);
    pthread_mutex_unlock(&JRST_lock);
    j->error = p.error;
    pthread_barrier_wait(&j->joined);
    pthread_barrier_wait(&j->done);
    pthread_mutex_lock(&JRST_lock);
    environmentDetachFrom(&p, 0);
    pthread_mutex_unlock(&JRST_lock);
    return NULL;
}

// While another thread shares this thread's interface, a call for another
// rajo cannot be taken: error 1, and nothing is sent.
TEST_F(SendMessage, ASharedInterfaceRefusesAnotherRajo)
{
    Joiner j;
    j.joinTo = pthread_self();
    j.error = 1;
    pthread_barrier_init(&j.joined, NULL, 2);
    pthread_barrier_init(&j.done, NULL, 2);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, NULL, joinInterface, &j), 0);
    pthread_barrier_wait(&j.joined);
    ASSERT_EQ(j.error, 0);

    jobject other = newRajo();
    ASSERT_NE(other, nullptr) << describeException();
    run(".local~put(0, 'SENT')");
    run(".local~put(.Counter, 'COUNTER')\n"
        "::class Counter\n"
        "::method bump class\n"
        "  .local~put(.local~sent + 1, 'SENT')\n");
    std::string counterId = ZolAddProxyObject(tc, tc->SendMessage0(tc->GetLocalEnvironment(), "COUNTER"), NULL);
    jobject condition = peer;
    EXPECT_EQ(send(instanceId().c_str(), counterId.c_str(), "bump", NULL, {}, other), nullptr);
    std::string thrown = takeRexxException(&condition);
    EXPECT_EQ(thrown.rfind(std::string("0|") + kRoutine + "1", 0), 0u) << thrown;
    EXPECT_EQ(condition, nullptr);
    // The same rajo is still welcome.
    EXPECT_EQ(describe(send(instanceId().c_str(), counterId.c_str(), "bump")), "null");
    EXPECT_EQ(std::string(tc->ObjectToStringValue(tc->SendMessage0(tc->GetLocalEnvironment(), "SENT"))), "1");

    pthread_barrier_wait(&j.done);
    pthread_join(thread, NULL);
    pthread_barrier_destroy(&j.joined);
    pthread_barrier_destroy(&j.done);
}

} // namespace
