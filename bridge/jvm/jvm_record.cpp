// jvm_record.cpp - filling the JVM record (see jvm_record.h).
//
// The two tables below are the whole list of Java the library caches: every
// class it keeps a global reference to and every method ID it calls later.
//
// The peer classes (RexxAndJava, RexxException, RexxProxy) need not be on the
// class path when a VM becomes known, e.g. when a plain Java program loads
// the library.  A class or method that cannot be found (or the empty string,
// when it cannot be made) leaves its field null and its exception cleared,
// so the caller goes on with no Java exception pending; the methods of a
// missing class are not looked up at all.  Users of the record check a field
// for null before they rely on it.
#include <stddef.h>

#include "jvm/jvm_record.h"

#define FIELD(name) offsetof(STRUCT_JVM, name)

typedef struct {
    size_t field;  // where the global ref goes
    const char *name;
} CACHED_CLASS;

typedef struct {
    size_t classField;  // the class the method is looked up in
    size_t field;       // where the method ID goes
    const char *name;
    const char *signature;
} CACHED_METHOD;

#define PEER "org/velmora/bsf/engines/rexx/"

static const CACHED_CLASS cachedClasses[] = {
    {FIELD(clzObject), "java/lang/Object"},
    {FIELD(clzRexxAndJava), PEER "RexxAndJava"},
    {FIELD(clzRexxException), PEER "RexxException"},
    {FIELD(clzString), "java/lang/String"},
    {FIELD(clzRexxProxy), PEER "RexxProxy"},
    {FIELD(clzThrowable), "java/lang/Throwable"},
};

static const CACHED_METHOD cachedMethods[] = {
    {FIELD(clzRexxAndJava), FIELD(midConvFromJNI), "convFromJNI",
     "(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/Object;"},
    {FIELD(clzRexxAndJava), FIELD(midConvFromRexx), "convFromRexx",
     "(Ljava/lang/String;)Ljava/lang/Object;"},
    {FIELD(clzRexxAndJava), FIELD(midGetRexxEngine), "getRexxEngine",
     "()Lorg/apache/bsf/BSFEngine;"},
    {FIELD(clzRexxAndJava), FIELD(midHashCode), "hashCode", "()I"},
    {FIELD(clzRexxAndJava), FIELD(midJavaCallBSF), "javaCallBSF",
     "([Ljava/lang/String;)Ljava/lang/String;"},
    {FIELD(clzRexxAndJava), FIELD(midLookupBean4JNI), "lookupBean4JNI",
     "(Ljava/lang/String;)Ljava/lang/Object;"},
    {FIELD(clzRexxAndJava), FIELD(midMakeString4Rexx), "makeString4Rexx",
     "(Ljava/lang/Object;)Ljava/lang/String;"},
    {FIELD(clzRexxAndJava), FIELD(midRegisterBean4JNI), "registerBean4JNI",
     "(Ljava/lang/Object;)Ljava/lang/String;"},
    {FIELD(clzRexxAndJava), FIELD(midUnregisterBean), "unregisterBean",
     "(Ljava/lang/String;)Z"},
    {FIELD(clzRexxException), FIELD(midRexxExceptionInit), "<init>",
     "(ILjava/lang/String;L" PEER "RexxProxy;)V"},
    {FIELD(clzString), FIELD(midStringGetBytes), "getBytes", "()[B"},
    {FIELD(clzString), FIELD(midStringInit), "<init>", "([B)V"},
    {FIELD(clzRexxProxy), FIELD(midRexxProxyInit), "<init>",
     "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;L" PEER "RexxEngine;)V"},
    {FIELD(clzRexxProxy), FIELD(midGetRexxObjectID), "getRexxObjectID",
     "()Ljava/lang/String;"},
    {FIELD(clzRexxProxy), FIELD(midNewJavaOrExtendedProxyInstanceFromRexx),
     "newJavaOrExtendedProxyInstanceFromRexx", "([Ljava/lang/Object;)Ljava/lang/Object;"},
    {FIELD(clzRexxProxy), FIELD(midSetBsfRegistryKey), "setBsfRegistryKey",
     "(Ljava/lang/String;)V"},
};

#define COUNT(table) (sizeof(table) / sizeof((table)[0]))

static void *fieldAt(STRUCT_JVM *record, size_t offset)
{
    return (char *)record + offset;
}

// True (and the exception cleared) when the last JNI call failed.
static bool callFailed(JNIEnv *env)
{
    if (!env->ExceptionCheck())
        return false;
    env->ExceptionClear();
    return true;
}

// A global ref for a local one, which is deleted; null stays null.
static jobject keepGlobally(JNIEnv *env, jobject local)
{
    if (local == NULL)
        return NULL;
    jobject global = env->NewGlobalRef(local);
    env->DeleteLocalRef(local);
    return global;
}

static void cacheClasses(JNIEnv *env, STRUCT_JVM *record)
{
    for (size_t i = 0; i < COUNT(cachedClasses); i++) {
        jclass local = env->FindClass(cachedClasses[i].name);
        if (callFailed(env))
            local = NULL;
        *(jclass *)fieldAt(record, cachedClasses[i].field) = (jclass)keepGlobally(env, local);
    }
}

static void cacheMethods(JNIEnv *env, STRUCT_JVM *record)
{
    for (size_t i = 0; i < COUNT(cachedMethods); i++) {
        const CACHED_METHOD *m = &cachedMethods[i];
        jclass clazz = *(jclass *)fieldAt(record, m->classField);
        if (clazz == NULL)
            continue;  // the class is missing: its field stays null
        jmethodID mid = env->GetMethodID(clazz, m->name, m->signature);
        if (callFailed(env))
            mid = NULL;
        *(jmethodID *)fieldAt(record, m->field) = mid;
    }
}

static void cacheEmptyString(JNIEnv *env, STRUCT_JVM *record)
{
    jstring local = env->NewStringUTF("");
    if (callFailed(env))
        local = NULL;
    record->jstrEmpty = (jstring)keepGlobally(env, local);
}

void init_STRUCT_JVM(JNIEnv *env, STRUCT_JVM *record, JavaVM *jvm)
{
    if (record->jvm != NULL)
        return;
    record->jvm = jvm;
    cacheClasses(env, record);
    cacheMethods(env, record);
    cacheEmptyString(env, record);
}
