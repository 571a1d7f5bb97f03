/*
 * Tests for CEventSubscriberList, which hands an event to its receivers in subscription order and
 * stops at the first whose OnEvent returns true. It also queues posted events until flush delivers
 * them. The fixture makes each test's list the global one and clears that pointer afterwards.
 * Recorder lets the tests check consumption, removal when a receiver is destroyed, duplicate
 * subscriptions, reactions posted during delivery and posting from several threads. The last two
 * tests check that CThread's destructor stops and joins its routine, and that the routine sees its
 * own id.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/CEventSubscriberList.h"
#include "core/CThread.h"

using namespace kiln::event;

namespace {

// Records what it sees; consumes when told to; may post from inside a delivery.
struct Recorder : IEventReceiver {
    std::vector<int> seen;
    bool consume = false;
    CEventSubscriberList* postTo = nullptr;
    bool OnEvent(const SEvent& e) override {
        seen.push_back(e.application.code);
        // Only codes below 100 post a reaction, so a reaction such as 101 does not post again and
        // each flush would not keep refilling the queue.
        if (postTo && e.application.code < 100) {
            SEvent again(EET_APPLICATION);
            again.application.code = e.application.code + 100;
            postTo->postEvent(again);
        }
        return consume;
    }
};

SEvent command(int code) {
    SEvent e(EET_APPLICATION);
    e.application.code = code;
    return e;
}

struct SubscriberList : ::testing::Test {
    CEventSubscriberList list;
    void SetUp() override { CEventSubscriberList::setGlobal(&list); }
    // The list is a fixture member destroyed after TearDown, so the global pointer is reset to
    // null rather than left pointing at it.
    void TearDown() override { CEventSubscriberList::setGlobal(nullptr); }
};

} // namespace

TEST_F(SubscriberList, FirstConsumerStopsDispatchInSubscriptionOrder) {
    Recorder a, b, c;
    a.subscribe(&list);
    b.subscribe(&list);
    c.subscribe(&list);
    b.consume = true;
    c.consume = true;
    // b consumes, so OnEvent returns true and c never sees the event even though it would also
    // consume. a, subscribed before b, still sees it.
    EXPECT_TRUE(list.OnEvent(command(1)));
    EXPECT_EQ(a.seen, std::vector<int>{1});
    EXPECT_EQ(b.seen, std::vector<int>{1});
    EXPECT_TRUE(c.seen.empty());

    b.consume = false;
    c.consume = false;
    // With no consumer, every receiver sees code 2 and the list reports false.
    EXPECT_FALSE(list.OnEvent(command(2)));
    EXPECT_EQ(c.seen, std::vector<int>{2});
}

TEST_F(SubscriberList, DestroyedReceiverLeavesTheList) {
    Recorder a;
    {
        Recorder gone;
        gone.subscribe(&list);
        a.subscribe(&list);
        EXPECT_EQ(list.getSubscribers().size(), 2u);
    }
    // Leaving the scope destroys gone, whose destructor takes it out of the list, so a is the only
    // entry.
    ASSERT_EQ(list.getSubscribers().size(), 1u);
    EXPECT_EQ(list.getSubscribers()[0], &a);
    {
        Recorder neverSubscribed; // its destruction must not touch the list
    }
    EXPECT_EQ(list.getSubscribers().size(), 1u);
}

TEST_F(SubscriberList, SubscribingTwiceDeliversTwice) {
    Recorder a;
    a.subscribe(&list);
    a.subscribe(&list);
    list.OnEvent(command(5));
    // A second subscription adds a second entry rather than being merged, so one event reaches a
    // twice.
    EXPECT_EQ(a.seen, (std::vector<int>{5, 5}));
}

TEST_F(SubscriberList, FlushDeliversInOrderAndDefersEventsPostedDuringIt) {
    Recorder a;
    a.subscribe(&list);
    a.postTo = &list;
    list.flush(); // empty: nothing happens
    EXPECT_TRUE(a.seen.empty());

    list.postEvent(command(1));
    list.postEvent(command(2));
    EXPECT_TRUE(a.seen.empty()); // posting does not deliver
    list.flush();
    EXPECT_EQ(a.seen, (std::vector<int>{1, 2}));
    // Trace: the previous flush delivered 1 and 2. During that delivery a posted 101 and 102,
    // which waited for this flush instead of joining the pass in progress. The next flush finds
    // the queue empty.
    list.flush(); // the reactions come one flush later
    EXPECT_EQ(a.seen, (std::vector<int>{1, 2, 101, 102}));
    list.flush();
    EXPECT_EQ(a.seen.size(), 4u);
}

TEST_F(SubscriberList, PostingFromManyThreadsLosesNothing) {
    Recorder a;
    a.subscribe(&list);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([this] {
            for (int i = 0; i < 1000; ++i)
                list.postEvent(command(7));
        });
    // These flushes race with the producers still posting. After the join, one more flush drains
    // the rest. A total of 4 × 1000 = 4000 shows no event was lost or delivered twice.
    for (int round = 0; round < 50; ++round)
        list.flush();
    for (auto& t : threads)
        t.join();
    list.flush();
    EXPECT_EQ(a.seen.size(), 4000u);
}

TEST(Thread, DestructorStopsACooperativeRoutineAndJoins) {
    std::atomic<int> iterations{0};
    std::atomic<bool> finished{false};
    {
        kiln::core::CThread thread([&](kiln::core::CThread& self) {
            while (!self.isStopRequested()) {
                ++iterations;
                std::this_thread::yield();
            }
            finished = true;
        });
        // Waiting for the first iteration makes sure the routine is running before the destructor
        // asks it to stop. finished can only be true afterwards if the destructor also joined.
        while (iterations.load() == 0)
            std::this_thread::yield();
    }
    EXPECT_TRUE(finished.load()); // the destructor did not return before the routine ended
}

TEST(Thread, RoutineSeesItsOwnIdAndThePointerFormRuns) {
    for (int i = 0; i < 50; ++i) { // the id used to be stored after the routine could start
        std::atomic<bool> same{false};
        {
            // The routine compares the id read through self with its own thread id. Fifty fresh
            // threads give a race between start-up and recording the id repeated chances to show.
            kiln::core::CThread thread([&](kiln::core::CThread& self) { same = self.getId() == std::this_thread::get_id(); });
        }
        EXPECT_TRUE(same.load());
    }
    // The lambda below has no captures, so it converts to a plain function pointer. It can reach
    // calls only because calls has static storage. 41 + 1 = 42 shows the argument pointer arrived
    // and the routine ran before the destructor returned.
    static std::atomic<int> calls{0};
    int argument = 41;
    {
        kiln::core::CThread thread(
            [](void* p) -> unsigned long {
                calls += *static_cast<int*>(p) + 1;
                return 0;
            },
            &argument);
    }
    EXPECT_EQ(calls.load(), 42);
}
