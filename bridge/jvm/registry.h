/*
 * registry.h - the records of the thread attachment registry.
 *
 * The registry ties operating-system threads to their JNI environment and to
 * their RexxAndJava object (the thread's "rajo").  Its lists hang from
 * pRoot_TID2NODE and pRoot_RAJO (frame/globals.h) and are guarded by
 * JRST_lock.  The registry owns every STRUCT_TID2NODE, STRUCT_NODE and
 * STRUCT_RAJO and the global references in the rajo records; a STRUCT_PARAM
 * belongs to its caller.  Records are malloc'ed with their size_STRUCT_*
 * and zero-filled.
 */
#ifndef KORVANE_JVM_REGISTRY_H
#define KORVANE_JVM_REGISTRY_H

#include <jni.h>
#include <pthread.h>

#include "rexxapi.h"

typedef struct STRUCT_TID2NODE STRUCT_TID2NODE;
typedef struct STRUCT_NODE STRUCT_NODE;
typedef struct STRUCT_RAJO STRUCT_RAJO;

/* Arguments and results of one attach/detach bracket.  The caller keeps it
 * on its stack, zero-fills it, sets what it knows and passes the same record
 * to the attach and to the matching detach. */
typedef struct STRUCT_PARAM {
    pthread_t tid;          /* calling thread; 0: the attach fills it in */
    JNIEnv *env;            /* its JNI environment; null: the attach gets it */
    jobject rajo;           /* addressee; null: the one registered for the thread */
    RexxInstance *riid;     /* instance worked for; stored in new records */
    int bDetach;            /* 1: this attach attached the thread to the VM */
    int attachResult;       /* result of the VM call the attach made */
    int error;              /* 0 success, or -99, -1, -2, -3 */
    pthread_t attachToTid;  /* 0, or a registered thread whose rajo to join */
} STRUCT_PARAM;

/* One registered thread; the head of its stack of nodes. */
struct STRUCT_TID2NODE {
    pthread_t tid;
    STRUCT_NODE *pNode;      /* current (most recent) node */
    STRUCT_TID2NODE *pNext;  /* neighbours in pRoot_TID2NODE */
    STRUCT_TID2NODE *pPrev;
};

/* One attachment of a thread to one rajo; also a member of a group of nodes
 * of other threads that share one Java interface. */
struct STRUCT_NODE {
    STRUCT_TID2NODE *pTID2NODE;  /* owning thread entry */
    STRUCT_RAJO *pRAJO;          /* rajo record this node uses */
    int refCount;                /* attachment levels held on this node */
    RexxInstance *riid;          /* instance of the attach that made the node */
    STRUCT_NODE *pNext;          /* next older node of the same thread */
    STRUCT_NODE *pPrev;          /* next newer node of the same thread */
    STRUCT_NODE *pAttachedTo;    /* group head this node is attached to */
    STRUCT_NODE *pNextAttached;  /* neighbours in the head's attached list */
    STRUCT_NODE *pPrevAttached;
    STRUCT_NODE *pFirstAttached; /* for a group head: newest attached node */
};

/* One distinct rajo (distinct by IsSameObject). */
struct STRUCT_RAJO {
    jobject rajo;            /* global ref owned by the record */
    int refCount;            /* levels held on all nodes using it; read by nobody */
    RexxInstance *riid;      /* instance of the attach that made the record */
    STRUCT_RAJO *pNext;      /* neighbours in pRoot_RAJO */
    STRUCT_RAJO *pPrev;
};

#endif /* KORVANE_JVM_REGISTRY_H */
