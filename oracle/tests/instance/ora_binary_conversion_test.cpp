// Binary columns and feature tables turned from LONG RAW into BLOB and back, over the
// scripted client: the statements of each step, the copy's name, and what a failure at
// each step leaves behind. Once a column is dropped its copy holds the only values, so
// no failure after that drops the copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "instance/ora_binary_conversion.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/server_config.h"

namespace vyr::ora {
namespace ora_binary_conversion_test {

using testing::OraInstanceTest;

constexpr int kLongRaw = 24, kBlob = 113;
constexpr int32_t kNullable = 0x4, kColumnLongRaw = 0x8, kColumnBlob = 0x10;

// The server's column registry of the converted table: OBJECTID and the binary DEED.
struct Registry {
  DB_COLUMN_REGINFO rows[2]{};
  std::string asked;
  int32_t fail = 0;
};
Registry* g_registry = nullptr;

int32_t column_defs(void*, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
  g_registry->asked = vyr::core::narrow(table);
  if (g_registry->fail) return g_registry->fail;
  const std::u16string name = table, bare = name.substr(name.find(u'.') + 1);
  for (DB_COLUMN_REGINFO& r : g_registry->rows) vyr::core::wcopy(r.table_name, DB_REGINFO_TABLE_LEN, bare.c_str());
  *out = g_registry->rows;
  *count = 2;
  return 0;
}

class OraBinaryConversionTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.own_vyr_id = 31;
    config.autocommit = 2;
    inst.config = &config;
    inst.binary_table_convert = &db_convert_binary_table;
    inst.binary_layer_convert = &db_convert_binary_layer;
    reg.registration_id = 7;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"PARCELS");
    const char16_t* names[] = {u"OBJECTID", u"DEED"};
    for (int i = 0; i < 2; ++i) {
      DB_COLUMN_REGINFO& r = registry.rows[i];
      vyr::core::wcopy(r.owner, DB_REGINFO_NAME_LEN, u"GIS");
      vyr::core::wcopy(r.column_name, DB_COLREG_COLUMN_LEN, names[i]);
      r.vyr_type = i ? 6 : 2;
      r.object_flags = i ? kNullable | kColumnLongRaw : 0;
    }
    g_registry = &registry;
    inst.common.hooks.column_defs_hook = &column_defs;
  }
  void TearDown() override {
    g_registry = nullptr;
    OraInstanceTest::TearDown();
  }
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
  // The table described with an id column and the binary column DEED of that type.
  void described(const std::string& table, int deed_type) {
    script.expect(("SELECT * FROM \"GIS\".\"" + table + "\"").c_str());
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    script.column("DEED", deed_type, deed_type == kBlob ? 4000 : 0);
  }
  void segment(const std::string& table) {
    script.expect("SELECT bytes, tablespace_name FROM USER_SEGMENTS WHERE SEGMENT_NAME = :segment_name");
    script.binds({":segment_name 1/" + std::to_string(table.size() * 2) + "=" + table});
    script.column("BYTES", SQLT_NUM, 22);
    script.column("TABLESPACE_NAME", SQLT_CHR, 30);
    script.row({"65536", "USERS"});
  }
  // The steps of one LONG RAW column made a BLOB through the copy, up to the one that
  // fails (none: all succeed).
  enum Step { kCreate, kFill, kDrop, kAdd, kCopyBack, kCleanUp, kNone };
  void long_raw_to_blob(const std::string& table, const std::string& copy, Step failing) {
    segment(table);
    const std::string t = "GIS." + table;
    const std::string steps[] = {
        "CREATE TABLE " + copy + " (row_id UROWID, DEED BLOB) tablespace USERS storage (initial 65536)",
        "INSERT INTO " + copy + " (row_id, DEED) (SELECT ROWID, TO_LOB(DEED) FROM " + t + ")",
        "ALTER TABLE " + t + " DROP COLUMN DEED",
        "ALTER TABLE " + t + " ADD DEED BLOB",
        "UPDATE " + t + " a SET DEED = (SELECT b.DEED FROM " + copy + " b WHERE b.row_id = a.ROWID)",
        "DROP TABLE " + copy,
    };
    for (int i = kCreate; i <= kCleanUp; ++i) {
      script.expect(steps[i].c_str());
      if (i == failing) {
        script.fail(1652, "ORA-01652: unable to extend temp segment by 128 in tablespace TEMP");
        // Before the drop the copy goes; after it the copy is all there is.
        if (i == kFill || i == kDrop) script.expect(("DROP TABLE " + copy).c_str());
        return;
      }
    }
  }
  // DEED's registry row written with these flags, the table's other fields as they were.
  void registry_row(const std::string& table, int32_t flags) {
    script.expect(
        "DECLARE reg_column  VYR.registry_util.registered_column_record_t; BEGIN /* Wendal plsql */ "
        "reg_column.table_name := :table_name; reg_column.owner := :owner; reg_column.column_name := :column_name; "
        "reg_column.vyr_type := :vyr_type; reg_column.column_size := :column_size; reg_column.decimal_digits := "
        ":decimal_digits; reg_column.description := :description; reg_column.object_flags := :object_flags; "
        "reg_column.object_id := :object_id; VYR.registry_util.update_registered_column (reg_column); :sql_code := "
        "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;");
    script.binds({":table_name 5/" + std::to_string((table.size() + 1) * 2) + "=" + table +
                  "; :owner 5/8=GIS; :column_name 5/10=DEED; :vyr_type 3/4=6; :column_size 3/4=<null>; "
                  ":decimal_digits 3/4=<null>; :description 5/2=<null>; :object_flags 3/4=" +
                  std::to_string(flags) + "; :object_id 3/4=<null>; :sql_code 3/4=0; :error_string 5/1024="});
    script.output(":sql_code", "0");
  }
  DB_SERVER_CONFIG config{};
  DB_REGINFO reg{};
  Registry registry;
};

