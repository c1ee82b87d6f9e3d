// The edit procedures of a multiversioned view on Informix, from a describe fixture of
// the adds table: the parameter declarations, the three standard-form texts against
// golden texts, and what the texts keep to (a NULL row id drawn from the row-id routine,
// -20499 for a changed row id in the update only, the table marked modified once).
#include <sql.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "catalog/ifx_names.h"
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
  // Only the space character collapses; tabs or line breaks would pass through. One leading and
  // one trailing blank survive, which is why the golden texts open with a space and end in "END
  // PROCEDURE ". For instance, "  a   b  " gives " a b ".
  std::string out;
  for (char c : vyr::core::narrow(text)) {
    // The empty check has to come before back(), which is undefined on an empty string.
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return out;
}

// The default flags select the standard forms. Passing DB_REG_MULTIVERSION alone selects the
// DEFAULT-version forms, and adding DB_REG_ARCHIVING brings in the history statements.
// Registration id 12 is where v12_insert, a12, d12 and i12_get_ids in the expected texts get their
// number.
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
// Entries pair with kLotColumns by index, so a column added to one list needs its type at the same
// place in the other. Each holds the type name, the SQL type code, the size and the scale.
const std::vector<MvColumnType> kLotTypes = {
    {u"integer", SQL_INTEGER, 10, 0},     {u"char", SQL_CHAR, 10, 0},      {u"varchar", SQL_VARCHAR, 40, 0},
    {u"decimal", SQL_DECIMAL, 8, 2},      {u"st_point", -101, 2048, 0},    {u"bigint", SQL_BIGINT, 19, 0},
};

// The list declares the value columns alone. The row id is left out because each procedure adds it
// as INT itself, and vyr_state_id is left out although it is spelt in lower case here.
TEST(InformixMvProcedures, DeclarationsFollowWhatTheDriverTellsOfEachColumn) {
  std::u16string list;
  ASSERT_EQ(db_mv_parameter_list(mv_lots(), kLotColumns, kLotTypes, &list), 0);
  // Size and scale appear where the type needs them: char gets ( 10 ) and decimal ( 8 , 2 ), while
  // st_point keeps its bare name although its size is 2048.
  EXPECT_EQ(blanks_normalised(list),
            " new_c1_val char ( 10 ) , new_c2_val varchar ( 40 ) , new_c3_val decimal ( 8 , 2 ) , new_c4_val st_point");

  // A date or time takes its digits only when its type name says FRACTION and they are
  // more than three.
  struct Case {
    // The cases vary one thing at a time: FRACTION with 5 digits is written out, FRACTION with 3
    // is not, and 6 digits without FRACTION in the name are ignored.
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
    // With objectid first in the list, column t is the sole one declared, so the whole result is
    // one declaration.
    ASSERT_EQ(db_mv_parameter_list(mv_lots(), {u"objectid", u"t"}, {kLotTypes[0], c.type}, &list), 0);
    // Blanks are not normalised here, so exact spacing counts, including the trailing blank after
    // ( 5 ).
    EXPECT_EQ(vyr::core::narrow(list), c.want);
  }
  // A type name that could carry another statement is refused.
  EXPECT_EQ(db_mv_parameter_list(mv_lots(), {u"t"}, {{u"int; drop table x", SQL_INTEGER, 10, 0}}, &list),
            QO_INVALID_PARAM_VALUE);
}

// A session that has set neither global compares the defaults 1 and 2, finds them unequal and is
// refused. The reported code is the engine's code less 20000, so -504 becomes -20504, and it
// travels as the second value of exception -746 with the message third.
constexpr const char* kP504 =
    " /** Raise QO_MVV_NOT_STD_EDIT_MODE ( -504 ) error if appropriate. **/ IF G_edit_state != C_edit_state_start "
    "THEN LET ret_code = -20504 /* QO_MVV_NOT_STD_EDIT_MODE (-504) */ ; LET err_msg = 'User must call edit_version "
    "before editing the view.' ; RAISE EXCEPTION -746, ret_code, err_msg ; END IF ;";
// The function hands back a code and a message together; any code but 0 stops the procedure before
// a table has been touched.
constexpr const char* kPW =
    " /** Check if current version is writable. **/ EXECUTE FUNCTION vyr.current_version_writable ( ) INTO ret_code , "
    "err_msg ; IF ret_code != 0 THEN RAISE EXCEPTION -746, ret_code, err_msg ; END IF ;";
