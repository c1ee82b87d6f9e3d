/*
 * Turns a caller's FROM text into the pieces of a history insert: a column list, a matching select
 * list, and a policy of callbacks that writes the row's tail and its shape. The checks come first,
 * since names go into the SQL unquoted; then the shared CLI copy runs with the policy kCopy and
 * reports the result. Nothing is committed here.
 */
#include "archive/ifx_history_rows.h"

#include <string>
#include <vector>

#include "catalog/ifx_names.h"
#include "stream/ifx_insert.h"
#include "vyr/backend_api.h"
#include "vyr/cli/archive/history_rows.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

// Must stay the same moment as the open end the closing step compares with (kStep in the moves);
// otherwise versions written here would not be found as open.
constexpr char kOpenToDate[] = "9999-12-31 23:59:59";
// The shape constructors take the transfer form and a second value, bound NULL here.
constexpr int16_t kConstructorMarkers = 2;

int history_layer(DB_INSTANCE* inst, const DB_REGINFO& history, const QO_LAYER** out) {
  QO_LAYER* read = nullptr;
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, history.table_name, nullptr, history.owner, &read))
    return rc;
  // A lookup that succeeds without a layer is turned into an error, so callers may dereference the
  // result whenever 0 comes back.
  if (!read) return QO_LAYER_NOEXIST;
  *out = read;
  return 0;
}

// The spatial type keeps the shape in the row: it travels as the column's value.
bool in_row(const QO_LAYER&) { return true; }
bool no_side_table(const QO_LAYER&) { return false; }
Text no_cad(DB_INSTANCE*, const QO_LAYER&) { return Text(); }

// Leaves the VALUES list open. The row id and the two dates come after the copied columns, so
// values must follow in that order: columns "a, b" give "(a, b, rowid, from, to) VALUES (".
Text insert_head(DB_INSTANCE*, const DB_REGINFO& history, const Text& columns, const Text& from_column,
                 const Text& to_column) {
  return u"INSERT INTO " + db_history_qualified_name(history) + u" (" + columns + u", " + vyr::core::wstr(history.rowid_column) +
         u", " + from_column + u", " + to_column + u") VALUES (";
}

// A new history registration has no id table nor id routines yet: its owner makes them
// as a first row-id range does.
int history_generators(DB_INSTANCE* inst, const DB_REGINFO* history) {
  return vyr::common::backend().shared_state_store().registration_ids_init(inst, history);
}

// The two markers here are the ones kConstructorMarkers counts, so change both together. The SRID
// is written as a literal, 0 for a layer without a reference: SRID 4326 ends the text in
// "(?,?,4326)".
Text shape_insert(const QO_LAYER& layer) {
  return Text(db_shape_constructor_function(layer.eflags)) + u"(?,?," +
         vyr::core::widen(std::to_string(layer.coordref ? layer.coordref->srid : 0)) + u")";
}

// QO_AsVyr hands out the transfer form the constructors take.
int shape_value(const QO_LAYER&, const uint8_t* bytes, int32_t length, std::vector<uint8_t>* out) {
  out->assign(bytes, bytes + length);
  return 0;
}

const vyr::cli::HistoryCopyPolicy kCopy{history_layer, in_row,      no_side_table,        insert_head, no_cad,
                                        history_generators, shape_insert, kConstructorMarkers, shape_value, kOpenToDate};

}  // namespace

// Neither checks nor quotes its parts; a caller that puts the result into SQL checks them with
// db_plain_name.
Text db_history_qualified_name(const DB_REGINFO& r) {
  return vyr::core::wstr(r.owner) + u"." + vyr::core::wstr(r.table_name);
}

int S_history_table_insert(DB_INSTANCE* inst, int32_t column_count, const VYRWCHAR* const* columns,
                           const Text& from_column, const Text& to_column, const Text& from_text,
                           const DB_REGINFO& business, const DB_REGINFO& history, int64_t archive_time,
                           const std::vector<int64_t>& values) {
  if (!inst || !columns) return QO_INVALID_POINTER;
  if (column_count <= 0) return QO_INVALID_PARAM_VALUE;
  for (const Text* name : {&from_column, &to_column})
    if (!db_plain_name(*name)) return QO_INVALID_PARAM_VALUE;
  for (const DB_REGINFO* r : {&business, &history})
    if (!db_plain_name(vyr::core::wstr(r->owner)) || !db_plain_name(vyr::core::wstr(r->table_name)))
      return QO_INVALID_PARAM_VALUE;
  // The history's row id column is checked too because insert_head writes it into the statement.
  if (!db_plain_name(vyr::core::wstr(history.rowid_column))) return QO_INVALID_PARAM_VALUE;
  SQL_TIMESTAMP_STRUCT from_date{};
  if (int rc = vyr::cli::db_history_timestamp(archive_time, &from_date)) return rc;
  // The history layer's shape is read through QO_AsVyr under its own name.
  Text spatial;
  // For a history without a layer `spatial` stays empty, and no column is wrapped below.
  if (history.object_flags & DB_REG_LAYER) {
    const QO_LAYER* layer = nullptr;
    if (int rc = history_layer(inst, history, &layer)) return rc;
    spatial = vyr::core::wstr(layer->spatial_column);
  }
  // The two lists run in step: entry n of `select` feeds entry n of `list`. With columns id and
  // shape, shape being spatial, `list` is "id, shape" and `select` is "id,  QO_AsVyr( shape )
  // shape"; the alias keeps the column's own name.
  Text list, select;
  for (int32_t i = 0; i < column_count; ++i) {
    const Text c = columns[i] ? vyr::core::wstr(columns[i]) : Text();
    if (!db_plain_name(c)) return QO_INVALID_PARAM_VALUE;
    const char16_t* sep = i ? u", " : u"";
    list += sep + c;
    select += sep + (!spatial.empty() && vyr::core::wequal_nocase(c, spatial) ? u" QO_AsVyr( " + c + u" ) " + c : c);
  }
  return vyr::cli::history_table_insert(inst, kCopy, column_count, list, from_column, to_column, from_text + u" ",
                                        history, from_date, values, &select);
}

}  // namespace vyr::informix
