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
#include "vyr/common/decimal_text.h"
#include "vyr/common/version_filters.h"
#include "vyr/core/errlog.h"
#include "vyr/errors.h"

namespace vyr::pg {

namespace {

using U = std::u16string;

// Appends the pieces and ends the line when the text is pretty-printed.
int put_pieces(SQL_STRING* s, std::initializer_list<SQL_STRING_PIECE> pieces) {
  if (int rc = db_sql_string_append_pieces(s, pieces)) return rc;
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

// The kinds' step lists (vyr/common/version_filters.h). Each helper writes the steps of
// one subquery that several kinds share; a lineage copy is counted where it is placed.
using Steps = std::string;

Steps lin(const char* x) { return Steps("{") + x + "}|{+" + x + "}"; }
Steps raw(const char* x) { return Steps("{") + x + "}|"; }
Steps lin_where(const char* x) { return Steps("{W ") + x + "}|{+" + x + "}"; }
Steps head(const char* x, const char* label, bool outer = false) {
  return Steps("(SELECT /* ") + label + " */ |{" + (outer ? "outer " : "list ") + x + "}FROM |";
}
const char kTail[] = ") {alias}|";

// DI(L) / DIT(L): rows (and their deleting state) deleted in L.
Steps di(const char* L, bool counted, bool with_state) {
  return Steps(with_state ? "( SELECT DISTINCT VYR_DELETES_ROW_ID, DELETED_AT FROM {D} WHERE DELETED_AT IN (|"
                          : "( SELECT DISTINCT VYR_DELETES_ROW_ID FROM {D} WHERE DELETED_AT IN (|") +
         (counted ? lin(L) : raw(L)) + ") ) |";
}
// DJ(L) / DJ0(L) / DB0(L): deletes joined to the lineage.
enum DjForm { DJ, DJ0, DB0 };
Steps dj(const char* L, bool counted, DjForm form) {
  return Steps(form == DB0 ? "( SELECT VYR_DELETES_ROW_ID FROM {D}, {SL} l WHERE |"
                           : "( SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM {D}, {SL} l WHERE |") +
         (form != DJ ? "VYR_STATE_ID = 0 AND |" : "") + "DELETED_AT = l.lineage_id AND |" +
         (counted ? lin_where(L) : Steps("{W ") + L + "}|") + " ) |";
}
// AI(L): adds rows of L.
Steps ai(const char* L) { return Steps("( SELECT {r},VYR_STATE_ID FROM {A} WHERE VYR_STATE_ID IN ({") + L + "}) ) |"; }

Steps standard_steps(const char* label) {
  return head("b", label) + "{lf_from}{ks_from}{xml_from} {T} b |{xml_on b}{ks_on b}" +
         "{?log} ON LF_.vyr_row_id = b.{lf_col} |{/}" +
         // With the deletes table's rows unknown to the planner, the lineage's deletes are
         // read once into a hashed list (NOT IN of an uncorrelated list, which the planner
         // hashes when it expects it short; the hash grows to what is found). An anti join
         // planned for a row or two compares every row read with every row deleted; a
         // lookup per row in the deletes table's key costs so much per row that a large box
         // is then read through its spatial index in index order. A row without a row id is
         // never deleted.
         "{?probe}WHERE (b.{r} IS NULL OR b.{r} NOT IN |" + dj("L", true, DB0) + ") |" +
         "{:}WHERE NOT EXISTS (SELECT * FROM |" + dj("L", true, DJ0) + "d WHERE b.{r} = d.VYR_DELETES_ROW_ID| ) |{/}" +
         "{xml_and}{lf_id}UNION ALL SELECT |{list a}FROM |{lf_from}{ks_from}{xml_from} {A} a |{xml_on a}{ks_on a}" +
         "{lf_on a} INNER JOIN {SL} l ON |a|.VYR_STATE_ID = l.lineage_id |" +
         // The adds table's key: neither part is ever null.
         "{?probe} WHERE (a.{r}, a.VYR_STATE_ID) NOT IN |" + dj("L", true, DJ) +
         "{:} WHERE NOT EXISTS (SELECT * FROM |" + dj("L", true, DJ) +
         "d WHERE (a.{r} = d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID = d.VYR_STATE_ID)| ) |{/}" + "AND (|" +
         lin_where("L") + ") |{xml_and}{lf_id}" + kTail;
}

Steps update_update_steps() {
  return head("a", "Wendal DIFF_UPDATE_UPDATE") + "{lf_from (}" + di("L", true, false) + " d2 INNER JOIN |" +
         di("LD", false, false) + " d2sec INNER JOIN  ({LS}) SL INNER JOIN {A} a INNER JOIN {A} asec |" +
         " ON a.{r} = asec.{r}| ON a.VYR_STATE_ID = SL.lineage_id| ON asec.{r} = d2sec.VYR_DELETES_ROW_ID|" +
         " ON a.{r} = d2.VYR_DELETES_ROW_ID|{lf_onc a} WHERE asec.VYR_STATE_ID IN ({LX}) |" +
         " AND NOT EXISTS (SELECT * FROM |" + dj("L", true, DJ) +
         " d WHERE a.{r} = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID) AND |" +
         "NOT EXISTS (SELECT * FROM |" + dj("LD", false, DJ) +
         " dsec WHERE asec.{r} = dsec.VYR_DELETES_ROW_ID AND asec.VYR_STATE_ID = dsec.VYR_STATE_ID)|{lf_id}" + kTail;
}

Steps nochange_update_steps() {
  // The rows of the second branch are adds rows: their state ids pass through.
  return head("b_d2sec", "Wendal DIFF_NOCHANGE_UPDATE", true) + di("LD", false, false) +
         " d2sec INNER JOIN ( |SELECT |{list b} FROM |{lf_from (}" +
         "(({LX}) SL INNER JOIN {A} asec INNER JOIN {T} b  ON b.{r} = asec.{r}  ON SL.lineage_id = asec.VYR_STATE_ID)"
         "  LEFT JOIN |" +
         dj("LD", false, DJ) + " dsec ON asec.{r} = dsec.VYR_DELETES_ROW_ID AND asec.VYR_STATE_ID = dsec.VYR_STATE_ID |" +
         "{lf_onc b} WHERE dsec.VYR_STATE_ID IS NULL |{?S} AND b.{r} NOT IN |" + dj("L", true, DB0) + "{/}{lf_id}" +
         "{?S} UNION ALL SELECT |{list a}FROM |{lf_from (}" +
         "{A} asec  INNER JOIN {A} a ON asec.{r} = a.{r} INNER JOIN (|" + lin("L") +
         ") SL2 ON SL2.lineage_id = a.VYR_STATE_ID LEFT JOIN |" + dj("LD", false, DJ) +
         " dsec ON asec.{r} = dsec.VYR_DELETES_ROW_ID AND asec.VYR_STATE_ID = dsec.VYR_STATE_ID |{lf_onc a}" +
         " WHERE asec.VYR_STATE_ID IN ({LX})  AND dsec.VYR_STATE_ID IS NULL AND  NOT EXISTS (SELECT * FROM |" +
         dj("L", true, DJ) + "d WHERE a.{r} = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID) |" +
         "{?LS}AND a.{r} NOT IN |" + di("LS", false, false) + "{/}{lf_id}{/}" +
         ") b_d2sec ON b_d2sec.{r} = d2sec.VYR_DELETES_ROW_ID|" + kTail;
}

Steps nochange_delete_steps() {
  return head("b", "Wendal DIFF_NOCHANGE_DELETE") + "{lf_from (}" + di("LX", false, true) +
         " dsec INNER JOIN {T} b ON b.{r} = dsec.VYR_DELETES_ROW_ID |{lf_onc b}WHERE |" +
         "{?S} b.{r} NOT IN |" + dj("L", true, DB0) + " AND |{/}" +
         "{?LS} NOT EXISTS (SELECT * FROM ( SELECT DISTINCT VYR_DELETES_ROW_ID FROM {D} WHERE  VYR_STATE_ID = 0 AND "
         "DELETED_AT IN ({LS}) )  d2 WHERE d2.VYR_DELETES_ROW_ID = b.{r} AND d2.VYR_DELETES_ROW_ID = "
         "dsec.VYR_DELETES_ROW_ID ) AND |{/}" +
         " NOT EXISTS (SELECT * FROM |" + ai("LX") +
         "asec WHERE dsec.VYR_DELETES_ROW_ID = asec.{r} AND dsec.DELETED_AT <= asec.VYR_STATE_ID) |{lf_id}" +
         "{?S} UNION ALL SELECT |{list a}FROM |{lf_from (}" + di("LX", false, true) +
         " dsec INNER JOIN {A} a ON a.{r} = dsec.VYR_DELETES_ROW_ID |{lf_onc a}WHERE  NOT EXISTS (SELECT * FROM |" +
         dj("L", true, DJ) + " d WHERE a.{r} = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID) AND |" +
         "{?LS} NOT EXISTS (SELECT * FROM |" + di("LS", false, false) +
         " d2 WHERE d2.VYR_DELETES_ROW_ID = a.{r} AND d2.VYR_DELETES_ROW_ID = dsec.VYR_DELETES_ROW_ID ) AND |{/}" +
         " NOT EXISTS (SELECT * FROM |" + ai("LX") +
         " asec WHERE dsec.VYR_DELETES_ROW_ID = asec.{r} AND dsec.DELETED_AT <= asec.VYR_STATE_ID)  AND "
         "a.VYR_STATE_ID IN (|" +
         lin("L") + ")|{lf_id}{:}{no_adds_branch}{/}" + kTail;
}

Steps update_nochange_steps() {
  return head("a", "Wendal DIFF_UPDATE_NOCHANGE") + "{lf_from (}{A} a  INNER JOIN |" + di("L", true, false) +
         " d2 ON a.{r} = d2.VYR_DELETES_ROW_ID| INNER JOIN (SELECT bsec.{r} FROM {T} bsec |" +
         "{?DS} WHERE bsec.{r} NOT IN |" + dj("LD", false, DB0) +
         " UNION ALL SELECT asec.{r} FROM {A} asec  WHERE asec.VYR_STATE_ID IN ({LD})  AND NOT EXISTS (SELECT * FROM |" +
         dj("LD", false, DJ) + " dsec WHERE asec.{r} = dsec.VYR_DELETES_ROW_ID AND asec.VYR_STATE_ID = dsec.VYR_STATE_ID) |" +
         "{?LX}AND asec.{r} NOT IN |" + di("LX", false, false) + "{/}{/}" +
         ") asec_bsec ON a.{r} = asec_bsec.{r}|{lf_onc a} WHERE a.VYR_STATE_ID IN ({LS}) AND NOT EXISTS (SELECT * FROM |" +
         dj("L", true, DJ) + " d WHERE a.{r} = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID) |{lf_id}" + kTail;
}

Steps update_delete_steps() {
  return head("a", "Wendal DIFF_UPDATE_DELETE") + "{lf_from (}" + di("L", true, false) +
         " d2 INNER JOIN  ({LS}) SL INNER JOIN {A} a  ON SL.lineage_id = a.VYR_STATE_ID ON a.{r} = d2.VYR_DELETES_ROW_ID|" +
         "{lf_onc a} WHERE EXISTS (SELECT * FROM  (SELECT dsec.VYR_DELETES_ROW_ID FROM |" + di("LX", false, true) +
         " dsec WHERE NOT EXISTS (SELECT * FROM |" + ai("LX") +
         " asec WHERE dsec.VYR_DELETES_ROW_ID = asec.{r} AND dsec.DELETED_AT <= asec.VYR_STATE_ID)) dsec_asec "
         " WHERE a.{r} = dsec_asec.VYR_DELETES_ROW_ID)| AND NOT EXISTS (SELECT * FROM |" +
         dj("L", true, DJ) + "d WHERE a.{r} = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID) |{lf_id}" + kTail;
}

Steps versioned_insert_steps() {
  // The row's current version (asec3), not the version that inserted it: a row inserted
  // and then updated on the source side reads as the source state sees it.
  return head("a", "Wendal VERSION INSERT") + " {A} a INNER JOIN (SELECT asec3.{r},asec3.VYR_STATE_ID FROM |" +
         "{lf_from (}({LS}) SL INNER JOIN  {A} asec2  ON SL.lineage_id = asec2.VYR_STATE_ID|" +
         " INNER JOIN (SELECT a2.{r},a2.VYR_STATE_ID FROM  (|" + lin("L") +
         ") SL2  INNER JOIN {A} a2  ON SL2.lineage_id = a2.VYR_STATE_ID LEFT JOIN |" + dj("L", true, DJ) +
         " d ON (a2.{r} = d.VYR_DELETES_ROW_ID) AND (a2.VYR_STATE_ID = d.VYR_STATE_ID) WHERE d.VYR_STATE_ID IS NULL "
         ") asec3 ON (asec2.{r} = asec3.{r}) | LEFT JOIN |" +
         "{?LX}( SELECT DISTINCT {r} FROM {A} WHERE VYR_STATE_ID IN ({LX}) )  asec4 ON (asec2.{r} = asec4.{r})  LEFT "
         "JOIN |{/}" +
         "( SELECT VYR_DELETES_ROW_ID, DELETED_AT FROM {D} WHERE DELETED_AT IN (|" + lin("L") +
         ") )  dsec ON asec2.{r} = dsec.VYR_DELETES_ROW_ID AND asec2.VYR_STATE_ID >= dsec.DELETED_AT |" +
         "{lf_onc asec2}WHERE dsec.VYR_DELETES_ROW_ID IS NULL |{?LX}AND asec4.{r} IS NULL|{/}{lf_id}" +
         ") asec ON (a.{r} = asec.{r} AND a.VYR_STATE_ID = asec.VYR_STATE_ID) |" + kTail;
}

Steps versioned_insert_restore_steps() {
  return head("a", "Wendal DIFF_INSERT_RESTORE") + "{lf_from (}" +
         "({LS}) SL INNER JOIN  {A} asec  ON SL.lineage_id = asec.VYR_STATE_ID INNER JOIN {A} a ON a.{r} = asec.{r} "
         "LEFT JOIN |" +
         "{?LX}( SELECT DISTINCT {r} FROM {A} WHERE VYR_STATE_ID IN ({LX}) ) a2 ON a.{r} = a2.{r} LEFT JOIN |{/}" +
         dj("L", true, DJ) + " d ON (a.{r} = d.VYR_DELETES_ROW_ID) AND (a.VYR_STATE_ID = d.VYR_STATE_ID) |" +
         "{lf_onc a}WHERE a.VYR_STATE_ID IN (|" + lin("L") + ") AND d.VYR_STATE_ID IS NULL AND |" +
         "{?LX}a2.{r} IS NULL AND |{/}" +
         " NOT EXISTS (SELECT * FROM ( SELECT VYR_DELETES_ROW_ID, DELETED_AT FROM {D} WHERE DELETED_AT IN ({LS}) )  dsec "
         "WHERE asec.{r} = dsec.VYR_DELETES_ROW_ID AND asec.VYR_STATE_ID >= dsec.DELETED_AT) |{lf_id}" + kTail;
}

Steps update_steps() {
  return head("a", "Wendal DIFF_UPDATE") +
         " {A} a WHERE (a.{r},a.VYR_STATE_ID) IN (SELECT aa.{r},aa.VYR_STATE_ID FROM |{lf_from} (|" + lin("LS") +
         ") SL  INNER JOIN {A} aa  ON SL.lineage_id = aa.VYR_STATE_ID INNER JOIN |" +
         // Only a version from before the source side was replaced: a row the source side
         // inserted and then changed is an insert (kind 11), not also an update.
         "( SELECT DISTINCT VYR_DELETES_ROW_ID FROM {D} WHERE DELETED_AT IN (|" + lin("LS") +
         ") AND VYR_STATE_ID NOT IN (|" + lin("LS") + ") ) | d ON aa.{r} = d.VYR_DELETES_ROW_ID |{lf_on aa}" +
         " WHERE NOT EXISTS (SELECT * FROM |" + dj("LS", true, DJ) +
         " dsec WHERE aa.{r} = dsec.VYR_DELETES_ROW_ID  AND aa.VYR_STATE_ID = dsec.VYR_STATE_ID) |{lf_id_inline} ) |" +
         kTail;
}

Steps delete_steps() {
  return head("b", "Wendal DIFF_DELETE") + "{lf_from}{T} b |{?log} ON LF_.vyr_row_id = b.{lf_col} |{/}" +
         "WHERE EXISTS (SELECT * FROM  (SELECT DISTINCT VYR_DELETES_ROW_ID,DELETED_AT,VYR_STATE_ID  FROM {D} WHERE "
         "DELETED_AT IN (|" +
         lin("LS") + ")) dsec LEFT JOIN (SELECT a2.{r},a2.VYR_STATE_ID FROM (|" + lin("LS") +
         ") SL  INNER JOIN {A} a2  ON SL.lineage_id = a2.VYR_STATE_ID) asec ON dsec.VYR_DELETES_ROW_ID = asec.{r} AND "
         "dsec.DELETED_AT <= asec.VYR_STATE_ID WHERE asec.VYR_STATE_ID IS NULL  AND dsec.VYR_STATE_ID = 0  AND b.{r} = "
         "dsec.VYR_DELETES_ROW_ID) |{lf_id_inline}" +
         " UNION ALL SELECT |{list a}FROM |{lf_from}{A} a |{lf_on a}" +
         "WHERE EXISTS (SELECT * FROM (SELECT DISTINCT VYR_DELETES_ROW_ID,DELETED_AT,VYR_STATE_ID  FROM {D} WHERE "
         "DELETED_AT IN (|" +
         lin("LS") + ")) dsec LEFT JOIN (SELECT {r},VYR_STATE_ID FROM {A} WHERE VYR_STATE_ID IN (|" + lin("LS") +
         ")) asec ON dsec.VYR_DELETES_ROW_ID = asec.{r} AND dsec.DELETED_AT <= asec.VYR_STATE_ID WHERE "
         "asec.VYR_STATE_ID IS NULL  AND a.{r} = dsec.VYR_DELETES_ROW_ID  AND a.VYR_STATE_ID = dsec.VYR_STATE_ID) |" +
         // The row must have had a version from before the source side: a row the source
         // side inserted and deleted again never existed for the other side.
         " AND a.{r} IN (SELECT VYR_DELETES_ROW_ID FROM {D} WHERE DELETED_AT IN (|" + lin("LS") +
         ") AND VYR_STATE_ID NOT IN (|" + lin("LS") + ") ) |{lf_id_inline}" + kTail;
}

Steps restore_steps() {
  return head("a", "Wendal DIFF_RESTORE") + "{lf_from (} {A} a INNER JOIN ({LS}) SL  ON a.VYR_STATE_ID = "
                                            "SL.lineage_id INNER JOIN |" +
         di("L", true, false) + " d ON a.{r} = d.VYR_DELETES_ROW_ID|{lf_onc a} WHERE NOT EXISTS (SELECT * FROM |" +
         dj("L", true, DJ) +
         " d2 WHERE a.{r} = d2.VYR_DELETES_ROW_ID AND  a.VYR_STATE_ID = d2.VYR_STATE_ID) AND a.{r} IN (SELECT "
         "dsec.VYR_DELETES_ROW_ID FROM |" +
         di("LP", false, true) +
         " dsec LEFT JOIN (SELECT a2.{r},a2.VYR_STATE_ID  FROM {A} a2 INNER JOIN ({LP}) SL  ON a2.VYR_STATE_ID = "
         "SL.lineage_id ) asec ON dsec.VYR_DELETES_ROW_ID = asec.{r} AND dsec.DELETED_AT <= asec.VYR_STATE_ID WHERE "
         "asec.VYR_STATE_ID IS NULL) |{lf_id}" +
         kTail;
}

Steps no_rows_steps() { return head("a", "Wendal DIFF_RETURNS_NO_ROWS") + "{A} a WHERE 1 = 2 |" + kTail; }

const vyr::common::VersionFilterPolicy& pg_filter_policy() {
  static const std::vector<Steps> steps = {
      standard_steps("Wendal NORMAL_FILTER"), standard_steps("Wendal NORMAL_FILTER_INSERT"),
      nochange_update_steps(), nochange_delete_steps(), update_nochange_steps(), update_update_steps(),
      update_delete_steps(), versioned_insert_steps(), update_steps(), delete_steps(), restore_steps(),
      versioned_insert_restore_steps(), no_rows_steps()};
  static const vyr::common::VersionFilterKind kinds[] = {
      {PG_FILTER_NORMAL, steps[0].c_str(), "S_make_standard_version_filter,SQL = %U\n", false},
      {PG_FILTER_NORMAL_INSERT, steps[1].c_str(), "S_make_standard_version_filter,SQL = %U\n", false},
      {PG_FILTER_NOCHANGE_UPDATE, steps[2].c_str(), "S_make_nochange_update_filter,SQL = %U\n", false},
      {PG_FILTER_NOCHANGE_DELETE, steps[3].c_str(), " %d S_make_nochange_delete_filter,SQL = %U\n", true},
      {PG_FILTER_UPDATE_NOCHANGE, steps[4].c_str(), "S_make_update_nochange_filter,SQL = %U\n", false},
      {PG_FILTER_UPDATE_UPDATE, steps[5].c_str(), "S_make_update_update_filter,SQL = %U\n", false},
      {PG_FILTER_UPDATE_DELETE, steps[6].c_str(), "S_make_update_delete_filter,SQL = %U\n", false},
      {PG_FILTER_INSERT, steps[7].c_str(), "S_make_versioned_insert_filter,SQL = %U\n", false},
      {PG_FILTER_UPDATE, steps[8].c_str(), "S_make_update_filter,SQL = %U\n", false},
      {PG_FILTER_DELETE, steps[9].c_str(), "S_make_delete_filter,SQL = %U\n", false},
      {PG_FILTER_RESTORE, steps[10].c_str(), nullptr, false},
      {PG_FILTER_INSERT_RESTORE, steps[11].c_str(), "S_make_versioned_insert_restore_filter,SQL = %U\n", false},
      {PG_FILTER_NO_ROWS, steps[12].c_str(), "S_make_returns_no_rows_filter,SQL = %U\n", false},
  };
  // A lineage part is tested as given: the generators take a null part for a missing one.
  static const vyr::common::VersionFilterPolicy policy{kinds, sizeof(kinds) / sizeof(kinds[0]), false, true};
  return policy;
}

// What this back-end writes of a step list: its select lists, its log-file, keyset and
// XML joins and its bound markers.
class PgPieces final : public vyr::common::VersionFilterPieces {
 public:
  explicit PgPieces(Gen& g) : g_(g) {}
  int piece(std::string_view name, std::string_view arg, SQL_STRING* s) override {
    const U alias(arg.begin(), arg.end());
    if (name == "list") return select_list(g_, alias.c_str());
    if (name == "outer") return select_list(g_, alias.c_str(), true);
    if (name == "lf_from") return g_.log ? S_add_logfile_join(g_.inst, g_.log, arg == "(", s) : 0;
    if (name == "lf_on" || name == "lf_onc")
      return g_.log ? S_add_logfile_join_condition(g_.inst, g_.log, alias.c_str(), name == "lf_onc", s) : 0;
    if (name == "lf_col")
      return db_sql_string_append_w(
          s, (g_.log->flags & DB_LOG_USER_COLUMN) ? g_.log->column_name : g_.log->reginfo.rowid_column);
    if (name == "lf_id") return g_.log ? S_add_logfile_data_id_condition(g_.rd, g_.ss->filter_type, g_.log, s) : 0;
    // Kinds 12 and 13 write the data id inline.
    if (name == "lf_id_inline")
      return g_.log ? S_add_logfile_data_id_condition(nullptr, g_.ss->filter_type, g_.log, s) : 0;
    if (name == "ks_from") return g_.keyset ? S_add_keyset_join(g_.inst, g_.rd, s) : 0;
    if (name == "ks_on") return g_.keyset ? S_add_keyset_join_condition(g_.inst, g_.rd->keyset, alias.c_str(), s) : 0;
    if (name == "xml_from") return g_.xml ? S_add_xml_filter_joins(g_.inst, g_.rd, g_.ss, g_.T, s) : 0;
    if (name == "xml_on")
      return g_.xml ? S_add_xml_filter_join_conditions(g_.inst, g_.rd, g_.ss, g_.T, alias.c_str(), s) : 0;
    if (name == "xml_and") return g_.xml ? S_add_xml_filter_conditions(g_.inst, g_.rd, g_.ss, g_.T, s) : 0;
    // Without the adds branch the data-id marker has no neighbour.
    if (name == "no_adds_branch") {
      if (g_.log && g_.rd) g_.rd->param_flags |= 4;
      return 0;
    }
    return QO_INVALID_PARAM_VALUE;
  }
  bool condition(std::string_view name) override {
    if (name == "log") return g_.log != nullptr;
    if (name == "probe") return g_.rd && g_.rd->probe_deletes;
    return false;
  }
  void count(const VYRWCHAR* text) override { count_lineage(g_, text); }

 private:
  Gen& g_;
};

}  // namespace

// ---------------------------------------------------------------------------------
// Pieces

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
  PUT(" AND LF_.logfile_data_id = ", vyr::common::db_decimal(log->data_id), " ");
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
      PUT(log_data_table(&log), " ", U(u"XLF_") + vyr::common::db_decimal(f.column_id), " INNER JOIN ");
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
      PUT(f.column, " = ", U(u"XLF_") + vyr::common::db_decimal(f.column_id), ".vyr_row_id ");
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
        PUT(" AND ", U(u"XLF_") + vyr::common::db_decimal(f.column_id),
            ".logfile_data_id = ", vyr::common::db_decimal(log.data_id) + u" ");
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
    const vyr::common::VersionFilterNames names{table, g.A.c_str(), g.D.c_str(), g.SL.c_str(), g.rid.c_str(),
                                                g.alias.c_str()};
    PgPieces pieces(g);
    rc = vyr::common::db_version_filter_write(pg_filter_policy(), pieces, names, *ss, s,
                                              inst ? inst->common.log : nullptr);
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

// A sublineage as the range of its least and greatest id on its lineage: a list of
// constants makes the planner take each id of a state newer than the statistics of the
// adds and deletes tables for a row, and nest per-state sets in each other (kinds 12
// and 15 went from milliseconds to more than 20 s).
//
// The range holds the same ids as the list. A state's id is drawn from the state-id
// sequence after its parent is there (vyr_state_add), so ids rise along every path from
// state 0. Each lineage holds one such path: a state continues its parent's lineage, or
// opens one with the ids of the parent's lineage up to the parent; a state goes (a
// delete, a compress, a trim folding a stretch into its high state, which then takes the
// stretch's parent) from every lineage at once, and what is left is again a path; no
// state is put between two others. A state's lineage list is read as the ids of its
// lineage up to it, and a sublineage is a tail of one state's list and the state (the
// part after the common ancestor) or a head of it (the past part): the ids of the lineage
// between its ends, none missing. Ids out of rising order are no sublineage and stay a
// list. The other kinds keep the list: with fresh statistics the range made them slower
// (docs/benchmarks.md).
bool range_kind(int32_t kind) { return kind == PG_FILTER_UPDATE || kind == PG_FILTER_INSERT_RESTORE; }

int id_list_subquery(DB_INSTANCE* inst, const VYRWCHAR* ids, int64_t lineage_name, bool range, U* out) {
  std::vector<int64_t> v;
  if (int rc = db_delta_state_ids(ids, &v)) return rc;
  bool rising = range && !v.empty();
  for (size_t i = 1; i < v.size() && rising; ++i) rising = v[i - 1] < v[i];
  U where;
  if (rising) {
    where = u" AND l.lineage_id BETWEEN " + vyr::common::db_decimal(v.front()) + u" AND " +
            vyr::common::db_decimal(v.back());
  } else {
    U list;
    for (size_t i = 0; i < v.size(); ++i) list += (i ? u"," : u"") + vyr::common::db_decimal(v[i]);
    where = u" AND l.lineage_id IN (" + list + u")";
  }
  *out = u"SELECT l.lineage_id FROM " + sl_table(inst) + u" l WHERE l.lineage_name = " +
         vyr::common::db_decimal(lineage_name) + where;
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
    if (int rc = id_list_subquery(inst, *p.text, p.lineage_name, range_kind(ss->filter_type), p.kept)) return rc;
    *p.text = p.kept->c_str();
  }
  return 0;
}

}  // namespace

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
