// The business table's indexes a history table copies: every ordinary index but the row
// id's, each XML column's document-id index (when the registration has XML columns and a
// keyword) and the raster column's index; a failed read of the raster column drops the
// new table and is the answer. The adds table still copies the side indexes.
#include <sql.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db2_open_fixture.h"
#include "tables/db2_table_create.h"
#include "versioning/db2_delta_tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/scripted_model.h"
#include "vyr/reginfo.h"

namespace db2_history_indexes_test {

using db2test::scripted_db2;
using vyr::odbc::ScriptedAnswer;
using vyr::odbc::ScriptedValue;

bool starts(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }
bool has(const std::string& s, const std::string& p) { return s.find(p) != std::string::npos; }

// The catalogue of OWNER.ROADS: its row-id index, a user's index, the XML column 3's
// document-id index and the raster column 5's index; the keyword HIST of one parameter;
// the raster column's read fails when `raster_fails`.
class Catalogue final : public vyr::odbc::ScriptedModel {
 public:
  std::vector<std::string> ran;
  bool raster_fails = false;
  ScriptedAnswer prepare(const std::string& sql) override { return answer(sql, false); }
  ScriptedAnswer execute(const std::string& sql, const std::vector<ScriptedValue>&, const std::string&) override {
    ran.push_back(sql);
    return answer(sql, true);
  }

 private:
  ScriptedAnswer answer(const std::string& sql, bool executing) {
    ScriptedAnswer a;
    a.known = true;
    auto text_columns = [&](std::initializer_list<const char*> names) {
      for (const char* n : names) a.columns.push_back({n, SQL_VARCHAR, 128, 0, true, ""});
    };
    if (has(sql, "FROM syscat.indexes idx , syscat.indexcoluse idc")) {
      text_columns({"INDNAME", "UNIQUERULE", "INDEXTYPE", "COLNAME"});
      a.rows = {{"PARCELS_IX", "D", "REG", "NAME"},
                {"R12_RK1", "U", "REG", "OBJECTID"},
                {"VYR_RIX_5", "D", "REG", "IMAGE"},
                {"VYR_XMLID_IX3", "D", "REG", "DOC"}};
    } else if (starts(sql, "SELECT keyword, parameter_name, config_string FROM")) {
      text_columns({"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"});
      a.rows = {{"HIST", "UI_TEXT", "history"}};
    } else if (starts(sql, "SELECT column_id, column_name FROM")) {
      a.columns = {{"COLUMN_ID", SQL_INTEGER, 10, 0, false, ""}, {"COLUMN_NAME", SQL_VARCHAR, 32, 0, false, ""}};
      a.rows = {{"3", "DOC"}};
    } else if (starts(sql, "SELECT rastercolumn_id, a.description")) {
      if (executing && raster_fails) {
        a.fails = true;
        a.sqlstate = "57011";
        a.native = -964;
        a.message = "log full";
        return a;
      }
      // The raster column 5 of the table, without a spatial reference.
      text_columns({"RASTERCOLUMN_ID", "DESCRIPTION", "DATABASE_NAME", "OWNER", "TABLE_NAME", "RASTER_COLUMN",
                    "CDATE", "CONFIG_KEYWORD", "MINIMUM_ID", "BASE_RASTERCOLUMN_ID", "RASTERCOLUMN_MASK", "FALSEX",
                    "FALSEY", "XYUNITS", "FALSEZ", "ZUNITS", "FALSEM", "MUNITS", "SRTEXT", "SRID", "XYCLUSTER_TOL",
                    "ZCLUSTER_TOL", "MCLUSTER_TOL"});
      a.rows = {{"5", "", "GISDB", "OWNER", "ROADS", "IMAGE", "0", "", "1", "0", "0", "0", "0", "0", "0", "0", "0",
                 "0", "", "", "0", "0", "0"}};
      a.nulls = {std::vector<bool>(23, false)};
      a.nulls[0][18] = a.nulls[0][19] = true;
    } else if (sql.find("SELECT") < 2) {
      text_columns({"C1", "C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "C10", "C11", "C12", "C13", "C14"});
    }
    return a;
  }
};

// The history table's registration, 13, by the server's lookup.
int32_t history_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (std::u16string(table) != u"OWNER.ROADS_H") return QO_TABLE_NOREGISTERED;
  *out = DB_REGINFO{};
  out->registration_id = 13;
  return 0;
}

class Db2HistoryIndexes : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("OWNER", u"owner"); }
  int copy(int32_t flags, const char16_t* keyword, int32_t kind, const char16_t* target) {
    DB_REGINFO r{};
    r.registration_id = 12;
    r.object_flags = flags;
    vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"OWNER");
    vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    vyr::core::wcopy(r.config_keyword, DB_REGINFO_NAME_LEN, keyword);
    db_.ran.clear();
    scripted_db2().model(&db_);
    const int rc = vyr::db2::db_registered_table_duplicate_indexes(inst_, r, kind, target, true);
    scripted_db2().model(nullptr);
    return rc;
  }
  // The indexes made (their names) and the tables dropped, in order.
  std::string made() const {
    std::string out;
    for (const std::string& sql : db_.ran) {
      static const std::regex index(R"(^\s*CREATE\s+(?:UNIQUE\s+)?INDEX\s+(\S+))"), drop(R"(^\s*DROP\s+TABLE\s+(\S+))");
      std::smatch g;
      std::string what;
      if (std::regex_search(sql, g, index))
        what = g[1].str();
      else if (std::regex_search(sql, g, drop))
        what = "drop " + g[1].str();
      if (!what.empty()) out += (out.empty() ? "" : ",") + what;
    }
    return out;
  }
  Catalogue db_;
};

TEST_F(Db2HistoryIndexes, AHistoryTableLeavesTheSideIndexesOfItsBusinessTable) {
  constexpr int32_t kXmlRaster = 0x1 | 0x2 | DB_REG_XML | DB_REG_RASTER;
  struct Case {
    const char* what;
    int32_t flags;
    const char16_t* keyword;
    int32_t kind;
    const char* made;
  } cases[] = {
      // A history table's copies are named for its own registration.
      {"a history table", kXmlRaster, u"HIST", vyr::db2::kTableHistory, "H13_PARCELS_IX"},
      {"a history table without a keyword keeps the XML id index", kXmlRaster, u"", vyr::db2::kTableHistory,
       "H13_PARCELS_IX,H13_VYR_XMLID_IX3"},
      {"a history table of neither side column", 0x1 | 0x2, u"HIST", vyr::db2::kTableHistory,
       "H13_PARCELS_IX,H13_VYR_RIX_5,H13_VYR_XMLID_IX3"},
      {"an adds table", kXmlRaster, u"HIST", vyr::db2::kTableAdds, "PARCELS_IX_a,VYR_RIX_5_a,VYR_XMLID_IX3_a"},
  };
  // First, before the raster column is in the connection's cache.
  db_.raster_fails = true;
  EXPECT_NE(copy(kXmlRaster, u"HIST", vyr::db2::kTableHistory, u"OWNER.ROADS_H"), 0);
  EXPECT_EQ(made(), "drop OWNER.ROADS_H") << "the new table goes, no index made";
  db_.raster_fails = false;
  // The history table registered from here on, as it is when its indexes are copied.
  inst_->common.hooks.registration_by_name_hook = history_registration;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int rc = copy(c.flags, c.keyword, c.kind, c.kind == vyr::db2::kTableAdds ? u"OWNER.A12" : u"OWNER.ROADS_H");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(made(), c.made);
  }
}

}  // namespace db2_history_indexes_test
