// History tables of multiversioned tables: the history table is made beside the
// business table, filled with the rows current in a state, and later takes the changes
// of each saved stretch of a lineage. Every version carries its from-date and to-date
// (UTC, as every archive stamp); the current one ends at the open end.
//
// Each export is one transaction on the primary connection: a failure rolls back what
// the call did, and the history keeps the versions it had.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "archive/pg_archive.h"
#include "catalog/pg_dbtune.h"
#include "statement/pg_names.h"
#include "catalog/pg_systab_util.h"
#include "statement/pg_connection.h"
#include "statement/pg_dbms.h"
#include "statement/pg_session.h"
#include "connection/pg_text.h"
#include "statement/pg_trans.h"
#include "registry/pg_registration.h"
#include "shared_state/pg_id_generators.h"
#include "shared_state/pg_pinfo.h"
#include "statement/pg_cursor.h"
#include "stream/pg_stream_query.h"
#include "tables/pg_table_catalog.h"
#include "tables/pg_table_index.h"
#include "tables/pg_table_privileges.h"
#include "versioning/pg_delta_sql.h"
#include "versioning/pg_version_sql.h"
#include "xml/pg_xml.h"
#include "raster_store/pg_raster_store.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/column_def.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/state_select_one.h"
#include "vyr/core/vtime.h"
#include "vyr/errors.h"

namespace vyr::pg {
namespace {

using U = std::u16string;

constexpr int32_t kRowIds = 2;         // id type of row ids
constexpr int32_t kTableStorage = 0;        // DBTUNE B_STORAGE
constexpr int32_t kToDateIndexStorage = 5;  // DBTUNE B_INDEX_TO_DATE
constexpr int32_t kIdRange = 100;      // row ids are taken from the history's generator in ranges this size
constexpr int32_t kIdTakesMax = 1000000;  // bounds the taking loop: a generator handing out nothing ends it

U id_text(int64_t v) { return from_utf8(std::to_string(v)); }
std::string narrow_text(const U& w) { return vyr::core::narrow(w.c_str()); }
bool same_name(const U& a, const U& b) { return wcasecmp(a.c_str(), b.c_str()) == 0; }

int run_sql(DB_INSTANCE* inst, const U& sql) { return db_execute_direct_primary(inst, sql.c_str(), 1, 0); }

// Every part that goes into the text as it stands must be a plain identifier.
int check_names(DB_INSTANCE* inst, std::initializer_list<const VYRWCHAR*> names) {
  for (const VYRWCHAR* n : names)
    if (!n || !n[0] || DB_check_identifier(inst, n) != 0) return QO_INVALID_NAME;
  return 0;
}

U qualified(const DB_REGINFO* r) { return U(r->owner) + u"." + U(r->table_name); }

// A UTC moment (seconds since 1970) as timestamp text.
int utc_text(int64_t seconds, U* out) {
  struct tm t {};
  if (int rc = MUB_gmtime(seconds, &t)) return rc;
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                t.tm_hour, t.tm_min, t.tm_sec);
  *out = from_utf8(text);
  return 0;
}

void keep_error_and_roll_back(DB_INSTANCE* inst) {
  const DB_XERR saved = inst->common.xerr;
  db_trans_rollback(inst);
  inst->common.xerr = saved;
}

int finish(DB_INSTANCE* inst, int rc) {
  if (rc == 0) return db_trans_commit(inst);
  keep_error_and_roll_back(inst);
  return rc;
}

int registration_of_id(DB_INSTANCE* inst, int32_t id, DB_REGINFO* out) {
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  return h.registration_by_id_hook ? h.registration_by_id_hook(h.server_context, id, out)
                                   : db_registry_get_by_id(inst, id, out);
}

// The history table and the columns a version copies from the business table: the
// history's own columns less its row id and the two dates.
struct History {
  const DB_REGINFO* reg = nullptr;
  U table;  // owner.table
  U rowid, from, to;
  U business_rowid;
  std::vector<U> columns;
};

int history_of(DB_INSTANCE* inst, const DB_REGINFO* business, const DB_REGINFO* history, const VYRWCHAR* from,
               const VYRWCHAR* to, History* out) {
  if (int rc = check_names(inst, {business->owner, business->table_name, business->rowid_column, history->owner,
                                  history->table_name, history->rowid_column, from, to}))
    return rc;
  out->reg = history;
  out->table = qualified(history);
  out->rowid = history->rowid_column, out->from = from, out->to = to;
  out->business_rowid = business->rowid_column;
  std::vector<PgTableColumn> described;
  if (int rc = db_table_columns_of(inst, out->table, &described)) return rc;
  out->columns.clear();
  for (const PgTableColumn& c : described) {
    if (same_name(c.name, out->rowid) || same_name(c.name, out->from) || same_name(c.name, out->to)) continue;
    if (DB_check_identifier(inst, c.name.c_str()) != 0) return QO_INVALID_NAME;
    out->columns.push_back(c.name);
  }
  return out->columns.empty() ? QO_TABLE_NOEXIST : 0;
}

// The business table as the state has it: a derived table ending with its alias v.
int versioned_view(DB_INSTANCE* inst, const DB_REGINFO* business, const History& h, int64_t state,
                   int64_t lineage_name, U* view) {
  if (h.columns.size() > 32767) return QO_INVALID_PARAM_VALUE;
  vyr::common::OneTableStateSelect one;
  vyr::common::db_state_select_one_table(business->registration_id, u"v", vyr::core::wstr(business->rowid_column),
                                         h.columns, PG_FILTER_NORMAL, state, lineage_name, &one);
  return db_state_select_table_sql(inst, &one.select, qualified(business).c_str(), 0, nullptr, view, nullptr);
}

// Row ids of the history, taken in ranges; the ids of a range left over go back.
struct RowIds {
  DB_INSTANCE* inst;
  U get_ids, return_ids;
  std::vector<std::pair<int64_t, int32_t>> ranges;  // base, count

