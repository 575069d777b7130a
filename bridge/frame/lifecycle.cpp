// lifecycle.cpp - the load and unload entries of both runtimes, and the
// mutexes' lifetime.
#include <jni.h>
#include <pthread.h>

#include "frame/globals.h"
#include "frame/package.h"
#include "jvm/java_vm.h"

// The mutexes exist once per process: whichever of JNI_OnLoad and bsfLoader
// runs first creates them, and every later loader finds them in place.  They
// are never destroyed.  A JVM thread, or a thread of another interpreter
// instance, may call into the library at any time, also while or after one
// interpreter unloads the package, so destroying a mutex there could pull it
// from under a thread that holds or is about to take it, and re-creating it
// on the next load could reset a held lock.  A default mutex owns no
// resource beyond its own bytes, so leaving it alive costs nothing; it goes
// with the library image.
static pthread_once_t locks_once = PTHREAD_ONCE_INIT;

static void create_locks(void)
{
    pthread_mutex_init(&JRST_lock, NULL);
    pthread_mutex_init(&RII_lock, NULL);
    pthread_mutex_init(&REGISTRY_lock, NULL);
}

void zolInitLocks(void)
{
    pthread_once(&locks_once, create_locks);
}

void zolDestroyLocks(void)
{
    // Deliberately empty: the mutexes outlive every unload (see above).
}

void bsfLoader(RexxThreadContext *context)
{
    (void)context;
    zolInitLocks();
}

void bsfUnloader(RexxThreadContext *context)
{
    (void)context;
    // The Java side first: the registry, the JVM record and this thread's
    // attachment; the VM itself stays.
    zolTearDownJava();
    zolDestroyLocks();
}

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM *vm, void *reserved)
{
    // The VM is recorded later, by the Java peer's registration call.
    (void)vm;
    (void)reserved;
    zolInitLocks();
    return JNI_VERSION_1_4;
}

JNIEXPORT void JNICALL JNI_OnUnload(JavaVM *vm, void *reserved)
{
    (void)vm;
    (void)reserved;
}
