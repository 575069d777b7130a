// send_message.cpp - Java sending a message to a Rexx object it holds a
// RexxProxy for.
//
// The call is bracketed twice: the thread attachment registry holds one
// level for the calling rajo (JRST_lock around the attach and the detach
// only), and the thread is attached to the object's instance for the send.
// REGISTRY_lock is taken only inside each single registry look-up.
#include <jni.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "frame/errors.h"
#include "frame/globals.h"
#include "frame/product.h"
#include "frame/string_helpers.h"
#include "java2rexx/conversion.h"
#include "java2rexx/instances.h"
#include "java2rexx/send_message.h"
#include "jvm/error_texts.h"
#include "jvm/registry.h"
#include "proxies/registry.h"

#define ROUTINE "jniRexxSendMessageToRexxObject"
#define ATTACH_LOCATION "routine/" ROUTINE "(), error 1"
#define CONDITION_LOCATION "/routine/" ROUTINE "(), error 3"

/* ---- the Java side ---- */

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

// A Java string's text for one call: IDs and message names are short ASCII,
// whose bytes are the same in every charset Java may use by default, so they
// are read into the buffer on the stack; any other text takes the charset's
// way (getBytes) into memory that release() gives back.
struct CallText {
    char stack[64];
    char *heap;
    const char *text;  // null for a null string
};

// False with the VM's exception pending when the text cannot be read.
static bool readText(JNIEnv *env, jstring s, CallText *t)
{
    t->heap = NULL;
    t->text = NULL;
    if (s == NULL)
        return true;
    jsize n = env->GetStringLength(s);
    // Modified UTF-8 spends one byte per character exactly when all are 1..127.
    if ((size_t)n < sizeof t->stack && env->GetStringUTFLength(s) == n) {
        env->GetStringUTFRegion(s, 0, n, t->stack);
        t->stack[n] = '\0';
        t->text = t->stack;
        return !env->ExceptionCheck();
    }
    t->heap = JNU_GetStringNativeChars(env, s);
    t->text = t->heap;
    return t->heap != NULL;
}

static void release(CallText *t)
{
    RexxFreeMemory(t->heap);
}

/* ---- the call-details directory ---- */

// The keys Java registered (one count each) for this call's JAVAOBJECT and
// METHODOBJECT.  A key that BSF.WRAP took is owned by the object it made;
// one it did not take (no support class, no directory, a condition on the
// way) is given back when the message returns.  The give-back comes after
// the attachment's last lock, so the method ID is read from the record at
// the start, before that lock orders this thread's reads against a later
// teardown that clears the record.
struct CallKeys {
    jstring javaObject;
    jstring methodObject;
    bool javaObjectTaken;
    bool methodObjectTaken;
    jmethodID unregisterBean;
};

static void giveBackKey(JNIEnv *env, jobject rajo, jmethodID unregisterBean, jstring key,
                        bool taken)
{
    if (key == NULL || taken)
        return;
    env->CallBooleanMethod(rajo, unregisterBean, key);
    if (env->ExceptionCheck())
        env->ExceptionClear();  // best effort: the caller's outcome stands
}

// Gives back the keys no wrap took; an exception pending for the caller is
// kept aside meanwhile and thrown again.
static void giveBackUntakenKeys(JNIEnv *env, jobject rajo, const CallKeys *keys)
{
    if ((keys->javaObject == NULL || keys->javaObjectTaken) &&
        (keys->methodObject == NULL || keys->methodObjectTaken))
        return;
    jthrowable pending = env->ExceptionOccurred();
    if (pending != NULL)
        env->ExceptionClear();
    giveBackKey(env, rajo, keys->unregisterBean, keys->javaObject, keys->javaObjectTaken);
    giveBackKey(env, rajo, keys->unregisterBean, keys->methodObject, keys->methodObjectTaken);
    if (pending != NULL) {
        env->Throw(pending);
        env->DeleteLocalRef(pending);
    }
}

// The support class .local holds, or null when there is none.  The
// directory's own look-up answers what its "BSF" message would.
static RexxObjectPtr supportClass(RexxThreadContext *tc)
{
    RexxObjectPtr bsf = tc->DirectoryAt(tc->GetLocalEnvironment(), "BSF");
    return bsf != NULL && bsf != tc->Nil() ? bsf : NULL;
}

