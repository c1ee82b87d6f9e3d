/*
 * Trims and vets condition text that a client supplies before it becomes part of a larger
 * statement. One function drops leading blanks and a single leading where; the other walks the
 * text once, jumping over quoted stretches while it counts parentheses and looks for forbidden
 * tokens. Neither calls the other, and the trimmed result is a view into the caller's text, valid
 * only as long as that text lives.
 */
#include "catalog/mss_client_sql.h"

#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

bool blank_char(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

char16_t lower_ascii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool word_char(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'@' || c == u'#' || c == u'$' || c > 0x7f;
}

}  // namespace

std::u16string_view db_sql_skip_where(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && blank_char(text[i])) ++i;
  text.remove_prefix(i);
  static constexpr std::u16string_view kWhere = u"where";
  // The keyword counts only with a blank behind it, so "whereabouts = 1" stays whole and a bare
  // "where" comes back unchanged.
  if (text.size() > kWhere.size() && blank_char(text[kWhere.size()])) {
    bool same = true;
    for (size_t k = 0; k < kWhere.size() && same; ++k) same = lower_ascii(text[k]) == kWhere[k];
    if (same) {
      text.remove_prefix(kWhere.size());
      while (!text.empty() && blank_char(text.front())) text.remove_prefix(1);
    }
  }
  return text;
}

int db_client_condition_check(std::u16string_view text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\'' || c == u'"' || c == u'[') {
      // A literal or a delimited identifier runs to its closing character; doubled, the
      // closing character stands for itself.
      const char16_t closing = c == u'[' ? u']' : c;
      size_t j = i + 1;
      // In 'it''s' the doubled quote is stepped over as a pair and the last quote ends the
      // literal; reaching the end of the text first means it was never closed.
      for (;; ++j) {
        if (j >= text.size()) return QO_INVALID_PARAM_VALUE;
        if (text[j] != closing) continue;
        if (j + 1 < text.size() && text[j + 1] == closing) {
          ++j;
          continue;
        }
        break;
      }
      i = j;
      continue;
    }
    if (c == u';') return QO_INVALID_PARAM_VALUE;
    if ((c == u'-' || c == u'/') && i + 1 < text.size() && text[i + 1] == (c == u'-' ? u'-' : u'*'))
      return QO_INVALID_PARAM_VALUE;
    if (c == u'(') ++depth;
    // Tested at every step, so ")(" fails although its final depth would be 0.
    if (c == u')' && --depth < 0) return QO_INVALID_PARAM_VALUE;
    // Whole words are compared: cargo and go_live pass, GO in any case fails, and [go] was already
    // skipped above.
    if (word_char(c) && (i == 0 || !word_char(text[i - 1]))) {
      size_t end = i;
      while (end < text.size() && word_char(text[end])) ++end;
      if (end - i == 2 && lower_ascii(text[i]) == u'g' && lower_ascii(text[i + 1]) == u'o')
        return QO_INVALID_PARAM_VALUE;
      // The loop's own ++i then lands on the first character after the word.
      i = end - 1;
    }
  }
  return depth == 0 ? 0 : QO_INVALID_PARAM_VALUE;
}

}  // namespace vyr::sqlserver
