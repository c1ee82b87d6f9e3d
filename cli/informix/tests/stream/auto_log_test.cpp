// A stream's automatic log file on Informix: each row a fetch hands out, an insert
// writes or an update by its condition changes adds the id its column holds (the log file's own column), a NULL id
// none; a layer query's rows by the row id it reads; a log file of another table, one
// whose column the select list or the row lacks are refused, leaving nothing attached (a
// log file that would stay empty is never taken).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "../layers/layer_rows_fixture.h"
#include "connection/ifx_instance.h"
#include "stream/ifx_layer_query.h"
#include "stream/ifx_layer_query_log.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/logfile_record.h"
#include "vyr/reginfo.h"

namespace {

using Text = std::u16string;

// editor1.parcels (registration 12, keyed by objectid) and editor1.roads (13).
int32_t registered(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const Text t = table;
  const bool roads = t.find(u"roads") != Text::npos;
  if (!roads && t.find(u"parcels") == Text::npos) return -220;
  *out = {};
  out->registration_id = roads ? 13 : 12;
  vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, roads ? u"roads" : u"parcels");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  return 0;
}

int32_t registered_by_id(void* ctx, int64_t id, DB_REGINFO* out) {
  return id == 12 ? registered(ctx, u"editor1.parcels", out) : id == 13 ? registered(ctx, u"editor1.roads", out) : -220;
}

constexpr const char* kQuery = "SELECT objectid, name FROM editor1.parcels";

class InformixAutoLog : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    inst_->vyr_id = 41;
    inst_->common.hooks.registration_by_name_hook = registered;
    inst_->common.hooks.registration_by_id_hook = registered_by_id;
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    ASSERT_EQ(DB_log_init(inst_), 0);
    const DB_STREAM_CALLER caller{u"editor1", "1_1"};
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    ASSERT_EQ(DB_stream_init(&stream_, inst_, &caller, &options), 0);
  }
  void TearDown() override {
    if (stream_) DB_stream_free(stream_), std::free(stream_);
    ScriptedEngine::TearDown();
  }
  // The log file's table looked for among the layers by its name: it is none.
  void expect_no_layer(const char* table) {
    expect(ifxtest::layer_select("ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND ly.owner = ?")
               .c_str());
    odbc_.binds({"VYRSCRIPT", table, "editor1"});
    ifxtest::declare_layer_columns(odbc_);
  }
  void secondary(const char* sql) {
    odbc_.expect(sql);
    odbc_.on_connection(first_ + 1);
  }
  // A temporary log file of `table`'s rows keyed by its objectid column, made (its column
  // looked for in its table, the owner's list and data tables found there, its id from
  // the owner's sequence) and opened by its name.
  int32_t log_file(const char16_t* name, const char16_t* table) {
    const std::string n = vyr::core::narrow(name), t = vyr::core::narrow(table), id = std::to_string(next_id_++);
    expect(("SELECT * FROM VYRSCRIPT:" + t).c_str());
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    odbc_.column("name", SQL_VARCHAR, 20, 0, true);
    if (first_log_) {
      secondary("SELECT logfile_data_id FROM VYRSCRIPT:editor1_vyr_logfiles ");
      secondary("SELECT logfile_data_id FROM VYRSCRIPT:editor1_vyr_logfile_data ");
      secondary("SELECT editor1_vyr_logfile_lid_gen.CURRVAL FROM sysmaster:informix.sysdual");
      first_log_ = false;
    }
    secondary("SELECT editor1_vyr_logfile_lid_gen.NEXTVAL FROM sysmaster:informix.sysdual");
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, false);
    odbc_.row({id.c_str()});
    secondary(
        "INSERT INTO VYRSCRIPT:editor1_vyr_logfiles (  logfile_name,  logfile_id,  logfile_data_id,  registration_id,  "
        "flags,  session_tag,  column_name,  logfile_data_db,  logfile_data_owner,  logfile_data_table) VALUES "
        "(?,?,?,?,?,?,?,?,?,?)");
    const char* registration = t.find("roads") != std::string::npos ? "13" : "12";
    odbc_.binds({n, id, id, registration, "128", "41", "objectid", "vyrscript", "editor1", "vyr_logfile_data"});
    expect(
        "SELECT logfile_name, logfile_id, logfile_data_id, registration_id, flags, session_tag, column_name FROM "
        "VYRSCRIPT:editor1_vyr_logfiles WHERE logfile_name = ?");
    odbc_.binds({n});
    odbc_.column("logfile_name", SQL_WVARCHAR, 64, 0, false);
    for (const char* c : {"logfile_id", "logfile_data_id", "registration_id", "flags", "session_tag"})
      odbc_.column(c, SQL_INTEGER, 10, 0, false);
    odbc_.column("column_name", SQL_WVARCHAR, 32, 0, true);
    odbc_.row({n.c_str(), id.c_str(), id.c_str(), registration, "128", "41", "objectid"});
    DB_LOGFILE_INFO r{};
    vyr::core::wcopy(r.name, DB_LOG_NAME_LEN, name);
    vyr::core::wcopy(r.table_name, DB_LOG_TABLE_LEN, table);
    vyr::core::wcopy(r.column_name, DB_LOG_COLUMN_LEN, u"objectid");
    r.flags = DB_LOG_USER_COLUMN;
    int32_t fd = 0;
    EXPECT_EQ(DB_log_create(inst_, &r), 0) << odbc_.faults();
    EXPECT_EQ(DB_log_open(inst_, &r, 2, &fd), 0) << odbc_.faults();
    return fd;
  }
  // The client's text over editor1.parcels, described as objectid and name.
  void prepare(const char* sql, const std::vector<const char*>& rows) {
    expect(sql);
    odbc_.column("objectid", SQL_INTEGER, 10, 0, true);
    odbc_.column("name", SQL_VARCHAR, 20, 0, true);
    for (size_t i = 0; i < rows.size(); i += 2) odbc_.row({rows[i], rows[i + 1]});
    ASSERT_EQ(DB_stream_prepare_sql(stream_, vyr::core::widen(sql).c_str(), 0), 0) << odbc_.faults();
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, nullptr, nullptr), 0) << odbc_.faults();
    defs_ = defs;
  }
  DB_STREAM* stream_ = nullptr;
  DB_COLUMN_DEF* defs_ = nullptr;
  int next_id_ = 7;
  bool first_log_ = true;
};

