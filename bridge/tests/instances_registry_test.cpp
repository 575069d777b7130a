// The interpreter instance list and the Rexx object registry, driven with
// real instances of the stand-in runtime; the instance-root native method in
// a JVM created in-process.  Both the list and the registry live once per
// process, so every case needs a process of its own, as ctest runs them: each
// starts with an empty list and no registry.
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/globals.h"
#include "frame/package.h"
#include "java2rexx/instances.h"
#include "proxies/registry.h"

#include "support/in_process_jvm.h"

namespace {

// Whether `lock` can be taken right now (and leaves it free again).
bool isFree(pthread_mutex_t *lock)
{
    if (pthread_mutex_trylock(lock) != 0)
        return false;
    pthread_mutex_unlock(lock);
    return true;
}

std::vector<RexxInstance *> listedInstances()
{
    std::vector<RexxInstance *> riids;
    pthread_mutex_lock(&RII_lock);
    for (STRUCT_RII *node = pRoot_RII; node != NULL; node = node->pNext)
        riids.push_back(node->riid);
    pthread_mutex_unlock(&RII_lock);
    return riids;
}

// Unlinks the first node of `riid`, as terminating an instance does.
void unlist(RexxInstance *riid)
{
    pthread_mutex_lock(&RII_lock);
    for (STRUCT_RII **link = &pRoot_RII; *link != NULL; link = &(*link)->pNext) {
        if ((*link)->riid == riid) {
            STRUCT_RII *node = *link;
            *link = node->pNext;
            free(node);
            break;
        }
    }
    pthread_mutex_unlock(&RII_lock);
}

std::string instanceId(RexxInstance *riid)
{
    char id[RII_ID_SIZE];
    return ZolFormatInstanceID(id, riid);
}

// Fresh-process state, and every lock free again after each case.
class Bridge : public testing::Test {
protected:
    void SetUp() override
    {
        zolInitLocks();
        ASSERT_EQ(pRoot_RII, nullptr) << "each case needs a process of its own";
        ASSERT_EQ(OREXX_REGISTRY, nullptr) << "each case needs a process of its own";
    }
    void TearDown() override
    {
        EXPECT_TRUE(isFree(&RII_lock));
        EXPECT_TRUE(isFree(&REGISTRY_lock));
        EXPECT_TRUE(isFree(&JRST_lock));
    }

