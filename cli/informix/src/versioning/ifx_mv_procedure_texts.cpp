#include "versioning/ifx_mv_procedure_texts.h"

#include <sql.h>

#include <string>
#include <string_view>
#include <vector>

#include "catalog/ifx_names.h"
#include "versioning/ifx_mv_view_texts.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

Text decimal_text(int64_t v) { return vyr::core::widen(std::to_string(v)); }

Text upper_text(std::u16string_view s) {
  Text out(s);
  for (char16_t& c : out) c = vyr::core::ascii_upper(c);
  return out;
}


bool value_column(const Text& c, const Text& key) { return !vyr::core::wequal_nocase(c, key) && !vyr::core::wequal_nocase(c, u"VYR_STATE_ID"); }

// The value columns joined with " , ", each as `before` name `after`.
Text value_columns(const std::vector<Text>& columns, const Text& key, const char16_t* before, const char16_t* after) {
  Text out;
  for (const Text& c : columns) {
    if (!value_column(c, key)) continue;
    if (!out.empty()) out += u" , ";
    out += before + c + after;
  }
  return out;
}

// The pieces the three procedures share.
struct ProcedurePieces {
  Text owner, key, adds, deletes, name, get_ids, writable, current_state, id;

  Text p504() const {
    return u" /** Raise QO_MVV_NOT_STD_EDIT_MODE ( -504 ) error if appropriate. **/  IF G_edit_state != "
           u"C_edit_state_start THEN  LET ret_code = -20504 /* QO_MVV_NOT_STD_EDIT_MODE (-504) */ ;  LET err_msg = "
           u"'User must call edit_version before editing the view.' ;  RAISE EXCEPTION -746, ret_code, err_msg ;  END "
           u"IF ; ";
  }
  Text pw() const {
    return u" /** Check if current version is writable. **/  EXECUTE FUNCTION " + writable +
           u" ( ) INTO ret_code , err_msg ;  IF ret_code != 0 THEN  RAISE EXCEPTION -746, ret_code, err_msg ;  END IF ; ";
  }
  Text ps() const {
    return u" /** Get current STATE_ID value. **/  EXECUTE FUNCTION " + current_state + u" ( ) INTO l_current_state_id ; ";
  }
  Text pr() const {
    return u" /** Generate new ROWID value if appropriate. **/  IF new_" + key + u"_val IS NOT NULL THEN  LET l_rowid =  new_" +
           key + u"_val ;  ELSE  EXECUTE FUNCTION " + get_ids + u" ( 2 , 1 ) INTO l_rowid , l_num_ids ;  END IF ; ";
  }
  Text p499() const {
    return u" /** Raise QO_MVV_ROWID_UPDATE ( -499 ) error if appropriate. **/  IF new_" + key + u"_val != old_" + key +
           u"_val THEN  LET ret_code = -20499 /* QO_MVV_ROWID_UPDATE (-499) */ ;  LET err_msg = 'Cannot update "
           u"multiversion view ROWID.' ;  RAISE EXCEPTION -746, ret_code, err_msg ;  END IF ; ";
  }
  Text ia(const std::vector<Text>& columns, bool insert) const {
    return u" INSERT INTO " + adds + u" ( " + value_columns(columns, key, u"", u"") + u" , " + key +
           u" , VYR_STATE_ID ) VALUES ( " + value_columns(columns, key, u" new_", u"_val ") +
           (insert ? Text(u" , l_rowid  , l_current_state_id ) ; ") : u" , old_" + key + u"_val , l_current_state_id ) ; ");
  }
  Text id_() const {
    return u" INSERT INTO " + deletes + u" ( VYR_STATE_ID , VYR_DELETES_ROW_ID , DELETED_AT ) VALUES ( old_VYR_STATE_ID_val , "
           u"old_" + key + u"_val , l_current_state_id ) ; ";
  }
  Text da() const {
    return u" DELETE FROM " + adds + u" WHERE " + key + u" = old_" + key + u"_val AND VYR_STATE_ID = old_VYR_STATE_ID_val ; ";
  }
  Text ua(const std::vector<Text>& columns) const {
    return u" UPDATE " + adds + u" SET " + sets(columns) + u" WHERE " + key + u" = old_" + key +
           u"_val AND VYR_STATE_ID = old_VYR_STATE_ID_val ; ";
  }
  // The table marked modified in the state once: a second edit finds its row.
  Text pm_insert() const {
    return u" IF NOT EXISTS ( SELECT 1 FROM vyr.mvtables_modified WHERE registration_id = " + id +
           u" AND state_id = l_current_state_id ) THEN  INSERT INTO vyr.mvtables_modified  ( registration_id , state_id "
           u")  VALUES ( " + id + u" , l_current_state_id ) ;  END IF ; ";
  }
  Text pm() const { return u" /** INSERT INTO mvtables_modified. **/ " + pm_insert(); }

