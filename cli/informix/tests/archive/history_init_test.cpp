// A history table filled from a state of its business table on Informix: its to-date
// index, the business table's indexes made again on it (never unique), the rows the state sees copied as open
// versions from the archive date (local time), the unit committed on the primary
// connection, and only then the catalogue row on the secondary; a failure rolls the fill
// back and writes no catalogue row. Then a stretch of edits carried into it: the open
// versions of the rows it changed closed at the moment, its end state's rows opened as
// new versions, nothing committed.
#include <sql.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/archive_record.h"
#include "vyr/backend/version_sql.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/column_def.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"
#include "vyr/reginfo.h"
#include "vyr/testing/time_zone.h"

namespace history_init_cases {
namespace {

using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

bool starts(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

// The DBMS as the fill meets it: state 7 of lineage 5, one index on the business table,
// two rows the state sees, the id and catalogue routines answering 0; the execution whose
// text starts with `fail_start` fails.
class Tables final : public vyr::odbc::ScriptedModel {
 public:
  std::string fail_start;
  // DBTUNE's rows (keyword, parameter, text).
  std::vector<std::vector<std::string>> dbtune;
  // The XML columns' catalogue: registration id, then its column (id, name, index id).
  std::map<std::string, std::vector<std::string>> xml_columns;
  std::vector<std::string> ran;
  std::vector<std::vector<ScriptedValue>> bound;
  ScriptedAnswer prepare(const std::string& sql) override {
    if (sql.find("vyr.dbtune WHERE keyword = ?") != std::string::npos) return dbtune_rows(sql, {});
    if (starts(sql, "SELECT column_id, column_name, index_id FROM ")) return xml_catalogue();
    return answer(sql, false);
  }
  ScriptedAnswer execute(const std::string& sql, const std::vector<ScriptedValue>& values,
                         const std::string&) override {
    ran.push_back(sql);
    bound.push_back(values);
    if (sql.find("vyr.dbtune WHERE keyword = ?") != std::string::npos) return dbtune_rows(sql, values);
    if (starts(sql, "SELECT column_id, column_name, index_id FROM ")) {
      ScriptedAnswer a = xml_catalogue();
      if (auto it = xml_columns.find(values.empty() ? "" : values[0].bytes); it != xml_columns.end())
        a.rows = {it->second};
      return a;
    }
    return answer(sql, true);
  }
  // The statements that ran but the catalogue reads, each with its bound values.
  std::vector<std::string> changes() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < ran.size(); ++i) {
      const std::string& sql = ran[i];
      if (sql.find("vyr.dbtune") != std::string::npos) continue;
      if (starts(sql, "SELECT objectid, name ")) {
        out.push_back("<the state's rows>");
        continue;
      }
      if (sql.find("SELECT") < 2) continue;
      std::string line = sql;
      for (const ScriptedValue& v : bound[i]) line += " | " + (v.null ? std::string("<null>") : v.bytes);
      out.push_back(line);
    }
    return out;
  }
  std::vector<std::string> values_of(const std::string& start) const {
    for (size_t i = 0; i < ran.size(); ++i)
      if (starts(ran[i], start)) {
        std::vector<std::string> v;
        for (const ScriptedValue& b : bound[i]) v.push_back(b.bytes);
        return v;
      }
    return {"<not run>"};
  }

