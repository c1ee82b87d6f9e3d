// A new history table filled from a state of its business table: the to-date index, the
// business table's indexes, every row the state sees as an open version (with its
// documents and rasters), fresh statistics, the id generators, and last the catalogue
// row that makes the table archive. The fill is one unit of work on the primary
// connection: a failure rolls it back whole (the server then drops the history table).
#include "archive/db2_history_fill.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "archive/db2_archive_procedures.h"
#include "archive/db2_history_copies.h"
#include "catalog/db2_names.h"
#include "connection/db2_errors.h"
#include "connection/db2_execute.h"
#include "connection/db2_instance.h"
#include "shared_state/db2_generators.h"
#include "stream/db2_shape_value.h"
#include "stream/db2_version_sql.h"
#include "tables/db2_table_create.h"
#include "tables/db2_dbms_stats.h"
#include "transactions/db2_transactions.h"
#include "versioning/db2_delta_tables.h"
#include "vyr/archive_record.h"
#include "vyr/backend/layers.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/state_tree.h"
#include "vyr/backend_api.h"
#include "vyr/cli/archive/history_rows.h"
#include "vyr/cli/archive/history_steps.h"
#include "vyr/cli/stream/shape_transfer.h"
#include "vyr/column_def.h"
#include "vyr/common/backend.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/shared_state_stamps.h"
#include "vyr/common/shared_state_store.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/common/sql_string.h"
#include "vyr/common/state_select_one.h"
#include "vyr/core/errlog.h"
#include "vyr/core/vtime.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/feature.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

constexpr int32_t kParamBIndexToDate = 4;
constexpr int32_t kFilterNormal = 2;
constexpr int32_t kRowIds = 2;

Text qualified(const DB_REGINFO& r) {
  const Text owner = db_delimited_identifier(vyr::core::wstr(r.owner));
  const Text table = db_delimited_identifier(vyr::core::wstr(r.table_name));
  return owner.empty() || table.empty() ? Text() : owner + u"." + table;
}

int history_layer(DB_INSTANCE* inst, const DB_REGINFO& history, const QO_LAYER** out) {
  QO_LAYER* read = nullptr;
  const Text name = vyr::core::wstr(history.owner) + u"." + vyr::core::wstr(history.table_name);
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, name.c_str(), nullptr, nullptr, &read)) return rc;
  *out = read;
  return 0;
}

// The Spatial Extender keeps the shape in the row: it travels as the column's value.
bool in_row(const QO_LAYER&) { return true; }
bool no_side_table(const QO_LAYER&) { return false; }

Text insert_head(DB_INSTANCE*, const DB_REGINFO& history, const Text& columns, const Text& from_column,
                 const Text& to_column) {
  return u"INSERT INTO " + qualified(history) + u" (" + columns + u", " +
         db_delimited_identifier(vyr::core::wstr(history.rowid_column)) + u", " + from_column + u", " + to_column +
         u") VALUES (";
}

Text no_cad(DB_INSTANCE*, const QO_LAYER&) { return Text(); }

// A history registration is new: its row-id generator starts at 1.
int row_id_generator(DB_INSTANCE* inst, const DB_REGINFO* history) {
  return db_generator_create(inst, kRowIds, history, 1);
}

Text shape_insert(const QO_LAYER& layer) {
  return db_shape_constructor_sql(layer.eflags, layer.coordref ? layer.coordref->srid : 0);
}

// VyrPoints gives the transfer form; the constructor takes it with its trailer.
int shape_value(const QO_LAYER& layer, const uint8_t* bytes, int32_t length, std::vector<uint8_t>* out) {
  COMPRESSED_FEATURE shape{};
  int rc = vyr::cli::db_shape_parameter_decode(bytes, size_t(length), &shape);
  if (rc == 0) rc = db_shape_value_encode(&shape, layer, out);
  MUB_comp_feature_free(&shape);
  return rc;
}

constexpr char kOpenToDate[] = "9999-12-31-23.59.59.999999";

const vyr::cli::HistoryCopyPolicy kCopy{history_layer, in_row,      no_side_table, insert_head, no_cad,
                                        row_id_generator, shape_insert, kShapeConstructorMarkers, shape_value,
                                        kOpenToDate};

