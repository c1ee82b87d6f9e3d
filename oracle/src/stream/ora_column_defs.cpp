// DB_table_get_column_defs: the client definitions of a table's named columns, from the
// server's column records where they name every column asked, else from the connection's
// describe cache, else described by the DBMS through a SELECT of those columns.
#include <cstdlib>
#include <cstring>
#include <string>

#include "catalog/ora_names.h"
#include "statement/ora_identifiers.h"
#include "stream/ora_describe.h"
#include "stream/ora_query_registrations.h"
#include "stream/ora_query_support.h"
#include "stream/ora_stream.h"
#include "stream/ora_desc_entry.h"
#include "vyr/backend/describe.h"
#include "vyr/common/column_def_arrays.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"

namespace vyr::ora {

namespace {

using Outputs = vyr::common::ColumnDefArrays;

// 0 when the records name every column asked, 1 when one is missing, 2 for a table the
// server has not registered, else the hook's code. A shape column's layer is the
// stream's.
int32_t from_records(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, const DB_REGINFO* reg, int16_t count,
                     const VYRWCHAR* const* columns, Outputs* out) {
  vyr::common::ColumnRecordsPolicy records;
  records.same_name = [](const VYRWCHAR* a, const VYRWCHAR* b) { return vyr::core::wequal_nocase(a, b); };
  records.shape_layer = [stream](const DB_COLUMN_REGINFO&) { return stream ? stream->common.layer : nullptr; };
  const int rc = vyr::common::db_column_defs_from_records(inst->common.hooks, table, reg, count, columns, records, out);
  return rc == QO_TABLE_NOREGISTERED ? 2 : rc;
}

// A column name the caller gives may stand in the select list as written when every
// part is under the identifier rule and an unquoted part is a plain name once folded;
// -322 or -56 else.
int32_t check_select_item(const VYRWCHAR* column) {
  OraColumnName parts;
  if (int rc = db_parse_column_name(column ? column : u"", u"", &parts)) return rc;
  if (parts.column.empty()) return QO_INVALID_NAME;
  for (const std::u16string* p : {&parts.owner, &parts.table, &parts.column})
    if (!p->empty() && p->front() != u'"' && db_name_needs_quotes(*p)) return QO_INVALID_NAME;
  return 0;
}

// The table and the columns as a statement of the describe may write them.
int32_t check_names(const VYRWCHAR* table, int16_t count, const VYRWCHAR* const* columns) {
  OraTableName from;
  if (int32_t rc = db_parse_table_name(table, u"", &from)) return rc;
  for (int16_t i = 0; i < count; ++i)
    if (int32_t rc = check_select_item(columns[i])) return rc;
  return 0;
}

// 1, 2, 4 or 5 for the registration's row-id column, else 3.
int16_t described_rowid_kind(const DB_REGINFO* reg, const VYRWCHAR* name) {
  const bool rowids = reg && reg->registration_id > 0 && (reg->object_flags & DB_REG_ROWID_COLUMN);
  return rowids && vyr::core::wequal_nocase(reg->rowid_column, name)
             ? db_registered_rowid_kind(reg->object_flags, reg->object_flags & DB_REG_ROWID_MANAGED)
             : 3;
}

// The connection's describe cache for the one table: 0 with the definitions, else the
// lookup's code (-1 when the cache cannot serve). The stream's own entry is kept.
int32_t db_describe_table_columns(DB_STREAM* stream, const VYRWCHAR* table, int16_t count,
                                  const VYRWCHAR* const* columns, Outputs* out) {
  if (!stream || !stream->common.instance || count <= 0) return -1;
  DB_INSTANCE* inst = stream->common.instance;
  const VYRWCHAR* tables[] = {table};
  DB_QUERYINFO q{};
  q.table_count = 1;
  q.tables = tables;
  q.column_count = count;
  q.columns = columns;
  DESC_CACHE_ENTRY* const kept = stream->common.desc_entry;
  int32_t rc = db_query_lookup_registrations(stream, &q, 0);
  const DESC_CACHE_ENTRY* e = stream->common.desc_entry;
  stream->common.desc_entry = kept;
  if (rc != 0) return rc;
  if (!e || e->select_count != count || e->columns_described < count) return -1;
  OraTableName name;
  if ((rc = db_parse_table_name(table, db_connected_user(inst), &name)) != 0) return rc;
  const std::u16string qualified = db_strip_identifier_quotes(name.owner) + u"." + db_strip_identifier_quotes(name.table);
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  DB_REGINFO reg{};
  if (hooks.registration_by_name_hook(hooks.server_context, qualified.c_str(), &reg) != 0) return -1;
  for (int16_t i = 0; i < count; ++i) {
    out->defs[i] = e->columns[i];
    out->defs[i].rowid_kind = described_rowid_kind(&reg, e->columns[i].name);
    if (out->defs[i].type == DB_CT_SHAPE && out->layers) out->layers[i] = stream->common.layer;
  }
  return 0;
}

// SELECT of the named columns, described by the DBMS.
int32_t db_describe_columns_by_select(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                                      const DB_REGINFO* reg, int16_t count, const VYRWCHAR* const* columns,
                                      Outputs* out) {
  // The caller's names are written as given, and only when the identifier rule takes
  // every part of them: a name cannot carry more SQL.
  if (int32_t rc = check_names(table, count, columns)) return rc;
  std::u16string sql = u"SELECT ";
  for (int16_t i = 0; i < count; ++i) sql += (i ? u", " : u"") + std::u16string(columns[i]);
  sql += u" FROM " + std::u16string(table);
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "   Describe SQL (DBMS)(get_column_defs)...\n");
  DB_VYA vya;
  db_vya_init(inst, &vya);
  int32_t rc = db_vya_prepare_stmt(&vya, sql.c_str());
  OraDescribed described;
  if (rc == 0) {
    rc = db_describe_select(inst, stream, &vya, &described);
  } else if (rc > 0) {
    DB_OCI_ERROR e;
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    rc = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  if (rc != 0) return rc;
  if (int32_t(described.columns.size()) != count) return QO_COLUMN_NOEXIST;
  for (int16_t i = 0; i < count; ++i) {
    out->defs[i] = described.columns[size_t(i)];
    out->defs[i].rowid_kind = described_rowid_kind(reg, described.columns[size_t(i)].name);
    if (out->defs[i].type == DB_CT_SHAPE && out->layers && stream) out->layers[i] = stream->common.layer;
  }
  return 0;
}

}  // namespace

}  // namespace vyr::ora

