// The client's list of tables by kind: the statement per kind combination and instance
// count, the rows with their spatial columns and types, the engine's tables left out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "vyr/backend/table_catalog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// Matching against all_users drops an instance whose schema no longer exists; naming its registry
// in the listing would make the whole statement fail.
const char* kInstances = "select instance_name from VYR.instances where instance_name in (select username from all_users)";
// The listing per kind combination and number of engine instances.
const char* kNoInstances =
    "SELECT ac.owner,ac.table_name  FROM all_catalog ac WHERE ac.table_name NOT LIKE '%BIN$%'  AND ac.tab"
    "le_type <> 'SEQUENCE'  AND ac.owner NOT IN ('AURORA$JIS$UTILITY$','OSE$HTTP$ADMIN','QS','QS_CBADM','"
    "QS_CS','QS_ES','QS_OS','QS_WS','WMSYS','XDB','WKSYS','OLAPSYS','RMAN','ODM','DMSYS','EXFSYS','WK_TES"
    "T','ODM_MRT','SYSMAN','SI_INFORMTN_SCHEMA','FLOWS_030000','FLOWS_FILES','APPQOSSYS','LBACSYS','OWBSY"
    "S','OWBSYS_AUDIT','SYS','SYSTEM','ORDSYS','PUBLIC','DBSNMP','DVSYS','AUDSYS','OJVMSYS','GSMADMIN_INT"
    "ERNAL','OUTLN','ORDDATA','APEX_030200','APEX_040200','TSMSYS','MTSSYS','PERFSTAT','CTXSYS' ) ";
// Kind 8 with both types: spatial columns of tables that no instance has registered. Each instance
// adds one TR entry to the WITH list and two NOT EXISTS tests, one on the table name and one on
// imv_view_name, so the view belonging to a registered table is not taken for an unregistered one.
// REPLACE strips the quotes that registry owners may carry, as the dictionary stores names without
// them. The decode yields 3 for ST_GEOMETRY and 4 otherwise.
const char* kTwoInstancesSpatial =
    "WITH TR0 AS (select owner,table_name,imv_view_name from VYR.TABLE_REGISTRY), TR1 AS (select owner,ta"
    "ble_name,imv_view_name from GIS2.TABLE_REGISTRY) SELECT /*+ NO_CPU_COSTING */ atc.owner,atc.table_na"
    "me,atc.column_name,decode(atc.data_type,'ST_GEOMETRY',3,4) spatial_type FROM(SELECT rownum, iatc.own"
    "er, iatc.table_name, iatc.column_name, iatc.data_type FROM all_tab_columns iatc WHERE  iatc.data_typ"
    "e = 'SDO_GEOMETRY' OR iatc.data_type = 'ST_GEOMETRY') atc  WHERE  NOT EXISTS (select 1 from TR0 wher"
    "e atc.table_name = TR0.table_name AND atc.owner = REPLACE(TR0.owner,'\"'))  AND NOT EXISTS (select 1"
    " from TR0 where atc.table_name = TR0.imv_view_name AND atc.owner = REPLACE(TR0.owner,'\"') AND TR0.i"
    "mv_view_name is not null)  AND  NOT EXISTS (select 1 from TR1 where atc.table_name = TR1.table_name "
    "AND atc.owner = REPLACE(TR1.owner,'\"'))  AND NOT EXISTS (select 1 from TR1 where atc.table_name = T"
    "R1.imv_view_name AND atc.owner = REPLACE(TR1.owner,'\"') AND TR1.imv_view_name is not null)  ORDER B"
    "Y 1,2 ";
