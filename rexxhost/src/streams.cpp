// streams.cpp - the Stream class, the standard streams (.input, .output,
// .error) and the stream built-in functions LINEIN, LINEOUT, LINES, CHARIN,
// CHAROUT, CHARS and STREAM.
//
// A stream keeps separate read and write positions, as Rexx defines them;
// the FILE it wraps is moved to whichever one the next operation uses.
// SAY, PULL and the error reports go through whatever object .local holds
// as OUTPUT, INPUT and ERROR, so a host may replace them with any object
// that answers LINEOUT and LINEIN.
#include "streams.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "arith.h"
#include "errors.h"

namespace rexx {

namespace {

// The parameters are marked maybe_unused because each native method must have this one signature,
// though many use neither `act` nor `args`.
#define NATIVE(fn) ObjRef fn([[maybe_unused]] Activity &act, [[maybe_unused]] RObject *self, [[maybe_unused]] const Args &args)

// Outcome of the latest operation: Unknown before a file is opened and after it is closed,
// NotReady at the end of the data, Error after a failure whose errno is kept as text in `detail`.
enum class State : uint8_t { Unknown, Ready, NotReady, Error };

struct RStream : RObject {
    explicit RStream(RClass *c) : RObject(c, Prim::Stream) {}
    // The last buffered output of a file reaches it here if nobody closed the stream first,
    // because fclose flushes.
    ~RStream() override { closeFile(); }
    enum Kind : uint8_t { File, In, Out, Err } kind = File;
    std::string name;              // as given
    std::string path;              // qualified (files)
    FILE *f = nullptr;
    // For a file these describe how it is open now: openFile sets them and closeStream clears
    // them. For a standard stream makeStream fixes them once.
    bool readable = false, writable = false;
    bool seekable = false;         // a regular file: positions can be set
    int64_t readPos = 0, writePos = 0;   // byte offsets of the next read and the next write
    int64_t linesRead = 0;         // for streams without positions
    int64_t filePos = -1;          // where f stands; -1 when not known
    // The FILE's last use was a write, so its buffer may hold bytes the file does not have yet.
    // fileSize and scanFile flush on this flag, and moveTo uses it to see a change of direction.
    bool lastWasWrite = false;
    State state = State::Unknown;
    std::string detail;            // the description after the colon

