// Client definitions of named columns of a table: the fixed columns of a keyset table,
// else from the server's column registry when it knows every name, else by describing a
// SELECT of those columns. Every name passes the identifier rule and is quoted; nothing
// the caller gives is pasted as SQL.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "layers/pg_describe_hooks.h"
#include "connection/pg_instance.h"
#include "connection/pg_db_stream.h"
#include "stream/pg_stream.h"
#include "stream/pg_stream_columns.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::pg {
namespace {

// Per column the stream's current layer for a spatial column, else null. Columns the
// DBMS described for a registered table take the layer only when they are the stream's
// spatial column, and the stream's raster column is typed as raster.
int fill_layers(DB_STREAM* stream, const DB_REGINFO* reg, bool described, int16_t n, DB_COLUMN_DEF* defs,
                QO_LAYER*** layers) {
  const bool registered = described && stream && reg;
  if (registered && (reg->object_flags & DB_REG_RASTER))
    for (int16_t i = 0; i < n; ++i)
      if (db_stream_is_raster_column(stream, defs[i].name)) defs[i].type = DB_CT_RASTER;
  if (!layers) return 0;
  *layers = static_cast<QO_LAYER**>(std::calloc(n > 0 ? size_t(n) : 1, sizeof(QO_LAYER*)));
  if (!*layers) return QO_OUT_OF_MEMORY;
  for (int16_t i = 0; i < n; ++i) {
    if (defs[i].type != DB_CT_SHAPE || !stream) continue;
    if (registered && (!(reg->object_flags & DB_REG_LAYER) || !db_stream_is_layer_column(stream, defs[i].name)))
      continue;
    (*layers)[i] = stream->common.layer;
  }
  return 0;
}

// From the registry; QO_COLUMN_NOEXIST when it does not hold every name.
int column_defs_from_registry(DB_INSTANCE* inst, const VYRWCHAR* table, int16_t n,
                              const VYRWCHAR* const* names, DB_COLUMN_DEF* out) {
  std::vector<vyr::common::DescColumn> regs;
  if (int rc = db_desc_registered_columns(inst, table, &regs)) return rc;
  for (int16_t i = 0; i < n; ++i) {
    const vyr::common::DescColumn* m = nullptr;
    for (const auto& r : regs)
      if (wcasecmp(r.name.c_str(), names[i]) == 0) m = &r;
    if (!m) return QO_COLUMN_NOEXIST;
    DB_COLUMN_DEF& d = out[i];
    std::memset(&d, 0, sizeof d);
    wcopy(d.name, DB_COLUMN_NAME_LEN, m->name.c_str());
    d.type = m->type;
    d.size = m->size;
    d.decimal_digits = m->decimal_digits;
    d.nullable = m->nullable;
    d.rowid_kind = m->rowid_kind;
  }
  return 0;
}

// A keyset table has fixed columns and no registration: the asked ones by name, in the
// asked order. *handled is 0 for any other table.
int column_defs_of_keyset(DB_INSTANCE* inst, const VYRWCHAR* table, int16_t n, const VYRWCHAR* const* names,
                          DB_COLUMN_DEF* out, bool* handled) {
  *handled = false;
  int16_t count = 0;
  DB_COLUMN_DEF* cols = nullptr;
  int rc = db_keysettable_describe(inst, table, &count, &cols);
  // A name it cannot parse is left to the other paths, which refuse it themselves.
  if (rc == QO_OUT_OF_MEMORY) return rc;
  if (rc != 0 || count <= 0) {
    std::free(cols);
    return 0;
  }
  *handled = true;
  for (int16_t i = 0; i < n && rc == 0; ++i) {
    const DB_COLUMN_DEF* m = nullptr;
    for (int16_t k = 0; k < count && !m; ++k)
      if (wcasecmp(cols[k].name, names[i]) == 0) m = &cols[k];
    if (m)
      out[i] = *m;
    else
      rc = QO_COLUMN_NOEXIST;
  }
  std::free(cols);
  return rc;
}

}  // namespace

int db_table_column_defs_from_select(DB_INSTANCE* inst, const VYRWCHAR* table, const DB_REGINFO* reg, int16_t n,
                                     const VYRWCHAR* const* names, DB_COLUMN_DEF* out) {
  PgTableRef t;
  if (int rc = db_table_ref(inst, table, &t)) return rc;
  std::string sql = "SELECT ";
  for (int16_t i = 0; i < n; ++i) {
    std::u16string name(names[i]);
    if (!db_identifier_ok(name)) return QO_INVALID_NAME;
    sql += (i ? ", " : "") + db_quote_ident(name);
  }
  sql += " FROM " + t.quoted();
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = db_query_describe(inst, from_utf8(sql).c_str(), &count, &defs, nullptr, nullptr);
  if (rc == QO_NOTHING_TO_DESCRIBE) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  if (count != n) {
    std::free(defs);
    return QO_COLUMN_NOEXIST;
  }
  bool rowids = reg && (reg->object_flags & DB_REG_ROWID_COLUMN);
  for (int16_t i = 0; i < n; ++i) {
    out[i] = defs[i];
    out[i].rowid_kind = 3;
    if (rowids && wcasecmp(out[i].name, reg->rowid_column) == 0)
      out[i].rowid_kind = (reg->object_flags & DB_REG_ROWID_MANAGED) ? 1 : 2;
  }
  std::free(defs);
  return 0;
}

int db_table_has_xml_column(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column) {
  int16_t n = 0;
  DB_COLUMN_DEF* cols = nullptr;
  // A table that cannot be described has no XML column to speak of.
  if (!inst || !table || DB_table_describe_from_dbms(inst, table, nullptr, &n, &cols) != 0) return 0;
  int found = 0;
  for (int16_t i = 0; i < n && !found; ++i)
    found = cols[i].type == DB_CT_XML && cols[i].size != 0 && (!column || wcasecmp(cols[i].name, column) == 0);
  std::free(cols);
  return found;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" VYR_EXPORT int DB_table_get_column_defs(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* table,
                                                   const DB_REGINFO* reg, int16_t count,
                                                   const VYRWCHAR* const* columns, DB_COLUMN_DEF** definitions,
                                                   QO_LAYER*** layers) {
  if (!inst && stream) inst = stream->common.instance;
  if (!inst || !table || !definitions || count <= 0 || !columns) return QO_INVALID_POINTER;
  *definitions = nullptr;
  if (layers) *layers = nullptr;
  for (int16_t i = 0; i < count; ++i)
    if (!columns[i]) return QO_INVALID_POINTER;
  auto* defs = static_cast<DB_COLUMN_DEF*>(std::calloc(size_t(count), sizeof(DB_COLUMN_DEF)));
  if (!defs) return QO_OUT_OF_MEMORY;
  bool keyset = false;
  int rc = column_defs_of_keyset(inst, table, count, columns, defs, &keyset);
  bool described = false;
  if (!keyset) {
    rc = column_defs_from_registry(inst, table, count, columns, defs);
    // A table the registry does not know, or a name it lacks, goes to the DBMS.
    described = rc == QO_TABLE_NOREGISTERED || rc == QO_COLUMN_NOEXIST;
    if (described) rc = db_table_column_defs_from_select(inst, table, reg, count, columns, defs);
  }
  if (rc == 0) rc = fill_layers(stream, reg, described, count, defs, layers);
  if (rc != 0) {
    std::free(defs);
    return rc;
  }
  *definitions = defs;
  return 0;
}
