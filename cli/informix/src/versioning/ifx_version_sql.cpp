// Versioned reads on Informix. The business table holds state 0's rows, a<n> the row
// versions later states wrote (VYR_STATE_ID the writing state), d<n> the versions later
// states deleted or replaced (DELETED_AT the deleting state); each kind's step list picks
// the versions a lineage, or the difference between two, sees. Optimizer directives are
// comments to every other reader of the text.
#include "versioning/ifx_version_sql.h"

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/ifx_log_names.h"
#include "catalog/ifx_names.h"
#include "vyr/common/version_filters.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"

namespace vyr::informix {

struct VersionSqlState {
  LineageSlotText slots[5];
  ParamLists lists;
};

namespace {

using U = std::u16string;

constexpr int64_t kUncheckedBuffer = 2147483647;
constexpr int64_t kSizingBuffer = 4096;

VersionSqlState& state_of(DB_INSTANCE* inst) {
  if (!inst->version_sql) inst->version_sql = new VersionSqlState();
  return *inst->version_sql;
}

U number(int64_t v) { return vyr::core::widen(std::to_string(v)); }

bool has_marker(const VYRWCHAR* text) { return text && std::u16string_view(text).find(u'?') != U::npos; }

bool same_nocase(const VYRWCHAR* a, std::u16string_view b) { return a && vyr::core::wequal_nocase(a, b); }

// The column part of a possibly qualified column name.
U column_part(const U& name) {
  const size_t dot = name.rfind(u'.');
  return dot == U::npos ? name : name.substr(dot + 1);
}

// The kinds' step lists. L is the source lineage, LD the difference state's, LS and LX
// the parts of each after the common ancestor, LP the common past; {+X} records the
// group of the text just placed, {P0}, {P2} and {P3} place a slot's predicate.
const char kLineageScan[] =
    " ( SELECT /*+AVOID_INDEX(SL lineage_id_idx), AVOID_FULL(SL)*/ SL.lineage_id FROM VYR.state_lineages SL WHERE "
    "{P0} ) SLTab ";

std::string normal_steps() {
  return std::string("{slot0 plain}( SELECT /*+AVOID_FULL(b)*/ {cols b}FROM {lfj}{ksj}{T} b |") +
         "WHERE NOT EXISTS ( SELECT /*+AVOID_FULL(dd)*/ VYR_DELETES_ROW_ID FROM {D} dd," + kLineageScan +
         "WHERE VYR_STATE_ID = 0 AND dd.DELETED_AT = SLTab.lineage_id AND b.{r} = dd.VYR_DELETES_ROW_ID ) |" +
         "{lfc b}{ksc b}|UNION ALL SELECT {adds_hint}{cols a}FROM {lfj}{ksj}{A} a |" +
         "WHERE NOT EXISTS ( SELECT /*+AVOID_FULL(dd)*/ VYR_DELETES_ROW_ID FROM {D} dd," + kLineageScan +
         "WHERE dd.DELETED_AT = SLTab.lineage_id AND a.{r} = dd.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = "
         "dd.VYR_STATE_ID ) |AND EXISTS (SELECT SL.lineage_id FROM VYR.state_lineages SL WHERE {P0} AND "
         "a.VYR_STATE_ID = SL.lineage_id) |{lfc a}{ksc a}|) {alias}";
}

// "the version a.r, a.VYR_STATE_ID is current in X": no delete of it in X.
std::string current_in(const char* a, const char* x, const char* d, bool qualified = true) {
  return std::string("NOT EXISTS ( SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID FROM {D} ") + d + " WHERE EXISTS ( {" +
         x + "}{+" + x + "} AND DELETED_AT = l.lineage_id ) AND " + a + ".{r} = " + (qualified ? d : "") +
         (qualified ? "." : "") + "VYR_DELETES_ROW_ID AND " + a + ".VYR_STATE_ID = " + (qualified ? d : "") +
         (qualified ? "." : "") + "VYR_STATE_ID ) ";
}

// Row ids of versions X replaced and that are current in X: an update in X.
std::string updated_in(const char* x) {
  return std::string("SELECT asec.{r} FROM {A} asec WHERE asec.VYR_STATE_ID IN ( {LX}{+LX} ) AND EXISTS ( SELECT "
                     "VYR_DELETES_ROW_ID FROM {D} d WHERE DELETED_AT IN ( {") +
         x + "}{+" + x + "} ) AND asec.{r} = d.VYR_DELETES_ROW_ID ) AND ";
}

std::string nochange_update_steps() {
  return "( SELECT {cols b}FROM {lfj}{T} b WHERE |{?S}b.{r} NOT IN ( SELECT VYR_DELETES_ROW_ID FROM {D} WHERE "
         "VYR_STATE_ID = 0 AND DELETED_AT IN ( {L}{+L} ) ) AND |{/}b.{r} in ( " +
         updated_in("LD") +
         "NOT EXISTS ( SELECT VYR_DELETES_ROW_ID FROM {D} dd WHERE EXISTS ( {LD}{+LD} AND DELETED_AT = l.lineage_id ) "
         "AND asec.{r} = dd.VYR_DELETES_ROW_ID AND asec.VYR_STATE_ID = dd.VYR_STATE_ID ) ) {end b}|"
         "{?S}UNION ALL SELECT {cols a}FROM {lfj}{A} a WHERE EXISTS ( {L}{+L} AND a.VYR_STATE_ID = l.lineage_id ) "
         "AND NOT EXISTS ( SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID FROM {D} dd WHERE EXISTS ( {L}{+L} AND "
         "DELETED_AT = l.lineage_id ) AND a.{r} = VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = dd.VYR_STATE_ID ) "
         "AND |{?LS}a.{r} NOT IN ( SELECT DISTINCT VYR_DELETES_ROW_ID FROM {D} dd WHERE dd.DELETED_AT IN ( "
         "{LS}{+LS} ) ) AND |{/}a.{r} IN ( " +
         updated_in("LD") + current_in("asec", "LD", "dd") + ") {end a}|{/}) {alias}";
}

// Row ids X deleted that X wrote no later version of.
std::string deleted_in_difference(const char* hint) {
  return std::string("SELECT ") + hint +
         "VYR_DELETES_ROW_ID FROM {D} dsec WHERE DELETED_AT IN ( {LX}{+LX} ) AND NOT EXISTS ( SELECT {r} , "
         "VYR_STATE_ID FROM {A} asec WHERE EXISTS ( {LX}{+LX} AND VYR_STATE_ID = l.lineage_id ) AND "
         "dsec.VYR_DELETES_ROW_ID = asec.{r} AND dsec.DELETED_AT <= asec.VYR_STATE_ID ) ";
}

std::string nochange_delete_steps() {
  return "( SELECT {rowid_hint}{cols b}FROM {lfj}{T} b WHERE |{?S}b.{r} NOT IN ( SELECT VYR_DELETES_ROW_ID FROM "
         "{D} WHERE VYR_STATE_ID = 0 AND DELETED_AT IN ( {L}{+L} ) ) AND |{?LS}b.{r} NOT IN ( SELECT DISTINCT "
         "VYR_DELETES_ROW_ID FROM {D} dd WHERE dd.VYR_STATE_ID = 0 AND dd.DELETED_AT IN ( {LS}{+LS} ) ) AND "
         "|{/}{/}b.{r} IN ( " +
         deleted_in_difference("{idx4_hint}") +
         ") {end b}|{?S}UNION ALL SELECT {cols a}FROM {lfj}{A} a WHERE a.VYR_STATE_ID IN ( {L}{+L} ) AND " +
         current_in("a", "L", "d") +
         "AND |{?LS}a.{r} NOT IN ( SELECT DISTINCT VYR_DELETES_ROW_ID FROM {D} dd WHERE dd.DELETED_AT IN ( "
         "{LS}{+LS} ) ) AND |{/}a.{r} IN ( " +
         deleted_in_difference("") + ") {end a}|{/}) {alias}";
}

// The adds rows of LS that replace a version L deleted and are current in L.
std::string updated_here_head() {
  return "SELECT /*+AVOID_FULL(a) */ {cols a}FROM {lfj}{A} a WHERE a.VYR_STATE_ID IN ( {LS}{+LS} ) AND EXISTS ( "
         "SELECT VYR_DELETES_ROW_ID FROM {D} d WHERE d.DELETED_AT IN ( {L}{+L} ) AND a.{r} = d.VYR_DELETES_ROW_ID "
         "AND " +
         current_in("a", "L", "dd") + ") ";
}

std::string update_nochange_steps() {
  return "( " + updated_here_head() +
         "AND EXISTS ( SELECT bsec.{r} FROM {T} bsec WHERE a.{r} = bsec.{r} |{?DS}AND NOT EXISTS ( SELECT "
         "VYR_DELETES_ROW_ID FROM {D} WHERE DELETED_AT IN ( {LD}{+LD} ) AND bsec.{r} = VYR_DELETES_ROW_ID ) "
         "|{/}{?LX}AND bsec.{r} NOT IN ( SELECT VYR_DELETES_ROW_ID FROM {D} dd WHERE dd.VYR_STATE_ID = 0 AND "
         "dd.DELETED_AT IN ( {LX}{+LX} ) ) |{/}) {end a}|{?DS}UNION ALL " +
         updated_here_head() +
         "AND EXISTS ( SELECT asec.{r} FROM {A} asec WHERE asec.VYR_STATE_ID IN ( {LD}{+LD} ) AND " +
         current_in("asec", "LD", "dd") +
         "AND a.{r} = asec.{r} |{?LX}AND asec.{r} NOT IN ( SELECT VYR_DELETES_ROW_ID FROM {D} dd WHERE "
         "dd.DELETED_AT IN ( {LX}{+LX} ) ) |{/}) {end a}|{/}) {alias}";
}

std::string update_update_steps() {
  return "( SELECT /*+AVOID_FULL(a) */ {cols a}FROM {lfj}{A} a WHERE a.VYR_STATE_ID IN ( {LS}{+LS} ) AND EXISTS ( "
         "SELECT VYR_DELETES_ROW_ID FROM {D} d WHERE d.DELETED_AT IN ( {L}{+L} ) AND a.{r} = d.VYR_DELETES_ROW_ID ) "
         "AND " +
         current_in("a", "L", "", false) +
         "AND EXISTS ( SELECT asec.{r} FROM {A} asec WHERE asec.{r} IN ( SELECT VYR_DELETES_ROW_ID FROM {D} dsec "
         "WHERE dsec.DELETED_AT IN ( {LD}{+LD} ) ) AND asec.VYR_STATE_ID IN ( {LX}{+LX} ) AND " +
         current_in("asec", "LD", "", false) + "AND a.{r} = asec.{r} ) {end a}|) {alias}";
}

std::string update_delete_steps() {
  return "( SELECT /*+AVOID_FULL(a) */ {cols a}FROM {lfj}{A} a WHERE a.VYR_STATE_ID IN ( {LS}{+LS} ) AND a.{r} IN "
         "( SELECT d.VYR_DELETES_ROW_ID FROM {D} d WHERE DELETED_AT IN ( {L}{+L} ) ) AND " +
         current_in("a", "L", "", false) + "AND a.{r} IN ( SELECT dsec." + deleted_in_difference("").substr(7) +
         ") {end a}|) {alias}";
}

std::string version_insert_steps() {
  return "( SELECT {cols a}FROM {lfj}{A} a WHERE a.VYR_STATE_ID IN ( {L}{+L} ) AND " + current_in("a", "L", "dd") +
         "AND |{?LX}a.{r} NOT IN ( SELECT {r} FROM {A} WHERE VYR_STATE_ID IN ( {LX}{+LX} ) ) AND |{/}a.{r} IN ( "
         "SELECT asec.{r} FROM {A} asec WHERE asec.VYR_STATE_ID IN ( {LS}{+LS} ) AND NOT EXISTS ( SELECT "
         "VYR_DELETES_ROW_ID , DELETED_AT FROM {D} dsec WHERE EXISTS ( {L}{+L} AND DELETED_AT = l.lineage_id ) AND "
         "asec.{r} = dsec.VYR_DELETES_ROW_ID AND asec.VYR_STATE_ID >= dsec.DELETED_AT ) ) {end a}|) {alias}";
}

std::string restore_steps() {
  return "( SELECT /*+AVOID_FULL(a) */ {cols a}FROM {lfj}{A} a WHERE EXISTS ( {LS}{+LS} AND a.VYR_STATE_ID = "
         "l.lineage_id ) AND a.{r} IN ( SELECT d.VYR_DELETES_ROW_ID FROM {D} d WHERE EXISTS ( {L}{+L} AND "
         "DELETED_AT = l.lineage_id ) ) AND " +
         current_in("a", "L", "d") +
         "AND a.{r} IN (SELECT dsec.VYR_DELETES_ROW_ID FROM {D} dsec WHERE EXISTS ( {LP}{+LP} AND DELETED_AT = "
         "l.lineage_id ) AND NOT EXISTS ( SELECT {pk_hint}{r} , VYR_STATE_ID FROM {A} asec WHERE EXISTS ( "
         "{LP}{+LP} AND VYR_STATE_ID = l.lineage_id ) AND dsec.VYR_DELETES_ROW_ID = asec.{r} AND dsec.DELETED_AT "
         "<= asec.VYR_STATE_ID ) ) {end a}|) {alias}";
}

std::string insert_restore_steps() {
  return "{slot0 restore}( SELECT {cols a}FROM {lfj}{A} a, VYR.state_lineages SL, ( SELECT DISTINCT {r} , "
         "dsec.DELETED_AT FROM VYR.state_lineages SL, {A} aa, OUTER ( SELECT VYR_DELETES_ROW_ID , DELETED_AT FROM "
         "{D} WHERE DELETED_AT IN ( {LS}{+LS} ) ) dsec WHERE ( aa.{r} = dsec.VYR_DELETES_ROW_ID AND aa.VYR_STATE_ID "
         ">= dsec.DELETED_AT AND aa.VYR_STATE_ID = SL.lineage_id AND {P3} ) ) asec |WHERE a.VYR_STATE_ID = "
         "SL.lineage_id AND {P0} AND NOT EXISTS ( SELECT VYR_DELETES_ROW_ID , VYR_STATE_ID FROM {D} d WHERE "
         "DELETED_AT IN ( {L}{+L} ) AND a.VYR_STATE_ID = d.VYR_STATE_ID AND a.{r} = d.VYR_DELETES_ROW_ID ) AND "
         "|{?LX}NOT EXISTS ( SELECT DISTINCT {r} FROM VYR.state_lineages SL, {A} aa WHERE aa.VYR_STATE_ID = "
         "SL.lineage_id AND {P2} AND a.{r} = aa.{r} ) AND |{/}a.{r} = asec.{r} AND asec.DELETED_AT IS NULL {lfc "
         "a}|) {alias}";
}

// Kind 13: the deletes of the source's part after the common ancestor that it wrote no
// later version of, of rows that were there at the ancestor; four predicates of that
// part, each its group.
const char kSl1[] = " AND sl1.lineage_name = ?  AND sl1.lineage_id <= ?  AND sl1.lineage_id > ? ) ) {g 3}";
const char kSl2[] = " AND sl2.lineage_name = ?  AND sl2.lineage_id <= ?  AND sl2.lineage_id > ? ) ) {g 3}";
const char kHb[] = " /*+AVOID_FULL(b),AVOID_FULL(dsec),AVOID_FULL(asec),AVOID_FULL(sl1),AVOID_FULL(sl2)*/ ";
const char kHa[] = " /*+AVOID_FULL(a),AVOID_FULL(dsec),AVOID_FULL(asec),AVOID_FULL(sl1),AVOID_FULL(sl2)*/ ";

std::string delete_steps() {
  const std::string later = std::string(" LEFT OUTER JOIN |  ( {A} asec INNER JOIN {SL} sl2 |") +
                            " ON ( asec.VYR_STATE_ID = sl2.lineage_id " + kSl2 + "|";
  return std::string("(SELECT ") + kHb + "{cols b}FROM {lfj}{T} b , ( ( {D} dsec INNER JOIN {SL} sl1 |" +
         " ON ( dsec.VYR_STATE_ID = 0 AND dsec.DELETED_AT = sl1.lineage_id " + kSl1 + "|" + later +
         "ON (dsec.VYR_DELETES_ROW_ID = asec.{r} AND dsec.DELETED_AT <= asec.VYR_STATE_ID ) ) |" +
         " WHERE asec.VYR_STATE_ID IS NULL AND b.{r} = dsec.VYR_DELETES_ROW_ID {lfc b}| UNION ALL |SELECT " + kHa +
         "{cols a}FROM {lfj}{A} a , ( ( {D} dsec INNER JOIN {SL} sl1 |" + " ON ( dsec.DELETED_AT = sl1.lineage_id " +
         kSl1 + "|" + later + "ON ( dsec.VYR_DELETES_ROW_ID = asec.{r} AND dsec.DELETED_AT <= asec.VYR_STATE_ID ) ) |" +
         "WHERE asec.VYR_STATE_ID IS NULL |AND a.{r} = dsec.VYR_DELETES_ROW_ID  AND |a.VYR_STATE_ID = "
         "dsec.VYR_STATE_ID |"
         // A row made and deleted after the common ancestor never was a row there.
         "AND ( a.{r} IN ( SELECT {r} FROM {T} ) OR a.{r} IN ( SELECT a3.{r} FROM {A} a3 WHERE a3.VYR_STATE_ID IN ( "
         "{L}{+L} ) AND a3.VYR_STATE_ID NOT IN ( {LS}{+LS} ) ) ) {lfc a}| ) {alias}";
}

// The source's own updates: versions its part wrote over a row version from before that
// part, not replaced again within it.
std::string diff_update_steps() {
  return "( SELECT {cols a}FROM {lfj}{A} a, VYR.state_lineages SL, ( SELECT DISTINCT VYR_DELETES_ROW_ID FROM {D} "
         "WHERE DELETED_AT IN ( {LS}{+LS} ) AND VYR_STATE_ID NOT IN ( {LS}{+LS} ) ) d |WHERE a.VYR_STATE_ID = "
         "SL.lineage_id AND {P3} AND a.{r} = d.VYR_DELETES_ROW_ID |AND NOT EXISTS ( SELECT VYR_DELETES_ROW_ID , "
         "VYR_STATE_ID FROM {D} dd WHERE dd.DELETED_AT IN ( {LS}{+LS} ) AND a.{r} = dd.VYR_DELETES_ROW_ID AND "
         "a.VYR_STATE_ID = dd.VYR_STATE_ID ) {end a}|) {alias}";
}

const char kNoRows[] = " (SELECT {cols a}FROM {lfj}{A} a  WHERE 1 = 2 {end a}| ) {alias}";

const vyr::common::VersionFilterPolicy& ifx_filter_policy() {
  static const std::vector<std::string> steps = {
      normal_steps(),         nochange_update_steps(), nochange_delete_steps(), update_nochange_steps(),
      update_update_steps(),  update_delete_steps(),   version_insert_steps(),  delete_steps(),
      restore_steps(),        insert_restore_steps(),  kNoRows,                 diff_update_steps()};
  static const vyr::common::VersionFilterKind kinds[] = {
      {2, steps[0].c_str(), nullptr, false},  {4, steps[0].c_str(), nullptr, false},
      {6, steps[1].c_str(), nullptr, false},  {7, steps[2].c_str(), nullptr, false},
      {8, steps[3].c_str(), nullptr, false},  {9, steps[4].c_str(), nullptr, false},
      {10, steps[5].c_str(), nullptr, false}, {11, steps[6].c_str(), nullptr, false},
      {13, steps[7].c_str(), nullptr, false}, {14, steps[8].c_str(), nullptr, false},
      {15, steps[9].c_str(), nullptr, false}, {17, steps[10].c_str(), nullptr, false},
      {12, steps[11].c_str(), nullptr, false},
  };
  // A lineage part arrives null when it is not there.
  static const vyr::common::VersionFilterPolicy policy{kinds, sizeof(kinds) / sizeof(kinds[0]), true, false};
  return policy;
}

// What Informix writes of a step list itself.
class IfxPieces final : public vyr::common::VersionFilterPieces {
 public:
  IfxPieces(DB_INSTANCE* inst, const DB_STATE_SELECT& ss, const DB_STATE_SELECT_TABLE& entry,
            const VersionReadExtras& extras, const DB_LOGFILE_INFO* log, SQL_STRING* s)
      : inst_(inst), ss_(ss), entry_(entry), extras_(extras), log_(log), s_(s) {}

