// The features of a binary history layer: the business layer's feature rows that the
// history's source rows reference, copied into the history layer's own feature table,
// and their grid rows into its grid table. Features keep their fids; several history
// rows may share one while archiving is on.
#include <array>
#include <new>
#include <string>
#include <vector>

#include "archive/ora_archive.h"
#include "catalog/ora_ddl_names.h"
#include "catalog/ora_object_names.h"
#include "statement/ora_cursor.h"
#include "statement/ora_error.h"
#include "statement/ora_number.h"
#include "statement/ora_vya.h"
#include "stream/ora_feature_rows.h"
#include "stream/ora_grid_cells.h"
#include "tables/ora_index_copies.h"
#include "vyr/backend_api.h"
#include "vyr/common/envelope_exports.h"
#include "vyr/common/grid_cells.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace vyr::ora {

namespace {

using U = std::u16string;

// On the business layer this flag makes the archive step stop after the features. On the history
// layer it keeps S_index_archived_shapes from adding grid rows and ends the first filling at the
// shape index.
constexpr int32_t kLayerLoadOnly = 0x100000;
// A layer whose grid rows are not kept by the archive step.
constexpr int32_t kLayerNoArchivedIndex = 0x40000000;
constexpr int32_t kOraLongRaw = 24;

// Layer 42 of owner GIS gives GIS.S42. The name is joined into SQL as text, so callers pass it
// through db_ddl_name_check first.
U grid_table(const QO_LAYER& l) { return U(l.owner) + u".S" + vyr::core::widen(std::to_string(l.layer_id)); }

// The layer of a registered table, looked up by its table.
int layer_of(DB_INSTANCE* inst, const DB_REGINFO& r, QO_LAYER** out) {
  if (int rc = DB_layer_get_info_by_table_name(inst, nullptr, r.table_name, nullptr, r.owner, out)) return rc;
  // A lookup can succeed and still leave no layer, so a null result becomes an error here and
  // callers may dereference *out after a 0.
  return *out ? 0 : QO_LAYER_NOEXIST;
}

// The feature table's columns as Oracle describes them, each with a blank before it
// (the list the copy writes twice); *long_raw when its points are LONG RAW.
int feature_columns(DB_INSTANCE* inst, const U& table, U* out, bool* long_raw) {
  DB_VYA vya{};
  db_vya_init(inst, &vya);
  int rc = db_vya_prepare_stmt(&vya, (u"SELECT * FROM " + table).c_str());
  *long_raw = false;
  // Columns FID and POINTS give " FID, POINTS". The leading blank matters: the copy writes the
  // list straight after the word SELECT.
  out->clear();
  // Positions count from 1. The end test sits at the bottom, after a describe, so column 1 is
  // described before define_count is looked at.
  for (int32_t column = 1; rc == 0; ++column) {
    DB_VYA_COLUMN c{};
    if (db_vya_describe_column(&vya, &c, column) != 0) {
      rc = QO_DB_IO_ERROR;
      break;
    }
    const U name = vyr::core::wstr(c.name);
    if ((rc = db_ddl_name_check(name)) != 0) break;
    if (c.type == kOraLongRaw) *long_raw = true;
    *out += (out->empty() ? u" " : u", ") + name;
    if (column >= vya.define_count) break;
  }
  db_vya_free(&vya);
  return rc;
}

// The fids a SELECT of one column gives, the source's values bound by name, 100 a fetch.
int fid_list(DB_INSTANCE* inst, const U& sql, const OraNamedNumbers& values, std::vector<int64_t>* out) {
  // Both the size of the fids array and the row count asked of the execute and of the fetches; a
  // larger request would write past the array.
  constexpr int32_t kBlock = 100;
  DB_VYA vya{};
  db_vya_init(inst, &vya);
  // Sized once before the binds: Oracle keeps the addresses and reads the numbers at execute, so
  // this vector must neither grow nor go away before then.
  std::vector<std::array<uint8_t, kOraNumberBytes>> numbers(values.size());
  vya.bind_count = int32_t(values.size());
  vya.define_count = 1;
  int64_t fids[kBlock] = {};
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) {
    db_int64_to_oracle_number(values[i].second, numbers[i].data());
    rc = db_vya_bind_by_name(&vya, values[i].first.c_str(), numbers[i].data(), kOraNumberBytes, SQLT_VNU, nullptr,
                             nullptr);
  }
  // The same array receives each block, so its rows have to be appended to *out before the next
  // fetch overwrites them.
  if (rc == 0) rc = db_vya_define_by_pos(&vya, 1, fids, sizeof(int64_t), SQLT_INT, nullptr, nullptr, nullptr);
  if (rc == 0) rc = db_vya_execute_stmt(&vya, kBlock, kExecDefault);
  int64_t before = 0;
  // 1403 is Oracle's "no data found" and may arrive together with a last, short block, so the loop
  // body runs for it too. The row count is cumulative: 250 fids give totals 100, 200 and 250, and
  // the appends take 100, 100 and 50. With exactly 100 fids the second pass has total 100 and
  // appends nothing.
  while (rc == 0 || rc == 1403) {
    const int64_t total = db_vya_get_row_count(&vya);
    out->insert(out->end(), fids, fids + (total - before));
    before = total;
    if (rc == 1403) break;
    rc = db_vya_fetch(&vya, kBlock);
  }
  if (rc == 1403) rc = 0;
  if (rc != 0) {
    // The error is read out of the statement, so this has to come before db_vya_free.
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_populate_history_layer Error fetching the features, Error (%d).\n%U\n",
                     e.code, sql.c_str());
    rc = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  return rc;
}

}  // namespace