// A versioned table's LONG RAW column and its adds table's become BLOBs, each through its
// own copy; a column of another type is left alone, and direction 2 converts BLOBs.
TEST_F(OraBinaryConversionTest, ATableAndItsAddsTableConvertEachColumn) {
  reg.object_flags = 0x8;
  described("PARCELS", kLongRaw);
  long_raw_to_blob("PARCELS", "GIS.PARCELS__BC", kNone);
  registry_row("PARCELS", kNullable | kColumnBlob);
  described("A7", kLongRaw);
  long_raw_to_blob("A7", "GIS.A7__BC", kNone);
  EXPECT_EQ(DB_convert_binary_table(&inst, nullptr, 1, &reg), 0) << log_text();
  next();
  // The column is a BLOB already: nothing but the describe.
  reg.object_flags = 0;
  described("PARCELS", kBlob);
  EXPECT_EQ(DB_convert_binary_table(&inst, nullptr, 1, &reg), 0);
  next();
}

// A failure before the column's drop takes the copy away; from the drop on the copy is
// kept and named in the extended error.
TEST_F(OraBinaryConversionTest, AFailureKeepsTheCopyOnceTheColumnIsDropped) {
  const struct {
    Step failing;
    bool kept;
  } cases[] = {{kCreate, false}, {kFill, false}, {kDrop, false}, {kAdd, true}, {kCopyBack, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.failing));
    described("PARCELS", kLongRaw);
    long_raw_to_blob("PARCELS", "GIS.PARCELS__BC", c.failing);
    EXPECT_EQ(DB_convert_binary_table(&inst, nullptr, 1, &reg), QO_DB_IO_ERROR);
    EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), c.kept ? "The values are kept in GIS.PARCELS__BC" : "");
    EXPECT_EQ(log_text().find("kept in GIS.PARCELS__BC") != std::string::npos, c.kept) << log_text();
    next();
  }
}

// The registry row of a converted column names its new kind, the server's records left as
// they are (the server reads them again); a registry that cannot be read or written
// fails the conversion after the values are back in the column.
TEST_F(OraBinaryConversionTest, TheRegistryRowTakesTheColumnsNewKind) {
  described("PARCELS", kLongRaw);
  long_raw_to_blob("PARCELS", "GIS.PARCELS__BC", kNone);
  registry_row("PARCELS", kNullable | kColumnBlob);
  EXPECT_EQ(DB_convert_binary_table(&inst, nullptr, 1, &reg), 0) << log_text();
  EXPECT_EQ(registry.asked, "GIS.PARCELS");
  EXPECT_EQ(registry.rows[1].object_flags, kNullable | kColumnLongRaw);
  next();

  registry.fail = QO_TABLE_NOREGISTERED;
  described("PARCELS", kLongRaw);
  long_raw_to_blob("PARCELS", "GIS.PARCELS__BC", kNone);
  EXPECT_EQ(DB_convert_binary_table(&inst, nullptr, 1, &reg), QO_TABLE_NOREGISTERED);
  next();

  registry.fail = 0;
  described("PARCELS", kLongRaw);
  long_raw_to_blob("PARCELS", "GIS.PARCELS__BC", kNone);
  registry_row("PARCELS", kNullable | kColumnBlob);
  script.fail(1652, "ORA-01652: unable to extend temp segment by 128 in tablespace TEMP");
  EXPECT_EQ(DB_convert_binary_table(&inst, nullptr, 1, &reg), QO_DB_IO_ERROR);
  next();
}

