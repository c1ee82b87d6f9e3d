// Versioned read SQL: the derived table that replaces one table of a query. The base
// table holds state 0's rows, a<n> every row version a later state wrote (VYR_STATE_ID
// the writing state), d<n> every version a later state deleted or replaced (DELETED_AT
// the deleting state); the texts pick the versions a state's lineage, or the difference
// between two lineages, sees.
#include "stream/mss_version_sql.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "catalog/mss_dbms.h"
#include "catalog/mss_name_parse.h"
#include "catalog/mss_names.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_stream.h"
#include "stream/mss_grid_search.h"
#include "stream/mss_layer_sql.h"
#include "stream/mss_query_info.h"
#include "stream/mss_sql_text.h"
#include "vyr/backend/registration.h"
#include "vyr/common/version_filters.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"

namespace vyr::sqlserver {

namespace {

using U = std::u16string;

constexpr int64_t kUncheckedBuffer = 2147483647;

bool same_text_ignoring_case(const VYRWCHAR* a, const char* b) {
  if (!a) return false;
  size_t i = 0;
  for (; a[i] && b[i]; ++i) {
    char16_t x = a[i], y = char16_t(b[i]);
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= 'a' && y <= 'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return !a[i] && !b[i];
}

bool base_alias(const char16_t* alias) { return alias && (alias[0] == u'b' || alias[0] == u'B'); }

int select_list(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT_TABLE* entry, const char16_t* alias,
                bool base, const SqlPiece& state_text, const VYRWCHAR* expression_column, bool state_column,
                int32_t extent_mode, SQL_STRING* s);

// What the pieces of a step list need: the table, its change tables, its log file,
// keyset, XML searches and grid-index join, and the text under construction.
struct Filter {
  DB_INSTANCE* inst;
  DB_STREAM* stream;
  const DB_STATE_SELECT* ss;
  const DB_STATE_SELECT_TABLE* entry;
  const VYRWCHAR* table;
  bool state_column;
  SQL_STRING* s;
  int64_t* uses;
  U adds, deletes, r, alias;
  const DB_LOGFILE_INFO* log = nullptr;  // only when it restricts this table
  const MssSpatialFilterInfo* spatial = nullptr;
  int32_t envelope_markers = 0;

  int g(std::initializer_list<SqlPiece> p) { return db_sql_group(s, p); }
  int p(std::initializer_list<SqlPiece> p) { return db_sql_plain(s, p); }
  void use() { *uses += 2; }

  int extent_mode() const { return spatial ? spatial->extent_mode : 0; }
  int select_list(const char16_t* a, bool base) {
    return vyr::sqlserver::select_list(inst, stream, entry, a, base, "0 ", nullptr, state_column, extent_mode(), s);
  }
  // The grid index's candidates of the filter envelope, each once, joined to the
  // table's spatial column.
  int db_spatial_index_join(const char16_t* a) {
    if (!spatial) return 0;
    const QO_LAYER* l = spatial->layer;
    const bool envelope = spatial->extent_mode == 3 || spatial->extent_mode == 4;
    if (int rc = p({" INNER JOIN (SELECT DISTINCT SS_.sp_fid,", envelope ? "SS_.eminx,SS_.eminy," : "",
                    "SS_.emaxx,SS_.emaxy ", "FROM "}))
      return rc;
    int32_t markers = 0;
    const U cells = db_grid_search_cells_sql(db_make_spix_table_name_for_layer(l, true), spatial->levels, &markers);
    if (int rc = p({cells})) return rc;
    envelope_markers += markers;
    if (spatial->join_base) {
      if (int rc = g({"INNER JOIN ", db_make_layer_user_table_name(*l), " B_ "})) return rc;
      if (int rc = g({"ON SS_.sp_fid = B_. ", l->spatial_column})) return rc;
    }
    if (int rc = g({") S_ "})) return rc;
    return g({" ON S_.sp_fid = ", a, ".", l->spatial_column, " "});
  }
  // Log-file joins.
  U log_table() const {
    // The log files' own rule names the table (a pooled one lives in the admin schema);
    // without started log files the log's owner names it.
    if (inst->log_data_table) return inst->log_data_table(inst, *log);
    TableNameParts parts;
    if (db_parse_table_name(log->name, inst->current_user, &parts) != 0) parts.owner = inst->current_user;
    return db_make_logfile_data_table_name(inst, log, parts.owner.c_str());
  }
  U log_column() const {
    return (log->flags & (DB_LOG_LAYER | DB_LOG_USER_COLUMN)) ? U(log->column_name) : U(log->reginfo.rowid_column);
  }
  int db_logfile_join_open(bool paren) {
    if (!log) return 0;
    if (int rc = g({log_table(), " LF_ INNER JOIN "})) return rc;
    return paren ? g({"( "}) : 0;
  }
  int db_logfile_join_on(const char16_t* a, bool paren) {
    if (!log) return 0;
    if (int rc = g({paren ? " )" : "", " ON LF_.vyr_row_id = ", a, "."})) return rc;
    return g({log_column(), " "});
  }
  // The data id is written out: this back-end's streams bind no log-file markers.
  int db_logfile_id_condition() {
    if (!log || ((log->flags & DB_LOG_STANDALONE) && log->pool_table <= 0)) return 0;
    return g({" AND LF_.logfile_data_id = ", int64_t(log->data_id), " "});
  }

  // XML searches of the table: its documents, or a log file of document ids, joined in
  // each branch and tested there. Each INNER JOIN opens before the table and its ON
  // follows the table, the last opened first.
  std::vector<const MssXmlRestriction*> xml;
  static U xml_log_alias(const MssXmlRestriction& r) {
    return u"XLF_" + vyr::core::widen(std::to_string(r.column_id));
  }
  // A column's document table is joined once, whatever number of its searches and
  // properties test it.
  bool joined_before(size_t i) const {
    const MssXmlRestriction& r = *xml[i];
    if (r.kind == MssXmlRestriction::kLogFile) return false;
    for (size_t k = 0; k < i; ++k)
      if (xml[k]->kind != MssXmlRestriction::kLogFile && xml[k]->doc_table == r.doc_table) return true;
    return false;
  }
  int db_xml_filter_joins_open() {
    for (size_t i = 0; i < xml.size(); ++i) {
      const MssXmlRestriction& r = *xml[i];
      if (i == 0 && log)
        if (int rc = g({"( "})) return rc;
      if (r.kind == MssXmlRestriction::kLogFile) {
        if (int rc = g({r.log_table, " ", xml_log_alias(r), " INNER JOIN "})) return rc;
      } else if (joined_before(i)) {
        continue;
      } else if (int rc = g({r.doc_table, " INNER JOIN "})) {
        return rc;
      }
    }
    return 0;
  }
  int db_xml_filter_joins_on(const char16_t* a) {
    for (size_t i = xml.size(); i-- > 0;) {
      const MssXmlRestriction& r = *xml[i];
      if (r.kind == MssXmlRestriction::kLogFile) {
        if (int rc = g({" ON ", a, ".", r.column, " = ", xml_log_alias(r), ".vyr_row_id "})) return rc;
      } else if (joined_before(i)) {
        continue;
      } else if (int rc = g({" ON ", a, ".", r.column, " = ", r.doc_table, ".", "vyr_xml_id", " "})) {
        return rc;
      }
    }
    return log && !xml.empty() ? g({") "}) : 0;
  }
  // Every search and log file holds; of the properties, one.
  int db_xml_filter_conditions() {
    size_t properties = 0;
    for (const MssXmlRestriction* r : xml) {
      if (r->kind == MssXmlRestriction::kProperty) {
        const bool several = properties == 0 && std::count_if(xml.begin(), xml.end(), [](const MssXmlRestriction* p) {
                               return p->kind == MssXmlRestriction::kProperty;
                             }) > 1;
        if (int rc = g({properties ? " OR " : several ? " AND ( " : " AND ", "( ", r->doc_table, ".doc_property = ",
                        int64_t(r->property), " )"}))
          return rc;
        ++properties;
        continue;
      }
      if (r->kind != MssXmlRestriction::kLogFile) {
        if (int rc = g({" AND ", r->condition})) return rc;
        continue;
      }
      // A log file's own data table holds its ids alone.
      if ((r->log.flags & DB_LOG_STANDALONE) && r->log.pool_table <= 0) continue;
      if (int rc = g({" AND ", xml_log_alias(*r), ".logfile_data_id = ", int64_t(r->log.data_id), " "})) return rc;
    }
    return properties > 1 ? g({" ) "}) : 0;
  }

  // Keyset joins: the keyset's distinct values, joined to the table's column. They
  // apply when the stream's keyset restricts this query table.
  const MssKeyset* keyset = nullptr;
  int db_keyset_join_open() {
    if (!keyset) return 0;
    stream->query_info->keyset_param_count = 2;
    if (int rc = g({" (SELECT DISTINCT ", keyset->value_column})) return rc;
    if (int rc = g({" FROM ", inst->keyset_table})) return rc;
    if (int rc = g({" WHERE keyset_id = ?"})) return rc;
    return g({") KS INNER JOIN "});
  }
  int db_keyset_join_on(const char16_t* a) {
    if (!keyset) return 0;
    return g({" ON KS.", keyset->value_column, " = ", a, ".", keyset->column, " "});
  }

};

// The kinds' step lists (vyr/common/version_filters.h). L is the state's lineage, LD
// the difference state's, LS and LX the parts of each after the common ancestor, LP the
// common past; each helper writes the steps of one subquery that several kinds share.
using Steps = std::string;

Steps head(const char* msg, const char* a, bool keeps_state = false) {
  // `keeps_state`: the rows come from a derived table that carries their state.
  return Steps("(SELECT /* ") + msg + " */ |{" + (keeps_state ? "outer " : "list ") + a + "}FROM ";
}
// "SELECT ", the list and "FROM " of a second branch.
Steps branch(const char* a) { return Steps("SELECT {list ") + a + "}FROM "; }
const char kEnd[] = ") {alias}|";

// Deletes-table subqueries: R (row id and writing state), R0 (base rows), R+ (adds
// versions), R0id (base row ids).
enum RKind { kR, kR0, kRPlus, kR0id };
Steps R(const char* x, RKind k = kR) {
  return Steps("( |SELECT VYR_DELETES_ROW_ID|") + (k != kR0id ? ",VYR_STATE_ID|" : "") + " FROM {D} WHERE |" +
         (k == kR0 || k == kR0id ? "VYR_STATE_ID = 0 AND |" : "") + (k == kRPlus ? "VYR_STATE_ID > 0 AND |" : "") +
         "DELETED_AT IN ({" + x + "}) |) |";
}
// V (distinct deleted row ids), VT (with the deleting state), VTall (not distinct),
// V0 (base row ids), VOlder (versions older than the lineage part: a row made inside
// it is no update).
enum VKind { kV, kVT, kVTall, kV0, kVOlder };
Steps V(const char* x, VKind k = kV) {
  return Steps("( |SELECT |") + (k != kVTall ? "DISTINCT |" : "") + "VYR_DELETES_ROW_ID|" +
         (k == kVT || k == kVTall ? ", DELETED_AT|" : "") + " FROM {D}| WHERE |" +
         (k == kV0 ? " VYR_STATE_ID = 0 AND |" : "") +
         (k == kVOlder ? Steps(" VYR_STATE_ID NOT IN ({") + x + "}) AND |" : Steps()) + "DELETED_AT IN ({" + x +
         "}) |) |";
}
// Adds-table subqueries: A (row id and state), Aid (distinct row ids).
Steps A(const char* x, bool ids_only = false) {
  return Steps("( |SELECT |") + (ids_only ? "DISTINCT |" : "") + "{r}|" + (ids_only ? "" : ",VYR_STATE_ID|") +
         " FROM {A}| WHERE VYR_STATE_ID IN ({" + x + "}) |) |";
}

// "<lead> R(L) <d> WHERE a.r = d.ROW_ID AND a.STATE = d.STATE) ": the version is current
// in L.
Steps current_in_source(const char* lead, const char* d) {
  return Steps(lead) + "|" + R("L") + "{+L}" + d + " WHERE a.{r}| = d.VYR_DELETES_ROW_ID AND |" +
         "a.VYR_STATE_ID = d.VYR_STATE_ID) |";
}
// " NOT EXISTS (SELECT * FROM " A(LX) "<asec> WHERE dsec.ROW_ID = asec.r AND
// dsec.DELETED_AT <= asec.STATE) ": the deletion was no part of an update in LX.
Steps no_later_version(const char* asec) {
  return Steps(" NOT EXISTS (SELECT * FROM |") + A("LX") + asec + " WHERE dsec.VYR_DELETES_ROW_ID = asec.|{r} AND |" +
         "dsec.DELETED_AT <= asec.VYR_STATE_ID) |";
}
Steps not_deleted_in_source_part(const char* a, bool base_rows) {
  return Steps(" NOT EXISTS (SELECT * FROM |") + V("LS", base_rows ? kV0 : kV) +
         " d2 WHERE d2.VYR_DELETES_ROW_ID = " + a + ".|{r}| AND d2.VYR_DELETES_ROW_ID = dsec.VYR_DELETES_ROW_ID ) AND |";
}
// The deletes of LS that LS did not follow with a version of the same row.
Steps deleted_in_source_part(const char* lead) {
  return Steps(lead) + "VYR_DELETES_ROW_ID,DELETED_AT,VYR_STATE_ID | FROM {D} |WHERE DELETED_AT IN ({LS})) dsec|" +
         "{+L} LEFT JOIN ";
}

Steps standard_steps(const char* msg) {
  return head(msg, "b") + "{lf_from}{ks_from}{xml_from} {T} b |{xml_on b}{ks_on b}{lf_on b}{spatial b} LEFT JOIN |" +
         R("L", kR0) + "d ON b.{r} = d.VYR_DELETES_ROW_ID |WHERE d.VYR_STATE_ID IS NULL |{+L}{xml_and}{lf_id}" +
         "UNION ALL |" + branch("a") +
         "{lf_from}{ks_from}{xml_from} {A} a |{xml_on a}{ks_on a}{lf_on a}{spatial a} LEFT JOIN |" + R("L", kRPlus) +
         "{+L}d ON (a.{r} = d.VYR_DELETES_ROW_ID) AND |(a.VYR_STATE_ID = d.VYR_STATE_ID) |" +
         "WHERE a.VYR_STATE_ID IN ({L}) AND |{+L}d.VYR_STATE_ID IS NULL |{xml_and}{lf_id}" + kEnd;
}

Steps nochange_update_steps() {
  return head("Wendal DIFF_NOCHANGE_UPDATE", "b_d2sec", true) + V("LD") + " d2sec INNER JOIN ( |SELECT {list b}" +
         "{?log} FROM |{lf_from (}(({LX}) SL INNER JOIN |{:} FROM (({LX}) SL INNER JOIN |{/}" +
         "{A} asec INNER JOIN |{T} b | ON b.{r} = asec.{r} | ON SL.lineage_id = asec.VYR_STATE_ID) | LEFT JOIN |" +
         R("LD") + " dsec ON asec.{r} = dsec.VYR_DELETES_ROW_ID AND |asec.VYR_STATE_ID = dsec.VYR_STATE_ID |" +
         "{lf_onc b} WHERE dsec.VYR_STATE_ID IS NULL |{?S} AND b.{r} NOT IN |" + R("L", kR0id) + "{+L}{/}{lf_id}" +
         "{?S} UNION ALL |" + branch("a") +
         "{lf_from (}{A} asec | INNER JOIN {A} a |ON asec.{r} = a.{r}| INNER JOIN ({L}) SL2 |{+L}" +
         "ON SL2.lineage_id = a.VYR_STATE_ID| LEFT JOIN |" + R("LD") +
         " dsec ON asec.{r} = dsec.VYR_DELETES_ROW_ID AND |asec.VYR_STATE_ID = dsec.VYR_STATE_ID |{lf_onc a}" +
         " WHERE asec.VYR_STATE_ID IN (|{LX}) | AND dsec.VYR_STATE_ID IS NULL AND |" +
         current_in_source(" NOT EXISTS (SELECT * FROM ", "d") + "{?LS}AND a.{r} NOT IN |" + V("LS") + "{/}{lf_id}{/}" +
         ") b_d2sec ON b_d2sec.{r}| = d2sec.VYR_DELETES_ROW_ID|" + kEnd;
}

Steps nochange_delete_steps() {
  return head("Wendal DIFF_NOCHANGE_DELETE", "b") + "{lf_from (}" + V("LX", kVT) +
         " dsec INNER JOIN |{T} b |ON b.{r} = dsec.VYR_DELETES_ROW_ID |{lf_onc b}WHERE " +
         "{?S} b.{r} NOT IN |" + R("L", kR0id) + "{+L} AND {/}" + "{?LS}" + not_deleted_in_source_part("b", true) +
         "{/}" + no_later_version("asec") + "{lf_id}" + "{?S} UNION ALL |" + branch("a") + "{lf_from (}" +
         V("LX", kVT) + " dsec INNER JOIN |{A} a |ON a.{r}| = dsec.VYR_DELETES_ROW_ID |{lf_onc a}WHERE " +
         " NOT EXISTS (SELECT * FROM |" + R("L") +
         "{+L} d WHERE a.{r}| = d.VYR_DELETES_ROW_ID AND |a.VYR_STATE_ID = d.VYR_STATE_ID) AND |" + "{?LS}" +
         not_deleted_in_source_part("a", false) + "{/}" + no_later_version(" asec") +
         " AND a.VYR_STATE_ID IN (|{L})|{+L}{lf_id}{/}" + kEnd;
}

Steps update_nochange_steps() {
  return head("Wendal DIFF_UPDATE_NOCHANGE", "a") + "{lf_from (}{A} a | INNER JOIN |" + V("L") +
         "{+L} d2 ON a.{r} = d2.VYR_DELETES_ROW_ID| INNER JOIN (SELECT bsec.{r}| FROM {T} bsec |" +
         "{?DS} WHERE bsec.{r} NOT IN |" + R("LD", kR0id) + " UNION ALL SELECT asec.{r}| FROM {A} asec |" +
         " WHERE asec.VYR_STATE_ID IN (|{LD}) | AND NOT EXISTS (SELECT * FROM |" + R("LD") +
         " dsec WHERE asec.{r}| = dsec.VYR_DELETES_ROW_ID AND |asec.VYR_STATE_ID = dsec.VYR_STATE_ID) |" +
         "{?LX}AND asec.{r} NOT IN |" + V("LX") + "{/}{/}" +
         ") asec_bsec ON a.{r} = asec_bsec.{r}|{lf_onc a} WHERE a.VYR_STATE_ID IN (|{LS})|" +
         current_in_source(" AND NOT EXISTS (SELECT * FROM ", " d") + "{lf_id}" + kEnd;
}

Steps update_update_steps() {
  return head("Wendal DIFF_UPDATE_UPDATE", "a") + "{lf_from (}" + V("L") + "{+L} d2 INNER JOIN |" + V("LD") +
         " d2sec INNER JOIN | ({LS}) SL INNER JOIN |{A} a INNER JOIN |{A} asec | ON a.{r} = asec.{r}|" +
         " ON a.VYR_STATE_ID = SL.lineage_id| ON asec.{r} = d2sec.VYR_DELETES_ROW_ID| ON a.{r} = d2.VYR_DELETES_ROW_ID|" +
         "{lf_onc a} WHERE asec.VYR_STATE_ID IN (|{LX}) | AND NOT EXISTS (SELECT * FROM " + R("L") +
         "{+L} d WHERE a.{r} = d.VYR_DELETES_ROW_ID AND |a.VYR_STATE_ID = d.VYR_STATE_ID) AND |" +
         "NOT EXISTS (SELECT * FROM " + R("LD") +
         " dsec WHERE asec.{r} = dsec.VYR_DELETES_ROW_ID AND |asec.VYR_STATE_ID = dsec.VYR_STATE_ID)|{lf_id}" + kEnd;
}

Steps update_delete_steps() {
  return head("Wendal DIFF_UPDATE_DELETE", "a") + "{lf_from (}" + V("L") +
         "{+L} d2 INNER JOIN | ({LS}) SL INNER JOIN |{A} a | ON SL.lineage_id = a.VYR_STATE_ID|" +
         " ON a.{r} = d2.VYR_DELETES_ROW_ID|{lf_onc a} WHERE EXISTS (SELECT * FROM |" +
         " (SELECT dsec.VYR_DELETES_ROW_ID FROM |" + V("LX", kVT) + " dsec WHERE NOT EXISTS (SELECT * FROM " + A("LX") +
         " asec WHERE dsec.VYR_DELETES_ROW_ID = asec.{r} AND |dsec.DELETED_AT <= asec.VYR_STATE_ID)) dsec_asec |" +
         " WHERE a.{r} = dsec_asec.VYR_DELETES_ROW_ID)|" +
         current_in_source(" AND NOT EXISTS (SELECT * FROM ", "d") + "{lf_id}" + kEnd;
}

// Kinds 11 and 15: versions LS created of rows that no state deleted before them (15:
// no state of LS).
Steps versioned_insert_steps(bool restore) {
  return head(restore ? "Wendal DIFF_INSERT_RESTORE" : "Wendal VERSION INSERT", "a") +
         "{lf_from (}({LS}) SL INNER JOIN | {A} asec | ON SL.lineage_id = asec.VYR_STATE_ID| INNER JOIN {A} a |" +
         "ON a.{r} = asec.{r} LEFT JOIN |{?LX}" + A("LX", true) + "a2 ON a.{r} = a2.{r} LEFT JOIN |{/}" + R("L") +
         "{+L} d ON (a.{r} = d.VYR_DELETES_ROW_ID) AND |(a.VYR_STATE_ID = d.VYR_STATE_ID) |{lf_onc a}" +
         "WHERE a.VYR_STATE_ID IN ({L}) AND |{+L}d.VYR_STATE_ID IS NULL AND |{?LX}a2.{r} IS NULL AND |{/}" +
         " NOT EXISTS (SELECT * FROM " + (restore ? V("LS", kVTall) : V("L", kVTall) + "{+L}") +
         " dsec |WHERE asec.{r} = dsec.VYR_DELETES_ROW_ID AND |asec.VYR_STATE_ID >= dsec.DELETED_AT) |{lf_id}" + kEnd;
}

Steps update_steps() {
  return head("Wendal DIFF_UPDATE", "a") + "{lf_from} ({LS}) SL |{+L} INNER JOIN {A} a |" +
         " ON SL.lineage_id = a.VYR_STATE_ID| INNER JOIN |" + V("LS", kVOlder) +
         "{+L} d ON a.{r} = d.VYR_DELETES_ROW_ID |{lf_on a} WHERE NOT EXISTS (SELECT * FROM |" + R("LS") +
         "{+L} dsec WHERE a.{r} = dsec.VYR_DELETES_ROW_ID | AND a.VYR_STATE_ID = dsec.VYR_STATE_ID) |{lf_id}" + kEnd;
}

Steps delete_steps() {
  return head("Wendal DIFF_DELETE", "b") + "{lf_from}{T} b |{lf_on b}WHERE EXISTS (SELECT * FROM |" +
         deleted_in_source_part(" (SELECT DISTINCT ") + "(SELECT a2.{r},a2.VYR_STATE_ID |FROM ({LS}) SL |{+L}" +
         " INNER JOIN {A} a2 | ON SL.lineage_id = a2.VYR_STATE_ID) asec |" +
         "ON dsec.VYR_DELETES_ROW_ID = asec.{r} AND |dsec.DELETED_AT <= asec.VYR_STATE_ID WHERE |" +
         "asec.VYR_STATE_ID IS NULL | AND dsec.VYR_STATE_ID = 0 | AND b.{r} = dsec.VYR_DELETES_ROW_ID) |{lf_id}" +
         " UNION ALL |" + branch("a") + "{lf_from}{A} a |{lf_on a}WHERE EXISTS (SELECT * FROM |" +
         deleted_in_source_part("(SELECT DISTINCT ") + "(SELECT {r},VYR_STATE_ID |FROM {A} |" +
         "WHERE VYR_STATE_ID IN ({LS})) asec |{+L}" +
         "ON dsec.VYR_DELETES_ROW_ID = asec.{r} AND |dsec.DELETED_AT <= asec.VYR_STATE_ID WHERE |" +
         "asec.VYR_STATE_ID IS NULL | AND a.{r} = dsec.VYR_DELETES_ROW_ID | AND a.VYR_STATE_ID = dsec.VYR_STATE_ID) |" +
         // A row made and deleted after the common ancestor never was a row there.
         " AND (a.{r} IN (SELECT {r} FROM {T}) |" +
         "OR a.{r} IN (SELECT a3.{r} FROM {A} a3 WHERE a3.VYR_STATE_ID IN ({L}) AND a3.VYR_STATE_ID NOT IN ({LS}))) |" +
         "{+L}{lf_id}" + kEnd;
}

Steps restore_steps() {
  return head("Wendal DIFF_RESTORE", "a") + "{lf_from (} {A} a INNER JOIN ({LS}) SL |" +
         " ON a.VYR_STATE_ID = SL.lineage_id INNER JOIN |" + V("L") + "{+L} d ON a.{r} = d.VYR_DELETES_ROW_ID|" +
         "{lf_onc a} WHERE NOT EXISTS (SELECT * FROM |" + R("L") +
         "{+L} d2 WHERE a.{r} = d2.VYR_DELETES_ROW_ID AND | a.VYR_STATE_ID = d2.VYR_STATE_ID) AND |" +
         "a.{r} IN (SELECT dsec.VYR_DELETES_ROW_ID FROM |" + V("LP", kVT) +
         " dsec LEFT JOIN (SELECT a2.{r},a2.VYR_STATE_ID | FROM {A} a2 INNER JOIN ({LP}) SL |" +
         " ON a2.VYR_STATE_ID = SL.lineage_id ) asec |ON dsec.VYR_DELETES_ROW_ID = asec.{r} AND |" +
         "dsec.DELETED_AT <= asec.VYR_STATE_ID| WHERE asec.VYR_STATE_ID IS NULL) |{lf_id}" + kEnd;
}

Steps no_rows_steps() { return head("Wendal DIFF_RETURNS_NO_ROWS", "a") + "{A} a |WHERE 1 = 2 |" + kEnd; }

const vyr::common::VersionFilterPolicy& mss_filter_policy() {
  static const std::vector<Steps> steps = {
      standard_steps("Wendal NORMAL_FILTER"), standard_steps("Wendal NORMAL_FILTER_INSERT"),
      nochange_update_steps(), nochange_delete_steps(), update_nochange_steps(), update_update_steps(),
      update_delete_steps(), versioned_insert_steps(false), update_steps(), delete_steps(), restore_steps(),
      versioned_insert_steps(true), no_rows_steps()};
  static const vyr::common::VersionFilterKind kinds[] = {
      {2, steps[0].c_str(), "S_make_standard_version_filter,SQL = %U\n", false},
      {4, steps[1].c_str(), "S_make_standard_version_filter,SQL = %U\n", false},
      {6, steps[2].c_str(), "S_make_nochange_update_filter,SQL = %U\n", false},
      {7, steps[3].c_str(), " %d S_make_nochange_delete_filter,SQL = %U\n", true},
      {8, steps[4].c_str(), "S_make_update_nochange_filter,SQL = %U\n", false},
      {9, steps[5].c_str(), "S_make_update_update_filter,SQL = %U\n", false},
      {10, steps[6].c_str(), "S_make_update_delete_filter,SQL = %U\n", false},
      {11, steps[7].c_str(), "S_make_versioned_insert_filter,SQL = %U\n", false},
      {12, steps[8].c_str(), "S_make_update_filter,SQL = %U\n", false},
      {13, steps[9].c_str(), "S_make_delete_filter,SQL = %U\n", false},
      {14, steps[10].c_str(), nullptr, false},
      {15, steps[11].c_str(), "S_make_versioned_insert_restore_filter,SQL = %U\n", false},
      {17, steps[12].c_str(), "S_make_returns_no_rows_filter,SQL = %U\n", false},
  };
  // The lineage parts arrive as texts, an empty one for a part that is not there; the log
  // shows this table's part of the statement.
  static const vyr::common::VersionFilterPolicy policy{kinds, sizeof(kinds) / sizeof(kinds[0]), true, false};
  return policy;
}

// What this back-end writes of a step list: its select lists, grid-index, log-file,
// keyset and XML joins, and the lineage uses it counts.
class MssPieces final : public vyr::common::VersionFilterPieces {
 public:
  explicit MssPieces(Filter& f) : f_(f) {}
  int piece(std::string_view name, std::string_view arg, SQL_STRING*) override {
    const U a(arg.begin(), arg.end());
    if (name == "list") return f_.select_list(a.c_str(), base_alias(a.c_str()));
    if (name == "outer") return f_.select_list(a.c_str(), false);
    if (name == "spatial") return f_.db_spatial_index_join(a.c_str());
    if (name == "lf_from") return f_.db_logfile_join_open(arg == "(");
    if (name == "lf_on" || name == "lf_onc") return f_.db_logfile_join_on(a.c_str(), name == "lf_onc");
    if (name == "lf_id") return f_.db_logfile_id_condition();
    if (name == "ks_from") return f_.db_keyset_join_open();
    if (name == "ks_on") return f_.db_keyset_join_on(a.c_str());
    if (name == "xml_from") return f_.db_xml_filter_joins_open();
    if (name == "xml_on") return f_.db_xml_filter_joins_on(a.c_str());
    if (name == "xml_and") return f_.db_xml_filter_conditions();
    return QO_INVALID_PARAM_VALUE;
  }
  bool condition(std::string_view name) override { return name == "log" && f_.log; }
  void count(const VYRWCHAR*) override { f_.use(); }

 private:
  Filter& f_;
};

int generate(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* ss, const VYRWCHAR* table,
             int32_t index, bool state_column, SQL_STRING* s, int64_t* uses, const MssSpatialFilterInfo* spatial,
             int32_t* envelope_markers) {
  if (!vyr::common::db_version_filter_known(mss_filter_policy(), ss->filter_type)) return QO_INVALID_PARAM_VALUE;
  if (!ss->tables || index < 0 || index >= ss->table_count || !table) return QO_INVALID_PARAM_VALUE;
  const DB_STATE_SELECT_TABLE* entry = &ss->tables[index];
  TableNameParts parts;
  if (int rc = db_parse_table_name(table, inst->current_user, &parts)) return rc;
  const U database = parts.database.empty() ? U(inst->current_database) : parts.database;
  Filter f{};
  f.inst = inst;
  f.stream = stream;
  f.ss = ss;
  f.entry = entry;
  f.table = table;
  f.state_column = state_column;
  f.s = s;
  f.uses = uses;
  f.adds = db_make_adds_table_name(inst, entry->registration_id, database.c_str(), parts.owner.c_str());
  f.deletes = db_make_deletes_table_name(inst, entry->registration_id, database.c_str(), parts.owner.c_str());
  f.r = entry->rowid_column;
  f.alias = entry->alias;
  // Only the state's own rows are searched through the grid index; differences never are.
  if (spatial && !spatial->layer) return QO_INVALID_POINTER;
  if (ss->filter_type == 2 || ss->filter_type == 4) f.spatial = spatial;
  if (ss->log && ss->log->registration_id == entry->registration_id) f.log = ss->log;
  if (stream && stream->query_info && stream->query_info->keyset.active &&
      stream->query_info->keyset_table_index == index)
    f.keyset = &stream->query_info->keyset;
  // The searches the layer query left to this table's read (its state's own rows only).
  if ((ss->filter_type == 2 || ss->filter_type == 4) && stream && stream->query_info && stream->query_info->layer_sql)
    for (const MssXmlRestriction& r : stream->query_info->layer_sql->xml_restrictions)
      if (r.in_version && db_equal_table_names(inst, db_table_without_alias(table), r.database, r.owner, r.table))
        f.xml.push_back(&r);
  const vyr::common::VersionFilterNames names{table, f.adds.c_str(), f.deletes.c_str(), u"", f.r.c_str(),
                                              f.alias.c_str()};
  MssPieces pieces(f);
  if (int rc = vyr::common::db_version_filter_write(mss_filter_policy(), pieces, names, *ss, s, inst->common.log))
    return rc;
  if (envelope_markers) *envelope_markers = f.envelope_markers;
  return 0;
}

}  // namespace

namespace {

int select_list(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT_TABLE* entry, const char16_t* alias,
                bool base, const SqlPiece& state_text, const VYRWCHAR* expression_column, bool state_column,
                int32_t extent_mode, SQL_STRING* s) {
  bool has_state = false, has_geomattr = false;
  for (int16_t i = 0; i < entry->column_count; ++i) {
    const VYRWCHAR* k = entry->columns[i];
    int rc = 0;
    if (same_text_ignoring_case(k, "VYR_STATE_ID")) has_state = true;
    if (same_text_ignoring_case(k, "KWX_GEOMATTR_DATA")) has_geomattr = true;
    if (same_text_ignoring_case(k, "VYR_STATE_ID") && base) {
      rc = db_sql_plain(s, {state_text, k});
    } else if (!same_text_ignoring_case(k, "null") && DB_check_identifier(inst, k) == 0) {
      rc = db_sql_plain(s, {alias, "."});
      if (rc == 0 && expression_column && db_compare_names(inst, expression_column, k) == 0)
        rc = db_sql_plain(s, {expression_column, " + 0 "});
      if (rc == 0) rc = db_sql_plain(s, {k});
    } else {
      // An expression or "null" stands as it is.
      rc = db_sql_plain(s, {k});
    }
    if (rc == 0) rc = db_sql_plain(s, {i + 1 == entry->column_count ? " " : ","});
    if (rc != 0) return rc;
  }
  // The grid-index candidate's id and envelope, by extent mode.
  int extent_rc = 0;
  switch (extent_mode) {
    case 3: extent_rc = db_sql_group(s, {",S_.sp_fid,S_.eminx,S_.eminy, S_.emaxx,S_.emaxy "}); break;
    case 4: extent_rc = db_sql_group(s, {",S_.eminx,S_.eminy, S_.emaxx,S_.emaxy "}); break;
    case 10:
    case 11: extent_rc = db_sql_group(s, {",S_.sp_fid,S_.emaxx,S_.emaxy "}); break;
    default: break;
  }
  if (extent_rc != 0) return extent_rc;
  if (state_column) {
    int rc = 0;
    if (stream && stream->geometry_attributes && !has_geomattr)
      rc = db_sql_group(s, {",", alias, ".", "KWX_GEOMATTR_DATA", " "});
    else if (!has_state)
      rc = base ? db_sql_group(s, {",0 ", "VYR_STATE_ID", " "})
                             : db_sql_group(s, {",", alias, ".", "VYR_STATE_ID", " "});
    if (rc != 0) return rc;
  }
  return db_sql_string_end_line(s);
}

}  // namespace

int db_select_list_write(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT_TABLE* entry,
                         const char16_t* alias, const SqlPiece& state_text, const VYRWCHAR* expression_column,
                         bool state_column, SQL_STRING* s) {
  return select_list(inst, stream, entry, alias, base_alias(alias), state_text, expression_column, state_column, 0, s);
}

int db_state_select_generate_sql(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* select,
                                 const VYRWCHAR* table, int32_t table_index, int64_t buffer_size, bool state_column,
                                 SQL_STRING* acc, VYRWCHAR** text, int64_t* lineage_uses,
                                 const MssSpatialFilterInfo* spatial, int32_t* envelope_markers) {
  if (!inst || !select || !lineage_uses || (!acc && !text)) return QO_INVALID_POINTER;
  *lineage_uses = 0;
  if (envelope_markers) *envelope_markers = 0;
  if (acc)
    return generate(inst, stream, select, table, table_index, state_column, acc, lineage_uses, spatial,
                    envelope_markers);
  SQL_STRING own;
  if (buffer_size == kUncheckedBuffer || buffer_size > 0) {
    if (!*text) return QO_INVALID_POINTER;
    db_sql_string_init_fixed(&own, *text, buffer_size == kUncheckedBuffer ? SQL_STRING_UNBOUNDED
                                                                           : uint64_t(buffer_size) * 2);
    own.unchecked = buffer_size == kUncheckedBuffer ? 1 : 0;
    (*text)[0] = 0;
  } else {
    db_sql_string_init(&own);
  }
  own.pretty = db_pretty_sql() ? 1 : 0;
  const int rc =
      generate(inst, stream, select, table, table_index, state_column, &own, lineage_uses, spatial, envelope_markers);
  if (buffer_size < 1) *text = own.text;
  return rc;
}

int db_versioned_table_sql(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* select, const VYRWCHAR* table,
                           int32_t table_index, std::u16string* out) {
  if (!out) return QO_INVALID_POINTER;
  VYRWCHAR* text = nullptr;
  int64_t uses = 0;
  const int rc = db_state_select_generate_sql(inst, stream, select, table, table_index, 0, false, nullptr, &text, &uses);
  try {
    if (rc == 0) *out = text ? std::u16string(text) : std::u16string();
  } catch (const std::bad_alloc&) {
    std::free(text);
    return QO_OUT_OF_MEMORY;
  }
  std::free(text);
  return rc;
}

}  // namespace vyr::sqlserver
