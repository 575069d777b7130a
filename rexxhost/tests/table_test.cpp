// The string-keyed table under keys that share one hash: only the bytes can
// tell them apart, at every length the comparison treats differently.

#include "../src/object.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace rexx;

namespace {

ObjRef plainObject() { return ObjRef(new RObject(nullptr, Prim::Object)); }

TEST(StrTable, KeysWithOneHashAreToldApartByTheirBytes)
{
    const uint32_t hash = 42;
    for (size_t n : {1, 3, 4, 5, 7, 8, 9, 12, 15, 16, 17, 40}) {
        SCOPED_TRACE("key length " + std::to_string(n));
        std::string key(n, 'a'), lastDiffers = key, firstDiffers = key, middleDiffers = key;
        lastDiffers.back() = 'b';
        firstDiffers.front() = 'b';
        middleDiffers[n / 2] = 'b';
        ObjRef one = plainObject(), two = plainObject();
        {
            StrTable t;
            t.put(key, hash, one.get());
            EXPECT_EQ(t.get(key, hash), one.get());
            if (n > 1) {
                EXPECT_EQ(t.get(lastDiffers, hash), nullptr);
            }
            EXPECT_EQ(t.get(firstDiffers, hash), nullptr);
            EXPECT_EQ(t.get(middleDiffers, hash), nullptr);
            EXPECT_EQ(t.get(key + "a", hash), nullptr);
            t.put(firstDiffers, hash, two.get());
            EXPECT_EQ(t.get(key, hash), one.get());
            EXPECT_EQ(t.get(firstDiffers, hash), two.get());
            EXPECT_EQ(t.live, 2u);
            EXPECT_EQ(one->refs, 2u);
        }
        EXPECT_EQ(one->refs, 1u);   // the table let its references go
        EXPECT_EQ(two->refs, 1u);
    }
}

// A put probes once for the key or its free entry: a key that sits past a
// removed one in the probe chain is replaced there, never added twice, and a
// key put again after its removal is found after every growth of the index.
TEST(StrTable, PutFindsItsKeyPastRemovedOnes)
{
    // four keys that share their first entry of a new table's index
    std::vector<std::string> keys;
    for (int n = 0; keys.size() < 4; ++n) {
        std::string k = "k" + std::to_string(n);
        if ((StrTable::hashOf(k) & 15) == (StrTable::hashOf("k0") & 15)) keys.push_back(k);
    }
    ObjRef first = plainObject(), second = plainObject();
    StrTable t;
    for (const std::string &k : keys) t.put(k, first.get());
    t.remove(keys[1]);
    t.put(keys[2], second.get());
    EXPECT_EQ(t.live, 3u);
    EXPECT_EQ(t.get(keys[2]), second.get());
    t.put(keys[1], second.get());
    EXPECT_EQ(t.live, 4u);
    for (int n = 0; n < 100; ++n) t.put("other" + std::to_string(n), first.get());
    t.put(keys[3], second.get());
    EXPECT_EQ(t.live, 104u);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(t.get(keys[i]), second.get()) << keys[i];
    EXPECT_EQ(t.get(keys[0]), first.get());
    EXPECT_EQ(t.get("other99"), first.get());
    std::vector<std::string> order;
    t.each([&](std::string_view k, RObject *) { if (k[0] == 'k') order.emplace_back(k); });
    EXPECT_EQ(order, (std::vector<std::string>{keys[0], keys[2], keys[3], keys[1]}));
    EXPECT_EQ(second->refs, 4u);   // three entries and ours
}

}  // namespace