  // ---- the DEFAULT-version forms ----
  Text business, new_branch, admin;
  const MvHistory* history = nullptr;  // archiving only

  Text globals(bool insert) const {
    return u" DEFINE GLOBAL G_default_version_set BOOLEAN DEFAULT 'f' ;  DEFINE GLOBAL G_edit_mode_default BOOLEAN "
           u"DEFAULT 't' ;  DEFINE GLOBAL G_edit_state INTEGER DEFAULT 1 ;  DEFINE GLOBAL G_version_owner VARCHAR(32) "
           u"DEFAULT '" + admin + u"' ;  DEFINE GLOBAL G_version_name VARCHAR(64) DEFAULT 'DEFAULT' ;  DEFINE GLOBAL "
           u"C_edit_state_start INTEGER DEFAULT 2 ;  DEFINE GLOBAL C_vyr_dba VARCHAR ( 128 ) DEFAULT '" + admin +
           u"' ;  DEFINE GLOBAL C_default_version VARCHAR ( 32 ) DEFAULT 'DEFAULT' ;  DEFINE l_current_state_id BIGINT ; " +
           (insert ? u" DEFINE l_rowid BIGINT ;  DEFINE l_num_ids BIGINT ; "
                   : u" DEFINE l_current_lineage_name BIGINT ;  DEFINE l_new_state_id BIGINT ;  DEFINE l_edit_count INTEGER ; ");
  }
  Text history_variables(int kind) const {
    if (!history) return {};
    Text v = u" DEFINE l_current_timestamp DATETIME YEAR TO SECOND ;  DEFINE l_maximum_timestamp DATETIME YEAR TO SECOND ; ";
    if (kind != 1) v += u" DEFINE l_history_rowid BIGINT ; ";
    if (kind == 2) v += u" DEFINE l_num_ids BIGINT ; ";
    return v;
  }
  static Text dr() { return u" DEFINE ret_code INTEGER ;  DEFINE err_msg VARCHAR ( 255 ) ; "; }
  static Text std_mode() { return u" IF G_edit_mode_default = 'f' THEN  /** Begin STANDARD edit mode. **/ "; }
  static Text switch_mode() { return u" /** End STANDARD edit mode. **/  ELSE  /** Begin DEFAULT edit mode. **/ "; }
  static Text end_default() { return u" /** End DEFAULT edit mode. **/  END IF ; "; }
  static Text p507() {
    return u" /** Raise QO_MVV_SET_DEFAULT ( -507 ) error if appropriate. **/  IF G_default_version_set THEN  LET "
           u"ret_code = -20507 /* QO_MVV_SET_DEFAULT (-507) */ ;  LET err_msg = 'Call SET_DEFAULT routine before "
           u"attempting to edit the DEFAULT version.' ;  RAISE EXCEPTION -746, ret_code, err_msg ;  END IF ; ";
  }
  static Text ds() {
    return u" /** Get current STATE_ID value for DEFAULT version. **/  SELECT v.state_id INTO l_current_state_id  FROM "
           u"vyr.versions v  WHERE v.name = C_default_version  AND v.owner = C_vyr_dba ; ";
  }
  static Text dsl() {
    return u" /** Get current STATE_ID / LINEAGE_NAME values for DEFAULT version. **/  SELECT s.state_id, s.lineage_name  "
           u"INTO l_current_state_id, l_current_lineage_name  FROM vyr.states s  WHERE s.state_id = (    SELECT "
           u"v.state_id    FROM vyr.versions v    WHERE v.name = C_default_version    AND v.owner = C_vyr_dba ) ; ";
  }
  Text lk() const { return u" /** LOCK deletes table in exclusive mode. **/  LOCK TABLE " + deletes + u" IN EXCLUSIVE MODE ; "; }
  Text ec() const {
    return u" /** Check if row has been edited in sublineage. **/  SELECT COUNT ( * )  INTO l_edit_count  FROM "
           u"vyr.state_lineages  WHERE lineage_id = l_current_state_id  AND lineage_id IN (    SELECT DISTINCT "
           u"lineage_id    FROM vyr.state_lineages    WHERE lineage_name IN (      SELECT lineage_name      FROM "
           u"vyr.state_lineages      WHERE lineage_id IN (  SELECT deleted_at FROM " + deletes +
           u" WHERE vyr_deletes_row_id = old_" + key + u"_val AND deleted_at > l_current_state_id  ) ) ) ; ";
  }
  Text ns() const {
    return u" /** Create a new edit state. **/  EXECUTE FUNCTION " + new_branch +
           u" ( l_current_state_id , l_current_lineage_name )  INTO ret_code , err_msg , l_new_state_id ;  IF ret_code != "
           u"0 THEN    RAISE EXCEPTION -746 , ret_code , err_msg ;  END IF ;  /** Set current state to new edit state. **/  "
           u"LET l_current_state_id = l_new_state_id ; ";
  }
  static Text e0() { return u" IF l_current_state_id = 0 THEN "; }
  static Text ee() { return u" IF l_edit_count > 0 THEN "; }
  static Text eo() { return u" IF old_VYR_STATE_ID_val != l_current_state_id THEN "; }
  static Text ts() {
    return u" /** Get timestamp values for history table columns. **/  LET l_current_timestamp =  CURRENT ;  LET "
           u"l_maximum_timestamp = DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5) ; ";
  }
  Text hc() const {
    return u" UPDATE " + history->table + u" SET " + history->to + u" = l_current_timestamp WHERE " + key + u" = old_" +
           key + u"_val AND " + history->to + u" >= l_maximum_timestamp ; ";
  }
  Text hn() const {
    return u" /** Generate new ROWID value for history table. **/  EXECUTE FUNCTION " + history->get_ids +
           u" ( 2 , 1 ) INTO l_history_rowid , l_num_ids ; ";
  }
  // Where the resulting state owns the row, its open history row is its own to change;
  // in the state 0 it is a committed row's, closed and opened anew like any other.
  static Text own_history_row() { return u" IF old_VYR_STATE_ID_val = l_current_state_id AND l_current_state_id > 0 THEN "; }
  Text pmd() const {
    return u" /** INSERT INTO mvtables_modified if appropriate. **/  IF l_current_state_id > 0 THEN " + pm_insert() +
           u" END IF ; ";
  }
  static Text cia() { return u" /** INSERT INTO adds table. **/ "; }
  static Text cid() { return u" /** INSERT INTO deletes table. **/ "; }
  static Text cda() { return u" /** DELETE FROM adds table. **/ "; }
  static Text cua() { return u" /** UPDATE adds table. **/ "; }
  Text sets(const std::vector<Text>& columns) const {
    Text set;
    for (const Text& c : columns) {
      if (!value_column(c, key)) continue;
      if (!set.empty()) set += u" , ";
      set += c + u" = new_" + c + u"_val";
    }
    return set;
  }
};