// Every later statement that compares or stores a state reads l_current_state_id, so this has to
// come before the edit itself.
constexpr const char* kPS = " /** Get current STATE_ID value. **/ EXECUTE FUNCTION vyr.current_state ( ) INTO l_current_state_id ;";
// The NOT EXISTS test keeps a second edit in the same state from adding a second row for
// registration 12. The closing END matches the BEGIN that ends the variable definitions.
constexpr const char* kPM =
    " /** INSERT INTO mvtables_modified. **/ IF NOT EXISTS ( SELECT 1 FROM vyr.mvtables_modified WHERE "
    "registration_id = 12 AND state_id = l_current_state_id ) THEN INSERT INTO vyr.mvtables_modified ( "
    "registration_id , state_id ) VALUES ( 12 , l_current_state_id ) ; END IF ; END ; END PROCEDURE ";
// Delete and update share these definitions. The insert spells out its own because it also needs
// l_rowid and l_num_ids for drawing a row id.
constexpr const char* kDefineShort =
    " DEFINE GLOBAL G_edit_state INTEGER DEFAULT 1 ; DEFINE GLOBAL C_edit_state_start INTEGER DEFAULT 2 ; DEFINE "
    "l_current_state_id BIGINT ; DEFINE ret_code INTEGER ; DEFINE err_msg VARCHAR ( 255 ) ; BEGIN";
// There is no comma at either end, so the text around it supplies the " , " before the row id
// parameter.
constexpr const char* kDecls =
    " new_c1_val char ( 10 ) , new_c2_val varchar ( 40 ) , new_c3_val decimal ( 8 , 2 ) , new_c4_val st_point";

// The array position is the kind passed to the generator: 0 insert, 1 delete, 2 update.
TEST(InformixMvProcedures, TheStandardFormsTurnEachEditIntoAddsAndDeletesRows) {
  // A caller's row id of 7 is stored as 7; a NULL one makes the ELSE branch call i12_get_ids and
  // store its first result. The row id comes after the value columns in the INSERT, although it is
  // first in kLotColumns.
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
  // The row's own state decides. With current state 8, deleting row 7 of state 5 leaves the adds
  // row alone and records ( 5 , 7 , 8 ) in d12; deleting row 7 of state 8 removes it from a12.
  const std::string remove =
      std::string(" CREATE PROCEDURE editor1.v12_delete ( old_VYR_STATE_ID_val BIGINT , old_objectid_val INT )") +
      kDefineShort + kP504 + kPW + kPS +
      " /** INSERT INTO deletes or DELETE FROM adds table as appropriate. **/ IF old_VYR_STATE_ID_val != "
      "l_current_state_id THEN /** INSERT INTO deletes table. **/ INSERT INTO gis:'editor1'.d12 ( VYR_STATE_ID , "
      "VYR_DELETES_ROW_ID , DELETED_AT ) VALUES ( old_VYR_STATE_ID_val , old_objectid_val , l_current_state_id ) ; ELSE "
      "/** DELETE FROM adds table. **/ DELETE FROM gis:'editor1'.a12 WHERE objectid = old_objectid_val AND VYR_STATE_ID "
      "= old_VYR_STATE_ID_val ; END IF ;" +
      kPM;
  // The row id check runs before the writable check and before the state is read. With current
  // state 8, a row of state 5 gets a new adds row stamped 8 plus a deletes row ( 5 , id , 8 ), so
  // its old values remain for other states; a row of state 8 is changed in place.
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
    // The null first argument suffices because a registration without archiving needs no history
    // lookup.
    ASSERT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(), kLotColumns, kLotTypes, kind, &sql), 0);
    EXPECT_EQ(blanks_normalised(sql), want[kind]);
  }
  // The delete's text does not depend on the columns; another kind writes nothing.
  std::u16string sql = u"left over";
  // A bad column name and an empty type are accepted for the delete since neither enters its text.
  // The leftover string also shows that the output is replaced, not appended to.
  ASSERT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(), {u"not a name"}, {{}}, 1, &sql), 0);
  EXPECT_EQ(blanks_normalised(sql), remove);
  // Kind 3 counts as success with no text, so a caller has to look at the string as well as the
  // return code. The delete text from the call before must be gone.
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
    // Comparing two booleans checks both directions at once: the code must be present for kind 2
    // and absent for kinds 0 and 1.
    EXPECT_EQ(t.find("-20499") != std::string::npos, kind == 2);
    EXPECT_EQ(t.find("i12_get_ids ( 2 , 1 )") != std::string::npos, kind == 0);
    // The list spells the state column in lower case, so a parameter built from it like any value
    // column would have exactly this name.
    EXPECT_EQ(t.find("new_vyr_state_id_val"), std::string::npos) << "a new state is never a parameter";
  }
}

