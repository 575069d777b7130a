// error_texts.cpp - the texts of failed attaches, Java exceptions and Rexx
// conditions.
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "frame/globals.h"
#include "frame/product.h"
#include "jvm/error_texts.h"

#include "frame/errors.h"

// Turns three kinds of failure into readable text: a thread that could not attach to Java, a
// pending Java exception, and a raised Rexx condition. Attach failures are formatted from the
// attach record, and Java exceptions go through toString() with the class name as fallback.
// Conditions are decoded into one or four lines. Two functions go further and raise the text as a
// routine error, after storing it in BSF_ERROR_MESSAGE. The helpers clear any Java exception or
// Rexx condition that their own calls cause, so building a text leaves no second failure behind.
#define REXXLIKE_LINE_SIZE 2048  /* lines A and B of a SYNTAX text */

/* ------------------------------------------------------------------ */
/* Attach texts                                                        */
/* ------------------------------------------------------------------ */

int createAttachErrorMessage(const char *location, char *buf, size_t size,
                             const STRUCT_PARAM *param)
{
    // The thread id is widened to unsigned long because the formats below print it with %lu.
    unsigned long tid = (unsigned long)param->tid;
    if (location == NULL)
        location = "";

    // Each case returns snprintf's result, which is the untruncated length, so a caller can detect
    // a cut by comparing it with size. The precision limits keep the prefix to 16 and the location
    // to 64 characters, so a long location cannot crowd out the explanation.
    switch (param->error) {
    case -99:
        return snprintf(buf, size, "%.16s/%.64s: attach error [%d], panic! No JVM available",
                        KORVANE_PREFIX, location, -99);
    case -1:
        // The JVM pointer is printed only when a JVM record exists; otherwise a null pointer is
        // shown. The attachResult value is the JNI return code that the legend in the text
        // explains.
        return snprintf(buf, size,
                        "%.16s/%.64s: attach error [%d], thread [%lu] cannot "
                        "'AttachCurrentThread(...)' to JVM=[%p], Java's return code=[%d] "
                        "('0'=JNI_OK, '-1'=JNI_ERR, '-2'=JNI_EDETACHED, '-3'=JNI_EVERSION, "
                        "'-4'=JNI_ENOMEM, '-5'=JNI_EEXIST, '-6'=JNI_EINVAL)",
                        KORVANE_PREFIX, location, -1, tid,
                        defaultJVM != NULL ? (void *)defaultJVM->jvm : NULL, param->attachResult);
    case -2:
        return snprintf(buf, size,
                        "%.16s/%.64s: attach error [%d], cannot attach to thread [%lu] "
                        "(not yet|no more set up for Java interaction, 'rajo' not found)",
                        KORVANE_PREFIX, location, -2, tid);
    case -3:
        return snprintf(buf, size,
                        "%.16s/%.64s: attach error [%d], thread's (tid=[%lu]) interface to Java "
                        "already used by multiple Rexx threads, cannot (temporarily) overload "
                        "Java interface with a different Java object as addressee therefore.",
                        KORVANE_PREFIX, location, -3, tid);
    default:
        // An unrecognised code has no explanation to offer, so the record's fields are printed
        // instead for diagnosis.
        return snprintf(buf, size,
                        "%.16s/%.64s: unknown ATTACH ERROR: tid=[%lu], env=[%p], rajo=[%p], "
                        "riid=[%p], bDetach=[%d], attachResult=[%d], error=[%d]",
                        KORVANE_PREFIX, location, tid, (void *)param->env, (void *)param->rajo,
                        (void *)param->riid, param->bDetach, param->attachResult, param->error);
    }
}

RexxStringObject createAttachErrorMessageRSO(RexxCallContext *context, const char *location,
                                             const STRUCT_PARAM *param)
{
    char text[ATTACH_ERROR_TEXT_SIZE];
    createAttachErrorMessage(location, text, sizeof text, param);
    RexxStringObject message = context->threadContext->NewStringFromAsciiz(text);
    context->SetContextVariable("BSF_ERROR_MESSAGE", message);
    return message;
}

