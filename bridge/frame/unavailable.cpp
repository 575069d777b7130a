// unavailable.cpp - workers of the routines that need the Java side.
//
// Until the subsystem of a routine lands, its worker refuses honestly: it
// raises 40.900 saying the routine is not available and returns no value.
// Each worker moves to its subsystem's file when that is written.
#include "frame/errors.h"
#include "frame/routines.h"

static void raise_not_available(RexxCallContext *context, const char *routine)
{
    char text[1024];
    ZolFormatRoutineError(text, sizeof text, routine, "0",
                          "not available: this build of the library has no Java support yet");
    ZolRaiseRoutineError(context, text);
}

RexxObjectPtr BSF_impl(RexxCallContext *context, RexxArrayObject args)
{
    (void)args;
    raise_not_available(context, "BSF");
    return NULL;
}

RexxObjectPtr BsfCreateRexxProxy_impl(RexxCallContext *context, RexxArrayObject args)
{
    (void)args;
    raise_not_available(context, "BsfCreateRexxProxy");
    return NULL;
}

RexxObjectPtr BsfRexxProxy_impl(RexxCallContext *context, RexxObjectPtr proxy, CSTRING option)
{
    (void)proxy;
    (void)option;
    raise_not_available(context, "BsfRexxProxy");
    return NULL;
}

RexxObjectPtr BsfJavaException_impl(RexxCallContext *context, CSTRING option, RexxObjectPtr exception)
{
    (void)option;
    (void)exception;
    raise_not_available(context, "BsfJavaException");
    return NULL;
}

CSTRING BsfLoadJava_impl(RexxCallContext *context, RexxArrayObject options)
{
    (void)options;
    raise_not_available(context, "BsfLoadJava");
    return NULL;
}

RexxStringObject BsfUnloadJava_impl(RexxCallContext *context)
{
    raise_not_available(context, "BsfUnloadJava");
    return NULL;
}

RexxObjectPtr BsfRawBytes_impl(RexxCallContext *context, RexxObjectPtr value, size_t length)
{
    (void)value;
    (void)length;
    raise_not_available(context, "BsfRawBytes");
    return NULL;
}

RexxObjectPtr BsfRawBytes_ORI_impl(RexxCallContext *context, RexxObjectPtr value)
{
    (void)value;
    raise_not_available(context, "BsfRawBytes_ORI");
    return NULL;
}
