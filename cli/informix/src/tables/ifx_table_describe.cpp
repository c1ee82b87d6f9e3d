// A table's columns as the DBMS describes them, with the row-id kinds of its
// registration.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/ifx_describe_select.h"
#include "catalog/ifx_names.h"
#include "tables/ifx_table_describe.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/tables.h"
#include "vyr/cli/stream/column_defs.h"
#include "vyr/cli/xml/xml_query_state.h"
#include "vyr/common/column_def_arrays.h"
#include "vyr/instance_hooks.h"
#include "vyr/raster_column_record.h"
#include "vyr/shape/coordref.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::informix;

// Bit of the registration's object_flags that says the table has XML columns; without it the XML
// catalogue is not read.
constexpr int32_t kRegXml = 0x2000;

// The registration's raster column among the table's integer columns, by its catalogue row.
int db_table_mark_raster_column(DB_INSTANCE* inst, const VYRWCHAR* table, std::vector<DB_COLUMN_DEF>& defs) {
  // Zeroed first, so that coordref is null unless the read fills it in. It is freed before the
  // code is tested, which covers a failed read that had already set it.
  QO_RASTERCOLUMN raster{};
  const int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, inst->current_user, &raster);
  if (raster.coordref) KxCoordRefFree(raster.coordref);
  if (rc != 0) return rc;
  for (DB_COLUMN_DEF& d : defs) {
    // Both conditions must hold: a column of the recorded name that the DBMS does not describe as
    // an integer keeps its type. Names compare without regard to case.
    if (d.type != DB_CT_INTEGER || MUB_wstrcasecmp(d.name, raster.column_name) != 0) continue;
    d.type = DB_CT_RASTER;
    // The size and digits described the integer and mean nothing for a raster, so they are cleared
    // with the change of type.
    d.size = 0;
    d.decimal_digits = 0;
  }
  return 0;
}

// No quote, or one pair round the owner: how the delta tables are named
// ("db:'owner'.a<n>", "'owner'.a<n>").
bool quotes_round_owner(const std::u16string& name) {
  // Example: in "db:'owner'.a12" the quotes stand at 3 and 9, with ":" before the first and "."
  // after the second, so the name passes. "''.a12" fails for its empty owner, and a third quote
  // anywhere fails too.
  const size_t open = name.find(u'\'');
  if (open == std::u16string::npos) return true;
  const size_t close = name.find(u'\'', open + 1);
  if (close == std::u16string::npos || close == open + 1 || name.find(u'\'', close + 1) != std::u16string::npos)
    return false;
  // The test of open == 0 comes first because name[open - 1] would otherwise read before the text.
  // In the same way close + 1 is checked against the length before it is read.
  return (open == 0 || name[open - 1] == u':') && close + 1 < name.size() && name[close + 1] == u'.';
}

// Describes a select of the whole table, then corrects what the DBMS cannot know from the
// registration: the row-id column first, then the raster column, then the XML columns. The outputs
// are set only at the end, so a failure in any step leaves them as the caller's entry point
// cleared them.
int db_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration,
                                int16_t* count, DB_COLUMN_DEF** columns) {
  const std::u16string name = vyr::core::wstr(table);
  // The name becomes part of the statement's text and cannot be bound as a value, so it is checked
  // before the select is built.
  if (!db_plain_name(name, u".:'") || !quotes_round_owner(name)) return QO_INVALID_PARAM_VALUE;
  DescribedSelect described;
  int rc = db_describe_text(inst, u"SELECT * FROM " + name, true, KeepError::Always, &described);
  if (rc != 0) return rc;
  const bool has_rowid = registration && (registration->object_flags & vyr::cli::kRegRowidEngine);
  const std::u16string rowid = has_rowid ? vyr::core::wstr(registration->rowid_column) : u"";
  for (DB_COLUMN_DEF& d : described.defs) {
    // Kind 3 marks a column that is no row id; each column starts with it and at most the
    // registered one changes.
    d.rowid_kind = 3;
    // This comparison is exact, case included, unlike the one for the raster column.
    if (!has_rowid || rowid.empty() || vyr::core::wstr(d.name) != rowid) continue;
    d.rowid_kind = vyr::cli::db_rowid_kind(registration->object_flags,
                                           registration->object_flags & vyr::cli::kRegRowidByEngine);
    // A 64-bit row id is reported as such whatever integer or decimal type the DBMS gives the
    // column.
    if (registration->object_flags & vyr::cli::kRegRowid64) d.type = DB_CT_INT64;
  }
  if (registration && (registration->object_flags & vyr::cli::kRegRaster)) {
    // The registration's raster column, in its delta and history tables too.
    VYRWCHAR own[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 4] = {};
    // The raster catalogue is asked by the registered table's name, since `table` may be a delta
    // or history table. The name passed in serves only when the registration has no table name or
    // the full name cannot be made.
    if (!registration->table_name[0] ||
        DB_table_make_name(registration->database_name, registration->owner, registration->table_name, own) != 0)
      vyr::core::wcopy(own, std::size(own), name);
    if ((rc = db_table_mark_raster_column(inst, own, described.defs))) return rc;
  }
  // The integer columns that hold an XML column's document ids are its XML columns.
  if (registration && (registration->object_flags & kRegXml))
    if ((rc = db_table_mark_xml_columns(inst, *registration, int16_t(described.defs.size()), described.defs.data())))
      return rc;
  const size_t n = described.defs.size();
  // The array leaves through a C interface and outlives the vector, so it is a C allocation that
  // passes to the caller.
  auto* out = static_cast<DB_COLUMN_DEF*>(std::calloc(n, sizeof(DB_COLUMN_DEF)));
  if (!out) return QO_OUT_OF_MEMORY;
  std::memcpy(out, described.defs.data(), n * sizeof(DB_COLUMN_DEF));
  *columns = out;
  *count = static_cast<int16_t>(n);
  return 0;
}

