// Java threads give back Rexx objects whose UNINIT looks in the Rexx object
// registry, while other Java threads send messages through it
// (uninit_registry_peers/, on the real peer classes).  The UNINITs run, none
// of them under the registry's lock (which would hang the releasing thread),
// and afterwards nothing is left registered.
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"

#include "support/in_process_jvm.h"

namespace {

// The Rexx object registry's entries, read through an instance of its own
// that the library does not list.
int registeredObjects()
{
    RexxInstance *riid = NULL;
    RexxThreadContext *tc = NULL;
    if (OREXX_REGISTRY == NULL || !RexxCreateInterpreter(&riid, &tc, NULL))
        return -1;
    int32_t n = -1;
    tc->ObjectToInt32(tc->SendMessage0(OREXX_REGISTRY, "ITEMS"), &n);
    riid->Terminate();
    return n;
}

std::string textOf(JNIEnv *env, jstring s)
{
    const char *chars = env->GetStringUTFChars(s, NULL);
    std::string text = chars != NULL ? chars : "<no chars>";
    env->ReleaseStringUTFChars(s, chars);
    return text;
}

TEST(UninitRegistry, UninitsOfReleasedObjectsRunOutsideTheRegistryLock)
{
    zolInitLocks();
    JavaVM *vm = NULL;
    JNIEnv *env = NULL;
    ASSERT_EQ(createInProcessJvm({"-Djava.class.path=" UNINIT_REGISTRY_CLASSES ":" KORVANE_PEER_CLASSPATH_TEXT,
                                  "-Dkorvane.library=" KORVANE_LIBRARY_FILE, "-Xmx64m"},
                                 &vm, &env),
              "");
    jclass driver = env->FindClass("org/velmora/bsf/engines/rexx/UninitRegistry");
    jmethodID run = driver != NULL ? env->GetStaticMethodID(driver, "run", "(IIII)Ljava/lang/String;") : NULL;
    if (run == NULL || env->ExceptionCheck())
        env->ExceptionDescribe();
    ASSERT_NE(run, nullptr);

    const int releasers = 3, senders = 3, rounds = 40, limitSeconds = 30;
    jstring failure = (jstring)env->CallStaticObjectMethod(driver, run, releasers, senders, rounds, limitSeconds);
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        FAIL() << "the driver threw";
    }
    if (failure != NULL) {
        std::string text = textOf(env, failure);
        if (text.compare(0, 7, "timeout") == 0) {
            // Threads that hang would keep the process from ending.
            fprintf(stderr, "UninitRegistry: %s\n", text.c_str());
            fflush(stderr);
            _Exit(124);
        }
        FAIL() << text;
    }
    EXPECT_EQ(registeredObjects(), 0) << "every proxy was closed";
}

}  // namespace
