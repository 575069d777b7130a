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
    STRUCT_NODE *pBracketNode; /* the registry's: node the open bracket holds */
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
    int openBrackets;            /* attach brackets open on this node */
    int gone;                    /* 1: removed while brackets were open */
};

/* One distinct rajo (distinct by IsSameObject). */
struct STRUCT_RAJO {
    jobject rajo;            /* global ref owned by the record */
    int refCount;            /* levels held on all nodes using it; read by nobody */
    RexxInstance *riid;      /* instance of the attach that made the record */
    STRUCT_RAJO *pNext;      /* neighbours in pRoot_RAJO */
    STRUCT_RAJO *pPrev;
    int openBrackets;        /* attach brackets open on nodes using it */
    int gone;                /* 1: purged while brackets were open */
    int ended;               /* 1: its instance was closed: goes with its last node */
};

extern "C" {

/* Every function below runs with JRST_lock held by its caller and neither
 * takes nor releases it; each uses defaultJVM->jvm as the VM.  Between the
 * lock and the unlock only the JNI calls that manage thread attachment and
 * references are made, never a call into Java code or Rexx. */

/* One attach step for the calling thread: fills in p->tid (when 0) and
 * p->env (GetEnv, attaching the thread to the VM when it is not, and then
 * setting p->bDetach to 1), finds the rajo (p->rajo, else the one registered
 * for p->attachToTid or the thread) and records one level on the thread's
 * node for it, two with mode 1.  With p->attachToTid the thread joins that
 * thread's group.  The outcome is left in p->error: 0, or -99 (no VM), -1
 * (GetEnv or AttachCurrentThread failed, attachResult holds why; also when
 * memory runs out, with attachResult JNI_ENOMEM and a VM attach made by the
 * call undone), -2 (no rajo registered), -3 (the thread's interface is
 * shared by a group and cannot take another rajo).  On any
 * non-zero code no registry record has changed; after -2 and -3 the thread
 * may still be attached to the VM (bDetach 1) for the caller's
 * environmentDetachFrom to undo.  On success the record opens a bracket
 * that its environmentDetachFrom closes: p->rajo is then the registry's
 * global reference (or the caller's own), borrowed and valid until the
 * bracket closes, whatever purges other threads run meanwhile. */
void environmentAttachTo(STRUCT_PARAM *p, int mode);

/* Undoes one environmentAttachTo made with the same record: when p->error is
 * 0 drops one level (two with mode 1) from the node the bracket holds (the
 * current node of p->tid's thread), removing the node at 0 and the thread's
 * entry with its last node.  A node or rajo record that a purge took out
 * while the bracket was open is freed (its global reference deleted) when
 * its last bracket closes.  Called again after its bracket closed, it drops
 * a level the thread held from before, from its current node.  Whatever
 * p->error says, detaches the thread from the VM when p->bDetach is 1, or
 * sets p->error to -99 when no VM is loaded any more. */
void environmentDetachFrom(STRUCT_PARAM *p, int mode);

/* environmentDetachFrom(p, 0) for a call refused because p->riid is not (or
 * no longer) listed: the rajo records its attach made for that instance go
 * too, as releaseInstanceRecords lets them, since its termination has already
 * passed.  Call under JRST_lock. */
void environmentDetachFromUnlisted(STRUCT_PARAM *p);

/* Unlinks the thread entry from pRoot_TID2NODE, removes all its nodes and
 * frees it.  env is not used.  The rajo records stay. */
void removeTID2NODE(JNIEnv *env, STRUCT_TID2NODE *entry);

/* Removes one node: takes it out of its group (a group it heads passes to
 * the current node of the thread owning its newest member), takes its
 * levels off its rajo record, unlinks it from its thread's stack and frees
 * it, or, while attach brackets are open on it, marks it gone for the last
 * of them to free.  The thread entry stays, even with no node left: callers
 * remove it. */
void removeNODE(STRUCT_NODE *node);

/* The number of attach brackets open on all threads. */
int zolOpenBrackets(void);

/* Empties both lists: every thread entry with its nodes, then every rajo
 * record, whose global reference is deleted with env (valid on the calling
 * thread; null only when the VM is gone, and then nothing is deleted).  A
 * record with brackets open on it leaves the list at once but keeps its
 * reference until they close. */
void freeThreadLists(JNIEnv *env);

/* Removes what was made on behalf of the instance riid: its nodes (thread
 * entries left without a node go too) and its rajo records with their
 * global references (deleted with env, as for freeThreadLists).  A rajo
 * record of riid that a node of another instance still uses stays and is
 * handed to that node's instance. */
void freeInstanceEntries(JNIEnv *env, RexxInstance *riid);

/* Java started the bridge and closed the instance riid, which goes on
 * running: its rajo records leave the registry with their global references
 * (deleted with env), each at once when no node uses it, else when the last
 * node that does goes.  Nodes stay, so calls still running there keep their
 * brackets.  Without this every closed instance would keep its rajo, and all
 * that it holds, for the life of the VM. */
void releaseInstanceRecords(JNIEnv *env, RexxInstance *riid);

} /* extern "C" */

#endif /* KORVANE_JVM_REGISTRY_H */