// The to-date index with the keyword's storage; its failure is told and the fill goes on.
void to_date_index(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                   const DB_ARCHIVE_INFO& archive, const DB_DBTUNE_KEYWORD* k) {
  Text storage = k ? vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, kParamBIndexToDate)) : Text();
  if (vyr::common::db_dbtune_clause_ends_ddl(storage)) storage.clear();
  const Text sql = vyr::cli::db_history_to_date_index_sql(
      history.registration_id, qualified(history), db_delimited_identifier(vyr::core::wstr(archive.to_date)),
      db_delimited_identifier(vyr::core::wstr(business.rowid_column)), storage);
  if (int rc = db_execute_ddlsql(inst, sql, true, kDb2KeepOpen); rc != 0 && rc != kDb2NoRow)
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "DB_archive_init_history: %d Error creating the to-date index.\n",
                     rc);
}

// The versioned read of the columns as the state sees them, with its markers' values.
int state_rows(DB_INSTANCE* inst, const DB_REGINFO& business, const std::vector<Text>& names,
               const DB_STATE_INFO& state, const Text& lineage, Text* source, std::vector<int64_t>* values) {
  vyr::common::OneTableStateSelect one;
  vyr::common::db_state_select_one_table(business.registration_id, vyr::core::wstr(business.table_name),
                                         vyr::core::wstr(business.rowid_column), names, kFilterNormal, state.state_id,
                                         state.lineage_name, &one);
  one.select.lineage_text = lineage.c_str();
  const Text table = qualified(business);
  SQL_STRING s;
  db_sql_string_init(&s);
  int rc = db_state_select_generate_sql(inst, nullptr, one.select, nullptr, table.c_str(), nullptr, 0, &s);
  if (rc == 0) *source = vyr::core::wstr(s.text);
  db_sql_string_free(&s);
  if (rc != 0) return rc;
  // A normal read writes its lineage as pairs of markers: the name, then the state.
  const int markers = vyr::common::db_sql_count_markers(*source);
  if (markers < 0 || markers % 2) return QO_INVALID_PARAM_VALUE;
  values->clear();
  for (int i = 0; i < markers / 2; ++i) values->insert(values->end(), {state.lineage_name, state.state_id});
  return 0;
}

int init_history(DB_INSTANCE* inst, int32_t column_count, const DB_COLUMN_DEF* columns, const DB_REGINFO& business,
                 const DB_REGINFO& history, const DB_ARCHIVE_INFO& archive, int64_t state_id) {
  if (qualified(business).empty() || qualified(history).empty()) return QO_INVALID_NAME;
  const Text from = db_delimited_identifier(vyr::core::wstr(archive.from_date));
  const Text to = db_delimited_identifier(vyr::core::wstr(archive.to_date));
  if (from.empty() || to.empty()) return QO_INVALID_NAME;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = vyr::cli::db_history_keyword(inst, history, &k)) return rc;
  to_date_index(inst, business, history, archive, k);
  // The copies are never unique: a row's versions share its keys.
  if (int rc = db_registered_table_duplicate_indexes(inst, business, kTableHistory,
                                                     vyr::core::wstr(history.owner) + u"." +
                                                         vyr::core::wstr(history.table_name),
                                                     true))
    return rc;

  DB_STATE_INFO state{};
  if (int rc = DB_state_get_by_id(inst, state_id, 0, &state)) return rc;
  std::free(state.lineage_list);
  state.lineage_list = nullptr;
  VYRWCHAR* lineage_text = nullptr;
  const int lineage_rc = DB_state_lineage_string(inst, &state, nullptr, 0, &lineage_text, 1, 0, 0);
  const Text lineage = lineage_text ? vyr::core::wstr(lineage_text) : Text();
  std::free(lineage_text);
  if (lineage_rc != 0) return lineage_rc;

  // The history's own columns (its row id and the two dates) are written by the insert.
  std::vector<Text> names;
  Text list;
  for (int32_t i = 0; i < column_count; ++i) {
    const VYRWCHAR* name = columns[i].name;
    if (db_compare_names(name, history.rowid_column) == 0 || db_compare_names(name, archive.from_date) == 0 ||
        db_compare_names(name, archive.to_date) == 0)
      continue;
    const Text c = db_delimited_identifier(vyr::core::wstr(name));
    if (c.empty()) return QO_INVALID_NAME;
    list += (names.empty() ? u"" : u", ") + c;
    names.push_back(c);
  }
  if (names.empty()) return QO_NOTHING_TO_DESCRIBE;
  Text source;
  std::vector<int64_t> values;
  if (int rc = state_rows(inst, business, names, state, lineage, &source, &values)) return rc;

  if (history.object_flags & DB_REG_XML)
    if (int rc = S_populate_history_xmls(inst, business, history, source, names, state.lineage_name, state.state_id))
      return rc;
  if (history.object_flags & DB_REG_RASTER)
    if (int rc = S_populate_history_raster(inst, business, history, source, state.lineage_name, state.state_id))
      return rc;

  // The moment: the DBMS's clock as the archives' change stamp, or the record's earlier
  // date.
  int64_t moment = 0;
  if (int rc = DB_dbms_current_time(inst, &moment)) return rc;
  int64_t stamp = moment;
  if (int rc = vyr::common::backend().shared_state_store().table_touch(inst, SM_STAMP_ARCHIVES, &stamp)) return rc;
  if (archive.archive_date != 0 && archive.archive_date < moment) moment = archive.archive_date;
  if (int rc = S_history_table_insert(inst, int32_t(names.size()), list, from, to, u" FROM " + source, history, moment,
                                      values))
    return rc;
  if (int rc = db_table_analyze(inst, history.owner, history.table_name, false)) return rc;
  if (int rc = db_history_copy_generators(inst, business, history, "DB_archive_init_history: %d\nError populating history's I table.\n"))
    return rc;
  // The start is kept in UTC, as an in-place archive's: a local time names the hour the
  // clocks repeat twice and would read back an hour early.
  const std::time_t seconds = std::time_t(moment);
  std::tm utc{};
  if (!gmtime_r(&seconds, &utc)) return QO_INVALID_PARAM_VALUE;
  return db_sp_archive_def_insert(inst, business.registration_id, history.registration_id, utc, archive);
}

}  // namespace

