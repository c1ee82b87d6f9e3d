#include "vyr/common/session_trace.h"

#include <cerrno>
#include <cstdlib>

int db_session_trace_level(const char* value) {
  if (!value) return 0;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(value, &end, 10);
  if (end == value || errno != 0 || v < 0) return 1;
  return v > 2 ? 2 : int(v);
}

namespace {

constexpr std::u16string_view kOn = u"VYRSESSIONTRACE ON";
constexpr std::u16string_view kOff = u"VYRSESSIONTRACE OFF";

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

bool matches_at(std::u16string_view text, size_t at, std::u16string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t k = 0; k < word.size(); ++k)
    if (upper(text[at + k]) != word[k]) return false;
  return true;
}

size_t find_nocase(std::u16string_view text, std::u16string_view word) {
  for (size_t i = 0; i + word.size() <= text.size(); ++i)
    if (matches_at(text, i, word)) return i;
  return std::u16string_view::npos;
}

void set_tag(std::u16string_view rest, std::u16string* tag) {
  if (!tag) return;
  *tag = std::u16string(rest.substr(0, VYR_SESSION_TRACE_TAG_LEN));
}

}  // namespace

SessionTraceCommand db_session_trace_parse(std::u16string_view text, SessionTraceMatch match, std::u16string* tag) {
  if (match == VYR_TRACE_MATCH_WHOLE) {
    size_t b = 0, e = text.size();
    while (b < e && is_blank(text[b])) ++b;
    while (e > b && is_blank(text[e - 1])) --e;
    text = text.substr(b, e - b);
    if (text.size() == kOff.size() && matches_at(text, 0, kOff)) return VYR_TRACE_OFF;
    if (!matches_at(text, 0, kOn) || (text.size() > kOn.size() && !is_blank(text[kOn.size()])))
      return VYR_TRACE_NO_COMMAND;
    set_tag(text.size() > kOn.size() ? text.substr(kOn.size() + 1) : std::u16string_view(), tag);
    return VYR_TRACE_ON;
  }
  // "...OFF" never holds "...ON", so the order of the two searches does not matter.
  const size_t at = find_nocase(text, kOn);
  if (at != std::u16string_view::npos) {
    const size_t after = at + kOn.size();
    set_tag(after < text.size() ? text.substr(after + 1) : std::u16string_view(), tag);
    return VYR_TRACE_ON;
  }
  return find_nocase(text, kOff) != std::u16string_view::npos ? VYR_TRACE_OFF : VYR_TRACE_NO_COMMAND;
}

int32_t db_session_trace_next_interval(bool first, int32_t current) { return first ? 100 : current + 1; }