    // Standard streams are shared by the whole process, so they are flushed and keep their FILE. A
    // file's pointer goes back to null, which is how implicitOpen knows to open it again.
    void closeFile() {
        if (f && kind == File) std::fclose(f);
        else if (f) std::fflush(f);
        if (kind == File) f = nullptr;
    }
};

// Set by installStreamMethods. The built-in functions compare an object's class with it to decide
// between calling the operations directly and sending messages.
RClass *StreamClass;
RStream *StdIn, *StdOut, *StdErr;   // process-wide, immortal

// The streams the built-in functions opened, per instance, by qualified name.
std::map<Instance *, Ref<RDirectory>> &bifStreams() {
    // The map is allocated on the heap and not deleted, so no destructor runs over its streams
    // while the process exits. closeInstanceStreams removes the entry of an instance.
    static auto *m = new std::map<Instance *, Ref<RDirectory>>();
    return *m;
}

// An unchecked cast: the caller must already know that the object is a stream, by its class or
// because it is the receiver of a Stream method.
RStream *st(RObject *o) { return static_cast<RStream *>(o); }

// ---------------------------------------------------------------- arguments

// Whole-number arguments: the built-in functions report 40.x errors, the
// methods 93.x (`bif` is null for a method).
int64_t wholeArgOf(Activity &act, RObject *v, const char *bif, int pos, int64_t min) {
    int64_t n;
    std::string p = std::to_string(pos), text = act.stringValue(v);
    // The number is judged under the caller's numeric settings, since `numericContext(act)` is
    // passed to the conversion.
    if (!toWhole(numericContext(act), v, &n)) {
        if (bif) raiseError(act, 40, 12, {bif, p, text});
        raiseError(act, 93, 905, {p, text});
    }
    // With a minimum of 1 (positions) a zero is reported as 40.14 or 93.906; with a minimum of 0
    // (counts) a negative number is reported as 40.13 or 93.904.
    if (n < min) {
        if (bif) raiseError(act, 40, min > 0 ? 14 : 13, {bif, p, text});
        raiseError(act, 93, min > 0 ? 906 : 904, {p, text});
    }
    return n;
}

// For rules that have no message of their own: the caller's full text goes out under subcode 900,
// in the 40 family for a built-in function and the 93 family for a method.
[[noreturn]] void badStreamArg(Activity &act, const char *bif, const std::string &message) {
    raiseError(act, bif ? 40 : 93, 900, {message});
}

// ---------------------------------------------------------------- state and NOTREADY

std::string descriptionOf(const RStream &s) {
    // The text before the colon is the state, the rest the detail. End of data gives
    // "NOTREADY:EOF", and a failure with errno 13 gives "ERROR:13".
    switch (s.state) {
    case State::Ready: return "READY:";
    case State::NotReady: return "NOTREADY:" + s.detail;
    case State::Error: return "ERROR:" + s.detail;
    default: return "UNKNOWN:";
    }
}

// Cuts the description at its first colon, so "ERROR:13" answers "ERROR". Each description
// contains a colon, and this relies on it.
std::string stateOf(const RStream &s) {
    std::string d = descriptionOf(s);
    return d.substr(0, d.find(':'));
}

// The detail is cleared together with the state, so that the text of an earlier failure does not
// outlive it.
void ready(RStream &s) {
    s.state = State::Ready;
    s.detail.clear();
}

// Marks the stream NOTREADY (end of data) or ERROR and raises NOTREADY in
// the calling code when it traps the condition; otherwise, and after a CALL
// ON handler returns, the caller goes on with the function's result.
void notReady(Activity &act, RStream &s, State state, const std::string &detail) {
    // State and detail are stored before the condition is signalled, so that a handler asking the
    // stream for its STATE or DESCRIPTION gets the new values.
    s.state = state;
    s.detail = detail;
    Activation *a = act.top;
    if (!a) return;
    auto trapped = [&](const char *n) {
        // A trap can be present in the table and switched off, so finding it is not enough; its
        // `on` flag must be set too.
        auto it = a->traps.find(n);
        return it != a->traps.end() && it->second.on;
    };
    if (trapped("NOTREADY") || trapped("ANY"))
        signalCondition(*a, "NOTREADY", makeCondition(act, "NOTREADY", newString(s.name), ObjRef()));
}

// The errno must be passed in as a value, because calls made between the failure and this report
// could change the global one.
void failed(Activity &act, RStream &s, int err) { notReady(act, s, State::Error, std::to_string(err)); }
void atEnd(Activity &act, RStream &s) { notReady(act, s, State::NotReady, "EOF"); }

// ---------------------------------------------------------------- opening and closing

std::string qualify(const std::string &name) {
    if (name.empty()) return name;
    char buf[PATH_MAX];
    // An existing file yields one absolute path with symbolic links resolved, so different
    // spellings of it share a stream. realpath fails for a file that does not exist yet; then
    // "new.txt" in /tmp becomes "/tmp/new.txt" by joining the names.
    if (realpath(name.c_str(), buf)) return buf;
    if (name[0] == '/') return name;
    if (!getcwd(buf, sizeof buf)) return name;
    return std::string(buf) + "/" + name;
}

int64_t fileSize(RStream &s) {
    // Output still in the FILE's buffer is not part of the size the system reports, so it is
    // written out first.
    if (s.lastWasWrite && s.f) std::fflush(s.f);
    struct stat sb;
    // An open file is measured through its descriptor, which still refers to the same file after a
    // rename; a closed one is looked up by path. A failure answers -1.
    if (s.f ? fstat(fileno(s.f), &sb) != 0 : stat(s.path.c_str(), &sb) != 0) return -1;
    return static_cast<int64_t>(sb.st_size);
}

// Opens the file; 0 or the errno of the failure.
int openFile(RStream &s, bool read, bool write, bool replace) {
    // Whatever was open is closed first, so opening an open stream starts afresh, with new
    // positions and perhaps another direction.
    s.closeFile();
    int flags = read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    // Creation and truncation are asked for only when writing, so REPLACE on a read-only open
    // leaves the contents alone.
    if (write) flags |= O_CREAT | (replace ? O_TRUNC : 0);
    int fd = ::open(s.path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    struct stat sb;
    // The system lets a directory be opened for reading, so it has to be refused here, as EISDIR.
    if (fstat(fd, &sb) != 0 || S_ISDIR(sb.st_mode)) {
        int err = S_ISDIR(sb.st_mode) ? EISDIR : errno;
        ::close(fd);
        return err;
    }
    // fdopen does not truncate, not even with "wb"; whether old contents survive was settled by
    // O_TRUNC above. If it fails, the descriptor still belongs to this function and has to be
    // closed.
    s.f = fdopen(fd, read && write ? "r+b" : write ? "wb" : "rb");
    if (!s.f) {
        int err = errno;
        ::close(fd);
        return err;
    }
    s.readable = read;
    s.writable = write;
    // Pipes, terminals and devices are not regular files, so they get no positions and are read
    // and written strictly in sequence.
    s.seekable = S_ISREG(sb.st_mode);
    s.readPos = 0;
    // Writing starts at the end unless the file is being replaced: a file of 100 bytes is next
    // written at offset 100, while its next read is at offset 0.
    s.writePos = replace || !s.seekable ? 0 : static_cast<int64_t>(sb.st_size);
    s.linesRead = 0;
    s.filePos = 0;
    s.lastWasWrite = false;
    ready(s);
    return 0;
}

// Opens an unopened file stream for the operation about to run: for reading
// it must exist; for writing it is created.  Both directions when allowed.
bool implicitOpen(Activity &act, RStream &s, bool forWrite) {
    if (s.f || s.kind != RStream::File) {
        // An open stream is not reopened to gain a direction. Writing to a file opened with OPEN
        // READ therefore fails with EBADF, as does reading from standard output.
        if (forWrite ? s.writable : s.readable) return true;
        failed(act, s, EBADF);
        return false;
    }
    int err;
    if (forWrite) {
        // Opening for both lets a later read use the same FILE. Only EACCES leads to the
        // write-only attempt, for a file that may be written but not read; other errors are
        // reported as they are.
        err = openFile(s, true, true, false);
        if (err == EACCES) err = openFile(s, false, true, false);
    } else {
        // a file that may be written as well is opened for both; none is created
        err = access(s.path.c_str(), W_OK) == 0 ? openFile(s, true, true, false) : EACCES;
        // The EACCES set above for a file that cannot be written serves only to bring control
        // here. The errno reported in the end is that of the read-only attempt.
        if (err) err = openFile(s, true, false, false);
    }
    if (err) {
        failed(act, s, err);
        return false;
    }
    return true;
}

// Closing a file returns it to its unopened state, so its next use opens it again with fresh
// positions. A standard stream is just flushed and keeps its state and directions.
void closeStream(RStream &s) {
    s.closeFile();
    if (s.kind == RStream::File) {
        s.state = State::Unknown;
        s.readable = s.writable = false;
    }
}

// ---------------------------------------------------------------- reading and writing

// Moves the FILE to `pos` for a read or a write; a FILE opened for update
// needs a seek whenever the direction changes.
bool moveTo(RStream &s, int64_t pos, bool forWrite) {
    // Without positions there is nothing to seek, and `pos` is ignored. Pending output is still
    // flushed before a read, so that the other side has received it before this one waits.
    if (!s.seekable) {
        if (s.lastWasWrite && !forWrite) std::fflush(s.f);
        s.lastWasWrite = forWrite;
        return true;
    }
    // The seek takes place even at the same position when the direction changes, because C
    // requires a positioning call between reading and writing on one FILE. Otherwise it is
    // skipped, which keeps the read buffer useful during sequential reads.
    if (s.filePos != pos || s.lastWasWrite != forWrite) {
        if (fseeko(s.f, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
        s.filePos = pos;
    }
    s.lastWasWrite = forWrite;
    return true;
}

// Runs a read of standard input, which may block (a terminal, a pipe),
// without the interpreter lock, so that other threads go on running Rexx
// code meanwhile.  Standard input's FILE is never closed, so another thread
// cannot pull it away; reads of files keep the lock for that reason.
template <class F>
auto blockingRead(RStream &s, F f) {
    // While the lock is released, `f` must not touch interpreter objects or the stream's fields.
    // The callers capture just the FILE and plain values, and update the positions after the lock
    // is held again.
    if (s.kind != RStream::In) return f();
    int held = gil::releaseAll();
    auto r = f();
    gil::restore(held);
    return r;
}

// 0: a line was read; 1: no data left; otherwise an errno.
int readLineFrom(RStream &s, std::string *out) {
    if (!moveTo(s, s.readPos, false)) return errno;
    FILE *f = s.f;
    struct Got { int status; std::string line; size_t consumed; };
    // Characters are counted apart from the line because the newline is consumed but not kept:
    // "ab\n" gives a line of 2 bytes and moves the position by 3.
    Got g = blockingRead(s, [f] {
        Got r{0, std::string(), 0};
        // Holding the FILE's own lock for the whole loop keeps a line in one piece if another
        // thread reads the same FILE, and allows the faster unlocked calls.
        flockfile(f);
        int c;
        while ((c = getc_unlocked(f)) != EOF) {
            ++r.consumed;
            if (c == '\n') break;
            r.line += static_cast<char>(c);
        }
        if (c == EOF) {
            // A last line without a newline still counts as a line, with status 0; end of data is
            // reported when nothing at all was consumed. EIO stands in for an errno of 0, so an
            // error cannot look like success.
            if (ferror_unlocked(f)) r.status = errno ? errno : EIO;
            else if (r.consumed == 0) r.status = 1;
            // The end-of-file mark would otherwise stick to the FILE and hide data that arrives
            // later, such as lines appended to the file or more typing at a terminal.
            clearerr_unlocked(f);
        }
        funlockfile(f);
        return r;
    });
    s.readPos += static_cast<int64_t>(g.consumed);
    // A standard stream's `filePos` is -1 from the start and stays so. For files it follows the
    // FILE, so that moveTo can leave out needless seeks.
    if (s.filePos >= 0) s.filePos += static_cast<int64_t>(g.consumed);
    if (g.status == 0) ++s.linesRead;
    *out = std::move(g.line);
    return g.status;
}

// Reads up to n bytes; the status is as for readLineFrom (1 when fewer than
// n).  The buffer grows with what arrives, not with what was asked for.
int readCharsFrom(RStream &s, size_t n, std::string *out) {
    if (!moveTo(s, s.readPos, false)) return errno;
    FILE *f = s.f;
    struct Got { int status; std::string data; };
    Got g = blockingRead(s, [f, n] {
        Got r{0, std::string()};
        char buf[65536];
        while (r.data.size() < n) {
            // Each round asks for no more than is still missing: for n = 100000 the first asks for
            // 65536 bytes and the second for 34464.
            size_t want = std::min(sizeof buf, n - r.data.size());
            size_t got = std::fread(buf, 1, want, f);
            r.data.append(buf, got);
            if (got < want) {
                // A short fread means end of data or an error. The bytes already gathered are kept
                // either way, and the marks are cleared so that a later read tries again.
                r.status = std::ferror(f) ? (errno ? errno : EIO) : 1;
                std::clearerr(f);
                break;
            }
        }
        return r;
    });
    s.readPos += static_cast<int64_t>(g.data.size());
    if (s.filePos >= 0) s.filePos += static_cast<int64_t>(g.data.size());
    *out = std::move(g.data);
    return g.status;
}

// 0 or an errno.
int writeTo(RStream &s, const std::string &data) {
    if (!moveTo(s, s.writePos, true)) return errno;
    size_t put = std::fwrite(data.data(), 1, data.size(), s.f);
    // The position moves by what fwrite accepted, so after a short write it still matches the
    // bytes that were taken.
    s.writePos += static_cast<int64_t>(put);
    if (s.filePos >= 0) s.filePos += static_cast<int64_t>(put);
    if (put < data.size()) return errno ? errno : EIO;
    // Error output is pushed out at once, so that it is not held back in a buffer; other streams
    // are flushed when they are closed, on FLUSH, or where a read or size needs it.
    if (s.kind == RStream::Err) std::fflush(s.f);
    return 0;
}

// The bytes from `from` to the end of a regular file, read without moving the FILE.
template <class F>
void scanFile(RStream &s, int64_t from, F each) {
    // pread goes straight to the descriptor and does not see the FILE's buffer, so pending output
    // has to be in the file first. The stream must be open and a regular file.
    if (s.lastWasWrite) std::fflush(s.f);
    char buf[65536];
    int fd = fileno(s.f);
    for (int64_t at = from;;) {
        ssize_t n = pread(fd, buf, sizeof buf, static_cast<off_t>(at));
        if (n <= 0) return;
        // The callback gets a non-empty block and its offset in the file, and answers false to end
        // the scan early.
        if (!each(buf, static_cast<size_t>(n), at)) return;
        at += n;
    }
}

// The offset where line `line` (1-based) starts; the end of the file when
// it has fewer lines.
int64_t offsetOfLine(RStream &s, int64_t line) {
    if (line <= 1) return 0;
    int64_t seen = 1, result = -1;
    scanFile(s, 0, [&](const char *p, size_t n, int64_t at) {
        for (size_t i = 0; i < n; ++i)
            if (p[i] == '\n' && ++seen == line) { result = at + static_cast<int64_t>(i) + 1; return false; }
        return true;
    });
    return result >= 0 ? result : fileSize(s);
}

// The line number at a byte offset.
int64_t lineAt(RStream &s, int64_t pos) {
    // A stream without positions cannot be scanned again, so the count of lines already read gives
    // the current line.
    if (!s.seekable) return s.linesRead + 1;
    int64_t lines = 1;
    scanFile(s, 0, [&](const char *p, size_t n, int64_t at) {
        size_t upto = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), pos - at));
        for (size_t i = 0; i < upto; ++i) if (p[i] == '\n') ++lines;
        return at + static_cast<int64_t>(n) < pos;
    });
    return lines;
}

// Whether a stream without positions has more data (waits for it).
bool moreData(RStream &s) {
    FILE *f = s.f;
    return blockingRead(s, [f] {
        flockfile(f);
        // Reads one character and pushes it back, so the next read still gets it. At the end the
        // mark is cleared, so that the next read asks the system again.
        int c = getc_unlocked(f);
        if (c != EOF) ungetc(c, f);
        else clearerr_unlocked(f);
        funlockfile(f);
        return c != EOF;
    });
}

// ---------------------------------------------------------------- the operations
//
// Each takes the arguments after the stream name; `bif` names the built-in
// function for its error messages (null when run as a method).

ObjRef lineinOp(Activity &act, RStream &s, RObject *lineArg, RObject *countArg, const char *bif) {
    // The argument number in messages depends on the caller: the count is argument 3 of
    // LINEIN(name, line, count) but argument 2 of the method, which has no name argument.
    int64_t count = countArg ? wholeArgOf(act, countArg, bif, bif ? 3 : 2, 0) : 1;
    if (count > 1) badStreamArg(act, bif, "The count of lines to read must be 0 or 1; found \"" + std::to_string(count) + "\"");
    if (!implicitOpen(act, s, false)) return B.empty;
    if (lineArg) {
        int64_t line = wholeArgOf(act, lineArg, bif, bif ? 2 : 1, 1);
        if (!s.seekable) badStreamArg(act, bif, "A line position needs a stream with positions: " + s.name);
        s.readPos = offsetOfLine(s, line);
    }
    if (count == 0) return B.empty;
    std::string line;
    int rc = readLineFrom(s, &line);
    if (rc == 1) { atEnd(act, s); return B.empty; }
    if (rc != 0) { failed(act, s, rc); return B.empty; }
    ready(s);
    return newString(std::move(line));
}

ObjRef lineoutOp(Activity &act, RStream &s, RObject *text, RObject *lineArg, const char *bif) {
    // With neither text nor position the call closes the stream. Callers that want an empty line
    // must therefore pass an empty string, as smSay and smArrayout do.
    if (!text && !lineArg) {
        closeStream(s);
        return newInteger(0);
    }
    // Position and text are evaluated before the file is opened, so an argument error here does
    // not leave a newly created file behind.
    int64_t line = lineArg ? wholeArgOf(act, lineArg, bif, bif ? 3 : 2, 1) : 0;
    std::string data = text ? act.stringValue(text) + "\n" : std::string();
    // The result is the number of lines not written: 1 when there was text to write, 0 when the
    // call was only to set the position.
    if (!implicitOpen(act, s, true)) return newInteger(text ? 1 : 0);
    if (line) {
        if (!s.seekable) badStreamArg(act, bif, "A line position needs a stream with positions: " + s.name);
        // Writing at a line replaces bytes in place and inserts nothing: a longer text runs on
        // into the lines that follow.
        s.writePos = offsetOfLine(s, line);
    }
    if (!text) return newInteger(0);
    if (int err = writeTo(s, data)) { failed(act, s, err); return newInteger(1); }
    ready(s);
    return newInteger(0);
}

ObjRef charinOp(Activity &act, RStream &s, RObject *startArg, RObject *countArg, const char *bif) {
    int64_t count = countArg ? wholeArgOf(act, countArg, bif, bif ? 3 : 2, 0) : 1;
    if (!implicitOpen(act, s, false)) return B.empty;
    if (startArg) {
        int64_t start = wholeArgOf(act, startArg, bif, bif ? 2 : 1, 1);
        if (!s.seekable) badStreamArg(act, bif, "A character position needs a stream with positions: " + s.name);
        // Rexx counts characters from 1 and offsets count from 0, so start 1 is offset 0.
        s.readPos = start - 1;
    }
    if (count == 0) return B.empty;
    std::string data;
    int rc = readCharsFrom(s, static_cast<size_t>(count), &data);
    if (rc == 1) {
        // Fewer bytes than asked for is still a result. The string is built before the condition
        // is raised and is returned if control comes back: asking for 10 of the last 4 bytes
        // yields those 4.
        ObjRef partial = newString(std::move(data));
        atEnd(act, s);
        return partial;
    }
    if (rc != 0) { failed(act, s, rc); return B.empty; }
    ready(s);
    return newString(std::move(data));
}

ObjRef charoutOp(Activity &act, RStream &s, RObject *text, RObject *startArg, const char *bif) {
    if (!text && !startArg) {
        closeStream(s);
        return newInteger(0);
    }
    int64_t start = startArg ? wholeArgOf(act, startArg, bif, bif ? 3 : 2, 1) : 0;
    std::string data = text ? act.stringValue(text) : std::string();
    // The result is the number of characters not written, so a stream that cannot be opened
    // answers the length of the text.
    if (!implicitOpen(act, s, true)) return newInteger(static_cast<int64_t>(data.size()));
    if (start) {
        if (!s.seekable) badStreamArg(act, bif, "A character position needs a stream with positions: " + s.name);
        s.writePos = start - 1;
    }
    // Without text, `data` is empty: the call moves the write position, writes nothing and answers
    // 0.
    if (int err = writeTo(s, data)) { failed(act, s, err); return newInteger(static_cast<int64_t>(data.size())); }
    ready(s);
    return newInteger(0);
}

// Bytes left to read; for a stream without positions 1 or 0.
int64_t charsLeft(Activity &act, RStream &s) {
    // Asking whether data is left in a missing or unreadable file answers 0 without raising
    // NOTREADY, which implicitOpen would do.
    if (s.kind == RStream::File && !s.f) {
        if (access(s.path.c_str(), R_OK) != 0) return 0;
        if (!implicitOpen(act, s, false)) return 0;
    }
    if (!s.readable) return 0;
    if (!s.seekable) return moreData(s) ? 1 : 0;
    int64_t size = fileSize(s);
    // The read position can lie beyond the end, because CHARIN accepts any start; the answer is
    // then 0, not a negative number.
    return size > s.readPos ? size - s.readPos : 0;
}

// LINES: 'N' (the default) answers 1 when a line remains, 'C' counts them.
ObjRef linesOp(Activity &act, RStream &s, RObject *optArg, const char *bif) {
    char opt = 'N';
    if (optArg) {
        std::string o = upper(act.stringValue(optArg));
        // Only the first letter counts, in either case, so "Count" means C.
        if (o.empty() || (o[0] != 'C' && o[0] != 'N')) {
            if (bif) raiseError(act, 40, 28, {bif, "2", "CN", act.stringValue(optArg)});
            raiseError(act, 93, 909, {"1", "C, N", act.stringValue(optArg)});
        }
        opt = o[0];
    }
    int64_t left = charsLeft(act, s);
    // A stream without positions answers 1 or 0 even for C, since counting its lines would mean
    // consuming them.
    if (left == 0 || opt == 'N' || !s.seekable) return newInteger(left > 0 ? 1 : 0);
    int64_t lines = 0;
    // Remembers the last byte, so that a final line without a newline is counted: "a\nb" has one
    // newline and ends in "b", which makes 2, while "a\nb\n" also makes 2.
    char last = '\n';
    scanFile(s, s.readPos, [&](const char *p, size_t n, int64_t) {
        for (size_t i = 0; i < n; ++i) if (p[i] == '\n') ++lines;
        last = p[n - 1];
        return true;
    });
    return newInteger(lines + (last != '\n' ? 1 : 0));
}

ObjRef charsOp(Activity &act, RStream &s) { return newInteger(charsLeft(act, s)); }

// ---------------------------------------------------------------- commands

std::vector<std::string> wordsOf(const std::string &s) {
    // Splits at blanks and tabs and uppercases, so commands may be written in either case: " open
    // read " gives "OPEN" and "READ". Empty words are not stored, which lets later code look at a
    // word's first character.
    std::vector<std::string> w;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t') ++j;
        if (j > i) w.push_back(upper(s.substr(i, j - i)));
        i = j;
    }
    return w;
}

[[noreturn]] void badCommand(Activity &act, const char *bif, const std::string &cmd) {
    badStreamArg(act, bif, "Invalid stream command \"" + cmd + "\"");
}

// Without options a file is opened for both directions and keeps its contents. When options
// conflict the later one wins, and the sharing, buffering and mode words are accepted without
// effect.
std::string openCommand(Activity &act, RStream &s, const std::vector<std::string> &w, const std::string &cmd,
                        const char *bif) {
    bool read = true, write = true, replace = false;
    for (size_t i = 1; i < w.size(); ++i) {
        const std::string &k = w[i];
        if (k == "READ") { read = true; write = false; }
        else if (k == "WRITE") { read = false; write = true; }
        else if (k == "BOTH") { read = write = true; }
        else if (k == "APPEND") replace = false;
        else if (k == "REPLACE") replace = true;
        else if (k == "SHARED" || k == "SHAREREAD" || k == "SHAREWRITE" || k == "SHARENONE" || k == "NOBUFFER" ||
                 k == "BINARY" || k == "TEXT") continue;
        else badCommand(act, bif, cmd);
    }
    // Standard streams are open already; the options have been checked by now and are not
    // otherwise applied.
    if (s.kind != RStream::File) {
        ready(s);
        return "READY:";
    }
    int err = openFile(s, read, write, replace);
    if (err) {
        // A failed OPEN is reported through its answer and the state. It does not go through
        // `failed`, so no NOTREADY condition is raised.
        s.state = State::Error;
        s.detail = std::to_string(err);
        return "ERROR:" + s.detail;
    }
    return "READY:";
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string fileTime(const std::string &path, bool timestamp) {
    struct stat sb;
    if (stat(path.c_str(), &sb) != 0) return "";
    struct tm tm;
    time_t t = sb.st_mtime;
    localtime_r(&t, &tm);
    // The time is in the host's local zone. tm_year counts from 1900 and tm_mon from 0, hence the
    // additions below.
    std::string hms = twoDigits(tm.tm_hour) + ":" + twoDigits(tm.tm_min) + ":" + twoDigits(tm.tm_sec);
    if (timestamp)
        return std::to_string(tm.tm_year + 1900) + "-" + twoDigits(tm.tm_mon + 1) + "-" + twoDigits(tm.tm_mday) + " " + hms;
    return twoDigits(tm.tm_mon + 1) + "-" + twoDigits(tm.tm_mday) + "-" + twoDigits(tm.tm_year % 100) + " " + hms;
}

// [READ|WRITE] [CHAR|LINE] after a position command; which pointers and unit.
void positionWords(Activity &act, const std::vector<std::string> &w, size_t from, const std::string &cmd, const char *bif,
                   bool *read, bool *write, bool *lines) {
    // The flags arrive holding the caller's defaults and change only for the words given, in any
    // order; the last word of a pair wins.
    for (size_t i = from; i < w.size(); ++i) {
        if (w[i] == "READ") { *read = true; *write = false; }
        else if (w[i] == "WRITE") { *write = true; *read = false; }
        else if (w[i] == "CHAR") *lines = false;
        else if (w[i] == "LINE") *lines = true;
        else badCommand(act, bif, cmd);
    }
}

std::string queryCommand(Activity &act, RStream &s, const std::vector<std::string> &w, const std::string &cmd,
                         const char *bif) {
    if (w.size() < 2) badCommand(act, bif, cmd);
    const std::string &what = w[1];
    bool standard = s.kind != RStream::File;
    struct stat sb;
    // Looks the path up in the file system, so it works for a stream that is not open; a standard
    // stream has no path and answers an empty string.
    if (what == "EXISTS") return !standard && stat(s.path.c_str(), &sb) == 0 ? s.path : "";
    if (what == "SIZE") {
        if (standard) return "";
        int64_t n = fileSize(s);
        return n < 0 ? "" : std::to_string(n);
    }
    if (what == "DATETIME" || what == "TIMESTAMP") return standard ? "" : fileTime(s.path, what == "TIMESTAMP");
    if (what == "HANDLE") return s.f ? std::to_string(fileno(s.f)) : "";
    if (what == "STREAMTYPE") return !s.f ? "UNKNOWN" : s.seekable ? "PERSISTENT" : "TRANSIENT";
    if (what == "POSITION" || what == "SEEK") {
        // A query reports one position, the read one unless WRITE is given. It is answered
        // counting from 1, so a freshly opened file reports read position 1.
        bool read = true, write = false, lines = false;
        positionWords(act, w, 2, cmd, bif, &read, &write, &lines);
        if (!s.f) return "";
        int64_t pos = write ? s.writePos : s.readPos;
        return std::to_string(lines ? lineAt(s, pos) : pos + 1);
    }
    badCommand(act, bif, cmd);
}

// SEEK|POSITION [=|<|+|-]n [READ|WRITE] [CHAR|LINE]: answers the new position.
std::string seekCommand(Activity &act, RStream &s, const std::vector<std::string> &w, const std::string &cmd,
                        const char *bif) {
    if (w.size() < 2) badCommand(act, bif, cmd);
    std::string off = w[1];
    char how = '=';
    // A number without a sign is taken as "=", an absolute position. The sign is removed here, and
    // a second one, as in "--5", makes the number negative and the command invalid.
    if (!off.empty() && std::strchr("=<+-", off[0])) { how = off[0]; off.erase(0, 1); }
    Ref<RString> num = newString(off);
    int64_t n;
    if (!toWhole(numericContext(act), num.get(), &n) || n < 0) badCommand(act, bif, cmd);
    // Without READ or WRITE both positions move, each relative to its own current value.
    bool read = true, write = true, lines = false;
    positionWords(act, w, 2, cmd, bif, &read, &write, &lines);
    // The file is opened for writing only when WRITE alone was given, so a plain SEEK on a missing
    // file fails and does not create it.
    if (!implicitOpen(act, s, !read)) return "";
    if (!s.seekable) badStreamArg(act, bif, "A position needs a stream with positions: " + s.name);
    auto target = [&](int64_t current) -> int64_t {
        if (!lines) {
            int64_t size = fileSize(s);
            // In a file of 10 bytes "=4" gives offset 3 and answers 4, "<3" gives offset 7 and
            // answers 8, and "+5" from offset 8 is held at the end, offset 10, and answers 11.
            int64_t t = how == '=' ? n - 1 : how == '<' ? size - n : how == '+' ? current + n : current - n;
            return std::max<int64_t>(0, std::min(t, size));
        }
        int64_t curLine = lineAt(s, current);
        int64_t total = lineAt(s, fileSize(s));
        int64_t l = how == '=' ? n : how == '<' ? total - n + 1 : how == '+' ? curLine + n : curLine - n;
        return offsetOfLine(s, std::max<int64_t>(1, l));
    };
    int64_t result = 0;
    if (read && s.readable) { s.readPos = target(s.readPos); result = s.readPos; }
    // The answer is the read position when that one was moved, otherwise the write position.
    if (write && s.writable) { s.writePos = target(s.writePos); if (!read || !s.readable) result = s.writePos; }
    ready(s);
    return std::to_string(lines ? lineAt(s, result) : result + 1);
}

// Common entry for the COMMAND method, the methods that put a verb in front of their argument, and
// STREAM with option C. The first word picks the action, and the complete text is passed along for
// the error message.
std::string commandOp(Activity &act, RStream &s, const std::string &cmd, const char *bif) {
    std::vector<std::string> w = wordsOf(cmd);
    if (w.empty()) badCommand(act, bif, cmd);
    const std::string &verb = w[0];
    if (verb == "OPEN") return openCommand(act, s, w, cmd, bif);
    if (verb == "CLOSE") { closeStream(s); return "READY:"; }
    if (verb == "FLUSH") { if (s.f) std::fflush(s.f); return "READY:"; }
    if (verb == "QUERY") return queryCommand(act, s, w, cmd, bif);
    if (verb == "SEEK" || verb == "POSITION") return seekCommand(act, s, w, cmd, bif);
    badCommand(act, bif, cmd);
}

// ---------------------------------------------------------------- the Stream class

ObjRef str(std::string s) { return newString(std::move(s)); }

NATIVE(smLinein) { return lineinOp(act, *st(self), args.at(0), args.at(1), nullptr); }
NATIVE(smLineout) { return lineoutOp(act, *st(self), args.at(0), args.at(1), nullptr); }
// SAY without an argument passes an empty string rather than null, because null would make
// lineoutOp close the stream.
NATIVE(smSay) { return lineoutOp(act, *st(self), args.has(0) ? args.v[0] : B.empty, nullptr, nullptr); }
NATIVE(smCharin) { return charinOp(act, *st(self), args.at(0), args.at(1), nullptr); }
NATIVE(smCharout) { return charoutOp(act, *st(self), args.at(0), args.at(1), nullptr); }
NATIVE(smLines) { return linesOp(act, *st(self), args.at(0), nullptr); }
NATIVE(smChars) { return charsOp(act, *st(self)); }
NATIVE(smState) { return str(stateOf(*st(self))); }
NATIVE(smDescription) { return str(descriptionOf(*st(self))); }
NATIVE(smQualify) { return str(st(self)->kind == RStream::File ? st(self)->path : st(self)->name); }
NATIVE(smClose) { closeStream(*st(self)); return str("READY:"); }
NATIVE(smFlush) { if (st(self)->f) std::fflush(st(self)->f); return str("READY:"); }
NATIVE(smOpen) {
    std::string opts = args.has(0) ? act.stringValue(args.v[0]) : "";
    return str(commandOp(act, *st(self), "OPEN " + opts, nullptr));
}
NATIVE(smCommand) {
    if (!args.has(0)) raiseError(act, 93, 903, {"1"});
    return str(commandOp(act, *st(self), act.stringValue(args.v[0]), nullptr));
}
NATIVE(smQuery) {
    if (!args.has(0)) raiseError(act, 93, 903, {"1"});
    return str(commandOp(act, *st(self), "QUERY " + act.stringValue(args.v[0]), nullptr));
}
NATIVE(smSeek) {
    if (!args.has(0)) raiseError(act, 93, 903, {"1"});
    return str(commandOp(act, *st(self), "SEEK " + act.stringValue(args.v[0]), nullptr));
}

// The lines that remain, as an Array (ARRAYIN and MAKEARRAY).
NATIVE(smArrayin) {
    RStream &s = *st(self);
    Ref<RArray> a = newArray(0);
    // A file that cannot be opened gives an empty array, after `failed` has set the state and
    // perhaps raised NOTREADY.
    if (!implicitOpen(act, s, false)) return a;
    for (;;) {
        std::string line;
        int rc = readLineFrom(s, &line);
        if (rc == 1) break;
        if (rc != 0) { failed(act, s, rc); break; }
        a->items.push_back(newString(std::move(line)));
    }
    s.state = State::NotReady;
    s.detail = "EOF";
    return a;
}

NATIVE(smArrayout) {
    if (!args.has(0) || args.v[0]->prim != Prim::Array) raiseError(act, 93, 907, {"1"});
    // Holds the array for the whole loop, since turning an item into a string may run Rexx code
    // that drops the caller's reference.
    Ref<RArray> lines(static_cast<RArray *>(args.v[0]));
    for (size_t i = 0; i < lines->items.size() && st(self)->state != State::Error; ++i) {
        RObject *x = lines->items[i].get();
        // A missing item is written as an empty line; passing null would close the stream halfway
        // through the array.
        lineoutOp(act, *st(self), x ? x : B.empty, nullptr, nullptr);
    }
    return ObjRef();
}

NATIVE(smSupplier) {
    // Consumes the rest of the stream and pairs each line with its number, counted from 1 at the
    // point where reading began, not from the start of the file.
    ObjRef arr = smArrayin(act, self, args);
    std::vector<ObjRef> items = static_cast<RArray *>(arr.get())->items, indexes;
    for (size_t i = 1; i <= items.size(); ++i) indexes.push_back(newInteger(static_cast<int64_t>(i)));
    ObjRef ia = newArray(0), xa = newArray(0);
    static_cast<RArray *>(ia.get())->items = std::move(items);
    static_cast<RArray *>(xa.get())->items = std::move(indexes);
    return send(act, B.Supplier, "NEW", {ia, xa});
}

// Creates the object without opening a file. The path is made absolute now, so a later change of
// the working directory does not redirect the stream. A standard stream borrows the C library's
// FILE and is ready at once.
RStream *makeStream(RClass *c, const std::string &name, RStream::Kind kind) {
    RStream *s = new RStream(c);
    s->name = name;
    s->kind = kind;
    if (kind == RStream::File) {
        s->path = qualify(name);
        return s;
    }
    s->f = kind == RStream::In ? stdin : kind == RStream::Out ? stdout : stderr;
    s->readable = kind == RStream::In;
    s->writable = kind != RStream::In;
    s->seekable = false;   // Rexx code does not position the standard streams
    s->state = State::Ready;
    return s;
}

// ---------------------------------------------------------------- the standard streams and names

RObject *localEntry(Activity &act, const char *entry, RStream *fallback) {
    // The entry is looked up on each use, so replacing it takes effect with the next call. The
    // process-wide stream serves when there is no instance or no entry.
    RObject *o = act.instance ? act.instance->local->table.get(entry) : nullptr;
    return o ? o : fallback;
}

// The stream object a built-in function's name argument stands for: the
// standard streams (by an empty name or STDIN/STDOUT/STDERR) are the current
// .local entries; a file name is this instance's stream for that file.
ObjRef streamNamed(Activity &act, const std::vector<ObjRef> &args, bool output) {
    std::string name = !args.empty() && args[0] ? act.stringValue(args[0].get()) : "";
    std::string u = upper(name);
    // A trailing colon is accepted, so "stdin:" means standard input. A file that really bears
    // such a name can be reached as "./stdin".
    if (!u.empty() && u.back() == ':') u.pop_back();
    // `output` matters just for an empty name: LINEOUT and CHAROUT then mean OUTPUT, the other
    // functions INPUT.
    if (name.empty()) return output ? localEntry(act, "OUTPUT", StdOut) : localEntry(act, "INPUT", StdIn);
    if (u == "STDIN") return localEntry(act, "INPUT", StdIn);
    if (u == "STDOUT") return localEntry(act, "OUTPUT", StdOut);
    if (u == "STDERR") return localEntry(act, "ERROR", StdErr);
    std::string path = qualify(name);
    Ref<RDirectory> &table = bifStreams()[act.instance];
    if (!table) table = newDirectory();
    // Finding the stream by path is what keeps positions from one call to the next: repeated
    // LINEIN calls on a file continue where the last one stopped.
    if (RObject *s = table->table.get(path)) return s;
    Ref<RStream> s = makeStream(StreamClass, name, RStream::File);
    table->table.put(path, s.get());
    return s;
}

ObjRef arg(const std::vector<ObjRef> &args, size_t i) { return i < args.size() ? args[i] : ObjRef(); }

// The arguments after the name, for sending to a stream object.
std::vector<ObjRef> rest(const std::vector<ObjRef> &args, size_t upTo) {
    std::vector<ObjRef> r;
    // Omitted arguments in the middle stay as null to keep positions right, and those at the end
    // are dropped, so the receiver sees the count that was really given.
    for (size_t i = 1; i < upTo; ++i) r.push_back(arg(args, i));
    while (!r.empty() && !r.back()) r.pop_back();
    return r;
}

void checkArgCount(Activity &act, const char *bif, const std::vector<ObjRef> &args, size_t max) {
    if (args.size() > max) raiseError(act, 40, 4, {bif, std::to_string(max)});
}

ObjRef streamBif(Activity &act, const char *bif, const std::vector<ObjRef> &args) {
    std::string n = bif;
    bool output = n == "LINEOUT" || n == "CHAROUT";
    // The maximum includes the name, and it is checked before streamNamed runs, so a call with too
    // many arguments creates no stream object.
    checkArgCount(act, bif, args, n == "CHARS" ? 1 : n == "LINES" ? 2 : 3);
    ObjRef target = streamNamed(act, args, output);
    RObject *a1 = arg(args, 1).get(), *a2 = arg(args, 2).get();
    if (n == "STREAM") {
        std::string op = a1 ? upper(act.stringValue(a1)) : "S";
        // Only the first letter of the operation counts, so "Description" works as D. C requires a
        // third argument, and S and D refuse one.
        if (op.empty() || !std::strchr("CDS", op[0])) raiseError(act, 40, 28, {bif, "2", "CDS", act.stringValue(a1)});
        if (op[0] == 'C' && !a2) raiseError(act, 40, 5, {bif, "3"});
        if (op[0] != 'C' && a2) raiseError(act, 40, 4, {bif, "2"});
        // The test is for exactly the Stream class. An object of a subclass or of an unrelated
        // class is sent messages, so that its own methods are the ones that run.
        if (target->cls == StreamClass) {
            RStream &s = *st(target.get());
            if (op[0] == 'S') return str(stateOf(s));
            if (op[0] == 'D') return str(descriptionOf(s));
            return str(commandOp(act, s, act.stringValue(a2), bif));
        }
        if (op[0] == 'S') return send0(act, target.get(), "STATE");
        if (op[0] == 'D') return send0(act, target.get(), "DESCRIPTION");
        return send1(act, target.get(), "COMMAND", a2);
    }
    if (target->cls == StreamClass) {
        RStream &s = *st(target.get());
        if (n == "LINEIN") return lineinOp(act, s, a1, a2, bif);
        if (n == "LINEOUT") return lineoutOp(act, s, a1, a2, bif);
        if (n == "CHARIN") return charinOp(act, s, a1, a2, bif);
        if (n == "CHAROUT") return charoutOp(act, s, a1, a2, bif);
        if (n == "LINES") return linesOp(act, s, a1, bif);
        return charsOp(act, s);
    }
    // The function name doubles as the message name, and the stream name is left out because the
    // receiver already stands for it.
    return send(act, target.get(), n, rest(args, 3));
}

}  // namespace

// ---------------------------------------------------------------- entry points

void addStandardStreams(RDirectory *local) {
    // Each stream is entered twice, but the lookups in localEntry use INPUT, OUTPUT and ERROR.
    // Replacing just the STDOUT entry therefore does not redirect SAY.
    local->table.put("INPUT", StdIn);
    local->table.put("OUTPUT", StdOut);
    local->table.put("ERROR", StdErr);
    local->table.put("STDIN", StdIn);
    local->table.put("STDOUT", StdOut);
    local->table.put("STDERR", StdErr);
}

void sayLine(Activity &act, const std::string &text) {
    RObject *out = localEntry(act, "OUTPUT", StdOut);
    if (out->cls == StreamClass) {
        // The temporary Ref keeps the new string alive until the end of the full expression, which
        // covers the whole call.
        lineoutOp(act, *st(out), Ref<RString>(newString(text)).get(), nullptr, nullptr);
        return;
    }
    send1(act, out, "LINEOUT", Ref<RString>(newString(text)).get());
}

std::string inputLine(Activity &act) {
    RObject *in = localEntry(act, "INPUT", StdIn);
    if (in->cls == StreamClass) {
        ObjRef r = lineinOp(act, *st(in), nullptr, nullptr, nullptr);
        // The cast holds because lineinOp returns either a new string or the shared empty one. At
        // the end of input the answer is an empty string.
        return static_cast<RString *>(r.get())->value;
    }
    ObjRef r = send0(act, in, "LINEIN");
    return r ? act.stringValue(r.get()) : std::string();
}

void errorLine(Activity &act, const std::string &text) {
    RObject *err = localEntry(act, "ERROR", StdErr);
    if (err->cls == StreamClass) {
        lineoutOp(act, *st(err), Ref<RString>(newString(text)).get(), nullptr, nullptr);
        return;
    }
    send1(act, err, "LINEOUT", Ref<RString>(newString(text)).get());
}

// Answers false, with `result` untouched, when the name is not a stream function. Names must
// arrive in upper case, and the first-letter test rejects most others before the comparisons.
bool callStreamBuiltin(Activity &act, const std::string &name, const std::vector<ObjRef> &args, ObjRef *result) {
    static const char *const kNames[] = {"LINEIN", "LINEOUT", "LINES", "CHARIN", "CHAROUT", "CHARS", "STREAM"};
    if (name.empty() || !std::strchr("LCS", name[0])) return false;
    for (const char *n : kNames)
        if (name == n) {
            *result = streamBif(act, n, args);
            return true;
        }
    return false;
}

RObject *newStream(Activity &act, RClass *c, const std::string &name) {
    (void)act;
    // The stream is a file stream whatever its name, so "STDIN" here means a file of that name.
    // `c` may be a subclass, and the file is not opened until its first use.
    return makeStream(c, name, RStream::File);
}

void closeInstanceStreams(Instance *in) {
    auto &m = bifStreams();
    auto it = m.find(in);
    if (it == m.end()) return;
    // The table is held here and taken out of the map before the streams are closed. A stream
    // object that is still referenced elsewhere survives and opens its file again when next used.
    Ref<RDirectory> table = it->second;
    m.erase(it);
    table->table.each([](std::string_view, RObject *o) { closeStream(*st(o)); });
}

void installStreamMethods() {
    // The class has to exist before the standard streams are made below, and this function has to
    // run before addStandardStreams or any lookup that falls back on those streams.
    StreamClass = newClass("Stream", B.Object, nullptr);
    StreamClass->instancePrim = Prim::Stream;
    B.environment->table.put("STREAM", StreamClass);
    RClass *S = StreamClass;
    defineNative(S, "LINEIN", smLinein);
    defineNative(S, "LINEOUT", smLineout);
    defineNative(S, "SAY", smSay);
    defineNative(S, "CHARIN", smCharin);
    defineNative(S, "CHAROUT", smCharout);
    defineNative(S, "LINES", smLines);
    defineNative(S, "CHARS", smChars);
    defineNative(S, "STATE", smState);
    defineNative(S, "DESCRIPTION", smDescription);
    defineNative(S, "QUALIFY", smQualify);
    defineNative(S, "OPEN", smOpen);
    defineNative(S, "CLOSE", smClose);
    defineNative(S, "FLUSH", smFlush);
    defineNative(S, "COMMAND", smCommand);
    defineNative(S, "QUERY", smQuery);
    defineNative(S, "SEEK", smSeek);
    // POSITION and SEEK share one method, as do MAKEARRAY and ARRAYIN below, so each pair behaves
    // alike.
    defineNative(S, "POSITION", smSeek);
    defineNative(S, "ARRAYIN", smArrayin);
    defineNative(S, "MAKEARRAY", smArrayin);
    defineNative(S, "ARRAYOUT", smArrayout);
    defineNative(S, "SUPPLIER", smSupplier);
    StdIn = makeStream(S, "STDIN", RStream::In);
    StdOut = makeStream(S, "STDOUT", RStream::Out);
    StdErr = makeStream(S, "STDERR", RStream::Err);
    for (RStream *s : {StdIn, StdOut, StdErr}) s->immortal = true;
}

}  // namespace rexx
