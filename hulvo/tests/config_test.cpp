// DBTUNE, server-configuration and table-maintenance requests against the fake back-end:
// who may change what, the reply shapes after success and failure, and the dbtune file a
// client may name.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>

#include <vyr/client/config.h>
#include <vyr/errors.h>

#include "harness.h"

namespace vc = vyr::client;

namespace {

constexpr int32_t kConfigRefusal = -5000;

// An installation folder with an etc folder holding a dbtune file, a file outside it and
// a link in etc that leads out.
struct Installation {
  ScratchHome home_dir;
  std::string home = home_dir.path;
  Installation() {
    mkdir((home + "/etc").c_str(), 0700);
    std::ofstream(home + "/etc/dbtune.vyr") << "##DEFAULTS\nB_STORAGE \"\"\nEND\n";
    std::ofstream(home + "/secret.txt") << "not for clients\n";
    symlink((home + "/secret.txt").c_str(), (home + "/etc/escape.vyr").c_str());
    setenv("DIZUVEV", home.c_str(), 1);
  }
  ~Installation() {
    for (const char* f : {"/etc/dbtune.vyr", "/etc/escape.vyr", "/secret.txt"}) unlink((home + f).c_str());
    rmdir((home + "/etc").c_str());
    unsetenv("DIZUVEV");
  }
};

// Every error log the server wrote into its home.
std::string error_logs(const std::string& home) {
  std::string all;
  if (DIR* d = opendir(home.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".log") == 0) all += read_file(home + "/" + n);
    }
    closedir(d);
  }
  return all;
}

class ConfigRequests : public ::testing::Test {
 protected:
  void SetUp() override { fake_be_reset(); }
  static bool called(const std::string& what) { return fake_be_call_log().find(what) != std::string::npos; }
};

// Every change is the administrator's; the DBTUNE changes also keep to the read-only
// rule, the server parameters do not.
TEST_F(ConfigRequests, ChangesNeedTheAdministratorAndDbtuneChangesAWritableConnection) {
  Installation inst;
  struct Case {
    const char* name;
    bool admin, read_only;
    std::function<int32_t(Client&)> request;
    const char* call;
    int32_t rc;
  } cases[] = {
      {"import as admin", true, false, [](Client& c) { return vc::dbtune_import(c, u"dbtune.vyr"); },
       "DB_instance_import_dbtune dbtune.vyr 0", 0},
      {"import as user", false, false, [](Client& c) { return vc::dbtune_import(c, u"dbtune.vyr"); },
       "DB_instance_import_dbtune", QO_NO_PERMISSIONS},
      {"import read-only", true, true, [](Client& c) { return vc::dbtune_import(c, u"dbtune.vyr"); },
       "DB_instance_import_dbtune", kConfigRefusal},
      {"insert as admin", true, false,
       [](Client& c) { return vc::dbtune_insert(c, {{u"GIS_ROADS", u"B_STORAGE", u"TABLESPACE roads"}}); },
       "DB_dbtune_insert 1 1 GIS_ROADS:B_STORAGE=TABLESPACE roads", 0},
      {"insert as user", false, false,
       [](Client& c) { return vc::dbtune_insert(c, {{u"GIS_ROADS", u"B_STORAGE", u""}}); }, "DB_dbtune_insert",
       QO_NO_PERMISSIONS},
      {"insert read-only", true, true,
       [](Client& c) { return vc::dbtune_insert(c, {{u"GIS_ROADS", u"B_STORAGE", u""}}); }, "DB_dbtune_insert",
       kConfigRefusal},
      {"delete as admin", true, false, [](Client& c) { return vc::dbtune_delete_data(c, u"GIS_ROADS", u"_NULL"); },
       "DB_dbtune_delete_data GIS_ROADS (null)", 0},
      {"a keyword _NULL is a name", true, false, [](Client& c) { return vc::dbtune_delete_data(c, u"_NULL", u"B_STORAGE"); },
       "DB_dbtune_delete_data _NULL B_STORAGE", 0},
      {"delete as user", false, false, [](Client& c) { return vc::dbtune_delete_data(c, u"GIS_ROADS", u"B_STORAGE"); },
       "DB_dbtune_delete_data", QO_NO_PERMISSIONS},
      {"delete read-only", true, true, [](Client& c) { return vc::dbtune_delete_data(c, u"GIS_ROADS", u"_NULL"); },
       "DB_dbtune_delete_data", kConfigRefusal},
      {"load as admin", true, false, [](Client& c) { DB_SERVER_CONFIG s{}; s.connections = 48; return vc::server_config_load(c, s); },
       "DB_instance_load_svr_config_table 48", 0},
      {"load as admin, read-only", true, true, [](Client& c) { DB_SERVER_CONFIG s{}; s.connections = 49; return vc::server_config_load(c, s); },
       "DB_instance_load_svr_config_table 49", 0},
      {"load as user", false, false, [](Client& c) { DB_SERVER_CONFIG s{}; return vc::server_config_load(c, s); },
       "DB_instance_load_svr_config_table", QO_NO_PERMISSIONS},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    fake_be_set("admin", k.admin ? "1" : "0");
    fake_be_set("readonly", k.read_only ? "1" : "0");
    StartParams p;
    p.refusal_code = kConfigRefusal;
    ReadyServer s(5, p);
    Client c = s.cl();
    EXPECT_EQ(k.rc, k.request(c));
    EXPECT_EQ(k.rc == 0, called(k.call)) << fake_be_call_log();
    DB_SERVER_CONFIG got{};
    EXPECT_EQ(0, vc::server_config_get(c, &got)) << "reading is for everyone, the channel stays in step";
    s.disconnect_and_join();
  }
}

