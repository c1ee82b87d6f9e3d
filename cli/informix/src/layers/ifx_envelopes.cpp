// Envelopes of a layer's shapes on Informix: one aggregate SELECT of the spatial type's
// extent functions over the query's tables and the client's condition, or for a whole
// layer the box of its R-tree index through the engine's routine, its names bound.
// Versioned reads and log files wait for the versioning generator and the log files on
// Informix: they answer "not available".
#include <string>
#include <string_view>

#include "catalog/ifx_names.h"
#include "connection/ifx_cli_profile.h"
#include "stream/ifx_query_sql.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/cli/layers/envelope_runs.h"
#include "vyr/cli/stream/envelope_fetch.h"
#include "vyr/column_def.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// The client's condition without a leading "where".
std::u16string_view skip_where(std::u16string_view text) {
  size_t i = text.find_first_not_of(u' ');
  if (i == std::u16string_view::npos) return {};
  if (text.size() - i >= 5 && vyr::core::wequal_nocase(Text(text.substr(i, 5)), u"where") &&
      (text.size() - i == 5 || text[i + 5] == u' ' || text[i + 5] == u'('))
    i = text.find_first_not_of(u' ', i + 5);
  return i == std::u16string_view::npos ? std::u16string_view() : text.substr(i);
}

bool same_table(DB_INSTANCE* inst, std::u16string_view name, const QO_LAYER* layer) {
  Text owner, bare;
  Text text(name);
  const size_t colon = text.find(u':');
  if (colon != Text::npos) text.erase(0, colon + 1);
  db_split_table_name(inst, nullptr, text, &owner, &bare);
  return vyr::core::wequal_nocase(owner, vyr::core::wstr(layer->owner)) &&
         vyr::core::wequal_nocase(bare, vyr::core::wstr(layer->table_name));
}

// "SELECT min(QO_Xmin(t.c)),..., max(QO_Zmax(t.c)) FROM <the other tables>, <the layer's>"
// and the client's condition in parentheses.
int db_envelope_make_query(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                           const DB_STATE_SELECT* state, const DB_LOGFILE_INFO* log, bool* where_started, Text* sql) {
  *where_started = false;
  if ((state && state->filter_type != 0) || log) return QO_OPERATION_NOT_AVAILABLE;
  const Text table = vyr::core::wstr(layer->table_name);
  const Text column = vyr::core::wstr(layer->spatial_column);
  const Text database = vyr::core::wstr(layer->database_name);
  const Text owner = vyr::core::wstr(layer->owner);
  if (!db_plain_name(table) || !db_plain_name(column) || !db_plain_name(owner) || !db_plain_name(database))
    return QO_INVALID_PARAM_VALUE;
  Text from;
  for (int32_t i = 0; tables && i < tables->table_count; ++i) {
    const Text name = vyr::core::wstr(tables->tables[i]);
    if (same_table(inst, name, layer)) continue;
    // A caller's name never changes what the statement does.
    if (!db_plain_name(name, u".:")) return QO_INVALID_PARAM_VALUE;
    from += name + u", ";
  }
  from += (database.empty() ? Text() : database + u":") + owner + u"." + table;
  const Text shape = table + u"." + column;
  *sql = u"SELECT min(QO_Xmin(" + shape + u")),min(QO_Ymin(" + shape + u")),max(QO_Xmax(" + shape +
         u")),max(QO_Ymax(" + shape + u")),min(QO_Zmin(" + shape + u")),max(QO_Zmax(" + shape + u")) FROM " + from +
         u" ";
  const Text where = tables && tables->where ? vyr::core::wstr(tables->where) : Text();
  const std::u16string_view filter = skip_where(where);
  if (filter.empty()) return 0;
  // One balanced piece of one statement.
  QueryText checked;
  if (int rc = checked.fragment(filter)) return rc;
  *where_started = true;
  *sql += u" where  (" + Text(filter) + u")";
  return 0;
}

