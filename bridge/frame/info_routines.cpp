// info_routines.cpp - the routines that tell a Rexx program about the bridge.
#include <string.h>

#include "frame/errors.h"
#include "frame/globals.h"
#include "frame/product.h"
#include "frame/routines.h"

// Answers a Rexx program's questions about the bridge from constants and two process-wide values,
// the starting side and the error display switch, without calling Java. Both query routines pass a
// name table to fill_name_stem; BsfShowErrorMessage is the one routine here that can change
// process-wide state or raise a condition. A table with fewer names than its count would still
// compile and end in null pointers, which fill_name_stem would pass on as names, so change both
// together.
const char *const ApiFncTable[API_FNC_COUNT] = {
    "BSF", "BsfAttachToTID", "BsfCreateRexxProxy", "BsfDetach", "BsfDropFuncs",
    "BsfGetTID", "BsfInvokedBy", "BsfJavaException", "BsfLoadFuncs", "BsfLoadJava",
    "BsfQueryAllFunctions", "BsfQueryRegisteredFunctions", "BsfRawBytes",
    "BsfRexxProxy", "BsfShowErrorMessage", "BsfUnloadJava", "BsfVersion",
};

// A Java-started bridge has its VM from Java, so Rexx may neither load nor
// unload one.
const char *const ApiFncTable4Java[API_FNC_4JAVA_COUNT] = {
    "BSF", "BsfAttachToTID", "BsfCreateRexxProxy", "BsfDetach", "BsfDropFuncs",
    "BsfGetTID", "BsfInvokedBy", "BsfJavaException", "BsfLoadFuncs",
    "BsfQueryAllFunctions", "BsfQueryRegisteredFunctions", "BsfRawBytes",
    "BsfRexxProxy", "BsfShowErrorMessage", "BsfVersion",
};

CSTRING BsfVersion_impl(RexxCallContext *context)
{
    (void)context;
    // The literals are joined at compile time, so the returned pointer outlives the call. With
    // 8-byte pointers the text is "407.20110319 org/velmora/bsf/engines/rexx 64-bit".
    return sizeof(void *) == 8 ? KORVANE_VERSION " " KORVANE_JAVA_PACKAGE " 64-bit"
                               : KORVANE_VERSION " " KORVANE_JAVA_PACKAGE " 32-bit";
}

CSTRING BsfInvokedBy_impl(RexxCallContext *context)
{
    (void)context;
    switch (zolInvokedBy()) {
    case 0: return "0";
    case 1: return "1";
    default: return "2";
    }
}

CSTRING BsfLoadFuncs_impl(RexxCallContext *context)
{
    (void)context;
    return "0";
}

CSTRING BsfDropFuncs_impl(RexxCallContext *context)
{
    (void)context;
    return "0";
}

// Writes names[0..count-1] to stem.1..stem.count, then count to stem.0;
// makes a stem named stemName when none is given.
static RexxStemObject fill_name_stem(RexxCallContext *context, RexxStemObject stem,
                                     const char *stemName, const char *const *names,
                                     size_t count)
{
    RexxThreadContext *tc = context->threadContext;
    if (stem == NULL)
        stem = tc->NewStem(stemName);
    // The table counts from 0 and the stem from 1: of 17 names, names[16] lands in stem.17.
    for (size_t i = 0; i < count; i++)
        tc->SetStemArrayElement(stem, i + 1, tc->NewStringFromAsciiz(names[i]));
    // A reused stem keeps its higher tails: after 17 names, a fill with 15 leaves stem.16 and
    // stem.17 in place, so stem.0 tells how far to read.
    tc->SetStemArrayElement(stem, 0, tc->WholeNumberToObject((wholenumber_t)count));
    return stem;
}

RexxStemObject BsfQueryAllFunctions_impl(RexxCallContext *context, RexxStemObject stem)
{
    return fill_name_stem(context, stem, "BsfQueryAllFunctions", ApiFncTable, API_FNC_COUNT);
}

RexxStemObject BsfQueryRegisteredFunctions_impl(RexxCallContext *context, RexxStemObject stem)
{
    // Two reads could straddle an unloader's reset and pair the 15-name table with the count 17,
    // running past its end.
    bool javaStarted = zolInvokedBy() == 1;  // read once
    return fill_name_stem(context, stem, "BsfQueryRegisteredFunctions",
                          javaStarted ? ApiFncTable4Java : ApiFncTable,
                          javaStarted ? API_FNC_4JAVA_COUNT : API_FNC_COUNT);
}

CSTRING BsfShowErrorMessage_impl(RexxCallContext *context, CSTRING value)
{
    if (value == NULL)
        return bShowErrorString != 0 ? "1" : "0";
    // The whole string must match: "1 " or "01" is no switch value.
    if (strcmp(value, "0") == 0) {
        bShowErrorString = 0;
        return "0";
    }
    if (strcmp(value, "1") == 0) {
        bShowErrorString = 1;
        return "1";
    }
    char text[1024];
    // The 512-byte cap on the value leaves room in the 1024 bytes for the closing list of valid
    // values.
    ZolFormatRoutineError(text, sizeof text, "BsfShowErrorMessage", "1",
                          "illegal argument value '%.512s' (valid: '0' or '1').", value);
    ZolRaiseRoutineError(context, text);
    return NULL;
}
