// SPDX-License-Identifier: Zlib
// The event state against SDL's real event queue.
#include <zorv/CEvents.h>

#include <zorv/CSDL.h>

#include "TestSupport.h"

namespace {

class EventsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        gSDL.Init(SDL_INIT_TIMER | SDL_INIT_VIDEO);
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override { gSDL.Quit(); }

    static void Push(uint32_t type)
    {
        SDL_Event event = {};
        event.type = type;
        gSDL.PushEvent(&event);
    }
    static void PushMotion(int x, int y)
    {
        SDL_Event event = {};
        event.type = SDL_MOUSEMOTION;
        event.motion.x = x;
        event.motion.y = y;
        gSDL.PushEvent(&event);
    }
    static int Waiting() { return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT); }

    CEvents events;
};

TEST_F(EventsTest, StartsClear)
{
    EXPECT_FALSE(events.IsQuit());
    EXPECT_EQ(events.mouseX, 0);
    EXPECT_EQ(events.mouseY, 0);
    events.Poll(); // an empty queue changes nothing
    EXPECT_FALSE(events.IsQuit());
}

TEST_F(EventsTest, QuitRequestSetsTheFlagForGood)
{
    Push(SDL_QUIT);
    events.Poll();
    EXPECT_TRUE(events.IsQuit());
    PushMotion(3, 4);
    events.Poll();
    EXPECT_TRUE(events.IsQuit());
}

TEST_F(EventsTest, MouseMotionRecordsThePosition)
{
    PushMotion(123, -7);
    events.Poll();
    EXPECT_EQ(events.mouseX, 123);
    EXPECT_EQ(events.mouseY, -7);
    EXPECT_FALSE(events.IsQuit());
}

TEST_F(EventsTest, OtherEventsAreTakenAndDropped)
{
    for (uint32_t type : {SDL_KEYDOWN, SDL_KEYUP, SDL_MOUSEBUTTONDOWN, SDL_WINDOWEVENT, SDL_USEREVENT})
    {
        Push(type);
        ASSERT_EQ(Waiting(), 1);
        events.Poll();
        EXPECT_EQ(Waiting(), 0);
    }
    EXPECT_FALSE(events.IsQuit());
    EXPECT_EQ(events.mouseX, 0);
    EXPECT_EQ(events.mouseY, 0);
}

TEST_F(EventsTest, OneEventPerPollSoAQuitBehindKEventsWaitsKPolls)
{
    for (int k : {0, 1, 4})
    {
        CEvents fresh;
        for (int i = 0; i < k; ++i)
            Push(SDL_KEYDOWN);
        Push(SDL_QUIT);
        for (int i = 0; i < k; ++i)
        {
            fresh.Poll();
            EXPECT_FALSE(fresh.IsQuit()) << "k " << k << ", poll " << i;
            EXPECT_EQ(Waiting(), k - i);
        }
        fresh.Poll();
        EXPECT_TRUE(fresh.IsQuit()) << "k " << k;
        EXPECT_EQ(Waiting(), 0);
    }
}

TEST_F(EventsTest, MotionNeverHoldsUpAQuit)
{
    // A fast mouse: thousands of motions around a quit and two key presses. The first poll takes
    // every motion, keeps the latest position, and leaves the other events in their order.
    CEvents fresh;
    for (int i = 0; i < 5000; ++i)
        PushMotion(i, -i);
    Push(SDL_KEYDOWN);
    for (int i = 0; i < 5000; ++i)
        PushMotion(i, 1);
    Push(SDL_KEYUP);
    Push(SDL_QUIT);
    PushMotion(77, 88);
    fresh.Poll();
    EXPECT_EQ(Waiting(), 3);
    EXPECT_EQ(fresh.mouseX, 77);
    EXPECT_EQ(fresh.mouseY, 88);
    fresh.Poll();
    fresh.Poll();
    EXPECT_FALSE(fresh.IsQuit());
    PushMotion(5, 6); // arrives behind the quit
    fresh.Poll();
    EXPECT_TRUE(fresh.IsQuit());
    EXPECT_EQ(fresh.mouseX, 5);
    EXPECT_EQ(Waiting(), 0);

    // A motion first, then a key: the key waits for the next poll.
    CEvents other;
    PushMotion(1, 2);
    PushMotion(3, 4);
    Push(SDL_KEYDOWN);
    other.Poll();
    EXPECT_EQ(other.mouseX, 3);
    EXPECT_EQ(Waiting(), 1);
}

TEST(EventsDeathTest, APushThatSdlRefusesStops)
{
    // SDL's queue holds 65535 events; the next push fails, and says why. (Events alone: no video
    // driver's threads run in the child.)
    EXPECT_FATAL(
        {
            gSDL.Init(SDL_INIT_EVENTS);
            SDL_Event event = {};
            event.type = SDL_USEREVENT;
            for (int i = 0; i < 65536; ++i)
                gSDL.PushEvent(&event);
        },
        "Error in CSDL::PushEvent : Event queue is full (65535 events)\n");
}

} // namespace
