// rexx2java_fixture.h - a JVM created in-process with the stand-in peers of
// this directory, the bridge's JVM record filled by jniRegisterBSF, the
// calling thread registered with that stand-in rajo, and an interpreter
// instance with the library registered as "Korvane" that runs Rexx code on
// the same thread.  One JVM per process: every case runs alone.
#ifndef KORVANE_TESTS_REXX2JAVA_FIXTURE_H
#define KORVANE_TESTS_REXX2JAVA_FIXTURE_H

#include <pthread.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"
#include "jvm/jvm_record.h"
#include "jvm/registry.h"
#include "../support/in_process_jvm.h"
#include "../support/java_fixture.h"

// Defines .BSF, the support package's proxy class as far as these routines
// use it: "BSF.WRAP" makes a proxy of a bean name, "OBJECTNAME" answers it.
static const char kBsfClass[] =
    "::class BSF public\n"
    "::method 'BSF.WRAP' class\n"
    "  use arg name\n"
    "  return self~new(name)\n"
    "::method init\n"
    "  expose objectName\n"
    "  use arg objectName\n"
    "::method objectName\n"
    "  expose objectName\n"
    "  return objectName\n";

class Rexx2Java : public JavaFixture {
protected:
    JavaVM *vm = NULL;
    jobject rajo = NULL;
    RexxThreadContext *tc = NULL;
    STRUCT_PARAM registration;  // the thread's registration with rajo
    RexxLibraryPackage *extraPackage = NULL;  // a test package to register too

    void SetUp() override { zolInitLocks(); }
    void TearDown() override
    {
        if (registration.tid != 0) {
            pthread_mutex_lock(&JRST_lock);
            environmentDetachFrom(&registration, 0);
            pthread_mutex_unlock(&JRST_lock);
        }
        if (env != NULL) {
            EXPECT_FALSE(env->ExceptionCheck()) << describeException();
            env->ExceptionClear();
            env->PopLocalFrame(NULL);
        }
        if (vm != NULL)
            vm->DestroyJavaVM();
    }

    // `withJava`: create the JVM and fill the record; `registerThread`: also
    // register this thread with the stand-in rajo.
    void startBridge(bool withJava, bool registerThread)
    {
        memset(&registration, 0, sizeof registration);
        if (withJava) {
            std::string why = createInProcessJvm(
                {"-Djava.class.path=" REXX2JAVA_PEER_CLASSES, "-Dkorvane.library=" KORVANE_LIBRARY_FILE},
                &vm, &env);
            ASSERT_EQ(why, "");
            ASSERT_EQ(env->PushLocalFrame(256), JNI_OK);
            jclass cls = env->FindClass("org/velmora/bsf/engines/rexx/RexxAndJava");
            ASSERT_NE(cls, nullptr) << describeException();
            rajo = env->NewObject(cls, env->GetMethodID(cls, "<init>", "()V"));
            ASSERT_NE(rajo, nullptr) << describeException();
            jint rc = env->CallIntMethod(rajo, env->GetMethodID(cls, "jniRegisterBSF", "()I"));
            ASSERT_FALSE(env->ExceptionCheck()) << describeException();
            ASSERT_EQ(rc, 1);
        }
        static RexxLibraryPackage korvane = {"Korvane", &bsf_package_entry};
        RexxOption options[] = {{REGISTER_LIBRARY, {&korvane}}, {NULL, {NULL}}, {NULL, {NULL}}};
        if (extraPackage != NULL)
            options[1] = {REGISTER_LIBRARY, {extraPackage}};
        RexxInstance *riid = NULL;
        ASSERT_EQ(RexxCreateInterpreter(&riid, &tc, options), 1);
        if (registerThread) {
            registration.rajo = rajo;
            registration.riid = riid;
            pthread_mutex_lock(&JRST_lock);
            environmentAttachTo(&registration, 0);
            pthread_mutex_unlock(&JRST_lock);
            ASSERT_EQ(registration.error, 0);
        }
    }

    // Runs `code` (with .BSF in .local when `withBsf`), answers its result's
    // text, or "ERR <message>" for the syntax condition it raised, with
    // " | VAR <text>" when it set BSF_ERROR_MESSAGE.
    std::string run(const std::string &code, bool withBsf = true, const std::string &directives = "")
    {
        std::string source = std::string(withBsf ? ".local~bsf = .bsf\n" : "") +
                             "signal on syntax\n" + code +
                             "\nsyntax:\n"
                             "c = condition('O')\n"
                             "r = 'ERR' c~message\n"
                             "if symbol('BSF_ERROR_MESSAGE') == 'VAR' then r = r '| VAR' bsf_error_message\n"
                             "return r\n"
                             "::requires \"Korvane\" LIBRARY\n" + directives + kBsfClass;
        RexxRoutineObject routine = tc->NewRoutine("case", source.data(), source.size());
        EXPECT_NE(routine, nullptr) << "the Rexx code does not compile";
        RexxObjectPtr result = routine != NULL ? tc->CallRoutine(routine, NULL) : NULL;
        if (tc->CheckCondition()) {
            RexxCondition c;
            tc->DecodeConditionInfo(tc->GetConditionInfo(), &c);
            tc->ClearCondition();
            return std::string("<uncaught> ") + (c.message ? tc->ObjectToStringValue(c.message) : "");
        }
        return result != NULL ? tc->ObjectToStringValue(result) : "<no result>";
    }

    // ---- the stand-in's bean registry

    std::string registerBean(jobject o)
    {
        jstring key = (jstring)env->CallObjectMethod(rajo, defaultJVM->midRegisterBean4JNI, o);
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
        return text(key);
    }
    jobject lookupBean(const std::string &name)
    {
        jobject o = env->CallObjectMethod(rajo, defaultJVM->midLookupBean4JNI, env->NewStringUTF(name.c_str()));
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
        return o;
    }
};

#endif