  int take(int64_t wanted) {
    int64_t have = 0;
    for (int32_t i = 0; have < wanted && i < kIdTakesMax; ++i) {
      int32_t base = 0, got = 0;
      const int32_t ask = int32_t(std::min<int64_t>(kIdRange, wanted - have));
      if (int rc = db_generator_get_range_int(inst, kRowIds, get_ids.c_str(), std::max(ask, kIdRange), &base, &got))
        return rc;
      if (got <= 0) return QO_FAILURE;
      ranges.emplace_back(base, got);
      have += got;
    }
    return have >= wanted ? 0 : QO_FAILURE;
  }
  // The ids as an array literal, exactly `used` of them; the rest is handed back.
  int literal(int64_t used, U* out) {
    std::string text = "{";
    int64_t n = 0;
    for (auto& [base, count] : ranges) {
      int32_t i = 0;
      for (; i < count && n < used; ++i, ++n) text += (n ? "," : "") + std::to_string(base + i);
      if (i < count) {
        if (int rc = db_generator_return_range(inst, kRowIds, return_ids.c_str(), count - i, base + i)) return rc;
        count = i;
      }
    }
    *out = from_utf8(text + "}");
    return 0;
  }
};

int row_ids_for(DB_INSTANCE* inst, const DB_REGINFO* history, RowIds* ids) {
  VYRWCHAR get_ids[PG_OBJECT_NAME_LEN] = {}, return_ids[PG_OBJECT_NAME_LEN] = {};
  if (int rc = db_make_get_ids_procedure_name(history->owner, history->registration_id, get_ids)) return rc;
  if (int rc = db_make_return_ids_procedure_name(history->owner, history->registration_id, return_ids)) return rc;
  ids->inst = inst;
  ids->get_ids = get_ids;
  ids->return_ids = return_ids;
  return 0;
}

// New versions, from `from` to the open end, of the rows of the view that the filter
// keeps ("" or a condition on v). Each takes a row id of the history.
int insert_versions(DB_INSTANCE* inst, const History& h, const U& view, const U& filter, const U& from) {
  const U where = filter.empty() ? U() : u" WHERE " + filter;
  int64_t count = 0;
  if (int rc = db_select_int64(inst, (u"SELECT count(*) FROM " + view + where).c_str(), &count)) return rc;
  if (count == 0) return 0;
  RowIds ids;
  if (int rc = row_ids_for(inst, h.reg, &ids)) return rc;
  int rc = ids.take(count);
  U array;
  if (int rc2 = ids.literal(rc == 0 ? count : 0, &array); rc == 0) rc = rc2;
  if (rc != 0) return rc;
  U list, picked;
  for (const U& c : h.columns) {
    list += c + u", ";
    picked += u"v." + c + u", ";
  }
  // Rows and ids are paired by their position; a row without an id fails on the
  // history's NOT NULL row id, never goes in without one.
  const U sql = u"INSERT INTO " + h.table + u" (" + list + h.rowid + u", " + h.from + u", " + h.to + u") SELECT " +
                picked + u"i.vyr_id, '" + from + u"'::timestamp, '" + from_utf8(kArchiveOpenEnd) +
                u"'::timestamp FROM (SELECT " + picked + u"row_number() OVER (ORDER BY v." + h.business_rowid +
                u") AS vyr_n FROM " + view + where + u") v LEFT JOIN unnest('" + array +
                u"'::integer[]) WITH ORDINALITY AS i(vyr_id, vyr_n) ON i.vyr_n = v.vyr_n";
  return run_sql(inst, sql);
}

// The documents of the history's XML columns kept in document tables: those the rows of
// the view that the filter keeps name and the history does not hold yet, with their
// index rows. The history's index is its own definition, so tags are matched by name.
int copy_documents(DB_INSTANCE* inst, const DB_REGINFO* business, const DB_REGINFO* history, const U& view,
                   const U& filter) {
  if (!(history->object_flags & DB_REG_XML)) return 0;
  std::vector<DB_XMLCOLUMN_INFO> ours, theirs;
  if (int rc = db_xml_columns_of(inst, *business, &ours)) return rc;
  if (int rc = db_xml_columns_of(inst, *history, &theirs)) return rc;
  const U where = filter.empty() ? U() : u" WHERE " + filter;
  const U tags = from_utf8(db_systab_name(inst, "vyr_xml_index_tags"));
  for (const DB_XMLCOLUMN_INFO& b : ours) {
    if (!(b.xflags & DB_XML_DOC_TABLE)) continue;  // native documents travel in the row
    auto h = std::find_if(theirs.begin(), theirs.end(),
                          [&](const DB_XMLCOLUMN_INFO& c) { return same_name(c.column_name, b.column_name); });
    if (h == theirs.end() || !(h->xflags & DB_XML_DOC_TABLE)) return QO_NOT_XML_COLUMN;
    if (int rc = check_names(inst, {b.column_name})) return rc;
    const U ours_doc = from_utf8(db_xml_doc_table_name(*business, b.column_id));
    const U their_doc = from_utf8(db_xml_doc_table_name(*history, h->column_id));
    U sql = u"INSERT INTO " + their_doc + u" (vyr_xml_id, doc_property, xml_doc, xml_doc_val) SELECT d.vyr_xml_id, "
            u"d.doc_property, d.xml_doc, d.xml_doc_val FROM " + ours_doc + u" d WHERE d.vyr_xml_id IN (SELECT v." +
            U(b.column_name) + u" FROM " + view + where + u") AND d.vyr_xml_id NOT IN (SELECT vyr_xml_id FROM " +
            their_doc + u")";
    if (int rc = run_sql(inst, sql)) return rc;
    if (b.index_id <= 0 || h->index_id <= 0) continue;
    const U ours_idx = from_utf8(db_xml_idx_table_name(*business, b.column_id));
    const U their_idx = from_utf8(db_xml_idx_table_name(*history, h->column_id));
    sql = u"INSERT INTO " + their_idx + u" (vyr_xml_id, tag_id, double_tag, string_tag, text_tag) SELECT x.vyr_xml_id, "
          u"ht.tag_id, x.double_tag, x.string_tag, x.text_tag FROM " + ours_idx + u" x JOIN " + tags +
          u" bt ON bt.index_id = " + id_text(b.index_id) + u" AND bt.tag_id = x.tag_id JOIN " + tags +
          u" ht ON ht.index_id = " + id_text(h->index_id) + u" AND ht.tag_name = bt.tag_name WHERE x.vyr_xml_id IN "
          u"(SELECT vyr_xml_id FROM " + their_doc + u") AND x.vyr_xml_id NOT IN (SELECT vyr_xml_id FROM " + their_idx +
          u")";
    if (int rc = run_sql(inst, sql)) return rc;
  }
  return 0;
}

// The rasters of the history's raster column: those the rows of the view that the filter
// keeps name and the history does not hold yet, with their bands, auxiliary objects and
// tiles. The band copy comes last: the statements before it skip the rasters whose
// bands the history holds already. A raster keeps its id, which the history row names.
int copy_rasters(DB_INSTANCE* inst, const DB_REGINFO* business, const DB_REGINFO* history, const U& view,
                 const U& filter) {
  if (!(history->object_flags & DB_REG_RASTER)) return 0;
  QO_RASTERCOLUMN ours{}, theirs{};
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, qualified(business).c_str(), nullptr, business->owner,
                                                &ours))
    return rc;
  if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, qualified(history).c_str(), nullptr, history->owner,
                                                &theirs))
    return rc;
  // An ST_Raster value carries its bands in the row; its side tables are not copied here.
  if (db_raster_storage_kind(ours) == kRasterStorageStRaster || db_raster_storage_kind(theirs) == kRasterStorageStRaster)
    return QO_OPERATION_NOT_AVAILABLE;
  if (int rc = check_names(inst, {ours.column_name})) return rc;
  const U where = filter.empty() ? U() : u" WHERE " + filter;
  try {
    const auto side = [](const QO_RASTERCOLUMN& c, RasterSideTable kind) { return db_raster_side_table(c, kind); };
    const U rasters = u"(SELECT v." + U(ours.column_name) + u" FROM " + view + where + u")";
    const U their_bands = side(theirs, RasterSideTable::band);
    const U new_bands = u"(SELECT rasterband_id FROM " + side(ours, RasterSideTable::band) + u" WHERE raster_id IN " +
                        rasters + u" AND raster_id NOT IN (SELECT raster_id FROM " + their_bands + u"))";
    const U statements[] = {
        u"INSERT INTO " + side(theirs, RasterSideTable::raster) + u" SELECT * FROM " +
            side(ours, RasterSideTable::raster) + u" WHERE raster_id IN " + rasters +
            u" AND raster_id NOT IN (SELECT raster_id FROM " + side(theirs, RasterSideTable::raster) + u")",
        u"INSERT INTO " + side(theirs, RasterSideTable::aux) + u" SELECT * FROM " + side(ours, RasterSideTable::aux) +
            u" WHERE rasterband_id IN " + new_bands,
        u"INSERT INTO " + side(theirs, RasterSideTable::block) + u" SELECT * FROM " +
            side(ours, RasterSideTable::block) + u" WHERE rasterband_id IN " + new_bands,
        u"INSERT INTO " + their_bands + u" SELECT * FROM " + side(ours, RasterSideTable::band) +
            u" WHERE raster_id IN " + rasters + u" AND raster_id NOT IN (SELECT raster_id FROM " + their_bands + u")",
    };
    for (const U& sql : statements)
      if (int rc = run_sql(inst, sql)) return rc;
  } catch (int code) {
    return code;  // a side table's owner that breaks the identifier rule
  }
  return 0;
}