// The file a client names is a plain name inside the installation's etc folder; a
// refused name is not handed to the back-end and no row of it goes back.
TEST_F(ConfigRequests, DbtuneImportIsConfinedToTheInstallationFolder) {
  Installation inst;
  struct Case {
    const char16_t* file;
    int32_t rc;
  } cases[] = {
      {u"dbtune.vyr", 0},
      {u"../secret.txt", QO_INVALID_PARAM_VALUE},
      {u"/etc/passwd", QO_INVALID_PARAM_VALUE},
      {u"sub\\dbtune.vyr", QO_INVALID_PARAM_VALUE},
      {u"", QO_INVALID_PARAM_VALUE},
      {u"escape.vyr", QO_FILE_OPEN_FAILED},   // a link out of the folder
      {u"missing.vyr", QO_FILE_OPEN_FAILED},
  };
  fake_be_set("admin", "1");
  ReadyServer s(5);
  Client c = s.cl();
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.file, k.file + std::char_traits<char16_t>::length(k.file)));
    size_t before = fake_be_call_log().size();
    vc::DbtuneFailure f{u"x", u"x", u"x"};
    EXPECT_EQ(k.rc, vc::dbtune_import(c, k.file, &f));
    bool handed = fake_be_call_log().substr(before).find("DB_instance_import_dbtune") != std::string::npos;
    EXPECT_EQ(k.rc == 0, handed);
    if (k.rc != 0) {
      EXPECT_EQ(u"", f.keyword) << "nothing of any file goes back";
      EXPECT_EQ(u"", f.value);
    }
  }
  fake_be_set_int("DB_instance_import_dbtune", -51);
  vc::DbtuneFailure f;
  EXPECT_EQ(-51, vc::dbtune_import(c, u"dbtune.vyr", &f));
  s.disconnect_and_join();
  std::string logs = error_logs(s.home);
  EXPECT_NE(std::string::npos, logs.find("Error: Importing data from \"dbtune.vyr\" file to DBTUNE Table (-51)")) << logs;
}

TEST_F(ConfigRequests, InsertSendsOneEntryPerKeywordAndReportsTheFailingRow) {
  fake_be_set("admin", "1");
  ReadyServer s(5);
  Client c = s.cl();
  EXPECT_EQ(0, vc::dbtune_insert(c, {})) << "an empty list calls nothing";
  EXPECT_FALSE(called("DB_dbtune_insert"));
  EXPECT_EQ(0, vc::dbtune_insert(c, {{u"GIS_ROADS", u"B_INDEX_USER", u""}, {u"GIS_ROADS", u"UI_TEXT", u"Roads; all"}}));
  EXPECT_TRUE(called("DB_dbtune_insert 1 1 GIS_ROADS:B_INDEX_USER= GIS_ROADS:UI_TEXT=Roads; all")) << fake_be_call_log();
  fake_be_set_int("DB_dbtune_insert", QO_INVALID_PARAM_VALUE);
  vc::DbtuneFailure f;
  EXPECT_EQ(QO_INVALID_PARAM_VALUE, vc::dbtune_insert(c, {{u"GIS_ROADS", u"B_STORAGE", u"x; DROP TABLE t"}}, &f));
  EXPECT_EQ((vc::DbtuneRow{u"GIS_ROADS", u"B_STORAGE", u"rejected"}), f);
  DB_SERVER_CONFIG got{};
  EXPECT_EQ(0, vc::server_config_get(c, &got)) << "the channel stays in step after the failure record";
  s.disconnect_and_join();
}

