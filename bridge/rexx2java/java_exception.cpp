// java_exception.cpp - BsfJavaException: Rexx code's control of its thread's
// pending Java exception (check, clear, fetch, throw, fatal error).
#include <ctype.h>
#include <jni.h>
#include <pthread.h>
#include <string.h>

#include "frame/errors.h"
#include "frame/globals.h"
#include "frame/routines.h"
#include "jvm/error_texts.h"
#include "jvm/jvm_record.h"
#include "jvm/registry.h"

#define JEX_TEXT_SIZE 4096
#define JEX_ROUTINE "BsfJavaException"
#define JEX_FRAME_SIZE 16  /* local refs of one call: key, object, throwable */

typedef enum { JEX_INVALID, JEX_CHECK, JEX_CLEAR, JEX_OCCURRED, JEX_THROW, JEX_FATAL } JEX_ACTION;

static JEX_ACTION actionOf(const char *option)
{
    int first = option == NULL ? 0 : toupper((unsigned char)option[0]);
    int second = first == 0 ? 0 : toupper((unsigned char)option[1]);
    switch (first) {
    case 'C':
        return second == 'H' ? JEX_CHECK : second == 'L' ? JEX_CLEAR : JEX_INVALID;
    case 'O':
        return JEX_OCCURRED;
    case 'T':
        return JEX_THROW;
    case 'F':
        return JEX_FATAL;
    default:
        return JEX_INVALID;
    }
}

static void raiseFormatted(RexxCallContext *context, const char *error, const char *detail, const char *arg)
{
    char text[JEX_TEXT_SIZE];
    ZolFormatRoutineError(text, sizeof text, JEX_ROUTINE, error, detail, arg);
    ZolRaiseRoutineError(context, text);
}

/* The bean name of the object to throw: a BSF proxy's object name, an UNO
 * proxy's BSF object's name, else the argument's own string value. */
static const char *beanNameOf(RexxThreadContext *tc, RexxObjectPtr bsf, RexxObjectPtr arg)
{
    if (bsf != tc->Nil() && tc->IsInstanceOf(arg, (RexxClassObject)bsf))
        return tc->ObjectToStringValue(tc->SendMessage0(arg, "OBJECTNAME"));
    if (tc->HasMethod(arg, "UNO.BSFOBJECT")) {
        RexxObjectPtr inner = tc->SendMessage0(arg, "UNO.BSFOBJECT");
        return tc->ObjectToStringValue(tc->SendMessage0(inner, "OBJECTNAME"));
    }
    return tc->ObjectToStringValue(arg);
}

/* Error 4: the pending exception's text (consumed by the builder), kept in
 * BSF_ERROR_MESSAGE and raised. */
static void raisePendingException(RexxCallContext *context, JNIEnv *env)
{
    ZolRaiseJavaExceptionError(context, env, JEX_ROUTINE, "4",
                               "unhandled Java exception pending: [%s], cannot throw a new Java exception "
                               "or a fatal error");
}

/* The pending throwable registered on the Java side and wrapped for Rexx;
 * .nil when none is pending or it could not be registered.  The exception
 * is still pending afterwards: it is cleared while Java registers it and
 * while Rexx wraps the key (either may call Java), then thrown again. */
static RexxObjectPtr fetchOccurred(RexxCallContext *context, JNIEnv *env, jobject rajo, RexxObjectPtr bsf)
{
    RexxThreadContext *tc = context->threadContext;
    jthrowable pending = env->ExceptionOccurred();
    if (pending == NULL)
        return tc->Nil();
    env->ExceptionClear();
    jstring key = (jstring)env->CallObjectMethod(rajo, defaultJVM->midRegisterBean4JNI, pending);
    RexxStringObject name = NULL;
    if (env->ExceptionCheck()) {
        env->ExceptionClear();  /* the original exception is what stays pending */
    } else if (key != NULL) {
        const char *chars = env->GetStringUTFChars(key, NULL);
        if (chars != NULL) {
            name = tc->NewStringFromAsciiz(chars);
            env->ReleaseStringUTFChars(key, chars);
        } else {
            env->ExceptionClear();
        }
    }
    if (key != NULL)
        env->DeleteLocalRef(key);
    RexxObjectPtr result = tc->Nil();
    if (name != NULL)
        result = bsf == tc->Nil() ? (RexxObjectPtr)name : tc->SendMessage1(bsf, "BSF.WRAP", (RexxObjectPtr)name);
    if (env->ExceptionCheck())
        env->ExceptionClear();  /* whatever the wrapping left gives way to the original */
    env->Throw(pending);
    env->DeleteLocalRef(pending);
    return result;
}

/* Error 5 when the look-up itself threw: the bean is not to be had, and the
 * exception's text (taken, so none stays pending) says why. */
