#include "versioning/pg_version_sql.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "statement/pg_cursor.h"
#include "connection/pg_db_stream.h"
#include "versioning/pg_delta_sql.h"
#include "logfile/pg_log.h"
#include "statement/pg_names.h"
#include "versioning/pg_query_sql.h"
#include "tables/pg_table_util.h"
#include "connection/pg_text.h"
#include "catalog/pg_instance_query.h"
#include "vyr/backend/registration.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

using U = std::u16string;

// One piece of a list append: narrow literal or wide text (null appends nothing).
struct Piece {
  const char* n = nullptr;
  const VYRWCHAR* w = nullptr;
  Piece(const char* s) : n(s) {}
  Piece(const VYRWCHAR* s) : w(s) {}
  Piece(const U& s) : w(s.c_str()) {}
};

// Appends the pieces and ends the line when the text is pretty-printed.
int put_pieces(SQL_STRING* s, std::initializer_list<Piece> pieces) {
  for (const Piece& p : pieces) {
    int rc = p.n ? db_sql_string_append(s, p.n) : p.w ? db_sql_string_append_w(s, p.w) : 0;
    if (rc != 0) return rc;
  }
  return db_sql_string_end_line(s);
}

#define PUT(...)                                   \
  do {                                             \
    if (int rc_ = put_pieces(s, {__VA_ARGS__})) return rc_; \
  } while (0)
#define TRY(expr)                  \
  do {                             \
    if (int rc_ = (expr)) return rc_; \
  } while (0)

U version_num(int64_t v) { return widen(std::to_string(v).c_str()); }

bool has_bound_lineage(const VYRWCHAR* text) { return text && U(text).find(u"$1") != U::npos; }

// W(L): the lineage condition behind its first "WHERE " (or six characters in).
const VYRWCHAR* where_part(const VYRWCHAR* text) {
  if (!text) return u"";
  U t(text);
  size_t at = t.find(u"WHERE");
  size_t n = t.size();
  size_t from = (at == U::npos ? 0 : at) + 6;
  return from >= n ? text + n : text + from;
}

U sl_table(DB_INSTANCE* inst) {
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  db_make_state_lineages_table_name(inst, name);
  return U(name);
}

bool version_sql_ieq(const VYRWCHAR* a, const char* b) {
  if (!a) return false;
  size_t i = 0;
  for (; a[i] && b[i]; ++i) {
    char16_t x = a[i], y = char16_t(b[i]);
    if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
    if (x != y) return false;
  }
  return !a[i] && !b[i];
}
bool ieqw(const VYRWCHAR* a, const VYRWCHAR* b) {
  if (!a || !b) return false;
  size_t i = 0;
  for (; a[i] && b[i]; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
    if (x != y) return false;
  }
  return !a[i] && !b[i];
}

// A selected column is prefixed unless it is "null" or no plain identifier.
bool prefixable(DB_INSTANCE* inst, const VYRWCHAR* column) {
  return !version_sql_ieq(column, "null") && DB_check_identifier(inst, column) == 0;
}

// Log-file data table of a log file record.
U log_data_table(const DB_LOGFILE_INFO* log) {
  return log->data_owner[0] ? U(log->data_owner) + u"." + U(log->data_table) : U(log->data_table);
}
bool log_has_data_id(const DB_LOGFILE_INFO* log) { return !((log->flags & DB_LOG_STANDALONE) && log->pool_table <= 0); }

// Everything one generator needs of its table and its state select.
struct Gen {
  DB_INSTANCE* inst = nullptr;
  PgVersionedRead* rd = nullptr;
  const DB_STATE_SELECT* ss = nullptr;
  const VYRWCHAR* T = nullptr;
  int32_t index = 0;
  SQL_STRING* s = nullptr;
  int64_t* count = nullptr;
  const DB_STATE_SELECT_TABLE* te = nullptr;
  U A, D, SL, rid, alias;
  const DB_LOGFILE_INFO* log = nullptr;  // applies to this table
  bool keyset = false;
  bool xml = false;
};

void mark(Gen& g, int32_t kind) {
  if (g.rd) g.rd->markers.push_back(kind);
}

// One embedded copy of the source lineage text (or of the source-only text where a
// kind counts it): two more markers when it is bound.
void count_lineage(Gen& g, const VYRWCHAR* text) {
  if (!has_bound_lineage(text)) return;
  *g.count += 2;
  mark(g, PG_QP_LINEAGE_NAME);
  mark(g, PG_QP_STATE_ID);
}
int lin(Gen& g, const VYRWCHAR* text) {
  SQL_STRING* s = g.s;
  PUT(text);
  count_lineage(g, text);
  return 0;
}
// A copy that is never counted.
int raw(Gen& g, const VYRWCHAR* text) {
  SQL_STRING* s = g.s;
  PUT(text);
  return 0;
}
// W(L) of a counted copy.
int lin_where(Gen& g, const VYRWCHAR* text) {
  SQL_STRING* s = g.s;
  PUT(where_part(text));
  count_lineage(g, text);
  return 0;
}

// A branch over the base table (alias beginning with "b") reports state 0; `outer` is a
// select over branches that report their own.
int select_list(Gen& g, const char16_t* x, bool outer = false) {
  SQL_STRING* s = g.s;
  U alias(x);
  bool base = !outer && !alias.empty() && (alias[0] == u'b' || alias[0] == u'B');
  bool spatial = false, geomattr = false;
  for (int16_t i = 0; i < g.te->column_count; ++i) {
    const VYRWCHAR* c = g.te->columns[i];
    if (i > 0) TRY(db_sql_string_append(s, ","));
    if (base && version_sql_ieq(c, "VYR_STATE_ID")) {
      TRY(db_sql_string_append(s, "0 "));
      TRY(db_sql_string_append(s, " AS "));
      TRY(db_sql_string_append_w(s, c));
    } else if (prefixable(g.inst, c) && !alias.empty()) {
      TRY(db_sql_string_append_w(s, (alias + u"." + U(c)).c_str()));
    } else {
      TRY(db_sql_string_append_w(s, c));
    }
    if (g.rd && !g.rd->spatial_column.empty() && ieqw(c, g.rd->spatial_column.c_str())) spatial = true;
    if (version_sql_ieq(c, "KWX_GEOMATTR_DATA")) geomattr = true;
  }
  if (g.rd && g.rd->geomattr && spatial && !geomattr) {
    TRY(db_sql_string_append(s, ","));
    U item = alias.empty() ? U(u"KWX_GEOMATTR_DATA ") : alias + u".KWX_GEOMATTR_DATA ";
    TRY(db_sql_string_append_w(s, item.c_str()));
  } else {
    TRY(db_sql_string_append(s, " "));
  }
  return db_sql_string_end_line(s);
}

int version_sql_head(Gen& g, const char16_t* x, const char* label, bool outer = false) {
  SQL_STRING* s = g.s;
  PUT("(SELECT /* ", label, " */ ");
  TRY(select_list(g, x, outer));
  PUT("FROM ");
  return 0;
}

// DI(L) / DIT(L): rows (and their deleting state) deleted in L.
int di(Gen& g, const VYRWCHAR* L, bool counted, bool with_state) {
  SQL_STRING* s = g.s;
  if (with_state)
    PUT("( ", "SELECT DISTINCT", " VYR_DELETES_ROW_ID, DELETED_AT", " FROM ", g.D, " WHERE DELETED_AT IN (");
  else
    PUT("( ", "SELECT DISTINCT ", "VYR_DELETES_ROW_ID", " FROM ", g.D, " WHERE DELETED_AT IN (");
  TRY(counted ? lin(g, L) : raw(g, L));
  PUT(") ) ");
  return 0;
}
// DJ(L) / DJ0(L) / DB0(L): deletes joined to the lineage.
enum DjForm { DJ, DJ0, DB0 };
int dj(Gen& g, const VYRWCHAR* L, bool counted, DjForm form) {
  SQL_STRING* s = g.s;
  PUT("( ", "SELECT ", form == DB0 ? "VYR_DELETES_ROW_ID" : "VYR_DELETES_ROW_ID,", form == DB0 ? "" : "VYR_STATE_ID",
      " FROM ", g.D, ", ", g.SL, " l WHERE ");
  if (form != DJ) PUT("VYR_STATE_ID", " = 0 AND ");
  PUT("DELETED_AT", " = l.lineage_id AND ");
  if (counted)
    TRY(lin_where(g, L));
  else
    PUT(where_part(L));
  PUT(" ) ");
  return 0;
}
// AI(L): adds rows of L.
int ai(Gen& g, const VYRWCHAR* L) {
  SQL_STRING* s = g.s;
  PUT("( SELECT ", g.rid, ",VYR_STATE_ID FROM ", g.A, " WHERE ", "VYR_STATE_ID", " IN (", L, ") ) ");
  return 0;
}

int lf_from(Gen& g, bool open) { return g.log ? S_add_logfile_join(g.inst, g.log, open, g.s) : 0; }
int lf_on(Gen& g, const char16_t* x, bool close) {
  return g.log ? S_add_logfile_join_condition(g.inst, g.log, x, close, g.s) : 0;
}
int lf_id(Gen& g) { return g.log ? S_add_logfile_data_id_condition(g.rd, g.ss->filter_type, g.log, g.s) : 0; }
// Kinds 12 and 13 write the data id inline.
int lf_id_inline(Gen& g) { return g.log ? S_add_logfile_data_id_condition(nullptr, g.ss->filter_type, g.log, g.s) : 0; }
int ks_from(Gen& g) { return g.keyset ? S_add_keyset_join(g.inst, g.rd, g.s) : 0; }
int ks_on(Gen& g, const char16_t* x) { return g.keyset ? S_add_keyset_join_condition(g.inst, g.rd->keyset, x, g.s) : 0; }
int xml_from(Gen& g) { return g.xml ? S_add_xml_filter_joins(g.inst, g.rd, g.ss, g.T, g.s) : 0; }
int xml_on(Gen& g, const char16_t* x) {
  return g.xml ? S_add_xml_filter_join_conditions(g.inst, g.rd, g.ss, g.T, x, g.s) : 0;
}
int xml_and(Gen& g) { return g.xml ? S_add_xml_filter_conditions(g.inst, g.rd, g.ss, g.T, g.s) : 0; }

