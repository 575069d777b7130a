// registry.cpp - the Rexx object registry (see registry.h).
#include <pthread.h>
#include <stdint.h>

#include "frame/globals.h"
#include "java2rexx/instances.h"
#include "proxies/registry.h"

static RexxObjectPtr new_global_directory(RexxThreadContext *tc)
{
    return tc->RequestGlobalReference(tc->NewDirectory());
}

static RexxObjectPtr new_global_relation(RexxThreadContext *tc)
{
    RexxObjectPtr relationClass = tc->SendMessage0(tc->GetGlobalEnvironment(), "RELATION");
    return tc->RequestGlobalReference(tc->SendMessage0(relationClass, "NEW"));
}

void ZolCreateRexxObjectRegistry(RexxThreadContext *tc)
{
    pthread_mutex_lock(&REGISTRY_lock);
    if (OREXX_REGISTRY == NULL) {
        OREXX_REGISTRY = new_global_directory(tc);
        OREXX_REGISTRY_PACKAGE = new_global_directory(tc);
        OREXX_REGISTRY_REFCOUNTER = new_global_directory(tc);
        OREXX_RII2_OID_RELATION = new_global_relation(tc);
    }
    pthread_mutex_unlock(&REGISTRY_lock);
}

// The three registry collections are directories: their own look-ups,
// stores and removals answer and do what their AT, HASENTRY, PUT and REMOVE
// messages would, without a message each.
static RexxDirectoryObject directory(RexxObjectPtr collection)
{
    return (RexxDirectoryObject)collection;
}

static const char *text_of(RexxThreadContext *tc, RexxObjectPtr id)
{
    return tc->ObjectToStringValue(id);
}

// The count stored for `id`; a missing count, or one that is not a whole
// number, reads as 0.  Call under REGISTRY_lock.
static int32_t stored_count(RexxThreadContext *tc, RexxObjectPtr id)
{
    int32_t n = 0;
    RexxObjectPtr count = tc->DirectoryAt(directory(OREXX_REGISTRY_REFCOUNTER), text_of(tc, id));
    if (count != NULL)
        tc->ObjectToInt32(count, &n);
    return n;
}

static void store_count(RexxThreadContext *tc, RexxObjectPtr id, int32_t n)
{
    tc->DirectoryPut(directory(OREXX_REGISTRY_REFCOUNTER), tc->Int32ToObject(n), text_of(tc, id));
}

// The entry of a first registration, filed under tc's instance.  Call under
// REGISTRY_lock.
static void add_entry(RexxThreadContext *tc, RexxObjectPtr id, RexxObjectPtr object,
                      RexxObjectPtr package)
{
    char riid[RII_ID_SIZE];
    RexxObjectPtr instanceId = tc->NewStringFromAsciiz(ZolFormatInstanceID(riid, tc->instance));
    const char *text = text_of(tc, id);
    tc->DirectoryPut(directory(OREXX_REGISTRY), object, text);
    tc->DirectoryPut(directory(OREXX_REGISTRY_PACKAGE), package, text);
    tc->DirectoryPut(directory(OREXX_REGISTRY_REFCOUNTER), tc->NewStringFromAsciiz("1"), text);
    tc->SendMessage2(OREXX_RII2_OID_RELATION, "PUT", id, instanceId);
}

// Whether `id` has an entry.  Call under REGISTRY_lock.
static bool is_registered(RexxThreadContext *tc, RexxObjectPtr id)
{
    return tc->DirectoryAt(directory(OREXX_REGISTRY), text_of(tc, id)) != NULL;
}

// Removes the entry of `id` from the three directories (not the relation).
// Call under REGISTRY_lock.
static void remove_entry(RexxThreadContext *tc, RexxObjectPtr id)
{
    const char *text = text_of(tc, id);
    tc->DirectoryRemove(directory(OREXX_REGISTRY), text);
    tc->DirectoryRemove(directory(OREXX_REGISTRY_PACKAGE), text);
    tc->DirectoryRemove(directory(OREXX_REGISTRY_REFCOUNTER), text);
}

