// The BSF routine through the Rexx code that calls it: a real interpreter
// instance with the library registered as "Korvane", its thread registered
// with a stand-in RexxAndJava (bsf_peers/) that records the command array,
// the proxies it is handed and the keys released.  The JVM and the
// registries live once per process, so every case runs in a process of its
// own, as ctest runs them.
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"
#include "java2rexx/instances.h"
#include "jvm/error_texts.h"
#include "jvm/registry.h"
#include "support/in_process_jvm.h"

namespace {

// Classes the calls below use, put where IsOfType finds "BSF": in .local.
const char *const kDirectives =
    "\n::requires 'Korvane' LIBRARY\n"
    "::class BsfStandIn public\n"
    "::attribute objectname\n"
    "::method init\n  expose objectname\n  use arg objectname\n"
    "::method string\n  expose objectname\n  return objectname\n"
    "::class JavaClassStandIn public\n"
    "::method bsf.loadclass class\n"
    "::method string class\n  return 'java.lang.Thread'\n"
    "::class MyString public subclass String\n";

// Runs `code` with syntax errors caught: what it returns ("" when it does
// not), or
// "SYNTAX <code>|<additional>|<BSF_ERROR_MESSAGE>".
const char *const kCatch =
    "\nreturn ''\n"
    "caught: c = condition('O')\n"
    "return 'SYNTAX' c~code'|'c~additional[1]'|'bsf_error_message\n";

RexxThreadContext *createInstance()
{
    static RexxLibraryPackage library = {"Korvane", &bsf_package_entry};
    RexxOption options[2] = {};
    options[0].optionName = REGISTER_LIBRARY;
    options[0].value.pointer = &library;
    RexxInstance *riid = NULL;
    RexxThreadContext *tc = NULL;
    if (!RexxCreateInterpreter(&riid, &tc, options))
        return NULL;
    ZolAddRexxInterpreterInstanceToList(tc);
    return tc;
}

// The routine's result as text; "<no value>" or "<condition>" otherwise.
// `classes` are directives of the case's own.
std::string runRexx(RexxThreadContext *tc, const std::string &code, const std::string &classes = "")
{
    // Every routine has classes of its own: this one's stand-in is "BSF".
    std::string source = "signal on syntax name caught\n.local~setentry('BSF', .BsfStandIn)\n" +
                         code + kCatch + kDirectives + classes;
    RexxRoutineObject routine = tc->NewRoutine("bsfcase", source.c_str(), source.size());
    if (routine == NULL) {
        tc->ClearCondition();
        return "<does not compile>";
    }
    RexxObjectPtr r = tc->CallRoutine(routine, NULL);
    if (tc->CheckCondition()) {
        tc->ClearCondition();
        return "<condition>";
    }
    if (r == NULL)
        return "<no value>";
    RexxStringObject s = tc->ObjectToString(r);
    return std::string(tc->StringData(s), tc->StringLength(s));
}

class Bsf : public testing::Test {
protected:
    JavaVM *vm = NULL;
    JNIEnv *env = NULL;
    jobject peer = NULL;
    jclass peerClass = NULL;
    RexxThreadContext *tc = NULL;
    STRUCT_PARAM held;  // the thread's registration with peer

