// raw_bytes.cpp - BsfRawBytes: bytes between a Rexx string and a Java byte[]
// with no character conversion in either direction.
#include <jni.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "frame/errors.h"
#include "frame/globals.h"
#include "frame/product.h"
#include "frame/routines.h"
#include "frame/string_helpers.h"
#include "jvm/error_texts.h"
#include "jvm/jvm_record.h"
#include "jvm/registry.h"

#define RAW_TEXT_SIZE 1024
#define RAW_JAVA_TEXT_SIZE 4096
#define RAW_FRAME_SIZE 16  /* local refs of one call: key, array, key text */

/* Which of the two routines is running: they differ in their name and in
 * the numbers of the "not found" and Java-exception errors. */
typedef struct RAW_ROUTINE {
    const char *name;
    const char *attachLocation;
    const char *errNotFound;
    const char *errJava;
} RAW_ROUTINE;

static const RAW_ROUTINE rawBytes = {"BsfRawBytes", "routine/BsfRawBytes(), error 2", "4", "5"};
static const RAW_ROUTINE rawBytesOri = {"BsfRawBytes_ORI", "routine/BsfRawBytes_ORI(), error 2", "3", "4"};

static void raiseText(RexxCallContext *context, const char *text)
{
    ZolRaiseRoutineError(context, text);
}

/* Error 5 (4 for _ORI): the pending exception's text, which consumes it;
 * stored in BSF_ERROR_MESSAGE and raised. */
static void raiseJavaException(RexxCallContext *context, JNIEnv *env, const RAW_ROUTINE *r)
{
    ZolRaiseJavaExceptionError(context, env, r->name, r->errJava, "caused Java exception: [%s]");
}

static void raiseLengthTooLarge(RexxCallContext *context, const RAW_ROUTINE *r, size_t want, size_t have)
{
    char text[RAW_TEXT_SIZE];
    ZolFormatRoutineError(text, sizeof text, r->name, "3",
                          "argument 2 ('lengthToUse') value (%zu) larger than maximum length (%zu)",
                          want, have);
    raiseText(context, text);
}

/* Error 1: the argument is neither a string nor a proxy of a byte[]. */
static void raiseNoByteArgument(RexxCallContext *context, RexxObjectPtr arg, const RAW_ROUTINE *r)
{
    char text[RAW_TEXT_SIZE];
    const char *value = arg == NULL ? "" : context->threadContext->ObjectToStringValue(arg);
    ZolFormatRoutineError(text, sizeof text, r->name, "1",
                          "argument neither a .String nor a .BSF object (representing a single "
                          "dimensioned primitive byte array). Received argument=[%.512s]", value);
    raiseText(context, text);
}

/* The key the Java side registered `obj` under, as a Rexx string; NULL with
 * the Java exception (or a null key) left for the caller. */
static RexxStringObject registerObject(RexxCallContext *context, JNIEnv *env, jobject rajo, jobject obj)
{
    jstring key = (jstring)env->CallObjectMethod(rajo, defaultJVM->midRegisterBean4JNI, obj);
    if (env->ExceptionCheck() || key == NULL)
        return NULL;
    const char *chars = env->GetStringUTFChars(key, NULL);
    RexxStringObject name = NULL;
    if (chars != NULL) {
        name = context->NewStringFromAsciiz(chars);
        env->ReleaseStringUTFChars(key, chars);
    }
    env->DeleteLocalRef(key);
    return name;
}

/* The key wrapped by the support package's BSF class, or the plain key when
 * .local has no BSF entry. */
static RexxObjectPtr wrapKey(RexxCallContext *context, RexxStringObject name)
{
    RexxThreadContext *tc = context->threadContext;
    RexxObjectPtr bsf = tc->SendMessage0((RexxObjectPtr)tc->GetLocalEnvironment(), "BSF");
    if (bsf == NULL || bsf == tc->Nil())
        return (RexxObjectPtr)name;
    return tc->SendMessage1(bsf, "BSF.WRAP", (RexxObjectPtr)name);
}

static RexxObjectPtr rexxToJava(RexxCallContext *context, JNIEnv *env, jobject rajo, RexxObjectPtr arg,
                                int haveLength, size_t lengthToUse, const RAW_ROUTINE *r, int *failed)
{
    RexxThreadContext *tc = context->threadContext;
    RexxStringObject s = tc->IsString(arg) ? (RexxStringObject)arg : tc->ObjectToString(arg);
    size_t len = tc->StringLength(s);
    if (haveLength) {
        if (lengthToUse > len) {
            raiseLengthTooLarge(context, r, lengthToUse, len);
            *failed = 1;
            return NULL;
        }
        len = lengthToUse;
    }
    jbyteArray bytes = JNU_NewByteArray(env, len);
    if (env->ExceptionCheck() || bytes == NULL)
        return NULL;
    if (len > 0) {
        env->SetByteArrayRegion(bytes, 0, (jsize)len, (const jbyte *)tc->StringData(s));
        if (env->ExceptionCheck()) {
            env->DeleteLocalRef(bytes);
            return NULL;
        }
    }
    RexxStringObject name = registerObject(context, env, rajo, bytes);
    env->DeleteLocalRef(bytes);
    if (name == NULL)
        return NULL;
    return wrapKey(context, name);
}

