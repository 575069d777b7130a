/*
 * run_program.h - Java running Rexx code in one of the listed interpreter
 * instances: a program file, a routine made from program text, or a package
 * loaded from a file or from text.
 *
 * The code runs on the calling Java thread.  For the length of the call the
 * thread is registered in the thread attachment registry with the calling
 * RexxAndJava object and attached to the instance, so Rexx code may call
 * back into Java through BSF and reach that same object.  No lock of the
 * library is held while Rexx or Java code runs.  While the JVM record is
 * empty (nothing registered, or the bridge unloaded while Java lives on) the
 * call is refused with an IllegalStateException carrying the error 1 text of
 * a missing VM; nothing is run or recorded then.
 */
#ifndef KORVANE_JAVA2REXX_RUN_PROGRAM_H
#define KORVANE_JAVA2REXX_RUN_PROGRAM_H

#include <jni.h>

#define RUN_PROGRAM_ERROR_SIZE 1024  /* error texts of the bridge's own failures */

extern "C" {

/* RexxAndJava.jniRexxRunProgram(): in the listed instance `instanceId`
 * runs, by `invocationType`, the program file `fileName` (1), the routine
 * named `fileName` made from `programData` (2), or loads the package file
 * `fileName` (3) or the package named `fileName` from `programData` (4).
 * Types 1 and 2 receive the converted `args` (may be null); 3 and 4 ignore
 * them.  Returns the converted result (for 3 and 4 a RexxProxy of the
 * package object) as a new local reference, or null for no result or .nil.
 * Null with a RexxException pending on failure: code 0 when the thread's
 * interface cannot take this rajo (error 1, nothing is detached then), for
 * an invocation type outside 1 to 4 (error 2), a null fileName (error 3),
 * missing programData for 2 and 4 (error 4), programData given for 1 and 3
 * (error 5), an instance that is not listed (error 7); code 100 when the
 * thread cannot attach to the instance (error 8) or a condition was raised
 * while the arguments were converted or the code ran (error 9, with a proxy
 * of the condition object, which stays in the object registry).  Null with
 * the VM's own exception pending when a Java string cannot be read or an
 * argument cannot be converted; the code is not run then.  Except after
 * error 1 the thread's registry entry is as it was before the call. */
JNIEXPORT jobject JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxRunProgram(JNIEnv *env, jobject rajo,
                                                                jstring instanceId,
                                                                jint invocationType,
                                                                jstring fileName,
                                                                jstring programData,
                                                                jobjectArray args);

} /* extern "C" */

#endif /* KORVANE_JAVA2REXX_RUN_PROGRAM_H */
