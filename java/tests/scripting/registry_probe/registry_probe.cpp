// registry_probe.cpp - the test library behind RegistryProbe: counts the
// bridge library's own records so that loop tests see native growth. Each
// count is read under the lock that guards it, one lock at a time.
#include <jni.h>
#include <pthread.h>

#include "frame/globals.h"

static jintArray newIntArray(JNIEnv *env, const jint *values, jsize n)
{
    jintArray array = env->NewIntArray(n);
    if (array != NULL)
        env->SetIntArrayRegion(array, 0, n, values);
    return array;
}

static void throwIllegalState(JNIEnv *env, const char *message)
{
    jclass c = env->FindClass("java/lang/IllegalStateException");
    if (c != NULL)
        env->ThrowNew(c, message);
}

// The ITEMS of a collection; -1 when there is none or it answers no number.
static jint itemsOf(RexxThreadContext *tc, RexxObjectPtr collection)
{
    if (collection == NULL)
        return -1;
    RexxObjectPtr items = tc->SendMessage0(collection, "ITEMS");
    wholenumber_t n = -1;
    if (items == NULL || !tc->ObjectToWholeNumber(items, &n))
        return -1;
    return (jint)n;
}

// RegistryProbe.rexxObjectEntries(instanceId): the items of the Rexx object
// registry's objects, counts, packages and instance relation, read on a
// context of the live instance the ID names.
extern "C" JNIEXPORT jintArray JNICALL
Java_org_velmora_bsf_engines_rexx_RegistryProbe_rexxObjectEntries(JNIEnv *env, jclass, jstring instanceId)
{
    const char *id = env->GetStringUTFChars(instanceId, NULL);
    if (id == NULL)
        return NULL;
    RexxInstance *instance = ZolParseInstanceID(id);
    env->ReleaseStringUTFChars(instanceId, id);
    RexxThreadContext *tc = NULL;
    if (instance == NULL || !ZolFindRexxInterpreterInstance(instance) || !instance->AttachThread(&tc)) {
        throwIllegalState(env, "no live interpreter instance of that ID");
        return NULL;
    }
    pthread_mutex_lock(&REGISTRY_lock);
    jint counts[] = {itemsOf(tc, OREXX_REGISTRY), itemsOf(tc, OREXX_REGISTRY_REFCOUNTER),
                     itemsOf(tc, OREXX_REGISTRY_PACKAGE), itemsOf(tc, OREXX_RII2_OID_RELATION)};
    pthread_mutex_unlock(&REGISTRY_lock);
    tc->DetachThread();
    return newIntArray(env, counts, 4);
}

// RegistryProbe.bridgeRecords(): the thread attachment registry's thread
// entries, nodes and rajo records, then the listed interpreter instances.
extern "C" JNIEXPORT jintArray JNICALL
Java_org_velmora_bsf_engines_rexx_RegistryProbe_bridgeRecords(JNIEnv *env, jclass)
{
    jint counts[4] = {0, 0, 0, 0};
    pthread_mutex_lock(&JRST_lock);
    for (STRUCT_TID2NODE *t = pRoot_TID2NODE; t != NULL; t = t->pNext) {
        counts[0]++;
        for (STRUCT_NODE *n = t->pNode; n != NULL; n = n->pNext)
            counts[1]++;
    }
    for (STRUCT_RAJO *r = pRoot_RAJO; r != NULL; r = r->pNext)
        counts[2]++;
    pthread_mutex_unlock(&JRST_lock);
    pthread_mutex_lock(&RII_lock);
    for (STRUCT_RII *i = pRoot_RII; i != NULL; i = i->pNext)
        counts[3]++;
    pthread_mutex_unlock(&RII_lock);
    return newIntArray(env, counts, 4);
}
