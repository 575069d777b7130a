// Values between Java and Rexx, and Java's release of exported Rexx objects:
// a real interpreter instance of the stand-in runtime, listed as the root
// instance, and a JVM created in-process with test stand-ins of the peer
// classes (conversion_peers/).  The list, the registry and the JVM live once
// per process, so every case runs in a process of its own, as ctest runs them.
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
#include "java2rexx/conversion.h"
#include "java2rexx/instances.h"
#include "jvm/jvm_record.h"
#include "proxies/registry.h"
#include "proxies/release.h"

#include "support/in_process_jvm.h"
#include "support/java_fixture.h"

namespace {


// The whole message is compared, prefix and quotes included, in
// ANullIdLeavesARexxExceptionPending, so a change of wording in the bridge has to be made here
// too.
const char kNullIdText[] =
    "Korvane/routine/jniUnregisterRexxObject(), error 1: object ID of Rexx proxy must not be 'NULL'";

// Probes a lock without waiting for it: a lock that bridge code left held shows up as a failed
// expectation instead of a test that hangs.
bool isFree(pthread_mutex_t *lock)
{
    if (pthread_mutex_trylock(lock) != 0)
        return false;
    // The successful trylock took the lock, so it must be given back or the probe itself would
    // leave it held.
    pthread_mutex_unlock(lock);
    return true;
}

// Joins the two runtimes for a case: the JVM with its filled record in defaultJVM, and one Rexx
// instance listed as the root. Cases call the conversion functions directly with env, peer and tc,
// release through Java, and then read the registry directories to see what the bridge recorded.
class Conversion : public JavaFixture {
protected:
    JavaVM *vm = NULL;
    jobject peer = NULL;  // a RexxAndJava stand-in, the calling rajo
    // Resolved once in SetUp; release() calls the native method through it, so a release takes the
    // same way through the JVM as a Java caller's.
    jmethodID unregister = NULL;
    // Context of the listed instance. Objects the cases create and the registry look-ups both go
    // through it.
    RexxThreadContext *tc = NULL;

    // The order matters: the locks come before any bridge call, the JVM before its record, and the
    // record before the cases, which need its classes. The interpreter instance comes last and is
    // listed at once, so that native calls from Java find it.
    void SetUp() override
    {
        zolInitLocks();
        // The list head is global and TearDown does not unlink the instance, so a second case in
        // the same process would find the node of the first one here.
        ASSERT_EQ(pRoot_RII, nullptr) << "each case needs a process of its own";
        startVm();
        ASSERT_EQ(env->PushLocalFrame(512), JNI_OK);  // room for a case's local refs
        // Fills the global record that the conversions and javaArray() read. The check after it
        // stops the case early if the RexxProxy class was not resolved.
        init_STRUCT_JVM(env, defaultJVM, vm);
        ASSERT_NE(defaultJVM->clzRexxProxy, nullptr);

        jclass cls = env->FindClass("org/velmora/bsf/engines/rexx/RexxAndJava");
        ASSERT_NE(cls, nullptr) << describeException();
        jmethodID init = env->GetMethodID(cls, "<init>", "()V");
        // The signature says one String in, an int out; that int is the remaining count or a
        // negative code.
        unregister = env->GetMethodID(cls, "jniUnregisterRexxObject", "(Ljava/lang/String;)I");
        ASSERT_TRUE(init && unregister) << describeException();
        peer = env->NewObject(cls, init);  // its static initializer loads the library
        ASSERT_NE(peer, nullptr) << describeException();

        RexxInstance *riid = NULL;
        // The call answers 1 for success and sets tc, which the listing in the next step needs.
        ASSERT_EQ(RexxCreateInterpreter(&riid, &tc, NULL), 1);
        ZolAddRexxInterpreterInstanceToList(tc);
    }
    void TearDown() override
    {
        // Checked after every case, so a path through the bridge that returns early without
        // unlocking fails the case that took it, even if its results were right.
        EXPECT_TRUE(isFree(&RII_lock));
        EXPECT_TRUE(isFree(&REGISTRY_lock));
        EXPECT_TRUE(isFree(&JRST_lock));
        // env stays NULL when the JVM could not be created; then there is neither an exception to
        // look for nor a frame to pop. A case that provokes a Java exception has to clear it
        // itself, or the check here fails.
        if (env != NULL) {
            EXPECT_FALSE(env->ExceptionCheck()) << describeException();
            env->PopLocalFrame(NULL);
        }
        if (vm != NULL)
            vm->DestroyJavaVM();
    }
    void startVm()
    {
        ASSERT_EQ(createInProcessJvm({"-Djava.class.path=" CONVERSION_PEER_CLASSES, "-Dkorvane.library=" KORVANE_LIBRARY_FILE, "-Dfile.encoding=UTF-8"}, &vm, &env), "");
    }
    // ---- Java helpers

