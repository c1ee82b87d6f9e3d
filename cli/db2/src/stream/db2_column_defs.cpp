/*
 * Resolves the named columns of a table into column definitions, and tells whether a name is a
 * stream's spatial, row-id or raster column. The exported call first matches the names against
 * records supplied by an instance hook; if that answers 1, it prepares a SELECT of the same
 * columns and lets DB2 describe them. Both routes, when given a stream, replace its buffer lengths
 * and types. The describe route then corrects what DB2 cannot know, such as row-id, shape, raster
 * and XML columns, using the registration and the stream's own fields. The name checks split a
 * possibly qualified name and compare its parts with the stream's table.
 */
#include "stream/db2_column_defs.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <new>
#include <string>
#include <vector>

#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "statement/db2_describe.h"
#include "stream/db2_stream.h"
#include "tables/db2_table_describe.h"
#include "tables/db2_table_names.h"
#include "vyr/backend/describe.h"
#include "vyr/backend_api.h"
#include "vyr/cli/stream/column_defs.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/column_def_arrays.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// The server column record's storage flags and the DBMS type each stands for.
constexpr int32_t kColArchive = 0x100;
// Order matters: the first flag found set gives the type, and a column with none of them gets 0.
// Flags holding 0x400000 and 0x1000000 together would yield 9, not 11.
constexpr struct {
  int32_t flag;
  int16_t sql_type;
} kStorageTypes[] = {{0x2000000, -2}, {0x8000000, -350}, {0x400000, 9}, {0x800000, 10}, {0x1000000, 11}};

Text owner_of(DB_STREAM* s) { return s->owner_name ? vyr::core::wstr(s->owner_name) : Text(); }

// The stream takes the sizes and types of its columns (the old ones freed).
// The spatial kinds are the describe's, kept where it set them.
void keep_buffers(DB_STREAM* s, const std::vector<int32_t>& sizes, const std::vector<int16_t>& types) {
  std::free(s->buffer_lengths);
  std::free(s->buffer_types);
  const size_t n = sizes.size();
  // At least one element is requested, because malloc may return null for zero bytes and that
  // would look like a failed allocation.
  s->buffer_lengths = static_cast<int32_t*>(std::malloc((n ? n : 1) * sizeof(int32_t)));
  s->buffer_types = static_cast<int16_t*>(std::malloc((n ? n : 1) * sizeof(int16_t)));
  if (!s->buffer_lengths || !s->buffer_types) return db_stream_free_describe(s);
  if (n) std::memcpy(s->buffer_lengths, sizes.data(), n * sizeof(int32_t));
  if (n) std::memcpy(s->buffer_types, types.data(), n * sizeof(int16_t));
  // The count is set last, once both arrays hold that many entries.
  s->described_columns = int32_t(n);
}

// The server's records: 0 when every name is among them, 1 when one is missing or the
// hook has none, -12.
int from_hook(DB_INSTANCE* inst, DB_STREAM* s, const VYRWCHAR* table, const DB_REGINFO* reg, int16_t count,
              const VYRWCHAR* const* columns, DB_COLUMN_DEF** definitions, QO_LAYER*** layers) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.column_defs_hook || !h.server_context) return 1;
  DB_COLUMN_REGINFO* records = nullptr;
  int16_t n = 0;
  // A hook that succeeds but hands back no records counts as a miss too, so the caller turns to
  // DB2.
  int rc = h.column_defs_hook(h.server_context, table, &records, &n) == 0 && records ? 0 : 1;
  vyr::common::ColumnDefArrays out;
  std::vector<int32_t> sizes;
  std::vector<int16_t> types;
  if (rc == 0) rc = out.allocate(count, layers != nullptr);
  const int32_t reg_flags = reg ? reg->object_flags : 0;
  // An archived registered table that is not versioned: the stream writes its archive columns.
  if (rc == 0 && s && !s->archiving && reg && reg->registration_id != 0 && (reg_flags & DB_REG_ARCHIVING) &&
      !(reg_flags & DB_REG_MULTIVERSION))
    s->archiving = 1;
  // Results follow the order of the requested names, not that of the records. One unmatched name
  // ends the loop with 1, since a partly filled answer is of no use to the caller.
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    const DB_COLUMN_REGINFO* r = nullptr;
    for (int16_t j = 0; j < n && !r; ++j)
      if (db_compare_names(records[j].column_name, columns[i]) == 0) r = &records[j];
    if (!r) {
      rc = 1;
      break;
    }
    DB_COLUMN_DEF& d = out.defs[i];
    vyr::common::db_column_def_from_record(*r, reg_flags, &d);
    sizes.push_back(r->column_size);
    int16_t type = 0;
    for (const auto& t : kStorageTypes)
      if (!type && (r->object_flags & t.flag)) type = t.sql_type;
    types.push_back(type);
    // The index kept is the column's position in the request, not its position among the records.
    if (s && s->archiving && (r->object_flags & kColArchive)) s->archive_column = i;
    if (s && out.layers && d.type == DB_CT_SHAPE) out.layers[i] = s->common.layer;
  }
  // The records go back to the hook on success and failure alike, and nothing below reads them.
  if (records && h.column_defs_release) h.column_defs_release(n, records);
  if (rc != 0) {
    out.release();
    return rc;
  }
  // Reached only when every name matched, so a miss leaves the stream's earlier buffers in place
  // for the describe route to replace.
  if (s) keep_buffers(s, sizes, types);
  *definitions = out.defs;
  if (layers) *layers = out.layers;
  return 0;
}