  // The spatial pieces of the difference kinds and of the empty read.
  bool spatial_columns() const {
    const int32_t k = ss_.filter_type;
    return extras_.spatial && ((k >= 6 && k <= 11) || k == 14 || k == 17);
  }

  int piece(std::string_view name, std::string_view arg, SQL_STRING*) override {
    const U a(arg.begin(), arg.end());
    if (name == "cols") return select_list(a);
    if (name == "lfj") return logfile_join();
    if (name == "lfc") return logfile_condition(a);
    if (name == "ksj") return keyset_join();
    if (name == "ksc") return keyset_condition(a);
    if (name == "end") {
      if (int rc = logfile_condition(a)) return rc;
      return spatial_columns() ? envelope_filter(a) : 0;
    }
    if (name == "slot0") return source_slot(arg == "plain");
    if (name == "P0") return slot_predicate(kSourceSlot, 1);
    if (name == "P3") return slot_predicate(kFirstSublineageSlot, kLineageC);
    if (name == "P2") return slot_predicate(kSecondSublineageSlot, kLineageD);
    if (name == "g") return group(arg == "3" ? kLineageC : kUnbound);
    if (name == "adds_hint") {
      if (extras_.spatial && extras_.spatial->layer_id > 0)
        return put(u" /*+INDEX (a A" + number(extras_.spatial->layer_id) + u"_IX1_A) */ ");
      return put(u"/*+AVOID_FULL(a)*/");
    }
    if (name == "rowid_hint") return put(u" /*+INDEX (b r" + number(entry_.registration_id) + u"_vyr_rowid_uk) */ ");
    if (name == "idx4_hint") return put(u" /*+INDEX (dsec d" + number(entry_.registration_id) + u"_idx4) */ ");
    if (name == "pk_hint") return put(u" /*+INDEX (asec a" + number(entry_.registration_id) + u"_pk_ix3) */ ");
    return QO_INVALID_PARAM_VALUE;
  }
  bool condition(std::string_view) override { return false; }
  // A lineage text holding markers takes its group's values, in the order placed.
  void count(const VYRWCHAR* text) override {
    if (!has_marker(text)) return;
    int32_t g = kUnbound;
    if (text == ss_.lineage_text) g = kLineageA;
    else if (text == ss_.difference_lineage_text) g = kLineageB;
    else if (text == ss_.source_only_text) g = kLineageC;
    else if (text == ss_.difference_only_text) g = kLineageD;
    else if (text == ss_.past_text) g = kLineageE;
    if (rc_ == 0) rc_ = group(g);
  }
  int late_failure() const { return rc_; }