int db_history_copy_generators(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history, const char* failure) {
  const Text database = vyr::core::wstr(inst->database);
  const Text h = db_make_rowid_generator_name(history.registration_id, database, vyr::core::wstr(history.owner));
  const Text b = db_make_rowid_generator_name(business.registration_id, database, vyr::core::wstr(business.owner));
  // Each column its own subquery, under a correlation name: the same as the row-value
  // form, which the qualified generator names make hard to read.
  Text sql = u"UPDATE " + h + u" h SET ";
  const char16_t* sep = u"";
  for (const char16_t* c : {u"base_id", u"num_ids", u"last_id"}) {
    sql += sep + Text(c) + u" = (SELECT a." + c + u" FROM " + b + u" a WHERE a.id_type = h.id_type)";
    sep = u", ";
  }
  sql += u" WHERE h.id_type IN (SELECT id_type FROM " + b + u") AND h.id_type <> 2";
  const int rc = db_execute_ddlsql(inst, sql, true, kDb2KeepOpen);
  if (rc == 0 || rc == kDb2NoRow || rc == QO_NO_MORE_ROWS) return 0;
  MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, failure, rc);
  return rc;
}

int S_history_table_insert(DB_INSTANCE* inst, int32_t column_count, const Text& columns, const Text& from_column,
                           const Text& to_column, const Text& from_text, const DB_REGINFO& history, int64_t from_time,
                           const std::vector<int64_t>& values) {
  SQL_TIMESTAMP_STRUCT from_date{};
  if (int rc = vyr::cli::db_history_timestamp(from_time, &from_date)) return rc;
  // The history layer's shape is read as VyrPoints under its own name.
  Text select = columns;
  if (history.object_flags & DB_REG_LAYER) {
    const QO_LAYER* layer = nullptr;
    if (int rc = history_layer(inst, history, &layer)) return rc;
    const Text spatial = db_delimited_identifier(vyr::core::wstr(layer->spatial_column));
    select.clear();
    size_t at = 0;
    while (at <= columns.size()) {
      size_t end = columns.find(u", ", at);
      if (end == Text::npos) end = columns.size();
      const Text c = columns.substr(at, end - at);
      select += (select.empty() ? u"" : u", ") +
                (db_compare_names(c.c_str(), spatial.c_str()) == 0 ? u"DB2GSE.VyrPoints(" + c + u") " + c : c);
      at = end + 2;
    }
  }
  return vyr::cli::history_table_insert(inst, kCopy, column_count, columns, from_column, to_column, from_text, history,
                                        from_date, values, &select);
}

}  // namespace vyr::db2

extern "C" int DB_archive_init_history(DB_INSTANCE* inst, int32_t column_count, const DB_COLUMN_DEF* columns,
                                       const DB_REGINFO* business, const DB_REGINFO* history,
                                       const DB_ARCHIVE_INFO* archive, int64_t state_id) {
  using namespace vyr::db2;
  if (!inst || !business || !history || !archive || (column_count > 0 && !columns)) return QO_INVALID_POINTER;
  if (column_count <= 0) return QO_INVALID_PARAM_VALUE;
  // The fill commits its unit of work: a client's open transaction would end with it.
  if (db_trans_in_user_trans(inst)) return QO_TRANS_IN_PROGRESS;
  try {
    return db_ddl_unit_end(inst, init_history(inst, column_count, columns, *business, *history, *archive, state_id));
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
