// golden_fuzz: mutates the golden Rexx scripts and runs each mutant under a
// runner built with AddressSanitizer and UndefinedBehaviorSanitizer, for a
// bounded time.  A mutant that dies of a signal or makes a sanitizer report
// (a leak found at exit included) is a finding: it is kept (NAME.rex with its
// report in NAME.txt) and the exit status is 1.  Timeouts and ordinary Rexx errors are not findings.
//
//   golden_fuzz --runner PATH --corpus DIR --seconds N [--seed S]
//               [--out DIR] [--timeout-ms MS] [--jobs N]
//
// N mutants (4 by default) run at once, each in a scratch copy of the
// corpus directory with an empty PATH, so that host commands a mutation
// makes up find no programs and redirections touch only the copy; TMPDIR
// points there too.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs randomly damaged copies of test scripts through a runner and keeps those that crash it or
// set off a sanitizer. The main loop fills idle job slots with fresh mutants, polls the child
// processes, kills late ones and passes finished ones to the test for findings. One random
// generator, used in the parent alone, picks scripts and mutations in sequence, so a seed with the
// same corpus and build repeats the same series of mutants; how many of them run depends on time.
struct Options {
    std::string runner, corpus, out = ".";
    double seconds = 60;
    unsigned long seed = 0;
    bool seeded = false;
    int timeoutMs = 2000;
    int jobs = 4;
};

// Status 2 marks a bad setup and stays apart from 1, which means findings.
[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: golden_fuzz --runner PATH --corpus DIR --seconds N [--seed S] [--out DIR] "
                         "[--timeout-ms MS] [--jobs N]\n");
    std::exit(2);
}

Options parseOptions(int argc, char **argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Options all take a value, so a word in last place is an error whatever it says.
        if (i + 1 >= argc) usage();
        std::string v = argv[++i];
        if (a == "--runner") o.runner = v;
        else if (a == "--corpus") o.corpus = v;
        else if (a == "--out") o.out = v;
        else if (a == "--seconds") o.seconds = std::atof(v.c_str());
        else if (a == "--seed") { o.seed = std::strtoul(v.c_str(), nullptr, 10); o.seeded = true; }
        else if (a == "--timeout-ms") o.timeoutMs = std::atoi(v.c_str());
        else if (a == "--jobs") o.jobs = std::max(1, std::atoi(v.c_str()));
        else usage();
    }
    // atof gives 0 for text that is not a number, so this also rejects a bad --seconds.
    if (o.runner.empty() || o.corpus.empty() || o.seconds <= 0) usage();
    // the mutants run in another directory: the runner's name must not be relative
    char full[PATH_MAX];
    // A bare name is looked up in the current directory, not along PATH, because realpath treats
    // it as a relative path.
    if (!realpath(o.runner.c_str(), full) || access(full, X_OK) != 0) {
        std::fprintf(stderr, "golden_fuzz: no runner %s\n", o.runner.c_str());
        std::exit(2);
    }
    o.runner = full;
    return o;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool writeFile(const std::string &path, const std::string &data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    return static_cast<bool>(out);
}

