// The shared error texts: the attach texts by code with their cuts, the
// attach text left in BSF_ERROR_MESSAGE by a real native routine, real Rexx
// conditions of the stand-in runtime as condition texts, and exceptions of a
// real Java VM in this process as texts (one VM per process).
#include <dlfcn.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "jvm/error_texts.h"

#include "support/in_process_jvm.h"

namespace {

// Checks the library's error texts word for word, feeding each builder a failure made on the spot.
// Attach texts come from a hand-filled STRUCT_PARAM, passed directly or through two native
// routines that Rexx code calls. For condition texts, runRexx leaves a real condition pending, the
// row's tweak alters its directory, and the text is built from that. For Java texts, callThrower
// leaves an exception pending and the conversion runs while standard error is captured. The tests
// share defaultJVM->jvm, bShowErrorString and file descriptor 2, so whatever changes one of them
// puts it back.
const char *const kRunLocation = "/routine/jniRexxRunProgram(), error 9";

// ---------------------------------------------------------------- attach texts

// A failed attach as the registry leaves it; the pointers are made up, so
// that "%p" prints them the same in both word sizes.
STRUCT_PARAM failedAttach(int error, int attachResult)
{
    STRUCT_PARAM p;
    // Fields not set below stay zero, so a row's text cannot depend on stack leftovers.
    memset(&p, 0, size_STRUCT_PARAM);
    p.tid = (pthread_t)4711;
    p.env = (JNIEnv *)0x1000;
    p.rajo = (jobject)0x2000;
    // A null pointer prints as "(nil)" with "%p", which the unknown-code row expects.
    p.riid = NULL;
    p.bDetach = 1;
    p.attachResult = attachResult;
    p.error = error;
    return p;
}

// The JVM record's VM pointer shows in the -1 text; set it for one test.
struct FakeJvmInRecord {
    // Member initializers run before the constructor's body, so this keeps the real pointer before
    // it is overwritten.
    JavaVM *saved = defaultJVM->jvm;
    FakeJvmInRecord() { defaultJVM->jvm = (JavaVM *)0x7e57; }
    // Runs on an early return from a failed ASSERT too, so the made-up pointer never outlives its
    // test.
    ~FakeJvmInRecord() { defaultJVM->jvm = saved; }
};

// The legend that closes both -1 texts; it is the same whatever return code was printed before it.
const std::string kJniCodes =
    " ('0'=JNI_OK, '-1'=JNI_ERR, '-2'=JNI_EDETACHED, '-3'=JNI_EVERSION, '-4'=JNI_ENOMEM, "
    "'-5'=JNI_EEXIST, '-6'=JNI_EINVAL)";

// One attach failure and its whole text. The error code selects the wording; attachResult shows
// only in the -1 and the unknown-code texts.
struct AttachRow {
    const char *what;
    int error;
    int attachResult;
    std::string location;
    std::string expected;
};

// Compares the complete text and the returned length for each code, so a changed blank or comma
// fails as well.
TEST(AttachTexts, EachCodeHasItsText)
{
    FakeJvmInRecord jvm;
    // The last row's location has 72 characters and only its first 64 may appear. Its text is then
    // 8 + 64 + 45 = 117 characters long, and the returned length must be 117 too, counting the cut
    // location and not the given one.
    const AttachRow rows[] = {
        {"no VM", -99, 0, "routine/BSF(), error 3",
         "Korvane/routine/BSF(), error 3: attach error [-99], panic! No JVM available"},
        {"GetEnv failed with JNI_EVERSION", -1, -3, "routine/BsfAttachToTID(), error 3",
         "Korvane/routine/BsfAttachToTID(), error 3: attach error [-1], thread [4711] cannot "
         "'AttachCurrentThread(...)' to JVM=[0x7e57], Java's return code=[-3]" + kJniCodes},
        {"AttachCurrentThread failed", -1, 1, "routine/BsfAttachToTID(), error 3",
         "Korvane/routine/BsfAttachToTID(), error 3: attach error [-1], thread [4711] cannot "
         "'AttachCurrentThread(...)' to JVM=[0x7e57], Java's return code=[1]" + kJniCodes},
        {"no rajo", -2, 0, "routine/BsfDetach(), error 1",
         "Korvane/routine/BsfDetach(), error 1: attach error [-2], cannot attach to thread [4711] "
         "(not yet|no more set up for Java interaction, 'rajo' not found)"},
        {"interface shared", -3, 0, "routine/BsfJavaException(), error 3",
         "Korvane/routine/BsfJavaException(), error 3: attach error [-3], thread's (tid=[4711]) "
         "interface to Java already used by multiple Rexx threads, cannot (temporarily) overload "
         "Java interface with a different Java object as addressee therefore."},
        {"unknown code", 7, -2, "routine/BSF(), error 3",
         "Korvane/routine/BSF(), error 3: unknown ATTACH ERROR: tid=[4711], env=[0x1000], "
         "rajo=[0x2000], riid=[(nil)], bDetach=[1], attachResult=[-2], error=[7]"},
        {"location cut at 64", -99, 0, std::string(64, 'L') + "overflow",
         "Korvane/" + std::string(64, 'L') + ": attach error [-99], panic! No JVM available"},
    };
    for (const AttachRow &row : rows) {
        SCOPED_TRACE(row.what);
        STRUCT_PARAM p = failedAttach(row.error, row.attachResult);
        char buf[1024];
        int length = createAttachErrorMessage(row.location.c_str(), buf, sizeof buf, &p);
        EXPECT_EQ(std::string(buf), row.expected);
        // The length leaves out the terminating null, as strlen does.
        EXPECT_EQ(length, (int)row.expected.size());
    }
}

// The return value follows the snprintf convention: the length the text would need, however little
// of it was stored.
TEST(AttachTexts, CutToTheBufferAndAnswerTheFullLength)
{
    STRUCT_PARAM p = failedAttach(-3, 0);
    char whole[1024];
    const int full = createAttachErrorMessage("routine/BSF(), error 3", whole, sizeof whole, &p);
    // Shows that the reference text itself was not cut; the comparisons below rest on it.
    ASSERT_EQ(full, (int)strlen(whole));

    // The sizes are the edges: no room at all, room for the terminator only, a cut in the middle,
    // one byte too few, and an exact fit.
    for (size_t size : {(size_t)0, (size_t)1, (size_t)20, (size_t)full, (size_t)full + 1}) {
        SCOPED_TRACE("buffer size " + std::to_string(size));
        char buf[1024];
        // The filler makes any byte the call writes visible, including one past the given size.
        memset(buf, '#', sizeof buf);
        EXPECT_EQ(createAttachErrorMessage("routine/BSF(), error 3", buf, size, &p), full);
        // Must be handled apart: nothing terminates the buffer here, and size - 1 would wrap round
        // to a huge value below.
        if (size == 0) {
            EXPECT_EQ(buf[0], '#') << "nothing written into an empty buffer";
            continue;
        }
        // One byte goes to the terminator. Size 20 keeps 19 characters, "Korvane/routine/BSF";
        // size full loses only the last character; size full + 1 loses none.
        EXPECT_EQ(std::string(buf), std::string(whole, std::min(size - 1, (size_t)full)));
        EXPECT_EQ(buf[size], '#') << "wrote past the buffer";
    }
}

// ---------------------------------------------------------------- Rexx harness

// The calling thread's failed attach with the given code, built inside a
// native routine as the routines of the package do.
STRUCT_PARAM callerFailedAttach(int error)
{
    STRUCT_PARAM p = failedAttach(error, 0);
    // The expected text in the Rexx test is made with the test's own pthread_self(), so the
    // routine has to run on the thread that calls it.
    p.tid = pthread_self();
    return p;
}

// A typed routine is entered in two ways. With argv NULL it answers its signature; otherwise slot
// 0 takes the result and the arguments start at slot 1.
uint16_t *AttachTextRSO(RexxCallContext *context, ValueDescriptor *argv)
{
    // The result type comes first, then the argument types, then the end mark. The array is static
    // because the caller reads it after the return.
    static uint16_t signature[] = {RXARG_OBJECT, RXARG_CSTRING, RXARG_END};
    if (argv == NULL)
        return signature;
    STRUCT_PARAM p = callerFailedAttach(-2);
    // The call gets the context because it has to make a Rexx string and set BSF_ERROR_MESSAGE
    // among the caller's variables.
    argv[0].value.value_RexxObjectPtr =
        createAttachErrorMessageRSO(context, argv[1].value.value_CSTRING, &p);
    argv[0].type = RXARG_OBJECT;
    return NULL;
}

// The counterpart of AttachTextRSO: it formats the same failure into a local buffer and makes the
// Rexx string itself, so no variable of the caller is touched.
uint16_t *AttachText(RexxCallContext *context, ValueDescriptor *argv)
{
    static uint16_t signature[] = {RXARG_OBJECT, RXARG_CSTRING, RXARG_END};
    if (argv == NULL)
        return signature;
    STRUCT_PARAM p = callerFailedAttach(-2);
    char text[ATTACH_ERROR_TEXT_SIZE];
    createAttachErrorMessage(argv[1].value.value_CSTRING, text, sizeof text, &p);
    argv[0].value.value_RexxObjectPtr = context->NewStringFromAsciiz(text);
    argv[0].type = RXARG_OBJECT;
    return NULL;
}

// The row with the null name ends the table; new routines go above it.
RexxRoutineEntry testRoutines[] = {
    {ROUTINE_TYPED_STYLE, 0, "AttachTextRSO", (void *)AttachTextRSO, 0, 0},
    {ROUTINE_TYPED_STYLE, 0, "AttachText", (void *)AttachText, 0, 0},
    {0, 0, NULL, NULL, 0, 0},
};

// The null entries are the loader, the unloader and the method table: this package has routines
// only.
RexxPackageEntry testPackage = {
    sizeof(RexxPackageEntry), REXX_PACKAGE_API_NO, REXX_INTERPRETER_VERSION, "errortexts", "1.0",
    NULL, NULL, testRoutines, NULL,
};

// One interpreter instance with the test package registered.
struct Interpreter {
    RexxInstance *instance = NULL;
    RexxThreadContext *tc = NULL;
    Interpreter()
    {
        // Static, because the interpreter is handed a pointer to this record and the constructor's
        // locals are gone when it returns.
        static RexxLibraryPackage registered = {"ErrorTexts", &testPackage};
        // Zeroed, so the second entry has a null option name, which ends the option list.
        RexxOption options[2] = {};
        options[0].optionName = REGISTER_LIBRARY;
        options[0].value.pointer = &registered;
        // Zero means that no instance was made. Both pointers go back to null, so the tests' check
        // of tc fails and the destructor has nothing to terminate.
        if (!RexxCreateInterpreter(&instance, &tc, options))
            instance = NULL, tc = NULL;
    }
    ~Interpreter()
    {
        if (instance != NULL)
            instance->Terminate();
    }
};

// Runs Rexx code as the routine `name`; answers its result's text, or the
// condition it left (the condition stays pending).
std::string runRexx(RexxThreadContext *tc, const std::string &name, const std::string &code)
{
    // The directive makes the native routines callable from the code. It is added behind the code,
    // so the line numbers in tracebacks and condition texts remain those of the given code.
    std::string source = code + "\n::requires \"errortexts\" LIBRARY\n";
    RexxRoutineObject routine = tc->NewRoutine(name.c_str(), source.data(), source.size());
    // A source that does not translate gives no routine; the check below then reports the
    // condition instead of a call being tried.
    RexxObjectPtr result = routine != NULL ? tc->CallRoutine(routine, NULL) : NULL;
    if (tc->CheckCondition())
        return "<condition>";
    return result != NULL ? tc->ObjectToStringValue(result) : "<no result>";
}

// Tells the two variants apart by their side effect. The Rexx function symbol() answers VAR for a
// variable that has a value and LIT for one that has none.
TEST(AttachTexts, RsoLeavesItsTextInBsfErrorMessageThePlainOneSetsNoVariable)
{
    Interpreter rexx;
    ASSERT_NE(rexx.tc, nullptr);
    const std::string text = "Korvane/routine/BsfDetach(), error 1: attach error [-2], cannot attach "
                             "to thread [" + std::to_string((unsigned long)pthread_self()) +
                             "] (not yet|no more set up for Java interaction, 'rajo' not found)";

    // The returned string and the variable must hold the same text, hence the text twice with a
    // bar between.
    EXPECT_EQ(runRexx(rexx.tc, "rso",
                      "r = AttachTextRSO('routine/BsfDetach(), error 1')\n"
                      "return symbol('BSF_ERROR_MESSAGE') r '|' bsf_error_message"),
              "VAR " + text + " | " + text);
    // Each run is a routine of its own with its own variables, so the value set by the run before
    // cannot turn this LIT into VAR.
    EXPECT_EQ(runRexx(rexx.tc, "plain",
                      "r = AttachText('routine/BsfDetach(), error 1')\n"
                      "return symbol('BSF_ERROR_MESSAGE') r"),
              "LIT " + text);
}

// ---------------------------------------------------------------- condition texts

typedef void (*Tweak)(RexxThreadContext *tc, RexxDirectoryObject condition);

// Leaves the condition as raised; with it each row has a function and the loop needs no null
// check.
void noTweak(RexxThreadContext *, RexxDirectoryObject) {}

// Covers both ways a field can be absent, an entry that is .nil and an entry that is not there.
// Either way the text must show the field's "n/a" wording.
void fieldsNilOrGone(RexxThreadContext *tc, RexxDirectoryObject d)
{
    tc->DirectoryPut(d, tc->Nil(), "PROGRAM");
    tc->DirectoryRemove(d, "ERRORTEXT");
    tc->DirectoryPut(d, tc->Nil(), "MESSAGE");
}

void nameGone(RexxThreadContext *tc, RexxDirectoryObject d) { tc->DirectoryRemove(d, "CONDITION"); }

// 600 characters are more than the 512 that the text keeps of a condition name.
void nameLong(RexxThreadContext *tc, RexxDirectoryObject d)
{
    tc->DirectoryPut(d, tc->NewStringFromAsciiz(std::string(600, 'C').c_str()), "CONDITION");
}

void tracebackGone(RexxThreadContext *tc, RexxDirectoryObject d) { tc->DirectoryRemove(d, "TRACEBACK"); }

// A real list without items, so there is a traceback object but no line to print.
void tracebackEmpty(RexxThreadContext *tc, RexxDirectoryObject d)
{
    tc->DirectoryPut(d, tc->SendMessage0((RexxObjectPtr)tc->FindClass("LIST"), "NEW"), "TRACEBACK");
}

// A string in place of a list: the text must fall back to "traceback n/a" and still give the lines
// after it.
void tracebackNoCollection(RexxThreadContext *tc, RexxDirectoryObject d)
{
    tc->DirectoryPut(d, tc->NewStringFromAsciiz("not a list"), "TRACEBACK");
}

// One raised condition. The code is run under the name in program, the tweak then changes the
// condition's directory, and expected is the whole text built for location.
struct ConditionRow {
    const char *what;
    std::string program;  // routine name, the condition's PROGRAM
    std::string code;
    std::string location;
    Tweak tweak;
    std::string expected;
};

// Condition texts put "Korvane" directly before the location, so this location brings its own
// slash; attach texts add "Korvane/" and take locations without one.
const std::string kHead = std::string("Korvane") + kRunLocation + ":\n";
const std::string kRaise = "raise syntax 40.900 additional('msg')";
const std::string kRaiseLines = "Error 40 running errtest line 1:  Incorrect call to routine\n"
                                "Error 40.900:  msg";
// Well over the 1024 characters that one line of the text can hold.
const std::string kLongMessage(3000, 'm');
const std::string kLongRaise = "raise syntax 40.900 additional('" + kLongMessage + "')";

// Conditions other than SYNTAX give a single line; SYNTAX gives a head, the traceback and two
// error lines. In the last row each line is cut as a whole: "Error 40.900:  " takes 15 of the 1024
// characters, so 1009 of the 3000 letters remain, and the traceback line keeps 1013 characters of
// the statement behind its 11-character prefix. The table uses the strings above and has to stay
// below them, as they are initialized in order.
const ConditionRow kConditionRows[] = {
    {"HALT", "errtest", "raise halt", kRunLocation, noTweak,
     "Korvane/routine/jniRexxRunProgram(), error 9: Rexx condition [HALT] raised"},
    {"SYNTAX 40.900 on line 2", "errtest", "x = 1\n" + kRaise, kRunLocation, noTweak,
     kHead + "     2 *-* " + kRaise + "\n"
             "Error 40 running errtest line 2:  Incorrect call to routine\n"
             "Error 40.900:  msg"},
    {"SYNTAX 43.1 prints the subcode without zeros", "errtest", "call nosuch", kRunLocation, noTweak,
     kHead + "     1 *-* call nosuch\n"
             "Error 43 running errtest line 1:  Routine not found\n"
             "Error 43.1:  Could not find routine \"NOSUCH\""},
    {"program, errortext, message .nil or missing", "errtest", kRaise, kRunLocation, fieldsNilOrGone,
     kHead + "     1 *-* " + kRaise + "\n"
             "Error 40 running program n/a line 1:  errortext n/a\n"
             "Error 40.900:  message n/a"},
    {"no condition name", "errtest", "raise halt", kRunLocation, nameGone,
     "Korvane/routine/jniRexxRunProgram(), error 9: Rexx condition [conditionName n/a] raised"},
    {"no traceback", "errtest", kRaise, kRunLocation, tracebackGone,
     kHead + "traceback n/a\n" + kRaiseLines},
    {"empty traceback", "errtest", kRaise, kRunLocation, tracebackEmpty,
     kHead + "traceback n/a\n" + kRaiseLines},
    {"traceback that is no collection", "errtest", kRaise, kRunLocation, tracebackNoCollection,
     kHead + "traceback n/a\n" + kRaiseLines},
    {"long location and condition name cut at 512", "errtest", "raise halt", std::string(600, 'L'),
     nameLong,
     "Korvane" + std::string(512, 'L') + ": Rexx condition [" + std::string(512, 'C') + "] raised"},
    {"every SYNTAX insert at its longest", std::string(600, 'p'), kLongRaise, std::string(600, 'L'),
     noTweak,
     "Korvane" + std::string(512, 'L') + ":\n" +
         ("     1 *-* " + kLongRaise).substr(0, 1024) + "\n" +
         "Error 40 running " + std::string(512, 'p') + " line 1:  Incorrect call to routine\n" +
         ("Error 40.900:  " + kLongMessage.substr(0, 1024)).substr(0, 1024)},
};

TEST(ConditionTexts, RealConditionsReadAsTheInterpreterReportsThem)
{
    Interpreter rexx;
    ASSERT_NE(rexx.tc, nullptr);
    RexxThreadContext *tc = rexx.tc;
    for (const ConditionRow &row : kConditionRows) {
        SCOPED_TRACE(row.what);
        // Leaves the condition pending on purpose; the next call reads it.
        ASSERT_EQ(runRexx(tc, row.program, row.code), "<condition>");
        RexxDirectoryObject condition = tc->GetConditionInfo();
        ASSERT_NE(condition, nullptr);
        // Has to come before the text is built, as the text is read from this very directory.
        row.tweak(tc, condition);

        char *text = ZolCreateRexxlikeErrorInfo(tc, condition, row.location.c_str());
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), row.expected);
        // runRexx left a condition pending, so this also shows that none is pending any more once
        // the text is made, not even one from looking up a missing or odd field.
        EXPECT_FALSE(tc->CheckCondition()) << "a condition is left pending";
        // The text belongs to the caller and is released with the Rexx API's own function.
        RexxFreeMemory(text);
        // Keeps a row whose check failed from passing its condition on to the next row.
        tc->ClearCondition();
    }
}

