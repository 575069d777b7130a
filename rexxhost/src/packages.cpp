// packages.cpp - finding, parsing and installing program files and source
// texts as packages: classes, methods, routines and what they require.
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "errors.h"
#include "interp.h"

namespace rexx {

namespace {

// Uses stat, which follows symbolic links, so a link to a program counts. A directory that happens
// to bear the program's name does not, and the search in findProgramFile goes on past it.
bool isFile(const std::string &p) {
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An absolute name ignores `dir`, and an empty `dir` leaves the name as it is. "/a" and "/a/"
// joined with "b" both give "/a/b".
std::string joinPath(const std::string &dir, const std::string &name) {
    if (dir.empty() || name.empty() || name[0] == '/') return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Resolves links and dot segments, so that one file reached by two spellings gets one key in the
// instance's package table. When realpath fails the path comes back unchanged.
std::string canonical(const std::string &p) {
    char buf[PATH_MAX];
    if (::realpath(p.c_str(), buf)) return buf;
    return p;
}

std::string dirOf(const std::string &path) {
    size_t s = path.rfind('/');
    return s == std::string::npos ? "" : path.substr(0, s);
}

// An empty file is a success: inserting its empty buffer sets the fail bit of `ss`, but `*ok` is
// still true and the text is "". Binary mode hands the bytes over as they are, carriage returns
// included.
std::string readFile(const std::string &path, bool *ok) {
    std::ifstream in(path, std::ios::binary);
    if (!in) { *ok = false; return ""; }
    std::ostringstream ss;
    ss << in.rdbuf();
    *ok = true;
    return ss.str();
}

}  // namespace

const std::string &runtimeLibDir() {
    // Worked out on the first call and deliberately never freed, so the returned reference stays
    // good even while static objects are being destroyed. It is empty when dladdr can't tell which
    // loaded object holds this function.
    static std::string *dir = [] {
        Dl_info info;
        std::string d;
        if (dladdr(reinterpret_cast<void *>(&runtimeLibDir), &info) && info.dli_fname)
            d = dirOf(canonical(info.dli_fname));
        return new std::string(d);
    }();
    return *dir;
}

// Directories are the outer loop and extensions the inner one, so "x.cls" beside the caller wins
// over a plain "x" further down the path. An absolute name is tried in its own place only. Answers
// "" when nothing matches.
std::string findProgramFile(Instance *in, const std::string &name, const std::string &callerDir) {
    std::vector<std::string> dirs;
    if (!name.empty() && name[0] == '/') {
        dirs.push_back("");
    } else {
        if (!callerDir.empty()) dirs.push_back(callerDir);
        dirs.push_back(".");
        if (const char *rp = std::getenv("REXX_PATH")) {
            std::string s = rp;
            size_t p = 0;
            // Empty fields are skipped: "a::b" adds "a" and "b". The last field sets p to size +
            // 1, which ends the loop.
            while (p <= s.size()) {
                size_t q = s.find(':', p);
                if (q == std::string::npos) q = s.size();
                if (q > p) dirs.push_back(s.substr(p, q - p));
                p = q + 1;
            }
        }
        if (!runtimeLibDir().empty()) dirs.push_back(runtimeLibDir());
    }
    // The empty extension comes first, so a name written in full is found before any extension is
    // added to it. The instance's own extensions go before the two fixed ones.
    std::vector<std::string> exts{""};
    if (in) for (auto &e : in->extensions) exts.push_back(e);
    exts.push_back(".rex");
    exts.push_back(".cls");
    for (auto &d : dirs)
        for (auto &e : exts) {
            std::string p = joinPath(d, name + e);
            if (isFile(p)) return canonical(p);
        }
    return "";
}

// ---------------------------------------------------------------- parsing

static ObjRef syntaxFromParse(Activity &act, const SyntaxError &err, const std::string &name,
                              const char *src, size_t len) {
    ObjRef cond = makeSyntaxCondition(act, err.code, err.subcode, err.message);
    RDirectory *d = static_cast<RDirectory *>(cond.get());
    d->table.put("PROGRAM", newString(name));
    d->table.put("POSITION", newInteger(err.line));
    // the failing source line heads the traceback
    std::string text(src, len), line;
    int n = 1;
    size_t p = 0;
    while (n < err.line && p < text.size()) {
        size_t q = text.find('\n', p);
        if (q == std::string::npos) { p = text.size(); break; }
        p = q + 1;
        ++n;
    }
    size_t q = text.find('\n', p);
    line = text.substr(p, q == std::string::npos ? std::string::npos : q - p);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t b = line.find_first_not_of(" \t");
    line = b == std::string::npos ? "" : line.substr(b);
    char num[32];
    std::snprintf(num, sizeof num, "%6d", err.line);
    Ref<RList> tb = new RList(B.List);
    tb->entries.push_back({tb->nextIndex++, newString(std::string(num) + " *-* " + line)});
    d->table.put("TRACEBACK", tb.get());
    return cond;
}

// A syntax error is not thrown here: the result is null and `*cond` holds the condition, which the
// callers throw. A package that comes back is parsed and registered but not installed.
Ref<PackageObj> parsePackage(Activity &act, Instance *in, const std::string &name, const char *src, size_t len,
                             ObjRef *cond) {
    SyntaxError err;
    parseStackLimit = act.stackLow;
    std::unique_ptr<PackageAst> ast = parseProgram(name, src, len, &err);
    parseStackLimit = nullptr;
    if (!ast) {
        *cond = syntaxFromParse(act, err, name, src, len);
        return Ref<PackageObj>();
    }
    Ref<PackageObj> pkg = new PackageObj(B.Package);
    pkg->ast = std::move(ast);
    pkg->name = name;
    pkg->instance = in;
    // The set holds plain pointers that don't count as references, so being listed keeps no
    // package alive. The package's destructor takes the entry out again.
    in->livePackages.insert(pkg.get());
    return pkg;
}

// ---------------------------------------------------------------- installing

static RMethod *makeMethod(PackageObj *pkg, RClass *scope, const MethodDef &md) {
    // The new method has no references yet, so the caller must wrap it in a Ref at once.
    RMethod *m = new RMethod(B.Method);
    m->name = md.name;
    m->code = md.body;
    m->package = pkg;
    // RMethod::package is a raw pointer, so its strong reference is counted by hand. It also keeps
    // the syntax tree alive, which owns the body that `code` points to.
    incref(pkg);
    m->scope = scope;
    m->isPrivate = md.isPrivate;
    m->guarded = md.isGuarded;
    m->isAbstract = md.isAbstract;
    return m;
}

static void defineMethods(PackageObj *pkg, RClass *c, const ClassDef &cd) {
    for (const MethodDef &md : cd.methods) {
        auto &table = md.isClass ? c->classMethods : c->methods;
        // An attribute without a body gets generated accessors: COLOR with both makes a getter
        // "COLOR" and a setter "COLOR=", each working on the variable COLOR. An attribute with a
        // body of its own goes the way of an ordinary method.
        if (md.attribute != MethodDef::NotAttribute && !md.body) {
            if (md.attribute == MethodDef::AttrBoth || md.attribute == MethodDef::AttrGet) {
                Ref<RMethod> g = makeMethod(pkg, c, md);
                g->attr = RMethod::Get;
                g->attrVar = md.name;
                table[md.name] = g;
            }
            if (md.attribute == MethodDef::AttrBoth || md.attribute == MethodDef::AttrSet) {
                Ref<RMethod> s = makeMethod(pkg, c, md);
                s->attr = RMethod::Set;
                s->attrVar = md.name;
                s->name = md.name + "=";
                table[md.name + "="] = s;
            }
        } else {
            Ref<RMethod> m = makeMethod(pkg, c, md);
            std::string key = md.name;
            // A setter with its own body is filed under the same "NAME=" key as a generated one,
            // so a getter and a setter of one name don't overwrite each other.
            if (md.attribute == MethodDef::AttrSet) key += "=";
            table[key] = m;
        }
        if (md.name == "UNKNOWN") c->hasUnknown = true;
    }
    ++c->generation;
    // Makes cached method look-ups, such as a class's INIT and UNINIT, stale, so that they see the
    // methods just added.
    ++methodEpoch;
}

static void fixPrim(RClass *c, int depth = 0) {
    if (!c || depth > 100) return;
    if (c->superclass) {
        // The superclass is settled first, so the classes may be visited in any order. With C
        // under B under Array, the call for C first turns B into an Array kind and then copies
        // that to C.
        fixPrim(c->superclass, depth + 1);
        if (c->instancePrim == Prim::Object) c->instancePrim = c->superclass->instancePrim;
    }
}

// Raised when a package is installed, deleted or stripped of its routines, so that a cached
// routine look-up can tell it is out of date.
uintptr_t routineEpoch = 1;

// True when `target` is reached from `from` through superclasses and
// mixins.  Iterative: a cycle in the graph must not recurse for ever.
bool classReaches(RClass *from, RClass *target) {
    std::vector<RClass *> todo{from};
    std::set<RClass *> seen;
    while (!todo.empty()) {
        RClass *c = todo.back();
        todo.pop_back();
        // A class is expanded only once, which ends the walk on a cycle and spares repeated work
        // where mixins share ancestors. The null superclass at the top of a chain is dropped here
        // too.
        if (!c || !seen.insert(c).second) continue;
        if (c == target) return true;
        todo.push_back(c->superclass);
        for (RClass *m : c->mixins) todo.push_back(m);
    }
    return false;
}

// An error raised while installing a directive, before any of the package's
// code runs, is reported at the directive's line; `always` also when the
// condition names a program already (the code that loads the package).
static void placeAtDirective(ConditionUnwind &cu, PackageObj *pkg, int line, bool always = false) {
    RDirectory *d = static_cast<RDirectory *>(cu.condition.get());
    RObject *prog = d->table.get("PROGRAM");
    // An error from inside a required package, such as a syntax error, already names its own
    // program, and that place must not be replaced by the line of the directive that loaded it.
    if (!always && prog && isStringLike(prog) && !static_cast<RString *>(prog)->value.empty()) return;
    d->table.put("PROGRAM", newString(pkg->name));
    d->table.put("POSITION", newInteger(line));
    const auto &lines = pkg->ast->lines;
    std::string text = line >= 1 && static_cast<size_t>(line) <= lines.size() ? lines[line - 1] : "";
    size_t b = text.find_first_not_of(" \t");
    text = b == std::string::npos ? "" : text.substr(b);
    char num[32];
    std::snprintf(num, sizeof num, "%6d", line);
    Ref<RList> tb = new RList(B.List);
    tb->entries.push_back({tb->nextIndex++, newString(std::string(num) + " *-* " + text)});
    d->table.put("TRACEBACK", tb.get());
}

// Links the package's classes to their superclasses and mixins.
static void linkClasses(Activity &act, PackageObj *pkg, const std::vector<RClass *> &made) {
    // made[i] must be the class built from ast.classes[i]. The package's class table must be
    // filled already, since a superclass or mixin may be declared later in the same source.
    const PackageAst &ast = *pkg->ast;
    for (size_t i = 0; i < ast.classes.size(); ++i) {
        const ClassDef &cd = ast.classes[i];
        RClass *c = made[i];
        try {
            RClass *super = B.Object;
            if (!cd.superclass.empty()) {
                super = lookupClass(act, pkg, upper(cd.superclass));
                if (!super) raiseError(act, 98, 905, {cd.superclass});
            }
            c->superclass = super;
            for (const std::string &mx : cd.inherits) {
                RClass *m = lookupClass(act, pkg, upper(mx));
                if (!m) raiseError(act, 98, 905, {mx});
                c->mixins.push_back(m);
            }
        } catch (ConditionUnwind &cu) {
            placeAtDirective(cu, pkg, cd.line, true);
            throw;
        }
    }
    // Cycles can be seen only when every link is in place, hence a second pass. The walk starts at
    // the parents, as classReaches counts its starting class as reached. If A extends B and B
    // extends A, the walk from B arrives at A.
    for (size_t i = 0; i < made.size(); ++i) {
        RClass *c = made[i];
        bool cyclic = classReaches(c->superclass, c);
        for (RClass *m : c->mixins) cyclic = cyclic || classReaches(m, c);
        if (!cyclic) continue;
        // cut the classes loose, so that nothing walks the cycle later
        for (RClass *x : made) {
            // Classes are immortal and outlive the failed installation, so all of this package's
            // classes are put directly under Object, not just the one found in the cycle.
            x->superclass = B.Object;
            x->mixins.clear();
        }
        ++classGraphEpoch;
        try {
            raiseError(act, 98, 907, {c->id});
        } catch (ConditionUnwind &cu) {
            placeAtDirective(cu, pkg, ast.classes[i].line, true);
            throw;
        }
    }
}

void installPackage(Activity &act, PackageObj *pkg) {
    if (pkg->installed) return;
    // Set before any work is done, so that a nested call for the same package returns at once
    // instead of installing it twice.
    pkg->installed = true;
    ++routineEpoch;
    Instance *in = pkg->instance ? pkg->instance : act.instance;
    PackageAst &ast = *pkg->ast;
    // what it requires, in order; a required package's prolog runs once
    for (const RequiresDef &rq : ast.requires) {
        try {
            if (rq.library) {
                NativeLibrary *lib = requireLibrary(act, in, rq.name);
                addLibraryRoutines(pkg, lib);
            } else {
                // A relative name is looked up from this package's own directory first. The
                // reference kept in `required` holds the other package alive until
                // releasePackageCycles or this package's end.
                Ref<PackageObj> r = loadPackageFile(act, in, rq.name, pkg->directory, true);
                pkg->required.push_back(r);
            }
        } catch (ConditionUnwind &cu) {
            // a failure of this ::requires itself is reported at its line
            placeAtDirective(cu, pkg, rq.line);
            throw;
        }
    }
    // classes: create all first, so superclasses may come in any order
    std::vector<RClass *> made;
    for (const ClassDef &cd : ast.classes) {
        RClass *c = newClass(cd.name, nullptr, pkg);
        // Names are filed in upper case, and linkClasses looks them up in upper case, so the
        // spelling in a directive doesn't matter.
        std::string key = upper(cd.name);
        pkg->classes[key] = c;
        if (cd.isPublic) pkg->publicClasses[key] = c;
        made.push_back(c);
    }
    linkClasses(act, pkg, made);
    for (size_t i = 0; i < ast.classes.size(); ++i) {
        const ClassDef &cd = ast.classes[i];
        RClass *c = made[i];
        RClass *super = c->superclass;
        if (!cd.metaclass.empty()) {
            RClass *meta = lookupClass(act, pkg, upper(cd.metaclass));
            if (meta) c->cls = meta;
        } else if (super->cls && super->cls != B.Class) {
            c->cls = super->cls;
        }
        // Object stands for "not settled yet": fixPrim replaces it with the kind of the nearest
        // ancestor that has another one.
        c->instancePrim = Prim::Object;
        c->isMetaclass = isSubclassOf(super, B.Class) || super == B.Class;
    }
    // Any class order cached before the links were made is now wrong, so it must be worked out
    // again before methods are looked up.
    ++classGraphEpoch;
    for (RClass *c : made) fixPrim(c);
    ++methodEpoch;
    for (size_t i = 0; i < ast.classes.size(); ++i) defineMethods(pkg, made[i], ast.classes[i]);
    // routines
    for (const RoutineDef &rd : ast.routines) {
        Ref<RoutineObj> r = new RoutineObj(B.Routine);
        r->name = rd.name;
        r->code = rd.body;
        r->package = pkg;
        std::string key = upper(rd.name);
        pkg->routines[key] = r;
        if (rd.isPublic) pkg->publicRoutines[key] = r;
    }
    ++routineEpoch;   // the prologs of required packages may have looked names up meanwhile
    // each class object receives INIT once the whole package is installed
    for (RClass *c : made) {
        RMethod *init = findMethod(c, "INIT");
        // Only an INIT written in Rexx is run; a native one is passed over. The classes, methods
        // and routines are all in place by now, so the INIT code can use any of them.
        if (init && !init->native) runMethod(act, init, c, {});
    }
}

// Packages are shared per instance by canonical path: a file loaded before is answered as it is,
// without another parse, installation or prolog. A missing file, an unreadable one or a syntax
// error ends in a thrown condition.
Ref<PackageObj> loadPackageFile(Activity &act, Instance *in, const std::string &name, const std::string &callerDir,
                                bool runProlog) {
    std::string path = findProgramFile(in, name, callerDir);
    if (path.empty()) raiseError(act, 98, 904, {name});
    auto it = in->packages.find(path);
    if (it != in->packages.end()) return it->second;
    bool ok;
    std::string src = readFile(path, &ok);
    if (!ok) raiseError(act, 98, 904, {name});
    ObjRef cond;
    Ref<PackageObj> pkg = parsePackage(act, in, path, src.data(), src.size(), &cond);
    if (!pkg) throw ConditionUnwind{cond};
    // Must come before installPackage, which resolves the names of required files against this
    // directory.
    pkg->directory = dirOf(path);
    in->packages[path] = pkg;   // before installing: a circular ::requires finds it
    installPackage(act, pkg.get());
    if (runProlog && !pkg->prologDone) runProgram(act, pkg.get(), {}, CallType::Subroutine);
    return pkg;
}

// Unlike a file, a source text is not entered in the instance's package table, so each call makes
// a new package even for the same name.
Ref<PackageObj> packageFromSource(Activity &act, Instance *in, const std::string &name, const char *src, size_t len,
                                  bool runProlog) {
    ObjRef cond;
    Ref<PackageObj> pkg = parsePackage(act, in, name, src, len, &cond);
    if (!pkg) throw ConditionUnwind{cond};
    char cwd[PATH_MAX];
    // A source text has no directory of its own, so what it requires is searched for from the
    // current directory.
    if (::getcwd(cwd, sizeof cwd)) pkg->directory = cwd;
    installPackage(act, pkg.get());
    if (runProlog) runProgram(act, pkg.get(), {}, CallType::Subroutine);
    return pkg;
}

PackageObj::~PackageObj() {
    ++routineEpoch;   // a package made later at this address must not find what this one cached
    if (instance) instance->livePackages.erase(this);
    // The literals are raw pointers whose references the package owns, so they are given back by
    // hand.
    for (RObject *o : literals) decref(o);
}

// A package and its routines hold each other, and packages may require each
// other in a circle: once the instance is terminated those references go, so
// that packages nothing else holds are deleted.  A package that defines
// classes keeps them: its classes are immortal, and their methods still find
// the package's routines.
void releasePackageCycles(Instance *in) {
    std::vector<ObjRef> dropped;   // released after the loop, which they may shorten
    for (PackageObj *p : in->livePackages) {
        if (!p->classes.empty()) continue;
        // Copying the reference first keeps the object alive through the clear() calls below.
        // Otherwise a package could be deleted in mid-loop, and its destructor would erase the
        // very set entry the loop stands on.
        for (auto &kv : p->routines) dropped.push_back(kv.second);
        for (auto &r : p->required) dropped.push_back(r);
        p->routines.clear();
        p->publicRoutines.clear();
        p->required.clear();
    }
    ++routineEpoch;
    // The deletions happen here, where each destructor can take its package out of livePackages
    // without disturbing an iteration.
    dropped.clear();
}

}  // namespace rexx
