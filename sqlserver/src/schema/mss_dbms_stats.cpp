// SQL Server's own statistics of a table or one of its indexes (UPDATE STATISTICS). The
// caller's options are the statement's WITH part: only the options UPDATE STATISTICS
// knows, with numbers and ON/OFF, are accepted, so no other statement can ride along.
#include <string>
#include <vector>

#include "catalog/mss_layer_flags.h"
#include "catalog/mss_procedures.h"
#include "connection/mss_connect.h"
#include "connection/mss_exec.h"
#include "connection/mss_instance.h"
#include "schema/mss_dbms_stats.h"
#include "schema/mss_privileges.h"
#include "schema/mss_table_index.h"
#include "shared_state/mss_sm_store.h"
#include "catalog/mss_object_names.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/xml_cache.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/reginfo.h"
#include "stream/mss_column_defs.h"
#include "vyr/backend/statistics.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kStatisticsNotFound = 3739;
constexpr int32_t kAllTablesMask = 246;
constexpr size_t kShortSqlText = 488;
constexpr size_t kLongestSecondText = 4072;
constexpr int kStatsAttempts = 3;

bool word_char(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }

Text upper(Text s) {
  for (char16_t& c : s) c = vyr::core::ascii_upper(c);
  return s;
}

// The option words of UPDATE STATISTICS ... WITH.
bool statistics_word(const Text& w) {
  static const char16_t* const kWords[] = {u"WITH",       u"FULLSCAN", u"SAMPLE",      u"PERCENT",
                                           u"ROWS",       u"RESAMPLE", u"ON",          u"OFF",
                                           u"PARTITIONS", u"TO",       u"ALL",         u"COLUMNS",
                                           u"INDEX",      u"NORECOMPUTE", u"INCREMENTAL", u"MAXDOP",
                                           u"PERSIST_SAMPLE_PERCENT", u"AUTO_DROP"};
  for (const char16_t* k : kWords)
    if (w == k) return true;
  return false;
}

}  // namespace

bool db_statistics_options_valid(std::u16string_view options) {
  size_t i = 0;
  while (i < options.size()) {
    const char16_t c = options[i];
    if (c == u' ' || c == u'\t' || c == u',' || c == u'=' || c == u'(' || c == u')') {
      ++i;
    } else if (digit(c)) {
      while (i < options.size() && (digit(options[i]) || options[i] == u'.')) ++i;
    } else if (word_char(c)) {
      const size_t start = i;
      while (i < options.size() && word_char(options[i])) ++i;
      if (!statistics_word(upper(Text(options.substr(start, i - start))))) return false;
    } else {
      return false;
    }
  }
  return true;
}

