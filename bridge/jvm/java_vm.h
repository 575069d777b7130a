/*
 * java_vm.h - starting and ending a Java VM from Rexx, and the Java side's
 * teardown when the interpreter unloads the package.
 *
 * The routine workers BsfLoadJava_impl and BsfUnloadJava_impl are declared
 * with the other routines in frame/routines.h.
 */
#ifndef KORVANE_JVM_JAVA_VM_H
#define KORVANE_JVM_JAVA_VM_H

#include <jni.h>

extern "C" {

/* For tests: when n > 0, the n-th allocation one BsfLoadJava call makes for
 * the VM's options (the option array first, then each option in order)
 * fails as when memory runs out.  0, the default, fails none. */
extern int zolFailVmOptionAllocation;

/* Fills the JVM record from `vm` with env (a thread of that VM) unless it is
 * filled already or BsfUnloadJava is destroying the VM; takes JRST_lock to
 * publish it, so the caller must not hold it. */
void zolFillJvmRecord(JNIEnv *env, JavaVM *vm);

/* With JRST_lock held: true while BsfUnloadJava destroys the VM, from the
 * release of the lock before DestroyJavaVM until the bridge has been reset
 * after it.  No VM is registered meanwhile. */
bool zolJvmIsBeingDestroyed(void);

/* With JRST_lock held by the caller: when the JVM record holds a VM, resets
 * currentJVM and bsfInvokedBy to 0, deletes the record's global references
 * with env (none when env is null, for a thread that must not touch the VM)
 * and clears it.  While attach brackets are open (other threads' Java work
 * reads the record), the record is retired instead: no attach succeeds any
 * more, and the last bracket to close releases it.  An empty record is left
 * alone.  Callers close their own bracket first. */
void zolReleaseJvmRecord(JNIEnv *env);

/* With JRST_lock held: true while a retired record waits for its last
 * bracket. */
bool zolJvmRecordRetired(void);

/* With JRST_lock held, by the last bracket to close (env valid on its
 * thread): releases and clears a retired record; does nothing otherwise. */
void zolReleaseRetiredJvmRecord(JNIEnv *env);

/* Clears a Java exception that earlier Rexx code left pending on the calling
 * thread (a BsfJavaException throw, say), printing it first while
 * bShowErrorString is 1, so that the routines that only manage the thread's
 * attachment or the VM make no JNI call with it pending.  Does nothing when
 * the thread is not attached to the record's VM.  Takes no lock. */
void zolClearLeftOverJavaException(void);

/* The package unloader's Java part.  With no VM in the JVM record it does
 * nothing and takes no lock.  Otherwise it takes JRST_lock; when the calling thread
 * has an entry in the thread registry, empties the registry and releases the
 * JVM record; detaches the thread from the VM.  A thread the VM does not
 * know (as on the VM's own exit path) is never attached: the registry and
 * the record are then reset without any JNI call.  Never destroys the VM. */
void zolTearDownJava(void);

} /* extern "C" */

#endif /* KORVANE_JVM_JAVA_VM_H */
