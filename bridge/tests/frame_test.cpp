// The library frame seen from outside: the package record, the routine
// table and its signatures, the entry layer's unpacking, the globals, the
// mutexes across loads and unloads, and the exported symbols of the built
// library.
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"
#include "frame/routines.h"

namespace {

// The routines in table order with their signatures: result code, argument
// codes (0x8000 marks an optional argument), 0.
struct RoutineRow {
    const char *name;
    // Includes the closing 0, because signatureOf copies it too.
    std::vector<uint16_t> signature;
};

// Compared with the library's table by position, so a new routine needs its row at the same place.
// For example, BsfRexxProxy answers code 11, requires an argument of code 11 and accepts an
// optional one of code 15; BsfVersion with {15, 0} takes no argument.
const RoutineRow kRoutines[] = {
    {"BSF", {11, 2, 0}},
    {"BsfAttachToTID", {30, 15, 0}},
    {"BsfCreateRexxProxy", {11, 2, 0}},
    {"BsfRexxProxy", {11, 11, 15 + 0x8000, 0}},
    {"BsfDetach", {30, 0}},
    {"BsfDropFuncs", {15, 0}},
    {"BsfGetRIID", {17, 0}},
    {"BsfGetTID", {17, 0}},
    {"BsfInvokedBy", {15, 0}},
    {"BsfJavaException", {11, 15, 11 + 0x8000, 0}},
    {"BsfLoadFuncs", {15, 0}},
    {"BsfLoadJava", {15, 2, 0}},
    {"BsfQueryAllFunctions", {32, 32 + 0x8000, 0}},
    {"BsfQueryRegisteredFunctions", {32, 32 + 0x8000, 0}},
    {"BsfShowErrorMessage", {15, 15 + 0x8000, 0}},
    {"BsfUnloadJava", {17, 0}},
    {"BsfVersion", {15, 0}},
    {"BsfRawBytes", {11, 11, 33 + 0x8000, 0}},
};

// Asks an entry point for its signature by calling it without an argument array, the call an
// interpreter makes before the first real one.
std::vector<uint16_t> signatureOf(RexxRoutineEntryPoint entry)
{
    std::vector<uint16_t> codes;
    const uint16_t *p = entry(NULL, NULL);
    // An empty list equals no expected row, so a missing signature shows up as a failed
    // comparison.
    if (p == NULL)
        return codes;
    // Tests after copying, so the terminating 0 is part of the result: BsfVersion gives {15, 0}.
    do
        codes.push_back(*p);
    while (*p++ != 0);
    return codes;
}

// The record must be one static object: a second call has to answer the same address, not an equal
// copy.
TEST(Package, RexxGetPackageAnswersTheBsfRecordEveryTime)
{
    RexxPackageEntry *first = RexxGetPackage();
    ASSERT_EQ(first, &bsf_package_entry);
    EXPECT_EQ(RexxGetPackage(), first);

    // The record states its own size, which must match the header this test is built with.
    EXPECT_EQ(first->size, (int)sizeof(RexxPackageEntry));
    EXPECT_EQ(first->apiVersion, 20081030);
    EXPECT_EQ(first->requiredVersion, 0x00040100);
    EXPECT_STREQ(first->packageName, "bsf");
    EXPECT_STREQ(first->packageVersion, "4.1");
    EXPECT_EQ(first->loader, &bsfLoader);
    EXPECT_EQ(first->unloader, &bsfUnloader);
    EXPECT_EQ(first->routines, bsf_external_functions);
    EXPECT_EQ(first->methods, nullptr);
}

// Walks both tables side by side and then looks at the row after the last expected one.
TEST(Package, RoutineTableListsTheTypedRoutinesInOrderWithTheirSignatures)
{
    const RexxRoutineEntry *table = RexxGetPackage()->routines;
    size_t n = sizeof kRoutines / sizeof kRoutines[0];
    for (size_t i = 0; i < n; i++) {
        const RexxRoutineEntry &row = table[i];
        SCOPED_TRACE(kRoutines[i].name);
        // Stops the test at the end row if the library's table is the shorter one, before anything
        // behind it is read.
        ASSERT_NE(row.name, nullptr);
        EXPECT_STREQ(row.name, kRoutines[i].name);
        EXPECT_EQ(row.style, ROUTINE_TYPED_STYLE);
        EXPECT_EQ(row.reserved1, 0);
        EXPECT_EQ(row.reserved2, 0);
        EXPECT_EQ(row.reserved3, 0);
        ASSERT_NE(row.entryPoint, nullptr);
        EXPECT_EQ(signatureOf((RexxRoutineEntryPoint)row.entryPoint), kRoutines[i].signature);
    }
    // Must be the empty end row. A routine added to the library but not to kRoutines fails here.
    const RexxRoutineEntry &end = table[n];
    EXPECT_EQ(end.style, 0);
    EXPECT_EQ(end.reserved1, 0);
    EXPECT_EQ(end.name, nullptr);
    EXPECT_EQ(end.entryPoint, nullptr);
    EXPECT_EQ(end.reserved2, 0);
    EXPECT_EQ(end.reserved3, 0);

    // Exported, but not in the table.
    EXPECT_EQ(signatureOf(BsfRawBytes_ORI), (std::vector<uint16_t>{11, 11, 0}));
}

// The query routines' lists: every routine of the table but BsfGetRIID, in
// alphabetical order; without BsfLoadJava and BsfUnloadJava for Java.
TEST(Package, QueryListsFollowTheRoutineTable)
{
    // The set puts the names in order, since the table itself is not sorted: BsfRexxProxy stands
    // before BsfDetach there. The comparison is by character code, so "BSF" comes before the "Bsf"
    // names.
    std::set<std::string> tableNames;
    for (const RexxRoutineEntry *r = bsf_external_functions; r->name != NULL; r++)
        tableNames.insert(r->name);
    tableNames.erase("BsfGetRIID");

    // 18 routines less BsfGetRIID leave 17 names. The list is read by its count, so a count that
    // is too small or too large fails as well.
    std::vector<std::string> all(ApiFncTable, ApiFncTable + API_FNC_COUNT);
    EXPECT_EQ(all, std::vector<std::string>(tableNames.begin(), tableNames.end()));

    // Filtering keeps the order, so the Java list has to be the same sequence with two names left
    // out, 15 in all.
    std::vector<std::string> forJava;
    for (const std::string &name : all)
        if (name != "BsfLoadJava" && name != "BsfUnloadJava")
            forJava.push_back(name);
    EXPECT_EQ(std::vector<std::string>(ApiFncTable4Java, ApiFncTable4Java + API_FNC_4JAVA_COUNT),
              forJava);
}

// The entry layer unpacks slots 1..n, calls the worker and stores the result
// in slot 0 with its type.  These workers need no interpreter on these paths.
TEST(TypedEntry, UnpacksArgumentsAndStoresTheTypedResult)
{
    // The version text names the word size, so the expected one follows the size of a pointer in
    // this build.
    const char *version = sizeof(void *) == 8
                              ? "407.20110319 org/velmora/bsf/engines/rexx 64-bit"
                              : "407.20110319 org/velmora/bsf/engines/rexx 32-bit";
    // The order of the rows matters, since the BsfShowErrorMessage rows build on each other: the
    // first reads the initial 1, "0" switches it off, an omitted argument reads 0 without changing
    // it, and "1" switches it on again. The last row thus leaves the start value that the globals
    // test expects.
    struct Case {
        RexxRoutineEntryPoint entry;
        const char *argument;  // slot 1 as CSTRING; NULL: omitted
        const char *result;
        int switchAfter;       // bShowErrorString afterwards
    } cases[] = {
        {BsfVersion, NULL, version, 1},
        {BsfInvokedBy, NULL, "0", 1},
        {BsfLoadFuncs, NULL, "0", 1},
        {BsfDropFuncs, NULL, "0", 1},
        {BsfShowErrorMessage, NULL, "1", 1},
        {BsfShowErrorMessage, "0", "0", 0},
        {BsfShowErrorMessage, NULL, "0", 0},
        {BsfShowErrorMessage, "1", "1", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.argument ? c.argument : "(omitted)");
        // Slot 0 is for the result, slot 1 for the single argument.
        ValueDescriptor v[2];
        memset(v, 0, sizeof v);
        v[1].value.value_CSTRING = c.argument;
        // The flag tells the entry layer whether the argument was given.
        v[1].exists = c.argument != NULL;
        // With an argument array the entry does its work and answers null, where the signature
        // query answers a pointer.
        EXPECT_EQ(c.entry(NULL, v), nullptr);
        EXPECT_EQ(v[0].type, RXARG_CSTRING);
        // Stops here on a null result, which the string comparison cannot take.
        ASSERT_NE(v[0].value.value_CSTRING, nullptr);
        EXPECT_STREQ(v[0].value.value_CSTRING, c.result);
        EXPECT_EQ(bShowErrorString, c.switchAfter);
    }
}

TEST(InfoRoutines, InvokedByMapsEveryOtherValueToRexx)
{
    // 0 and 1 are answered as they are; 2, 3 and -1 must all give "2", so the worker does not
    // simply print the number.
    const struct {
        int invokedBy;
        const char *answer;
    } cases[] = {{0, "0"}, {1, "1"}, {2, "2"}, {3, "2"}, {-1, "2"}};
    int saved = bsfInvokedBy;
    for (const auto &c : cases) {
        bsfInvokedBy = c.invokedBy;
        EXPECT_STREQ(BsfInvokedBy_impl(NULL), c.answer) << "bsfInvokedBy " << c.invokedBy;
    }
    // Put back because the globals test expects the start value 0 in this same process.
    bsfInvokedBy = saved;
}

// Only holds while nothing earlier in the process has changed the globals. The tests above restore
// what they touch, and the load and unload test is defined further down.
TEST(Globals, StartAsAFreshProcessHasThem)
{
    EXPECT_EQ(currentJVM, nullptr);
    EXPECT_EQ(defaultJVM, &varDefaultJVM);
    STRUCT_JVM zero;
    // Clears padding bytes as well, as memcmp compares the raw memory.
    memset(&zero, 0, sizeof zero);
    EXPECT_EQ(memcmp(&varDefaultJVM, &zero, size_STRUCT_JVM), 0);
    EXPECT_EQ(bsfInvokedBy, 0);
    EXPECT_EQ(bShowErrorString, 1);
    EXPECT_EQ(defaultJavaVMAttachArgs.version, 0x00010004);
    EXPECT_EQ(defaultJavaVMAttachArgs.name, nullptr);
    EXPECT_EQ(defaultJavaVMAttachArgs.group, nullptr);
    EXPECT_EQ(pRoot_TID2NODE, nullptr);
    EXPECT_EQ(pRoot_RAJO, nullptr);
    EXPECT_EQ(pRoot_RII, nullptr);
    EXPECT_EQ(OREXX_REGISTRY, nullptr);
    EXPECT_EQ(OREXX_REGISTRY_PACKAGE, nullptr);
    EXPECT_EQ(OREXX_REGISTRY_REFCOUNTER, nullptr);
    EXPECT_EQ(OREXX_RII2_OID_RELATION, nullptr);
    // The two record sizes that other components rely on.
    EXPECT_EQ(size_STRUCT_JVM, 25 * sizeof(void *));
    // Sizes for 64-bit and 32-bit builds, in this order.
    EXPECT_EQ(size_STRUCT_RII, sizeof(void *) == 8 ? 16u : 8u);
}

// Whether another thread finds `lock` taken.
bool heldElsewhere(pthread_mutex_t *lock)
{
    // Carries the mutex into the thread and the result back; it lives on this function's stack
    // until the thread is joined.
    struct Probe {
        pthread_mutex_t *lock;
        int rc;
    } probe = {lock, 0};
    pthread_t t;
    // The try has to come from another thread, since a recursive mutex would let its own holder in
    // again.
    pthread_create(&t, NULL, [](void *p) -> void * {
        Probe *probe = (Probe *)p;
        probe->rc = pthread_mutex_trylock(probe->lock);
        // A mutex taken by the try must be released by the same thread, or the probe itself would
        // leave it locked.
        if (probe->rc == 0)
            pthread_mutex_unlock(probe->lock);
        return NULL;
    }, &probe);
    // Only after the join is the result complete and the probe no longer in use.
    pthread_join(t, NULL);
    // EBUSY alone counts as held; another error answers false.
    return probe.rc == EBUSY;
}

// Both runtimes load the library in one process and either may unload it
// while the other's threads hold a mutex: no load or unload may reset or
// pull a held mutex.
TEST(Lifecycle, LoadsAndUnloadsNeverResetAHeldMutex)
{
    // Loads the library once from each side, as a process with both runtimes does.
    EXPECT_EQ(JNI_OnLoad(NULL, NULL), 0x00010004);
    bsfLoader(NULL);

    pthread_mutex_t *locks[] = {&JRST_lock, &RII_lock, &REGISTRY_lock};
    for (pthread_mutex_t *lock : locks) {
        ASSERT_EQ(pthread_mutex_lock(lock), 0);
        // One side unloads and both load again while this thread holds the mutex. There are always
        // more loads than unloads, so a user of the mutexes remains throughout.
        bsfUnloader(NULL);
        EXPECT_EQ(JNI_OnLoad(NULL, NULL), 0x00010004);
        bsfLoader(NULL);
        // A mutex initialized afresh would be free, and the other thread would get it.
        EXPECT_TRUE(heldElsewhere(lock));
        EXPECT_EQ(pthread_mutex_unlock(lock), 0);
        // Also shows that the unlock had its effect and no second lock is left behind.
        EXPECT_FALSE(heldElsewhere(lock));
    }
    JNI_OnUnload(NULL, NULL);
}

// The lines a toolchain command prints about the built library.
std::vector<std::string> toolOutput(const char *tool, const char *options)
{
    std::vector<std::string> lines;
    // The quotes keep a library path with blanks together as one argument for the shell.
    std::string command = std::string(tool) + " " + options + " '" KORVANE_LIBRARY_FILE "'";
    FILE *out = popen(command.c_str(), "r");
    // No lines are returned when the command cannot be started; the callers' checks for expected
    // names then fail.
    if (out == NULL)
        return lines;
    char line[1024];
    while (fgets(line, sizeof line, out) != NULL)
        lines.push_back(line);
    // Waits for the tool and requires exit status 0, so a missing or failing tool is reported with
    // its command line.
    EXPECT_EQ(pclose(out), 0) << command;
    return lines;
}

// nm -D --defined-only of the built library: symbol name -> nm type letter.
std::map<std::string, char> exportedSymbols()
{
    std::map<std::string, char> symbols;
    char type, name[512];
    // Skips the address and takes the type letter and the name: "0000000000001234 T
    // RexxGetPackage" gives RexxGetPackage with type T. Lines of another form do not match and are
    // left out.
    for (const std::string &line : toolOutput(KORVANE_NM, "-D --defined-only"))
        if (sscanf(line.c_str(), "%*s %c %511s", &type, name) == 2)
            symbols[name] = type;
    return symbols;
}

// The interpreter API library is a dependency even though every call goes
// through the context tables, and the Java VM library is never one.
TEST(Exports, NeedsTheRexxApiLibraryAndNoJavaVm)
{
    std::set<std::string> needed;
    char name[512];
    // Only NEEDED lines match the pattern. It reads up to the closing bracket, so "Shared library:
    // [libc.so.6]" gives libc.so.6.
    for (const std::string &line : toolOutput(KORVANE_READELF, "-d"))
        if (sscanf(line.c_str(), "%*s (NEEDED) Shared library: [%511[^]]", name) == 1)
            needed.insert(name);
    EXPECT_EQ(needed.count("librexxapi.so"), 1u);
    // Searches for the name anywhere, so a version suffix does not hide the VM library.
    for (const std::string &lib : needed)
        EXPECT_EQ(lib.find("libjvm"), std::string::npos) << lib;
}

// nm prints T for a global symbol in the code section; a weak or local symbol has another letter
// and fails.
bool isFunction(char type) { return type == 'T'; }
// Zero-filled, initialized and read-only data; the constants and tables may be in any of these.
bool isData(char type) { return type == 'B' || type == 'D' || type == 'R'; }

TEST(Exports, EveryNameOfThePackageAndTheGlobalsIsAPlainSymbol)
{
    std::map<std::string, char> exported = exportedSymbols();
    // Without any symbols every name below would fail, so the test stops with the cause instead.
    ASSERT_FALSE(exported.empty()) << "no symbols from " KORVANE_NM " for " KORVANE_LIBRARY_FILE;

    std::vector<std::string> functions = {
        "RexxGetPackage", "bsfLoader", "bsfUnloader", "JNI_OnLoad", "JNI_OnUnload",
        "zolInitLocks", "zolDestroyLocks", "BsfRawBytes_ORI", "BsfRawBytes_ORI_impl"};
    // Each routine must be exported twice, as the entry point and as its worker with "_impl": 9
    // names above and 2 * 18 here make 45. Names come from the table, so new routines are covered
    // without a change here.
    for (const RexxRoutineEntry *r = RexxGetPackage()->routines; r->name != NULL; r++) {
        functions.push_back(r->name);
        functions.push_back(std::string(r->name) + "_impl");
    }
    const char *data[] = {
        "bsf_package_entry", "bsf_external_functions", "currentJVM", "varDefaultJVM",
        "defaultJVM", "bsfInvokedBy", "bShowErrorString", "defaultJavaVMAttachArgs",
        "JRST_lock", "RII_lock", "REGISTRY_lock", "pRoot_TID2NODE", "pRoot_RAJO",
        "pRoot_RII", "OREXX_REGISTRY", "OREXX_REGISTRY_PACKAGE", "OREXX_REGISTRY_REFCOUNTER",
        "OREXX_RII2_OID_RELATION", "ApiFncTable", "ApiFncTable4Java", "size_STRUCT_JVM",
        "size_STRUCT_PARAM", "size_STRUCT_TID2NODE", "size_STRUCT_NODE", "size_STRUCT_RAJO",
        "size_STRUCT_RII"};

    // A missing name is reported without stopping, so one run lists them all.
    for (const std::string &name : functions) {
        auto it = exported.find(name);
        if (it == exported.end())
            ADD_FAILURE() << "function not exported: " << name;
        else
            EXPECT_TRUE(isFunction(it->second)) << name << " has type " << it->second;
    }
    for (const char *name : data) {
        auto it = exported.find(name);
        if (it == exported.end())
            ADD_FAILURE() << "global not exported: " << name;
        else
            EXPECT_TRUE(isData(it->second)) << name << " has type " << it->second;
    }
    // Everything the library offers goes by its plain name.
    for (const auto &symbol : exported)
        EXPECT_NE(symbol.first.compare(0, 2, "_Z"), 0) << "C++-decorated export: " << symbol.first;

    // Information for the log, not a check: the total also counts exports that are in neither
    // list.
    printf("%zu exported symbols (%zu functions and %zu globals checked by name)\n",
           exported.size(), functions.size(), sizeof data / sizeof data[0]);
}

} // namespace
