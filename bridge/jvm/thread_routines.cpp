// thread_routines.cpp - the routines that make threads known across the bridge.
#include <pthread.h>
#include <stdio.h>

#include "frame/routines.h"

RexxStringObject BsfGetTID_impl(RexxCallContext *context)
{
    char tid[32] = {0};
    snprintf(tid, sizeof tid, "%lu", (unsigned long)pthread_self());
    return context->threadContext->NewStringFromAsciiz(tid);
}
