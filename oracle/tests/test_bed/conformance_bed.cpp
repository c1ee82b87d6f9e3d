// The back-end conformance suite's Oracle: instances opened over the scripted Oracle
// client, each open's statements scripted with the answers of a database holding the
// engine's tables. No Oracle runs here: the process and lock rows the shared state keeps
// live in a small model of the admin schema's tables (ora_shared_rows_model.h) that
// answers the store's blocks and queries as the installed packages do, so the cases on
// kept rows run and count them there. The client's faults and statements the Oracle
// grammar rejects fail the case.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/ora_connect.h"
#include "statement/ora_test_instance.h"
#include "layers/ora_layer_row_script.h"
#include "test_bed/ora_open_script.h"
#include "test_bed/ora_shared_rows_model.h"
#include "vyr/backend_api.h"
#include "vyr/oci/scripted.h"
#include "vyr/server_config.h"
#include "vyr/sm_registration.h"
#include "vyr/testing/backend_under_test.h"
#include "vyr_test_paths.h"

namespace {

class OracleBackendUnderTest : public vyr::testing::BackendUnderTest {
 public:
  bool SetUp(std::string* why) override {
    if (!manifest_read_) {
      *why = "the back-end's manifest could not be read";
      return false;
    }
    script_.discard();
    // The database holds the engine's tables, and no user's log-file catalogue.
    script_.absent_object("SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, "
                          "column_name,logfile_data_db, logfile_data_owner, logfile_data_table FROM ",
                          942, "table or view does not exist");
    script_.absent_object("DELETE FROM EDITOR1.vyr_logfile_data WHERE ", 942, "table or view does not exist");
    rows_.install(script_);
    vyr::ora::db_set_connect_retry_delay(0);
    return true;
  }
  DB_INSTANCE* Connect() override { return open(u"vyr", "VYR", 0); }
  DB_INSTANCE* ConnectEditor(int32_t vyr_id) override { return open(u"editor1", "EDITOR1", vyr_id); }
  void DisconnectAll() override {
    for (DB_INSTANCE* inst : instances_) DB_instance_close(inst);
    instances_.clear();
  }
  const std::set<std::string>& unsupported() const override { return unsupported_; }
  // The rows the model keeps.
  int64_t CountRows(const std::string& table, int32_t vyr_id) override { return rows_.count(table, vyr_id); }
  vyr::oci::ScriptedOci& script() { return script_; }
  ~OracleBackendUnderTest() override {
    DisconnectAll();
    EXPECT_EQ(script_.faults(), "") << "the scripted client saw faults";
    std::string why;
    if (!script_.statements().empty()) {
      EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(script_.statements(), &why)) << why;
    }
    script_.discard();
  }

