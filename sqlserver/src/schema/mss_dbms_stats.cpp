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
#include "vyr/cli/tables/dbms_stats_masks.h"
#include "vyr/backend_api.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::sqlserver {

namespace {

using Text = std::u16string;

constexpr int32_t kStatisticsNotFound = 3739;
// The sum 0x2 + 0x4 + 0x10 + 0x20 + 0x40 + 0x80; bits 0x1 and 0x8 are outside it. It serves both
// as the filter for known bits and, by exact equality, as the request for all tables.
constexpr int32_t kAllTablesMask = 246;
// Both limits are compared before the note's own characters are added: SQL_stmt="" brings 11 more,
// and the appending case a line break as well.
constexpr size_t kShortSqlText = 488;
constexpr size_t kLongestSecondText = 4072;
// Counts runs, not repeats, so three runs leave room for at most two reconnects.
constexpr int kStatsAttempts = 3;

// Digits are left out, so MAXDOP4 is read as the word MAXDOP followed by the number 4.
bool word_char(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool digit(char16_t c) { return c >= u'0' && c <= u'9'; }

Text upper(Text s) {
  for (char16_t& c : s) c = vyr::core::ascii_upper(c);
  return s;
}

// The option words of UPDATE STATISTICS ... WITH.
bool statistics_word(const Text& w) {
  // The comparison is exact and in capitals, so the word has to go through upper first. A word
  // added here is accepted at any place in the options, because the scan checks no grammar.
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

// Reads the text once, as separators, numbers and words, and stops at the first thing that is none
// of these. "SAMPLE 50 PERCENT" passes as word, number, word. The order of the words is left to
// the server: "PERCENT SAMPLE" passes too. Empty text is valid.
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
      // The full run of letters is taken before the lookup, so FULLSCANX is refused and not
      // accepted for its beginning.
      if (!statistics_word(upper(Text(options.substr(start, i - start))))) return false;
    } else {
      // Quotes, semicolons, hyphens, square brackets and line breaks end here, and so does a point
      // with no digit before it.
      return false;
    }
  }
  return true;
}

// Builds the statement from the table name, an optional index and the options, then runs it in its
// own transaction. A null or empty index means the table itself. S_update_index_statistics and the
// policy below both come through here, so the rules for names and options hold for them too.
int db_table_analyze_schema_object(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                                   const VYRWCHAR* options) {
  try {
    VYRWCHAR user[MSS_NAME_LEN] = {};
    DB_instance_get_current_user(inst, user);
    TableNameParts parts;
    Text object;
    if (int rc = db_table_sql_name(inst, table, vyr::core::wstr(user), &parts, &object)) return rc;
    // The database part is put in front only when the table name gave one; otherwise the object
    // name stands as db_table_sql_name returned it.
    if (!parts.database.empty()) object = db_bracket_identifier(db_bare_part(parts.database)) + u"." + object;
    Text sql = u"UPDATE STATISTICS " + object + u" ";
    if (index && index[0]) {
      const Text name = vyr::core::wstr(index);
      // A name that begins with a bracket or a double quote skips the identifier check, but it
      // still goes through db_bare_part and is bracketed anew before it enters the statement.
      if (name.front() != u'[' && name.front() != u'"' && DB_check_identifier(inst, index) != 0)
        return QO_INVALID_NAME;
      sql += db_bracket_identifier(db_bare_part(name)) + u" ";
    }
    if (options && options[0]) {
      const Text o = vyr::core::wstr(options);
      if (!db_statistics_options_valid(o)) return QO_INVALID_PARAM_VALUE;
      // "FULLSCAN" becomes " WITH FULLSCAN", while "with FULLSCAN" is taken as it is. Four letters
      // are enough to test, since WITH is the only accepted word that begins so.
      if (o.size() >= 4 && upper(o.substr(0, 4)) == u"WITH") sql += o;
      else sql += u" WITH " + o;
    }
    // The name and option checks come before this line, so a refused argument returns with no
    // definition transaction started.
    if (int rc = DB_trans_def_start(inst)) return rc;
    MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, "db_table_analyze_schema_object SQL: %U\n", sql.c_str());
    int rc = db_execute_immediate(inst, sql, true, 0);
    DB_XERR& x = inst->common.xerr;
    if (rc != 0 && x.dbms_code == kStatisticsNotFound) rc = 0;
    if (rc != 0) {
      const Text note = u"SQL_stmt=\"" + sql + u"\"";
      const Text message = vyr::core::wstr(x.message), second = vyr::core::wstr(x.text);
      // The statement goes to the first place that fits: an empty message, then an empty second
      // text, then the end of the second text. With a message present, a second text of 100
      // characters and a statement of 300, the result is 100 + 1 + 311 = 412 characters. A
      // statement too long for these cases is only in the diagnostic log.
      if (message.empty() && sql.size() < kShortSqlText) {
        vyr::core::wcopy(x.message, DB_XERR_MSG_LEN, note);
      } else if (second.empty() && sql.size() < kShortSqlText) {
        vyr::core::wcopy(x.text, DB_XERR_TEXT_LEN, note);
      } else if (second.size() + sql.size() < kLongestSecondText) {
        vyr::core::wcopy(x.text, DB_XERR_TEXT_LEN, second + u"\n" + note);
      }
    }
    // The transaction is ended after a failed statement as well, and the statement's own code
    // takes precedence over the one from ending it.
    const int end = db_trans_commit_or_restart(inst);
    return rc != 0 ? rc : end;
  } catch (...) {
    return QO_OUT_OF_MEMORY;
  }
}