 private:
  static ScriptedAnswer xml_catalogue() {
    ScriptedAnswer a;
    a.known = true;
    a.columns = {{"column_id", SQL_INTEGER, 10, 0, false, ""},
                 {"column_name", SQL_VARCHAR, 128, 0, false, ""},
                 {"index_id", SQL_INTEGER, 10, 0, true, ""}};
    return a;
  }
  // A keyword's count, or the rows of the keyword asked for and of its fallback.
  ScriptedAnswer dbtune_rows(const std::string& sql, const std::vector<ScriptedValue>& values) {
    ScriptedAnswer a;
    a.known = true;
    auto asked = [&](const std::string& keyword) {
      for (const ScriptedValue& v : values)
        if (v.bytes == keyword) return true;
      return false;
    };
    if (sql.find("COUNT(*)") != std::string::npos) {
      int n = 0;
      for (const auto& r : dbtune) n += asked(r[0]);
      a.columns = {{"(count(*))", SQL_INTEGER, 10, 0, false, ""}};
      a.rows = {{std::to_string(n)}};
      return a;
    }
    a.columns = {{"keyword", SQL_VARCHAR, 32, 0, false, ""},
                 {"parameter_name", SQL_VARCHAR, 32, 0, false, ""},
                 {"config_string", SQL_VARCHAR, 2048, 0, true, ""}};
    for (const auto& r : dbtune)
      if (asked(r[0])) a.rows.push_back(r);
    return a;
  }
  ScriptedAnswer answer(const std::string& sql, bool executing) {
    ScriptedAnswer a;
    a.known = true;
    if (executing && !fail_start.empty() && starts(sql, fail_start)) {
      fail_start.clear();
      a.fails = true;
      a.sqlstate = "HY000";
      a.native = -271;
      a.message = "Could not insert new row into the table.";
      return a;
    }
    if (starts(sql, "SELECT state_id, owner")) {
      a.columns = {{"state_id", SQL_BIGINT, 19, 0, false, ""},
                   {"owner", SQL_VARCHAR, 32, 0, false, ""},
                   {"creation_time", SQL_TYPE_TIMESTAMP, 19, 0, false, ""},
                   {"closing_time", SQL_TYPE_TIMESTAMP, 19, 0, true, ""},
                   {"lineage_name", SQL_BIGINT, 19, 0, false, ""},
                   {"parent_state_id", SQL_BIGINT, 19, 0, false, ""}};
      a.rows = {{"7", "editor1", "2026-12-01 10:00:00", "2026-12-01 10:00:00", "5", "0"}};
    } else if (starts(sql, "SELECT si.idxname, si.idxtype")) {
      a.columns = {{"idxname", SQL_VARCHAR, 128, 0, false, ""}, {"idxtype", SQL_VARCHAR, 1, 0, false, ""},
                   {"colname", SQL_VARCHAR, 128, 0, false, ""}, {"indexpart", SQL_INTEGER, 10, 0, false, ""}};
      a.rows = {{"r12_vyr_rowid_uk", "U", "objectid", "0"}, {"roads_name_uk", "U", "name", "0"}};
    } else if (starts(sql, "SELECT objectid, name ") || starts(sql, "SELECT objectid, name  FROM VYRSCRIPT:")) {
      a.columns = {{"objectid", SQL_INTEGER, 10, 0, false, ""}, {"name", SQL_VARCHAR, 20, 0, true, ""}};
      a.rows = {{"1", "Main"}, {"2", "Side"}};
    } else if (starts(sql, "{call VYRSCRIPT:editor1.i13_get_ids")) {
      a.columns = {{"(expression)", SQL_BIGINT, 19, 0, false, ""}, {"(expression)", SQL_BIGINT, 19, 0, false, ""}};
      a.rows = {{"1001", "100"}};
    } else if (starts(sql, "{call vyr.update_last_modified")) {
      a.columns = {{"(expression)", SQL_TYPE_TIMESTAMP, 19, 0, false, ""}};
      a.rows = {{"2038-03-16 03:10:00"}};
    } else if (starts(sql, "{call ")) {
      a.columns = {{"ret_code", SQL_INTEGER, 10, 0, false, ""}};
      a.rows = {{"0"}};
    } else if (sql.find("SELECT") < 2) {
      for (int i = 1; i <= 8; ++i) a.columns.push_back({"c" + std::to_string(i), SQL_VARCHAR, 128, 0, true, ""});
    }
    return a;
  }
};

DB_REGINFO reg(int32_t id, const char16_t* table, const char16_t* rowid, int32_t flags);

// The history table's registration, which names its index copies.
int32_t by_name(void*, const VYRWCHAR* name, DB_REGINFO* out) {
  if (vyr::core::wstr(name) != u"editor1.roads_h") return QO_TABLE_NOREGISTERED;
  *out = reg(13, u"roads_h", u"h_id", 1 | 0x100000);
  return 0;
}

DB_REGINFO reg(int32_t id, const char16_t* table, const char16_t* rowid, int32_t flags) {
  DB_REGINFO r{};
  r.registration_id = id;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, table);
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, rowid);
  r.object_flags = flags;
  return r;
}

