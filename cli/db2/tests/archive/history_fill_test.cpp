// A history table filled from a state of its business table: the to-date index with the
// history keyword's storage, the business table's indexes, the rows the state sees as
// open versions (the shape read through VyrPoints and written through its constructor,
// each with a history row id from the generator, the from-date in local time and the
// open to-date as DB2's text), statistics, the id generators, the catalogue row; one
// unit of work that any failure rolls back whole.
#include <sql.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../../../platform/shape/tests/fixtures.h"
#include "archive/db2_history_fill.h"
#include "connection/db2_instance.h"
#include "stream/db2_shape_value.h"
#include "vyr/cli/stream/shape_transfer.h"
#include "vyr/common/layer_cache.h"
#include "vyr/layer_record.h"
#include "vyr/shape/feature.h"
#include "archive_time_zone.h"
#include "db2_open_fixture.h"
#include "vyr/archive_record.h"
#include "vyr/backend_api.h"
#include "vyr/backend/version_sql.h"
#include "vyr/column_def.h"
#include "vyr/column_reginfo.h"
#include "vyr/instance_hooks.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"

namespace db2_history_fill_test {

using db2test::scripted_db2;
using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

// True when s begins with p: rfind with start 0 can match at position 0 alone. An empty p matches
// every text, so a caller with an optional prefix has to test it for emptiness first.
bool starts(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// Stands in for the DB2 server: each statement is answered by its text, and what was executed is
// kept so the tests can compare it afterwards. Both entry points go through answer(), so a prepare
// and the execute that follows describe the same columns.
class Tables final : public vyr::odbc::ScriptedModel {
 public:
  // ran and bound grow together, one entry per execution, so bound[i] holds the values of ran[i].
  // Prepared statements are not recorded until they are executed.
  std::vector<std::string> ran;
  std::vector<std::vector<ScriptedValue>> bound;
  // Works once: the matching execution clears it. An empty string after a run therefore proves
  // that the step was reached, and later statements with the same prefix succeed.
  std::string fail_start;  // the first execution whose text starts so fails
  std::map<std::string, ScriptedAnswer> answers;  // whole texts answered as given
  // Passing false keeps a prepare from using up fail_start, so the scripted failure strikes at the
  // execution.
  ScriptedAnswer prepare(const std::string& sql) override { return answer(sql, false); }
  ScriptedAnswer execute(const std::string& sql, const std::vector<ScriptedValue>& values,
                         const std::string&) override {
    ran.push_back(sql);
    bound.push_back(values);
    return answer(sql, true);
  }

 private:
  // Picks the answer in a fixed order: the scripted failure, then an exact text from answers, then
  // the prefixes below. Any text counts as known, so an unexpected statement shows up in the
  // recorded list and not as a script mismatch.
  ScriptedAnswer answer(const std::string& sql, bool executing) {
    ScriptedAnswer a;
    a.known = true;
    if (executing && !fail_start.empty() && starts(sql, fail_start)) {
      fail_start.clear();
      a.fails = true;
      a.sqlstate = "57011";
      a.native = -964;
      a.message = "log full";
      return a;
    }
    if (auto k = answers.find(sql); k != answers.end()) return k->second;
    if (starts(sql, "SELECT state_id, owner, creation_time")) {
      // State 7 belongs to lineage 5. These two numbers come back as the values bound to the read
      // of the state's rows.
      a.columns = {{"STATE_ID", SQL_BIGINT, 19, 0, false, ""},          {"OWNER", SQL_VARCHAR, 32, 0, false, ""},
                   {"CREATION_TIME", SQL_TYPE_TIMESTAMP, 26, 6, false, ""}, {"CLOSING_TIME", SQL_TYPE_TIMESTAMP, 26, 6, true, ""},
                   {"LINEAGE_NAME", SQL_BIGINT, 19, 0, false, ""},      {"PARENT_STATE_ID", SQL_BIGINT, 19, 0, false, ""}};
      a.rows = {{"7", "OWNER", "2026-12-01 10:00:00.000000", "2026-12-01 10:00:00.000000", "5", "0"}};
    } else if (starts(sql, "SELECT CURRENT TIMESTAMP FROM SYSIBM.SYSDUMMY1")) {
      // The server's clock is local time. In the tests' zone July is two hours ahead of UTC, so
      // 12:05:09 here becomes 10:05:09 in the catalogue row.
      a.columns = {{"1", SQL_TYPE_TIMESTAMP, 26, 6, false, ""}};
      a.rows = {{"2040-07-01 12:05:09.000000"}};
    } else if (starts(sql, "call VYR.vyr_upd_lastMod")) {
      a.outputs = {{3, "2040-07-01-12.05.10.000000"}, {4, "0"}};
    } else if (starts(sql, "call VYR.vyr_get_rowids")) {
      // Outputs are keyed by marker position, counted from 1. The range starts at 1001 and holds
      // 100 ids; two rows use 1001 and 1002, which leaves 98 ids from 1003 to hand back.
      a.outputs = {{4, "1001"}, {5, "100"}, {6, "0"}, {7, ""}};
    } else if (starts(sql, "call VYR.vyr_return_rowids")) {
      a.outputs = {{5, "0"}, {6, ""}};
    } else if (starts(sql, "call VYR.vyr_archives_ins")) {
      a.outputs = {{7, "0"}, {8, ""}};
    } else if (starts(sql, "SELECT OBJECTID, NAME  FROM (") || starts(sql, "SELECT OBJECTID, NAME  FROM GISDB.OWNER.A12")) {
      a.columns = {{"OBJECTID", SQL_INTEGER, 10, 0, false, ""}, {"NAME", SQL_VARCHAR, 20, 0, true, ""}};
      // The second row's NAME is an empty string, not NULL, so it must arrive in the history as an
      // empty value.
      a.rows = {{"1", "Main"}, {"2", ""}};
    } else if (starts(sql, "SELECT COUNT(*) FROM") && sql.find(".DBTUNE WHERE keyword = ?") != std::string::npos) {
      // DBTUNE holds no row of the keyword, only the defaults.
      a.columns = {{"1", SQL_INTEGER, 10, 0, false, ""}};
      // A count of zero is what makes a named keyword fail with QO_DBTUNE_KEYWORD_NOTFOUND,
      // although the DEFAULTS row below can still be read.
      a.rows = {{"0"}};
    } else if (starts(sql, "SELECT keyword, parameter_name, config_string FROM")) {
      a.columns = {{"KEYWORD", SQL_VARCHAR, 32, 0, false, ""}, {"PARAMETER_NAME", SQL_VARCHAR, 32, 0, false, ""},
                   {"CONFIG_STRING", SQL_VARCHAR, 2048, 0, true, ""}};
      a.rows = {{"DEFAULTS", "B_INDEX_TO_DATE", "PCTFREE 10"}};
    } else if (sql.find("SELECT") < 2)
      for (int i = 1; i <= 8; ++i) a.columns.push_back({"C" + std::to_string(i), SQL_VARCHAR, 128, 0, true, ""});
    // Any other read gets eight nullable text columns and no rows, while any other statement
    // succeeds without columns or outputs.
    return a;
  }
};

// Holds a business table (id 12) and its history (id 13) with the column list and archive names a
// fill needs. Db2ArchiveMoves builds on the same tables and the same scripted server.
class Db2HistoryFill : public db2test::Db2OpenTest {
 protected:
  void SetUp() override {
    open_as("OWNER", u"owner");
    business_ = reg(12, u"ROADS");
    history_ = reg(13, u"ROADS_H");
    // The history has a row id of its own. OBJECTID is copied from the business row and may repeat
    // across versions, while HISTORY_ID is drawn from the generator for each version.
    vyr::core::wcopy(history_.rowid_column, DB_REGINFO_NAME_LEN, u"HISTORY_ID");
    vyr::core::wcopy(archive_.from_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_FROM");
    vyr::core::wcopy(archive_.to_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_TO");
    // The list describes the history table. The last three columns do not exist in the business
    // table, so the fill reads just OBJECTID and NAME and supplies the others itself.
    for (const char16_t* c : {u"OBJECTID", u"NAME", u"HISTORY_ID", u"VALID_FROM", u"VALID_TO"}) {
      DB_COLUMN_DEF d{};
      vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, c);
      columns_.push_back(d);
    }
  }
  static DB_REGINFO reg(int32_t id, const char16_t* table) {
    DB_REGINFO r{};
    r.registration_id = id;
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"OWNER");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    r.object_flags = 0x1 | 0x2 | 0x8;
    return r;
  }
  // Fills from state 7. The records are cleared first, so each call leaves just its own
  // statements, and the model is attached for this call alone.
  int run() {
    db_.ran.clear();
    db_.bound.clear();
    scripted_db2().model(&db_);
    const int rc = DB_archive_init_history(inst_, int32_t(columns_.size()), columns_.data(), &business_, &history_,
                                           &archive_, 7);
    scripted_db2().model(nullptr);
    return rc;
  }
  // The statements that changed something, with their bound values.
  std::vector<std::string> changes() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < db_.ran.size(); ++i) {
      const std::string& sql = db_.ran[i];
      // Drops reads: SELECT at position 0 or 1 allows for one leading blank. When the word is
      // absent find gives npos, a huge number, so the statement stays; an UPDATE with a SELECT
      // further in stays as well.
      if (sql.find("SELECT") < 2) continue;
      std::string line = sql;
      // NULL is spelled out so that it can be told from an empty string, which leaves nothing
      // between the bars.
      for (const ScriptedValue& v : db_.bound[i]) line += " | " + (v.null ? std::string("<null>") : v.bytes);
      out.push_back(line);
    }
    return out;
  }
  // The commits and rollbacks logged since mark, which callers take from the log's length before
  // the run, so those of the set-up are left out.
  std::string ends(size_t mark) { return scripted_db2().transactions().substr(mark); }
  // Constructed before the fixture's set-up runs, put back after its tear-down.
  db2test::ArchiveTimeZone zone_;
  Tables db_;
  DB_REGINFO business_{}, history_{};
  DB_ARCHIVE_INFO archive_{};
  std::vector<DB_COLUMN_DEF> columns_;
};

