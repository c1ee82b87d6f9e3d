/*
 * Copies the XML documents, their index values and the raster side-table rows that a set of
 * business rows refers to into the history registration's tables. The populate calls copy outright
 * and bind repeated (lineage name, state id) pairs; the archive calls add what the history lacks
 * and bind two lineage stretches. Both build INSERT ... SELECT texts around the caller's source
 * fragment, and exec_copy fills that fragment's markers in order of appearance. Inserts run one
 * after another and the first failure ends the call. Nothing here commits or rolls back, so
 * inserts made before a failure are left to the caller.
 */
#include "vyr/cli/archive/history_copies.h"

#include <string>
#include <vector>

#include "vyr/backend/raster_storage.h"
#include "vyr/cli/versioning/archive_catalogue.h"
#include "vyr/common/state.h"
#include "vyr/common/sql_fragment.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::cli {

namespace {
// Named apart from the sources compiled beside it.
namespace history_copies {

using Text = std::u16string;

// An INSERT ... SELECT that finds nothing to copy is a success: the build's own no-row code and
// QO_NO_MORE_ROWS count like 0.
bool copied(const HistoryCopyNames& names, int rc) { return rc == 0 || rc == names.no_row || rc == QO_NO_MORE_ROWS; }

Text number(int64_t n) { return vyr::core::widen(std::to_string(n)); }

// One copy with its markers bound from `values` in order; more markers than values is no
// copy at all (-66).
int exec_copy(DB_INSTANCE* inst, const HistoryCopyNames& names, const Text& sql, const std::vector<int64_t>& values,
              const char* failure) {
  const int markers = vyr::common::db_sql_count_markers(sql);
  // Surplus values are ignored, so callers may pass a list longer than the text needs: six values
  // for a text with two markers bind the first two. A negative count is refused here as well,
  // before it is used as a size.
  if (markers < 0 || size_t(markers) > values.size()) return QO_INVALID_PARAM_VALUE;
  // Each marker is declared as an 8-byte integer at prepare time, which is why setInt64 serves for
  // lineage names and state ids alike.
  std::vector<vyr::common::CursorParam> params(size_t(markers), vyr::common::CursorParam{DB_CT_INT64, 8});
  vyr::odbc::CliCursor st;
  int rc = st.prepareWithParams(inst, nullptr, sql, params);
  // Marker positions count from 1, the values from 0. The first bind that fails ends the loop and
  // skips the execute.
  for (int i = 0; rc == 0 && i < markers; ++i) rc = st.setInt64(int16_t(i + 1), 0, values[size_t(i)]);
  if (rc == 0) rc = st.execute();
  if (copied(names, rc)) {
    st.close();
    return 0;
  }
  // The diagnostics come from the statement, so they are handed on before it is closed; `rc` keeps
  // the code of the step that failed.
  names.keep_error(inst, st.lastError());
  st.close();
  MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, failure, rc, sql.c_str());
  return rc;
}

// Repeats the pair `count` times: lineage 7, state 40 and count 2 give 7, 40, 7, 40. The text's
// markers must therefore alternate lineage name, state id.
std::vector<int64_t> pairs_of(int64_t lineage_name, int64_t state_id, size_t count) {
  std::vector<int64_t> v;
  for (size_t i = 0; i < count; ++i) v.insert(v.end(), {lineage_name, state_id});
  return v;
}

// Flattens exactly two records into six values, each as lineage name, high id, low id: {5, 9, 3}
// and {5, 3, 0} give 5, 9, 3, 5, 3, 0. A non-null pointer must thus lead to two records. Null
// gives no values, which suits a source without markers; exec_copy refuses one that has them.
std::vector<int64_t> stretch_values(const DB_LINEAGE_SUBQUERY* records) {
  std::vector<int64_t> values;
  for (int i = 0; records && i < 2; ++i)
    values.insert(values.end(), {records[i].lineage_name, records[i].high_id, records[i].low_id});
  return values;
}

// Indexed by a statement's place in db_history_raster_copy_sql: raster, band, auxiliary, block.
// Reordering the texts there means reordering these messages too.
const char* const kHistoryFailures[] = {
    "S_populate_history_raster: %d Error populating ras table. SQL: %U\n",
    "S_populate_history_raster: %d Error populating bnd table. SQL: %U\n",
    "S_populate_history_raster: %d Error populating aux table. SQL: %U\n",
    "S_populate_history_raster: %d Error populating blk table. SQL: %U\n",
};
// The on-demand copies' order: raster, auxiliary, block, band.
const char* const kArchiveFailures[] = {
    "S_populate_history_raster: %d Error populating ras table. SQL: %U\n",
    "S_populate_history_raster: %d Error populating aux table. SQL: %U\n",
    "S_populate_history_raster: %d Error populating blk table. SQL: %U\n",
    "S_populate_history_raster: %d Error populating bnd table. SQL: %U\n",
};

// Looks the raster column up by "owner.table" without naming a column, and passes the look-up's
// code on unchanged.
int raster_records(DB_INSTANCE* inst, const DB_REGINFO& reg, QO_RASTERCOLUMN* out) {
  const Text table = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
  return DB_rastercolumn_get_info_by_name(inst, nullptr, table.c_str(), nullptr, nullptr, out);
}

// The documents of the listed XML columns for the rows of "SELECT <column> <from>" (its
// markers bound from `values`), and their index rows; on demand only what the history
// lacks.
int copy_history_xmls(DB_INSTANCE* inst, const HistoryCopyNames& names, const DB_REGINFO& business,
                      const DB_REGINFO& history, const Text& from, const std::vector<Text>* columns,
                      const std::vector<int64_t>& values, bool on_demand, const char* doc_failure,
                      const char* idx_failure) {
  if (!inst) return QO_INVALID_POINTER;
  const Text catalogue = names.xml_columns(inst);
  std::vector<ArchiveXmlColumn> own, kept;
  if (int rc = db_archive_xml_columns(inst, catalogue, names.name_len, business.registration_id, &own)) return rc;
  // A business table without XML columns is done at once, before the history's catalogue rows are
  // read.
  if (own.empty()) return 0;
  if (int rc = db_archive_xml_columns(inst, catalogue, names.name_len, history.registration_id, &kept)) return rc;
  for (const ArchiveXmlColumn& b : own) {
    // A null list means every XML column of the business table; otherwise the build's name rule
    // decides which ones are listed.
    bool listed = !columns;
    for (size_t i = 0; columns && i < columns->size(); ++i) listed = listed || names.same_name((*columns)[i], b.name);
    // Business and history columns have ids of their own, so they are paired by name, the first
    // match winning. A column that is not listed or has no counterpart in the history is skipped
    // without an error.
    const ArchiveXmlColumn* h = nullptr;
    for (const ArchiveXmlColumn& k : kept)
      if (!h && names.same_name(k.name, b.name)) h = &k;
    if (!listed || !h) continue;
    const Text column = names.identifier(b.name);
    if (column.empty()) return QO_INVALID_NAME;
    // Each document table is named with its own side's column id and registration; mixing the two
    // would address another column's table.
    const Text hdoc = names.xml_doc_table(h->id, history), bdoc = names.xml_doc_table(b.id, business);
    Text doc = u"INSERT INTO " + hdoc +
               u" (vyr_xml_id,doc_property,xml_doc,xml_doc_val) SELECT vyr_xml_id,doc_property,xml_doc,xml_doc_val"
               u" FROM " +
               bdoc + u" WHERE vyr_xml_id IN (SELECT " + column + from + u")";
    // On demand the same rows may be archived again, so ids already in the history's document
    // table are left out. This adds no marker, and the order of the bound values stays as it was.
    if (on_demand) doc += u" AND vyr_xml_id NOT IN (SELECT vyr_xml_id FROM " + hdoc + u")";
    if (int rc = exec_copy(inst, names, doc, values, doc_failure)) return rc;
    // Index values are copied when both columns have an index; otherwise the documents alone are
    // enough.
    if (b.index_id <= 0 || h->index_id <= 0) continue;
    // Every value of a tag: its string value too, which the text and number columns do
    // not hold. The history's index is a definition of its own, so each row takes the
    // history's tag of the same name: a business tag id would name another index's tag.
    const Text hidx = names.xml_idx_table(h->id, history);
    // Both joins read the same tags table, once as `bt` under the business index and once as `ht`
    // under the history's. They are inner joins, so values of a tag whose name the history's index
    // does not have are left behind.
    const Text tags = names.xml_index_tags(inst);
    Text idx = u"INSERT INTO " + hidx +
               u" (vyr_xml_id, tag_id, double_tag, string_tag, text_tag) SELECT x.vyr_xml_id, "
               u"ht.tag_id, x.double_tag, x.string_tag, x.text_tag FROM " +
               names.xml_idx_table(b.id, business) + u" x JOIN " + tags + u" bt ON bt.index_id = " +
               number(b.index_id) + u" AND bt.tag_id = x.tag_id JOIN " + tags + u" ht ON ht.index_id = " +
               number(h->index_id) + u" AND ht.tag_name = bt.tag_name WHERE x.vyr_xml_id IN (SELECT vyr_xml_id FROM " +
               hdoc + u")";
    // The test is per document, not per value: a document with at least one index row in the
    // history is passed over whole.
    if (on_demand) idx += u" AND x.vyr_xml_id NOT IN (SELECT vyr_xml_id FROM " + hidx + u")";
    // The rows are chosen through the history's document table, so the document insert above has
    // to run first. The index ids are written into the text and the source is not part of it, so
    // there is nothing to bind and the build's plain execute is used.
    const int rc = names.execute(inst, idx);
    if (!copied(names, rc)) {
      MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, idx_failure, rc, idx.c_str());
      return rc;
    }
  }
  return 0;
}

}  // namespace history_copies
}  // namespace