class InformixHistoryInit : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    zone_.set("America/New_York");
    ScriptedEngine::SetUp();
    // The clock is the process's: the record's earlier date is the moment.
    inst_->clock_offset = 0;
    inst_->common.hooks.registration_by_name_hook = by_name;
    vyr::core::wcopy(archive_.from_date, DB_ARCHIVE_COLUMN_LEN, u"valid_from");
    vyr::core::wcopy(archive_.to_date, DB_ARCHIVE_COLUMN_LEN, u"valid_to");
    archive_.archive_date = 1772955000;  // 2026-03-08 07:30:00 UTC, 03:30 in New York just after its change
    for (const char16_t* c : {u"objectid", u"name", u"h_id", u"valid_from", u"valid_to"}) {
      DB_COLUMN_DEF d{};
      vyr::core::wcopy(d.name, DB_COLUMN_NAME_LEN, c);
      columns_.push_back(d);
    }
  }
  void TearDown() override {
    ScriptedEngine::TearDown();
    zone_.restore();
  }
  int run() {
    db_.ran.clear();
    db_.bound.clear();
    mark_ = odbc_.transactions().size();
    odbc_.model(&db_);
    const int rc = DB_archive_init_history(inst_, int32_t(columns_.size()), columns_.data(), &business_, &history_,
                                           &archive_, 7);
    odbc_.model(nullptr);
    return rc;
  }
  std::string ends() const { return odbc_.transactions().substr(mark_); }
  std::string primary(const char* end) const { return std::string(end) + " " + std::to_string(first_) + ";"; }
  std::string secondary(const char* end) const { return std::string(end) + " " + std::to_string(first_ + 1) + ";"; }
  Tables db_;
  DB_REGINFO business_ = reg(12, u"roads", u"objectid", 1 | 8);
  DB_REGINFO history_ = reg(13, u"roads_h", u"h_id", 1 | 0x100000);
  DB_ARCHIVE_INFO archive_{};
  std::vector<DB_COLUMN_DEF> columns_;
  size_t mark_ = 0;
  vyr::testing::ZoneOfTheCase zone_;
};

TEST_F(InformixHistoryInit, TheStatesRowsBecomeOpenVersionsAndTheCatalogueRowComesLast) {
  ASSERT_EQ(run(), 0) << odbc_.faults();
  const std::string insert =
      "INSERT INTO editor1.roads_h (objectid, name, h_id, valid_from, valid_to) VALUES (?,?,?,?,?)";
  const std::vector<std::string> want = {
      // The to-date index (no keyword, no storage).
      "CREATE INDEX R13_VYR_TODATE ON editor1.roads_h (valid_to, objectid) ",
      // The business table's indexes but its row-id index, never unique.
      "CREATE  INDEX H13_roads_name_uk on editor1.roads_h (name  ) ",
      // The archives' change stamp at the DBMS's clock (local time).
      "{call vyr.update_last_modified (?,?)} | vyr_archives | <now>",
      "<the state's rows>",
      "{call VYRSCRIPT:editor1.i13_get_ids (?,?)} | 2 | 100",
      insert + " | 1 | Main | 1001 | 2026-03-08 03:30:00.0 | 9999-12-31 23:59:59",
      insert + " | 2 | Side | 1002 | 2026-03-08 03:30:00.0 | 9999-12-31 23:59:59",
      "{call VYRSCRIPT:editor1.i13_return_ids (?,?,?)} | 2 | 1003 | 98",
      // The catalogue keeps the start in UTC.
      "{call VYRSCRIPT:vyr.vyr_archives_def_insert (?,?,?,?,?,?)} | 12 | 13 | valid_from | valid_to | "
      "2026-03-08 07:30:00.0 | 0"};
  std::vector<std::string> got = db_.changes();
  ASSERT_EQ(got.size(), want.size());
  const std::string stamp = "{call vyr.update_last_modified (?,?)} | vyr_archives | ";
  EXPECT_EQ(got[2].rfind(stamp, 0), 0u) << got[2];
  if (got[2].rfind(stamp, 0) == 0) got[2] = stamp + "<now>";
  EXPECT_EQ(got, want);
  // The state's lineage bound in each of the read's places, its name and the state by
  // turns.
  EXPECT_EQ(db_.values_of("SELECT objectid, name "), (std::vector<std::string>{"5", "7", "5", "7", "5", "7"}));
  // The fill commits on the primary connection before the catalogue row commits on the
  // secondary.
  const std::string e = ends();
  const size_t fill = e.find(primary("commit")), row = e.rfind(secondary("commit"));
  ASSERT_NE(fill, std::string::npos) << e;
  ASSERT_NE(row, std::string::npos) << e;
  EXPECT_LT(fill, row) << e;
}