    void SetUp() override
    {
        zolInitLocks();
        std::string why = createInProcessJvm({"-Djava.class.path=" BSF_PEER_CLASSES,
                                              "-Dkorvane.library=" KORVANE_LIBRARY_FILE,
                                              "-Dfile.encoding=UTF-8"},
                                             &vm, &env);
        ASSERT_EQ(why, "");
        ASSERT_EQ(env->PushLocalFrame(512), JNI_OK);
        peerClass = env->FindClass("org/velmora/bsf/engines/rexx/RexxAndJava");
        ASSERT_NE(peerClass, nullptr) << describeException();
        jmethodID init = env->GetMethodID(peerClass, "<init>", "()V");
        jmethodID registerBSF = env->GetMethodID(peerClass, "jniRegisterBSF", "()I");
        ASSERT_TRUE(init && registerBSF) << describeException();
        peer = env->NewObject(peerClass, init);
        ASSERT_NE(peer, nullptr) << describeException();
        jint registered = env->CallIntMethod(peer, registerBSF);
        ASSERT_FALSE(env->ExceptionCheck()) << describeException();
        ASSERT_EQ(registered, 1);
        ASSERT_NE(defaultJVM->jstrEmpty, nullptr);

        tc = createInstance();
        ASSERT_NE(tc, nullptr);
        memset(&held, 0, size_STRUCT_PARAM);
        held.rajo = peer;
        held.riid = tc->instance;
        pthread_mutex_lock(&JRST_lock);
        environmentAttachTo(&held, 0);
        pthread_mutex_unlock(&JRST_lock);
        ASSERT_EQ(held.error, 0);
    }
    void TearDown() override
    {
        if (env == NULL)
            return;
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
        pthread_mutex_lock(&JRST_lock);
        environmentDetachFrom(&held, 0);
        pthread_mutex_unlock(&JRST_lock);
        env->PopLocalFrame(NULL);
        vm->DestroyJavaVM();
    }
    std::string describeException()
    {
        if (env->ExceptionCheck())
            env->ExceptionDescribe();
        return "see the Java exception above";
    }
    jobject field(const char *name, const char *signature)
    {
        return env->GetObjectField(peer, env->GetFieldID(peerClass, name, signature));
    }
    void setString(const char *name, const char *value)
    {
        jstring s = value == NULL ? NULL : env->NewStringUTF(value);
        env->SetObjectField(peer, env->GetFieldID(peerClass, name, "Ljava/lang/String;"), s);
    }
    void setMarkKeys(bool on)
    {
        env->SetBooleanField(peer, env->GetFieldID(peerClass, "markKeys", "Z"), on);
    }
    std::string callDescribe(const char *method)
    {
        jmethodID mid = env->GetMethodID(peerClass, method, "()Ljava/lang/String;");
        jstring s = (jstring)env->CallObjectMethod(peer, mid);
        if (env->ExceptionCheck() || s == NULL)
            return "<" + describeException() + ">";
        const char *utf = env->GetStringUTFChars(s, NULL);
        std::string text(utf);
        env->ReleaseStringUTFChars(s, utf);
        return text;
    }
    jobject commandElement(jsize i)
    {
        return env->GetObjectArrayElement((jobjectArray)field("lastCommand", "[Ljava/lang/String;"), i);
    }
    size_t registryItems()
    {
        int32_t n = -1;
        tc->ObjectToInt32(tc->SendMessage0(OREXX_REGISTRY, "ITEMS"), &n);
        return (size_t)n;
    }
    std::string refCount(const std::string &id)
    {
        RexxObjectPtr n = tc->DirectoryAt((RexxDirectoryObject)OREXX_REGISTRY_REFCOUNTER, id.c_str());
        return n == NULL ? "<none>" : tc->ObjectToStringValue(n);
    }
};

TEST_F(Bsf, ArgumentsBecomeElementsByTheirKind)
{
    setString("result", "done");
    struct Case {
        const char *arguments;
        const char *command;
    } cases[] = {
        {"", "0:"},
        {"'a', , .nil, 'b'", "4:[a] null null [b]"},
        {".MyString~new('sub')", "1:[sub]"},
        {"'a'||'00'x||'b', 'ü'", "2:[a\\0b] [ü]"},
        {".BsfStandIn~new('java.lang.Object@1f')", "1:[java.lang.Object@1f]"},
        {".JavaClassStandIn", "1:[java.lang.Thread]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(runRexx(tc, std::string("return BSF(") + c.arguments + ")"), "done");
        EXPECT_EQ(callDescribe("describeCommand"), c.command);
    }
    EXPECT_EQ(callDescribe("describeExports"), "[] released [] left []");
}

TEST_F(Bsf, EmptyStringIsTheSharedOne)
{
    ASSERT_EQ(runRexx(tc, "return BSF('', 'x')"), "");
    EXPECT_TRUE(env->IsSameObject(commandElement(0), defaultJVM->jstrEmpty));
    EXPECT_FALSE(env->IsSameObject(commandElement(1), defaultJVM->jstrEmpty));
}

TEST_F(Bsf, JavaNullAndTextResults)
{
    EXPECT_EQ(runRexx(tc, "r = BSF('x'); return length(r)':'r"), "0:");
    setString("result", "a\xc3\xa9z");
    EXPECT_EQ(runRexx(tc, "return BSF('x')"), "a\xc3\xa9z");
}

// The same object twice: one registry entry counted twice, two proxies with
// two keys, both released after the call; a type marker never reaches Java.
TEST_F(Bsf, PlainObjectsAreExportedForTheCall)
{
    char riid[RII_ID_SIZE];
    ZolFormatInstanceID(riid, tc->instance);
    std::string previous;  // the first round's proxies, listed before the second's
    for (bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "marked keys" : "plain keys");
        setMarkKeys(marked);
        std::string reply = runRexx(tc, "o = .object~new; r = BSF(o, 'm', o); return o~identityhash");
        ASSERT_EQ(reply.find_first_not_of("0123456789"), std::string::npos) << reply;
        const std::string &id = reply;
        EXPECT_EQ(refCount(id), "2");
        std::string first = marked ? "key3" : "key1", second = marked ? "key4" : "key2";
        EXPECT_EQ(callDescribe("describeCommand"), "3:[" + first + "] [m] [" + second + "]");
        std::string proxy = std::string(riid) + "/" + id + "/null/true/";
        std::string before = marked ? previous + "key1, " + previous + "key2, " : "";
        previous = proxy;
        std::string released = marked ? "key1, key2, " : "";
        EXPECT_EQ(callDescribe("describeExports"),
                  "[" + before + proxy + first + ", " + proxy + second + "] released [" + released +
                      first + ", " + second + "] left []");
    }
}

TEST_F(Bsf, ClassObjectWithoutLoadClassIsExported)
{
    std::string id = runRexx(tc, "r = BSF(.BsfStandIn); return .BsfStandIn~identityhash");
    EXPECT_EQ(callDescribe("describeCommand"), "1:[key1]");
    EXPECT_EQ(refCount(id), "1");
}

// A Java exception is error 3 with its whole text, kept in
// BSF_ERROR_MESSAGE; the keys of the call are still released.
TEST_F(Bsf, JavaExceptionIsError3)
{
    for (size_t length : {12, 4001, 6000}) {
        SCOPED_TRACE(length);
        std::string message(length, 'x');
        message.replace(0, 3, "abc");
        setString("failWith", message.c_str());
        std::string text = "Korvane/routine/BSF(), error 3: Java exception occurred: "
                           "[java.lang.IllegalStateException: " + message + "]";
        EXPECT_EQ(runRexx(tc, "bsf_error_message = ''; return BSF(.object~new)"),
                  "SYNTAX 40.900|" + text + "|" + text);
    }
    EXPECT_NE(callDescribe("describeExports").find("released [key1, key2, key3] left []"),
              std::string::npos);
}

// Whichever Java step of exporting an object or of the call throws, every
// key the rajo made is released, and the exception's text is error 3.  The
// call exports two objects; a failing unregisterBean lets the others go on.
// Each proxy made keeps its object registered (it owns that reference); an
// object whose proxy could not be made is registered no more.
TEST_F(Bsf, AFailingJavaStepStillReleasesEveryKeyMade)
{
    setString("result", "done");
    struct Case {
        const char *step;
        int call;  // which call of the step throws
        const char *released;
        int registered;  // objects the call leaves in the Rexx registry
    } cases[] = {
        {"getRexxEngine", 2, "[key1]", 1},
        {"RexxProxy", 2, "[key1]", 1},
        {"makeString4Rexx", 2, "[key1]", 2},
        {"setBsfRegistryKey", 1, "[key1]", 1},
        {"setBsfRegistryKey", 2, "[key1, key2]", 2},
        {"javaCallBSF", 1, "[key1, key2]", 2},
        {"unregisterBean", 1, "[key1, key2]", 2},
    };
    jmethodID reset = env->GetMethodID(peerClass, "reset", "()V");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.call));
        env->CallVoidMethod(peer, reset);
        ASSERT_FALSE(env->ExceptionCheck()) << describeException();
        setString("failIn", c.step);
        env->SetIntField(peer, env->GetFieldID(peerClass, "failAt", "I"), c.call);
        size_t before = registryItems();
        std::string reply = runRexx(tc, "bsf_error_message = ''; return BSF(.object~new, 'm', .object~new)");
        std::string exports = callDescribe("describeExports");
        std::string released = exports.substr(exports.find("] released ") + 1);
        EXPECT_EQ(registryItems() - before, (size_t)c.registered);
        if (strcmp(c.step, "unregisterBean") == 0) {
            EXPECT_EQ(reply, "done");
            EXPECT_EQ(released, std::string(" released ") + c.released + " left [key1]");
            continue;
        }
        std::string text = std::string("Korvane/routine/BSF(), error 3: Java exception occurred: "
                                        "[java.lang.IllegalStateException: ") + c.step + " failed]";
        EXPECT_EQ(reply, "SYNTAX 40.900|" + text + "|" + text);
        EXPECT_EQ(released, std::string(" released ") + c.released + " left []");
    }
}

