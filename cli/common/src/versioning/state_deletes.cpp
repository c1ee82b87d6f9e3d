// Deletes in a version's state never touch the business table: each row the state sees
// is routed by the state it comes from. A row of the edited state itself leaves the adds
// table (with its binary feature when no other row uses it); a row of the base or of an
// ancestor state gets a deletes-table row (its row id, the state it came from, the edited
// state). Documents and rasters of removed rows go after them when no other row refers
// to them. The rows come from the versioned read of the table, restricted by the
// caller's condition, an id list, or a temporary log file of the ids.
#include "vyr/cli/versioning/state_deletes.h"

#include <climits>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "vyr/backend/logfile.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/tables.h"
#include "vyr/backend/version_sql.h"
#include "vyr/common/decimal_text.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

using SdCtx = StateDeleteContext;

constexpr int32_t sd_kPairsPerDelete = 100;
constexpr int32_t sd_kDeletesArray = 100;
constexpr int32_t sd_kSelectRowset = 250;
constexpr int32_t sd_kIdsInText = 150;
constexpr int32_t sd_kStateRead = 2;  // the rows a state sees

}  // namespace

void state_edit_policy_plain_rows(StateEditPolicy* p) {
  using U = std::u16string;
  p->beside_layer = [](DB_INSTANCE*, const QO_LAYER&, const U&) { return U(); };
  p->binary_layer = [](const QO_LAYER&) { return false; };
  p->wide_feature_ids = [](const QO_LAYER&) { return false; };
  p->rasters_by_id = [](const QO_RASTERCOLUMN&) { return false; };
  p->raster_multiply_used = [](DB_INSTANCE*, const U&, const U&, const VYRWCHAR*, const VYRWCHAR*, int32_t, bool,
                               vyr::odbc::CliCursor*, bool*) -> int { return QO_FUNCTION_NOT_SUPPORTED; };
  p->raster_delete = [](DB_INSTANCE*, const QO_RASTERCOLUMN&, int32_t) -> int { return QO_FUNCTION_NOT_SUPPORTED; };
  p->map_attributes = [](const U& where, const VYRWCHAR*) { return where; };
  p->xml_init = [](DB_INSTANCE*, const DB_REGINFO& r, XmlDeleteContext*) {
    return (r.object_flags & DB_REG_XML) ? QO_FUNCTION_NOT_SUPPORTED : 0;
  };
  p->xml_collect = [](DB_INSTANCE*, DB_STREAM*, XmlDeleteContext*) { return 0; };
  p->xml_delete_collected = [](DB_INSTANCE*, XmlDeleteContext*) { return 0; };
  p->after_delete = nullptr;
}

int state_entry(const DB_STATE_SELECT* ss, const DB_REGINFO& r, DB_STATE_SELECT_TABLE* out) {
  if (!ss || !out) return QO_INVALID_POINTER;
  if (ss->table_count > 0 && ss->tables) {
    int32_t at = 0;
    while (at < ss->table_count && ss->tables[at].registration_id != r.registration_id) ++at;
    *out = ss->tables[at < ss->table_count ? at : 0];
    return 0;
  }
  // The server's edits name only the state and its lineage: the table is read under the
  // name the server's own reads give it, by the registration's row-id column.
  *out = DB_STATE_SELECT_TABLE{};
  out->registration_id = r.registration_id;
  const std::u16string rowid = vyr::core::wstr(r.rowid_column);
  if (rowid.empty() || !vyr::core::wcopy_fit(out->rowid_column, DB_STATE_SELECT_ALIAS_LEN, rowid))
    return QO_INVALID_PARAM_VALUE;
  vyr::core::wcopy(out->alias, DB_STATE_SELECT_ALIAS_LEN, u"V__" + vyr::common::db_decimal(r.registration_id));
  return 0;
}

