// java_fixture.h - the Java side of a bridge test's fixture: the JNIEnv of
// the JVM the test made, and the helpers that make and read Java values
// through it. A pending exception fails the case with its description.
#ifndef KORVANE_TESTS_JAVA_FIXTURE_H
#define KORVANE_TESTS_JAVA_FIXTURE_H

#include <jni.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/globals.h"

class JavaFixture : public testing::Test {
protected:
    JNIEnv *env = NULL;

    std::string describeException()
    {
        if (env != NULL && env->ExceptionCheck())
            env->ExceptionDescribe();  // prints and clears
        return "see the Java exception above";
    }

    jstring jstr(const char *text) { return text != NULL ? env->NewStringUTF(text) : NULL; }
    std::string text(jstring s)
    {
        if (s == NULL)
            return "null";
        const char *chars = env->GetStringUTFChars(s, NULL);
        std::string copy = chars;
        env->ReleaseStringUTFChars(s, chars);
        return copy;
    }
    jobjectArray javaArray(std::vector<const char *> elements)
    {
        jobjectArray a = env->NewObjectArray((jsize)elements.size(), defaultJVM->clzObject, NULL);
        for (size_t i = 0; i < elements.size(); i++)
            env->SetObjectArrayElement(a, (jsize)i, jstr(elements[i]));
        return a;
    }
    jobject field(jobject o, const char *name, const char *signature)
    {
        jobject value = env->GetObjectField(o, env->GetFieldID(env->GetObjectClass(o), name, signature));
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
        return value;
    }
    bool isA(jobject o, const char *className)
    {
        jclass cls = env->FindClass(className);
        return o != NULL && cls != NULL && env->IsInstanceOf(o, cls);
    }
    // How a Java result reads: "null", "String:x", "Integer:12", "RexxProxy:<id>".
    std::string describe(jobject o)
    {
        if (o == NULL)
            return "null";
        if (isA(o, "org/velmora/bsf/engines/rexx/RexxProxy"))
            return "RexxProxy:" + text((jstring)field(o, "objectId", "Ljava/lang/String;"));
        jclass cls = env->GetObjectClass(o);
        jstring name = (jstring)env->CallObjectMethod(
            cls, env->GetMethodID(env->GetObjectClass(cls), "getSimpleName", "()Ljava/lang/String;"));
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
        jstring value = (jstring)env->CallObjectMethod(
            o, env->GetMethodID(defaultJVM->clzObject, "toString", "()Ljava/lang/String;"));
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
        return text(name) + ":" + text(value);
    }
};

#endif
