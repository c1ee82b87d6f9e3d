// The edit procedures of a multiversioned view on Informix, from a describe fixture of
// the adds table: the parameter declarations, the three standard-form texts against
// golden texts, and what the texts keep to (a NULL row id drawn from the row-id routine,
// -20499 for a changed row id in the update only, the table marked modified once).
#include <sql.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "versioning/ifx_mv_procedure_texts.h"
#include "versioning/ifx_mv_view_texts.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

using vyr::informix::db_mv_parameter_list;
using vyr::informix::db_mv_procedure_make_sql;
using vyr::informix::MvColumnType;

// Runs of blanks as one: the texts' spacing is not what these cases check.
std::string blanks_normalised(const std::u16string& text) {
  std::string out;
  for (char c : vyr::core::narrow(text)) {
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

DB_REGINFO mv_lots(int32_t flags = DB_REG_MULTIVERSION | DB_REG_HAS_MV_VIEW) {
  DB_REGINFO r{};
  r.registration_id = 12;
  r.object_flags = flags;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"gis");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"lots");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return r;
}

// The adds table: the row id first, the state column spelt in lower case last.
const std::vector<std::u16string> kLotColumns = {u"objectid", u"c1", u"c2", u"c3", u"c4", u"vyr_state_id"};
const std::vector<MvColumnType> kLotTypes = {
    {u"integer", SQL_INTEGER, 10, 0},     {u"char", SQL_CHAR, 10, 0},      {u"varchar", SQL_VARCHAR, 40, 0},
    {u"decimal", SQL_DECIMAL, 8, 2},      {u"st_point", -101, 2048, 0},    {u"bigint", SQL_BIGINT, 19, 0},
};

