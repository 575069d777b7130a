// The JVM record filled from a real Java VM in this process, with the peer
// classes absent, present (the real ones), or present without their
// methods; and the string helpers between that VM and a real interpreter
// instance of the stand-in runtime.  One VM per process: each case runs in
// its own process through the JVM launcher, under -Xcheck:jni.
#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/string_helpers.h"
#include "jvm/jvm_record.h"

#include "support/in_process_jvm.h"

namespace {

// Each case starts a Java VM with a chosen class path, has init_STRUCT_JVM fill the process-wide
// defaultJVM record from it, and then checks the record or the helpers that rely on it. The order
// is fixed: startVm sets vm and env, fillRecord needs both, and the string helpers are called
// after that. Conversion cases go through Bridge, which performs these steps and adds an
// interpreter instance. The record cases walk tables of field offsets, so a failure names the
// field concerned.
JavaVM *vm;
JNIEnv *env;  // of the main thread, which created the VM

// Creates the process's VM with `classPath`.  The default charset is fixed
// (UTF-8 unless a case names another), so that the byte cases read the same
// under any locale.
void startVm(const char *classPath, const char *charset = "UTF-8")
{
    ASSERT_EQ(createInProcessJvm({std::string("-Djava.class.path=") + classPath,
                                  std::string("-Dfile.encoding=") + charset}, &vm, &env), "");
}

// Fills the process's record the way the library's callers do.
void fillRecord()
{
    // A failed FindClass or GetMethodID leaves a Java error pending, so with peer classes or
    // methods absent the check below also proves that filling the record cleared those errors.
    init_STRUCT_JVM(env, defaultJVM, vm);
    ASSERT_FALSE(env->ExceptionCheck()) << "init_STRUCT_JVM left an exception pending";
}

// Pairs a field's name as text with its byte offset, so that tables can list fields of different
// JNI types and still report them by name.
#define FIELD(name) {#name, offsetof(STRUCT_JVM, name)}

struct Field {
    const char *name;
    size_t offset;
};

// Reads the field as a plain pointer. This fits the tables because jclass and jmethodID are
// pointers; a field of another kind must not be listed in them.
void *valueOf(const Field &f)
{
    return *(void **)((char *)defaultJVM + f.offset);
}

// Every field that comes from the peer classes.
const Field kRexxAndJavaMethods[] = {
    FIELD(midConvFromJNI),      FIELD(midConvFromRexx),     FIELD(midGetRexxEngine),
    FIELD(midJavaCallBSF),      FIELD(midLookupBean4JNI),   FIELD(midMakeString4Rexx),
    FIELD(midRegisterBean4JNI), FIELD(midUnregisterBean),
};
// clzRexxAndJava is left out on purpose: with the bare peer classes it is set while all fields
// listed here stay null. midHashCode and rexxAndJavaObject are in no table either, and the cases
// check them one by one.
const Field kOtherPeerFields[] = {
    FIELD(clzRexxException), FIELD(midRexxExceptionInit), FIELD(clzRexxProxy),
    FIELD(midRexxProxyInit), FIELD(midGetRexxObjectID),
    FIELD(midNewJavaOrExtendedProxyInstanceFromRexx), FIELD(midSetBsfRegistryKey),
};
// Two of these classes are also in the table above; this one serves the case without peers, where
// all three must be null.
const Field kPeerClasses[] = {
    FIELD(clzRexxAndJava), FIELD(clzRexxException), FIELD(clzRexxProxy),
};

// Uses EXPECT, not ASSERT, so the loop goes on after a mismatch and one run reports each wrong
// field.
void expectNull(const Field *fields, size_t count)
{
    for (size_t i = 0; i < count; i++)
        EXPECT_EQ(valueOf(fields[i]), nullptr) << fields[i].name;
}

void expectSet(const Field *fields, size_t count)
{
    for (size_t i = 0; i < count; i++)
        EXPECT_NE(valueOf(fields[i]), nullptr) << fields[i].name;
}

// Works on true arrays; a pointer, such as a table passed as a parameter, would give a wrong
// count, hence the count arguments above. For a text array it includes the terminating zero.
#define COUNT(table) (sizeof(table) / sizeof((table)[0]))

// `global` is a global ref to the class `name`, as seen from `e`'s thread.
void expectGlobalClass(JNIEnv *e, jclass global, const char *name)
{
    ASSERT_NE(global, nullptr) << name;
    // The record outlives the native call that filled it and is shared between threads, which a
    // local reference would not survive.
    EXPECT_EQ(e->GetObjectRefType(global), JNIGlobalRefType) << name;
    jclass found = e->FindClass(name);
    ASSERT_NE(found, nullptr) << name;
    // Two references to one class can be different handles, so the objects are compared through
    // the VM instead of with ==.
    EXPECT_TRUE(e->IsSameObject(found, global)) << name;
    e->DeleteLocalRef(found);
}

// The record's core classes, String methods and empty string work on the
// thread of `e`.
void expectCoreFieldsWork(JNIEnv *e)
{
    expectGlobalClass(e, defaultJVM->clzObject, "java/lang/Object");
    expectGlobalClass(e, defaultJVM->clzString, "java/lang/String");
    expectGlobalClass(e, defaultJVM->clzThrowable, "java/lang/Throwable");

    jstring empty = defaultJVM->jstrEmpty;
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(e->GetObjectRefType(empty), JNIGlobalRefType);
    EXPECT_EQ(e->GetStringLength(empty), 0);

    // getBytes and String(byte[]) are the real ones: "" -> no bytes -> "".
    jbyteArray bytes = (jbyteArray)e->CallObjectMethod(empty, defaultJVM->midStringGetBytes);
    ASSERT_FALSE(e->ExceptionCheck());
    EXPECT_EQ(e->GetArrayLength(bytes), 0);
    jobject copy = e->NewObject(defaultJVM->clzString, defaultJVM->midStringInit, bytes);
    ASSERT_FALSE(e->ExceptionCheck());
    EXPECT_TRUE(e->IsInstanceOf(copy, defaultJVM->clzString));
    EXPECT_EQ(e->GetStringLength((jstring)copy), 0);
    e->DeleteLocalRef(copy);
    e->DeleteLocalRef(bytes);
}

// Runs the same checks through a second thread's own JNIEnv, since an environment pointer is valid
// just on its thread. Local references kept in the record by mistake would show up here.
void *checkOnAnotherThread(void *)
{
    JNIEnv *e = NULL;
    if (vm->AttachCurrentThread((void **)&e, NULL) != JNI_OK) {
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // pointer, so the failure is recorded and the return written out.
        ADD_FAILURE() << "cannot attach a second thread";
        return NULL;
    }
    expectCoreFieldsWork(e);
    // A natively attached thread must detach before it ends.
    vm->DetachCurrentThread();
    return NULL;
}

// ---------------------------------------------------------------- the record

TEST(JvmRecord, WithoutPeerClassesTheCoreFieldsFillAndThePeerFieldsStayNull)
{
    startVm(NO_PEERS_CLASSES);
    fillRecord();

    EXPECT_EQ(defaultJVM->jvm, vm);
    expectCoreFieldsWork(env);
    expectNull(kPeerClasses, COUNT(kPeerClasses));
    expectNull(kRexxAndJavaMethods, COUNT(kRexxAndJavaMethods));
    expectNull(kOtherPeerFields, COUNT(kOtherPeerFields));
    // hashCode is looked up on the RexxAndJava class, so its ID is missing along with the class
    // even though Object declares the method.
    EXPECT_EQ(defaultJVM->midHashCode, nullptr);
    EXPECT_EQ(defaultJVM->rexxAndJavaObject, nullptr);

    pthread_t other;
    ASSERT_EQ(pthread_create(&other, NULL, checkOnAnotherThread, NULL), 0);
    pthread_join(other, NULL);
}

TEST(JvmRecord, ASecondCallChangesNothingEvenWithAnotherVm)
{
    startVm(PEER_CLASSES);
    fillRecord();
    STRUCT_JVM before;
    memcpy(&before, defaultJVM, size_STRUCT_JVM);

    // The made-up VM pointer is a marker: had the second call stored it, the jvm field would
    // differ from the snapshot and memcmp would not give 0.
    init_STRUCT_JVM(env, defaultJVM, (JavaVM *)0x7e57);
    EXPECT_EQ(memcmp(&before, defaultJVM, size_STRUCT_JVM), 0);
    EXPECT_FALSE(env->ExceptionCheck());
}

TEST(JvmRecord, WithThePeerClassesEveryFieldButTheRajoFills)
{
    startVm(PEER_CLASSES);
    fillRecord();

    expectCoreFieldsWork(env);
    expectGlobalClass(env, defaultJVM->clzRexxAndJava, "org/velmora/bsf/engines/rexx/RexxAndJava");
    expectGlobalClass(env, defaultJVM->clzRexxException, "org/velmora/bsf/engines/rexx/RexxException");
    expectGlobalClass(env, defaultJVM->clzRexxProxy, "org/velmora/bsf/engines/rexx/RexxProxy");
    expectSet(kRexxAndJavaMethods, COUNT(kRexxAndJavaMethods));
    expectSet(kOtherPeerFields, COUNT(kOtherPeerFields));
    EXPECT_NE(defaultJVM->midHashCode, nullptr);
    // Filling the record does not supply the rajo, so this field is null even with all peer
    // classes present.
    EXPECT_EQ(defaultJVM->rexxAndJavaObject, nullptr);
}

TEST(JvmRecord, AClassWithoutItsMethodsKeepsTheClassAndOnlyTheMissingIdsNull)
{
    startVm(BARE_PEER_CLASSES);
    fillRecord();

    expectCoreFieldsWork(env);
    expectGlobalClass(env, defaultJVM->clzRexxAndJava, "org/velmora/bsf/engines/rexx/RexxAndJava");
    EXPECT_NE(defaultJVM->midHashCode, nullptr) << "hashCode is inherited from Object";
    expectNull(kRexxAndJavaMethods, COUNT(kRexxAndJavaMethods));
    // This table includes the RexxException and RexxProxy classes, so with this class path
    // RexxAndJava is the one peer class that is kept.
    expectNull(kOtherPeerFields, COUNT(kOtherPeerFields));
}

// ---------------------------------------------------------------- string helpers

// The VM (no peers), the filled record and one interpreter instance.
struct Bridge {
    RexxInstance *instance = NULL;
    RexxThreadContext *tc = NULL;
    explicit Bridge(const char *charset = "UTF-8")
    {
        startVm(NO_PEERS_CLASSES, charset);
        fillRecord();
        // On failure both pointers go back to null: the cases stop at their check of tc, and the
        // destructor has nothing to terminate.
        if (!RexxCreateInterpreter(&instance, &tc, NULL))
            instance = NULL, tc = NULL;
    }
    ~Bridge()
    {
        if (instance != NULL)
            instance->Terminate();
    }
};

typedef std::u16string Utf16;

jstring javaString(const Utf16 &text)
{
    // The length is passed explicitly, so a U+0000 inside the text is kept. The result is a local
    // reference that the caller deletes.
    return env->NewString((const jchar *)text.data(), (jsize)text.size());
}

Utf16 charsOf(jstring s)
{
    // Lengths count UTF-16 units, not characters: U+1F600 takes two.
    Utf16 text(env->GetStringLength(s), u'\0');
    env->GetStringRegion(s, 0, (jsize)text.size(), (jchar *)&text[0]);
    return text;
}

std::string bytesOf(RexxThreadContext *tc, RexxObjectPtr s)
{
    RexxStringObject rs = (RexxStringObject)s;
    // Built from data and length because a Rexx string may hold zero bytes. The cast is unchecked,
    // so s must be a string object.
    return std::string(tc->StringData(rs), tc->StringLength(rs));
}

struct JavaToRexx {
    const char *what;
    Utf16 java;
    std::string bytes;  // UTF-8
};

// Every character from 1 to 127, as UTF-16 and as bytes.
Utf16 asciiChars()
{
    Utf16 text;
    // Starts at 1 because zero has rows of its own; the result is 127 characters long.
    for (char16_t c = 1; c < 128; c++)
        text += c;
    return text;
}

std::string asciiBytes()
{
    std::string text;
    for (int c = 1; c < 128; c++)
        text += (char)c;
    return text;
}

TEST(StringHelpers, JavaStringsBecomeTheirDefaultCharsetBytes)
{
    Bridge bridge;
    ASSERT_NE(bridge.tc, nullptr);
    // The expected bytes are standard UTF-8, not the modified form JNI uses. U+00FF becomes C3 BF,
    // U+0000 stays one zero byte instead of C0 80, and U+1F600 takes four bytes instead of two
    // three-byte surrogates.
    const JavaToRexx rows[] = {
        {"empty", u"", ""},
        {"ascii", u"hello", "hello"},
        {"every character from 1 to 127", asciiChars(), asciiBytes()},
        {"ascii, 1024 characters", Utf16(1024, u'x'), std::string(1024, 'x')},
        {"ascii, 1025 characters", Utf16(1025, u'y'), std::string(1025, 'y')},
        {"ascii, then one character beyond", Utf16(u"ab\u00ff"), "ab\xC3\xBF"},
        {"U+0000 inside", Utf16(u"a\0b", 3), std::string("a\0b", 3)},
        {"non-ASCII", u"\u00e9\u20ac\U0001F600", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    };
    for (const JavaToRexx &row : rows) {
        SCOPED_TRACE(row.what);
        jstring js = javaString(row.java);

        char *chars = JNU_GetStringNativeChars(env, js);
        ASSERT_NE(chars, nullptr);
        // The extra byte covers the terminator. For "a", zero, "b" four bytes are compared, 61 00
        // 62 00, while strlen below sees a length of 1.
        EXPECT_EQ(memcmp(chars, row.bytes.c_str(), row.bytes.size() + 1), 0)
            << "the n bytes and the terminating zero";
        EXPECT_EQ(strlen(chars), strlen(row.bytes.c_str())) << "a zero byte cuts the C text";
        // The C text belongs to the caller and is released through the Rexx runtime's own
        // deallocator.
        RexxFreeMemory(chars);

        RexxObjectPtr rs = JNU_GetStringNativeCharsReturningRexxObjectPtr(env, js, bridge.tc);
        ASSERT_NE(rs, nullptr);
        EXPECT_EQ(bytesOf(bridge.tc, rs), row.bytes) << "every byte, zeros included";

        EXPECT_FALSE(env->ExceptionCheck());
        env->DeleteLocalRef(js);
    }
}

// Has a table of its own because some rows hold malformed bytes, which decode to U+FFFD and could
// not be turned back into the same bytes.
struct RexxToJava {
    const char *what;
    std::string bytes;
    Utf16 java;
};

TEST(StringHelpers, RexxStringsBecomeJavaStringsDecodedFromAllTheirBytes)
{
    Bridge bridge;
    ASSERT_NE(bridge.tc, nullptr);
    // The literal "\xFF" "A" is split because A is a hex digit and would otherwise be read as part
    // of the escape. In the last row C3 announces a second byte that never comes, so it decodes to
    // one U+FFFD.
    const RexxToJava rows[] = {
        {"ascii", "hello", u"hello"},
        {"every byte from 1 to 127", asciiBytes(), asciiChars()},
        {"ascii, then a byte beyond", "ab\xC3\xBF", u"ab\u00ff"},
        {"zero byte inside", std::string("a\0b", 3), Utf16(u"a\0b", 3)},
        {"UTF-8", "\xC3\xA9\xE2\x82\xAC", u"\u00e9\u20ac"},
        {"byte never valid in UTF-8", "\xFF" "A", u"\uFFFDA"},
        {"sequence cut short", "A\xC3", u"A\uFFFD"},
    };
    for (const RexxToJava &row : rows) {
        SCOPED_TRACE(row.what);
        RexxStringObject rs = bridge.tc->NewString(row.bytes.data(), row.bytes.size());
        jstring js = JNU_CreateJavaString(env, bridge.tc, rs);
        ASSERT_FALSE(env->ExceptionCheck());
        ASSERT_NE(js, nullptr);
        // A non-empty result is a new local reference, which the caller may delete; the empty
        // string is the exception, as the next case shows.
        EXPECT_EQ(env->GetObjectRefType(js), JNILocalRefType);
        EXPECT_TRUE(charsOf(js) == row.java);
        env->DeleteLocalRef(js);
    }
}

TEST(StringHelpers, AnEmptyRexxStringIsTheOneSharedEmptyJavaString)
{
    Bridge bridge;
    ASSERT_NE(bridge.tc, nullptr);
    jstring first = JNU_CreateJavaString(env, bridge.tc, bridge.tc->NewString("", 0));
    jstring second = JNU_CreateJavaString(env, bridge.tc, bridge.tc->NewStringFromAsciiz(""));
    EXPECT_FALSE(env->ExceptionCheck());
    // Compares the handles themselves, not the contents: the helper returns the record's own
    // reference. Nothing is deleted here, because DeleteLocalRef must not be given a global
    // reference.
    EXPECT_EQ(first, defaultJVM->jstrEmpty);
    EXPECT_EQ(second, defaultJVM->jstrEmpty);
    EXPECT_EQ(env->GetObjectRefType(first), JNIGlobalRefType);
}

TEST(StringHelpers, ARoundTripThroughRexxGivesTheSameJavaString)
{
    Bridge bridge;
    ASSERT_NE(bridge.tc, nullptr);
    static const char16_t text[] = u"Gr\u00fc\u00dfe \u2603 \0 \u20ac \U0001F600";
    // The text holds a zero in the middle, so its length comes from the array: 15 units less the
    // terminator give 14. Measuring up to the first zero would keep just 8.
    const Utf16 original(text, COUNT(text) - 1);
    jstring js = javaString(original);
    RexxObjectPtr rs = JNU_GetStringNativeCharsReturningRexxObjectPtr(env, js, bridge.tc);
    ASSERT_NE(rs, nullptr);
    jstring back = JNU_CreateJavaString(env, bridge.tc, (RexxStringObject)rs);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(charsOf(back) == original);
    env->DeleteLocalRef(back);
    env->DeleteLocalRef(js);
}

// A default charset that reads ASCII bytes otherwise than modified UTF-8:
// plain ASCII text too crosses as that charset's bytes.
TEST(StringHelpers, PlainAsciiFollowsACharsetThatReadsItOtherwise)
{
    Bridge bridge("UTF-16LE");
    ASSERT_NE(bridge.tc, nullptr);
    // The bytes are 68 69; read with the low byte first they form the single unit 0x6968.
    jstring js = JNU_CreateJavaString(env, bridge.tc, bridge.tc->NewStringFromAsciiz("hi"));
    ASSERT_NE(js, nullptr);
    EXPECT_TRUE(charsOf(js) == u"\u6968") << "the two bytes are one UTF-16LE character";
    env->DeleteLocalRef(js);

    js = javaString(u"hi");
    RexxObjectPtr rs = JNU_GetStringNativeCharsReturningRexxObjectPtr(env, js, bridge.tc);
    ASSERT_NE(rs, nullptr);
    // In the other direction each character becomes two bytes, 68 00 69 00. The explicit length 4
    // keeps the zeros in the expected text.
    EXPECT_EQ(bytesOf(bridge.tc, rs), std::string("h\0i\0", 4));
    EXPECT_FALSE(env->ExceptionCheck());
    env->DeleteLocalRef(js);
}

// The pending exception's class is `className` and its message `message`
// (null: none); the exception is cleared.
void expectPending(const char *className, const char *message)
{
    jthrowable pending = env->ExceptionOccurred();
    ASSERT_NE(pending, nullptr) << "nothing pending";
    // Cleared before the lookups below, since JNI allows very few calls while an exception is
    // pending. The local reference keeps the exception object alive.
    env->ExceptionClear();
    jclass expected = env->FindClass(className);
    ASSERT_NE(expected, nullptr);
    // IsInstanceOf would accept a subclass too, so this does not pin the exact class.
    EXPECT_TRUE(env->IsInstanceOf(pending, expected)) << className;
    jmethodID getMessage = env->GetMethodID(defaultJVM->clzThrowable, "getMessage", "()Ljava/lang/String;");
    jstring text = (jstring)env->CallObjectMethod(pending, getMessage);
    ASSERT_FALSE(env->ExceptionCheck());
    if (message == NULL) {
        // A null message must reach Java as no message, not as an empty string.
        EXPECT_EQ(text, nullptr);
    } else {
        ASSERT_NE(text, nullptr);
        const char *utf = env->GetStringUTFChars(text, NULL);
        EXPECT_STREQ(utf, message);
        env->ReleaseStringUTFChars(text, utf);
        env->DeleteLocalRef(text);
    }
    env->DeleteLocalRef(expected);
    env->DeleteLocalRef(pending);
}

TEST(StringHelpers, ThrowByNameThrowsTheNamedClassOrLeavesTheVmsOwnError)
{
    startVm(NO_PEERS_CLASSES);
    fillRecord();

    JNU_ThrowByName(env, "java/lang/IllegalStateException", "no VM yet");
    expectPending("java/lang/IllegalStateException", "no VM yet");

    JNU_ThrowByName(env, "java/lang/OutOfMemoryError", NULL);
    expectPending("java/lang/OutOfMemoryError", NULL);

    // The lookup of the class fails first, so the VM's own error stays pending with the class name
    // as its message, and the text "lost" is never used.
    JNU_ThrowByName(env, "org/velmora/NoSuchClass", "lost");
    expectPending("java/lang/NoClassDefFoundError", "org/velmora/NoSuchClass");
}

// A length beyond the largest Java array is refused before the VM is asked,
// so it is never cut to 32 bits or turned negative on the way.
TEST(StringHelpers, AByteArrayTooLongForJavaIsRefusedNotCut)
{
    startVm(NO_PEERS_CLASSES);
    fillRecord();
    // An ordinary length first, to show that the refusals below come from the size and not from a
    // helper that fails throughout.
    jbyteArray small = JNU_NewByteArray(env, 3);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(env->GetArrayLength(small), 3);
    env->DeleteLocalRef(small);

    // Cut to a signed 32-bit length, INT32_MAX + 1 would become -2147483648 and SIZE_MAX would
    // become -1.
    std::vector<size_t> tooLong = {(size_t)INT32_MAX + 1, SIZE_MAX};
    // Where size_t has 32 bits this sum would wrap to 5, a perfectly good length, so the value is
    // tried just where it fits.
    if (sizeof(size_t) > 4)
        tooLong.push_back((size_t)((uint64_t)1 << 32) + 5);  // 5 when cut to 32 bits
    for (size_t n : tooLong) {
        SCOPED_TRACE(n);
        EXPECT_EQ(JNU_NewByteArray(env, n), nullptr);
        // The message must quote the full requested length, which also shows that the number was
        // not narrowed before it was reported.
        std::string message = std::to_string(n) + " bytes do not fit in a Java byte array";
        expectPending("java/lang/OutOfMemoryError", message.c_str());
    }
}

// JNU_MessageBox is only looked up, never called: it would open a dialog.
TEST(StringHelpers, TheHelpersAreExportedUnderTheirPlainNames)
{
    // dlsym looks for the exact symbol text, so a helper that lost its C linkage or its export
    // would not be found under these names.
    const char *names[] = {"init_STRUCT_JVM", "JNU_ThrowByName", "JNU_GetStringNativeChars",
                           "JNU_GetStringNativeCharsReturningRexxObjectPtr", "JNU_CreateJavaString",
                           "JNU_NewByteArray", "JNU_MessageBox"};
    for (const char *name : names)
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name;
}

}  // namespace