// Runs one INSERT ... SELECT with its numbers bound by name, so the order of values does not
// matter, but Oracle refuses a name that the text does not carry. The failure text is a
// printf-style format given the error code first and the SQL second; it may use just the code.
// Oracle's own error is kept on the instance and the caller gets QO_DB_IO_ERROR.
int db_archive_copy_run(DB_INSTANCE* inst, const std::u16string& sql, const OraNamedNumbers& values,
                        const char* failure) {
  DB_VYA vya{};
  db_vya_init(inst, &vya);
  std::vector<std::array<uint8_t, kOraNumberBytes>> numbers(values.size());
  vya.bind_count = int32_t(values.size());
  int rc = db_vya_prepare_stmt(&vya, sql.c_str());
  for (size_t i = 0; rc == 0 && i < values.size(); ++i) {
    db_int64_to_oracle_number(values[i].second, numbers[i].data());
    rc = db_vya_bind_by_name(&vya, values[i].first.c_str(), numbers[i].data(), kOraNumberBytes, SQLT_VNU, nullptr,
                             nullptr);
  }
  if (rc == 0) rc = db_vya_execute(&vya, 1);
  if (rc != 0) {
    DB_OCI_ERROR e{};
    db_vya_get_error(&e, &vya);
    db_instance_set_dbms_error(inst, &e);
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, failure, e.code, sql.c_str());
    rc = QO_DB_IO_ERROR;
  }
  db_vya_free(&vya);
  return rc;
}

// Collects in *out what the filling and the step need to know about both layers, so that neither
// has to look up names or flags again. It changes no table. On an error *out may be partly filled
// and must not be used.
int db_archive_history_layers(DB_INSTANCE* inst, const DB_REGINFO& business, const DB_REGINFO& history,
                              OraHistoryLayers* out) {
  QO_LAYER* l = nullptr;
  if (int rc = layer_of(inst, business, &l)) return rc;
  // Copied by value because l is pointed at the history layer by the next lookup.
  const QO_LAYER from = *l;
  if (int rc = layer_of(inst, history, &l)) return rc;
  const QO_LAYER to = *l;
  if (!db_feature_storage_kind(from.eflags) || !db_feature_storage_kind(to.eflags)) return QO_UNSUPPORTED_STORAGE;
  out->history_layer_id = to.layer_id;
  out->load_only = (from.eflags & kLayerLoadOnly) != 0;
  out->history_load_only = (to.eflags & kLayerLoadOnly) != 0;
  // Decides how the step makes grid rows. Sizes 100, 0, 0 on both sides let the rows be copied as
  // they are; 100 against 200 means the cells differ and have to be computed anew.
  out->same_grid = from.gsize1 == to.gsize1 && from.gsize2 == to.gsize2 && from.gsize3 == to.gsize3;
  out->features = db_make_feature_table_name_for_layer(&from, true);
  out->history_features = db_make_feature_table_name_for_layer(&to, true);
  out->grid = grid_table(from);
  out->history_grid = grid_table(to);
  out->spatial_column = from.spatial_column;
  out->history_spatial_column = to.spatial_column;
  // Table and column names cannot be bound and are joined into the statements as text. Checking
  // them here is what lets the later methods use these fields without a check of their own.
  for (const U* name : {&out->features, &out->history_features, &out->grid, &out->history_grid, &out->spatial_column,
                        &out->history_spatial_column})
    if (int rc = db_ddl_name_check(*name)) return rc;
  // The list comes from the history's feature table, and the copy selects the same names from the
  // business's, which therefore must have them all. Whether points are LONG RAW is likewise judged
  // by the history's table.
  return feature_columns(inst, out->history_features, &out->columns, &out->long_raw);
}

