// A registered table given over to one state, a registered table emptied, and its
// largest row id, on Informix over the scripted driver: the lineage's deletes and
// surviving adds written into the base table as one unit of work, the delta tables
// emptied with an archiving table's open history rows closed at the DBMS's time, and the
// larger of the business and adds tables' ids below the reserved ones.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "../layers/layer_rows_fixture.h"
#include "../raster_store/raster_column_script.h"
#include "vyr/archive_record.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend/registry.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

DB_REGINFO parcels(int32_t flags) {
  DB_REGINFO r{};
  r.registration_id = 12;
  vyr::core::wcopy(r.database_name, DB_REGINFO_NAME_LEN, u"VYRSCRIPT");
  vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  vyr::core::wcopy(r.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  r.object_flags = flags;
  return r;
}

// parcels archives into parcels_h, closed by valid_to.
int32_t archive_of(void*, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
  if (std::u16string(table) != u"parcels") return QO_NOT_ARCHIVED;
  *out = {};
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"editor1.parcels_h");
  vyr::core::wcopy(out->to_date, DB_ARCHIVE_COLUMN_LEN, u"valid_to");
  return 0;
}

class InformixSingleVersion : public ifxtest::ScriptedEngine {};

// The two statements are one unit of work: committed at their end outside a user
// transaction (the server commits nothing after the request), left to the user's commit
// inside one.
TEST_F(InformixSingleVersion, TheLineagesViewIsWrittenIntoTheBaseTableAsOneUnit) {
  for (bool in_user_transaction : {false, true}) {
    expect(
        " DELETE FROM editor1.parcels WHERE objectid IN ( SELECT d.vyr_deletes_row_id  FROM VYRSCRIPT:'editor1'.d12 d  "
        "WHERE deleted_at IN  ( SELECT l.lineage_id FROM VYR.state_lineages l  WHERE l.lineage_name = 7 AND "
        "l.lineage_id <= 12 )) ");
    odbc_.no_data();
    expect("SELECT * FROM VYRSCRIPT:editor1.a12");
    odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
    odbc_.column("name", SQL_WVARCHAR, 40, 0, true);
    odbc_.column("vyr_state_id", SQL_BIGINT, 19, 0, false);
    expect(
        " INSERT INTO editor1.parcels ( objectid , name  ) SELECT objectid , name  FROM VYRSCRIPT:'editor1'.a12 a  "
        "WHERE VYR_State_ID IN ( SELECT Lineage_ID FROM  VYR.State_Lineages WHERE Lineage_name = 7 AND Lineage_id <= "
        "12 ) AND NOT EXISTS (SELECT *  FROM VYRSCRIPT:'editor1'.d12 d WHERE  a.objectid = d.vyr_deletes_row_id AND "
        "a.vyr_state_id = d.vyr_state_id AND d.deleted_at IN ( SELECT Lineage_ID FROM  VYR.State_Lineages WHERE "
        "Lineage_name = 7 AND Lineage_ID <= 12 ) ) ");
    inst_->user_trans_active = in_user_transaction;
    const DB_REGINFO r = parcels(DB_REG_MULTIVERSION);
    ASSERT_EQ(DB_registered_table_make_single_version(inst_, &r, 12, 7), 0) << odbc_.faults();
    EXPECT_EQ(odbc_.transactions(), in_user_transaction ? "" : "commit " + std::to_string(first_) + ";")
        << in_user_transaction;
    inst_->user_trans_active = false;
    odbc_.reset();
  }
}

// A failing statement is the statement layer's code with the DBMS's error kept, and
// outside a user transaction nothing of the unit stays.
TEST_F(InformixSingleVersion, AFailingStatementIsReturned) {
  expect(
      " DELETE FROM editor1.parcels WHERE objectid IN ( SELECT d.vyr_deletes_row_id  FROM VYRSCRIPT:'editor1'.d12 d  "
      "WHERE deleted_at IN  ( SELECT l.lineage_id FROM VYR.state_lineages l  WHERE l.lineage_name = 7 AND "
      "l.lineage_id <= 12 )) ");
  odbc_.fail("IX000", -243, "Could not position within a table.");
  const DB_REGINFO r = parcels(DB_REG_MULTIVERSION);
  EXPECT_EQ(DB_registered_table_make_single_version(inst_, &r, 12, 7), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -243);
  EXPECT_EQ(odbc_.transactions(), "rollback " + std::to_string(first_) + ";");
}