// A Java exception an earlier call left pending on the thread (Rexx threw
// it, or a result could not be converted) is reported by the next routine
// before it calls Java, and is gone afterwards.  BsfJavaException is the
// one that looks at it instead.
TEST_F(Bsf, AnExceptionLeftPendingIsReportedByTheNextCall)
{
    const std::string java = "[java.lang.IllegalStateException: left over]";
    struct Case {
        const char *call;
        std::string text;
    } cases[] = {
        {"BSF('x')", "Korvane/routine/BSF(), error 3: Java exception occurred: " + java},
        {"BsfRawBytes('abc')", "Korvane/routine/BsfRawBytes(), error 5: caused Java exception: " + java},
        {"BsfCreateRexxProxy(.object~new)",
         "Korvane/routine/BsfCreateRexxProxy(), error 5: Java exception occurred: " + java},
    };
    jclass illegal = env->FindClass("java/lang/IllegalStateException");
    ASSERT_NE(illegal, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.call);
        env->ThrowNew(illegal, "left over");
        EXPECT_EQ(runRexx(tc, std::string("bsf_error_message = ''; return ") + c.call),
                  "SYNTAX 40.900|" + c.text + "|" + c.text);
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
        env->ExceptionClear();
    }
    EXPECT_EQ(field("lastCommand", "[Ljava/lang/String;"), nullptr) << "javaCallBSF ran";
    EXPECT_EQ(callDescribe("describeExports"), "[] released [] left []");

    env->ThrowNew(illegal, "left over");
    EXPECT_EQ(runRexx(tc, "return BsfJavaException('check')"), "1");
    EXPECT_TRUE(env->ExceptionCheck());
    env->ExceptionClear();
}