TEST_F(ConfigRequests, ListsAndTheirFailures) {
  ReadyServer s(5);
  Client c = s.cl();
  struct ListCase {
    const char16_t *keyword, *parameter;
    const char* call;
  } lists[] = {
      {u"_NULL", u"_NULL", "DB_dbtune_get_list  "},
      {u"DEFAULTS", u"_NULL", "DB_dbtune_get_list DEFAULTS "},
      {u"DEFAULTS", u"B_STORAGE", "DB_dbtune_get_list DEFAULTS B_STORAGE"},
  };
  for (const ListCase& k : lists) {
    size_t before = fake_be_call_log().size();
    std::vector<vc::DbtuneRow> rows;
    ASSERT_EQ(0, vc::dbtune_get_list(c, k.keyword, k.parameter, &rows));
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ((vc::DbtuneRow{u"DEFAULTS", u"A_INDEX_USER", u"WITH (FILLFACTOR = 75)"}), rows[1]);
    EXPECT_NE(std::string::npos, fake_be_call_log().substr(before).find(k.call)) << fake_be_call_log().substr(before);
  }
  std::vector<std::u16string> names;
  EXPECT_EQ(0, vc::dbtune_get_keywords(c, &names));
  EXPECT_EQ((std::vector<std::u16string>{u"DEFAULTS", u"B_ONLY"}), names);
  EXPECT_EQ(0, vc::dbtune_get_parameters(c, &names));
  EXPECT_EQ(3u, names.size());
  fake_be_set_int("DB_dbtune_get_keywords", -51);
  fake_be_set_int("DB_dbtune_get_parameters", -37);
  EXPECT_EQ(-51, vc::dbtune_get_keywords(c, &names));
  EXPECT_TRUE(names.empty()) << "a failure answers count 0";
  EXPECT_EQ(-37, vc::dbtune_get_parameters(c, &names));
  EXPECT_TRUE(names.empty());
  fake_be_set_int("DB_dbtune_get_list", -51);
  std::vector<vc::DbtuneRow> rows;
  EXPECT_EQ(-51, vc::dbtune_get_list(c, u"_NULL", u"_NULL", &rows));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::dbtune_delete_data(c, u"_NULL", u"_NULL")) << "not the administrator";
  EXPECT_TRUE(called("DB_dbtune_get_list"));
  s.disconnect_and_join();
}

TEST_F(ConfigRequests, ServerConfigReplies) {
  fake_be_set("admin", "1");
  ReadyServer s(5);
  Client c = s.cl();
  DB_SERVER_CONFIG got{};
  ASSERT_EQ(0, vc::server_config_get(c, &got));
  EXPECT_GT(got.streampoolsize, 0);
  struct Case {
    const char* text;
    const char16_t* sent;
  } cases[] = {{"", u"Numeric type data"}, {"/var/tmp", u"/var/tmp"}};
  fake_be_set_int("DB_instance_load_svr_config_table", -66);
  for (const Case& k : cases) {
    fake_be_set("svr_config_fail_text", k.text);
    vc::ServerConfigFailure f;
    EXPECT_EQ(-66, vc::server_config_load(c, got, &f));
    EXPECT_EQ(u"MAXBLOBSIZE", f.name);
    EXPECT_EQ(k.sent, f.value);
    EXPECT_EQ(77, f.number);
  }
  fake_be_set_int("DB_server_config_read", -51);
  EXPECT_EQ(-51, vc::server_config_get(c, &got));
  vyr::client::XErr e;
  EXPECT_EQ(-51, c.ext_error_get(&e));
  s.disconnect_and_join();
}

TEST_F(ConfigRequests, RebuildIndexTakesARegistrationOnlyWithAMask) {
  struct Case {
    const char* name;
    bool read_only;
    const char16_t* table;
    int32_t mask;
    int32_t rc;
    const char* call;
  } cases[] = {
      {"own indexes", false, u"gis.parcels", 0, 0, "DB_table_rebuild_index gis.parcels 16  0"},
      {"with registration", false, u"gis.parcels", 0x13, 0, "DB_table_rebuild_index gis.parcels 19 parcels 5"},
      {"read-only", true, u"gis.parcels", 0x13, kConfigRefusal, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    fake_be_reset();
    fake_be_set("readonly", k.read_only ? "1" : "0");
    StartParams p;
    p.refusal_code = kConfigRefusal;
    ReadyServer s(5, p);
    Client c = s.cl();
    DB_REGINFO r{};
    r.registration_id = 5;
    std::u16string t = u"parcels";
    std::copy(t.begin(), t.end(), r.table_name);
    int32_t rc = vc::table_rebuild_index(c, k.table, k.mask, &r);
    EXPECT_EQ(k.rc, rc);
    std::string log = fake_be_call_log();
    if (*k.call) {
      EXPECT_TRUE(called(k.call)) << log;
      EXPECT_NE(std::string::npos, log.find("DB_trans_def_commit", log.find(k.call))) << "the rebuild is committed";
    } else {
      EXPECT_FALSE(called("DB_table_rebuild_index")) << log;
    }
    DB_SERVER_CONFIG got{};
    EXPECT_EQ(0, vc::server_config_get(c, &got)) << "the channel stays in step";
    s.disconnect_and_join();
  }
  // A failed rebuild is rolled back, not committed.
  fake_be_reset();
  fake_be_set_int("DB_table_rebuild_index", QO_FAILURE);
  ReadyServer s(5);
  Client c = s.cl();
  EXPECT_EQ(QO_FAILURE, vc::table_rebuild_index(c, u"gis.parcels", 0));
  std::string log = fake_be_call_log();
  size_t at = log.find("DB_table_rebuild_index");
  EXPECT_EQ(std::string::npos, log.find("DB_trans_def_commit", at)) << log;
  EXPECT_NE(std::string::npos, log.find("DB_trans_updt_rollback", at)) << log;
  s.disconnect_and_join();
}

}  // namespace