// The Java reference text `s` as a Rexx string, passed through "BSF.WRAP" of
// the support class when .local holds one.  The class is looked up on every
// call: the support package may have been loaded since.  Java registered the
// object for this call, so the wrap is told (1) that it need not ask Java
// whether the key is registered.  Null when the text cannot be read (Java
// exception pending) or the wrap raised a condition.  *taken tells whether
// the wrap answered, and so owns the key's count.
static RexxObjectPtr wrappedReference(JNIEnv *env, RexxThreadContext *tc, jstring s, bool *taken)
{
    RexxObjectPtr text = JNU_GetStringNativeCharsReturningRexxObjectPtr(env, s, tc);
    if (text == NULL)
        return NULL;
    RexxObjectPtr bsf = supportClass(tc);
    if (bsf == NULL)
        return text;
    RexxObjectPtr wrapped = tc->SendMessage2(bsf, "BSF.WRAP", text, tc->WholeNumberToObject(1));
    *taken = wrapped != NULL;
    return wrapped;
}

// The wrapped method objects of the instance, by key, in .local.  An
// interface has few methods, and the Method objects a proxy class passes
// live as long as that class, so each is wrapped once and its wrap keeps
// that one count until the instance ends; the count Java registers for a
// later call is given back when the call returns.  The cap keeps a caller
// that passes a new Method object each time from filling it.
#define METHOD_OBJECTS "KORVANE.METHODOBJECTS"
#define METHOD_OBJECTS_CAP 512

static RexxDirectoryObject methodObjects(RexxThreadContext *tc)
{
    RexxDirectoryObject local = tc->GetLocalEnvironment();
    RexxObjectPtr cache = tc->DirectoryAt(local, METHOD_OBJECTS);
    if (cache != NULL && tc->IsDirectory(cache))
        return (RexxDirectoryObject)cache;
    RexxDirectoryObject fresh = tc->NewDirectory();
    tc->DirectoryPut(local, fresh, METHOD_OBJECTS);
    return fresh;
}

static bool hasRoom(RexxThreadContext *tc, RexxDirectoryObject cache)
{
    wholenumber_t items = 0;
    RexxObjectPtr n = tc->SendMessage0(cache, "ITEMS");
    return n != NULL && tc->ObjectToWholeNumber(n, &items) && items < METHOD_OBJECTS_CAP;
}

// As wrappedReference, for a method object: the instance's wrap of that key
// when there is one, else a new wrap, kept for the next calls.
static RexxObjectPtr wrappedMethodObject(JNIEnv *env, RexxThreadContext *tc, jstring s, bool *taken)
{
    if (supportClass(tc) == NULL)
        return wrappedReference(env, tc, s, taken);  // stays its plain text
    CallText key;
    if (!readText(env, s, &key))
        return NULL;
    // A key too long for the stack is no key a proxy class passes.
    RexxDirectoryObject cache = key.heap == NULL ? methodObjects(tc) : NULL;
    RexxObjectPtr wrapped = cache != NULL ? tc->DirectoryAt(cache, key.text) : NULL;
    if (wrapped == NULL) {
        wrapped = wrappedReference(env, tc, s, taken);
        if (wrapped != NULL && *taken && cache != NULL && hasRoom(tc, cache))
            tc->DirectoryPut(cache, wrapped, key.text);
    }
    release(&key);
    return wrapped;
}

// The user data registered under `userDataId`, .nil when none is; null with
// the VM's exception pending when the ID cannot be read.
static RexxObjectPtr userData(JNIEnv *env, RexxThreadContext *tc, jstring userDataId)
{
    CallText id;
    if (!readText(env, userDataId, &id))
        return NULL;
    RexxObjectPtr object = ZolGetProxyObjectByText(tc, id.text);
    release(&id);
    return object;
}

static void putIfAny(RexxThreadContext *tc, RexxDirectoryObject dir, RexxObjectPtr value,
                     const char *index)
{
    if (value != NULL)
        tc->DirectoryPut(dir, value, index);
}

