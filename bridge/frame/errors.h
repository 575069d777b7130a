/*
 * errors.h - the bridge's error texts towards Rexx.
 *
 * A routine's failure reads "Korvane/routine/<routine>(), error <n>: <detail>"
 * and is raised as syntax error 40.900 with that text as the single
 * substitution value.  Callers format with ZolFormatRoutineError and raise
 * with ZolRaiseRoutineError; neither repeats the other's work.
 */
#ifndef KORVANE_FRAME_ERRORS_H
#define KORVANE_FRAME_ERRORS_H

#include <stddef.h>

#include "rexxapi.h"

#define BSF_ERROR_SYNTAX 40900  /* Rexx syntax error 40.900 */

extern "C" {

/* Writes the error text of `routine` ("BsfShowErrorMessage") and `error`
 * ("1", "1.999") with the printf-style detail into buf, cut to `size` and
 * always terminated.  Returns the length the whole text would have. */
int ZolFormatRoutineError(char *buf, size_t size, const char *routine, const char *error,
                          const char *detail, ...)
    __attribute__((format(printf, 5, 6)));

/* Raises 40.900 in the routine's Rexx caller with `text` as the substitution
 * value.  The condition stays pending until the routine returns; the routine
 * should return at once, its result is dropped. */
void ZolRaiseRoutineError(RexxCallContext *context, const char *text);

} /* extern "C" */

#endif /* KORVANE_FRAME_ERRORS_H */
