// bsf.cpp - the BSF routine: Rexx values out as a Java String[], the result
// string back.
//
// Each call is one attach/detach bracket.  JRST_lock is held only around the
// registry calls, never while Java, the interpreter or the Rexx object
// registry runs.  The first Java exception pending during the
// conversion ends it: javaCallBSF is not called and the exception is
// reported as error 3, as one thrown by javaCallBSF would be.  The thread
// may never return to Java (it started the VM, or runs a long Rexx program
// for Java), so each call makes its JNI local references in a frame of its
// own.  Strings, the common arguments, make one local reference each, which
// goes as soon as the array holds it; an exported object makes several, in
// a frame of its own.
#include <pthread.h>
#include <stdint.h>
#include <string.h>

#include "frame/errors.h"
#include "frame/globals.h"
#include "frame/routines.h"
#include "frame/string_helpers.h"
#include "java2rexx/instances.h"
#include "jvm/error_texts.h"
#include "jvm/jvm_record.h"
#include "jvm/registry.h"
#include "proxies/registry.h"


// Local references one argument's conversion makes at most (engine, two
// IDs, proxy, key and its unmarked form), and those of the call around it.
#define ARGUMENT_FRAME_SIZE 16
#define CALL_FRAME_SIZE 16

// The exported proxies' keys of one call, released after javaCallBSF.  The
// array is made with the first export; most calls export nothing.
typedef struct {
    jobjectArray keys;
    jsize count;
    jsize size;
} BSF_KEYS;

// Whether the argument names a Java-side object: the Rexx representatives
// that the support package makes for Java objects.
static bool isJavaRepresentative(RexxThreadContext *tc, RexxObjectPtr o)
{
    if (tc->IsOfType(o, "BSF") || tc->HasMethod(o, "UNO.GETDEFINITION"))
        return true;
    return tc->IsOfType(o, "CLASS") && tc->HasMethod(o, "BSF.LOADCLASS");
}

// The key `key` with a three-character type marker ("<o>") dropped.  Returns
// `key` itself when it has none, null with a Java exception pending when its
// text cannot be read.
static jstring keyWithoutMarker(JNIEnv *env, jstring key)
{
    char *text = JNU_GetStringNativeChars(env, key);
    if (text == NULL)
        return NULL;
    jstring result = key;
    if (text[0] == '<' && text[1] != '\0' && text[2] == '>')
        result = env->NewStringUTF(text + 3);
    RexxFreeMemory(text);
    return result;
}

// Exports `o` to Java for this call: registers it (one more reference), wraps
// it in a new RexxProxy and has the rajo register the proxy.  Returns the
// proxy's key; null when a Java exception is pending or (with *rexxFailed
// set) when the object has no ID, whose Rexx condition then stays pending.
// Once made, the proxy owns the registry reference and gives it back when
// Java lets go of it; a failure before that gives it back here.  A key the
// rajo made is on *keys as soon as it exists, so it is released whichever
// later step fails.
static jstring exportRexxObject(RexxCallContext *context, STRUCT_PARAM *p, RexxObjectPtr o,
                                BSF_KEYS *keys, bool *rexxFailed)
{
    JNIEnv *env = p->env;
    RexxThreadContext *tc = context->threadContext;
    jobject engine = env->CallObjectMethod(p->rajo, defaultJVM->midGetRexxEngine);
    if (env->ExceptionCheck())
        return NULL;
    const char *id = ZolAddProxyObject(tc, o, NULL);
    if (id == NULL) {
        *rexxFailed = true;
        return NULL;
    }
    char riid[RII_ID_SIZE];
    jstring jRiid = env->NewStringUTF(ZolFormatInstanceID(riid, p->riid));
    jstring jId = jRiid == NULL ? NULL : env->NewStringUTF(id);
    jobject proxy = jId == NULL ? NULL
                                : env->NewObject(defaultJVM->clzRexxProxy, defaultJVM->midRexxProxyInit,
                                                 jRiid, jId, (jstring)NULL, engine);
    if (proxy == NULL) {
        // No proxy came to own the reference just taken: it goes back.
        ZolReleaseProxyObject(tc, tc->NewStringFromAsciiz(id));
        return NULL;
    }
    jstring key = (jstring)env->CallObjectMethod(p->rajo, defaultJVM->midMakeString4Rexx, proxy);
    if (env->ExceptionCheck())
        return NULL;
    jsize slot = keys->count++;
    env->SetObjectArrayElement(keys->keys, slot, key);
    if (key != NULL && env->IsInstanceOf(proxy, defaultJVM->clzRexxProxy)) {
        key = keyWithoutMarker(env, key);
        if (key == NULL)
            return NULL;  // the marked key stays on the list: the best there is to release
        env->SetObjectArrayElement(keys->keys, slot, key);
        env->CallVoidMethod(proxy, defaultJVM->midSetBsfRegistryKey, key);
        if (env->ExceptionCheck())
            return NULL;
    }
    return key;
}