// Compares the whole list of changes, so an extra statement, a missing one or a different order
// fails the test. The catalogue row has to be last because it is what declares the history usable,
// and the generator update leaves out id type 2, the type the history has just drawn its own ids
// from.
TEST_F(Db2HistoryFill, TheStatesRowsBecomeOpenVersionsAndTheCatalogueRowComesLast) {
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(run(), 0);
  const std::vector<std::string> want = {
      "CREATE INDEX R13_VYR_TODATE ON OWNER.ROADS_H (VALID_TO, OBJECTID) ",
      "call VYR.vyr_upd_lastMod (?,?,?,?,?)  | VYR_ARCHIVES | 2040-07-01 12:05:09.0 | <out> | <out> | <out>",
      "call VYR.vyr_get_rowids (?,?,?,?,?,?,?) | OWNER.I13 | 2 | 100 | <out> | <out> | <out> | <out>",
      // Each row an open version with its own history row id, from the DBMS's (local)
      // clock to DB2's end of time.
      "INSERT INTO OWNER.ROADS_H (OBJECTID, NAME, HISTORY_ID, VALID_FROM, VALID_TO) VALUES (?,?,?,?,?) | 1 | Main | "
      "1001 | 2040-07-01 12:05:09.0 | 9999-12-31-23.59.59.999999",
      "INSERT INTO OWNER.ROADS_H (OBJECTID, NAME, HISTORY_ID, VALID_FROM, VALID_TO) VALUES (?,?,?,?,?) | 2 |  | 1002 | "
      "2040-07-01 12:05:09.0 | 9999-12-31-23.59.59.999999",
      // What the last range did not use goes back.
      "call VYR.vyr_return_rowids (?,?,?,?,?,?) | OWNER.I13 | 2 | 1003 | 98 | <out> | <out>",
      "CALL SYSPROC.ADMIN_CMD(?) | RUNSTATS ON TABLE \"OWNER\".\"ROADS_H\" WITH DISTRIBUTION AND DETAILED INDEXES ALL",
      "UPDATE GISDB.OWNER.I13 h SET base_id = (SELECT a.base_id FROM GISDB.OWNER.I12 a WHERE a.id_type = h.id_type), "
      "num_ids = (SELECT a.num_ids FROM GISDB.OWNER.I12 a WHERE a.id_type = h.id_type), last_id = (SELECT a.last_id "
      "FROM GISDB.OWNER.I12 a WHERE a.id_type = h.id_type) WHERE h.id_type IN (SELECT id_type FROM GISDB.OWNER.I12) "
      "AND h.id_type <> 2",
      // The catalogue keeps the start in UTC.
      "call VYR.vyr_archives_ins (?,?,?,?,?,?,?,?) | 12 | 13 | VALID_FROM | VALID_TO | 2040-07-01-10.05.09.000000 | 0 | "
      "<out> | <out>"};
  EXPECT_EQ(changes(), want);
  // The state's rows are read with its lineage bound in each of the read's three places.
  bool read = false;
  // The lineage name 5 and the state 7 are bound as a pair for each place, which gives 5, 7 three
  // times over.
  for (size_t i = 0; i < db_.ran.size(); ++i) {
    if (!starts(db_.ran[i], "SELECT OBJECTID, NAME  FROM (")) continue;
    read = true;
    std::vector<std::string> values;
    for (const ScriptedValue& v : db_.bound[i]) values.push_back(v.bytes);
    EXPECT_EQ(values, (std::vector<std::string>{"5", "7", "5", "7", "5", "7"}));
  }
  // Without this flag the loop above would pass unnoticed if no statement had the expected text.
  EXPECT_TRUE(read);
  // Searched for and not compared whole, because the log also holds what other connections ended.
  EXPECT_NE(ends(mark).find("commit " + std::to_string(primary_) + ";"), std::string::npos) << ends(mark);
}