// ---------------------------------------------------------------- Java exception texts

// The process's one Java VM, created on first use; answers null (and
// reports why) when it cannot be made.
JNIEnv *processJavaEnv()
{
    // Kept for all later tests. A JNIEnv is valid only on its own thread, so callers have to be on
    // the thread that made the VM.
    static JNIEnv *env = NULL;
    if (env != NULL)
        return env;
    JavaVM *vm = NULL;
    // The class path leads to the compiled fixture classes; the answer is empty on success and the
    // reason otherwise.
    std::string why = createInProcessJvm({std::string("-Djava.class.path=") + ERROR_TEXTS_CLASSES}, &vm, &env);
    if (!why.empty()) {
        ADD_FAILURE() << why;
        // Reset so that callers see the failure as null and a later call tries again.
        env = NULL;
    }
    return env;
}

// What `work` writes on standard error (the VM's printing included).  The
// text is passed on to the real standard error too, so that the JVM
// launcher still sees any JNI warning.
template <typename Work>
std::string captureStderr(Work work)
{
    // Text buffered before this point would otherwise end up in the capture.
    fflush(stderr);
    FILE *capture = tmpfile();
    int saved = dup(2);
    // Redirects the descriptor and not just the C stream, because the VM's printing does not pass
    // through this program's stderr buffer.
    dup2(fileno(capture), 2);
    work();
    // Buffered output of the work must reach the capture before descriptor 2 is switched back.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);

    std::string text;
    char chunk[4096];
    size_t n;
    // Descriptor 2 shared its file position with the capture, which therefore stands behind the
    // last byte written.
    rewind(capture);
    while ((n = fread(chunk, 1, sizeof chunk, capture)) > 0)
        text.append(chunk, n);
    fclose(capture);
    fwrite(text.data(), 1, text.size(), stderr);
    return text;
}