TEST(InformixMvProcedures, DeclarationsFollowWhatTheDriverTellsOfEachColumn) {
  std::u16string list;
  ASSERT_EQ(db_mv_parameter_list(mv_lots(), kLotColumns, kLotTypes, &list), 0);
  EXPECT_EQ(blanks_normalised(list),
            " new_c1_val char ( 10 ) , new_c2_val varchar ( 40 ) , new_c3_val decimal ( 8 , 2 ) , new_c4_val st_point");

  // A date or time takes its digits only when its type name says FRACTION and they are
  // more than three.
  struct Case {
    MvColumnType type;
    const char* want;
  } cases[] = {
      {{u"datetime year to fraction", SQL_TIMESTAMP, 25, 5}, " new_t_val datetime year to fraction ( 5 ) "},
      {{u"DATETIME YEAR TO FRACTION", SQL_TIMESTAMP, 23, 3}, " new_t_val DATETIME YEAR TO FRACTION"},
      {{u"datetime year to second", SQL_TIMESTAMP, 19, 6}, " new_t_val datetime year to second"},
      {{u"date", SQL_DATETIME, 10, 0}, " new_t_val date"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    ASSERT_EQ(db_mv_parameter_list(mv_lots(), {u"objectid", u"t"}, {kLotTypes[0], c.type}, &list), 0);
    EXPECT_EQ(vyr::core::narrow(list), c.want);
  }
  // A type name that could carry another statement is refused.
  EXPECT_EQ(db_mv_parameter_list(mv_lots(), {u"t"}, {{u"int; drop table x", SQL_INTEGER, 10, 0}}, &list),
            QO_INVALID_PARAM_VALUE);
}

constexpr const char* kP504 =
    " /** Raise QO_MVV_NOT_STD_EDIT_MODE ( -504 ) error if appropriate. **/ IF G_edit_state != C_edit_state_start "
    "THEN LET ret_code = -20504 /* QO_MVV_NOT_STD_EDIT_MODE (-504) */ ; LET err_msg = 'User must call edit_version "
    "before editing the view.' ; RAISE EXCEPTION -746, ret_code, err_msg ; END IF ;";
constexpr const char* kPW =
    " /** Check if current version is writable. **/ EXECUTE FUNCTION vyr.current_version_writable ( ) INTO ret_code , "
    "err_msg ; IF ret_code != 0 THEN RAISE EXCEPTION -746, ret_code, err_msg ; END IF ;";
constexpr const char* kPS = " /** Get current STATE_ID value. **/ EXECUTE FUNCTION vyr.current_state ( ) INTO l_current_state_id ;";
constexpr const char* kPM =
    " /** INSERT INTO mvtables_modified. **/ IF NOT EXISTS ( SELECT 1 FROM vyr.mvtables_modified WHERE "
    "registration_id = 12 AND state_id = l_current_state_id ) THEN INSERT INTO vyr.mvtables_modified ( "
    "registration_id , state_id ) VALUES ( 12 , l_current_state_id ) ; END IF ; END ; END PROCEDURE ";
constexpr const char* kDefineShort =
    " DEFINE GLOBAL G_edit_state INTEGER DEFAULT 1 ; DEFINE GLOBAL C_edit_state_start INTEGER DEFAULT 2 ; DEFINE "
    "l_current_state_id BIGINT ; DEFINE ret_code INTEGER ; DEFINE err_msg VARCHAR ( 255 ) ; BEGIN";
constexpr const char* kDecls =
    " new_c1_val char ( 10 ) , new_c2_val varchar ( 40 ) , new_c3_val decimal ( 8 , 2 ) , new_c4_val st_point";

TEST(InformixMvProcedures, TheStandardFormsTurnEachEditIntoAddsAndDeletesRows) {
  const std::string insert =
      std::string(" CREATE PROCEDURE editor1.v12_insert (") + kDecls +
      " , new_objectid_val INT ) DEFINE GLOBAL G_edit_state INTEGER DEFAULT 1 ; DEFINE GLOBAL C_edit_state_start "
      "INTEGER DEFAULT 2 ; DEFINE l_current_state_id BIGINT ; DEFINE l_rowid BIGINT ; DEFINE l_num_ids BIGINT ; DEFINE "
      "ret_code INTEGER ; DEFINE err_msg VARCHAR ( 255 ) ; BEGIN" +
      kP504 + kPW + kPS +
      " /** Generate new ROWID value if appropriate. **/ IF new_objectid_val IS NOT NULL THEN LET l_rowid = "
      "new_objectid_val ; ELSE EXECUTE FUNCTION gis:editor1.i12_get_ids ( 2 , 1 ) INTO l_rowid , l_num_ids ; END IF ; "
      "/** INSERT INTO adds table. **/ INSERT INTO gis:'editor1'.a12 ( c1 , c2 , c3 , c4 , objectid , VYR_STATE_ID ) "
      "VALUES ( new_c1_val , new_c2_val , new_c3_val , new_c4_val , l_rowid , l_current_state_id ) ;" +
      kPM;
  const std::string remove =
      std::string(" CREATE PROCEDURE editor1.v12_delete ( old_VYR_STATE_ID_val BIGINT , old_objectid_val INT )") +
      kDefineShort + kP504 + kPW + kPS +
      " /** INSERT INTO deletes or DELETE FROM adds table as appropriate. **/ IF old_VYR_STATE_ID_val != "
      "l_current_state_id THEN /** INSERT INTO deletes table. **/ INSERT INTO gis:'editor1'.d12 ( VYR_STATE_ID , "
      "VYR_DELETES_ROW_ID , DELETED_AT ) VALUES ( old_VYR_STATE_ID_val , old_objectid_val , l_current_state_id ) ; ELSE "
      "/** DELETE FROM adds table. **/ DELETE FROM gis:'editor1'.a12 WHERE objectid = old_objectid_val AND VYR_STATE_ID "
      "= old_VYR_STATE_ID_val ; END IF ;" +
      kPM;
  const std::string update =
      std::string(" CREATE PROCEDURE editor1.v12_update (") + kDecls +
      " , new_objectid_val INT , old_VYR_STATE_ID_val BIGINT , old_objectid_val INT )" + kDefineShort + kP504 +
      " /** Raise QO_MVV_ROWID_UPDATE ( -499 ) error if appropriate. **/ IF new_objectid_val != old_objectid_val THEN "
      "LET ret_code = -20499 /* QO_MVV_ROWID_UPDATE (-499) */ ; LET err_msg = 'Cannot update multiversion view "
      "ROWID.' ; RAISE EXCEPTION -746, ret_code, err_msg ; END IF ;" +
      kPW + kPS +
      " /** INSERT INTO adds / deletes tables , or UPDATE adds table as appropriate. **/ IF old_VYR_STATE_ID_val != "
      "l_current_state_id THEN /** INSERT INTO adds table. **/ INSERT INTO gis:'editor1'.a12 ( c1 , c2 , c3 , c4 , "
      "objectid , VYR_STATE_ID ) VALUES ( new_c1_val , new_c2_val , new_c3_val , new_c4_val , old_objectid_val , "
      "l_current_state_id ) ; /** INSERT INTO deletes table. **/ INSERT INTO gis:'editor1'.d12 ( VYR_STATE_ID , "
      "VYR_DELETES_ROW_ID , DELETED_AT ) VALUES ( old_VYR_STATE_ID_val , old_objectid_val , l_current_state_id ) ; ELSE "
      "/** UPDATE adds table. **/ UPDATE gis:'editor1'.a12 SET c1 = new_c1_val , c2 = new_c2_val , c3 = new_c3_val , "
      "c4 = new_c4_val WHERE objectid = old_objectid_val AND VYR_STATE_ID = old_VYR_STATE_ID_val ; END IF ;" +
      kPM;
  const std::string want[] = {insert, remove, update};
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    std::u16string sql;
    ASSERT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(), kLotColumns, kLotTypes, kind, &sql), 0);
    EXPECT_EQ(blanks_normalised(sql), want[kind]);
  }
  // The delete's text does not depend on the columns; another kind writes nothing.
  std::u16string sql = u"left over";
  ASSERT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(), {u"not a name"}, {{}}, 1, &sql), 0);
  EXPECT_EQ(blanks_normalised(sql), remove);
  ASSERT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(), kLotColumns, kLotTypes, 3, &sql), 0);
  EXPECT_TRUE(sql.empty());
}