// A failure anywhere after the first change rolls the fill back whole: no catalogue row,
// and the ids a failed copy took go back all the same. The to-date index alone is no
// reason to stop.
TEST_F(Db2HistoryFill, AFailureRollsTheFillBackWithoutTheCatalogueRow) {
  // One step from the row copy, one from the statistics and one from the generator update, so that
  // a failure is tried at different depths of the fill.
  for (const char* step : {"INSERT INTO OWNER.ROADS_H", "CALL SYSPROC.ADMIN_CMD", "UPDATE GISDB.OWNER.I13"}) {
    SCOPED_TRACE(step);
    const size_t mark = scripted_db2().transactions().size();
    db_.fail_start = step;
    EXPECT_EQ(run(), QO_DB_IO_ERROR);
    EXPECT_TRUE(db_.fail_start.empty()) << "the step was reached";
    for (const std::string& c : changes()) EXPECT_EQ(c.find("vyr_archives_ins"), std::string::npos) << c;
    // By the time the first insert fails, a range of ids has already been taken for the history.
    // The return call must still be made, although the rows themselves are rolled back.
    if (std::string(step) == "INSERT INTO OWNER.ROADS_H") {
      const std::vector<std::string> c = changes();
      EXPECT_NE(std::find_if(c.begin(), c.end(), [](const std::string& x) { return starts(x, "call VYR.vyr_return_rowids"); }),
                c.end());
    }
    EXPECT_NE(ends(mark).find("rollback " + std::to_string(primary_) + ";"), std::string::npos) << ends(mark);
    // Finding a rollback is not enough: a commit on the primary connection earlier in the run
    // would have kept part of the fill.
    EXPECT_EQ(ends(mark).find("commit " + std::to_string(primary_) + ";"), std::string::npos) << ends(mark);
  }
  // The index only speeds up access, so its failure leaves the result at 0. The emptied fail_start
  // shows that the failure did happen and was passed over.
  db_.fail_start = "CREATE INDEX R13_VYR_TODATE";
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(db_.fail_start.empty());
}