// Calls the fixture's static thrower `method`; answers whether it left an
// exception pending.
bool callThrower(JNIEnv *env, const char *method)
{
    jclass fixture = env->FindClass("ErrorTextsFixture");
    if (fixture == NULL)
        return false;  // NoClassDefFoundError pending: the caller's check fails
    jmethodID mid = env->GetStaticMethodID(fixture, method, "()V");
    if (mid != NULL)
        env->CallStaticVoidMethod(fixture, mid);
    // Read before the cleanup; DeleteLocalRef is one of the JNI calls allowed while an exception
    // is pending. An unknown method name also counts as pending, and its text then fails the row.
    bool pending = env->ExceptionCheck();
    env->DeleteLocalRef(fixture);
    return pending;
}

// One conversion: which thrower runs first, how the printing switch stands, the text to return and
// what must appear on standard error.
struct ThrowRow {
    const char *what;
    const char *thrower;  // NULL: nothing thrown
    int showErrorString;
    std::string text;
    std::vector<std::string> printed;  // pieces of standard error, none: nothing printed
};

// Converts one pending exception per row and checks the text, the printing and that the exception
// is gone.
void checkThrowRows(const std::vector<ThrowRow> &rows)
{
    JNIEnv *env = processJavaEnv();
    ASSERT_NE(env, nullptr);
    Interpreter rexx;
    ASSERT_NE(rexx.tc, nullptr);
    for (const ThrowRow &row : rows) {
        SCOPED_TRACE(row.what);
        if (row.thrower != NULL) {
            ASSERT_TRUE(callThrower(env, row.thrower)) << "the fixture threw nothing";
        }
        bShowErrorString = row.showErrorString;
        RexxStringObject text = NULL;
        std::string printed = captureStderr([&] { text = ZolGetJavaThrowableAsString(env, rexx.tc); });
        // Back to the value the switch starts with, before any check can leave the function.
        bShowErrorString = 1;

        EXPECT_FALSE(env->ExceptionCheck()) << "an exception is left pending";
        // The check above does not stop the row, and an exception left over would disturb the JNI
        // calls of the next one.
        env->ExceptionClear();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(rexx.tc->StringData(text)), row.text);
        if (row.printed.empty()) {
            EXPECT_EQ(printed, "");
        }
        // Pieces are searched for instead of comparing the whole, as the rest of the stack trace
        // is not fixed.
        for (const std::string &piece : row.printed)
            EXPECT_NE(printed.find(piece), std::string::npos) << "missing \"" << piece << "\" in:\n" << printed;
    }
}

