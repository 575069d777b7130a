// The message the Java benchmark sends (apply with one string argument to a
// Rexx object whose apply answers its argument), sent from C++ through the
// runtime's API with no bridge: once as bare sends on one thread context,
// once with the AttachThread / DetachThread pair that a call arriving on a
// foreign thread needs.
//
// usage: rexx-send-bench [CALLS]; prints ns per call of both loops.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "rexxapi.h"

static double now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}

int main(int argc, char **argv)
{
    long calls = argc > 1 ? atol(argv[1]) : 200000;
    if (calls <= 0) {
        fprintf(stderr, "rexx-send-bench: CALLS must be a positive whole number\n");
        return 2;
    }
    RexxInstance *instance = NULL;
    RexxThreadContext *tc = NULL;
    if (!RexxCreateInterpreter(&instance, &tc, NULL)) {
        fprintf(stderr, "rexx-send-bench: no interpreter instance\n");
        return 1;
    }
    const char *code = "return .echo~new\n::class echo\n::method apply\n  use arg x\n  return x\n";
    RexxRoutineObject routine = tc->NewRoutine("echo", code, strlen(code));
    RexxObjectPtr echo = routine != NULL ? tc->CallRoutine(routine, tc->NewArray(0)) : NULL;
    if (echo == NULL || tc->CheckCondition()) {
        fprintf(stderr, "rexx-send-bench: the Rexx object could not be made\n");
        return 1;
    }
    tc->RequestGlobalReference(echo);
    RexxObjectPtr arg = tc->NewStringFromAsciiz("x");
    tc->RequestGlobalReference(arg);

    double start = now();
    for (long i = 0; i < calls; i++) {
        if (tc->SendMessage1(echo, "APPLY", arg) != arg)
            return fprintf(stderr, "rexx-send-bench: wrong result\n"), 1;
    }
    double bare = (now() - start) * 1e9 / calls;

    start = now();
    for (long i = 0; i < calls; i++) {
        RexxThreadContext *call = NULL;
        if (!instance->AttachThread(&call))
            return fprintf(stderr, "rexx-send-bench: AttachThread failed\n"), 1;
        RexxObjectPtr r = call->SendMessage1(echo, "APPLY", arg);
        call->DetachThread();
        if (r != arg)
            return fprintf(stderr, "rexx-send-bench: wrong result\n"), 1;
    }
    double attached = (now() - start) * 1e9 / calls;
    printf("%.0f %.0f\n", bare, attached);
    return 0;
}