// Each refusal has its own code, and the state changed for one case is put back before the next,
// so that the cases do not mask each other.
TEST_F(Db2HistoryFill, RefusalsComeBeforeAnyStatement) {
  inst_->user_transaction = 1;
  EXPECT_EQ(run(), QO_TRANS_IN_PROGRESS);
  inst_->user_transaction = 0;
  EXPECT_TRUE(db_.ran.empty());
  DB_ARCHIVE_INFO bad = archive_;
  vyr::core::wcopy(bad.to_date, DB_ARCHIVE_COLUMN_LEN, u"VALID\nTO");
  // The swap puts the name with a line break into archive_, which run() passes on, and keeps the
  // good record in bad until the second swap restores it.
  std::swap(bad, archive_);
  EXPECT_EQ(run(), QO_INVALID_NAME);
  std::swap(bad, archive_);
  EXPECT_TRUE(db_.ran.empty());
  // A keyword DBTUNE holds no rows of is refused before anything is made: its defaults
  // do not stand in for it.
  vyr::core::wcopy(history_.config_keyword, DB_REGINFO_NAME_LEN, u"NOSUCH");
  EXPECT_EQ(run(), QO_DBTUNE_KEYWORD_NOTFOUND);
  // This checks changes and not ran, since looking the keyword up in DBTUNE is itself a read.
  EXPECT_EQ(changes(), std::vector<std::string>{});
  history_.config_keyword[0] = 0;
  // An empty column list is refused even though the pointer is valid; the next call has a count of
  // 1 and a null pointer and gets the pointer's own code.
  EXPECT_EQ(DB_archive_init_history(inst_, 0, columns_.data(), &business_, &history_, &archive_, 7),
            QO_INVALID_PARAM_VALUE);
  EXPECT_EQ(DB_archive_init_history(inst_, 1, nullptr, &business_, &history_, &archive_, 7), QO_INVALID_POINTER);
}