// The to-date index takes the to-date index storage of the keyword's set for archives
// (the history reads its keyword as a history table); its failure is told and the fill
// goes on; a keyword DBTUNE holds no rows of is refused before anything is made.
TEST_F(InformixHistoryInit, TheToDateIndexTakesTheArchiveSetsStorageAndItsFailureIsNoStop) {
  vyr::core::wcopy(history_.config_keyword, DB_REGINFO_NAME_LEN, u"ROADS");
  const std::vector<std::vector<std::string>> rows = {{"ROADS", "B_INDEX_TO_DATE", "FILLFACTOR 70"},
                                                      {"ROADS_ARCHIVE", "B_INDEX_TO_DATE", "FILLFACTOR 55"}};
  const std::string to_date = "CREATE INDEX R13_VYR_TODATE ON editor1.roads_h (valid_to, objectid) ";
  for (const char* fail : {"", "CREATE INDEX R13_VYR_TODATE"}) {
    SCOPED_TRACE(fail);
    db_ = Tables{};
    db_.dbtune = rows;
    db_.fail_start = fail;
    ASSERT_EQ(run(), 0) << odbc_.faults();
    const std::vector<std::string> got = db_.changes();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), to_date + "FILLFACTOR 55");
    EXPECT_EQ(got.back().rfind("{call VYRSCRIPT:vyr.vyr_archives_def_insert", 0), 0u) << got.back();
  }
  vyr::core::wcopy(history_.config_keyword, DB_REGINFO_NAME_LEN, u"NOSUCH");
  db_ = Tables{};
  db_.dbtune = rows;
  EXPECT_EQ(run(), QO_DBTUNE_KEYWORD_NOTFOUND);
  EXPECT_TRUE(db_.changes().empty());
}

// A history of XML columns takes the documents the state's rows name (from the business
// column's namesake's table, the state's lineage bound in the read's places) before the
// rows themselves; a failed copy ends the fill before any row is copied.
TEST_F(InformixHistoryInit, TheDocumentsTheRowsNameTravelBeforeThem) {
  history_.object_flags |= DB_REG_XML;
  const std::string copy = "INSERT INTO VYRSCRIPT:editor1.vyr_xml_doc4 (vyr_xml_id,doc_property,xml_doc,xml_doc_val) "
                           "SELECT vyr_xml_id,doc_property,xml_doc,xml_doc_val FROM VYRSCRIPT:editor1.vyr_xml_doc3 "
                           "WHERE vyr_xml_id IN (SELECT doc FROM ";
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    db_ = Tables{};
    db_.xml_columns = {{"12", {"3", "doc", "0"}}, {"13", {"4", "doc", "0"}}};
    if (fails) db_.fail_start = copy;
    columns_.insert(columns_.begin() + 2, DB_COLUMN_DEF{});
    vyr::core::wcopy(columns_[2].name, DB_COLUMN_NAME_LEN, u"doc");
    const int rc = run();
    columns_.erase(columns_.begin() + 2);
    EXPECT_EQ(rc, fails ? QO_DB_IO_ERROR : 0) << odbc_.faults();
    const std::vector<std::string> got = db_.changes();
    size_t at = 0;
    while (at < got.size() && got[at].rfind(copy, 0) != 0) ++at;
    ASSERT_LT(at, got.size());
    EXPECT_NE(got[at].find(" | 5 | 7 | 5 | 7 | 5 | 7"), std::string::npos) << got[at];
    for (size_t i = 0; i < at; ++i) EXPECT_EQ(got[i].find("INSERT INTO editor1.roads_h"), std::string::npos);
    EXPECT_EQ(got.size() > at + 1, !fails);
  }
}