 private:
  int put(const U& w) { return db_sql_string_append_w(s_, w.c_str()); }
  int group(int32_t g) {
    try {
      state_of(inst_).lists.add(entry_.registration_id, g);
    } catch (const std::bad_alloc&) {
      return QO_OUT_OF_MEMORY;
    }
    return 0;
  }

  int select_list(const U& alias) {
    const bool base = !alias.empty() && (alias[0] == u'b' || alias[0] == u'B');
    for (int16_t i = 0; i < entry_.column_count; ++i) {
      const VYRWCHAR* c = entry_.columns[i];
      int rc = 0;
      if (base && same_nocase(c, u"VYR_STATE_ID")) rc = put(u"0 " + vyr::core::wstr(c));
      else if (alias == u" ") rc = put(u" " + vyr::core::wstr(c));
      // A number stands for itself (no name begins with a digit): the state a copy writes.
      else if (c && c[0] >= u'0' && c[0] <= u'9') rc = put(vyr::core::wstr(c));
      else rc = put(alias + u"." + vyr::core::wstr(c));
      if (rc == 0) rc = put(i + 1 == entry_.column_count ? u" " : u",");
      if (rc) return rc;
    }
    if (spatial_columns())
      if (int rc = put(u", " + alias + u"." + column_part(extras_.spatial->column) + u" ")) return rc;
    return db_sql_string_end_line(s_);
  }
  int envelope_filter(const U& alias) {
    const VersionSpatialFilter& f = *extras_.spatial;
    const U c = alias + u"." + column_part(f.column);
    return put(u" AND qo_xmin( " + c + u" ) <= " + number(f.xmax) + u" AND qo_ymin( " + c + u" ) <= " +
               number(f.ymax) + u" AND QO_xmax( " + c + u" ) >= " + number(f.xmin) + u" AND QO_ymax( " + c +
               u" ) >= " + number(f.ymin) + u" ");
  }

