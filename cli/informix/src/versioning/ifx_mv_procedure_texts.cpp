#include "versioning/ifx_mv_procedure_texts.h"

#include <sql.h>

#include <string>
#include <string_view>
#include <vector>

#include "catalog/ifx_names.h"
#include "versioning/ifx_mv_view_texts.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::informix {

namespace {

using Text = std::u16string;

Text decimal_text(int64_t v) { return vyr::core::widen(std::to_string(v)); }

Text upper_text(std::u16string_view s) {
  Text out(s);
  for (char16_t& c : out) c = vyr::core::ascii_upper(c);
  return out;
}

bool same_column(std::u16string_view a, std::u16string_view b) { return upper_text(a) == upper_text(b); }

bool value_column(const Text& c, const Text& key) { return !same_column(c, key) && !same_column(c, u"VYR_STATE_ID"); }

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
    Text set;
    for (const Text& c : columns) {
      if (!value_column(c, key)) continue;
      if (!set.empty()) set += u" , ";
      set += c + u" = new_" + c + u"_val";
    }
    return u" UPDATE " + adds + u" SET " + set + u" WHERE " + key + u" = old_" + key +
           u"_val AND VYR_STATE_ID = old_VYR_STATE_ID_val ; ";
  }
  // The table marked modified in the state once: a second edit finds its row.
  Text pm() const {
    return u" /** INSERT INTO mvtables_modified. **/  IF NOT EXISTS ( SELECT 1 FROM vyr.mvtables_modified WHERE "
           u"registration_id = " + id + u" AND state_id = l_current_state_id ) THEN  INSERT INTO vyr.mvtables_modified  "
           u"( registration_id , state_id )  VALUES ( " + id + u" , l_current_state_id ) ;  END IF ; ";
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

}  // namespace

int db_mv_parameter_list(const DB_REGINFO& reg, const std::vector<Text>& columns, const std::vector<MvColumnType>& types,
                         Text* out) {
  if (!out) return QO_INVALID_POINTER;
  if (types.size() != columns.size()) return QO_INVALID_PARAM_VALUE;
  const Text key = vyr::core::wstr(reg.rowid_column);
  Text list;
  for (size_t j = 0; j < columns.size(); ++j) {
    if (!value_column(columns[j], key)) continue;
    const MvColumnType& t = types[j];
    // The type name is pasted as it stands: only a plain name (with its own blanks and
    // parentheses) passes.
    if (!db_plain_name(t.type_name, u" (),")) return QO_INVALID_PARAM_VALUE;
    if (!list.empty()) list += u" , ";
    list += u" new_" + columns[j] + u"_val " + t.type_name;
    switch (t.sql_type) {
      case SQL_CHAR:
      case SQL_VARCHAR:
        list += u" ( " + decimal_text(int64_t(t.size)) + u" ) ";
        break;
      case SQL_NUMERIC:
      case SQL_DECIMAL:
        list += u" ( " + decimal_text(int64_t(t.size)) + u" , " + decimal_text(t.digits) + u" ) ";
        break;
      case SQL_DATETIME:
      case SQL_TIME:
      case SQL_TIMESTAMP:
        if (upper_text(t.type_name).find(u"FRACTION") != Text::npos && t.digits > 3) list += u" ( " + decimal_text(t.digits) + u" ) ";
        break;
      default:
        break;
    }
  }
  *out = std::move(list);
  return 0;
}

int db_mv_procedure_make_sql(DB_INSTANCE* inst, const DB_REGINFO& reg, const std::vector<Text>& columns,
                             const std::vector<MvColumnType>& types, int kind, Text* out) {
  if (!out) return QO_INVALID_POINTER;
  out->clear();
  if (kind < 0 || kind > 2) return 0;
  if (!(reg.object_flags & DB_REG_HAS_MV_VIEW)) return QO_FUNCTION_NOT_SUPPORTED;
  if (!db_plain_name(vyr::core::wstr(reg.owner)) || !db_plain_name(vyr::core::wstr(reg.rowid_column)))
    return QO_INVALID_PARAM_VALUE;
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