int db_table_analyze_schema_object(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                                   const VYRWCHAR* options) {
  try {
    VYRWCHAR user[MSS_NAME_LEN] = {};
    DB_instance_get_current_user(inst, user);
    TableNameParts parts;
    Text object;
    if (int rc = db_table_sql_name(inst, table, vyr::core::wstr(user), &parts, &object)) return rc;
    if (!parts.database.empty()) object = db_bracket_identifier(db_bare_part(parts.database)) + u"." + object;
    Text sql = u"UPDATE STATISTICS " + object + u" ";
    if (index && index[0]) {
      const Text name = vyr::core::wstr(index);
      if (name.front() != u'[' && name.front() != u'"' && DB_check_identifier(inst, index) != 0)
        return QO_INVALID_NAME;
      sql += db_bracket_identifier(db_bare_part(name)) + u" ";
    }
    if (options && options[0]) {
      const Text o = vyr::core::wstr(options);
      if (!db_statistics_options_valid(o)) return QO_INVALID_PARAM_VALUE;
      if (o.size() >= 4 && upper(o.substr(0, 4)) == u"WITH") sql += o;
      else sql += u" WITH " + o;
    }
    if (int rc = DB_trans_def_start(inst)) return rc;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_table_analyze_schema_object SQL: %U\n", sql.c_str());
    int rc = db_execute_immediate(inst, sql, true, 0);
    DB_XERR& x = inst->common.xerr;
    if (rc != 0 && x.dbms_code == kStatisticsNotFound) rc = 0;
    if (rc != 0) {
      const Text note = u"SQL_stmt=\"" + sql + u"\"";
      const Text message = vyr::core::wstr(x.message), second = vyr::core::wstr(x.text);
      if (message.empty() && sql.size() < kShortSqlText) {
        vyr::core::wcopy(x.message, DB_XERR_MSG_LEN, note);
      } else if (second.empty() && sql.size() < kShortSqlText) {
        vyr::core::wcopy(x.text, DB_XERR_TEXT_LEN, note);
      } else if (second.size() + sql.size() < kLongestSecondText) {
        vyr::core::wcopy(x.text, DB_XERR_TEXT_LEN, second + u"\n" + note);
      }
    }
    const int end = db_trans_commit_or_restart(inst);
    return rc != 0 ? rc : end;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

constexpr int32_t kAddsBit = 0x2, kDeletesBit = 0x4, kLayerBit = 0x10, kTableBit = 0x20, kRasterBit = 0x40,
                  kXmlBit = 0x80;
constexpr int32_t kRegMultiversioned = 8;
constexpr int32_t kRasterOwnStorage = 0x30000;

struct SideTables {
  DB_INSTANCE* inst;
  const VYRWCHAR* table;
  const VYRWCHAR* options;
  int32_t mask;
  DB_REGINFO reg{};
  bool registered = false;
  bool all() const { return mask == kAllTablesMask; }
  bool multiversioned() const { return registered && (reg.object_flags & kRegMultiversioned); }
};

int analyze(const SideTables& s, const Text& table) {
  return db_table_analyze_schema_object(s.inst, table.c_str(), nullptr, s.options);
}

int index_stats(const SideTables& s, const Text& table) {
  return S_update_index_statistics(s.inst, table.c_str(), s.options);
}

// Registration of the table; 1 when the caller is done (unregistered table in a
// database without the engine's tables), with *rc its answer.
int read_registration(SideTables* s, bool by_table, int* rc) {
  const DB_INSTANCE_HOOKS& h = s->inst->common.hooks;
  const int found = h.registration_by_name_hook
                        ? h.registration_by_name_hook(h.server_context, s->table, &s->reg)
                        : db_shared_state_store().registration_get_by_name(s->inst, s->table, &s->reg);
  if (found != 0 && found != QO_TABLE_NOREGISTERED) {
    *rc = found;
    return 1;
  }
  s->registered = found == 0;
  if (s->registered || s->inst->system_tables) return 0;
  *rc = index_stats(*s, s->table);
  if (by_table && *rc == QO_INDEX_NOEXIST && (s->mask & kTableBit)) *rc = analyze(*s, s->table);
  return 1;
}

bool cad_side_table(const QO_LAYER* layer) {
  return layer && (layer->eflags & kLayerNativeStorage) && (layer->eflags & kLayerCad) &&
         !(layer->layer_mask & DB_HAS_GEOM_COL_MASK);
}
bool binary_layer(const QO_LAYER* layer) { return layer && !(layer->eflags & kLayerNativeStorage); }

int read_layer(const SideTables& s, QO_LAYER** layer) {
  const int rc = DB_layer_get_info_by_table_name(s.inst, nullptr, s.table, nullptr, nullptr, layer);
  if (rc == QO_LAYER_NOEXIST) *layer = nullptr;
  return rc == QO_LAYER_NOEXIST ? 0 : rc;
}

int read_xml_columns(const SideTables& s, std::vector<XMLCOLUMN_CACHE_ENTRY>* out) {
  const VYRWCHAR* all[] = {u"*"};
  const VYRWCHAR* tables[] = {s.table};
  int32_t count = 0;
  XMLCOLUMN_CACHE_ENTRY** entries = nullptr;
  int rc = db_xml_cache_get_columns(s.inst, nullptr, 1, all, 1, tables, &count, &entries);
  if (rc == 0)
    for (int32_t i = 0; i < count; ++i) out->push_back(*entries[i]);
  free(entries);
  if (rc == 0 && out->empty() && !s.all()) rc = QO_NOT_XML_COLUMN;
  return rc;
}

int skip_missing(const SideTables& s, int rc) { return rc == QO_TABLE_NOEXIST && s.all() ? 0 : rc; }

}  // namespace

int S_update_index_statistics(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* options) {
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  if (int rc = db_table_get_index_list(inst, table, &count, &list, nullptr)) return rc;
  int rc = count == 0 ? QO_INDEX_NOEXIST : 0;
  for (int32_t i = 0; rc == 0 && i < count; ++i)
    rc = db_table_analyze_schema_object(inst, table, list[i].index_name, options);
  db_free_index_descriptions(count, list);
  return rc;
}

int S_update_table_statistics_by_mask(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* options,
                                       int32_t mask) {
  SideTables s{inst, table, options, mask};
  int rc = 0;
  if (read_registration(&s, true, &rc)) return rc;
  QO_LAYER* layer = nullptr;
  if ((rc = read_layer(s, &layer))) return rc;
  if (cad_side_table(layer) &&
      ((mask & (kTableBit | kLayerBit)) || ((mask & (kAddsBit | kDeletesBit)) && s.multiversioned())))
    if ((rc = analyze(s, db_make_geometry_table_name(layer->layer_id, layer->database_name, layer->owner))))
      return rc;
  if ((mask & kTableBit) && (rc = analyze(s, table))) return rc;
  if (mask & kLayerBit) {
    if (!layer && !s.all()) return QO_LAYER_NOEXIST;
    if (binary_layer(layer)) {
      if ((rc = skip_missing(s, analyze(s, db_make_feature_table_name_for_layer(layer, true))))) return rc;
      if ((rc = skip_missing(s, analyze(s, db_make_spix_table_name_for_layer(layer, true))))) return rc;
    }
  }
  if (mask & kRasterBit) {
    QO_RASTERCOLUMN raster{};
    rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, nullptr, &raster);
    if (rc == 0) {
      const int32_t id = raster.rastercolumn_id;
      const bool own = (raster.rastercolumn_mask & kRasterOwnStorage) == kRasterOwnStorage;
      if (!own && (rc = analyze(s, db_make_rasterband_table_name(inst, nullptr, id)))) return rc;
      if ((rc = analyze(s, db_make_raster_blocks_table_name(inst, nullptr, id)))) return rc;
      if ((rc = analyze(s, db_make_raster_aux_table_name(inst, nullptr, id)))) return rc;
      if (!own && (rc = analyze(s, db_make_raster_table_name(inst, nullptr, id)))) return rc;
    } else if (!(rc == QO_NO_RASTER_COLUMN && s.all())) {
      return rc;
    }
  }
  if (mask & kXmlBit) {
    std::vector<XMLCOLUMN_CACHE_ENTRY> columns;
    if ((rc = read_xml_columns(s, &columns))) return rc;
    for (const XMLCOLUMN_CACHE_ENTRY& c : columns) {
      if ((rc = skip_missing(s, analyze(s, db_make_xml_doc_table_name(c.column_id, c.database_name, c.owner)))))
        return rc;
      rc = analyze(s, db_make_xml_idx_table_name(c.column_id, c.database_name, c.owner));
      if (rc != 0 && rc != QO_TABLE_NOEXIST) return rc;
    }
  }
  if (s.multiversioned()) {
    const VYRWCHAR* db = s.reg.database_name;
    if ((mask & kAddsBit) &&
        (rc = skip_missing(s, analyze(s, db_make_adds_table_name(inst, s.reg.registration_id, db, s.reg.owner)))))
      return rc;
    if ((mask & kDeletesBit) &&
        (rc = skip_missing(s, analyze(s, db_make_deletes_table_name(inst, s.reg.registration_id, db, s.reg.owner)))))
      return rc;
  } else if ((mask & (kAddsBit | kDeletesBit)) && !s.all()) {
    return QO_TABLE_NOT_VERSIONED;
  }
  return 0;
}

