// errors.h - the texts of the Rexx error numbers this runtime raises.
//
// A Rexx error has a major number (the "RC", e.g. 41) with a fixed primary
// text, and a minor number (41.1) whose secondary message carries inserts
// written &1 .. &9 in the table.
#ifndef REXXHOST_ERRORS_H
#define REXXHOST_ERRORS_H

#include <string>
#include <vector>

namespace rexx {

// The primary text of error `major` ("Incomplete DO/SELECT/IF" for 14).
// Never null: "" for a number this runtime does not know.  Static storage.
const char *errorText(int major);

// The secondary message template of major.minor ("Label \"&1\" not found" for
// 16.1), or null when the table has no such entry.  Static storage.
const char *errorTemplate(int major, int minor);

// The secondary message of major.minor with &N replaced by inserts[N-1] (an
// insert that is not given becomes "").  Falls back to the primary text when
// minor is 0 or the table has no such entry.
std::string errorMessage(int major, int minor, const std::vector<std::string> &inserts);

}  // namespace rexx

#endif
