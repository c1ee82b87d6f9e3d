// The client's table list: the form the request's privileges choose, the exclusions the
// installed spatial types, the system tables and the partition index add, the user's name
// bound, and the engine's own tables left out of the rows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "vyr/backend/tables.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using Text = std::string;

// The forms as the DBMS gets them, piece by piece.
const Text kCatalog =
    "SELECT AC.owner, AC.table_name  FROM ALL_CATALOG AC WHERE AC.owner != 'MTSSYS' AND AC.owner != 'SYS' AND "
    "AC.owner != 'SYSTEM' AND AC.owner != 'PERFSTAT' AND AC.owner != 'DMSYS' AND AC.owner != 'EXFSYS' AND AC.owner "
    "!= 'WK_TEST' AND AC.owner != 'PUBLIC' AND AC.owner != 'SYSMAN' AND AC.owner != 'SI_INFORMTN_SCHEMA' AND "
    "AC.owner != 'ORDSYS' AND AC.owner != 'FLOWS_030000' AND AC.owner != 'FLOWS_FILES' AND AC.owner != 'APPQOSSYS' "
    "AND AC.owner != 'LBACSYS' AND AC.owner != 'OWBSYS' AND AC.owner != 'OWBSYS_AUDIT' AND AC.table_type != "
    "'SEQUENCE' AND AC.table_name != 'VYR_UUID_TEMP$'";
const Text kCatalogSdo =
    " AND AC.owner != 'MDSYS' AND AC.table_name != 'SDO_GEOM_METADATA' AND AC.table_name NOT LIKE '%/_RT$%' ESCAPE "
    "'/' AND AC.table_name NOT LIKE '%_SDOLAYER' AND AC.table_name NOT LIKE '%_SDODIM' AND AC.table_name NOT LIKE "
    "'%_SDOGEOM' AND AC.table_name NOT LIKE '%_SDOINDEX' AND AC.table_name NOT LIKE '%RT/_%$' ESCAPE '/' AND "
    "AC.table_name NOT LIKE '%XT/_%$%' ESCAPE '/' AND AC.table_name NOT LIKE '%QT/_%$' ESCAPE '/'";
const Text kCatalogTail =
    " AND AC.table_name NOT LIKE 'F%/_SQL/_IX1/_%' ESCAPE '/' AND AC.table_name NOT LIKE 'S%/_IDX$' ESCAPE '/' AND "
    "AC.table_name NOT LIKE 'S%/_PX$' ESCAPE '/' AND AC.table_name NOT LIKE '%/_IX1/_%$' ESCAPE '/' AND "
    "AC.table_name NOT LIKE '%/_F%$' ESCAPE '/' AND AC.table_name NOT LIKE '%/_H%$' ESCAPE '/' AND AC.table_name NOT "
    "LIKE '%BIN$%' AND AC.table_name NOT LIKE 'VYR/_%' ESCAPE '/' AND AC.table_name NOT LIKE 'DR$%' AND "
    "AC.table_name NOT LIKE '%_EVW' AND AC.table_name NOT LIKE 'KEYSET/_%' ESCAPE '/' AND AC.table_name NOT LIKE "
    "'SYS%B/_XML_%/_PATH_TABLE' ESCAPE '/' AND AC.owner != 'AURORA$JIS$UTILITY$' AND AC.owner != 'OSE$HTTP$ADMIN' "
    "AND AC.owner != 'QS' AND AC.owner != 'QS_CBADM' AND AC.owner != 'QS_CS' AND AC.owner != 'QS_ES' AND AC.owner != "
    "'QS_OS' AND AC.owner != 'QS_WS' AND AC.owner != 'WMSYS' AND AC.owner != 'XDB' AND AC.owner != 'WKSYS' AND "
    "AC.owner != 'OLAPSYS' AND AC.owner != 'RMAN' AND AC.owner != 'ODM' AND AC.owner != 'ODM_MRT' AND AC.owner != "
    "'DBSNMP' AND AC.owner != 'OUTLN' AND AC.owner != 'ORDDATA' AND AC.owner != 'APEX_030200' AND AC.owner != "
    "'APEX_040200' AND AC.owner != 'DVSYS' AND AC.owner != 'AUDSYS' AND AC.owner != 'OJVMSYS' AND AC.owner != "
    "'GSMADMIN_INTERNAL' AND AC.owner != 'CTXSYS' AND AC.owner != 'TSMSYS'";