// Maps the diagnostic's SQLSTATE to an error code: a missing column, a missing table or a lack of
// permission each has its own. Any other state is stored as the instance's extended error and
// reported as an I/O error, so that the details stay available.
int prepare_failure(DB_INSTANCE* inst, vyr::odbc::CliCursor& st, SQLRETURN r) {
  DB_CLI_ERROR record{};
  db_cli_get_diag_record(&record, inst, st.statement(), r);
  const std::string state = vyr::core::narrow(record.sqlstate);
  const auto is = [&](const char* want) { return strcasecmp(state.c_str(), want) == 0; };
  if (is("42S22")) return QO_COLUMN_NOEXIST;
  if (is("42S02")) return QO_TABLE_NOEXIST;
  if (is("42502")) return QO_NO_PERMISSIONS;
  db_cli_set_instance_xerr(inst, record);
  return QO_DB_IO_ERROR;
}

}  // namespace

int db_table_get_column_defs_from_dbms(DB_INSTANCE* inst, DB_STREAM* s, const VYRWCHAR* table, const DB_REGINFO* reg,
                                       int16_t count, const VYRWCHAR* const* columns, DB_COLUMN_DEF** definitions,
                                       QO_LAYER*** layers) {
  const Text name = vyr::core::wstr(table);
  // Table and column names become part of the statement text, where a parameter marker cannot
  // stand for an identifier, so each must pass this check before it is appended.
  if (!db_table_name_as_given(name)) return QO_INVALID_NAME;
  Text sql = u"SELECT ";
  for (int16_t i = 0; i < count; ++i) {
    const Text column = vyr::core::wstr(columns[i]);
    if (!db_table_name_as_given(column)) return QO_INVALID_NAME;
    // The comma goes before every column but the first: A and B of table T give "SELECT A, B FROM
    // T".
    sql += (i ? u", " : u"") + column;
  }
  sql += u" FROM " + name;
  vyr::odbc::CliCursor st;
  SQLRETURN r = st.allocateOn(inst, inst->primary);
  if (SQL_SUCCEEDED(r)) r = st.prepareStatementText(sql);
  if (!SQL_SUCCEEDED(r)) return prepare_failure(inst, st, r);
  Db2Described d;
  if (int rc = db_describe_select(inst, s, &st, &d)) return rc;
  if (s) keep_buffers(s, d.lengths, d.types);
  vyr::common::ColumnDefArrays out;
  // From here on the number of described columns sets the array sizes and loop bounds, not the
  // count the caller passed.
  if (int rc = out.allocate(int16_t(d.defs.size()), layers != nullptr)) return rc;
  std::memcpy(out.defs, d.defs.data(), d.defs.size() * sizeof(DB_COLUMN_DEF));
  const int16_t n = int16_t(d.defs.size());
  const int32_t flags = reg ? reg->object_flags : 0;
  if (reg && (flags & DB_REG_ROWID_COLUMN)) {
    // The names must agree exactly, case included, and the search stops at the first match.
    for (int16_t i = 0; i < n; ++i)
      if (vyr::core::wstr(out.defs[i].name) == vyr::core::wstr(reg->rowid_column)) {
        out.defs[i].rowid_kind = vyr::cli::db_rowid_kind(flags, flags & DB_REG_ROWID_MANAGED);
        break;
      }
  }
  if (s) {
    // A spatial column may be described as a plain BLOB, so the name decides and the type is
    // changed to shape. The layer pointer is the stream's own, shared rather than copied.
    if (reg && (flags & DB_REG_LAYER) && out.layers)
      for (int16_t i = 0; i < n; ++i)
        if ((out.defs[i].type == DB_CT_BLOB || out.defs[i].type == DB_CT_SHAPE) &&
            db_is_spatial_column(s, out.defs[i].name)) {
          out.defs[i].type = DB_CT_SHAPE;
          out.layers[i] = s->common.layer;
        }
    // Without a registration there is no layer flag to go by, so the type found by the describe is
    // trusted once the stream has a shape column.
    if (!reg && (s->noreg_insert_mode || s->noreg_dml_mode) && s->shape_column >= 0 && out.layers)
      for (int16_t i = 0; i < n; ++i)
        if (out.defs[i].type == DB_CT_SHAPE) out.layers[i] = s->common.layer;
    if (reg && (flags & DB_REG_RASTER))
      for (int16_t i = 0; i < n; ++i)
        if (db_stream_is_raster_column(s, out.defs[i].name)) out.defs[i].type = DB_CT_RASTER;
  }
  if (reg && (flags & DB_REG_XML))
    if (int rc = db_table_mark_xml_columns(inst, *reg, n, out.defs)) return rc;
  *definitions = out.defs;
  // Both outputs are assigned after the last step that can fail, so on an error they keep the
  // nulls set by the exported call.
  if (layers) *layers = out.layers;
  return 0;
}

