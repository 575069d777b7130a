/*
 * string_helpers.h - strings between Rexx and Java as bytes of Java's
 * default charset, plus two small JNI utilities.
 *
 * User values (arguments, results, program and method names) cross as the
 * bytes String.getBytes() makes and String(byte[]) reads, through the method
 * IDs of the JVM record; the record must be filled before these are called.
 * JNU_CreateJavaString and JNU_GetStringNativeCharsReturningRexxObjectPtr
 * take NewStringUTF and GetStringUTFRegion instead for plain ASCII text
 * (bytes 1 to 127), which every ASCII-compatible charset reads and writes
 * as modified UTF-8 does, when the default charset is such a one: the same
 * text, without a byte[] and a call into Java.
 * The JNI environment and the Rexx thread context passed in belong to the
 * calling thread, and no Java exception is pending on entry.
 */
#ifndef KORVANE_FRAME_STRING_HELPERS_H
#define KORVANE_FRAME_STRING_HELPERS_H

#include <jni.h>

#include "rexxapi.h"

extern "C" {

/* Throws a new exception of class `className` (slash form) with `message`
 * (may be null).  When the class cannot be found, the VM's own
 * NoClassDefFoundError is left pending instead. */
void JNU_ThrowByName(JNIEnv *env, const char *className, const char *message);

/* The bytes of `jstr` (not null) in Java's default charset, zero-terminated,
 * in a buffer from RexxAllocateMemory that the caller releases with
 * RexxFreeMemory.  A zero byte of the encoding cuts the text for readers of
 * the terminated form.  Null with a Java exception pending when getBytes
 * throws, or with an OutOfMemoryError when the buffer cannot be had. */
char *JNU_GetStringNativeChars(JNIEnv *env, jstring jstr);

/* The bytes of `jstr` (not null) in Java's default charset as a Rexx string
 * of exactly that length (zero bytes kept), owned by the context `tc`.
 * Null with a Java exception pending on the failures of
 * JNU_GetStringNativeChars. */
RexxObjectPtr JNU_GetStringNativeCharsReturningRexxObjectPtr(JNIEnv *env, jstring jstr,
                                                              RexxThreadContext *tc);

/* A Java string decoded by Java's default charset from all bytes of `rs`;
 * bytes the charset cannot map become replacement characters.  An empty
 * `rs` gives the JVM record's jstrEmpty, a global ref the caller must not
 * delete; any other result is a new local ref.  Null with a Java exception
 * pending when the VM fails or `rs` is longer than a Java array can be. */
jstring JNU_CreateJavaString(JNIEnv *env, RexxThreadContext *tc, RexxStringObject rs);

/* A Java string decoded by Java's default charset from the `n` bytes at
 * `chars`, always a new local ref (also when empty).  Null with a Java
 * exception pending when the VM fails or `n` is beyond a Java array. */
jstring JNU_NewStringNative(JNIEnv *env, const char *chars, size_t n);

/* A new byte[length], a local ref.  Null with a Java exception pending when
 * the VM cannot make it, and with an OutOfMemoryError, without asking the VM,
 * when `length` is beyond the largest Java array (2 GiB - 1 bytes): a Rexx
 * string that long is refused rather than cut. */
jbyteArray JNU_NewByteArray(JNIEnv *env, size_t length);

/* Shows `message` (modified UTF-8) in a modal Swing message box and returns
 * when it is closed.  When Swing's JOptionPane or its method is missing it
 * returns at once with the VM's error pending.  The library never calls it. */
void JNU_MessageBox(JNIEnv *env, const char *message);

} /* extern "C" */

#endif /* KORVANE_FRAME_STRING_HELPERS_H */