int version_sql_tail(Gen& g, const char* log_name) {
  SQL_STRING* s = g.s;
  PUT(") ", g.alias);
  if (log_name) MUB_print_vyrerr(g.inst ? g.inst->common.log : nullptr, VYR_LOG_DIAG, "%s,SQL = %U\n", log_name,
                                 s->text ? s->text : u"");
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Generators

int S_make_standard_version_filter(Gen& g, const char* label) {
  SQL_STRING* s = g.s;
  const VYRWCHAR* L = g.ss->lineage_text;
  TRY(version_sql_head(g, u"b", label));
  TRY(lf_from(g, false));
  TRY(ks_from(g));
  TRY(xml_from(g));
  PUT(" ", g.T, " b ");
  TRY(xml_on(g, u"b"));
  TRY(ks_on(g, u"b"));
  if (g.log) PUT(" ON LF_.vyr_row_id", " = b.", (g.log->flags & DB_LOG_USER_COLUMN) ? g.log->column_name : g.log->reginfo.rowid_column, " ");
  // With the deletes table's rows unknown to the planner, the lineage's deletes are read
  // once into a hashed list (NOT IN of an uncorrelated list, which the planner hashes
  // when it expects it short; the hash grows to what is found). An anti join planned for
  // a row or two compares every row read with every row deleted; a lookup per row in the
  // deletes table's key costs so much per row that a large box is then read through its
  // spatial index in index order. A row without a row id is never deleted.
  const bool probe = g.rd && g.rd->probe_deletes;
  if (probe) {
    PUT("WHERE (b.", g.rid, " IS NULL OR b.", g.rid, " NOT IN ");
    TRY(dj(g, L, true, DB0));
    PUT(") ");
  } else {
    PUT("WHERE NOT EXISTS (SELECT * FROM ");
    TRY(dj(g, L, true, DJ0));
    PUT("d WHERE b.", g.rid, " = d.", "VYR_DELETES_ROW_ID");
    PUT(" ) ");
  }
  TRY(xml_and(g));
  TRY(lf_id(g));
  PUT("UNION ALL ", "SELECT ");
  TRY(select_list(g, u"a"));
  PUT("FROM ");
  TRY(lf_from(g, false));
  TRY(ks_from(g));
  TRY(xml_from(g));
  PUT(" ", g.A, " a ");
  TRY(xml_on(g, u"a"));
  TRY(ks_on(g, u"a"));
  TRY(lf_on(g, u"a", false));
  TRY(S_add_lineage_join(g.inst, u"a", s));
  if (probe) {
    // The adds table's key: neither part is ever null.
    PUT(" WHERE (a.", g.rid, ", a.", "VYR_STATE_ID", ") NOT IN ");
    TRY(dj(g, L, true, DJ));
  } else {
    PUT(" WHERE NOT EXISTS (SELECT * FROM ");
    TRY(dj(g, L, true, DJ));
    PUT("d WHERE (a.", g.rid, " = d.", "VYR_DELETES_ROW_ID", ") AND ", "(a.", "VYR_STATE_ID", " = d.",
        "VYR_STATE_ID", ")");
    PUT(" ) ");
  }
  PUT("AND (");
  TRY(lin_where(g, L));
  PUT(") ");
  TRY(xml_and(g));
  TRY(lf_id(g));
  return version_sql_tail(g, "S_make_standard_version_filter");
}

int S_make_update_update_filter(Gen& g) {
  SQL_STRING* s = g.s;
  const VYRWCHAR *L = g.ss->lineage_text, *LD = g.ss->difference_lineage_text, *LS = g.ss->source_only_text,
                 *LX = g.ss->difference_only_text;
  TRY(version_sql_head(g, u"a", "Wendal DIFF_UPDATE_UPDATE"));
  TRY(lf_from(g, true));
  TRY(di(g, L, true, false));
  PUT(" d2 INNER JOIN ");
  TRY(di(g, LD, false, false));
  PUT(" d2sec INNER JOIN ", " (", LS, ") SL INNER JOIN ", g.A, " a INNER JOIN ", g.A, " asec ");
  PUT(" ON a.", g.rid, " = asec.", g.rid);
  PUT(" ON a.", "VYR_STATE_ID", " = SL.lineage_id");
  PUT(" ON asec.", g.rid, " = d2sec.", "VYR_DELETES_ROW_ID");
  PUT(" ON a.", g.rid, " = d2.", "VYR_DELETES_ROW_ID");
  TRY(lf_on(g, u"a", true));
  PUT(" WHERE asec.", "VYR_STATE_ID", " IN (", LX, ") ");
  PUT(" AND NOT EXISTS (SELECT * FROM ");
  TRY(dj(g, L, true, DJ));
  PUT(" d WHERE a.", g.rid, " = d.", "VYR_DELETES_ROW_ID", " AND ", "a.VYR_STATE_ID = d.VYR_STATE_ID", ") AND ");
  PUT("NOT EXISTS (SELECT * FROM ");
  TRY(dj(g, LD, false, DJ));
  PUT(" dsec WHERE asec.", g.rid, " = dsec.", "VYR_DELETES_ROW_ID", " AND ", "asec.", "VYR_STATE_ID",
      " = dsec.VYR_STATE_ID", ")");
  TRY(lf_id(g));
  return version_sql_tail(g, "S_make_update_update_filter");
}

int S_make_nochange_update_filter(Gen& g) {
  SQL_STRING* s = g.s;
  const VYRWCHAR *L = g.ss->lineage_text, *LD = g.ss->difference_lineage_text, *LS = g.ss->source_only_text,
                 *LX = g.ss->difference_only_text;
  // The rows of the second branch are adds rows: their state ids pass through.
  TRY(version_sql_head(g, u"b_d2sec", "Wendal DIFF_NOCHANGE_UPDATE", true));
  TRY(di(g, LD, false, false));
  PUT(" d2sec INNER JOIN ( ");
  PUT("SELECT ");
  TRY(select_list(g, u"b"));
  PUT(" FROM ");
  TRY(lf_from(g, true));
  PUT("((", LX, ") SL INNER JOIN ", g.A, " asec INNER JOIN ", g.T, " b ", " ON b.", g.rid, " = asec.", g.rid, " ",
      " ON SL.lineage_id = asec.", "VYR_STATE_ID", ") ", " LEFT JOIN ");
  TRY(dj(g, LD, false, DJ));
  PUT(" dsec ON asec.", g.rid, " = dsec.", "VYR_DELETES_ROW_ID", " AND ", "asec.", "VYR_STATE_ID",
      " = dsec.VYR_STATE_ID", " ");
  TRY(lf_on(g, u"b", true));
  PUT(" WHERE ", "dsec.VYR_STATE_ID", " IS NULL ");
  if (g.ss->state_id != 0) {
    PUT(" AND b.", g.rid, " NOT IN ");
    TRY(dj(g, L, true, DB0));
  }
  TRY(lf_id(g));
  if (g.ss->state_id != 0) {
    PUT(" UNION ALL ", "SELECT ");
    TRY(select_list(g, u"a"));
    PUT("FROM ");
    TRY(lf_from(g, true));
    PUT(g.A, " asec ", " INNER JOIN ", g.A, " a ", "ON asec.", g.rid, " = a.", g.rid, " INNER JOIN (");
    TRY(lin(g, L));
    PUT(") SL2 ", "ON SL2.lineage_id = a.", "VYR_STATE_ID", " LEFT JOIN ");
    TRY(dj(g, LD, false, DJ));
    PUT(" dsec ON asec.", g.rid, " = dsec.", "VYR_DELETES_ROW_ID", " AND ", "asec.", "VYR_STATE_ID",
        " = dsec.VYR_STATE_ID", " ");
    TRY(lf_on(g, u"a", true));
    PUT(" WHERE asec.", "VYR_STATE_ID", " IN (", LX, ") ", " AND dsec.", "VYR_STATE_ID", " IS NULL AND ",
        " NOT EXISTS (SELECT * FROM ");
    TRY(dj(g, L, true, DJ));
    PUT("d WHERE a.", g.rid, " = d.", "VYR_DELETES_ROW_ID", " AND ", "a.VYR_STATE_ID = d.VYR_STATE_ID", ") ");
    if (LS) {
      PUT("AND a.", g.rid, " NOT IN ");
      TRY(di(g, LS, false, false));
    }
    TRY(lf_id(g));
  }
  PUT(") b_d2sec ON b_d2sec.", g.rid, " = d2sec.", "VYR_DELETES_ROW_ID");
  return version_sql_tail(g, "S_make_nochange_update_filter");
}

int S_make_nochange_delete_filter(Gen& g) {
  SQL_STRING* s = g.s;
  const VYRWCHAR *L = g.ss->lineage_text, *LS = g.ss->source_only_text, *LX = g.ss->difference_only_text;
  TRY(version_sql_head(g, u"b", "Wendal DIFF_NOCHANGE_DELETE"));
  TRY(lf_from(g, true));
  TRY(di(g, LX, false, true));
  PUT(" dsec INNER JOIN ", g.T, " b ", "ON b.", g.rid, " = dsec.", "VYR_DELETES_ROW_ID", " ");
  TRY(lf_on(g, u"b", true));
  PUT("WHERE ");
  if (g.ss->state_id != 0) {
    PUT(" b.", g.rid, " NOT IN ");
    TRY(dj(g, L, true, DB0));
    PUT(" AND ");
  }
  if (LS) {
    PUT(" NOT EXISTS (SELECT * FROM ", "( ", "SELECT DISTINCT ", "VYR_DELETES_ROW_ID", " FROM ", g.D, " WHERE ",
        " VYR_STATE_ID", " = 0 AND ", "DELETED_AT", " IN (", LS, ") ) ", " d2 WHERE d2.", "VYR_DELETES_ROW_ID",
        " = b.", g.rid, " AND d2.", "VYR_DELETES_ROW_ID", " = dsec.", "VYR_DELETES_ROW_ID", " ) AND ");
  }
  PUT(" NOT EXISTS (SELECT * FROM ");
  TRY(ai(g, LX));
  PUT("asec WHERE dsec.", "VYR_DELETES_ROW_ID", " = asec.", g.rid, " AND ", "dsec.", "DELETED_AT",
      " <= asec.", "VYR_STATE_ID", ") ");
  TRY(lf_id(g));
  if (g.ss->state_id != 0) {
    PUT(" UNION ALL ", "SELECT ");
    TRY(select_list(g, u"a"));
    PUT("FROM ");
    TRY(lf_from(g, true));
    TRY(di(g, LX, false, true));
    PUT(" dsec INNER JOIN ", g.A, " a ", "ON a.", g.rid, " = dsec.", "VYR_DELETES_ROW_ID", " ");
    TRY(lf_on(g, u"a", true));
    PUT("WHERE ", " NOT EXISTS (SELECT * FROM ");
    TRY(dj(g, L, true, DJ));
    PUT(" d WHERE a.", g.rid, " = d.", "VYR_DELETES_ROW_ID", " AND ", "a.VYR_STATE_ID = d.VYR_STATE_ID", ") AND ");
    if (LS) {
      PUT(" NOT EXISTS (SELECT * FROM ");
      TRY(di(g, LS, false, false));
      PUT(" d2 WHERE d2.", "VYR_DELETES_ROW_ID", " = a.", g.rid, " AND d2.", "VYR_DELETES_ROW_ID", " = dsec.",
          "VYR_DELETES_ROW_ID", " ) AND ");
    }
    PUT(" NOT EXISTS (SELECT * FROM ");
    TRY(ai(g, LX));
    PUT(" asec WHERE dsec.", "VYR_DELETES_ROW_ID", " = asec.", g.rid, " AND ", "dsec.", "DELETED_AT",
        " <= asec.", "VYR_STATE_ID", ") ", " AND a.", "VYR_STATE_ID", " IN (");
    TRY(lin(g, L));
    PUT(")");
    TRY(lf_id(g));
  } else if (g.log && g.rd) {
    g.rd->param_flags |= 4;
  }
  SQL_STRING* acc = s;
  PUT(") ", g.alias);
  const VYRWCHAR* t = acc->text ? acc->text : u"";
  MUB_print_vyrerr(g.inst ? g.inst->common.log : nullptr, VYR_LOG_DIAG, " %d S_make_nochange_delete_filter,SQL = %U\n",
                   int(acc->used / 2), t);
  return 0;
}

int S_make_update_nochange_filter(Gen& g) {
  SQL_STRING* s = g.s;
  const VYRWCHAR *L = g.ss->lineage_text, *LD = g.ss->difference_lineage_text, *LS = g.ss->source_only_text,
                 *LX = g.ss->difference_only_text;
  TRY(version_sql_head(g, u"a", "Wendal DIFF_UPDATE_NOCHANGE"));
  TRY(lf_from(g, true));
  PUT(g.A, " a ", " INNER JOIN ");
  TRY(di(g, L, true, false));
  PUT(" d2 ON a.", g.rid, " = d2.", "VYR_DELETES_ROW_ID");
  PUT(" INNER JOIN (SELECT bsec.", g.rid, " FROM ", g.T, " bsec ");
  if (g.ss->difference_state_id != 0) {
    PUT(" WHERE bsec.", g.rid, " NOT IN ");
    TRY(dj(g, LD, false, DB0));
    PUT(" UNION ALL SELECT asec.", g.rid, " FROM ", g.A, " asec ", " WHERE asec.", "VYR_STATE_ID", " IN (", LD, ") ",
        " AND NOT EXISTS (SELECT * FROM ");
    TRY(dj(g, LD, false, DJ));
    PUT(" dsec WHERE asec.", g.rid, " = dsec.", "VYR_DELETES_ROW_ID", " AND ", "asec.", "VYR_STATE_ID",
        " = dsec.VYR_STATE_ID", ") ");
    if (LX) {
      PUT("AND asec.", g.rid, " NOT IN ");
      TRY(di(g, LX, false, false));
    }
  }
  PUT(") asec_bsec ", "ON a.", g.rid, " = asec_bsec.", g.rid);
  TRY(lf_on(g, u"a", true));
  PUT(" WHERE a.", "VYR_STATE_ID", " IN (", LS, ")", " AND NOT EXISTS (SELECT * FROM ");
  TRY(dj(g, L, true, DJ));
  PUT(" d WHERE a.", g.rid, " = d.", "VYR_DELETES_ROW_ID", " AND ", "a.VYR_STATE_ID = d.VYR_STATE_ID", ") ");
  TRY(lf_id(g));
  return version_sql_tail(g, "S_make_update_nochange_filter");
}

int S_make_update_delete_filter(Gen& g) {
  SQL_STRING* s = g.s;
  const VYRWCHAR *L = g.ss->lineage_text, *LS = g.ss->source_only_text, *LX = g.ss->difference_only_text;
  TRY(version_sql_head(g, u"a", "Wendal DIFF_UPDATE_DELETE"));
  TRY(lf_from(g, true));
  TRY(di(g, L, true, false));
  PUT(" d2 INNER JOIN ", " (", LS, ") SL INNER JOIN ", g.A, " a ", " ON SL.lineage_id = a.", "VYR_STATE_ID",
      " ON a.", g.rid, " = d2.", "VYR_DELETES_ROW_ID");
  TRY(lf_on(g, u"a", true));
  PUT(" WHERE EXISTS (SELECT * FROM ", " (SELECT dsec.", "VYR_DELETES_ROW_ID", " FROM ");
  TRY(di(g, LX, false, true));
  PUT(" dsec WHERE NOT EXISTS (SELECT * FROM ");
  TRY(ai(g, LX));
  PUT(" asec WHERE dsec.", "VYR_DELETES_ROW_ID", " = asec.", g.rid, " AND ", "dsec.", "DELETED_AT", " <= asec.",
      "VYR_STATE_ID", ")) dsec_asec ", " WHERE a.", g.rid, " = dsec_asec.", "VYR_DELETES_ROW_ID", ")");
  PUT(" AND NOT EXISTS (SELECT * FROM ");
  TRY(dj(g, L, true, DJ));
  PUT("d WHERE a.", g.rid, " = d.", "VYR_DELETES_ROW_ID", " AND ", "a.VYR_STATE_ID = d.VYR_STATE_ID", ") ");
  TRY(lf_id(g));
  return version_sql_tail(g, "S_make_update_delete_filter");
}

int S_make_versioned_insert_filter(Gen& g) {
  SQL_STRING* s = g.s;
  const VYRWCHAR *L = g.ss->lineage_text, *LS = g.ss->source_only_text, *LX = g.ss->difference_only_text;
  TRY(version_sql_head(g, u"a", "Wendal VERSION INSERT"));
  // The row's current version (asec3), not the version that inserted it: a row inserted
  // and then updated on the source side reads as the source state sees it.
  PUT(" ", g.A, " a ", "INNER JOIN ", "(SELECT asec3.", g.rid, ",asec3.", "VYR_STATE_ID", " FROM ");
  TRY(lf_from(g, true));
  PUT("(", LS, ") SL INNER JOIN ", " ", g.A, " asec2 ", " ON SL.lineage_id = asec2.", "VYR_STATE_ID");
  PUT(" INNER JOIN ", "(SELECT a2.", g.rid, ",a2.", "VYR_STATE_ID", " FROM ", " (");
  TRY(lin(g, L));
  PUT(") SL2 ", " INNER JOIN ", g.A, " a2 ", " ON SL2.lineage_id = a2.", "VYR_STATE_ID", " LEFT JOIN ");
  TRY(dj(g, L, true, DJ));
  PUT(" d ON (a2.", g.rid, " = d.", "VYR_DELETES_ROW_ID", ") AND ", "(a2.", "VYR_STATE_ID", " = d.", "VYR_STATE_ID",
      ") ", "WHERE d.", "VYR_STATE_ID", " IS NULL ", ") asec3 ", "ON (asec2.", g.rid, " = asec3.", g.rid, ") ");
  PUT(" LEFT JOIN ");
  if (LX) {
    PUT("( SELECT DISTINCT ", g.rid, " FROM ", g.A, " WHERE ", "VYR_STATE_ID", " IN (", LX, ") ) ", " asec4 ",
        "ON (asec2.", g.rid, " = asec4.", g.rid, ") ", " LEFT JOIN ");
  }
  PUT("( ", "SELECT ", "VYR_DELETES_ROW_ID, DELETED_AT", " FROM ", g.D, " WHERE DELETED_AT IN (");
  TRY(lin(g, L));
  PUT(") ) ", " dsec ", "ON asec2.", g.rid, " = dsec.", "VYR_DELETES_ROW_ID", " AND ", "asec2.", "VYR_STATE_ID",
      " >= dsec.", "DELETED_AT", " ");
  TRY(lf_on(g, u"asec2", true));
  PUT("WHERE dsec.", "VYR_DELETES_ROW_ID", " IS NULL ");
  if (LX) PUT("AND asec4.", g.rid, " IS NULL");
  TRY(lf_id(g));
  PUT(") asec ", "ON (a.", g.rid, " = asec.", g.rid, " AND ", "a.", "VYR_STATE_ID", " = asec.", "VYR_STATE_ID", ") ");
  return version_sql_tail(g, "S_make_versioned_insert_filter");
}

int S_make_versioned_insert_restore_filter(Gen& g) {
  SQL_STRING* s = g.s;
  const VYRWCHAR *L = g.ss->lineage_text, *LS = g.ss->source_only_text, *LX = g.ss->difference_only_text;
  TRY(version_sql_head(g, u"a", "Wendal DIFF_INSERT_RESTORE"));
  TRY(lf_from(g, true));
  PUT("(", LS, ") SL INNER JOIN ", " ", g.A, " asec ", " ON SL.lineage_id = asec.", "VYR_STATE_ID", " INNER JOIN ",
      g.A, " a ", "ON a.", g.rid, " = asec.", g.rid, " LEFT JOIN ");
  if (LX)
    PUT("( SELECT DISTINCT ", g.rid, " FROM ", g.A, " WHERE ", "VYR_STATE_ID", " IN (", LX, ") ) ", "a2 ON a.", g.rid,
        " = a2.", g.rid, " LEFT JOIN ");
  TRY(dj(g, L, true, DJ));
  PUT(" d ON (a.", g.rid, " = d.", "VYR_DELETES_ROW_ID", ") AND ", "(a.VYR_STATE_ID = d.VYR_STATE_ID) ");
  TRY(lf_on(g, u"a", true));
  PUT("WHERE a.", "VYR_STATE_ID", " IN (");
  TRY(lin(g, L));
  PUT(") AND ", "d.", "VYR_STATE_ID", " IS NULL AND ");
  if (LX) PUT("a2.", g.rid, " IS NULL AND ");
  PUT(" NOT EXISTS (SELECT * FROM ", "( ", "SELECT ", "VYR_DELETES_ROW_ID, DELETED_AT", " FROM ", g.D,
      " WHERE DELETED_AT IN (", LS, ") ) ", " dsec ", "WHERE asec.", g.rid, " = dsec.", "VYR_DELETES_ROW_ID", " AND ",
      "asec.", "VYR_STATE_ID", " >= dsec.", "DELETED_AT", ") ");
  TRY(lf_id(g));
  return version_sql_tail(g, "S_make_versioned_insert_restore_filter");
}

int S_make_update_filter(Gen& g) {
  SQL_STRING* s = g.s;
  const VYRWCHAR* LS = g.ss->source_only_text;
  TRY(version_sql_head(g, u"a", "Wendal DIFF_UPDATE"));
  PUT(" ", g.A, " a ", "WHERE (a.", g.rid, ",a.", "VYR_STATE_ID", ") IN ", "(SELECT aa.", g.rid, ",aa.",
      "VYR_STATE_ID", " FROM ");
  TRY(lf_from(g, false));
  PUT(" (");
  TRY(lin(g, LS));
  PUT(") SL ", " INNER JOIN ", g.A, " aa ", " ON SL.lineage_id = aa.", "VYR_STATE_ID", " INNER JOIN ");
  // Only a version from before the source side was replaced: a row the source side
  // inserted and then changed is an insert (kind 11), not also an update.
  PUT("( ", "SELECT DISTINCT ", "VYR_DELETES_ROW_ID", " FROM ", g.D, " WHERE DELETED_AT IN (");
  TRY(lin(g, LS));
  PUT(") AND ", "VYR_STATE_ID", " NOT IN (");
  TRY(lin(g, LS));
  PUT(") ) ");
  PUT(" d ON aa.", g.rid, " = d.", "VYR_DELETES_ROW_ID", " ");
  TRY(lf_on(g, u"aa", false));
  PUT(" WHERE NOT EXISTS (SELECT * FROM ");
  TRY(dj(g, LS, true, DJ));
  PUT(" dsec WHERE aa.", g.rid, " = dsec.", "VYR_DELETES_ROW_ID", " ", " AND aa.", "VYR_STATE_ID",
      " = dsec.VYR_STATE_ID", ") ");
  TRY(lf_id_inline(g));
  PUT(" ) ");
  return version_sql_tail(g, "S_make_update_filter");
}

int S_make_delete_filter(Gen& g) {
  SQL_STRING* s = g.s;
  const VYRWCHAR* LS = g.ss->source_only_text;
  TRY(version_sql_head(g, u"b", "Wendal DIFF_DELETE"));
  TRY(lf_from(g, false));
  PUT(g.T, " b ");
  if (g.log) PUT(" ON LF_.vyr_row_id", " = b.", (g.log->flags & DB_LOG_USER_COLUMN) ? g.log->column_name : g.log->reginfo.rowid_column, " ");
  PUT("WHERE EXISTS (SELECT * FROM ", " (SELECT DISTINCT ", "VYR_DELETES_ROW_ID,", "DELETED_AT,", "VYR_STATE_ID ",
      " FROM ", g.D, " ", "WHERE DELETED_AT IN (");
  TRY(lin(g, LS));
  PUT(")) dsec", " LEFT JOIN ", "(SELECT a2.", g.rid, ",a2.", "VYR_STATE_ID", " ", "FROM (");
  TRY(lin(g, LS));
  PUT(") SL ", " INNER JOIN ", g.A, " a2 ", " ON SL.lineage_id = a2.", "VYR_STATE_ID", ") asec ", "ON dsec.",
      "VYR_DELETES_ROW_ID", " = asec.", g.rid, " AND ", "dsec.", "DELETED_AT", " <= asec.", "VYR_STATE_ID", " WHERE ",
      "asec.", "VYR_STATE_ID", " IS NULL ", " AND dsec.VYR_STATE_ID", " = 0 ", " AND b.", g.rid, " = dsec.",
      "VYR_DELETES_ROW_ID", ") ");
  TRY(lf_id_inline(g));
  PUT(" UNION ALL ", "SELECT ");
  TRY(select_list(g, u"a"));
  PUT("FROM ");
  TRY(lf_from(g, false));
  PUT(g.A, " a ");
  TRY(lf_on(g, u"a", false));
  PUT("WHERE EXISTS (SELECT * FROM ", "(SELECT DISTINCT ", "VYR_DELETES_ROW_ID,", "DELETED_AT,", "VYR_STATE_ID ",
      " FROM ", g.D, " ", "WHERE DELETED_AT IN (");
  TRY(lin(g, LS));
  PUT(")) dsec", " LEFT JOIN ", "(SELECT ", g.rid, ",", "VYR_STATE_ID", " ", "FROM ", g.A, " ", "WHERE ",
      "VYR_STATE_ID", " IN (");
  TRY(lin(g, LS));
  PUT(")) asec ", "ON dsec.", "VYR_DELETES_ROW_ID", " = asec.", g.rid, " AND ", "dsec.", "DELETED_AT", " <= asec.",
      "VYR_STATE_ID", " WHERE ", "asec.", "VYR_STATE_ID", " IS NULL ", " AND a.", g.rid, " = dsec.",
      "VYR_DELETES_ROW_ID", " ", " AND a.", "VYR_STATE_ID", " = dsec.VYR_STATE_ID", ") ");
  // The row must have had a version from before the source side: a row the source side
  // inserted and deleted again never existed for the other side.
  PUT(" AND a.", g.rid, " IN (", "SELECT ", "VYR_DELETES_ROW_ID", " FROM ", g.D, " WHERE DELETED_AT IN (");
  TRY(lin(g, LS));
  PUT(") AND ", "VYR_STATE_ID", " NOT IN (");
  TRY(lin(g, LS));
  PUT(") ) ");
  TRY(lf_id_inline(g));
  return version_sql_tail(g, "S_make_delete_filter");
}

int S_make_restore_filter(Gen& g) {
  SQL_STRING* s = g.s;
  const VYRWCHAR *L = g.ss->lineage_text, *LS = g.ss->source_only_text, *LP = g.ss->past_text;
  TRY(version_sql_head(g, u"a", "Wendal DIFF_RESTORE"));
  TRY(lf_from(g, true));
  PUT(" ", g.A, " a INNER JOIN (", LS, ") SL ", " ON a.", "VYR_STATE_ID", " = SL.lineage_id INNER JOIN ");
  TRY(di(g, L, true, false));
  PUT(" d ON a.", g.rid, " = d.", "VYR_DELETES_ROW_ID");
  TRY(lf_on(g, u"a", true));
  PUT(" WHERE NOT EXISTS (SELECT * FROM ");
  TRY(dj(g, L, true, DJ));
  PUT(" d2 WHERE a.", g.rid, " = d2.", "VYR_DELETES_ROW_ID", " AND ", " a.", "VYR_STATE_ID", " = d2.", "VYR_STATE_ID",
      ") AND ", "a.", g.rid, " IN (SELECT dsec.", "VYR_DELETES_ROW_ID", " FROM ");
  TRY(di(g, LP, false, true));
  PUT(" dsec LEFT JOIN (SELECT a2.", g.rid, ",a2.", "VYR_STATE_ID", " ", " FROM ", g.A, " a2 INNER JOIN (", LP,
      ") SL ", " ON a2.", "VYR_STATE_ID", " = SL.lineage_id ) asec ", "ON dsec.", "VYR_DELETES_ROW_ID", " = asec.",
      g.rid, " AND ", "dsec.", "DELETED_AT", " <= asec.", "VYR_STATE_ID", " WHERE asec.", "VYR_STATE_ID",
      " IS NULL) ");
  TRY(lf_id(g));
  return version_sql_tail(g, nullptr);
}

int S_make_returns_no_rows_filter(Gen& g) {
  SQL_STRING* s = g.s;
  TRY(version_sql_head(g, u"a", "Wendal DIFF_RETURNS_NO_ROWS"));
  PUT(g.A, " a ", "WHERE 1 = 2 ");
  return version_sql_tail(g, "S_make_returns_no_rows_filter");
}

// ---------------------------------------------------------------------------------
// Pieces

const VYRWCHAR* db_skip_where_keyword(const VYRWCHAR* text) {
  if (!text || !text[0]) return nullptr;
  const VYRWCHAR* p = text;
  while (*p == u' ' || *p == u'\t') ++p;
  size_t rest = 0;
  while (p[rest]) ++rest;
  if (rest > 5) {
    static const char kWhere[] = "where ";
    bool match = true;
    for (int i = 0; i < 6 && match; ++i) {
      char16_t c = p[i];
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
      match = c == char16_t(kWhere[i]);
    }
    if (match) {
      p += 6;
      while (*p == u' ' || *p == u'\t') ++p;
    }
  }
  return *p ? p : nullptr;
}

int S_add_logfile_join(DB_INSTANCE*, const DB_LOGFILE_INFO* log, bool open, SQL_STRING* s) {
  U data = log_data_table(log);
  // Each id once, as the plain read takes it: a log file may name a row twice.
  if (log_has_data_id(log))
    PUT("(SELECT DISTINCT logfile_data_id, vyr_row_id FROM ", data, ") LF_ INNER JOIN ");
  else
    PUT("(SELECT DISTINCT vyr_row_id FROM ", data, ") LF_ INNER JOIN ");
  if (open) PUT("( ");
  return 0;
}

int S_add_logfile_data_id_condition(PgVersionedRead* rd, int32_t filter_type, const DB_LOGFILE_INFO* log,
                                    SQL_STRING* s) {
  if (!log_has_data_id(log)) return 0;
  if (rd && rd->bind_values) {
    PUT(" AND LF_.logfile_data_id = $1", " ");
    ++rd->log_params;
    rd->log_data_id = log->data_id;
    rd->markers.push_back(PG_QP_LOG_DATA_ID);
    if ((filter_type >= 8 && filter_type <= 11) || filter_type == 14 || filter_type == 15) rd->param_flags |= 4;
    return 0;
  }
  PUT(" AND LF_.logfile_data_id = ", version_num(log->data_id), " ");
  return 0;
}

int S_add_logfile_join_condition(DB_INSTANCE*, const DB_LOGFILE_INFO* log, const char16_t* alias, bool close,
                                 SQL_STRING* s) {
  if (!log) return 0;
  if (close) PUT(" )");
  PUT(" ON LF_.vyr_row_id = ", alias, ".");
  PUT((log->flags & DB_LOG_USER_COLUMN) ? log->column_name : log->reginfo.rowid_column, " ");
  return 0;
}

int S_add_keyset_join(DB_INSTANCE*, PgVersionedRead* rd, SQL_STRING* s) {
  rd->keyset_mode = 2;
  PUT(" (SELECT DISTINCT ", rd->keyset->keyset_column);
  PUT(" FROM ", rd->keyset->keyset_table);
  PUT(" WHERE keyset_id = $1");
  PUT(") KS INNER JOIN ");
  rd->markers.push_back(PG_QP_KEYSET);
  return 0;
}

int S_add_keyset_join_condition(DB_INSTANCE*, const PgKeyset* keyset, const char16_t* alias, SQL_STRING* s) {
  // The user column may come qualified: only its last part names the column here.
  U column = keyset->query_column;
  size_t dot = column.rfind(u'.');
  if (dot != U::npos) column = column.substr(dot + 1);
  PUT(" ON KS.", keyset->keyset_column, " = ");
  PUT(alias);
  PUT(".", column, " ");
  return 0;
}

namespace {

bool filter_applies(DB_INSTANCE* inst, const PgXmlFilter& f, const VYRWCHAR* table) {
  return db_equal_table_names(inst, table, f.database.c_str(), f.owner.c_str(), f.table.c_str()) != 0;
}

// One join of a column's document table serves every condition on the column: the
// first filter of the column (in the given order) writes it.
template <typename It>
bool document_joined_before(It first, It at, DB_INSTANCE* inst, const VYRWCHAR* table) {
  for (It i = first; i != at; ++i)
    if (!i->condition.empty() && i->column_id == at->column_id && filter_applies(inst, *i, table)) return true;
  return false;
}

int xml_log(DB_INSTANCE* inst, const PgXmlFilter& f, DB_LOGFILE_INFO* out) {
  return db_log_get_by_data_id(inst, f.log_data_id, out);
}

}  // namespace

int S_add_xml_filter_joins(DB_INSTANCE* inst, PgVersionedRead* rd, const DB_STATE_SELECT* ss, const VYRWCHAR* table,
                           SQL_STRING* s) {
  if (!rd) return 0;
  bool first = true;
  for (auto it = rd->xml_filters.begin(); it != rd->xml_filters.end(); ++it) {
    const PgXmlFilter& f = *it;
    if (!filter_applies(inst, f, table)) continue;
    if (!f.condition.empty()) {
      if (document_joined_before(rd->xml_filters.begin(), it, inst, table)) continue;
      VYRWCHAR doc[PG_OBJECT_NAME_LEN] = {};
      if (f.doc_table.empty()) TRY(db_make_xml_doc_table_name(f.column_id, f.owner.c_str(), doc));
      if (first && ss && ss->log) PUT("( ");
      first = false;
      PUT(f.doc_table.empty() ? U(doc) : f.doc_table, " INNER JOIN ");
    } else if (f.log_data_id > 0) {
      DB_LOGFILE_INFO log{};
      TRY(xml_log(inst, f, &log));
      if (first && ss && ss->log) PUT("( ");
      first = false;
      PUT(log_data_table(&log), " ", U(u"XLF_") + version_num(f.column_id), " INNER JOIN ");
    }
  }
  return 0;
}

int S_add_xml_filter_join_conditions(DB_INSTANCE* inst, PgVersionedRead* rd, const DB_STATE_SELECT* ss,
                                     const VYRWCHAR* table, const char16_t* alias, SQL_STRING* s) {
  if (!rd) return 0;
  bool wrote = false;
  for (auto it = rd->xml_filters.rbegin(); it != rd->xml_filters.rend(); ++it) {
    const PgXmlFilter& f = *it;
    if (!filter_applies(inst, f, table)) continue;
    if (!f.condition.empty()) {
      // Written in reverse: the join of the column's first filter is the one made.
      if (document_joined_before(rd->xml_filters.begin(), it.base() - 1, inst, table)) continue;
      VYRWCHAR doc[PG_OBJECT_NAME_LEN] = {};
      if (f.doc_table.empty()) TRY(db_make_xml_doc_table_name(f.column_id, f.owner.c_str(), doc));
      PUT(" ON ", alias, ".");
      PUT(f.column, " = ", f.doc_table.empty() ? U(doc) : f.doc_table, ".", "vyr_xml_id", " ");
      wrote = true;
    } else if (f.log_data_id > 0) {
      DB_LOGFILE_INFO log{};
      TRY(xml_log(inst, f, &log));
      PUT(" ON ", alias, ".");
      PUT(f.column, " = ", U(u"XLF_") + version_num(f.column_id), ".vyr_row_id ");
      wrote = true;
    }
  }
  if (wrote && ss && ss->log) PUT(") ");
  return 0;
}

int S_add_xml_filter_conditions(DB_INSTANCE* inst, PgVersionedRead* rd, const DB_STATE_SELECT*,
                                const VYRWCHAR* table, SQL_STRING* s) {
  if (!rd) return 0;
  std::vector<const U*> properties;
  for (const PgXmlFilter& f : rd->xml_filters) {
    if (!filter_applies(inst, f, table)) continue;
    if (f.property) {
      properties.push_back(&f.condition);
    } else if (!f.condition.empty()) {
      PUT(" AND ", f.condition);
    } else if (f.log_data_id > 0) {
      DB_LOGFILE_INFO log{};
      TRY(xml_log(inst, f, &log));
      if (log_has_data_id(&log))
        PUT(" AND ", U(u"XLF_") + version_num(f.column_id), ".logfile_data_id = ", version_num(log.data_id) + u" ");
    }
  }
  // The table's property searches: one of them is met.
  for (size_t i = 0; i < properties.size(); ++i) PUT(i ? " OR ( " : " AND (( ", *properties[i], " )");
  if (!properties.empty()) PUT(") ");
  return 0;
}

int S_add_lineage_join(DB_INSTANCE* inst, const char16_t* alias, SQL_STRING* s) {
  PUT(" INNER JOIN ", sl_table(inst), " l ON ");
  PUT(alias);
  PUT(".", "VYR_STATE_ID", " = l.lineage_id ");
  return 0;
}

int S_add_lineage_deletes_subquery(DB_INSTANCE* inst, const VYRWCHAR* deletes_table, const VYRWCHAR* lineage,
                                   SQL_STRING* s) {
  PUT("( ", "SELECT ", "VYR_DELETES_ROW_ID");
  PUT(" FROM ", deletes_table, ", ", sl_table(inst), " l WHERE ");
  PUT("VYR_STATE_ID", " = 0 AND ");
  PUT("DELETED_AT", " = l.lineage_id AND ", where_part(lineage), " ");
  PUT(") ");
  return 0;
}

// ---------------------------------------------------------------------------------
// Dispatcher

int db_state_select_generate_sql(DB_INSTANCE* inst, PgVersionedRead* rd, const DB_STATE_SELECT* ss,
                                 const VYRWCHAR* table, int32_t table_index, int64_t capacity, SQL_STRING* acc,
                                 VYRWCHAR** text, int64_t* count) {
  if (!ss || !table || !count || (!acc && !text)) return QO_INVALID_POINTER;
  *count = 0;
  if (table_index < 0 || table_index >= ss->table_count || !ss->tables) return QO_INVALID_PARAM_VALUE;
  SQL_STRING own{};
  SQL_STRING* s = acc;
  if (!s) {
    if (capacity >= 1) {
      db_sql_string_init_fixed(&own, *text, uint64_t(capacity) * 2);
      if (*text) (*text)[0] = 0;
    } else {
      db_sql_string_init(&own);
    }
    s = &own;
  }
  const DB_STATE_SELECT_TABLE& te = ss->tables[table_index];
  Gen g;
  g.inst = inst, g.rd = rd, g.ss = ss, g.T = table, g.index = table_index, g.s = s, g.count = count, g.te = &te;
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
  int rc = db_parse_table_name(inst, table, inst ? static_cast<const VYRWCHAR*>(inst->user_name) : u"", db, owner, tab);
  if (rc == 0) rc = db_make_adds_table_name(inst, te.registration_id, owner[0] ? owner : nullptr, name);
  if (rc == 0) {
    g.A = name;
    rc = db_make_deletes_table_name(inst, te.registration_id, owner[0] ? owner : nullptr, name);
  }
  if (rc == 0) {
    g.D = name;
    g.SL = sl_table(inst);
    g.rid = te.rowid_column;
    g.alias = te.alias;
    if (ss->log && ss->log->reginfo.registration_id == te.registration_id) g.log = ss->log;
    g.keyset = rd && rd->keyset && rd->keyset->active && rd->keyset_table_index == table_index;
    g.xml = rd && !rd->xml_filters.empty();
    switch (ss->filter_type) {
      case PG_FILTER_NORMAL: rc = S_make_standard_version_filter(g, "Wendal NORMAL_FILTER"); break;
      case PG_FILTER_NORMAL_INSERT: rc = S_make_standard_version_filter(g, "Wendal NORMAL_FILTER_INSERT"); break;
      case PG_FILTER_NOCHANGE_UPDATE: rc = S_make_nochange_update_filter(g); break;
      case PG_FILTER_NOCHANGE_DELETE: rc = S_make_nochange_delete_filter(g); break;
      case PG_FILTER_UPDATE_NOCHANGE: rc = S_make_update_nochange_filter(g); break;
      case PG_FILTER_UPDATE_UPDATE: rc = S_make_update_update_filter(g); break;
      case PG_FILTER_UPDATE_DELETE: rc = S_make_update_delete_filter(g); break;
      case PG_FILTER_INSERT: rc = S_make_versioned_insert_filter(g); break;
      case PG_FILTER_UPDATE: rc = S_make_update_filter(g); break;
      case PG_FILTER_DELETE: rc = S_make_delete_filter(g); break;
      case PG_FILTER_RESTORE: rc = S_make_restore_filter(g); break;
      case PG_FILTER_INSERT_RESTORE: rc = S_make_versioned_insert_restore_filter(g); break;
      case PG_FILTER_NO_ROWS: rc = S_make_returns_no_rows_filter(g); break;
      default: rc = QO_INVALID_PARAM_VALUE; break;
    }
  }
  if (!acc && capacity < 1) *text = own.text;  // null when nothing was appended
  return rc;
}

namespace {

// The difference texts of a state select as this back-end writes them. The difference
// state's lineage is made again from its id and lineage name; the parts after the
// common ancestor arrive as the id lists of the sublineage exports, and each becomes a
// subquery of those ids on its own lineage (one row per id, and a WHERE part the
// generators can join on). Nothing of the caller's text reaches the statement.
struct DifferenceTexts {
  U ld, ls, lx, lp;
};

int id_list_subquery(DB_INSTANCE* inst, const VYRWCHAR* ids, int64_t lineage_name, U* out) {
  std::string list;
  if (int rc = db_delta_state_list(ids, &list)) return rc;
  *out = u"SELECT l.lineage_id FROM " + sl_table(inst) + u" l WHERE l.lineage_name = " + version_num(lineage_name) +
         u" AND l.lineage_id IN (" + widen(list.c_str()) + u")";
  return 0;
}

int difference_texts(DB_INSTANCE* inst, DB_STATE_SELECT* ss, DifferenceTexts* keep) {
  if (ss->filter_type < PG_FILTER_NOCHANGE_UPDATE) return 0;
  DB_STATE_INFO d{};
  d.state_id = ss->difference_state_id;
  d.lineage_name = ss->difference_lineage_name;
  VYRWCHAR* text = nullptr;
  if (int rc = DB_state_lineage_string(inst, &d, nullptr, 0, &text, 0, 1, 0)) return rc;
  keep->ld = text;
  std::free(text);
  ss->difference_lineage_text = keep->ld.c_str();
  struct Part {
    const VYRWCHAR** text;
    int64_t lineage_name;
    U* kept;
  } parts[] = {{&ss->source_only_text, ss->lineage_name, &keep->ls},
               {&ss->difference_only_text, ss->difference_lineage_name, &keep->lx},
               {&ss->past_text, ss->lineage_name, &keep->lp}};
  for (Part& p : parts) {
    if (!*p.text) continue;
    if (int rc = id_list_subquery(inst, *p.text, p.lineage_name, p.kept)) return rc;
    *p.text = p.kept->c_str();
  }
  return 0;
}

}  // namespace

int db_deletes_need_probe(DB_INSTANCE* inst, const VYRWCHAR* deletes_table, bool* probe) {
  if (!inst || !deletes_table || !probe) return QO_INVALID_POINTER;
  *probe = false;
  DBCursor cur;
  PgParamDef def{PG_CT_NSTRING, PG_OBJECT_NAME_LEN};
  int rc = cur.prepareWithParams(inst, nullptr,
                                 u"SELECT count(*)::int FROM pg_catalog.pg_class c WHERE c.oid = "
                                 u"pg_catalog.to_regclass($1) AND c.reltuples <= 0 AND "
                                 u"pg_catalog.pg_relation_size(c.oid) > 0",
                                 1, &def);
  if (rc == 0) rc = cur.setWString(1, 0, deletes_table);
  if (rc == 0) rc = cur.execute();
  int ind = 0;
  int32_t found = 0;
  if (rc == 0) rc = cur.getInt(1, &ind, &found);
  cur.close();
  if (rc != 0) return rc;
  *probe = found > 0;
  return 0;
}

int db_query_versioned_view(DB_INSTANCE* inst, const PgQuery& q, size_t index, bool, bool, U* view,
                            std::vector<PgQueryParam>* params) {
  const DB_STATE_SELECT* in = q.state_select;
  if (!in || !in->tables || index >= size_t(in->table_count) || !view || !params) return QO_INVALID_POINTER;
  DB_STATE_SELECT_TABLE te = in->tables[index];
  DB_REGINFO reg{};
  if (!te.rowid_column[0] || te.column_count < 1) {
    if (!q.registration) return QO_TABLE_NOREGISTERED;
    if (int rc = q.registration(q.tables[index], &reg)) return rc;
  }
  if (!te.rowid_column[0]) {
    U rid(reg.rowid_column);
    if (rid.size() >= DB_STATE_SELECT_ALIAS_LEN) return QO_NAME_TOO_LONG;
    std::copy(rid.begin(), rid.end(), te.rowid_column);
    te.rowid_column[rid.size()] = 0;
  }
  // Without a column list of its own the view passes every column of the table.
  std::vector<PgTableColumn> described;
  std::vector<const VYRWCHAR*> names;
  if (te.column_count < 1) {
    if (!q.table_columns) return QO_INVALID_POINTER;
    if (int rc = q.table_columns(q.tables[index], &described)) return rc;
    for (const PgTableColumn& c : described) names.push_back(c.name.c_str());
    if (names.empty() || names.size() > 32767) return QO_INVALID_PARAM_VALUE;
    te.columns = names.data();
    te.column_count = int16_t(names.size());
  }
  // The lineage is always bound: one statement serves every state.
  DB_STATE_INFO state{};
  state.state_id = in->state_id;
  state.lineage_name = in->lineage_name;
  VYRWCHAR* lineage_text = nullptr;
  if (int rc = DB_state_lineage_string(inst, &state, nullptr, 0, &lineage_text, 1, 0, 0)) return rc;
  DB_STATE_SELECT ss = *in;
  ss.tables = &te;
  ss.table_count = 1;
  ss.lineage_text = lineage_text;
  if (ss.filter_type == 0) ss.filter_type = PG_FILTER_NORMAL;
  DifferenceTexts diff;
  if (int rc = difference_texts(inst, &ss, &diff)) {
    std::free(lineage_text);
    return rc;
  }
  bool log_here = q.has_log && q.log_restricts && q.log_in_view && q.log.reginfo.registration_id == te.registration_id;
  ss.log = log_here ? &q.log : nullptr;
  PgVersionedRead rd;
  rd.bind_values = true;
  if (q.keyset_in_view == int32_t(index)) {
    rd.keyset = &q.keyset;
    rd.keyset_table_index = 0;
  }
  for (const PgXmlFilter& f : q.xml_filters)
    if (f.table_index == int32_t(index) && !f.native) rd.xml_filters.push_back(f);
  if (int32_t(index) == q.layer_table_index && (q.storage & PG_STORAGE_POSTGIS) && q.geomattr) {
    rd.geomattr = true;
    rd.spatial_column = q.layer_column;
  }
  int rc = 0;
  if (q.deletes_need_probe && (ss.filter_type == PG_FILTER_NORMAL || ss.filter_type == PG_FILTER_NORMAL_INSERT)) {
    VYRWCHAR db[PG_DB_PART_LEN] = {}, owner[PG_OWNER_PART_LEN] = {}, tab[PG_TABLE_PART_LEN] = {};
    VYRWCHAR deletes[PG_OBJECT_NAME_LEN] = {};
    rc = db_parse_table_name(inst, q.tables[index].c_str(), inst->user_name, db, owner, tab);
    if (rc == 0) rc = db_make_deletes_table_name(inst, te.registration_id, owner[0] ? owner : nullptr, deletes);
    if (rc == 0) rc = q.deletes_need_probe(deletes, &rd.probe_deletes);
    if (rc != 0) {
      std::free(lineage_text);
      return rc;
    }
  }
  VYRWCHAR* text = nullptr;
  int64_t count = 0;
  rc = db_state_select_generate_sql(inst, &rd, &ss, q.tables[index].c_str(), 0, 0, nullptr, &text, &count);
  std::free(lineage_text);
  if (rc == 0) {
    *view = text;
    for (int32_t m : rd.markers) {
      if (m == PG_QP_LINEAGE_NAME || m == PG_QP_STATE_ID)
        params->push_back({m, PG_CT_INT64, 8, -1});
      else
        params->push_back({m, PG_CT_INTEGER, 4, -1});
    }
  }
  std::free(text);
  return rc;
}

int db_state_select_table_sql(DB_INSTANCE* inst, const DB_STATE_SELECT* in, const VYRWCHAR* table, int32_t index,
                              const DB_LOGFILE_INFO* log, U* view, bool* log_in_view) {
  if (!inst || !in || !table || !view) return QO_INVALID_POINTER;
  view->clear();
  if (log_in_view) *log_in_view = false;
  if (!in->tables || index < 0 || index >= in->table_count) return QO_INVALID_PARAM_VALUE;
  DB_STATE_SELECT_TABLE te = in->tables[index];
  if (te.registration_id == 0) return 0;
  // Everything below is pasted into the text: names only.
  PgTableRef ref;
  if (int rc = db_table_ref(inst, table, &ref)) return rc;
  const U name = ref.owner + u"." + ref.table;
  if (!te.alias[0] || DB_check_identifier(inst, te.alias) != 0) return QO_INVALID_NAME;
  if (!te.rowid_column[0]) {
    DB_REGINFO reg{};
    if (int rc = db_registration_get_by_name(inst, name.c_str(), &reg)) return rc;
    U rid(reg.rowid_column);
    if (rid.empty() || rid.size() >= DB_STATE_SELECT_ALIAS_LEN) return QO_INVALID_NAME;
    std::copy(rid.begin(), rid.end(), te.rowid_column);
    te.rowid_column[rid.size()] = 0;
  }
  if (DB_check_identifier(inst, te.rowid_column) != 0) return QO_INVALID_NAME;
  std::vector<PgTableColumn> described;
  std::vector<const VYRWCHAR*> names;
  if (te.column_count < 1 || !te.columns) {
    if (int rc = db_table_columns_of(inst, name, &described)) return rc;
    for (const PgTableColumn& c : described) names.push_back(c.name.c_str());
    if (names.empty() || names.size() > 32767) return QO_INVALID_PARAM_VALUE;
    te.columns = names.data();
    te.column_count = int16_t(names.size());
  }
  for (int16_t i = 0; i < te.column_count; ++i)
    if (!te.columns[i] || (!version_sql_ieq(te.columns[i], "null") && DB_check_identifier(inst, te.columns[i]) != 0))
      return QO_INVALID_NAME;
  // The statement runs once: the state's lineage goes in as numbers.
  DB_STATE_INFO state{};
  state.state_id = in->state_id;
  state.lineage_name = in->lineage_name;
  VYRWCHAR* lineage_text = nullptr;
  if (int rc = DB_state_lineage_string(inst, &state, nullptr, 0, &lineage_text, 0, 0, 0)) return rc;
  DB_STATE_SELECT ss = *in;
  ss.tables = &te;
  ss.table_count = 1;
  ss.lineage_text = lineage_text;
  DifferenceTexts diff;
  if (int rc = difference_texts(inst, &ss, &diff)) {
    std::free(lineage_text);
    return rc;
  }
  ss.log = log && log->reginfo.registration_id == te.registration_id ? log : nullptr;
  if (log_in_view) *log_in_view = ss.log != nullptr;
  if (ss.log) {
    // The log file's data table and id column go into the text as they stand.
    const VYRWCHAR* id = (log->flags & DB_LOG_USER_COLUMN) ? log->column_name : log->reginfo.rowid_column;
    bool ok = log->data_table[0] && DB_check_identifier(inst, log->data_table) == 0 && id[0] &&
              DB_check_identifier(inst, id) == 0 &&
              (!log->data_owner[0] || DB_check_identifier(inst, log->data_owner) == 0);
    if (!ok) {
      std::free(lineage_text);
      return QO_INVALID_NAME;
    }
  }
  VYRWCHAR* text = nullptr;
  int64_t count = 0;
  int rc = db_state_select_generate_sql(inst, nullptr, &ss, name.c_str(), 0, 0, nullptr, &text, &count);
  std::free(lineage_text);
  if (rc == 0 && text) *view = text;
  std::free(text);
  return rc;
}

// ---------------------------------------------------------------------------------
// Views

namespace {

// A text into the caller's buffer of `capacity` characters, or a growing one.
struct OutText {
  SQL_STRING s{};
  bool fixed = false;
  OutText(int64_t capacity, VYRWCHAR** text) {
    if (capacity > 0 && text && *text) {
      db_sql_string_init_fixed(&s, *text, uint64_t(capacity) * 2);
      (*text)[0] = 0;
      fixed = true;
    } else {
      db_sql_string_init(&s);
    }
  }
  // On success the text goes to the caller; otherwise a growing text is freed.
  int finish(int rc, VYRWCHAR** text) {
    if (fixed) return rc;
    if (rc == 0 && !s.text) rc = db_sql_string_append(&s, "");
    if (rc != 0) {
      db_sql_string_free(&s);
      *text = nullptr;
      return rc;
    }
    *text = s.text;
    return 0;
  }
};

U view_table(const DB_REGINFO* reg) {
  U t;
  if (reg->database_name[0]) t = U(reg->database_name) + u".";
  return t + U(reg->owner) + u"." + U(reg->table_name);
}

const char kOpenEndText[] = "9999-12-31 23:59:59";
// True for a row version written by the running transaction (or one of its
// subtransactions): its xmin is still in progress. The 32-bit xmin is widened next to the
// transaction's own id by the usual modulo-2^32 distance, so subtransactions (above the
// top id) and older writers (below it, across an epoch too) both land on their 64-bit id.
const char kOwnVersion[] =
    "pg_xact_status((pg_current_xact_id()::text::bigint + ((xmin::text::bigint - "
    "(pg_current_xact_id()::text::bigint & 4294967295) + 6442450944) % 4294967296) - 2147483648)::text::xid8) "
    "= 'in progress'";

bool history_column(const VYRWCHAR* c) {
  return version_sql_ieq(c, "kwx_to_date") || version_sql_ieq(c, "kwx_from_date") || version_sql_ieq(c, "kwx_archive_oid");
}

int imv_body(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* const* cols, int16_t count, SQL_STRING* s) {
  U A, D, SL = sl_table(inst), rid(reg->rowid_column);
  VYRWCHAR name[PG_OBJECT_NAME_LEN] = {};
  TRY(db_make_adds_table_name(inst, reg->registration_id, reg->owner, name));
  A = name;
  TRY(db_make_deletes_table_name(inst, reg->registration_id, reg->owner, name));
  D = name;
  VYRWCHAR schema[PG_OBJECT_NAME_LEN] = {};
  TRY(db_make_vyr_object_name(inst, "VYR_current_state", schema));
  U cs(schema);
  TRY(db_make_vyr_object_name(inst, "VYR_current_lineage_name", schema));
  U cl(schema);
  PUT("CREATE OR REPLACE VIEW ", reg->owner, ".", reg->imv_view_name, " AS ");
  TRY(db_sql_string_append(s, "SELECT "));
  for (int16_t i = 0; i < count; ++i) {
    if (i > 0) TRY(db_sql_string_append(s, ","));
    if (version_sql_ieq(cols[i], "VYR_STATE_ID")) {
      TRY(db_sql_string_append_w(s, (u"b." + rid + u" - b." + rid + u" ").c_str()));
      TRY(db_sql_string_append(s, " AS "));
      TRY(db_sql_string_append_w(s, cols[i]));
    } else if (prefixable(inst, cols[i])) {
      TRY(db_sql_string_append_w(s, (u"b." + U(cols[i])).c_str()));
    } else {
      TRY(db_sql_string_append_w(s, cols[i]));
    }
  }
  PUT(" ");
  PUT("FROM ", view_table(reg), " b ");
  PUT("WHERE NOT EXISTS (SELECT * FROM (SELECT ", "VYR_DELETES_ROW_ID", " FROM ", D, " WHERE ", "DELETED_AT", " IN ",
      "(SELECT l.lineage_id ", "FROM ", SL, " l", " WHERE l.lineage_name =  ", cl, "() AND ", "l.lineage_id <= ", cs,
      "()) AND ", "VYR_STATE_ID = 0) d ", "WHERE b.", rid, " = d.", "VYR_DELETES_ROW_ID", ") ");
  PUT(" UNION ALL ");
  TRY(db_sql_string_append(s, "SELECT "));
  for (int16_t i = 0; i < count; ++i) {
    if (i > 0) TRY(db_sql_string_append(s, ","));
    TRY(db_sql_string_append_w(s, prefixable(inst, cols[i]) ? (u"a." + U(cols[i])).c_str() : cols[i]));
  }
  PUT(" ");
  PUT(" FROM ", A, " a,", SL, " SL ");
  PUT("WHERE NOT EXISTS (SELECT * FROM ", "(SELECT ", "VYR_DELETES_ROW_ID", ",", "VYR_STATE_ID", " FROM ", D,
      " WHERE ", "DELETED_AT", " IN ", "(SELECT l.lineage_id ", " FROM ", SL, " l ", " WHERE l.lineage_name = ", cl,
      "() AND ", "l.lineage_id <= ", cs, "()) AND ", "VYR_STATE_ID", " > 0) d ", "WHERE a.", rid, " = d.",
      "VYR_DELETES_ROW_ID", " AND ", "a.", "VYR_STATE_ID", " = d.", "VYR_STATE_ID", ") AND ");
  PUT("a.", "VYR_STATE_ID", " = SL.lineage_id AND SL.lineage_name = ", cl, "() AND ", "SL.lineage_id <= ", cs, "()");
  return 0;
}

// Owner, table, view and row-id column go into DDL unquoted: plain identifiers only.
int check_names(DB_INSTANCE* inst, const DB_REGINFO* reg) {
  for (const VYRWCHAR* n : {reg->owner, reg->table_name, reg->rowid_column})
    TRY(DB_check_identifier(inst, n));
  if (reg->imv_view_name[0]) TRY(DB_check_identifier(inst, reg->imv_view_name));
  return 0;
}

int nv_view_body(DB_INSTANCE*, const DB_REGINFO* reg, const DB_COLUMN_DEF* cols, int16_t count, SQL_STRING* s) {
  PUT("CREATE OR REPLACE VIEW ", reg->owner, ".", reg->imv_view_name, " AS ");
  TRY(db_sql_string_append(s, "SELECT "));
  bool first = true;
  for (int16_t i = 0; i < count; ++i) {
    if (history_column(cols[i].name)) continue;
    if (!first) TRY(db_sql_string_append(s, ","));
    first = false;
    TRY(db_sql_string_append_w(s, cols[i].name));
  }
  PUT(" FROM ", reg->owner, ".", reg->table_name);
  PUT(" WHERE ", "kwx_to_date", " = '", kOpenEndText, "' ");
  return 0;
}

// The column list of the function's INSERT statements: all but the archive oid.
int nv_column_list(const DB_COLUMN_DEF* cols, int16_t count, SQL_STRING* s) {
  bool first = true;
  for (int16_t i = 0; i < count; ++i) {
    if (version_sql_ieq(cols[i].name, "kwx_archive_oid")) continue;
    if (!first) TRY(db_sql_string_append(s, ","));
    first = false;
    TRY(db_sql_string_append_w(s, cols[i].name));
  }
  return db_sql_string_end_line(s);
}

int nv_values(const DB_REGINFO* reg, const DB_COLUMN_DEF* cols, int16_t count, bool update, SQL_STRING* s) {
  bool first = true;
  for (int16_t i = 0; i < count; ++i) {
    const VYRWCHAR* c = cols[i].name;
    if (version_sql_ieq(c, "kwx_archive_oid")) continue;
    if (!first) TRY(db_sql_string_append(s, ","));
    first = false;
    if (ieqw(c, reg->rowid_column)) {
      if (update)
        TRY(db_sql_string_append_w(s, (u"new." + U(reg->rowid_column)).c_str()));
      else
        TRY(db_sql_string_append(s, "l_rowid"));
    } else if (version_sql_ieq(c, "kwx_from_date")) {
      TRY(db_sql_string_append(s, update ? "curr_time " : "current_timestamp(3) AT TIME ZONE 'UTC' "));
    } else if (version_sql_ieq(c, "kwx_to_date")) {
      TRY(db_sql_string_append(s, "'9999-12-31 23:59:59'"));
    } else {
      TRY(db_sql_string_append_w(s, (u"new." + U(c)).c_str()));
    }
  }
  return db_sql_string_end_line(s);
}

// A value of the function body as a quoted version_literal (format('%L') of a name).
U version_literal(const VYRWCHAR* v) {
  U out = u"'";
  for (const VYRWCHAR* p = v; *p; ++p) {
    if (*p == u'\'') out += u'\'';
    out += *p;
  }
  return out + u"'";
}

int nv_trigger_body(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* cols, int16_t count,
                    SQL_STRING* s) {
  VYRWCHAR fn[PG_OBJECT_NAME_LEN] = {};
  TRY(db_make_nvv_update_name(reg->registration_id, fn));
  U Q = U(reg->owner) + u"." + U(reg->table_name), rid(reg->rowid_column);
  PUT("CREATE OR REPLACE FUNCTION ", fn, "() ", "\nRETURNS TRIGGER AS $$ \n", "DECLARE l_rowid    INTEGER;\n",
      "DECLARE curr_time TIMESTAMP = current_timestamp(3) AT TIME ZONE 'UTC';\n ", "BEGIN \n");
  PUT(" IF (TG_OP = 'INSERT') THEN \n\n");
  PUT("  IF new.", rid, " IS NOT NULL THEN l_rowid = new.", rid, ";", "  ELSE\n", "   Select next_rowid(",
      version_literal(reg->owner), ", ", version_literal(reg->table_name), ") INTO l_rowid;\n", "  END IF;\n");
  PUT("   INSERT INTO  ", Q, " (");
  TRY(nv_column_list(cols, count, s));
  PUT(") VALUES (");
  TRY(S_add_nv_insert_values(inst, reg, cols, count, s));
  PUT(");\n ", "\n  RETURN NEW;\n ");
  // The open end is written year first: a month-first literal breaks under other date styles.
  // A version opened earlier in the same transaction began at this very moment: closing
  // it would leave a version current for no time, whose end the row's previous version
  // holds already (the unique kwx_ct2 index). Such a version goes instead. "The same
  // transaction" is the row's own: its writer still in progress (the only uncommitted
  // rows a transaction sees are its own), not merely its start in the same millisecond,
  // which another committed transaction can share.
  PUT(" ELSIF (TG_OP = 'DELETE') THEN \n\n  DELETE FROM ", Q, " WHERE ", rid, " = old.", rid, " AND ", "kwx_to_date",
      " = '", kOpenEndText, "' AND kwx_from_date = curr_time AND ", kOwnVersion, ";\n");
  PUT("  UPDATE ", Q, " SET ", "kwx_to_date", "  = curr_time \n    WHERE ", rid, " = old.", rid, " AND ", "kwx_to_date",
      " = '", kOpenEndText, "';\n", " RETURN OLD; \n");
  // On an update such a version takes the new values itself; editors with update rights
  // only need no delete right for it.
  PUT(" ELSIF (TG_OP = 'UPDATE') THEN \n\n", "   UPDATE ", Q, " SET ", "kwx_to_date", " = curr_time \n ",
      "     WHERE ", rid, " = old. ", rid, " AND ", "kwx_to_date", " = '", kOpenEndText,
      "' AND NOT (kwx_from_date = curr_time AND ", kOwnVersion, ");\n");
  PUT("   IF NOT FOUND THEN\n    UPDATE ", Q, " SET (");
  TRY(nv_column_list(cols, count, s));
  PUT(") = (");
  TRY(S_add_nv_update_values(inst, reg, cols, count, s));
  PUT(")\n     WHERE ", rid, " = old.", rid, " AND ", "kwx_to_date", " = '", kOpenEndText, "';\n",
      "    RETURN NEW;\n   END IF;\n");
  PUT("   INSERT INTO  ", Q, " (");
  TRY(nv_column_list(cols, count, s));
  PUT(") VALUES (");
  TRY(S_add_nv_update_values(inst, reg, cols, count, s));
  PUT(");\n ", "\n  RETURN NEW;\n ");
  PUT("   END IF;\n ", "END\n ", "$$ LANGUAGE plpgsql;\n ");
  return 0;
}

}  // namespace

int S_make_imv_view_sql(DB_INSTANCE* inst, const DB_REGINFO* reg, const VYRWCHAR* const* columns, int16_t count,
                        int64_t capacity, VYRWCHAR** text) {
  if (!reg || !text || (count > 0 && !columns)) return QO_INVALID_POINTER;
  TRY(check_names(inst, reg));
  OutText out(capacity, text);
  int rc = imv_body(inst, reg, columns, count, &out.s);
  if (rc == 0)
    MUB_print_vyrerr(inst ? inst->common.log : nullptr, VYR_LOG_DIAG, "S_make_imv_view_sql,SQL = %U\n", out.s.text);
  return out.finish(rc, text);
}

int S_make_nv_archive_view_sql(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns, int16_t count,
                               VYRWCHAR** text) {
  if (!reg || !text || (count > 0 && !columns)) return QO_INVALID_POINTER;
  TRY(check_names(inst, reg));
  OutText out(0, text);
  int rc = nv_view_body(inst, reg, columns, count, &out.s);
  if (rc == 0)
    MUB_print_vyrerr(inst ? inst->common.log : nullptr, VYR_LOG_DIAG, "S_make_nv_archive_view_sql,SQL = %U\n",
                     out.s.text);
  return out.finish(rc, text);
}

int S_make_nv_archive_trigger_function_sql(DB_INSTANCE* inst, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns,
                                           int16_t count, VYRWCHAR** text) {
  if (!reg || !text || (count > 0 && !columns)) return QO_INVALID_POINTER;
  TRY(check_names(inst, reg));
  OutText out(0, text);
  int rc = nv_trigger_body(inst, reg, columns, count, &out.s);
  if (rc == 0)
    MUB_print_vyrerr(inst ? inst->common.log : nullptr, VYR_LOG_DIAG,
                     "S_make_nv_archive_trigger_function_sql,SQL = %U\n", out.s.text);
  return out.finish(rc, text);
}

int S_add_nv_insert_values(DB_INSTANCE*, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns, int16_t count,
                           SQL_STRING* sql) {
  return nv_values(reg, columns, count, false, sql);
}

int S_add_nv_update_values(DB_INSTANCE*, const DB_REGINFO* reg, const DB_COLUMN_DEF* columns, int16_t count,
                           SQL_STRING* sql) {
  return nv_values(reg, columns, count, true, sql);
}

}  // namespace vyr::pg
