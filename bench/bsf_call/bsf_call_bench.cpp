// One BSF call reaching a trivial Java method with three string arguments,
// against the least JNI work such a call needs, in the same process and run.
//
// The driver makes an interpreter instance with the library registered as
// "Korvane" and runs Rexx code that starts the VM with BsfLoadJava (the real
// peer classes, Rexx first) and then calls the routine BSFBENCH of this
// program. BSFBENCH has a real call context and calls the BSF routine entry
// with an argument vector, as the interpreter does. The baseline does, per
// call: GetEnv, a local frame, the same String[] with the same conversions
// the library makes, the same javaCallBSF on the same RexxAndJava, and the
// result copied back out; no registry, no lock, no interpreter call. It runs
// twice: with the conversions for plain ASCII text in an ASCII-compatible
// default charset (NewStringUTF per argument, GetStringUTFRegion for the
// result: what the library does with these arguments, so the aim is judged
// against it), and with the general ones (String(byte[]) per argument,
// getBytes for the result).
//
// usage: bsf-call-bench [CALLS [RUNS]]; prints ns per call and the ratio.
// The class path of the peers and BenchTarget is built in (BENCH_CLASSPATH).

#include <jni.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include "frame/globals.h"
#include "frame/package.h"
#include "frame/routines.h"
#include "jvm/jvm_record.h"

namespace {

const char *const kArgs[] = {"invokeStatic", "BenchTarget", "three", "alpha", "beta", "gamma"};
const size_t kArgCount = sizeof kArgs / sizeof kArgs[0];

long calls = 200000;
int runs = 5;

double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

// The BSF routine entry, called as the interpreter calls a typed routine.
bool bsfCall(RexxCallContext *context, RexxArrayObject args)
{
    ValueDescriptor v[2];
    memset(v, 0, sizeof v);
    v[1].value.value_RexxArrayObject = args;
    v[1].type = RXARG_ARGLIST;
    v[1].exists = 1;
    BSF(context, v);
    RexxObjectPtr r = v[0].value.value_RexxObjectPtr;
    return r != NULL && strcmp(context->threadContext->ObjectToStringValue(r), "alpha") == 0;
}

jstring platformString(JNIEnv *env, const char *text, size_t n)
{
    jbyteArray bytes = env->NewByteArray((jsize)n);
    if (bytes == NULL)
        return NULL;
    env->SetByteArrayRegion(bytes, 0, (jsize)n, (const jbyte *)text);
    jstring s = (jstring)env->NewObject(defaultJVM->clzString, defaultJVM->midStringInit, bytes);
    env->DeleteLocalRef(bytes);
    return s;
}

bool isPlainAscii(const std::string &text)
{
    for (unsigned char c : text)
        if (c == 0 || c > 127)
            return false;
    return true;
}

jstring asciiString(JNIEnv *env, const std::string &text)
{
    return isPlainAscii(text) ? env->NewStringUTF(text.c_str()) : NULL;
}

// The result's bytes into `out`: by GetStringUTFRegion when it is plain
// ASCII (the modified UTF-8 length equals the length), else by getBytes.
bool resultText(JNIEnv *env, jstring r, bool ascii, std::string *out)
{
    if (ascii) {
        jsize n = env->GetStringLength(r);
        if (n > 1024 || env->GetStringUTFLength(r) != n)
            return false;
        char text[1025];
        env->GetStringUTFRegion(r, 0, n, text);
        out->assign(text, (size_t)n);
        return true;
    }
    jbyteArray bytes = (jbyteArray)env->CallObjectMethod(r, defaultJVM->midStringGetBytes);
    if (env->ExceptionCheck() || bytes == NULL)
        return false;
    jsize n = env->GetArrayLength(bytes);
    out->resize((size_t)n);
    env->GetByteArrayRegion(bytes, 0, n, (jbyte *)&(*out)[0]);
    return true;
}

// The least JNI work of the same call, with the ASCII or the general
// conversions; the result's bytes land in `out`.  One function per kind, so
// that a profile tells them apart.
template <bool ascii> bool baselineCall(const std::vector<std::string> &args, std::string *out)
{
    JNIEnv *env = NULL;
    if (currentJVM->GetEnv((void **)&env, JNI_VERSION_1_4) != JNI_OK)
        return false;
    if (env->PushLocalFrame(16) != 0)
        return false;
    bool ok = false;
    jobjectArray command = env->NewObjectArray((jsize)args.size(), defaultJVM->clzString, NULL);
    for (size_t i = 0; command != NULL && i < args.size(); i++) {
        jstring s = ascii ? asciiString(env, args[i]) : platformString(env, args[i].data(), args[i].size());
        if (s == NULL) {
            command = NULL;
            break;
        }
        env->SetObjectArrayElement(command, (jsize)i, s);
        env->DeleteLocalRef(s);
    }
    if (command != NULL) {
        jstring r = (jstring)env->CallObjectMethod(defaultJVM->rexxAndJavaObject,
                                                   defaultJVM->midJavaCallBSF, command);
        if (!env->ExceptionCheck() && r != NULL)
            ok = resultText(env, r, ascii, out);
    }
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        env->ExceptionClear();
    }
    env->PopLocalFrame(NULL);
    return ok && *out == "alpha";
}

