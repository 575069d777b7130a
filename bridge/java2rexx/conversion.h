/*
 * conversion.h - values between Java and Rexx when Java calls into Rexx.
 *
 * Rexx objects are never copied to Java: they are registered in the Rexx
 * object registry (proxies/registry.h) and Java gets a RexxProxy naming them
 * by object ID and instance ID.  Objects that stand for Java objects (the
 * support package's BSF class and its relatives) go back as those objects.
 *
 * Every function runs on a Java thread that is attached both to the VM (env)
 * and to the target interpreter instance (tc), with no lock of the library
 * held and no Java exception pending on entry; the JVM record must be filled.
 * Failures are not reported: a Java exception stays pending for the caller
 * and a Rexx condition stays pending on tc.  Java results are new local
 * references of the current native call; Rexx results belong to tc.
 */
#ifndef KORVANE_JAVA2REXX_CONVERSION_H
#define KORVANE_JAVA2REXX_CONVERSION_H

#include <jni.h>

#include "rexxapi.h"

extern "C" {

/* The Rexx argument array for the Java arguments `args` (may be null), with
 * `appendix` (may be null) as one more last item.  Java null becomes .nil, a
 * RexxProxy the object registered under its ID (.nil when none is), any
 * other element (a Java string) a Rexx string; one that carries the object
 * marker "<O>" of a registry key is wrapped by the support package's BSF
 * class ("BSF.WRAP") when .local holds it, any other stays plain.  loadSupport 1: when
 * .local lacks BSF, "::requires BSF.CLS" is tried first; a failed load leaves
 * its condition pending on tc and the strings unwrapped.  Null args and no
 * appendix give an empty array at once.  Stops at the first element whose
 * conversion leaves a Java exception pending and returns the array filled so
 * far, so callers check ExceptionCheck.  Takes REGISTRY_lock per look-up. */
RexxArrayObject ZolProcessJArgs(JNIEnv *env, RexxThreadContext *tc, jobjectArray args,
                                RexxObjectPtr appendix, int loadSupport);

/* The Java value of the Rexx result `value` (may be null): null for none or
 * .nil; a Java string for a Rexx string, or, with `returnType` (may be null),
 * whatever rajo's convFromJNI(returnType, string) returns (its exception
 * stays pending); for a BSF-like object, rajo's convFromRexx of its
 * OBJECTNAME, whose exception is printed to stderr and cleared; for any
 * other object a new RexxProxy (ZolCreateRexxProxy). */
jobject ZolProcessReturnValue4Java(JNIEnv *env, jobject rajo, RexxThreadContext *tc,
                                   RexxObjectPtr value, jstring returnType);

/* A new RexxProxy for `object`, registered once more in the object registry
 * (no package) under tc's instance, with rajo's engine and no user data.
 * Null when getRexxEngine or the construction throws (exception pending) or
 * the object answers no IDENTITYHASH (condition pending, nothing
 * registered). */
jobject ZolCreateRexxProxy(JNIEnv *env, jobject rajo, RexxThreadContext *tc, RexxObjectPtr object);

/* A new RexxException with `code`, `message` (modified UTF-8) and a proxy for
 * `condition`, registered like ZolCreateRexxProxy; a null condition gives a
 * null proxy and leaves tc unused (it may be null then), and so does one
 * that answers no IDENTITYHASH (its condition pending on tc).  The caller
 * throws it.  Null when a Java call fails, with that exception pending. */
jthrowable ZolCreateRexxException4Java(JNIEnv *env, jobject rajo, RexxThreadContext *tc,
                                       RexxObjectPtr condition, int code, const char *message);

/* Throws RexxException(code, text, no proxy) on env's thread.  While the JVM
 * record has no RexxException class (it is empty: nothing registered yet,
 * or the bridge was unloaded while Java lives on) the same text goes out as
 * a java.lang.IllegalStateException.  Should the VM fail to build either,
 * its own exception is pending instead: something always is. */
void ZolThrowRexxException4Java(JNIEnv *env, int code, const char *text);

/* For native methods that need the JVM record: when it is empty, throws the
 * IllegalStateException with the attach text of a missing VM (-99) for
 * `location` ("routine/jniRexxRunProgram(), error 1") and answers true;
 * else answers false and does nothing. */
bool ZolRefuseEmptyJvmRecord(JNIEnv *env, const char *location);

} /* extern "C" */

#endif /* KORVANE_JAVA2REXX_CONVERSION_H */
