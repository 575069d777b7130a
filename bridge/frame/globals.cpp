// globals.cpp - definitions of the process-wide state (see globals.h).
#include "frame/globals.h"

// Holds the one definition of each process-wide variable, starting in the state where no VM,
// attachment, instance or registry exists. The mutexes get no initialiser here, so zolInitLocks
// must run before the first lock is taken.
JavaVM *currentJVM = NULL;

STRUCT_JVM varDefaultJVM;  // all zero: empty
STRUCT_JVM *defaultJVM = &varDefaultJVM;

int bsfInvokedBy = 0;
int bShowErrorString = 1;

JavaVMAttachArgs defaultJavaVMAttachArgs = {JNI_VERSION_1_4, NULL, NULL};

// Initialised by zolInitLocks, never destroyed (see lifecycle.cpp).
pthread_mutex_t JRST_lock;
pthread_mutex_t RII_lock;
pthread_mutex_t REGISTRY_lock;

STRUCT_TID2NODE *pRoot_TID2NODE = NULL;
STRUCT_RAJO *pRoot_RAJO = NULL;
STRUCT_RII *pRoot_RII = NULL;

RexxObjectPtr OREXX_REGISTRY = NULL;
RexxObjectPtr OREXX_REGISTRY_PACKAGE = NULL;
RexxObjectPtr OREXX_REGISTRY_REFCOUNTER = NULL;
RexxObjectPtr OREXX_RII2_OID_RELATION = NULL;

// A namespace-scope const is local to its file in C++; the extern declarations in globals.h give
// these external linkage.
const size_t size_STRUCT_JVM = sizeof(STRUCT_JVM);
const size_t size_STRUCT_PARAM = sizeof(STRUCT_PARAM);
const size_t size_STRUCT_TID2NODE = sizeof(STRUCT_TID2NODE);
const size_t size_STRUCT_NODE = sizeof(STRUCT_NODE);
const size_t size_STRUCT_RAJO = sizeof(STRUCT_RAJO);
const size_t size_STRUCT_RII = sizeof(STRUCT_RII);