// Each trigger's arguments are its procedure's parameters, one for one in order: new.c to
// new_c_val, old.c to old_c_val.
TEST(InformixMvProcedures, EachTriggersArgumentsAreItsProceduresParameters) {
  DB_REGINFO reg = mv_lots();
  // mv_lots leaves the view name empty, and the trigger text is made from this registration, so
  // the name is filled in here.
  vyr::core::wcopy(reg.imv_view_name, DB_REGINFO_TABLE_LEN, u"lots_mv");
  // The names a region of the text lists, in order, as a procedure's parameters are
  // spelt: new.c and new_c_val alike give new_c_val.
  const auto names = [](const std::string& region) {
    std::vector<std::string> out;
    // The lazy \w+? lets the optional group take the _val ending: new_c1_val splits into new, c1
    // and _val. A greedy match would swallow the ending, and the rebuilt name would be
    // new_c1_val_val.
    static const std::regex name(R"((new|old)[._](\w+?)(_val)?\b)");
    for (auto it = std::sregex_iterator(region.begin(), region.end(), name); it != std::sregex_iterator(); ++it) {
      std::string column = (*it)[2];
      // Without this the lower-case spelling would compare unequal to the procedure's
      // old_VYR_STATE_ID_val; a name already in upper case passes through unchanged.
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
    // Cutting at the call keeps names earlier in the trigger out of the comparison. If the call
    // were absent, find would give npos and substr would throw, failing the test.
    const std::vector<std::string> args = names(t.substr(call));
    // The body repeats the parameter names many times, so the text is cut before the first
    // definition to leave the parameter list alone.
    const std::vector<std::string> params = names(p.substr(0, p.find(" DEFINE GLOBAL")));
    EXPECT_EQ(args, params);
    // This stops two empty lists from passing as equal. The shortest real list is the delete's,
    // with the old state and the old row id.
    EXPECT_GE(params.size(), 2u);
  }
}

// Names that are not plain are refused before any text; an archiving registration
// whose history cannot be looked up writes nothing.
TEST(InformixMvProcedures, OtherFormsAndBadNamesWriteNothing) {
  std::u16string sql;
  // Archiving is on, but there is neither a history argument nor a first argument to look one up
  // with, hence the pointer error.
  EXPECT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(DB_REG_MULTIVERSION | DB_REG_ARCHIVING), kLotColumns, kLotTypes,
                                     0, &sql),
            QO_INVALID_POINTER);
  EXPECT_TRUE(sql.empty());
  // The fourth member, the column for the end of a row's validity, carries the bad text; the other
  // four are plain names.
  vyr::informix::MvHistory pasted{u"gis:editor1.lots_h", u"objectid", u"kwx_from_date", u"x; drop table lots",
                                  u"gis:editor1.i13_get_ids"};
  // With the history supplied no lookup is needed, so the name check is what refuses it, and the
  // code differs from the case above.
  EXPECT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(DB_REG_MULTIVERSION | DB_REG_ARCHIVING), kLotColumns, kLotTypes,
                                     0, &sql, &pasted),
            QO_INVALID_PARAM_VALUE);
  EXPECT_TRUE(sql.empty());
  DB_REGINFO bad = mv_lots();
  vyr::core::wcopy(bad.owner, DB_REGINFO_NAME_LEN, u"editor1.x; --");
  // Kind 1 ignores the column names, so the owner alone can cause this refusal.
  EXPECT_EQ(db_mv_procedure_make_sql(nullptr, bad, kLotColumns, kLotTypes, 1, &sql), QO_INVALID_PARAM_VALUE);
  // The same sort of column name that the delete accepts is refused for an insert, which writes
  // column names into its text.
  EXPECT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(), {u"objectid", u"c 1"}, {kLotTypes[0], kLotTypes[1]}, 0, &sql),
            QO_INVALID_PARAM_VALUE);
  EXPECT_TRUE(sql.empty());
}


