/*
 * jvm_record.h - the record of the one Java VM the library works with.
 *
 * The process has a single STRUCT_JVM, varDefaultJVM, reached through
 * defaultJVM (frame/globals.h).  A record whose `jvm` is null is empty.  The
 * fields marked "global ref" hold JNI global references owned by the record;
 * the unloaders release them and clear the record with size_STRUCT_JVM.
 * Method IDs need no release.
 */
#ifndef KORVANE_JVM_JVM_RECORD_H
#define KORVANE_JVM_JVM_RECORD_H

#include <jni.h>

/* 25 pointer-sized fields; their order is part of the library's interface. */
typedef struct STRUCT_JVM {
    JavaVM *jvm;                      /* the VM; null: the record is empty */
    jobject rexxAndJavaObject;        /* global ref: RexxAndJava set up for Rexx */
    jclass clzObject;                 /* global ref: java/lang/Object */
    jclass clzRexxAndJava;            /* global ref: RexxAndJava */
    jmethodID midConvFromJNI;         /* RexxAndJava methods ... */
    jmethodID midConvFromRexx;
    jmethodID midGetRexxEngine;
    jmethodID midHashCode;
    jmethodID midJavaCallBSF;
    jmethodID midLookupBean4JNI;
    jmethodID midMakeString4Rexx;
    jmethodID midRegisterBean4JNI;
    jmethodID midUnregisterBean;      /* ... up to here */
    jclass clzRexxException;          /* global ref: RexxException */
    jmethodID midRexxExceptionInit;
    jclass clzString;                 /* global ref: java/lang/String */
    jmethodID midStringGetBytes;
    jmethodID midStringInit;          /* String(byte[]) */
    jstring jstrEmpty;                /* global ref: the one shared "" */
    jclass clzRexxProxy;              /* global ref: RexxProxy */
    jmethodID midRexxProxyInit;       /* RexxProxy methods ... */
    jmethodID midGetRexxObjectID;
    jmethodID midNewJavaOrExtendedProxyInstanceFromRexx;
    jmethodID midSetBsfRegistryKey;   /* ... up to here */
    jclass clzThrowable;              /* global ref: java/lang/Throwable */
} STRUCT_JVM;

static_assert(sizeof(STRUCT_JVM) == 25 * sizeof(void *),
              "STRUCT_JVM is 25 pointer-sized fields without padding");

extern "C" {

/* Fills an empty record for VM `jvm` with the classes, method IDs and the
 * empty string, looked up with `env` (the calling thread's environment); the
 * class fields and jstrEmpty become global references owned by the record.
 * Does nothing when record->jvm is already set.  Leaves no Java exception
 * pending: a class or method the peer classes lack leaves its field null. */
void init_STRUCT_JVM(JNIEnv *env, STRUCT_JVM *record, JavaVM *jvm);

} /* extern "C" */

#endif /* KORVANE_JVM_JVM_RECORD_H */
