// proxy_routines.cpp - BsfCreateRexxProxy and BsfRexxProxy: handing a Rexx
// object to Java as a RexxProxy, and looking behind such a proxy later.
//
// BsfCreateRexxProxy is one attach/detach bracket; JRST_lock is held only
// around the bracket's two ends, never across a Java call or a registration.
// BsfRexxProxy holds REGISTRY_lock only around its one "AT".
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "frame/errors.h"
#include "frame/globals.h"
#include "frame/routines.h"
#include "frame/string_helpers.h"
#include "java2rexx/instances.h"
#include "jvm/error_texts.h"
#include "jvm/jvm_record.h"
#include "jvm/registry.h"
#include "proxies/registry.h"

static const char CREATE[] = "BsfCreateRexxProxy";
static const char ONTHEFLY[] = "BSF_OnTheFly.cls";

/* ---- BsfCreateRexxProxy ---- */

static void detachUnderLock(STRUCT_PARAM *p)
{
    pthread_mutex_lock(&JRST_lock);
    environmentDetachFrom(p, 0);
    pthread_mutex_unlock(&JRST_lock);
}

/* Raises error 2 from the condition BSF_OnTheFly.cls left; clears it. */
static void raiseOnTheFlyFailed(RexxCallContext *context)
{
    RexxThreadContext *tc = context->threadContext;
    char location[1024];
    snprintf(location, sizeof location,
             "/routine/%s(), error 2: [Rexx raised condition while calling \"%s\" to attach code to dynamically]",
             CREATE, ONTHEFLY);
    char *info = ZolCreateRexxlikeErrorInfo(tc, tc->GetConditionInfo(), location);
    tc->ClearCondition();
    ZolRaiseRoutineError(context, info != NULL ? info : location);
    RexxFreeMemory(info);
}

/* Errors 4 and 5: the pending Java exception's text (taken, so none is left)
 * into BSF_ERROR_MESSAGE and 40.900.  The caller then closes the bracket. */
static void raiseJavaFailed(RexxCallContext *context, JNIEnv *env, const char *error)
{
    ZolRaiseJavaExceptionError(context, env, CREATE, error, "Java exception occurred: [%s]");
}

/* Error 5 when makeString4Rexx answers null without throwing: there is no
 * key to hand to Rexx, and no Java exception text to show. */
static void raiseNoKey(RexxCallContext *context)
{
    char text[1024];
    ZolFormatRoutineError(text, sizeof text, CREATE, "5",
                          "'makeString4Rexx' returned no registry key for the new proxy");
    RexxStringObject message = context->NewStringFromAsciiz(text);
    context->SetContextVariable("BSF_ERROR_MESSAGE", (RexxObjectPtr)message);
    context->RaiseException1(BSF_ERROR_SYNTAX, (RexxObjectPtr)message);
}

/* Drops the call's local refs and closes the bracket (the thread may leave
 * the VM here, so nothing of JNI is used after it). */
static void endBracket(STRUCT_PARAM *p)
{
    p->env->PopLocalFrame(NULL);
    detachUnderLock(p);
}

/* The name Java gets for one interface argument: a string as it is, a BSF
 * object (or one wrapping it, "UNO.BSFOBJECT") by its object name. */
static RexxObjectPtr interfaceName(RexxThreadContext *tc, RexxObjectPtr v, RexxObjectPtr bsf)
{
    if (tc->IsOfType(v, "STRING"))
        return tc->ObjectToString(v);
    if (bsf != tc->Nil() && tc->IsInstanceOf(v, (RexxClassObject)bsf))
        return tc->SendMessage0(v, "OBJECTNAME");
    if (tc->HasMethod(v, "UNO.BSFOBJECT"))
        return tc->SendMessage0(tc->SendMessage0(v, "UNO.BSFOBJECT"), "OBJECTNAME");
    return tc->ObjectToString(v);
}

/* A new Object[] with one element per argument from position 3 on: the
 * names as Java strings, null for omitted ones.  A local ref; null with a
 * Java exception pending when it cannot be filled. */
static jobjectArray newInterfaceArray(RexxThreadContext *tc, JNIEnv *env, RexxArrayObject args, size_t n)
{
    jobjectArray array = env->NewObjectArray((jsize)(n - 2), defaultJVM->clzObject, NULL);
    if (array == NULL)
        return NULL;
    RexxObjectPtr bsf = tc->SendMessage0(tc->GetLocalEnvironment(), "BSF");
    if (bsf == NULL)
        bsf = tc->Nil();
    for (size_t i = 0; i + 3 <= n; i++) {
        RexxObjectPtr v = tc->ArrayAt(args, i + 3);
        if (v == NULL)
            continue;
        RexxObjectPtr r = interfaceName(tc, v, bsf);
        jstring name = env->NewStringUTF(r != NULL ? tc->ObjectToStringValue(r) : "");
        if (name == NULL) {
            env->DeleteLocalRef(array);
            return NULL;
        }
        env->SetObjectArrayElement(array, (jsize)i, name);
        env->DeleteLocalRef(name);
    }
    return array;
}