// Kinds 8 and 0x10 together, with SDO_GEOMETRY absent from the type tests. The unregistered
// spatial columns come first, followed by the registered tables and then their views. A table with
// flag 8 is listed only if 65536 is set too; the view part has no such condition. Oracle evaluates
// set operators from left to right, so the final UNION removes duplicates from everything before
// it. The sort has a third key here, the column name, since one table can have several spatial
// columns. The type's owner stays a placeholder.
const char* kOneInstanceBothSpatial =
    "WITH TR0 AS (select owner,table_name,imv_view_name from VYR.TABLE_REGISTRY) SELECT /*+ NO_CPU_COSTIN"
    "G */ atc.owner,atc.table_name,atc.column_name,decode(atc.data_type,'ST_GEOMETRY',3,4) spatial_type F"
    "ROM(SELECT rownum, iatc.owner, iatc.table_name, iatc.column_name, iatc.data_type FROM all_tab_column"
    "s iatc WHERE  iatc.data_type = 'ST_GEOMETRY') atc  WHERE  NOT EXISTS (select 1 from TR0 where atc.ta"
    "ble_name = TR0.table_name AND atc.owner = REPLACE(TR0.owner,'\"'))  AND NOT EXISTS (select 1 from TR"
    "0 where atc.table_name = TR0.imv_view_name AND atc.owner = REPLACE(TR0.owner,'\"') AND TR0.imv_view_"
    "name is not null)  UNION ALL SELECT TO_CHAR(tr.owner),TO_CHAR(tr.table_name),atc.column_name,decode("
    "atc.data_type, 'ST_GEOMETRY', 3, 4) spatial_type FROM VYR.table_registry tr, all_tab_columns atc WHE"
    "RE  (atc.data_type = 'ST_GEOMETRY' AND atc.data_type_owner = :st_owner)  AND tr.owner = atc.owner AND tr"
    ".table_name = atc.table_name AND bitand(tr.object_flags,1048576) = 0 AND NOT (bitand (tr.object_flag"
    "s,8) <> 0 AND bitand (tr.object_flags,65536) = 0) AND atc.table_name != 'KWX_ITEMS'  UNION SELECT TO"
    "_CHAR(tr.owner),TO_CHAR(tr.imv_view_name),atc.column_name,decode(atc.data_type, 'ST_GEOMETRY', 3, 4)"
    " spatial_type FROM VYR.table_registry tr, all_tab_columns atc WHERE  (atc.data_type = 'ST_GEOMETRY' "
    "AND atc.data_type_owner = :st_owner)  AND tr.owner = atc.owner AND tr.table_name = atc.table_name AND tr"
    ".imv_view_name is not NULL AND bitand(tr.object_flags,1048576) = 0  ORDER BY 1,2,3 ";
