// The switch-on and switch-off pseudo statements of the session trace, by both ways a
// back-end finds them.
#include <gtest/gtest.h>

#include <string>

#include "vyr/common/session_trace.h"

namespace {

// The tag is compared only when command is VYR_TRACE_ON, so rows expecting another command can
// hold nullptr there.
struct Case {
  const char16_t* text;
  SessionTraceCommand command;
  const char16_t* tag;  // for ON
};

// Parses each row twice, with a tag buffer and with nullptr, and expects the same command. The
// buffer starts as "untouched", so an ON row with an empty tag also proves that the parser
// overwrites the buffer.
void check(SessionTraceMatch match, const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    std::u16string tag = u"untouched";
    EXPECT_EQ(db_session_trace_parse(c.text, match, &tag), c.command);
    if (c.command == VYR_TRACE_ON) EXPECT_TRUE(tag == c.tag);
    EXPECT_EQ(db_session_trace_parse(c.text, match, nullptr), c.command) << "without a tag buffer";
  }
}

// In this mode "ONE" is still ON, because the E is taken as the separator and leaves an empty tag.
// Two blanks after "on" lose only the first. The tag is cut at 32 characters, as the row with 36
// digits shows.
TEST(SessionTraceParse, KeywordAnywhereTakesTheTextAfterOneSeparator) {
  const Case cases[] = {
      {u"VYRSESSIONTRACE ON", VYR_TRACE_ON, u""},
      {u"VYRSESSIONTRACE ON nightly", VYR_TRACE_ON, u"nightly"},
      {u"vyrSessionTrace on  two blanks", VYR_TRACE_ON, u" two blanks"},
      // The one character after the keyword is a separator whatever it is.
      {u"VYRSESSIONTRACE ONE", VYR_TRACE_ON, u""},
      {u"VYRSESSIONTRACE ON:tag", VYR_TRACE_ON, u"tag"},
      {u"SELECT 'VYRSESSIONTRACE ON x' FROM t", VYR_TRACE_ON, u"x' FROM t"},
      {u"VYRSESSIONTRACE ON 123456789012345678901234567890123456", VYR_TRACE_ON,
       u"12345678901234567890123456789012"},
      {u"VYRSESSIONTRACE OFF", VYR_TRACE_OFF, nullptr},
      {u"  vyrsessiontrace off now", VYR_TRACE_OFF, nullptr},
      {u"VYRSESSIONTRACE", VYR_TRACE_NO_COMMAND, nullptr},
      {u"VYRSESSIONTRACE O", VYR_TRACE_NO_COMMAND, nullptr},
      {u"VYRSESSIONTRACEON", VYR_TRACE_NO_COMMAND, nullptr},
      {u"SELECT 1 FROM DUAL", VYR_TRACE_NO_COMMAND, nullptr},
      {u"", VYR_TRACE_NO_COMMAND, nullptr},
  };
  check(VYR_TRACE_MATCH_CONTAINED, cases, std::size(cases));
}

// Surrounding white space is dropped, also from the tag: " VyrSessionTrace ON nightly " gives
// "nightly". ON must be followed by white space or the end, and OFF takes nothing after it, so
// "OFF now" is no command here although the contained match accepts it.
TEST(SessionTraceParse, WholeStatementOnlyAndTrimmed) {
  const Case cases[] = {
      {u"VYRSESSIONTRACE ON", VYR_TRACE_ON, u""},
      {u" VyrSessionTrace ON nightly ", VYR_TRACE_ON, u"nightly"},
      {u"VYRSESSIONTRACE ON\tx", VYR_TRACE_ON, u"x"},
      {u"\nvyrsessiontrace off \n", VYR_TRACE_OFF, nullptr},
      {u"VYRSESSIONTRACE ONE", VYR_TRACE_NO_COMMAND, nullptr},
      {u"VYRSESSIONTRACE OFFLINE", VYR_TRACE_NO_COMMAND, nullptr},
      {u"VYRSESSIONTRACE OFF now", VYR_TRACE_NO_COMMAND, nullptr},
      {u"SELECT 'VYRSESSIONTRACE ON' AS t", VYR_TRACE_NO_COMMAND, nullptr},
      {u"UPDATE t SET note = 'vyrsessiontrace off'", VYR_TRACE_NO_COMMAND, nullptr},
      {u"   ", VYR_TRACE_NO_COMMAND, nullptr},
  };
  check(VYR_TRACE_MATCH_WHOLE, cases, std::size(cases));
}

// A true first argument restarts at 100 whatever the second one holds (0 or 104). With false the
// second argument is counted up, 100 to 101.
TEST(SessionTraceParse, IntervalIdsStartAtOneHundred) {
  EXPECT_EQ(db_session_trace_next_interval(true, 0), 100);
  EXPECT_EQ(db_session_trace_next_interval(true, 104), 100);
  EXPECT_EQ(db_session_trace_next_interval(false, 100), 101);
}

}  // namespace