// ---- the DEFAULT-version forms (a registration without the standard-edit flag) ----

// The pieces as the forms are made of them, blanks normalised.
constexpr const char* kDefaultGlobals =
    " DEFINE GLOBAL G_default_version_set BOOLEAN DEFAULT 'f' ; DEFINE GLOBAL G_edit_mode_default BOOLEAN DEFAULT 't' "
    "; DEFINE GLOBAL G_edit_state INTEGER DEFAULT 1 ; DEFINE GLOBAL G_version_owner VARCHAR(32) DEFAULT 'vyr' ; DEFINE "
    "GLOBAL G_version_name VARCHAR(64) DEFAULT 'DEFAULT' ; DEFINE GLOBAL C_edit_state_start INTEGER DEFAULT 2 ; "
    "DEFINE GLOBAL C_vyr_dba VARCHAR ( 128 ) DEFAULT 'vyr' ; DEFINE GLOBAL C_default_version VARCHAR ( 32 ) DEFAULT "
    "'DEFAULT' ; DEFINE l_current_state_id BIGINT ;";
// Insert only: these receive the two results of the row id routine.
constexpr const char* kDgi = " DEFINE l_rowid BIGINT ; DEFINE l_num_ids BIGINT ;";
// Delete and update only: the lineage name and new state serve the branching call, and the count
// holds the result of the sublineage check.
constexpr const char* kDge = " DEFINE l_current_lineage_name BIGINT ; DEFINE l_new_state_id BIGINT ; DEFINE l_edit_count INTEGER ;";
// This closes the definitions and opens the body, so whatever extra variables a form has must be
// placed before it.
constexpr const char* kDr = " DEFINE ret_code INTEGER ; DEFINE err_msg VARCHAR ( 255 ) ; BEGIN";
// The IF opened here is split over three pieces: kSw supplies its ELSE and kPMD its END IF.
// G_edit_mode_default starts as 't', so a session that has not changed it takes the DEFAULT
// branch.
constexpr const char* kStd = " IF G_edit_mode_default = 'f' THEN /** Begin STANDARD edit mode. **/";
constexpr const char* kSw = " /** End STANDARD edit mode. **/ ELSE /** Begin DEFAULT edit mode. **/";
// The flag starts as 'f', so a fresh session passes this check. The code follows the same offset,
// -507 less 20000.
constexpr const char* kP507 =
    " /** Raise QO_MVV_SET_DEFAULT ( -507 ) error if appropriate. **/ IF G_default_version_set THEN LET ret_code = "
    "-20507 /* QO_MVV_SET_DEFAULT (-507) */ ; LET err_msg = 'Call SET_DEFAULT routine before attempting to edit the "
    "DEFAULT version.' ; RAISE EXCEPTION -746, ret_code, err_msg ; END IF ;";
// This stands in both branches of the insert, each of which needs l_rowid set before its own
// INSERT.
constexpr const char* kPR =
    " /** Generate new ROWID value if appropriate. **/ IF new_objectid_val IS NOT NULL THEN LET l_rowid = "
    "new_objectid_val ; ELSE EXECUTE FUNCTION gis:editor1.i12_get_ids ( 2 , 1 ) INTO l_rowid , l_num_ids ; END IF ;";
// Name and owner together pick the version. The insert has no use for the lineage name, as it does
// not create a branch state.
constexpr const char* kDS =
    " /** Get current STATE_ID value for DEFAULT version. **/ SELECT v.state_id INTO l_current_state_id FROM "
    "vyr.versions v WHERE v.name = C_default_version AND v.owner = C_vyr_dba ;";
// Delete and update may have to create a state below the current one, and new_branch_state takes
// the lineage name as well as the state id.
constexpr const char* kDSL =
    " /** Get current STATE_ID / LINEAGE_NAME values for DEFAULT version. **/ SELECT s.state_id, s.lineage_name INTO "
    "l_current_state_id, l_current_lineage_name FROM vyr.states s WHERE s.state_id = ( SELECT v.state_id FROM "
    "vyr.versions v WHERE v.name = C_default_version AND v.owner = C_vyr_dba ) ;";
