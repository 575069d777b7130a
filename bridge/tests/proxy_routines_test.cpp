// BsfCreateRexxProxy and BsfRexxProxy called from Rexx code of a real,
// listed interpreter instance, with a JVM created in this process (test
// stand-ins of the peer classes, proxy_peers/) and the test
// BSF_OnTheFly.cls of proxy_routines/ on REXX_PATH.  The thread already
// works for a stand-in RexxAndJava, as after BsfLoadJava.  The Rexx side's
// BSF class is faked per case: its instances answer GETREXXOBJECTID and
// GETREXXUSERDATAID by asking the Java bean registry of the stand-in through
// two test routines.  One JVM per process: every case runs alone.
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"
#include "java2rexx/instances.h"
#include "jvm/error_texts.h"
#include "jvm/jvm_record.h"
#include "jvm/registry.h"
#include "support/in_process_jvm.h"

namespace {

// The slash form is what FindClass and JNI signatures take; a name with dots would not be found.
const char kRajo[] = "org/velmora/bsf/engines/rexx/RexxAndJava";
const char kProxy[] = "org/velmora/bsf/engines/rexx/RexxProxy";

// SetUp stores it because a native Rexx routine receives only its call context, not a JNIEnv. A
// JNIEnv is valid only on its own thread, so the scripts must run on the thread that created the
// JVM. In the test without a JVM it stays NULL, and that test leaves out the support class whose
// methods would reach it.
JNIEnv *testEnv = NULL;  // the process's one JVM, on the test thread

// The fake support class: BSF.WRAP makes an instance for a key; its object
// name is the key without the type marker.  A Rexx object with
// UNO.BSFOBJECT wraps one.
const char kSupport[] =
    "::class BSF public\n"
    "::method 'BSF.WRAP' class\n"
    "  return self~new(arg(1))\n"
    "::method init\n"
    "  expose name\n"
    "  use arg name\n"
    "  if name~substr(1, 1) == '<' & name~substr(3, 1) == '>' then name = name~substr(4)\n"
    "::method objectName\n"
    "  expose name\n"
    "  return name\n"
    "::method getRexxObjectID\n"
    "  expose name\n"
    "  return JavaObjectId(name)\n"
    "::method getRexxUserDataID\n"
    "  expose name\n"
    "  return JavaUserDataId(name)\n"
    "::class UnoLike public\n"
    "::method 'UNO.BSFOBJECT'\n"
    "  return .BSF~new('<O>x.y.Z')\n";

// Calls a static String(String) of the stand-in RexxAndJava; null answers
// .nil, a Java exception becomes a SYNTAX condition.
RexxObjectPtr askJava(RexxCallContext *context, const char *method, CSTRING key)
{
    JNIEnv *env = testEnv;
    jclass cls = env->FindClass(kRajo);
    jmethodID mid = env->GetStaticMethodID(cls, method, "(Ljava/lang/String;)Ljava/lang/String;");
    jstring jkey = env->NewStringUTF(key);
    jstring id = (jstring)env->CallStaticObjectMethod(cls, mid, jkey);
    RexxObjectPtr result = context->Nil();
    // The check comes before id is used: after a throw the returned reference means nothing, and
    // few JNI functions may be called until the exception is cleared. RaiseException1 only sets
    // the Rexx condition, so control still reaches the releases below.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        context->RaiseException1(40900, context->NewStringFromAsciiz("Java threw"));
    } else if (id != NULL) {
        const char *chars = env->GetStringUTFChars(id, NULL);
        result = context->NewStringFromAsciiz(chars);
        env->ReleaseStringUTFChars(id, chars);
    }
    // These calls come from Rexx, not from Java, so no return to Java frees the local references.
    // Without the deletes they would fill the frame pushed in SetUp until TearDown pops it.
    env->DeleteLocalRef(id);
    env->DeleteLocalRef(jkey);
    env->DeleteLocalRef(cls);
    return result;
}

