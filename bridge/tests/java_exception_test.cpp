// BsfJavaException from Rexx code against a stand-in rajo: the thread's
// pending Java exception as Rexx sees and changes it, and as Java finds it
// when the Rexx code returns.
#include <string>

#include "jvm/error_texts.h"
#include "rexx2java_peers/rexx2java_fixture.h"

namespace {

// Rexx snippets call BsfJavaException against a bridge brought up by startBridge, and each case
// compares the text that run answers with an exact expectation. A case first registers a Java
// exception as a bean, then throws, checks, fetches or clears it by bean name from Rexx.
// Afterwards it looks at the JNI environment itself, because an exception left pending there is
// what the Java caller would receive. Failed calls come back from run as "ERR " and the error
// text, which this prefix starts.
const std::string kErr = "ERR Korvane/routine/BsfJavaException(), error ";

class JavaException : public Rexx2Java {
protected:
    // A registered java.lang.IllegalStateException("boom"); its bean name.
    std::string registerThrowable(jthrowable *made = NULL)
    {
        // The local reference handed out through made lets a case compare object identity later; a
        // second exception with the same class and message would not pass for it.
        jclass cls = env->FindClass("java/lang/IllegalStateException");
        jobject t = env->NewObject(cls, env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V"),
                                   env->NewStringUTF("boom"));
        EXPECT_NE(t, nullptr) << describeException();
        if (made != NULL)
            *made = (jthrowable)t;
        return registerBean(t);
    }
};

TEST_F(JavaException, CheckOccurredAndClearFollowThePendingThrownException)
{
    ASSERT_NO_FATAL_FAILURE(startBridge(true, true));
    std::string name = registerThrowable();
    // The answers line up with the return clause: n is .nil (1), a is 0 before the throw, b is 1
    // for the throw, and c is "1 1" from two spellings of the check. The fetched object is a BSF
    // proxy carrying the same bean name, and d is still 1, so fetching does not clear. RESULT is
    // dropped before the clear, so LIT shows that clearing returned no value, and the final 0 that
    // nothing is pending.
    std::string seen = run("t = .bsf~new('" + name + "')\n"
                           "n = BsfJavaException('o')\n"
                           "a = BsfJavaException('ch')\n"
                           "b = BsfJavaException('T', t)\n"
                           "c = BsfJavaException('Check') BsfJavaException('cHx')\n"
                           "o = BsfJavaException('Occurred')\n"
                           "d = BsfJavaException('CH')\n"
                           "drop result\n"
                           "call BsfJavaException 'clear'\n"
                           "e = symbol('RESULT') BsfJavaException('ch')\n"
                           "return (n == .nil) a b c o~class~id o~objectName d e");
    EXPECT_EQ(seen, "1 0 1 1 1 BSF " + name + " 1 LIT 0");
    EXPECT_FALSE(env->ExceptionCheck()) << describeException();
}

TEST_F(JavaException, ThrowLeavesTheExceptionPendingForTheJavaCaller)
{
    ASSERT_NO_FATAL_FAILURE(startBridge(true, true));
    jthrowable made = NULL;
    std::string name = registerThrowable(&made);
    // A plain bean name works as well as a proxy.
    EXPECT_EQ(run("return BsfJavaException('t', '" + name + "')"), "1");
    // The reference is taken before clearing, since ExceptionClear drops the pending state but
    // leaves this local reference usable for the comparison.
    jthrowable pending = env->ExceptionOccurred();
    env->ExceptionClear();
    ASSERT_NE(pending, nullptr);
    EXPECT_TRUE(env->IsSameObject(pending, made));
}

TEST_F(JavaException, ThrowWhileAnotherIsPendingIsError4AndConsumesIt)
{
    ASSERT_NO_FATAL_FAILURE(startBridge(true, true));
    std::string name = registerThrowable();
    // The text appears twice in the expected answer, once after ERR and once after VAR, so
    // substr(4) takes the leading "ERR " off the shared prefix.
    const std::string text = kErr.substr(4) + "4: unhandled Java exception pending: "
                             "[java.lang.IllegalStateException: boom], cannot throw a new Java exception "
                             "or a fatal error";
    std::string t = ".bsf~new('" + name + "')";
    // The first call succeeds and leaves the exception pending; the second meets it, quotes it in
    // error 4 and clears it, which is why nothing is pending afterwards.
    EXPECT_EQ(run("call BsfJavaException 'T', " + t + "\ncall BsfJavaException 'T', " + t),
              "ERR " + text + " | VAR " + text);
    EXPECT_FALSE(env->ExceptionCheck()) << describeException();
}

TEST_F(JavaException, ThrowNeedsARegisteredThrowable)
{
    ASSERT_NO_FATAL_FAILURE(startBridge(true, true));
    std::string string = registerBean(env->NewStringUTF("not a throwable"));
    // The first 17 characters are the class name and the @ sign, which proves the bean is a String
    // before error 6 is blamed on its type.
    ASSERT_EQ(string.substr(0, 17), "java.lang.String@");
    EXPECT_EQ(run("return BsfJavaException('T', .bsf~new('java.lang.Exception@dead'))"),
              kErr + "5: supplied argument (Java Throwable object) with the beanName=[java.lang.Exception@dead] "
                     "cannot be found in the BSFRegistry)");
    // Looking up this name throws in Java. The answer is still error 5, with the Java exception
    // appended, and that exception must not stay pending.
    EXPECT_EQ(run("return BsfJavaException('T', .bsf~new('fail:registry is closed'))"),
              kErr + "5: supplied argument (Java Throwable object) with the beanName=[fail:registry is closed] "
                     "cannot be found in the BSFRegistry), looking it up caused Java exception: "
                     "[java.lang.IllegalStateException: registry is closed]");
    EXPECT_EQ(run("return BsfJavaException('T', .bsf~new('" + string + "'))"),
              kErr + "6: supplied argument with the beanName=[" + string +
                  "] is not a sbuclass of 'java.lang.Throwable'");
    EXPECT_FALSE(env->ExceptionCheck()) << describeException();
}

// The thread has no rajo: option and argument errors come first, every
// other call fails its attach.
TEST_F(JavaException, OnAnUnregisteredThreadOnlyArgumentErrorsPrecedeTheAttachError)
{
    ASSERT_NO_FATAL_FAILURE(startBridge(true, false));
    // "C" and "Cx" are refused because check and clear share their first letter and need two to be
    // told apart; the empty option is refused as well.
    const char *invalid[] = {"C", "Cx", "", "Zap"};
    for (const char *option : invalid)
        EXPECT_EQ(run(std::string("return BsfJavaException('") + option + "')"),
                  kErr + "1: argument 1 value '" + option + "' is invalid; valid values: 'CH[eck]', "
                         "'CL[ear]', 'O[ccurred]', 'T[hrow]'")
            << option;
    EXPECT_EQ(run("return BsfJavaException('Throw')"),
              kErr + "2: argument 2 (a Java Throwable object) missing");
    EXPECT_EQ(run("return BsfJavaException('F')"),
              kErr + "2: argument 1 (supplied option: 'FatalError', Sun's JNI documents: \"Raises a fatal "
                     "error and does not expect the VM to recover. This function does not return.\") needs a "
                     "mandatory second argument (the fatal error message)");

    // The expected attach error is built by the bridge's own formatter from a record with this
    // thread's ID, so the comparison holds whichever thread runs the case.
    STRUCT_PARAM p;
    memset(&p, 0, sizeof p);
    p.tid = pthread_self();
    p.error = -2;
    char text[ATTACH_ERROR_TEXT_SIZE];
    createAttachErrorMessage("routine/BsfJavaException(), error 3", text, sizeof text, &p);
    ASSERT_NE(strstr(text, "error 3"), nullptr) << text;
    const char *options[] = {"ch", "cl", "o", "t"};
    // The second argument 'x' gets the throw option past its missing-argument error, so all four
    // options reach the attach.
    for (const char *option : options)
        EXPECT_EQ(run(std::string("return BsfJavaException('") + option + "', 'x')"),
                  std::string("ERR ") + text + " | VAR " + text)
            << option;
}

}  // namespace
