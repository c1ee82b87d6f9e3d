#include "vyr/common/spatial_filter_sql.h"

#include <new>
#include <string_view>

#include "vyr/common/state.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

namespace {

constexpr size_t kFilterColumnMax = 259;

}  // namespace

bool db_filter_column_ok(DB_INSTANCE* instance, const std::u16string& column) {
  if (column.empty() || column.size() > kFilterColumnMax) return false;
  size_t at = 0;
  while (true) {
    const size_t dot = column.find(u'.', at);
    const std::u16string part = column.substr(at, dot == std::u16string::npos ? std::u16string::npos : dot - at);
    if (part.empty() || DB_check_identifier(instance, part.c_str()) != 0) return false;
    if (dot == std::u16string::npos) return true;
    at = dot + 1;
  }
}

bool db_filter_matrix_ok(const VYRWCHAR* m) {
  if (!m) return false;
  size_t n = 0;
  for (; m[n]; ++n)
    if (n >= 9 || std::u16string_view(u"TF012*").find(m[n]) == std::u16string_view::npos) return false;
  return n == 9;
}

int db_spatial_filter_export(DB_INSTANCE* instance, const VYRWCHAR* column, VYRWCHAR* sql,
                             const std::function<int(const std::u16string& column, std::u16string* text)>& predicate) {
  if (sql) sql[0] = 0;
  if (!instance || !column || !sql) return QO_INVALID_POINTER;
  vyr_xerr_clear(&common_state(instance)->xerr);
  try {
    std::u16string text;
    if (int rc = predicate(vyr::core::wstr(column), &text)) return rc;
    if (text.size() >= DB_TEXT_OUT_LEN) return QO_INVALID_PARAM_VALUE;
    vyr::core::wcopy(sql, DB_TEXT_OUT_LEN, text);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::common