// Typed-style routines are entered in two ways. With a NULL argv the interpreter asks for the
// signature, which must be static because its address is returned. Otherwise argv[0] takes the
// result, and the Rexx arguments start at argv[1].
uint16_t *JavaObjectId(RexxCallContext *context, ValueDescriptor *argv)
{
    static uint16_t signature[] = {RXARG_OBJECT, RXARG_CSTRING, RXARG_END};
    if (argv == NULL)
        return signature;
    argv[0].value.value_RexxObjectPtr = askJava(context, "objectIdOf", argv[1].value.value_CSTRING);
    argv[0].type = RXARG_OBJECT;
    return NULL;
}

// Works like JavaObjectId but asks for the user data's ID. A proxy without user data has a null
// ID, which askJava turns into .nil.
uint16_t *JavaUserDataId(RexxCallContext *context, ValueDescriptor *argv)
{
    static uint16_t signature[] = {RXARG_OBJECT, RXARG_CSTRING, RXARG_END};
    if (argv == NULL)
        return signature;
    argv[0].value.value_RexxObjectPtr = askJava(context, "userDataIdOf", argv[1].value.value_CSTRING);
    argv[0].type = RXARG_OBJECT;
    return NULL;
}

// The interpreter reads the table up to the entry whose style is 0, so new routines go before that
// one.
RexxRoutineEntry testRoutines[] = {
    {ROUTINE_TYPED_STYLE, 0, "JavaObjectId", (void *)JavaObjectId, 0, 0},
    {ROUTINE_TYPED_STYLE, 0, "JavaUserDataId", (void *)JavaUserDataId, 0, 0},
    {0, 0, NULL, NULL, 0, 0},
};

// The two NULLs after the version are the loader and unloader, the last one is the method table:
// this package offers routines only.
RexxPackageEntry testPackage = {
    sizeof(RexxPackageEntry), REXX_PACKAGE_API_NO, REXX_INTERPRETER_VERSION, "proxytest", "1.0",
    NULL, NULL, testRoutines, NULL,
};

// A listed instance knowing the bridge as "Korvane" and the test routines,
// finding the test BSF_OnTheFly.cls on REXX_PATH.
RexxThreadContext *newInstance()
{
    // Set before the interpreter is created; the 1 overwrites a REXX_PATH inherited from the
    // environment, which could lead to another BSF_OnTheFly.cls.
    setenv("REXX_PATH", PROXY_REXX_FIXTURES, 1);
    // Both records are static because the options carry only their addresses. Registering them
    // lets "::requires ... LIBRARY" in the scripts find the packages inside this program, with no
    // shared library to load.
    static RexxLibraryPackage korvane = {"Korvane", &bsf_package_entry};
    static RexxLibraryPackage tests = {"proxytest", &testPackage};
    RexxOption options[] = {{REGISTER_LIBRARY, {&korvane}}, {REGISTER_LIBRARY, {&tests}}, {NULL, {NULL}}};
    RexxInstance *riid = NULL;
    RexxThreadContext *tc = NULL;
    if (!RexxCreateInterpreter(&riid, &tc, options))
        return NULL;
    ZolAddRexxInterpreterInstanceToList(tc);
    return tc;
}

