// thread_routines.cpp - the routines that make threads known across the
// bridge: Java announcing its VM and RexxAndJava object, thread IDs for both
// sides, and Rexx threads borrowing and giving back another thread's Java
// interface.
//
// JRST_lock is held around each registry call only; Rexx strings, variables
// and conditions are made after it is released.
#include <jni.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "frame/errors.h"
#include "frame/globals.h"
#include "frame/routines.h"
#include "jvm/error_texts.h"

#define TID_TEXT_SIZE 32        /* a thread ID as "%lu", zero-filled */
#define ATTACH_CHECK_SIZE 256   /* the texts of BsfAttachToTID's own checks */

/* ---- thread IDs ---- */

// Writes the "%lu" text of `tid` into a zero-filled buffer.
static void formatThreadID(char text[TID_TEXT_SIZE], pthread_t tid)
{
    memset(text, 0, TID_TEXT_SIZE);
    snprintf(text, TID_TEXT_SIZE, "%lu", (unsigned long)tid);
}

// The thread a "%lu" text names; 0 when the text does not convert.
static pthread_t parseThreadID(CSTRING text)
{
    unsigned long tid = 0;
    if (text == NULL || sscanf(text, "%lu", &tid) != 1)
        return 0;
    return (pthread_t)tid;
}

RexxStringObject BsfGetTID_impl(RexxCallContext *context)
{
    char tid[TID_TEXT_SIZE];
    formatThreadID(tid, pthread_self());
    return context->threadContext->NewStringFromAsciiz(tid);
}

/* ---- Java announcing itself ---- */

// The VM `env` belongs to; null should the VM not answer.
static JavaVM *vmOf(JNIEnv *env)
{
    JavaVM *vm = NULL;
    if (env->GetJavaVM(&vm) != JNI_OK)
        return NULL;
    return vm;
}

static void fillJvmRecord(JNIEnv *env, JavaVM *vm)
{
    if (vm != NULL)
        init_STRUCT_JVM(env, defaultJVM, vm);
}

// Makes `rajo` the record's RexxAndJava object, releasing the one an earlier
// call kept.  Runs under JRST_lock, which also guards the record's teardown.
// Returns the record's new global reference, or null (record unchanged) when
// the VM has no room for one.
static jobject keepRexxAndJavaObject(JNIEnv *env, jobject rajo)
{
    jobject kept = env->NewGlobalRef(rajo);
    if (kept == NULL)
        return NULL;
    if (defaultJVM->rexxAndJavaObject != NULL)
        env->DeleteGlobalRef(defaultJVM->rexxAndJavaObject);
    defaultJVM->rexxAndJavaObject = kept;
    return kept;
}

// The instance Java works for when it starts: the one listed, if only one is.
// Read without RII_lock, as JRST_lock is held and no code holds two locks.
static RexxInstance *soleListedInstance(void)
{
    STRUCT_RII *root = pRoot_RII;
    return root != NULL && root->pNext == NULL ? root->riid : NULL;
}

extern "C" {

/* RexxAndJava.jniRegisterBSF(): records the caller's VM and fills the JVM
 * record when the bridge knows no VM yet; the first to do so marks the bridge
 * as started by Java (bsfInvokedBy 1).  Registers no thread.  Returns 1 and
 * leaves no Java exception pending. */
JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRegisterBSF(JNIEnv *env, jobject unused)
{
    (void)unused;
    if (currentJVM == NULL) {
        currentJVM = vmOf(env);
        fillJvmRecord(env, currentJVM);
        bsfInvokedBy = 1;
    }
    // The record may have been cleared by an unload while currentJVM stayed.
    if (defaultJVM->jvm == NULL)
        fillJvmRecord(env, vmOf(env));
    return 1;
}

/* RexxAndJava.jniInitialize4Rexx(): keeps `rajo` as the record's
 * RexxAndJava object (a global reference; an earlier one is released) and
 * registers the calling thread with it, holding one attachment level that
 * lasts until the registry is purged.  A bridge that knew no VM yet records
 * the caller's and counts as started by Rexx (bsfInvokedBy 2).  Attach
 * errors are ignored.  Returns 1 and leaves no Java exception pending. */
JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniInitialize4Rexx(JNIEnv *env, jobject rajo)
{
    pthread_t tid = pthread_self();
    JNIEnv *threadEnv = NULL;
    STRUCT_PARAM p;

    if (currentJVM == NULL) {
        currentJVM = vmOf(env);
        bsfInvokedBy = 2;
        fillJvmRecord(env, currentJVM);
    } else if (defaultJVM->jvm == NULL) {
        fillJvmRecord(env, currentJVM);
    }

    if (defaultJVM->jvm == NULL)
        return 1;
    // A Java thread: this only yields its environment.
    defaultJVM->jvm->AttachCurrentThreadAsDaemon((void **)&threadEnv, &defaultJavaVMAttachArgs);

    pthread_mutex_lock(&JRST_lock);
    // One hold from keeping the object to registering it, so that no other
    // call can release the reference in between.
    jobject kept = keepRexxAndJavaObject(env, rajo);
    if (kept != NULL) {
        memset(&p, 0, size_STRUCT_PARAM);
        p.tid = tid;
        p.env = threadEnv;
        p.rajo = kept;
        p.riid = soleListedInstance();
        // Two levels taken, one given back: the thread keeps one.
        environmentAttachTo(&p, 1);
        environmentDetachFrom(&p, 0);
    }
    pthread_mutex_unlock(&JRST_lock);
    return 1;
}

/* RexxAndJava.jniRexxGetTID(): the calling thread's ID ("%lu") as a new
 * local string; null with the VM's exception pending when it has no room. */
JNIEXPORT jstring JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxGetTID(JNIEnv *env, jobject unused)
{
    (void)unused;
    char tid[TID_TEXT_SIZE];
    formatThreadID(tid, pthread_self());
    return env->NewStringUTF(tid);
}

} /* extern "C" */