int state_edit_names(const StateEditPolicy& P, DB_STREAM* s, SdCtx& x, const DB_REGINFO& r) {
  if (x.names_set) return 0;
  DB_INSTANCE* inst = common_state(s)->instance;
  x.table = P.table_name(inst, r);
  x.adds = P.beside(inst, r, u"a" + vyr::common::db_decimal(r.registration_id));
  x.deletes = P.beside(inst, r, u"d" + vyr::common::db_decimal(r.registration_id));
  if (r.object_flags & DB_REG_LAYER) {
    x.layer = common_state(s)->layer;
    if (!x.layer) {
      // Looked up by the table alone: a query's layer lookup needs a column naming the
      // shape, which a delete has none of and an update need not name.
      QO_LAYER* layer = nullptr;
      if (int rc = DB_layer_get_info_by_table_name(inst, s, x.table.c_str(), nullptr, nullptr, &layer)) return rc;
      common_state(s)->layer = layer;
      x.layer = layer;
    }
    if (!x.layer) return QO_LAYER_NOEXIST;
    x.binary = P.binary_layer(*x.layer);
    x.wide_ids = P.wide_feature_ids(*x.layer);
  }
  x.names_set = true;
  return 0;
}

int state_edit_raster(const StateEditPolicy& P, DB_STREAM* s, SdCtx& x, const DB_REGINFO& r) {
  if (x.raster_read || !(r.object_flags & DB_REG_RASTER)) return 0;
  DB_INSTANCE* inst = common_state(s)->instance;
  if (int rc = state_edit_names(P, s, x, r)) return rc;
  x.raster = QO_RASTERCOLUMN{};
  if (int rc = DB_rastercolumn_get_info_by_name(inst, s, x.table.c_str(), nullptr, nullptr, &x.raster)) return rc;
  x.raster.coordref = nullptr;
  x.rasters = x.raster.rastercolumn_id >= 1 && P.rasters_by_id(x.raster);
  x.raster_read = true;
  return 0;
}

int state_note_raster_if_unused(const StateEditPolicy& P, DB_STREAM* s, SdCtx& x, const DB_REGINFO& r,
                                int32_t raster_id) {
  if (!x.rasters || raster_id <= 0) return 0;
  for (int32_t id : x.unused_rasters)
    if (id == raster_id) return 0;
  bool used = false;
  // On the primary connection: the rows this work wrote are not committed yet.
  DB_INSTANCE* inst = common_state(s)->instance;
  if (int rc = P.raster_multiply_used(inst, P.registered_name(inst, r), x.adds, r.rowid_column, x.raster.column_name,
                                      raster_id, !x.raster_use_prepared, &x.raster_use, &used))
    return rc;
  x.raster_use_prepared = true;
  if (!used) x.unused_rasters.push_back(raster_id);
  return 0;
}

int state_delete_unused_rasters(const StateEditPolicy& P, DB_STREAM* s, SdCtx& x) {
  int rc = 0;
  for (size_t i = 0; rc == 0 && i < x.unused_rasters.size(); ++i)
    rc = P.raster_delete(common_state(s)->instance, x.raster, x.unused_rasters[i]);
  x.unused_rasters.clear();
  return rc;
}

int state_undo_begin(const StateEditPolicy& P, DB_INSTANCE* inst, StateUndo* u) {
  if (!P.in_transaction(inst)) {
    if (int rc = P.trans_start(inst)) return rc;
    u->started = true;
    return 0;
  }
  if (int rc = P.run(inst, P.savepoint)) return rc;
  u->saved = true;
  return 0;
}

int state_undo_end(const StateEditPolicy& P, DB_INSTANCE* inst, const StateUndo& u, int rc) {
  if (rc == 0) return u.started ? P.trans_commit(inst) : 0;
  const DB_XERR kept = common_state(inst)->xerr;
  // No savepoint was taken when no work was open: then the whole work is this unit's.
  if (u.started || (u.saved && P.run(inst, P.savepoint_rollback) != 0)) P.trans_rollback(inst);
  common_state(inst)->xerr = kept;
  return rc;
}