TEST(JavaThrowableTexts, AThrownExceptionReadsAsItsToStringPrintedOnlyWhenShown)
{
    // Both rows return the same text; the switch decides only about the printing. The piece of the
    // stack line stops before the line number, so edits to the fixture do not break it.
    checkThrowRows({
        {"switch 0", "boom", 0, "java.lang.RuntimeException: boom", {}},
        {"switch 1", "boom", 1, "java.lang.RuntimeException: boom",
         {"java.lang.RuntimeException: boom\n", "\tat ErrorTextsFixture.boom(ErrorTextsFixture.java:"}},
    });
}

TEST(JavaThrowableTexts, AToStringWithoutTextFallsBackToTheClassName)
{
    // In the first row the text is the class of the thrown object, while the printed trace belongs
    // to the second exception, raised inside its toString(). A null answer raises nothing, so
    // nothing is printed there.
    checkThrowRows({
        {"toString throws: its exception is printed even with switch 0", "throwingToString", 0,
         "ErrorTextsFixture$ThrowingToString (toString() failed)",
         {"java.lang.IllegalStateException: no text\n",
          "\tat ErrorTextsFixture$ThrowingToString.toString(ErrorTextsFixture.java:"}},
        {"toString answers null", "nullToString", 0, "ErrorTextsFixture$NullToString (toString() failed)",
         {}},
        {"nothing pending", NULL, 1, "(no Java exception pending)", {}},
    });
}

}  // namespace
