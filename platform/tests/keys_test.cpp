// The flag path of the abort-key state: the view's key events as the engine's key test reads
// them (0x8000 down now, 0x0001 pressed since the last query).
#include <gtest/gtest.h>

#include "platform/keys.h"

TEST(KeyEvents, StateFollowsPressesAndReleases) {
    reset_key_events();
    EXPECT_EQ(event_key_state(kVirtualKeySpace), 0);
    // Held: down now and pressed, on every query while it stays down.
    note_key_event(kVirtualKeySpace, true);
    EXPECT_EQ(event_key_state(kVirtualKeySpace), 0x8001);
    EXPECT_EQ(event_key_state(kVirtualKeySpace), 0x8001);
    EXPECT_EQ(event_key_state(kVirtualKeyEscape), 0);
    // Pressed and released between two queries: reported once as pressed, not down.
    note_key_event(kVirtualKeySpace, false);
    note_key_event(kVirtualKeyEscape, true);
    note_key_event(kVirtualKeyEscape, false);
    EXPECT_EQ(event_key_state(kVirtualKeySpace), 0); // released, no press since the last query
    EXPECT_EQ(event_key_state(kVirtualKeyEscape), 0x0001);
    EXPECT_EQ(event_key_state(kVirtualKeyEscape), 0);
    // Keys outside the table are ignored.
    note_key_event(-5, true);
    note_key_event(4096, true);
    EXPECT_EQ(event_key_state(-5), 0);
    EXPECT_EQ(event_key_state(4096), 0);
    note_key_event(kVirtualKeyEscape, true);
    reset_key_events();
    EXPECT_EQ(event_key_state(kVirtualKeyEscape), 0);
}