constexpr const char16_t* kDefineLong =
    u" DEFINE GLOBAL G_edit_state INTEGER DEFAULT 1 ;  DEFINE GLOBAL C_edit_state_start INTEGER DEFAULT 2 ;  DEFINE "
    u"l_current_state_id BIGINT ;  DEFINE l_rowid BIGINT ;  DEFINE l_num_ids BIGINT ;  DEFINE ret_code INTEGER ;  "
    u"DEFINE err_msg VARCHAR ( 255 ) ; ";
constexpr const char16_t* kDefineShort =
    u" DEFINE GLOBAL G_edit_state INTEGER DEFAULT 1 ;  DEFINE GLOBAL C_edit_state_start INTEGER DEFAULT 2 ;  DEFINE "
    u"l_current_state_id BIGINT ;  DEFINE ret_code INTEGER ;  DEFINE err_msg VARCHAR ( 255 ) ; ";
constexpr const char16_t* kEnd = u" END ;  END PROCEDURE ";

// The DEFAULT-version forms: the standard form's body for a connection in standard edit
// mode, else the DEFAULT version's own edit (the business table at state 0, else its
// state's adds and deletes rows, a new state branched first where a later state deleted
// the row), with an archiving registration's history rows kept in step.
Text default_procedure(const ProcedurePieces& p, const std::vector<Text>& columns, const Text& declared, int kind) {
  const Text& k = p.key;
  const Text values = value_columns(columns, k, u"", u""), news = value_columns(columns, k, u" new_", u"_val ");
  Text out;
  if (kind == 0) {
    out = u" CREATE PROCEDURE " + p.name + u" ( " + declared + u" , new_" + k + u"_val INT  ) " + p.globals(true) +
          p.history_variables(0) + p.dr() + u" BEGIN " + p.std_mode() + p.p504() + p.pw() + p.ps() + p.pr() + p.cia() +
          p.ia(columns, true) + p.switch_mode() + p.p507() + p.pr() + p.ds() +
          u" /** INSERT INTO business or adds table as appropriate. **/ " + p.e0() +
          u" /** INSERT INTO business table. **/  INSERT INTO " + p.business + u" ( " + values + u" , " + k +
          u" ) VALUES ( " + news + u" , l_rowid  ) ;  ELSE " + p.cia() + p.ia(columns, true) + u" END IF ; ";
    if (p.history)
      out += p.ts() + p.hn() + u" /** INSERT INTO history table. **/  INSERT INTO " + p.history->table + u" (" + values +
             u" , " + k + u" , " + p.history->from + u" , " + p.history->to + u" , " + p.history->rowid +
             u" ) VALUES (" + news + u" , l_rowid  , l_current_timestamp  , l_maximum_timestamp  , l_history_rowid ) ; ";
  } else if (kind == 1) {
    out = u" CREATE PROCEDURE " + p.name + u" ( old_VYR_STATE_ID_val BIGINT , old_" + k + u"_val INT ) " +
          p.globals(false) + p.history_variables(1) + p.dr() + u" BEGIN " + p.std_mode() + p.p504() + p.pw() + p.ps() +
          u" /** INSERT INTO deletes or DELETE FROM adds table as appropriate. **/ " + p.eo() + p.cid() + p.id_() +
          u" ELSE " + p.cda() + p.da() + u" END IF ; " + p.switch_mode() + p.p507() + p.dsl() + p.lk() + p.ec() +
          p.e0() + p.ee() + p.ns() + p.cid() + p.id_() + u" ELSE  /** DELETE FROM business table. **/  DELETE FROM " +
          p.business + u" WHERE " + k + u" = old_" + k + u"_val ;  END IF ;  ELSE " + p.eo() + p.ee() + p.ns() +
          u" END IF ; " + p.cid() + p.id_() + u" ELSE " + p.ee() + p.ns() + p.cid() + p.id_() + u" ELSE " + p.cda() +
          p.da() + u" END IF ;  END IF ;  END IF ; ";
    if (p.history)
      out += p.ts() + u" /** DELETE FROM / UPDATE history table as appropriate. **/ " + p.own_history_row() +
             u" /** DELETE FROM history table. **/  DELETE FROM " + p.history->table + u" WHERE " + k + u" = old_" + k +
             u"_val AND " + p.history->to + u" >= l_maximum_timestamp ;  ELSE  /** UPDATE history table. **/ " + p.hc() +
             u" END IF ; ";
  } else {
    out = u" CREATE PROCEDURE " + p.name + u" ( " + declared + u" , new_" + k + u"_val INT , old_VYR_STATE_ID_val BIGINT , old_" +
          k + u"_val INT  ) " + p.globals(false) + p.history_variables(2) + p.dr() + u" BEGIN " + p.p499() +
          p.std_mode() + p.p504() + p.pw() + p.ps() +
          u" /** INSERT INTO adds / deletes tables , or UPDATE adds table as appropriate. **/ " + p.eo() + p.cia() +
          p.ia(columns, false) + p.cid() + p.id_() + u" ELSE " + p.cua() + p.ua(columns) + u" END IF ; " +
          p.switch_mode() + p.p507() + p.dsl() + p.lk() + p.ec() + p.e0() + p.ee() + p.ns() + p.cia() +
          p.ia(columns, false) + p.cid() + p.id_() + u" ELSE  /** UPDATE business table. **/  UPDATE " + p.business +
          u" SET " + p.sets(columns) + u" WHERE " + k + u" = old_" + k + u"_val ;  END IF ;  ELSE " + p.eo() + p.ee() +
          p.ns() + u" END IF ; " + p.cia() + p.ia(columns, false) + p.cid() + p.id_() + u" ELSE " + p.cua() +
          p.ua(columns) + u" END IF ;  END IF ; ";
    if (p.history) {
      // The history row lists the row id among the columns, in the list's order.
      Text listed, listed_news;
      for (const Text& c : columns) {
        if (vyr::core::wequal_nocase(c, u"VYR_STATE_ID")) continue;
        if (!listed.empty()) listed += u" , ", listed_news += u" , ";
        listed += c;
        listed_news += u" new_" + c + u"_val ";
      }
      out += p.ts() + u" /** UPDATE / INSERT INTO history table as appropriate. **/ " + p.own_history_row() +
             u" /** UPDATE history table. **/  UPDATE " + p.history->table + u" SET " + p.sets(columns) + u" WHERE " + k +
             u" = old_" + k + u"_val AND " + p.history->to + u" >= l_maximum_timestamp ;  ELSE  /** UPDATE history "
             u"table. **/ " + p.hc() + p.hn() + u" /** INSERT INTO history table. **/  INSERT INTO " + p.history->table +
             u" (" + listed + u" , " + p.history->from + u" , " + p.history->to + u" , " + p.history->rowid +
             u" ) VALUES (" + listed_news + u" , l_current_timestamp  , l_maximum_timestamp  , l_history_rowid ) ;  END IF ; ";
    }
  }
  return out + p.end_default() + p.pmd() + kEnd;
}

}  // namespace