// The copy's name: "__BC" after a table name of up to 25 characters, else a name of the
// registration and the connection, which is valid where a leading "_" is not.
TEST_F(OraBinaryConversionTest, TheCopyOfALongTableName) {
  const struct {
    std::string table, copy;
  } cases[] = {{std::string(25, 'T'), "GIS." + std::string(25, 'T') + "__BC"},
               {std::string(26, 'T'), "GIS.VYR_BC_7_31"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, vyr::core::widen(c.table).c_str());
    described(c.table, kLongRaw);
    long_raw_to_blob(c.table, c.copy, kNone);
    registry_row(c.table, kNullable | kColumnBlob);
    EXPECT_EQ(DB_convert_binary_table(&inst, nullptr, 1, &reg), 0) << log_text();
    next();
  }
}

// BLOB values go back into a LONG RAW column row by row, NULLs left as they are. A value
// longer than one read can hold stops the conversion before the column is touched.
TEST_F(OraBinaryConversionTest, BlobValuesWrittenBackAsLongRaw) {
  described("PARCELS", kBlob);
  segment("PARCELS");
  const std::string too_long = "SELECT COUNT(*) FROM GIS.PARCELS__BC WHERE DBMS_LOB.GETLENGTH(DEED) > 65535";
  script.expect("CREATE TABLE GIS.PARCELS__BC (row_id UROWID, DEED BLOB) tablespace USERS storage (initial 65536)");
  script.expect("INSERT INTO GIS.PARCELS__BC (row_id, DEED) (SELECT ROWID, DEED FROM GIS.PARCELS)");
  script.expect(too_long.c_str());
  script.row({"0"});
  script.expect("ALTER TABLE GIS.PARCELS DROP COLUMN DEED");
  script.expect("ALTER TABLE GIS.PARCELS ADD DEED LONG RAW");
  script.expect("SELECT ROWIDTOCHAR(row_id), DEED FROM GIS.PARCELS__BC WHERE DEED IS NOT NULL");
  script.column("ROWIDTOCHAR(ROW_ID)", SQLT_CHR, 18);
  script.column("DEED", SQLT_BLOB, 4000);
  const char* ids[] = {"AAAR1bAAEAAAAFTAAA", "AAAR1bAAEAAAAFTAAB", "AAAR1bAAEAAAAFTAAC"};
  const std::string values[] = {std::string("\x01\x00\x02", 3), "\xff", "deed"};
  for (int i = 0; i < 3; ++i) {
    script.row({ids[i], ""});
    script.row_bytes(1, values[i]);
  }
  script.expect("UPDATE GIS.PARCELS SET DEED = :value WHERE ROWID = CHARTOROWID(:row_key)");
  script.binds({":value 24/3=x'010002'", ":row_key 1/36=AAAR1bAAEAAAAFTAAA"});
  script.binds({":value 24/1=x'ff'", ":row_key 1/36=AAAR1bAAEAAAAFTAAB"});
  script.binds({":value 24/4=x'64656564'", ":row_key 1/36=AAAR1bAAEAAAAFTAAC"});
  script.expect("DROP TABLE GIS.PARCELS__BC");
  registry.rows[1].object_flags = kNullable | kColumnBlob;
  registry_row("PARCELS", kNullable | kColumnLongRaw);
  EXPECT_EQ(DB_convert_binary_table(&inst, nullptr, 2, &reg), 0) << log_text();
  EXPECT_EQ(script.transactions().find("rollback"), std::string::npos) << script.transactions();
  next();

  described("PARCELS", kBlob);
  segment("PARCELS");
  script.expect("CREATE TABLE GIS.PARCELS__BC (row_id UROWID, DEED BLOB) tablespace USERS storage (initial 65536)");
  script.expect("INSERT INTO GIS.PARCELS__BC (row_id, DEED) (SELECT ROWID, DEED FROM GIS.PARCELS)");
  script.expect(too_long.c_str());
  script.row({"1"});
  script.expect("DROP TABLE GIS.PARCELS__BC");
  EXPECT_EQ(DB_convert_binary_table(&inst, nullptr, 2, &reg), QO_OPERATION_NOT_AVAILABLE);
  next();
}