static void raiseLookupFailed(RexxCallContext *context, JNIEnv *env, const char *beanName)
{
    RexxThreadContext *tc = context->threadContext;
    RexxStringObject java = ZolGetJavaThrowableAsString(env, tc);
    size_t size = strlen(beanName) + tc->StringLength(java) + 512;
    char *text = (char *)RexxAllocateMemory(size);
    if (text == NULL) {
        raiseFormatted(context, "5", "supplied argument (Java Throwable object) with the beanName=[%s] "
                       "cannot be found in the BSFRegistry)", beanName);
        return;
    }
    ZolFormatRoutineError(text, size, JEX_ROUTINE, "5",
                          "supplied argument (Java Throwable object) with the beanName=[%s] cannot be "
                          "found in the BSFRegistry), looking it up caused Java exception: [%s]",
                          beanName, tc->StringData(java));
    ZolRaiseRoutineError(context, text);
    RexxFreeMemory(text);
}

/* Throws the registered throwable `beanName`: .true, or .false after
 * raising error 5 (unknown) or 6 (not a throwable). */
static RexxObjectPtr throwRegistered(RexxCallContext *context, JNIEnv *env, jobject rajo, const char *beanName)
{
    RexxThreadContext *tc = context->threadContext;
    jstring key = env->NewStringUTF(beanName);
    if (key == NULL) {
        env->ExceptionClear();
        raiseFormatted(context, "5", "supplied argument (Java Throwable object) with the beanName=[%s] "
                       "cannot be found in the BSFRegistry)", beanName);
        return tc->False();
    }
    jobject obj = env->CallObjectMethod(rajo, defaultJVM->midLookupBean4JNI, key);
    env->DeleteLocalRef(key);
    if (env->ExceptionCheck()) {
        raiseLookupFailed(context, env, beanName);
        return tc->False();
    }
    if (obj == NULL) {
        raiseFormatted(context, "5", "supplied argument (Java Throwable object) with the beanName=[%s] "
                       "cannot be found in the BSFRegistry)", beanName);
        return tc->False();
    }
    if (!env->IsInstanceOf(obj, defaultJVM->clzThrowable)) {
        env->DeleteLocalRef(obj);
        raiseFormatted(context, "6", "supplied argument with the beanName=[%s] is not a sbuclass of "
                       "'java.lang.Throwable'", beanName);
        return tc->False();
    }
    env->Throw((jthrowable)obj);
    env->DeleteLocalRef(obj);
    return tc->True();
}

RexxObjectPtr BsfJavaException_impl(RexxCallContext *context, CSTRING option, RexxObjectPtr exception)
{
    RexxThreadContext *tc = context->threadContext;
    JEX_ACTION action = actionOf(option);
    if (action == JEX_INVALID) {
        raiseFormatted(context, "1", "argument 1 value '%s' is invalid; valid values: 'CH[eck]', "
                       "'CL[ear]', 'O[ccurred]', 'T[hrow]'", option == NULL ? "" : option);
        return tc->False();
    }
    RexxObjectPtr bsf = tc->SendMessage0((RexxObjectPtr)tc->GetLocalEnvironment(), "BSF");
    if (bsf == NULL)
        bsf = tc->Nil();

    const char *text = NULL;  /* bean name to throw, or the fatal message */
    if (action == JEX_THROW || action == JEX_FATAL) {
        if (exception == NULL) {
            if (action == JEX_THROW)
                raiseFormatted(context, "2", "%s", "argument 2 (a Java Throwable object) missing");
            else
                raiseFormatted(context, "2", "%s",
                               "argument 1 (supplied option: 'FatalError', Sun's JNI documents: "
                               "\"Raises a fatal error and does not expect the VM to recover. This "
                               "function does not return.\") needs a mandatory second argument (the "
                               "fatal error message)");
            return tc->False();
        }
        text = action == JEX_THROW ? beanNameOf(tc, bsf, exception) : tc->ObjectToStringValue(exception);
    }

    STRUCT_PARAM p;
    if (!ZolAttachForRoutine(context, &p, "routine/BsfJavaException(), error 3"))
        return NULL;

    JNIEnv *env = p.env;
    // The call's local refs go with a frame of its own: the thread may never
    // return to Java.  Pushing and popping it leaves a pending exception be.
    bool framed = env->PushLocalFrame(JEX_FRAME_SIZE) == 0;
    RexxObjectPtr result = NULL;
    if ((action == JEX_THROW || action == JEX_FATAL) && env->ExceptionCheck()) {
        raisePendingException(context, env);
        result = tc->False();
    } else {
        switch (action) {
        case JEX_CHECK:
            result = env->ExceptionCheck() ? tc->True() : tc->False();
            break;
        case JEX_CLEAR:
            env->ExceptionClear();
            break;
        case JEX_OCCURRED:
            result = fetchOccurred(context, env, p.rajo, bsf);
            break;
        case JEX_THROW:
            result = throwRegistered(context, env, p.rajo, text);
            break;
        default:  /* JEX_FATAL */
            env->FatalError(text);
            result = tc->True();
            break;
        }
    }

    if (framed)
        env->PopLocalFrame(NULL);
    pthread_mutex_lock(&JRST_lock);
    environmentDetachFrom(&p, 0);
    pthread_mutex_unlock(&JRST_lock);
    return result;
}
