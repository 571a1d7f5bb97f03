// The contact-record table against a reference map, with keys chosen to collide in the table.
#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

#include "physics/CPhysics.h"

using kiln::box2d::CContactRecordMap;
using kiln::box2d::SContactRecord;

TEST(ContactRecordMap, MatchesAReferenceMapThroughInsertsAndErases) {
    CContactRecordMap map;
    std::unordered_map<const b2Contact*, SContactRecord*> ref;
    std::mt19937 rng(7);
    // Few distinct keys, many operations: long probe runs, wrap-around and backward shifts.
    auto key = [&] { return reinterpret_cast<b2Contact*>(uintptr_t(16) * (1 + rng() % 300)); };
    for (int op = 0; op < 200000; ++op) {
        b2Contact* k = key();
        if (rng() % 3) {
            bool created = false;
            SContactRecord* r = map.insert(k, created);
            auto it = ref.find(k);
            ASSERT_EQ(created, it == ref.end());
            if (created) {
                r->id = static_cast<uint32_t>(op);
                ref[k] = r;
            } else {
                ASSERT_EQ(r, it->second);
            }
        } else {
            map.erase(k);
            ref.erase(k);
        }
        ASSERT_EQ(map.size(), ref.size());
        if (op % 1000 == 0) {
            for (uintptr_t i = 1; i <= 300; ++i) {
                auto* c = reinterpret_cast<b2Contact*>(16 * i);
                auto it = ref.find(c);
                ASSERT_EQ(map.find(c), it == ref.end() ? nullptr : it->second);
            }
        }
    }
    map.clear();
    EXPECT_EQ(map.size(), 0u);
    EXPECT_EQ(map.find(reinterpret_cast<b2Contact*>(16)), nullptr);
    bool created = false;
    SContactRecord* r = map.insert(reinterpret_cast<b2Contact*>(16), created);
    EXPECT_TRUE(created);
    EXPECT_EQ(r->id, 0u); // a reused record starts clean
}