// A storage text of a keyword's DBTUNE set, put after the statement it belongs to. The
// keyword's "_ARCHIVE" set is preferred when `archiving`. A keyword without a set: -87.
int keyword_storage(DB_INSTANCE* inst, const VYRWCHAR* keyword, int64_t flags, bool archiving, int32_t param, U* out) {
  out->clear();
  if (!keyword || !keyword[0]) return 0;
  DB_DBTUNE_KEYWORD* kw = nullptr;
  if (int rc = db_dbtune_get_keyword(inst, archiving ? flags | DB_DBTUNE_ARCHIVING_FLAG : flags, keyword, &kw))
    return rc;
  // The default keyword's set is the built-in one when the table holds no rows of it.
  if (!kw || (!kw->own_rows && vyr::common::db_dbtune_keyword_name(keyword) != u"DEFAULTS")) return QO_DBTUNE_KEYWORD_NOTFOUND;
  const VYRWCHAR* text = db_dbtune_param_get_string(kw, param);
  if (!text || !text[0]) return 0;
  if (db_dbtune_storage_text_refused(narrow_text(text).c_str())) return QO_INVALID_PARAM_VALUE;
  *out = u" " + U(text);
  return 0;
}

// The business table's indexes on the history table, plain and named for it, with the
// business keyword's storage; the row-id and spatial indexes are the history's own.
int copy_indexes(DB_INSTANCE* inst, const DB_REGINFO* business, const DB_REGINFO* history) {
  std::vector<U> skip;
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  if (int rc = db_make_rowid_index_name(business->registration_id, nullptr, name)) return rc;
  skip.emplace_back(name);
  if (business->object_flags & DB_REG_LAYER) {
    QO_LAYER* layer = nullptr;
    int rc = DB_layer_get_info_by_table_name(inst, nullptr, qualified(business).c_str(), nullptr, nullptr, &layer);
    if (rc != 0) return rc;
    if (layer) skip.push_back(u"a" + id_text(layer->layer_id) + u"_ix1");
  }
  // Each XML column's index is the history column's own, made with it.
  std::vector<DB_XMLCOLUMN_INFO> xml;
  if (int rc = db_xml_columns_of(inst, *business, &xml)) return rc;
  for (const DB_XMLCOLUMN_INFO& c : xml) skip.push_back(u"vyr_xmlid_ix" + id_text(c.column_id));
  // So is the raster column's: versions of a row share its raster.
  if (business->object_flags & DB_REG_RASTER) {
    QO_RASTERCOLUMN raster{};
    if (int rc = DB_rastercolumn_get_info_by_name(inst, nullptr, qualified(business).c_str(), nullptr,
                                                  business->owner, &raster))
      return rc;
    skip.push_back(u"vyr_rix_" + id_text(raster.rastercolumn_id));
  }
  std::vector<const VYRWCHAR*> skipped;
  for (const U& n : skip) skipped.push_back(n.c_str());
  const VYRWCHAR* keyword = business->config_keyword[0] ? business->config_keyword : nullptr;
  // The default keyword without rows of its own has the built-in set: no index storage.
  if (keyword && vyr::common::db_dbtune_keyword_name(keyword) == u"DEFAULTS") {
    DB_DBTUNE_KEYWORD* kw = nullptr;
    if (int rc = db_dbtune_get_keyword(inst, 0, keyword, &kw)) return rc;
    if (!kw || !kw->own_rows) keyword = nullptr;
  }
  return db_registered_table_duplicate_indexes(inst, qualified(business).c_str(), qualified(history).c_str(),
                                               skipped.data(), int32_t(skipped.size()), 1, nullptr, 0, keyword,
                                               DB_TABLE_KIND_HISTORY);
}

