// jvm-embed-host CLASSPATH LIBRARY_PATH CASE
//
// Native first: creates a JVM through the invocation API, the way the bridge
// does under a Rexx program, and runs JniCheckFixture.run(CASE) in it. The
// JVM library is found by dlopen("libjvm.so") and must be the one under
// $JAVA_HOME; its options come from JAVA_TOOL_OPTIONS and the arguments.
// Exits with the case's status, or 10 and a message when the host fails.

#include <jni.h>

#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using CreateJavaVM = jint(JNICALL *)(JavaVM **, void **, void *);

constexpr int kHostFailure = 10;

int fail(const char *what, const char *detail = "") {
  std::fprintf(stderr, "jvm-embed-host: %s%s\n", what, detail);
  return kHostFailure;
}

// The real path of a file, or "" when it cannot be resolved.
std::string real_path(const char *path) {
  char resolved[PATH_MAX];
  return realpath(path, resolved) != nullptr ? std::string(resolved) : std::string();
}

// True when the loaded JVM library is the one of $JAVA_HOME.
bool loaded_from_java_home(void *symbol) {
  const char *home = std::getenv("JAVA_HOME");
  Dl_info info;
  if (home == nullptr || dladdr(symbol, &info) == 0 || info.dli_fname == nullptr) {
    return false;
  }
  std::string expected = real_path((std::string(home) + "/lib/server/libjvm.so").c_str());
  std::fprintf(stderr, "jvm-embed-host: loaded %s\n", info.dli_fname);
  return !expected.empty() && real_path(info.dli_fname) == expected;
}

// Calls JniCheckFixture.run(name); returns its result, or kHostFailure.
int run_case(JNIEnv *env, const char *name) {
  jclass fixture = env->FindClass("JniCheckFixture");
  if (fixture == nullptr) {
    env->ExceptionDescribe();
    return fail("class JniCheckFixture not found");
  }
  jmethodID run = env->GetStaticMethodID(fixture, "run", "(Ljava/lang/String;)I");
  jstring jname = run != nullptr ? env->NewStringUTF(name) : nullptr;
  if (jname == nullptr) {
    env->ExceptionDescribe();
    return fail("cannot call JniCheckFixture.run");
  }
  jint status = env->CallStaticIntMethod(fixture, run, jname);
  if (env->ExceptionCheck()) {
    env->ExceptionDescribe();
    return fail("JniCheckFixture.run threw");
  }
  env->DeleteLocalRef(jname);
  env->DeleteLocalRef(fixture);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    return fail("usage: jvm-embed-host CLASSPATH LIBRARY_PATH CASE");
  }
  void *jvm_library = dlopen("libjvm.so", RTLD_NOW | RTLD_LOCAL);
  if (jvm_library == nullptr) {
    return fail("dlopen(libjvm.so): ", dlerror());
  }
  auto create = reinterpret_cast<CreateJavaVM>(dlsym(jvm_library, "JNI_CreateJavaVM"));
  if (create == nullptr) {
    return fail("no JNI_CreateJavaVM in libjvm.so");
  }
  if (!loaded_from_java_home(reinterpret_cast<void *>(create))) {
    return fail("libjvm.so does not come from $JAVA_HOME/lib/server");
  }

  std::string class_path = std::string("-Djava.class.path=") + argv[1];
  std::string library_path = std::string("-Djava.library.path=") + argv[2];
  JavaVMOption options[] = {{const_cast<char *>(class_path.c_str()), nullptr},
                            {const_cast<char *>(library_path.c_str()), nullptr}};
  JavaVMInitArgs args{};
  args.version = JNI_VERSION_1_8;
  args.nOptions = 2;
  args.options = options;

  JavaVM *vm = nullptr;
  JNIEnv *env = nullptr;
  if (create(&vm, reinterpret_cast<void **>(&env), &args) != JNI_OK) {
    return fail("JNI_CreateJavaVM failed");
  }
  int status = run_case(env, argv[3]);
  vm->DestroyJavaVM();
  return status;
}