// A history layer's shape travels as its transfer form read through VyrPoints and is
// written through the layer's constructor with its trailer; its annotation marker is
// NULL, and the markers after it move up one.
TEST_F(Db2HistoryFill, AHistoryLayersShapeIsReadAsVyrPointsAndWrittenThroughItsConstructor) {
  // The layer is put into the instance's cache under the history's table name, so its description
  // is at hand without a scripted catalogue read.
  ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
  TestRef ref;
  // The number turns up as a literal in the expected constructor call, which shows that the SRID
  // is written into the text and not bound.
  ref.ref->srid = 2000000001;
  QO_LAYER layer{};
  layer.layer_id = 9;
  layer.privileges = QO_PRIV_SELECT | QO_PRIV_INSERT;
  layer.eflags = KX_TYPE_AREA_FLAG;
  layer.coordref = ref.ref;
  vyr::core::wcopy(layer.database_name, QO_LAYER_NAME_LEN, u"GISDB");
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"OWNER");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS_H");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  int16_t counter = 0;
  ASSERT_EQ(db_layer_cache_add_bulk(inst_, &layer, &counter), 0);
  db_layer_cache_end_bulk(inst_);
  // Marks the history's registration as a layer, in addition to the flags reg() gives it.
  history_.object_flags |= DB_REG_LAYER;

  TestShape square(ref.ref, "POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))");
  ASSERT_EQ(MUB_feature_compress(square.s, 0), 0);
  std::vector<unsigned char> fetched, stored;
  // Two encodings of one square: fetched is what the scripted read delivers, stored is what the
  // insert must bind. Expecting stored shows that the shape was decoded and encoded again for the
  // layer, not passed through as it came.
  ASSERT_EQ(vyr::cli::db_shape_parameter_encode(square.s, &fetched), 0);
  ASSERT_EQ(vyr::db2::db_shape_value_encode(square.s, layer, &stored), 0);
  ScriptedAnswer rows;
  rows.known = true;
  rows.columns = {{"OBJECTID", SQL_INTEGER, 10, 0, false, ""}, {"SHAPE", SQL_LONGVARBINARY, 4194304, 0, true, ""}};
  rows.rows = {{"1", std::string(fetched.begin(), fetched.end())}, {"2", ""}};
  // Runs parallel to rows. The second shape is NULL because of its flag here; the empty string
  // above would otherwise be an empty value.
  rows.nulls = {{false, false}, {false, true}};
  // The key must equal the statement to the blank, double space included. A text that differs
  // falls through to the general SELECT answer, which has no rows, and no insert would follow.
  db_.answers["SELECT OBJECTID, DB2GSE.VyrPoints(SHAPE) SHAPE  FROM OWNER.ROADS"] = rows;

  db_.ran.clear();
  db_.bound.clear();
  scripted_db2().model(&db_);
  // Calls the row copy by itself, so no index, statistics or catalogue statement is expected. The
  // moment is given in UTC seconds, 12:05:09, and is written as 14:05:09 in summer time.
  const int rc = vyr::db2::S_history_table_insert(inst_, 2, u"OBJECTID, SHAPE", u"VALID_FROM", u"VALID_TO",
                                                  u" FROM OWNER.ROADS", history_, 2224757109LL, {});
  scripted_db2().model(nullptr);
  ASSERT_EQ(rc, 0);
  const std::string insert =
      "INSERT INTO OWNER.ROADS_H (OBJECTID, SHAPE, HISTORY_ID, VALID_FROM, VALID_TO) VALUES (?,"
      "DB2GSE.PolyFromVyr(cast (? as blob(4M)),cast (? as varchar(255)),2000000001),?,?,?)";
  // The shape takes markers 2 and 3, the second of them for the annotation, so HISTORY_ID is
  // marker 4. A NULL shape still goes through the constructor, with both of its markers NULL.
  const std::vector<std::string> want = {
      "call VYR.vyr_get_rowids (?,?,?,?,?,?,?) | OWNER.I13 | 2 | 100 | <out> | <out> | <out> | <out>",
      insert + " | 1 | " + std::string(stored.begin(), stored.end()) +
          " | <null> | 1001 | 2040-07-01 14:05:09.0 | 9999-12-31-23.59.59.999999",
      insert + " | 2 | <null> | <null> | 1002 | 2040-07-01 14:05:09.0 | 9999-12-31-23.59.59.999999",
      "call VYR.vyr_return_rowids (?,?,?,?,?,?) | OWNER.I13 | 2 | 1003 | 98 | <out> | <out>"};
  EXPECT_EQ(changes(), want);
}

