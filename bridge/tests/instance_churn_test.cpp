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
#include "java2rexx/instances.h"

#include "support/in_process_jvm.h"
#include "support/java_driver.h"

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

// Entries, nodes and rajo records of the thread attachment registry.
std::string registryCounts()
{
    int entries = 0, nodes = 0, records = 0;
    pthread_mutex_lock(&JRST_lock);
    for (STRUCT_TID2NODE *e = pRoot_TID2NODE; e != NULL; e = e->pNext, entries++)
        for (STRUCT_NODE *n = e->pNode; n != NULL; n = n->pNext)
            nodes++;
    for (STRUCT_RAJO *r = pRoot_RAJO; r != NULL; r = r->pNext)
        records++;
    int open = zolOpenBrackets();
    pthread_mutex_unlock(&JRST_lock);
    return std::to_string(entries) + " entries, " + std::to_string(nodes) + " nodes, " +
           std::to_string(records) + " records, " + std::to_string(open) + " open brackets";
}

// Java started the bridge (1): closing an instance unlists it and gives
// back what its objects hold; Rexx started it (2: an instance of the test's
// own, listed first, and a RexxAndJava set up for Rexx on this thread):
// closing ends the instance and its registry entries.
class InstanceChurn : public testing::TestWithParam<int> {};

TEST_P(InstanceChurn, InstancesComeAndGoWhileJavaThreadsSendAndRun)
{
    const int startedBy = GetParam();
    zolInitLocks();
    JavaVM *vm = NULL;
    JNIEnv *env = NULL;
    ASSERT_EQ(createInProcessJvm({"-Djava.class.path=" CHURN_CLASSES ":" KORVANE_PEER_CLASSPATH_TEXT,
                                  "-Dkorvane.library=" KORVANE_LIBRARY_FILE, "-Xmx64m"},
                                 &vm, &env),
              "");
    if (startedBy == 2) {
        // The Rexx program that started the bridge: its instance keeps the
        // package loaded while the others come and go.
        static RexxLibraryPackage korvane = {"Korvane", &bsf_package_entry};
        RexxOption options[] = {{REGISTER_LIBRARY, {&korvane}}, {NULL, {NULL}}};
        RexxInstance *riid = NULL;
        RexxThreadContext *tc = NULL;
        ASSERT_TRUE(RexxCreateInterpreter(&riid, &tc, options));
        ZolAddRexxInterpreterInstanceToList(tc);
        jclass peer = env->FindClass("org/velmora/bsf/engines/rexx/RexxAndJava");
        jmethodID init = peer != NULL ? env->GetMethodID(peer, "<init>", "()V") : NULL;
        jmethodID initialize = peer != NULL ? env->GetMethodID(peer, "jniInitialize4Rexx", "()I") : NULL;
        jobject rajo = init != NULL ? env->NewObject(peer, init) : NULL;
        ASSERT_TRUE(rajo != NULL && initialize != NULL);
        EXPECT_EQ(env->CallIntMethod(rajo, initialize), 1);
        ASSERT_FALSE(env->ExceptionCheck());
    }
    std::vector<RexxInstance *> before = listedInstances();
    std::string countsBefore = registryCounts();

    const int churners = 3, senders = 5, rounds = 40, limitSeconds = 90;
    ASSERT_EQ(runJavaDriver(env, "org/velmora/bsf/engines/rexx/InstanceChurn", churners, senders, rounds,
                            limitSeconds),
              "");

    EXPECT_EQ(bsfInvokedBy, startedBy);
    EXPECT_EQ(listedInstances(), before) << "every instance made was unlisted again";
    EXPECT_EQ(registryCounts(), countsBefore);
    // With Rexx started, Java gives no object back: Rexx owns them.
    if (startedBy == 1) {
        EXPECT_EQ(registeredObjects(), 0) << "closed proxies and closed instances leave nothing registered";
    }
}

INSTANTIATE_TEST_SUITE_P(StartedBy, InstanceChurn, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int> &info) {
                             return info.param == 1 ? std::string("Java") : std::string("Rexx");
                         });

}  // namespace