// Whether another row than the one edited still uses the feature.
int state_shape_multiply_used(const StateEditPolicy& P, DB_STREAM* s, SdCtx& x, const DB_REGINFO& r, int64_t fid,
                              bool* used) {
  *used = false;
  if (!x.binary) return 0;
  DB_INSTANCE* inst = common_state(s)->instance;
  if (!x.use_prepared) {
    const std::u16string R = P.column_name(r.rowid_column);
    const std::u16string G = P.column_name(x.layer->spatial_column);
    const std::u16string sql = u"SELECT " + R + u",0 as VYR_STATE_ID FROM " + P.registered_name(inst, r) + u" WHERE " +
                               G + u" = ? UNION ALL SELECT " + R + u",VYR_STATE_ID FROM " + x.adds + u" WHERE " + G +
                               u" = ?";
    const int32_t t = x.wide_ids ? DB_CT_INT64 : DB_CT_INTEGER;
    const int32_t pairs[] = {t, 8, t, 8};
    if (int rc = x.use_test.prepareParamsKind(inst, s, sql, 2, pairs, true, vyr::odbc::kCursorPrimaryDefault)) {
      MUB_print_vyrerr(db_instance_get_log(inst), VYR_LOG_ERROR, "S_is_shape_multiply_used() parse error (%d).\n", rc);
      return rc;
    }
    x.use_prepared = true;
  }
  int rc = x.wide_ids ? x.use_test.setInt64(1, 0, fid) : x.use_test.setInt(1, 0, int32_t(fid));
  if (rc == 0) rc = x.wide_ids ? x.use_test.setInt64(2, 0, fid) : x.use_test.setInt(2, 0, int32_t(fid));
  if (rc == 0) rc = x.use_test.executeRowset(2);
  if (rc == QO_NO_MORE_ROWS) return QO_ROW_NOEXIST;
  if (rc != 0) return rc;
  rc = x.use_test.fetch();
  if (rc == 0)
    *used = true;
  else if (rc != QO_NO_MORE_ROWS)
    return rc;
  return 0;
}

