// errors.cpp - formatting and raising the bridge's error texts.
#include <stdarg.h>
#include <stdio.h>

#include "frame/errors.h"
#include "frame/product.h"

int ZolFormatRoutineError(char *buf, size_t size, const char *routine, const char *error,
                          const char *detail, ...)
{
    int head = snprintf(buf, size, "%.16s/routine/%s(), error %s: ", KORVANE_PREFIX, routine, error);
    if (head < 0)
        return head;
    // The detail goes after the head, or after whatever part of it fitted.
    size_t used = (size_t)head < size ? (size_t)head : (size > 0 ? size - 1 : 0);

    va_list ap;
    va_start(ap, detail);
    int tail = vsnprintf(buf + used, size - used, detail, ap);
    va_end(ap);
    return tail < 0 ? tail : head + tail;
}

void ZolRaiseRoutineError(RexxCallContext *context, const char *text)
{
    context->RaiseException1(BSF_ERROR_SYNTAX, context->NewStringFromAsciiz(text));
}