// Runs `code` (with the fake BSF class unless withSupport is false) and
// answers its result's text, or, for a SYNTAX trapped in the code, "<code>:
// <message> | <BSF_ERROR_MESSAGE or its symbol state>".  A condition that
// escapes the code reads "<escaped> ...".
std::string runRexx(RexxThreadContext *tc, const std::string &code, bool withSupport = true,
                    const std::string &classes = "")
{
    // The pieces must stay in this order: the trap has to be set before the code runs, and the
    // first :: directive ends the main code, so the classes come last. The code must return by
    // itself or it falls into the syntax label. SYMBOL answers LIT for a variable that was never
    // set, so a text ending in "| LIT" shows that the bridge left BSF_ERROR_MESSAGE alone.
    std::string source = "signal on syntax\n" + code +
                         "\nsyntax:\n"
                         "c = condition('O')\n"
                         "if symbol('BSF_ERROR_MESSAGE') == 'VAR' then v = bsf_error_message\n"
                         "else v = symbol('BSF_ERROR_MESSAGE')\n"
                         "return c~code':' c~message '|' v\n"
                         "::requires \"Korvane\" LIBRARY\n::requires \"proxytest\" LIBRARY\n" +
                         (withSupport ? kSupport : "") + classes;
    RexxRoutineObject routine = tc->NewRoutine("proxies", source.data(), source.size());
    RexxObjectPtr result = routine != NULL ? tc->CallRoutine(routine, NULL) : NULL;
    // Also catches source that does not translate, since the trap inside the code is not yet
    // active then. The condition is cleared after its message is copied, so that the next call on
    // this thread context starts without one.
    if (tc->CheckCondition()) {
        RexxCondition c;
        tc->DecodeConditionInfo(tc->GetConditionInfo(), &c);
        std::string text = "<escaped> ";
        text += c.message != NULL ? tc->ObjectToStringValue(c.message) : "";
        tc->ClearCondition();
        return text;
    }
    return result != NULL ? tc->ObjectToStringValue(result) : "<no result>";
}

// Uses trylock so that a mutex left locked shows up as a failed expectation and not as a test that
// hangs.
bool isFree(pthread_mutex_t *lock)
{
    if (pthread_mutex_trylock(lock) != 0)
        return false;
    pthread_mutex_unlock(lock);
    return true;
}

size_t itemsOf(RexxThreadContext *tc, RexxObjectPtr collection)
{
    return (size_t)atol(tc->ObjectToStringValue(tc->SendMessage0(collection, "ITEMS")));
}

class ProxyRoutines : public testing::Test {
protected:
    JavaVM *vm = NULL;
    JNIEnv *env = NULL;
    jclass rajoClass = NULL;
    jobject rajo = NULL;
    RexxThreadContext *tc = NULL;
    STRUCT_PARAM outer;  // the level the thread holds for the rajo
    // GoogleTest runs TearDown even when an ASSERT ends SetUp early. This flag, like the NULL
    // checks on env and vm, keeps TearDown from undoing steps that were never reached.
    bool attached = false;

    void SetUp() override
    {
        zolInitLocks();
        // A listed instance would be left from an earlier case, since TearDown does not take it
        // off the list. After DestroyJavaVM the process could not get a second JVM either.
        ASSERT_EQ(pRoot_RII, nullptr) << "each case needs a process of its own";
        std::string why = createInProcessJvm(
            {"-Djava.class.path=" PROXY_PEER_CLASSES, "-Dfile.encoding=UTF-8"}, &vm, &env);
        ASSERT_EQ(why, "");
        testEnv = env;
        // The helpers below create local references and do not delete them. The test never returns
        // to Java, so this frame holds them until TearDown pops it.
        ASSERT_EQ(env->PushLocalFrame(512), JNI_OK);
        init_STRUCT_JVM(env, defaultJVM, vm);
        ASSERT_NE(defaultJVM->midNewJavaOrExtendedProxyInstanceFromRexx, nullptr);
        rajoClass = env->FindClass(kRajo);
        ASSERT_NE(rajoClass, nullptr);
        rajo = env->NewObject(rajoClass, env->GetMethodID(rajoClass, "<init>", "()V"));
        ASSERT_NE(rajo, nullptr);
        tc = newInstance();
        ASSERT_NE(tc, nullptr);

        // Everything not set here must be zero, error included, as it is checked after the attach.
        // The attach is made under JRST_lock, and so is the matching detach in TearDown.
        memset(&outer, 0, size_STRUCT_PARAM);
        outer.env = env;
        outer.rajo = rajo;
        pthread_mutex_lock(&JRST_lock);
        environmentAttachTo(&outer, 0);
        pthread_mutex_unlock(&JRST_lock);
        ASSERT_EQ(outer.error, 0);
        attached = true;
    }
    void TearDown() override
    {
        // Looked at first, because the detach below takes JRST_lock itself.
        EXPECT_TRUE(isFree(&JRST_lock));
        EXPECT_TRUE(isFree(&REGISTRY_lock));
        if (attached) {
            // Every call closed its bracket: the thread holds only our level.
            ASSERT_NE(pRoot_TID2NODE, nullptr);
            // The 1 is the attach made in SetUp. A routine that returned, even with an error,
            // without detaching its own level would leave 2 here.
            EXPECT_EQ(pRoot_TID2NODE->pNode->refCount, 1);
            pthread_mutex_lock(&JRST_lock);
            environmentDetachFrom(&outer, 0);
            pthread_mutex_unlock(&JRST_lock);
        }
        if (env != NULL) {
            // A Java exception left pending by the bridge fails the test; it is then cleared so
            // that the JVM is not shut down with it.
            EXPECT_FALSE(env->ExceptionCheck());
            env->ExceptionClear();
            env->PopLocalFrame(NULL);
        }
        if (vm != NULL)
            vm->DestroyJavaVM();
    }

