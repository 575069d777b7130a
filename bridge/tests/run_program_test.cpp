// Java running Rexx code: the native method called straight through its
// export with a real JNIEnv and a stand-in RexxAndJava (run_program_peers/),
// so its null result is seen as the Java side would drop it, against a real
// listed interpreter instance of the stand-in runtime.  Every call also
// checks that the thread's attachment registry is as it was before.  The
// JVM, the list and the registries live once per process, so every case
// runs in a process of its own, as ctest runs them.
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"
#include "java2rexx/instances.h"
#include "java2rexx/run_program.h"
#include "jvm/registry.h"
#include "support/java_fixture.h"
#include "support/terminated_instance.h"
#include "support/throwing_package.h"

namespace {

typedef jint(JNICALL *CreateJavaVM)(JavaVM **, void **, void *);

const std::string kPrefix = "Korvane/routine/jniRexxRunProgram(), error ";
const char *const kBogusID = "0x1234";

bool isFree(pthread_mutex_t *lock)
{
    if (pthread_mutex_trylock(lock) != 0)
        return false;
    pthread_mutex_unlock(lock);
    return true;
}

// The threads of the attachment registry as text: every thread entry with
// its nodes (levels, instance, rajo record).  The rajo records are left out:
// the registry keeps them when their last node goes.
std::string registryText()
{
    char line[160];
    std::string text;
    pthread_mutex_lock(&JRST_lock);
    for (STRUCT_TID2NODE *t = pRoot_TID2NODE; t != NULL; t = t->pNext) {
        snprintf(line, sizeof line, "tid %lu:", (unsigned long)t->tid);
        text += line;
        for (STRUCT_NODE *n = t->pNode; n != NULL; n = n->pNext) {
            snprintf(line, sizeof line, " node(%d,%p,%p)", n->refCount, (void *)n->riid,
                     (void *)n->pRAJO);
            text += line;
        }
        text += "\n";
    }
    pthread_mutex_unlock(&JRST_lock);
    return text;
}

// What one call answered and left pending.
struct Outcome {
    jobject result = NULL;
    std::string thrownClass;  // empty: nothing pending
    std::string message;
    int code = -1;            // of a RexxException
    jobject condition = NULL; // its proxy
};

class RunProgram : public JavaFixture {
protected:
    JavaVM *vm = NULL;
    jobject peer = NULL;   // the calling rajo
    jobject other = NULL;  // a rajo the thread was attached with before
    RexxThreadContext *tc = NULL;
    STRUCT_PARAM held;     // that earlier attachment, one level

    void SetUp() override
    {
        zolInitLocks();
        ASSERT_EQ(pRoot_RII, nullptr) << "each case needs a process of its own";
        startVm();
        ASSERT_EQ(env->PushLocalFrame(512), JNI_OK);
        jclass cls = env->FindClass("org/velmora/bsf/engines/rexx/RexxAndJava");
        ASSERT_NE(cls, nullptr) << describeException();
        jmethodID init = env->GetMethodID(cls, "<init>", "()V");
        jmethodID registerBSF = env->GetMethodID(cls, "jniRegisterBSF", "()I");
        ASSERT_TRUE(init && registerBSF) << describeException();
        peer = env->NewObject(cls, init);  // its static initializer loads the library
        other = env->NewObject(cls, init);
        ASSERT_TRUE(peer && other) << describeException();
        jint registered = env->CallIntMethod(peer, registerBSF);
        ASSERT_FALSE(env->ExceptionCheck()) << describeException();
        ASSERT_EQ(registered, 1);
        ASSERT_NE(defaultJVM->clzRexxProxy, nullptr);

        RexxInstance *riid = NULL;
        ASSERT_EQ(RexxCreateInterpreter(&riid, &tc, NULL), 1);
        ZolAddRexxInterpreterInstanceToList(tc);
        holdOtherAttachment();
    }
    void TearDown() override
    {
        EXPECT_TRUE(isFree(&RII_lock));
        EXPECT_TRUE(isFree(&REGISTRY_lock));
        EXPECT_TRUE(isFree(&JRST_lock));
        releaseOtherAttachment();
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
        std::string classPath = "-Djava.class.path=" RUN_PROGRAM_PEER_CLASSES;
        std::string library = "-Dkorvane.library=" KORVANE_LIBRARY_FILE;
        JavaVMOption options[] = {{&classPath[0], NULL}, {&library[0], NULL},
                                  {(char *)"-Dfile.encoding=UTF-8", NULL}};
        JavaVMInitArgs args;
        memset(&args, 0, sizeof args);
        args.version = JNI_VERSION_1_8;
        args.nOptions = 3;
        args.options = options;
        ASSERT_EQ(create(&vm, (void **)&env, &args), JNI_OK);
    }
    // The thread was attached for another purpose before the run; the run
    // must give back exactly its own level.
    void holdOtherAttachment()
    {
        memset(&held, 0, size_STRUCT_PARAM);
        held.rajo = other;
        held.riid = tc->instance;
        pthread_mutex_lock(&JRST_lock);
        environmentAttachTo(&held, 0);
        pthread_mutex_unlock(&JRST_lock);
        ASSERT_EQ(held.error, 0);
    }
    void releaseOtherAttachment()
    {
        if (held.tid == 0)
            return;
        pthread_mutex_lock(&JRST_lock);
        environmentDetachFrom(&held, 0);
        pthread_mutex_unlock(&JRST_lock);
        held.tid = 0;
    }