int create_history_table(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* history, const VYRWCHAR* from,
                         const VYRWCHAR* to, U* made) {
  if (int rc = check_names(inst, {reg->owner, reg->table_name, reg->rowid_column, history, from, to})) return rc;
  if (same_name(from, to)) return QO_INVALID_NAME;
  if (reg->database_name[0] && !db_is_current_database(inst, nullptr, reg->database_name)) return QO_INVALID_DATABASE;
  // The table's storage: the keyword's set for history tables, before anything is made.
  U storage;
  if (int rc = keyword_storage(inst, reg->config_keyword, reg->object_flags, true, kTableStorage, &storage)) return rc;
  std::string columns;
  U rowid = reg->rowid_column;
  for (char16_t& c : rowid) c = char16_t(c < 0x80 ? std::tolower(int(c)) : c);
  int rc = db_table_column_ddl(inst, narrow_text(reg->owner), narrow_text(reg->table_name), narrow_text(rowid), &columns);
  if (rc != 0) return rc;
  const U target = U(reg->owner) + u"." + U(history);
  rc = run_sql(inst, u"CREATE TABLE " + target + u" (" + from_utf8(columns) + U(from) + u" TIMESTAMP NOT NULL, " + U(to) +
                     u" TIMESTAMP NOT NULL)" + storage);
  if (rc != 0) return rc;
  *made = target;
  const VYRWCHAR* targets[1] = {target.c_str()};
  if ((rc = db_table_copy_grants(inst, reg->owner, reg->table_name, 1, targets, 0, 0)) != 0) return rc;
  return db_table_copy_check_constraints(inst, qualified(reg).c_str(), target.c_str());
}