  int logfile_join() {
    if (!log_) return 0;
    U owner, bare, name = vyr::core::wstr(log_->name);
    // A name made for the connection is "database:owner.name": the data table takes the owner alone.
    if (const size_t colon = name.find(u':'); colon != U::npos) name.erase(0, colon + 1);
    db_split_table_name(inst_, nullptr, name, &owner, &bare);
    const U data = db_make_logfile_data_table_name(inst_, log_, nullptr, owner.c_str());
    U text = u" (SELECT  DISTINCT vyr_row_id  FROM " + data;
    // A log file's own data table holds its ids alone.
    if (!((log_->flags & DB_LOG_STANDALONE) && log_->pool_table <= 0))
      text += u" WHERE " + data + u".logfile_data_id = " + number(log_->data_id);
    return put(text + u") LF,");
  }
  int logfile_condition(const U& alias) {
    if (!log_) return 0;
    const U column = (log_->flags & DB_LOG_USER_COLUMN) ? vyr::core::wstr(log_->column_name)
                                                         : vyr::core::wstr(entry_.rowid_column);
    // Ends in a blank: the base branch's UNION ALL follows it directly.
    return put(u" AND LF.vyr_row_id = " + alias + u"." + column + u" ");
  }
  int keyset_join() {
    if (!extras_.keyset) return 0;
    if (int rc = put(u" ( SELECT DISTINCT " + extras_.keyset->value_column + u" FROM " +
                     db_make_keyset_table_name(inst_) + u" WHERE keyset_id = ? ) KS,"))
      return rc;
    return group(kKeysetId);
  }
  int keyset_condition(const U& alias) {
    if (!extras_.keyset) return 0;
    return put(u" AND ( KS." + extras_.keyset->value_column + u" = " + alias + u"." +
               column_part(extras_.keyset->column) + u") ");
  }

