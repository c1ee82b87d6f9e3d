// DB_stream_init_query_layer: the layer of the query's tables, the log file that restricts
// it, the statement built for the layer's storage kind and prepared with one typed
// marker per "?" in text order (a statement naming an unknown column is built again
// with the feature table joined).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_srid.h"
#include "connection/mss_cli_profile.h"
#include "connection/mss_stream.h"
#include "stream/mss_version_sql.h"
#include "stream/mss_column_defs.h"
#include "stream/mss_grid_search.h"
#include "stream/mss_layer_query.h"
#include "stream/mss_archive_diff.h"
#include "stream/mss_layer_sql.h"
#include "stream/mss_array_fetch.h"
#include "stream/mss_query_info.h"
#include "stream/mss_query_description.h"
#include "stream/mss_shape_values.h"
#include "stream/mss_stream_sql.h"
#include "stream/mss_stream_xml.h"
#include "vyr/backend/stream_query.h"
#include "vyr/cli/stream/filter_row.h"
#include "vyr/cli/stream/layer_filters.h"
#include "vyr/reginfo.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/spatial_filter.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/errors.h"
#include "vyr/shape/shape.h"

namespace vyr::sqlserver {

namespace {

using U = std::u16string;

constexpr int32_t kLogRowIds = 2;

int registration_of(DB_INSTANCE* inst, const U& table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  const DB_INSTANCE_HOOKS& hooks = inst->common.hooks;
  if (!hooks.registration_by_name_hook) return QO_TABLE_NOREGISTERED;
  return hooks.registration_by_name_hook(hooks.server_context, table.c_str(), out);
}

// The described columns of a table, for a "*" listed column by column.
int table_columns_of(DB_INSTANCE* inst, DB_STREAM* s, const U& table, std::vector<U>* out) {
  vyr::odbc::CliCursor cursor;
  int rc = cursor.prepare(inst, s, u"SELECT * FROM " + table, kCursorPrimary);
  int16_t n = 0;
  DB_COLUMN_DEF* defs = nullptr;
  if (rc == 0) rc = cursor.getColumnDefs(&n, &defs, nullptr, nullptr);
  if (rc == QO_NOTHING_TO_DESCRIBE) return QO_TABLE_NOEXIST;
  if (rc != 0) return rc;
  out->clear();
  for (int16_t i = 0; i < n; ++i) out->push_back(defs[i].name);
  std::free(defs);
  return 0;
}

// Whether two written table names name the same table (owner and table compared).
bool same_table(DB_INSTANCE* inst, const U& a, const U& b) {
  const U user = db_current_user_name(inst);
  TableNameParts pa, pb;
  if (db_parse_table_name(a, user, &pa) != 0 || db_parse_table_name(b, user, &pb) != 0) return false;
  return db_compare_names(inst, pa.table.c_str(), pb.table.c_str()) == 0 &&
         db_compare_names(inst, pa.owner.c_str(), pb.owner.c_str()) == 0;
}

const vyr::cli::LayerFilterPolicy& filter_policy();

void set_stream_names(DB_STREAM* s, const QO_LAYER* l) { vyr::cli::db_stream_set_layer_names(filter_policy(), s, l); }

int build_statement(DB_STREAM* s, MssLayerSql& q, int32_t mode, bool append_shape = false) {
  q.mode = mode;
  q.layer = s->common.layer;
  q.caller_params = s->parameter_count;
  q.caller_types = s->parameter_types;
  q.grid_search = s->grid_search != 0;
  std::memcpy(q.envelope, s->filter_envelope, sizeof q.envelope);
  int rc = db_stream_build_layer_sql(q, mode, append_shape);
  if (rc == 0)
    MUB_print_vyrerr(s->common.instance->common.log, VYR_LOG_DIAG, "Select SQL << %U >>\n\n", q.statement.c_str());
  return rc;
}

int finish_init(DB_STREAM* s, MssLayerSql& q, const DB_STATE_SELECT* ss);

// The grid search's reads of the layer's table when it is read in a version (one per
// fetch kind), written while the state's record is at hand: none for a layer without a
// grid index, a table read plainly, or a state read that joins no index (a difference).
int grid_version_reads(DB_STREAM* s, MssLayerSql& q, const DB_STATE_SELECT* ss) {
  q.grid_version_table = -1;
  const QO_LAYER* l = s->common.layer;
  if (!ss || !l || !(l->eflags & (kLayerBinaryFeatures | kLayerBinaryWkb))) return 0;
  q.layer = l;
  const int32_t at = db_layer_sql_layer_table(q);
  if (at < 0 || size_t(at) >= q.versioned.size() || q.versioned[size_t(at)] == 0) return 0;
  int64_t grid[kGridLevels] = {};
  if (db_spix_grid_to_system(l, grid) != 0 || grid[0] == 0) return 0;
  MssSpatialFilterInfo spatial;
  spatial.layer = l;
  spatial.levels = grid[1] == 0 ? 1 : grid[2] == 0 ? 2 : 3;
  U table = q.tables[size_t(at)];
  if (const size_t blank = table.find(u' '); blank != U::npos) table.resize(blank);
  constexpr int32_t kinds[4] = {kGridKindFeature, kGridKindBusiness, kGridKindPoints, kGridKindPointsBusiness};
  for (int k = 0; k < 4; ++k) {
    spatial.extent_mode = kinds[k];
    VYRWCHAR* text = nullptr;
    int64_t uses = 0;
    int32_t markers = 0;
    const int rc = db_state_select_generate_sql(s->common.instance, s, ss, table.c_str(), at, 0, false, nullptr, &text,
                                                &uses, &spatial, &markers);
    try {
      q.grid_version_texts[k] = rc == 0 && text ? U(text) : U();
    } catch (const std::bad_alloc&) {
      std::free(text);
      return QO_OUT_OF_MEMORY;
    }
    std::free(text);
    if (rc == QO_OUT_OF_MEMORY) return rc;
    if (rc != 0 || markers == 0) return 0;
    q.grid_version_markers[k] = markers;
  }
  q.grid_version_table = at;
  q.grid_version_layer = l->layer_id;
  return 0;
}

bool same_text(const U& kept, const VYRWCHAR* text) { return text ? kept == text : kept.empty(); }

bool written_for(const MssLayerSql::VersionWritten& w, const DB_STATE_SELECT& ss) {
  return w.kind == ss.filter_type && w.state == ss.state_id && w.lineage == ss.lineage_name &&
         w.difference_state == ss.difference_state_id && w.difference_lineage == ss.difference_lineage_name &&
         same_text(w.lineage_text, ss.lineage_text) && same_text(w.difference_text, ss.difference_lineage_text) &&
         same_text(w.source_only, ss.source_only_text) && same_text(w.difference_only, ss.difference_only_text) &&
         same_text(w.past, ss.past_text);
}

int note_version_written(MssLayerSql& q, const DB_STATE_SELECT* ss) {
  if (!ss) return 0;
  auto text = [](const VYRWCHAR* t) { return t ? U(t) : U(); };
  try {
    q.version_written = MssLayerSql::VersionWritten{ss->filter_type,
                                                    ss->state_id,
                                                    ss->lineage_name,
                                                    ss->difference_state_id,
                                                    ss->difference_lineage_name,
                                                    text(ss->lineage_text),
                                                    text(ss->difference_lineage_text),
                                                    text(ss->source_only_text),
                                                    text(ss->difference_only_text),
                                                    text(ss->past_text)};
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
  return 0;
}

int init_query_layer(DB_STREAM* s, const DB_QUERYINFO* query, const DB_STATE_SELECT* ss, const DB_LOGFILE_INFO* log,
                     const QO_LAYER* layer) {
  DB_INSTANCE* inst = s->common.instance;
  for (int32_t i = 0; query->tables && i < query->table_count; ++i) {
    if (!query->tables[i]) return QO_INVALID_POINTER;
    if (!db_database_is_usable(inst, query->tables[i], nullptr)) return QO_INVALID_DATABASE;
  }
  s->grid_search = 0;
  s->filter_in_process = 0;
  s->auto_log = 0;  // the new query attaches its log file at its execution
  if (int rc = db_stream_build_query_info(s, query)) return rc;
  MssQueryInfo& info = *s->query_info;
  info.layer_sql = std::make_shared<MssLayerSql>();
  MssLayerSql& q = *info.layer_sql;
  // A keyset on a versioned table is applied inside that table's derived table.
  if (info.keyset.active)
    for (int32_t i = 0; ss && ss->tables && i < ss->table_count && size_t(i) < info.tables.size(); ++i)
      if (ss->tables[i].registration_id != 0 &&
          same_table(inst, db_table_without_alias(info.tables[size_t(i)]), info.keyset.table)) {
        info.keyset_table_index = i;
        break;
      }
  // Versioned reads: each table with a registration id reads the state's rows, written
  // once here by the versioned-read writer (the record is the caller's) and kept for
  // every build of the statement.
  for (int32_t i = 0; ss && ss->tables && i < ss->table_count; ++i) {
    const int32_t id = ss->tables[i].registration_id;
    q.versioned.push_back(id);
    q.version_aliases.emplace_back(ss->tables[i].alias);
    q.version_texts.emplace_back();
    if (id == 0) continue;
    if (size_t(i) >= info.tables.size()) return QO_OPERATION_NOT_AVAILABLE;
    U table = info.tables[size_t(i)];
    if (const size_t blank = table.find(u' '); blank != U::npos) table.resize(blank);
    if (int rc = db_versioned_table_sql(inst, s, ss, table.c_str(), i, &q.version_texts.back())) return rc;
  }
  q.inst = inst;
  q.user = db_current_user_name(inst);
  q.keyset = info.keyset;
  q.keyset_table = inst->keyset_table;
  q.keyset_in_version = info.keyset_table_index;
  q.keyset_version_markers = info.keyset_param_count;
  q.tables = info.tables;
  q.columns = info.columns;
  q.where = info.where;
  q.prefix = info.prefix;
  q.order = info.postfix;
  q.joins = info.joins;
  q.paginate = info.paginate != 0;
  q.query_method = info.query_kind;
  if (int rc = db_get_server_version_level(inst, &q.server_level)) return rc;
  q.registration = [inst](const U& table, DB_REGINFO* out) { return registration_of(inst, table, out); };
  q.current_database = [inst]() { return db_current_database_name(inst); };
  q.table_columns = [inst, s](const U& table, std::vector<U>* out) { return table_columns_of(inst, s, table, out); };
  if (log) {
    q.has_log = true;
    q.log = *log;
  }

  // The layers of the query's tables.
  bool layers_wanted = q.tables.size() > 1;
  std::vector<DB_REGINFO> registrations;
  for (const U& t : q.tables) {
    DB_REGINFO reg{};
    if (registration_of(inst, t, &reg) == 0 && (reg.object_flags & kRegLayer)) layers_wanted = true;
    registrations.push_back(reg);
  }
  QO_LAYER* remembered = s->common.layer;
  if (remembered && remembered->layer_id == -1) {
    // The ad-hoc layer of an earlier SQL text does not serve a layer query.
    if (remembered->coordref) KxCoordRefFree(remembered->coordref);
    std::free(remembered);
    remembered = nullptr;
  }
  s->common.layer = nullptr;
  int loaded = 0;
  if (layers_wanted) {
    std::vector<const VYRWCHAR*> columns, tables;
    for (const U& c : q.columns) columns.push_back(c.c_str());
    for (const U& t : q.tables) tables.push_back(t.c_str());
    loaded = db_layer_cache_load_tables(inst, s, int32_t(columns.size()), columns.data(), int32_t(tables.size()),
                                        tables.data());
  }
  if (remembered && s->common.layer && s->common.layer->layer_id != remembered->layer_id) return QO_WRONG_LAYER_OR_TABLE;
  if (remembered && !s->common.layer) {
    if (int rc = db_stream_check_layer(s, remembered)) return rc;
    s->common.layer = remembered;
  } else if (loaded != 0 && loaded != QO_TABLE_NOREGISTERED) {
    return loaded;
  }
  vyr_xerr_clear(&s->common.xerr);

  if (q.has_log) {
    TableNameParts lp;
    if (db_parse_table_name(q.log.table_name, q.user, &lp) != 0) return QO_WRONG_LAYER_OR_TABLE;
    bool listed = false;
    for (const U& t : q.tables) {
      TableNameParts p;
      U name = t;
      const size_t blank = name.rfind(u' ');
      if (blank != U::npos) name = name.substr(0, blank);
      listed = listed || (db_parse_table_name(name, q.user, &p) == 0 &&
                          db_compare_names(inst, p.table.c_str(), lp.table.c_str()) == 0 &&
                          db_compare_names(inst, p.owner.c_str(), lp.owner.c_str()) == 0);
    }
    if (!listed) return QO_WRONG_LAYER_OR_TABLE;
    if (!s->common.layer && layer) {
      info.layer_copy = *layer;
      s->common.layer = &info.layer_copy;
    }
    if (q.log.flags & DB_LOG_LAYER) {
      // Feature ids name a layer: without one they restrict nothing this query reads.
      if (!s->common.layer || q.log.layer_id != s->common.layer->layer_id) return QO_MULTIPLE_SPATIAL_COLUMNS;
      if (s->common.layer->eflags & kLayerNativeStorage)
        q.log.flags = (q.log.flags & ~DB_LOG_LAYER) | kLogRowIds;
    }
  }

  if (s->filter_count > 0)
    if (int rc = db_stream_check_filter_layers(s, s->filter_count, s->filters)) return rc;

  if (const QO_LAYER* l = s->common.layer) {
    if (!(l->privileges & QO_PRIV_SELECT)) return QO_NO_PERMISSIONS;
    set_stream_names(s, l);
  } else {
    s->table_database[0] = s->table_owner[0] = s->table_name[0] = 0;
    if (q.tables.size() == 1) {
      TableNameParts p;
      if (db_parse_table_name(q.tables[0], q.user, &p) == 0) {
        vyr::core::wcopy(s->table_database, MSS_NAME_LEN, p.database);
        vyr::core::wcopy(s->table_owner, MSS_NAME_LEN, p.owner);
        vyr::core::wcopy(s->table_name, 161, p.table);
      }
    }
    s->feature_table_name[0] = s->spatial_column[0] = 0;
  }

  // The describe cache, unless a derived table in a join keeps the query out of it.
  s->common.desc_entry = nullptr;
  q.prepare_deferred = false;
  if (!inst->literal_join_seen) {
    const bool versioned = ss && ss->tables && ss->table_count > 0;
    const int rc = db_stream_lookup_query_description(s, info, versioned ? DESC_OPTION_STATE_ID : 0);
    if (rc != 0 && rc != -1) return rc;
  }
  const DESC_CACHE_ENTRY* entry = s->common.desc_entry;
  if (entry && !s->common.layer &&
      (entry->shape_column >= 0 || (entry->flags & (DESC_LAYER_COLUMN | DESC_SHAPE_PROPERTY_WHERE)))) {
    // The description reads a layer's shape: the first layer among the tables serves.
    std::vector<const VYRWCHAR*> tables;
    for (const U& t : q.tables) tables.push_back(t.c_str());
    if (int r = db_stream_set_query_layer(s, int32_t(tables.size()), tables.data())) return r;
  }

  // The query's XML state (an earlier query's goes): its XML columns read their
  // documents by id.
  // Its XPath, log-file and property searches restrict the rows: the statement joins the
  // searched columns' documents (or a log file of document ids) and tests them.
  q.xml_restrictions.clear();
  const bool searched = query->xpath_count > 0 || query->property_count > 0 || query->xml_log_count > 0;
  if ((query->xpath_count > 0 && !query->xpath_searches) || (query->property_count > 0 && !query->property_searches) ||
      (query->xml_log_count > 0 && !query->xml_log_searches))
    return QO_INVALID_POINTER;
  if (const MssStreamXmlHooks* xml = db_stream_xml_hooks(s); xml && xml->query_state_init) {
    MssXmlQueryDescription xq;
    xq.tables = q.tables;
    xq.columns = q.columns;
    xq.registrations = registrations;
    for (int32_t i = 0; i < query->xpath_count; ++i) {
      const DB_XPATH_SEARCH& x = query->xpath_searches[i];
      if (!x.table || !x.column || !x.xpath) return QO_INVALID_POINTER;
      xq.xpaths.push_back({x.table, x.column, x.xpath});
    }
    for (int32_t i = 0; i < query->property_count; ++i) {
      const DB_XML_PROPERTY_SEARCH& x = query->property_searches[i];
      if (!x.table || !x.column) return QO_INVALID_POINTER;
      xq.properties.push_back({x.table, x.column, x.property});
    }
    for (int32_t i = 0; i < query->xml_log_count; ++i) {
      const DB_XML_LOG_SEARCH& x = query->xml_log_searches[i];
      if (!x.table || !x.column || !x.logfile) return QO_INVALID_POINTER;
      xq.logs.push_back({x.table, x.column, x.logfile});
    }
    if (int rc = xml->query_state_init(s, xq)) return rc;
    if (searched && xml->restrictions)
      if (int rc = xml->restrictions(s, &q.xml_restrictions)) return rc;
  } else if (searched) {
    return QO_OPERATION_NOT_AVAILABLE;
  }
  // A versioned table's searches and properties go into its read of the state's rows,
  // where both branches join the documents or the log file; a difference of two states
  // has no form for them.
  std::vector<bool> searched_in_version(q.versioned.size(), false);
  for (MssXmlRestriction& r : q.xml_restrictions)
    for (size_t i = 0; i < q.tables.size() && i < q.versioned.size(); ++i)
      if (q.versioned[i] != 0 && db_equal_table_names(inst, db_table_without_alias(q.tables[i]), r.database, r.owner, r.table)) {
        if (!ss || (ss->filter_type != 2 && ss->filter_type != 4))
          return QO_OPERATION_NOT_AVAILABLE;
        r.in_version = true;
        searched_in_version[i] = true;
      }
  // Those reads were written before the searches were known.
  for (size_t i = 0; i < searched_in_version.size(); ++i) {
    if (!searched_in_version[i]) continue;
    const U table = db_table_without_alias(q.tables[i]);
    if (int rc = db_versioned_table_sql(inst, s, ss, table.c_str(), int32_t(i), &q.version_texts[i])) return rc;
  }

  if (int rc = grid_version_reads(s, q, ss)) return rc;
  if (int rc = note_version_written(q, ss)) return rc;

  // The where text qualifying by the spatial column reads the feature table, and so does
  // a description made with the feature table in its FROM list.
  const QO_LAYER* served = s->common.layer;
  const bool described_with_features =
      entry && (entry->flags & DESC_LAYER_COLUMN) && served && (served->eflags & (kLayerBinaryFeatures | kLayerBinaryWkb));
  const int32_t mode =
      (s->spatial_column[0] && db_sql_find_qualifier(inst, s->spatial_column, q.where)) || described_with_features
          ? kLayerSqlJoinAlways
          : kLayerSqlJoinNeeded;
  if (int rc = build_statement(s, q, mode)) return rc;
  if (entry) {
    // The select list is known: the statement is prepared by the execution.
    q.prepare_deferred = true;
    return finish_init(s, q, ss);
  }
  int rc = db_stream_prepare_query(s, q);
  if (rc == QO_COLUMN_NOEXIST) {
    if (!s->common.layer) {
      std::vector<const VYRWCHAR*> tables;
      for (const U& t : q.tables) tables.push_back(t.c_str());
      if (int r = db_stream_set_query_layer(s, int32_t(tables.size()), tables.data())) return r;
    }
    if (int r = build_statement(s, q, kLayerSqlJoinAlways)) return r;
    rc = db_stream_prepare_query(s, q);
    q.feature_columns_needed = q.full_shape_fetch = true;
  }
  if (rc != 0) return rc;
  return finish_init(s, q, ss);
}

// The statement kept by the stream, and what its fetch reads.
int finish_init(DB_STREAM* s, MssLayerSql& q, const DB_STATE_SELECT* ss) {
  std::free(s->statement_text);
  s->statement_text = vyr::core::wdup(q.statement);
  if (!s->statement_text) return QO_OUT_OF_MEMORY;
  s->filter_in_process = q.filter_in_process ? 1 : 0;
  // A grid search reads the business table unless the select list's shape and an empty
  // condition are all the rows need; a query before this one decides nothing here.
  const bool condition = q.where.find_first_not_of(u" \t\r\n") != U::npos;
  s->business_table_needed = !q.filter_in_process || condition ? 1 : 0;
  s->fetch_kind = q.fetch_kind;
  // The shapes alone of a binary layer come from its feature table, many rows a fetch;
  // a versioned read of the business table joins it.
  s->shape_only = q.shape_only && !db_layer_sql_versioned(q) ? 1 : 0;
  s->array_business_join = q.shape_only && ss && ss->filter_type == 1 ? 1 : 0;
  if (s->shape_only) db_array_close(s);
  return 0;
}

}  // namespace

// Prepares the statement with its markers' types on a statement of kind 6, described at once.
int db_stream_prepare_query(DB_STREAM* s, const MssLayerSql& q) {
  vyr::odbc::CliCursor* c = db_stream_statement(s, kStmtMain);
  if (!c) return QO_OUT_OF_MEMORY;
  c->reset();
  std::vector<int32_t> pairs = db_layer_sql_param_pairs(q);
  int rc = c->openAndPrepareWithParams(s->common.instance, s, q.statement, int16_t(q.params.size()), pairs.data(),
                                       kCursorAutocommit);
  if (rc == 0) rc = db_stream_take_described_columns(s, c);
  return rc;
}

bool db_layer_sql_versioned(const MssLayerSql& q) {
  for (int32_t id : q.versioned)
    if (id != 0) return true;
  return false;
}

bool db_stream_uses_grid_search(DB_STREAM* stream) {
  const MssLayerSql* q = db_stream_layer_sql(stream);
  if (!stream->grid_search || !q) return false;
  if (!db_layer_sql_versioned(*q)) return true;
  // In a version the layer's table's own read joins the index's candidates; read plainly
  // beside versioned tables (a view layer's too), the candidates join the table. A query
  // with pieces the search does not write into a versioned read (a keyset, a view
  // layer's table read in a version) runs its own statement, its rows tested in process.
  const QO_LAYER* l = stream->common.layer;
  if (!l || q->keyset.active) return false;
  if (db_layer_sql_layer_table_plain(*q)) return true;
  return q->grid_version_table >= 0 && l->layer_id == q->grid_version_layer && l->base_layer_id <= 0;
}

MssLayerSql* db_stream_layer_sql(DB_STREAM* stream) {
  return stream && stream->query_info ? stream->query_info->layer_sql.get() : nullptr;
}

int db_stream_rebuild_layer_query(DB_STREAM* s, MssLayerSql& q, bool append_shape) {
  if (int rc = build_statement(s, q, q.mode, append_shape)) return rc;
  if (int rc = db_stream_prepare_query(s, q)) return rc;
  q.prepare_deferred = false;
  std::free(s->statement_text);
  s->statement_text = vyr::core::wdup(q.statement);
  return s->statement_text ? 0 : QO_OUT_OF_MEMORY;
}

int db_stream_follow_state(DB_STREAM* s, const DB_STATE_SELECT* ss) {
  MssLayerSql* q = db_stream_layer_sql(s);
  if (!q || !ss || !db_layer_sql_versioned(*q) || written_for(q->version_written, *ss)) return 0;
  // A difference of two states has no form for the searches a state's read applies.
  for (const MssXmlRestriction& r : q->xml_restrictions)
    if (r.in_version && ss->filter_type != 2 && ss->filter_type != 4) return QO_OPERATION_NOT_AVAILABLE;
  DB_INSTANCE* inst = s->common.instance;
  for (size_t i = 0; i < q->versioned.size() && i < q->tables.size(); ++i) {
    if (q->versioned[i] == 0) continue;
    const U table = db_table_without_alias(q->tables[i]);
    if (int rc = db_versioned_table_sql(inst, s, ss, table.c_str(), int32_t(i), &q->version_texts[i])) return rc;
  }
  if (int rc = grid_version_reads(s, *q, ss)) return rc;
  if (int rc = build_statement(s, *q, q->mode, q->shape_appended)) return rc;
  if (int rc = note_version_written(*q, ss)) return rc;
  std::free(s->statement_text);
  s->statement_text = vyr::core::wdup(q->statement);
  if (!s->statement_text) return QO_OUT_OF_MEMORY;
  // The new text is prepared by this execution, which runs it from its first row.
  q->prepare_deferred = true;
  s->executed = 0;
  return 0;
}

int db_stream_append_filter_shape(DB_STREAM* s) {
  MssLayerSql* q = db_stream_layer_sql(s);
  const QO_LAYER* l = s->common.layer;
  if (!q || s->filter_count <= 0 || !l) return 0;
  // Constraints set after the query was built still owe a native layer its primary
  // filter, even when the select list carries the shape already.
  const int64_t* e = s->filter_envelope;
  const bool native_wanted = (l->eflags & kLayerNativeStorage) && e[0] <= e[2] && e[1] <= e[3] && !s->grid_search;
  if (q->filter_in_process && (!native_wanted || q->native_filter)) return 0;
  if (int rc = db_stream_rebuild_layer_query(s, *q, true)) return rc;
  s->filter_in_process = 1;
  return 0;
}

int16_t db_stream_appended_shape_column(const DB_STREAM* s, const MssLayerSql& q) {
  return q.shape_appended ? int16_t(s->described_count - q.feature_columns - q.extra_columns - 1) : int16_t(-1);
}

}  // namespace vyr::sqlserver

using namespace vyr::sqlserver;

extern "C" {

int DB_stream_init_query_layer(DB_STREAM* stream, const DB_QUERYINFO* query, const DB_STATE_SELECT* state_select,
                               const DB_LOGFILE_INFO* log, const QO_LAYER* layer) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  vyr_xerr_clear(&stream->common.xerr);
  if (!query) return QO_NO_QUERY_INFO;
  DB_INSTANCE* inst = stream->common.instance;
  // A derived table in a join keeps this query out of the describe cache only.
  const int32_t literal_join_seen = inst->literal_join_seen;
  const int rc = init_query_layer(stream, query, state_select, log, layer);
  inst->literal_join_seen = literal_join_seen;
  return rc;
}

}  // extern "C"

