/*
 * release.h - Java giving back the Rexx objects it held proxies for.
 */
#ifndef KORVANE_PROXIES_RELEASE_H
#define KORVANE_PROXIES_RELEASE_H

#include <jni.h>

extern "C" {

/* RexxAndJava.jniUnregisterRexxObject(String objectID): Java drops one proxy
 * of the Rexx object registered under objectID.  Answers the count left
 * (0: the entry left the three directories and the root instance's relation
 * item), -1 for an unregistered ID (nothing changed) or a null one (then a
 * RexxException with code 0 is pending, an IllegalStateException with the
 * same text while the JVM record is empty), -2 while Rexx started the bridge
 * (ignored), -100 when no interpreter instance is listed, -101 when the
 * thread cannot attach to the root instance.  Attaches the calling thread to
 * the root instance for the call; takes RII_lock, then REGISTRY_lock, never
 * both.  A failing copy of the ID (out of memory) answers -1, with an
 * OutOfMemoryError pending when Java could not give the characters. */
JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniUnregisterRexxObject(JNIEnv *env, jobject rajo,
                                                                      jstring objectID);

} /* extern "C" */

#endif /* KORVANE_PROXIES_RELEASE_H */