// The details Java gave about the call, stored in the directory in a fixed
// order; a condition raised on the way stops the rest.  False when a Java
// string cannot be read, with the VM's exception pending.
static bool putCallDetails(JNIEnv *env, RexxThreadContext *tc, RexxDirectoryObject dir,
                           jstring userDataId, CallKeys *keys, const char *messageName,
                           jstring descriptor)
{
    jstring javaObject = keys->javaObject;
    jstring methodObject = keys->methodObject;
    if (userDataId != NULL)
        putIfAny(tc, dir, userData(env, tc, userDataId), "USERDATA");
    if (env->ExceptionCheck())
        return false;
    if (methodObject != NULL && !tc->CheckCondition())
        putIfAny(tc, dir, wrappedMethodObject(env, tc, methodObject, &keys->methodObjectTaken),
                 "METHODOBJECT");
    if (env->ExceptionCheck())
        return false;
    if (tc->CheckCondition())
        return true;
    if (javaObject != NULL)
        putIfAny(tc, dir, wrappedReference(env, tc, javaObject, &keys->javaObjectTaken),
                 "JAVAOBJECT");
    if (env->ExceptionCheck())
        return false;
    if (tc->CheckCondition())
        return true;
    if (descriptor != NULL)
        putIfAny(tc, dir, JNU_GetStringNativeCharsReturningRexxObjectPtr(env, descriptor, tc),
                 "METHODDESCRIPTOR");
    if (env->ExceptionCheck())
        return false;
    tc->DirectoryPut(dir, tc->NewStringFromAsciiz(messageName), "METHODNAME");
    return true;
}

/* ---- the send ---- */

// The target registered under `objectId`; .nil when none is or the ID is
// null.  Null with the VM's exception pending when the ID cannot be read.
static RexxObjectPtr target(JNIEnv *env, RexxThreadContext *tc, jstring objectId)
{
    if (objectId == NULL)
        return tc->Nil();
    CallText id;
    if (!readText(env, objectId, &id))
        return NULL;
    RexxObjectPtr object = ZolGetProxyObjectByText(tc, id.text);
    release(&id);
    return object;
}

// Sends `messageName` with the converted arguments and the directory (may
// be null) as the last one, unless a condition is pending already.
static RexxObjectPtr send(JNIEnv *env, RexxThreadContext *tc, RexxObjectPtr receiver,
                          const char *messageName, jobjectArray args, RexxDirectoryObject dir,
                          bool *javaFailed)
{
    if (tc->CheckCondition())
        return NULL;
    if (args != NULL) {
        RexxArrayObject arguments = ZolProcessJArgs(env, tc, args, dir, 1);
        if (env->ExceptionCheck()) {
            *javaFailed = true;
            return NULL;
        }
        // A failed load of the support package stops the send.
        return tc->CheckCondition() ? NULL : tc->SendMessage(receiver, messageName, arguments);
    }
    if (dir != NULL)
        return tc->SendMessage1(receiver, messageName, dir);
    return tc->SendMessage0(receiver, messageName);
}

// Finds the target, builds the call details and sends the message.  The
// result is the method's (null for none or after a condition, which stays
// pending on tc).  Sets *javaFailed when a Java exception is pending
// instead and nothing was sent.
static RexxObjectPtr deliver(JNIEnv *env, RexxThreadContext *tc, jstring objectId,
                             jstring userDataId, CallKeys *keys, jstring message,
                             jstring descriptor, jobjectArray args, bool *javaFailed)
{
    *javaFailed = true;
    RexxObjectPtr receiver = target(env, tc, objectId);
    if (receiver == NULL)
        return NULL;
    if (message == NULL) {
        char text[SEND_MESSAGE_ERROR_SIZE];
        ZolFormatRoutineError(text, sizeof text, ROUTINE, "3", "message name must not be null");
        ZolThrowRexxException4Java(env, 0, text);
        return NULL;
    }
    CallText name;
    if (!readText(env, message, &name))
        return NULL;
    const char *messageName = name.text;

    RexxDirectoryObject dir = NULL;
    bool ok = true;
    if (keys->methodObject != NULL || userDataId != NULL || descriptor != NULL) {
        dir = tc->NewDirectory();
        ok = putCallDetails(env, tc, dir, userDataId, keys, messageName, descriptor);
    }
    RexxObjectPtr result = NULL;
    if (ok) {
        *javaFailed = false;
        result = send(env, tc, receiver, messageName, args, dir, javaFailed);
    }
    release(&name);
    return result;
}

// Turns the pending condition into a RexxException with a proxy of the
// condition object and throws it once tc is detached.
static void throwCondition(JNIEnv *env, jobject rajo, RexxThreadContext *tc)
{
    RexxDirectoryObject condition = tc->GetConditionInfo();
    char *text = ZolCreateRexxlikeErrorInfo(tc, condition, CONDITION_LOCATION);
    jthrowable exception = ZolCreateRexxException4Java(
        env, rajo, tc, condition, 100,
        text != NULL ? text : KORVANE_PREFIX CONDITION_LOCATION ": (no memory for the text)");
    ZolDetachFromInstance(env, tc);
    if (exception != NULL) {
        env->Throw(exception);
        env->DeleteLocalRef(exception);
    }
    RexxFreeMemory(text);
}