  // The source slot, rewritten from the record: its values where L0 carries them, else
  // the marker form with the values it stands for. Unknown values (a negative id) leave
  // the slot unset, and a marker placed from it is refused.
  int source_slot(bool plain) {
    LineageSlotText& slot = state_of(inst_).slots[kSourceSlot];
    slot = LineageSlotText{};
    const bool known = ss_.state_id >= 0 && ss_.lineage_name >= 0;
    if (known && ss_.lineage_text && !has_marker(ss_.lineage_text)) {
      slot.text = u" SL.lineage_name = " + number(ss_.lineage_name) + u" AND SL.lineage_id <= " + number(ss_.state_id);
    } else {
      slot.text = plain ? u" SL.lineage_name = ? AND  SL.lineage_id <= ? " : u" SL.lineage_name = ? AND SL.lineage_id <= ? ";
    }
    slot.name = ss_.lineage_name;
    slot.state = ss_.state_id;
    slot.set = known;
    return 0;
  }
  int slot_predicate(LineageSlot which, int32_t g) {
    const LineageSlotText& slot = state_of(inst_).slots[which];
    const bool markers = slot.text.find(u'?') != U::npos;
    if (slot.text.empty() || (markers && !slot.set)) return QO_INVALID_PARAM_VALUE;
    if (int rc = put(slot.text)) return rc;
    return markers ? group(g) : 0;
  }

