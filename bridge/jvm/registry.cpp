// registry.cpp - the thread attachment registry: which thread talks to Java
// through which RexxAndJava object (its rajo), and the attach/detach bracket
// every Java-bound operation runs in.  See registry.h for the records.
//
// Every function here runs under JRST_lock, taken by the caller.  The only
// JNI calls made are GetEnv, AttachCurrentThread, DetachCurrentThread,
// IsSameObject, NewGlobalRef and DeleteGlobalRef, none of which raises a
// Java exception.
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "frame/globals.h"
#include "jvm/java_vm.h"

/* ---- records and lists ---- */

// A zero-filled record of `size` bytes, or null when memory is short.
static void *newRecord(size_t size)
{
    void *record = malloc(size);
    if (record != NULL)
        memset(record, 0, size);
    return record;
}

static STRUCT_TID2NODE *findThread(pthread_t tid)
{
    STRUCT_TID2NODE *entry;
    for (entry = pRoot_TID2NODE; entry != NULL; entry = entry->pNext)
        if (entry->tid == tid)
            return entry;
    return NULL;
}

static void linkThread(STRUCT_TID2NODE *entry)
{
    entry->pPrev = NULL;
    entry->pNext = pRoot_TID2NODE;
    if (pRoot_TID2NODE != NULL)
        pRoot_TID2NODE->pPrev = entry;
    pRoot_TID2NODE = entry;
}

static void unlinkThread(STRUCT_TID2NODE *entry)
{
    if (entry->pPrev != NULL)
        entry->pPrev->pNext = entry->pNext;
    else
        pRoot_TID2NODE = entry->pNext;
    if (entry->pNext != NULL)
        entry->pNext->pPrev = entry->pPrev;
}

static int sameObject(JNIEnv *env, jobject a, jobject b)
{
    return env->IsSameObject(a, b) == JNI_TRUE;
}

static STRUCT_RAJO *findRajoRecord(JNIEnv *env, jobject rajo)
{
    STRUCT_RAJO *record;
    for (record = pRoot_RAJO; record != NULL; record = record->pNext)
        if (sameObject(env, record->rajo, rajo))
            return record;
    return NULL;
}

// A new, unlinked rajo record owning a fresh global reference to `rajo`;
// null when memory (native or Java) is short.
static STRUCT_RAJO *makeRajoRecord(JNIEnv *env, jobject rajo, RexxInstance *riid)
{
    STRUCT_RAJO *record = (STRUCT_RAJO *)newRecord(size_STRUCT_RAJO);
    if (record == NULL)
        return NULL;
    record->rajo = env->NewGlobalRef(rajo);
    if (record->rajo == NULL) {
        free(record);
        return NULL;
    }
    record->riid = riid;
    return record;
}

static void linkRajoRecord(STRUCT_RAJO *record)
{
    record->pPrev = NULL;
    record->pNext = pRoot_RAJO;
    if (pRoot_RAJO != NULL)
        pRoot_RAJO->pPrev = record;
    pRoot_RAJO = record;
}

// Deletes the record's global reference and frees it.  A null env means the
// VM is gone, and its references with it.
static void disposeRajoRecord(JNIEnv *env, STRUCT_RAJO *record)
{
    if (env != NULL && record->rajo != NULL)
        env->DeleteGlobalRef(record->rajo);
    free(record);
}

// Unlinks a rajo record and disposes of it, or, while brackets of other
// threads still use its reference, marks it gone for the last to dispose of.
static void freeRajoRecord(JNIEnv *env, STRUCT_RAJO *record)
{
    if (record->pPrev != NULL)
        record->pPrev->pNext = record->pNext;
    else
        pRoot_RAJO = record->pNext;
    if (record->pNext != NULL)
        record->pNext->pPrev = record->pPrev;
    record->pNext = record->pPrev = NULL;
    if (record->openBrackets == 0) {
        disposeRajoRecord(env, record);
        return;
    }
    record->gone = 1;
    if (env == NULL)
        record->rajo = NULL;  // died with the VM: nothing left to delete
}

// Some node still using `record`, or null.
static STRUCT_NODE *findNodeUsing(STRUCT_RAJO *record)
{
    STRUCT_TID2NODE *entry;
    STRUCT_NODE *node;
    for (entry = pRoot_TID2NODE; entry != NULL; entry = entry->pNext)
        for (node = entry->pNode; node != NULL; node = node->pNext)
            if (node->pRAJO == record)
                return node;
    return NULL;
}

/* ---- a thread's node stack ---- */

