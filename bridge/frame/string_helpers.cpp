// string_helpers.cpp - Java strings as default-charset bytes (see
// string_helpers.h).
#include "frame/string_helpers.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "frame/globals.h"

// Results up to this length that pass the ASCII test are read into a stack
// buffer; longer ones take the byte[] path, where one copy more is small.
#define ASCII_RESULT_MAX 1024

void JNU_ThrowByName(JNIEnv *env, const char *className, const char *message)
{
    jclass clazz = env->FindClass(className);
    if (clazz == NULL)
        return;  // NoClassDefFoundError is pending
    env->ThrowNew(clazz, message);
    env->DeleteLocalRef(clazz);
}

/* ---- plain ASCII text ---- */

// Whether Java's default charset is one of the known ones that read and
// write the bytes 1 to 127 as the characters of those codes, one for one,
// as modified UTF-8 does.  Then plain ASCII text crosses by NewStringUTF and
// GetStringUTFRegion and needs no byte[] and no call into Java.  Java fixes
// the default charset when its VM starts and a process holds one VM, so the
// charset is asked once; a failure to ask answers no and is asked again.
static bool defaultCharsetIsAsciiCompatible(JNIEnv *env)
{
    static std::atomic<int> known(-1);
    int answer = known.load(std::memory_order_relaxed);
    if (answer >= 0)
        return answer == 1;
    jclass charset = env->FindClass("java/nio/charset/Charset");
    jmethodID current = charset == NULL ? NULL
        : env->GetStaticMethodID(charset, "defaultCharset", "()Ljava/nio/charset/Charset;");
    jmethodID nameOf = current == NULL ? NULL : env->GetMethodID(charset, "name", "()Ljava/lang/String;");
    jobject value = nameOf == NULL ? NULL : env->CallStaticObjectMethod(charset, current);
    jstring name = value == NULL || env->ExceptionCheck() ? NULL : (jstring)env->CallObjectMethod(value, nameOf);
    const char *text = name == NULL || env->ExceptionCheck() ? NULL : env->GetStringUTFChars(name, NULL);
    if (text != NULL) {
        answer = strcmp(text, "UTF-8") == 0 || strcmp(text, "US-ASCII") == 0 ||
                 strncmp(text, "ISO-8859-", 9) == 0 || strncmp(text, "windows-125", 11) == 0;
        env->ReleaseStringUTFChars(name, text);
        known.store(answer, std::memory_order_relaxed);
    }
    if (env->ExceptionCheck())
        env->ExceptionClear();  // not known: the byte[] path is always right
    env->DeleteLocalRef(charset);
    env->DeleteLocalRef(value);
    env->DeleteLocalRef(name);
    return answer == 1;
}

// Whether the n bytes are all in 1..127: the same text in modified UTF-8
// and in every ASCII-compatible charset.
static bool isPlainAscii(const char *chars, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)chars[i];
        if (c == 0 || c > 127)
            return false;
    }
    return true;
}

// The length of `jstr` when it holds only characters 1..127 and at most
// ASCII_RESULT_MAX of them (modified UTF-8 then spends one byte on each, and
// two on a zero); -1 otherwise.
static jsize plainAsciiLength(JNIEnv *env, jstring jstr)
{
    jsize n = env->GetStringLength(jstr);
    if (n > ASCII_RESULT_MAX || env->GetStringUTFLength(jstr) != n || !defaultCharsetIsAsciiCompatible(env))
        return -1;
    return n;
}

/* ---- the helpers ---- */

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
    jsize n = plainAsciiLength(env, jstr);
    if (n >= 0) {
        char text[ASCII_RESULT_MAX + 1];  // the VM adds a zero
        env->GetStringUTFRegion(jstr, 0, n, text);
        return tc->NewString(text, (size_t)n);
    }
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
    const char *chars = tc->StringData(rs);  // zero-terminated after n bytes
    if (isPlainAscii(chars, n) && defaultCharsetIsAsciiCompatible(env))
        return env->NewStringUTF(chars);  // null with an OutOfMemoryError pending
    return JNU_NewStringNative(env, chars, n);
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