    // ---- the stand-ins' state

    std::string text(jobject s)
    {
        // A Java null becomes the word "null", which the expectations compare against, for example
        // for the ID of missing user data.
        if (s == NULL)
            return "null";
        const char *chars = env->GetStringUTFChars((jstring)s, NULL);
        std::string copy = chars;
        env->ReleaseStringUTFChars((jstring)s, chars);
        return copy;
    }
    std::string callLog()
    {
        jmethodID mid = env->GetStaticMethodID(rajoClass, "callLog", "()Ljava/lang/String;");
        jobject log = env->CallStaticObjectMethod(rajoClass, mid);
        EXPECT_FALSE(env->ExceptionCheck());
        return text(log);
    }
    void setStatic(const char *cls, const char *name, bool value)
    {
        jclass c = env->FindClass(cls);
        env->SetStaticBooleanField(c, env->GetStaticFieldID(c, name, "Z"), value);
    }
    void setMarker(const char *marker)
    {
        env->SetStaticObjectField(rajoClass, env->GetStaticFieldID(rajoClass, "marker", "Ljava/lang/String;"),
                                  env->NewStringUTF(marker));
    }
    // The RexxProxy behind bean `key` of the stand-in registry.
    jobject proxyOf(const char *key)
    {
        jmethodID mid = env->GetStaticMethodID(rajoClass, "proxyOf",
                                               "(Ljava/lang/String;)Lorg/velmora/bsf/engines/rexx/RexxProxy;");
        // A throw counts as a failure here and is cleared at once, so TearDown does not report it
        // again. Callers check the answer for null before they read its fields.
        jobject p = env->CallStaticObjectMethod(rajoClass, mid, env->NewStringUTF(key));
        EXPECT_FALSE(env->ExceptionCheck());
        env->ExceptionClear();
        return p;
    }
    std::string field(jobject o, const char *name)
    {
        jclass c = env->GetObjectClass(o);
        // Reads String fields only, because the signature is fixed. The field is looked up in the
        // object's own class, so o must not be null.
        return text(env->GetObjectField(o, env->GetFieldID(c, name, "Ljava/lang/String;")));
    }
    std::string lastInterfaces()
    {
        jclass c = env->FindClass(kProxy);
        jobjectArray a = (jobjectArray)env->GetStaticObjectField(
            c, env->GetStaticFieldID(c, "lastInterfaces", "[Ljava/lang/Object;"));
        if (a == NULL)
            return "none";
        std::string out;
        for (jsize i = 0; i < env->GetArrayLength(a); i++)
            out += (i ? "," : "") + text(env->GetObjectArrayElement(a, i));
        return out;
    }
    std::string instanceId()
    {
        // The formatted ID is copied into the returned string while this local buffer still
        // exists.
        char id[RII_ID_SIZE];
        return ZolFormatInstanceID(id, tc->instance);
    }
};

