// package.cpp - the package record and routine table the interpreter sees.
#include "frame/package.h"
#include "frame/routines.h"

// Holds the static records by which the interpreter finds the library: RexxGetPackage returns the
// package record, which leads to the loader, the unloader and the routine table. The macro takes
// the published name and the entry's address from one token, so the two cannot drift apart.
#define TYPED_ROUTINE(name) {ROUTINE_TYPED_STYLE, 0, #name, (void *)name, 0, 0}

// The extra element is the zero row that ends the table; a new routine needs BSF_ROUTINE_COUNT
// raised with it.
RexxRoutineEntry bsf_external_functions[BSF_ROUTINE_COUNT + 1] = {
    TYPED_ROUTINE(BSF),
    TYPED_ROUTINE(BsfAttachToTID),
    TYPED_ROUTINE(BsfCreateRexxProxy),
    TYPED_ROUTINE(BsfRexxProxy),
    TYPED_ROUTINE(BsfDetach),
    TYPED_ROUTINE(BsfDropFuncs),
    TYPED_ROUTINE(BsfGetRIID),
    TYPED_ROUTINE(BsfGetTID),
    TYPED_ROUTINE(BsfInvokedBy),
    TYPED_ROUTINE(BsfJavaException),
    TYPED_ROUTINE(BsfLoadFuncs),
    TYPED_ROUTINE(BsfLoadJava),
    TYPED_ROUTINE(BsfQueryAllFunctions),
    TYPED_ROUTINE(BsfQueryRegisteredFunctions),
    TYPED_ROUTINE(BsfShowErrorMessage),
    TYPED_ROUTINE(BsfUnloadJava),
    TYPED_ROUTINE(BsfVersion),
    TYPED_ROUTINE(BsfRawBytes),
    {0, 0, NULL, NULL, 0, 0},
};

RexxPackageEntry bsf_package_entry = {
    sizeof(RexxPackageEntry),
    REXX_PACKAGE_API_NO,
    BSF_REQUIRED_REXX_VERSION,
    BSF_PACKAGE_NAME,
    BSF_PACKAGE_VERSION,
    bsfLoader,
    bsfUnloader,
    bsf_external_functions,
    NULL,  // no methods
};

RexxPackageEntry *RexxGetPackage(void)
{
    return &bsf_package_entry;
}