    // A new instance with the calling thread attached; `library`: with the
    // bridge registered as the package "Korvane", as Java creates them.
    RexxThreadContext *newInstance(bool library = false)
    {
        static RexxLibraryPackage korvane = {"Korvane", &bsf_package_entry};
        RexxOption options[] = {{REGISTER_LIBRARY, {&korvane}}, {NULL, {NULL}}};
        RexxInstance *riid = NULL;
        RexxThreadContext *tc = NULL;
        EXPECT_EQ(RexxCreateInterpreter(&riid, &tc, library ? options : NULL), 1);
        return tc;
    }
};

// ---- The instance list

using InstanceList = Bridge;

TEST_F(InstanceList, AppendsInOrderSoTheRootStaysTheFirst)
{
    RexxThreadContext *a = newInstance(), *b = newInstance();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(ZolAddRexxInterpreterInstanceToList(a), 1);
    EXPECT_EQ(ZolAddRexxInterpreterInstanceToList(b), 1);
    EXPECT_EQ(listedInstances(), (std::vector<RexxInstance *>{a->instance, b->instance}));

    // No duplicate check: a second listing is a node of its own, at the end.
    EXPECT_EQ(ZolAddRexxInterpreterInstanceToList(a), 1);
    EXPECT_EQ(listedInstances(),
              (std::vector<RexxInstance *>{a->instance, b->instance, a->instance}));
}

TEST_F(InstanceList, FindsAnInstanceWhileAnyOfItsNodesIsListed)
{
    RexxThreadContext *a = newInstance(), *b = newInstance();
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(ZolFindRexxInterpreterInstance(NULL));
    EXPECT_FALSE(ZolFindRexxInterpreterInstance(a->instance));

    ZolAddRexxInterpreterInstanceToList(a);
    ZolAddRexxInterpreterInstanceToList(a);
    EXPECT_TRUE(ZolFindRexxInterpreterInstance(a->instance));
    EXPECT_FALSE(ZolFindRexxInterpreterInstance(b->instance));  // made, never listed
    EXPECT_FALSE(ZolFindRexxInterpreterInstance(NULL));

    unlist(a->instance);
    EXPECT_EQ(listedInstances().size(), 1u);
    EXPECT_TRUE(ZolFindRexxInterpreterInstance(a->instance));
    unlist(a->instance);
    EXPECT_FALSE(ZolFindRexxInterpreterInstance(a->instance));
}

// ---- Instance IDs

TEST(InstanceIds, AreThePointersHexTextAndParseBack)
{
    EXPECT_EQ(RII_ID_SIZE, sizeof(void *) == 8 ? 19u : 11u);

    // The widest pointer of the word size still fits.
    RexxInstance *widest = (RexxInstance *)~(uintptr_t)0;
    std::string id = instanceId(widest);
    EXPECT_EQ(id, sizeof(void *) == 8 ? "0xffffffffffffffff" : "0xffffffff");
    EXPECT_EQ(ZolParseInstanceID(id.c_str()), widest);

    RexxInstance *some = (RexxInstance *)(uintptr_t)0x5a0c10;
    EXPECT_EQ(instanceId(some), "0x5a0c10");
    EXPECT_EQ(ZolParseInstanceID("0x5a0c10"), some);

    // Text that names no instance parses to null.
    const char *unparsable[] = {NULL, "", "riid", "(nil)", "0x0", "-"};
    for (const char *text : unparsable)
        EXPECT_EQ(ZolParseInstanceID(text), nullptr) << (text ? text : "NULL");
}

// A Rexx program learns the same ID for its instance that Java is told.
TEST_F(InstanceList, BsfGetRIIDAnswersTheInstanceId)
{
    const char source[] = "return BsfGetRIID()\n::requires \"Korvane\" LIBRARY\n";
    for (int i = 0; i < 2; i++) {
        RexxThreadContext *tc = newInstance(true);
        ASSERT_NE(tc, nullptr);
        RexxRoutineObject routine = tc->NewRoutine("riid", source, strlen(source));
        ASSERT_NE(routine, nullptr);
        RexxObjectPtr answer = tc->CallRoutine(routine, NULL);
        ASSERT_FALSE(tc->CheckCondition());
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(tc->ObjectToStringValue(answer), instanceId(tc->instance));
    }
}

// ---- The registry: its creation with the first listed instance

class Registry : public Bridge {
protected:
    RexxObjectPtr send(RexxThreadContext *tc, RexxObjectPtr o, const char *message,
                       const std::string &arg)
    {
        return tc->SendMessage1(o, message, tc->NewStringFromAsciiz(arg.c_str()));
    }
    bool hasIndex(RexxThreadContext *tc, RexxObjectPtr collection, const std::string &id)
    {
        return send(tc, collection, "HASINDEX", id) == tc->True();
    }
    wholenumber_t items(RexxThreadContext *tc, RexxObjectPtr collection)
    {
        wholenumber_t n = -1;
        tc->ObjectToWholeNumber(tc->SendMessage0(collection, "ITEMS"), &n);
        return n;
    }
    // The stored count of `id` as text ("" when there is none).
    std::string count(RexxThreadContext *tc, const std::string &id)
    {
        RexxObjectPtr n = send(tc, OREXX_REGISTRY_REFCOUNTER, "AT", id);
        return n != NULL && n != tc->Nil() ? tc->ObjectToStringValue(n) : "";
    }
    // The object IDs the relation files under the instance.
    std::vector<std::string> filedUnder(RexxThreadContext *tc, RexxInstance *riid)
    {
        std::vector<std::string> ids;
        RexxArrayObject all =
            (RexxArrayObject)send(tc, OREXX_RII2_OID_RELATION, "ALLAT", instanceId(riid));
        EXPECT_NE(all, nullptr);
        for (size_t i = 1; all != NULL && i <= tc->ArrayItems(all); i++)
            ids.push_back(tc->ObjectToStringValue(tc->ArrayAt(all, i)));
        return ids;
    }
    RexxObjectPtr newObject(RexxThreadContext *tc)
    {
        return tc->SendMessage0(tc->FindClass("Object"), "NEW");
    }
    std::string exported(RexxThreadContext *tc, RexxObjectPtr o, RexxObjectPtr package = NULL)
    {
        const char *id = ZolAddProxyObject(tc, o, package);
        EXPECT_NE(id, nullptr);
        return id != NULL ? id : "";
    }
};

TEST_F(Registry, IsCreatedOnceWithTheFirstListedInstanceAndOutlivesItsContext)
{
    RexxThreadContext *a = newInstance(), *b = newInstance();
    ASSERT_TRUE(a && b);

    // Listed through a context that ends at once: only global references
    // survive its detach.
    RexxThreadContext *passing = NULL;
    ASSERT_TRUE(a->instance->AttachThread(&passing));
    ZolAddRexxInterpreterInstanceToList(passing);
    passing->DetachThread();

    RexxObjectPtr made[] = {OREXX_REGISTRY, OREXX_REGISTRY_PACKAGE, OREXX_REGISTRY_REFCOUNTER,
                            OREXX_RII2_OID_RELATION};
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(made[i], nullptr) << i;
        for (int j = 0; j < i; j++)
            EXPECT_NE(made[i], made[j]) << i << " " << j;
    }
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(b->IsDirectory(made[i])) << i;
    EXPECT_TRUE(b->IsOfType(OREXX_RII2_OID_RELATION, "Relation"));
    for (RexxObjectPtr collection : made)
        b->SendMessage2(collection, "PUT", b->NewStringFromAsciiz("kept"),
                        b->NewStringFromAsciiz("7"));