 private:
  DB_INSTANCE* open(const char16_t* user, const char* upper, int32_t vyr_id) {
    vyr::ora::testing::OpenAnswers answers;
    answers.user = upper;
    vyr::ora::testing::script_open(script_, answers);
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    DB_INSTANCE* inst = nullptr;
    const std::u16string password = std::u16string(user) + u"-secret@orcl";
    int rc = DB_instance_open(nullptr, u"vyr", u"vyr", user, password.c_str(), &hooks, 0, &inst, nullptr);
    if (inst) instances_.push_back(inst);
    configs_.push_back(std::make_unique<DB_SERVER_CONFIG>());
    configs_.back()->layer_cache_size = 10;  // as the settings of an empty layers table give
    if (rc == 0) rc = DB_instance_init(inst, configs_.back().get());
    EXPECT_EQ(rc, 0) << "the scripted instance did not open";
    if (rc != 0) return nullptr;
    if (vyr_id) inst->own_vyr_id = inst->vyr_id_in_effect = vyr_id;
    if (running("ADbtuneKeywordIsWrittenListedAndDeleted")) script_dbtune_case();
    if (running("ALayerThatIsNotThereReadsNoSuchLayer")) {
      // The layers table holds no such layer, by id nor by table and column.
      const std::string select = std::string(oratest::kColumns) + oratest::kFrom;
      const std::pair<std::string, std::vector<std::string>> reads[] = {
          {select + "ly.layer_id = :layer_id AND ly.srid = sr.srid", {":layer_id 3/4=987654"}},
          {select + "ly.srid = sr.srid AND ly.table_name = :table_name AND spatial_column = :column_name",
           {":table_name 1/26=NO_SUCH_TABLE", ":column_name 1/10=SHAPE"}}};
      for (const auto& [sql, binds] : reads) {
        script_.expect(sql.c_str());
        for (int i = 1; i <= 47; ++i) script_.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 4000);
        script_.binds(binds);
      }
    }
    if (running("ASelectListDescribesItsColumns")) {
      // editor1.parcels as Oracle keeps it: its INTEGER columns are NUMBER(38).
      auto parcels = [this](const char* sql, bool objectid_first) {
        script_.expect(sql);
        for (int i = 0; i < 2; ++i) {
          const bool objectid = (i == 0) == objectid_first;
          script_.column(objectid ? "OBJECTID" : "CODE", SQLT_NUM, 22, 38, 0, !objectid);
        }
      };
      parcels("SELECT objectid, code FROM editor1.parcels", true);
      parcels("SELECT code, objectid FROM editor1.parcels WHERE objectid > 5", false);
      script_.expect("DELETE FROM editor1.parcels WHERE code = 5");
      script_.expect("SELECT no_such_column FROM editor1.parcels");
      script_.fail(904, "ORA-00904: \"NO_SUCH_COLUMN\": invalid identifier");
    }
    if (running("ATableDescribesItsColumns")) {
      script_.expect("SELECT * FROM \"EDITOR1\".\"PARCELS\"");
      script_.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
      script_.column("CODE", SQLT_NUM, 22, 38, 0, true);
      script_.expect("SELECT * FROM \"EDITOR1\".\"NO_SUCH_TABLE\"");
      script_.fail(942, "ORA-00942: table or view does not exist");
    }
    if (running("TheServerSettingsReadNormalised")) {
      script_.expect("SELECT prop_name, char_prop_value, num_prop_value FROM VYR.SERVER_CONFIG ");
      script_.column("PROP_NAME", SQLT_CHR, 64);
      script_.column("CHAR_PROP_VALUE", SQLT_CHR, 1024);
      script_.column("NUM_PROP_VALUE", SQLT_NUM, 22, 10, 0);
      script_.row({"STATECACHING", nullptr, "5"});
      script_.row({"DEFAULTPRECISION", nullptr, "0"});
      script_.expect("SELECT count(*) FROM  VYR.layers");
      script_.row({"3"});
    }
    return inst;
  }
  static bool running(const char* test) {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info && std::string(info->name()).find(test) != std::string::npos;
  }
  // The keyword's row through the package's insert block, read back, deleted through its
  // delete block and read again, as the admin schema's DBTUNE answers.
  void script_dbtune_case() {
    const std::string tail =
        "; :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string "
        ":= SQLERRM; END;";
    const std::string key = ":key 1/28=CONFORMANCE_KW";
    script_.expect(("BEGIN /* Wendal plsql */ VYR.dbtune_util.insert_dbtune (:key,:param_name,:config_str)" + tail)
                       .c_str());
    script_.binds({key, ":param_name 1/14=UI_TEXT", ":config_str 8/32=conformance text", ":sql_code 3/8=<null>",
                   ":error_string 1/1024=<null>"});
    script_.output(":sql_code", "0");
    script_.expect(("BEGIN /* Wendal plsql */ VYR.dbtune_util.update_dbtune (:key,:param_name,:config_str)" + tail)
                       .c_str());
    const char* list = "SELECT keyword, parameter_name, config_string FROM   VYR.dbtune WHERE  keyword = :keyword";
    auto columns = [this] {
      script_.column("KEYWORD", SQLT_CHR, 64);
      script_.column("PARAMETER_NAME", SQLT_CHR, 64);
      script_.column("CONFIG_STRING", SQLT_CLOB, 4000);
    };
    script_.expect(list);
    columns();
    script_.binds({":keyword 1/28=CONFORMANCE_KW"});
    script_.row({"CONFORMANCE_KW", "UI_TEXT", "conformance text"});
    script_.expect(("BEGIN /* Wendal plsql */ VYR.dbtune_util.delete_dbtune (:key,:param_name)" + tail).c_str());
    script_.binds({key, ":param_name 1/1=<null>", ":sql_code 3/8=<null>", ":error_string 1/1024=<null>"});
    script_.output(":sql_code", "0");
    script_.expect(list);
    columns();
    script_.binds({":keyword 1/28=CONFORMANCE_KW"});
  }

  bool manifest_read_ = false;
  std::set<std::string> unsupported_ =
      vyr::testing::read_unsupported_manifest(vyr_test_path(VYR_BACKEND_MANIFEST), &manifest_read_);
  vyr::oci::ScriptedOci script_;
  vyr::ora::testing::SharedRowsModel rows_;
  std::vector<DB_INSTANCE*> instances_;
  std::vector<std::unique_ptr<DB_SERVER_CONFIG>> configs_;
};

}  // namespace

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<OracleBackendUnderTest>();
}

