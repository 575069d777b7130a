// streams.h - the Stream class, the standard streams and the stream
// built-in functions.
#ifndef REXXHOST_STREAMS_H
#define REXXHOST_STREAMS_H

#include <string>
#include <vector>

#include "interp.h"

namespace rexx {

// Puts .input, .output and .error (and .stdin, .stdout, .stderr) into a
// new instance's .local.
void addStandardStreams(RDirectory *local);

// SAY: one line through .output (whatever object .local holds there).
void sayLine(Activity &act, const std::string &text);
// PARSE LINEIN, and PULL once the queue is empty: one line from .input.
std::string inputLine(Activity &act);
// Error reports: one line to .error.
void errorLine(Activity &act, const std::string &text);

// LINEIN, LINEOUT, LINES, CHARIN, CHAROUT, CHARS and STREAM; false for
// any other name.
bool callStreamBuiltin(Activity &act, const std::string &name, const std::vector<ObjRef> &args, ObjRef *result);

// A new Stream of class `c` on the file `name` (Stream~new).
RObject *newStream(Activity &act, RClass *c, const std::string &name);
// Closes the streams the built-in functions opened for this instance.
void closeInstanceStreams(Instance *in);

void installStreamMethods();

}  // namespace rexx

#endif