// The longest combination, in four steps: unregistered spatial columns, unregistered plain tables,
// registered objects without a column, and registered spatial columns. The plain step skips tables
// that have a column of either type, because the first step already returns those, and adds MDSYS
// to the excluded owners. The third step leaves out a fixed list of KWX_ names and tables whose
// layer has one of three eflags bits. Only the first registry, VYR's, feeds the registered steps;
// GIS2's serves to exclude tables from the unregistered ones.
const char* kModelTwoInstances =
    "WITH TR0 AS (select owner,table_name,imv_view_name from VYR.TABLE_REGISTRY), TR1 AS (select owner,ta"
    "ble_name,imv_view_name from GIS2.TABLE_REGISTRY) SELECT /*+ NO_CPU_COSTING */ atc.owner,atc.table_na"
    "me,atc.column_name,decode(atc.data_type,'ST_GEOMETRY',3,4) spatial_type FROM(SELECT rownum, iatc.own"
    "er, iatc.table_name, iatc.column_name, iatc.data_type FROM all_tab_columns iatc WHERE  iatc.data_typ"
    "e = 'SDO_GEOMETRY' OR iatc.data_type = 'ST_GEOMETRY') atc  WHERE  NOT EXISTS (select 1 from TR0 wher"
    "e atc.table_name = TR0.table_name AND atc.owner = REPLACE(TR0.owner,'\"'))  AND NOT EXISTS (select 1"
    " from TR0 where atc.table_name = TR0.imv_view_name AND atc.owner = REPLACE(TR0.owner,'\"') AND TR0.i"
    "mv_view_name is not null)  AND  NOT EXISTS (select 1 from TR1 where atc.table_name = TR1.table_name "
    "AND atc.owner = REPLACE(TR1.owner,'\"'))  AND NOT EXISTS (select 1 from TR1 where atc.table_name = T"
    "R1.imv_view_name AND atc.owner = REPLACE(TR1.owner,'\"') AND TR1.imv_view_name is not null)  UNION A"
    "LL SELECT /*+ NO_CPU_COSTING */ owner,table_name,column_name, spatial_type FROM (SELECT DISTINCT row"
    "num, ac.owner,ac.table_name,null column_name,null spatial_type  FROM all_catalog ac WHERE ac.table_n"
    "ame NOT LIKE '%BIN$%'  AND ac.table_name NOT LIKE 'S%_IDX$' AND ac.table_name NOT LIKE 'S%_PX$'  AND"
    " ac.table_name NOT LIKE '%_IX1_%$' AND ac.table_name NOT LIKE '%_RT$%' AND ac.table_name NOT LIKE '%"
    "RT%$' AND ac.table_name NOT LIKE '%XT_%$%' AND ac.table_name NOT LIKE '%_SDOLAYER' AND ac.table_name"
    " NOT LIKE '%_SDODIM' AND ac.table_name NOT LIKE '%_SDOGEOM' AND ac.table_name NOT LIKE '%_SDOINDEX' "
    "AND ac.table_name NOT LIKE '%_F%$' AND ac.table_name NOT LIKE '%_H%$'  AND ac.table_name NOT LIKE 'D"
    "R$%' AND ac.table_name NOT LIKE 'KEYSET_%' AND ac.table_name NOT LIKE 'VYR_%'  AND ac.table_type <> "
    "'SEQUENCE'  AND ac.owner NOT IN ('AURORA$JIS$UTILITY$','OSE$HTTP$ADMIN','QS','QS_CBADM','QS_CS','QS_"
    "ES','QS_OS','QS_WS','WMSYS','XDB','WKSYS','OLAPSYS','RMAN','ODM','DMSYS','EXFSYS','WK_TEST','ODM_MRT"
    "','SYSMAN','SI_INFORMTN_SCHEMA','FLOWS_030000','FLOWS_FILES','APPQOSSYS','LBACSYS','OWBSYS','OWBSYS_"
    "AUDIT','SYS','SYSTEM','ORDSYS','PUBLIC','DBSNMP','DVSYS','AUDSYS','OJVMSYS','GSMADMIN_INTERNAL','OUT"
    "LN','ORDDATA','APEX_030200','APEX_040200','TSMSYS','MTSSYS','PERFSTAT','CTXSYS'  ,'MDSYS')  ) o  WHE"
    "RE NOT EXISTS (select 1 from all_tab_columns atci WHERE o.table_name = atci.table_name AND o.owner ="
    " atci.owner AND (atci.data_type ='SDO_GEOMETRY' OR atci.data_type ='ST_GEOMETRY'))  AND NOT EXISTS ("
    "select 1 from TR0 where o.table_name = TR0.table_name AND o.owner = REPLACE(TR0.owner,'\"'))  AND NO"
    "T EXISTS (select 1 from TR0 where o.table_name = TR0.imv_view_name AND o.owner = REPLACE(TR0.owner,'"
    "\"') AND TR0.imv_view_name IS NOT NULL)  AND NOT EXISTS (select 1 from TR1 where o.table_name = TR1."
    "table_name AND o.owner = REPLACE(TR1.owner,'\"'))  AND NOT EXISTS (select 1 from TR1 where o.table_n"
    "ame = TR1.imv_view_name AND o.owner = REPLACE(TR1.owner,'\"') AND TR1.imv_view_name IS NOT NULL)  UN"
    "ION ALL SELECT DISTINCT o.owner,o.table_name,null column_name,null spatial_type FROM (SELECT TO_CHAR"
    "(tr.owner) owner,TO_CHAR(tr.table_name) table_name,tr.object_flags object_flags FROM VYR.table_regis"
    "try tr,all_tab_columns atc WHERE tr.owner = atc.owner AND tr.table_name = atc.table_name UNION SELEC"
    "T TO_CHAR(tr.owner) owner,TO_CHAR(tr.imv_view_name) table_name,tr.object_flags object_flags FROM VYR"
    ".table_registry tr,all_tab_columns atc WHERE tr.owner = atc.owner AND tr.table_name = atc.table_name"
    " AND tr.imv_view_name IS NOT NULL AND bitand(tr.object_flags,4) = 0) o WHERE bitand(o.object_flags,1"
    "048576) = 0 AND NOT (bitand (o.object_flags,8) <> 0 AND bitand (o.object_flags,65536) = 0)  AND NOT "
    "o.table_name IN ('KWX_ANNOSYMBOLS','KWX_ATTRRULES','KWX_CODEDDOMAINS','KWX_DEFAULTVALUES','KWX_DOMAI"
    "NS','KWX_EDGECONNRULES','KWX_EXTENSIONDATASETS','KWX_EXTENSIONS','KWX_FEATURECLASSES','KWX_FEATUREDA"
    "TASET','KWX_FIELDINFO','KWX_GEOMNETWORKS','KWX_HISTORICALMARKERS','KWX_JNCONNRULES','KWX_NETCLASSES'"
    ",'KWX_NETWEIGHTASOCS','KWX_NETWEIGHTS','KWX_NETWORKS','KWX_OBJECTCLASSES','KWX_RANGEDOMAINS','KWX_RA"
    "STERCATALOGS','KWX_RELCLASSES','KWX_RELEASE','KWX_RELRULES','KWX_REPLICADATASETS','KWX_REPLICALOG','"
    "KWX_REPLICAS','KWX_REPLICASEX','KWX_SPATIALRULES','KWX_STRINGDOMAINS','KWX_SUBTYPES','KWX_TABLES_LAS"
    "T_MODIFIED','KWX_TOOLBOXES','KWX_TOPOCLASSES','KWX_TOPOLOGIES','KWX_TOPORULES','KWX_USERMETADATA','K"
    "WX_VALIDRULES','KWX_ITEMTYPES','KWX_ITEMRELATIONSHIPS','KWX_ITEMRELATIONSHIPTYPES')  AND NOT EXISTS "
    "(SELECT 1 FROM VYR.layers lyr WHERE o.table_name = lyr.table_name AND o.owner = lyr.owner AND (bitan"
    "d (lyr.eflags,67108864) <> 0  OR bitand (lyr.eflags, 134217728) <> 0 OR bitand (lyr.eflags, 8388608)"
    " <> 0 ) ) UNION ALL SELECT TO_CHAR(tr.owner),TO_CHAR(tr.table_name),atc.column_name,decode(atc.data_"
    "type, 'ST_GEOMETRY', 3, 4) spatial_type FROM VYR.table_registry tr, all_tab_columns atc WHERE  ((atc"
    ".data_type = 'SDO_GEOMETRY' AND atc.data_type_owner = 'MDSYS' AND atc.owner != 'MDSYS') OR (atc.data"
    "_type = 'ST_GEOMETRY' AND atc.data_type_owner = :st_owner))  AND tr.owner = atc.owner AND tr.table_name "
    "= atc.table_name AND bitand(tr.object_flags,1048576) = 0 AND NOT (bitand (tr.object_flags,8) <> 0 AN"
    "D bitand (tr.object_flags,65536) = 0) AND atc.table_name != 'KWX_ITEMS'  UNION SELECT TO_CHAR(tr.own"
    "er),TO_CHAR(tr.imv_view_name),atc.column_name,decode(atc.data_type, 'ST_GEOMETRY', 3, 4) spatial_typ"
    "e FROM VYR.table_registry tr, all_tab_columns atc WHERE  ((atc.data_type = 'SDO_GEOMETRY' AND atc.da"
    "ta_type_owner = 'MDSYS' AND atc.owner != 'MDSYS') OR (atc.data_type = 'ST_GEOMETRY' AND atc.data_typ"
    "e_owner = :st_owner))  AND tr.owner = atc.owner AND tr.table_name = atc.table_name AND tr.imv_view_name "
    "is not NULL AND bitand(tr.object_flags,1048576) = 0  ORDER BY 1,2,3 ";
