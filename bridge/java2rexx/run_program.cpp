// run_program.cpp - Java running Rexx code in a listed interpreter instance.
//
// One call is one bracket: the thread joins the attachment registry with the
// calling rajo, attaches to the instance, runs the code, converts the result
// or the condition, detaches from the instance and leaves the registry again.
// JRST_lock is held only around the two registry calls.
#include <jni.h>
#include <pthread.h>
#include <string.h>

#include "frame/errors.h"
#include "frame/globals.h"
#include "frame/product.h"
#include "frame/string_helpers.h"
#include "java2rexx/conversion.h"
#include "java2rexx/instances.h"
#include "java2rexx/run_program.h"
#include "jvm/error_texts.h"
#include "jvm/registry.h"

#define ROUTINE "jniRexxRunProgram"
#define ATTACH_LOCATION "routine/" ROUTINE "(), error 1"
#define CONDITION_LOCATION "/routine/" ROUTINE "(), error 9"

enum { CODE_BRIDGE = 0, CODE_INTERPRETER = 100 };

/* ---- the Java attachment ---- */

static void attachJava(STRUCT_PARAM *p)
{
    pthread_mutex_lock(&JRST_lock);
    environmentAttachTo(p, 0);
    pthread_mutex_unlock(&JRST_lock);
}

// `listed`: the call found its instance in the list.  Otherwise the attach
// may have made a rajo record for an instance already closed, which no
// termination is left to free.
static void endJavaAttachment(STRUCT_PARAM *p, bool listed)
{
    pthread_mutex_lock(&JRST_lock);
    if (listed)
        environmentDetachFrom(p, 0);
    else
        environmentDetachFromUnlisted(p);
    pthread_mutex_unlock(&JRST_lock);
}

/* ---- exceptions towards Java ---- */

// Throws `exception` when it could be made; otherwise the VM's own
// exception from the failed construction is already pending.
static void throwMade(JNIEnv *env, jthrowable exception)
{
    if (exception == NULL)
        return;
    env->Throw(exception);
    env->DeleteLocalRef(exception);
}


/* ---- arguments ---- */

// The instance pointer the ID names (null for a null ID or one that does not
// parse).  False with the VM's exception pending when the ID cannot be read.
static bool parseInstanceID(JNIEnv *env, jstring instanceId, RexxInstance **riid)
{
    *riid = NULL;
    if (instanceId == NULL)
        return true;
    char *text = JNU_GetStringNativeChars(env, instanceId);
    if (text == NULL)
        return false;
    *riid = ZolParseInstanceID(text);
    RexxFreeMemory(text);
    return true;
}

static bool takesProgramData(jint type) { return type == 2 || type == 4; }

// Writes the text of the first argument error into buf and returns true, or
// returns false when the arguments fit together.
static bool argumentError(char *buf, size_t size, jint type, jstring fileName,
                          jstring programData)
{
    if (type < 1 || type > 4)
        ZolFormatRoutineError(buf, size, ROUTINE, "2",
                              "argument 'invocationType' can only be one of '1', '2', '3' or "
                              "'4', found: [%d]",
                              (int)type);
    else if (fileName == NULL)
        ZolFormatRoutineError(buf, size, ROUTINE, "3", "argument 'fileName' must not be 'null'");
    else if (takesProgramData(type) && programData == NULL)
        ZolFormatRoutineError(buf, size, ROUTINE, "4",
                              "argument 'invocationType' is '%d', therefore 'programData' "
                              "must not be 'null'",
                              (int)type);
    else if (!takesProgramData(type) && programData != NULL)
        ZolFormatRoutineError(buf, size, ROUTINE, "5",
                              "argument 'invocationType' is '%d', therefore 'programData' "
                              "must be 'null'",
                              (int)type);
    else
        return false;
    return true;
}

/* ---- the run ---- */

// The interpreter call of `type`; null for no result or a pending condition.
static RexxObjectPtr runCode(RexxThreadContext *tc, jint type, const char *file,
                             const char *data, RexxArrayObject args)
{
    switch (type) {
    case 1:
        return tc->CallProgram(file, args);
    case 2: {
        RexxRoutineObject routine = tc->NewRoutine(file, data, strlen(data));
        return routine != NULL ? tc->CallRoutine(routine, args) : NULL;
    }
    case 3:
        return tc->LoadPackage(file);
    default:
        return tc->LoadPackageFromData(file, data, strlen(data));
    }
}

// Converts the Java arguments and runs the code.  Neither a Java exception
// nor a Rexx condition left by the conversions lets the code run: the first
// stays pending for Java, the second is reported like one the code raised.
static RexxObjectPtr convertAndRun(JNIEnv *env, RexxThreadContext *tc, jint type,
                                   jstring fileName, jstring programData, jobjectArray args)
{
    RexxObjectPtr result = NULL;
    char *file = JNU_GetStringNativeChars(env, fileName);
    RexxArrayObject rexxArgs = file != NULL ? ZolProcessJArgs(env, tc, args, NULL, 0) : NULL;
    char *data = NULL;
    if (takesProgramData(type) && !env->ExceptionCheck())
        data = JNU_GetStringNativeChars(env, programData);
    if (!env->ExceptionCheck() && !tc->CheckCondition()) {
        bool passArgs = type == 1 || type == 2;
        result = runCode(tc, type, file, data, passArgs ? rexxArgs : NULL);
    }
    RexxFreeMemory(file);
    RexxFreeMemory(data);
    return result;
}

