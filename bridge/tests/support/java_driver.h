// java_driver.h - the Java driver of a bridge test that runs threads in the
// test's JVM: a static run(int, int, int, int) that answers null when all
// went well, else what failed ("timeout: ..." when its threads hang); and
// what such a test reads back afterwards.
#ifndef KORVANE_TESTS_JAVA_DRIVER_H
#define KORVANE_TESTS_JAVA_DRIVER_H

#include <jni.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include "frame/globals.h"

inline std::string textOf(JNIEnv *env, jstring s)
{
    const char *chars = env->GetStringUTFChars(s, NULL);
    std::string text = chars != NULL ? chars : "<no chars>";
    env->ReleaseStringUTFChars(s, chars);
    return text;
}

// Calls `className`'s run(a, b, rounds, limitSeconds); answers "" when it
// passed, else why not.  A timeout ends the process at once with status
// 124: the threads that hang would keep it from ending.
inline std::string runJavaDriver(JNIEnv *env, const char *className, int a, int b, int rounds, int limitSeconds)
{
    jclass driver = env->FindClass(className);
    jmethodID run = driver != NULL ? env->GetStaticMethodID(driver, "run", "(IIII)Ljava/lang/String;") : NULL;
    if (run == NULL) {
        if (env->ExceptionCheck())
            env->ExceptionDescribe();
        return std::string("no run(IIII) in ") + className;
    }
    jstring failure = (jstring)env->CallStaticObjectMethod(driver, run, a, b, rounds, limitSeconds);
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        return "the driver threw";
    }
    if (failure == NULL)
        return "";
    std::string text = textOf(env, failure);
    if (text.compare(0, 7, "timeout") == 0) {
        fprintf(stderr, "%s: %s\n", className, text.c_str());
        fflush(stderr);
        _Exit(124);
    }
    return text;
}

// The Rexx object registry's entries, read through an instance of its own
// that the library does not list.
inline int registeredObjects()
{
    RexxInstance *riid = NULL;
    RexxThreadContext *tc = NULL;
    if (OREXX_REGISTRY == NULL || !RexxCreateInterpreter(&riid, &tc, NULL))
        return -1;
    int32_t n = -1;
    tc->ObjectToInt32(tc->SendMessage0(OREXX_REGISTRY, "ITEMS"), &n);
    riid->Terminate();
    return n;
}

#endif