// The history's columns as the server records them: its own row id marked.
DB_COLUMN_REGINFO g_history[5];
// Answers for the history table alone. The array is static and rebuilt at each call, so a caller's
// pointer stays valid but its contents belong to the latest call.
int32_t history_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  if (vyr::core::wstr(table) != u"OWNER.ROADS_H") return QO_TABLE_NOEXIST;
  const char16_t* names[] = {u"OBJECTID", u"NAME", u"HISTORY_ID", u"VALID_FROM", u"VALID_TO"};
  for (int i = 0; i < 5; ++i) {
    g_history[i] = DB_COLUMN_REGINFO{};
    vyr::core::wcopy(g_history[i].column_name, DB_COLREG_COLUMN_LEN, names[i]);
  }
  // Index 2 is HISTORY_ID. The mark tells the copy which column takes generated ids and is not
  // read from the business table.
  g_history[2].object_flags = DB_COLREG_ROWID;
  *out = g_history;
  *count = 5;
  return 0;
}
int g_released = 0;
// There is nothing to free, as the records are static. Counting the calls lets the tests demand
// exactly one release per move, on success and on failure.
void history_release(int16_t, DB_COLUMN_REGINFO*) { ++g_released; }
// Links the business table to its history by name; the id argument is ignored. The move receives
// only the business registration, so the history's name and its two date columns come from here.
int32_t archive_of(void*, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
  if (vyr::core::wstr(table) != u"OWNER.ROADS") return QO_NOT_ARCHIVED;
  *out = DB_ARCHIVE_INFO{};
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"OWNER.ROADS_H");
  vyr::core::wcopy(out->from_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_FROM");
  vyr::core::wcopy(out->to_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_TO");
  return 0;
}
// Completes the chain that archive_of starts: the history's name leads to registration 13, whose
// id names the generator table I13 and the row-id column to fill.
int32_t history_by_name(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (vyr::core::wstr(table) != u"OWNER.ROADS_H") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 13;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"OWNER");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS_H");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"HISTORY_ID");
  out->object_flags = 0x1 | 0x2 | 0x100000;
  return 0;
}

// A stretch's edits carried into the history: the open versions of the rows it changed
// close at the moment, its end state's rows open new versions, the generators follow;
// nothing of it commits, and the first failure ends it with the server's records given
// back. Stretch texts that bind have their values bound in order.
class Db2ArchiveMoves : public Db2HistoryFill {
 protected:
  // The base set-up runs first because it opens inst_, whose hooks are replaced here.
  void SetUp() override {
    Db2HistoryFill::SetUp();
    DB_INSTANCE_HOOKS& h = inst_->common.hooks;
    h.column_defs_hook = history_columns;
    h.column_defs_release = history_release;
    h.archive_find_hook = archive_of;
    h.registration_by_name_hook = history_by_name;
    texts_ = {u"SELECT lineage_id FROM VYR.state_lineages WHERE lineage_name = 5 AND lineage_id > 3 AND lineage_id <= 9",
              u"SELECT lineage_id FROM VYR.state_lineages WHERE lineage_name = 5 AND lineage_id > 3 AND lineage_id <= 9",
              u"SELECT lineage_id FROM VYR.state_lineages WHERE lineage_name = 5 AND lineage_id > 3 AND lineage_id <= 9"};
    for (int i = 0; i < 3; ++i) {
      stretch_[i] = DB_LINEAGE_SUBQUERY{};
      // The record holds a bare pointer into texts_. Whoever assigns a new string to texts_ must
      // set this pointer again, since the old buffer may be gone.
      stretch_[i].text = texts_[size_t(i)].data();
      // The stretch leaves out its low end and includes its high end: with 3 and 9 it covers
      // states 4 to 9.
      stretch_[i].lineage_name = 5, stretch_[i].high_id = 9, stretch_[i].low_id = 3;
    }
  }
  int move(int64_t moment = 2224757109LL) {  // 2040-07-01 12:05:09 UTC
    db_.ran.clear();
    db_.bound.clear();
    g_released = 0;
    scripted_db2().model(&db_);
    // The history is not passed in; it is found through the hooks. The three stretch records serve
    // the three places where a statement can name the stretch.
    const int rc = DB_registered_table_archive_table(inst_, &business_, moment, stretch_);
    scripted_db2().model(nullptr);
    return rc;
  }
  std::vector<std::u16string> texts_;
  DB_LINEAGE_SUBQUERY stretch_[3];
};