using namespace history_copies;

// Binds three pairs at the most, so the text may hold up to six markers; one with more gives
// QO_INVALID_PARAM_VALUE.
int db_exec_lineage_copy(DB_INSTANCE* inst, const HistoryCopyNames& names, const Text& sql, int64_t lineage_name,
                         int64_t state_id, const char* failure) {
  return exec_copy(inst, names, sql, pairs_of(lineage_name, state_id, 3), failure);
}

int db_exec_partial_lineage_copy(DB_INSTANCE* inst, const HistoryCopyNames& names, const Text& sql,
                                 const DB_LINEAGE_SUBQUERY* records, const char* failure) {
  return exec_copy(inst, names, sql, stretch_values(records), failure);
}

int db_populate_history_xmls(DB_INSTANCE* inst, const HistoryCopyNames& names, const DB_REGINFO& business,
                             const DB_REGINFO& history, const Text& source, const std::vector<Text>& columns,
                             int64_t lineage_name, int64_t state_id) {
  // Half the marker count rounded up gives the pairs needed: 2 markers take one pair, 3 take two
  // pairs with the last value unused. `source` is what follows FROM, without the keyword.
  const int markers = vyr::common::db_sql_count_markers(source);
  return copy_history_xmls(inst, names, business, history, u" FROM " + source, &columns,
                           pairs_of(lineage_name, state_id, size_t(markers + 1) / 2), false,
                           "S_populate_history_xmls: %d Error populating xmldoc table. SQL: %U\n",
                           "S_populate_history_xmls: %d Error populating xmldix table.  SQL: %U\n");
}