int S_update_index_statistics_by_mask(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* options,
                                       int32_t mask) {
  if (mask <= 0 || (mask & kAllTablesMask) == 0) return S_update_index_statistics(inst, table, options);
  SideTables s{inst, table, options, mask};
  int rc = 0;
  if (read_registration(&s, false, &rc)) return rc;
  auto skipped = [&](int r) { return (r == QO_INDEX_NOEXIST || r == QO_TABLE_NOEXIST) && s.all() ? 0 : r; };
  if (s.multiversioned()) {
    if ((mask & kAddsBit) &&
        (rc = skipped(index_stats(s, db_make_adds_table_name(inst, s.reg.registration_id, s.reg.database_name,
                                                             s.reg.owner)))))
      return rc;
    if ((mask & kDeletesBit) &&
        (rc = skipped(index_stats(s, db_make_deletes_table_name(inst, s.reg.registration_id, s.reg.database_name,
                                                                s.reg.owner)))))
      return rc;
  } else if ((mask & (kAddsBit | kDeletesBit)) && !s.all()) {
    return QO_TABLE_NOT_VERSIONED;
  }
  if (mask & kLayerBit) {
    QO_LAYER* layer = nullptr;
    if ((rc = read_layer(s, &layer))) return rc;
    if (!layer && !s.all()) return QO_LAYER_NOEXIST;
    if (cad_side_table(layer)) {
      if ((rc = index_stats(s, db_make_geometry_table_name(layer->layer_id, layer->database_name, layer->owner))))
        return rc;
    } else if (binary_layer(layer)) {
      if ((rc = index_stats(s, db_make_feature_table_name_for_layer(layer, true)))) return rc;
      if ((rc = index_stats(s, db_make_spix_table_name_for_layer(layer, true)))) return rc;
    }
  }
  if (mask & kRasterBit) {
    QO_RASTERCOLUMN raster{};
    rc = DB_rastercolumn_get_info_by_name(inst, nullptr, table, nullptr, nullptr, &raster);
    if (rc == 0) {
      const int32_t id = raster.rastercolumn_id;
      if ((raster.rastercolumn_mask & kRasterOwnStorage) != kRasterOwnStorage &&
          (rc = index_stats(s, db_make_rasterband_table_name(inst, nullptr, id))))
        return rc;
      if ((rc = index_stats(s, db_make_raster_blocks_table_name(inst, nullptr, id)))) return rc;
    } else if (rc == QO_NO_RASTER_COLUMN && s.all()) {
      rc = 0;
    } else {
      return rc;
    }
  }
  if (mask & kXmlBit) {
    std::vector<XMLCOLUMN_CACHE_ENTRY> columns;
    if ((rc = read_xml_columns(s, &columns))) return rc;
    for (const XMLCOLUMN_CACHE_ENTRY& c : columns) {
      rc = index_stats(s, db_make_xml_doc_table_name(c.column_id, c.database_name, c.owner));
      if (rc == QO_INDEX_NOEXIST && s.all()) rc = 0;
      if (rc) return rc;
      rc = index_stats(s, db_make_xml_idx_table_name(c.column_id, c.database_name, c.owner));
      if (rc == QO_INDEX_NOEXIST) rc = 0;
      if (rc) return rc;
    }
  }
  if (mask & kTableBit) rc = index_stats(s, table);
  return rc;
}

