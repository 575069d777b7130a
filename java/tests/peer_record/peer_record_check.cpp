// The real peer classes satisfy the library, Java first: a JVM made in this
// process on korvane.jar, a RexxAndJava (whose class binds to this very
// library, mapped in the process), jniRegisterBSF and jniInitialize4Rexx on
// it. Afterwards every one of the JVM record's 25 fields must be set: a
// class or method the peers lack would leave its field null.
#include <jni.h>
#include <stdio.h>

#include "frame/globals.h"
#include "jvm/jvm_record.h"
#include "../../../bridge/tests/support/in_process_jvm.h"

static int fail(JNIEnv *env, const char *what)
{
    if (env != NULL && env->ExceptionCheck())
        env->ExceptionDescribe();
    fprintf(stderr, "peer_record_check: FAIL: %s\n", what);
    return 1;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: peer_record_check CLASSPATH\n");
        return 2;
    }
    JavaVM *vm = NULL;
    JNIEnv *env = NULL;
    std::string why = createInProcessJvm({std::string("-Djava.class.path=") + argv[1]}, &vm, &env);
    if (!why.empty())
        return fail(NULL, why.c_str());
    jclass cls = env->FindClass("org/velmora/bsf/engines/rexx/RexxAndJava");
    if (cls == NULL)
        return fail(env, "no class RexxAndJava");
    jmethodID init = env->GetMethodID(cls, "<init>", "()V");
    jmethodID registerBsf = init != NULL ? env->GetMethodID(cls, "jniRegisterBSF", "()I") : NULL;
    jmethodID initialize = registerBsf != NULL ? env->GetMethodID(cls, "jniInitialize4Rexx", "()I") : NULL;
    if (initialize == NULL)
        return fail(env, "RexxAndJava lacks a constructor or a registration method");
    jobject rajo = env->NewObject(cls, init);
    if (rajo == NULL)
        return fail(env, "new RexxAndJava() failed");
    if (env->CallIntMethod(rajo, registerBsf) != 1 || env->ExceptionCheck())
        return fail(env, "jniRegisterBSF did not answer 1");
    if (env->CallIntMethod(rajo, initialize) != 1 || env->ExceptionCheck())
        return fail(env, "jniInitialize4Rexx did not answer 1");
    if (bsfInvokedBy != 1)
        return fail(env, "bsfInvokedBy is not 1 after jniRegisterBSF came first");

    int missing = 0;
    void *const *slots = reinterpret_cast<void *const *>(defaultJVM);
    for (size_t i = 0; i < sizeof(STRUCT_JVM) / sizeof(void *); i++) {
        if (slots[i] == NULL) {
            fprintf(stderr, "peer_record_check: FAIL: field %zu of the JVM record is null\n", i);
            missing++;
        }
    }
    if (missing > 0)
        return 1;
    printf("peer_record_check: all 25 fields of the JVM record set\n");
    return 0;
}