// Computes grid rows for the features of a layer that have none in its grid table, from the
// envelopes stored with them. Features that already have rows are left out by the query, so a
// repeated call does not double them.
int S_index_archived_shapes(DB_INSTANCE* inst, const QO_LAYER& layer) {
  if (layer.eflags & (kLayerLoadOnly | kLayerNoArchivedIndex)) return 0;
  try {
    // The release is read once and kept on the instance; the grid rule depends on its major and
    // minor numbers.
    if (inst->release.release == 0)
      if (int rc = DB_instance_get_release(inst, &inst->release)) return rc;
    vyr::common::GridRule rule;
    if (int rc = db_ora_grid_rule(inst->config, &layer, inst->release.major, inst->release.minor, &rule)) return rc;
    const U f = db_make_feature_table_name_for_layer(&layer, true), s = grid_table(layer);
    for (const U* name : {&f, &s})
      if (int rc = db_ddl_name_check(*name)) return rc;
    // Two cursors are open at once, the insert adding to the table the read's subquery looks at.
    // Oracle answers a query as of its start, so the new rows do not change which features are
    // read.
    OraCursor read, insert;
    int rc = read.prepare(inst, nullptr,
                          u"SELECT fid, eminx, eminy, emaxx, emaxy FROM " + f + u" WHERE fid NOT IN (SELECT sp_fid FROM " +
                              s + u")");
    if (rc == 0) rc = insert.prepare(inst, nullptr,
                                     u"INSERT INTO " + s + u" VALUES ( :fid, :gx, :gy, :eminx, :eminy, :emaxx, :emaxy )");
    if (rc != 0) return rc;
    std::vector<vyr::common::GridCell> cells;
    // The execute already delivers the first row, so the body runs before the first fetch.
    for (rc = read.execute(); rc == 0; rc = read.fetch()) {
      int ind = 0;
      int64_t fid = 0;
      double e[4] = {};
      rc = read.getInt64(1, &ind, &fid);
      // Columns 2 to 5 land in e[0] to e[3] as min x, min y, max x, max y, which is why the test
      // below compares e[0] with e[2].
      for (int i = 0; i < 4 && rc == 0; ++i) rc = read.getDouble(i + 2, &ind, &e[i]);
      if (rc != 0) break;
      // A feature without an envelope has no rows.
      if (e[0] > e[2]) continue;
      int64_t envelope[4] = {};
      if (int c = vyr::common::db_envelope_to_system(&layer, e, envelope)) return c;
      // The vector is reused between features; cells left from the one before would be inserted a
      // second time.
      cells.clear();
      if (int c = vyr::common::db_spix_feature_cells(rule, fid, envelope, &cells)) return c;
      for (const vyr::common::GridCell& cell : cells) {
        // The order must match the markers of the INSERT, as the values are set by position, 1 for
        // the fid to 7 for emaxy.
        const int64_t v[7] = {cell.fid, cell.gx, cell.gy, cell.eminx, cell.eminy, cell.emaxx, cell.emaxy};
        int w = 0;
        for (int i = 0; i < 7 && w == 0; ++i) w = insert.setInt64(i + 1, 0, v[i]);
        if (w == 0) w = insert.execute();
        if (w != 0) {
          MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_index_archived_shapes: Execute Error (%d).\n",
                           int(insert.lastError().native));
          return QO_DB_IO_ERROR;
        }
      }
    }
    // The loop ends with a nonzero rc. Running out of rows is the normal end; a failed execute,
    // fetch or column read falls through to the error below.
    if (rc == QO_NO_MORE_ROWS) return 0;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_ERROR, "S_index_archived_shapes: OCI Execute/Fetch Error (%d).\n",
                     int(read.lastError().native));
    return QO_DB_IO_ERROR;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// The form of source depends on step. With step it brings its own FROM and follows the column name
