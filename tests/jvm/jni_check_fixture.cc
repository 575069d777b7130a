// Native side of JniCheckFixture: one clean method and one that breaks a JNI
// rule on purpose, so that the JVM launcher's tests see -Xcheck:jni speak.

#include "JniCheckFixture.h"

#include <algorithm>
#include <vector>

JNIEXPORT jstring JNICALL Java_JniCheckFixture_reverse(JNIEnv *env, jclass, jstring text) {
  const jsize length = env->GetStringLength(text);
  std::vector<jchar> chars(static_cast<size_t>(length) + 1);  // +1: never a null data()
  env->GetStringRegion(text, 0, length, chars.data());
  if (env->ExceptionCheck()) {
    return nullptr;
  }
  std::reverse(chars.begin(), chars.begin() + length);
  return env->NewString(chars.data(), length);
}

JNIEXPORT void JNICALL Java_JniCheckFixture_callWithExceptionPending(JNIEnv *env, jclass self) {
  jclass failure = env->FindClass("java/lang/IllegalStateException");
  if (failure == nullptr) {
    return;  // NoClassDefFoundError is pending and reaches the caller
  }
  env->ThrowNew(failure, "left pending on purpose");
  env->GetObjectClass(self);  // the fault: only exception functions are allowed here
  env->ExceptionClear();
}