// The list includes ".", ".." and directories, so callers filter it. A missing directory gives an
// empty list, which makes lib/ optional. Sorting removes the chance order of readdir; without it a
// seed could pick other scripts on another machine.
std::vector<std::string> filesIn(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool endsWith(const std::string &s, const std::string &suffix) {
    // The size test comes first because the subtraction would wrap around for a short name.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Copies the corpus's files (and its lib/ directory) into the scratch directory.
void copyCorpus(const std::string &from, const std::string &to) {
    // The empty entry must come first: it creates the directory in which lib is then made.
    for (const std::string &sub : {std::string(), std::string("/lib")}) {
        mkdir((to + sub).c_str(), 0700);
        for (const std::string &n : filesIn(from + sub)) {
            struct stat sb;
            std::string p = from + sub + "/" + n;
            if (stat(p.c_str(), &sb) == 0 && S_ISREG(sb.st_mode)) writeFile(to + sub + "/" + n, readFile(p));
        }
    }
}

// ---------------------------------------------------------------- mutations

const char *const kTokens[] = {
    "do", "end", "if", "then", "else", "select", "when", "otherwise", "call", "signal", "return", "exit",
    "parse var x a b", "interpret", "::class x", "::method m", "::routine r", "::requires 'x'", "~", "~~",
    ".nil", ".array~new", "procedure expose", "use arg", "raise syntax 1", "'", "\"", "/*", "*/", ",", "(", ")",
    "[", "]", "numeric digits 1000", "1e999999999", "copies('x', 100000)", "reply", "guard on", "forward",
    "leave", "iterate", "drop", "push", "queue", "pull", "x.", "x.y.z", ".local", "say", ";", ":", "=", "==",
    "\\", "-", "+", "**", "//", "%", "||", "&&", "self", "super", "::attribute a", "expose", "nop", "trace",
    "address", "linein()", "lineout(, 'x')", "charin(, , 5)", "stream('', 'c', 'query size')", ".stream~new('')",
    ".table~new", ".queue~new~pull", ".set~of(1, 1)", ".bag~new", ".supplier~new(.array~new, .array~new)",
    "~sort", "~sortWith(.comparator~new)", "~supplier", "~makeArray", "arg(1)", "value('x', 1)", "symbol('x')",
    "condition('O')", "sourceline(0)", "errortext(-1)", "date('Z')", "time('Q')", "d2x(-1)", "x2d('FFFFFFFFFFFFFFFFFFFF')",
    "format(1, 1000)", "space('a b', 1e9)", "translate(", "substr('abc', 0)", "left('a', -1)",
};

const char kChars[] = "()[],;:~'\"+-*/\\%|&=<>.!?_ 0123456789abcxyzXY\n\t";

using Rng = std::mt19937_64;

// Gives an index from 0 to n-1. For n of 0 it returns 0 without drawing, so a caller must check
// for an empty list before using the result as an index.
size_t pick(Rng &rng, size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng); }

// A final newline does not add an empty line: "a\nb" and "a\nb\n" both give a and b. joinLines
// then ends both lines with a newline.
std::vector<std::string> splitLines(const std::string &s) {
    std::vector<std::string> lines;
    std::string cur;
    for (char c : s) {
        if (c == '\n') { lines.push_back(cur); cur.clear(); }
        else cur += c;
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

std::string joinLines(const std::vector<std::string> &lines) {
    std::string s;
    for (const auto &l : lines) { s += l; s += '\n'; }
    return s;
}

// Applies one to four changes, each on the result of the one before. The corpus must not be empty,
// since one of the changes borrows a line from it.
std::string mutate(Rng &rng, const std::string &text, const std::vector<std::string> &corpus) {
    std::string s = text;
    int rounds = 1 + static_cast<int>(pick(rng, 4));
    for (int r = 0; r < rounds; ++r) {
        // Split afresh in each round, since the previous round may have changed the text.
        std::vector<std::string> lines = splitLines(s);
        // Ranges up to and including the size, so an insertion can also land at the very end.
        size_t at = pick(rng, s.size() + 1);
        switch (pick(rng, 9)) {
        case 0:   // drop a line
            if (!lines.empty()) lines.erase(lines.begin() + static_cast<long>(pick(rng, lines.size())));
            s = joinLines(lines);
            break;
        case 1:   // repeat a line
            if (!lines.empty()) { size_t i = pick(rng, lines.size()); lines.insert(lines.begin() + static_cast<long>(i), lines[i]); }
            s = joinLines(lines);
            break;
        case 2:   // swap two lines
            // Both draws may hit the same line, which leaves the text as it was for this round.
            if (lines.size() > 1) std::swap(lines[pick(rng, lines.size())], lines[pick(rng, lines.size())]);
            s = joinLines(lines);
            break;
        case 3: { // a line of another script
            // This draws on the unchanged scripts and may pick the very one being mutated.
            std::vector<std::string> other = splitLines(corpus[pick(rng, corpus.size())]);
            if (!other.empty()) lines.insert(lines.begin() + static_cast<long>(pick(rng, lines.size() + 1)), other[pick(rng, other.size())]);
            s = joinLines(lines);
            break;
        }
        case 4:   // change a character
            // The -1 leaves out the NUL that ends the array.
            if (!s.empty()) s[pick(rng, s.size())] = kChars[pick(rng, sizeof kChars - 1)];
            break;
        case 5:   // insert a token
            s.insert(at, std::string(" ") + kTokens[pick(rng, sizeof kTokens / sizeof *kTokens)] + " ");
            break;
        case 6: { // repeat a short piece many times (deep nesting, long chains)
            size_t len = 1 + pick(rng, 4);
            // Too close to the end for a whole piece: this round changes nothing.
            if (at + len > s.size()) break;
            std::string piece = s.substr(at, len), many;
            // The inner draw is an even choice between 2 to 51 copies and 2 to 20001, so one round
            // adds at most 4 * 20001 = 80004 bytes.
            size_t times = 2 + pick(rng, pick(rng, 2) ? 50 : 20000);
            for (size_t i = 0; i < times; ++i) many += piece;
            s.insert(at, many);
            break;
        }
        case 7:   // cut the script short
            s.resize(at);
            break;
        default:  // a random byte
            s.insert(at, 1, static_cast<char>(pick(rng, 256)));
            break;
        }
    }
    return s;
}

// ---------------------------------------------------------------- running

struct Outcome {
    bool timedOut = false;
    int signal = 0;       // the signal that ended it, 0 for a normal exit
    int status = 0;
    std::string report;   // standard error (its start)
};

// One mutant running in its own scratch directory.
struct Job {
    // 0 marks an idle slot, which the main loop may fill.
    pid_t pid = 0;
    std::string dir, mutant, from;
    std::chrono::steady_clock::time_point deadline;
    bool killed = false;
};

// Returns in the parent at once, without waiting. The child's branch ends in execl or _exit, so it
// does not come back to the main loop.
void startMutant(const Options &o, Job &j) {
    std::string script = j.dir + "/mutant.rex";
    writeFile(script, j.mutant);
    std::string errPath = j.dir + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);   // its own group: a timeout ends whatever the mutant started too
        int in = open("/dev/null", O_RDONLY), out = open("/dev/null", O_WRONLY);
        // The slot's file is reused, so O_TRUNC is needed to keep an earlier mutant's report from
        // being read as this one's.
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0); dup2(out, 1); dup2(err, 2);
        if (chdir(j.dir.c_str()) != 0) _exit(126);
        // 16 MiB for a file; writing past it raises SIGXFSZ, which isFinding leaves out.
        rlimit fsize{16 << 20, 16 << 20};
        setrlimit(RLIMIT_FSIZE, &fsize);
        setenv("PATH", (j.dir + "/.nothing").c_str(), 1);
        setenv("TMPDIR", j.dir.c_str(), 1);   // temporary files stay in the scratch copy
        // The exit codes 86 here and 87 below are the ones isFinding looks for, so change them
        // together. With abort_on_error=0 a report ends in that code and not in SIGABRT.
        setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:exitcode=86", 1);
        setenv("UBSAN_OPTIONS", "halt_on_error=1:print_stacktrace=1:exitcode=87", 1);
        execl(o.runner.c_str(), o.runner.c_str(), script.c_str(), static_cast<char *>(nullptr));
        // _exit skips the parent's exit handlers and the copied stdio buffers, which exit would
        // flush a second time.
        _exit(127);
    }
    j.pid = pid;
    j.killed = false;
    j.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(o.timeoutMs);
}