namespace {

int update_dbms_stats_once(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                           const VYRWCHAR* options, int32_t mask) {
  vyr_xerr_clear(&inst->common.xerr);
  if (!db_database_is_usable(inst, table, nullptr)) return QO_INVALID_DATABASE;
  if (options && options[0] && !db_statistics_options_valid(vyr::core::wstr(options))) return QO_INVALID_PARAM_VALUE;
  if (index && index[0]) {
    if (vyr::core::wequal_nocase(vyr::core::wstr(index), u"ALL"))
      return S_update_index_statistics_by_mask(inst, table, options, mask);
    if (mask == kAllTablesMask) return QO_INDEX_NOEXIST;
    return db_table_analyze_schema_object(inst, table, index, options);
  }
  if (mask <= 0 || (mask & kAllTablesMask) == 0) return 0;
  return S_update_table_statistics_by_mask(inst, table, options, mask);
}

}  // namespace

}  // namespace vyr::sqlserver

extern "C" int DB_table_update_dbms_stats(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                                          const VYRWCHAR* options, int32_t mask) {
  if (!inst || !table) return QO_INVALID_POINTER;
  inst->reconnect_location = "Updating dbms statistics.";
  int rc = 0;
  for (int attempt = 1;; ++attempt) {
    rc = vyr::sqlserver::update_dbms_stats_once(inst, table, index, options, mask);
    if (rc != QO_DB_CONNECTION_LOST || attempt == vyr::sqlserver::kStatsAttempts) break;
    if (int again = vyr::sqlserver::db_reconnect(inst)) return again;
  }
  return rc;
}
