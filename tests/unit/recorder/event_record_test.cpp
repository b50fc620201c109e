// Reading the recorder library's event records.
#include "app/recorder/event_record.h"

#include <gtest/gtest.h>

namespace vesk::recorder {
namespace {

TEST(EventRecord, ReadsEachKind) {
  // A key record: letter K, key code 65, flags 2147483648 (2^31 and nothing else), which reads as
  // released but not extended, then time 16.
  auto key = parse_event_record("K,65,2147483648,16");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->kind, EventKind::key);
  EXPECT_EQ(key->code, 65);
  EXPECT_TRUE(key->key_released());
  EXPECT_FALSE(key->key_extended());
  EXPECT_EQ(key->time, 16);

  // A record that opens with a number is a mouse message: message, x, y, time; the negative y is
  // kept as it is.
  auto mouse = parse_event_record("513,100,-20,7");
  ASSERT_TRUE(mouse);
  EXPECT_EQ(mouse->kind, EventKind::mouse);
  EXPECT_EQ(mouse->code, k_left_down);
  EXPECT_EQ(mouse->point.x, 100);
  EXPECT_EQ(mouse->point.y, -20);

  auto command = parse_event_record("C,40001");
  ASSERT_TRUE(command);
  EXPECT_EQ(command->kind, EventKind::command);
  EXPECT_EQ(command->code, 40001);

  // A system command record carries the command code and then the window handle, which lands in
  // window.
  auto system = parse_event_record("S,61539,1234");
  ASSERT_TRUE(system);
  EXPECT_EQ(system->kind, EventKind::system_command);
  EXPECT_EQ(system->code, static_cast<std::int64_t>(k_sc_close));
  EXPECT_EQ(system->window, 1234u);
}

TEST(EventRecord, NonClientMessagesCountAsClientOnes) {
  // Messages 161, 163 and 160 come back with the same codes as their client counterparts, so the
  // non-client form is never reported.
  EXPECT_EQ(parse_event_record("161,1,2,3")->code, k_left_down);
  EXPECT_EQ(parse_event_record("163,1,2,3")->code, k_left_double);
  EXPECT_EQ(parse_event_record("160,1,2,3")->code, k_mouse_move);
}

TEST(EventRecord, BadRecordsGiveNothing) {
  EXPECT_FALSE(parse_event_record(""));
  // Rejected in turn: too few fields, a non-numeric code, a trailing letter, an unknown kind
  // letter, an empty command, and 2^32 in the x field.
  EXPECT_FALSE(parse_event_record("K,65,0"));
  EXPECT_FALSE(parse_event_record("K,A,0,1"));
  EXPECT_FALSE(parse_event_record("513,1,2"));
  EXPECT_FALSE(parse_event_record("513,1,2,3x"));
  EXPECT_FALSE(parse_event_record("X,1,2,3"));
  EXPECT_FALSE(parse_event_record("C,"));
  EXPECT_FALSE(parse_event_record("513,4294967296,2,3"));
}

}  // namespace
}  // namespace vesk::recorder