// Takes all XML columns, as no list is passed. Unlike in db_populate_history_xmls, `source` brings
// its own FROM.
int db_archive_table_xmls(DB_INSTANCE* inst, const HistoryCopyNames& names, const DB_REGINFO& business,
                          const DB_REGINFO& history, const Text& source, const DB_LINEAGE_SUBQUERY* records) {
  return copy_history_xmls(inst, names, business, history, source, nullptr, stretch_values(records), true,
                           "DB_registered_table_archive_table: %dError populating xmldoc table: %U\n",
                           "DB_registered_table_archive_table: %dError populating xmlidx table: %U\n");
}

// `source` follows the FROM written here. An empty result means the column's name was refused,
// which the caller turns into QO_INVALID_NAME.
std::vector<Text> db_history_raster_copy_sql(const HistoryCopyNames& names, const QO_RASTERCOLUMN& business,
                                             const QO_RASTERCOLUMN& history, const Text& source) {
  const Text column = names.identifier(vyr::core::wstr(business.column_name));
  if (column.empty()) return {};
  auto b = [&](RasterSideTable t) { return names.raster_table(business, t); };
  auto h = [&](RasterSideTable t) { return names.raster_table(history, t); };
  const Text rasters = u" WHERE raster_id IN (SELECT " + column + u" FROM " + source + u")";
  // Auxiliary and block rows are keyed by band, so the rasters are first resolved to band ids
  // through the business band table. The source still occurs once, so all four texts have the same
  // number of markers.
  const Text bands = u" WHERE rasterband_id IN (SELECT  rasterband_id FROM " + b(RasterSideTable::band) +
                     u" WHERE raster_id IN (SELECT " + column + u" FROM " + source + u"))";
  // SELECT * without a column list needs each history table to have the columns of its business
  // table in the same order.
  return {
      u"INSERT INTO " + h(RasterSideTable::raster) + u" SELECT * FROM " + b(RasterSideTable::raster) + rasters,
      u"INSERT INTO " + h(RasterSideTable::band) + u" SELECT * FROM " + b(RasterSideTable::band) + rasters,
      u"INSERT INTO " + h(RasterSideTable::aux) + u" SELECT * FROM " + b(RasterSideTable::aux) + bands,
      u"INSERT INTO " + h(RasterSideTable::block) + u" SELECT * FROM " + b(RasterSideTable::block) + bands,
  };
}