    // A further instance, and a first one after the list emptied, find them.
    ZolAddRexxInterpreterInstanceToList(b);
    unlist(a->instance);
    unlist(b->instance);
    ASSERT_EQ(pRoot_RII, nullptr);
    ZolAddRexxInterpreterInstanceToList(b);

    RexxObjectPtr now[] = {OREXX_REGISTRY, OREXX_REGISTRY_PACKAGE, OREXX_REGISTRY_REFCOUNTER,
                           OREXX_RII2_OID_RELATION};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(now[i], made[i]) << i;
        EXPECT_EQ(items(b, now[i]), 1) << i;  // still holding what was put
    }
}

// ---- The registry: exporting, looking up, sweeping

TEST_F(Registry, ExportingAnObjectTwiceCountsOneEntry)
{
    RexxThreadContext *a = newInstance(), *b = newInstance();
    ASSERT_TRUE(a && b);
    ZolAddRexxInterpreterInstanceToList(a);
    ZolAddRexxInterpreterInstanceToList(b);
    RexxObjectPtr object = newObject(a), first = newObject(a), second = newObject(b);

    std::string id = exported(a, object, first);
    EXPECT_EQ(exported(b, object, second), id);  // again, from another instance
    EXPECT_EQ(id, a->ObjectToStringValue(a->SendMessage0(object, "IDENTITYHASH")));

    for (RexxObjectPtr directory : {OREXX_REGISTRY, OREXX_REGISTRY_PACKAGE, OREXX_REGISTRY_REFCOUNTER})
        EXPECT_EQ(items(a, directory), 1);
    EXPECT_EQ(send(a, OREXX_REGISTRY, "AT", id), object);
    EXPECT_EQ(count(a, id), "2");
    EXPECT_EQ(send(a, OREXX_REGISTRY_PACKAGE, "AT", id), first);
    EXPECT_EQ(filedUnder(a, a->instance), std::vector<std::string>{id});
    EXPECT_TRUE(filedUnder(a, b->instance).empty());

    EXPECT_EQ(ZolGetProxyObject(b, b->NewStringFromAsciiz(id.c_str())), object);
}

TEST_F(Registry, StringEqualObjectsAreSeparateEntries)
{
    RexxThreadContext *a = newInstance();
    ASSERT_NE(a, nullptr);
    ZolAddRexxInterpreterInstanceToList(a);
    RexxObjectPtr one = a->NewStringFromAsciiz("same"), other = a->NewStringFromAsciiz("same");

    std::string id1 = exported(a, one), id2 = exported(a, other);
    EXPECT_NE(id1, id2);
    EXPECT_EQ(ZolGetProxyObject(a, a->NewStringFromAsciiz(id1.c_str())), one);
    EXPECT_EQ(ZolGetProxyObject(a, a->NewStringFromAsciiz(id2.c_str())), other);
    EXPECT_EQ(count(a, id1), "1");
    EXPECT_EQ(count(a, id2), "1");
    EXPECT_EQ(filedUnder(a, a->instance), (std::vector<std::string>{id1, id2}));

    // No package given: the entry records .nil.
    EXPECT_TRUE(hasIndex(a, OREXX_REGISTRY_PACKAGE, id1));
    EXPECT_EQ(send(a, OREXX_REGISTRY_PACKAGE, "AT", id1), a->Nil());
}

TEST_F(Registry, LookingUpAnUnregisteredIdAnswersNil)
{
    RexxThreadContext *a = newInstance();
    ASSERT_NE(a, nullptr);
    ZolAddRexxInterpreterInstanceToList(a);
    std::string id = exported(a, newObject(a));
    EXPECT_EQ(ZolGetProxyObject(a, a->NewStringFromAsciiz((id + "0").c_str())), a->Nil());
    EXPECT_EQ(ZolGetProxyObject(a, a->NewStringFromAsciiz("")), a->Nil());
}

