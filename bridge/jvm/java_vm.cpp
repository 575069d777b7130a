// java_vm.cpp - BsfLoadJava and BsfUnloadJava, with which a Rexx program
// starts and ends a Java VM of its own, and the Java side's teardown that
// the package unloader runs.
#include <dlfcn.h>
#include <jni.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frame/errors.h"
#include "frame/globals.h"
#include "frame/routines.h"
#include "java2rexx/instances.h"
#include "jvm/error_texts.h"
#include "jvm/java_vm.h"
#include "jvm/jvm_record.h"
#include "jvm/registry.h"

#define JAVA4REXX_CLASS "org/velmora/bsf/engines/rexx/Java4Rexx"
#define CLASS_PATH_OPTION "-Djava.class.path="
#define CLASS_PATH_OPTION_LENGTH 18

typedef jint (JNICALL *CreateJavaVMFn)(JavaVM **, void **, void *);
typedef jint (JNICALL *GetDefaultJavaVMInitArgsFn)(void *);

/* Formats error `error` of `routine` into a 1024-byte buffer and raises it. */
static void raise_routine_error(RexxCallContext *context, const char *routine, const char *error,
                                const char *detail)
{
    char text[1024];
    ZolFormatRoutineError(text, sizeof text, routine, error, "%s", detail);
    ZolRaiseRoutineError(context, text);
}

/* The VM library, from the product's own location first, else from the
 * loader's search path; null when neither loads.  The handle is never
 * closed: the VM cannot be unloaded from a process. */
static void *open_vm_library(void)
{
    void *handle = dlopen("/opt/Korvane/libjvm.so", RTLD_LAZY | RTLD_GLOBAL);
    if (handle == NULL)
        handle = dlopen("libjvm.so", RTLD_LAZY | RTLD_GLOBAL);
    return handle;
}

int zolFailVmOptionAllocation = 0;

// Allocations of the running BsfLoadJava, counted only for the test hook.
static int optionAllocations = 0;

// Zero-filled memory for the VM's options (the system allocator's).
static void *option_memory(size_t count, size_t size)
{
    if (zolFailVmOptionAllocation > 0 && ++optionAllocations == zolFailVmOptionAllocation)
        return NULL;
    return calloc(count, size);
}

static char *copy_option(const char *text)
{
    size_t length = strlen(text);
    char *copy = (char *)option_memory(length + 1, 1);
    if (copy != NULL)
        memcpy(copy, text, length);
    return copy;
}

/* Fills `options` (room for the arguments plus one) from the non-empty
 * arguments, in order, and adds CLASSPATH as the class path when no argument
 * gave one.  Returns the number of options; every string is malloc'ed.  When
 * memory runs out, *complete becomes false: the options made so far are
 * counted (for freeing), but the VM must not be created without the rest. */
static int collect_options(RexxCallContext *context, RexxArrayObject args, const char *classPath,
                           JavaVMOption *options, bool *complete)
{
    size_t n = context->threadContext->ArraySize(args);
    int count = 0;
    bool classPathGiven = false;

    for (size_t i = 1; i <= n; i++) {
        RexxObjectPtr arg = context->threadContext->ArrayAt(args, i);
        if (arg == NULL)
            continue;
        CSTRING text = context->threadContext->ObjectToStringValue(arg);
        if (text == NULL || *text == '\0')
            continue;
        char *copy = copy_option(text);
        if (copy == NULL) {
            *complete = false;
            return count;
        }
        options[count].optionString = copy;
        options[count].extraInfo = NULL;
        count++;
        if (!classPathGiven && strncmp(text, CLASS_PATH_OPTION, CLASS_PATH_OPTION_LENGTH) == 0)
            classPathGiven = true;
    }

    if (!classPathGiven && classPath != NULL) {
        size_t size = strlen(classPath) + CLASS_PATH_OPTION_LENGTH + 1;
        char *option = (char *)option_memory(size, 1);
        if (option == NULL) {
            *complete = false;
            return count;
        }
        snprintf(option, size, "%s%s", CLASS_PATH_OPTION, classPath);
        options[count].optionString = option;
        options[count].extraInfo = NULL;
        count++;
    }
    return count;
}

static void free_options(JavaVMOption *options, int count)
{
    for (int i = 0; i < count; i++)
        free(options[i].optionString);
    free(options);
}