static void pushNode(STRUCT_TID2NODE *entry, STRUCT_NODE *node)
{
    node->pTID2NODE = entry;
    node->pPrev = NULL;
    node->pNext = entry->pNode;
    if (entry->pNode != NULL)
        entry->pNode->pPrev = node;
    entry->pNode = node;
}

static void unlinkFromStack(STRUCT_NODE *node)
{
    STRUCT_TID2NODE *entry = node->pTID2NODE;
    if (entry->pNode == node)
        entry->pNode = node->pNext;
    if (node->pPrev != NULL)
        node->pPrev->pNext = node->pNext;
    if (node->pNext != NULL)
        node->pNext->pPrev = node->pPrev;
}

/* ---- groups: nodes of several threads sharing one Java interface ---- */

// The head a new member of `target`'s group attaches to.  Groups stay one
// level deep: from an attached node go to the current node of its head's
// thread, and should that thread since have pushed a node attached
// elsewhere, to that node's head.
static STRUCT_NODE *groupHeadFor(STRUCT_TID2NODE *target)
{
    STRUCT_NODE *head;
    if (target == NULL || target->pNode == NULL)
        return NULL;
    head = target->pNode;
    if (head->pAttachedTo != NULL)
        head = head->pAttachedTo->pTID2NODE->pNode;
    if (head->pAttachedTo != NULL)
        head = head->pAttachedTo;
    return head;
}

// Newest first, like the head's list.
static void joinGroup(STRUCT_NODE *node, STRUCT_NODE *head)
{
    node->pAttachedTo = head;
    node->pPrevAttached = NULL;
    node->pNextAttached = head->pFirstAttached;
    if (head->pFirstAttached != NULL)
        head->pFirstAttached->pPrevAttached = node;
    head->pFirstAttached = node;
}

static void leaveGroup(STRUCT_NODE *node)
{
    STRUCT_NODE *head = node->pAttachedTo;
    if (head->pFirstAttached == node)
        head->pFirstAttached = node->pNextAttached;
    if (node->pPrevAttached != NULL)
        node->pPrevAttached->pNextAttached = node->pNextAttached;
    if (node->pNextAttached != NULL)
        node->pNextAttached->pPrevAttached = node->pPrevAttached;
    node->pAttachedTo = node->pNextAttached = node->pPrevAttached = NULL;
}

// Makes `heir` the head of the chain `members` (order kept), ahead of any
// members it already has.
static void adoptMembers(STRUCT_NODE *heir, STRUCT_NODE *members)
{
    STRUCT_NODE *node, *last = NULL;
    if (members == NULL)
        return;
    for (node = members; node != NULL; node = node->pNextAttached) {
        node->pAttachedTo = heir;
        last = node;
    }
    last->pNextAttached = heir->pFirstAttached;
    if (heir->pFirstAttached != NULL)
        heir->pFirstAttached->pPrevAttached = last;
    members->pPrevAttached = NULL;
    heir->pFirstAttached = members;
}

// The group of a head that goes passes to the current node of the thread
// owning the newest member.  That member always leaves the group: it either
// is the heir, or its thread has pushed a newer node that inherits instead,
// and its link would then name a freed head.  A heir attached elsewhere
// leaves that group, as a head is never attached.
static void handGroupOn(STRUCT_NODE *head)
{
    STRUCT_NODE *first = head->pFirstAttached;
    STRUCT_NODE *heir = first->pTID2NODE->pNode;
    STRUCT_NODE *members;
    if (heir == head)  // a thread never inherits from its own current node
        heir = first;
    leaveGroup(first);
    if (heir->pAttachedTo != NULL)
        leaveGroup(heir);
    members = head->pFirstAttached;
    head->pFirstAttached = NULL;
    adoptMembers(heir, members);
}

/* ---- the attach bracket ---- */

// Fills p->env, attaching the thread to the VM when GetEnv finds it detached.
// Returns 1 on success; sets *attached when this call attached the thread.
static int obtainEnv(JavaVM *vm, STRUCT_PARAM *p, int *attached)
{
    jint rc = vm->GetEnv((void **)&p->env, JNI_VERSION_1_4);
    p->attachResult = rc;
    if (rc == JNI_EDETACHED) {
        if (vm->AttachCurrentThread((void **)&p->env, &defaultJavaVMAttachArgs) != JNI_OK) {
            p->attachResult = 1;
            p->env = NULL;
            return 0;
        }
        p->attachResult = 0;
        p->bDetach = 1;
        *attached = 1;
        return 1;
    }
    if (rc != JNI_OK)
        p->env = NULL;
    return rc == JNI_OK;
}

