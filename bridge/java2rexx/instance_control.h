/*
 * instance_control.h - Java creating, halting and terminating interpreter
 * instances in its own process, and the interpreter-wide halt and
 * termination calls.
 *
 * Every instance made here is listed (java2rexx/instances.h) and named to
 * Java by its instance ID; halt and terminate act only on listed instances.
 * A failure the bridge detects is thrown to Java as a RexxException (code 0,
 * no proxy) built from the JVM record, which must be filled (jniRegisterBSF
 * or jniInitialize4Rexx) before these methods run; while the record is empty
 * the same text is thrown as a java.lang.IllegalStateException instead.
 * A null Java string names no instance; as a thread ID it is thread 0.
 * No method holds two of the library's locks at once, and none holds a lock
 * across a call into Java or Rexx code.
 */
#ifndef KORVANE_JAVA2REXX_INSTANCE_CONTROL_H
#define KORVANE_JAVA2REXX_INSTANCE_CONTROL_H

#include <jni.h>

/* The name under which a Java-made instance knows the bridge library, and
 * the extensions its external calls try before ".rex". */
#define JAVA_INSTANCE_LIBRARY_NAME "Korvane"
#define JAVA_INSTANCE_CALL_EXTENSIONS ".rxj,.rxo,.rxjo,.jrexx"

#define INSTANCE_ERROR_SIZE 1024  /* error texts of these methods */

extern "C" {

/* RexxAndJava.jniRexxCreateInterpreterInstance(): a new interpreter
 * instance with the library registered as "Korvane" and the Java
 * extensions; it is listed and its ID returned as a new local string.  The
 * calling thread stays attached to the instance.  Null with a RexxException
 * (error 1.001) pending when the interpreter refuses; the list is then
 * unchanged. */
JNIEXPORT jstring JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxCreateInterpreterInstance(JNIEnv *env,
                                                                               jobject rajo);

/* RexxAndJava.jniRexxHaltInterpreterInstance(id): raises HALT in every
 * thread of the listed instance `id` names and returns 0.  -1 with a
 * RexxException pending when no listed instance has that ID, or with the
 * VM's exception pending when `id` cannot be read. */
JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxHaltInterpreterInstance(JNIEnv *env,
                                                                             jobject rajo,
                                                                             jstring id);

/* RexxAndJava.jniRexxTerminateInterpreterInstance(id): unlists the instance
 * `id` names.  When Java started the bridge (bsfInvokedBy 1) the instance
 * keeps running and only the objects first exported from it lose one
 * reference each in the Rexx object registry: returns -2 (also when the
 * calling thread cannot attach to it, and then the registry is untouched).
 * Otherwise the instance is terminated on the calling thread and its
 * records leave the thread attachment registry: returns 0.  -1 with a
 * RexxException pending when no listed instance has that ID (nothing
 * changes), or with the VM's exception pending when `id` cannot be read. */
JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxTerminateInterpreterInstance(JNIEnv *env,
                                                                                  jobject rajo,
                                                                                  jstring id);

/* RexxAndJava.jniRexxSetHalt(tid): RexxSetHalt for this process and the
 * thread whose "%lu" text `tid` is (0 when it does not parse); returns the
 * interpreter's code unchanged (0 halted, 1 no such thread).  Should the VM
 * fail to hand out the characters, its OutOfMemoryError stays pending and
 * thread 0 is asked for. */
JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxSetHalt(JNIEnv *env, jobject rajo,
                                                             jstring tid);

/* RexxAndJava.jniRexxDidRexxTerminate(): the interpreter's answer, 1 when
 * every instance of the process has terminated, else 0. */
JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxDidRexxTerminate(JNIEnv *env, jobject rajo);

/* RexxAndJava.jniRexxWaitForTermination(): blocks until every instance of
 * the process has terminated; returns 1. */
JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxWaitForTermination(JNIEnv *env,
                                                                        jobject rajo);

} /* extern "C" */

#endif /* KORVANE_JAVA2REXX_INSTANCE_CONTROL_H */