// Stores `element` (a local reference, the shared empty string or null) as
// element i and lets go of the local reference.  False when `element` is
// null after a failure, with the Java exception pending.
static bool storeElement(JNIEnv *env, jobjectArray command, jsize i, jstring element)
{
    if (element == NULL)
        return false;
    env->SetObjectArrayElement(command, i, element);
    if (element != defaultJVM->jstrEmpty)
        env->DeleteLocalRef(element);
    return true;
}

// Short arguments recur from call to call (the command, a method name, an
// object's key), so their Java strings are kept as global references in a
// small table that all threads share.  A call takes the table's lock once,
// for all its arguments, and only by a try-lock: a call that finds it busy
// makes strings of its own, and nobody waits.  An entry belongs to the VM
// (and its shared empty string) it was made under; one left from an earlier
// VM is never used nor deleted.  A slot's entry that was used since the last
// miss there stays once more, so that an argument that changes on every
// call does not push a recurring one out.
#define STRING_CACHE_SLOTS 64
#define STRING_CACHE_TEXT 32

typedef struct {
    jstring string;  // global reference; null: free
    JavaVM *vm;
    jstring vmEmpty;
    bool used;
    size_t length;
    char text[STRING_CACHE_TEXT];
} CACHED_STRING;

static CACHED_STRING stringCache[STRING_CACHE_SLOTS];
static pthread_mutex_t stringCacheLock = PTHREAD_MUTEX_INITIALIZER;

static CACHED_STRING *cacheSlot(const char *text, size_t n)
{
    uint32_t h = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < n; ++i)
        h = (h ^ (unsigned char)text[i]) * 16777619u;
    return &stringCache[h % STRING_CACHE_SLOTS];
}

static JavaVM *currentVm(void)
{
    return __atomic_load_n(&defaultJVM->jvm, __ATOMIC_ACQUIRE);
}

static bool ofThisVm(const CACHED_STRING *e)
{
    return e->string != NULL && e->vm == currentVm() && e->vmEmpty == defaultJVM->jstrEmpty;
}

// Stores the table's string for the text as element i; false when it has
// none.  The caller holds the table's lock.
static bool storeCachedString(JNIEnv *env, jobjectArray command, jsize i, const char *text, size_t n)
{
    CACHED_STRING *e = cacheSlot(text, n);
    if (!ofThisVm(e) || e->length != n || memcmp(e->text, text, n) != 0)
        return false;
    e->used = true;
    env->SetObjectArrayElement(command, i, e->string);
    return true;
}

// Offers a string just made for the text to the table, whose lock the caller
// holds.  A failed global reference leaves the table as it was, with no
// exception pending.
static void offerCachedString(JNIEnv *env, jstring string, const char *text, size_t n)
{
    CACHED_STRING *e = cacheSlot(text, n);
    bool current = ofThisVm(e);
    if (current && e->used) {
        e->used = false;
    } else {
        jstring kept = (jstring)env->NewGlobalRef(string);
        if (kept != NULL) {
            if (current)
                env->DeleteGlobalRef(e->string);
            e->string = kept;
            e->vm = currentVm();
            e->vmEmpty = defaultJVM->jstrEmpty;
            e->used = false;
            e->length = n;
            memcpy(e->text, text, n);
        } else if (env->ExceptionCheck()) {
            env->ExceptionClear();
        }
    }
}

// Element i for a plain Rexx string; through the table when the call holds
// its lock.
static bool storeString(JNIEnv *env, RexxThreadContext *tc, jobjectArray command, jsize i,
                        RexxStringObject s, bool tableHeld)
{
    size_t n = tc->StringLength(s);
    if (!tableHeld || n == 0 || n > STRING_CACHE_TEXT)
        return storeElement(env, command, i, JNU_CreateJavaString(env, tc, s));
    const char *text = tc->StringData(s);
    if (storeCachedString(env, command, i, text, n))
        return true;
    jstring element = JNU_CreateJavaString(env, tc, s);
    if (element != NULL)
        offerCachedString(env, element, text, n);
    return storeElement(env, command, i, element);
}

// Element i for a Rexx object that is neither a string nor a representative:
// its proxy's key.  The key list lives in the call's frame, the rest in a
// frame of the argument's own.
static bool storeExport(RexxCallContext *context, STRUCT_PARAM *p, jobjectArray command, jsize i,
                        RexxObjectPtr o, BSF_KEYS *keys, bool *rexxFailed)
{
    JNIEnv *env = p->env;
    if (keys->keys == NULL) {
        keys->keys = env->NewObjectArray(keys->size, defaultJVM->clzString, NULL);
        if (keys->keys == NULL)
            return false;  // OutOfMemoryError pending
    }
    if (env->PushLocalFrame(ARGUMENT_FRAME_SIZE) != 0)
        return false;
    jstring element = exportRexxObject(context, p, o, keys, rexxFailed);
    bool ok = !*rexxFailed && !env->ExceptionCheck();
    if (ok)
        env->SetObjectArrayElement(command, i, element);
    env->PopLocalFrame(NULL);
    return ok;
}

