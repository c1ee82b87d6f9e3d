// The extent of a table's spatial column, from its shapes through the spatial
// extension's functions.
#include <string>
#include <string_view>

#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace {

constexpr double kUnsetMin = 9.999e+35;
constexpr double kUnsetMax = -9.999e+35;

}  // namespace

extern "C" {

// All shapes empty (or no row) keeps the unset values; each aggregate the DBMS answers
// replaces its own.
int DB_table_get_spatial_extent(DB_INSTANCE* inst, const VYRWCHAR* user, const VYRWCHAR* table,
                                const VYRWCHAR* column, int32_t, int32_t, double* envelope, double* zm) {
  if (!inst || !table || !column || !envelope || !zm) return QO_INVALID_POINTER;
  envelope[0] = envelope[1] = kUnsetMin;
  envelope[2] = envelope[3] = kUnsetMax;
  zm[0] = zm[1] = kUnsetMin;
  zm[2] = zm[3] = kUnsetMax;
  const std::u16string name = vyr::core::wstr(table);
  const size_t dot = name.rfind(u'.');
  const std::u16string owner = dot == std::u16string::npos ? vyr::core::wstr(user) : name.substr(0, dot);
  const std::u16string bare = dot == std::u16string::npos ? name : name.substr(dot + 1);
  const std::u16string col = vyr::core::wstr(column);
  using vyr::informix::db_plain_name;
  if (!db_plain_name(owner) || !db_plain_name(bare) || !db_plain_name(col)) return QO_INVALID_PARAM_VALUE;
  std::u16string sql = u" SELECT ";
  const char16_t* const aggregates[] = {u"MIN(QO_Xmin(", u"MIN(QO_Ymin(", u"MAX(QO_Xmax(", u"MAX(QO_Ymax(",
                                        u"MIN(QO_Zmin(", u"MAX(QO_Zmax(", u"MIN(QO_Mmin(", u"MAX(QO_Mmax("};
  for (size_t i = 0; i < 8; ++i) sql += (i ? u",         " : u"") + std::u16string(aggregates[i]) + col + u"))";
  sql += u"  FROM " + owner + u"." + bare + u"  WHERE QO_VyrEntity(" + col + u") != 0  AND ST_NumPoints(" + col +
         u") != 0 ";
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql, vyr::odbc::kCursorPrimary);
  // The execution reads the one row of aggregates.
  if (rc == 0) rc = cursor.executeQuery();
  if (rc == QO_NO_MORE_ROWS) return 0;
  if (rc != 0) return rc == QO_DB_CONNECTION_LOST ? rc : QO_DB_IO_ERROR;
  // xmin, ymin, xmax, ymax, then zmin, zmax, mmin, mmax as the caller's z/m record takes
  // them: minimum z, minimum m, maximum z, maximum m.
  double* const targets[] = {&envelope[0], &envelope[1], &envelope[2], &envelope[3],
                             &zm[0],       &zm[2],       &zm[1],       &zm[3]};
  for (int i = 0; i < 8; ++i) {
    int ind = 0;
    double value = 0;
    if (cursor.getDouble(i + 1, &ind, &value) != 0) return QO_DB_IO_ERROR;
    if (ind == 0) *targets[i] = value;
  }
  return 0;
}

}  // extern "C"