class OraFeatureConversionTest : public OraBinaryConversionTest {
 protected:
  void SetUp() override {
    OraBinaryConversionTest::SetUp();
    layer.layer_id = 5;
    layer.eflags = 0x1000000;  // LONG RAW points
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  }
  static constexpr const char* kColumns =
      "fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len";
  static std::string twin_ddl(const char* points) {
    return std::string("CREATE TABLE F5__BC (fid INTEGER NOT NULL, numofpts INTEGER NOT NULL, entity SMALLINT NOT NULL, "
                       "eminx FLOAT(64) NOT NULL, eminy FLOAT(64) NOT NULL, emaxx FLOAT(64) NOT NULL, emaxy FLOAT(64) "
                       "NOT NULL, eminz FLOAT(64) NULL, emaxz FLOAT(64) NULL, min_measure FLOAT(64) NULL, max_measure "
                       "FLOAT(64) NULL, area FLOAT(64) NOT NULL, len FLOAT(64) NOT NULL, points ") +
           points + ")";
  }
  void grants() {
    script.expect(
        "SELECT DISTINCT grantee,privilege,grantable FROM all_tab_privs WHERE grantor = upper(:b1) and table_name = "
        "upper(:b2) ORDER BY grantee");
    script.binds({":b1 1/6=GIS", ":b2 1/4=F5"});
    script.column("GRANTEE", SQLT_CHR, 128);
    script.column("PRIVILEGE", SQLT_CHR, 40);
    script.column("GRANTABLE", SQLT_CHR, 3);
    script.row({"EDITOR1", "SELECT", "NO"});
    script.expect("GRANT SELECT ON F5__BC TO EDITOR1");
  }
  QO_LAYER layer{};
};

// A LONG RAW layer without LONG RAW attribute columns converts only its features: a twin
// with BLOB points filled in windows of 100 ids, the readers' grants, the old table's key
// and table dropped, the twin renamed and indexed. An SDO_GEOMETRY layer has nothing.
TEST_F(OraFeatureConversionTest, ALayerConvertsItsFeatureTable) {
  described("PARCELS", SQLT_NUM);
  script.expect(twin_ddl("BLOB").c_str());
  script.expect("SELECT MIN(FID),MAX(FID) FROM F5 WHERE FID > 0");
  script.row({"3", "150"});
  const std::string insert = std::string("INSERT INTO F5__BC (") + kColumns + ",points) (SELECT " + kColumns +
                             ",TO_LOB(points) FROM F5 WHERE fid >= :fid1 and fid <= :fid2)";
  script.expect(insert.c_str());
  script.binds({":fid1 3/8=3", ":fid2 3/8=102"});
  script.binds({":fid1 3/8=103", ":fid2 3/8=202"});
  grants();
  script.expect("ALTER TABLE F5 DROP PRIMARY KEY CASCADE");
  script.expect("DROP TABLE F5");
  script.expect("RENAME F5__BC TO F5");
  script.expect("CREATE UNIQUE INDEX F5_UK1 ON F5 (FID) ");
  script.expect("CREATE INDEX F5_AREA_IX2 ON F5 (AREA) ");
  script.expect("CREATE INDEX F5_LEN_IX3 ON F5 (LEN) ");
  int32_t storage = 0, attributes = 7, features = 7;
  EXPECT_EQ(DB_convert_binary_layer(&inst, &layer, 1, &storage, &reg, &attributes, &features), 0) << log_text();
  EXPECT_EQ(storage, 0x10000000);
  EXPECT_EQ(attributes, 0);
  EXPECT_EQ(features, 1);
  next();

  layer.eflags = 0x8000000;  // SDO_GEOMETRY
  described("PARCELS", SQLT_NUM);
  EXPECT_EQ(DB_convert_binary_layer(&inst, &layer, 1, &storage, &reg, &attributes, &features), QO_NOTHING_TO_CONVERT);
  EXPECT_EQ(features, 0);
  next();
}