// The server's column records of the table, the row-id kinds from the registration
// (none without one); 1 when the server keeps none for it.
int describe_from_hook(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration, int16_t* count,
                       DB_COLUMN_DEF** columns) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.column_defs_hook) return 1;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  // A failing hook counts as having no records: the answer 1 sends DB_table_describe on to the
  // DBMS.
  if (h.column_defs_hook(h.server_context, table, &records, &n) != 0) return 1;
  int rc = 0;
  // With no records the result is a null array and a count of 0, which is still success and does
  // not lead to the DBMS.
  DB_COLUMN_DEF* out = n > 0 ? static_cast<DB_COLUMN_DEF*>(std::calloc(size_t(n), sizeof(DB_COLUMN_DEF))) : nullptr;
  if (n > 0 && !out) rc = QO_OUT_OF_MEMORY;
  for (int16_t i = 0; rc == 0 && i < n; ++i) {
    vyr::common::db_column_def_from_record(records[i], registration ? registration->object_flags : 0, &out[i]);
    if (!registration) out[i].rowid_kind = 3;
  }
  // The records go back whatever the answer.
  if (h.column_defs_release) h.column_defs_release(n, records);
  if (rc != 0) return rc;
  *columns = out;
  *count = n;
  return 0;
}

}  // namespace

namespace vyr::informix {

int db_table_mark_xml_columns(DB_INSTANCE* inst, const DB_REGINFO& registration, int16_t count, DB_COLUMN_DEF* defs) {
  // The marking reads the catalogue's names alone.
  static const vyr::cli::XmlQueryPolicy policy = [] {
    // Built once, on the first call, and shared by later ones. Members not set here stay zero from
    // the braces.
    vyr::cli::XmlQueryPolicy p{};
    p.columns_table = [](DB_INSTANCE* i) { return db_make_system_table_name(i, u"vyr_xml_columns"); };
    p.compare_names = [](DB_INSTANCE*, const VYRWCHAR* a, const VYRWCHAR* b) {
      // Follows the convention of string comparison: 0 means equal.
      return vyr::core::wequal_nocase(vyr::core::wstr(a), vyr::core::wstr(b)) ? 0 : 1;
    };
    return p;
  }();
  return vyr::cli::xml_mark_xml_columns(policy, inst, registration, count, defs);
}

}  // namespace vyr::informix

extern "C" {

int DB_table_describe(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration, int16_t* count,
                      DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  *count = 0;
  *columns = nullptr;
  // An allocation failure in the strings and vectors below turns into a code here, because the
  // exception must not pass through the C interface.
  try {
    const int rc = describe_from_hook(inst, table, registration, count, columns);
    // 1 is the hook path's private answer for "ask the DBMS" and is not returned from here; any
    // other code, 0 included, is final.
    if (rc != 1) return rc;
    return db_table_describe_from_dbms(inst, table, registration, count, columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Goes straight to the DBMS even when the instance has a column hook.
int DB_table_describe_from_dbms(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* registration,
                                int16_t* count, DB_COLUMN_DEF** columns) {
  if (!inst || !table || !count || !columns) return QO_INVALID_POINTER;
  *count = 0;
  *columns = nullptr;
  try {
    return db_table_describe_from_dbms(inst, table, registration, count, columns);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
