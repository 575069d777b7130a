/* Reads the bridge's bsfInvokedBy through the very file Java loaded the
 * bridge from: dlopen with RTLD_NOLOAD answers the copy already in the
 * process under that path, so a second copy would show its own value. */
#include <dlfcn.h>
#include <jni.h>

JNIEXPORT jint JNICALL
Java_org_velmora_bsf_engines_rexx_InvokedByProbe_read(JNIEnv *env, jclass unused, jstring path)
{
    (void)unused;
    const char *file = (*env)->GetStringUTFChars(env, path, NULL);
    if (file == NULL) {
        return -1;  /* OutOfMemoryError pending */
    }
    void *handle = dlopen(file, RTLD_LAZY | RTLD_NOLOAD);
    (*env)->ReleaseStringUTFChars(env, path, file);
    if (handle == NULL) {
        return -2;
    }
    const int *invokedBy = (const int *)dlsym(handle, "bsfInvokedBy");
    int value = invokedBy != NULL ? *invokedBy : -3;
    dlclose(handle);
    return value;
}