namespace vyr::sqlserver {

namespace {

vyr::cli::FilterWork filter_work(DB_STREAM* s) {
  return {s->filter_count, s->filters, s->filter_option, &s->filter_searches, &s->filter_aux};
}

void release_filter_work(DB_STREAM* s) { vyr::cli::db_filter_work_release(filter_work(s)); }

const vyr::cli::LayerFilterPolicy& filter_policy() {
  static const vyr::cli::LayerFilterPolicy policy = {
      [](DB_STREAM* s) { return db_stream_record(s); },
      [](DB_INSTANCE* inst, const VYRWCHAR* a, const VYRWCHAR* b) { return db_compare_names(inst, a, b); },
      [](const U& name, const U& owner, U* own, U* table) {
        TableNameParts p;
        const int rc = db_parse_table_name(name, owner, &p);
        *own = p.owner, *table = p.table;
        return rc;
      },
      [](DB_INSTANCE* inst, const VYRWCHAR* name, U* database, U* owner, U* table, U* column) {
        ColumnNameParts p;
        const int rc = db_parse_column_name(inst, name, u"", false, &p);
        *database = p.database, *owner = p.owner, *table = p.table, *column = p.column;
        return rc;
      },
      db_current_user_name,
      [](const QO_LAYER& l) { return db_make_feature_table_name(l); },
      [](const QO_LAYER& l) { return (l.eflags & kLayerNativeStorage) != 0; },
      [](const QO_LAYER& l) { return !(l.eflags & kLayerNoIndex) && !(l.eflags & kLayerNativeStorage); },
      [](DB_STREAM* s) -> const std::vector<U>* {
        const MssLayerSql* q = db_stream_layer_sql(s);
        return q ? &q->tables : nullptr;
      },
  };
  return policy;
}

}  // namespace

void db_stream_set_layer_names(DB_STREAM* s, const QO_LAYER* layer) { set_stream_names(s, layer); }

int db_stream_check_layer(DB_STREAM* s, const QO_LAYER* layer) {
  return vyr::cli::db_stream_check_layer(filter_policy(), s, layer);
}

int db_stream_check_filter_layers(DB_STREAM* s, int16_t count, QO_FILTER* filters) {
  return vyr::cli::db_stream_check_filter_layers(filter_policy(), s, count, filters);
}

int db_spatial_filter_work_init(DB_STREAM* s) { return vyr::cli::db_filter_work_init(filter_work(s)); }

int db_stream_filter_row(DB_STREAM* s, COMPRESSED_FEATURE* shape, int16_t indicator, int32_t* result) {
  return vyr::cli::db_filter_row(filter_work(s), s->common.layer, shape, indicator, result);
}

int db_stream_mark_column_roles(DB_STREAM* s, int16_t count, void** values, DESC_CACHE_ENTRY* entry,
                                DB_COLUMN_DEF* defs) {
  return vyr::cli::db_stream_mark_column_roles(filter_policy(), s, count, values, entry, defs);
}

}  // namespace vyr::sqlserver