int db_mv_history_lookup(DB_INSTANCE* inst, const DB_REGINFO& reg, MvHistory* out) {
  if (!inst || !out) return QO_INVALID_POINTER;
  const DB_INSTANCE_HOOKS& h = inst->common.hooks;
  DB_ARCHIVE_INFO found{};
  Text name;
  if (h.archive_find_hook) {
    const Text table = vyr::core::wstr(reg.owner) + u"." + vyr::core::wstr(reg.table_name);
    if (int rc = h.archive_find_hook(h.server_context, table.c_str(), 0, &found)) return rc;
    name = vyr::core::wstr(found.history_table_name);
  } else {
    if (int rc = DB_archive_get_info(inst, reg.registration_id, -1, &found)) return rc;
    name = vyr::core::wstr(found.history_table_name);
  }
  if (name.empty()) return QO_TABLE_NOEXIST;
  // The history's registration comes from the server's cache; without it this layer
  // has no reader of the registry.
  if (!h.registration_by_name_hook) return QO_OPERATION_NOT_AVAILABLE;
  DB_REGINFO history{};
  int rc = h.registration_by_name_hook(h.server_context, name.c_str(), &history);
  if (rc != 0) return rc;
  DB_ARCHIVE_INFO archive{};
  if ((rc = DB_archive_get_info(inst, reg.registration_id, -1, &archive)) != 0) return rc;
  MvHistory m;
  m.table = name;
  m.from = vyr::core::wstr(archive.from_date);
  m.to = vyr::core::wstr(archive.to_date);
  m.rowid = vyr::core::wstr(archive.history_rowid_column);
  m.get_ids = db_make_registration_routine_name(history.database_name, history.owner, history.registration_id, u"_get_ids");
  *out = std::move(m);
  return 0;
}