    // ---- Java helpers

    std::string className(jobject o)
    {
        jclass cls = env->GetObjectClass(o);
        jmethodID getName =
            env->GetMethodID(env->GetObjectClass(cls), "getName", "()Ljava/lang/String;");
        jstring name = (jstring)env->CallObjectMethod(cls, getName);
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
        return text(name);
    }
    std::string proxyObjectID(jobject proxy)
    {
        return text((jstring)field(proxy, "objectId", "Ljava/lang/String;"));
    }
    std::string proxyInstanceID(jobject proxy)
    {
        return text((jstring)field(proxy, "instanceId", "Ljava/lang/String;"));
    }

    // Calls the export as Java would and takes what it left pending; the
    // registry must be as before.
    Outcome run(const char *id, jint type, const char *file, const char *data,
                jobjectArray args = NULL, jobject rajo = NULL)
    {
        std::string before = registryText();
        Outcome o;
        o.result = Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxRunProgram(
            env, rajo != NULL ? rajo : peer, jstr(id), type, jstr(file), jstr(data), args);
        EXPECT_EQ(registryText(), before) << "registry changed by type " << type;
        jthrowable thrown = env->ExceptionOccurred();
        if (thrown == NULL)
            return o;
        env->ExceptionClear();
        o.thrownClass = className(thrown);
        jmethodID getMessage =
            env->GetMethodID(defaultJVM->clzThrowable, "getMessage", "()Ljava/lang/String;");
        jstring message = (jstring)env->CallObjectMethod(thrown, getMessage);
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
        o.message = text(message);
        if (o.thrownClass == "org.velmora.bsf.engines.rexx.RexxException") {
            jclass cls = env->GetObjectClass(thrown);
            o.code = env->GetIntField(thrown, env->GetFieldID(cls, "code", "I"));
            o.condition = field(thrown, "condition", "Lorg/velmora/bsf/engines/rexx/RexxProxy;");
        }
        return o;
    }
    Outcome runHere(jint type, const char *file, const char *data, jobjectArray args = NULL)
    {
        return run(instanceId().c_str(), type, file, data, args);
    }
    void expectString(const Outcome &o, const std::string &expected)
    {
        EXPECT_EQ(o.thrownClass, "") << o.message;
        ASSERT_NE(o.result, nullptr);
        ASSERT_EQ(className(o.result), "java.lang.String");
        EXPECT_EQ(text((jstring)o.result), expected);
    }
    void expectBridgeError(const Outcome &o, int code, const std::string &message)
    {
        EXPECT_EQ(o.result, nullptr);
        EXPECT_EQ(o.thrownClass, "org.velmora.bsf.engines.rexx.RexxException");
        EXPECT_EQ(o.code, code);
        EXPECT_EQ(o.message, message);
        EXPECT_EQ(o.condition, nullptr);
    }

