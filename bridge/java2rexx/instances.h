/*
 * instances.h - the list of interpreter instances the bridge knows.
 *
 * The list hangs from pRoot_RII (frame/globals.h) in insertion order, so its
 * first node is the root instance; RII_lock guards it.  The list owns its
 * nodes (malloc'ed with size_STRUCT_RII, released with free) but not the
 * instances.  An instance is named across the Java boundary by the "%p"
 * text of its RexxInstance pointer.
 */
#ifndef KORVANE_JAVA2REXX_INSTANCES_H
#define KORVANE_JAVA2REXX_INSTANCES_H

#include "rexxapi.h"

typedef struct STRUCT_RII STRUCT_RII;

struct STRUCT_RII {
    STRUCT_RII *pNext;   /* following node, null at the end */
    RexxInstance *riid;  /* the instance */
};

static_assert(sizeof(STRUCT_RII) == 2 * sizeof(void *),
              "STRUCT_RII is two pointers: 8 bytes in 32-bit builds, 16 in 64-bit");

#endif /* KORVANE_JAVA2REXX_INSTANCES_H */
