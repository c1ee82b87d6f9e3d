// The session trace: the level a back-end reads from VYRSERVERTRACE when an instance
// opens, and the switch-on and switch-off pseudo statements a client sends as SQL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// 0 when unset; an unreadable or negative value 1; above 2, 2.
int db_session_trace_level(const char* value);

// The longest tag kept from a switch-on statement.
#define VYR_SESSION_TRACE_TAG_LEN 32

enum SessionTraceCommand { VYR_TRACE_NO_COMMAND = 0, VYR_TRACE_ON = 1, VYR_TRACE_OFF = 2 };

// How a back-end finds the pseudo statements in a text.
enum SessionTraceMatch {
  // The keyword anywhere in the text, in any case; the tag is what follows the keyword
  // and one separating character.
  VYR_TRACE_MATCH_CONTAINED = 0,
  // The whole statement, trimmed, in any case: "VYRSESSIONTRACE ON", optionally a blank
  // and a tag, or "VYRSESSIONTRACE OFF" alone. Texts that merely begin with these
  // letters are ordinary statements.
  VYR_TRACE_MATCH_WHOLE = 1,
};

// Which pseudo statement the text is; for ON the tag (cut to VYR_SESSION_TRACE_TAG_LEN,
// empty when none) goes to *tag when tag is not null.
SessionTraceCommand db_session_trace_parse(std::u16string_view text, SessionTraceMatch match, std::u16string* tag);

// The interval id a switch-on gives: 100 for the trace's first interval, else one more.
int32_t db_session_trace_next_interval(bool first, int32_t current);