const Text kPrivilegeHead =
    "SELECT DISTINCT AC.owner, AC.table_name  FROM ALL_CATALOG AC, ALL_TAB_PRIVS_RECD AT WHERE AC.owner (+) = "
    "AT.owner   AND AC.table_name != 'VYR_UUID_TEMP$'   AND AC.table_name NOT LIKE 'F%_SQL_IX1_%'   AND "
    "AC.table_name NOT LIKE 'S%_IDX$'   AND AC.table_name NOT LIKE 'S%_PX$'   AND AC.table_name NOT LIKE '%_IX1_%$'  "
    " AND AC.table_name NOT LIKE '%_F%$'   AND AC.table_name NOT LIKE '%_H%$'   AND AC.table_name NOT LIKE '%BIN$%'";
const Text kSingleHead = kPrivilegeHead +
    "   AND AC.table_type != 'SEQUENCE'   AND AC.table_name NOT LIKE 'VYR/_%' ESCAPE '/'   AND AC.table_name NOT "
    "LIKE 'DR$%'   AND AC.table_name NOT LIKE '%_EVW'   AND AC.table_name NOT LIKE 'KEYSET_%'";
const Text kMultiHead = kPrivilegeHead +
    "   AND AC.table_name NOT LIKE 'VYR/_%' ESCAPE '/'   AND AC.table_name NOT LIKE 'DR$%'   AND AC.table_name NOT "
    "LIKE '%_EVW'   AND AC.table_name NOT LIKE 'KEYSET_%'   AND AC.table_type != 'SEQUENCE' ";
const Text kPrivilegeSdo =
    " AND AC.table_name != 'SDO_GEOM_METADATA' AND AC.table_name NOT LIKE '%_RT$%' AND AC.table_name NOT LIKE "
    "'%XT/_%$%' ESCAPE '/' AND AC.table_name NOT LIKE '%_SDOLAYER' AND AC.table_name NOT LIKE '%_SDODIM' AND "
    "AC.table_name NOT LIKE '%_SDOGEOM' AND AC.table_name NOT LIKE '%_SDOINDEX' AND AC.owner != 'MDSYS' ";
const Text kSingleTail =
    " AND AC.owner != 'AURORA$JIS$UTILITY$' AND AC.owner != 'OSE$HTTP$ADMIN' AND AC.owner != 'QS' AND AC.owner != "
    "'QS_CBADM'  AND AC.owner != 'QS_CS' AND AC.owner != 'QS_ES'  AND AC.owner != 'QS_OS' AND AC.owner != 'QS_WS'  "
    "AND AC.owner != 'WMSYS' AND AC.owner != 'XDB'  AND AC.owner != 'WKSYS' AND AC.owner != 'OLAPSYS'  AND AC.owner "
    "!= 'RMAN' AND AC.owner != 'ODM'  AND AC.owner != 'DMSYS' AND AC.owner != 'EXFSYS'  AND AC.owner != 'WK_TEST' "
    "AND AC.owner != 'ODM_MRT' AND AC.owner != 'SYSMAN' AND AC.owner != 'SI_INFORMTN_SCHEMA' AND AC.owner != "
    "'FLOWS_030000' AND AC.owner != 'FLOWS_FILES' AND AC.owner != 'APPQOSSYS' AND AC.owner != 'LBACSYS' AND "
    "AC.owner != 'DVSYS' AND AC.owner != 'AUDSYS' AND AC.owner != 'OJVMSYS' AND AC.owner != 'GSMADMIN_INTERNAL' AND "
    "AC.owner != 'OWBSYS' AND AC.owner != 'OWBSYS_AUDIT' AND  ((AC.owner = :user_name) OR   (AC.table_name = "
    "AT.table_name AND    AC.owner != 'SYS' AND    AC.owner != 'SYSTEM' AND    AC.owner != 'ORDSYS' AND    AC.owner "
    "!= 'PUBLIC' AND    AC.owner != 'DBSNMP' AND    AC.owner != 'OUTLN' AND    AC.owner != 'ORDDATA' AND    "
    "AC.owner != 'APEX_030200' AND    AC.owner != 'APEX_040200' AND    AC.owner != 'CTXSYS' AND    AC.owner != "
    "'TSMSYS' ";
