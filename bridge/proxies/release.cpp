// release.cpp - Java giving back exported Rexx objects (see release.h).
#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include "frame/errors.h"
#include "frame/globals.h"
#include "java2rexx/conversion.h"
#include "java2rexx/instances.h"
#include "proxies/registry.h"
#include "proxies/release.h"

#define RELEASED_BY_REXX -2     // Rexx started the bridge: entries stay
#define NOT_REGISTERED -1
#define NO_INSTANCE -100
#define ATTACH_FAILED -101
#define MESSAGE_SIZE 1024

// Throws the RexxException of a null object ID (an IllegalStateException
// with the same text while the JVM record is empty).
static void throw_null_id(JNIEnv *env)
{
    char text[MESSAGE_SIZE];
    memset(text, 0, sizeof text);
    ZolFormatRoutineError(text, sizeof text, "jniUnregisterRexxObject", "1",
                          "object ID of Rexx proxy must not be 'NULL'");
    ZolThrowRexxException4Java(env, 0, text);
}

// The ID's text in a buffer from RexxAllocateMemory; null when it cannot be had.
static char *copy_id(JNIEnv *env, jstring objectID)
{
    const char *chars = env->GetStringUTFChars(objectID, NULL);
    if (chars == NULL)
        return NULL;  // OutOfMemoryError pending
    size_t length = strlen(chars);
    char *copy = (char *)RexxAllocateMemory(length + 1);
    if (copy != NULL)
        memcpy(copy, chars, length + 1);
    env->ReleaseStringUTFChars(objectID, chars);
    return copy;
}

static RexxInstance *root_instance(void)
{
    pthread_mutex_lock(&RII_lock);
    RexxInstance *riid = pRoot_RII != NULL ? pRoot_RII->riid : NULL;
    pthread_mutex_unlock(&RII_lock);
    return riid;
}

JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniUnregisterRexxObject(JNIEnv *env, jobject rajo,
                                                                      jstring objectID)
{
    (void)rajo;
    if (zolInvokedBy() == 2)
        return RELEASED_BY_REXX;
    if (objectID == NULL) {
        throw_null_id(env);
        return NOT_REGISTERED;
    }
    char *text = copy_id(env, objectID);
    if (text == NULL)
        return NOT_REGISTERED;

    jint result;
    RexxInstance *riid = root_instance();
    RexxThreadContext *tc = NULL;
    if (riid == NULL) {
        result = NO_INSTANCE;
    } else if (!riid->AttachThread(&tc)) {
        result = ATTACH_FAILED;
    } else {
        result = ZolReleaseProxyObject(tc, tc->NewStringFromAsciiz(text));
        tc->DetachThread();
    }
    RexxFreeMemory(text);
    return result;
}