// The lock comes before the count so that no other session can add a deletes row between the count
// and the edit that relies on it.
constexpr const char* kLK = " /** LOCK deletes table in exclusive mode. **/ LOCK TABLE gis:'editor1'.d12 IN EXCLUSIVE MODE ;";
// Read it from the inside out: deletes rows of this row id made after the current state, the
// lineages those states belong to, then whether the current state is in one of them. With DEFAULT
// at 5 and the row deleted at 8, the count is above 0 if a lineage holding 8 also holds 5, and 0
// if none does.
constexpr const char* kEC =
    " /** Check if row has been edited in sublineage. **/ SELECT COUNT ( * ) INTO l_edit_count FROM vyr.state_lineages "
    "WHERE lineage_id = l_current_state_id AND lineage_id IN ( SELECT DISTINCT lineage_id FROM vyr.state_lineages "
    "WHERE lineage_name IN ( SELECT lineage_name FROM vyr.state_lineages WHERE lineage_id IN ( SELECT deleted_at FROM "
    "gis:'editor1'.d12 WHERE vyr_deletes_row_id = old_objectid_val AND deleted_at > l_current_state_id ) ) ) ;";
// The last LET matters to what follows: the adds, deletes and modified-table rows written
// afterwards are stamped with the new state because they read l_current_state_id.
constexpr const char* kNS =
    " /** Create a new edit state. **/ EXECUTE FUNCTION vyr.new_branch_state ( l_current_state_id , "
    "l_current_lineage_name ) INTO ret_code , err_msg , l_new_state_id ; IF ret_code != 0 THEN RAISE EXCEPTION -746 , "
    "ret_code , err_msg ; END IF ; /** Set current state to new edit state. **/ LET l_current_state_id = "
    "l_new_state_id ;";
// Differs from kIAu in one value: an insert stores l_rowid, given or drawn, where an update keeps
// old_objectid_val.
constexpr const char* kIAi =
    " /** INSERT INTO adds table. **/ INSERT INTO gis:'editor1'.a12 ( c1 , c2 , c3 , c4 , objectid , VYR_STATE_ID ) "
    "VALUES ( new_c1_val , new_c2_val , new_c3_val , new_c4_val , l_rowid , l_current_state_id ) ;";
constexpr const char* kIAu =
    " /** INSERT INTO adds table. **/ INSERT INTO gis:'editor1'.a12 ( c1 , c2 , c3 , c4 , objectid , VYR_STATE_ID ) "
    "VALUES ( new_c1_val , new_c2_val , new_c3_val , new_c4_val , old_objectid_val , l_current_state_id ) ;";
// Both states are kept: VYR_STATE_ID is that of the row being hidden, DELETED_AT the state in
// which it is hidden.
constexpr const char* kID =
    " /** INSERT INTO deletes table. **/ INSERT INTO gis:'editor1'.d12 ( VYR_STATE_ID , VYR_DELETES_ROW_ID , "
    "DELETED_AT ) VALUES ( old_VYR_STATE_ID_val , old_objectid_val , l_current_state_id ) ;";
// The state is part of the condition because one row id can have an adds row in several states.
constexpr const char* kDA =
    " /** DELETE FROM adds table. **/ DELETE FROM gis:'editor1'.a12 WHERE objectid = old_objectid_val AND "
    "VYR_STATE_ID = old_VYR_STATE_ID_val ;";
constexpr const char* kUA =
    " /** UPDATE adds table. **/ UPDATE gis:'editor1'.a12 SET c1 = new_c1_val , c2 = new_c2_val , c3 = new_c3_val , "
    "c4 = new_c4_val WHERE objectid = old_objectid_val AND VYR_STATE_ID = old_VYR_STATE_ID_val ;";
// An opening without its END IF, as is kEE below; the expected texts add the closings where the
// nesting needs them.
constexpr const char* kEO = " IF old_VYR_STATE_ID_val != l_current_state_id THEN";
constexpr const char* kEE = " IF l_edit_count > 0 THEN";
// The modified-tables row only for a state other than 0, and only when it is absent.
constexpr const char* kPMD =
    " /** End DEFAULT edit mode. **/ END IF ; /** INSERT INTO mvtables_modified if appropriate. **/ IF "
    "l_current_state_id > 0 THEN IF NOT EXISTS ( SELECT 1 FROM vyr.mvtables_modified WHERE registration_id = 12 AND "
    "state_id = l_current_state_id ) THEN INSERT INTO vyr.mvtables_modified ( registration_id , state_id ) VALUES ( 12 "
    ", l_current_state_id ) ; END IF ; END IF ; END ; END PROCEDURE ";

