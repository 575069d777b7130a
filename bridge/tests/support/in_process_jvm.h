// in_process_jvm.h - the JVM a bridge test creates in its own process.
//
// Tests run through the JVM launcher, which puts the tree's libjvm.so first
// on LD_LIBRARY_PATH and adds -Xcheck:jni through JAVA_TOOL_OPTIONS; a test
// names only its own options.  One JVM per process: each gtest case runs in
// a process of its own.
#ifndef KORVANE_TESTS_IN_PROCESS_JVM_H
#define KORVANE_TESTS_IN_PROCESS_JVM_H

#include <dlfcn.h>
#include <jni.h>

#include <string>
#include <vector>

// Creates the process's JVM with `options` (such as "-Djava.class.path=...").
// Returns "" and sets *vm and *env on success, else says why it failed.
inline std::string createInProcessJvm(const std::vector<std::string> &options, JavaVM **vm, JNIEnv **env)
{
    void *library = dlopen("libjvm.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return std::string("cannot load libjvm.so: ") + dlerror();
    using CreateJavaVM = jint(JNICALL *)(JavaVM **, void **, void *);
    auto create = reinterpret_cast<CreateJavaVM>(dlsym(library, "JNI_CreateJavaVM"));
    if (create == nullptr)
        return "no JNI_CreateJavaVM in libjvm.so";
    std::vector<std::string> texts(options);
    std::vector<JavaVMOption> list(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        list[i].optionString = &texts[i][0];
        list[i].extraInfo = nullptr;
    }
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_8;
    args.nOptions = static_cast<jint>(list.size());
    args.options = list.data();
    args.ignoreUnrecognized = JNI_FALSE;
    jint rc = create(vm, reinterpret_cast<void **>(env), &args);
    return rc == JNI_OK ? std::string() : "JNI_CreateJavaVM failed with " + std::to_string(rc);
}

#endif
