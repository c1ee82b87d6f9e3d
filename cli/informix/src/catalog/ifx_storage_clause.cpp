/*
 * Judges in one left-to-right scan whether a clause may follow a CREATE statement, and hands out a
 * record's text only once it has passed. The scan works by what it accepts: a character that no
 * branch takes refuses the clause. A refused clause and an empty slot both give an empty text, so
 * callers tell them apart by the ok flag.
 */
#include "catalog/ifx_storage_clause.h"

#include <cctype>

#include "vyr/core/wstring.h"

namespace vyr::informix {

namespace {

// The range test comes first, since the cast would cut a wider character down to a byte that might
// pass as a letter.
bool word_char(char16_t c) { return c < 128 && (std::isalnum(static_cast<unsigned char>(c)) || c == u'_' || c == u'$'); }

// Words that begin a statement (or end a clause's statement and run another part of it).
bool statement_word(std::u16string_view w) {
  static const char* const kWords[] = {"SELECT", "INSERT", "UPDATE", "DELETE", "DROP",    "CREATE", "ALTER",
                                       "GRANT",  "REVOKE", "EXECUTE", "CALL", "RENAME", "TRUNCATE", "MERGE",
                                       "LOAD",   "UNLOAD", "SYSTEM", "DATABASE", "SET", "LET"};
  // The word is compared whole, so OFFSET passes although it ends in SET.
  for (const char* k : kWords)
    if (vyr::core::wequal_nocase(w, vyr::core::widen(k))) return true;
  return false;
}

}  // namespace

bool db_storage_clause_ok(std::u16string_view clause) {
  int depth = 0;
  for (size_t i = 0; i < clause.size();) {
    const char16_t c = clause[i];
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u',' || c == u'=' || c == u'.' ||
        c == u':') {
      // "-" only inside a number; "--" would start a comment.
      ++i;
    } else if (c == u'(') {
      ++depth;
      ++i;
    } else if (c == u')') {
      // Refused as soon as the depth falls below zero, so ")(" fails although its counts match.
      if (--depth < 0) return false;
      ++i;
    } else if (c == u'\'' || c == u'"') {
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= clause.size()) return false;
        if (clause[j] == c) {
          // A doubled quote stays inside the text: in 'a''b' the quotes at 2 and 3 are passed as a
          // pair and the one at 5 ends it.
          if (j + 1 < clause.size() && clause[j + 1] == c) {
            ++j;
            continue;
          }
          break;
        }
      }
      i = j + 1;
    } else if (c == u'-' && i + 1 < clause.size() && clause[i + 1] >= u'0' && clause[i + 1] <= u'9') {
      ++i;
    } else if (word_char(c)) {
      size_t j = i;
      while (j < clause.size() && word_char(clause[j])) ++j;
      if (statement_word(clause.substr(i, j - i))) return false;
      i = j;
    } else {
      return false;
    }
  }
  return depth == 0;
}

std::u16string db_systab_storage_text(const DB_SYSTAB_STORAGE_CONFIG* storage, int32_t slot, bool* ok) {
  *ok = true;
  if (!storage || storage->state < DB_SYSTAB_STORAGE_FILLED || slot < 0 || slot >= DB_SYSTAB_STORAGE_TEXTS)
    return u"";
  std::u16string text = vyr::core::wstr(storage->text[slot]);
  if (!db_storage_clause_ok(text)) {
    *ok = false;
    return u"";
  }
  return text;
}

}  // namespace vyr::informix