// Start of the expected texts: the condition code as runRexx prints it, then the message up to the
// error number, which the tests append.
const char kCreate[] = "40.900: Korvane/routine/BsfCreateRexxProxy(), error ";
const char kLook[] = "40.900: Korvane/routine/BsfRexxProxy(), error ";

TEST_F(ProxyRoutines, PlainObjectIsExportedAndFoundBehindItsProxy)
{
    // The object is put into .local so that the C++ side can fetch the very same one and compare
    // its ID. The count is 1 while only p exists. Exporting o again raises it to 2, and both q and
    // p report 2, so the two proxies share one registration.
    std::string seen = runRexx(tc, "o = .Object~new\n"
                                   ".local~put(o, 'PROBE')\n"
                                   "p = BsfCreateRexxProxy(o)\n"
                                   "s = p~class~id (BsfRexxProxy(p) == o) BsfRexxProxy(p, 'o')~identityHash"
                                   " BsfRexxProxy(p, 'R') BsfRexxProxy(p, 'u')~string\n"
                                   "q = BsfCreateRexxProxy(o)\n"
                                   "return s '/' BsfRexxProxy(q, 'refCount') BsfRexxProxy(p, 'r')");
    RexxObjectPtr probe = tc->SendMessage1(tc->GetLocalEnvironment(), "AT", tc->NewStringFromAsciiz("PROBE"));
    std::string probeId = tc->ObjectToStringValue(tc->SendMessage0(probe, "IDENTITYHASH"));
    EXPECT_EQ(seen, "BSF 1 " + probeId + " 1 The NIL object / 2 2");

    // What Java got: the proxy, with the caller's instance, the object ID,
    // no user data and the rajo's engine, and its key without the marker.
    jobject p = proxyOf("bean1");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(field(p, "instanceId"), instanceId());
    EXPECT_EQ(field(p, "objectId"), probeId);
    EXPECT_EQ(field(p, "userDataId"), "null");
    EXPECT_EQ(field(p, "registryKey"), "bean1");
    jobject engine = env->GetObjectField(p, env->GetFieldID(env->GetObjectClass(p), "engine",
                                                            "Lorg/velmora/bsf/engines/rexx/RexxEngine;"));
    jobject rajoEngine = env->GetObjectField(rajo, env->GetFieldID(rajoClass, "engine",
                                                                   "Lorg/velmora/bsf/engines/rexx/RexxEngine;"));
    EXPECT_TRUE(env->IsSameObject(engine, rajoEngine));
    // Two exports log two pairs of calls; the look-ups through BsfRexxProxy add nothing to the
    // log.
    EXPECT_EQ(callLog(), "getRexxEngine,makeString4Rexx,getRexxEngine,makeString4Rexx");
    EXPECT_EQ(lastInterfaces(), "none");
}

TEST_F(ProxyRoutines, UserDataTravelsWithTheObject)
{
    // The last comparison uses a fresh BSF object made from the key of p, so the look-up depends
    // on the key and not on which Rexx object wraps it.
    EXPECT_EQ(runRexx(tc, "o = .Object~new; ud = .Object~new\n"
                          "p = BsfCreateRexxProxy(o, ud)\n"
                          "return (BsfRexxProxy(p, 'U') == ud) (BsfRexxProxy(p, 'userData') == ud)"
                          " (BsfRexxProxy(p) == o) (BsfRexxProxy(.BSF~new('<O>bean1'), 'u') == ud)"),
              "1 1 1 1");
    jobject p = proxyOf("bean1");
    ASSERT_NE(p, nullptr);
    EXPECT_NE(field(p, "userDataId"), "null");
    EXPECT_NE(field(p, "userDataId"), field(p, "objectId"));
    // The object and its user data are registered as two entries, each under its own ID.
    EXPECT_EQ(itemsOf(tc, OREXX_REGISTRY), 2u);
}

