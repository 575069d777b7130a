// Runs assocnotify as a child process, as a user would, and checks what it
// prints, the status it ends with and whether it notified the shell.
//
// LinuxBuild runs the Linux build of the same source, whose SHChangeNotify
// stand-in records each call in the file named by ASSOCNOTIFY_RECORD.
// WineBuild runs the real Windows program under wine; there the call cannot
// be observed, so it checks output and status only. Its environment:
//   ASSOCNOTIFY_WINE     the wine loader
//   ASSOCNOTIFY_WIN_EXE  the cross-built assocnotify.exe
//   WINEPREFIX ...       the private prefix the fixture setup has made
// A missing loader or program skips the Wine tests, or fails them under CI=true.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

const char kUsageTail[] =
    ": notify shell that file associations have changed."
    " [Korvane project, 2026, Apache License 2.0]";
const char kNotifyRecord[] =
    "SHChangeNotify event=0x08000000 flags=0x0 item1=null item2=null\n";

struct Case {
    const char *name;
    const char *argv0;  // the invocation name as typed (Linux build only)
    std::vector<std::string> args;
    bool notifies;
};

// Odd invocation names show that the usage line uses argv[0] verbatim: no
// basename, no fixed name, and never as a format.
const Case kCases[] = {
    {"no_argument", "assocnotify", {}, true},
    {"empty_string", "./assocnotify", {""}, false},
    {"one_word", "/opt/tools/assocnotify", {"/?"}, false},
    {"two_words", "odd %s%d name", {"one", "two words"}, false},
};

struct Outcome {
    int wait_status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool executable(const char *path)
{
    return path != nullptr && *path != '\0' && access(path, X_OK) == 0;
}

bool in_ci()
{
    const char *ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

// Windows form wine gives a Unix path through its Z: drive.
std::string z_drive_form(std::string path)
{
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return "Z:" + path;
}

// A private directory for one test's child output files.
class ChildRun : public testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "assocnotify.XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        ASSERT_NE(mkdtemp(buf.data()), nullptr) << std::strerror(errno);
        dir_ = buf.data();
    }

    void TearDown() override
    {
        if (dir_.empty())  // SetUp skipped or failed before making it
            return;
        for (const char *name : {"out", "err", "record"})
            std::remove(file(name).c_str());
        rmdir(dir_.c_str());
    }

    std::string file(const char *name) const { return dir_ + "/" + name; }

    // Runs path with argv and env; standard output goes to stdout_path, or to
    // a file that is read back when stdout_path is null.
    Outcome run(const std::string &path, const std::vector<std::string> &argv,
                char *const *env, const char *stdout_path = nullptr)
    {
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        std::string out_path = stdout_path ? stdout_path : file("out");
        std::string err_path = file("err");

        Outcome outcome;
        pid_t pid = fork();
        if (pid == 0) {
            int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
                _exit(126);
            execve(path.c_str(), args.data(), env);
            _exit(127);
        }
        EXPECT_GT(pid, 0) << std::strerror(errno);
        if (pid <= 0)
            return outcome;
        EXPECT_EQ(waitpid(pid, &outcome.wait_status, 0), pid);
        if (stdout_path == nullptr)
            outcome.out = slurp(out_path);
        outcome.err = slurp(err_path);
        return outcome;
    }

private:
    std::string dir_;
};

void expect_exit_zero(const Outcome &o)
{
    ASSERT_TRUE(WIFEXITED(o.wait_status))
        << "wait status " << o.wait_status << ", stderr: " << o.err;
    EXPECT_EQ(WEXITSTATUS(o.wait_status), 0) << "stderr: " << o.err;
}

class LinuxBuild : public ChildRun {
protected:
    // Runs the Linux build with its stand-in recording into our directory.
    Outcome run_program(const char *stdout_path = nullptr)
    {
        const Case &c = GetParam();
        std::vector<std::string> argv{c.argv0};
        argv.insert(argv.end(), c.args.begin(), c.args.end());

        std::vector<std::string> env_text;
        for (char **e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "ASSOCNOTIFY_RECORD=", 19) != 0)
                env_text.push_back(*e);
        env_text.push_back("ASSOCNOTIFY_RECORD=" + file("record"));
        std::vector<char *> env;
        for (std::string &e : env_text)
            env.push_back(&e[0]);
        env.push_back(nullptr);

        return run(ASSOCNOTIFY_LINUX_EXE, argv, env.data(), stdout_path);
    }

    std::string expected_record() const { return GetParam().notifies ? kNotifyRecord : ""; }
};

TEST_P(LinuxBuild, PrintsNotifiesAndExitsZero)
{
    const Case &c = GetParam();
    Outcome o = run_program();
    expect_exit_zero(o);
    EXPECT_EQ(o.out, c.notifies ? std::string() : c.argv0 + std::string(kUsageTail) + "\n");
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(slurp(file("record")), expected_record());
}

TEST_P(LinuxBuild, IgnoresAFailedWrite)
{
    Outcome o = run_program("/dev/full");
    expect_exit_zero(o);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(slurp(file("record")), expected_record());
}

class WineBuild : public ChildRun {
protected:
    void SetUp() override
    {
        wine_ = std::getenv("ASSOCNOTIFY_WINE");
        exe_ = std::getenv("ASSOCNOTIFY_WIN_EXE");
        require(executable(wine_), "no wine loader (wine on PATH or /usr/lib/wine/wine64)");
        require(exe_ != nullptr && access(exe_, R_OK) == 0,
                "no assocnotify.exe; build it into build/win64 first");
        if (IsSkipped() || HasFatalFailure())
            return;
        ChildRun::SetUp();
    }

    static void require(bool present, const char *what)
    {
        if (present)
            return;
        if (in_ci())
            FAIL() << what;
        GTEST_SKIP() << what;
    }

    Outcome run_program(const char *stdout_path = nullptr)
    {
        std::vector<std::string> argv{wine_, exe_};
        argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
        return run(wine_, argv, environ, stdout_path);
    }

    const char *wine_ = nullptr;
    const char *exe_ = nullptr;
};

TEST_P(WineBuild, PrintsAndExitsZero)
{
    Outcome o = run_program();
    expect_exit_zero(o);
    if (GetParam().notifies) {
        EXPECT_EQ(o.out, "");
        return;
    }
    // The name is the path wine hands over; text mode ends the line with CR LF.
    std::string tail = std::string(kUsageTail) + "\r\n";
    ASSERT_GT(o.out.size(), tail.size()) << o.out;
    ASSERT_EQ(o.out.substr(o.out.size() - tail.size()), tail) << o.out;
    std::string name = o.out.substr(0, o.out.size() - tail.size());
    EXPECT_TRUE(name == exe_ || name == z_drive_form(exe_)) << "invocation name: " << name;
}

TEST_P(WineBuild, IgnoresAFailedWrite)
{
    expect_exit_zero(run_program("/dev/full"));
}

std::string case_name(const testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Table, LinuxBuild, testing::ValuesIn(kCases), case_name);
INSTANTIATE_TEST_SUITE_P(Table, WineBuild, testing::ValuesIn(kCases), case_name);

}  // namespace