// Element i of the command array for argument `o` (null: omitted).  Returns
// false when the conversion must stop: a Java exception is pending, or
// *rexxFailed says a Rexx condition is.  A plain string is asked for first:
// it is the common argument, reading it takes no interpreter lock, and the
// type test by class name costs more.
static bool convertArgument(RexxCallContext *context, STRUCT_PARAM *p, jobjectArray command,
                            jsize i, RexxObjectPtr o, BSF_KEYS *keys, bool *rexxFailed, bool tableHeld)
{
    JNIEnv *env = p->env;
    RexxThreadContext *tc = context->threadContext;
    if (o != NULL && tc->IsString(o))
        return storeString(env, tc, command, i, (RexxStringObject)o, tableHeld);
    if (o == NULL || o == tc->Nil()) {
        env->SetObjectArrayElement(command, i, NULL);
        return true;
    }
    if (tc->IsOfType(o, "STRING"))
        return storeElement(env, command, i, JNU_CreateJavaString(env, tc, tc->ObjectToString(o)));
    if (isJavaRepresentative(tc, o))
        return storeElement(env, command, i,
                            env->NewStringUTF(tc->ObjectToStringValue(tc->ObjectToString(o))));
    return storeExport(context, p, command, i, o, keys, rexxFailed);
}

// Drops the Java registry entries of the exported proxies.  Best effort: an
// exception from unregisterBean is cleared so the others still go.
static void releaseKeys(JNIEnv *env, jobject rajo, BSF_KEYS *keys)
{
    if (keys->keys == NULL)
        return;
    for (jsize i = 0; i < keys->count; ++i) {
        jobject key = env->GetObjectArrayElement(keys->keys, i);
        if (key == NULL)
            continue;
        env->CallBooleanMethod(rajo, defaultJVM->midUnregisterBean, key);
        if (env->ExceptionCheck())
            env->ExceptionClear();
        env->DeleteLocalRef(key);
    }
}

static void detachLocked(STRUCT_PARAM *p)
{
    pthread_mutex_lock(&JRST_lock);
    environmentDetachFrom(p, 0);
    pthread_mutex_unlock(&JRST_lock);
}

// Error 3: the pending Java exception's text into BSF_ERROR_MESSAGE and a
// raised 40.900.  Leaves no Java exception pending.
static void reportJavaException(RexxCallContext *context, JNIEnv *env)
{
    ZolRaiseJavaExceptionError(context, env, "BSF", "3", "Java exception occurred: [%s]");
}

// Steps 2 to 9 inside the call's local frame: the arguments out, javaCallBSF,
// the keys released, the result back.  Null after a raised condition or when
// the result cannot be converted (then with its exception pending).
static RexxObjectPtr callJava(RexxCallContext *context, STRUCT_PARAM *p, RexxArrayObject args)
{
    JNIEnv *env = p->env;
    RexxThreadContext *tc = context->threadContext;
    jsize n = (jsize)tc->ArraySize(args);
    jobjectArray command = env->NewObjectArray(n, defaultJVM->clzString, defaultJVM->jstrEmpty);
    BSF_KEYS keys = {NULL, 0, n};
    bool rexxFailed = false;
    bool converted = command != NULL;
    bool tableHeld = converted && pthread_mutex_trylock(&stringCacheLock) == 0;
    for (jsize i = 0; converted && i < n; ++i)
        converted = convertArgument(context, p, command, i, tc->ArrayAt(args, (size_t)i + 1),
                                    &keys, &rexxFailed, tableHeld);
    if (tableHeld)
        pthread_mutex_unlock(&stringCacheLock);
    if (rexxFailed) {
        // The object's condition is the failure the caller sees.
        releaseKeys(env, p->rajo, &keys);
        return NULL;
    }

    jstring result = NULL;
    if (converted)
        result = (jstring)env->CallObjectMethod(p->rajo, defaultJVM->midJavaCallBSF, command);
    if (env->ExceptionCheck()) {
        reportJavaException(context, env);
        releaseKeys(env, p->rajo, &keys);
        return context->NewStringFromAsciiz("-1");
    }
    releaseKeys(env, p->rajo, &keys);
    if (result == NULL)
        return context->NewStringFromAsciiz("");
    return JNU_GetStringNativeCharsReturningRexxObjectPtr(env, result, tc);
}

RexxObjectPtr BSF_impl(RexxCallContext *context, RexxArrayObject args)
{
    STRUCT_PARAM p;
    if (!ZolAttachForRoutine(context, &p, "routine/BSF(), error 3"))
        return NULL;
    JNIEnv *env = p.env;
    // An exception left pending by an earlier call on this thread (a Java
    // exception thrown from Rexx, a result that could not be converted) is
    // reported before any Java call is made; so is a frame that cannot be had.
    if (env->ExceptionCheck() || env->PushLocalFrame(CALL_FRAME_SIZE) != 0) {
        reportJavaException(context, env);
        detachLocked(&p);
        return context->NewStringFromAsciiz("-1");
    }
    RexxObjectPtr r = callJava(context, &p, args);
    env->PopLocalFrame(NULL);
    detachLocked(&p);
    return r;
}