// Plain tables without system tables: there is no WITH list and no registry test, and the name
// patterns KEYSET_% and VYR_% are absent as well. Because ST_GEOMETRY exists, the S%_IDX$ and
// S%_PX$ patterns are excluded. The partition index adds the test at the end of the inner query,
// which rebuilds each partition table's name as 'S', the geom_id and the partition name, and
// compares it with the catalogue. Tables with a column of either spatial type are left out.
const char* kNoInstancesBothTypes =
    "SELECT /*+ NO_CPU_COSTING */ owner,table_name,column_name, spatial_type FROM (SELECT DISTINCT rownum"
    ", ac.owner,ac.table_name,null column_name,null spatial_type  FROM all_catalog ac WHERE ac.table_name"
    " NOT LIKE '%BIN$%'  AND ac.table_name NOT LIKE 'S%_IDX$' AND ac.table_name NOT LIKE 'S%_PX$'  AND ac"
    ".table_name NOT LIKE '%_IX1_%$' AND ac.table_name NOT LIKE '%_RT$%' AND ac.table_name NOT LIKE '%RT%"
    "$' AND ac.table_name NOT LIKE '%XT_%$%' AND ac.table_name NOT LIKE '%_SDOLAYER' AND ac.table_name NO"
    "T LIKE '%_SDODIM' AND ac.table_name NOT LIKE '%_SDOGEOM' AND ac.table_name NOT LIKE '%_SDOINDEX' AND"
    " ac.table_name NOT LIKE '%_F%$' AND ac.table_name NOT LIKE '%_H%$'  AND ac.table_type <> 'SEQUENCE' "
    " AND ac.owner NOT IN ('AURORA$JIS$UTILITY$','OSE$HTTP$ADMIN','QS','QS_CBADM','QS_CS','QS_ES','QS_OS'"
    ",'QS_WS','WMSYS','XDB','WKSYS','OLAPSYS','RMAN','ODM','DMSYS','EXFSYS','WK_TEST','ODM_MRT','SYSMAN',"
    "'SI_INFORMTN_SCHEMA','FLOWS_030000','FLOWS_FILES','APPQOSSYS','LBACSYS','OWBSYS','OWBSYS_AUDIT','SYS"
    "','SYSTEM','ORDSYS','PUBLIC','DBSNMP','DVSYS','AUDSYS','OJVMSYS','GSMADMIN_INTERNAL','OUTLN','ORDDAT"
    "A','APEX_030200','APEX_040200','TSMSYS','MTSSYS','PERFSTAT','CTXSYS'  ,'MDSYS')  AND NOT EXISTS (SEL"
    "ECT 'X' FROM vyr.st_partition_index a WHERE a.owner = :partition_owner AND 'S' || a.geom_id || a.par"
    "tition_name = ac.table_name)  ) o  WHERE NOT EXISTS (select 1 from all_tab_columns atci WHERE o.tabl"
    "e_name = atci.table_name AND o.owner = atci.owner AND (atci.data_type ='SDO_GEOMETRY' OR atci.data_t"
    "ype ='ST_GEOMETRY')) ";