TEST_F(InformixAutoLog, EachFetchedRowsIdGoesToTheLogFile) {
  const int32_t fd = log_file(u"sel", u"editor1.parcels");
  prepare(kQuery, {"8", "north", nullptr, "nowhere", "9", "south"});
  int32_t id = 0;
  VYRWCHAR name[21] = {};
  void* values[] = {&id, name};
  int16_t ind[2] = {};
  ASSERT_EQ(DB_stream_execute_query(stream_, fd, 0, nullptr, values), 0) << odbc_.faults();
  EXPECT_EQ(stream_->auto_log, 1);
  for (int row = 0; row < 3; ++row) ASSERT_EQ(DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr), 0);
  EXPECT_EQ(DB_stream_fetch_row(stream_, 0, values, ind, nullptr, nullptr), QO_NO_MORE_ROWS);
  // The ids reach the log file's table when it closes; the NULL id is not logged.
  secondary("INSERT INTO VYRSCRIPT:editor1_vyr_logfile_data (logfile_data_id,vyr_row_id) VALUES (?, ?)");
  odbc_.binds({"7", "8"});
  odbc_.binds({"7", "9"});
  EXPECT_EQ(DB_log_close(inst_, fd), 0) << odbc_.faults();
  std::free(defs_);
}

TEST_F(InformixAutoLog, ALogFileNoDescribedColumnKeysOrOfAnotherTableIsNotAttached) {
  const int32_t parcels = log_file(u"sel", u"editor1.parcels");
  const int32_t roads = log_file(u"roadsel", u"editor1.roads");
  // The select list lacks objectid: nothing would reach the log file.
  expect("SELECT name FROM editor1.parcels");
  odbc_.column("name", SQL_VARCHAR, 20, 0, true);
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT name FROM editor1.parcels", 0), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, nullptr, nullptr), 0) << odbc_.faults();
  expect_no_layer("parcels");
  EXPECT_EQ(DB_stream_set_auto_log(stream_, parcels), QO_COLUMN_NOEXIST);
  EXPECT_EQ(stream_->auto_log, 0);
  VYRWCHAR name[21] = {};
  void* one[] = {name};
  EXPECT_EQ(DB_stream_execute_query(stream_, parcels, 0, nullptr, one), QO_COLUMN_NOEXIST);
  EXPECT_EQ(stream_->auto_log, 0);
  std::free(defs);

  // A log file of editor1.roads on a query of editor1.parcels.
  prepare(kQuery, {});
  const Text table = vyr::core::wstr(stream_->table_name);
  expect_no_layer("roads");
  EXPECT_EQ(DB_stream_set_auto_log(stream_, roads), QO_WRONG_LAYER_OR_TABLE) << odbc_.faults();
  EXPECT_EQ(stream_->auto_log, 0);
  EXPECT_EQ(vyr::core::wstr(stream_->table_name), table) << "the stream keeps its names";
  expect_no_layer("parcels");
  ASSERT_EQ(DB_stream_set_auto_log(stream_, parcels), 0) << odbc_.faults();
  EXPECT_EQ(stream_->auto_log, 1);
  EXPECT_EQ(stream_->auto_log_file, parcels);
  std::free(defs_);
  EXPECT_EQ(DB_stream_set_auto_log(nullptr, parcels), QO_INVALID_POINTER);

  // A layer query whose layer is not read has no row ids to log: refused, nothing sent.
  stream_->layer_query = new vyr::informix::LayerQuery();
  const size_t sent = odbc_.statements().size();
  EXPECT_EQ(DB_stream_set_auto_log(stream_, parcels), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(DB_stream_execute_query(stream_, parcels, 0, nullptr, nullptr), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(stream_->auto_log, 0);
  EXPECT_EQ(odbc_.statements().size(), sent);
}

// A layer query logs the id it reads of each row a fetch hands out (its registration's
// row-id column): a log file of its table keyed by that column, or of its layer, is
// attached; one of another table or layer is refused and leaves nothing attached.
TEST_F(InformixAutoLog, ALayerQuerysRowsGoToALogFileOfItsTable) {
  const int32_t parcels = log_file(u"sel", u"editor1.parcels");
  const int32_t roads = log_file(u"roadsel", u"editor1.roads");
  auto* lq = new vyr::informix::LayerQuery();
  lq->has_layer = true;
  lq->layer.layer_id = 5;
  vyr::core::wcopy(lq->layer.owner, QO_LAYER_NAME_LEN, u"editor1");
  vyr::core::wcopy(lq->layer.table_name, QO_LAYER_TABLE_LEN, u"parcels");
  stream_->layer_query = lq;
  const size_t sent = odbc_.statements().size();
  EXPECT_EQ(DB_stream_set_auto_log(stream_, roads), QO_WRONG_LAYER_OR_TABLE);
  EXPECT_EQ(stream_->auto_log, 0);
  ASSERT_EQ(DB_stream_set_auto_log(stream_, parcels), 0);
  EXPECT_EQ(stream_->auto_log_file, parcels);
  EXPECT_EQ(odbc_.statements().size(), sent) << "the log files' records are the connection's";
  for (const int64_t id : {8, 0, 9})
    ASSERT_EQ(vyr::informix::db_layer_query_log_row(stream_, id), 0);
  secondary("INSERT INTO VYRSCRIPT:editor1_vyr_logfile_data (logfile_data_id,vyr_row_id) VALUES (?, ?)");
  odbc_.binds({"7", "8"});
  odbc_.binds({"7", "9"});
  EXPECT_EQ(DB_log_close(inst_, parcels), 0) << odbc_.faults();
}

// An inserted row's id goes into the log file once the row is in; a row that does not
// carry the log file's column is refused before anything is inserted.
TEST_F(InformixAutoLog, AnInsertedRowsIdGoesToTheLogFile) {
  const int32_t fd = log_file(u"sel", u"editor1.parcels");
  DB_REGINFO reg{};
  reg.registration_id = 12;
  reg.object_flags = DB_REG_ROWID_COLUMN;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  expect("SELECT objectid, name FROM editor1.parcels");
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  odbc_.column("name", SQL_VARCHAR, 20, 0, true);
  expect("INSERT INTO editor1.parcels (objectid, name) VALUES (?,?)");
  odbc_.binds({"21", "north"});
  const VYRWCHAR* columns[] = {u"objectid", u"name"};
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"editor1.parcels", &reg, 0, 2, columns, nullptr), 0)
      << odbc_.faults();
  int32_t id = 21;
  VYRWCHAR name[21] = u"north";
  void* values[] = {&id, name};
  const int16_t given[] = {DB_IND_VALUE, DB_IND_VALUE};
  ASSERT_EQ(DB_stream_execute_insert_table(stream_, given, values, 1, fd), 0) << odbc_.faults();
  secondary("INSERT INTO VYRSCRIPT:editor1_vyr_logfile_data (logfile_data_id,vyr_row_id) VALUES (?, ?)");
  odbc_.binds({"7", "21"});
  EXPECT_EQ(DB_log_close(inst_, fd), 0) << odbc_.faults();

  // Without the log file's column in the row nothing is inserted.
  const int32_t again = log_file(u"sel2", u"editor1.parcels");
  expect("SELECT name FROM editor1.parcels");
  odbc_.column("name", SQL_VARCHAR, 20, 0, true);
  expect("INSERT INTO editor1.parcels (name) VALUES (?)");
  ASSERT_EQ(DB_stream_init_insert_table(stream_, u"editor1.parcels", &reg, 0, 1, columns + 1, nullptr), 0)
      << odbc_.faults();
  const size_t sent = odbc_.statements().size();
  void* name_only[] = {name};
  EXPECT_EQ(DB_stream_execute_insert_table(stream_, given, name_only, 1, again), QO_LOG_NO_ROWID_COLUMN);
  EXPECT_EQ(odbc_.statements().size(), sent) << "nothing inserted";
}

