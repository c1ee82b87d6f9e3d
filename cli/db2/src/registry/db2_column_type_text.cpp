#include "registry/db2_column_type_text.h"

#include <algorithm>
#include <string>

#include "statement/db2_describe.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kVarcharMax = 32672;
constexpr int32_t kNumericMax = 31;
constexpr int32_t kDigitsMax = 38;

Text type_size_text(int64_t v) { return vyr::core::widen(std::to_string(v)); }

}  // namespace

int db_altered_type_text(DB_INSTANCE* inst, int32_t type, int32_t size, int32_t scale, const DB_COLUMN_DEF& dbms,
                         Text* text) {
  text->clear();
  auto named = [&](int32_t sql_type, Text* out) { return db_get_data_type(inst, sql_type, out); };
  Text name;
  if (db_column_type_is_numeric(type) && size > kDigitsMax) return QO_NAME_TOO_LONG;
  auto numeric = [&](int32_t digits, int32_t places) -> int {
    if (int rc = named(2, &name)) return rc;
    *text = u" " + name + u"(" + type_size_text(digits) + u"," + type_size_text(places) + u")";
    return 0;
  };
  auto plain = [&](int32_t sql_type) -> int {
    if (int rc = named(sql_type, &name)) return rc;
    *text = u" " + name;
    return 0;
  };
  switch (type) {
    case DB_CT_SMALLINT:
      return size > 5 || scale != 0 ? int(QO_NAME_TOO_LONG) : plain(5);
    case DB_CT_INTEGER:
      if (scale != 0) return QO_NAME_TOO_LONG;
      if (size == 0 || size == 10) return plain(4);
      return size >= 5 && size <= 9 ? numeric(size, 0) : int(QO_NAME_TOO_LONG);
    case DB_CT_FLOAT:
      if (size == 0 && scale == 0) return numeric(6, 2);
      return dbms.size < 7 && dbms.decimal_digits > 0
                 ? numeric(std::min(dbms.size, kNumericMax), dbms.decimal_digits)
                 : int(QO_NAME_TOO_LONG);
    case DB_CT_DOUBLE:
      if (size == 0 && scale == 0) return plain(8);
      return size >= 7 && scale >= 0 ? numeric(std::min(dbms.size, kNumericMax), dbms.decimal_digits)
                                     : int(QO_NAME_TOO_LONG);
    case DB_CT_INT64:
      if (scale != 0) return QO_NAME_TOO_LONG;
      if (size == 0) return plain(-5);
      return size >= 10 && size <= 19 ? numeric(size, 0) : int(QO_NAME_TOO_LONG);
    case DB_CT_STRING:
    case DB_CT_NSTRING:
      if (size < 0 || (size == 0 && scale != 0)) return QO_UNSUPPORTED;
      if (size == 0) size = 255;
      if (int rc = named(size > kVarcharMax ? -99 : 12, &name)) return rc;
      *text = u" " + name + u"(" + type_size_text(size) + u")";
      return 0;
    default:
      return QO_UNSUPPORTED;
  }
}

int db_column_null_rule_change(const Text& column, bool want_nullable, bool dbms_nullable, Text* clause) {
  clause->clear();
  if (dbms_nullable != want_nullable)
    *clause = u" ALTER COLUMN " + column + (want_nullable ? u" DROP NOT NULL" : u" SET NOT NULL");
  return 0;
}

}  // namespace vyr::db2