// A failure while the old feature table is there drops the twin; once it is dropped the
// twin holds the features and stays, named in the extended error.
TEST_F(OraFeatureConversionTest, AFailureKeepsTheTwinOnceTheOldTableIsGone) {
  const std::string insert = std::string("INSERT INTO F5__BC (") + kColumns + ",points) (SELECT " + kColumns +
                             ",TO_LOB(points) FROM F5 WHERE fid >= :fid1 and fid <= :fid2)";
  for (const char* failing : {"INSERT", "DROP TABLE F5", "RENAME"}) {
    SCOPED_TRACE(failing);
    const std::string f = failing;
    described("PARCELS", SQLT_NUM);
    script.expect(twin_ddl("BLOB").c_str());
    script.expect("SELECT MIN(FID),MAX(FID) FROM F5 WHERE FID > 0");
    script.row({"1", "40"});
    script.expect(insert.c_str());
    script.binds({":fid1 3/8=1", ":fid2 3/8=100"});
    if (f == "INSERT") {
      script.fail(1653, "ORA-01653: unable to extend table GIS.F5__BC");
      script.expect("DROP TABLE F5__BC");
    } else {
      grants();
      script.expect("ALTER TABLE F5 DROP PRIMARY KEY CASCADE");
      script.expect("DROP TABLE F5");
      if (f == "DROP TABLE F5") {
        script.fail(54, "ORA-00054: resource busy and acquire with NOWAIT specified");
        script.expect("DROP TABLE F5__BC");
      } else {
        script.expect("RENAME F5__BC TO F5");
        script.fail(54, "ORA-00054: resource busy and acquire with NOWAIT specified");
      }
    }
    int32_t storage = 0, attributes = 0, features = 0;
    EXPECT_EQ(DB_convert_binary_layer(&inst, &layer, 1, &storage, &reg, &attributes, &features), QO_DB_IO_ERROR);
    EXPECT_EQ(features, 0);
    EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), f == "RENAME" ? "The values are kept in F5__BC" : "");
    next();
  }
}

// BLOB points back to LONG RAW: the numbers in one statement, then each point list
// written bound; an annotation layer's text goes with the numbers.
TEST_F(OraFeatureConversionTest, BlobPointsWrittenBackAsLongRaw) {
  layer.eflags = 0x10000000 | 0x200000;  // BLOB points, annotation
  described("PARCELS", SQLT_NUM);
  script.expect("SELECT COUNT(*) FROM F5 WHERE DBMS_LOB.GETLENGTH(points) > 65535");
  script.row({"0"});
  std::string ddl = twin_ddl("LONG RAW");
  ddl.insert(ddl.size() - 1, ", anno_text NVARCHAR2(256) NULL");
  script.expect(ddl.c_str());
  const std::string columns = std::string(kColumns) + ",anno_text";
  script.expect(("INSERT INTO F5__BC (" + columns + ") (SELECT " + columns + " FROM F5)").c_str());
  script.expect("SELECT TO_CHAR(fid), points FROM F5 WHERE points IS NOT NULL");
  script.column("TO_CHAR(FID)", SQLT_CHR, 40);
  script.column("POINTS", SQLT_BLOB, 4000);
  script.row({"1", ""});
  script.row_bytes(1, std::string("\x00\x01", 2));
  script.expect("UPDATE F5__BC SET points = :value WHERE fid = TO_NUMBER(:fid_key)");
  script.binds({":value 24/2=x'0001'", ":fid_key 1/2=1"});
  grants();
  script.expect("ALTER TABLE F5 DROP PRIMARY KEY CASCADE");
  script.expect("DROP TABLE F5");
  script.expect("RENAME F5__BC TO F5");
  script.expect("CREATE UNIQUE INDEX F5_UK1 ON F5 (FID) ");
  script.expect("CREATE INDEX F5_AREA_IX2 ON F5 (AREA) ");
  script.expect("CREATE INDEX F5_LEN_IX3 ON F5 (LEN) ");
  int32_t storage = 0, attributes = 0, features = 0;
  EXPECT_EQ(DB_convert_binary_layer(&inst, &layer, 2, &storage, &reg, &attributes, &features), 0) << log_text();
  EXPECT_EQ(storage, 0x1000000);
  EXPECT_EQ(features, 1);
  next();
}

}  // namespace ora_binary_conversion_test
}  // namespace vyr::ora
