// instance_control.cpp - Java creating, halting and terminating interpreter
// instances, and the interpreter-wide halt and termination calls.
//
// Each lock is held for one short section: RII_lock while the list is
// changed, REGISTRY_lock (inside ZolReleaseInstanceObjects) for the sweep,
// JRST_lock for the purge of the attachment registry.
#include <jni.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "frame/errors.h"
#include "frame/globals.h"
#include "frame/package.h"
#include "frame/string_helpers.h"
#include "java2rexx/conversion.h"
#include "java2rexx/instance_control.h"
#include "java2rexx/instances.h"
#include "jvm/thread_ids.h"
#include "proxies/registry.h"

#define ERROR_NOT_FOUND "Rexx interpreter instance with the ID '%p' could not be found"

/* ---- exceptions towards Java ---- */

// Throws RexxException(0, text, null) on env's thread (an
// IllegalStateException while the JVM record is empty).
static void throwRexxException(JNIEnv *env, const char *text)
{
    ZolThrowRexxException4Java(env, 0, text);
}

// Throws the "could not be found" error of `routine` for the parsed pointer.
static void throwInstanceNotFound(JNIEnv *env, const char *routine, RexxInstance *riid)
{
    char text[INSTANCE_ERROR_SIZE];
    ZolFormatRoutineError(text, sizeof text, routine, "1", ERROR_NOT_FOUND, (void *)riid);
    throwRexxException(env, text);
}

/* ---- instance IDs from Java ---- */

// The modified UTF-8 form of `s` in a buffer for RexxFreeMemory; null with
// the VM's exception pending when it cannot be had.
static char *utfTextCopy(JNIEnv *env, jstring s)
{
    const char *chars = env->GetStringUTFChars(s, NULL);
    if (chars == NULL)
        return NULL;
    size_t length = strlen(chars);
    char *copy = (char *)RexxAllocateMemory(length + 1);
    if (copy != NULL)
        memcpy(copy, chars, length + 1);
    env->ReleaseStringUTFChars(s, chars);
    if (copy == NULL)
        JNU_ThrowByName(env, "java/lang/OutOfMemoryError", NULL);
    return copy;
}

// The ID text in Java's default charset, for RexxFreeMemory; null for a null
// string, and null with the VM's exception pending when it cannot be read.
// An empty JVM record has no getBytes to call, and an ID is plain ASCII, so
// its modified UTF-8 form serves then.
static char *instanceIDText(JNIEnv *env, jstring id)
{
    if (id == NULL)
        return NULL;
    if (defaultJVM->midStringGetBytes == NULL)
        return utfTextCopy(env, id);
    return JNU_GetStringNativeChars(env, id);
}

// Unlinks and frees the first node of `riid`; false when none is listed
// (another thread took it out first).
static bool unlistInstance(RexxInstance *riid)
{
    STRUCT_RII *gone = NULL;
    pthread_mutex_lock(&RII_lock);
    for (STRUCT_RII **link = &pRoot_RII; *link != NULL; link = &(*link)->pNext) {
        if ((*link)->riid == riid) {
            gone = *link;
            *link = gone->pNext;
            break;
        }
    }
    pthread_mutex_unlock(&RII_lock);
    free(gone);
    return gone != NULL;
}

/* ---- terminating ---- */

// Java started the bridge: the instance keeps running, only the references
// its exported objects hold for it are given back, and the rajo records made
// for it.  Always -2.
static jint releaseInstanceObjects(JNIEnv *env, RexxInstance *riid, const char *idText)
{
    pthread_mutex_lock(&JRST_lock);
    releaseInstanceRecords(env, riid);
    pthread_mutex_unlock(&JRST_lock);
    RexxThreadContext *tc = NULL;
    if (!riid->AttachThread(&tc))
        return -2;
    // The relation files object IDs under the text Java passed.
    ZolReleaseInstanceObjects(tc, tc->NewStringFromAsciiz(idText));
    tc->DetachThread();
    return -2;
}

