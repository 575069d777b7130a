// release.cpp - Java giving back exported Rexx objects (see release.h).
#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include "frame/errors.h"
#include "frame/globals.h"
#include "java2rexx/conversion.h"
#include "java2rexx/instances.h"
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

// Drops one reference of `id`: the new count, or NOT_REGISTERED.  The entry
// goes at 0 or less, with its relation item under tc's instance.
static jint release_reference(RexxThreadContext *tc, RexxStringObject id)
{
    char riid[RII_ID_SIZE];
    RexxStringObject instanceId = tc->NewStringFromAsciiz(ZolFormatInstanceID(riid, tc->instance));
    RexxObjectPtr yes = tc->True();
    jint result = NOT_REGISTERED;

    pthread_mutex_lock(&REGISTRY_lock);
    if (tc->SendMessage1(OREXX_REGISTRY, "HASENTRY", id) == yes) {
        int32_t n = 0;  // a count that is not a whole number reads as 0
        RexxObjectPtr count = tc->SendMessage1(OREXX_REGISTRY_REFCOUNTER, "AT", id);
        if (count != NULL)
            tc->ObjectToInt32(count, &n);
        n -= 1;
        if (n <= 0) {
            tc->SendMessage1(OREXX_REGISTRY, "REMOVE", id);
            tc->SendMessage1(OREXX_REGISTRY_PACKAGE, "REMOVE", id);
            tc->SendMessage1(OREXX_REGISTRY_REFCOUNTER, "REMOVE", id);
            tc->SendMessage2(OREXX_RII2_OID_RELATION, "REMOVEITEM", id, instanceId);
        } else {
            tc->SendMessage2(OREXX_REGISTRY_REFCOUNTER, "PUT", tc->Int32ToObject(n), id);
        }
        result = n;
    }
    pthread_mutex_unlock(&REGISTRY_lock);
    return result;
}

JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniUnregisterRexxObject(JNIEnv *env, jobject rajo,
                                                                      jstring objectID)
{
    (void)rajo;
    if (bsfInvokedBy == 2)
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
        result = release_reference(tc, tc->NewStringFromAsciiz(text));
        tc->DetachThread();
    }
    RexxFreeMemory(text);
    return result;
}