// Only the update refuses a changed row id, and only the insert draws a row id.
TEST(InformixMvProcedures, OnlyTheUpdateRefusesAChangedRowIdAndOnlyTheInsertDrawsOne) {
  std::u16string texts[3];
  for (int kind = 0; kind < 3; ++kind)
    ASSERT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(), kLotColumns, kLotTypes, kind, &texts[kind]), 0);
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    const std::string t = vyr::core::narrow(texts[kind]);
    EXPECT_EQ(t.find("-20499") != std::string::npos, kind == 2);
    EXPECT_EQ(t.find("i12_get_ids ( 2 , 1 )") != std::string::npos, kind == 0);
    EXPECT_EQ(t.find("new_vyr_state_id_val"), std::string::npos) << "a new state is never a parameter";
  }
}

// Each trigger's arguments are its procedure's parameters, one for one in order: new.c to
// new_c_val, old.c to old_c_val.
TEST(InformixMvProcedures, EachTriggersArgumentsAreItsProceduresParameters) {
  DB_REGINFO reg = mv_lots();
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"lots_mv");
  // The names a region of the text lists, in order, as a procedure's parameters are
  // spelt: new.c and new_c_val alike give new_c_val.
  const auto names = [](const std::string& region) {
    std::vector<std::string> out;
    static const std::regex name(R"((new|old)[._](\w+?)(_val)?\b)");
    for (auto it = std::sregex_iterator(region.begin(), region.end(), name); it != std::sregex_iterator(); ++it) {
      std::string column = (*it)[2];
      if (column == "vyr_state_id") column = "VYR_STATE_ID";  // the engine's name for the old state
      out.push_back(std::string((*it)[1]) + "_" + column + "_val");
    }
    return out;
  };
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    std::u16string trigger, procedure;
    ASSERT_EQ(vyr::informix::db_mv_trigger_make_sql(nullptr, reg, kLotColumns, kind, &trigger), 0);
    ASSERT_EQ(db_mv_procedure_make_sql(nullptr, reg, kLotColumns, kLotTypes, kind, &procedure), 0);
    const std::string t = vyr::core::narrow(trigger), p = vyr::core::narrow(procedure);
    const size_t call = t.find("EXECUTE PROCEDURE");
    const std::vector<std::string> args = names(t.substr(call));
    const std::vector<std::string> params = names(p.substr(0, p.find(" DEFINE GLOBAL")));
    EXPECT_EQ(args, params);
    EXPECT_GE(params.size(), 2u);
  }
}

// A registration without the standard-edit flag takes the DEFAULT-version forms, not
// built here; names that are not plain are refused before any text.
TEST(InformixMvProcedures, OtherFormsAndBadNamesWriteNothing) {
  std::u16string sql;
  EXPECT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(DB_REG_MULTIVERSION), kLotColumns, kLotTypes, 0, &sql),
            QO_FUNCTION_NOT_SUPPORTED);
  EXPECT_TRUE(sql.empty());
  DB_REGINFO bad = mv_lots();
  vyr::core::wcopy(bad.owner, DB_REGINFO_NAME_LEN, u"editor1.x; --");
  EXPECT_EQ(db_mv_procedure_make_sql(nullptr, bad, kLotColumns, kLotTypes, 1, &sql), QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(), {u"objectid", u"c 1"}, {kLotTypes[0], kLotTypes[1]}, 0, &sql),
            QO_INVALID_PARAM_VALUE);
  EXPECT_TRUE(sql.empty());
}

}  // namespace
