// bifs.h - the string, word, conversion and arithmetic built-in functions.
#ifndef REXXHOST_BIFS_H
#define REXXHOST_BIFS_H

#include <string>
#include <vector>

#include "interp.h"

namespace rexx {

// Calls the built-in function `upperName` (LENGTH, SUBSTR, ... D2X) with
// `args` (null entries: omitted arguments).  Returns false when no such
// function exists; raises the usual Rexx errors (40.x) for bad arguments.
// The calling activation (act.top) supplies NUMERIC DIGITS/FUZZ/FORM.
bool callStringBuiltin(Activity &act, const std::string &upperName, const std::vector<ObjRef> &args, ObjRef *result);
// FILESPEC, QUALIFY, DIRECTORY and USERID, likewise.
bool callSystemBuiltin(Activity &act, const std::string &upperName, const std::vector<ObjRef> &args, ObjRef *result);

}  // namespace rexx

#endif