// Registered and plain tables where SDO_GEOMETRY is the only spatial type. The S%_IDX$ and S%_PX$
// patterns are missing here, since they come with ST_GEOMETRY, and the spatial test names one
// type. The first part excludes what the registry holds and the second brings back the registered
// tables whose flags 4 and 1048576 are both clear, so UNION ALL does not repeat a table between
// the parts. No spatial owner is compared, hence there is no :st_owner to bind.
const char* kRegisteredAndPlainOneInstance =
    "WITH TR0 AS (select owner,table_name,imv_view_name from VYR.TABLE_REGISTRY) SELECT /*+ NO_CPU_COSTIN"
    "G */ owner,table_name,column_name, spatial_type FROM (SELECT DISTINCT rownum, ac.owner,ac.table_name"
    ",null column_name,null spatial_type  FROM all_catalog ac WHERE ac.table_name NOT LIKE '%BIN$%'  AND "
    "ac.table_name NOT LIKE '%_IX1_%$' AND ac.table_name NOT LIKE '%_RT$%' AND ac.table_name NOT LIKE '%R"
    "T%$' AND ac.table_name NOT LIKE '%XT_%$%' AND ac.table_name NOT LIKE '%_SDOLAYER' AND ac.table_name "
    "NOT LIKE '%_SDODIM' AND ac.table_name NOT LIKE '%_SDOGEOM' AND ac.table_name NOT LIKE '%_SDOINDEX' A"
    "ND ac.table_name NOT LIKE '%_F%$' AND ac.table_name NOT LIKE '%_H%$'  AND ac.table_name NOT LIKE 'DR"
    "$%' AND ac.table_name NOT LIKE 'KEYSET_%' AND ac.table_name NOT LIKE 'VYR_%'  AND ac.table_type <> '"
    "SEQUENCE'  AND ac.owner NOT IN ('AURORA$JIS$UTILITY$','OSE$HTTP$ADMIN','QS','QS_CBADM','QS_CS','QS_E"
    "S','QS_OS','QS_WS','WMSYS','XDB','WKSYS','OLAPSYS','RMAN','ODM','DMSYS','EXFSYS','WK_TEST','ODM_MRT'"
    ",'SYSMAN','SI_INFORMTN_SCHEMA','FLOWS_030000','FLOWS_FILES','APPQOSSYS','LBACSYS','OWBSYS','OWBSYS_A"
    "UDIT','SYS','SYSTEM','ORDSYS','PUBLIC','DBSNMP','DVSYS','AUDSYS','OJVMSYS','GSMADMIN_INTERNAL','OUTL"
    "N','ORDDATA','APEX_030200','APEX_040200','TSMSYS','MTSSYS','PERFSTAT','CTXSYS'  ,'MDSYS')  ) o  WHER"
    "E NOT EXISTS (select 1 from all_tab_columns atci WHERE o.table_name = atci.table_name AND o.owner = "
    "atci.owner AND atci.data_type ='SDO_GEOMETRY')  AND NOT EXISTS (select 1 from TR0 where o.table_name"
    " = TR0.table_name AND o.owner = REPLACE(TR0.owner,'\"'))  AND NOT EXISTS (select 1 from TR0 where o."
    "table_name = TR0.imv_view_name AND o.owner = REPLACE(TR0.owner,'\"') AND TR0.imv_view_name IS NOT NU"
    "LL)  UNION ALL SELECT owner,table_name,column_name,spatial_type FROM (SELECT DISTINCT ac.owner,ac.ta"
    "ble_name,null column_name,null spatial_type FROM all_catalog ac WHERE  ( (ac.owner,ac.table_name) IN"
    " (select owner,table_name from VYR.TABLE_REGISTRY WHERE bitand(object_flags,4) = 0 AND bitand(object"
    "_flags,1048576) = 0)  )) o WHERE NOT EXISTS (select 1 from all_tab_columns atci WHERE o.table_name ="
    " atci.table_name AND o.owner = atci.owner AND atci.data_type ='SDO_GEOMETRY') ";