/* A new RexxProxy for the registered IDs (userDataID may be null), a local
 * ref; null with a Java exception pending on failure. */
static jobject newRexxProxy(JNIEnv *env, RexxInstance *riid, const char *objectID, const char *userDataID,
                            jobject engine)
{
    char instanceID[RII_ID_SIZE];
    ZolFormatInstanceID(instanceID, riid);
    jstring jInstance = env->NewStringUTF(instanceID);
    jstring jObject = jInstance != NULL ? env->NewStringUTF(objectID) : NULL;
    jstring jUser = NULL;
    if (jObject != NULL && userDataID != NULL)
        jUser = env->NewStringUTF(userDataID);
    jobject proxy = NULL;
    if (jObject != NULL && (userDataID == NULL || jUser != NULL))
        proxy = env->NewObject(defaultJVM->clzRexxProxy, defaultJVM->midRexxProxyInit, jInstance, jObject,
                               jUser, engine);
    env->DeleteLocalRef(jInstance);
    env->DeleteLocalRef(jObject);
    env->DeleteLocalRef(jUser);
    return proxy;
}

/* Gives back a reference just taken for `id` (null: none was). */
static void giveBack(RexxThreadContext *tc, const char *id)
{
    if (id != NULL)
        ZolReleaseProxyObject(tc, tc->NewStringFromAsciiz(id));
}

/* Gives the proxy its registry key, without the "<x>" type marker. */
static void setRegistryKey(JNIEnv *env, jobject proxy, jstring key)
{
    char *text = JNU_GetStringNativeChars(env, key);
    if (text == NULL)
        return;  // exception pending
    jstring k = key;
    if (text[0] == '<' && text[1] != '\0' && text[2] == '>')
        k = env->NewStringUTF(text + 3);
    RexxFreeMemory(text);
    if (k == NULL)
        return;
    env->CallVoidMethod(proxy, defaultJVM->midSetBsfRegistryKey, k);
    if (k != key)
        env->DeleteLocalRef(k);
}

/* The key as Rexx sees it: a marked key wrapped by BSF.WRAP (whole text),
 * or without its marker when there is no BSF class; an unmarked key as is.
 * Null with a Java exception pending when the key cannot be read. */
static RexxObjectPtr keyForRexx(RexxThreadContext *tc, JNIEnv *env, jstring key)
{
    char *text = JNU_GetStringNativeChars(env, key);
    if (text == NULL)
        return NULL;
    RexxObjectPtr result = tc->NewStringFromAsciiz(text);
    if (text[0] == '<' && text[1] != '\0' && text[2] == '>') {
        RexxClassObject bsf = tc->FindClass("BSF");
        if (bsf != NULL) {
            result = tc->SendMessage1(bsf, "BSF.WRAP", result);
            if (result == NULL)
                result = tc->Nil();  // BSF.WRAP's condition stays pending for the caller
        }
        else
            result = tc->NewStringFromAsciiz(text + 3);
    }
    RexxFreeMemory(text);
    return result;
}

RexxObjectPtr BsfCreateRexxProxy_impl(RexxCallContext *context, RexxArrayObject args)
{
    RexxThreadContext *tc = context->threadContext;
    RexxObjectPtr o = tc->ArrayAt(args, 1);
    if (o == NULL) {
        char text[4096];
        ZolFormatRoutineError(text, sizeof text, CREATE, "1",
                              "first argument (a Rexx object or a string) is missing");
        ZolRaiseRoutineError(context, text);
        return tc->Nil();
    }
    RexxObjectPtr package = tc->SendMessage0(context->GetCallerContext(), "PACKAGE");
    if (tc->IsOfType(o, "STRING") || tc->IsOfType(o, "METHOD")) {
        o = tc->CallProgram(ONTHEFLY, tc->ArrayOfOne(o));
        if (tc->CheckCondition()) {
            raiseOnTheFlyFailed(context);
            return tc->Nil();
        }
    }
    RexxObjectPtr u = tc->ArraySize(args) >= 2 ? tc->ArrayAt(args, 2) : NULL;

    STRUCT_PARAM p;
    if (!ZolAttachForRoutine(context, &p, "routine/BsfCreateRexxProxy(), error 3"))
        return NULL;
    JNIEnv *env = p.env;
    // An exception an earlier call left pending is reported before any Java
    // call is made, as is a frame for the call's local refs that cannot be had.
    if (env->ExceptionCheck() || env->PushLocalFrame(16) != 0) {
        raiseJavaFailed(context, env, "5");
        detachUnderLock(&p);
        return tc->Nil();
    }

    jobject engine = env->CallObjectMethod(p.rajo, defaultJVM->midGetRexxEngine);
    jobject proxy = NULL;
    jstring key = NULL;
    // A Java exception at any step skips the rest of the Java calls and is
    // reported once, as error 5, after makeString4Rexx's place in the order.
    if (!env->ExceptionCheck()) {
        const char *objectID = ZolAddProxyObject(tc, o, package);
        const char *userDataID = NULL;
        if (objectID != NULL && u != NULL)
            userDataID = ZolAddProxyObject(tc, u, package);
        if (objectID == NULL || (u != NULL && userDataID == NULL)) {
            // No ID, no proxy: the condition IDENTITYHASH (or its STRING)
            // raised is what the caller sees, and the object registered
            // first goes back.
            giveBack(tc, objectID);
            endBracket(&p);
            return NULL;
        }
        proxy = newRexxProxy(env, tc->instance, objectID, userDataID, engine);
        if (proxy == NULL) {
            // Once made, the proxy owns the references; not made, they go back.
            giveBack(tc, objectID);
            giveBack(tc, userDataID);
        }
    }
    size_t n = tc->ArraySize(args);
    if (proxy != NULL && n > 2) {
        jobjectArray interfaces = newInterfaceArray(tc, env, args, n);
        if (interfaces != NULL) {
            jobject j = env->CallObjectMethod(proxy, defaultJVM->midNewJavaOrExtendedProxyInstanceFromRexx,
                                              interfaces);
            if (env->ExceptionCheck()) {
                raiseJavaFailed(context, env, "4");
                endBracket(&p);
                return tc->Nil();
            }
            proxy = j;
        }
    }
    if (!env->ExceptionCheck()) {
        key = (jstring)env->CallObjectMethod(p.rajo, defaultJVM->midMakeString4Rexx, proxy);
        if (!env->ExceptionCheck() && key != NULL && proxy != NULL &&
            env->IsInstanceOf(proxy, defaultJVM->clzRexxProxy))
            setRegistryKey(env, proxy, key);
    }
    if (!env->ExceptionCheck() && key == NULL) {
        raiseNoKey(context);
        endBracket(&p);
        return tc->Nil();
    }
    RexxObjectPtr result = NULL;
    if (!env->ExceptionCheck())
        result = keyForRexx(tc, env, key);
    if (result == NULL) {
        raiseJavaFailed(context, env, "5");
        endBracket(&p);
        return tc->Nil();
    }
    endBracket(&p);
    return result;
}