// A failure rolls the copied rows back: no catalogue row, and the ids the copy took go
// back. (The index copies are DDL, which commits as it runs; the server drops the history
// table after a failed fill.)
TEST_F(InformixHistoryInit, AFailureRollsTheFillBackWithoutTheCatalogueRow) {
  const struct {
    const char* step;
    bool ids_back;
  } cases[] = {{"SELECT objectid, name ", false}, {"INSERT INTO editor1.roads_h", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    db_ = Tables{};
    db_.fail_start = c.step;
    EXPECT_EQ(run(), QO_DB_IO_ERROR);
    const std::vector<std::string> changes = db_.changes();
    for (const std::string& s : changes) EXPECT_EQ(s.find("vyr_archives_def_insert"), std::string::npos) << s;
    EXPECT_EQ(!changes.empty() && changes.back().rfind("{call VYRSCRIPT:editor1.i13_return_ids", 0) == 0, c.ids_back);
    const std::string e = ends();
    EXPECT_EQ(e.substr(e.size() - primary("rollback").size()), primary("rollback")) << e;
  }
}

// Refused before any statement: a name that is not one, no columns, an open user
// transaction.
TEST_F(InformixHistoryInit, RefusalsComeBeforeAnyStatement) {
  vyr::core::wcopy(archive_.to_date, DB_ARCHIVE_COLUMN_LEN, u"valid to");
  EXPECT_EQ(run(), QO_INVALID_PARAM_VALUE);
  vyr::core::wcopy(archive_.to_date, DB_ARCHIVE_COLUMN_LEN, u"valid_to");
  EXPECT_EQ(DB_archive_init_history(inst_, 0, columns_.data(), &business_, &history_, &archive_, 7),
            QO_INVALID_PARAM_VALUE);
  inst_->user_trans_active = 1;
  EXPECT_EQ(run(), QO_TRANS_IN_PROGRESS);
  inst_->user_trans_active = 0;
  EXPECT_TRUE(db_.ran.empty());
}

// The history's columns as the server records them: its own row id marked.
DB_COLUMN_REGINFO g_history[5];
int g_released = 0;
int32_t history_columns(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  if (vyr::core::wstr(table) != u"editor1.roads_h") return QO_TABLE_NOEXIST;
  const char16_t* names[] = {u"objectid", u"name", u"h_id", u"valid_from", u"valid_to"};
  for (int i = 0; i < 5; ++i) {
    g_history[i] = DB_COLUMN_REGINFO{};
    vyr::core::wcopy(g_history[i].column_name, DB_COLREG_COLUMN_LEN, names[i]);
  }
  g_history[2].object_flags = DB_COLREG_ROWID;
  *out = g_history;
  *count = 5;
  return 0;
}
void history_release(int16_t, DB_COLUMN_REGINFO*) { ++g_released; }
int32_t archive_of(void*, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
  if (vyr::core::wstr(table) != u"editor1.roads") return QO_NOT_ARCHIVED;
  *out = DB_ARCHIVE_INFO{};
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"editor1.roads_h");
  vyr::core::wcopy(out->from_date, DB_ARCHIVE_COLUMN_LEN, u"valid_from");
  vyr::core::wcopy(out->to_date, DB_ARCHIVE_COLUMN_LEN, u"valid_to");
  return 0;
}

const char kSl[] = "SELECT lineage_id FROM VYRSCRIPT:vyr.state_lineages WHERE lineage_name = ? AND lineage_id > ? AND "
                   "lineage_id <= ?";

class InformixArchiveMoves : public InformixHistoryInit {
 protected:
  void SetUp() override {
    InformixHistoryInit::SetUp();
    DB_INSTANCE_HOOKS& h = inst_->common.hooks;
    h.column_defs_hook = history_columns;
    h.column_defs_release = history_release;
    h.archive_find_hook = archive_of;
    for (int i = 0; i < 3; ++i) {
      texts_[i] = vyr::core::widen(kSl);
      stretch_[i] = DB_LINEAGE_SUBQUERY{};
      stretch_[i].text = texts_[i].data();
      stretch_[i].lineage_name = 5, stretch_[i].high_id = 9 + i, stretch_[i].low_id = 3;
      stretch_[i].bind = 1;
    }
  }
  int move() {
    db_.ran.clear();
    db_.bound.clear();
    g_released = 0;
    mark_ = odbc_.transactions().size();
    odbc_.model(&db_);
    const int rc = DB_registered_table_archive_table(inst_, &business_, 1772955000, stretch_);
    odbc_.model(nullptr);
    return rc;
  }
  std::u16string texts_[3];
  DB_LINEAGE_SUBQUERY stretch_[3];
};