namespace {

// The lock_util members the scripted session was sent, in order, and the bound values of
// each call's execution.
std::vector<std::string> lock_util_calls(const vyr::oci::ScriptedOci& script) {
  std::vector<std::string> calls;
  const std::string all = script.statements();
  for (size_t at = all.find("lock_util."); at != std::string::npos; at = all.find("lock_util.", at + 1)) {
    size_t end = at + 10;
    while (end < all.size() && (std::isalnum(static_cast<unsigned char>(all[end])) || all[end] == '_')) ++end;
    const std::string member = all.substr(at + 10, end - at - 10);
    if (member.size() < 2 || member.compare(member.size() - 2, 2, "_t") != 0) calls.push_back(member);
  }
  return calls;
}

}  // namespace

// Oracle's store under the manager's local lock lists: an automatic area under the
// connection's own update lock reaches lock_util only when that lock goes, and then before
// the update lock's release, so the area is never unlocked in between.
TEST(OracleStoreLockLists, OnlyTheCallsTheLocalListsLeaveReachLockUtilInOrder) {
  OracleBackendUnderTest be;
  std::string why;
  ASSERT_TRUE(be.SetUp(&why)) << why;
  SM_HANDLE* h = nullptr;
  ASSERT_EQ(SM_server_open(be.Connect(), "svc", "", 1, 0, 0, "", &h, nullptr), 0);
  ASSERT_NE(h, nullptr);
  const int32_t id = static_cast<int32_t>(SM_shared_info(h, SM_INFO_CONNECTION_ID));
  ASSERT_EQ(SM_pinfo_add(h, id, "linux", "node", 0, 1), 0);
  const SM_AREA area{1, 2, 3, 4};
  const size_t before = lock_util_calls(be.script()).size();
  auto sent = [&] {
    std::vector<std::string> all = lock_util_calls(be.script());
    return std::vector<std::string>(all.begin() + std::min(before, all.size()), all.end());
  };

  // An Update Layer lock held: an Auto Area added and removed costs no call.
  ASSERT_EQ(SM_lock_add(h, 7, 1, nullptr), 0);
  ASSERT_EQ(SM_autolock_add(h, 7, &area), 0);
  ASSERT_EQ(SM_autolock_delete(h, 7), 0);
  EXPECT_EQ(sent(), std::vector<std::string>{"add_layer_lock"});

  // The Update Layer lock released while its Auto Area is only local: the area is placed
  // first, then the update lock goes with autolock 'N'.
  ASSERT_EQ(SM_autolock_add(h, 7, &area), 0);
  ASSERT_EQ(SM_lock_delete(h, 7), 0);
  EXPECT_EQ(sent(), (std::vector<std::string>{"add_layer_lock", "add_layer_lock", "delete_layer_lock"}));
  const std::string binds = be.script().params_log();
  EXPECT_NE(binds.find(":minx 3/8=1; :miny 3/8=2; :maxx 3/8=3; :maxy 3/8=4"), std::string::npos) << binds;
  EXPECT_NE(binds.rfind(":layer_id 3/4=7; :autolock 5/4=N"), std::string::npos) << binds;
  EXPECT_EQ(be.CountRows("layer_locks", id), 1) << "the area stays locked";

  // Only the Auto Area is left: the layer lock's release is refused without a call.
  EXPECT_EQ(SM_lock_delete(h, 7), QO_NO_LOCKS);
  EXPECT_EQ(sent().size(), 3u);

  // A close never fails and leaves no lock of the connection.
  ASSERT_EQ(SM_state_lock_add(h, 5, 3), 0);
  ASSERT_EQ(SM_table_lock_add(h, 3, 2), 0);
  SM_server_close(h, 1);
  for (const char* t : {"layer_locks", "state_locks", "table_locks", "object_locks"})
    EXPECT_EQ(be.CountRows(t, id), 0) << t;
  be.DisconnectAll();
}