TEST_F(ProxyRoutines, CodeIsExportedAsTheObjectOnTheFlyMakesOfIt)
{
    // A string is turned into a Method and attached to a new ONTHEFLY object, and that object is
    // what gets exported. A Method passed in is attached as it is, so the same one comes back from
    // CODE.
    EXPECT_EQ(runRexx(tc, "p = BsfCreateRexxProxy('return 42')\n"
                          "r = BsfRexxProxy(p)\n"
                          "m = .Method~new('given', 'return 7')\n"
                          "q = BsfCreateRexxProxy(m)\n"
                          "return r~class~id r~code~class~id (BsfRexxProxy(q)~code == m) .local~at('ONTHEFLY.RAN')"),
              "ONTHEFLY Method 1 yes");
    EXPECT_EQ(itemsOf(tc, OREXX_REGISTRY), 2u);
}

TEST_F(ProxyRoutines, CodeThatOnTheFlyRejectsRegistersNothingAndCallsNoJava)
{
    // The open parenthesis makes the string untranslatable. The details after the bracketed text
    // come from the interpreter, so only the start and the end of the message are compared. The
    // LIT shows that this error 2 does not set BSF_ERROR_MESSAGE.
    std::string seen = runRexx(tc, "p = BsfCreateRexxProxy('x = (')\nreturn 'no error'");
    std::string head = std::string(kCreate) +
                       "2: [Rexx raised condition while calling \"BSF_OnTheFly.cls\" to attach code to dynamically]";
    EXPECT_EQ(seen.substr(0, head.size()), head) << seen;
    EXPECT_GT(seen.size(), head.size() + strlen(" | LIT")) << "the condition's details follow";
    EXPECT_EQ(seen.substr(seen.size() - strlen("| LIT")), "| LIT") << seen;
    EXPECT_EQ(itemsOf(tc, OREXX_REGISTRY), 0u);
    EXPECT_EQ(callLog(), "");
}

TEST_F(ProxyRoutines, InterfaceNamesFromStringsBsfObjectsAndGaps)
{
    EXPECT_EQ(runRexx(tc, ".local~put(.BSF, 'BSF')\n"
                          "o = .Object~new\n"
                          "p = BsfCreateRexxProxy(o, , 'java.lang.Runnable', .BSF~new('<O>plain'), , .UnoLike~new,"
                          " 'last')\n"
                          "return p~objectName (BsfRexxProxy(p) == o) BsfRexxProxy(p, 'U')~string"),
              "bean1 1 The NIL object");
    // Interface arguments start at the third. A string is passed as it is, a BSF object gives its
    // object name ('<O>plain' becomes plain), an omitted argument stays as null in its place, and
    // an object with UNO.BSFOBJECT gives the name of the BSF object it answers.
    EXPECT_EQ(lastInterfaces(), "java.lang.Runnable,plain,null,x.y.Z,last");
    // The Java side replaced the proxy, so no key was set on the RexxProxy.
    jobject p = proxyOf("bean1");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(field(p, "registryKey"), "null");
}

TEST_F(ProxyRoutines, KeysWithoutMarkerOrWithoutBsfClassArePlainStrings)
{
    // A BSF object needs both a marker in the key and a reachable BSF class; each case takes one
    // of them away. In the second case the marker is still stripped, so the caller sees bean2. The
    // bean numbers run on because both cases use the same JVM.
    struct Case {
        const char *marker;
        bool withSupport;
        const char *seen;
    } cases[] = {{"", true, "String bean1"}, {"<O>", false, "String bean2"}};
    for (const Case &c : cases) {
        setMarker(c.marker);
        EXPECT_EQ(runRexx(tc, "p = BsfCreateRexxProxy(.Object~new)\nreturn p~class~id p", c.withSupport), c.seen)
            << "marker '" << c.marker << "'";
    }
    EXPECT_EQ(field(proxyOf("bean1"), "registryKey"), "bean1");
    EXPECT_EQ(field(proxyOf("bean2"), "registryKey"), "bean2");
}