std::vector<Text> db_archive_raster_copy_sql(const HistoryCopyNames& names, const QO_RASTERCOLUMN& business,
                                             const QO_RASTERCOLUMN& history, const Text& source) {
  const Text column = names.identifier(vyr::core::wstr(business.column_name));
  if (column.empty()) return {};
  auto b = [&](RasterSideTable t) { return names.raster_table(business, t); };
  auto h = [&](RasterSideTable t) { return names.raster_table(history, t); };
  // Here `source` starts with its own FROM, so only a space is put before it.
  const Text rasters = u" WHERE raster_id IN (SELECT " + column + u" " + source + u")";
  const Text lacking = u" AND raster_id NOT IN (SELECT raster_id FROM ";
  // Picks the bands of rasters that have no band row in the history yet. Auxiliary and block
  // copies both rely on this, so the band table must be filled last: once it held the new bands,
  // no raster would count as lacking and both copies would find nothing.
  const Text band_rows = u" WHERE rasterband_id IN (SELECT rasterband_id FROM " + b(RasterSideTable::band) + rasters +
                         lacking + h(RasterSideTable::band) + u"))";
  return {
      u"INSERT INTO " + h(RasterSideTable::raster) + u" SELECT * FROM " + b(RasterSideTable::raster) + rasters +
          lacking + h(RasterSideTable::raster) + u")",
      u"INSERT INTO " + h(RasterSideTable::aux) + u" SELECT * FROM " + b(RasterSideTable::aux) + band_rows,
      u"INSERT INTO " + h(RasterSideTable::block) + u" SELECT * FROM " + b(RasterSideTable::block) + band_rows,
      u"INSERT INTO " + h(RasterSideTable::band) + u" SELECT * FROM " + b(RasterSideTable::band) + rasters + lacking +
          h(RasterSideTable::band) + u")",
  };
}

int db_history_raster_copies_run(DB_INSTANCE* inst, const HistoryCopyNames& names, const QO_RASTERCOLUMN& business,
                                 const QO_RASTERCOLUMN& history, const Text& source, bool on_demand,
                                 int64_t lineage_name, int64_t state_id, const DB_LINEAGE_SUBQUERY* records) {
  if (!inst) return QO_INVALID_POINTER;
  const std::vector<Text> texts = on_demand ? db_archive_raster_copy_sql(names, business, history, source)
                                            : db_history_raster_copy_sql(names, business, history, source);
  if (texts.empty()) return QO_INVALID_NAME;
  // Texts and failure messages go by the same index, and the first failure leaves the remaining
  // tables uncopied.
  for (size_t i = 0; i < texts.size(); ++i) {
    const int rc =
        on_demand ? db_exec_partial_lineage_copy(inst, names, texts[i], records, kArchiveFailures[i])
                  : exec_copy(inst, names, texts[i],
                              pairs_of(lineage_name, state_id,
                                       size_t(vyr::common::db_sql_count_markers(texts[i]) + 1) / 2),
                              kHistoryFailures[i]);
    if (rc != 0) return rc;
  }
  return 0;
}

int db_populate_history_raster(DB_INSTANCE* inst, const HistoryCopyNames& names, const DB_REGINFO& business,
                               const DB_REGINFO& history, const Text& source, int64_t lineage_name,
                               int64_t state_id) {
  if (!inst) return QO_INVALID_POINTER;
  // Both records are read before the first insert, so a failed look-up on either side leaves the
  // history untouched.
  QO_RASTERCOLUMN b{}, h{};
  if (int rc = raster_records(inst, business, &b)) return rc;
  if (int rc = raster_records(inst, history, &h)) return rc;
  return db_history_raster_copies_run(inst, names, b, h, source, false, lineage_name, state_id, nullptr);
}

int db_archive_table_raster(DB_INSTANCE* inst, const HistoryCopyNames& names, const DB_REGINFO& business,
                            const DB_REGINFO& history, const Text& source, const DB_LINEAGE_SUBQUERY* records) {
  if (!inst) return QO_INVALID_POINTER;
  QO_RASTERCOLUMN b{}, h{};
  if (int rc = raster_records(inst, business, &b)) return rc;
  if (int rc = raster_records(inst, history, &h)) return rc;
  // The zeros stand in for the lineage name and state id, which the on-demand branch does not
  // read; its values come from `records`.
  return db_history_raster_copies_run(inst, names, b, h, source, true, 0, 0, records);
}

}  // namespace vyr::cli