// The RexxException for tc's pending condition (code 100, with a proxy of
// the condition object), which leaves tc without a condition; null with the
// VM's exception pending when it cannot be made.  *message is the text, a
// block the caller frees with RexxFreeMemory (may be null).
static jthrowable exceptionForCondition(JNIEnv *env, jobject rajo, RexxThreadContext *tc,
                                        char **message)
{
    RexxDirectoryObject condition = tc->GetConditionInfo();
    *message = ZolCreateRexxlikeErrorInfo(tc, condition, CONDITION_LOCATION);
    const char *text = *message != NULL ? *message : KORVANE_PREFIX CONDITION_LOCATION;
    return ZolCreateRexxException4Java(env, rajo, tc, condition, CODE_INTERPRETER, text);
}

// Attaches to the instance, runs the code and answers its converted result;
// a condition is thrown after the thread has left the instance.
static jobject runInInstance(JNIEnv *env, jobject rajo, RexxInstance *riid, jint type,
                             jstring fileName, jstring programData, jobjectArray args)
{
    RexxThreadContext *tc = NULL;
    if (!riid->AttachThread(&tc)) {
        char text[RUN_PROGRAM_ERROR_SIZE];
        ZolFormatRoutineError(text, sizeof text, ROUTINE, "8",
                              "could not AttachThread() to Rexx interpreter instance with the "
                              "ID '%p'",
                              (void *)riid);
        ZolThrowRexxException4Java(env, CODE_INTERPRETER, text);
        return NULL;
    }
    RexxObjectPtr result = convertAndRun(env, tc, type, fileName, programData, args);
    if (env->ExceptionCheck()) {
        ZolDetachFromInstance(env, tc);
        return NULL;
    }
    if (tc->CheckCondition()) {
        char *message = NULL;
        jthrowable exception = exceptionForCondition(env, rajo, tc, &message);
        ZolDetachFromInstance(env, tc);
        throwMade(env, exception);
        RexxFreeMemory(message);
        return NULL;
    }
    jobject converted = ZolProcessReturnValue4Java(env, rajo, tc, result, NULL);
    ZolDetachFromInstance(env, tc);
    return converted;
}

// Everything between the two ends of the Java attachment.
static jobject runAttached(JNIEnv *env, jobject rajo, RexxInstance *riid, jint type,
                           jstring fileName, jstring programData, jobjectArray args,
                           bool *listed)
{
    char text[RUN_PROGRAM_ERROR_SIZE];
    if (argumentError(text, sizeof text, type, fileName, programData)) {
        ZolThrowRexxException4Java(env, CODE_BRIDGE, text);
        return NULL;
    }
    if (!ZolFindRexxInterpreterInstance(riid)) {
        *listed = false;
        ZolFormatRoutineError(text, sizeof text, ROUTINE, "7",
                              "Rexx interpreter instance with the ID '%p' could not be found",
                              (void *)riid);
        ZolThrowRexxException4Java(env, CODE_BRIDGE, text);
        return NULL;
    }
    return runInInstance(env, rajo, riid, type, fileName, programData, args);
}

extern "C" {

JNIEXPORT jobject JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxRunProgram(JNIEnv *env, jobject rajo,
                                                                jstring instanceId,
                                                                jint invocationType,
                                                                jstring fileName,
                                                                jstring programData,
                                                                jobjectArray args)
{
    pthread_t tid = pthread_self();
    // Without the record there are no method IDs for the string helpers.
    if (ZolRefuseEmptyJvmRecord(env, ATTACH_LOCATION))
        return NULL;
    RexxInstance *riid = NULL;
    if (!parseInstanceID(env, instanceId, &riid))
        return NULL;

    STRUCT_PARAM p;
    memset(&p, 0, size_STRUCT_PARAM);
    p.tid = tid;
    p.env = env;
    p.rajo = rajo;
    p.riid = riid;
    attachJava(&p);
    if (p.error == -3) {
        // Nothing was recorded for the thread, so nothing is detached.
        char text[RUN_PROGRAM_ERROR_SIZE];
        createAttachErrorMessage(ATTACH_LOCATION, text, sizeof text, &p);
        ZolThrowRexxException4Java(env, CODE_BRIDGE, text);
        return NULL;
    }
    bool listed = true;
    jobject result =
        runAttached(env, rajo, riid, invocationType, fileName, programData, args, &listed);
    endJavaAttachment(&p, listed);
    return result;
}

} /* extern "C" */