// The adds and then the deletes table; an archiving table's history rows still open
// get the DBMS's time, nothing committed; a table that is not versioned has nothing.
TEST_F(InformixSingleVersion, TruncatingClosesAnArchivingTablesOpenHistoryRows) {
  const DB_REGINFO plain = parcels(0);
  EXPECT_EQ(DB_registered_table_truncate(inst_, &plain), 0);
  EXPECT_EQ(odbc_.statements(), "");
  inst_->common.hooks.archive_find_hook = archive_of;
  expect("DELETE FROM VYRSCRIPT:editor1.a12");
  expect("DELETE FROM VYRSCRIPT:editor1.d12");
  // The DBMS's clock, read now.
  expect("SELECT CURRENT FROM sysmaster:informix.sysdual");
  odbc_.column("(expression)", SQL_TYPE_TIMESTAMP, 23, 3, false);
  char now[32] = {};
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S.000", &local);
  odbc_.row({now});
  expect("UPDATE editor1.parcels_h SET valid_to = ? WHERE valid_to = '9999-12-31 23:59:59'");
  odbc_.binds({"<now>"});
  const DB_REGINFO r = parcels(DB_REG_MULTIVERSION | DB_REG_ARCHIVING);
  ASSERT_EQ(DB_registered_table_truncate(inst_, &r), 0) << odbc_.faults();
  EXPECT_EQ(odbc_.transactions().find("commit " + std::to_string(first_) + ";"), std::string::npos)
      << odbc_.transactions();
}

class InformixMaxRowid : public ifxtest::ScriptedEngine {
 protected:
  void expect_max(const char* sql, const char* value) {
    expect(sql);
    odbc_.column("(max)", SQL_BIGINT, 19, 0, true);
    odbc_.row({value});
  }
};

TEST_F(InformixMaxRowid, TheLargerOfTheTablesIdsBelowTheReservedOnes) {
  struct Case {
    const char* what;
    const char* base;
    const char* adds;  // null: not multiversioned
    int64_t largest;
  } cases[] = {
      {"the adds rows' larger", "40", "77", 77},
      {"the base's larger", "90", "77", 90},
      {"an empty table", nullptr, nullptr, 0},
  };
  for (const Case& c : cases) {
    expect_max("SELECT MAX(objectid) FROM   editor1.parcels", c.base);
    if (c.adds)
      expect_max("SELECT MAX(objectid) FROM   VYRSCRIPT:'editor1'.a12 WHERE  objectid < 2136997887", c.adds);
    const DB_REGINFO r = parcels(c.adds ? DB_REG_MULTIVERSION : 0);
    int64_t id = -1;
    ASSERT_EQ(DB_registered_table_get_max_rowid(inst_, &r, &id), 0) << c.what << odbc_.faults();
    EXPECT_EQ(id, c.largest) << c.what;
    odbc_.reset();
  }
}

TEST_F(InformixMaxRowid, AFailedReadIsADbmsError) {
  expect("SELECT MAX(objectid) FROM   editor1.parcels");
  odbc_.fail("IX000", -243, "Could not position within a table.");
  const DB_REGINFO r = parcels(0);
  int64_t id = -1;
  EXPECT_EQ(DB_registered_table_get_max_rowid(inst_, &r, &id), QO_DB_IO_ERROR);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(inst_->common.xerr.dbms_code, -243);
}


class InformixRowidColumn : public ifxtest::ScriptedEngine {
 protected:
  void SetUp() override {
    ScriptedEngine::SetUp();
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
  }
  void expect_column(int sql_type, bool nullable) {
    expect("SELECT objectid FROM editor1.parcels");
    odbc_.column("objectid", sql_type, 10, 0, nullable);
  }
  // No layer's spatial column is the row-id column.
  void expect_no_layer() {
    expect(ifxtest::layer_select("ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND "
                                 "spatial_column = ? AND ly.owner = ?")
               .c_str());
    odbc_.binds({"VYRSCRIPT", "parcels", "objectid", "editor1"});
    ifxtest::declare_layer_columns(odbc_);
  }
  void expect_one(const char* sql, const char* value) {
    expect(sql);
    odbc_.column("(value)", SQL_BIGINT, 19, 0, true);
    odbc_.row({value});
  }
  int add(int64_t* largest, int32_t flags = 0) {
    DB_REGINFO r = parcels(DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | flags);
    r.minimum_id = 1;
    return DB_registered_table_add_rowid_column(inst_, &r, largest);
  }
};

