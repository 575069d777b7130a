/*
 * instances.h - the list of interpreter instances the bridge knows.
 *
 * The list hangs from pRoot_RII (frame/globals.h) in insertion order, so its
 * first node is the root instance; RII_lock guards it.  The list owns its
 * nodes (malloc'ed with size_STRUCT_RII, released with free) but not the
 * instances.  An instance is named across the Java boundary by the "%p"
 * text of its RexxInstance pointer.
 */
#ifndef KORVANE_JAVA2REXX_INSTANCES_H
#define KORVANE_JAVA2REXX_INSTANCES_H

#include <jni.h>

#include "rexxapi.h"

typedef struct STRUCT_RII STRUCT_RII;

struct STRUCT_RII {
    STRUCT_RII *pNext;   /* following node, null at the end */
    RexxInstance *riid;  /* the instance */
};

static_assert(sizeof(STRUCT_RII) == 2 * sizeof(void *),
              "STRUCT_RII is two pointers: 8 bytes in 32-bit builds, 16 in 64-bit");

/* Bytes of an instance ID buffer: "0x", one hex digit per nibble of a
 * pointer, and the terminator (11 in 32-bit builds, 19 in 64-bit builds). */
#define RII_ID_SIZE (2 + 2 * sizeof(void *) + 1)

extern "C" {

/* Writes the instance ID of `riid` (its "%p" text) into `id`, always
 * terminated, and returns `id`.  The one formatter of instance IDs. */
char *ZolFormatInstanceID(char id[RII_ID_SIZE], RexxInstance *riid);

/* The instance pointer an ID text names, parsed with "%p"; null when the
 * text is null or does not parse.  The pointer is not checked against the
 * list (ZolFindRexxInterpreterInstance does that). */
RexxInstance *ZolParseInstanceID(const char *id);

/* Appends a node for tc's instance to the list; listing into an empty list
 * also creates the Rexx object registry if the process has none yet.  The
 * same instance may be listed more than once.  Takes RII_lock, then (after
 * releasing it) REGISTRY_lock; call with no lock of the library held.
 * Returns 1. */
int ZolAddRexxInterpreterInstanceToList(RexxThreadContext *tc);

/* True when some listed node holds exactly `riid`; a null pointer never
 * matches.  Takes RII_lock. */
bool ZolFindRexxInterpreterInstance(RexxInstance *riid);

/* Detaches tc, attached for a call from Java, from its instance.  Leaving
 * the instance runs the UNINITs of what the call released, and they may call
 * Java: a Java exception pending for the Java caller is kept aside meanwhile
 * and thrown again afterwards, in place of any an UNINIT left. */
void ZolDetachFromInstance(JNIEnv *env, RexxThreadContext *tc);

/* RexxAndJava.jniGetRexxInterpreterInstanceRoot(): the ID of the root
 * instance as a new local Java string, or null (no exception) while the list
 * is empty.  Takes RII_lock only to read the root, never across the JNI call;
 * a failing string creation leaves the VM's exception pending. */
JNIEXPORT jstring JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniGetRexxInterpreterInstanceRoot(JNIEnv *env,
                                                                                jobject rajo);

} /* extern "C" */

#endif /* KORVANE_JAVA2REXX_INSTANCES_H */