// directly; without, it is what stands after a FROM added here. Mixing the two gives a statement
// Oracle cannot parse. The markers in source must match the names in values.
int S_populate_history_layer(DB_INSTANCE* inst, const OraHistoryLayers& l, const std::u16string& source, bool step,
                             const OraNamedNumbers& values) {
  try {
    // The first filling copies every feature the state's rows reference, the archive
    // step those the history layer lacks.
    const U referenced = u" WHERE fid IN (SELECT " + l.spatial_column +
                         (step ? u" " + source + u" ) AND fid NOT IN (SELECT fid FROM " + l.history_features + u" )"
                               : u" FROM " + source + u" )");
    if (l.long_raw) {
      // LONG RAW points cannot go through a statement's SELECT: each feature is copied
      // through its values, under its own fid.
      std::vector<int64_t> fids;
      // The fids are read to the end and the statement freed before the first feature is copied.
      if (int rc = fid_list(inst, u"SELECT fid FROM " + l.features + referenced, values, &fids)) return rc;
      // The fid is passed twice, as the one to read and the one to write. The first failure ends
      // the loop, and features copied before it are not undone here.
      for (int64_t fid : fids)
        if (int rc = db_archive_copy_long_raw_feature(
                inst, l.features, l.history_features, fid, fid,
                "S_populate_history_layer Error fetching the features, Error (%d).\n%U\n",
                "S_populate_history_layer Error populating history layer, Error (%d).\n%U\n"))
          return rc;
      return 0;
    }
    const U sql =
        u"INSERT INTO " + l.history_features + u" (" + l.columns + u" ) SELECT" + l.columns + u" FROM " + l.features +
        referenced;
    return db_archive_copy_run(inst, sql, values, "S_populate_history_layer Error populating history layer, Error (%d).\n");
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

// Fills the history layer for the first time from one state. The source must carry the markers
// :source_lineage_name and :source_state_id. Features go in first, then the shape index, then the
// grid rows.
int db_archive_history_layer_fill(DB_INSTANCE* inst, const OraHistoryLayers& l, const DB_REGINFO& history,
                                  const std::u16string& source, const DB_STATE_INFO& state) {
  const OraNamedNumbers values = {{":source_lineage_name", state.lineage_name}, {":source_state_id", state.state_id}};
  if (int rc = S_populate_history_layer(inst, l, source, false, values)) return rc;
  // The history layer's shape index: in load-only mode the only index it gets (one made
  // before counts), else its result is not used and the grid rows follow.
  const U index = u"A" + vyr::core::widen(std::to_string(l.history_layer_id)) + u"_IX1";
  const U table = U(history.owner) + u"." + history.table_name;
  const int rc = S_create_adds_tab_shape_index(inst, table.c_str(), index, l.history_spatial_column,
                                               history.config_keyword);
  if (l.history_load_only) return rc == QO_INDEX_EXISTS ? 0 : rc;
  // Takes the grid rows of the features the state's rows reference, except for fids the history's
  // grid already holds.
  const U cursor = u"SELECT * FROM " + l.grid + u" WHERE sp_fid IN (SELECT " + l.spatial_column + u" FROM " + source +
                   u")              AND sp_fid NOT IN (SELECT sp_fid FROM " + l.history_grid + u")";
  return S_populate_history_rows(inst, cursor, l.history_grid, state);
}

// Features have to be copied before grid rows: with different grids the rows are computed from
// what stands in the history's feature table.
int db_archive_history_layer_step(DB_INSTANCE* inst, const OraHistoryLayers& l, const DB_REGINFO& history,
                                  const std::u16string& source, const OraNamedNumbers& values) {
  if (int rc = S_populate_history_layer(inst, l, source, true, values)) return rc;
  if (l.load_only) return 0;
  // Layers of different grids: the new features' rows are computed under the history's.
  if (!l.same_grid) {
    QO_LAYER* layer = nullptr;
    if (int rc = layer_of(inst, history, &layer)) return rc;
    // This works on the whole history layer, not just this step's features: a feature left without
    // grid rows earlier gets them now.
    return S_index_archived_shapes(inst, *layer);
  }
  // SELECT * without a column list needs both grid tables to have the same columns in the same
  // order.
  return db_archive_copy_run(inst,
                  u"INSERT INTO " + l.history_grid + u" SELECT * FROM " + l.grid + u" WHERE sp_fid IN (SELECT " +
                      l.history_spatial_column + u" " + source + u")            AND sp_fid NOT IN (SELECT sp_fid FROM " +
                      l.history_grid + u")",
                  values, "DB_registered_table_archive_table: %dError populating S table: %U\n");
}

}  // namespace vyr::ora