/* ---- Rexx threads borrowing another thread's Java interface ---- */

enum { ATTACHABLE = 0, SELF_REGISTERED = 1, TARGET_UNKNOWN = 2 };

// Whether the calling thread may join `target`: it must not be registered
// itself (that check wins), and the target must be.
static int checkAttachable(pthread_t self, pthread_t target)
{
    int found = 0;
    STRUCT_TID2NODE *entry;
    pthread_mutex_lock(&JRST_lock);
    for (entry = pRoot_TID2NODE; entry != NULL; entry = entry->pNext) {
        if (entry->tid == self) {
            pthread_mutex_unlock(&JRST_lock);
            return SELF_REGISTERED;
        }
        if (entry->tid == target)
            found = 1;
    }
    pthread_mutex_unlock(&JRST_lock);
    return found ? ATTACHABLE : TARGET_UNKNOWN;
}

// Raises the failed check as 40.900; BSF_ERROR_MESSAGE is left alone.
static void raiseAttachCheck(RexxCallContext *context, int check, pthread_t self, pthread_t target)
{
    char text[ATTACH_CHECK_SIZE];
    if (check == SELF_REGISTERED)
        ZolFormatRoutineError(text, sizeof text, "BsfAttachToTID", "1",
                              "current thread [%lu] is already attached", (unsigned long)self);
    else
        ZolFormatRoutineError(text, sizeof text, "BsfAttachToTID", "2",
                              "target thread [%lu] does not exist or has currently no "
                              "established interface to Java",
                              (unsigned long)target);
    ZolRaiseRoutineError(context, text);
}

logical_t BsfAttachToTID_impl(RexxCallContext *context, CSTRING tid)
{
    pthread_t self = pthread_self();
    pthread_t target = parseThreadID(tid);
    int check = checkAttachable(self, target);
    STRUCT_PARAM p;

    if (check != ATTACHABLE) {
        raiseAttachCheck(context, check, self, target);
        return 0;
    }

    memset(&p, 0, size_STRUCT_PARAM);
    p.tid = self;
    p.riid = context->threadContext->instance;
    p.attachToTid = target;  // checked above, but it may have left since
    pthread_mutex_lock(&JRST_lock);
    environmentAttachTo(&p, 1);
    if (p.error == -1) {
        pthread_mutex_unlock(&JRST_lock);
        RexxStringObject text =
            createAttachErrorMessageRSO(context, "routine/BsfAttachToTID(), error 3", &p);
        ZolRaiseRoutineError(context, context->threadContext->ObjectToStringValue(text));
        return 0;
    }
    // The thread stays attached to the VM until BsfDetach, and keeps one of
    // the two levels taken.
    p.bDetach = 0;
    environmentDetachFrom(&p, 0);
    pthread_mutex_unlock(&JRST_lock);
    return p.error == 0;
}

logical_t BsfDetach_impl(RexxCallContext *context)
{
    STRUCT_PARAM p;
    memset(&p, 0, size_STRUCT_PARAM);
    p.tid = pthread_self();
    p.riid = context->threadContext->instance;

    pthread_mutex_lock(&JRST_lock);
    environmentAttachTo(&p, 0);
    if (p.error == -1) {
        pthread_mutex_unlock(&JRST_lock);
        char text[ATTACH_ERROR_TEXT_SIZE];
        createAttachErrorMessage("routine/BsfDetach(), error 1", text, sizeof text, &p);
        context->SetContextVariable("BSF_ERROR_MESSAGE", context->NewStringFromAsciiz(text));
        ZolRaiseRoutineError(context, text);
        return 0;
    }
    // Give back the level just taken, keeping the thread on the VM ...
    p.bDetach = 0;
    environmentDetachFrom(&p, 0);
    // ... then the level the thread held before, and leave the VM: always,
    // also when the thread was not registered (error -2, no level dropped).
    p.bDetach = 1;
    environmentDetachFrom(&p, 0);
    pthread_mutex_unlock(&JRST_lock);
    return p.error == 0;
}