// Memory ran out before anything was linked.  The caller's bracket runs no
// detach after -1, so a VM attach made by this call is undone here.
static void failOutOfMemory(STRUCT_PARAM *p, int attached)
{
    if (attached) {
        defaultJVM->jvm->DetachCurrentThread();
        p->bDetach = 0;
        p->env = NULL;
    }
    p->attachResult = JNI_ENOMEM;
    p->error = -1;
}

// Attach brackets open on all threads.
static int openBracketsTotal = 0;

int zolOpenBrackets(void)
{
    return openBracketsTotal;
}

// The bracket p opens holds its level on `node`: until it closes, the node
// and its rajo record (with the reference p->rajo borrows) stay allocated,
// and so does the JVM record.
static void openBracket(STRUCT_PARAM *p, STRUCT_NODE *node)
{
    node->openBrackets++;
    node->pRAJO->openBrackets++;
    openBracketsTotal++;
    p->pBracketNode = node;
}

// Pushes a new node for p->rajo on the thread `entry` (null: a new entry is
// made), with a new rajo record when none has the object, and joins the
// group of p->attachToTid.  Every record is made before any is linked, so
// null (out of memory) leaves the lists as they were.
static STRUCT_NODE *addNode(STRUCT_PARAM *p, STRUCT_TID2NODE *entry, int inc)
{
    // Found before the push, so that the new node never heads its own group.
    STRUCT_NODE *head = p->attachToTid != 0 ? groupHeadFor(findThread(p->attachToTid)) : NULL;
    STRUCT_RAJO *record = findRajoRecord(p->env, p->rajo);
    STRUCT_TID2NODE *newEntry = NULL;
    STRUCT_NODE *node = (STRUCT_NODE *)newRecord(size_STRUCT_NODE);
    int newRajo = record == NULL;

    if (node != NULL && entry == NULL)
        entry = newEntry = (STRUCT_TID2NODE *)newRecord(size_STRUCT_TID2NODE);
    if (node != NULL && entry != NULL && newRajo)
        record = makeRajoRecord(p->env, p->rajo, p->riid);
    if (node == NULL || entry == NULL || record == NULL) {
        free(node);
        free(newEntry);
        return NULL;
    }

    if (newEntry != NULL) {
        newEntry->tid = p->tid;
        linkThread(newEntry);
    }
    if (newRajo)
        linkRajoRecord(record);
    node->pRAJO = record;
    node->riid = p->riid;
    pushNode(entry, node);
    node->refCount += inc;
    record->refCount += inc;
    if (head != NULL)
        joinGroup(node, head);
    return node;
}

void environmentAttachTo(STRUCT_PARAM *p, int mode)
{
    int inc = mode == 1 ? 2 : 1;
    int attached = 0;
    JavaVM *vm = defaultJVM->jvm;
    STRUCT_TID2NODE *entry;
    STRUCT_NODE *current;
    int sameRajo;

    // A record an unload let go of serves only the brackets still open.
    if (vm == NULL || zolJvmRecordRetired()) {
        p->error = -99;
        return;
    }
    if (p->tid == 0)
        p->tid = pthread_self();
    if (p->env == NULL && !obtainEnv(vm, p, &attached)) {
        p->error = -1;
        return;
    }
    if (p->rajo == NULL) {
        STRUCT_TID2NODE *from = findThread(p->attachToTid != 0 ? p->attachToTid : p->tid);
        if (from == NULL || from->pNode == NULL || from->pNode->pRAJO == NULL) {
            p->error = -2;
            return;
        }
        p->rajo = from->pNode->pRAJO->rajo;
    }

    entry = findThread(p->tid);
    current = entry != NULL ? entry->pNode : NULL;
    sameRajo = current != NULL && sameObject(p->env, current->pRAJO->rajo, p->rajo);
    // A node that others share cannot be covered by one for another rajo.
    if (p->attachToTid == 0 && current != NULL && !sameRajo && current->pFirstAttached != NULL) {
        p->error = -3;
        return;
    }
    if (sameRajo) {
        current->refCount += inc;
        current->pRAJO->refCount += inc;
        openBracket(p, current);
        return;
    }
    STRUCT_NODE *node = addNode(p, entry, inc);
    if (node == NULL)
        failOutOfMemory(p, attached);
    else
        openBracket(p, node);
}

// Drops `dec` levels from a node in the registry, removing it at 0 and its
// thread's entry with its last node.
static void dropNodeLevels(JNIEnv *env, STRUCT_NODE *node, int dec)
{
    STRUCT_TID2NODE *entry = node->pTID2NODE;
    STRUCT_RAJO *record = node->pRAJO;
    node->refCount -= dec;
    record->refCount -= dec;
    if (node->refCount > 0)
        return;
    removeNODE(node);
    if (entry->pNode == NULL)
        removeTID2NODE(env, entry);
    if (record->ended && !record->gone && findNodeUsing(record) == NULL)
        freeRajoRecord(env, record);
}

