// Log files through the server on PostgreSQL: two users, each with a connection of his
// own; the owner creates, fills, counts, lists, copies and deletes his log files, the
// other user cannot touch them.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <vyr/client/edit.h>
#include <vyr/client/logfile.h>
#include <vyr/client/query.h>
#include <vyr/reginfo.h>

#include "server_e2e_fixture.h"

namespace vc = vyr::client;

namespace {

class VYR_ON_BED(Logfiles) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Logfiles)() { need({"DB_log_open", "DB_log_create"}); }

  static DB_LOGFILE_INFO record(const std::u16string& name, const std::u16string& table, int32_t flags) {
    DB_LOGFILE_INFO r{};
    std::copy(name.begin(), name.end(), r.name);
    std::copy(table.begin(), table.end(), r.table_name);
    r.flags = flags;
    return r;
  }
  // editor1's parcels with `rows`, registered through the server with objectid as its
  // row-id column.
  void register_parcels(Client& a, const std::string& rows) {
    ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20)); "
                             "INSERT INTO editor1.parcels VALUES " + rows));
    DB_REGINFO r{};
    std::memcpy(r.tag, "ReG", 4);
    std::u16string t = u"parcels", c = u"objectid";
    std::copy(t.begin(), t.end(), r.table_name);
    std::copy(c.begin(), c.end(), r.rowid_column);
    r.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
    r.minimum_id = 10;
    ASSERT_EQ(0, a.registration_create(r));
  }
};

// The log files' table is registered through the server.
VYR_CASE_NEEDS(Logfiles, OwnerRoadAndAnotherUsersRefusals, "DB_is_mv_view", "DB_registration_verify_table",
              "DB_registered_table_add_rowid_column", "DB_sp_registry_def_insert",
              "DB_registered_column_metadata_update");
TEST_F(VYR_ON_BED(Logfiles), OwnerRoadAndAnotherUsersRefusals) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.parcels (objectid integer NOT NULL, name varchar(20)); "
                           "INSERT INTO editor1.parcels VALUES (1, 'a'), (2, 'b'), (7, 'c')"));
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());

  DB_REGINFO r{};
  std::memcpy(r.tag, "ReG", 4);
  std::u16string t = u"parcels", c = u"objectid";
  std::copy(t.begin(), t.end(), r.table_name);
  std::copy(c.begin(), c.end(), r.rowid_column);
  r.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  r.minimum_id = 1;
  ASSERT_EQ(0, a.registration_create(r));

  // Create, then open for appending: the reply names the log file's table.
  DB_LOGFILE_INFO info = record(u"SELECTION", u"editor1.parcels", DB_LOG_ROWID | DB_LOG_PERSISTENT);
  ASSERT_EQ(0, vc::log_create(a, &info));
  EXPECT_GT(info.logfile_id, 0);
  int32_t fd = 0;
  std::u16string table;
  ASSERT_EQ(0, vc::log_open(a, u"SELECTION", 2, u"", 0, &fd, &table));
  EXPECT_GT(fd, 0);
  EXPECT_NE(std::u16string::npos, table.find(named(u"parcels"))) << std::string(table.begin(), table.end());
  ASSERT_EQ(0, vc::log_add_id_list(a, fd, {1, 7, 2}));
  ASSERT_EQ(0, vc::log_add_id(a, fd, 7));
  int64_t n = 0;
  ASSERT_EQ(0, vc::log_count(a, fd, &n));
  EXPECT_EQ(3, n) << "an id is kept once";
  std::vector<int64_t> ids;
  EXPECT_EQ(QO_LOGS_NOT_ENABLED, vc::log_get_id_list(a, fd, 10, &ids)) << "ids are read in read mode only";
  EXPECT_EQ(QO_LOG_OPEN, vc::log_sort(a, u"SELECTION", &n)) << "an open log file is not sorted";
  ASSERT_EQ(0, vc::log_close(a, fd));
  ASSERT_EQ(0, vc::log_sort(a, u"SELECTION", &n));
  EXPECT_EQ(3, n);
  ASSERT_EQ(0, vc::log_open(a, u"SELECTION", 0, u"", 0, &fd));
  EXPECT_EQ(QO_NO_MORE_ROWS, vc::log_get_id_list(a, fd, 10, &ids));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ((std::vector<int64_t>{1, 2, 7}), ids);
  ASSERT_EQ(0, vc::log_close(a, fd));

  ASSERT_EQ(0, vc::log_copy(a, u"SELECTION", u"SELECTION_COPY"));
  std::vector<DB_LOGFILE_INFO> mine;
  ASSERT_EQ(0, vc::log_get_by_owner(a, u"", &mine));
  EXPECT_EQ(2u, mine.size());
  EXPECT_EQ("2", bed().log_files_of("editor1"));

  // The other user can neither delete nor change editor1's log files, nor list them.
  EXPECT_NE(0, vc::log_delete(b, u"editor1.SELECTION"));
  EXPECT_NE(0, vc::log_alter(b, u"editor1.SELECTION", 2));
  int32_t other_fd = 0;
  EXPECT_NE(0, vc::log_open(b, u"editor1.SELECTION", 2, u"", 0, &other_fd));
  std::vector<DB_LOGFILE_INFO> theirs;
  int32_t listed = vc::log_get_by_owner(b, u"editor1", &theirs);
  EXPECT_TRUE(listed != 0 || theirs.empty()) << "another user's catalogue is not listed";
  EXPECT_EQ("2", bed().log_files_of("editor1")) << "nothing of editor1's went";
  int64_t copied = 0;
  DB_LOGFILE_INFO by_name = record(u"SELECTION_COPY", u"", 0);
  ASSERT_EQ(0, vc::log_count_info(a, by_name, &copied));
  EXPECT_EQ(3, copied);

  ASSERT_EQ(0, vc::log_delete(a, u"SELECTION_COPY"));
  ASSERT_EQ(0, vc::log_delete(a, u"SELECTION"));
  EXPECT_EQ(QO_LOG_NOEXIST, vc::log_delete(a, u"SELECTION"));
  EXPECT_EQ("0", bed().log_files_of("editor1"));
  sa.disconnect_and_join();
  sb.disconnect_and_join();
}

