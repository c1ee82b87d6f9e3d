/*
 * Reads layer records through a cursor, either from the engine's layer tables or, where the
 * instance has none, from geometry-columns rows completed with fixed flags. A lookup builds and
 * binds its keys, executes, and lets the shared reader store or copy the one record, with the row
 * fetch passed in as a callback. The same row fetch serves the query cache load. Which source
 * applies is decided by inst->system_tables at every step, so text, markers and row reader have to
 * agree on it.
 */
#include "layers/ifx_layer_read.h"

#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/layer_row_read.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;
// A layer made up from a geometry-columns row: every shape kind, multipart, z and m,
// stored as the DBMS's own type.
constexpr int32_t kSynthesisedEflags = 0x806009F;

vyr::cli::LayerRowPolicy row_policy() {
  vyr::cli::LayerRowPolicy p{};
  p.set_rounding = ::db_coordref_calc_rounding;
  p.columns = vyr::cli::kLayerColumnsWithoutGrid;  // no grid sizes, no authority srid
  p.trims_text = true;
  return p;
}

// Has no WHERE clause and no trailing space: prepare_request appends the conditions.
Text geocol_select(const DB_INSTANCE* inst) {
  return u"SELECT F_TABLE_SCHEMA,F_TABLE_NAME,F_GEOMETRY_COLUMN FROM " +
         db_make_system_table_name(inst, u"geometry_columns");
}

// The request's keys: a layer id alone, else each name given. With the engine's tables in
// the order database, table, spatial column, owner (the texts' markers); without them in
// the geometry-columns select's conditions, written here.
int prepare_request(DB_INSTANCE* inst, DB_STREAM* stream, vyr::odbc::CliCursor& c, Text sql,
                    const LAYER_QUERY_PARAMS* p) {
  std::vector<int32_t> pairs;
  std::vector<const VYRWCHAR*> texts;  // null: the layer id
  // A positive id wins over any names in the request. It is bound to the caller's text, since
  // db_layer_get_info turns ids away when the engine's tables are absent.
  if (p && p->layer_id > 0) {
    pairs = {DB_CT_INTEGER, 4};
    texts.push_back(nullptr);
  } else if (p && inst->system_tables) {
    const struct {
      const VYRWCHAR* name;
      int32_t size;
    } names[] = {{p->database_name, 64}, {p->table_name, 320}, {p->spatial_column, 64}, {p->owner, 64}};
    for (const auto& n : names) {
      // An empty name takes no marker, so the caller's text must leave out the same condition or
      // the later values shift.
      if (!n.name[0]) continue;
      pairs.insert(pairs.end(), {DB_CT_NSTRING, n.size});
      texts.push_back(n.name);
    }
  } else if (p) {
    const struct {
      const VYRWCHAR* name;
      const char16_t* condition;
    } keys[] = {{p->table_name, u"F_TABLE_NAME = ? "},
                {p->spatial_column, u"F_GEOMETRY_COLUMN = ? "},
                {p->owner, u"F_TABLE_SCHEMA = ? "}};
    for (const auto& k : keys) {
      if (!k.name[0]) continue;
      // texts is still empty at the first condition. With a table and an owner but no column this
      // gives WHERE F_TABLE_NAME = ? AND F_TABLE_SCHEMA = ? and two markers.
      sql += texts.empty() ? u" WHERE " : u" AND ";
      sql += k.condition;
      pairs.insert(pairs.end(), {DB_CT_NSTRING, 320});
      texts.push_back(k.name);
    }
  }
  const int16_t n = int16_t(texts.size());
  int rc = c.prepareParamsKind(inst, stream, sql, n, pairs.empty() ? nullptr : pairs.data(), true,
                               vyr::odbc::kCursorPrimary);
  for (int16_t i = 0; rc == 0 && i < n; ++i)
    rc = texts[size_t(i)] ? c.setWString(int16_t(i + 1), 0, texts[size_t(i)])
                          : c.setInt(int16_t(i + 1), 0, p->layer_id);
  return rc;
}

}  // namespace

int db_layer_fetch_row(DB_INSTANCE* inst, vyr::odbc::CliCursor* cursor, QO_LAYER* layer, int16_t position) {
  if (!inst || !cursor || !layer) return QO_INVALID_POINTER;
  if (int rc = vyr::cli::db_layer_ensure_primary(inst, layer)) return rc;
  int rc = inst->system_tables ? vyr::cli::db_layer_read_columns(row_policy(), inst, *cursor, layer, position)
                               : vyr::cli::db_layer_read_unregistered(inst, *cursor, layer, position, kSynthesisedEflags);
  // The policy reads no grid columns, so the sizes are set here, whatever the read returned; a
  // reused record keeps none of its old ones.
  layer->gsize1 = -2.0;
  layer->gsize2 = layer->gsize3 = 0;
  return rc;
}

int db_layer_get_info(DB_INSTANCE* inst, DB_STREAM* stream, const VYRWCHAR* sql, QO_LAYER** layer,
                      LAYER_QUERY_PARAMS* request, int32_t store_mode, bool caching) {
  // A copy needs a record to copy into, while caching hands one back and accepts a null *layer.
  // The text is required only with the engine's tables, as the other select is built here.
  if (!inst || !layer || (!caching && !*layer) || (inst->system_tables && !sql)) return QO_INVALID_POINTER;
  // Without the engine's tables no layer has an id.
  if (!inst->system_tables && request && request->layer_id > 0) return QO_LAYER_NOEXIST;
  vyr::odbc::CliCursor c;
  int rc = prepare_request(inst, stream, c, inst->system_tables ? vyr::core::wstr(sql) : geocol_select(inst), request);
  if (rc == 0) rc = c.executeQuery();
  if (rc == 0)
    return vyr::cli::db_layer_read_one(
        inst, stream, [&](QO_LAYER* row) { return db_layer_fetch_row(inst, &c, row, 1); }, layer, store_mode, caching);
  if (rc == QO_NO_MORE_ROWS) return QO_LAYER_NOEXIST;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "db_layer_get_info () Execute/Fetch error (%d).\n", rc);
  return rc == QO_TABLE_NOEXIST ? QO_NO_PERMISSIONS : QO_DB_IO_ERROR;
}

}  // namespace vyr::informix