const Text kMultiTail =
    " AND AC.owner != 'AURORA$JIS$UTILITY$' AND AC.owner != 'OSE$HTTP$ADMIN' AND AC.owner != 'QS' AND AC.owner != "
    "'QS_CBADM'  AND AC.owner != 'QS_CS' AND AC.owner != 'QS_ES'  AND AC.owner != 'QS_OS' AND AC.owner != 'QS_WS'  "
    "AND AC.owner != 'WMSYS' AND AC.owner != 'XDB' AND AC.owner != 'WKSYS' AND AC.owner != 'OLAPSYS'  AND AC.owner "
    "!= 'RMAN'  AND AC.owner != 'ODM'  AND AC.owner != 'ODM_MRT' AND AC.owner != 'FLOWS_030000' AND AC.owner != "
    "'FLOWS_FILES' AND AC.owner != 'DVSYS' AND AC.owner != 'AUDSYS' AND AC.owner != 'OJVMSYS' AND AC.owner != "
    "'GSMADMIN_INTERNAL' AND AC.owner != 'APPQOSSYS' AND AC.owner != 'LBACSYS' AND AC.owner != 'OWBSYS' AND "
    "AC.owner != 'OWBSYS_AUDIT' AND  ((AC.owner = :user_name) OR   (AC.table_name = AT.table_name AND    AC.owner != "
    "'SYS' AND AC.owner != 'SYSTEM' AND    AC.owner != 'ORDSYS' AND    AC.owner != 'PUBLIC' AND AC.owner != 'DBSNMP' "
    "AND    AC.owner != 'ORDDATA' AND AC.owner != 'APEX_030200' AND AC.owner != 'APEX_040200' AND   AC.owner != "
    "'OUTLN' AND AC.owner != 'CTXSYS' AND   AC.owner != 'TSMSYS' ";
// The 40 system tables of every instance schema, in groups as each form writes them.
const Text kSystemCatalog =
    " AND NOT (AC.OWNER IN (SELECT instance_name FROM VYR.INSTANCES) AND AC.table_name IN ('COLUMN_REGISTRY',"
    "'GEOMETRY_COLUMNS','LAYERS','LOCATORS', 'METADATA','GCDRULES','MVTABLES_MODIFIED','RASTER_COLUMNS',"
    "'RECONCILED_STATES','SPATIAL_REFERENCES','STATE_LINEAGES','STATES', 'STATE_ID_GENERATOR','TABLE_REGISTRY',"
    "'VERSION','VERSIONS','DBTUNE','LAYER_LOCKS','OBJECT_LOCKS','PROCESS_INFORMATION', 'VYR_TABLES_MODIFIED',"
    "'STATE_LOCKS','TABLE_LOCKS','LINEAGES_MODIFIED','SERVER_CONFIG','VYR_XML_TAGS','VYR_XML_INDEX_TAGS',"
    "'VYR_XML_INDEXES', 'VYR_XML_COLUMNS','VYR_LOGFILE_POOL','INSTANCES','ALL_ST_GEOMETRY_COLUMNS_V',"
    "'ST_COORDINATE_SYSTEMS','ST_GEOMETRY_COLUMNS','ST_GEOMETRY_INDEX','ST_SPATIAL_REFERENCES', "
    "'ST_PARTITION_INDEX','USER_ST_GEOM_INDEX_V','USER_ST_GEOMETRY_COLUMNS_V','ST_UNITS_OF_MEASURE'))";