VYR_CASE_NEEDS(Logfiles, AnUpdateRecordsTheRowsItChangesInTheAutomaticLogFile, "DB_is_mv_view",
              "DB_registration_verify_table", "DB_registered_table_add_rowid_column", "DB_sp_registry_def_insert",
              "DB_registered_column_metadata_update");
TEST_F(VYR_ON_BED(Logfiles), AnUpdateRecordsTheRowsItChangesInTheAutomaticLogFile) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  ASSERT_NO_FATAL_FAILURE(register_parcels(a, "(1, 'a'), (2, 'b'), (7, 'c'), (8, NULL)"));
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t stream = created[0];
  struct Case {
    const char* name;
    const char16_t* where;
    const char* ids;
  };
  const Case cases[] = {
      {"two rows", u"objectid <> 2 AND name IS NOT NULL", "1,7"},
      {"three rows, one with no name", u"objectid > 1", "2,7,8"},
      {"no row", u"objectid > 100", ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    DB_LOGFILE_INFO fresh = record(u"CHANGED", u"editor1.parcels", DB_LOG_ROWID | DB_LOG_PERSISTENT);
    ASSERT_EQ(0, vc::log_create(a, &fresh));
    int32_t fd = 0;
    ASSERT_EQ(0, vc::log_open(a, u"CHANGED", 2, u"", 0, &fd));
    ASSERT_EQ(0, vc::stream_set_auto_log(a, stream, fd, 0));
    vc::EditColumns cols;
    ASSERT_EQ(0, vc::stream_update_table(a, stream, u"parcels", {u"name"}, k.where, &cols)) << stream_error(a, stream);
    EXPECT_EQ(k.ids[0] ? 0 : QO_NO_ROWS_UPDATED,
              vc::stream_execute_update(a, stream, true, {}, cols.defs, {vc::EditValue::of_text(u"z")}))
        << stream_error(a, stream);
    ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
    ASSERT_EQ(0, vc::log_close(a, fd));
    EXPECT_EQ(k.ids, logged_ids(a, u"CHANGED")) << "exactly the rows the update changed";
    ASSERT_EQ(0, vc::log_delete(a, u"CHANGED"));
  }
  EXPECT_EQ("1:z,2:z,7:z,8:z", listed({.table = "editor1.parcels",
                                        .columns = {"objectid", "name"},
                                        .order = "objectid",
                                        .column_sep = ":",
                                        .user = "editor1"}));
  sa.disconnect_and_join();
}

// A query the client writes as SQL text takes an automatic log file too: the rows it
// returns are logged by the row-id column its select list holds, the rows still sent.
VYR_CASE_NEEDS(Logfiles, AnSqlTextQueryRecordsTheRowsItReturnsInTheAutomaticLogFile, "DB_is_mv_view",
              "DB_registration_verify_table", "DB_registered_table_add_rowid_column", "DB_sp_registry_def_insert",
              "DB_registered_column_metadata_update");
TEST_F(VYR_ON_BED(Logfiles), AnSqlTextQueryRecordsTheRowsItReturnsInTheAutomaticLogFile) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  ASSERT_NO_FATAL_FAILURE(register_parcels(a, "(1, 'a'), (2, 'b'), (7, 'c'), (8, 'd')"));
  DB_LOGFILE_INFO fresh = record(u"RETURNED", u"editor1.parcels", DB_LOG_ROWID | DB_LOG_PERSISTENT);
  ASSERT_EQ(0, vc::log_create(a, &fresh));
  int32_t fd = 0;
  ASSERT_EQ(0, vc::log_open(a, u"RETURNED", 2, u"", 0, &fd));
  int32_t created[5] = {};
  ASSERT_EQ(0, a.stream_create(created));
  const int32_t stream = created[0];
  vc::ColumnInfo info;
  ASSERT_EQ(0, vc::stream_prepare_sql(a, stream, u"SELECT objectid, name FROM editor1.parcels WHERE objectid > 1", {},
                                      &info))
      << stream_error(a, stream);
  ASSERT_EQ(0, vc::stream_set_auto_log(a, stream, fd, 0));
  ASSERT_EQ(0, vc::stream_execute(a, stream)) << stream_error(a, stream);
  EXPECT_EQ("2:b,7:c,8:d", fetched_id_texts(a, stream, info));
  ASSERT_EQ(0, a.call(SVR_REQ_STREAM_CLOSE, {stream, 1}));
  ASSERT_EQ(0, vc::log_close(a, fd));
  EXPECT_EQ("2,7,8", logged_ids(a, u"RETURNED")) << "exactly the rows the query returned";
  ASSERT_EQ(0, vc::log_delete(a, u"RETURNED"));
  sa.disconnect_and_join();
}

}  // namespace