bool ZolAttachForRoutine(RexxCallContext *context, STRUCT_PARAM *p, const char *location)
{
    // The record is zeroed before tid and riid are set, and both are set before the attach call,
    // which receives only this record and a flag.
    memset(p, 0, size_STRUCT_PARAM);
    p->tid = pthread_self();
    p->riid = context->threadContext->instance;
    pthread_mutex_lock(&JRST_lock);
    environmentAttachTo(p, 0);
    if (p->error == 0) {
        pthread_mutex_unlock(&JRST_lock);
        return true;
    }
    // The text tells what the attach found; the undoing may change the record.
    STRUCT_PARAM failed = *p;
    // Code -1 means the thread never got attached to the JVM, so the detach is skipped for it.
    // Other failures are rolled back while the lock is still held, so the attach and its undoing
    // form one step for other users of the lock.
    if (p->error != -1)
        environmentDetachFrom(p, 0);
    pthread_mutex_unlock(&JRST_lock);
    // The detach works on the same record and may overwrite the code, so the attach's own code is
    // put back for the caller.
    p->error = failed.error;
    RexxStringObject text = createAttachErrorMessageRSO(context, location, &failed);
    ZolRaiseRoutineError(context, context->threadContext->StringData(text));
    return false;
}

/* ------------------------------------------------------------------ */
/* Java exception texts                                                */
/* ------------------------------------------------------------------ */

/* Clears a pending exception, printing it first; answers whether there was
 * one.  A failing toString() is always shown: its text is lost otherwise. */
static bool describeAndClear(JNIEnv *env)
{
    // The order matters: ExceptionDescribe prints the pending exception, so it has to run before
    // the clear.
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

/* A new local ref to thrown.toString(), or null (nothing pending) when it
 * throws or answers null. */
static jstring throwableToString(JNIEnv *env, jobject thrown)
{
    jclass cls = env->GetObjectClass(thrown);
    jmethodID toString = env->GetMethodID(cls, "toString", "()Ljava/lang/String;");
    jstring text = NULL;
    if (toString != NULL)
        text = (jstring)env->CallObjectMethod(thrown, toString);
    // This one check covers both a failed method lookup and a toString() that threw. The returned
    // reference is dropped in either case, because a call's result means nothing while an
    // exception is pending.
    if (describeAndClear(env))
        text = NULL;
    env->DeleteLocalRef(cls);
    return text;
}

/* The Rexx string of a Java string's characters, or NULL (nothing pending)
 * when the VM cannot hand them out. */
static RexxStringObject javaTextToRexx(JNIEnv *env, RexxThreadContext *tc, jstring text)
{
    const char *chars = env->GetStringUTFChars(text, NULL);
    if (chars == NULL) {
        env->ExceptionClear();  // out of memory
        return NULL;
    }
    // The Rexx string is built before the characters are released, since the pointer is invalid
    // afterwards.
    RexxStringObject result = tc->NewStringFromAsciiz(chars);
    env->ReleaseStringUTFChars(text, chars);
    return result;
}

/* A new local ref to the class name of obj, or null (nothing pending). */
static jstring classNameOf(JNIEnv *env, jobject obj)
{
    // The method is looked up on the class of the class object, because getName() belongs to
    // java.lang.Class and not to the throwable's own class.
    jclass cls = env->GetObjectClass(obj);
    jclass classClass = env->GetObjectClass(cls);
    jmethodID getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
    jstring name = NULL;
    if (getName != NULL)
        name = (jstring)env->CallObjectMethod(cls, getName);
    // Unlike a failing toString(), a failure here is cleared without being printed; the caller
    // then falls back to a fixed name.
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        name = NULL;
    }
    env->DeleteLocalRef(classClass);
    env->DeleteLocalRef(cls);
    return name;
}