int init_history(DB_INSTANCE* inst, const DB_REGINFO* business, const DB_REGINFO* history,
                 const DB_ARCHIVE_INFO* archive, int64_t state_id) {
  History h;
  int rc = history_of(inst, business, history, archive->from_date, archive->to_date, &h);
  if (rc != 0) return rc;
  U to_date_storage;
  if ((rc = keyword_storage(inst, history->config_keyword, history->object_flags, false, kToDateIndexStorage,
                            &to_date_storage)) != 0)
    return rc;
  if ((rc = copy_indexes(inst, business, history)) != 0) return rc;
  // The index is an aid to reading; the history works without it.
  run_sql(inst, u"CREATE INDEX R" + id_text(history->registration_id) + u"_VYR_TODATE ON " + h.table + u" (" +
                h.business_rowid + u", " + h.to + u")" + to_date_storage);
  DB_STATE_INFO state{};
  if ((rc = DB_state_get_by_id(inst, state_id, 0, &state)) != 0) return rc;
  std::free(state.lineage_list);
  U view;
  if ((rc = versioned_view(inst, business, h, state_id, state.lineage_name, &view)) != 0) return rc;
  // The moment is the clock; the stamp read back may be a later one already stored.
  int64_t moment = 0, stamp = 0;
  if ((rc = DB_dbms_current_time(inst, &moment)) != 0) return rc;
  if ((rc = db_historical_archives_touch(inst, &stamp)) != 0) return rc;
  if (archive->archive_date > 0 && archive->archive_date <= moment) moment = archive->archive_date;
  U from;
  if ((rc = utc_text(moment, &from)) != 0) return rc;
  // Documents and rasters first: the history's rows name them.
  if ((rc = copy_documents(inst, business, history, view, U())) != 0) return rc;
  if ((rc = copy_rasters(inst, business, history, view, U())) != 0) return rc;
  if ((rc = insert_versions(inst, h, view, U(), from)) != 0) return rc;
  return db_archive_catalogue_insert(inst, business->registration_id, history->registration_id, archive->from_date,
                                     archive->to_date, moment);
}