TEST_F(InformixArchiveMoves, TheStretchsRowsCloseAndOpenVersionsInTheCallersUnit) {
  ASSERT_EQ(move(), 0) << odbc_.faults();
  const std::string sl = kSl;
  const std::string A = "VYRSCRIPT:editor1.a12", D = "VYRSCRIPT:editor1.d12";
  const std::string close =
      "UPDATE editor1.roads_h SET valid_to = ? WHERE valid_to = '9999-12-31 23:59:59' AND objectid IN (SELECT objectid "
      "FROM " + A + " a      INNER JOIN (" + sl + ") SL ON a.VYR_STATE_ID = SL.lineage_id  WHERE      NOT EXISTS "
      "(SELECT * FROM (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM " + D + " WHERE  DELETED_AT IN (" + sl +
      ")) d      WHERE a.objectid = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID) UNION ALL SELECT "
      "VYR_DELETES_ROW_ID FROM " + D + "      INNER JOIN (" + sl + ") SL2 ON DELETED_AT = SL2.lineage_id WHERE     "
      "DELETED_AT NOT IN (SELECT a.VYR_STATE_ID FROM " + A + " a WHERE a.objectid = VYR_DELETES_ROW_ID))";
  const std::string insert =
      "INSERT INTO editor1.roads_h (objectid, name, h_id, valid_from, valid_to) VALUES (?,?,?,?,?)";
  const std::vector<std::string> want = {
      // Each stretch record's markers take its lineage name, end and start in turn.
      close + " | 2026-03-08 03:30:00.0 | 5 | 9 | 3 | 5 | 10 | 3 | 5 | 11 | 3",
      "<the state's rows>",
      "{call VYRSCRIPT:editor1.i13_get_ids (?,?)} | 2 | 100",
      insert + " | 1 | Main | 1001 | 2026-03-08 03:30:00.0 | 9999-12-31 23:59:59",
      insert + " | 2 | Side | 1002 | 2026-03-08 03:30:00.0 | 9999-12-31 23:59:59",
      "{call VYRSCRIPT:editor1.i13_return_ids (?,?,?)} | 2 | 1003 | 98"};
  EXPECT_EQ(db_.changes(), want);
  // The rows of the first two records' stretches, their values in order.
  EXPECT_EQ(db_.values_of("SELECT objectid, name "),
            (std::vector<std::string>{"5", "9", "3", "5", "10", "3"}));
  EXPECT_EQ(g_released, 1);
  // Nothing commits on the primary connection: the caller's unit holds it all.
  EXPECT_EQ(ends().find(primary("commit")), std::string::npos) << ends();
}

// The first failure ends the move with its code and the server's records given back.
TEST_F(InformixArchiveMoves, AFailureEndsTheMoveWithItsCode) {
  db_.fail_start = "UPDATE editor1.roads_h";
  EXPECT_EQ(move(), QO_DB_IO_ERROR);
  EXPECT_EQ(db_.changes().size(), 1u);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -271);
  EXPECT_EQ(g_released, 1);
}

// A history of XML columns takes the documents of the rows the stretch changed that it
// lacks (the business column's namesake's table), before their versions close; a failed
// copy ends the move before any version closes.
TEST_F(InformixArchiveMoves, TheChangedRowsDocumentsTheHistoryLacksTravelFirst) {
  inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
    *out = reg(13, u"roads_h", u"h_id", 1 | 0x100000 | DB_REG_XML);
    return 0;
  };
  const std::string copy = "INSERT INTO VYRSCRIPT:editor1.vyr_xml_doc4 (vyr_xml_id,doc_property,xml_doc,xml_doc_val) "
                           "SELECT vyr_xml_id,doc_property,xml_doc,xml_doc_val FROM VYRSCRIPT:editor1.vyr_xml_doc3 "
                           "WHERE vyr_xml_id IN (SELECT doc FROM VYRSCRIPT:editor1.a12 a";
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    db_ = Tables{};
    db_.xml_columns = {{"12", {"3", "doc", "0"}}, {"13", {"4", "doc", "0"}}};
    if (fails) db_.fail_start = copy;
    EXPECT_EQ(move(), fails ? QO_DB_IO_ERROR : 0) << odbc_.faults();
    const std::vector<std::string> got = db_.changes();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front().rfind(copy, 0), 0u) << got.front();
    EXPECT_NE(got.front().find(") AND vyr_xml_id NOT IN (SELECT vyr_xml_id FROM VYRSCRIPT:editor1.vyr_xml_doc4) | "
                               "5 | 9 | 3 | 5 | 10 | 3"),
              std::string::npos)
        << got.front();
    EXPECT_EQ(got.size(), fails ? 1u : 7u);
  }
}

}  // namespace
}  // namespace history_init_cases