namespace {

// SQL Server's answers to the questions of the shared mask code: where a registration is found,
// how statistics are run, which layers have side tables and what those are called. The entries are
// matched by position, so their order has to follow DbmsStatsPolicy. The raster test needs both
// bits of 0x30000; 0x10000 alone gives false.
const vyr::cli::DbmsStatsPolicy kDbmsStatsPolicy = {
    [](DB_INSTANCE* inst, const VYRWCHAR* table, DB_REGINFO* out) {
      const DB_INSTANCE_HOOKS& h = inst->common.hooks;
      // The server's hook is preferred when it is set; the shared state store answers otherwise.
      return h.registration_by_name_hook ? h.registration_by_name_hook(h.server_context, table, out)
                                         : db_shared_state_store().registration_get_by_name(inst, table, out);
    },
    [](DB_INSTANCE* inst) { return inst->system_tables != 0; },
    [](DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* options) {
      return db_table_analyze_schema_object(inst, table, nullptr, options);
    },
    S_update_index_statistics,
    [](const QO_LAYER* layer) {
      // A null layer gives false, and both flags must be set while no geometry column bit is.
      return layer && (layer->eflags & kLayerNativeStorage) && (layer->eflags & kLayerCad) &&
             !(layer->layer_mask & DB_HAS_GEOM_COL_MASK);
    },
    [](const QO_LAYER* layer) { return layer && !(layer->eflags & kLayerNativeStorage); },
    [](const QO_LAYER& l) { return db_make_geometry_table_name(l.layer_id, l.database_name, l.owner); },
    [](const QO_LAYER& l) { return db_make_feature_table_name_for_layer(&l, true); },
    [](const QO_LAYER& l) { return db_make_spix_table_name_for_layer(&l, true); },
    [](const QO_RASTERCOLUMN& r) { return (r.rastercolumn_mask & 0x30000) == 0x30000; },
    [](DB_INSTANCE* inst, int32_t id) { return db_make_rasterband_table_name(inst, nullptr, id); },
    [](DB_INSTANCE* inst, int32_t id) { return db_make_raster_blocks_table_name(inst, nullptr, id); },
    [](DB_INSTANCE* inst, int32_t id) { return db_make_raster_aux_table_name(inst, nullptr, id); },
    [](DB_INSTANCE* inst, int32_t id) { return db_make_raster_table_name(inst, nullptr, id); },
    [](const XMLCOLUMN_CACHE_ENTRY& c) { return db_make_xml_doc_table_name(c.column_id, c.database_name, c.owner); },
    [](const XMLCOLUMN_CACHE_ENTRY& c) { return db_make_xml_idx_table_name(c.column_id, c.database_name, c.owner); },
    [](DB_INSTANCE* inst, const DB_REGINFO& r) {
      return db_make_adds_table_name(inst, r.registration_id, r.database_name, r.owner);
    },
    [](DB_INSTANCE* inst, const DB_REGINFO& r) {
      return db_make_deletes_table_name(inst, r.registration_id, r.database_name, r.owner);
    },
};

}  // namespace

int S_update_index_statistics(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* options) {
  int32_t count = 0;
  DB_INDEX_DESC* list = nullptr;
  if (int rc = db_table_get_index_list(inst, table, &count, &list, nullptr)) return rc;
  // A table without indexes is an error here, not an empty success, so callers can tell the two
  // apart.
  int rc = count == 0 ? QO_INDEX_NOEXIST : 0;
  for (int32_t i = 0; rc == 0 && i < count; ++i)
    rc = db_table_analyze_schema_object(inst, table, list[i].index_name, options);
  // The loop ends at the first failure, but the list is released either way. Indexes handled
  // before that failure have already had their own transactions ended.
  db_free_index_descriptions(count, list);
  return rc;
}

int S_update_table_statistics_by_mask(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* options,
                                       int32_t mask) {
  return vyr::cli::db_update_table_statistics_by_mask(kDbmsStatsPolicy, inst, table, options, mask);
}

int S_update_index_statistics_by_mask(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* options,
                                       int32_t mask) {
  return vyr::cli::db_update_index_statistics_by_mask(kDbmsStatsPolicy, inst, table, options, mask);
}

namespace {

// One full run, repeated from the start by DB_table_update_dbms_stats after a lost connection. It
// chooses between all indexes, one named index and the tables of the mask.
int update_dbms_stats_once(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* index,
                           const VYRWCHAR* options, int32_t mask) {
  vyr_xerr_clear(&inst->common.xerr);
  if (!db_database_is_usable(inst, table, nullptr)) return QO_INVALID_DATABASE;
  // Checked before any table is touched, so bad options cannot fail halfway through the tables of
  // a mask.
  if (options && options[0] && !db_statistics_options_valid(vyr::core::wstr(options))) return QO_INVALID_PARAM_VALUE;
  if (index && index[0]) {
    if (vyr::core::wequal_nocase(vyr::core::wstr(index), u"ALL"))
      return S_update_index_statistics_by_mask(inst, table, options, mask);
    // A named index is looked for on the given table alone, so it does not go together with the
    // request for all tables. With other masks the mask is ignored.
    if (mask == kAllTablesMask) return QO_INDEX_NOEXIST;
    return db_table_analyze_schema_object(inst, table, index, options);
  }
  // Nothing selected counts as success: mask 8 gives 8 & 246 = 0. The sign needs its own test,
  // because -1 & 246 is 246 and would select everything.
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
    // Only a lost connection is tried again. If the third run loses it too, that code is returned
    // without another reconnect.
    if (rc != QO_DB_CONNECTION_LOST || attempt == vyr::sqlserver::kStatsAttempts) break;
    // A failed reconnect ends the call with its own code in place of the lost connection's.
    if (int again = vyr::sqlserver::db_reconnect(inst)) return again;
  }
  return rc;
}
