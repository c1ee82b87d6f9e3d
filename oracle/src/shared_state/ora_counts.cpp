// The figures the shared-state manager answers: row counts and highest ids of the admin
// schema's tables, and the change stamps of the catalogue tables.
#include <ctime>
#include <string>

#include "shared_state/ora_sm_store.h"
#include "statement/ora_cursor.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {

namespace {

// Gives the bare table name; row_count puts the admin schema before it. A value outside the
// enumeration yields null, which row_count turns into QO_INVALID_PARAM_VALUE.
const char16_t* counted_table(vyr::sm::SmCountedTable t) {
  switch (t) {
    case vyr::sm::SM_COUNT_PROCESSES: return u"PROCESS_INFORMATION";
    case vyr::sm::SM_COUNT_LAYER_LOCKS: return u"LAYER_LOCKS";
    case vyr::sm::SM_COUNT_LAYERS: return u"LAYERS";
    case vyr::sm::SM_COUNT_REGISTRATIONS: return u"TABLE_REGISTRY";
    case vyr::sm::SM_COUNT_STATE_LOCKS: return u"STATE_LOCKS";
    case vyr::sm::SM_COUNT_TABLE_LOCKS: return u"TABLE_LOCKS";
    case vyr::sm::SM_COUNT_OBJECT_LOCKS: return u"OBJECT_LOCKS";
  }
  return nullptr;
}

// The highest value of a column (0 for an empty table); -37 without the table.
int32_t table_get_max_id(DB_INSTANCE* inst, const std::u16string& table, const char16_t* column, int64_t* id) {
  *id = 0;
  OraCursor c;
  // Names cannot be bound, so table and column go into the text just as given; the table has to
  // come with its schema.
  int32_t rc = c.prepare(inst, nullptr, u"SELECT MAX(" + std::u16string(column) + u") FROM " + table);
  if (rc == 0) rc = c.execute();
  if (rc != 0) return c.lastError().native == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
  int ind = 0;
  // MAX without GROUP BY returns one row even from an empty table, so emptiness shows as a null
  // value and not as a missing row.
  rc = c.getInt64(1, &ind, id);
  if (ind == vyr::common::kCursorNull) *id = 0;  // an empty table
  return rc;
}

}  // namespace

// Opens the local helper to callers outside this source. Unlike largest_id it checks nothing: id
// is written at once and must not be null.
int32_t OraSharedStateStore::column_get_max_id(DB_INSTANCE* inst, const std::u16string& table, const char16_t* column,
                                               int64_t* id) {
  return table_get_max_id(inst, table, column, id);
}

int OraSharedStateStore::row_count(DB_INSTANCE* inst, vyr::sm::SmCountedTable table, int64_t* count) {
  const char16_t* name = counted_table(table);
  if (!inst || !count) return QO_INVALID_POINTER;
  if (!name) return QO_INVALID_PARAM_VALUE;
  return table_get_row_count(inst, inst->admin_schema + u"." + name, count);
}

int OraSharedStateStore::largest_id(DB_INSTANCE* inst, vyr::sm::SmLargestId which, int64_t* id) {
  if (!inst || !id) return QO_INVALID_POINTER;
  // A value that no case names falls through to the parameter error at the end.
  switch (which) {
    case vyr::sm::SM_LARGEST_LAYER_ID: return table_get_max_id(inst, inst->admin_schema + u".LAYERS", u"layer_id", id);
    case vyr::sm::SM_LARGEST_REGISTRATION_ID:
      return table_get_max_id(inst, inst->admin_schema + u".TABLE_REGISTRY", u"registration_id", id);
    case vyr::sm::SM_LARGEST_RASTERCOLUMN_ID:
      return table_get_max_id(inst, inst->admin_schema + u".RASTER_COLUMNS", u"rastercolumn_id", id);
  }
  return QO_INVALID_PARAM_VALUE;
}

int OraSharedStateStore::tables_get_last_modified(DB_INSTANCE* inst, int64_t stamps[SM_STAMP_COUNT]) {
  if (!inst || !stamps) return QO_INVALID_POINTER;
  // Cleared first, so a table without a row or without a date reads as 0, and no stamp is left
  // unset when the query fails.
  for (int i = 0; i < SM_STAMP_COUNT; ++i) stamps[i] = 0;
  struct Named {
    const char16_t* name;
    int index;
  } const named[] = {{u"LAYERS", SM_STAMP_LAYERS},
                     {u"TABLE_REGISTRY", SM_STAMP_REGISTRY},
                     {u"VYR_XML_COLUMNS", SM_STAMP_XML_COLUMNS},
                     {u"RASTER_COLUMNS", SM_STAMP_RASTER_COLUMNS},
                     {u"VYR_ARCHIVES", SM_STAMP_ARCHIVES}};
  OraCursor c;
  int32_t rc =
      c.prepare(inst, nullptr, u"SELECT table_name, time_last_modified FROM   " + inst->admin_schema + u".vyr_tables_modified ");
  if (rc == 0) rc = c.execute();
  // The execute already delivers the first row, so the fetch stands at the end of the body; a
  // fetch at the top would lose that row.
  while (rc == 0) {
    VYRWCHAR name[33] = {};
    vyr::common::CursorTime t;
    int ind = 0, tind = 0;
    c.getWString(1, &ind, name, 33);
    // A null date leaves the stamp at 0. Rows for tables other than the five above are read and
    // ignored.
    if (c.getDate(2, &tind, &t) == 0 && tind != vyr::common::kCursorNull) {
      for (const Named& n : named)
        // The stamp tables keep local DATEs.
        if (std::u16string_view(name) == n.name) stamps[n.index] = vyr::common::db_cursor_time_local_seconds(t);
    }
    rc = c.fetch();
  }
  // The loop ends only on a non-zero code, and running out of rows is the good one.
  if (rc == QO_NO_MORE_ROWS) return 0;
  return c.lastError().native == 942 ? QO_TABLE_NOEXIST : QO_DB_IO_ERROR;
}

}  // namespace vyr::ora