// Scripts a listing in the order the tested code asks for things: the spatial types, then the
// engine's instances, then the statement itself. The helpers below cover one step each and have to
// be called in that order.
class OraTableKindsTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
  }
  // Sets which spatial types exist. ST_GEOMETRY is known from the release number on the instance,
  // 0 meaning absent, and needs no scripted call. SDO_GEOMETRY is looked for by describing the
  // type, so its absence is played as a describe failing with 4043, which the listing must treat
  // as an answer and not as an error.
  void types(bool sdo, uint16_t st_release) {
    inst.st_release = st_release;
    if (sdo) script.describe_object("MDSYS.SDO_GEOMETRY", OCI_PTYPE_TYPE, 300);
    else script.describe_fails_next("MDSYS.SDO_GEOMETRY", 4043, "ORA-04043: object does not exist");
  }
  // The names are returned just as given; changing their case is left to the tested code.
  void instances(const std::vector<const char*>& names) {
    script.expect(kInstances);
    script.column("INSTANCE_NAME", SQLT_CHR, 128);
    for (const char* n : names) script.row({n});
  }
  // Expects the statement and describes its result. A listing of plain tables with no spatial
  // types selects two columns, the others four, so rows added afterwards need the matching number
  // of values.
  void listing(const std::string& sql, bool four) {
    script.expect(sql.c_str());
    script.column("OWNER", SQLT_CHR, 128);
    script.column("TABLE_NAME", SQLT_CHR, 128);
    if (four) {
      script.column("COLUMN_NAME", SQLT_CHR, 128);
      script.column("SPATIAL_TYPE", SQLT_NUM, 22, 38);
    }
  }
  struct Row {
    std::string name, column;
    int32_t kind;
    // The defaulted comparison lets whole vectors of rows be checked with one EXPECT_EQ.
    bool operator==(const Row&) const = default;
  };
  // Turns the three parallel arrays into comparable rows and releases them. The caller owns every
  // string as well as the arrays, all of them from malloc. A plain table has a null column entry,
  // shown as "<null>", and freeing it is harmless. The caller's pointers are dangling after this
  // call.
  std::vector<Row> take(int32_t count, VYRWCHAR** names, VYRWCHAR** columns, int32_t* kinds) {
    std::vector<Row> out;
    for (int32_t i = 0; i < count; ++i) {
      out.push_back({vyr::core::narrow(names[i]), columns[i] ? vyr::core::narrow(columns[i]) : "<null>", kinds[i]});
      std::free(names[i]);
      std::free(columns[i]);
    }
    std::free(names);
    std::free(columns);
    std::free(kinds);
    return out;
  }
};

