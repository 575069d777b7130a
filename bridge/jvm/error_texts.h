/*
 * error_texts.h - the texts a failed attach, a Java exception or a Rexx
 * condition turns into.
 *
 * The builders only build: they raise nothing and write no log.  Callers
 * raise the text as 40.900 or wrap it in a Java exception.  Every text starts
 * with the product prefix; the attach texts put "/" and the location
 * ("routine/BsfDetach(), error 1") after it, the condition text puts the
 * location straight after it ("/routine/jniRexxRunProgram(), error 9").
 */
#ifndef KORVANE_JVM_ERROR_TEXTS_H
#define KORVANE_JVM_ERROR_TEXTS_H

#include <jni.h>
#include <stddef.h>

#include "rexxapi.h"
#include "jvm/registry.h"

#define ATTACH_ERROR_TEXT_SIZE 512     /* buffer of createAttachErrorMessageRSO */
#define REXXLIKE_ERROR_INFO_SIZE 4096  /* block of ZolCreateRexxlikeErrorInfo */

extern "C" {

/* Writes the text of param->error (-99, -1, -2, -3 or any other value) for
 * `location` into buf, cut to `size` and always terminated (nothing is
 * written when size is 0).  Returns the length the whole text would have.
 * Sets no Rexx variable. */
int createAttachErrorMessage(const char *location, char *buf, size_t size,
                             const STRUCT_PARAM *param);

/* The same text, cut to ATTACH_ERROR_TEXT_SIZE - 1 characters, as a Rexx
 * string of the call's thread context; also stored in the caller's variable
 * BSF_ERROR_MESSAGE.  Raises nothing: the caller raises 40.900 with it. */
RexxStringObject createAttachErrorMessageRSO(RexxCallContext *context, const char *location,
                                             const STRUCT_PARAM *param);

/* Opens a Rexx routine's attach bracket for the calling thread: p is
 * zero-filled and given the thread and the caller's instance.  On failure
 * the attach is undone as far as it went (environmentDetachFrom unless the
 * code is -1) and JRST_lock released before the attach text for `location`,
 * as the attach left the record, is stored in BSF_ERROR_MESSAGE and raised
 * as 40.900: no interpreter call runs under the lock.  Returns whether the
 * bracket is open; p->error holds the attach's code either way. */
bool ZolAttachForRoutine(RexxCallContext *context, STRUCT_PARAM *p, const char *location);

/* The toString() text of the pending Java exception as a Rexx string of tc.
 * The VM prints the exception first while bShowErrorString is 1.  Leaves no
 * exception pending.  When toString() throws or answers null the text is
 * "<class name> (toString() failed)"; with nothing pending it is
 * "(no Java exception pending)". */
RexxStringObject ZolGetJavaThrowableAsString(JNIEnv *env, RexxThreadContext *tc);

/* Raises the routine error whose detail embeds the pending Java exception's
 * text (taken with ZolGetJavaThrowableAsString, so none stays pending):
 * `detail` is a format with one %s for that text.  Up to 4000 characters of
 * Java text use a 4096-byte buffer, longer ones a block of their length plus
 * 256 bytes from RexxAllocateMemory.  The text is left in the caller's
 * BSF_ERROR_MESSAGE and raised as 40.900. */
void ZolRaiseJavaExceptionError(RexxCallContext *context, JNIEnv *env, const char *routine,
                                const char *error, const char *detail);

/* The condition object (from GetConditionInfo) as the interpreter would
 * report it: one line for a non-SYNTAX condition, four for SYNTAX, after the
 * prefix and `location`.  Clears the thread's pending condition first and
 * leaves none.  Returns a block of REXXLIKE_ERROR_INFO_SIZE bytes from
 * RexxAllocateMemory (the caller frees it with RexxFreeMemory), or NULL when
 * that allocation fails. */
char *ZolCreateRexxlikeErrorInfo(RexxThreadContext *tc, RexxDirectoryObject condition,
                                 const char *location);

} /* extern "C" */

#endif /* KORVANE_JVM_ERROR_TEXTS_H */