// An update by its condition logs the ids of the rows the condition selects, read before
// the update and added once it changed them: an update that changes no row logs none.
TEST_F(InformixAutoLog, TheRowsAnUpdateChangesGoToTheLogFile) {
  const int32_t fd = log_file(u"sel", u"editor1.parcels");
  expect("SELECT objectid FROM editor1.parcels WHERE (objectid > ?)");
  odbc_.binds({"20"});
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  odbc_.row({"21"});
  expect("UPDATE editor1.parcels SET name = ? WHERE (objectid > ?)");
  odbc_.binds({"x", "20"});
  odbc_.row_count(0);
  odbc_.next_execution();
  odbc_.binds({"y", "30"});
  odbc_.row_count(2);
  expect("SELECT objectid FROM editor1.parcels WHERE (objectid > ?)");
  odbc_.binds({"30"});
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  odbc_.row({"31"});
  odbc_.row({"32"});
  const VYRWCHAR* columns[] = {u"name"};
  auto* where = static_cast<VYRWCHAR*>(std::malloc(sizeof(u"where objectid > ?")));
  std::memcpy(where, u"where objectid > ?", sizeof(u"where objectid > ?"));
  ASSERT_EQ(DB_stream_init_update_table(stream_, nullptr, u"editor1.parcels", 1, columns, where), 0);
  DB_COLUMN_DEF defs[1] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"name");
  defs[0].type = DB_CT_STRING;
  defs[0].size = 20;
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, defs), 0);
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  int32_t above = 20;
  DB_PARAM_VALUE params[] = {{&above, 0}};
  DB_stream_set_parameter_info(stream_, 1, descs, params);
  VYRWCHAR name[21] = u"x";
  void* values[] = {name};
  int16_t indicators[] = {DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, fd), QO_NO_ROWS_UPDATED) << odbc_.faults();
  above = 30;
  name[0] = u'y';
  ASSERT_EQ(DB_stream_execute_update_table(stream_, indicators, values, fd), 0) << odbc_.faults();
  secondary("INSERT INTO VYRSCRIPT:editor1_vyr_logfile_data (logfile_data_id,vyr_row_id) VALUES (?, ?)");
  odbc_.binds({"7", "31"});
  odbc_.binds({"7", "32"});
  EXPECT_EQ(DB_log_close(inst_, fd), 0) << odbc_.faults();
}