int archive_table(DB_INSTANCE* inst, const DB_REGINFO* business, int64_t archive_time,
                  const DB_LINEAGE_SUBQUERY* stretch) {
  if (!stretch[0].text || stretch[0].bind) return QO_INVALID_PARAM_VALUE;
  DB_ARCHIVE_INFO archive{};
  int rc = DB_archive_get_info(inst, business->registration_id, 0, &archive);
  if (rc != 0) return rc;
  DB_REGINFO history{};
  if ((rc = registration_of_id(inst, archive.history_regid, &history)) != 0) return rc;
  History h;
  if ((rc = history_of(inst, business, &history, archive.from_date, archive.to_date, &h)) != 0) return rc;
  VYRWCHAR adds[PG_OBJECT_NAME_LEN] = {}, deletes[PG_OBJECT_NAME_LEN] = {};
  if ((rc = db_make_adds_table_name(inst, business->registration_id, business->owner, adds)) != 0) return rc;
  if ((rc = db_make_deletes_table_name(inst, business->registration_id, business->owner, deletes)) != 0) return rc;
  // The stretch's text is the engine's own, with its numbers written in.
  const U stretch_ids = stretch[0].text;
  const U changed = u"SELECT a." + h.business_rowid + u" FROM " + U(adds) + u" a WHERE a.vyr_state_id IN (" +
                    stretch_ids + u") UNION SELECT d.vyr_deletes_row_id FROM " + U(deletes) +
                    u" d WHERE d.deleted_at IN (" + stretch_ids + u")";
  U at;
  if ((rc = utc_text(archive_time, &at)) != 0) return rc;
  // A version closed at the archive time: one that began then too was current for no
  // time at all and goes, so that every moment reads one version of a row.
  if ((rc = run_sql(inst, u"DELETE FROM " + h.table + u" WHERE " + h.to + u" = '" + from_utf8(kArchiveOpenEnd) +
                          u"' AND " + h.from + u" >= '" + at + u"' AND " + h.business_rowid + u" IN (" + changed +
                          u")")) != 0)
    return rc;
  if ((rc = run_sql(inst, u"UPDATE " + h.table + u" SET " + h.to + u" = '" + at + u"' WHERE " + h.to + u" = '" +
                          from_utf8(kArchiveOpenEnd) + u"' AND " + h.business_rowid + u" IN (" + changed + u")")) != 0)
    return rc;
  U view;
  if ((rc = versioned_view(inst, business, h, stretch[0].high_id, stretch[0].lineage_name, &view)) != 0) return rc;
  const U filter = u"v." + h.business_rowid + u" IN (" + changed + u")";
  if ((rc = copy_documents(inst, business, &history, view, filter)) != 0) return rc;
  if ((rc = copy_rasters(inst, business, &history, view, filter)) != 0) return rc;
  return insert_versions(inst, h, view, filter, at);
}

}  // namespace