  DB_INSTANCE* inst_;
  const DB_STATE_SELECT& ss_;
  const DB_STATE_SELECT_TABLE& entry_;
  const VersionReadExtras& extras_;
  const DB_LOGFILE_INFO* log_;
  SQL_STRING* s_;
  int rc_ = 0;
};

// The table as the query names it: "[database:][owner.]table", the default owner
// standing in for a missing one.
void split_table(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* default_owner, U* database, U* owner) {
  U name = vyr::core::wstr(table);
  if (const size_t colon = name.find(u':'); colon != U::npos) {
    *database = name.substr(0, colon);
    name = name.substr(colon + 1);
  }
  U bare;
  db_split_table_name(inst, default_owner, name, owner, &bare);
  // The name builders quote the owner themselves.
  if (owner->size() >= 2 && owner->front() == u'\'' && owner->back() == u'\'') *owner = owner->substr(1, owner->size() - 2);
}

int generate(DB_INSTANCE* inst, const DB_STATE_SELECT& ss, const VersionReadExtras& extras, const VYRWCHAR* table,
             const VYRWCHAR* default_owner, int32_t index, SQL_STRING* s) {
  const DB_STATE_SELECT_TABLE& entry = ss.tables[index];
  if (!vyr::common::db_version_filter_known(ifx_filter_policy(), ss.filter_type)) return 0;
  U database, owner;
  split_table(inst, table, default_owner, &database, &owner);
  const U adds = db_make_delta_table_name(inst, u'a', entry.registration_id, database.c_str(), owner.c_str());
  const U deletes = db_make_delta_table_name(inst, u'd', entry.registration_id, database.c_str(), owner.c_str());
  const U lineages = db_make_system_table_name(inst, u"state_lineages");
  const U rowid = vyr::core::wstr(entry.rowid_column);
  const U alias = vyr::core::wstr(entry.alias);
  const DB_LOGFILE_INFO* log = ss.log && ss.log->registration_id == entry.registration_id ? ss.log : nullptr;
  const vyr::common::VersionFilterNames names{table, adds.c_str(), deletes.c_str(), lineages.c_str(), rowid.c_str(),
                                              alias.c_str()};
  IfxPieces pieces(inst, ss, entry, extras, log, s);
  const int rc = vyr::common::db_version_filter_write(ifx_filter_policy(), pieces, names, ss, s, inst->common.log);
  return rc ? rc : pieces.late_failure();
}

}  // namespace

void db_lineage_slot_set(DB_INSTANCE* inst, LineageSlot slot, const std::u16string& text, int64_t name, int64_t state,
                         int64_t lower) {
  state_of(inst).slots[slot] = LineageSlotText{text, name, state, lower, true};
}

const LineageSlotText* db_lineage_slot(DB_INSTANCE* inst, LineageSlot slot) { return &state_of(inst).slots[slot]; }

void db_lineage_slot_restore(DB_INSTANCE* inst, LineageSlot slot, const LineageSlotText& kept) {
  state_of(inst).slots[slot] = kept;
}

void db_lineage_slots_clear(DB_INSTANCE* inst) {
  if (inst->version_sql)
    for (LineageSlotText& t : inst->version_sql->slots) t = LineageSlotText{};
}

const ParamListEntry* db_param_list_find(DB_INSTANCE* inst, int32_t statement_id) {
  return inst->version_sql ? inst->version_sql->lists.find(statement_id) : nullptr;
}

ParamGroupSource db_lineage_group_source(DB_INSTANCE* inst) {
  ParamGroupSource source;
  if (!inst->version_sql) return source;
  // Group kinds 1 to 5: the source, the difference, the source's part, the difference's
  // part, the past.
  const LineageSlot order[5] = {kSourceSlot, kDifferenceSlot, kFirstSublineageSlot, kSecondSublineageSlot, kPastSlot};
  for (int i = 0; i < 5; ++i) {
    const LineageSlotText& t = inst->version_sql->slots[order[i]];
    source.lineage[i][0] = t.name;
    source.lineage[i][1] = t.state;
    source.lineage[i][2] = t.lower;
  }
  return source;
}

void db_version_sql_free(DB_INSTANCE* inst) {
  delete inst->version_sql;
  inst->version_sql = nullptr;
}

int db_state_select_generate_sql(DB_INSTANCE* inst, DB_STREAM*, const DB_STATE_SELECT* select,
                                 const VersionReadExtras* extras, const VYRWCHAR* table, const VYRWCHAR* default_owner,
                                 int32_t index, int64_t size, VYRWCHAR** text, SQL_STRING* acc) {
  if (!inst || !select || !table || (!acc && !text)) return QO_INVALID_POINTER;
  if (!select->tables || index < 0 || index >= select->table_count) return QO_INVALID_PARAM_VALUE;
  const VersionReadExtras none;
  try {
    VersionSqlState& st = state_of(inst);
    st.lists.reset(select->tables[index].registration_id);
    if (acc) return generate(inst, *select, extras ? *extras : none, table, default_owner, index, acc);
    SQL_STRING own;
    if (size == kUncheckedBuffer || size > 0) {
      if (!*text) return QO_INVALID_POINTER;
      db_sql_string_init_fixed(&own, *text, size == kUncheckedBuffer ? SQL_STRING_UNBOUNDED : uint64_t(size) * 2);
      own.unchecked = size == kUncheckedBuffer ? 1 : 0;
      (*text)[0] = 0;
    } else {
      db_sql_string_init(&own);
    }
    own.pretty = db_sql_string_pretty_default();
    const int rc = generate(inst, *select, extras ? *extras : none, table, default_owner, index, &own);
    if (size < 1) *text = own.text;
    return rc;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int64_t db_state_select_get_sql_size(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* select,
                                     const VersionReadExtras* extras, const VYRWCHAR* table,
                                     const VYRWCHAR* default_owner, int32_t index) {
  std::vector<VYRWCHAR> buffer(kSizingBuffer, 0);
  VYRWCHAR* text = buffer.data();
  int rc = db_state_select_generate_sql(inst, stream, select, extras, table, default_owner, index, kSizingBuffer, &text);
  if (rc == 0) return int64_t(std::u16string_view(buffer.data()).size()) + 1;
  if (rc != QO_SQL_BUFFER_FULL) return rc;
  VYRWCHAR* grown = nullptr;
  rc = db_state_select_generate_sql(inst, stream, select, extras, table, default_owner, index, 0, &grown);
  const int64_t length = grown ? int64_t(std::u16string_view(grown).size()) : 0;
  std::free(grown);
  return rc ? rc : length + 1;
}

int db_state_read_from(DB_INSTANCE* inst, DB_STREAM* stream, const DB_STATE_SELECT* select, const VYRWCHAR* table,
                       VYRWCHAR** from, int64_t* uses) {
  if (!from || !uses) return QO_INVALID_POINTER;
  *from = nullptr;
  *uses = 0;
  VYRWCHAR* text = nullptr;
  int rc = db_state_select_generate_sql(inst, stream, select, nullptr, table, nullptr, 0, 0, &text);
  if (rc == 0) {
    // The caller binds lineage name and state id by turns: only source-lineage groups.
    if (const ParamListEntry* e = db_param_list_find(inst, select->tables[0].registration_id))
      for (int32_t g : e->groups) {
        if (g != kLineageA) rc = QO_INVALID_PARAM_VALUE;
        *uses += 2;
      }
  }
  if (rc != 0) {
    std::free(text);
    *uses = 0;
    return rc;
  }
  *from = text;
  return 0;
}

}  // namespace vyr::informix