/* Creates the VM with the caller's options into *vm; returns the
 * creation's result and leaves the creating thread's environment in *env.
 * When the options cannot all be made, no VM is created and the result is
 * JNI_ENOMEM with *created false. */
static jint create_vm(RexxCallContext *context, RexxArrayObject args, CreateJavaVMFn create,
                      GetDefaultJavaVMInitArgsFn getDefaults, JavaVM **vm, JNIEnv **env,
                      bool *created)
{
    const char *classPath = getenv("CLASSPATH");
    JavaVMInitArgs initArgs;
    memset(&initArgs, 0, sizeof initArgs);
    initArgs.version = JNI_VERSION_1_4;
    if (getDefaults != NULL)
        getDefaults(&initArgs);
    initArgs.version = JNI_VERSION_1_4;
    initArgs.nOptions = 0;
    initArgs.options = NULL;
    initArgs.ignoreUnrecognized = JNI_FALSE;

    size_t n = context->threadContext->ArraySize(args);
    optionAllocations = 0;
    JavaVMOption *options = (JavaVMOption *)option_memory(n + 1, sizeof(JavaVMOption));
    bool complete = options != NULL;
    int count = complete ? collect_options(context, args, classPath, options, &complete) : 0;
    initArgs.nOptions = count;
    initArgs.options = options;

    jint rc = JNI_ENOMEM;
    *created = complete;
    if (complete)
        rc = create(vm, (void **)env, &initArgs);
    free_options(options, count);
    return rc;
}

/* Error 7.991: the Java exception's text, also left in BSF_ERROR_MESSAGE. */
static void report_interface_exception(RexxCallContext *context, JNIEnv *env)
{
    ZolRaiseJavaExceptionError(context, env, "BsfLoadJava", "7.991",
                               "running static method 'Java4Rexx.createInterface4Rexx()' caused Java exception: [%s]");
}

CSTRING BsfLoadJava_impl(RexxCallContext *context, RexxArrayObject args)
{
    static const char routine[] = "BsfLoadJava";

    // currentJVM changes under JRST_lock on other threads (registration, unload)
    pthread_mutex_lock(&JRST_lock);
    bool loaded = currentJVM != NULL;
    pthread_mutex_unlock(&JRST_lock);
    if (loaded) {
        raise_routine_error(context, routine, "1.999", "JVM is already loaded");
        return "-999";
    }
    void *library = open_vm_library();
    if (library == NULL) {
        raise_routine_error(context, routine, "2.992",
                            "Java dynamic link/shared library \"/opt/Korvane/libjvm.so\" not found"
                            " (also looking for \"libjvm.so\" without success)");
        return "-992";
    }
    CreateJavaVMFn create = (CreateJavaVMFn)dlsym(library, "JNI_CreateJavaVM");
    GetDefaultJavaVMInitArgsFn getDefaults =
        (GetDefaultJavaVMInitArgsFn)dlsym(library, "JNI_GetDefaultJavaVMInitArgs");
    if (create == NULL) {
        raise_routine_error(context, routine, "3.992",
                            "Java dynamic link/shared library: entry point \"JNI_CreateJavaVM\" not found");
        return "-992";
    }

    JavaVM *vm = NULL;
    JNIEnv *env = NULL;
    bool created = false;
    jint rc = create_vm(context, args, create, getDefaults, &vm, &env, &created);
    if (rc >= 0) {
        // a thread the VM started may have registered it meanwhile
        pthread_mutex_lock(&JRST_lock);
        if (currentJVM == NULL)
            currentJVM = vm;
        pthread_mutex_unlock(&JRST_lock);
    }
    // Rexx started the bridge, even when the VM refused to come up; but not
    // when it was never asked to, for want of memory.
    if (created)
        zolSetInvokedBy(2);
    if (rc < 0) {
        char text[1024];
        ZolFormatRoutineError(text, sizeof text, routine, "4.995", "rc=%d, cannot create Java VM",
                              (int)rc);
        ZolRaiseRoutineError(context, text);
        return "-995";
    }

    jclass java4Rexx = env->FindClass(JAVA4REXX_CLASS);
    if (java4Rexx == NULL) {
        env->ExceptionClear();
        raise_routine_error(context, routine, "5.994",
                            "initialization error, cannot find class '" JAVA4REXX_CLASS "'");
        return "-994";
    }
    jmethodID create4Rexx = env->GetStaticMethodID(java4Rexx, "createInterface4Rexx", "()V");
    if (create4Rexx == NULL) {
        env->ExceptionClear();
        env->DeleteLocalRef(java4Rexx);
        raise_routine_error(context, routine, "6.993",
                            "initialization error, cannot find method 'Java4Rexx.createInterface4Rexx()");
        return "-993";
    }

    ZolAddRexxInterpreterInstanceToList(context->threadContext);
    // The peer answers on this thread through jniInitialize4Rexx.
    env->CallStaticVoidMethod(java4Rexx, create4Rexx);
    env->DeleteLocalRef(java4Rexx);

    if (!env->ExceptionCheck()) {
        zolFillJvmRecord(env, vm);
        return "0";
    }
    report_interface_exception(context, env);
    return "-990";
}

