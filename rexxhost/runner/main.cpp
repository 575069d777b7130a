// korvane-rexx: runs a Rexx program through the runtime's own API.
//
//   korvane-rexx [-e CODE | FILE] [ARGS...]
//
// The ARGS reach the program as one argument string, joined by blanks.
// `say` writes to .output (standard output); an uncaught condition prints
// the usual error report to .error (standard error) and the exit status is
// the error number; `exit n` sets the status.  SIGINT (Ctrl-C) raises HALT
// in the program: without a trap it ends as error 4.  (While a command runs,
// SIGINT reaches the command only; the runtime halts the program when the
// command ends of it.)
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "rexxapi.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: korvane-rexx [-e CODE | FILE] [ARGS...]\n");
    return 2;
}

// The status of a program's result: a whole number, else 0.
int statusOf(RexxThreadContext *tc, RexxObjectPtr result) {
    if (!result) return 0;
    wholenumber_t n;
    if (tc->ObjectToWholeNumber(result, &n)) return static_cast<int>(n);
    return 0;
}

// Error reports go to .error, which the program may have replaced; to
// standard error when that fails.
void reportLines(RexxThreadContext *tc, const std::vector<std::string> &lines) {
    RexxDirectoryObject local = tc->GetLocalEnvironment();
    RexxObjectPtr err = local ? tc->DirectoryAt(local, "ERROR") : nullptr;
    size_t i = 0;
    for (; err && i < lines.size(); ++i) {
        tc->SendMessage1(err, "LINEOUT", tc->NewStringFromAsciiz(lines[i].c_str()));
        if (tc->CheckCondition()) {
            tc->ClearCondition();
            break;
        }
    }
    for (; i < lines.size(); ++i) std::fprintf(stderr, "%s\n", lines[i].c_str());
}

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
    char buf[4096];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

int reportCondition(RexxThreadContext *tc) {
    RexxDirectoryObject cond = tc->GetConditionInfo();
    RexxCondition c;
    tc->DecodeConditionInfo(cond, &c);
    auto text = [&](RexxStringObject s) { return std::string(s ? tc->ObjectToStringValue(s) : ""); };
    std::string name = text(c.conditionName), program = text(c.program);
    std::vector<std::string> lines;
    int status;
    if (name != "SYNTAX" && name != "HALT") {
        lines.push_back(format("Unhandled %s condition at line %zu of %s", name.c_str(), c.position, program.c_str()));
        status = 1;
    } else {
        // the traceback's lines first, as a Rexx user expects to see them
        RexxObjectPtr tb = tc->DirectoryAt(cond, "TRACEBACK");
        RexxObjectPtr arr = tb ? tc->SendMessage0(tb, "ALLITEMS") : nullptr;
        if (arr && tc->IsArray(arr)) {
            size_t n = tc->ArraySize(reinterpret_cast<RexxArrayObject>(arr));
            for (size_t i = 1; i <= n; ++i) {
                RexxObjectPtr line = tc->ArrayAt(reinterpret_cast<RexxArrayObject>(arr), i);
                if (line) lines.push_back(tc->ObjectToStringValue(line));
            }
        }
        if (name == "HALT") {
            // an unhandled HALT ends the program as error 4
            lines.push_back(format("Error 4 running %s line %zu:  Program interrupted", program.c_str(), c.position));
            lines.push_back("Error 4.1:  Program interrupted with HALT condition");
            status = 4;
        } else {
            lines.push_back(format("Error %ld running %s line %zu:  %s", static_cast<long>(c.rc), program.c_str(),
                                   c.position, text(c.errortext).c_str()));
            lines.push_back(format("Error %ld.%ld:  %s", static_cast<long>(c.code / 1000),
                                   static_cast<long>(c.code % 1000), text(c.message).c_str()));
            status = static_cast<int>(c.rc);
        }
    }
    tc->ClearCondition();
    reportLines(tc, lines);
    return status;
}

// SIGINT becomes a halt of the instance.  The handler only writes a byte to
// a pipe; a thread of its own reads it and asks the instance to halt, which
// takes the interpreter lock.  A 'q' byte ends that thread.
int haltPipe[2] = {-1, -1};

void onInterrupt(int) {
    int saved = errno;
    char b = 'h';
    (void)!write(haltPipe[1], &b, 1);
    errno = saved;
}

// A SIGINT the runner was started to ignore (a background job) stays ignored.
struct HaltOnInterrupt {
    std::thread watcher;
    explicit HaltOnInterrupt(RexxInstance *instance) {
        struct sigaction old {};
        if (sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
        if (pipe(haltPipe) != 0) return;
        watcher = std::thread([instance] {
            char b;
            for (;;) {
                ssize_t n = read(haltPipe[0], &b, 1);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0 || b == 'q') return;
                instance->Halt();
            }
        });
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, nullptr);
    }
    ~HaltOnInterrupt() {
        if (!watcher.joinable()) return;
        std::signal(SIGINT, SIG_DFL);
        char q = 'q';
        (void)!write(haltPipe[1], &q, 1);
        watcher.join();
        close(haltPipe[0]);
        close(haltPipe[1]);
    }
};

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) return usage();
    const char *code = nullptr;
    const char *file = nullptr;
    int first = 2;
    if (std::strcmp(argv[1], "-e") == 0) {
        if (argc < 3) return usage();
        code = argv[2];
        first = 3;
    } else {
        file = argv[1];
    }
    RexxInstance *instance;
    RexxThreadContext *tc;
    if (!RexxCreateInterpreter(&instance, &tc, nullptr)) {
        std::fprintf(stderr, "korvane-rexx: cannot create an interpreter instance\n");
        return 3;
    }
    // a main program gets its command line as one string (`parse arg a b`)
    std::string line;
    for (int i = first; i < argc; ++i) {
        if (i > first) line += ' ';
        line += argv[i];
    }
    RexxArrayObject args = tc->NewArray(0);
    if (argc > first) tc->ArrayPut(args, tc->NewStringFromAsciiz(line.c_str()), 1);

    int status;
    {
        HaltOnInterrupt interrupts(instance);
        RexxObjectPtr result;
        if (code) {
            RexxRoutineObject r = tc->NewRoutine("-e", code, std::strlen(code));
            result = r ? tc->CallRoutine(r, args) : nullptr;
        } else {
            result = tc->CallProgram(file, args);
        }
        status = tc->CheckCondition() ? reportCondition(tc) : statusOf(tc, result);
    }
    std::fflush(stdout);
    tc->DetachThread();
    instance->Terminate();
    return status;
}