const char kSl[] = "SELECT lineage_id FROM VYR.state_lineages WHERE lineage_name = 5 AND lineage_id > 3 AND lineage_id <= 9";

// Closing must come before opening: new versions carry the same open to-date and the same
// OBJECTIDs, so an UPDATE run after the inserts would close them too.
TEST_F(Db2ArchiveMoves, TheStretchsRowsCloseAndOpenVersionsInTheCallersUnit) {
  const size_t mark = scripted_db2().transactions().size();
  ASSERT_EQ(move(), 0);
  const std::string sl = kSl;
  // The filter of the read for new versions: an adds row counts only if no delete within the
  // stretch names its row id and state. A row added in state 5 and edited again in state 8 thus
  // yields its state 8 form alone.
  const std::string not_deleted_again =
      " WHERE      NOT EXISTS (SELECT * FROM (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GISDB.OWNER.D12 INNER JOIN (" +
      sl + ") SL2     ON DELETED_AT = SL2.lineage_id ) d      WHERE a.OBJECTID = d.VYR_DELETES_ROW_ID AND "
      "a.VYR_STATE_ID = d.VYR_STATE_ID)";
  // The UPDATE closes two groups of open versions: rows with an add that survives the stretch, and
  // rows deleted in a state that adds no new form of them. A plain edit falls in the first group
  // and a plain delete in the second, which gets no new version afterwards.
  const std::vector<std::string> changes_wanted = {
      "UPDATE OWNER.ROADS_H SET VALID_TO = ? WHERE VALID_TO = '9999-12-31-23.59.59.999999' AND OBJECTID IN (SELECT "
      "OBJECTID FROM GISDB.OWNER.A12 a      INNER JOIN (" + sl + ") SL ON a.VYR_STATE_ID = SL.lineage_id  WHERE      "
      "NOT EXISTS (SELECT * FROM (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GISDB.OWNER.D12 WHERE  DELETED_AT IN (" +
      sl + ")) d      WHERE a.OBJECTID = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID) UNION ALL SELECT "
      "VYR_DELETES_ROW_ID FROM GISDB.OWNER.D12      INNER JOIN (" + sl + ") SL2 ON DELETED_AT = SL2.lineage_id WHERE     "
      "DELETED_AT NOT IN (SELECT a.VYR_STATE_ID FROM GISDB.OWNER.A12 a WHERE a.OBJECTID = VYR_DELETES_ROW_ID)) | "
      "2040-07-01 14:05:09.0",
      "call VYR.vyr_get_rowids (?,?,?,?,?,?,?) | OWNER.I13 | 2 | 100 | <out> | <out> | <out> | <out>",
      "INSERT INTO OWNER.ROADS_H (OBJECTID, NAME, HISTORY_ID, VALID_FROM, VALID_TO) VALUES (?,?,?,?,?) | 1 | Main | "
      "1001 | 2040-07-01 14:05:09.0 | 9999-12-31-23.59.59.999999",
      "INSERT INTO OWNER.ROADS_H (OBJECTID, NAME, HISTORY_ID, VALID_FROM, VALID_TO) VALUES (?,?,?,?,?) | 2 |  | 1002 | "
      "2040-07-01 14:05:09.0 | 9999-12-31-23.59.59.999999",
      "call VYR.vyr_return_rowids (?,?,?,?,?,?) | OWNER.I13 | 2 | 1003 | 98 | <out> | <out>",
      "UPDATE GISDB.OWNER.I13 h SET base_id = (SELECT a.base_id FROM GISDB.OWNER.I12 a WHERE a.id_type = h.id_type), "
      "num_ids = (SELECT a.num_ids FROM GISDB.OWNER.I12 a WHERE a.id_type = h.id_type), last_id = (SELECT a.last_id "
      "FROM GISDB.OWNER.I12 a WHERE a.id_type = h.id_type) WHERE h.id_type IN (SELECT id_type FROM GISDB.OWNER.I12) "
      "AND h.id_type <> 2"};
  EXPECT_EQ(changes(), changes_wanted);
  bool read = false;
  for (const std::string& s : db_.ran)
    if (s == "SELECT OBJECTID, NAME  FROM GISDB.OWNER.A12 a INNER JOIN (" + sl + ") SL ON a.VYR_STATE_ID = SL.lineage_id " +
                 not_deleted_again)
      read = true;
  EXPECT_TRUE(read) << "the new versions are the stretch's adds rows not deleted again";
  EXPECT_EQ(g_released, 1);
  // Only the generators' bookkeeping commits, on its own connection.
  EXPECT_EQ(ends(mark).find("commit " + std::to_string(primary_) + ";"), std::string::npos) << ends(mark);
  // With neither a commit nor a rollback on the primary connection, the caller decides whether the
  // move stands.
  EXPECT_EQ(ends(mark).find("rollback " + std::to_string(primary_) + ";"), std::string::npos) << ends(mark);
}