extern "C" {

int DB_stream_set_spatial_constraints(DB_STREAM* stream, int16_t count, QO_FILTER* filters, const int64_t* envelope,
                                      int32_t option) {
  if (!stream || !stream->common.instance) return QO_INVALID_POINTER;
  if (count < 0 || (count > 0 && !filters)) return QO_INVALID_PARAM_VALUE;
  vyr_xerr_clear(&stream->common.xerr);
  if (int rc = db_stream_check_filter_layers(stream, count, filters)) return rc;
  release_filter_work(stream);
  vyr::cli::db_stream_take_spatial_constraints(filter_policy(), stream, count, filters, envelope, option);
  return 0;
}

// The next execution runs the query's own statement; the filters and their envelope stay.
void DB_reset_search_query(DB_STREAM* stream) {
  if (stream && stream->grid_search) stream->grid_search = 0;
}

}  // extern "C"

namespace vyr::sqlserver {

namespace {

// The filter envelope's shape in the form the marker takes, bound there: under the
// layer's SRID in SQL Server, as its shapes are written (the DBMS's spatial methods
// answer NULL across SRIDs).
int db_stream_bind_filter_shape(DB_STREAM* s, MssLayerSql& q, int32_t kind, vyr::odbc::CliCursor* c, int16_t marker) {
  const QO_LAYER* layer = s->common.layer;
  int32_t srid = -1;
  if (!layer) return QO_INVALID_PARAM_VALUE;
  if (int rc = db_layer_get_native_srid(s->common.instance, layer, &srid)) return rc;
  if (int rc = db_filter_shape_value(layer, s->filter_envelope, kind != kQpFilterShape, srid, &q.filter_value))
    return rc;
  return c->setBlob(marker, 0, int32_t(q.filter_value.size()), q.filter_value.data());
}

}  // namespace

int db_filter_shape_value(const QO_LAYER* l, const int64_t envelope[4], bool wkb, int32_t srid,
                          std::vector<uint8_t>* out) {
  KxCoordRef* ref = l ? l->coordref : nullptr;
  if (!ref) return QO_INVALID_PARAM_VALUE;
  KxShape shape = nullptr;
  int32_t rc = KxShapeCreate(ref, &shape);
  if (rc != 0) return MUB_map_shape_error_to_vyr(rc);
  const int made = db_filter_shape_make(l, envelope, shape);
  int32_t size = 0;
  rc = 0;
  if (made == 0 && !wkb) {
    const int32_t form = (l->eflags & QO_STORAGE_GEOGRAPHY_TYPE) ? KX_SQLSERVER_GEOGRAPHY : KX_SQLSERVER_GEOMETRY;
    rc = KxShapeGetSqlServerSize(shape, form, &size);
    if (rc == 0) {
      out->assign(size_t(size), 0);
      rc = KxShapeToSqlServer(shape, srid, form, size, &size, out->data());
    }
  } else if (made == 0) {
    rc = KxShapeGetWkbSize(shape, &size);
    if (rc == 0) {
      out->assign(size_t(size), 0);
      rc = KxShapeToWkb(shape, size, &size, out->data());
    }
  }
  KxShapeFree(shape);
  if (made != 0) return made;
  if (rc != 0) return MUB_map_shape_error_to_vyr(rc);
  out->resize(size_t(size));
  return 0;
}

int db_filter_shape_make(const QO_LAYER* layer, const int64_t envelope[4], KxShape shape) {
  return vyr::cli::db_filter_shape_make(layer, envelope, shape);
}

int db_stream_bind_layer_params(DB_STREAM* s, vyr::odbc::CliCursor* c) {
  MssLayerSql* q = db_stream_layer_sql(s);
  if (!q) return QO_INVALID_POINTER;
  for (size_t i = 0; i < q->params.size(); ++i) {
    const MssQueryParam& p = q->params[i];
    const auto marker = static_cast<int16_t>(i + 1);
    int rc = 0;
    switch (p.kind) {
      case kQpLogDataId: rc = c->setInt(marker, 0, q->log.data_id); break;
      case kQpKeysetId: rc = c->setInt(marker, 0, q->keyset.keyset_id); break;
      case kQpCaller: rc = db_stream_set_parameter_value(s, c, int16_t(p.index), marker); break;
      case kQpPageOffset: rc = c->setInt64(marker, 0, s->query_info->row_offset); break;
      case kQpPageLimit: rc = c->setInt64(marker, 0, s->query_info->row_limit); break;
      case kQpFilterShape:
      case kQpFilterWkb: rc = db_stream_bind_filter_shape(s, *q, p.kind, c, marker); break;
      case kQpFilterSrid:
        rc = c->setInt(marker, 0, s->common.layer && s->common.layer->coordref ? s->common.layer->coordref->srid : 0);
        break;
      case kQpDiffMoment: {
        int16_t at = marker;
        rc = p.index == 0 ? db_archive_differences_bind_moments(s->common.instance, c, &at) : 0;
        break;
      }
      case kQpStamp: {
        // The current rows of an archive are those still open.
        const SQL_TIMESTAMP_STRUCT open = db_edit_open_ended_date();
        rc = c->setDate(marker, 0, &open);
        break;
      }
      default:
        rc = QO_OPERATION_NOT_AVAILABLE;
        break;
    }
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace vyr::sqlserver

namespace vyr::sqlserver {

namespace {


// The rest of a long value, behind the bytes read so far.
int read_rest(vyr::odbc::CliCursor* c, int16_t column, uint8_t* at, int32_t wanted) {
  while (wanted > 0) {
    int null = 0;
    int32_t got = 0;
    if (int rc = c->getBlobSegment(column, wanted, &null, &got, at)) return rc;
    if (null || got <= 0) return QO_INVALID_SHAPE;
    at += got;
    wanted -= got;
  }
  return 0;
}

}  // namespace

int db_stream_read_feature_columns(DB_STREAM* s, vyr::odbc::CliCursor* c, int16_t first, COMPRESSED_FEATURE* f,
                                   int16_t* indicator) {
  const QO_LAYER* l = s->common.layer;
  if (!l || !(l->eflags & kLayerBinaryFeatures)) return QO_UNSUPPORTED_STORAGE;
  int null = 0;
  int64_t fid = 0;
  int32_t points = 0;
  int16_t entity = 0;
  if (int rc = c->getInt64(first, &null, &fid)) return rc;
  // A row without its feature (the left join found none) has a NULL shape.
  *indicator = DB_IND_NULL;
  if (null) return 0;
  if (int rc = c->getInt(int16_t(first + 1), &null, &points)) return rc;
  if (int rc = c->getShort(int16_t(first + 2), &null, &entity)) return rc;
  uint8_t head[8] = {};
  int32_t got = 0;
  const auto column = int16_t(first + 3);
  if (int rc = c->getBlobSegment(column, int32_t(sizeof head), &null, &got, head)) return rc;
  if (null) return 0;
  const int32_t total = MUB_compressed_size_from_bytes(head, got);
  if (total < got) return total < 0 ? MUB_map_shape_error_to_vyr(total) : QO_INVALID_SHAPE;
  if (int32_t rc = MUB_comp_feature_alloc_by_size(f, l->eflags, total))
    return rc == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : rc;
  std::memcpy(f->data, head, size_t(got));
  if (int rc = read_rest(c, column, f->data + got, total - got)) return rc;
  f->data_size = total;
  f->fid = fid;
  f->numofpts = points;
  f->entity = entity;
  f->area_flag = 0;
  KxsShapeSetLengthFlag(f, 0);
  *indicator = DB_IND_VALUE;
  return 0;
}

int db_stream_read_layer_shape(DB_STREAM* s, vyr::odbc::CliCursor* c, int16_t shape_column, COMPRESSED_FEATURE* f,
                                int16_t* indicator) {
  const MssLayerSql* q = db_stream_layer_sql(s);
  if (!q || !f) return QO_INVALID_POINTER;
  QO_LAYER* l = s->common.layer;
  *indicator = DB_IND_NULL;
  if (!l) return QO_INVALID_POINTER;
  const bool binary = (l->eflags & (kLayerBinaryFeatures | kLayerBinaryWkb)) != 0;
  if (binary && q->feature_columns == 0) return QO_UNSUPPORTED_STORAGE;
  const auto first = int16_t(s->described_count - q->feature_columns + 1);
  if (l->eflags & kLayerBinaryFeatures) return db_stream_read_feature_columns(s, c, first, f, indicator);
  // SQL Server values, or WKB in the feature table, through the shape conversions.
  int64_t fid = 0;
  if (binary) {
    int null = 0;
    if (int rc = c->getInt64(first, &null, &fid)) return rc;
    if (null) return 0;
  }
  const auto column = binary ? int16_t(first + 3) : int16_t(shape_column + 1);
  std::vector<uint8_t> value, extra;
  bool null = false;
  if (int rc = db_cursor_read_long_value(c, column, &value, &null)) return rc;
  if (null) return 0;
  MssCadAttachment cad{0, nullptr};
  if (!binary && q->extra_columns > 0) {
    bool none = false;
    if (int rc = db_cursor_read_long_value(c, int16_t(s->described_count), &extra, &none)) return rc;
    cad = MssCadAttachment{int32_t(extra.size()), extra.data()};
  }
  int32_t srid = -1;
  if (int rc = db_comp_feature_from_binary(s, value.data(), int32_t(value.size()), l, f, extra.empty() ? nullptr : &cad,
                                           &srid))
    return rc;
  if (binary) f->fid = fid;
  *indicator = DB_IND_VALUE;
  return 0;
}

}  // namespace vyr::sqlserver
