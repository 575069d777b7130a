// conversion.cpp - values between Java and Rexx (see conversion.h).
#include <pthread.h>
#include <string.h>

#include "frame/globals.h"
#include "frame/string_helpers.h"
#include "java2rexx/conversion.h"
#include "java2rexx/instances.h"
#include "jvm/error_texts.h"
#include "proxies/registry.h"

#define SUPPORT_SOURCE "::requires BSF.CLS"

// The support package's BSF class from .local, or null when it is absent.
static RexxObjectPtr support_class(RexxThreadContext *tc)
{
    // The directory's own look-up answers what its "BSF" message would.
    RexxObjectPtr bsf = tc->DirectoryAt(tc->GetLocalEnvironment(), "BSF");
    return bsf != NULL && bsf != tc->Nil() ? bsf : NULL;
}

// Loads the support package; `args` is the (still empty) argument array,
// passed on as the loading routine's arguments.  A failure leaves its
// condition pending on tc.
static void load_support(RexxThreadContext *tc, RexxArrayObject args)
{
    RexxRoutineObject loader =
        tc->NewRoutine("FROM_Korvane_DLL", SUPPORT_SOURCE, sizeof SUPPORT_SOURCE - 1);
    if (loader != NULL)
        tc->CallRoutine(loader, args);
}

// The object registered under the proxy's object ID, .nil when none is; null
// with a Java exception pending.
static RexxObjectPtr registered_object(JNIEnv *env, RexxThreadContext *tc, jobject proxy)
{
    jstring jid = (jstring)env->CallObjectMethod(proxy, defaultJVM->midGetRexxObjectID);
    if (env->ExceptionCheck())
        return NULL;
    if (jid == NULL)
        return tc->Nil();
    char *text = JNU_GetStringNativeChars(env, jid);
    env->DeleteLocalRef(jid);
    if (text == NULL)
        return NULL;
    RexxStringObject id = tc->NewStringFromAsciiz(text);

    pthread_mutex_lock(&REGISTRY_lock);
    RexxObjectPtr object = tc->SendMessage1(OREXX_REGISTRY, "AT", id);
    pthread_mutex_unlock(&REGISTRY_lock);
    RexxFreeMemory(text);
    return object != NULL ? object : tc->Nil();
}

static bool is_rexx_proxy(JNIEnv *env, jobject element)
{
    jclass proxyClass = defaultJVM->clzRexxProxy;
    return proxyClass != NULL && defaultJVM->midGetRexxObjectID != NULL &&
           env->IsInstanceOf(element, proxyClass) == JNI_TRUE;
}

// Whether a string from Java carries the object marker of a registry key:
// only such a text can stand for a Java object, so only it is wrapped; any
// other stays the plain string it is.
static bool is_marked_key(RexxThreadContext *tc, RexxObjectPtr text)
{
    return tc->StringLength((RexxStringObject)text) > 3 &&
           memcmp(tc->StringData((RexxStringObject)text), "<O>", 3) == 0;
}

// The Rexx value of one Java argument; null with a Java exception pending.
// A BSF.WRAP that answers nothing gives null too, with its condition pending
// on tc and *javaFailed false.
static RexxObjectPtr rexx_value_of(JNIEnv *env, RexxThreadContext *tc, jobject element,
                                   RexxObjectPtr bsfClass, bool *javaFailed)
{
    *javaFailed = false;
    if (element == NULL)
        return tc->Nil();
    if (is_rexx_proxy(env, element)) {
        RexxObjectPtr object = registered_object(env, tc, element);
        *javaFailed = object == NULL;
        return object;
    }
    // A Java caller may pass any object here; one that is not a String is
    // converted by its toString() rather than handed to String's getBytes.
    jstring asString = (jstring)element;
    bool madeString = false;
    if (defaultJVM->clzString != NULL && env->IsInstanceOf(element, defaultJVM->clzString) != JNI_TRUE) {
        jmethodID toString = env->GetMethodID(defaultJVM->clzObject, "toString", "()Ljava/lang/String;");
        asString = toString != NULL ? (jstring)env->CallObjectMethod(element, toString) : NULL;
        if (env->ExceptionCheck() || asString == NULL) {
            *javaFailed = env->ExceptionCheck() == JNI_TRUE;
            if (asString != NULL) env->DeleteLocalRef(asString);
            return *javaFailed ? NULL : tc->Nil();   // toString() answered null: .nil
        }
        madeString = true;
    }
    RexxObjectPtr text = JNU_GetStringNativeCharsReturningRexxObjectPtr(env, asString, tc);
    if (madeString) env->DeleteLocalRef(asString);
    if (text == NULL) {
        *javaFailed = true;
        return NULL;
    }
    return bsfClass != NULL && is_marked_key(tc, text) ? tc->SendMessage1(bsfClass, "BSF.WRAP", text)
                                                       : text;
}

