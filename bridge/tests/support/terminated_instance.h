// terminated_instance.h - the ID of an interpreter instance that was made
// and terminated again, never listed: what Java holds after an instance it
// knew has gone.
#ifndef KORVANE_TESTS_TERMINATED_INSTANCE_H
#define KORVANE_TESTS_TERMINATED_INSTANCE_H

#include "java2rexx/instances.h"
#include "rexxapi.h"

// Fills id; false when no instance could be made.
inline bool formatTerminatedInstanceID(char id[RII_ID_SIZE])
{
    RexxInstance *instance = NULL;
    RexxThreadContext *tc = NULL;
    if (RexxCreateInterpreter(&instance, &tc, NULL) != 1)
        return false;
    ZolFormatInstanceID(id, instance);
    tc->DetachThread();
    instance->Terminate();
    return true;
}

#endif