const Text kSystemPrivilege =
    " AND NOT (AC.OWNER IN (SELECT instance_name FROM VYR.INSTANCES) AND AC.table_name IN ('COLUMN_REGISTRY',"
    "'GEOMETRY_COLUMNS','LAYERS','LOCATORS', 'METADATA','GCDRULES','MVTABLES_MODIFIED','RASTER_COLUMNS', "
    "'RECONCILED_STATES','SPATIAL_REFERENCES','STATE_LINEAGES','STATES', 'STATE_ID_GENERATOR','TABLE_REGISTRY',"
    "'VERSION','VERSIONS', 'DBTUNE','LAYER_LOCKS','OBJECT_LOCKS','PROCESS_INFORMATION', 'VYR_TABLES_MODIFIED',"
    "'STATE_LOCKS','TABLE_LOCKS','LINEAGES_MODIFIED', 'SERVER_CONFIG','VYR_XML_TAGS','VYR_XML_INDEX_TAGS',"
    "'VYR_XML_INDEXES', 'VYR_XML_COLUMNS','VYR_LOGFILE_POOL','INSTANCES','ALL_ST_GEOMETRY_COLUMNS_V', "
    "'ST_COORDINATE_SYSTEMS','ST_GEOMETRY_COLUMNS','ST_GEOMETRY_INDEX','ST_SPATIAL_REFERENCES', "
    "'ST_PARTITION_INDEX','USER_ST_GEOM_INDEX_V','USER_ST_GEOMETRY_COLUMNS_V','ST_UNITS_OF_MEASURE')) ";
const Text kStTables =
    " AND NOT (AC.table_name IN ('ALL_ST_GEOMETRY_COLUMNS_V','ST_COORDINATE_SYSTEMS','ST_GEOMETRY_COLUMNS',"
    "'ST_GEOMETRY_INDEX','ST_SPATIAL_REFERENCES','ST_PARTITION_INDEX','USER_ST_GEOM_INDEX_V',"
    "'USER_ST_GEOMETRY_COLUMNS_V','ST_UNITS_OF_MEASURE')) ";
const Text kPartitions =
    " AND AC.table_name NOT IN (select 'S'||a.geom_id||a.partition_name from vyr.st_partition_index a where a.owner "
    "= :partition_owner) ";
const Text kOrder = " ORDER BY AC.owner, AC.table_name";
Text exists(const char* privilege) {
  return Text(" AND EXISTS (SELECT 1 FROM ALL_TAB_PRIVS_RECD WHERE OWNER = AC.OWNER AND TABLE_NAME = AC.TABLE_NAME "
              "AND PRIVILEGE = '") +
         privilege + "') ";
}

class OraTableListTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.registry_conflict_check = 1;  // one instance in the database
    inst.global_privileges_read = 1;
  }
  // The names handed back, freed.
  std::vector<std::string> take(int32_t count, VYRWCHAR** names) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < count; ++i) {
      out.push_back(vyr::core::narrow(names[i]));
      std::free(names[i]);
    }
    std::free(names);
    return out;
  }
  void expect_rows(const Text& sql, const std::vector<std::string>& binds,
                   const std::vector<std::pair<const char*, const char*>>& rows) {
    script.expect(sql.c_str());
    script.column("OWNER", SQLT_CHR, 128);
    script.column("TABLE_NAME", SQLT_CHR, 128);
    if (!binds.empty()) script.binds(binds);
    for (const auto& r : rows) script.row({r.first, r.second});
  }
};

