// Interpreter instances created, used and closed by Java threads through the
// Java API while other Java threads send messages to the Rexx objects of a
// long-lived instance and run code in it; the threads start together from a
// barrier and run a fixed number of rounds (instance_churn_peers/, on the
// real peer classes).  Afterwards the library is back where it started: the
// instance list as before, no thread entry or rajo record, nothing left in
// the Rexx object registry, and (checked by the driver) the Java bean
// registry of the long-lived instance as before.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"

#include "support/in_process_jvm.h"

namespace {

std::vector<RexxInstance *> listedInstances()
{
    std::vector<RexxInstance *> listed;
    pthread_mutex_lock(&RII_lock);
    for (STRUCT_RII *node = pRoot_RII; node != NULL; node = node->pNext)
        listed.push_back(node->riid);
    pthread_mutex_unlock(&RII_lock);
    return listed;
}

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

TEST(InstanceChurn, InstancesComeAndGoWhileJavaThreadsSendAndRun)
{
    zolInitLocks();
    JavaVM *vm = NULL;
    JNIEnv *env = NULL;
    ASSERT_EQ(createInProcessJvm({"-Djava.class.path=" CHURN_CLASSES ":" KORVANE_PEER_CLASSPATH_TEXT,
                                  "-Dkorvane.library=" KORVANE_LIBRARY_FILE, "-Xmx64m"},
                                 &vm, &env),
              "");
    jclass driver = env->FindClass("org/velmora/bsf/engines/rexx/InstanceChurn");
    jmethodID run = driver != NULL ? env->GetStaticMethodID(driver, "run", "(IIII)Ljava/lang/String;") : NULL;
    if (run == NULL)
        env->ExceptionDescribe();
    ASSERT_NE(run, nullptr);
    std::vector<RexxInstance *> before = listedInstances();

    const int churners = 3, senders = 5, rounds = 40, limitSeconds = 90;
    jstring failure = (jstring)env->CallStaticObjectMethod(driver, run, churners, senders, rounds, limitSeconds);
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        FAIL() << "the driver threw";
    }
    if (failure != NULL) {
        std::string text = textOf(env, failure);
        if (text.compare(0, 7, "timeout") == 0) {
            // Threads that hang would keep the process from ending.
            fprintf(stderr, "InstanceChurn: %s\n", text.c_str());
            fflush(stderr);
            _Exit(124);
        }
        FAIL() << text;
    }

    EXPECT_EQ(bsfInvokedBy, 1) << "Java started the bridge";
    EXPECT_EQ(listedInstances(), before) << "every instance made was unlisted again";
    pthread_mutex_lock(&JRST_lock);
    STRUCT_TID2NODE *threads = pRoot_TID2NODE;
    STRUCT_RAJO *rajos = pRoot_RAJO;
    int open = zolOpenBrackets();
    pthread_mutex_unlock(&JRST_lock);
    EXPECT_EQ(threads, nullptr);
    EXPECT_EQ(rajos, nullptr);
    EXPECT_EQ(open, 0);
    EXPECT_EQ(registeredObjects(), 0) << "closed proxies and closed instances leave nothing registered";
}

}  // namespace