// Rexx started the bridge (or nobody yet): the instance ends, and so do its
// records in the thread attachment registry.  Always 0.
static jint endInstance(JNIEnv *env, RexxInstance *riid)
{
    riid->Terminate();
    pthread_mutex_lock(&JRST_lock);
    freeInstanceEntries(env, riid);
    pthread_mutex_unlock(&JRST_lock);
    return 0;
}

static jint terminateListed(JNIEnv *env, RexxInstance *riid, const char *idText)
{
    if (!unlistInstance(riid)) {
        throwInstanceNotFound(env, "jniRexxTerminateInterpreterInstance", riid);
        return -1;
    }
    return zolInvokedBy() == 1 ? releaseInstanceObjects(env, riid, idText) : endInstance(env, riid);
}

extern "C" {

JNIEXPORT jstring JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxCreateInterpreterInstance(JNIEnv *env,
                                                                               jobject rajo)
{
    (void)rajo;
    static RexxLibraryPackage library = {JAVA_INSTANCE_LIBRARY_NAME, &bsf_package_entry};
    RexxOption options[3] = {};
    options[0].optionName = REGISTER_LIBRARY;
    options[0].value.pointer = &library;
    options[1].optionName = EXTERNAL_CALL_PATH_EXT;
    options[1].value.string = JAVA_INSTANCE_CALL_EXTENSIONS;

    RexxInstance *riid = NULL;
    RexxThreadContext *tc = NULL;
    if (!RexxCreateInterpreter(&riid, &tc, options)) {
        char text[INSTANCE_ERROR_SIZE];
        ZolFormatRoutineError(text, sizeof text, "jniCreateInterpreterInstance", "1.001",
                              "could not create RexxInterpreter instance");
        throwRexxException(env, text);
        return NULL;
    }
    // tc stays attached: the creating thread keeps its place in the instance.
    ZolAddRexxInterpreterInstanceToList(tc);
    char id[RII_ID_SIZE];
    return env->NewStringUTF(ZolFormatInstanceID(id, riid));
}

JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxHaltInterpreterInstance(JNIEnv *env,
                                                                             jobject rajo,
                                                                             jstring id)
{
    (void)rajo;
    char *text = instanceIDText(env, id);
    if (env->ExceptionCheck())
        return -1;
    RexxInstance *riid = ZolParseInstanceID(text);
    RexxFreeMemory(text);
    if (!ZolFindRexxInterpreterInstance(riid)) {
        throwInstanceNotFound(env, "jniRexxHaltInterpreterInstance", riid);
        return -1;
    }
    riid->Halt();
    return 0;
}

JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxTerminateInterpreterInstance(JNIEnv *env,
                                                                                  jobject rajo,
                                                                                  jstring id)
{
    (void)rajo;
    char *text = instanceIDText(env, id);
    if (env->ExceptionCheck())
        return -1;
    RexxInstance *riid = ZolParseInstanceID(text);
    jint result;
    if (ZolFindRexxInterpreterInstance(riid)) {
        result = terminateListed(env, riid, text);
    } else {
        throwInstanceNotFound(env, "jniRexxTerminateInterpreterInstance", riid);
        result = -1;
    }
    RexxFreeMemory(text);
    return result;
}

JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxSetHalt(JNIEnv *env, jobject rajo,
                                                             jstring tid)
{
    (void)rajo;
    pthread_t thread = 0;  // stays 0 when the text does not parse
    const char *chars = tid != NULL ? env->GetStringUTFChars(tid, NULL) : NULL;
    if (chars != NULL) {
        thread = zolParseThreadID(chars);
        env->ReleaseStringUTFChars(tid, chars);
    }
    return RexxSetHalt((wholenumber_t)getpid(), (wholenumber_t)thread);
}

JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxDidRexxTerminate(JNIEnv *env, jobject rajo)
{
    (void)env;
    (void)rajo;
    return (jint)RexxDidRexxTerminate();
}

JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxWaitForTermination(JNIEnv *env,
                                                                        jobject rajo)
{
    (void)env;
    (void)rajo;
    RexxWaitForTermination();
    return 1;
}

} /* extern "C" */
