/*
 * routines.h - the typed routines of the "bsf" package.
 *
 * Each routine has two layers.  The entry, named like the routine, is what
 * the interpreter calls: with no argument vector it returns its signature
 * (result type code, one code per argument, 0); with a vector it takes the
 * arguments from slots 1..n, calls the worker and stores the worker's result
 * in slot 0 (typed_entries.cpp).  The worker, named with the ending _impl,
 * does the work.  An omitted optional argument reaches the worker as NULL
 * (or 0 for size_t).  A worker that fails leaves a Rexx condition pending on
 * its call context (the interpreter then drops the result).
 */
#ifndef KORVANE_FRAME_ROUTINES_H
#define KORVANE_FRAME_ROUTINES_H

#include "rexxapi.h"

#define BSF_ROUTINE_ENTRY(name) uint16_t *name(RexxCallContext *context, ValueDescriptor *arguments)

extern "C" {

/* Entries, in the order of the routine table; BsfRawBytes_ORI is not listed
 * in the table but exported. */
BSF_ROUTINE_ENTRY(BSF);
BSF_ROUTINE_ENTRY(BsfAttachToTID);
BSF_ROUTINE_ENTRY(BsfCreateRexxProxy);
BSF_ROUTINE_ENTRY(BsfRexxProxy);
BSF_ROUTINE_ENTRY(BsfDetach);
BSF_ROUTINE_ENTRY(BsfDropFuncs);
BSF_ROUTINE_ENTRY(BsfGetRIID);
BSF_ROUTINE_ENTRY(BsfGetTID);
BSF_ROUTINE_ENTRY(BsfInvokedBy);
BSF_ROUTINE_ENTRY(BsfJavaException);
BSF_ROUTINE_ENTRY(BsfLoadFuncs);
BSF_ROUTINE_ENTRY(BsfLoadJava);
BSF_ROUTINE_ENTRY(BsfQueryAllFunctions);
BSF_ROUTINE_ENTRY(BsfQueryRegisteredFunctions);
BSF_ROUTINE_ENTRY(BsfShowErrorMessage);
BSF_ROUTINE_ENTRY(BsfUnloadJava);
BSF_ROUTINE_ENTRY(BsfVersion);
BSF_ROUTINE_ENTRY(BsfRawBytes);
BSF_ROUTINE_ENTRY(BsfRawBytes_ORI);

/* ---- Information routines (frame/info_routines.cpp); none touches Java. */

/* The version string of this build, ending in "32-bit" or "64-bit". */
CSTRING BsfVersion_impl(RexxCallContext *context);
/* "0" nobody started the bridge (or it was unloaded), "1" Java, "2" Rexx. */
CSTRING BsfInvokedBy_impl(RexxCallContext *context);
/* Do nothing and return "0": the routines are there once the package is. */
CSTRING BsfLoadFuncs_impl(RexxCallContext *context);
CSTRING BsfDropFuncs_impl(RexxCallContext *context);
/* Store the 17 names of ApiFncTable at stem.1..stem.17 and 17 at stem.0, in
 * `stem` or (NULL) a new stem; other tails are left alone.  Returns the stem. */
RexxStemObject BsfQueryAllFunctions_impl(RexxCallContext *context, RexxStemObject stem);
/* The same with the list of the side that started the bridge: the 15 names
 * of ApiFncTable4Java when Java did, else the 17 of ApiFncTable. */
RexxStemObject BsfQueryRegisteredFunctions_impl(RexxCallContext *context, RexxStemObject stem);
/* NULL: reports bShowErrorString as "1" or "0".  Exactly "0" or "1": sets it
 * and returns the value.  Anything else: raises 40.900, switch unchanged. */
CSTRING BsfShowErrorMessage_impl(RexxCallContext *context, CSTRING value);

/* ---- Thread and instance IDs (jvm/thread_routines.cpp,
 *      java2rexx/instances.cpp); neither needs a Java VM. */

/* The calling thread's ID, pthread_self() as unsigned decimal. */
RexxStringObject BsfGetTID_impl(RexxCallContext *context);
/* The ID ("%p" text) of the interpreter instance the routine runs in. */
RexxStringObject BsfGetRIID_impl(RexxCallContext *context);

/* ---- Borrowing and giving back another thread's Java interface
 *      (jvm/thread_routines.cpp). */

/* Joins the group of the registered thread `tid` ("%lu" text): 1 on success;
 * 0 after raising 40.900 (this thread registered already, no such target, or
 * the thread cannot be attached to the VM) or when the target went away. */
logical_t BsfAttachToTID_impl(RexxCallContext *context, CSTRING tid);
/* Gives back the level the thread holds and detaches it from the VM: 1 on
 * success, 0 when it was not registered (no condition) or cannot attach. */
logical_t BsfDetach_impl(RexxCallContext *context);

/* ---- Routines that need the Java side (frame/unavailable.cpp until their
 *      subsystems land): each raises 40.900 "not available" and returns
 *      NULL or 0. */

RexxObjectPtr BSF_impl(RexxCallContext *context, RexxArrayObject args);
RexxObjectPtr BsfCreateRexxProxy_impl(RexxCallContext *context, RexxArrayObject args);
RexxObjectPtr BsfRexxProxy_impl(RexxCallContext *context, RexxObjectPtr proxy, CSTRING option);
RexxObjectPtr BsfJavaException_impl(RexxCallContext *context, CSTRING option, RexxObjectPtr exception);
CSTRING BsfLoadJava_impl(RexxCallContext *context, RexxArrayObject options);
RexxStringObject BsfUnloadJava_impl(RexxCallContext *context);
RexxObjectPtr BsfRawBytes_impl(RexxCallContext *context, RexxObjectPtr value, size_t length);
RexxObjectPtr BsfRawBytes_ORI_impl(RexxCallContext *context, RexxObjectPtr value);

} /* extern "C" */

#endif /* KORVANE_FRAME_ROUTINES_H */