constexpr const char* kRowidIndex = "CREATE UNIQUE INDEX r12_vyr_rowid_uk on parcels (objectid) ";
constexpr const char* kLowestRowid = "SELECT MIN(objectid) FROM editor1.parcels";
constexpr const char* kLargestRowid = "SELECT MAX(objectid) FROM   editor1.parcels";

// A good INTEGER NOT NULL column with positive ids gets its index and nothing else; a
// registration that asks for versioning too reads its largest id from the business table
// alone, its adds table being made only by the switch that follows.
TEST_F(InformixRowidColumn, AGoodColumnOnlyGetsItsIndex) {
  for (int32_t flags : {0, DB_REG_MULTIVERSION}) {
    db_layer_cache_free(inst_);
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    expect_column(SQL_INTEGER, false);
    expect_no_layer();
    expect(kRowidIndex);
    expect_one(kLowestRowid, "5");
    expect_one(kLargestRowid, "40");
    int64_t largest = -1;
    ASSERT_EQ(add(&largest, flags), 0) << flags << odbc_.faults();
    EXPECT_EQ(largest, 40) << flags;
    odbc_.reset();
  }
}

// Ids of 0 or below, and a column the table lacks, are numbered from the minimum id with
// the index made over them; a missing column is added first and made NOT NULL after.
TEST_F(InformixRowidColumn, RowsAreNumberedWhereTheIdsCannotStand) {
  for (bool missing : {false, true}) {
    if (missing) {
      expect("SELECT objectid FROM editor1.parcels");
      odbc_.fail_prepare("42S22", -217, "Column (objectid) not found in any table in the query.");
      expect("ALTER TABLE editor1.parcels ADD objectid INTEGER");
    } else {
      expect_column(SQL_INTEGER, false);
      expect_no_layer();
      expect(kRowidIndex);
      expect_one(kLowestRowid, "0");
    }
    expect("DROP INDEX r12_vyr_rowid_uk");
    expect("SELECT ROWID FROM VYRSCRIPT:editor1.parcels");
    odbc_.column("rowid", SQL_INTEGER, 10, 0, false);
    odbc_.row({"257"});
    odbc_.row({"258"});
    expect("UPDATE VYRSCRIPT:editor1.parcels SET objectid = ? WHERE ROWID = ?");
    odbc_.binds({"1", "257"});
    odbc_.binds({"2", "258"});
    expect(kRowidIndex);
    if (missing) expect("ALTER TABLE editor1.parcels MODIFY (objectid INTEGER NOT NULL)");
    expect_one(kLargestRowid, "2");
    int64_t largest = -1;
    ASSERT_EQ(add(&largest), 0) << missing << odbc_.faults();
    EXPECT_EQ(largest, 2) << missing;
    odbc_.reset();
  }
}

