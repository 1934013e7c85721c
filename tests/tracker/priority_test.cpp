// The priority calls, read back from what the platform layer recorded.
#include <gtest/gtest.h>

#include "ocutrax/ocutrax.h"
#include "platform/posix/priority.h"

namespace pl = ocutrax::platform;

namespace {

TEST(Priority, HighAndNormalLevels) {
    set_high_priority();
    EXPECT_EQ(pl::process_priority_class(), pl::high_priority_class);
    EXPECT_EQ(pl::current_thread_priority(), pl::thread_priority_above_normal);

    set_normal_priority();
    EXPECT_EQ(pl::process_priority_class(), pl::normal_priority_class);
    EXPECT_EQ(pl::current_thread_priority(), pl::thread_priority_normal);

    // end_realtime_mode leaves the same settings as set_high_priority, from real-time.
    pl::set_process_priority_class(pl::realtime_priority_class);
    pl::set_current_thread_priority(pl::thread_priority_time_critical);
    end_realtime_mode();
    EXPECT_EQ(pl::process_priority_class(), pl::high_priority_class);
    EXPECT_EQ(pl::current_thread_priority(), pl::thread_priority_above_normal);

    pl::set_process_priority_class(pl::realtime_priority_class);
    pl::set_current_thread_priority(-7);
    set_normal_priority();
    EXPECT_EQ(pl::process_priority_class(), pl::normal_priority_class);
    EXPECT_EQ(pl::current_thread_priority(), pl::thread_priority_normal);
}

TEST(Priority, ApplicationThreadPriority) {
    EXPECT_NE(set_application_priority(1), 0);
    EXPECT_EQ(pl::current_thread_priority(), 1);
    EXPECT_NE(set_application_priority(0), 0);
    EXPECT_EQ(pl::current_thread_priority(), 0);
    // A level the system does not know is refused and changes nothing.
    EXPECT_EQ(set_application_priority(99), 0);
    EXPECT_EQ(pl::current_thread_priority(), 0);
}

}  // namespace
