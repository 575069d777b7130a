/*
 * send_message.h - Java sending a message to a Rexx object it holds a
 * RexxProxy for.
 *
 * The message runs on the calling Java thread: for the length of the call
 * the thread is registered in the thread attachment registry with the
 * calling RexxAndJava object and attached to the object's interpreter
 * instance, so the Rexx method may call back into Java.  No lock of the
 * library is held while Rexx or Java code runs.  While the JVM record is
 * empty (nothing registered, or the bridge unloaded while Java lives on) the
 * call is refused with an IllegalStateException carrying the error 1 text of
 * a missing VM; nothing is sent or recorded then.  A Java exception the
 * method leaves pending is what the caller gets: no result is converted.
 */
#ifndef KORVANE_JAVA2REXX_SEND_MESSAGE_H
#define KORVANE_JAVA2REXX_SEND_MESSAGE_H

#include <jni.h>

#define SEND_MESSAGE_ERROR_SIZE 1024  /* error texts of the bridge's own failures */

extern "C" {

/* RexxAndJava.jniRexxSendMessageToRexxObject(): sends `message` to the
 * object registered under `objectId` (.nil when none is, or when objectId
 * is null) in the listed instance `instanceId`.  The Rexx method receives
 * the converted `args` and, when `methodObject`, `userDataId` or
 * `descriptor` is given, a directory of call details as the last argument
 * (USERDATA, METHODOBJECT, JAVAOBJECT, METHODDESCRIPTOR, METHODNAME).
 * `javaObject` and `methodObject` are keys rajo registered for this call,
 * one count each: a key the support class's BSF.WRAP turned into an object
 * is that object's to give back; any other (no support class in .local, no
 * directory, a condition before its wrap) is unregistered on rajo when the
 * call returns, whatever its outcome.
 * Returns the converted result (a string result through convFromJNI when
 * `returnType` is given), a new local reference or null.  Null with a
 * RexxException pending on failure: code 0 when the thread's interface
 * cannot take this rajo (error 1, the registry then keeps the level) or the
 * instance is not listed or instanceId is null (error 2), or the message
 * name is null (error 3); code 100 when the thread cannot attach to the
 * instance (error 3) or a condition was raised (error 3, with a proxy of the
 * condition object).  Null with the VM's own exception pending when a Java
 * string cannot be read or an argument cannot be converted.  Except after
 * error 1 the thread's registry entry is as it was before the call. */
JNIEXPORT jobject JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxSendMessageToRexxObject(
    JNIEnv *env, jobject rajo, jstring instanceId, jstring objectId, jstring userDataId,
    jstring javaObject, jstring methodObject, jstring message, jstring descriptor,
    jobjectArray args, jstring returnType);

} /* extern "C" */

#endif /* KORVANE_JAVA2REXX_SEND_MESSAGE_H */
