/*
 * globals.h - the process-wide state every part of the bridge shares.
 *
 * A Rexx interpreter and a Java VM may both load the library in one process;
 * they then share these globals.  All are exported under their plain names.
 * Which lock guards what:
 *   JRST_lock      the thread attachment registry (pRoot_TID2NODE,
 *                  pRoot_RAJO and their nodes) and the teardown of the JVM
 *                  record
 *   RII_lock       the interpreter instance list pRoot_RII
 *   REGISTRY_lock  the Rexx object registry (the four OREXX_* collections)
 * No code holds two of them at once, and none is held while Rexx or Java
 * code runs.
 */
#ifndef KORVANE_FRAME_GLOBALS_H
#define KORVANE_FRAME_GLOBALS_H

#include <jni.h>
#include <pthread.h>
#include <stddef.h>

#include "rexxapi.h"
#include "java2rexx/instances.h"
#include "jvm/jvm_record.h"
#include "jvm/registry.h"

#define API_FNC_COUNT 17        /* names in ApiFncTable */
#define API_FNC_4JAVA_COUNT 15  /* names in ApiFncTable4Java */

extern "C" {

/* The Java VM the library works with; null until one is created or seen. */
extern JavaVM *currentJVM;

/* The single JVM record of the process, and the pointer everybody reads it
 * through (always &varDefaultJVM). */
extern STRUCT_JVM varDefaultJVM;
extern STRUCT_JVM *defaultJVM;

/* Which side started the bridge: 0 nobody yet (or unloaded), 1 Java, 2 Rexx. */
extern int bsfInvokedBy;

/* 1: a pending Java exception is printed by the VM to standard error before
 * it is turned into an error text.  Starts at 1, lives for the process. */
extern int bShowErrorString;

/* Passed to every attach of a thread to the VM: JNI 1.4, no name, no group. */
extern JavaVMAttachArgs defaultJavaVMAttachArgs;

/* Plain (non-recursive) mutexes, locked in place; made by zolInitLocks. */
extern pthread_mutex_t JRST_lock;
extern pthread_mutex_t RII_lock;
extern pthread_mutex_t REGISTRY_lock;

/* List heads: the thread attachment registry and the instance list. */
extern STRUCT_TID2NODE *pRoot_TID2NODE;
extern STRUCT_RAJO *pRoot_RAJO;
extern STRUCT_RII *pRoot_RII;

/* The Rexx object registry: interpreter global references, made once per
 * process with the first listed instance, never released. */
extern RexxObjectPtr OREXX_REGISTRY;             /* Directory: object ID -> object */
extern RexxObjectPtr OREXX_REGISTRY_PACKAGE;     /* Directory: object ID -> package */
extern RexxObjectPtr OREXX_REGISTRY_REFCOUNTER;  /* Directory: object ID -> count */
extern RexxObjectPtr OREXX_RII2_OID_RELATION;    /* Relation: instance ID -> object IDs */

/* The routine names the query routines report, alphabetical.  ApiFncTable4Java,
 * used when Java started the bridge, lacks BsfLoadJava and BsfUnloadJava;
 * neither holds BsfGetRIID, although the package has it. */
extern const char *const ApiFncTable[API_FNC_COUNT];
extern const char *const ApiFncTable4Java[API_FNC_4JAVA_COUNT];

/* The size of each record as built; every allocation and clearing uses it. */
extern const size_t size_STRUCT_JVM;
extern const size_t size_STRUCT_PARAM;
extern const size_t size_STRUCT_TID2NODE;
extern const size_t size_STRUCT_NODE;
extern const size_t size_STRUCT_RAJO;
extern const size_t size_STRUCT_RII;

} /* extern "C" */

/* bsfInvokedBy is read without a lock by routines and native methods on any
 * thread while the unloaders reset it, so every access in the library is
 * atomic. */
static inline int zolInvokedBy(void)
{
    return __atomic_load_n(&bsfInvokedBy, __ATOMIC_ACQUIRE);
}

static inline void zolSetInvokedBy(int side)
{
    __atomic_store_n(&bsfInvokedBy, side, __ATOMIC_RELEASE);
}

#endif /* KORVANE_FRAME_GLOBALS_H */
