// BsfLoadJava when memory for the VM's options runs out: the test hook fails
// one allocation after the other.  Each time the caller gets error 4.995
// with JNI_ENOMEM, no VM is created and the bridge is not marked as started;
// what was allocated before the failure is freed (the AddressSanitizer tree
// finds a leak).  A load without the hook then starts the VM on the real
// peer classes, and the unload ends it.  The VM library comes from the JVM
// launcher's search path.
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"
#include "jvm/java_vm.h"

namespace {

RexxThreadContext *newInstance()
{
    static RexxLibraryPackage korvane = {"Korvane", &bsf_package_entry};
    RexxOption options[] = {{REGISTER_LIBRARY, {&korvane}}, {NULL, {NULL}}};
    RexxInstance *riid = NULL;
    RexxThreadContext *tc = NULL;
    return RexxCreateInterpreter(&riid, &tc, options) ? tc : NULL;
}

// What the code returns, or "SYNTAX <code>: <message>" for a syntax error.
std::string runRexx(RexxThreadContext *tc, const std::string &code)
{
    std::string source = "signal on syntax\n" + code +
                         "\nsyntax: c = condition('O'); return 'SYNTAX' c~code':' c~message\n"
                         "::requires 'Korvane' LIBRARY\n";
    RexxRoutineObject routine = tc->NewRoutine("load", source.data(), source.size());
    RexxObjectPtr result = routine != NULL ? tc->CallRoutine(routine, NULL) : NULL;
    if (tc->CheckCondition()) {
        tc->ClearCondition();
        return "<condition>";
    }
    return result != NULL ? tc->ObjectToStringValue(result) : "<no result>";
}

TEST(LoadJava, OptionsThatCannotBeAllocatedCreateNoVm)
{
    zolInitLocks();
    RexxThreadContext *tc = newInstance();
    ASSERT_NE(tc, nullptr);
    // Two options and the class path from CLASSPATH: four allocations.
    setenv("CLASSPATH", PEER_CLASSPATH, 1);
    const std::string load = "return BsfLoadJava('-Dkorvane.a=1', , '', '-Dkorvane.b=2')";
    for (int failing = 1; failing <= 4; failing++) {
        SCOPED_TRACE("allocation " + std::to_string(failing) + " fails");
        zolFailVmOptionAllocation = failing;
        EXPECT_EQ(runRexx(tc, load),
                  "SYNTAX 40.900: Korvane/routine/BsfLoadJava(), error 4.995: rc=-4, cannot create Java VM");
        EXPECT_EQ(currentJVM, nullptr);
        EXPECT_EQ(bsfInvokedBy, 0);
    }
    zolFailVmOptionAllocation = 0;
    EXPECT_EQ(runRexx(tc, load + "'|'BsfInvokedBy()"), "0|2");
    EXPECT_EQ(runRexx(tc, "return BsfUnloadJava()'|'BsfInvokedBy()"), "0|0");
    EXPECT_EQ(currentJVM, nullptr);
}

}  // namespace