// The sweep of instance A: each object first exported from A loses one
// reference and its relation item; B's objects stay as they are.
TEST_F(Registry, SweepReleasesWhatAnInstanceHeld)
{
    RexxThreadContext *a = newInstance(), *b = newInstance();
    ASSERT_TRUE(a && b);
    ZolAddRexxInterpreterInstanceToList(a);
    ZolAddRexxInterpreterInstanceToList(b);
    RexxObjectPtr once = newObject(a), twice = newObject(a), garbled = newObject(a),
                  fromB = newObject(b);
    std::string idOnce = exported(a, once), idTwice = exported(a, twice);
    exported(a, twice);
    std::string idGarbled = exported(a, garbled), idB = exported(b, fromB);
    // A count that is not a whole number reads as 0.
    a->SendMessage2(OREXX_REGISTRY_REFCOUNTER, "PUT", a->NewStringFromAsciiz("many"),
                    a->NewStringFromAsciiz(idGarbled.c_str()));

    RexxStringObject idOfA = a->NewStringFromAsciiz(instanceId(a->instance).c_str());
    ZolReleaseInstanceObjects(a, idOfA);

    for (const std::string &gone : {idOnce, idGarbled}) {
        SCOPED_TRACE(gone);
        EXPECT_FALSE(hasIndex(a, OREXX_REGISTRY, gone));
        EXPECT_FALSE(hasIndex(a, OREXX_REGISTRY_REFCOUNTER, gone));
        EXPECT_FALSE(hasIndex(a, OREXX_REGISTRY_PACKAGE, gone));
    }
    EXPECT_EQ(send(a, OREXX_REGISTRY, "AT", idTwice), twice);
    EXPECT_EQ(count(a, idTwice), "1");
    EXPECT_TRUE(hasIndex(a, OREXX_REGISTRY_PACKAGE, idTwice));
    EXPECT_TRUE(filedUnder(a, a->instance).empty());

    EXPECT_EQ(send(b, OREXX_REGISTRY, "AT", idB), fromB);
    EXPECT_EQ(count(b, idB), "1");
    EXPECT_EQ(filedUnder(b, b->instance), std::vector<std::string>{idB});

    // Nothing is left filed under A, so a second sweep changes nothing.
    ZolReleaseInstanceObjects(a, idOfA);
    EXPECT_EQ(count(a, idTwice), "1");
    EXPECT_EQ(items(a, OREXX_REGISTRY), 2);
}

// ---- The instance-root native method, called by Java in a JVM of this
//      process; each case creates the process's one JVM.


class InstanceRoot : public Bridge {
protected:
    JavaVM *vm = NULL;
    JNIEnv *env = NULL;
    jobject peer = NULL;
    jmethodID root = NULL;

    void SetUp() override
    {
        Bridge::SetUp();
        // A missing JVM fails the case: the launcher puts this tree's first.
        ASSERT_EQ(createInProcessJvm({"-Djava.class.path=" KORVANE_FIXTURE_CLASSES, "-Dkorvane.library=" KORVANE_LIBRARY_FILE}, &vm, &env), "");

        jclass cls = env->FindClass("org/velmora/bsf/engines/rexx/RexxAndJava");
        ASSERT_NE(cls, nullptr) << describeException();
        jmethodID init = env->GetMethodID(cls, "<init>", "()V");
        root = env->GetMethodID(cls, "jniGetRexxInterpreterInstanceRoot", "()Ljava/lang/String;");
        ASSERT_TRUE(init && root) << describeException();
        peer = env->NewObject(cls, init);  // runs the static initializer: System.load
        ASSERT_NE(peer, nullptr) << describeException();
        env->DeleteLocalRef(cls);
    }
    void TearDown() override
    {
        if (peer != NULL)
            env->DeleteLocalRef(peer);
        if (vm != NULL)
            vm->DestroyJavaVM();
        Bridge::TearDown();
    }
    std::string describeException()
    {
        if (env->ExceptionCheck())
            env->ExceptionDescribe();  // prints and clears
        return "see the Java exception above";
    }
    // What Java gets from the native method; "null" for a null result.
    std::string askRoot()
    {
        jstring id = (jstring)env->CallObjectMethod(peer, root);
        EXPECT_FALSE(env->ExceptionCheck()) << describeException();
        if (id == NULL)
            return "null";
        const char *chars = env->GetStringUTFChars(id, NULL);
        std::string text = chars != NULL ? chars : "";
        env->ReleaseStringUTFChars(id, chars);
        env->DeleteLocalRef(id);
        return text;
    }
};

TEST_F(InstanceRoot, IsNullWithoutExceptionWhileNoInstanceIsListed)
{
    EXPECT_EQ(askRoot(), "null");
}

TEST_F(InstanceRoot, IsTheFirstListedInstance)
{
    RexxThreadContext *a = newInstance(), *b = newInstance();
    ASSERT_TRUE(a && b);
    ZolAddRexxInterpreterInstanceToList(a);
    EXPECT_EQ(askRoot(), instanceId(a->instance));
    ZolAddRexxInterpreterInstanceToList(b);
    EXPECT_EQ(askRoot(), instanceId(a->instance));

    // The next node becomes the root when the first goes; then none is left.
    unlist(a->instance);
    EXPECT_EQ(askRoot(), instanceId(b->instance));
    unlist(b->instance);
    EXPECT_EQ(askRoot(), "null");
}

} // namespace