// The statement per kind combination with 0, 1 and 2 instances: the WITH list of the
// instances' registries, the parts joined by UNION ALL, the order of kinds 8 and 0x10.
// Instance names are upper-cased; the partition index takes the current user bound.
// Each statement comes back empty.
TEST_F(OraTableKindsTest, StatementPerKindsAndInstances) {
  // One listing per case. The flags are the requested kinds; sdo and st say which types exist, and
  // registry whether the engine's system tables do. instance_names is used only with the registry.
  struct Case {
    const char* what;
    int32_t flags;
    bool sdo, registry;
    uint16_t st;
    std::vector<const char*> instance_names;
    const char* sql;
    bool four;
    bool partitions = false;
    const char* st_owner = nullptr;  // the release read's; else the admin schema stands in
  } cases[] = {
      {"plain only, no system tables, no types: two columns", 4, false, false, 0, {}, kNoInstances, false},
      {"spatial only, both types, two instances", 8, true, true, 1010, {"VYR", "gis2"}, kTwoInstancesSpatial, true},
      {"spatial and registered spatial, ST_Geometry only, one instance", 8 | 0x10, false, true, 1010, {"VYR"},
       kOneInstanceBothSpatial, true},
      {"registered spatial of another ST_Geometry owner", 8 | 0x10, false, true, 1010, {"VYR"},
       kOneInstanceBothSpatial, true, false, "GEO_ST"},
      {"the data-model listing with both types", 0x20, true, true, 1010, {"VYR", "GIS2"}, kModelTwoInstances, true},
      {"plain with both types and the partition index, no system tables", 4, true, false, 1010, {},
       kNoInstancesBothTypes, true, true},
      {"registered and plain, SDO_GEOMETRY only, one instance", 2 | 4, true, true, 0, {"VYR"},
       kRegisteredAndPlainOneInstance, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without the system tables no instance query is sent, and the listing text has to do without
    // any registry.
    inst.system_tables = c.registry;
    inst.st_partition_index = c.partitions;
    // With a release read, the owner stored on the instance counts. The case with GEO_ST expects
    // exactly the same statement as the one before it and differs in the bound value, which shows
    // that the owner is not written into the text.
    inst.st_release_read = c.st_owner != nullptr;
    inst.st_owner = c.st_owner ? vyr::core::widen(c.st_owner) : u"";
    types(c.sdo, c.st);
    if (c.registry) instances(c.instance_names);
    listing(c.sql, c.four);
    // Binds belong to the statement expected last, so this has to come after listing(). The value
    // is the current user GIS, three characters and therefore 6 bytes.
    if (c.partitions) script.binds({":partition_owner 1/6=GIS"});
    // The ST_Geometry type's owner in the registered spatial part is bound, never written.
    const std::string owner = c.st_owner ? c.st_owner : "VYR";
    // Only the registered spatial part, requested by 0x10 or included in 0x20, compares the type's
    // owner. VYR is bound with length 6 and GEO_ST with 12.
    if (c.registry && (c.flags & (0x10 | 0x20)))
      script.binds({":st_owner 1/" + std::to_string(owner.size() * 2) + "=" + owner});
    // Starts at -1, so the 0 expected below must have been written by the call.
    int32_t count = -1;
    VYRWCHAR **names = nullptr, **columns = nullptr;
    int32_t* kinds = nullptr;
    EXPECT_EQ(DB_table_list_tables(&inst, c.flags, &count, &names, &columns, &kinds), 0);
    // An empty listing succeeds and hands back no arrays, so there is nothing to free here.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, nullptr);
    EXPECT_EQ(columns, nullptr);
    EXPECT_EQ(kinds, nullptr);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// Rows with their spatial column and type, the owner quoted when it must be; the spatial
// type's owner and the numbered tables skipped; the compress log listed only for the
// administrator in the admin schema.
TEST_F(OraTableKindsTest, RowsAndWhatTheySkip) {
  // Without the system tables the instance query drops out, which leaves a type probe and a
  // listing for each user.
  inst.system_tables = 0;
  struct Case {
    const char* user;
    // The expected rows follow the order of the scripted ones. Only "Mixed" gets quotes, since its
    // lower-case letters would otherwise be folded, while T needs none. A plain table has no
    // column and the kind -1.
    std::vector<Row> rows;
  } cases[] = {
      {"GIS", {{"GIS.ROADS", "<null>", -1}, {"\"Mixed\".T", "<null>", -1}}},
      {"VYR", {{"GIS.ROADS", "<null>", -1}, {"VYR.COMPRESS_LOG", "<null>", -1}, {"\"Mixed\".T", "<null>", -1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    inst.current_user = vyr::core::widen(c.user);
    types(false, 0);
    listing(kNoInstances, false);
    // The same four rows are returned for both users, so any difference in the result comes from
    // how the rows are filtered, not from the SQL. F12 is skipped for both; COMPRESS_LOG shows up
    // only when the user is VYR.
    for (auto r : {std::pair{"GIS", "ROADS"}, {"GIS", "F12"}, {"VYR", "COMPRESS_LOG"}, {"Mixed", "T"}})
      script.row({r.first, r.second});
    int32_t count = 0;
    VYRWCHAR **names = nullptr, **columns = nullptr;
    int32_t* kinds = nullptr;
    // Asserted because take() reads and frees the arrays.
    ASSERT_EQ(DB_table_list_tables(&inst, 4, &count, &names, &columns, &kinds), 0);
    EXPECT_EQ(take(count, names, columns, kinds), c.rows);
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }

  // Spatial rows: the column and its type; MDSYS's tables are not the user's.
  inst.current_user = u"GIS";
  types(true, 1010);
  // With no registry to compare against, the WITH list and the NOT EXISTS tests are gone, but the
  // order by owner and table stays.
  listing("SELECT /*+ NO_CPU_COSTING */ atc.owner,atc.table_name,atc.column_name,decode(atc.data_type,'ST_GEOMETRY',"
          "3,4) spatial_type FROM(SELECT rownum, iatc.owner, iatc.table_name, iatc.column_name, iatc.data_type FROM "
          "all_tab_columns iatc WHERE  iatc.data_type = 'SDO_GEOMETRY' OR iatc.data_type = 'ST_GEOMETRY') atc  ORDER "
          "BY 1,2 ",
          true);
  script.row({"GIS", "PIPES", "GEOM", "3"});
  // The statement has no owner condition, so this row does arrive and must be dropped while the
  // rows are read. Two of the three remain, in their original order.
  script.row({"MDSYS", "SAMPLE", "SHAPE", "4"});
  script.row({"GIS", "ROADS", "SHAPE", "4"});
  int32_t count = 0;
  VYRWCHAR **names = nullptr, **columns = nullptr;
  int32_t* kinds = nullptr;
  ASSERT_EQ(DB_table_list_tables(&inst, 8, &count, &names, &columns, &kinds), 0);
  EXPECT_EQ(take(count, names, columns, kinds), (std::vector<Row>{{"GIS.PIPES", "GEOM", 3}, {"GIS.ROADS", "SHAPE", 4}}));
  EXPECT_EQ(script.faults(), "");
}

// What answers without a listing: kind 2 without the system tables sends nothing, kind 8
// with no spatial type only looks for the types.
TEST_F(OraTableKindsTest, NothingToList) {
  inst.system_tables = 0;
  int32_t count = -1;
  VYRWCHAR **names = nullptr, **columns = nullptr;
  int32_t* kinds = nullptr;
  // Kind 2 asks for registered tables, and without the system tables there is no registry. Not
  // even a type probe is scripted, so the call has to return before looking for the types.
  EXPECT_EQ(DB_table_list_tables(&inst, 2, &count, &names, &columns, &kinds), 0);
  EXPECT_EQ(count, 0);
  types(false, 0);
  // The arrays stay null although the call succeeds. Both types are absent here, so a listing of
  // spatial tables could not return a row.
  EXPECT_EQ(DB_table_list_tables(&inst, 8, &count, &names, &columns, &kinds), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);
  // Covers both calls: describing the type does not count as a statement, so the text stays empty.
  EXPECT_EQ(script.statements(), "");
}

// A failing instance list is logged and returned; a failing listing gives -51 with the
// DBMS's error kept and nothing handed back.
TEST_F(OraTableKindsTest, Failures) {
  inst.system_tables = 1;
  types(false, 0);
  // No listing is scripted after this failure. Going on without the instance names would present
  // registered tables as unregistered ones.
  script.expect(kInstances);
  script.fail(942, "ORA-00942: table or view does not exist");
  int32_t count = 0;
  VYRWCHAR **names = nullptr, **columns = nullptr;
  int32_t* kinds = nullptr;
  // 942 is not reported as a missing table here: the table in question is the engine's own and not
  // one the caller named.
  EXPECT_EQ(DB_table_list_tables(&inst, 4, &count, &names, &columns, &kinds), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("Error in getting instance list. (-51)"), std::string::npos) << log_text();
  EXPECT_EQ(script.faults(), "");
  script.reset();

  inst.system_tables = 0;
  types(false, 0);
  listing(kNoInstances, false);
  // A row is scripted ahead of the failure, so anything already collected has to be released and
  // not returned as a shortened list.
  script.row({"GIS", "ROADS"});
  script.fail(1013, "ORA-01013: user requested cancel of current operation");
  EXPECT_EQ(DB_table_list_tables(&inst, 4, &count, &names, &columns, &kinds), QO_DB_IO_ERROR);
  // The general return code hides the cause, so the error record has to keep Oracle's 1013 for a
  // caller that wants to recognise a cancelled request.
  EXPECT_EQ(inst.common.xerr.dbms_code, 1013);
  // All four outputs are checked, because a caller that frees or walks the arrays after an error
  // relies on a zero count and null pointers.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(names, nullptr);
  EXPECT_EQ(columns, nullptr);
  EXPECT_EQ(kinds, nullptr);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