/* ---- the JVM record's life ---- */

// Set (under JRST_lock) while BsfUnloadJava destroys the VM.
static bool vmBeingDestroyed = false;

bool zolJvmIsBeingDestroyed(void)
{
    return vmBeingDestroyed;
}

// The record's VM (its first field) is also read without the lock (see
// zolTearDownJava), so it is stored and loaded atomically; the other fields
// are written only under the lock.
#define RECORD_REST_OFFSET sizeof(JavaVM *)

static void publishRecordVm(JavaVM *vm)
{
    __atomic_store_n(&defaultJVM->jvm, vm, __ATOMIC_RELEASE);
}

static void clearRecord(void)
{
    publishRecordVm(NULL);
    memset((char *)defaultJVM + RECORD_REST_OFFSET, 0, size_STRUCT_JVM - RECORD_REST_OFFSET);
}

// Deletes the global references a record holds (env null: the VM is gone,
// and they with it).
static void releaseRecordRefs(JNIEnv *env, STRUCT_JVM *r)
{
    if (env == NULL)
        return;
    jobject refs[] = { r->clzObject, r->clzRexxAndJava, r->clzRexxException, r->clzRexxProxy,
                       r->clzString, r->clzThrowable, r->jstrEmpty, r->rexxAndJavaObject };
    for (size_t i = 0; i < sizeof refs / sizeof refs[0]; i++)
        if (refs[i] != NULL)
            env->DeleteGlobalRef(refs[i]);
}

void zolFillJvmRecord(JNIEnv *env, JavaVM *vm)
{
    // The look-ups may run Java class initialisers, so they fill a record
    // of this thread's own, without the lock; it is published under the lock
    // unless another thread was first or the VM started to go meanwhile.
    STRUCT_JVM filled;
    bool published = false;
    memset(&filled, 0, size_STRUCT_JVM);
    init_STRUCT_JVM(env, &filled, vm);

    pthread_mutex_lock(&JRST_lock);
    if (defaultJVM->jvm == NULL && !vmBeingDestroyed) {
        memcpy((char *)defaultJVM + RECORD_REST_OFFSET, (char *)&filled + RECORD_REST_OFFSET,
               size_STRUCT_JVM - RECORD_REST_OFFSET);
        publishRecordVm(vm);
        published = true;
    }
    pthread_mutex_unlock(&JRST_lock);
    if (!published)
        releaseRecordRefs(env, &filled);
}

// Set (under JRST_lock) while a released record still serves open brackets.
static bool recordRetired = false;

bool zolJvmRecordRetired(void)
{
    return recordRetired;
}

void zolReleaseJvmRecord(JNIEnv *env)
{
    STRUCT_JVM *r = defaultJVM;
    if (r->jvm == NULL || recordRetired)
        return;
    currentJVM = NULL;
    zolSetInvokedBy(0);
    if (zolOpenBrackets() > 0) {
        recordRetired = true;
        return;
    }
    releaseRecordRefs(env, r);
    clearRecord();
}

void zolReleaseRetiredJvmRecord(JNIEnv *env)
{
    if (!recordRetired)
        return;
    recordRetired = false;
    releaseRecordRefs(env, defaultJVM);
    clearRecord();
}

void zolClearLeftOverJavaException(void)
{
    JavaVM *vm = __atomic_load_n(&defaultJVM->jvm, __ATOMIC_ACQUIRE);
    JNIEnv *env = NULL;
    if (vm == NULL || vm->GetEnv((void **)&env, JNI_VERSION_1_4) != JNI_OK)
        return;
    if (!env->ExceptionCheck())
        return;
    if (bShowErrorString == 1)
        env->ExceptionDescribe();
    env->ExceptionClear();
}