/* Whether `obj` is a byte[]; false with nothing pending when the class
 * cannot be had. */
static bool isByteArray(JNIEnv *env, jobject obj)
{
    jclass bytes = env->FindClass("[B");
    if (bytes == NULL) {
        env->ExceptionClear();
        return false;
    }
    bool is = env->IsInstanceOf(obj, bytes) == JNI_TRUE;
    env->DeleteLocalRef(bytes);
    return is;
}

static RexxObjectPtr javaToRexx(RexxCallContext *context, JNIEnv *env, jobject rajo, const char *objectName,
                                int haveLength, size_t lengthToUse, const RAW_ROUTINE *r, int *failed)
{
    jstring key = env->NewStringUTF(objectName);
    if (key == NULL)
        return NULL;
    jbyteArray array = (jbyteArray)env->CallObjectMethod(rajo, defaultJVM->midLookupBean4JNI, key);
    env->DeleteLocalRef(key);
    if (env->ExceptionCheck())
        return NULL;
    if (array == NULL) {
        char text[RAW_JAVA_TEXT_SIZE];
        ZolFormatRoutineError(text, sizeof text, r->name, r->errNotFound,
                              "supplied argument (primitive Java byte array) with the beanName=[%s] "
                              "cannot be found in the BSFRegistry)", objectName);
        raiseText(context, text);
        *failed = 2;
        return NULL;
    }
    if (!isByteArray(env, array)) {
        env->DeleteLocalRef(array);
        *failed = 3;  // some other object carries a byte array's name
        return NULL;
    }
    size_t len = (size_t)env->GetArrayLength(array);
    if (haveLength) {
        if (lengthToUse > len) {
            env->DeleteLocalRef(array);
            raiseLengthTooLarge(context, r, lengthToUse, len);
            *failed = 1;
            return NULL;
        }
        len = lengthToUse;
    }
    RexxObjectPtr result = NULL;
    if (len == 0) {
        result = (RexxObjectPtr)context->NewString("", 0);
    } else {
        char *buf = (char *)RexxAllocateMemory(len);
        if (buf != NULL) {
            env->GetByteArrayRegion(array, 0, (jsize)len, (jbyte *)buf);
            if (!env->ExceptionCheck())
                result = (RexxObjectPtr)context->NewString(buf, len);
            RexxFreeMemory(buf);
        }
    }
    env->DeleteLocalRef(array);
    return result;
}

/* The object name of a BSF proxy of a byte array ("[B@..."), else NULL. */
static const char *byteArrayName(RexxCallContext *context, RexxObjectPtr arg)
{
    RexxThreadContext *tc = context->threadContext;
    if (!tc->IsOfType(arg, "BSF"))
        return NULL;
    RexxObjectPtr name = tc->SendMessage0(arg, "OBJECTNAME");
    if (name == NULL)
        return NULL;
    const char *text = tc->ObjectToStringValue(name);
    return strncmp(text, "[B@", 3) == 0 ? text : NULL;
}

static RexxObjectPtr rawBytesWork(RexxCallContext *context, RexxObjectPtr arg, int haveLength,
                                  size_t lengthToUse, const RAW_ROUTINE *r)
{
    RexxThreadContext *tc = context->threadContext;
    int toJava = arg != NULL && tc->IsOfType(arg, "STRING");
    const char *objectName = (arg == NULL || toJava) ? NULL : byteArrayName(context, arg);
    if (!toJava && objectName == NULL) {
        raiseNoByteArgument(context, arg, r);
        return tc->Nil();
    }

    STRUCT_PARAM p;
    if (!ZolAttachForRoutine(context, &p, r->attachLocation))
        return tc->Nil();

    JNIEnv *env = p.env;
    RexxObjectPtr result = tc->Nil();
    // An exception an earlier call left pending is reported before any Java
    // call; the local refs of the call go with its frame, as the thread may
    // never return to Java.
    if (!env->ExceptionCheck() && env->PushLocalFrame(RAW_FRAME_SIZE) == 0) {
        int failed = 0;
        result = toJava
            ? rexxToJava(context, env, p.rajo, arg, haveLength, lengthToUse, r, &failed)
            : javaToRexx(context, env, p.rajo, objectName, haveLength, lengthToUse, r, &failed);
        if (failed == 2)
            result = tc->False();
        else if (failed == 3) {
            raiseNoByteArgument(context, arg, r);
            result = tc->Nil();
        }
        env->PopLocalFrame(NULL);
    }
    if (env->ExceptionCheck()) {
        raiseJavaException(context, env, r);
        result = tc->Nil();
    }

    pthread_mutex_lock(&JRST_lock);
    environmentDetachFrom(&p, 0);
    pthread_mutex_unlock(&JRST_lock);
    return result;
}

RexxObjectPtr BsfRawBytes_impl(RexxCallContext *context, RexxObjectPtr value, size_t length)
{
    /* 0 is a valid length: whether it was passed is the descriptor's flag. */
    int haveLength = context->ArgumentExists(2) ? 1 : 0;
    return rawBytesWork(context, value, haveLength, length, &rawBytes);
}

RexxObjectPtr BsfRawBytes_ORI_impl(RexxCallContext *context, RexxObjectPtr value)
{
    return rawBytesWork(context, value, 0, 0, &rawBytesOri);
}
