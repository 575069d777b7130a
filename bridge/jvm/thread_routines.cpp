// thread_routines.cpp - the routines that make threads known across the
// bridge: Java announcing its VM and RexxAndJava object, thread IDs for both
// sides, and Rexx threads borrowing and giving back another thread's Java
// interface.
//
// JRST_lock is held around each registry call only; Rexx strings, variables
// and conditions are made after it is released.
#include <ctype.h>
#include <errno.h>
#include <jni.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frame/errors.h"
#include "frame/globals.h"
#include "frame/routines.h"
#include "jvm/error_texts.h"
#include "jvm/java_vm.h"
#include "jvm/thread_ids.h"

#define TID_TEXT_SIZE 32        /* a thread ID as "%lu", zero-filled */
#define ATTACH_CHECK_SIZE 256   /* the texts of BsfAttachToTID's own checks */

/* ---- thread IDs ---- */

// Writes the "%lu" text of `tid` into a zero-filled buffer.
static void formatThreadID(char text[TID_TEXT_SIZE], pthread_t tid)
{
    memset(text, 0, TID_TEXT_SIZE);
    snprintf(text, TID_TEXT_SIZE, "%lu", (unsigned long)tid);
}

pthread_t zolParseThreadID(const char *text)
{
    const char *digits = text;
    char *end = NULL;
    unsigned long tid;
    if (text == NULL)
        return 0;
    while (isspace((unsigned char)*digits))
        digits++;
    if (*digits == '+')
        digits++;
    // strtoul would take a sign, or blanks after the '+', and negate or skip.
    if (!isdigit((unsigned char)*digits))
        return 0;
    errno = 0;
    tid = strtoul(digits, &end, 10);
    if (errno == ERANGE || end == digits)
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

// Under JRST_lock: makes `vm` the bridge's VM when none is known yet, the
// bridge then counting as started by `side` (bsfInvokedBy).  A VM that is
// being destroyed registers nothing: false.  Sets *fill to the VM the record
// is to be filled from when it is empty.
static bool noteVm(JavaVM *vm, int side, JavaVM **fill)
{
    *fill = NULL;
    if (vm == NULL || zolJvmIsBeingDestroyed())
        return false;
    if (currentJVM == NULL) {
        currentJVM = vm;
        zolSetInvokedBy(side);
    }
    if (defaultJVM->jvm == NULL)
        *fill = currentJVM;
    return true;
}

// Notes the caller's VM (see noteVm) and fills the record when it is empty.
// False when the VM is being destroyed.
static bool registerVm(JNIEnv *env, int side)
{
    JavaVM *vm = vmOf(env), *fill;
    pthread_mutex_lock(&JRST_lock);
    bool noted = noteVm(vm, side, &fill);
    pthread_mutex_unlock(&JRST_lock);
    if (fill != NULL)
        zolFillJvmRecord(env, fill);
    return noted;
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
// Read under RII_lock, which the caller must not hold with JRST_lock.
static RexxInstance *soleListedInstance(void)
{
    pthread_mutex_lock(&RII_lock);
    STRUCT_RII *root = pRoot_RII;
    RexxInstance *riid = root != NULL && root->pNext == NULL ? root->riid : NULL;
    pthread_mutex_unlock(&RII_lock);
    return riid;
}

extern "C" {

/* RexxAndJava.jniRegisterBSF(): records the caller's VM and fills the JVM
 * record when the bridge knows no VM yet; the first to do so marks the bridge
 * as started by Java (bsfInvokedBy 1).  The record is also filled when an
 * unload emptied it while currentJVM stayed.  A VM that BsfUnloadJava is
 * destroying is not recorded.  Registers no thread.  Returns 1 and leaves no
 * Java exception pending. */
JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRegisterBSF(JNIEnv *env, jobject unused)
{
    (void)unused;
    registerVm(env, 1);
    return 1;
}

/* RexxAndJava.jniInitialize4Rexx(): keeps `rajo` as the record's
 * RexxAndJava object (a global reference; an earlier one is released) and
 * registers the calling thread with it, holding one attachment level that
 * lasts until the registry is purged.  A bridge that knew no VM yet records
 * the caller's and counts as started by Rexx (bsfInvokedBy 2).  A VM that
 * BsfUnloadJava is destroying registers nothing.  Attach errors are
 * ignored.  Returns 1 and leaves no Java exception pending. */
JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniInitialize4Rexx(JNIEnv *env, jobject rajo)
{
    pthread_t tid = pthread_self();
    RexxInstance *riid = soleListedInstance();
    JNIEnv *threadEnv = NULL;
    JavaVM *vm = vmOf(env);
    STRUCT_PARAM p;

    if (!registerVm(env, 2))
        return 1;
    // A Java thread: this only yields its environment.
    vm->AttachCurrentThreadAsDaemon((void **)&threadEnv, &defaultJavaVMAttachArgs);

    pthread_mutex_lock(&JRST_lock);
    // The VM may have started to go, or the record stayed empty, since.
    if (zolJvmIsBeingDestroyed() || defaultJVM->jvm == NULL) {
        pthread_mutex_unlock(&JRST_lock);
        return 1;
    }
    // One hold from keeping the object to registering it, so that no other
    // call can release the reference in between.
    jobject kept = keepRexxAndJavaObject(env, rajo);
    if (kept != NULL) {
        memset(&p, 0, size_STRUCT_PARAM);
        p.tid = tid;
        p.env = threadEnv;
        p.rajo = kept;
        p.riid = riid;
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
    pthread_t target = zolParseThreadID(tid);
    int check = checkAttachable(self, target);
    STRUCT_PARAM p;

    if (check != ATTACHABLE) {
        raiseAttachCheck(context, check, self, target);
        return 0;
    }
    zolClearLeftOverJavaException();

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
    if (p.error != 0) {
        // The target left (or the VM went) since the check: the detach takes
        // back the VM attachment this call made, and the caller learns that
        // the target is gone.
        environmentDetachFrom(&p, 0);
        pthread_mutex_unlock(&JRST_lock);
        raiseAttachCheck(context, TARGET_UNKNOWN, self, target);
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
    zolClearLeftOverJavaException();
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
