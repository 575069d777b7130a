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

/* ---- Commands to Java (rexx2java/bsf.cpp). */

/* Sends all arguments (omitted ones too) as a String[] to the thread's
 * RexxAndJava javaCallBSF and returns its result as a Rexx string ("" for
 * null).  Plain Rexx objects go as keys of new RexxProxy objects, each
 * holding one more reference in the Rexx object registry.  Raises 40.900
 * and returns no value when the thread cannot reach Java, and returns "-1"
 * after raising 40.900 for a Java exception (also one an earlier call left
 * pending on the thread, reported before any Java call); both texts are
 * also left in BSF_ERROR_MESSAGE.  Every key the rajo made for the call is
 * released, whichever step fails.  No value, with an exception pending, when
 * the result cannot be converted. */
RexxObjectPtr BSF_impl(RexxCallContext *context, RexxArrayObject args);

/* ---- Rexx objects handed to Java (proxies/proxy_routines.cpp). */

/* Exports argument 1 (code in a String or Method first becomes an object
 * through BSF_OnTheFly.cls) and the optional user data (argument 2) to Java
 * as a RexxProxy, made to implement or extend the Java types named by the
 * later arguments when there are any.  Returns the proxy's registry key as
 * Rexx sees it (BSF.WRAP'ed when marked); .nil or NULL after raising 40.900.
 * The registrations stay even when a later Java step fails.  An object (or
 * user data) whose IDENTITYHASH fails gets no proxy: NULL, with that
 * condition pending. */
RexxObjectPtr BsfCreateRexxProxy_impl(RexxCallContext *context, RexxArrayObject args);
/* The Rexx object behind a Rexx-side proxy of a Java RexxProxy (option O or
 * omitted), its user data (U) or its registry count (R), each .nil when
 * there is none; .nil after raising 40.900.  Changes nothing. */
RexxObjectPtr BsfRexxProxy_impl(RexxCallContext *context, RexxObjectPtr proxy, CSTRING option);

/* ---- Starting and ending a Java VM from Rexx (jvm/java_vm.cpp). */

/* Loads the VM library, creates the VM with the non-empty `options` (and
 * CLASSPATH as the class path unless an option gives one) and lets the Java
 * peer set up its interface on this thread: "0"; otherwise raises 40.900 and
 * returns the negative code ("-999" a VM exists, "-992", "-995", "-994",
 * "-993", "-990" the peer threw, also set in BSF_ERROR_MESSAGE). */
CSTRING BsfLoadJava_impl(RexxCallContext *context, RexxArrayObject options);
/* Ends the VM that BsfLoadJava created: empties the thread registry, releases
 * the JVM record and destroys the VM, returning its result ("0"); raises
 * 40.900 and returns "-998" (no VM), "-999" (Java started the bridge) or
 * "-997" (this thread cannot reach the VM; nothing changed). */
RexxStringObject BsfUnloadJava_impl(RexxCallContext *context);

/* ---- Raw bytes and Java exception control (rexx2java/raw_bytes.cpp,
 *      rexx2java/java_exception.cpp). */

/* A Rexx string becomes a new registered Java byte[] (the BSF-wrapped key,
 * or the plain key without a .local BSF); a BSF proxy of a byte[] becomes a
 * Rexx string of its bytes.  Argument 2 (whether passed is read from the
 * call's descriptors, so 0 counts) limits the bytes copied.  Failures raise
 * 40.900 and return .nil, .false or NULL; nothing stays pending in Java,
 * also not an exception an earlier call left (reported as error 5). */
RexxObjectPtr BsfRawBytes_impl(RexxCallContext *context, RexxObjectPtr value, size_t length);
/* BsfRawBytes without a length; its "not found" error is 3, Java's is 4. */
RexxObjectPtr BsfRawBytes_ORI_impl(RexxCallContext *context, RexxObjectPtr value);
/* Check ("CH"), clear ("CL"), fetch ("O") or throw ("T") the thread's Java
 * exception, or "F" a fatal error.  Throw leaves its exception pending for
 * the Java caller; Occurred leaves the fetched one pending.  Failures raise
 * 40.900 and return .false, or NULL when the thread cannot be attached. */
RexxObjectPtr BsfJavaException_impl(RexxCallContext *context, CSTRING option, RexxObjectPtr exception);

} /* extern "C" */

#endif /* KORVANE_FRAME_ROUTINES_H */