// Joining a literal and a const char* with + does not compile, so one operand of the first + has
// to be a std::string.
std::string s(const char* a) { return a; }

TEST(InformixMvProcedures, WithoutTheStandardFlagTheDefaultVersionIsEditedDirectly) {
  // State 0 goes into the business table lots, which takes no state column; any other state goes
  // into a12 stamped with that state.
  const std::string insert =
      " CREATE PROCEDURE editor1.v12_insert (" + s(kDecls) + " , new_objectid_val INT )" + kDefaultGlobals + kDgi + kDr +
      kStd + kP504 + kPW + kPS + kPR + kIAi + kSw + kP507 + kPR + kDS +
      " /** INSERT INTO business or adds table as appropriate. **/ IF l_current_state_id = 0 THEN /** INSERT INTO "
      "business table. **/ INSERT INTO gis:editor1.lots ( c1 , c2 , c3 , c4 , objectid ) VALUES ( new_c1_val , "
      "new_c2_val , new_c3_val , new_c4_val , l_rowid ) ; ELSE" + kIAi + " END IF ;" + kPMD;
  // Say DEFAULT is at 5 and new_branch_state would return 9. Row 7 of state 3 is recorded as ( 3 ,
  // 7 , 5 ) when the count is 0 and as ( 3 , 7 , 9 ) when it is above 0. Row 7 of state 5 is
  // removed from a12 with a count of 0, otherwise recorded as ( 5 , 7 , 9 ). At state 0 with a
  // count of 0 the business row itself is deleted.
  const std::string remove =
      " CREATE PROCEDURE editor1.v12_delete ( old_VYR_STATE_ID_val BIGINT , old_objectid_val INT )" +
      s(kDefaultGlobals) + kDge + kDr + kStd + kP504 + kPW + kPS +
      " /** INSERT INTO deletes or DELETE FROM adds table as appropriate. **/" + kEO + kID + " ELSE" + kDA + " END IF ;" +
      kSw + kP507 + kDSL + kLK + kEC + " IF l_current_state_id = 0 THEN" + kEE + kNS + kID +
      " ELSE /** DELETE FROM business table. **/ DELETE FROM gis:editor1.lots WHERE objectid = old_objectid_val ; END "
      "IF ; ELSE" + kEO + kEE + kNS + " END IF ;" + kID + " ELSE" + kEE + kNS + kID + " ELSE" + kDA +
      " END IF ; END IF ; END IF ;" + kPMD;
  // The row id check stands ahead of the mode test, so it covers both branches. The DEFAULT branch
  // decides as the delete does, but each deletes row is paired with an adds row holding the new
  // values, and the in-place cases update the business or adds row.
  const std::string update =
      " CREATE PROCEDURE editor1.v12_update (" + s(kDecls) +
      " , new_objectid_val INT , old_VYR_STATE_ID_val BIGINT , old_objectid_val INT )" + kDefaultGlobals + kDge + kDr +
      " /** Raise QO_MVV_ROWID_UPDATE ( -499 ) error if appropriate. **/ IF new_objectid_val != old_objectid_val THEN "
      "LET ret_code = -20499 /* QO_MVV_ROWID_UPDATE (-499) */ ; LET err_msg = 'Cannot update multiversion view "
      "ROWID.' ; RAISE EXCEPTION -746, ret_code, err_msg ; END IF ;" +
      kStd + kP504 + kPW + kPS +
      " /** INSERT INTO adds / deletes tables , or UPDATE adds table as appropriate. **/" + kEO + kIAu + kID + " ELSE" +
      kUA + " END IF ;" + kSw + kP507 + kDSL + kLK + kEC + " IF l_current_state_id = 0 THEN" + kEE + kNS + kIAu + kID +
      " ELSE /** UPDATE business table. **/ UPDATE gis:editor1.lots SET c1 = new_c1_val , c2 = new_c2_val , c3 = "
      "new_c3_val , c4 = new_c4_val WHERE objectid = old_objectid_val ; END IF ; ELSE" + kEO + kEE + kNS + " END IF ;" +
      kIAu + kID + " ELSE" + kUA + " END IF ; END IF ;" + kPMD;
  const std::string want[] = {insert, remove, update};
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    std::u16string sql;
    ASSERT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(DB_REG_MULTIVERSION), kLotColumns, kLotTypes, kind, &sql), 0);
    EXPECT_EQ(blanks_normalised(sql), want[kind]);
    // Without archiving there are no timestamps and no history statements.
    EXPECT_EQ(vyr::core::narrow(sql).find("timestamp"), std::string::npos);
  }
}

