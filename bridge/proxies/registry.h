/*
 * registry.h - the Rexx object registry: the Rexx objects Java holds proxies
 * for, kept alive and counted.
 *
 * Four collections shared by every interpreter instance of the process
 * (frame/globals.h), all keyed by the object ID, the object's IDENTITYHASH
 * text:
 *   OREXX_REGISTRY             the object; being an item of this global
 *                              reference is what keeps it alive
 *   OREXX_REGISTRY_REFCOUNTER  how many Java proxies were handed out for it
 *   OREXX_REGISTRY_PACKAGE     the package its first exporter supplied (.nil
 *                              when none); written, never read
 *   OREXX_RII2_OID_RELATION    instance ID -> object IDs first exported there
 * REGISTRY_lock makes every check-then-update on them atomic.  Only built-in
 * collection methods run while it is held, and no other lock of the library
 * is held with it.  The collections exist once an instance has been listed
 * (java2rexx/instances.h); every function below except the creator needs them.
 */
#ifndef KORVANE_PROXIES_REGISTRY_H
#define KORVANE_PROXIES_REGISTRY_H

#include <jni.h>

#include "rexxapi.h"

extern "C" {

/* Creates the four collections as global references, unless the process has
 * them already; they are never released or replaced.  Takes REGISTRY_lock;
 * call with no lock of the library held. */
void ZolCreateRexxObjectRegistry(RexxThreadContext *tc);

/* Registers one more Java proxy for `object`: the first registration makes
 * the entry (count 1, `package` or .nil when it is null, a relation item
 * under the ID of tc's instance), every later one adds 1 to the count and
 * changes nothing else.  Returns the object ID text, owned by the interpreter
 * and valid as long as tc; null (with nothing registered) when the object
 * answers no IDENTITYHASH, whose condition then stays pending on tc. */
const char *ZolAddProxyObject(RexxThreadContext *tc, RexxObjectPtr object, RexxObjectPtr package);

/* Gives back one reference to the object registered under `id`: its count
 * falls by 1, and at 0 or less the entry leaves the three directories, with
 * its relation item under the ID of tc's instance.  Returns the new count,
 * or -1 when nothing is registered under `id`.  Takes REGISTRY_lock. */
jint ZolReleaseProxyObject(RexxThreadContext *tc, RexxStringObject id);

/* The object registered under `id`, or .nil when none is. */
RexxObjectPtr ZolGetProxyObject(RexxThreadContext *tc, RexxStringObject id);

/* The same for the ID's zero-terminated text. */
RexxObjectPtr ZolGetProxyObjectByText(RexxThreadContext *tc, const char *id);

/* The sweep when an instance leaves while Java started the bridge: every
 * object ID filed under `instanceId` in the relation loses one reference and
 * that relation item; an entry whose count falls to 0 or less leaves the
 * three directories.  Holds REGISTRY_lock for the whole sweep; tc must be a
 * context of a live instance. */
void ZolReleaseInstanceObjects(RexxThreadContext *tc, RexxStringObject instanceId);

} /* extern "C" */

#endif /* KORVANE_PROXIES_REGISTRY_H */
