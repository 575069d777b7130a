// throwing_package.h - a test package of two routines for Rexx code that
// throws a Java exception for its Java caller.
//
// ThrowJava leaves a Java exception pending on the calling thread, as
// BsfJavaException's throw does for a Rexx callback. UseJava, which an
// UNINIT calls, uses Java as BSF does, notes whether an exception was
// pending when it was called, and leaves one of its own, which must not
// replace the caller's.
#ifndef KORVANE_TESTS_THROWING_PACKAGE_H
#define KORVANE_TESTS_THROWING_PACKAGE_H

#include <jni.h>

#include "rexxapi.h"

struct ThrowingPackage {
    JNIEnv *env = NULL;            // the thread's environment the routines use
    bool uninitCalledJava = false;
    bool uninitSawPendingException = false;
};

inline ThrowingPackage throwingPackage;

inline void throwNamed(JNIEnv *env, const char *className, const char *message)
{
    jclass cls = env->FindClass(className);
    env->ThrowNew(cls, message);
    env->DeleteLocalRef(cls);
}

inline uint16_t *ThrowJava(RexxCallContext *, ValueDescriptor *argv)
{
    static uint16_t signature[] = {RXARG_CSTRING, RXARG_END};
    if (argv == NULL)
        return signature;
    throwNamed(throwingPackage.env, "java/lang/IllegalStateException", "thrown from Rexx");
    argv[0].value.value_CSTRING = "1";
    argv[0].type = RXARG_CSTRING;
    return NULL;
}

inline uint16_t *UseJava(RexxCallContext *, ValueDescriptor *argv)
{
    static uint16_t signature[] = {RXARG_CSTRING, RXARG_END};
    if (argv == NULL)
        return signature;
    JNIEnv *env = throwingPackage.env;
    throwingPackage.uninitSawPendingException = env->ExceptionCheck();
    jclass cls = env->FindClass("java/lang/Integer");
    throwingPackage.uninitCalledJava = cls != NULL;
    if (cls != NULL)
        env->DeleteLocalRef(cls);
    throwNamed(env, "java/lang/IllegalArgumentException", "left by an UNINIT");
    argv[0].value.value_CSTRING = "1";
    argv[0].type = RXARG_CSTRING;
    return NULL;
}

// A new instance that knows the package as the library 'throwtest', with the
// calling thread attached (its context in *tc); false when it cannot be made.
inline bool createThrowingInstance(JNIEnv *env, RexxInstance **riid, RexxThreadContext **tc)
{
    throwingPackage = ThrowingPackage();
    throwingPackage.env = env;
    static RexxRoutineEntry routines[] = {
        {ROUTINE_TYPED_STYLE, 0, "ThrowJava", (void *)ThrowJava, 0, 0},
        {ROUTINE_TYPED_STYLE, 0, "UseJava", (void *)UseJava, 0, 0},
        {0, 0, NULL, NULL, 0, 0},
    };
    static RexxPackageEntry package = {sizeof(RexxPackageEntry), REXX_PACKAGE_API_NO,
                                       REXX_INTERPRETER_VERSION, "throwtest", "1.0", NULL, NULL,
                                       routines, NULL};
    static RexxLibraryPackage registered = {"throwtest", &package};
    RexxOption options[] = {{REGISTER_LIBRARY, {&registered}}, {NULL, {NULL}}};
    return RexxCreateInterpreter(riid, tc, options) == 1;
}

#endif