// An IDENTITYHASH that answers an object whose STRING method calls BSF with
// an object to export: that Rexx code runs before the registry is locked,
// so the inner call registers its object and the outer one is filed under
// the string value.
TEST_F(Bsf, AnIdentityHashWhoseStringCallsBsfDoesNotDeadlock)
{
    setString("result", "done");
    const char *classes =
        "::class Tricky public\n"
        "::method identityhash\n  return .HashText~new\n"
        "::class HashText public\n"
        "::method string\n  call BSF 'inner', .object~new\n  return '4242'\n";
    EXPECT_EQ(runRexx(tc, "return BSF(.Tricky~new)", classes), "done");
    EXPECT_EQ(refCount("4242"), "1");
    EXPECT_EQ(callDescribe("describeCommand"), "1:[key2]");
    std::string exports = callDescribe("describeExports");
    EXPECT_NE(exports.find("/4242/null/true/key2]"), std::string::npos) << exports;
    EXPECT_NE(exports.find("released [key1, key2] left []"), std::string::npos) << exports;
}

// No JVM: nothing Java-side exists, the attach reports -99.
TEST(BsfWithoutJvm, AttachFailureIsRaisedAndStored)
{
    zolInitLocks();
    RexxThreadContext *tc = createInstance();
    ASSERT_NE(tc, nullptr);
    STRUCT_PARAM p;
    memset(&p, 0, size_STRUCT_PARAM);
    p.error = -99;
    char text[ATTACH_ERROR_TEXT_SIZE];
    createAttachErrorMessage("routine/BSF(), error 3", text, sizeof text, &p);
    ASSERT_EQ(std::string(text).compare(0, 31, "Korvane/routine/BSF(), error 3:"), 0) << text;
    EXPECT_EQ(runRexx(tc, "return BSF('x')"),
              std::string("SYNTAX 40.900|") + text + "|" + text);
    EXPECT_EQ(pRoot_TID2NODE, nullptr);
}

}  // namespace
