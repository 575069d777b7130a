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
#include "support/java_driver.h"

namespace {

TEST(UninitRegistry, UninitsOfReleasedObjectsRunOutsideTheRegistryLock)
{
    zolInitLocks();
    JavaVM *vm = NULL;
    JNIEnv *env = NULL;
    ASSERT_EQ(createInProcessJvm({"-Djava.class.path=" UNINIT_REGISTRY_CLASSES ":" KORVANE_PEER_CLASSPATH_TEXT,
                                  "-Dkorvane.library=" KORVANE_LIBRARY_FILE, "-Xmx64m"},
                                 &vm, &env),
              "");
    const int releasers = 3, senders = 3, rounds = 40, limitSeconds = 30;
    ASSERT_EQ(runJavaDriver(env, "org/velmora/bsf/engines/rexx/UninitRegistry", releasers, senders, rounds,
                            limitSeconds),
              "");
    EXPECT_EQ(registeredObjects(), 0) << "every proxy was closed";
}

}  // namespace