// Expects a child that has already been waited for, with st as its wait status.
Outcome finishMutant(Job &j, int st) {
    Outcome r;
    kill(-j.pid, SIGKILL);   // what the mutant left running
    r.timedOut = j.killed;
    if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
    else if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
    // Keeps the first 65536 bytes. This must happen before the slot is filled again, because the
    // next mutant truncates the file.
    r.report = readFile(j.dir + "/.stderr").substr(0, 64 << 10);
    j.pid = 0;
    return r;
}

bool isFinding(const Outcome &r) {
    // Must come before the signal test: a mutant stopped at its deadline died of our own SIGKILL
    // and would otherwise count as a crash.
    if (r.timedOut) return false;
    if (r.signal && r.signal != SIGXFSZ) return true;
    if (r.status == 86 || r.status == 87) return true;
    // Catches a report whose process ended with some other status.
    return r.report.find("AddressSanitizer") != std::string::npos ||
           r.report.find("runtime error:") != std::string::npos ||
           r.report.find("UndefinedBehaviorSanitizer") != std::string::npos;
}

}  // namespace

int main(int argc, char **argv) {
    Options o = parseOptions(argc, argv);
    // The clock supplies a seed when none is given; it is printed below so that the series can be
    // repeated with --seed.
    if (!o.seeded) o.seed = static_cast<unsigned long>(std::chrono::system_clock::now().time_since_epoch().count());
    std::vector<std::string> names, corpus;
    // The two vectors grow together, so one index gives both a script's name and its text.
    for (const std::string &n : filesIn(o.corpus))
        if (endsWith(n, ".rex")) { names.push_back(n); corpus.push_back(readFile(o.corpus + "/" + n)); }
    if (corpus.empty()) { std::fprintf(stderr, "golden_fuzz: no .rex files in %s\n", o.corpus.c_str()); return 2; }
    // A writable array, since mkdtemp replaces the X characters in place.
    char tmpl[] = "/tmp/golden-fuzz-XXXXXX";
    if (!mkdtemp(tmpl)) { std::perror("golden_fuzz: mkdtemp"); return 2; }
    std::string scratch = tmpl;

    std::printf("golden_fuzz: seed %lu, %zu scripts, %.0f s\n", o.seed, corpus.size(), o.seconds);
    std::fflush(stdout);
    Rng rng(o.seed);
    std::vector<Job> jobs(static_cast<size_t>(o.jobs));
    // Copied once per slot, not per mutant, so files a mutant changes stay changed for the next
    // one in that slot.
    for (size_t i = 0; i < jobs.size(); ++i) {
        jobs[i].dir = scratch + "/" + std::to_string(i);
        copyCorpus(o.corpus, jobs[i].dir);
    }
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.seconds);
    size_t runs = 0, timeouts = 0, findings = 0, running = 0;
    for (;;) {
        // Once time is up no slot is refilled, but the loop goes on until the running mutants
        // finish or reach their deadlines, so a run may last about one timeout longer than asked.
        bool more = std::chrono::steady_clock::now() < end;
        for (Job &j : jobs) {
            if (j.pid || !more) continue;
            size_t which = pick(rng, corpus.size());
            j.from = names[which];
            j.mutant = mutate(rng, corpus[which], corpus);
            startMutant(o, j);
            ++running;
        }
        if (running == 0) break;
        // Waits 2 ms between polls so that the loop does not keep a processor busy.
        usleep(2000);
        auto now = std::chrono::steady_clock::now();
        for (Job &j : jobs) {
            if (!j.pid) continue;
            int st = 0;
            // With WNOHANG the call returns 0 while the child is still running.
            if (waitpid(j.pid, &st, WNOHANG) != j.pid) {
                if (now <= j.deadline) continue;
                // The group may not exist yet if the child has not reached setpgid, so the process
                // itself is signalled as well.
                kill(-j.pid, SIGKILL);
                kill(j.pid, SIGKILL);
                // This wait blocks, to collect the killed child and its status before the slot is
                // freed.
                waitpid(j.pid, &st, 0);
                j.killed = true;
            }
            --running;
            Outcome r = finishMutant(j, st);
            ++runs;
            if (r.timedOut) ++timeouts;
            if (!isFinding(r)) continue;
            // The number counts finished mutants, not started ones: the 12th to end under seed 7
            // gives finding-7-12.
            std::string base = o.out + "/finding-" + std::to_string(o.seed) + "-" + std::to_string(runs);
            // finishMutant clears just the pid, so the mutant's text and its source name can still
            // be read here.
            writeFile(base + ".rex", j.mutant);
            writeFile(base + ".txt", "from " + j.from + ", signal " + std::to_string(r.signal) + ", status " +
                                         std::to_string(r.status) + "\n" + r.report);
            std::printf("golden_fuzz: finding from %s (signal %d, status %d): %s.rex\n", j.from.c_str(), r.signal,
                        r.status, base.c_str());
            std::fflush(stdout);
            ++findings;
        }
    }
    std::printf("golden_fuzz: %zu runs, %zu timeouts, %zu findings\n", runs, timeouts, findings);
    std::string rm = "rm -rf '" + scratch + "'";
    if (std::system(rm.c_str()) != 0) std::fprintf(stderr, "golden_fuzz: could not remove %s\n", scratch.c_str());
    return findings ? 1 : 0;
}