// Goes through the bound form of the stretch, the local time of the moment, a failure at each step
// and the refusals, in that order; the last two cases leave the hook and the stretch altered.
TEST_F(Db2ArchiveMoves, BoundStretchTextsTakeTheirValuesInOrderAndAFailureEndsTheMove) {
  for (int i = 0; i < 3; ++i) {
    texts_[size_t(i)] = u"SELECT lineage_id FROM VYR.state_lineages WHERE lineage_name = ? AND lineage_id <= ? AND "
                        u"lineage_id > ?";
    stretch_[i].text = texts_[size_t(i)].data();
    stretch_[i].bind = 1;
    // The high ends become 9, 10 and 11, so the bound values show which record filled which place.
    // The UPDATE names the stretch three times and uses all of them; the read names it twice and
    // uses the first two.
    stretch_[i].high_id = 9 + i;
  }
  ASSERT_EQ(move(), 0);
  for (size_t i = 0; i < db_.ran.size(); ++i) {
    std::vector<std::string> values;
    for (const ScriptedValue& v : db_.bound[i]) values.push_back(v.bytes);
    if (starts(db_.ran[i], "UPDATE OWNER.ROADS_H"))
      EXPECT_EQ(values, (std::vector<std::string>{"2040-07-01 14:05:09.0", "5", "9", "3", "5", "10", "3", "5", "11", "3"}));
    if (starts(db_.ran[i], "SELECT OBJECTID, NAME  FROM"))
      EXPECT_EQ(values, (std::vector<std::string>{"5", "9", "3", "5", "10", "3"}));
  }
  // The moment is written in local time on either side of the change to summer time.
  for (const auto& [moment, local] : {std::pair{2216248200LL, "2040-03-25 01:30:00.0"},
                                      std::pair{2216251800LL, "2040-03-25 03:30:00.0"}}) {
    // The two moments are one hour apart, 00:30 and 01:30 UTC, and the clocks go forward at 01:00
    // UTC. Local time therefore jumps from 01:30 to 03:30, which a fixed offset would get wrong.
    ASSERT_EQ(move(moment), 0);
    for (size_t i = 0; i < db_.ran.size(); ++i)
      if (starts(db_.ran[i], "UPDATE OWNER.ROADS_H")) EXPECT_EQ(db_.bound[i].at(0).bytes, local);
  }
  for (const char* step : {"UPDATE OWNER.ROADS_H", "INSERT INTO OWNER.ROADS_H", "UPDATE GISDB.OWNER.I13"}) {
    SCOPED_TRACE(step);
    db_.fail_start = step;
    EXPECT_EQ(move(), QO_DB_IO_ERROR);
    EXPECT_TRUE(db_.fail_start.empty());
    EXPECT_EQ(g_released, 1);
    // If the old versions cannot be closed, no new ones may be opened, or a row would have two
    // open versions at once.
    if (std::string(step) == "UPDATE OWNER.ROADS_H")
      for (const std::string& c : changes()) EXPECT_EQ(c.find("INSERT INTO"), std::string::npos) << c;
  }
  // Without the hook there is no way to find the history, so the move reports the operation as
  // unavailable.
  inst_->common.hooks.archive_find_hook = nullptr;
  EXPECT_EQ(move(), QO_OPERATION_NOT_AVAILABLE);
  // The hook is still unset here, yet the result is the parameter's code: the stretch records are
  // checked before the hook is looked for.
  stretch_[1].text = nullptr;
  EXPECT_EQ(move(), QO_INVALID_PARAM_VALUE);
}

}  // namespace db2_history_fill_test
