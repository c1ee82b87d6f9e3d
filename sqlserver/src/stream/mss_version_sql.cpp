// Versioned read SQL: the derived table that replaces one table of a query. The base
// table holds state 0's rows, a<n> every row version a later state wrote (VYR_STATE_ID
// the writing state), d<n> every version a later state deleted or replaced (DELETED_AT
// the deleting state); the texts pick the versions a state's lineage, or the difference
// between two lineages, sees.
#include "stream/mss_version_sql.h"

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

// Everything one generator needs: the table, its change tables, its log file, the
// lineage texts and the text under construction.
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
  U LS, LD, XS, XD, P;
  int64_t S = 0, D = 0;

  int g(std::initializer_list<SqlPiece> p) { return db_sql_group(s, p); }
  int p(std::initializer_list<SqlPiece> p) { return db_sql_plain(s, p); }
  void use() { *uses += 2; }

  int extent_mode() const { return spatial ? spatial->extent_mode : 0; }
  int select_list(const char16_t* a) {
    return vyr::sqlserver::select_list(inst, stream, entry, a, base_alias(a), "0 ", nullptr, state_column,
                                       extent_mode(), s);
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
  // `keeps_state`: the rows come from a derived table that carries their state.
  int db_filter_head_write(const char* msg, const char16_t* a, bool keeps_state = false) {
    if (int rc = g({"(SELECT /* ", msg, " */ "})) return rc;
    if (int rc = vyr::sqlserver::select_list(inst, stream, entry, a, base_alias(a) && !keeps_state, "0 ", nullptr,
                                             state_column, extent_mode(), s))
      return rc;
    return p({"FROM "});
  }
  // "SELECT ", the list and "FROM " of a second branch.
  int branch(const char16_t* a) {
    if (int rc = p({"SELECT "})) return rc;
    if (int rc = select_list(a)) return rc;
    return p({"FROM "});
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
  int db_xml_filter_joins_open() {
    for (size_t i = 0; i < xml.size(); ++i) {
      const MssXmlRestriction& r = *xml[i];
      if (i == 0 && log)
        if (int rc = g({"( "})) return rc;
      if (r.kind == MssXmlRestriction::kLogFile) {
        if (int rc = g({r.log_table, " ", xml_log_alias(r), " INNER JOIN "})) return rc;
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
      } else if (int rc = g({" ON ", a, ".", r.column, " = ", r.doc_table, ".", "vyr_xml_id", " "})) {
        return rc;
      }
    }
    return log && !xml.empty() ? g({") "}) : 0;
  }
  int db_xml_filter_conditions() {
    for (const MssXmlRestriction* r : xml) {
      if (r->kind != MssXmlRestriction::kLogFile) {
        if (int rc = g({" AND ", r->condition})) return rc;
        continue;
      }
      // A log file's own data table holds its ids alone.
      if ((r->log.flags & DB_LOG_STANDALONE) && r->log.pool_table <= 0) continue;
      if (int rc = g({" AND ", xml_log_alias(*r), ".logfile_data_id = ", int64_t(r->log.data_id), " "})) return rc;
    }
    return 0;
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

  // Deletes-table subqueries: R (row id and writing state), R0 (base rows), R+ (adds
  // versions), R0id (base row ids).
  enum RKind { kR, kR0, kRPlus, kR0id };
  int R(const U& x, RKind k = kR) {
    int rc = g({"( "});
    if (rc == 0) rc = g({"SELECT ", "VYR_DELETES_ROW_ID"});
    if (rc == 0 && k != kR0id) rc = g({",", "VYR_STATE_ID"});
    if (rc == 0) rc = g({" FROM ", deletes, " WHERE "});
    if (rc == 0 && (k == kR0 || k == kR0id)) rc = g({"VYR_STATE_ID", " = 0 AND "});
    if (rc == 0 && k == kRPlus) rc = g({"VYR_STATE_ID", " > 0 AND "});
    if (rc == 0) rc = g({"DELETED_AT", " IN (", x, ") "});
    if (rc == 0) rc = g({") "});
    return rc;
  }
  // V (distinct deleted row ids), VT (with the deleting state), VTall (not distinct),
  // V0 (base row ids).
  enum VKind { kV, kVT, kVTall, kV0, kVOlder };
  int V(const U& x, VKind k = kV) {
    int rc = g({"( "});
    if (rc == 0) rc = g({"SELECT "});
    if (rc == 0 && k != kVTall) rc = g({"DISTINCT "});
    if (rc == 0) rc = g({"VYR_DELETES_ROW_ID"});
    if (rc == 0 && (k == kVT || k == kVTall)) rc = g({", ", "DELETED_AT"});
    if (rc == 0) rc = g({" FROM ", deletes});
    if (rc == 0) rc = g({" WHERE "});
    if (rc == 0 && k == kV0) rc = g({" ", "VYR_STATE_ID", " = 0 AND "});
    // Versions older than the lineage part: a row made inside it is no update.
    if (rc == 0 && k == kVOlder) rc = g({" ", "VYR_STATE_ID", " NOT IN (", x, ") AND "});
    if (rc == 0) rc = g({"DELETED_AT", " IN (", x, ") "});
    if (rc == 0) rc = g({") "});
    return rc;
  }
  // Adds-table subqueries: A (row id and state), Aid (distinct row ids).
  int A(const U& x, bool ids_only = false) {
    int rc = g({"( "});
    if (rc == 0) rc = g({"SELECT "});
    if (rc == 0 && ids_only) rc = g({"DISTINCT "});
    if (rc == 0) rc = g({r});
    if (rc == 0 && !ids_only) rc = g({",", "VYR_STATE_ID"});
    if (rc == 0) rc = g({" FROM ", adds});
    if (rc == 0) rc = g({" WHERE ", "VYR_STATE_ID", " IN (", x, ") "});
    if (rc == 0) rc = g({") "});
    return rc;
  }
  // "<x> NOT EXISTS (SELECT * FROM R(L) d WHERE <a>.r = d.VYR_DELETES_ROW_ID AND
  // <a>.VYR_STATE_ID = d.VYR_STATE_ID)": the version is current in L.
  int end(int rc) { return rc == 0 ? g({") ", alias}) : rc; }
};

#define TRY(expr)                     \
  do {                                \
    if (int rc_ = (expr)) return rc_; \
  } while (0)

int S_make_standard_version_filter(Filter& f, const char* msg) {
  TRY(f.db_filter_head_write(msg, u"b"));
  TRY(f.db_logfile_join_open(false));
  TRY(f.db_keyset_join_open());
  TRY(f.db_xml_filter_joins_open());
  TRY(f.g({" ", f.table, " b "}));
  TRY(f.db_xml_filter_joins_on(u"b"));
  TRY(f.db_keyset_join_on(u"b"));
  TRY(f.db_logfile_join_on(u"b", false));
  TRY(f.db_spatial_index_join(u"b"));
  TRY(f.g({" LEFT JOIN "}));
  TRY(f.R(f.LS, Filter::kR0));
  TRY(f.g({"d ON b.", f.r, " = d.", "VYR_DELETES_ROW_ID", " "}));
  TRY(f.g({"WHERE d.", "VYR_STATE_ID", " IS NULL "}));
  f.use();
  TRY(f.db_xml_filter_conditions());
  TRY(f.db_logfile_id_condition());
  TRY(f.g({"UNION ALL "}));
  TRY(f.branch(u"a"));
  TRY(f.db_logfile_join_open(false));
  TRY(f.db_keyset_join_open());
  TRY(f.db_xml_filter_joins_open());
  TRY(f.g({" ", f.adds, " a "}));
  TRY(f.db_xml_filter_joins_on(u"a"));
  TRY(f.db_keyset_join_on(u"a"));
  TRY(f.db_logfile_join_on(u"a", false));
  TRY(f.db_spatial_index_join(u"a"));
  TRY(f.g({" LEFT JOIN "}));
  TRY(f.R(f.LS, Filter::kRPlus));
  f.use();
  TRY(f.g({"d ON (a.", f.r, " = d.", "VYR_DELETES_ROW_ID", ") AND "}));
  TRY(f.g({"(a.", "VYR_STATE_ID", " = d.", "VYR_STATE_ID", ") "}));
  TRY(f.g({"WHERE a.", "VYR_STATE_ID", " IN (", f.LS, ") AND "}));
  f.use();
  TRY(f.g({"d.", "VYR_STATE_ID", " IS NULL "}));
  TRY(f.db_xml_filter_conditions());
  TRY(f.db_logfile_id_condition());
  return f.end(0);
}

int S_make_returns_no_rows_filter(Filter& f) {
  TRY(f.db_filter_head_write("Wendal DIFF_RETURNS_NO_ROWS", u"a"));
  TRY(f.g({f.adds, " a "}));
  TRY(f.g({"WHERE 1 = 2 "}));
  return f.end(0);
}

// " NOT EXISTS (SELECT * FROM " R(L_S) <d> " WHERE a.r = d.ROW_ID AND a.STATE = d.STATE) ".
int current_in_source(Filter& f, const char* lead, const char* d) {
  TRY(f.g({lead}));
  TRY(f.R(f.LS));
  f.use();
  TRY(f.g({d, " WHERE a.", f.r}));
  TRY(f.g({" = d.", "VYR_DELETES_ROW_ID", " AND "}));
  return f.g({"a.", "VYR_STATE_ID", " = d.", "VYR_STATE_ID", ") "});
}

int S_make_nochange_update_filter(Filter& f) {
  TRY(f.db_filter_head_write("Wendal DIFF_NOCHANGE_UPDATE", u"b_d2sec", true));
  TRY(f.V(f.LD));
  TRY(f.g({" d2sec INNER JOIN ( "}));
  TRY(f.p({"SELECT "}));
  TRY(f.select_list(u"b"));
  if (f.log) {
    TRY(f.g({" FROM "}));
    TRY(f.db_logfile_join_open(true));
    TRY(f.g({"((", f.XD, ") SL INNER JOIN "}));
  } else {
    TRY(f.g({" FROM ((", f.XD, ") SL INNER JOIN "}));
  }
  TRY(f.g({f.adds, " asec INNER JOIN "}));
  TRY(f.g({f.table, " b "}));
  TRY(f.g({" ON b.", f.r, " = asec.", f.r, " "}));
  TRY(f.g({" ON SL.lineage_id = asec.", "VYR_STATE_ID", ") "}));
  TRY(f.g({" LEFT JOIN "}));
  TRY(f.R(f.LD));
  TRY(f.g({" dsec ON asec.", f.r, " = dsec.", "VYR_DELETES_ROW_ID", " AND "}));
  TRY(f.g({"asec.", "VYR_STATE_ID", " = dsec.", "VYR_STATE_ID", " "}));
  TRY(f.db_logfile_join_on(u"b", true));
  TRY(f.p({" WHERE "}));
  TRY(f.g({"dsec.", "VYR_STATE_ID", " IS NULL "}));
  if (f.S != 0) {
    TRY(f.g({" AND b.", f.r, " NOT IN "}));
    TRY(f.R(f.LS, Filter::kR0id));
    f.use();
  }
  TRY(f.db_logfile_id_condition());
  if (f.S != 0) {
    TRY(f.g({" UNION ALL "}));
    TRY(f.branch(u"a"));
    TRY(f.db_logfile_join_open(true));
    TRY(f.g({f.adds, " asec "}));
    TRY(f.g({" INNER JOIN ", f.adds, " a "}));
    TRY(f.g({"ON asec.", f.r, " = a.", f.r}));
    TRY(f.g({" INNER JOIN (", f.LS, ") SL2 "}));
    f.use();
    TRY(f.g({"ON SL2.lineage_id = a.", "VYR_STATE_ID"}));
    TRY(f.g({" LEFT JOIN "}));
    TRY(f.R(f.LD));
    TRY(f.g({" dsec ON asec.", f.r, " = dsec.", "VYR_DELETES_ROW_ID", " AND "}));
    TRY(f.g({"asec.", "VYR_STATE_ID", " = dsec.", "VYR_STATE_ID", " "}));
    TRY(f.db_logfile_join_on(u"a", true));
    TRY(f.g({" WHERE asec.", "VYR_STATE_ID", " IN ("}));
    TRY(f.g({f.XD, ") "}));
    TRY(f.g({" AND dsec.", "VYR_STATE_ID", " IS NULL AND "}));
    TRY(current_in_source(f, " NOT EXISTS (SELECT * FROM ", "d"));
    if (!f.XS.empty()) {
      TRY(f.g({"AND a.", f.r, " NOT IN "}));
      TRY(f.V(f.XS));
    }
    TRY(f.db_logfile_id_condition());
  }
  TRY(f.g({") b_d2sec ON b_d2sec.", f.r}));
  TRY(f.g({" = d2sec.", "VYR_DELETES_ROW_ID"}));
  return f.end(0);
}

// " NOT EXISTS (SELECT * FROM " A(X_D) "<asec> WHERE dsec.ROW_ID = asec.r AND
// dsec.DELETED_AT <= asec.STATE) ": the deletion was no part of an update in X_D.
int no_later_version(Filter& f, const char* asec) {
  TRY(f.g({" NOT EXISTS (SELECT * FROM "}));
  TRY(f.A(f.XD));
  TRY(f.g({asec, " WHERE dsec.", "VYR_DELETES_ROW_ID", " = asec."}));
  TRY(f.g({f.r, " AND "}));
  return f.g({"dsec.", "DELETED_AT", " <= asec.", "VYR_STATE_ID", ") "});
}

int not_deleted_in_source_part(Filter& f, const char16_t* a, bool base_rows) {
  TRY(f.g({" NOT EXISTS (SELECT * FROM "}));
  TRY(f.V(f.XS, base_rows ? Filter::kV0 : Filter::kV));
  TRY(f.g({" d2 WHERE d2.", "VYR_DELETES_ROW_ID", " = ", a, "."}));
  TRY(f.g({f.r}));
  return f.g({" AND d2.", "VYR_DELETES_ROW_ID", " = dsec.", "VYR_DELETES_ROW_ID", " ) AND "});
}

int S_make_nochange_delete_filter(Filter& f) {
  TRY(f.db_filter_head_write("Wendal DIFF_NOCHANGE_DELETE", u"b"));
  TRY(f.db_logfile_join_open(true));
  TRY(f.V(f.XD, Filter::kVT));
  TRY(f.g({" dsec INNER JOIN "}));
  TRY(f.g({f.table, " b "}));
  TRY(f.g({"ON b.", f.r, " = dsec.", "VYR_DELETES_ROW_ID", " "}));
  TRY(f.db_logfile_join_on(u"b", true));
  TRY(f.p({"WHERE "}));
  if (f.S != 0) {
    TRY(f.g({" b.", f.r, " NOT IN "}));
    TRY(f.R(f.LS, Filter::kR0id));
    f.use();
    TRY(f.p({" AND "}));
  }
  if (!f.XS.empty()) TRY(not_deleted_in_source_part(f, u"b", true));
  TRY(no_later_version(f, "asec"));
  TRY(f.db_logfile_id_condition());
  if (f.S != 0) {
    TRY(f.g({" UNION ALL "}));
    TRY(f.branch(u"a"));
    TRY(f.db_logfile_join_open(true));
    TRY(f.V(f.XD, Filter::kVT));
    TRY(f.g({" dsec INNER JOIN "}));
    TRY(f.g({f.adds, " a "}));
    TRY(f.g({"ON a.", f.r}));
    TRY(f.g({" = dsec.", "VYR_DELETES_ROW_ID", " "}));
    TRY(f.db_logfile_join_on(u"a", true));
    TRY(f.p({"WHERE "}));
    TRY(f.g({" NOT EXISTS (SELECT * FROM "}));
    TRY(f.R(f.LS));
    f.use();
    TRY(f.g({" d WHERE a.", f.r}));
    TRY(f.g({" = d.", "VYR_DELETES_ROW_ID", " AND "}));
    TRY(f.g({"a.", "VYR_STATE_ID", " = d.", "VYR_STATE_ID", ") AND "}));
    if (!f.XS.empty()) TRY(not_deleted_in_source_part(f, u"a", false));
    TRY(no_later_version(f, " asec"));
    TRY(f.g({" AND a.", "VYR_STATE_ID", " IN ("}));
    TRY(f.g({f.LS, ")"}));
    f.use();
    TRY(f.db_logfile_id_condition());
  }
  return f.end(0);
}

int S_make_update_nochange_filter(Filter& f) {
  TRY(f.db_filter_head_write("Wendal DIFF_UPDATE_NOCHANGE", u"a"));
  TRY(f.db_logfile_join_open(true));
  TRY(f.g({f.adds, " a "}));
  TRY(f.g({" INNER JOIN "}));
  TRY(f.V(f.LS));
  f.use();
  TRY(f.g({" d2 ON a.", f.r, " = d2.", "VYR_DELETES_ROW_ID"}));
  TRY(f.g({" INNER JOIN (SELECT bsec.", f.r}));
  TRY(f.p({" FROM "}));
  TRY(f.g({f.table, " bsec "}));
  if (f.D != 0) {
    TRY(f.g({" WHERE bsec.", f.r, " NOT IN "}));
    TRY(f.R(f.LD, Filter::kR0id));
    TRY(f.g({" UNION ALL SELECT asec.", f.r}));
    TRY(f.p({" FROM "}));
    TRY(f.g({f.adds, " asec "}));
    TRY(f.g({" WHERE asec.", "VYR_STATE_ID", " IN ("}));
    TRY(f.g({f.LD, ") "}));
    TRY(f.g({" AND NOT EXISTS (SELECT * FROM "}));
    TRY(f.R(f.LD));
    TRY(f.g({" dsec WHERE asec.", f.r}));
    TRY(f.g({" = dsec.", "VYR_DELETES_ROW_ID", " AND "}));
    TRY(f.g({"asec.", "VYR_STATE_ID", " = dsec.", "VYR_STATE_ID", ") "}));
    if (!f.XD.empty()) {
      TRY(f.g({"AND asec.", f.r, " NOT IN "}));
      TRY(f.V(f.XD));
    }
  }
  TRY(f.p({") asec_bsec "}));
  TRY(f.g({"ON a.", f.r, " = asec_bsec.", f.r}));
  TRY(f.db_logfile_join_on(u"a", true));
  TRY(f.g({" WHERE a.", "VYR_STATE_ID", " IN ("}));
  TRY(f.g({f.XS, ")"}));
  TRY(current_in_source(f, " AND NOT EXISTS (SELECT * FROM ", " d"));
  TRY(f.db_logfile_id_condition());
  return f.end(0);
}

int S_make_update_update_filter(Filter& f) {
  TRY(f.db_filter_head_write("Wendal DIFF_UPDATE_UPDATE", u"a"));
  TRY(f.db_logfile_join_open(true));
  TRY(f.V(f.LS));
  f.use();
  TRY(f.g({" d2 INNER JOIN "}));
  TRY(f.V(f.LD));
  TRY(f.g({" d2sec INNER JOIN "}));
  TRY(f.g({" (", f.XS, ") SL INNER JOIN "}));
  TRY(f.g({f.adds, " a INNER JOIN "}));
  TRY(f.g({f.adds, " asec "}));
  TRY(f.g({" ON a.", f.r, " = asec.", f.r}));
  TRY(f.g({" ON a.", "VYR_STATE_ID", " = SL.lineage_id"}));
  TRY(f.g({" ON asec.", f.r, " = d2sec.", "VYR_DELETES_ROW_ID"}));
  TRY(f.g({" ON a.", f.r, " = d2.", "VYR_DELETES_ROW_ID"}));
  TRY(f.db_logfile_join_on(u"a", true));
  TRY(f.g({" WHERE asec.", "VYR_STATE_ID", " IN ("}));
  TRY(f.g({f.XD, ") "}));
  TRY(f.p({" AND NOT EXISTS (SELECT * FROM "}));
  TRY(f.R(f.LS));
  f.use();
  TRY(f.g({" d WHERE a.", f.r, " = d.", "VYR_DELETES_ROW_ID", " AND "}));
  TRY(f.g({"a.", "VYR_STATE_ID", " = d.", "VYR_STATE_ID", ") AND "}));
  TRY(f.p({"NOT EXISTS (SELECT * FROM "}));
  TRY(f.R(f.LD));
  TRY(f.g({" dsec WHERE asec.", f.r, " = dsec.", "VYR_DELETES_ROW_ID", " AND "}));
  TRY(f.g({"asec.", "VYR_STATE_ID", " = dsec.", "VYR_STATE_ID", ")"}));
  TRY(f.db_logfile_id_condition());
  return f.end(0);
}

int S_make_update_delete_filter(Filter& f) {
  TRY(f.db_filter_head_write("Wendal DIFF_UPDATE_DELETE", u"a"));
  TRY(f.db_logfile_join_open(true));
  TRY(f.V(f.LS));
  f.use();
  TRY(f.g({" d2 INNER JOIN "}));
  TRY(f.g({" (", f.XS, ") SL INNER JOIN "}));
  TRY(f.g({f.adds, " a "}));
  TRY(f.g({" ON SL.lineage_id = a.", "VYR_STATE_ID"}));
  TRY(f.g({" ON a.", f.r, " = d2.", "VYR_DELETES_ROW_ID"}));
  TRY(f.db_logfile_join_on(u"a", true));
  TRY(f.g({" WHERE EXISTS (SELECT * FROM "}));
  TRY(f.g({" (SELECT dsec.", "VYR_DELETES_ROW_ID", " FROM "}));
  TRY(f.V(f.XD, Filter::kVT));
  TRY(f.p({" dsec WHERE NOT EXISTS (SELECT * FROM "}));
  TRY(f.A(f.XD));
  TRY(f.g({" asec WHERE dsec.", "VYR_DELETES_ROW_ID", " = asec.", f.r, " AND "}));
  TRY(f.g({"dsec.", "DELETED_AT", " <= asec.", "VYR_STATE_ID", ")) dsec_asec "}));
  TRY(f.g({" WHERE a.", f.r, " = dsec_asec.", "VYR_DELETES_ROW_ID", ")"}));
  TRY(current_in_source(f, " AND NOT EXISTS (SELECT * FROM ", "d"));
  TRY(f.db_logfile_id_condition());
  return f.end(0);
}

// Kinds 11 and 15: versions X_S created of rows that no state deleted before them (15:
// no state of X_S).
int versioned_insert(Filter& f, bool restore) {
  TRY(f.db_filter_head_write(restore ? "Wendal DIFF_INSERT_RESTORE" : "Wendal VERSION INSERT", u"a"));
  TRY(f.db_logfile_join_open(true));
  TRY(f.g({"(", f.XS, ") SL INNER JOIN "}));
  TRY(f.g({" ", f.adds, " asec "}));
  TRY(f.g({" ON SL.lineage_id = asec.", "VYR_STATE_ID"}));
  TRY(f.g({" INNER JOIN ", f.adds, " a "}));
  TRY(f.g({"ON a.", f.r, " = asec.", f.r, " LEFT JOIN "}));
  if (!f.XD.empty()) {
    TRY(f.A(f.XD, true));
    TRY(f.g({"a2 ON a.", f.r, " = a2.", f.r, " LEFT JOIN "}));
  }
  TRY(f.R(f.LS));
  f.use();
  TRY(f.g({" d ON (a.", f.r, " = d.", "VYR_DELETES_ROW_ID", ") AND "}));
  TRY(f.g({"(a.", "VYR_STATE_ID", " = d.", "VYR_STATE_ID", ") "}));
  TRY(f.db_logfile_join_on(u"a", true));
  TRY(f.g({"WHERE a.", "VYR_STATE_ID", " IN (", f.LS, ") AND "}));
  f.use();
  TRY(f.g({"d.", "VYR_STATE_ID", " IS NULL AND "}));
  if (!f.XD.empty()) TRY(f.g({"a2.", f.r, " IS NULL AND "}));
  TRY(f.p({" NOT EXISTS (SELECT * FROM "}));
  if (restore) {
    TRY(f.V(f.XS, Filter::kVTall));
  } else {
    TRY(f.V(f.LS, Filter::kVTall));
    f.use();
  }
  TRY(f.g({" dsec "}));
  TRY(f.g({"WHERE asec.", f.r, " = dsec.", "VYR_DELETES_ROW_ID", " AND "}));
  TRY(f.g({"asec.", "VYR_STATE_ID", " >= dsec.", "DELETED_AT", ") "}));
  TRY(f.db_logfile_id_condition());
  return f.end(0);
}

int S_make_update_filter(Filter& f) {
  TRY(f.db_filter_head_write("Wendal DIFF_UPDATE", u"a"));
  TRY(f.db_logfile_join_open(false));
  TRY(f.g({" (", f.XS, ") SL "}));
  f.use();
  TRY(f.g({" INNER JOIN ", f.adds, " a "}));
  TRY(f.g({" ON SL.lineage_id = a.", "VYR_STATE_ID"}));
  TRY(f.g({" INNER JOIN "}));
  TRY(f.V(f.XS, Filter::kVOlder));
  f.use();
  TRY(f.g({" d ON a.", f.r, " = d.", "VYR_DELETES_ROW_ID", " "}));
  TRY(f.db_logfile_join_on(u"a", false));
  TRY(f.g({" WHERE NOT EXISTS (SELECT * FROM "}));
  TRY(f.R(f.XS));
  f.use();
  TRY(f.g({" dsec WHERE a.", f.r, " = dsec.", "VYR_DELETES_ROW_ID", " "}));
  TRY(f.g({" AND a.", "VYR_STATE_ID", " = dsec.VYR_STATE_ID", ") "}));
  TRY(f.db_logfile_id_condition());
  return f.end(0);
}

// The deletes of X_S that X_S did not follow with a version of the same row.
int deleted_in_source_part(Filter& f, const char* lead) {
  TRY(f.g({lead, "VYR_DELETES_ROW_ID", ",", "DELETED_AT,", "VYR_STATE_ID", " "}));
  TRY(f.g({" FROM ", f.deletes, " "}));
  TRY(f.g({"WHERE ", "DELETED_AT", " IN (", f.XS, ")) dsec"}));
  f.use();
  return f.p({" LEFT JOIN "});
}

int S_make_delete_filter(Filter& f) {
  TRY(f.db_filter_head_write("Wendal DIFF_DELETE", u"b"));
  TRY(f.db_logfile_join_open(false));
  TRY(f.g({f.table, " b "}));
  if (f.log) TRY(f.db_logfile_join_on(u"b", false));
  TRY(f.g({"WHERE EXISTS (SELECT * FROM "}));
  TRY(deleted_in_source_part(f, " (SELECT DISTINCT "));
  TRY(f.g({"(SELECT a2.", f.r, ",", "a2.", "VYR_STATE_ID", " "}));
  TRY(f.g({"FROM (", f.XS, ") SL "}));
  f.use();
  TRY(f.g({" INNER JOIN ", f.adds, " a2 "}));
  TRY(f.g({" ON SL.lineage_id = a2.", "VYR_STATE_ID", ") asec "}));
  TRY(f.g({"ON dsec.", "VYR_DELETES_ROW_ID", " = asec.", f.r, " AND "}));
  TRY(f.g({"dsec.", "DELETED_AT", " <= asec.", "VYR_STATE_ID", " WHERE "}));
  TRY(f.g({"asec.", "VYR_STATE_ID", " IS NULL "}));
  TRY(f.g({" AND dsec.VYR_STATE_ID", " = 0 "}));
  TRY(f.g({" AND b.", f.r, " = dsec.", "VYR_DELETES_ROW_ID", ") "}));
  TRY(f.db_logfile_id_condition());
  TRY(f.g({" UNION ALL "}));
  TRY(f.branch(u"a"));
  TRY(f.db_logfile_join_open(false));
  TRY(f.g({f.adds, " a "}));
  TRY(f.db_logfile_join_on(u"a", false));
  TRY(f.g({"WHERE EXISTS (SELECT * FROM "}));
  TRY(deleted_in_source_part(f, "(SELECT DISTINCT "));
  TRY(f.g({"(SELECT ", f.r, ",", "VYR_STATE_ID", " "}));
  TRY(f.g({"FROM ", f.adds, " "}));
  TRY(f.g({"WHERE ", "VYR_STATE_ID", " IN (", f.XS, ")) asec "}));
  f.use();
  TRY(f.g({"ON dsec.", "VYR_DELETES_ROW_ID", " = asec.", f.r, " AND "}));
  TRY(f.g({"dsec.", "DELETED_AT", " <= asec.", "VYR_STATE_ID", " WHERE "}));
  TRY(f.g({"asec.", "VYR_STATE_ID", " IS NULL "}));
  TRY(f.g({" AND a.", f.r, " = dsec.", "VYR_DELETES_ROW_ID", " "}));
  TRY(f.g({" AND a.", "VYR_STATE_ID", " = dsec.VYR_STATE_ID", ") "}));
  // A row made and deleted after the common ancestor never was a row there.
  TRY(f.g({" AND (a.", f.r, " IN (SELECT ", f.r, " FROM ", f.table, ") "}));
  TRY(f.g({"OR a.", f.r, " IN (SELECT a3.", f.r, " FROM ", f.adds, " a3 WHERE a3.", "VYR_STATE_ID", " IN (", f.LS,
           ") AND a3.", "VYR_STATE_ID", " NOT IN (", f.XS, "))) "}));
  f.use();
  TRY(f.db_logfile_id_condition());
  return f.end(0);
}

int S_make_restore_filter(Filter& f) {
  TRY(f.db_filter_head_write("Wendal DIFF_RESTORE", u"a"));
  TRY(f.db_logfile_join_open(true));
  TRY(f.g({" ", f.adds, " a INNER JOIN (", f.XS, ") SL "}));
  TRY(f.g({" ON a.", "VYR_STATE_ID", " = SL.lineage_id INNER JOIN "}));
  TRY(f.V(f.LS));
  f.use();
  TRY(f.g({" d ON a.", f.r, " = d.", "VYR_DELETES_ROW_ID"}));
  TRY(f.db_logfile_join_on(u"a", true));
  TRY(f.g({" WHERE NOT EXISTS (SELECT * FROM "}));
  TRY(f.R(f.LS));
  f.use();
  TRY(f.g({" d2 WHERE a.", f.r, " = d2.", "VYR_DELETES_ROW_ID", " AND "}));
  TRY(f.g({" a.", "VYR_STATE_ID", " = d2.", "VYR_STATE_ID", ") AND "}));
  TRY(f.g({"a.", f.r, " IN (SELECT dsec.", "VYR_DELETES_ROW_ID", " FROM "}));
  TRY(f.V(f.P, Filter::kVT));
  TRY(f.g({" dsec LEFT JOIN (SELECT a2.", f.r, ",", "a2.", "VYR_STATE_ID", " "}));
  TRY(f.g({" FROM ", f.adds, " a2 INNER JOIN (", f.P, ") SL "}));
  TRY(f.g({" ON a2.", "VYR_STATE_ID", " = SL.lineage_id ) asec "}));
  TRY(f.g({"ON dsec.", "VYR_DELETES_ROW_ID", " = asec.", f.r, " AND "}));
  TRY(f.g({"dsec.", "DELETED_AT", " <= asec.", "VYR_STATE_ID"}));
  TRY(f.g({" WHERE asec.", "VYR_STATE_ID", " IS NULL) "}));
  TRY(f.db_logfile_id_condition());
  return f.end(0);
}

#undef TRY

struct Kind {
  int32_t kind;
  const char* log;  // null: not logged
};

// The generator of a kind and its log line; false for a kind without one.
bool kind_known(int32_t kind, const char** log) {
  static const Kind kKinds[] = {
      {2, "S_make_standard_version_filter,SQL = %U\n"},
      {4, "S_make_standard_version_filter,SQL = %U\n"},
      {6, "S_make_nochange_update_filter,SQL = %U\n"},
      {7, " %d S_make_nochange_delete_filter,SQL = %U\n"},
      {8, "S_make_update_nochange_filter,SQL = %U\n"},
      {9, "S_make_update_update_filter,SQL = %U\n"},
      {10, "S_make_update_delete_filter,SQL = %U\n"},
      {11, "S_make_versioned_insert_filter,SQL = %U\n"},
      {12, "S_make_update_filter,SQL = %U\n"},
      {13, "S_make_delete_filter,SQL = %U\n"},
      {14, nullptr},
      {15, "S_make_versioned_insert_restore_filter,SQL = %U\n"},
      {17, "S_make_returns_no_rows_filter,SQL = %U\n"},
  };
  for (const Kind& k : kKinds)
    if (k.kind == kind) {
      *log = k.log;
      return true;
    }
  return false;
}

int S_make_versioned_insert_filter(Filter& f) { return versioned_insert(f, false); }
int S_make_versioned_insert_restore_filter(Filter& f) { return versioned_insert(f, true); }

int run_generator(Filter& f, int32_t kind) {
  switch (kind) {
    case 2: return S_make_standard_version_filter(f, "Wendal NORMAL_FILTER");
    case 4: return S_make_standard_version_filter(f, "Wendal NORMAL_FILTER_INSERT");
    case 6: return S_make_nochange_update_filter(f);
    case 7: return S_make_nochange_delete_filter(f);
    case 8: return S_make_update_nochange_filter(f);
    case 9: return S_make_update_update_filter(f);
    case 10: return S_make_update_delete_filter(f);
    case 11: return S_make_versioned_insert_filter(f);
    case 12: return S_make_update_filter(f);
    case 13: return S_make_delete_filter(f);
    case 14: return S_make_restore_filter(f);
    case 15: return S_make_versioned_insert_restore_filter(f);
    case 17: return S_make_returns_no_rows_filter(f);
    default: return QO_INVALID_PARAM_VALUE;
  }
}

U text_or_empty(const VYRWCHAR* t) { return t ? U(t) : U(); }

int generate(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* ss, const VYRWCHAR* table,
             int32_t index, bool state_column, SQL_STRING* s, int64_t* uses, const MssSpatialFilterInfo* spatial,
             int32_t* envelope_markers) {
  const char* log_line = nullptr;
  if (!kind_known(ss->filter_type, &log_line)) return QO_INVALID_PARAM_VALUE;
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
      if (r.in_version && r.kind != MssXmlRestriction::kProperty &&
          db_equal_table_names(inst, db_table_without_alias(table), r.database, r.owner, r.table))
        f.xml.push_back(&r);
  f.LS = text_or_empty(ss->lineage_text);
  f.LD = text_or_empty(ss->difference_lineage_text);
  f.XS = text_or_empty(ss->source_only_text);
  f.XD = text_or_empty(ss->difference_only_text);
  f.P = text_or_empty(ss->past_text);
  f.S = ss->state_id;
  f.D = ss->difference_state_id;
  const uint64_t start = s->used / 2;
  if (int rc = run_generator(f, ss->filter_type)) return rc;
  if (envelope_markers) *envelope_markers = f.envelope_markers;
  if (log_line && s->text) {
    const VYRWCHAR* written = s->text + start;
    if (ss->filter_type == 7)
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, log_line, int(s->used / 2 - start), written);
    else
      MUB_print_vyrerr(inst->common.log, VYR_LOG_DIAG, log_line, written);
  }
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