RexxArrayObject ZolProcessJArgs(JNIEnv *env, RexxThreadContext *tc, jobjectArray args,
                                RexxObjectPtr appendix, int loadSupport)
{
    if (args == NULL && appendix == NULL)
        return tc->NewArray(0);
    size_t n = args != NULL ? (size_t)env->GetArrayLength(args) : 0;
    RexxArrayObject result = tc->NewArray(appendix != NULL ? n + 1 : n);

    RexxObjectPtr bsfClass = support_class(tc);
    if (bsfClass == NULL && loadSupport == 1) {
        load_support(tc, result);
        bsfClass = support_class(tc);
    }

    for (size_t i = 0; i < n; i++) {
        jobject element = env->GetObjectArrayElement(args, (jsize)i);
        if (env->ExceptionCheck())
            return result;
        bool javaFailed;
        RexxObjectPtr value = rexx_value_of(env, tc, element, bsfClass, &javaFailed);
        if (element != NULL)
            env->DeleteLocalRef(element);
        if (javaFailed)
            return result;
        tc->ArrayPut(result, value, i + 1);
    }
    if (appendix != NULL)
        tc->ArrayPut(result, appendix, n + 1);
    return result;
}

// Whether `value` stands for a Java object, tested in this order.
static bool stands_for_java_object(RexxThreadContext *tc, RexxObjectPtr value)
{
    return tc->IsOfType(value, "BSF") || tc->HasMethod(value, "UNO.GETDEFINITION") ||
           (tc->IsOfType(value, "CLASS") && tc->HasMethod(value, "BSF.LOADCLASS"));
}

static jobject java_string_of(JNIEnv *env, jobject rajo, RexxThreadContext *tc,
                              RexxObjectPtr value, jstring returnType)
{
    // The user's text crosses in Java's default charset, like every other value.
    RexxStringObject s = tc->IsString(value) ? (RexxStringObject)value : tc->ObjectToString(value);
    // Not JNU_CreateJavaString's shared empty string: this one is deleted below.
    jstring text = tc->StringLength(s) > 0 ? JNU_CreateJavaString(env, tc, s)
                                           : JNU_NewStringNative(env, "", 0);
    if (text == NULL || returnType == NULL || defaultJVM->midConvFromJNI == NULL)
        return text;
    jobject converted = env->CallObjectMethod(rajo, defaultJVM->midConvFromJNI, returnType, text);
    env->DeleteLocalRef(text);
    return converted;
}

// The Java object a BSF-like object names, from rajo's bean registry.
static jobject java_object_of(JNIEnv *env, jobject rajo, RexxThreadContext *tc, RexxObjectPtr value)
{
    RexxObjectPtr name = tc->SendMessage0(value, "OBJECTNAME");
    if (name == NULL || defaultJVM->midConvFromRexx == NULL)
        return NULL;  // a condition of OBJECTNAME stays pending on tc
    RexxStringObject text = tc->ObjectToString(name);
    jstring jname = JNU_NewStringNative(env, tc->ObjectToStringValue(text), tc->StringLength(text));
    if (jname == NULL)
        return NULL;
    jobject object = env->CallObjectMethod(rajo, defaultJVM->midConvFromRexx, jname);
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
    }
    env->DeleteLocalRef(jname);
    return object;
}