// Closes the bracket on `node`.  A node a purge took out meanwhile has no
// levels left to drop; the last bracket frees it, and a purged rajo record
// with it once no bracket uses its reference any more.
static void closeBracket(JNIEnv *env, STRUCT_NODE *node, int dec)
{
    STRUCT_RAJO *record = node->pRAJO;
    node->openBrackets--;
    record->openBrackets--;
    if (--openBracketsTotal == 0)
        zolReleaseRetiredJvmRecord(env);
    if (!node->gone) {
        dropNodeLevels(env, node, dec);
        return;
    }
    if (node->openBrackets == 0)
        free(node);
    if (record->gone && record->openBrackets == 0)
        disposeRajoRecord(env, record);
}

void environmentDetachFrom(STRUCT_PARAM *p, int mode)
{
    int dec = mode == 1 ? 2 : 1;
    if (p->error == 0 && p->pBracketNode != NULL) {
        closeBracket(p->env, p->pBracketNode, dec);
        p->pBracketNode = NULL;
    } else if (p->error == 0) {
        // A level held from before, given back through a closed bracket's
        // record: the thread's current node.
        STRUCT_TID2NODE *entry = findThread(p->tid != 0 ? p->tid : pthread_self());
        if (entry != NULL && entry->pNode != NULL)
            dropNodeLevels(p->env, entry->pNode, dec);
    }
    if (p->bDetach == 1) {
        if (defaultJVM->jvm == NULL)
            p->error = -99;
        else
            defaultJVM->jvm->DetachCurrentThread();
    }
}

void environmentDetachFromUnlisted(STRUCT_PARAM *p)
{
    environmentDetachFrom(p, 0);
    if (p->riid != NULL)
        releaseInstanceRecords(p->env, p->riid);
}

/* ---- removal and purges ---- */

void removeNODE(STRUCT_NODE *node)
{
    if (node->pAttachedTo != NULL)
        leaveGroup(node);
    if (node->pFirstAttached != NULL)
        handGroupOn(node);
    node->pRAJO->refCount -= node->refCount;
    node->refCount = 0;
    unlinkFromStack(node);
    if (node->openBrackets == 0) {
        free(node);
        return;
    }
    // Other threads' brackets still hold it; none may follow its links.
    node->gone = 1;
    node->pTID2NODE = NULL;
    node->pNext = node->pPrev = NULL;
}

void removeTID2NODE(JNIEnv *env, STRUCT_TID2NODE *entry)
{
    (void)env;
    unlinkThread(entry);
    while (entry->pNode != NULL)
        removeNODE(entry->pNode);
    free(entry);
}

void freeThreadLists(JNIEnv *env)
{
    while (pRoot_TID2NODE != NULL)
        removeTID2NODE(env, pRoot_TID2NODE);
    while (pRoot_RAJO != NULL)
        freeRajoRecord(env, pRoot_RAJO);
}

void releaseInstanceRecords(JNIEnv *env, RexxInstance *riid)
{
    STRUCT_RAJO *record, *nextRecord;
    for (record = pRoot_RAJO; record != NULL; record = nextRecord) {
        nextRecord = record->pNext;
        if (record->riid != riid)
            continue;
        if (findNodeUsing(record) == NULL)
            freeRajoRecord(env, record);
        else
            record->ended = 1;
    }
}

static void removeInstanceNodes(STRUCT_TID2NODE *entry, RexxInstance *riid)
{
    STRUCT_NODE *node = entry->pNode, *older;
    for (; node != NULL; node = older) {
        older = node->pNext;
        if (node->riid == riid)
            removeNODE(node);
    }
}

void freeInstanceEntries(JNIEnv *env, RexxInstance *riid)
{
    STRUCT_TID2NODE *entry, *nextEntry;
    STRUCT_RAJO *record, *nextRecord;
    STRUCT_NODE *user;

    for (entry = pRoot_TID2NODE; entry != NULL; entry = nextEntry) {
        nextEntry = entry->pNext;
        removeInstanceNodes(entry, riid);
        if (entry->pNode == NULL)
            removeTID2NODE(env, entry);
    }
    for (record = pRoot_RAJO; record != NULL; record = nextRecord) {
        nextRecord = record->pNext;
        if (record->riid != riid)
            continue;
        // Another instance's node may share the record: it must not dangle.
        user = findNodeUsing(record);
        if (user != NULL)
            record->riid = user->riid;
        else
            freeRajoRecord(env, record);
    }
}