// An update by its row id logs that id once the row changed; a log file keyed by another
// column than the update's row id is refused before anything is sent.
TEST_F(InformixAutoLog, TheRowAnUpdateByIdChangesGoesToTheLogFile) {
  const int32_t fd = log_file(u"sel", u"editor1.parcels");
  DB_REGINFO reg{};
  reg.registration_id = 12;
  reg.object_flags = DB_REG_ROWID_COLUMN;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  expect("UPDATE /*+AVOID_FULL(editor1.parcels)*/ editor1.parcels SET name = ? WHERE objectid = ?");
  odbc_.binds({"x", "21"});
  odbc_.row_count(1);
  VYRWCHAR column[] = u"name";
  VYRWCHAR* columns[] = {column};
  DB_COLUMN_DEF defs[1] = {};
  vyr::core::wcopy(defs[0].name, DB_COLUMN_NAME_LEN, u"name");
  defs[0].type = DB_CT_STRING;
  defs[0].size = 20;
  ASSERT_EQ(DB_stream_init_set_row(stream_, &reg, 21, 1, columns, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, defs), 0);
  VYRWCHAR name[21] = u"x";
  void* values[] = {name};
  int16_t indicators[] = {DB_IND_VALUE};
  ASSERT_EQ(DB_stream_execute_update_row(stream_, indicators, values, 0, nullptr, fd), 0) << odbc_.faults();
  secondary("INSERT INTO VYRSCRIPT:editor1_vyr_logfile_data (logfile_data_id,vyr_row_id) VALUES (?, ?)");
  odbc_.binds({"7", "21"});
  EXPECT_EQ(DB_log_close(inst_, fd), 0) << odbc_.faults();

  const int32_t again = log_file(u"sel2", u"editor1.parcels");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"fid");
  ASSERT_EQ(DB_stream_init_set_row(stream_, &reg, 21, 1, columns, nullptr), 0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 1, defs), 0);
  const size_t sent = odbc_.statements().size();
  EXPECT_EQ(DB_stream_execute_update_row(stream_, indicators, values, 0, nullptr, again), QO_LOG_NO_ROWID_COLUMN);
  EXPECT_EQ(odbc_.statements().size(), sent) << "nothing updated";
}

}  // namespace
