// BsfRawBytes from Rexx code against a stand-in rajo whose bean registry the
// test reads: bytes cross unchanged both ways, lengthToUse limits them, and
// each failure raises its own text.  BsfRawBytes_ORI is reached through a
// test package that lists its exported entry.
#include <string>
#include <vector>

#include "frame/routines.h"
#include "jvm/error_texts.h"
#include "rexx2java_peers/rexx2java_fixture.h"

namespace {

// Ends just before the error number, so an expectation appends the number and its text, as in kErr
// + "3: argument 2 ...".
const std::string kErr = "ERR Korvane/routine/BsfRawBytes(), error ";

// The row of zeros ends the table; without it the interpreter would read on past the last entry.
RexxRoutineEntry oriRoutines[] = {
    {ROUTINE_TYPED_STYLE, 0, "BsfRawBytes_ORI", (void *)BsfRawBytes_ORI, 0, 0},
    {0, 0, NULL, NULL, 0, 0},
};
RexxPackageEntry oriPackage = {
    sizeof(RexxPackageEntry), REXX_PACKAGE_API_NO, REXX_INTERPRETER_VERSION, "oritest", "1.0",
    NULL, NULL, oriRoutines, NULL,
};
// The name has to match the one in the ::requires "oritest" LIBRARY directives that the cases
// below pass to run().
RexxLibraryPackage oriRegistered = {"oritest", &oriPackage};

class RawBytes : public Rexx2Java {
protected:
    // Copies the array registered under `name` through JNI, without going through BsfRawBytes. An
    // empty result can mean a missing bean as well as a zero-length array, but the missing bean
    // has already been recorded as a failure.
    std::vector<unsigned char> javaBytes(const std::string &name)
    {
        jobject o = lookupBean(name);
        EXPECT_NE(o, nullptr) << name << " is not registered";
        // EXPECT_NE does not leave the function, and GetArrayLength must not be given a null
        // array.
        if (o == NULL)
            return {};
        // The cast checks nothing, so callers must pass the name of a real byte array.
        jbyteArray a = (jbyteArray)o;
        std::vector<unsigned char> bytes(env->GetArrayLength(a));
        if (!bytes.empty())
            env->GetByteArrayRegion(a, 0, (jsize)bytes.size(), (jbyte *)bytes.data());
        return bytes;
    }
};

TEST_F(RawBytes, BytesWithZerosAndHighBitsCrossUnchangedBothWays)
{
    // A fatal assertion inside startBridge returns only from startBridge; the wrapper ends the
    // test case as well.
    ASSERT_NO_FATAL_FAILURE(startBridge(true, true));
    // The answer has three parts separated by blanks: class id, bean name and the bytes read back
    // in hex.
    std::string seen = run("b = BsfRawBytes('00610080FF7F00'x)\n"
                           "return b~class~id b~objectName BsfRawBytes(b)~c2x");
    ASSERT_EQ(seen.substr(0, 7), "BSF [B@") << seen;
    // "BSF " fills positions 0 to 3, so the name starts at 4 and the search skips the first blank.
    // With "BSF [B@1f 0061" the blank is found at 9 and the name is the 5 characters "[B@1f".
    size_t space = seen.find(' ', 4);
    std::string name = seen.substr(4, space - 4);
    // Looking at the Java array itself catches two conversions that are both wrong but cancel out
    // in the round trip.
    EXPECT_EQ(javaBytes(name), (std::vector<unsigned char>{0x00, 0x61, 0x00, 0x80, 0xff, 0x7f, 0x00}));
    EXPECT_EQ(seen.substr(space + 1), "00610080FF7F00");
}

// Each row makes an array of `source` and reads it back, with lengthToUse
// applied to the first call (to Java) or to the second (from Java).
TEST_F(RawBytes, LengthToUseLimitsEitherDirection)
{
    ASSERT_NO_FATAL_FAILURE(startBridge(true, true));
    struct Row {
        // `source` and `length` are pieces of Rexx source text; a NULL length leaves the second
        // argument out altogether.
        const char *source, *length, *expected;
    } rows[] = {
        {"''", NULL, "[]"},
        {"'ABC'", "0", "[]"},
        {"'ABC'", "3", "[414243]"},
        {"'ABC'", "2", "[4142]"},
        {"''", "0", "[]"},
    };
    for (const Row &row : rows) {
        std::string arg = row.length ? std::string(", ") + row.length : "";
        // For 'ABC' and 2 this runs BsfRawBytes(BsfRawBytes('ABC', 2))~c2x, while the second
        // program runs BsfRawBytes(BsfRawBytes('ABC'), 2)~c2x; both give 4142. The square brackets
        // make an empty result show as "[]".
        std::string toJava = run(std::string("return '['BsfRawBytes(BsfRawBytes(") + row.source + arg +
                                 "))~c2x']'");
        EXPECT_EQ(toJava, row.expected) << row.source << arg << " to Java";
        std::string fromJava = run(std::string("return '['BsfRawBytes(BsfRawBytes(") + row.source + ")" +
                                   arg + ")~c2x']'");
        EXPECT_EQ(fromJava, row.expected) << row.source << arg << " from Java";
    }
    // The empty string is an array of length 0 on the Java side.
    std::string name = run("return BsfRawBytes('')~objectName");
    EXPECT_EQ(javaBytes(name).size(), 0u);

    // One text serves both directions, since the maximum is 3 whether the string or the Java array
    // is measured.
    const std::string tooLong = kErr + "3: argument 2 ('lengthToUse') value (4) larger than maximum length (3)";
    EXPECT_EQ(run("return BsfRawBytes('ABC', 4)"), tooLong);
    EXPECT_EQ(run("return BsfRawBytes(BsfRawBytes('ABC'), 4)"), tooLong);
}

TEST_F(RawBytes, AStringSubclassCountsAsItsStringValue)
{
    ASSERT_NO_FATAL_FAILURE(startBridge(true, true));
    // The class id is expected as BYTES because Rexx uppercases the unquoted name in the ::class
    // directive.
    EXPECT_EQ(run("s = .Bytes~new('61FF00'x)\nreturn s~class~id BsfRawBytes(BsfRawBytes(s))~c2x", true,
                  "::class Bytes subclass String public\n"),
              "BYTES 61FF00");
}

TEST_F(RawBytes, AnythingButAStringOrAByteArrayProxyIsError1BeforeAnyAttach)
{
    // No thread registration: error 1 comes before the attach would fail.
    ASSERT_NO_FATAL_FAILURE(startBridge(true, false));
    const std::string detail = "1: argument neither a .String nor a .BSF object (representing a single "
                               "dimensioned primitive byte array). Received argument=";
    EXPECT_EQ(run("return BsfRawBytes(.bsf~new('java.lang.String@1b6d3586'))"), kErr + detail + "[a BSF]");
    EXPECT_EQ(run("return BsfRawBytes(.array~of(1))"), kErr + detail + "[an Array]");
}

TEST_F(RawBytes, AnUnregisteredArrayIsNotFound)
{
    extraPackage = &oriRegistered;
    ASSERT_NO_FATAL_FAILURE(startBridge(true, true));
    std::string name = run("b = BsfRawBytes('xy')\nreturn b~objectName");
    ASSERT_EQ(name.substr(0, 3), "[B@");
    jmethodID unregister = env->GetMethodID(env->GetObjectClass(rajo), "unregisterBean", "(Ljava/lang/String;)Z");
    // The returned value means nothing while an exception is pending, so the exception is checked
    // before `removed`.
    jboolean removed = env->CallBooleanMethod(rajo, unregister, env->NewStringUTF(name.c_str()));
    ASSERT_FALSE(env->ExceptionCheck()) << describeException();
    ASSERT_TRUE(removed);

    // Starts at the colon because the two routines share this text but number the error
    // differently: 4 for BsfRawBytes, 3 for BsfRawBytes_ORI.
    const std::string detail = ": supplied argument (primitive Java byte array) with the beanName=[" + name +
                               "] cannot be found in the BSFRegistry)";
    const std::string proxy = ".bsf~new('" + name + "')";
    EXPECT_EQ(run("return BsfRawBytes(" + proxy + ")"), kErr + "4" + detail);
    EXPECT_EQ(run("return BsfRawBytes_ORI(" + proxy + ")", true, "::requires \"oritest\" LIBRARY\n"),
              "ERR Korvane/routine/BsfRawBytes_ORI(), error 3" + detail);
    // The ORI variant otherwise moves the bytes the same way.
    EXPECT_EQ(run("return BsfRawBytes_ORI(BsfRawBytes_ORI('0080'x))~c2x", true,
                  "::requires \"oritest\" LIBRARY\n"),
              "0080");
}

// Objects of other types registered under names that look like a byte
// array's are no byte arrays: error 1, after the look-up, and nothing read.
TEST_F(RawBytes, AnotherObjectUnderAByteArrayNameIsError1)
{
    ASSERT_NO_FATAL_FAILURE(startBridge(true, true));
    jclass map = env->FindClass("java/util/HashMap");
    jmethodID put = env->GetMethodID(map, "put", "(Ljava/lang/Object;Ljava/lang/Object;)Ljava/lang/Object;");
    jobject beans = env->GetObjectField(rajo, env->GetFieldID(env->GetObjectClass(rajo), "beans",
                                                              "Ljava/util/HashMap;"));
    ASSERT_TRUE(put && beans) << describeException();
    // The int array matters beside the string: it is a primitive array too, so a test for just any
    // array would let it through.
    struct Row {
        const char *name;
        jobject bean;
    } rows[] = {
        {"[B@text", env->NewStringUTF("a string, not bytes")},
        {"[B@ints", env->NewIntArray(4)},
    };
    const std::string detail = "1: argument neither a .String nor a .BSF object (representing a single "
                               "dimensioned primitive byte array). Received argument=[a BSF]";
    for (const Row &row : rows) {
        env->CallObjectMethod(beans, put, env->NewStringUTF(row.name), row.bean);
        ASSERT_FALSE(env->ExceptionCheck()) << describeException();
        EXPECT_EQ(run(std::string("return BsfRawBytes(.bsf~new('") + row.name + "'))"), kErr + detail)
            << row.name;
        // A length of 1 fits within the 4 elements of the int array, so error 1 here cannot be a
        // length complaint in disguise.
        EXPECT_EQ(run(std::string("return BsfRawBytes(.bsf~new('") + row.name + "'), 1)"), kErr + detail)
            << row.name;
    }
}

TEST_F(RawBytes, WithoutABsfEntryTheKeyComesBackAsAPlainString)
{
    ASSERT_NO_FATAL_FAILURE(startBridge(true, true));
    // With no BSF proxy to ask for objectName, the returned value is itself the bean name. "String
    // " takes 7 characters, so the name starts at 7 and the 10 characters compared below end with
    // "[B@".
    std::string seen = run("k = BsfRawBytes('AB'x)\nreturn k~class~id k", false);
    ASSERT_EQ(seen.substr(0, 10), "String [B@") << seen;
    EXPECT_EQ(javaBytes(seen.substr(7)), (std::vector<unsigned char>{0xab}));
}

TEST_F(RawBytes, WithoutAJavaVmItIsError2WithTheNoVmText)
{
    ASSERT_NO_FATAL_FAILURE(startBridge(false, false));
    STRUCT_PARAM p;
    memset(&p, 0, sizeof p);
    // The code an attach reports when there is no Java VM.
    p.error = -99;
    char text[ATTACH_ERROR_TEXT_SIZE];
    // The expected text comes from the library's own message function, so this case pins which
    // message is raised and not its full wording.
    createAttachErrorMessage("routine/BsfRawBytes(), error 2", text, sizeof text, &p);
    // Guards the comparison below: without it, a message that lost its error number would still
    // match itself.
    ASSERT_NE(strstr(text, "error 2"), nullptr) << text;
    EXPECT_EQ(run("return BsfRawBytes('a')"), std::string("ERR ") + text + " | VAR " + text);
}

}  // namespace