// Every IF of a text is closed, whichever form and whether or not it archives.
TEST(InformixMvProcedures, EachFormsBlocksAreClosed) {
  const vyr::informix::MvHistory history{u"gis:editor1.lots_h", u"h_objectid", u"kwx_from_date", u"kwx_to_date",
                                         u"gis:editor1.i13_get_ids"};
  for (int32_t flags : {DB_REG_MULTIVERSION | DB_REG_HAS_MV_VIEW, DB_REG_MULTIVERSION,
                        DB_REG_MULTIVERSION | DB_REG_ARCHIVING})
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(std::to_string(flags) + " " + std::to_string(kind));
      std::u16string sql;
      // The history is passed for every form, so the archiving one can be built with a null first
      // argument too.
      ASSERT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(flags), kLotColumns, kLotTypes, kind, &sql, &history), 0);
      std::string t = blanks_normalised(sql);
      // Comments out first: they mention IF nowhere, but stay safe.
      t = std::regex_replace(t, std::regex(R"(/\*.*?\*/)"), "");
      const auto count = [&](const std::regex& r) {
        return std::distance(std::sregex_iterator(t.begin(), t.end(), r), std::sregex_iterator());
      };
      // An opening IF is one not preceded by "D ", which keeps the IF of END IF out of the first
      // count. In "THEN IF NOT EXISTS" the letter before the blank is N, so that one counts.
      EXPECT_EQ(count(std::regex(R"((^|[^D] )IF )")), count(std::regex(R"(END IF ;)")));
      // One BEGIN pairs with the single END before END PROCEDURE; the mode comments have been
      // stripped by now.
      EXPECT_EQ(count(std::regex(R"(\bBEGIN\b)")), 1);
    }
}

