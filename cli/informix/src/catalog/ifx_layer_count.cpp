// The number of layers: the layers table's rows, and, unless only registered layers
// count, every table with exactly one spatial column that no layer names yet (the adds
// tables of registered tables left out).
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalog/ifx_names.h"
#include "catalog/ifx_spatial_columns.h"
#include "connection/ifx_cli_profile.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/layers.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

// Carries its own parentheses because it is placed straight after IN, twice in the same statement.
const char16_t kSpatialTypeList[] =
    u"('st_geometry', 'st_curve', 'st_multicurve', 'st_surface', 'st_multisurface', 'st_point', 'st_multipoint', "
    u"'st_linestring', 'st_multilinestring', 'st_polygon', 'st_multipolygon', 'st_geomcollection')";

// True for the letter a in either case followed only by digits whose value is 1 to INT32_MAX: a12
// and A7 pass, while a, a0, a12b and a2147483648 do not.
bool db_is_adds_table_name(const std::u16string& name) {
  if (name.size() < 2 || (name[0] != u'a' && name[0] != u'A')) return false;
  std::string digits;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < u'0' || name[i] > u'9') return false;
    digits.push_back(char(name[i]));
  }
  // strtol sets errno on overflow but does not clear it on success, so an earlier error would
  // otherwise reject a good number.
  errno = 0;
  const long n = std::strtol(digits.c_str(), nullptr, 10);
  return errno == 0 && n != 0 && n <= INT32_MAX;
}

namespace {

// Must run while the cursor is still alive, since the error text is taken from it.
int failed(DB_INSTANCE* inst, vyr::odbc::CliCursor& cursor) {
  db_cli_set_instance_xerr(inst, cursor.lastError());
  return QO_DB_IO_ERROR;
}

}  // namespace

}  // namespace vyr::informix

using namespace vyr::informix;

extern "C" {

int DB_instance_get_layer_count(DB_INSTANCE* inst, int64_t* count) {
  if (!inst || !count) return QO_INVALID_POINTER;
  DB_instance_clear_xerr(inst);
  *count = 0;
  const std::u16string layers =
      db_make_system_table_name(inst, inst->system_tables ? u"layers" : u"geometry_columns");
  {
    // The inner block ends this cursor before the second one is opened.
    vyr::odbc::CliCursor cursor;
    int rc = cursor.prepare(inst, nullptr, u"SELECT COUNT(*) FROM " + layers, vyr::odbc::kCursorPrimary);
    if (rc == 0) rc = cursor.executeQuery();
    int null = 0;
    int64_t n = 0;
    if (rc == 0) rc = cursor.getInt64(1, &null, &n);
    // No row at all is not an error and leaves the count at 0.
    if (rc == 0) *count = n;
    else if (rc != QO_NO_MORE_ROWS) return failed(inst, cursor);
  }
  if (inst->registered_layers_only) return 0;
  // The first NOT EXISTS drops a table with a second spatial column, so each table left gives one
  // row; the other drops those the layers table already names by owner and table.
  const std::u16string sql =
      u"SELECT t.owner, t.tabname FROM informix.systables t, informix.syscolumns c, informix.sysxtdtypes x WHERE "
      u"t.tabtype = 'T' AND c.tabid = t.tabid AND x.extended_id = c.extended_id AND x.name IN " +
      std::u16string(kSpatialTypeList) +
      u" AND NOT EXISTS (SELECT 1 FROM informix.syscolumns c2, informix.sysxtdtypes x2 WHERE c2.tabid = t.tabid AND "
      u"c2.colno <> c.colno AND x2.extended_id = c2.extended_id AND x2.name IN " +
      kSpatialTypeList + u") AND NOT EXISTS (SELECT 1 FROM " + db_make_system_table_name(inst, u"layers") +
      u" l WHERE l.owner = t.owner AND l.table_name = t.tabname)";
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, nullptr, sql, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = cursor.executeQuery();
  // The first row is read right after executeQuery; fetch is called only for the rows after it.
  for (; rc == 0; rc = cursor.fetch()) {
    VYRWCHAR name[161] = {};
    int null = 0;
    // Column 2 is tabname; the buffer holds 160 characters and the terminator.
    if ((rc = cursor.getWString(2, &null, name, 161)) != 0) break;
    if (!db_is_adds_table_name(vyr::core::wstr(name))) ++*count;
  }
  // Running out of rows is the loop's normal end; any other code is a failure.
  if (rc != QO_NO_MORE_ROWS) return failed(inst, cursor);
  return 0;
}

}  // extern "C"