int db_mv_column_declaration(const Text& parameter, const MvColumnType& t, Text* out) {
  // The type name is pasted as it stands: only a plain name (with its own blanks and
  // parentheses) passes.
  if (!db_plain_name(t.type_name, u" (),")) return QO_INVALID_PARAM_VALUE;
  Text d = u" " + parameter + u" " + t.type_name;
  switch (t.sql_type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
      d += u" ( " + decimal_text(int64_t(t.size)) + u" ) ";
      break;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
      d += u" ( " + decimal_text(int64_t(t.size)) + u" , " + decimal_text(t.digits) + u" ) ";
      break;
    case SQL_DATETIME:
    case SQL_TIME:
    case SQL_TIMESTAMP:
      if (upper_text(t.type_name).find(u"FRACTION") != Text::npos && t.digits > 3) d += u" ( " + decimal_text(t.digits) + u" ) ";
      break;
    default:
      break;
  }
  *out += d;
  return 0;
}

int db_mv_parameter_list(const DB_REGINFO& reg, const std::vector<Text>& columns, const std::vector<MvColumnType>& types,
                         Text* out) {
  if (!out) return QO_INVALID_POINTER;
  if (types.size() != columns.size()) return QO_INVALID_PARAM_VALUE;
  const Text key = vyr::core::wstr(reg.rowid_column);
  Text list;
  for (size_t j = 0; j < columns.size(); ++j) {
    if (!value_column(columns[j], key)) continue;
    if (!list.empty()) list += u" , ";
    if (int rc = db_mv_column_declaration(u"new_" + columns[j] + u"_val", types[j], &list)) return rc;
  }
  *out = std::move(list);
  return 0;
}

