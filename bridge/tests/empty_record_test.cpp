// The native methods with an empty JVM record: Java lives on while the
// bridge holds no classes or method IDs for it (nothing registered yet, or
// unloaded by Rexx).  Each method that needs the record throws an
// IllegalStateException with its text instead of using it, and returns its
// failure value.  The exports are called straight, with a real JNIEnv, a
// plain java.lang.Object as the calling object and a listed instance.
#include <string.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"
#include "java2rexx/instance_control.h"
#include "java2rexx/instances.h"
#include "java2rexx/run_program.h"
#include "java2rexx/send_message.h"
#include "jvm/error_texts.h"
#include "proxies/release.h"
#include "support/in_process_jvm.h"

namespace {

JNIEnv *env = NULL;

// The class and message of the pending exception, "" when none is; cleared.
std::string takePending()
{
    jthrowable pending = env->ExceptionOccurred();
    if (pending == NULL)
        return "";
    env->ExceptionClear();
    jclass cls = env->GetObjectClass(pending);
    jmethodID toString = env->GetMethodID(cls, "toString", "()Ljava/lang/String;");
    jstring text = (jstring)env->CallObjectMethod(pending, toString);
    if (env->ExceptionCheck() || text == NULL) {
        env->ExceptionClear();
        return "<no text>";
    }
    const char *utf = env->GetStringUTFChars(text, NULL);
    std::string result = utf;
    env->ReleaseStringUTFChars(text, utf);
    return result;
}

std::string noJvmText(const char *location)
{
    STRUCT_PARAM p;
    memset(&p, 0, size_STRUCT_PARAM);
    p.error = -99;
    char text[1024];
    createAttachErrorMessage(location, text, sizeof text, &p);
    return text;
}

TEST(EmptyJvmRecord, EveryNativeMethodThatNeedsItThrowsIllegalState)
{
    zolInitLocks();
    JavaVM *vm = NULL;
    ASSERT_EQ(createInProcessJvm({}, &vm, &env), "");
    ASSERT_EQ(env->PushLocalFrame(64), JNI_OK);
    ASSERT_EQ(defaultJVM->jvm, nullptr);
    jclass objectClass = env->FindClass("java/lang/Object");
    jobject rajo = env->AllocObject(objectClass);
    ASSERT_NE(rajo, nullptr);

    RexxInstance *riid = NULL;
    RexxThreadContext *tc = NULL;
    ASSERT_EQ(RexxCreateInterpreter(&riid, &tc, NULL), 1);
    ZolAddRexxInterpreterInstanceToList(tc);
    char idText[RII_ID_SIZE];
    jstring id = env->NewStringUTF(ZolFormatInstanceID(idText, riid));
    jstring file = env->NewStringUTF("program.rex");
    jstring message = env->NewStringUTF("string");

    const std::string illegal = "java.lang.IllegalStateException: ";
    struct Row {
        const char *method;
        std::function<bool()> call;  // true: the method returned its failure value
        std::string thrown;
    } rows[] = {
        {"jniRexxRunProgram",
         [&] { return Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxRunProgram(
                          env, rajo, id, 1, file, NULL, NULL) == NULL; },
         illegal + noJvmText("routine/jniRexxRunProgram(), error 1")},
        {"jniRexxRunProgram, null ID",
         [&] { return Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxRunProgram(
                          env, rajo, NULL, 2, file, file, NULL) == NULL; },
         illegal + noJvmText("routine/jniRexxRunProgram(), error 1")},
        {"jniRexxSendMessageToRexxObject",
         [&] { return Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxSendMessageToRexxObject(
                          env, rajo, id, message, NULL, NULL, NULL, message, NULL, NULL, NULL) == NULL; },
         illegal + noJvmText("routine/jniRexxSendMessageToRexxObject(), error 1")},
        {"jniRexxSendMessageToRexxObject, null IDs",
         [&] { return Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxSendMessageToRexxObject(
                          env, rajo, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL) == NULL; },
         illegal + noJvmText("routine/jniRexxSendMessageToRexxObject(), error 1")},
        {"jniUnregisterRexxObject, null ID",
         [&] { return Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniUnregisterRexxObject(env, rajo, NULL) == -1; },
         illegal + "Korvane/routine/jniUnregisterRexxObject(), error 1: object ID of Rexx proxy must not be 'NULL'"},
        {"jniRexxHaltInterpreterInstance, unknown ID",
         [&] { return Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxHaltInterpreterInstance(
                          env, rajo, file) == -1; },
         illegal + "Korvane/routine/jniRexxHaltInterpreterInstance(), error 1: Rexx interpreter instance "
                   "with the ID '(nil)' could not be found"},
        {"jniRexxTerminateInterpreterInstance, null ID",
         [&] { return Java_org_velmora_bsf_engines_rexx_RexxAndJava_jniRexxTerminateInterpreterInstance(
                          env, rajo, NULL) == -1; },
         illegal + "Korvane/routine/jniRexxTerminateInterpreterInstance(), error 1: Rexx interpreter instance "
                   "with the ID '(nil)' could not be found"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.method);
        EXPECT_TRUE(row.call());
        EXPECT_EQ(takePending(), row.thrown);
    }
    // The thread's attachment registry is as it was: nothing was recorded.
    EXPECT_EQ(pRoot_TID2NODE, nullptr);
    tc->DetachThread();
    env->PopLocalFrame(NULL);
    vm->DestroyJavaVM();
}

}  // namespace
