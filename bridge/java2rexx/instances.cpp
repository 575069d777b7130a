// instances.cpp - the interpreter instances the bridge knows, and their IDs.
#include <stdio.h>

#include "frame/routines.h"

RexxStringObject BsfGetRIID_impl(RexxCallContext *context)
{
    RexxThreadContext *tc = context->threadContext;
    char riid[32] = {0};
    snprintf(riid, sizeof riid, "%p%c", (void *)tc->instance, '\0');
    return tc->NewStringFromAsciiz(riid);
}
