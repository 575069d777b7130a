// Threads that really overlap against the one JVM of the process: Rexx
// threads of a real interpreter instance call BSF, released together, while
// another registered thread unloads the bridge in the middle of their
// rounds.  A stand-in RexxAndJava (concurrency_peers/) answers "ok".  Each
// case runs in a process of its own.
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"
#include "java2rexx/instances.h"

#include "support/in_process_jvm.h"
#include "support/overlap.h"

namespace {

JavaVM *vm;
JNIEnv *mainEnv;

std::string tidText(pthread_t tid)
{
    char text[32];
    snprintf(text, sizeof text, "%lu", (unsigned long)tid);
    return text;
}

RexxThreadContext *newListedInstance()
{
    static RexxLibraryPackage korvane = {"Korvane", &bsf_package_entry};
    RexxOption options[] = {{REGISTER_LIBRARY, {&korvane}}, {NULL, {NULL}}};
    RexxInstance *riid = NULL;
    RexxThreadContext *tc = NULL;
    if (!RexxCreateInterpreter(&riid, &tc, options))
        return NULL;
    ZolAddRexxInterpreterInstanceToList(tc);
    return tc;
}

// The text of what Rexx code returns, "SYNTAX <code>" for a syntax error it
// traps, "<condition>" for any other.
std::string runRexx(RexxThreadContext *tc, const std::string &code)
{
    std::string source = "signal on syntax\n" + code +
                         "\nsyntax: return 'SYNTAX' condition('O')~code\n"
                         "::requires 'Korvane' LIBRARY\n";
    RexxRoutineObject routine = tc->NewRoutine("overlap", source.data(), source.size());
    RexxObjectPtr result = routine != NULL ? tc->CallRoutine(routine, NULL) : NULL;
    if (tc->CheckCondition()) {
        tc->ClearCondition();
        return "<condition>";
    }
    return result != NULL ? tc->ObjectToStringValue(result) : "<no result>";
}

bool attachedToVm()
{
    JNIEnv *env = NULL;
    return vm->GetEnv((void **)&env, JNI_VERSION_1_4) == JNI_OK;
}

// A new stand-in RexxAndJava registered on the calling thread (attached to
// the VM), as the Java side sets up the bridge for Rexx.
bool registerThisThread(JNIEnv *env)
{
    jclass cls = env->FindClass("org/velmora/bsf/engines/rexx/RexxAndJava");
    jmethodID init = cls != NULL ? env->GetMethodID(cls, "<init>", "()V") : NULL;
    jmethodID initialize = cls != NULL ? env->GetMethodID(cls, "jniInitialize4Rexx", "()I") : NULL;
    jobject rajo = init != NULL ? env->NewObject(cls, init) : NULL;
    jint answer = rajo != NULL && initialize != NULL ? env->CallIntMethod(rajo, initialize) : 0;
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
        return false;
    }
    env->DeleteLocalRef(rajo);
    env->DeleteLocalRef(cls);
    return answer == 1;
}

TEST(Concurrency, BsfFromManyRexxThreadsWhileAnotherThreadUnloads)
{
    zolInitLocks();
    ASSERT_EQ(createInProcessJvm({"-Djava.class.path=" CONCURRENCY_PEER_CLASSES,
                                  "-Dkorvane.library=" KORVANE_LIBRARY_FILE},
                                 &vm, &mainEnv),
              "");
    RexxThreadContext *tc = newListedInstance();
    ASSERT_NE(tc, nullptr);
    ASSERT_TRUE(registerThisThread(mainEnv));
    ASSERT_EQ(bsfInvokedBy, 2);
    const std::string target = tidText(pthread_self());

    const int kRexx = 8, kRounds = 120;
    std::vector<RexxThreadContext *> contexts(kRexx, nullptr);
    std::atomic<int> answered{0}, refused{0}, unloaded{0};
    std::mutex oddMutex;
    std::vector<std::string> odd;

    runTogether(kRexx + 1, kRounds, [&](int t, int round) {
        if (t == kRexx) {
            // The unloader: registered like the threads Java set up, it
            // tears the bridge down once a third of the calls are made,
            // while the others are in the middle of their rounds.
            JNIEnv *env = NULL;
            if (round != 0)
                return;
            vm->AttachCurrentThread((void **)&env, NULL);
            unloaded += !registerThisThread(env) ? 100 : 0;
            while (answered + refused < kRexx * kRounds / 3)
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            bsfUnloader(NULL);
            unloaded += 1;
            return;
        }
        RexxThreadContext *&rexx = contexts[t];
        std::string answer;
        if (round == 0) {
            tc->instance->AttachThread(&rexx);
            answer = runRexx(rexx, "return BsfAttachToTID('" + target + "')");
            if (answer != "1" && answer != "0" && answer != "SYNTAX 40.900") {
                std::lock_guard<std::mutex> lk(oddMutex);
                odd.push_back("attach: " + answer);
            }
        }
        answer = runRexx(rexx, "return BSF('echo', 'round', " + std::to_string(round) + ")");
        if (answer == "ok")
            answered++;
        else if (answer == "SYNTAX 40.900")
            refused++;
        else {
            std::lock_guard<std::mutex> lk(oddMutex);
            odd.push_back(answer);
        }
        if (round == kRounds - 1) {
            runRexx(rexx, "call BsfDetach");
            rexx->DetachThread();
            if (attachedToVm())  // BsfDetach finds no VM after the unload
                vm->DetachCurrentThread();
        }
    });

    EXPECT_EQ(unloaded, 1) << "the unloader registered and unloaded once";
    EXPECT_EQ(odd, std::vector<std::string>{});
    EXPECT_GT(answered, 0);
    EXPECT_GT(refused, 0) << "calls after the unload are refused";
    EXPECT_EQ(answered + refused, kRexx * kRounds);

    // Afterwards the bridge is as before it started, the instance still
    // listed and nothing exported.
    STRUCT_JVM zero;
    memset(&zero, 0, sizeof zero);
    pthread_mutex_lock(&JRST_lock);
    EXPECT_EQ(pRoot_TID2NODE, nullptr);
    EXPECT_EQ(pRoot_RAJO, nullptr);
    EXPECT_EQ(memcmp(defaultJVM, &zero, size_STRUCT_JVM), 0) << "the JVM record is empty";
    EXPECT_EQ(currentJVM, nullptr);
    EXPECT_EQ(bsfInvokedBy, 0);
    pthread_mutex_unlock(&JRST_lock);
    ASSERT_NE(pRoot_RII, nullptr);
    EXPECT_EQ(pRoot_RII->riid, tc->instance);
    EXPECT_EQ(pRoot_RII->pNext, nullptr);
    EXPECT_EQ(runRexx(tc, "return 1 + 1"), "2") << "the instance still runs";
    ASSERT_NE(OREXX_REGISTRY, nullptr);
    EXPECT_EQ(tc->ObjectToStringValue(tc->SendMessage0(OREXX_REGISTRY, "ITEMS")), std::string("0"));
}

}  // namespace
