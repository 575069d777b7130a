// instances.cpp - the interpreter instances the bridge knows, and their IDs.
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frame/globals.h"
#include "frame/routines.h"
#include "java2rexx/instances.h"
#include "proxies/registry.h"

char *ZolFormatInstanceID(char id[RII_ID_SIZE], RexxInstance *riid)
{
    snprintf(id, RII_ID_SIZE, "%p", (void *)riid);
    return id;
}

// The last ID each thread parsed: a Java thread usually talks to one instance.
static thread_local char lastIdText[RII_ID_SIZE];
static thread_local RexxInstance *lastId;

RexxInstance *ZolParseInstanceID(const char *id)
{
    if (id == NULL)
        return NULL;
    if (lastIdText[0] != '\0' && strcmp(id, lastIdText) == 0)
        return lastId;
    void *riid = NULL;  // stays null when the text does not parse
    sscanf(id, "%p", &riid);
    if (strlen(id) < sizeof lastIdText) {
        strcpy(lastIdText, id);
        lastId = (RexxInstance *)riid;
    }
    return (RexxInstance *)riid;
}

// Links `node` behind the last node; answers whether the list was empty.
static bool append_node(STRUCT_RII *node)
{
    pthread_mutex_lock(&RII_lock);
    bool wasEmpty = pRoot_RII == NULL;
    if (wasEmpty) {
        pRoot_RII = node;
    } else {
        STRUCT_RII *last = pRoot_RII;
        while (last->pNext != NULL)
            last = last->pNext;
        last->pNext = node;
    }
    pthread_mutex_unlock(&RII_lock);
    return wasEmpty;
}

int ZolAddRexxInterpreterInstanceToList(RexxThreadContext *tc)
{
    STRUCT_RII *node = (STRUCT_RII *)malloc(size_STRUCT_RII);
    if (node == NULL)
        return 1;  // nothing to list; the instance stays unknown to Java
    memset(node, 0, size_STRUCT_RII);
    node->riid = tc->instance;
    // The registry is made outside RII_lock: the two locks are never held together.
    if (append_node(node))
        ZolCreateRexxObjectRegistry(tc);
    return 1;
}

bool ZolFindRexxInterpreterInstance(RexxInstance *riid)
{
    if (riid == NULL)
        return false;
    bool found = false;
    pthread_mutex_lock(&RII_lock);
    for (STRUCT_RII *node = pRoot_RII; node != NULL && !found; node = node->pNext)
        found = node->riid == riid;
    pthread_mutex_unlock(&RII_lock);
    return found;
}

void ZolDetachFromInstance(JNIEnv *env, RexxThreadContext *tc)
{
    jthrowable pending = env->ExceptionOccurred();
    if (pending != NULL)
        env->ExceptionClear();
    tc->DetachThread();
    if (pending == NULL)
        return;
    if (env->ExceptionCheck())
        env->ExceptionClear();
    env->Throw(pending);
    env->DeleteLocalRef(pending);
}

JNIEXPORT jstring JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniGetRexxInterpreterInstanceRoot(JNIEnv *env,
                                                                                jobject rajo)
{
    (void)rajo;
    char id[RII_ID_SIZE];
    bool listed = false;
    pthread_mutex_lock(&RII_lock);
    if (pRoot_RII != NULL) {
        ZolFormatInstanceID(id, pRoot_RII->riid);
        listed = true;
    }
    pthread_mutex_unlock(&RII_lock);
    return listed ? env->NewStringUTF(id) : NULL;
}

RexxStringObject BsfGetRIID_impl(RexxCallContext *context)
{
    RexxThreadContext *tc = context->threadContext;
    char id[RII_ID_SIZE];
    return tc->NewStringFromAsciiz(ZolFormatInstanceID(id, tc->instance));
}
