/*
 * package.h - how the two runtimes find and load the library.
 *
 * Rexx first: the interpreter calls RexxGetPackage, then bsfLoader for each
 * instance that loads the package, and bsfUnloader at the end.  Java first:
 * the VM calls JNI_OnLoad (declared in jni.h) and JNI_OnUnload.  Either may
 * come first, and both may load the same copy in one process.
 */
#ifndef KORVANE_FRAME_PACKAGE_H
#define KORVANE_FRAME_PACKAGE_H

#include "rexxapi.h"

#define BSF_PACKAGE_NAME "bsf"
#define BSF_PACKAGE_VERSION "4.1"
#define BSF_REQUIRED_REXX_VERSION 0x00040100  /* interpreter 4.1.0 */
#define BSF_ROUTINE_COUNT 18                  /* rows of bsf_external_functions */

extern "C" {

/* The package record: package "bsf" 4.1, its loader and unloader, the
 * routine table, no methods.  Java-created instances register it under the
 * library name "Korvane". */
extern RexxPackageEntry bsf_package_entry;

/* The package's 18 typed routines, closed by an all-zero record. */
extern RexxRoutineEntry bsf_external_functions[BSF_ROUTINE_COUNT + 1];

/* Returns &bsf_package_entry, the same record on every call. */
RexxPackageEntry *RexxGetPackage(void);

/* Package loader: makes sure the mutexes exist.  Cannot fail. */
void bsfLoader(RexxThreadContext *context);

/* Package unloader: tears the Java side down and ends with zolDestroyLocks.
 * The context is not used. */
void bsfUnloader(RexxThreadContext *context);

/* Creates JRST_lock, RII_lock and REGISTRY_lock (in that order, default
 * attributes) the first time it is called in the process; later calls do
 * nothing, so a mutex in use is never re-created. */
void zolInitLocks(void);

/* Ends the library's use of the mutexes.  It leaves them usable: a Java VM
 * or another interpreter instance may still lock them (see lifecycle.cpp). */
void zolDestroyLocks(void);

} /* extern "C" */

#endif /* KORVANE_FRAME_PACKAGE_H */
