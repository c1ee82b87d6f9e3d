// The root's store over the scripted client: a registration's row ids from its pipe and
// sequence, given back to the pipe, the registry scans it hands the manager, and the
// names and records of its archive list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "instance/ora_store.h"
#include "vyr/archive_record.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;

class OraStoreTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"MAP";
    inst.admin_schema = u"VYR";
    script.pipes_clear();
  }
  void registration() {
    script.expect("SELECT /* TULO PLK_7 */ registration_id,table_name,owner,rowid_column,description,object_flags,"
                  "registration_date,config_keyword,minimum_id,imv_view_name FROM  VYR.table_registry WHERE "
                  "registration_id = :id");
    for (int i = 0; i < 10; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 320);
    script.binds({":id 3/4=7"});
    script.row({"7", "ROADS", "MAP", "OBJECTID", nullptr, "3", "1700000000", nullptr, nullptr, nullptr});
  }
  OraStore store;
};

TEST_F(OraStoreTest, RowIdsComeFromThePipeOrTheSequenceAndGoBackToThePipe) {
  registration();
  script.expect("DECLARE pipe_result  INTEGER; temporary    INTEGER; BEGIN /* Wendal plsql */ pipe_result := "
                "DBMS_PIPE.RECEIVE_MESSAGE (:pipe_name,0); :pipe_result := pipe_result;IF pipe_result = 0 THEN "
                "DBMS_PIPE.UNPACK_MESSAGE (temporary); :id_start := temporary; DBMS_PIPE.UNPACK_MESSAGE (temporary); "
                ":id_count := temporary; END IF;:sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN "
                "DBMS_PIPE.RESET_BUFFER; :sql_code := SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":pipe_name 5/30=Wendal_IdPipe7; :pipe_result 3/4=0; :id_start 3/8=0; :id_count 3/8=0; "
                ":sql_code 3/4=0; :error_string 5/1024="});
  script.output(":pipe_result", "1");
  script.output(":sql_code", "0");
  script.expect("SELECT MAP.R7.NEXTVAL FROM dual");
  script.column("NEXTVAL", SQLT_NUM, 22, 0, -127);
  script.row({"17"});
  int64_t first = 0, got = 0;
  ASSERT_EQ(store.registration_ids_get(&inst, u"", u"MAP", 7, 2, 16, &first, &got), 0);
  EXPECT_EQ(first, 17);
  EXPECT_EQ(got, 16);
  ASSERT_EQ(inst.rowid_pipe_empty.size(), 1u) << "the empty pipe is noted for the registration";
  EXPECT_GT(inst.rowid_pipe_empty[0].second, 0);

  script.expect("DECLARE pipe_result  INTEGER; temporary    INTEGER; BEGIN /* Wendal plsql */ DBMS_PIPE.RESET_BUFFER; "
                "temporary := :id_start; DBMS_PIPE.PACK_MESSAGE (temporary); temporary := :id_count; "
                "DBMS_PIPE.PACK_MESSAGE (temporary); pipe_result := DBMS_PIPE.SEND_MESSAGE (:pipe_name,4); "
                ":pipe_result := pipe_result;:sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN "
                ":sql_code := SQLCODE; :error_string := SQLERRM; END;");
  script.binds({":id_start 3/8=20; :id_count 3/8=13; :pipe_name 5/30=Wendal_IdPipe7; :pipe_result 3/4=0; "
                ":sql_code 3/4=0; :error_string 5/1024="});
  script.output(":pipe_result", "0");
  script.output(":sql_code", "0");
  EXPECT_EQ(store.registration_ids_return(&inst, u"", u"MAP", 7, 2, 20, 13), 0);
  // XML document ids come from the column's own generator (OraXmlIdsTest), not the pipe.
  EXPECT_EQ(script.faults(), "");
}

// The generator's base before its sequence is made: above the table's ids (or the
// registration's minimum) for the table's owner, who makes it at the first draw; a
// missing generator for another user.
TEST_F(OraStoreTest, BaseOfASequenceNotMadeYet) {
  struct Case {
    const char* what;
    const char16_t* user;
    const char* highest;  // null: no row id yet
    int rc;
    int64_t base;
  } cases[] = {
      {"an empty table", u"MAP", nullptr, 0, 1},
      {"rows there", u"MAP", "41", 0, 42},
      {"another user", u"EDITOR2", nullptr, QO_TABLE_NOEXIST, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.current_user = c.user;
    registration();
    script.expect("SELECT MAP.R7.CURRVAL FROM dual");
    script.fail(2289, "ORA-02289: sequence does not exist");
    if (c.rc == 0) {
      script.expect("SELECT MAX(OBJECTID) FROM MAP.ROADS");
      script.column("MAX", SQLT_NUM, 22);
      script.row({c.highest});
    }
    int64_t first = -1, got = -1;
    EXPECT_EQ(store.registration_ids_get(&inst, u"", u"MAP", 7, 2, 0, &first, &got), c.rc);
    if (c.rc == 0) EXPECT_EQ(first, c.base);
    EXPECT_EQ(script.faults(), "");
    EXPECT_EQ(script.counts().commits, 0);
    script.reset();
  }
}

int32_t archive_registration_of(void*, int64_t id, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = int32_t(id);
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"MAP");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  return 0;
}

// The manager's archive list finds a record by a name it splits and joins as the table
// exports do, and reads the record from the archive catalogue: never "not supported".
TEST_F(OraStoreTest, TheArchiveListTakesNamesAndRecordsFromTheBackEnd) {
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {}, owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
  ASSERT_EQ(store.table_parse_name(&inst, u"roads", database, owner, table), 0);
  EXPECT_EQ(vyr::core::narrow(owner), "MAP") << "the connected user's";
  EXPECT_EQ(vyr::core::narrow(table), "ROADS");
  VYRWCHAR full[DB_ARCHIVE_TABLE_LEN] = {};
  ASSERT_EQ(store.table_make_name(database, owner, table, full), 0);
  EXPECT_EQ(vyr::core::narrow(full), "MAP.ROADS");

  inst.common.hooks.registration_by_id_hook = archive_registration_of;
  script.expect("SELECT archiving_regid, history_regid, from_date, to_date,     archive_date,archive_flags FROM "
                "VYR.VYR_archives WHERE archiving_regid = :search_id");
  for (const char* c : {"ARCHIVING_REGID", "HISTORY_REGID", "FROM_DATE", "TO_DATE", "ARCHIVE_DATE", "ARCHIVE_FLAGS"})
    script.column(c, SQLT_CHR, 64);
  script.binds({":search_id 3/4=7"});
  script.row({"7", "7", "KWX_FROM_DATE", "KWX_TO_DATE", "1793514600", "0"});
  DB_ARCHIVE_INFO info{};
  ASSERT_EQ(store.archive_get_info(&inst, 7, -1, &info), 0);
  EXPECT_EQ(vyr::core::narrow(info.table_name), "MAP.ROADS");
  EXPECT_EQ(vyr::core::narrow(info.history_table_name), "MAP.ROADS") << "archived in place: its own history";
  EXPECT_EQ(info.archive_date, 1793514600);
  inst.common.hooks = DB_INSTANCE_HOOKS{};
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
