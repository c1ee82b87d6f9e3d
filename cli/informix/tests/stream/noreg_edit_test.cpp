// Edits of a table without registration on Informix: an insert once the user's right to
// insert is read, updates of one row by the key column the no-registration mode names
// (the key travelling last), and deletes by ids over that key; a user without the right,
// or an update without the mode, sends no statement.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_insert.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

constexpr const char* kPermissionsSql =
    " SELECT tabauth  FROM informix.systabauth au ,       informix.systables tab  WHERE au.tabid = tab.tabid  AND ( "
    "au.grantee = ?    OR au.grantee = 'public'    OR au.grantee IN (      SELECT sr.rolename      FROM "
    "informix.sysroleauth sr      WHERE sr.grantee = ? ) )  AND tab.owner = ?  AND tab.tabname = ?  UNION  SELECT "
    "'SU-ID----'  FROM informix.sysusers su  WHERE su.usertype = 'D'  AND ( su.username = ?    OR su.username = "
    "'public'    OR su.username IN (      SELECT sr.rolename      FROM   informix.sysroleauth sr      WHERE  "
    "sr.grantee = ? ) ) ";

class InformixNoRegEdit : public ifxtest::ScriptedStream {
 protected:
  void expect(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_);
  }
  // editor1's rights on ann.plain as systabauth's letters.
  void expect_rights(const char* tabauth) {
    expect(kPermissionsSql);
    odbc_.binds({"editor1", "editor1", "ann", "plain", "editor1", "editor1"});
    odbc_.column("tabauth", SQL_WVARCHAR, 10, 0, false);
    odbc_.row({tabauth});
  }
  void expect_described() {
    expect("SELECT code, descr FROM ann.plain ");
    odbc_.column("code", SQL_INTEGER, 10, 0, false);
    odbc_.column("descr", SQL_VARCHAR, 20, 0, true);
  }
};

TEST_F(InformixNoRegEdit, RowsGoInAndAreEditedByTheModesKey) {
  // The insert: the right read first, the columns described, the row bound in order.
  expect_rights("s--i-----");
  expect_described();
  expect("INSERT INTO ann.plain (code, descr) VALUES (?,?)");
  odbc_.binds({"1", "p"});
  const VYRWCHAR* columns[] = {u"code", u"descr"};
  ASSERT_EQ(DB_stream_init_insert_noreg_table(stream_, u"ann.plain", 2, columns), 0);
  int32_t code = 1;
  VYRWCHAR descr[21] = u"p";
  void* values[] = {&code, descr};
  int16_t given[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, given, values, 0, 0), 0);
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);

  // One row by the key: the set column, then the key's value each row carries last.
  VYRWCHAR descr_name[DB_COLUMN_NAME_LEN] = u"descr", key_slot[DB_COLUMN_NAME_LEN] = u"";
  VYRWCHAR* set[] = {descr_name, key_slot};
  EXPECT_EQ(DB_stream_init_set_noreg_row(stream_, u"ann.plain", 2, set), QO_NOT_SET_UP) << "no mode, no key";
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"ann.plain", u"code", 1), 0);
  expect_rights("sU-------");
  ASSERT_EQ(DB_stream_init_set_noreg_row(stream_, u"ann.plain", 2, set), 0);
  EXPECT_EQ(vyr::core::wstr(key_slot), u"code") << "the key's slot takes its name";
  DB_COLUMN_DEF defs[2] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"descr");
  defs[0].type = DB_CT_STRING;
  defs[0].size = 20;
  vyr::core::wcopy(defs[1].name, DB_COLUMN_NAME_LEN, u"code");
  defs[1].type = DB_CT_INTEGER;
  defs[1].size = 4;
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs), 0);
  expect("UPDATE /*+AVOID_FULL(ann.plain)*/ ann.plain SET descr = ? WHERE code = ?");
  odbc_.binds({"q", "3"});
  odbc_.row_count(1);
  odbc_.next_execution();
  odbc_.binds({"q", "99"});
  odbc_.row_count(0);
  VYRWCHAR q[21] = u"q";
  int32_t key = 3;
  void* row[] = {q, &key};
  EXPECT_EQ(DB_stream_execute_update_row(stream_, given, row, 0, nullptr, 0), 0);
  key = 99;
  EXPECT_EQ(DB_stream_execute_update_row(stream_, given, row, 0, nullptr, 0), QO_NO_ROWS_UPDATED) << "no such key";

  // A key of text is bound as the text it is.
  EXPECT_EQ(DB_stream_close(stream_, 1, 0), 0);
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"ann.plain", u"descr", 1), 0);
  VYRWCHAR code_name[DB_COLUMN_NAME_LEN] = u"code", text_slot[DB_COLUMN_NAME_LEN] = u"";
  VYRWCHAR* by_text[] = {code_name, text_slot};
  expect_rights("sU-------");
  ASSERT_EQ(DB_stream_init_set_noreg_row(stream_, u"ann.plain", 2, by_text), 0);
  DB_COLUMN_DEF text_defs[2] = {defs[1], defs[0]};
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, text_defs), 0);
  expect("UPDATE /*+AVOID_FULL(ann.plain)*/ ann.plain SET code = ? WHERE descr = ?");
  odbc_.binds({"7", "q"});
  odbc_.row_count(1);
  int32_t seven = 7;
  void* text_row[] = {&seven, q};
  EXPECT_EQ(DB_stream_execute_update_row(stream_, given, text_row, 0, nullptr, 0), 0);

  // Deletes by ids go by the mode's key, whatever the registration record names, in the
  // mode's table as its names are stored.
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"ann.plain", u"code", 1), 0);
  expect("DELETE FROM VYRSCRIPT:ANN.PLAIN WHERE code IN (1,2)");
  odbc_.row_count(2);
  DB_REGINFO none{};
  none.registration_id = -1;
  const int64_t ids[] = {1, 2};
  EXPECT_EQ(DB_stream_delete_by_ids(stream_, &none, ids, 2), 0);
}

TEST_F(InformixNoRegEdit, AUserWithoutTheRightSendsNoEdit) {
  expect_rights("s--------");
  const VYRWCHAR* columns[] = {u"code", u"descr"};
  EXPECT_EQ(DB_stream_init_insert_noreg_table(stream_, u"ann.plain", 2, columns), QO_NO_PERMISSIONS);
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"ann.plain", u"code", 1), 0);
  expect_rights("s--i-----");
  VYRWCHAR descr_name[DB_COLUMN_NAME_LEN] = u"descr", key_slot[DB_COLUMN_NAME_LEN] = u"";
  VYRWCHAR* set[] = {descr_name, key_slot};
  EXPECT_EQ(DB_stream_init_set_noreg_row(stream_, u"ann.plain", 2, set), QO_NO_PERMISSIONS) << "insert is no update";
  // A column that is no plain name never reaches a text.
  ASSERT_EQ(DB_stream_set_noreg_dml_mode(stream_, u"ann.plain", u"code; drop table x", 1), 0);
  expect_rights("sU-------");
  EXPECT_EQ(DB_stream_init_set_noreg_row(stream_, u"ann.plain", 2, set), QO_INVALID_NAME);
}

}  // namespace
