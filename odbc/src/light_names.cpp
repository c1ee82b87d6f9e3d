// Object names of the light builds: free text split into its parts, the default owner
// and the DBMS's upper-case rule applied.
#include <algorithm>
#include <cstring>
#include <string>

#include "vyr/common/codepage.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/odbc/names.h"

namespace {

// Copies at most `keep` units of [from, from + n) into out and terminates.
void copy_part(VYRWCHAR* out, const VYRWCHAR* from, size_t n, size_t keep) {
  if (!out) return;
  size_t k = std::min(n, keep);
  std::memcpy(out, from, k * sizeof(VYRWCHAR));
  out[k] = 0;
}

void copy_whole(VYRWCHAR* out, const VYRWCHAR* from, size_t keep) {
  copy_part(out, from ? from : u"", from ? vyr::core::wlen(from) : 0, keep);
}

// Unquoted parts fold to upper case; a quoted part keeps its case.
void fold(DB_INSTANCE* inst, VYRWCHAR* part, int32_t capacity) {
  if (part && part[0] != u'"') light_wstr_to_upper(inst, part, capacity);
}

// At most n characters, the rest of the text as it is; a mapping that changes the length
// (German sharp s) leaves the text as it was.
VYRWCHAR* convert(DB_INSTANCE* inst, VYRWCHAR* text, int32_t n, bool upper) {
  if (!text || n <= 0) return text;
  const char* locale = inst && common_state(inst)->hooks.locale ? common_state(inst)->hooks.locale : "";
  return vyr::common::wstr_fold(text, n, locale, upper, vyr::common::FoldFallback::Keep);
}

}  // namespace

VYRWCHAR* light_wstr_to_upper(DB_INSTANCE* inst, VYRWCHAR* text, int32_t n) { return convert(inst, text, n, true); }
VYRWCHAR* light_wstr_to_lower(DB_INSTANCE* inst, VYRWCHAR* text, int32_t n) { return convert(inst, text, n, false); }

void light_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                            VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, size_t* owner_length) {
  if (database) database[0] = 0;
  if (!name) name = u"";
  const VYRWCHAR* dot = MUB_dstrrchr(name, u'.', u'"', u'"');
  if (!dot) {
    if (owner_length) *owner_length = default_owner ? vyr::core::wlen(default_owner) : 0;
    copy_whole(owner, default_owner, LIGHT_OWNER_LEN - 1);
    copy_whole(table, name, LIGHT_TABLE_LEN - 1);
  } else {
    if (owner_length) *owner_length = size_t(dot - name);
    copy_part(owner, name, size_t(dot - name), LIGHT_OWNER_LEN - 1);
    copy_whole(table, dot + 1, LIGHT_TABLE_LEN - 1);
  }
  fold(inst, owner, LIGHT_OWNER_LEN);
  fold(inst, table, LIGHT_TABLE_LEN);
}

void light_parse_column_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                             VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column) {
  if (database) database[0] = 0;
  std::u16string copy(name ? name : u"");
  const VYRWCHAR* text = copy.c_str();
  const VYRWCHAR* dot = MUB_dstrrchr(text, u'.', u'"', u'"');
  if (!dot) {
    copy_whole(column, text, LIGHT_COLUMN_LEN - 1);
    fold(inst, column, LIGHT_COLUMN_LEN);
    if (owner) owner[0] = 0;
    if (table) table[0] = 0;
    return;
  }
  copy_whole(column, dot + 1, LIGHT_COLUMN_LEN - 1);
  fold(inst, column, LIGHT_COLUMN_LEN);
  copy.resize(size_t(dot - text));
  text = copy.c_str();
  const VYRWCHAR* second = MUB_dstrrchr(text, u'.', u'"', u'"');
  if (second) {
    copy_whole(table, second + 1, LIGHT_TABLE_LEN - 1);
    copy_part(owner, text, size_t(second - text), LIGHT_OWNER_LEN - 1);
  } else {
    copy_whole(table, text, LIGHT_TABLE_LEN - 1);
    copy_whole(owner, default_owner, LIGHT_OWNER_LEN - 1);
  }
  fold(inst, table, LIGHT_TABLE_LEN);
  fold(inst, owner, LIGHT_OWNER_LEN);
}