// The object's ID as a plain string.  IDENTITYHASH may be the object's own
// method and answer any object, whose STRING method is Rexx code too: both
// run here, before REGISTRY_lock is taken, so that the collections only ever
// see a plain string as the index.  Null with the condition pending on tc.
static RexxStringObject object_id(RexxThreadContext *tc, RexxObjectPtr object)
{
    RexxObjectPtr hash = tc->SendMessage0(object, "IDENTITYHASH");
    if (hash == NULL)
        return NULL;
    bool clean = !tc->CheckCondition();
    RexxStringObject id = tc->ObjectToString(hash);
    if (clean && tc->CheckCondition())
        return NULL;  // STRING raised one
    if (!tc->IsString(id))  // an instance of a subclass of String
        id = tc->NewString(tc->StringData(id), tc->StringLength(id));
    return id;
}

const char *ZolAddProxyObject(RexxThreadContext *tc, RexxObjectPtr object, RexxObjectPtr package)
{
    RexxStringObject id = object_id(tc, object);
    if (id == NULL)
        return NULL;
    // A PUT needs an item: .nil records that the exporter gave no package.
    if (package == NULL)
        package = tc->Nil();
    pthread_mutex_lock(&REGISTRY_lock);
    if (!is_registered(tc, id))
        add_entry(tc, id, object, package);
    else
        store_count(tc, id, stored_count(tc, id) + 1);
    pthread_mutex_unlock(&REGISTRY_lock);
    return tc->ObjectToStringValue(id);
}

RexxObjectPtr ZolGetProxyObject(RexxThreadContext *tc, RexxStringObject id)
{
    return ZolGetProxyObjectByText(tc, tc->ObjectToStringValue(id));
}

RexxObjectPtr ZolGetProxyObjectByText(RexxThreadContext *tc, const char *id)
{
    // The directory's own look-up answers what its "AT" would, without a message.
    pthread_mutex_lock(&REGISTRY_lock);
    RexxObjectPtr object = tc->DirectoryAt((RexxDirectoryObject)OREXX_REGISTRY, id);
    pthread_mutex_unlock(&REGISTRY_lock);
    return object != NULL ? object : tc->Nil();
}

jint ZolReleaseProxyObject(RexxThreadContext *tc, RexxStringObject id)
{
    char riid[RII_ID_SIZE];
    RexxStringObject instanceId = tc->NewStringFromAsciiz(ZolFormatInstanceID(riid, tc->instance));
    jint result = -1;

    pthread_mutex_lock(&REGISTRY_lock);
    if (is_registered(tc, id)) {
        int32_t n = stored_count(tc, id) - 1;
        if (n <= 0) {
            remove_entry(tc, id);
            tc->SendMessage2(OREXX_RII2_OID_RELATION, "REMOVEITEM", id, instanceId);
        } else {
            store_count(tc, id, n);
        }
        result = n;
    }
    pthread_mutex_unlock(&REGISTRY_lock);
    return result;
}

// Drops the reference that `id` holds for the instance, and its relation
// item there.  Call under REGISTRY_lock.
static void release_instance_reference(RexxThreadContext *tc, RexxObjectPtr id,
                                       RexxObjectPtr instanceId)
{
    int32_t n = stored_count(tc, id) - 1;
    if (n <= 0) {
        remove_entry(tc, id);
    } else {
        store_count(tc, id, n);
    }
    tc->SendMessage2(OREXX_RII2_OID_RELATION, "REMOVEITEM", id, instanceId);
}

void ZolReleaseInstanceObjects(RexxThreadContext *tc, RexxStringObject instanceId)
{
    pthread_mutex_lock(&REGISTRY_lock);
    RexxArrayObject ids =
        (RexxArrayObject)tc->SendMessage1(OREXX_RII2_OID_RELATION, "ALLAT", instanceId);
    size_t items = ids != NULL ? tc->ArrayItems(ids) : 0;
    for (size_t i = 1; i <= items; i++) {
        RexxObjectPtr id = tc->ArrayAt(ids, i);
        if (id != NULL)
            release_instance_reference(tc, id, instanceId);
    }
    pthread_mutex_unlock(&REGISTRY_lock);
}