int state_delete_feature(const StateEditPolicy& P, DB_STREAM* s, SdCtx& x, int64_t fid) {
  DB_INSTANCE* inst = common_state(s)->instance;
  const int32_t t = x.wide_ids ? DB_CT_INT64 : DB_CT_INTEGER;
  const int32_t pair[] = {t, 8};
  if (!x.feature_delete_prepared) {
    const std::u16string f = P.beside_layer(inst, *x.layer, u"f" + vyr::common::db_decimal(x.layer->layer_id));
    const std::u16string sp = P.beside_layer(inst, *x.layer, u"s" + vyr::common::db_decimal(x.layer->layer_id));
    if (int rc = x.feature_delete.prepareParamsKind(inst, s, u"DELETE FROM " + f + u" WHERE fid = ?", 1, pair, false,
                                                    vyr::odbc::kCursorPrimary))
      return rc;
    if (int rc = x.spix_delete.prepareParamsKind(inst, s, u"DELETE FROM " + sp + u" WHERE sp_fid = ?", 1, pair, false,
                                                 vyr::odbc::kCursorPrimary))
      return rc;
    x.feature_delete_prepared = true;
  }
  int rc = x.wide_ids ? x.feature_delete.setInt64(1, 0, fid) : x.feature_delete.setInt(1, 0, int32_t(fid));
  int32_t rows = 0;
  if (rc == 0) rc = x.feature_delete.executeCount(&rows);
  if (rc == QO_NO_MORE_ROWS) rc = 0, rows = 0;
  if (rc != 0) return rc;
  if (rows == 0) return QO_ROW_NOEXIST;
  rc = x.wide_ids ? x.spix_delete.setInt64(1, 0, fid) : x.spix_delete.setInt(1, 0, int32_t(fid));
  if (rc == 0) rc = x.spix_delete.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

namespace {

int sd_delete_pairs(const StateEditPolicy& P, DB_STREAM* s, SdCtx& x, const DB_REGINFO& r) {
  std::u16string sql, unpin;
  P.pending_delete_sql(x, P.column_name(r.rowid_column), &sql, &unpin);
  x.pending.clear();
  int rc = x.adds_delete.prepare(common_state(s)->instance, s, sql, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = x.adds_delete.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (unpin.empty()) return rc;
  if (rc == 0) rc = x.adds_delete.prepare(common_state(s)->instance, s, unpin, vyr::odbc::kCursorPrimary);
  if (rc == 0) rc = x.adds_delete.execute();
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// The pending rows leave the adds table; the rasters only they referred to go after
// them, and the rows and their rasters stand or fall together.
int sd_delete_from_adds(const StateEditPolicy& P, DB_STREAM* s, SdCtx& x, const DB_REGINFO& r) {
  if (x.pending.empty()) return 0;
  if (x.unused_rasters.empty()) return sd_delete_pairs(P, s, x, r);
  DB_INSTANCE* inst = common_state(s)->instance;
  StateUndo undo;
  int rc = state_undo_begin(P, inst, &undo);
  if (rc != 0) {
    x.pending.clear();
    x.unused_rasters.clear();
    return rc;
  }
  rc = sd_delete_pairs(P, s, x, r);
  if (rc == 0) rc = state_delete_unused_rasters(P, s, x);
  x.unused_rasters.clear();
  return state_undo_end(P, inst, undo, rc);
}

}  // namespace

int state_add_deletes_row(DB_STREAM* s, SdCtx& x, const DB_REGINFO& r, int64_t row_id, int64_t row_state,
                          int64_t state) {
  DB_INSTANCE* inst = common_state(s)->instance;
  const bool wide = (r.object_flags & DB_REG_ROWID_INT64) != 0;
  if (!x.deletes_prepared) {
    const int32_t pairs[] = {wide ? DB_CT_INT64 : DB_CT_INTEGER, 8, DB_CT_INT64, 8, DB_CT_INT64, 8};
    int rc = x.deletes_insert.prepareParamsKind(
        inst, s, u"INSERT INTO " + x.deletes + u" (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)", 3,
        pairs, false, vyr::odbc::kCursorPrimary);
    if (rc == 0) rc = x.deletes_insert.setArraySize(sd_kDeletesArray);
    if (rc != 0) return rc;
    x.deletes_prepared = true;
    x.deletes_rows = 0;
  }
  if (x.deletes_rows > 0) {
    if (int rc = x.deletes_insert.nextParamRow()) return rc;
  }
  // A row id that does not fit the narrow column is refused rather than cut.
  if (!wide && (row_id < INT32_MIN || row_id > INT32_MAX)) return QO_INVALID_PARAM_VALUE;
  int rc = wide ? x.deletes_insert.setInt64(1, 0, row_id) : x.deletes_insert.setInt(1, 0, int32_t(row_id));
  if (rc == 0) rc = x.deletes_insert.setInt64(2, 0, row_state);
  if (rc == 0) rc = x.deletes_insert.setInt64(3, 0, state);
  if (rc != 0) return rc;
  if (++x.deletes_rows >= sd_kDeletesArray) {
    rc = x.deletes_insert.execute();
    if (rc == QO_NO_MORE_ROWS) rc = 0;
    x.deletes_rows = 0;
  }
  return rc;
}

int state_flush_deletes_rows(SdCtx& x) {
  if (!x.deletes_prepared || x.deletes_rows == 0) return 0;
  int rc = x.deletes_insert.execute();
  x.deletes_rows = 0;
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int state_rows_prepare(const StateEditPolicy& P, DB_STREAM* s, const SdCtx& x, const DB_REGINFO& r,
                       const DB_STATE_SELECT_TABLE& entry, const DB_STATE_SELECT* ss, const DB_LOGFILE_INFO* log,
                       const std::vector<std::u16string>& names, const std::u16string& where,
                       const std::u16string& tail, const std::vector<int32_t>& extra_pairs,
                       vyr::odbc::CliCursor* cursor, int16_t* lineage_params,
                       const std::vector<std::u16string>& also_read) {
  DB_INSTANCE* inst = common_state(s)->instance;
  // The versioned read of the named columns, then of those the condition may name.
  std::vector<const VYRWCHAR*> ptrs;
  for (const std::u16string& n : names) ptrs.push_back(n.c_str());
  for (const std::u16string& n : also_read) ptrs.push_back(n.c_str());
  DB_STATE_SELECT_TABLE one = entry;
  one.column_count = int16_t(ptrs.size());
  one.columns = ptrs.data();
  DB_STATE_SELECT copy = *ss;
  copy.table_count = 1;
  copy.tables = &one;
  copy.log = log;
  // A record that names only the state reads the state's rows through its lineage, the
  // lineage's name and the state bound.
  if (copy.filter_type == 0) copy.filter_type = sd_kStateRead;
  VYRWCHAR* lineage = nullptr;
  if (!copy.lineage_text) {
    DB_STATE_INFO state{};
    state.state_id = ss->state_id;
    state.lineage_name = ss->lineage_name;
    if (int rc = DB_state_lineage_string(inst, &state, nullptr, r.registration_id, &lineage, 1, 0, 0)) {
      std::free(lineage);
      return rc;
    }
    copy.lineage_text = lineage;
  }
  const bool bound = copy.lineage_text && vyr::core::wstr(copy.lineage_text).find(u'?') != std::u16string::npos;
  VYRWCHAR* from = nullptr;
  int64_t uses = 0;
  int rc = P.versioned_from(inst, s, &copy, x.table.c_str(), &from, &uses);
  std::free(lineage);
  std::u16string generated = from ? vyr::core::wstr(from) : std::u16string();
  std::free(from);
  if (rc != 0) return rc;
  std::u16string list;
  for (size_t i = 0; i < names.size(); ++i) list += (i ? u"," : u"") + P.column_name(names[i].c_str());
  std::u16string sql = u"SELECT " + list + u" FROM " + generated;
  if (!where.empty()) {
    std::u16string rewritten;
    if ((rc = P.rewrite_where(inst, r, where, vyr::core::wstr(entry.alias), &rewritten))) return rc;
    // A native layer answers its shapes' attributes by their methods.
    if (x.layer && !x.binary) rewritten = P.map_attributes(rewritten, x.layer->spatial_column);
    sql += u" WHERE " + rewritten;
  }
  sql += tail;
  // The lineage text's markers take the state's lineage name and id, pair by pair.
  *lineage_params = bound ? int16_t(uses) : 0;
  std::vector<int32_t> pairs;
  for (int16_t i = 0; i < *lineage_params; ++i) pairs.push_back(DB_CT_INT64), pairs.push_back(8);
  pairs.insert(pairs.end(), extra_pairs.begin(), extra_pairs.end());
  P.stream_param_pairs(s, &pairs);
  return cursor->prepareParamsKind(inst, s, sql, int16_t(pairs.size() / 2), pairs.data(), true,
                                   vyr::odbc::kCursorDefault);
}

int state_rows_bind(const StateEditPolicy& P, DB_STREAM* s, const DB_STATE_SELECT* ss, int16_t lineage_params,
                    int16_t extra, vyr::odbc::CliCursor* cursor) {
  for (int16_t i = 0; i < lineage_params; ++i) {
    if (int rc = cursor->setInt64(int16_t(i + 1), 0, i % 2 == 0 ? ss->lineage_name : ss->state_id)) return rc;
  }
  return P.bind_stream_params(s, cursor, int16_t(lineage_params + extra + 1));
}

int state_ids_log(const StateEditPolicy& P, DB_INSTANCE* inst, const DB_REGINFO& r, const int64_t* ids, int32_t count,
                  DB_LOGFILE_INFO* log) {
  *log = DB_LOGFILE_INFO{};
  if (int rc = DB_log_make_name(inst, log->name)) return rc;
  vyr::core::wcopy(log->table_name, DB_LOG_TABLE_LEN, P.table_name(inst, r));
  log->registration_id = r.registration_id;
  log->flags = DB_LOG_ROWID | DB_LOG_DELETE_BY_ID;
  log->reginfo = r;
  int32_t fd = 0;
  if (int rc = DB_log_open(inst, log, 1, &fd)) return rc;
  int rc = DB_log_add_id_list(inst, fd, ids, count);
  const int closed = DB_log_close(inst, fd);
  if (rc == 0) rc = closed;
  if (rc != 0) DB_log_delete(inst, log->name);
  return rc;
}

std::vector<std::u16string> state_columns_besides(const std::vector<std::u16string>& columns,
                                                  const std::vector<std::u16string>& names) {
  std::vector<std::u16string> out;
  for (const std::u16string& c : columns) {
    bool listed = false;
    for (const std::u16string& n : names) listed = listed || vyr::core::wequal_nocase(n, c);
    if (!listed) out.push_back(c);
  }
  return out;
}

int state_table_columns_besides(DB_INSTANCE* inst, const SdCtx& x, const DB_REGINFO& r,
                                const std::vector<std::u16string>& names, std::vector<std::u16string>* out) {
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  int rc = DB_table_describe(inst, x.table.c_str(), &r, &count, &defs);
  std::vector<std::u16string> columns;
  for (int16_t i = 0; rc == 0 && i < count; ++i) columns.push_back(vyr::core::wstr(defs[i].name));
  std::free(defs);
  if (rc == 0) *out = state_columns_besides(columns, names);
  return rc;
}

namespace {

// Selects the rows of the state the condition names and routes each; *rows the rows.
// `whole_rows`: the condition is the client's, so the read carries every column; the
// engine's own id lists name the row id alone.
int S_stream_delete_state_where(const StateEditPolicy& P, DB_STREAM* s, SdCtx& x, const DB_REGINFO& r,
                                const std::u16string& where, const DB_STATE_SELECT* ss, const DB_LOGFILE_INFO* log,
                                bool whole_rows, int32_t* rows) {
  *rows = 0;
  DB_INSTANCE* inst = common_state(s)->instance;
  if (int rc = state_edit_names(P, s, x, r)) return rc;
  DB_STATE_SELECT_TABLE entry{};
  if (int rc = state_entry(ss, r, &entry)) return rc;
  if (!x.select_prepared) {
    int rc = state_edit_raster(P, s, x, r);
    if (rc != 0) return rc;
    std::vector<std::u16string> names = {vyr::core::wstr(r.rowid_column)};
    if (x.binary) names.push_back(vyr::core::wstr(x.layer->spatial_column));
    if (x.rasters) names.push_back(vyr::core::wstr(x.raster.column_name));
    names.push_back(u"VYR_STATE_ID");
    // The rows' documents after the state, one a column.
    if ((rc = P.xml_init(inst, r, &x.xml)) != 0) return rc;
    for (const auto& col : x.xml.columns) names.push_back(col->name);
    // The client's condition may name any column of the table: the read carries them all.
    std::vector<std::u16string> also;
    if (whole_rows && (rc = state_table_columns_besides(inst, x, r, names, &also)) != 0) return rc;
    if ((rc = state_rows_prepare(P, s, x, r, entry, ss, log, names, where, std::u16string(), {}, &x.select, &x.params,
                                 also)) != 0)
      return rc;
    x.select_prepared = true;
  }
  if (int rc = state_rows_bind(P, s, ss, x.params, 0, &x.select)) return rc;
  int rc = x.select.executeRowset(sd_kSelectRowset);
  const int16_t raster_at = x.binary ? 3 : 2;
  const int16_t state_at = int16_t(raster_at + (x.rasters ? 1 : 0));
  for (; rc == 0; rc = x.select.fetch()) {
    int64_t row_id = 0, fid = 0, row_state = 0;
    int32_t raster_id = 0;
    int null = 0, fid_null = 1, state_null = 0, raster_null = 1;
    if ((rc = x.select.getInt64(1, &null, &row_id)) != 0) break;
    if (x.binary && (rc = x.select.getInt64(2, &fid_null, &fid)) != 0) break;
    if (x.rasters && (rc = x.select.getInt(raster_at, &raster_null, &raster_id)) != 0) break;
    if ((rc = x.select.getInt64(state_at, &state_null, &row_state)) != 0) break;
    if (state_null) row_state = 0;
    for (size_t i = 0; i < x.xml.columns.size() && rc == 0; ++i) {
      XmlDeleteColumn& col = *x.xml.columns[i];
      int doc_null = 0;
      rc = x.select.getInt(int16_t(state_at + 1 + i), &doc_null, &col.current_id);
      col.no_document = doc_null != 0;
    }
    if (rc != 0) break;
    ++*rows;
    if (row_state == ss->state_id) {
      // Its documents go with it unless another row (an older version, say) shares them.
      if ((rc = P.xml_collect(inst, s, &x.xml)) != 0) break;
      if (x.binary && !fid_null) {
        bool used = false;
        if ((rc = state_shape_multiply_used(P, s, x, r, fid, &used)) != 0) break;
        if (!used && (rc = state_delete_feature(P, s, x, fid)) != 0) break;
      }
      // Its raster goes after it when no other row (an older version, say) refers to it.
      if (!raster_null && (rc = state_note_raster_if_unused(P, s, x, r, raster_id)) != 0) break;
      x.pending.emplace_back(row_id, row_state);
      const int32_t per_delete = P.pairs_per_delete > 0 ? P.pairs_per_delete : sd_kPairsPerDelete;
      if (int32_t(x.pending.size()) >= per_delete && (rc = sd_delete_from_adds(P, s, x, r)) != 0) break;
    } else if ((rc = state_add_deletes_row(s, x, r, row_id, row_state, ss->state_id)) != 0) {
      break;
    }
  }
  // Only the end of the rows ends the loop well: a failed fetch is no success.
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

// Sends what waits and ends the record's work.
int S_stream_delete_state_finish(const StateEditPolicy& P, DB_STREAM* s, SdCtx& x, const DB_REGINFO& r) {
  int rc = state_flush_deletes_rows(x);
  if (rc != 0)
    MUB_print_vyrerr(db_instance_get_log(common_state(s)->instance), VYR_LOG_ERROR,
                     "Error in S_stream_delete_state_finish()\n");
  if (rc == 0) rc = sd_delete_from_adds(P, s, x, r);
  // The documents once no removed row refers to them: the adds table's key points at them.
  if (rc == 0) rc = P.xml_delete_collected(common_state(s)->instance, &x.xml);
  const int cad = P.after_delete ? P.after_delete(s, x, r) : 0;
  return rc != 0 ? rc : cad;
}

}  // namespace

namespace {

int sd_delete(const StateEditPolicy& P, DB_STREAM* s, const DB_REGINFO& r, const std::u16string& where,
              const DB_STATE_SELECT* ss, const DB_LOGFILE_INFO* log, bool whole_rows) {
  SdCtx x;
  int32_t rows = 0;
  const int rc = S_stream_delete_state_where(P, s, x, r, where, ss, log, whole_rows, &rows);
  const int finished = S_stream_delete_state_finish(P, s, x, r);
  if (rc != 0) return rc;
  if (finished != 0) return finished;
  return rows == 0 ? QO_NO_ROWS_DELETED : 0;
}

}  // namespace

int state_delete(const StateEditPolicy& P, DB_STREAM* s, const DB_REGINFO& r, const std::u16string& where,
                 const DB_STATE_SELECT* ss, const DB_LOGFILE_INFO* log) {
  return sd_delete(P, s, r, where, ss, log, !where.empty());
}

int state_delete_by_ids(const StateEditPolicy& P, DB_STREAM* s, const DB_REGINFO& r, const int64_t* ids, int32_t count,
                        const DB_STATE_SELECT* ss) {
  DB_INSTANCE* inst = common_state(s)->instance;
  if (count <= sd_kIdsInText) {
    std::u16string where = P.column_name(r.rowid_column) + u" IN (";
    for (int32_t i = 0; i < count; ++i) where += (i ? u"," : u"") + vyr::common::db_decimal(ids[i]);
    return sd_delete(P, s, r, where + u")", ss, nullptr, false);
  }
  // Many ids go through a temporary log file that the versioned read joins.
  DB_LOGFILE_INFO log;
  if (int rc = state_ids_log(P, inst, r, ids, count, &log)) return rc;
  int rc = sd_delete(P, s, r, std::u16string(), ss, &log, false);
  const int deleted = DB_log_delete(inst, log.name);
  return rc != 0 ? rc : (deleted == 0 ? 0 : deleted);
}

int state_delete_execute(const StateEditPolicy& P, DB_STREAM* s, SdCtx& x, const DB_REGINFO& r,
                         const std::u16string& where, const DB_STATE_SELECT* ss) {
  int32_t rows = 0;
  int rc = S_stream_delete_state_where(P, s, x, r, where, ss, nullptr, !where.empty(), &rows);
  if (rc != 0) return rc;
  rc = S_stream_delete_state_finish(P, s, x, r);
  if (rc != 0) {
    MUB_print_vyrerr(db_instance_get_log(common_state(s)->instance), VYR_LOG_ERROR,
                     "Error in DB_stream_execute_delete_state()\n");
    return rc;
  }
  return rows == 0 ? QO_NO_ROWS_DELETED : 0;
}

}  // namespace vyr::cli