    // an array of Java objects (the fixture's javaArray makes one of strings)
    jobjectArray javaArray(std::vector<jobject> elements)
    {
        // The element class is Object, so one array can mix strings, an Integer and proxies. Slots
        // start out as null, and a NULL in the vector stays a Java null. This overload hides the
        // fixture's javaArray inside the class.
        jobjectArray a = env->NewObjectArray((jsize)elements.size(), defaultJVM->clzObject, NULL);
        for (size_t i = 0; i < elements.size(); i++)
            env->SetObjectArrayElement(a, (jsize)i, elements[i]);
        return a;
    }
    std::string proxyText(jobject proxy, const char *name)
    {
        return text((jstring)field(proxy, name, "Ljava/lang/String;"));
    }
    // Java's call of the native method; what it leaves pending stays so.
    jint release(jstring id)
    {
        // If the native method leaves an exception pending, this result means nothing; a case that
        // needs the code beside an exception has to call the C function directly.
        jint result = env->CallIntMethod(peer, unregister, id);
        env->ExceptionCheck();  // the check JNI asks for after every call
        return result;
    }

    // ---- Rexx helpers

    // Runs Rexx code in the listed instance and answers its result.
    RexxObjectPtr run(const char *source)
    {
        // Source that does not translate gives no routine, which the guard below turns into a NULL
        // result. The checks are EXPECT and not ASSERT because ASSERT cannot be used in a function
        // that returns a value.
        RexxRoutineObject routine = tc->NewRoutine("snippet", source, strlen(source));
        EXPECT_NE(routine, nullptr);
        RexxObjectPtr result = routine != NULL ? tc->CallRoutine(routine, NULL) : NULL;
        EXPECT_FALSE(tc->CheckCondition());
        return result;
    }
    // Each call makes a distinct object, so objects that are alive together have different
    // identity hashes and thus different registry IDs.
    RexxObjectPtr newObject() { return tc->SendMessage0(tc->FindClass("Object"), "NEW"); }
    // A C NULL becomes the text "NULL", so a missing result appears in a failure message instead
    // of being handed to the interpreter.
    std::string str(RexxObjectPtr o) { return o != NULL ? tc->ObjectToStringValue(o) : "NULL"; }
    RexxObjectPtr at(RexxObjectPtr collection, const std::string &id)
    {
        // AT answers .nil for a missing index as well as for a stored .nil. Use hasIndex() to
        // prove that an entry is gone.
        return tc->SendMessage1(collection, "AT", tc->NewStringFromAsciiz(id.c_str()));
    }
    bool hasIndex(RexxObjectPtr collection, const std::string &id)
    {
        // Comparing pointers is enough here, since .true is a single object within the
        // interpreter.
        return tc->SendMessage1(collection, "HASINDEX", tc->NewStringFromAsciiz(id.c_str())) ==
               tc->True();
    }
    std::string count(const std::string &id)
    {
        // The reference count as text: "2" after two exports of one object, and no text at all
        // when the ID has no counter.
        RexxObjectPtr n = at(OREXX_REGISTRY_REFCOUNTER, id);
        return n != NULL && n != tc->Nil() ? str(n) : "";
    }
    std::string instanceId()
    {
        // The ID is copied into the returned string before the local buffer goes out of scope.
        char id[RII_ID_SIZE];
        return ZolFormatInstanceID(id, tc->instance);
    }
    std::vector<std::string> filed()
    {
        std::vector<std::string> ids;
        // The relation maps an instance ID to the object IDs exported from it, and ALLAT collects
        // those of the listed instance. An object exported twice is expected here only once, since
        // repeats go into its counter.
        RexxArrayObject all = (RexxArrayObject)tc->SendMessage1(
            OREXX_RII2_OID_RELATION, "ALLAT", tc->NewStringFromAsciiz(instanceId().c_str()));
        // Rexx arrays count from 1, so the last index is the item count itself. A NULL array ends
        // the loop before it is asked for its items.
        for (size_t i = 1; all != NULL && i <= tc->ArrayItems(all); i++)
            ids.push_back(str(tc->ArrayAt(all, i)));
        return ids;
    }
    // The support package's class as the tests fake it: "BSF.WRAP" marks
    // each string it is given.
    void installSupportClass()
    {
        // BSF.WRAP is a class method, as the message goes to the class found in .local and not to
        // an instance. The "wrapped:" prefix shows which strings took that way.
        run(".local~put(.BSF, 'BSF')\n"
            "::class BSF\n"
            "::method 'BSF.WRAP' class\n"
            "  use arg s\n"
            "  return 'wrapped:' || s\n");
        // A directory answers a message named like one of its entries with that entry, and .nil if
        // there is none, so this proves that the class was stored.
        ASSERT_NE(tc->SendMessage0(tc->GetLocalEnvironment(), "BSF"), tc->Nil());
    }
};

// ---- Java arguments to Rexx

TEST_F(Conversion, NullArgumentsWithoutAppendixGiveAnEmptyArrayAndLoadNothing)
{
    // Nothing on the search path provides BSF.CLS, so a load attempt would
    // leave its condition pending.
    RexxArrayObject args = ZolProcessJArgs(env, tc, NULL, NULL, 1);
    // A null Java array still gives a real, empty Rexx array, so the result can go straight into a
    // call as its arguments.
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(tc->ArraySize(args), 0u);
    // The last argument is 1, the value with which AFailedSupportLoadLeavesStringsPlain does reach
    // the load. No condition here means that nothing was loaded when there was nothing to convert.
    EXPECT_FALSE(tc->CheckCondition());
}

TEST_F(Conversion, NullArgumentsWithAppendixGiveJustTheAppendix)
{
    // The appendix is compared by identity below: it must be passed on as the same object and sit
    // at index 1, with no gap for the absent Java arguments.
    RexxObjectPtr details = tc->NewDirectory();
    RexxArrayObject args = ZolProcessJArgs(env, tc, NULL, details, 0);
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(tc->ArraySize(args), 1u);
    EXPECT_EQ(tc->ArrayAt(args, 1), details);
}

// Strings, nulls and proxies keep their Java order, 1-based, with the
// appendix last; a proxy whose object was released comes back as .nil.
TEST_F(Conversion, ElementsArriveInOrderAndProxiesAsTheirObjects)
{
    RexxObjectPtr kept = newObject(), released = newObject(), details = tc->NewDirectory();
    jobject keptProxy = ZolCreateRexxProxy(env, peer, tc, kept);
    jobject releasedProxy = ZolCreateRexxProxy(env, peer, tc, released);
    ASSERT_TRUE(keptProxy && releasedProxy) << describeException();
    // Creating the proxy counted 1, so this one release gives 0 and removes the entry. The Java
    // proxy lives on with an ID that no longer leads to an object.
    ASSERT_EQ(release((jstring)field(releasedProxy, "objectId", "Ljava/lang/String;")), 0);

    jobjectArray java = javaArray({jstr("a"), NULL, jstr("12"), keptProxy, releasedProxy});
    RexxArrayObject args = ZolProcessJArgs(env, tc, java, details, 0);
    ASSERT_NE(args, nullptr);
    ASSERT_FALSE(env->ExceptionCheck()) << describeException();
    // Five Java elements plus the appendix make six; Java index 0 becomes Rexx index 1, and the
    // appendix lands at 6.
    ASSERT_EQ(tc->ArraySize(args), 6u);
    EXPECT_EQ(str(tc->ArrayAt(args, 1)), "a");
    EXPECT_EQ(tc->ArrayAt(args, 2), tc->Nil());
    EXPECT_EQ(str(tc->ArrayAt(args, 3)), "12");
    EXPECT_EQ(tc->ArrayAt(args, 4), kept);  // the very object, not a copy
    EXPECT_EQ(tc->ArrayAt(args, 5), tc->Nil());
    EXPECT_EQ(tc->ArrayAt(args, 6), details);
    EXPECT_EQ(count(proxyText(keptProxy, "objectId")), "1");  // a look-up counts nothing
}

// A Java caller may pass objects that are not strings: they arrive as the
// text of their toString(), not through String's getBytes.
TEST_F(Conversion, ObjectsThatAreNotStringsArriveAsTheirText)
{
    jclass integerClass = env->FindClass("java/lang/Integer");
    ASSERT_NE(integerClass, nullptr);
    jmethodID valueOf = env->GetStaticMethodID(integerClass, "valueOf", "(I)Ljava/lang/Integer;");
    ASSERT_NE(valueOf, nullptr);
    // An Integer has no getBytes, so treating each element as a String would fail on this one.
    jobject fortyTwo = env->CallStaticObjectMethod(integerClass, valueOf, 42);
    ASSERT_FALSE(env->ExceptionCheck()) << describeException();
    ASSERT_NE(fortyTwo, nullptr);

    jobjectArray java = javaArray({fortyTwo, jstr("x")});
    RexxArrayObject args = ZolProcessJArgs(env, tc, java, NULL, 0);
    ASSERT_NE(args, nullptr);
    ASSERT_FALSE(env->ExceptionCheck()) << describeException();
    ASSERT_EQ(tc->ArraySize(args), 2u);
    EXPECT_EQ(str(tc->ArrayAt(args, 1)), "42");
    EXPECT_EQ(str(tc->ArrayAt(args, 2)), "x");
}

// Only a text with the object marker and a key after it can name a Java
// object: it alone goes to the support class.
TEST_F(Conversion, WithTheSupportClassOnlyMarkedKeysArriveWrapped)
{
    // Has to run before the conversion, which looks for the class in .local.
    installSupportClass();
    RexxObjectPtr object = newObject(), details = tc->NewDirectory();
    jobject proxy = ZolCreateRexxProxy(env, peer, tc, object);
    ASSERT_NE(proxy, nullptr) << describeException();

    // The texts vary one part at a time: "<O>k@1" has marker and key, "<O>" lacks the key, and
    // "<S>k@1" has a key behind another marker. Only the first may come back with the "wrapped:"
    // prefix. The null and the proxy between them show that wrapping does not shift positions.
    RexxArrayObject args = ZolProcessJArgs(
        env, tc,
        javaArray({jstr("<O>k@1"), jstr("x"), NULL, proxy, jstr(""), jstr("<O>"), jstr("<S>k@1")}),
        details, 0);
    ASSERT_FALSE(tc->CheckCondition());
    ASSERT_EQ(tc->ArraySize(args), 8u);
    EXPECT_EQ(str(tc->ArrayAt(args, 1)), "wrapped:<O>k@1");
    EXPECT_EQ(str(tc->ArrayAt(args, 2)), "x");
    EXPECT_EQ(tc->ArrayAt(args, 3), tc->Nil());
    EXPECT_EQ(tc->ArrayAt(args, 4), object);
    EXPECT_EQ(str(tc->ArrayAt(args, 5)), "");
    EXPECT_EQ(str(tc->ArrayAt(args, 6)), "<O>");
    EXPECT_EQ(str(tc->ArrayAt(args, 7)), "<S>k@1");
    EXPECT_EQ(tc->ArrayAt(args, 8), details);
}

// When BSF.CLS fails to load (here its prolog cannot start a second Java VM
// in this process, which the bridge does not know of): strings arrive plain,
// no Java exception is left, and the failed ::requires is what stays pending.
TEST_F(Conversion, AFailedSupportLoadLeavesStringsPlain)
{
    // An array and not a pointer to a literal, because mkdtemp writes the final name over the X
    // characters.
    char dir[] = "/tmp/korvane-conversion-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // An empty current directory and no REXX_PATH keep a BSF.CLS lying around in the caller's
    // surroundings from being picked up.
    ASSERT_EQ(chdir(dir), 0);
    unsetenv("REXX_PATH");

    RexxArrayObject args = ZolProcessJArgs(env, tc, javaArray({jstr("x")}), NULL, 1);
    // Removed before the checks, since a failing ASSERT leaves the case at once and would leave
    // the directory behind.
    rmdir(dir);
    EXPECT_FALSE(env->ExceptionCheck()) << describeException();
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(tc->ArraySize(args), 1u);
    EXPECT_EQ(str(tc->ArrayAt(args, 1)), "x");
    // A failed load must not leave a half-made support class behind: .local still has no BSF
    // entry.
    EXPECT_EQ(tc->SendMessage0(tc->GetLocalEnvironment(), "BSF"), tc->Nil());

    ASSERT_TRUE(tc->CheckCondition());
    RexxCondition condition;
    // The decoded fields tell which failure is pending; a condition of another origin would pass
    // the bare CheckCondition above.
    tc->DecodeConditionInfo(tc->GetConditionInfo(), &condition);
    EXPECT_EQ(str(condition.conditionName), "SYNTAX");
    EXPECT_NE(str(condition.message).find("BsfLoadJava(), error 4.995"), std::string::npos) << str(condition.message);
    tc->ClearCondition();
}

// ---- Rexx results to Java

TEST_F(Conversion, ResultsConvertByKind)
{
    // The array holds instances except for .Loader, which is the class object itself; its
    // BSF.LOADCLASS is a class method so that the class understands it. The objectName methods
    // supply the names by which beans are looked up. Named has such a name too but neither of the
    // telling methods, so a name alone must not make it a bean.
    RexxArrayObject objects = (RexxArrayObject)run(
        "return .array~of(.Uno~new, .Loader, .Gone~new, .Named~new)\n"
        "::class Uno\n"
        "::method 'UNO.GETDEFINITION'\n"
        "::method objectName\n"
        "  return 'uno7'\n"
        "::class Loader\n"
        "::method 'BSF.LOADCLASS' class\n"
        "::method objectName class\n"
        "  return 'loader'\n"
        "::class Gone\n"
        "::method 'UNO.GETDEFINITION'\n"
        "::method objectName\n"
        "  return 'missing'\n"
        "::class Named\n"
        "::method objectName\n"
        "  return 'not a bean'\n");
    ASSERT_NE(objects, nullptr);
    RexxObjectPtr named = tc->ArrayAt(objects, 4);
    // A proxy's object ID is the identity hash of its object, so the expected text can be built
    // before the conversion runs.
    std::string namedId = str(tc->SendMessage0(named, "IDENTITYHASH"));

    // A NULL type means that no Java type was asked for. The string "0012" shows the difference:
    // without a type it keeps its zeros as a String, with "int" it becomes the Integer 12. Beans
    // and proxies are given "int" as well, to show that it has no effect on them.
    struct Case {
        const char *what;
        RexxObjectPtr value;
        const char *type;
        std::string expected;
    } cases[] = {
        {"no result", NULL, NULL, "null"},
        {".nil", tc->Nil(), "int", "null"},
        {"a number-like string", tc->NewStringFromAsciiz("0012"), NULL, "String:0012"},
        {"a string with a type", tc->NewStringFromAsciiz("0012"), "int", "Integer:12"},
        {"UNO.GETDEFINITION", tc->ArrayAt(objects, 1), NULL, "String:bean uno7"},
        {"a class with BSF.LOADCLASS", tc->ArrayAt(objects, 2), "int", "String:bean loader"},
        {"a bean convFromRexx refuses", tc->ArrayAt(objects, 3), NULL, "null"},
        {"any other object, type ignored", named, "int", "RexxProxy:" + namedId},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        jstring type = c.type != NULL ? jstr(c.type) : NULL;
        jobject result = ZolProcessReturnValue4Java(env, peer, tc, c.value, type);
        // The null results in this table are ordinary answers, so no exception may come with them,
        // not even for the refused bean.
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
        EXPECT_EQ(describe(result), c.expected);
    }
    // Asking objects which methods they have must not leave a Rexx condition behind either.
    EXPECT_FALSE(tc->CheckCondition());
}

// This class defines neither UNO.GETDEFINITION nor BSF.LOADCLASS, so it is its being an instance
// of the class stored under BSF in .local that makes it a bean.
TEST_F(Conversion, AnInstanceOfTheSupportClassGoesBackByName)
{
    run(".local~put(.BSF, 'BSF')\n"
        "::class BSF\n"
        "::method objectName\n"
        "  return 'bean1'\n");
    RexxObjectPtr bsf = tc->SendMessage0(tc->SendMessage0(tc->GetLocalEnvironment(), "BSF"), "NEW");
    EXPECT_EQ(describe(ZolProcessReturnValue4Java(env, peer, tc, bsf, NULL)), "String:bean bean1");
}

// A null result has two meanings, told apart by the pending exception: here the conversion failed,
// whereas .nil gives null with nothing pending.
TEST_F(Conversion, AConversionJavaRefusesStaysPending)
{
    jobject result = ZolProcessReturnValue4Java(env, peer, tc, tc->NewStringFromAsciiz("1"),
                                                jstr("no such type"));
    EXPECT_EQ(result, nullptr);
    jthrowable pending = env->ExceptionOccurred();
    // The reference is taken first and the exception cleared next, because ordinary JNI calls such
    // as those behind isA() are not allowed while one is pending.
    env->ExceptionClear();
    EXPECT_TRUE(isA(pending, "java/lang/IllegalArgumentException"));
}

// Each proxy stands for one count: the first conversion creates the entry with "1", the second
// raises it to "2" and adds nothing else. Java must therefore release once for each proxy before
// the object can go.
TEST_F(Conversion, TheSameObjectTwiceGivesTwoProxiesOfOneEntry)
{
    RexxObjectPtr object = newObject();
    jobject first = ZolProcessReturnValue4Java(env, peer, tc, object, NULL);
    ASSERT_NE(first, nullptr) << describeException();
    std::string id = proxyText(first, "objectId");
    EXPECT_EQ(id, str(tc->SendMessage0(object, "IDENTITYHASH")));
    EXPECT_EQ(count(id), "1");

    jobject second = ZolProcessReturnValue4Java(env, peer, tc, object, NULL);
    ASSERT_NE(second, nullptr) << describeException();
    EXPECT_FALSE(env->IsSameObject(first, second));
    EXPECT_EQ(proxyText(second, "objectId"), id);
    EXPECT_EQ(count(id), "2");

    EXPECT_EQ(at(OREXX_REGISTRY, id), object);
    // No user data was given, so .nil is what is found in the package directory.
    EXPECT_EQ(at(OREXX_REGISTRY_PACKAGE, id), tc->Nil());
    EXPECT_EQ(filed(), std::vector<std::string>{id});
    for (jobject proxy : {first, second}) {
        EXPECT_EQ(proxyText(proxy, "instanceId"), instanceId());
        EXPECT_EQ(proxyText(proxy, "userDataId"), "null");
        jobject engine = field(proxy, "engine", "Lorg/velmora/bsf/engines/rexx/RexxEngine;");
        // The engine is handed on from the calling peer by reference, so both proxies share the
        // very object.
        EXPECT_TRUE(env->IsSameObject(
            engine, field(peer, "engine", "Lorg/velmora/bsf/engines/rexx/RexxEngine;")));
    }
}

// ---- Exceptions for Java

TEST_F(Conversion, AnExceptionCarriesAProxyOfItsConditionObjectOnlyWhenThereIsOne)
{
    // With no context and no condition object there is nothing to export, and the exception is
    // built from the code and the text alone.
    jthrowable bare = ZolCreateRexxException4Java(env, peer, NULL, NULL, 0, "plain failure");
    ASSERT_NE(bare, nullptr) << describeException();
    EXPECT_EQ(describe(bare), "RexxException:org.velmora.bsf.engines.rexx.RexxException: plain failure");
    EXPECT_EQ(field(bare, "condition", "Lorg/velmora/bsf/engines/rexx/RexxProxy;"), nullptr);

    const char failing[] = "raise syntax 40.900 array ('from Rexx')";
    RexxRoutineObject routine = tc->NewRoutine("failing", failing, strlen(failing));
    ASSERT_NE(routine, nullptr);
    tc->CallRoutine(routine, NULL);
    // The condition object must be fetched before ClearCondition, after which the context no
    // longer has it to give.
    RexxDirectoryObject condition = tc->GetConditionInfo();
    ASSERT_NE(condition, nullptr);
    tc->ClearCondition();

    jthrowable full = ZolCreateRexxException4Java(env, peer, tc, condition, 100, "Rexx failed");
    ASSERT_NE(full, nullptr) << describeException();
    jclass cls = env->GetObjectClass(full);
    EXPECT_EQ(env->GetIntField(full, env->GetFieldID(cls, "code", "I")), 100);
    jobject proxy = field(full, "condition", "Lorg/velmora/bsf/engines/rexx/RexxProxy;");
    ASSERT_NE(proxy, nullptr);
    std::string id = proxyText(proxy, "objectId");
    // The condition object is exported like any other object, so its proxy holds a count that Java
    // has to release.
    EXPECT_EQ(at(OREXX_REGISTRY, id), condition);
    EXPECT_EQ(count(id), "1");
    EXPECT_EQ(proxyText(proxy, "instanceId"), instanceId());
}

// ---- Java releasing exported objects

TEST_F(Conversion, ReleasingCountsDownAndRemovesTheEntryAtZero)
{
    RexxObjectPtr object = newObject(), other = newObject();
    // Two exports of one object and one of another: the first ID starts at 2, so releasing it
    // gives 1, then 0, then -1, while the other ID stays at 1 throughout.
    std::string id = ZolAddProxyObject(tc, object, NULL);
    ZolAddProxyObject(tc, object, NULL);
    std::string otherId = ZolAddProxyObject(tc, other, NULL);

    EXPECT_EQ(release(jstr(id.c_str())), 1);
    EXPECT_EQ(at(OREXX_REGISTRY, id), object);
    EXPECT_EQ(count(id), "1");
    // At count 1 the ID must still be filed under the instance; it leaves the relation only
    // together with the registry entry.
    EXPECT_EQ(filed(), (std::vector<std::string>{id, otherId}));

    EXPECT_EQ(release(jstr(id.c_str())), 0);
    // Tested with hasIndex() because a stored .nil, as in the package directory, would look like a
    // removed entry to at().
    for (RexxObjectPtr directory : {OREXX_REGISTRY, OREXX_REGISTRY_PACKAGE, OREXX_REGISTRY_REFCOUNTER})
        EXPECT_FALSE(hasIndex(directory, id));
    EXPECT_EQ(filed(), std::vector<std::string>{otherId});

    // Gone now, and an ID never registered: nothing changes.
    EXPECT_EQ(release(jstr(id.c_str())), -1);
    // An ID that was used up and one that never existed get the same answer, and neither raises a
    // Java exception.
    EXPECT_EQ(release(jstr("12345")), -1);
    EXPECT_EQ(count(otherId), "1");
    EXPECT_EQ(filed(), std::vector<std::string>{otherId});
    EXPECT_FALSE(env->ExceptionCheck()) << describeException();
}

// Called directly: a Java caller sees only the exception, never the -1.
TEST_F(Conversion, ANullIdLeavesARexxExceptionPending)
{
    EXPECT_EQ(Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniUnregisterRexxObject(env, peer, NULL),
              -1);
    jthrowable pending = env->ExceptionOccurred();
    ASSERT_NE(pending, nullptr);
    env->ExceptionClear();
    EXPECT_EQ(describe(pending),
              std::string("RexxException:org.velmora.bsf.engines.rexx.RexxException: ") + kNullIdText);
    jclass cls = env->GetObjectClass(pending);
    // Code 0 and no condition proxy show that the exception comes from the bridge's own check and
    // not from a Rexx condition.
    EXPECT_EQ(env->GetIntField(pending, env->GetFieldID(cls, "code", "I")), 0);
    EXPECT_EQ(field(pending, "condition", "Lorg/velmora/bsf/engines/rexx/RexxProxy;"), nullptr);
}

// The value 2 in bsfInvokedBy is tested before the ID is looked at: even NULL gives -2 and no
// exception, and the count stays at "1".
TEST_F(Conversion, WhileRexxStartedTheBridgeReleasesAreIgnored)
{
    std::string id = ZolAddProxyObject(tc, newObject(), NULL);
    bsfInvokedBy = 2;
    EXPECT_EQ(release(jstr(id.c_str())), -2);
    EXPECT_EQ(release(NULL), -2);
    bsfInvokedBy = 0;
    EXPECT_EQ(count(id), "1");
    EXPECT_EQ(filed(), std::vector<std::string>{id});
}

TEST_F(Conversion, WithoutAnInstanceNothingIsReleased)
{
    // Exported while the instance is still listed, so that there is an entry which the refused
    // release could have removed.
    std::string id = ZolAddProxyObject(tc, newObject(), NULL);
    // The list head is changed under its lock, which must be free again before release() runs.
    pthread_mutex_lock(&RII_lock);
    STRUCT_RII *root = pRoot_RII;
    pRoot_RII = NULL;
    pthread_mutex_unlock(&RII_lock);

    EXPECT_EQ(release(jstr(id.c_str())), -100);
    // Unlinking the node did not end the interpreter, so tc can still read the counter and show
    // that the entry was left alone.
    EXPECT_EQ(count(id), "1");
    // The node is out of the list, so this local pointer is the case's last hold on it.
    free(root);
}

} // namespace
