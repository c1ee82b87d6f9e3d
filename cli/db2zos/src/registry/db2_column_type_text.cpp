// A registered column's new definition on DB2 for z/OS: VARCHAR up to 32,704 characters,
// a fixed-point type built from the precision and scale asked for (never from the column
// as it stands, which could cut a DOUBLE's fractions), and no NULL rule changed at all.
#include "registry/db2_column_type_text.h"

#include <string>

#include "statement/db2_describe.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kVarcharMax = 32704;
constexpr int32_t kNumericMax = 31;
constexpr int32_t kDigitsMax = 38;

Text type_size_text(int64_t v) { return vyr::core::widen(std::to_string(v)); }

}  // namespace

int db_altered_type_text(DB_INSTANCE* inst, int32_t type, int32_t size, int32_t scale, const DB_COLUMN_DEF&,
                         Text* text) {
  text->clear();
  Text name;
  if (db_column_type_is_numeric(type) && size > kDigitsMax) return QO_NAME_TOO_LONG;
  auto named = [&](int32_t sql_type, const Text& suffix) -> int {
    if (int rc = db_get_data_type(inst, sql_type, &name)) return rc;
    *text = u" " + name + suffix;
    return 0;
  };
  auto numeric = [&](int32_t digits, int32_t places) -> int {
    return named(2, u"(" + type_size_text(digits) + u"," + type_size_text(places) + u")");
  };
  auto fixed = [&](bool fits) -> int {
    return fits && scale >= 0 && scale <= size && size <= kNumericMax ? numeric(size, scale) : int(QO_NAME_TOO_LONG);
  };
  switch (type) {
    case DB_CT_SMALLINT:
      return size > 5 || scale != 0 ? int(QO_NAME_TOO_LONG) : named(5, Text());
    case DB_CT_INTEGER:
      if (scale != 0) return QO_NAME_TOO_LONG;
      if (size == 0 || size == 10) return named(4, Text());
      return size >= 5 && size <= 9 ? numeric(size, 0) : int(QO_NAME_TOO_LONG);
    case DB_CT_FLOAT:
      if (size == 0 && scale == 0) return numeric(6, 2);
      return fixed(size <= 6 && scale >= 1);
    case DB_CT_DOUBLE:
      if (size == 0 && scale == 0) return named(8, Text());
      return fixed(size >= 7);
    case DB_CT_INT64:
      if (scale != 0) return QO_NAME_TOO_LONG;
      if (size == 0) return named(-5, Text());
      return size >= 10 && size <= 19 ? numeric(size, 0) : int(QO_NAME_TOO_LONG);
    case DB_CT_STRING:
    case DB_CT_NSTRING:
      if (size < 0 || (size == 0 && scale != 0)) return QO_UNSUPPORTED;
      if (size == 0) size = 255;
      return named(size > kVarcharMax ? -99 : 12, u"(" + type_size_text(size) + u")");
    default:
      return QO_UNSUPPORTED;
  }
}

int db_column_null_rule_change(const Text&, bool, bool, Text* clause) {
  clause->clear();
  return QO_UNSUPPORTED;
}

}  // namespace vyr::db2