// Row ids a connection gives back are held by its registration cache: a range next to the
// one held joins it; one apart from it keeps the newer and parks the older on the
// registration's pipe, and the close parks what is still held.
TEST(OracleStoreRowIds, ReturnedRangesJoinTheHeldOneOrParkItOnThePipe) {
  OracleBackendUnderTest be;
  std::string why;
  ASSERT_TRUE(be.SetUp(&why)) << why;
  vyr::oci::ScriptedOci& script = be.script();
  script.pipes_clear();
  SM_HANDLE* h = nullptr;
  ASSERT_EQ(SM_server_open(be.Connect(), "svc", "", 1, 0, 0, "", &h, nullptr), 0);
  ASSERT_NE(h, nullptr);
  script.expect("SELECT table_name, time_last_modified FROM   VYR.vyr_tables_modified ");
  script.column("TABLE_NAME", SQLT_CHR, 64);
  script.column("TIME_LAST_MODIFIED", SQLT_DAT, 7);
  script.row({"TABLE_REGISTRY", "2024-03-05 12:34:56"});
  script.expect("SELECT /* TULO PLK_7 */ registration_id,table_name,owner,rowid_column,description,object_flags,"
                "registration_date,config_keyword,minimum_id,imv_view_name FROM  VYR.table_registry WHERE "
                "registration_id = :id");
  for (int i = 0; i < 10; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 320);
  script.binds({":id 3/4=7"});
  script.row({"7", "ROADS", "MAP", "OBJECTID", nullptr, "3", "1700000000", nullptr, nullptr, nullptr});
  const char* send =
      "DECLARE pipe_result  INTEGER; temporary    INTEGER; BEGIN /* Wendal plsql */ DBMS_PIPE.RESET_BUFFER; "
      "temporary := :id_start; DBMS_PIPE.PACK_MESSAGE (temporary); temporary := :id_count; DBMS_PIPE.PACK_MESSAGE "
      "(temporary); pipe_result := DBMS_PIPE.SEND_MESSAGE (:pipe_name,4); :pipe_result := pipe_result;:sql_code := "
      "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
  auto parked = [&](int64_t first, int64_t count) {
    script.expect(send);
    script.binds({":id_start 3/8=" + std::to_string(first) + "; :id_count 3/8=" + std::to_string(count) +
                  "; :pipe_name 5/30=Wendal_IdPipe7; :pipe_result 3/4=0; :sql_code 3/4=0; :error_string 5/1024="});
    script.answer([&script](vyr::oci::ScriptedCall& c) {
      script.pipe_send(c.value(":PIPE_NAME"), {c.value(":ID_START"), c.value(":ID_COUNT")});
      c.output(":pipe_result", "0");
      c.output(":sql_code", "0");
    });
  };
  DB_REGINFO reg{};
  ASSERT_EQ(SM_shared_registration_get(h, 7, &reg), 0);

  ASSERT_EQ(SM_registration_return_rowid_range(h, 7, 116, 16), 0);
  ASSERT_EQ(SM_registration_return_rowid_range(h, 7, 100, 16), 0);
  EXPECT_EQ(script.pipe_messages("Wendal_IdPipe7"), 0u) << "(100,16) joins (116,16)";
  parked(100, 32);
  ASSERT_EQ(SM_registration_return_rowid_range(h, 7, 200, 5), 0);
  std::vector<std::string> m;
  ASSERT_TRUE(script.pipe_receive("Wendal_IdPipe7", &m));
  EXPECT_EQ(m, (std::vector<std::string>{"100", "32"}));

  // (200,5) is held: two ids come from it without a call, the other three go at the close.
  int64_t first = 0, got = 0;
  ASSERT_EQ(SM_registration_get_rowid_range(h, 7, 2, 0, 0, &first, &got), 0);
  EXPECT_EQ(first, 200);
  EXPECT_EQ(got, 2);
  parked(202, 3);
  SM_server_close(h, 1);
  ASSERT_TRUE(script.pipe_receive("Wendal_IdPipe7", &m));
  EXPECT_EQ(m, (std::vector<std::string>{"202", "3"}));
  be.DisconnectAll();
}