jobject ZolProcessReturnValue4Java(JNIEnv *env, jobject rajo, RexxThreadContext *tc,
                                   RexxObjectPtr value, jstring returnType)
{
    if (value == NULL || value == tc->Nil())
        return NULL;
    if (tc->IsString(value) || tc->IsOfType(value, "STRING"))
        return java_string_of(env, rajo, tc, value, returnType);
    if (stands_for_java_object(tc, value))
        return java_object_of(env, rajo, tc, value);
    return ZolCreateRexxProxy(env, rajo, tc, value);
}

// Builds the proxy for an object already registered under `objectId`.
static jobject new_proxy(JNIEnv *env, RexxThreadContext *tc, const char *objectId, jobject engine)
{
    char riid[RII_ID_SIZE];
    jstring jriid = env->NewStringUTF(ZolFormatInstanceID(riid, tc->instance));
    if (jriid == NULL)
        return NULL;
    jstring joid = env->NewStringUTF(objectId);
    jobject proxy = NULL;
    if (joid != NULL) {
        proxy = env->NewObject(defaultJVM->clzRexxProxy, defaultJVM->midRexxProxyInit, jriid, joid,
                               (jstring)NULL, engine);
        env->DeleteLocalRef(joid);
    }
    env->DeleteLocalRef(jriid);
    return proxy;
}

jobject ZolCreateRexxProxy(JNIEnv *env, jobject rajo, RexxThreadContext *tc, RexxObjectPtr object)
{
    if (defaultJVM->clzRexxProxy == NULL || defaultJVM->midRexxProxyInit == NULL ||
        defaultJVM->midGetRexxEngine == NULL)
        return NULL;  // the peer classes are missing: nothing to hand out
    jobject engine = env->CallObjectMethod(rajo, defaultJVM->midGetRexxEngine);
    if (env->ExceptionCheck())
        return NULL;
    const char *objectId = ZolAddProxyObject(tc, object, NULL);
    jobject proxy = objectId != NULL ? new_proxy(env, tc, objectId, engine) : NULL;
    if (engine != NULL)
        env->DeleteLocalRef(engine);
    return proxy;
}

jthrowable ZolCreateRexxException4Java(JNIEnv *env, jobject rajo, RexxThreadContext *tc,
                                       RexxObjectPtr condition, int code, const char *message)
{
    jobject proxy = NULL;
    if (condition != NULL) {
        proxy = ZolCreateRexxProxy(env, rajo, tc, condition);
        if (env->ExceptionCheck())
            return NULL;
    }
    jthrowable exception = NULL;
    // The text may quote the user's code or data.
    jstring text = JNU_NewStringNative(env, message, strlen(message));
    if (text != NULL && defaultJVM->clzRexxException != NULL &&
        defaultJVM->midRexxExceptionInit != NULL) {
        exception = (jthrowable)env->NewObject(defaultJVM->clzRexxException,
                                               defaultJVM->midRexxExceptionInit, (jint)code, text,
                                               proxy);
    }
    if (text != NULL)
        env->DeleteLocalRef(text);
    if (proxy != NULL)
        env->DeleteLocalRef(proxy);
    return exception;
}

void ZolThrowRexxException4Java(JNIEnv *env, int code, const char *text)
{
    if (defaultJVM->clzRexxException == NULL || defaultJVM->midRexxExceptionInit == NULL) {
        JNU_ThrowByName(env, "java/lang/IllegalStateException", text);
        return;
    }
    jthrowable exception = ZolCreateRexxException4Java(env, NULL, NULL, NULL, code, text);
    if (exception == NULL)
        return;  // the VM's exception is pending
    env->Throw(exception);
    env->DeleteLocalRef(exception);
}

bool ZolRefuseEmptyJvmRecord(JNIEnv *env, const char *location)
{
    if (defaultJVM->jvm != NULL)
        return false;
    STRUCT_PARAM p;
    memset(&p, 0, size_STRUCT_PARAM);
    p.tid = pthread_self();
    p.error = -99;
    char text[1024];
    createAttachErrorMessage(location, text, sizeof text, &p);
    JNU_ThrowByName(env, "java/lang/IllegalStateException", text);
    return true;
}