// Compares without regard to case, unlike the row-id and raster checks. With spatial column SHAPE
// on table ROADS, "shape" and "roads.SHAPE" match, while "rivers.SHAPE" does not.
int db_is_spatial_column(DB_STREAM* s, const VYRWCHAR* name) {
  if (!s || !name || !s->spatial_column[0]) return 0;
  ColumnName parts;
  db_parse_column_name(s->common.instance, vyr::core::wstr(name), owner_of(s), false, &parts);
  if (MUB_wstrcasecmp(parts.column.c_str(), s->spatial_column) != 0) return 0;
  if (parts.table.empty()) return 1;
  if (MUB_wstrcasecmp(parts.table.c_str(), s->table_name) != 0) return 0;
  // An owner the parser left empty is accepted; one that is present must be the stream table's
  // owner.
  return parts.owner.empty() || MUB_wstrcasecmp(parts.owner.c_str(), s->table_owner) == 0 ? 1 : 0;
}

// Asks the registration hook which column is the row id, instead of relying on a field of the
// stream. Without that hook, or when the lookup fails, the answer is 0.
int db_stream_is_rowid_column(DB_STREAM* s, const DB_COLUMN_DEF* column) {
  if (!s || !column) return 0;
  DB_INSTANCE* inst = s->common.instance;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  if (!h.registration_by_name_hook) return 0;
  ColumnName parts;
  db_parse_column_name(inst, vyr::core::wstr(column->name), u"", false, &parts);
  const bool bare = parts.table.empty();
  // A bare column name is looked up in the stream's own table; a qualified one uses the owner and
  // table it names.
  const Text owner = bare ? vyr::core::wstr(s->table_owner) : parts.owner;
  const Text table = bare ? vyr::core::wstr(s->table_name) : parts.table;
  const Text qualified = owner + u"." + table;
  DB_REGINFO reg{};
  if (h.registration_by_name_hook(h.server_context, qualified.c_str(), &reg) != 0) return 0;
  if (!reg.rowid_column[0] || vyr::core::wstr(reg.rowid_column) != parts.column) return 0;
  if (bare) return s->table_name[0] ? 1 : 0;
  // The qualified name may belong to another registered table, whose row-id column must not pass
  // for this stream's.
  return owner == vyr::core::wstr(s->table_owner) && table == vyr::core::wstr(s->table_name) ? 1 : 0;
}

int db_stream_is_raster_column(DB_STREAM* s, const VYRWCHAR* name) {
  if (!s || !name || !s->raster_column_name[0]) return 0;
  ColumnName parts;
  // A table named without its owner is the stream user's, as for the spatial column.
  db_parse_column_name(s->common.instance, vyr::core::wstr(name), owner_of(s), false, &parts);
  // Exact comparison, so a name differing only in case is not the raster column.
  if (parts.column != vyr::core::wstr(s->raster_column_name)) return 0;
  if (parts.table.empty()) return 1;
  return parts.owner == vyr::core::wstr(s->table_owner) && parts.table == vyr::core::wstr(s->table_name) ? 1 : 0;
}

}  // namespace vyr::db2

extern "C" {

int DB_table_get_column_defs(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                             const DB_REGINFO* registration, int16_t count, const VYRWCHAR* const* columns,
                             DB_COLUMN_DEF** definitions, QO_LAYER*** layers) {
  // The outputs are cleared before any check, so a caller that gets an error never sees stale
  // pointers.
  if (definitions) *definitions = nullptr;
  if (layers) *layers = nullptr;
  // The stream's instance stands in when none is passed; with neither, the call is refused.
  if (!inst && stream) inst = stream->common.instance;
  if (!inst) return QO_INVALID_POINTER;
  if (!table || !definitions || count <= 0 || !columns) return QO_INVALID_POINTER;
  try {
    int rc = vyr::db2::from_hook(inst, stream, table, registration, count, columns, definitions, layers);
    // Only 1 leads on to the describe; success and real failures, such as running out of memory,
    // are returned as they are.
    if (rc != 1) return rc;
    // A name the server's records lack, or no records: DB2 describes the columns.
    return vyr::db2::db_table_get_column_defs_from_dbms(inst, stream, table, registration, count, columns, definitions,
                                                       layers);
  } catch (const std::bad_alloc&) {
    // Strings and vectors in both routes can throw, and the exception is turned into a code here
    // so that it does not cross the C interface.
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