/* ---- BsfRexxProxy ---- */

/* Error 1: `proxy` stands for no Java RexxProxy.  Clears what
 * GETREXXOBJECTID may have left, so only this error is pending. */
static RexxObjectPtr raiseNotAProxy(RexxCallContext *context, RexxObjectPtr proxy)
{
    RexxThreadContext *tc = context->threadContext;
    tc->ClearCondition();
    RexxObjectPtr cls = tc->SendMessage0(proxy, "CLASS");
    const char *className = cls != NULL ? tc->ObjectToStringValue(cls) : "";
    char text[2048];
    ZolFormatRoutineError(text, sizeof text, "BsfRexxProxy", "1",
                          "argument 1 must be RexxProxy object, received '%.1536s' of type '%s'.",
                          tc->ObjectToStringValue(proxy), className);
    tc->ClearCondition();
    ZolRaiseRoutineError(context, text);
    return tc->Nil();
}

/* One "AT" on a registry collection, under REGISTRY_lock; .nil when the
 * collection does not exist or has no item for id. */
static RexxObjectPtr registryAt(RexxThreadContext *tc, RexxObjectPtr collection, RexxObjectPtr id)
{
    RexxObjectPtr r = NULL;
    pthread_mutex_lock(&REGISTRY_lock);
    if (collection != NULL)
        r = tc->SendMessage1(collection, "AT", id);
    pthread_mutex_unlock(&REGISTRY_lock);
    return r != NULL ? r : tc->Nil();
}

RexxObjectPtr BsfRexxProxy_impl(RexxCallContext *context, RexxObjectPtr proxy, CSTRING option)
{
    RexxThreadContext *tc = context->threadContext;
    if (!tc->IsOfType(proxy, "BSF"))
        return raiseNotAProxy(context, proxy);
    RexxObjectPtr answer = tc->SendMessage0(proxy, "GETREXXOBJECTID");
    if (answer == NULL || tc->CheckCondition())
        return raiseNotAProxy(context, proxy);
    // Its string value is taken now: a STRING method is Rexx code, which must
    // not run under REGISTRY_lock.
    RexxObjectPtr id = tc->ObjectToString(answer);
    if (tc->CheckCondition())
        return raiseNotAProxy(context, proxy);

    switch (option == NULL ? 'O' : option[0]) {
    case 'O':
    case 'o':
        return registryAt(tc, OREXX_REGISTRY, id);
    case 'U':
    case 'u': {
        RexxObjectPtr ud = tc->SendMessage0(proxy, "GETREXXUSERDATAID");
        if (ud == NULL || ud == tc->Nil())
            return tc->Nil();
        return ZolGetProxyObject(tc, tc->ObjectToString(ud));
    }
    case 'R':
    case 'r':
        return registryAt(tc, OREXX_REGISTRY_REFCOUNTER, id);
    default: {
        char text[4096];
        ZolFormatRoutineError(text, sizeof text, "BsfRexxProxy", "2",
                              "illegal argument 2 value '%.3900s' (valid: 'OlmeroObject', 'userData', 'refCount').",
                              option);
        ZolRaiseRoutineError(context, text);
        return tc->Nil();
    }
    }
}