/* Stands in for the text of a throwable whose toString() gave none: its
 * class name is the most a user can still be told. */
static RexxStringObject toStringFailedText(JNIEnv *env, RexxThreadContext *tc, jobject thrown)
{
    char text[600];
    jstring name = classNameOf(env, thrown);
    const char *chars = name != NULL ? env->GetStringUTFChars(name, NULL) : NULL;
    if (name != NULL && chars == NULL)
        env->ExceptionClear();
    // The buffer holds the longest result: 512 characters of name plus the 20 of " (toString()
    // failed)" and the terminator make 533 of 600 bytes.
    snprintf(text, sizeof text, "%.512s (toString() failed)",
             chars != NULL ? chars : "java.lang.Throwable");
    if (chars != NULL)
        env->ReleaseStringUTFChars(name, chars);
    env->DeleteLocalRef(name);
    return tc->NewStringFromAsciiz(text);
}

RexxStringObject ZolGetJavaThrowableAsString(JNIEnv *env, RexxThreadContext *tc)
{
    jthrowable thrown = env->ExceptionOccurred();
    if (thrown == NULL)
        return tc->NewStringFromAsciiz("(no Java exception pending)");
    if (bShowErrorString == 1)
        env->ExceptionDescribe();
    // The exception must be cleared before toString() is called, as JNI allows hardly any calls
    // while one is pending. The local reference in thrown keeps the object usable after the clear.
    env->ExceptionClear();

    jstring text = throwableToString(env, thrown);
    RexxStringObject result = text != NULL ? javaTextToRexx(env, tc, text) : NULL;
    // A NULL result covers both a toString() without a text and characters the VM could not hand
    // out, so the caller gets a text in either case.
    if (result == NULL)
        result = toStringFailedText(env, tc, thrown);
    env->DeleteLocalRef(text);
    env->DeleteLocalRef(thrown);
    return result;
}

/* ------------------------------------------------------------------ */
/* Rexx condition texts                                                */
/* ------------------------------------------------------------------ */

/* The text of a condition field, or `na` when it is missing or .nil. */
static const char *fieldText(RexxThreadContext *tc, RexxObjectPtr field, const char *na)
{
    // Callers pass the result straight to %s formats, so this never returns NULL as long as na is
    // not NULL.
    if (field == NULL || field == tc->Nil())
        return na;
    const char *text = tc->ObjectToStringValue(field);
    return text != NULL ? text : na;
}

/* Drops a condition left by one of our own messages: the builder raises
 * nothing. */
static void dropOwnCondition(RexxThreadContext *tc)
{
    if (tc->CheckCondition())
        tc->ClearCondition();
}

static bool isSyntaxCondition(RexxThreadContext *tc, RexxStringObject name)
{
    if (name == NULL || name == tc->Nil())
        return false;
    // The comparison is done by the Rexx object itself, and its answer is tested by identity with
    // .true. A condition raised by the message is dropped, and a NULL answer counts as not SYNTAX.
    RexxObjectPtr same = tc->SendMessage1(name, "EQUALS", tc->NewStringFromAsciiz("SYNTAX"));
    dropOwnCondition(tc);
    return same != NULL && same == tc->True();
}

/* The first traceback line, the clause that failed; "traceback n/a" when
 * the condition has no traceback, an empty one, or one that is no
 * collection. */
static const char *firstTracebackLine(RexxThreadContext *tc, RexxDirectoryObject condition)
{
    RexxObjectPtr traceback = tc->DirectoryAt(condition, "TRACEBACK");
    if (traceback == NULL || traceback == tc->Nil())
        return "traceback n/a";
    // A traceback object that does not understand FIRSTITEM raises a condition. That is dropped,
    // and the NULL result becomes the placeholder text.
    RexxObjectPtr line = tc->SendMessage0(traceback, "FIRSTITEM");
    dropOwnCondition(tc);
    return fieldText(tc, line, "traceback n/a");
}