    // ---- Rexx helpers

    std::string instanceId()
    {
        char id[RII_ID_SIZE];
        return ZolFormatInstanceID(id, tc->instance);
    }
    // The object the registry holds under a proxy's object ID.
    RexxObjectPtr registered(jobject proxy)
    {
        return tc->SendMessage1(OREXX_REGISTRY, "AT",
                                tc->NewStringFromAsciiz(proxyObjectID(proxy).c_str()));
    }
    std::string str(RexxObjectPtr o) { return o != NULL ? tc->ObjectToStringValue(o) : "NULL"; }
};

std::string fixture(const char *name)
{
    return std::string(RUN_PROGRAM_FIXTURES "/") + name;
}

// ---- argument checks, instance look-up, instance attachment

struct ArgumentCase {
    jint type;
    const char *file;
    const char *data;
    const char *id;  // null: the listed instance
    std::string message;
};

// The first broken rule wins, and an unknown instance counts only after
// the arguments passed.
TEST_F(RunProgram, ArgumentErrorsComeInPriorityOrderBeforeTheInstanceLookUp)
{
    const std::string typeRange =
        "argument 'invocationType' can only be one of '1', '2', '3' or '4', found: [";
    const ArgumentCase cases[] = {
        {0, NULL, NULL, kBogusID, kPrefix + "2: " + typeRange + "0]"},
        {5, NULL, "say 1", NULL, kPrefix + "2: " + typeRange + "5]"},
        {-1, "f", NULL, NULL, kPrefix + "2: " + typeRange + "-1]"},
        {1, NULL, "say 1", kBogusID, kPrefix + "3: argument 'fileName' must not be 'null'"},
        {4, NULL, NULL, NULL, kPrefix + "3: argument 'fileName' must not be 'null'"},
        {2, "f", NULL, kBogusID,
         kPrefix + "4: argument 'invocationType' is '2', therefore 'programData' must not be 'null'"},
        {4, "f", NULL, NULL,
         kPrefix + "4: argument 'invocationType' is '4', therefore 'programData' must not be 'null'"},
        {1, "f", "say 1", kBogusID,
         kPrefix + "5: argument 'invocationType' is '1', therefore 'programData' must be 'null'"},
        {3, "f", "say 1", NULL,
         kPrefix + "5: argument 'invocationType' is '3', therefore 'programData' must be 'null'"},
        {1, "f", NULL, kBogusID,
         kPrefix + "7: Rexx interpreter instance with the ID '0x1234' could not be found"},
        {2, "f", "return 1", "not an ID",
         kPrefix + "7: Rexx interpreter instance with the ID '(nil)' could not be found"},
    };
    std::string here = instanceId();
    for (const ArgumentCase &c : cases) {
        SCOPED_TRACE(c.message);
        expectBridgeError(run(c.id != NULL ? c.id : here.c_str(), c.type, c.file, c.data), 0,
                          c.message);
    }
}

// A rajo with no record yet that runs code in an instance no longer listed
// (its termination, already past, frees nothing more) leaves no record.
TEST_F(RunProgram, AnUnlistedInstanceLeavesNoRecordOfANewRajo)
{
    jclass cls = env->FindClass("org/velmora/bsf/engines/rexx/RexxAndJava");
    jmethodID init = cls != NULL ? env->GetMethodID(cls, "<init>", "()V") : NULL;
    jobject fresh = init != NULL ? env->NewObject(cls, init) : NULL;
    ASSERT_NE(fresh, nullptr) << describeException();
    char id[RII_ID_SIZE];
    ASSERT_TRUE(formatTerminatedInstanceID(id));
    auto records = [] {
        int n = 0;
        pthread_mutex_lock(&JRST_lock);
        for (STRUCT_RAJO *r = pRoot_RAJO; r != NULL; r = r->pNext)
            n++;
        pthread_mutex_unlock(&JRST_lock);
        return n;
    };
    int before = records();
    expectBridgeError(run(id, 2, "f", "return 1", NULL, fresh), 0,
                      kPrefix + "7: Rexx interpreter instance with the ID '" + id + "' could not be found");
    EXPECT_EQ(records(), before);
}

// An instance that is still listed but terminated refuses the thread.
TEST_F(RunProgram, ATerminatedListedInstanceGivesError8)
{
    RexxInstance *gone = NULL;
    RexxThreadContext *goneTc = NULL;
    ASSERT_EQ(RexxCreateInterpreter(&gone, &goneTc, NULL), 1);
    ZolAddRexxInterpreterInstanceToList(goneTc);
    goneTc->DetachThread();
    gone->Terminate();
    char id[RII_ID_SIZE];
    ZolFormatInstanceID(id, gone);
    expectBridgeError(run(id, 2, "f", "return 1"), 100,
                      kPrefix + "8: could not AttachThread() to Rexx interpreter instance with "
                                "the ID '" + id + "'");
}

// With no earlier attachment the thread leaves no trace in the registry.
TEST_F(RunProgram, AnUnregisteredThreadLeavesTheRegistryEmpty)
{
    releaseOtherAttachment();
    ASSERT_EQ(pRoot_TID2NODE, nullptr);
    expectString(runHere(2, "plain", "return 'ran'"), "ran");
    expectBridgeError(runHere(9, "f", NULL), 0,
                      kPrefix + "2: argument 'invocationType' can only be one of '1', '2', '3' "
                                "or '4', found: [9]");
    EXPECT_EQ(pRoot_TID2NODE, nullptr);
}

// ---- runs and their results

TEST_F(RunProgram, AProgramFileRunsWithConvertedArguments)
{
    std::string file = fixture("echo.rex");
    expectString(runHere(1, file.c_str(), NULL, javaArray({"a", "b"})), "file got 2 args: a+b");
    expectString(runHere(1, file.c_str(), NULL, NULL), "file got 0 args: +");
}

TEST_F(RunProgram, ProgramTextRunsAsARoutineWithConvertedArguments)
{
    const char *text = "use arg a, b, c\n"
                       "return arg() a || '-' || b (c == .nil)";
    expectString(runHere(2, "snippet", text, javaArray({"x", "y", NULL})), "3 x-y 1");
    // The routine carries the name it was given.
    expectString(runHere(2, "named.rex", "return .context~name", NULL), "named.rex");
}

TEST_F(RunProgram, NoResultOrNilGivesNullWithoutException)
{
    const char *texts[] = {"return", "nop", "return .nil"};
    for (const char *t : texts) {
        SCOPED_TRACE(t);
        Outcome o = runHere(2, "empty", t);
        EXPECT_EQ(o.thrownClass, "") << o.message;
        EXPECT_EQ(o.result, nullptr);
    }
}

// Both kinds of package come back as a proxy of the package object, and the
// arguments are not passed to the prolog.
TEST_F(RunProgram, PackagesComeBackAsProxiesOfThePackageObject)
{
    std::string file = fixture("package.rex");
    struct {
        jint type;
        const char *file;
        const char *data;
    } cases[] = {
        {3, file.c_str(), NULL},
        {4, "fromText", "if arg() > 0 then raise syntax 40.1\n"
                        "::routine greet public\n  return 'hello from text'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        Outcome o = runHere(c.type, c.file, c.data, javaArray({"ignored"}));
        EXPECT_EQ(o.thrownClass, "") << o.message;
        ASSERT_NE(o.result, nullptr);
        ASSERT_EQ(className(o.result), "org.velmora.bsf.engines.rexx.RexxProxy");
        EXPECT_EQ(proxyInstanceID(o.result), instanceId());
        RexxObjectPtr package = registered(o.result);
        ASSERT_NE(package, nullptr);
        EXPECT_TRUE(tc->IsOfType(package, "Package")) << str(package);
    }
}

// Bad syntax, a runtime error and a raised condition all come back as
// error 9 with the condition object behind the proxy.
TEST_F(RunProgram, ConditionsGiveError9WithAProxyOfTheConditionObject)
{
    struct {
        const char *text;
        const char *condition;
    } cases[] = {
        {"say 'unterminated", "SYNTAX"},
        {"x = 1 + 'a'", "SYNTAX"},
        {"raise user oops", "USER OOPS"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Outcome o = runHere(2, "faulty", c.text);
        EXPECT_EQ(o.result, nullptr);
        EXPECT_EQ(o.thrownClass, "org.velmora.bsf.engines.rexx.RexxException");
        EXPECT_EQ(o.code, 100);
        EXPECT_EQ(o.message.rfind("Korvane/routine/jniRexxRunProgram(), error 9", 0), 0u)
            << o.message;
        ASSERT_NE(o.condition, nullptr);
        EXPECT_EQ(proxyInstanceID(o.condition), instanceId());
        RexxObjectPtr condition = registered(o.condition);
        ASSERT_NE(condition, nullptr);
        ASSERT_TRUE(tc->IsDirectory(condition));
        EXPECT_EQ(str(tc->DirectoryAt((RexxDirectoryObject)condition, "CONDITION")), c.condition);
    }
    // The thread's own context of the instance is left without a condition.
    EXPECT_FALSE(tc->CheckCondition());
}

// A condition while the arguments are converted (the support class's
// BSF.WRAP fails) is reported the same way, and the code does not run.
TEST_F(RunProgram, AConditionWhileConvertingArgumentsIsError9AndNothingRuns)
{
    const char *source = ".local~put(.BSF, 'BSF')\n"
                         "::class BSF\n"
                         "::method 'BSF.WRAP' class\n"
                         "  raise syntax 93.900 array('no wrapping')\n";
    RexxRoutineObject install = tc->NewRoutine("install", source, strlen(source));
    ASSERT_NE(install, nullptr);
    tc->CallRoutine(install, NULL);
    ASSERT_FALSE(tc->CheckCondition());

    Outcome o = runHere(2, "never", ".local~put('ran', 'RAN')", javaArray({"<O>x"}));
    EXPECT_EQ(o.result, nullptr);
    EXPECT_EQ(o.code, 100) << o.thrownClass << ": " << o.message;
    EXPECT_EQ(o.message.rfind("Korvane/routine/jniRexxRunProgram(), error 9", 0), 0u) << o.message;
    EXPECT_NE(o.message.find("no wrapping"), std::string::npos) << o.message;
    ASSERT_NE(o.condition, nullptr);
    EXPECT_EQ(tc->DirectoryAt(tc->GetLocalEnvironment(), "RAN"), nullptr);
}

// The code throws a Java exception for its caller and returns an object
// whose UNINIT uses Java.  The object goes when the thread leaves the
// instance, and its UNINIT runs then, without the exception pending; the
// caller still gets the exception.
TEST_F(RunProgram, AJavaExceptionTheCodeThrowsOutlivesTheUninitsAtTheDetach)
{
    RexxInstance *riid = NULL;
    RexxThreadContext *thrower = NULL;
    ASSERT_TRUE(createThrowingInstance(env, &riid, &thrower));
    ZolAddRexxInterpreterInstanceToList(thrower);
    char id[RII_ID_SIZE];
    ZolFormatInstanceID(id, riid);

    Outcome o = run(id, 2, "thrower",
                    "call ThrowJava\n"
                    "return .Tidy~new\n"
                    "::requires 'throwtest' LIBRARY\n"
                    "::class Tidy\n"
                    "::method uninit\n  call UseJava\n");
    EXPECT_EQ(o.result, nullptr);
    EXPECT_EQ(o.thrownClass, "java.lang.IllegalStateException");
    EXPECT_EQ(o.message, "thrown from Rexx");
    EXPECT_TRUE(throwingPackage.uninitCalledJava);
    EXPECT_FALSE(throwingPackage.uninitSawPendingException);
    thrower->DetachThread();
}

}  // namespace