// The request's privileges and the user's ANY TABLE privileges choose the form; the
// installed types, the system tables and the partition index add their exclusions. ANY
// TABLE privileges reduce the request to the catalogue only when they cover all of it.
TEST_F(OraTableListTest, FormPerRequest) {
  struct Case {
    const char* what;
    int32_t mask, global;
    bool sdo, system_tables, partitions;
    uint16_t st_release;
    const char16_t* user;
    Text sql;
    std::vector<std::string> binds;
  } cases[] = {
      {"select, nothing installed", 2, 0, false, false, false, 0, u"gis", kCatalog + kCatalogTail + kOrder, {}},
      {"select with the spatial types and the system tables", 2, 0, true, true, false, 0, nullptr,
       kCatalog + kCatalogSdo + kCatalogTail + kSystemCatalog + kOrder, {}},
      {"ST_Geometry counts only without the system tables", 2, 0, false, false, false, 1010, u"GIS",
       kCatalog + kCatalogTail + kStTables + kOrder, {}},
      {"the partition index takes the user bound", 2, 0, false, true, true, 1010, u"\"Gis\"",
       kCatalog + kCatalogTail + kSystemCatalog + kPartitions + kOrder, {":partition_owner 1/6=Gis"}},
      {"update alone", 4, 0, false, false, false, 0, u"gis",
       kSingleHead + kSingleTail + " AND (AT.PRIVILEGE = ('UPDATE'))  ) )" + kOrder, {":user_name 1/6=GIS"}},
      {"update under SELECT ANY TABLE stays update", 4, 2, true, true, false, 0, u"GIS",
       kSingleHead + kPrivilegeSdo + kSingleTail + kSystemPrivilege + " AND (AT.PRIVILEGE = ('UPDATE'))  ) )" + kOrder,
       {":user_name 1/6=GIS"}},
      {"update under SELECT and UPDATE ANY TABLE is the catalogue", 4, 6, false, false, false, 0, u"GIS",
       kCatalog + kCatalogTail + kOrder, {}},
      {"select and update under SELECT ANY TABLE: both asked", 6, 2, false, false, true, 0, u"GIS",
       kMultiHead + kMultiTail + kPartitions + exists("SELECT") + exists("UPDATE") + " ) ) " + kOrder,
       {":user_name 1/6=GIS", ":partition_owner 1/6=GIS"}},
      {"all four, exists in their own order", 30, 0, false, true, false, 0, u"GIS",
       kMultiHead + kMultiTail + kSystemPrivilege + exists("SELECT") + exists("INSERT") + exists("UPDATE") +
           exists("DELETE") + " ) ) " + kOrder,
       {":user_name 1/6=GIS"}},
      {"none of the four", 1, 0, false, false, false, 0, u"GIS", kMultiHead + kMultiTail + " ) ) " + kOrder,
       {":user_name 1/6=GIS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.global_privileges = c.global;
    inst.system_tables = c.system_tables;
    inst.st_partition_index = c.partitions;
    inst.st_release = c.st_release;
    if (c.sdo) script.describe_object("MDSYS.SDO_GEOMETRY", OCI_PTYPE_TYPE, 300);
    expect_rows(c.sql, c.binds, {});
    int32_t count = -1;
    VYRWCHAR** names = reinterpret_cast<VYRWCHAR**>(&count);
    EXPECT_EQ(DB_table_list(&inst, c.mask, const_cast<char16_t*>(c.user), &count, &names), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// Rows come back as owner.table, the engine's numbered tables and the tables another
// instance registered left out. The other instances' registrations are read once for
// the listing; with stamps switched off (VYRNOFLAGGING) each row is asked about.
TEST_F(OraTableListTest, EngineTablesLeftOutOfTheRows) {
  inst.system_tables = 0;
  inst.registry_conflict_check = 2;
  const char* conflicts =
      "BEGIN /* Wendal plsql */ VYR.instances_util.check_instance_table_conflicts (:table_name,:owner_name,"
      ":schema_name); :sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; "
      ":error_string := SQLERRM; END;";
  for (const bool no_flagging : {true, false}) {
    SCOPED_TRACE(no_flagging ? "stamps off" : "stamps on");
    expect_rows(kCatalog + kCatalogTail + kOrder, {},
                {{"GIS", "ROADS"}, {"GIS", "F12"}, {"GIS", "F12X"}, {"OTHER", "PARCELS"}, {"GIS", "S"}});
    if (no_flagging) {
      setenv("VYRNOFLAGGING", "1", 1);
      const struct {
        const char *table, *owner, *code;
      } asked[] = {
          {"5/12=ROADS", "5/8=GIS", "0"}, {"5/10=F12X", "5/8=GIS", "0"}, {"5/16=PARCELS", "5/12=OTHER", "-20420"}};
      for (const auto& a : asked) {
        script.expect(conflicts);
        script.binds({std::string(":table_name ") + a.table, std::string(":owner_name ") + a.owner,
                      ":schema_name 5/8=VYR", ":sql_code 3/4=0", ":error_string 5/1024="});
        script.output(":sql_code", a.code);
      }
    } else {
      unsetenv("VYRNOFLAGGING");
      script.expect(
          "SELECT instance_name,time_last_modified FROM   VYR.instances WHERE instance_name <> :schema_name AND "
          "instance_name in (select username from all_users)");
      script.binds({":schema_name 1/6=VYR"});
      script.column("INSTANCE_NAME", SQLT_CHR, 64);
      script.column("TIME_LAST_MODIFIED", SQLT_DAT, 7);
      script.row({"P1", "2040-03-05 12:00:00"});
      script.expect("SELECT owner,table_name from P1.TABLE_REGISTRY order by 1,2");
      script.column("OWNER", SQLT_CHR, 64);
      script.column("TABLE_NAME", SQLT_CHR, 320);
      script.row({"OTHER", "PARCELS"});
    }
    int32_t count = 0;
    VYRWCHAR** names = nullptr;
    ASSERT_EQ(DB_table_list(&inst, 2, nullptr, &count, &names), 0);
    EXPECT_EQ(take(count, names), (std::vector<std::string>{"GIS.ROADS", "GIS.F12X"}));
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
  unsetenv("VYRNOFLAGGING");
}

// A user's name that is no identifier sends nothing; a failing read gives -51 with the
// DBMS's error kept and nothing handed back.
TEST_F(OraTableListTest, Failures) {
  inst.system_tables = 0;
  int32_t count = 7;
  VYRWCHAR** names = nullptr;
  for (const char16_t* user : {u"GIS' OR 'A'='A", u"\"GIS", u"GIS; DROP USER X"}) {
    SCOPED_TRACE(vyr::core::narrow(user));
    EXPECT_LT(DB_table_list(&inst, 4, const_cast<char16_t*>(user), &count, &names), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(script.statements(), "");
  }
  expect_rows(kCatalog + kCatalogTail + kOrder, {}, {{"GIS", "ROADS"}});
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(DB_table_list(&inst, 2, nullptr, &count, &names), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(DB_table_list(nullptr, 2, nullptr, &count, &names), QO_INVALID_POINTER);
}

// Without the system tables and a release known, ST_Geometry counts when its type
// describes, even when its release text cannot be read.
TEST_F(OraTableListTest, StGeometryFoundByItsType) {
  inst.system_tables = 0;
  inst.st_release = 0;
  script.describe_object("VYR.ST_GEOMETRY", OCI_PTYPE_TYPE, 301);
  script.expect(
      "select text from ALL_TYPE_VERSIONS where owner = 'VYR' and type_name = upper(:type_name) and text like "
      "'%C_Type_Release%'");
  script.column("TEXT", SQLT_CHR, 4000);
  script.binds({":type_name 1/22=ST_GEOMETRY"});
  expect_rows(kCatalog + kCatalogTail + kStTables + kOrder, {}, {});
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  EXPECT_EQ(DB_table_list(&inst, 2, nullptr, &count, &names), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
