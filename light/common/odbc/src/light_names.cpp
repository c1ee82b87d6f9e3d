// Object names of the light builds: free text split into its parts, the default owner
// and the DBMS's upper-case rule applied.
#include <cstring>
#include <string>
#include <string_view>

#include "vyr/common/codepage.h"
#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/light/odbc/names.h"

namespace {

// Copies a part that the caller checked fits its capacity, and terminates.
void copy_part(VYRWCHAR* out, std::u16string_view from) {
  if (!out) return;
  if (!from.empty()) std::memcpy(out, from.data(), from.size() * sizeof(VYRWCHAR));
  out[from.size()] = 0;
}

// Every output part emptied: a refused name leaves nothing a caller could half use.
void clear_parts(VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column) {
  for (VYRWCHAR* p : {owner, table, column})
    if (p) p[0] = 0;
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

int light_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                           VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, size_t* owner_length) {
  if (database) database[0] = 0;
  if (!name) name = u"";
  const VYRWCHAR* dot = MUB_dstrrchr(name, u'.', u'"', u'"');
  const std::u16string_view owner_part =
      dot ? std::u16string_view(name, size_t(dot - name)) : std::u16string_view(default_owner ? default_owner : u"");
  const std::u16string_view table_part(dot ? dot + 1 : name);
  if (owner_length) *owner_length = owner_part.size();
  // A cut part could name another object than the one asked for.
  if (owner_part.size() > LIGHT_OWNER_LEN - 1 || table_part.size() > LIGHT_TABLE_LEN - 1) {
    clear_parts(owner, table, nullptr);
    return QO_NAME_TOO_LONG;
  }
  copy_part(owner, owner_part);
  copy_part(table, table_part);
  fold(inst, owner, LIGHT_OWNER_LEN);
  fold(inst, table, LIGHT_TABLE_LEN);
  return 0;
}

int light_parse_column_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner,
                            VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column) {
  if (database) database[0] = 0;
  const std::u16string copy(name ? name : u"");
  const std::u16string_view text(copy);
  std::u16string_view owner_part, table_part, column_part = text;
  const VYRWCHAR* dot = MUB_dstrrchr(copy.c_str(), u'.', u'"', u'"');
  if (dot) {
    const size_t last = size_t(dot - copy.c_str());
    column_part = text.substr(last + 1);
    std::u16string front(text.substr(0, last));
    const VYRWCHAR* second = MUB_dstrrchr(front.c_str(), u'.', u'"', u'"');
    if (second) {
      const size_t at = size_t(second - front.c_str());
      table_part = text.substr(at + 1, last - at - 1);
      owner_part = text.substr(0, at);
    } else {
      table_part = text.substr(0, last);
      owner_part = default_owner ? std::u16string_view(default_owner) : std::u16string_view();
    }
  }
  if (column_part.size() > LIGHT_COLUMN_LEN - 1 || table_part.size() > LIGHT_TABLE_LEN - 1 ||
      owner_part.size() > LIGHT_OWNER_LEN - 1) {
    clear_parts(owner, table, column);
    return QO_NAME_TOO_LONG;
  }
  copy_part(column, column_part);
  fold(inst, column, LIGHT_COLUMN_LEN);
  copy_part(table, table_part);
  copy_part(owner, owner_part);
  if (dot) {
    fold(inst, table, LIGHT_TABLE_LEN);
    fold(inst, owner, LIGHT_OWNER_LEN);
  }
  return 0;
}