// With archiving the DEFAULT edits keep the history table in step: an insert opens a
// history row after the row id is drawn; a delete or update of a row of the resulting
// state changes its open history row, any other (a committed row of state 0 included)
// closes it, an update then opening a new one with the row id among its columns.
TEST(InformixMvProcedures, ArchivingDefaultEditsKeepTheHistoryRowsInStep) {
  const vyr::informix::MvHistory history{u"gis:editor1.lots_h", u"h_objectid", u"kwx_from_date", u"kwx_to_date",
                                         u"gis:editor1.i13_get_ids"};
  std::string text[3];
  for (int kind = 0; kind < 3; ++kind) {
    std::u16string sql;
    ASSERT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(DB_REG_MULTIVERSION | DB_REG_ARCHIVING), kLotColumns,
                                       kLotTypes, kind, &sql, &history),
              0);
    text[kind] = blanks_normalised(sql);
  }
  // The year 9999 value marks a history row as open: an insert stores it as the end date, and
  // later edits find the row by it.
  const std::string ts =
      " /** Get timestamp values for history table columns. **/ LET l_current_timestamp = CURRENT ; LET "
      "l_maximum_timestamp = DATETIME(9999-12-31 23:59:59.00000) YEAR TO FRACTION(5) ;";
  // History rows have ids of their own, drawn from i13_get_ids and not from the i12 routine of the
  // table itself.
  const std::string hn =
      " /** Generate new ROWID value for history table. **/ EXECUTE FUNCTION gis:editor1.i13_get_ids ( 2 , 1 ) INTO "
      "l_history_rowid , l_num_ids ;";
  // Closing sets the end date to now. The row then no longer meets the >= condition, so the next
  // edit of this row id passes over it.
  const std::string hc =
      " UPDATE gis:editor1.lots_h SET kwx_to_date = l_current_timestamp WHERE objectid = old_objectid_val AND "
      "kwx_to_date >= l_maximum_timestamp ;";
  // The state compared is the one after any branching. A row of state 5 edited at 5 qualifies; if
  // the edit branched to 9 it does not; 0 against 0 is equal but fails the second test.
  const std::string own = " IF old_VYR_STATE_ID_val = l_current_state_id AND l_current_state_id > 0 THEN";
  const std::string vars = " DEFINE l_current_timestamp DATETIME YEAR TO SECOND ; DEFINE l_maximum_timestamp DATETIME YEAR TO SECOND ;";
  // The insert: its variables, then after the business-or-adds insert the history row,
  // the row id after the value columns.
  EXPECT_NE(text[0].find(std::string(kDgi) + vars + " DEFINE l_history_rowid BIGINT ;" + kDr), std::string::npos);
  // The match starts at the END IF of the business-or-adds choice and runs into kPMD, so the
  // history row is written for both outcomes and is the last step of the DEFAULT branch.
  EXPECT_NE(text[0].find(" END IF ;" + ts + hn +
                         " /** INSERT INTO history table. **/ INSERT INTO gis:editor1.lots_h (c1 , c2 , c3 , c4 , "
                         "objectid , kwx_from_date , kwx_to_date , h_objectid ) VALUES ( new_c1_val , new_c2_val , "
                         "new_c3_val , new_c4_val , l_rowid , l_current_timestamp , l_maximum_timestamp , "
                         "l_history_rowid ) ;" +
                         kPMD),
            std::string::npos)
      << text[0];
  // The row id is drawn (standard and DEFAULT branch) before the DEFAULT state is read.
  EXPECT_LT(text[0].rfind(kPR), text[0].find(kDS));
  // The delete.
  EXPECT_NE(text[1].find(std::string(kDge) + vars + kDr), std::string::npos);
  // A row of the current state loses its open history row altogether; for any other row the
  // history stays and is given an end date.
  EXPECT_NE(text[1].find(ts + " /** DELETE FROM / UPDATE history table as appropriate. **/" + own +
                         " /** DELETE FROM history table. **/ DELETE FROM gis:editor1.lots_h WHERE objectid = "
                         "old_objectid_val AND kwx_to_date >= l_maximum_timestamp ; ELSE /** UPDATE history table. "
                         "**/" +
                         hc + " END IF ;" + kPMD),
            std::string::npos)
      << text[1];
  // The update: the history insert lists the row id among the columns, in list order.
  EXPECT_NE(text[2].find(std::string(kDge) + vars + " DEFINE l_history_rowid BIGINT ; DEFINE l_num_ids BIGINT ;" + kDr),
            std::string::npos);
  // When the row belongs to the current state, the open history row takes the new values and keeps
  // its dates. Otherwise the old row is closed first and the new one inserted after it; the
  // reverse order would let the closing UPDATE match the new row as well.
  EXPECT_NE(text[2].find(ts + " /** UPDATE / INSERT INTO history table as appropriate. **/" + own +
                         " /** UPDATE history table. **/ UPDATE gis:editor1.lots_h SET c1 = new_c1_val , c2 = "
                         "new_c2_val , c3 = new_c3_val , c4 = new_c4_val WHERE objectid = old_objectid_val AND "
                         "kwx_to_date >= l_maximum_timestamp ; ELSE /** UPDATE history table. **/" +
                         hc + hn +
                         " /** INSERT INTO history table. **/ INSERT INTO gis:editor1.lots_h (objectid , c1 , c2 , c3 "
                         ", c4 , kwx_from_date , kwx_to_date , h_objectid ) VALUES ( new_objectid_val , new_c1_val , "
                         "new_c2_val , new_c3_val , new_c4_val , l_current_timestamp , l_maximum_timestamp , "
                         "l_history_rowid ) ; END IF ;" +
                         kPMD),
            std::string::npos)
      << text[2];
  // The standard branch keeps no history: the history table first appears after the
  // DEFAULT branch began.
  for (const std::string& t : text) EXPECT_GT(t.find("lots_h"), t.find(kSw));
}

// The admin the generated procedures compare with is the instance's admin name.
TEST(InformixMvProcedures, TheDefaultVersionsOwnerIsTheAdminName) {
  std::u16string sql;
  ASSERT_EQ(db_mv_procedure_make_sql(nullptr, mv_lots(DB_REG_MULTIVERSION), kLotColumns, kLotTypes, 1, &sql), 0);
  // The name is read at run time here, whereas kDefaultGlobals spells it out as 'vyr'. The delete
  // is used because its text needs no column names.
  EXPECT_NE(vyr::core::narrow(sql).find("C_vyr_dba VARCHAR ( 128 ) DEFAULT '" + vyr::core::narrow(vyr::informix::db_admin_name()) + "'"),
            std::string::npos);
}

}  // namespace