// Steps after the thread is attached to the listed instance `riid`: the
// converted result, or null with an exception pending.  tc is detached on
// return.
static jobject sendOnInstance(JNIEnv *env, jobject rajo, RexxInstance *riid, const char *idText,
                              jstring objectId, jstring userDataId, CallKeys *keys,
                              jstring message, jstring descriptor, jobjectArray args,
                              jstring returnType)
{
    RexxThreadContext *tc = NULL;
    if (!riid->AttachThread(&tc)) {
        char text[SEND_MESSAGE_ERROR_SIZE];
        ZolFormatRoutineError(text, sizeof text, ROUTINE, "3",
                              "could not AttachThread() to Rexx interpreter instance with the "
                              "ID '%.256s'",
                              idText);
        ZolThrowRexxException4Java(env, 100, text);
        return NULL;
    }
    bool javaFailed = false;
    RexxObjectPtr result =
        deliver(env, tc, objectId, userDataId, keys, message, descriptor, args, &javaFailed);
    // The method may have thrown a Java exception on purpose (BsfJavaException):
    // it is what the Java caller sees, and no JNI call may follow it.
    if (javaFailed || env->ExceptionCheck()) {
        ZolDetachFromInstance(env, tc);
        return NULL;
    }
    if (tc->CheckCondition()) {
        throwCondition(env, rajo, tc);
        return NULL;
    }
    jobject value = ZolProcessReturnValue4Java(env, rajo, tc, result, returnType);
    ZolDetachFromInstance(env, tc);
    return value;
}

// The call with the JVM record filled: the Java attachment around the
// instance's look-up and the send.
static jobject sendWithinJavaAttachment(JNIEnv *env, jobject rajo, jstring instanceId,
                                        jstring objectId, jstring userDataId, CallKeys *keys,
                                        jstring message, jstring descriptor, jobjectArray args,
                                        jstring returnType)
{
    pthread_t tid = pthread_self();
    CallText id;
    if (!readText(env, instanceId, &id))
        return NULL;  // the VM's exception is pending; nothing is attached yet
    const char *idText = id.text;
    RexxInstance *riid = ZolParseInstanceID(idText);

    STRUCT_PARAM p;
    memset(&p, 0, size_STRUCT_PARAM);
    p.tid = tid;
    p.env = env;
    p.rajo = rajo;
    p.riid = riid;
    pthread_mutex_lock(&JRST_lock);
    environmentAttachTo(&p, 0);
    pthread_mutex_unlock(&JRST_lock);

    if (p.error == -3) {
        // Nothing was recorded, so there is nothing to detach.
        char text[SEND_MESSAGE_ERROR_SIZE];
        createAttachErrorMessage(ATTACH_LOCATION, text, sizeof text, &p);
        ZolThrowRexxException4Java(env, 0, text);
        release(&id);
        return NULL;
    }

    if (!ZolFindRexxInterpreterInstance(riid)) {
        char text[SEND_MESSAGE_ERROR_SIZE];
        ZolFormatRoutineError(text, sizeof text, ROUTINE, "2",
                              "Rexx interpreter instance with the ID '%.256s' could not be found",
                              idText != NULL ? idText : "null");
        ZolThrowRexxException4Java(env, 0, text);
        release(&id);
        endJavaAttachment(&p, false);
        return NULL;
    }
    jobject result = sendOnInstance(env, rajo, riid, idText, objectId, userDataId, keys, message,
                                    descriptor, args, returnType);
    release(&id);
    endJavaAttachment(&p, true);
    return result;
}

extern "C" {

JNIEXPORT jobject JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxSendMessageToRexxObject(
    JNIEnv *env, jobject rajo, jstring instanceId, jstring objectId, jstring userDataId,
    jstring javaObject, jstring methodObject, jstring message, jstring descriptor,
    jobjectArray args, jstring returnType)
{
    // Without the record there are no method IDs for the string helpers.
    if (ZolRefuseEmptyJvmRecord(env, ATTACH_LOCATION))
        return NULL;
    CallKeys keys = {javaObject, methodObject, false, false, defaultJVM->midUnregisterBean};
    jobject result = sendWithinJavaAttachment(env, rajo, instanceId, objectId, userDataId, &keys,
                                              message, descriptor, args, returnType);
    giveBackUntakenKeys(env, rajo, &keys);
    return result;
}

} /* extern "C" */
