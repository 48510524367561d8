/*
 * Checks that keys are remembered exactly and case-sensitively, that duplicate calls use up
 * capacity, that the capacity is enforced, and that Reset clears the list and re-arms the full
 * warning.
 */
#include "service/sent_key_list.h"

#include <gtest/gtest.h>

namespace corvane::service {
namespace {

TEST(SentKeyListTest, RemembersUntilResetAndStopsAtCapacity) {
  SentKeyList list;
  EXPECT_FALSE(list.IsSent("a"));
  ASSERT_TRUE(list.Remember("a"));
  // A key already held still counts, so after two calls for "a" the count is 2.
  ASSERT_TRUE(list.Remember("a"));  // an event sent as trap and syslog counts twice
  EXPECT_TRUE(list.IsSent("a"));
  // Lookup is exact: "A" differs from "a".
  EXPECT_FALSE(list.IsSent("A"));
  EXPECT_EQ(list.count(), 2);

  // The loop starts at the current count of 2, so it remembers key2 to key9999 and fills the list
  // to exactly kCapacity.
  for (int i = list.count(); i < SentKeyList::kCapacity; ++i) {
    ASSERT_TRUE(list.Remember("key" + std::to_string(i)));
  }
  // Once full, Remember refuses, and the refused key is not stored.
  EXPECT_FALSE(list.Remember("one too many"));
  EXPECT_FALSE(list.IsSent("one too many"));
  EXPECT_TRUE(list.IsSent("key9999"));
  EXPECT_EQ(list.count(), SentKeyList::kCapacity);

  list.Reset();
  EXPECT_EQ(list.count(), 0);
  EXPECT_FALSE(list.IsSent("a"));
  EXPECT_TRUE(list.Remember("a"));
}

// The warning is false before the list is full, true once when full, false on every later ask, and
// true again after Reset and a refill.
TEST(SentKeyListTest, FullWarningOncePerDay) {
  SentKeyList list;
  EXPECT_FALSE(list.TakeFullWarning());
  for (int i = 0; i < SentKeyList::kCapacity; ++i) ASSERT_TRUE(list.Remember(std::to_string(i)));
  EXPECT_TRUE(list.TakeFullWarning());
  EXPECT_FALSE(list.TakeFullWarning());
  list.Reset();
  for (int i = 0; i < SentKeyList::kCapacity; ++i) ASSERT_TRUE(list.Remember(std::to_string(i)));
  EXPECT_TRUE(list.TakeFullWarning());
}

}  // namespace
}  // namespace corvane::service