RexxStringObject BsfUnloadJava_impl(RexxCallContext *context)
{
    static const char routine[] = "BsfUnloadJava";

    if (zolInvokedBy() == 0) {
        raise_routine_error(context, routine, "2.998", "no JVM loaded at all");
        return context->threadContext->NewStringFromAsciiz("-998");
    }
    if (zolInvokedBy() == 1) {
        raise_routine_error(context, routine, "3.999", "JVM was not loaded by Rexx");
        return context->threadContext->NewStringFromAsciiz("-999");
    }

    zolClearLeftOverJavaException();
    STRUCT_PARAM p;
    memset(&p, 0, size_STRUCT_PARAM);
    p.riid = context->threadContext->instance;

    pthread_mutex_lock(&JRST_lock);
    environmentAttachTo(&p, 0);
    if (p.error == -1) {
        pthread_mutex_unlock(&JRST_lock);
        raise_routine_error(context, routine, "4.997",
                            "cannot attach thread to Java (needed for unloading Java)");
        return context->threadContext->NewStringFromAsciiz("-997");
    }
    freeThreadLists(p.env);
    // This call's own bracket is closed before the record goes, so that only
    // other threads' open brackets can keep it.
    p.bDetach = 0;
    environmentDetachFrom(&p, 0);
    // An empty record (the peer never answered) still leaves the VM that
    // BsfLoadJava created in currentJVM; that one is destroyed instead.
    JavaVM *vm = defaultJVM->jvm != NULL ? defaultJVM->jvm : currentJVM;
    zolReleaseJvmRecord(p.env);
    currentJVM = NULL;
    zolSetInvokedBy(0);
    // Destruction waits for the VM's other non-daemon threads, which may need
    // JRST_lock to finish; so it runs without the lock.  Meanwhile those
    // threads must not register the dying VM again.
    vmBeingDestroyed = vm != NULL;
    pthread_mutex_unlock(&JRST_lock);

    long rc = 0;
    if (vm != NULL)
        rc = (long)vm->DestroyJavaVM();

    // Whatever the VM's last threads did meanwhile, the bridge ends with no
    // VM and an empty registry; the references went with the VM.
    pthread_mutex_lock(&JRST_lock);
    freeThreadLists(NULL);
    recordRetired = false;
    clearRecord();
    currentJVM = NULL;
    zolSetInvokedBy(0);
    vmBeingDestroyed = false;
    pthread_mutex_unlock(&JRST_lock);

    char text[32];
    snprintf(text, sizeof text, "%ld", rc);
    return context->threadContext->NewStringFromAsciiz(text);
}

/* True when `tid` has an entry in the thread registry. */
static bool thread_is_registered(pthread_t tid)
{
    for (STRUCT_TID2NODE *e = pRoot_TID2NODE; e != NULL; e = e->pNext)
        if (pthread_equal(e->tid, tid))
            return true;
    return false;
}

void zolTearDownJava(void)
{
    pthread_t tid = pthread_self();
    // With no VM known there is nothing to tear down, and the lock is not
    // taken: an unload may come from a thread that holds it.
    if (__atomic_load_n(&defaultJVM->jvm, __ATOMIC_ACQUIRE) == NULL)
        return;
    pthread_mutex_lock(&JRST_lock);
    JavaVM *vm = defaultJVM->jvm;
    JNIEnv *env = NULL;
    if (vm == NULL) {
        pthread_mutex_unlock(&JRST_lock);
        return;
    }
    if (vm->GetEnv((void **)&env, JNI_VERSION_1_4) != JNI_OK) {
        // Not a thread of the VM: attaching it could hang when the VM is on
        // its way out, so the library forgets its state without a JNI call
        // (the global references die with the VM).
        if (thread_is_registered(tid)) {
            freeThreadLists(NULL);
            zolReleaseJvmRecord(NULL);
        }
        pthread_mutex_unlock(&JRST_lock);
        return;
    }

    STRUCT_PARAM p;
    memset(&p, 0, size_STRUCT_PARAM);
    p.tid = tid;
    p.env = env;
    environmentAttachTo(&p, 0);
    if (p.error == 0) {
        freeThreadLists(env);
        environmentDetachFrom(&p, 0);  // this call's own bracket (bDetach 0)
        zolReleaseJvmRecord(env);
    }
    vm->DetachCurrentThread();
    pthread_mutex_unlock(&JRST_lock);
}
