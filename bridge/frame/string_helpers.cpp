// string_helpers.cpp - Java strings as default-charset bytes (see
// string_helpers.h).
#include "frame/string_helpers.h"

#include <stdint.h>
#include <stdio.h>

#include "frame/globals.h"

void JNU_ThrowByName(JNIEnv *env, const char *className, const char *message)
{
    jclass clazz = env->FindClass(className);
    if (clazz == NULL)
        return;  // NoClassDefFoundError is pending
    env->ThrowNew(clazz, message);
    env->DeleteLocalRef(clazz);
}

// The bytes of `jstr` in a RexxAllocateMemory buffer of *length + 1 bytes,
// zero-terminated; null with an exception pending.  The byte array made on
// the way is deleted in every case.
static char *copyDefaultCharsetBytes(JNIEnv *env, jstring jstr, jsize *length)
{
    jbyteArray bytes = (jbyteArray)env->CallObjectMethod(jstr, defaultJVM->midStringGetBytes);
    if (env->ExceptionCheck()) {
        if (bytes != NULL)
            env->DeleteLocalRef(bytes);
        return NULL;
    }
    jsize n = env->GetArrayLength(bytes);
    char *buffer = (char *)RexxAllocateMemory((size_t)n + 1);
    if (buffer == NULL) {
        JNU_ThrowByName(env, "java/lang/OutOfMemoryError", NULL);
        env->DeleteLocalRef(bytes);
        return NULL;
    }
    env->GetByteArrayRegion(bytes, 0, n, (jbyte *)buffer);
    buffer[n] = '\0';
    env->DeleteLocalRef(bytes);
    *length = n;
    return buffer;
}

char *JNU_GetStringNativeChars(JNIEnv *env, jstring jstr)
{
    jsize n = 0;
    return copyDefaultCharsetBytes(env, jstr, &n);
}

RexxObjectPtr JNU_GetStringNativeCharsReturningRexxObjectPtr(JNIEnv *env, jstring jstr,
                                                              RexxThreadContext *tc)
{
    jsize n = 0;
    char *buffer = copyDefaultCharsetBytes(env, jstr, &n);
    if (buffer == NULL)
        return NULL;
    RexxStringObject result = tc->NewString(buffer, (size_t)n);  // with the length: zeros stay
    RexxFreeMemory(buffer);
    return result;
}

jbyteArray JNU_NewByteArray(JNIEnv *env, size_t length)
{
    if (length > (size_t)INT32_MAX) {
        char text[128];
        snprintf(text, sizeof text, "%zu bytes do not fit in a Java byte array", length);
        JNU_ThrowByName(env, "java/lang/OutOfMemoryError", text);
        return NULL;
    }
    return env->NewByteArray((jsize)length);
}

jstring JNU_NewStringNative(JNIEnv *env, const char *chars, size_t n)
{
    jbyteArray bytes = JNU_NewByteArray(env, n);
    if (bytes == NULL)
        return NULL;  // OutOfMemoryError is pending
    if (n == 0) {
        env->DeleteLocalRef(bytes);
        return (jstring)env->NewLocalRef(defaultJVM->jstrEmpty);
    }
    env->SetByteArrayRegion(bytes, 0, (jsize)n, (const jbyte *)chars);
    jstring result = (jstring)env->NewObject(defaultJVM->clzString, defaultJVM->midStringInit, bytes);
    env->DeleteLocalRef(bytes);
    if (env->ExceptionCheck())
        return NULL;  // a constructor that threw made no object
    return result;
}

jstring JNU_CreateJavaString(JNIEnv *env, RexxThreadContext *tc, RexxStringObject rs)
{
    size_t n = tc->StringLength(rs);
    if (n == 0)
        return defaultJVM->jstrEmpty;
    return JNU_NewStringNative(env, tc->ObjectToStringValue(rs), n);
}

void JNU_MessageBox(JNIEnv *env, const char *message)
{
    jclass pane = env->FindClass("javax/swing/JOptionPane");
    if (pane == NULL)
        return;
    jmethodID show = env->GetStaticMethodID(pane, "showMessageDialog",
                                            "(Ljava/awt/Component;Ljava/lang/Object;)V");
    jstring text = show != NULL ? env->NewStringUTF(message) : NULL;
    if (text != NULL) {
        env->CallStaticVoidMethod(pane, show, (jobject)NULL, text);
        env->DeleteLocalRef(text);
    }
    env->DeleteLocalRef(pane);
}
