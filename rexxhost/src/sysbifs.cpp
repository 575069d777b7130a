// sysbifs.cpp - the built-in functions about the system the program runs on:
// FILESPEC, QUALIFY, DIRECTORY and USERID.
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "bifs.h"
#include "interp.h"

namespace rexx {

namespace {

void maxArgs(Activity &act, const std::vector<ObjRef> &args, size_t n, const char *fn) {
    if (args.size() > n) raiseError(act, 40, 4, {fn, std::to_string(n)});
}

std::string currentDirectory() {
    std::vector<char> buf(PATH_MAX);
    while (!getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

// `name` made absolute against the current directory, with "." and ".."
// parts and repeated slashes taken out; the file need not exist.
std::string qualified(const std::string &name) {
    std::string path = !name.empty() && name[0] == '/' ? name : currentDirectory() + "/" + name;
    std::vector<std::string> parts;
    for (size_t p = 0; p <= path.size();) {
        size_t q = path.find('/', p);
        if (q == std::string::npos) q = path.size();
        std::string part = path.substr(p, q - p);
        if (part == "..") { if (!parts.empty()) parts.pop_back(); }
        else if (!part.empty() && part != ".") parts.push_back(part);
        p = q + 1;
    }
    std::string out;
    for (const std::string &part : parts) out += "/" + part;
    return out.empty() ? "/" : out;
}

// FILESPEC(option, spec): Drive (none here), Path (the directory part with
// its final slash), Location (drive and path), Name, Extension (after the
// name's last dot).
ObjRef bifFilespec(Activity &act, const std::vector<ObjRef> &args) {
    maxArgs(act, args, 2, "FILESPEC");
    for (size_t i = 0; i < 2; ++i)
        if (i >= args.size() || !args[i]) raiseError(act, 40, 5, {"FILESPEC", std::to_string(i + 1)});
    std::string opt = act.stringValue(args[0].get());
    char o = opt.empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(opt[0])));
    if (!o || !std::strchr("DELNP", o)) raiseError(act, 40, 28, {"FILESPEC", "1", "DELNP", opt});
    std::string spec = act.stringValue(args[1].get());
    size_t slash = spec.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : spec.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? spec : spec.substr(slash + 1);
    switch (o) {
    case 'D': return newString("");
    case 'P': case 'L': return newString(dir);
    case 'N': return newString(name);
    default: {
        size_t dot = name.rfind('.');
        return newString(dot == std::string::npos ? std::string() : name.substr(dot + 1));
    }
    }
}

// QUALIFY([name]): the full path of name, by default of the current directory.
ObjRef bifQualify(Activity &act, const std::vector<ObjRef> &args) {
    maxArgs(act, args, 1, "QUALIFY");
    std::string name = !args.empty() && args[0] ? act.stringValue(args[0].get()) : std::string(".");
    return newString(qualified(name));
}

// DIRECTORY([dir]): changes the current directory when dir is given and
// answers the current one; "" when the change fails.
ObjRef bifDirectory(Activity &act, const std::vector<ObjRef> &args) {
    maxArgs(act, args, 1, "DIRECTORY");
    if (!args.empty() && args[0]) {
        std::string dir = act.stringValue(args[0].get());
        if (dir.empty() || chdir(dir.c_str()) != 0) return newString("");
    }
    return newString(currentDirectory());
}

ObjRef bifUserid(Activity &act, const std::vector<ObjRef> &args) {
    maxArgs(act, args, 0, "USERID");
    std::vector<char> buf(16384);
    struct passwd pw, *found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found) return newString(found->pw_name);
    const char *user = std::getenv("USER");
    return newString(user ? user : "");
}

}  // namespace

bool callSystemBuiltin(Activity &act, const std::string &name, const std::vector<ObjRef> &args, ObjRef *result) {
    if (name == "FILESPEC") *result = bifFilespec(act, args);
    else if (name == "QUALIFY") *result = bifQualify(act, args);
    else if (name == "DIRECTORY") *result = bifDirectory(act, args);
    else if (name == "USERID") *result = bifUserid(act, args);
    else return false;
    return true;
}

}  // namespace rexx
