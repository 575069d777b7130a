// The string-keyed table under keys that share one hash: only the bytes can
// tell them apart, at every length the comparison treats differently.

#include "../src/object.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