// The layer's box from its R-tree index: minx, maxx, miny, maxy; four zeros for a layer
// without shapes.
int db_layer_get_rtree_envelope(DB_INSTANCE* inst, const QO_LAYER* layer, double envelope[4], double* zmin,
                                double* zmax) {
  *zmin = *zmax = 0;
  const int32_t pairs[] = {DB_CT_NSTRING, 64, DB_CT_NSTRING, 320, DB_CT_NSTRING, 64};
  const VYRWCHAR* names[] = {layer->owner, layer->table_name, layer->spatial_column};
  vyr::odbc::CliCursor c;
  int rc = c.prepareParamsKind(inst, nullptr,
                               u"{call " + db_make_vyr_object_name(inst, u"vyr_rtree_box", true) + u" (?, ?, ?)}", 3,
                               pairs, true, vyr::odbc::kCursorPrimary);
  for (int i = 0; i < 3 && rc == 0; ++i) rc = c.setWString(i + 1, 0, names[i]);
  if (rc == 0) rc = c.executeQuery();
  double box[4] = {};
  for (int i = 0; i < 4 && rc == 0; ++i) {
    int ind = 0;
    rc = c.getDouble(i + 1, &ind, &box[i]);
  }
  if (rc == QO_NO_MORE_ROWS) {
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_exec_get_envelope() Error fetching. (%d)\n", rc);
    return 0;
  }
  if (rc != 0) {
    const std::string state = c.lastError().sqlstate;
    if (state == "S0002") return QO_LAYER_NOEXIST;
    if (state == "S0022" || state == "37000") return QO_SQL_SYNTAX_ERROR;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "DB_spix_get_envelope()  Error(%d).\n", rc);
    db_cli_set_instance_xerr(inst, c.lastError());
    return QO_DB_IO_ERROR;
  }
  if (box[0] == 0 && box[1] == 0 && box[2] == 0 && box[3] == 0) {
    envelope[0] = envelope[1] = 9.223372036854775808e18;
    envelope[2] = envelope[3] = 0;
    return 0;
  }
  envelope[0] = box[0], envelope[1] = box[2], envelope[2] = box[1], envelope[3] = box[3];
  return 0;
}

bool has_rtree(const QO_LAYER&) { return true; }

int row_envelope(DB_INSTANCE* inst, DB_STREAM* stream, const Text& sql, double envelope[4], double* zmin,
                 double* zmax, int64_t row_id) {
  const int32_t pairs[] = {DB_CT_INT64, 8};
  return vyr::cli::db_fetch_envelope_bound(
      inst, stream, sql, 1, pairs, [&](vyr::odbc::CliCursor* c) { return c->setInt64(1, 0, row_id); }, envelope, zmin,
      zmax);
}

const vyr::cli::EnvelopePolicy& envelopes() {
  static const vyr::cli::EnvelopePolicy p = [] {
    vyr::cli::EnvelopePolicy e{};
    e.envelope_sql = db_envelope_make_query;
    e.has_grid = has_rtree;
    e.grid_envelope = db_layer_get_rtree_envelope;
    e.row_envelope = row_envelope;
    return e;
  }();
  return p;
}

}  // namespace

}  // namespace vyr::informix

extern "C" {

int DB_layer_calculate_envelope(DB_INSTANCE* inst, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                const DB_STATE_SELECT* state, int32_t use_rtree, double envelope[4], double* zmin,
                                double* zmax) {
  return vyr::cli::db_layer_calculate_envelope(vyr::informix::envelopes(), inst, layer, tables, state, use_rtree,
                                               envelope, zmin, zmax);
}

int DB_layer_calculate_row_envelope(DB_STREAM* stream, const QO_LAYER* layer, const DB_QUERYINFO* tables,
                                    int32_t use_rtree, double envelope[4], double* zmin, double* zmax,
                                    const int64_t* row_id) {
  return vyr::cli::db_layer_calculate_row_envelope(vyr::informix::envelopes(), stream, layer, tables, use_rtree,
                                                   envelope, zmin, zmax, row_id);
}

}  // extern "C"