int db_archive_history_create(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* history, const VYRWCHAR* from,
                              const VYRWCHAR* to) {
  if (db_trans_in_user_transaction(inst)) return QO_TRANS_IN_PROGRESS;
  U made;
  const int rc = finish(inst, create_history_table(inst, reg, history, from, to, &made));
  // Part of the work may have been committed on the way: a table this call made goes
  // again by itself.
  if (rc != 0 && !made.empty()) {
    const DB_XERR saved = inst->common.xerr;
    if (run_sql(inst, u"DROP TABLE IF EXISTS " + made) == 0) db_trans_commit(inst);
    else db_trans_rollback(inst);
    inst->common.xerr = saved;
  }
  return rc;
}

}  // namespace vyr::pg

using namespace vyr::pg;

extern "C" int DB_archive_init_history(DB_INSTANCE* inst, int32_t, const DB_COLUMN_DEF*, const DB_REGINFO* business,
                                       const DB_REGINFO* history, const DB_ARCHIVE_INFO* archive, int64_t state_id) {
  if (!inst || !business || !history || !archive) return QO_INVALID_POINTER;
  if (db_trans_in_user_transaction(inst)) return QO_TRANS_IN_PROGRESS;
  try {
    return finish(inst, init_history(inst, business, history, archive, state_id));
  } catch (const std::bad_alloc&) {
    db_trans_rollback(inst);
    return QO_OUT_OF_MEMORY;
  }
}

extern "C" int DB_registered_table_archive_table(DB_INSTANCE* inst, const DB_REGINFO* business, int64_t archive_time,
                                                 const DB_LINEAGE_SUBQUERY* stretch) {
  if (!inst || !business || !stretch) return QO_INVALID_POINTER;
  try {
    // Inside the caller's transaction: the server commits every table of a save at once.
    return archive_table(inst, business, archive_time, stretch);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}