template <typename F> double bestNsPerCall(F call)
{
    double best = 1e30;
    for (int r = 0; r < runs; r++) {
        double t0 = now();
        for (long i = 0; i < calls; i++) {
            if (!call()) {
                fprintf(stderr, "bsf-call-bench: a call failed\n");
                exit(1);
            }
        }
        double ns = (now() - t0) * 1e9 / calls;
        if (ns < best)
            best = ns;
    }
    return best;
}

uint16_t *BSFBENCH(RexxCallContext *context, ValueDescriptor *arguments)
{
    static uint16_t signature[] = {RXARG_OBJECT, RXARG_END};
    if (arguments == NULL)
        return signature;
    RexxThreadContext *tc = context->threadContext;
    RexxArrayObject args = tc->NewArray(kArgCount);
    std::vector<std::string> texts;
    for (size_t i = 0; i < kArgCount; i++) {
        tc->ArrayPut(args, tc->NewStringFromAsciiz(kArgs[i]), i + 1);
        texts.push_back(kArgs[i]);
    }
    std::string out;
    // Warm both paths (class loading, the overload cache, JIT) before timing.
    for (int i = 0; i < 20000; i++) {
        if (!bsfCall(context, args) || !baselineCall<true>(texts, &out) || !baselineCall<false>(texts, &out)) {
            fprintf(stderr, "bsf-call-bench: the warm-up call failed\n");
            exit(1);
        }
    }
    double bridge = bestNsPerCall([&] { return bsfCall(context, args); });
    double baseline = bestNsPerCall([&] { return baselineCall<true>(texts, &out); });
    double general = bestNsPerCall([&] { return baselineCall<false>(texts, &out); });
    printf("%-34s %10.0f ns/call\n", "BSF routine entry (C++ driver)", bridge);
    printf("%-34s %10.0f ns/call\n", "JNI baseline (ASCII conversions)", baseline);
    printf("%-34s %10.0f ns/call\n", "JNI baseline (byte[] conversions)", general);
    printf("%-34s %10.2f  (aim <= 1.30: %s)\n", "ratio BSF / ASCII baseline", bridge / baseline,
           bridge / baseline <= 1.30 ? "met" : "not met");
    printf("%-34s %10.2f\n", "ratio BSF / byte[] baseline", bridge / general);
    arguments[0].value.value_RexxObjectPtr = context->Nil();
    arguments[0].type = RXARG_OBJECT;
    return NULL;
}

RexxRoutineEntry benchRoutines[] = {
    {ROUTINE_TYPED_STYLE, 0, "BSFBENCH", (void *)BSFBENCH, 0, 0},
    {0, 0, NULL, NULL, 0, 0},
};
RexxPackageEntry benchPackage = {sizeof(RexxPackageEntry), 20081030, 0x00040100, "bench", "1.0",
                                 NULL, NULL, benchRoutines, NULL};

}  // namespace

int main(int argc, char **argv)
{
    if (argc > 3) {
        fprintf(stderr, "usage: bsf-call-bench [CALLS [RUNS]]\n");
        return 2;
    }
    if (argc > 1)
        calls = atol(argv[1]);
    if (argc > 2)
        runs = atoi(argv[2]);
    if (calls <= 0 || runs <= 0) {
        fprintf(stderr, "bsf-call-bench: CALLS and RUNS must be positive\n");
        return 2;
    }
    static RexxLibraryPackage korvane = {"Korvane", &bsf_package_entry};
    static RexxLibraryPackage bench = {"KorvaneBench", &benchPackage};
    RexxOption options[] = {{REGISTER_LIBRARY, {&korvane}}, {REGISTER_LIBRARY, {&bench}}, {NULL, {NULL}}};
    RexxInstance *instance = NULL;
    RexxThreadContext *tc = NULL;
    if (!RexxCreateInterpreter(&instance, &tc, options)) {
        fprintf(stderr, "bsf-call-bench: no interpreter instance\n");
        return 1;
    }
    std::string source = "rc = BsfLoadJava('-Djava.class.path=" BENCH_CLASSPATH "')\n"
                         "if rc \\== 0 then return 'BsfLoadJava:' rc\n"
                         "call BsfBench\n"
                         "return 'ok'\n"
                         "::requires \"Korvane\" LIBRARY\n"
                         "::requires \"KorvaneBench\" LIBRARY\n";
    RexxRoutineObject routine = tc->NewRoutine("bsf-call-bench", source.data(), source.size());
    RexxObjectPtr result = routine != NULL ? tc->CallRoutine(routine, NULL) : NULL;
    if (tc->CheckCondition() || result == NULL || strcmp(tc->ObjectToStringValue(result), "ok") != 0) {
        fprintf(stderr, "bsf-call-bench: the Rexx driver failed%s%s\n", result != NULL ? ": " : "",
                result != NULL ? tc->ObjectToStringValue(result) : "");
        return 1;
    }
    return 0;
}