TEST_F(ProxyRoutines, OptionIsDecidedByItsFirstCharacter)
{
    // 'Rubbish' counts as refCount because of its R, and 'Object' works like 'o'. An empty option
    // has no first character and is refused like an unknown one. Every case exports a new object,
    // so the count seen is 1.
    struct Case {
        const char *option;
        const char *seen;
    } cases[] = {
        {"''", "40.900: Korvane/routine/BsfRexxProxy(), error 2: illegal argument 2 value '' (valid: "
               "'OlmeroObject', 'userData', 'refCount'). | LIT"},
        {"'x'", "40.900: Korvane/routine/BsfRexxProxy(), error 2: illegal argument 2 value 'x' (valid: "
                "'OlmeroObject', 'userData', 'refCount'). | LIT"},
        {"'Rubbish'", "1"},
        {"'r'", "1"},
        {"'Object'", "same"},
        {"'o'", "same"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runRexx(tc, std::string("o = .Object~new\np = BsfCreateRexxProxy(o)\n"
                                          "r = BsfRexxProxy(p, ") + c.option + ")\n"
                                          "if r == o then return 'same'\nreturn r"),
                  c.seen)
            << c.option;
}

TEST_F(ProxyRoutines, NonProxiesRaiseErrorOneOnly)
{
    // A plain string and a BSF object whose key belongs to no proxy get the same error 1.
    struct Case {
        const char *arg;
        const char *seen;
    } cases[] = {
        {"'just text'", "1: argument 1 must be RexxProxy object, received 'just text' of type 'The String class'."},
        {".BSF~new('<O>plain')", "1: argument 1 must be RexxProxy object, received 'a BSF' of type 'The BSF class'."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(runRexx(tc, std::string("r = BsfRexxProxy(") + c.arg + ")\nreturn 'no error'"),
                  kLook + std::string(c.seen) + " | LIT")
            << c.arg;
    EXPECT_EQ(callLog(), "");
}

TEST_F(ProxyRoutines, JavaFailuresAreErrorsFourAndFive)
{
    // The interface name in the script matters: it sends the call through the extending step,
    // where failExtend strikes. With failKey that step succeeds and fetching the key fails, hence
    // the higher error number.
    struct Case {
        const char *cls;
        const char *flag;
        const char *seen;
    } cases[] = {
        {kProxy, "failExtend", "4: Java exception occurred: [java.lang.IllegalStateException: cannot extend]"},
        {kRajo, "failKey", "5: Java exception occurred: [java.lang.IllegalStateException: no key]"},
    };
    for (const Case &c : cases) {
        setStatic(c.cls, c.flag, true);
        std::string message = kCreate + std::string(c.seen);
        // Unlike errors 1 and 2, these set BSF_ERROR_MESSAGE, to the same message without the
        // leading "40.900: ".
        EXPECT_EQ(runRexx(tc, "o = .Object~new\nr = BsfCreateRexxProxy(o, , 'java.lang.Runnable')\n"
                              "return 'no error'"),
                  message + " | " + message.substr(strlen("40.900: ")))
            << c.flag;
        setStatic(c.cls, c.flag, false);
    }
    // The registrations stay.
    EXPECT_EQ(itemsOf(tc, OREXX_REGISTRY), 2u);
}

// The support class's GETREXXOBJECTID may answer any object, and its STRING
// method is Rexx code that may export another object: it runs before the
// registry is locked for the look-up.
TEST_F(ProxyRoutines, AnIdWhoseStringExportsAnObjectIsTakenBeforeTheLookUp)
{
    const char *sly = "::class Sly subclass BSF public\n"
                      "::method getRexxObjectID\n  return .IdText~new(self~objectName)\n"
                      "::class IdText public\n"
                      "::method init\n  expose name\n  use arg name\n"
                      "::method string\n  expose name\n"
                      "  call BsfCreateRexxProxy .Object~new\n  return JavaObjectId(name)\n";
    // p~objectName is the key without its marker, so s stands for the same bean as p. Each look-up
    // through s runs STRING once and exports one new object; the count of o stays 1, since o
    // itself is not exported again.
    EXPECT_EQ(runRexx(tc, "o = .Object~new\np = BsfCreateRexxProxy(o)\n"
                          "s = .Sly~new('<O>'p~objectName)\n"
                          "return (BsfRexxProxy(s) == o) BsfRexxProxy(s, 'r')",
                      true, sly),
              "1 1");
    EXPECT_EQ(itemsOf(tc, OREXX_REGISTRY), 3u);  // o and the two exported by STRING
}

// An object (or user data) without an ID gets no proxy: the condition its
// IDENTITYHASH raised is what the caller sees, and Java hears of nothing.
TEST_F(ProxyRoutines, AnObjectWithoutAnIdGetsNoProxy)
{
    const char *noHash = "::class NoHash public\n"
                         "::method identityhash\n  raise syntax 93.900 array('no hash')\n";
    // The condition keeps its own code 93.900 and is not wrapped into a 40.900 of the bridge.
    EXPECT_EQ(runRexx(tc, "r = BsfCreateRexxProxy(.NoHash~new)\nreturn 'no error'", true, noHash),
              "93.900: no hash | LIT");
    EXPECT_EQ(itemsOf(tc, OREXX_REGISTRY), 0u);
    // Here the object has an ID and is registered before the user data fails. The registration
    // must be undone, or an entry would stay that no proxy refers to.
    EXPECT_EQ(runRexx(tc, "r = BsfCreateRexxProxy(.Object~new, .NoHash~new)\nreturn 'no error'", true, noHash),
              "93.900: no hash | LIT");
    EXPECT_EQ(itemsOf(tc, OREXX_REGISTRY), 0u) << "the object registered first went back";
    // The engine is fetched before the IDs are taken, so both calls log getRexxEngine, and neither
    // gets as far as makeString4Rexx.
    EXPECT_EQ(callLog(), "getRexxEngine,getRexxEngine");
}

// A null key with nothing thrown is error 5 in words of its own, not the
// text of an exception that is not there.
TEST_F(ProxyRoutines, ANullKeyIsError5)
{
    // The flag is not reset, as the process ends with this case.
    setStatic(kRajo, "nullKey", true);
    std::string message = std::string(kCreate) +
                          "5: 'makeString4Rexx' returned no registry key for the new proxy";
    EXPECT_EQ(runRexx(tc, "r = BsfCreateRexxProxy(.Object~new)\nreturn 'no error'"),
              message + " | " + message.substr(strlen("40.900: ")));
}

// Does without the fixture, so there is no JVM and no attached level. Passing code as the argument
// shows the order: BSF_OnTheFly.cls runs first, and only then does the attach fail with error 3.
TEST(ProxyRoutinesWithoutJvm, CodeRunsThenTheAttachFails)
{
    zolInitLocks();
    RexxThreadContext *tc = newInstance();
    ASSERT_NE(tc, nullptr);
    STRUCT_PARAM p;
    memset(&p, 0, size_STRUCT_PARAM);
    // The expected text is built by the bridge's own function from the error the attach should
    // report, so a change of wording does not break the test. The check for "-99" makes sure that
    // the number really gets into the text.
    p.error = -99;
    char expected[1024];
    createAttachErrorMessage("routine/BsfCreateRexxProxy(), error 3", expected, sizeof expected, &p);
    ASSERT_NE(strstr(expected, "-99"), nullptr) << expected;
    EXPECT_EQ(runRexx(tc, "p = BsfCreateRexxProxy('return 1')\nreturn 'no error'", false),
              std::string("40.900: ") + expected + " | " + expected);
    EXPECT_EQ(tc->ObjectToStringValue(
                  tc->SendMessage1(tc->GetLocalEnvironment(), "AT", tc->NewStringFromAsciiz("ONTHEFLY.RAN"))),
              std::string("yes"));
    // The failed attach must leave nothing behind: the lock is released and no node for the thread
    // stays in the list.
    EXPECT_TRUE(isFree(&JRST_lock));
    EXPECT_EQ(pRoot_TID2NODE, nullptr);
}

}  // namespace