// The layer's spatial column is no row-id column (-53); nor is a column of another type;
// and the index over the numbered rows that the DBMS refuses is the answer.
TEST_F(InformixRowidColumn, TheSpatialColumnAndAFailingIndexAreRefused) {
  expect_column(SQL_INTEGER, false);
  expect(ifxtest::layer_select("ly.srid = sr.srid AND ly.database_name = ? AND ly.table_name = ? AND "
                               "spatial_column = ? AND ly.owner = ?")
             .c_str());
  odbc_.binds({"VYRSCRIPT", "parcels", "objectid", "editor1"});
  ifxtest::declare_layer_columns(odbc_);
  std::vector<const char*> row = ifxtest::layer_row("3", "editor1", "134479888", "0");
  for (int i = 0; i < 9; ++i) row.push_back(nullptr);
  odbc_.row(row);
  expect(ifxtest::kTableGrants);
  odbc_.binds({"editor1", "parcels", "editor1", "editor1", "editor1", "editor1"});
  odbc_.column("tabauth", SQL_WVARCHAR, 20, 0, true);
  odbc_.row({"s--------"});
  int64_t largest = -1;
  EXPECT_EQ(add(&largest), QO_INVALID_COLUMN_TYPE) << odbc_.faults();
  odbc_.reset();

  expect_column(SQL_WVARCHAR, false);
  EXPECT_EQ(add(&largest), QO_INVALID_COLUMN_TYPE) << odbc_.faults();
  odbc_.reset();

  db_layer_cache_free(inst_);
  ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
  expect_column(SQL_INTEGER, true);
  expect_no_layer();
  expect(kRowidIndex);
  expect_one(kLowestRowid, "-3");
  expect("DROP INDEX r12_vyr_rowid_uk");
  expect("SELECT ROWID FROM VYRSCRIPT:editor1.parcels");
  odbc_.column("rowid", SQL_INTEGER, 10, 0, false);
  expect("UPDATE VYRSCRIPT:editor1.parcels SET objectid = ? WHERE ROWID = ?");
  expect(kRowidIndex);
  odbc_.fail("IX000", -371, "Cannot create unique index on column with duplicate data.");
  EXPECT_EQ(add(&largest), QO_DB_IO_ERROR) << odbc_.faults();
  EXPECT_EQ(inst_->common.xerr.dbms_code, -371);
}

// A table with a raster column or XML columns: neither is a row-id column (-53); a column
// that is neither gets its index as any other.
TEST_F(InformixRowidColumn, TheRasterAndXmlColumnsAreNoRowidColumns) {
  struct Case {
    const char* what;
    int32_t flags;
    bool raster_is_it, xml_is_it;
    int rc;
  } cases[] = {
      {"the raster column", DB_REG_RASTER, true, false, QO_INVALID_COLUMN_TYPE},
      {"an XML column", DB_REG_XML, false, true, QO_INVALID_COLUMN_TYPE},
      {"neither", DB_REG_RASTER | DB_REG_XML, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db_layer_cache_free(inst_);
    ASSERT_EQ(db_layer_cache_init(inst_, 16), 0);
    expect_column(SQL_INTEGER, false);
    expect_no_layer();
    if (c.flags & DB_REG_RASTER) {
      expect((std::string(ifxtest::kRasterColumnSelect) +
              "WHERE database_name = ? AND owner = ? AND table_name = ? AND raster_column = ?")
                 .c_str());
      odbc_.binds({"VYRSCRIPT", "editor1", "parcels", "objectid"});
      ifxtest::raster_column_columns(odbc_);
      if (c.raster_is_it)
        odbc_.row({"7", nullptr, "VYRSCRIPT", "editor1", "parcels", "objectid", "1700000000", nullptr, "40", "0", "0",
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr});
    }
    if ((c.flags & DB_REG_XML) && !c.raster_is_it) {
      expect("SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM "
             "VYRSCRIPT:vyr.vyr_xml_columns WHERE registration_id = ? AND column_name = ?");
      odbc_.binds({"12", "objectid"});
      odbc_.column("column_id", SQL_INTEGER, 10, 0, false);
      odbc_.column("column_name", SQL_WVARCHAR, 32, 0, false);
      odbc_.column("index_id", SQL_INTEGER, 10, 0, true);
      odbc_.column("minimum_id", SQL_INTEGER, 10, 0, true);
      odbc_.column("config_keyword", SQL_WVARCHAR, 32, 0, true);
      odbc_.column("xflags", SQL_INTEGER, 10, 0, true);
      if (c.xml_is_it) odbc_.row({"3", "objectid", nullptr, "1", nullptr, "0"});
    }
    if (c.rc == 0) {
      expect(kRowidIndex);
      expect_one(kLowestRowid, "5");
      expect_one(kLargestRowid, "40");
    }
    int64_t largest = -1;
    EXPECT_EQ(add(&largest, c.flags), c.rc) << odbc_.faults();
    EXPECT_EQ(odbc_.faults(), "");
    odbc_.reset();
  }
}

}  // namespace