using namespace vyr::ora;

extern "C" {

int DB_table_get_column_defs(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table, const DB_REGINFO* registration,
                             int16_t count, const VYRWCHAR* const* columns, DB_COLUMN_DEF** definitions,
                             QO_LAYER*** layers) {
  if (definitions) *definitions = nullptr;
  if (layers) *layers = nullptr;
  if (!inst && stream) inst = stream->common.instance;
  if (!inst || !table || !definitions || count < 0 || (count > 0 && !columns)) return QO_INVALID_POINTER;
  try {
    Outputs out;
    if (int32_t rc = out.allocate(count, layers != nullptr)) return rc;
    int32_t rc = 2;
    if (inst->common.hooks.column_defs_hook) rc = from_records(inst, stream, table, registration, count, columns, &out);
    // The cache's describe and the SELECT below write the names into SQL.
    if (rc != 0)
      if (int32_t bad = check_names(table, count, columns)) {
        out.release();
        return bad;
      }
    if (rc == 1) {
      // A name the records lack: the table's description through the describe cache.
      out.release();
      if ((rc = out.allocate(count, layers != nullptr)) != 0) return rc;
      if (db_describe_table_columns(stream, table, count, columns, &out) != 0) rc = 1;
      else rc = 0;
    }
    if (rc != 0) {
      // No records, or neither they nor the cache serve: the DBMS describes the columns.
      out.release();
      if ((rc = out.allocate(count, layers != nullptr)) != 0) return rc;
      rc = db_describe_columns_by_select(inst, stream, table, registration, count, columns, &out);
    }
    if (rc != 0) {
      out.release();
      return rc;
    }
    *definitions = out.defs;
    if (layers) *layers = out.layers;
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // extern "C"