int db_mv_procedure_make_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<Text>& columns,
                             const std::vector<MvColumnType>& types, int kind, Text* out, const MvHistory* history) {
  if (!out) return QO_INVALID_POINTER;
  out->clear();
  if (kind < 0 || kind > 2) return 0;
  const bool default_forms = !(reg.object_flags & DB_REG_HAS_MV_VIEW);
  if (!db_plain_name(vyr::core::wstr(reg.owner)) || !db_plain_name(vyr::core::wstr(reg.rowid_column)))
    return QO_INVALID_PARAM_VALUE;
  if (default_forms && !db_plain_name(vyr::core::wstr(reg.table_name))) return QO_INVALID_PARAM_VALUE;
  if (kind != 1)
    for (const Text& c : columns)
      if (!db_plain_name(c)) return QO_INVALID_PARAM_VALUE;
  try {
    ProcedurePieces p;
    p.owner = vyr::core::wstr(reg.owner);
    p.key = vyr::core::wstr(reg.rowid_column);
    p.adds = db_make_delta_table_name(inst, u'a', reg.registration_id, reg.database_name, reg.owner);
    p.deletes = db_make_delta_table_name(inst, u'd', reg.registration_id, reg.database_name, reg.owner);
    p.name = p.owner + u"." + db_make_mv_edit_function_name(reg.registration_id, kind);
    p.get_ids = db_make_registration_routine_name(reg.database_name, reg.owner, reg.registration_id, u"_get_ids");
    p.writable = db_make_vyr_object_name(inst, u"current_version_writable", false);
    p.current_state = db_make_vyr_object_name(inst, u"current_state", false);
    p.id = decimal_text(reg.registration_id);
    Text declared;
    if (kind != 1)
      if (int rc = db_mv_parameter_list(reg, columns, types, &declared)) return rc;
    const Text& k = p.key;
    if (default_forms) {
      VYRWCHAR business[DB_REGINFO_NAME_LEN * 2 + DB_REGINFO_TABLE_LEN + 3] = {};
      if (int rc = DB_table_make_name(reg.database_name, reg.owner, reg.table_name, business)) return rc;
      p.business = vyr::core::wstr(business);
      p.new_branch = db_make_vyr_object_name(inst, u"new_branch_state", false);
      p.admin = db_admin_name();
      MvHistory looked_up;
      if ((reg.object_flags & DB_REG_ARCHIVING) && !history) {
        if (int rc = db_mv_history_lookup(inst, reg, &looked_up)) return rc;
        history = &looked_up;
      }
      if (reg.object_flags & DB_REG_ARCHIVING) {
        for (const Text* name : {&history->from, &history->to, &history->rowid})
          if (!db_plain_name(*name)) return QO_INVALID_PARAM_VALUE;
        if (!db_plain_name(history->table, u".:") || !db_plain_name(history->get_ids, u".:'"))
          return QO_INVALID_PARAM_VALUE;
        p.history = history;
      }
      *out = default_procedure(p, columns, declared, kind);
      return 0;
    }
    if (kind == 0) {
      *out = u" CREATE PROCEDURE " + p.name + u" ( " + declared + u" , new_" + k + u"_val INT  ) " + kDefineLong +
             u" BEGIN " + p.p504() + p.pw() + p.ps() + p.pr() + u" /** INSERT INTO adds table. **/ " + p.ia(columns, true) +
             p.pm() + kEnd;
    } else if (kind == 1) {
      *out = u" CREATE PROCEDURE " + p.name + u" ( old_VYR_STATE_ID_val BIGINT , old_" + k + u"_val INT ) " +
             kDefineShort + u" BEGIN " + p.p504() + p.pw() + p.ps() +
             u" /** INSERT INTO deletes or DELETE FROM adds table as appropriate. **/  IF old_VYR_STATE_ID_val != "
             u"l_current_state_id THEN  /** INSERT INTO deletes table. **/ " +
             p.id_() + u" ELSE  /** DELETE FROM adds table. **/ " + p.da() + u" END IF ; " + p.pm() + kEnd;
    } else {
      *out = u" CREATE PROCEDURE " + p.name + u" ( " + declared + u" , new_" + k + u"_val INT , old_VYR_STATE_ID_val BIGINT , old_" +
             k + u"_val INT  ) " + kDefineShort + u" BEGIN " + p.p504() + p.p499() + p.pw() + p.ps() +
             u" /** INSERT INTO adds / deletes tables , or UPDATE adds table as appropriate. **/  IF "
             u"old_VYR_STATE_ID_val != l_current_state_id THEN  /** INSERT INTO adds table. **/ " +
             p.ia(columns, false) + u" /** INSERT INTO deletes table. **/ " + p.id_() +
             u" ELSE  /** UPDATE adds table. **/ " + p.ua(columns) + u" END IF ; " + p.pm() + kEnd;
    }
    return 0;
  } catch (...) {
    out->clear();
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::informix