static void formatSyntaxText(RexxThreadContext *tc, RexxDirectoryObject condition,
                             const RexxCondition *c, const char *location, char *text)
{
    char lineA[REXXLIKE_LINE_SIZE];
    char lineB[REXXLIKE_LINE_SIZE];
    int32_t code = (int32_t)c->code;

    snprintf(lineA, sizeof lineA, "Error %d running %.512s line %d:  %.1024s", (int32_t)c->rc,
             fieldText(tc, c->program, "program n/a"), (int32_t)c->position,
             fieldText(tc, c->errortext, "errortext n/a"));
    // The code carries the major number in the thousands and the minor number in the rest: 40900
    // prints as "40.900" and 40001 as "40.1".
    snprintf(lineB, sizeof lineB, "Error %d.%d:  %.1024s", code / 1000, code % 1000,
             fieldText(tc, c->message, "message n/a"));
    // The limits add up to less than the block: 16 + 512 for the head, three lines of at most 1024
    // and four separator characters give 3604 of 4096 bytes. Raising a limit means redoing this
    // sum.
    snprintf(text, REXXLIKE_ERROR_INFO_SIZE, "%.16s%.512s:\n%.1024s\n%.1024s\n%.1024s",
             KORVANE_PREFIX, location, firstTracebackLine(tc, condition), lineA, lineB);
}

char *ZolCreateRexxlikeErrorInfo(RexxThreadContext *tc, RexxDirectoryObject condition,
                                 const char *location)
{
    // The zeroed structure matters when condition is NULL: nothing is decoded, the name stays NULL
    // and the text reads "Rexx condition [conditionName n/a] raised".
    RexxCondition c = {};
    tc->ClearCondition();
    if (condition != NULL)
        tc->DecodeConditionInfo(condition, &c);
    if (location == NULL)
        location = "";

    char *text = (char *)RexxAllocateMemory(REXXLIKE_ERROR_INFO_SIZE);
    if (text == NULL)
        return NULL;
    text[0] = '\0';

    if (condition != NULL && isSyntaxCondition(tc, c.conditionName))
        formatSyntaxText(tc, condition, &c, location, text);
    else
        snprintf(text, REXXLIKE_ERROR_INFO_SIZE, "%.16s%.512s: Rexx condition [%.512s] raised",
                 KORVANE_PREFIX, location, fieldText(tc, c.conditionName, "conditionName n/a"));
    return text;
}

void ZolRaiseJavaExceptionError(RexxCallContext *context, JNIEnv *env, const char *routine,
                                const char *error, const char *detail)
{
    RexxThreadContext *tc = context->threadContext;
    RexxStringObject java = ZolGetJavaThrowableAsString(env, tc);
    size_t length = tc->StringLength(java);
    char local[4096];
    char *buf = local;
    size_t size = sizeof local;
    // A text of 5000 characters, for example, gets a block of 5256 bytes, which leaves 256 for the
    // routine name, error and detail wording and the terminator.
    if (length > 4000) {
        char *block = (char *)RexxAllocateMemory(length + 256);
        if (block != NULL) {   // else the text is cut to the local buffer
            buf = block;
            size = length + 256;
        }
    }
    ZolFormatRoutineError(buf, size, routine, error, detail, tc->StringData(java));
    RexxStringObject text = tc->NewStringFromAsciiz(buf);
    // The block is freed before the raise, since the Rexx string made from it holds its own copy;
    // the stack buffer must not be passed to RexxFreeMemory.
    if (buf != local)
        RexxFreeMemory(buf);
    context->SetContextVariable("BSF_ERROR_MESSAGE", (RexxObjectPtr)text);
    context->RaiseException1(BSF_ERROR_SYNTAX, (RexxObjectPtr)text);
}
