// Layer rows over the scripted client, read through the common layer cache: the NULL
// rules of the 47 columns, the secondary reference, pseudo layers without the engine's
// tables, the whole cache at once, the layers of a query's tables and the listing with
// its privileges.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "instance/ora_store.h"
#include "layers/ora_layer_read.h"
#include "layers/ora_sdo_metadata.h"
#include "vyr/backend/layers.h"
#include "vyr/instance_hooks.h"
#include "vyr/backend_api.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "../statement/ora_test_instance.h"
#include "ora_layer_row_script.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;
using namespace oratest;

const std::string kAll = kColumns + kFrom + "ly.srid = sr.srid";
const std::string kListing = kAll + " ORDER BY layer_id";

class OraLayerReadTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = services();
    inst.global_privileges_read = 1;  // no ANY TABLE privileges
    // Without the server's stamps a cached layer goes stale whenever the clock's second
    // turns, and a case would read it again at random.
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    ASSERT_EQ(db_layer_cache_init(&inst, 500), 0);
  }
  void TearDown() override {
    db_layer_list_free(&inst);
    db_layer_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // A query that answers no row still describes its 47 columns.
  void columns47() {
    for (int i = 1; i <= 47; ++i) script.column(("C" + std::to_string(i)).c_str(), SQLT_CHR, 4000);
  }
  void expect_row(const std::string& sql, const std::vector<std::string>& bind, const std::vector<std::string>& row) {
    script.expect(sql.c_str());
    if (!bind.empty()) script.binds(bind);
    script.row(values(row));
  }
};

// The NULL rules of a single read, by position of the SELECT: texts empty, numbers 0, the
// minimum row id 1 for NULL and 0, an axis without values empty (not 0 .. 0), tolerances
// NULL 0 and a negative one kept; no row is -20.
TEST_F(OraLayerReadTest, SingleReadNullRules) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, const char*>> set;  // position (1-based) and value, "<null>" NULL
    std::function<void(const QO_LAYER&)> check;
  } cases[] = {
      {"every value there", {},
       [](const QO_LAYER& l) {
         EXPECT_EQ(std::u16string(l.description), u"roads of the north");
         EXPECT_EQ(l.minz, 1);
         EXPECT_EQ(l.maxz, 5);
         EXPECT_EQ(l.minm, 2);
         EXPECT_EQ(l.maxm, 6);
         EXPECT_EQ(l.minimum_id, 77);
         EXPECT_EQ(std::u16string(l.layer_config), u"ROADS_KW");
         EXPECT_EQ(l.optimal_array_size, 500);
         EXPECT_STREQ(l.coordref->description, "GEOGCS[\"GCS_WGS_1984\"]");
         EXPECT_EQ(l.coordref->srid, 4326);
         EXPECT_EQ(l.coordref->xyunits, 1e9);
         EXPECT_EQ(l.coordref->z_cluster_tol, -0.5);  // a single read keeps it
         EXPECT_EQ(l.coordref->xy_round, KxsCalcCRound(1e9));
       }},
      {"NULL texts and numbers",
       {{2, "<null>"}, {16, "<null>"}, {21, "<null>"}, {22, "<null>"}, {23, "<null>"}, {36, "<null>"}},
       [](const QO_LAYER& l) {
         EXPECT_EQ(std::u16string(l.description), u"");
         EXPECT_EQ(std::u16string(l.database_name), u"");
         EXPECT_EQ(std::u16string(l.layer_config), u"");
         EXPECT_EQ(l.optimal_array_size, 0);
         EXPECT_EQ(l.stats_date, 0);
         EXPECT_EQ(l.coordref->xy_cluster_tol, 0);
       }},
      {"a NULL minimum row id", {{24, "<null>"}}, [](const QO_LAYER& l) { EXPECT_EQ(l.minimum_id, 1); }},
      {"a minimum row id of 0", {{24, "0"}}, [](const QO_LAYER& l) { EXPECT_EQ(l.minimum_id, 1); }},
      {"no z and no m values", {{10, "<null>"}, {12, "<null>"}, {11, "<null>"}, {13, "<null>"}},
       [](const QO_LAYER& l) {
         EXPECT_EQ(l.minz, kEmptyRangeMin);
         EXPECT_EQ(l.maxz, kEmptyRangeMax);
         EXPECT_EQ(l.minm, kEmptyRangeMin);
         EXPECT_EQ(l.maxm, kEmptyRangeMax);
       }},
  };
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> row = layer_row(id, "GIS", "ROADS");
    for (const auto& [pos, v] : c.set) row[size_t(pos - 1)] = v;
    expect_row(kById, {":layer_id 3/4=" + std::to_string(id)}, row);
    QO_LAYER* l = nullptr;
    ASSERT_EQ(DB_layer_get_info(&inst, nullptr, id, &l), 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->layer_id, id);
    EXPECT_EQ(l->privileges, 30);  // the user's own table, no query
    c.check(*l);
    script.reset();
    db_layer_cache_clear(&inst);
    ++id;
  }
  script.expect(kById.c_str());
  columns47();
  script.binds({":layer_id 3/4=99"});
  QO_LAYER* l = nullptr;
  EXPECT_EQ(DB_layer_get_info(&inst, nullptr, 99, &l), QO_LAYER_NOEXIST);
}

// The shared state finds a layer's table by the layer's id (a new shape's feature id is
// one of that table's row ids): read once into the cache, then from it; an unknown layer
// is -20.
TEST_F(OraLayerReadTest, TheStoreNamesALayersTableFromTheCache) {
  OraStore store;
  VYRWCHAR database[DB_REGINFO_NAME_LEN] = {u'x'}, owner[DB_REGINFO_NAME_LEN] = {}, table[DB_REGINFO_TABLE_LEN] = {};
  expect_row(kById, {":layer_id 3/4=4"}, layer_row(4, "GIS", "ROADS"));
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round ? "from the cache" : "read");
    ASSERT_EQ(store.layer_table(&inst, 4, database, owner, table), 0);
    EXPECT_EQ(vyr::core::narrow(database), "");
    EXPECT_EQ(vyr::core::narrow(owner), "GIS");
    EXPECT_EQ(vyr::core::narrow(table), "ROADS");
  }
  script.expect(kById.c_str());
  columns47();
  script.binds({":layer_id 3/4=98"});
  EXPECT_EQ(store.layer_table(&inst, 98, database, owner, table), QO_LAYER_NOEXIST);
  EXPECT_EQ(store.layer_table(&inst, 4, nullptr, owner, table), QO_INVALID_POINTER);
  EXPECT_EQ(script.faults(), "");
}

// A secondary reference with an srid reads its own row's text and tolerances; the
// primary keeps its own text. A failing read is -51 with the DBMS error kept.
TEST_F(OraLayerReadTest, SecondaryReferenceAndFailures) {
  std::vector<std::string> row = layer_row(3, "GIS", "ROADS");
  const char* secondary[] = {"-500", "-500", "100", "-1000", "10", "-1000", "10", "8307", "2"};
  for (int i = 0; i < 9; ++i) row[size_t(38 + i)] = secondary[i];
  row[14] = std::to_string(QO_LAYER_MASK_SECONDARY);
  expect_row(kById, {":layer_id 3/4=3"}, row);
  script.expect("SELECT srtext,xycluster_tol,zcluster_tol,mcluster_tol FROM VYR.spatial_references WHERE srid = :srid");
  script.binds({":srid 3/4=8307"});
  script.row({"GEOGCS[\"GCS_OTHER\"]", "0.25", nullptr, "-1"});
  QO_LAYER* l = nullptr;
  ASSERT_EQ(DB_layer_get_info(&inst, nullptr, 3, &l), 0);
  ASSERT_NE(l->secondary_coordref, nullptr);
  EXPECT_STREQ(l->coordref->description, "GEOGCS[\"GCS_WGS_1984\"]");
  EXPECT_STREQ(l->secondary_coordref->description, "GEOGCS[\"GCS_OTHER\"]");
  EXPECT_EQ(l->secondary_coordref->srid, 8307);
  EXPECT_EQ(l->secondary_coordref->xyunits, 100);
  EXPECT_EQ(l->secondary_coordref->xy_cluster_tol, 0.25);
  EXPECT_EQ(l->secondary_coordref->z_cluster_tol, 0);
  script.reset();

  script.expect(kById.c_str());
  // The describe before the first execution meets the refusal already.
  script.fail(904, "\"SR2\".\"MUNITS\": invalid identifier");
  EXPECT_EQ(DB_layer_get_info(&inst, nullptr, 4, &l), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 904);
  EXPECT_NE(log_text().find("db_layer_get_info OCI Execute/Fetch error (904)."), std::string::npos);
}

// Without the engine's tables the catalogue's spatial columns are pseudo layers: id 0,
// every shape kind, the storage by the column's type, empty ranges; a read by id finds
// none without asking.
TEST_F(OraLayerReadTest, PseudoLayersFromTheCatalogue) {
  inst.system_tables = 0;
  struct Case {
    const char* type;
    const char* type_owner;
    int32_t storage;
  } cases[] = {{"SDO_GEOMETRY", "MDSYS", QO_STORAGE_GEOMETRY_TYPE}, {"ST_GEOMETRY", "VYR", QO_STORAGE_STGEOM_TYPE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    script.expect(
        "SELECT owner,table_name,column_name,data_type,data_type_owner FROM all_tab_columns WHERE ((data_type = "
        "'SDO_GEOMETRY' AND data_type_owner = 'MDSYS' AND owner <> 'MDSYS') OR (data_type = 'ST_GEOMETRY' AND "
        "data_type_owner <> 'MDSYS'))  AND table_name = :table_name  AND column_name = :column_name ");
    script.binds({":table_name 1/10=ROADS", ":column_name 1/10=SHAPE"});
    script.row({"GIS", "ROADS", "SHAPE", c.type, c.type_owner});
    QO_LAYER* l = nullptr;
    ASSERT_EQ(DB_layer_get_info_by_table_name(&inst, nullptr, u"roads", u"shape", nullptr, &l), 0);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->layer_id, 0);
    EXPECT_EQ(l->eflags, kPseudoLayerEflags | c.storage);
    EXPECT_EQ(l->gsize1, -2.0);
    EXPECT_EQ(l->minx, kEmptyRangeMin);
    EXPECT_EQ(l->maxm, kEmptyRangeMax);
    EXPECT_EQ(l->minimum_id, 1);
    EXPECT_STREQ(l->coordref->description, "UNKNOWN");
    EXPECT_EQ(std::u16string(l->table_name), u"ROADS");
    script.reset();
    db_layer_cache_clear(&inst);
  }
  QO_LAYER* l = nullptr;
  EXPECT_EQ(DB_layer_get_info(&inst, nullptr, 7, &l), QO_LAYER_NOEXIST);
  EXPECT_EQ(script.statements(), "");
}

// Every layer at once: the user's own layers and those another owner granted, a layer
// without any privilege left out; the cache then holds the whole schema. A failing read
// leaves that mark off.
TEST_F(OraLayerReadTest, CacheAllLayers) {
  script.expect(kAll.c_str());
  script.row(values(layer_row(1, "GIS", "ROADS")));
  script.row(values(layer_row(2, "MAPS", "RIVERS")));
  script.row(values(layer_row(3, "MAPS", "SECRET")));
  const char* kGrants =
      "SELECT DISTINCT PRIVILEGE FROM ALL_TAB_PRIVS_RECD WHERE OWNER = :owner AND TABLE_NAME = :table_name AND "
      "PRIVILEGE IN ('SELECT','UPDATE','INSERT','DELETE')";
  script.expect(kGrants);
  script.binds({":owner 1/8=MAPS", ":table_name 1/12=RIVERS"});
  script.row({"SELECT"});
  script.row({"INSERT"});
  script.expect(kGrants);
  script.column("PRIVILEGE", SQLT_CHR, 40);
  script.binds({":owner 1/8=MAPS", ":table_name 1/12=SECRET"});
  EXPECT_EQ(DB_cache_all_layers(&inst), 0);
  EXPECT_EQ(inst.all_layers_cached, 1);
  EXPECT_EQ(db_layer_cache_in_use(&inst), 2);
  script.reset();
  // The cached layers answer without SQL.
  QO_LAYER* l = nullptr;
  ASSERT_EQ(DB_layer_get_info(&inst, nullptr, 2, &l), 0);
  EXPECT_EQ(l->privileges, 2 | 8);
  EXPECT_EQ(script.statements(), "");

  script.expect(kAll.c_str());
  columns47();
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(DB_cache_all_layers(&inst), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.all_layers_cached, 0);
}

// The layers of a query's tables: a column list names the layer by its spatial column
// in each of its forms, "*" names every layer of the table (two of one table is -133),
// a table name equal to a spatial column names its layer when no column does, and
// attribute columns alone name none.
TEST_F(OraLayerReadTest, LayersOfAQuerysTables) {
  const std::string sql = kColumns +
                          std::string(" FROM VYR.LAYERS ly LEFT OUTER JOIN VYR.spatial_references sr2 ON "
                                      "ly.secondary_srid = sr2.srid, VYR.spatial_references sr WHERE ly.srid = sr.srid "
                                      "AND ( table_name = :table_name0  AND owner = :owner_name0 )");
  struct Case {
    const char* what;
    std::vector<const char16_t*> columns;
    std::vector<const char16_t*> tables;
    bool two_layers;
    int rc;
    int cached;
  } cases[] = {
      {"the bare spatial column", {u"NAME", u"SHAPE"}, {u"ROADS"}, false, 0, 1},
      {"table.column", {u"ROADS.SHAPE"}, {u"ROADS"}, false, 0, 1},
      {"owner.table.column with blanks", {u"GIS . ROADS . SHAPE"}, {u"ROADS"}, false, 0, 1},
      {"an area of the shape", {u"GIS.SHAPE.area"}, {u"ROADS"}, false, 0, 1},
      {"attribute columns only", {u"NAME"}, {u"ROADS"}, false, 0, 0},
      {"the table named like the spatial column", {u"NAME"}, {u"shape"}, false, 0, 1},
      {"a star over two layers of one table", {u"*"}, {u"ROADS"}, true, QO_MULTIPLE_SPATIAL_COLUMNS, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    script.expect(sql.c_str());
    script.binds({":table_name0 1/10=ROADS", ":owner_name0 1/6=GIS"});
    script.row(values(layer_row(1, "GIS", "ROADS")));
    if (c.two_layers) script.row(values(layer_row(2, "GIS", "ROADS", "CENTRE")));
    LAYER_QUERY_PARAMS p{};
    p.bind_table = p.bind_owner = 1;
    vyr::core::wcopy(p.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(p.owner, QO_LAYER_NAME_LEN, u"GIS");
    const std::u16string text = vyr::core::widen(sql);
    EXPECT_EQ(_db_construct_layers_cache(&inst, nullptr, &p, int32_t(c.columns.size()), c.columns.data(),
                                         int32_t(c.tables.size()), c.tables.data(), text.c_str(), 1),
              c.rc);
    EXPECT_EQ(db_layer_cache_in_use(&inst), c.cached);
    EXPECT_EQ(p.bind_table, 0);
    script.reset();
    db_layer_cache_clear(&inst);
  }
}

// The listing: every layer in layer-id order with one privilege query (a sum of 15 all
// four bits; a view layer the select bit alone; no grant -25 with the layer copied all
// the same), the 4th call -4, after which the listing is gone.
TEST_F(OraLayerReadTest, ListingWithPrivileges) {
  script.expect(kListing.c_str());
  std::vector<std::string> view = layer_row(5, "MAPS", "RIVERS_V");
  view[13] = std::to_string(0x8000000 | 0x20000000);
  script.row(values(layer_row(1, "GIS", "ROADS")));
  script.row(values(layer_row(4, "MAPS", "LAKES")));
  script.row(values(view));
  script.row(values(layer_row(6, "MAPS", "SECRET")));
  script.expect(
      "SELECT sum(priv),layer_id FROM   (SELECT DISTINCT a.owner,a.table_name,sum(decode(privilege,'SELECT',1, "
      "'INSERT',2,'UPDATE',4,'DELETE',8,NULL)) priv,l.layer_id FROM  (SELECT DISTINCT owner,table_name,privilege "
      "FROM   all_tab_privs_recd) a,VYR.LAYERS l WHERE a.owner = REPLACE (l.owner,'\"') AND a.table_name = "
      "l.table_name AND a.privilege IN ('SELECT','UPDATE','INSERT','DELETE') GROUP BY (a.owner,a.table_name,"
      "l.layer_id)) GROUP BY owner,table_name,priv,layer_id ORDER BY layer_id");
  script.row({"15", "4"});
  script.row({"5", "5"});
  QO_LAYER out{};
  struct Want {
    int rc;
    int32_t id, privileges;
  } want[] = {{0, 1, 30}, {0, 4, 30}, {0, 5, 2}, {QO_NO_PERMISSIONS, 6, 0}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i == 0 ? DB_layer_first(&inst, &out) : DB_layer_next(&inst, &out), want[i].rc);
    if (i == 0) {
      // While the listing holds its rows they answer privilege checks without SQL: a
      // feature table by its layer's id, any other table by owner and name.
      script.reset();
      struct Check {
        const char16_t* table;
        int rc;
        int32_t bits;
      } checks[] = {{u"MAPS.F4", 0, 30}, {u"MAPS.lakes", 0, 30}, {u"MAPS.F6", QO_NO_PERMISSIONS, 0},
                    {u"MAPS.ELSEWHERE", QO_NO_PERMISSIONS, 0}, {u"ROADS", 0, 30}};
      for (const Check& k : checks) {
        int32_t bits = -1;
        EXPECT_EQ(services()->table_privileges(&inst, nullptr, k.table, &bits), k.rc) << vyr::core::narrow(k.table);
        EXPECT_EQ(bits, k.bits) << vyr::core::narrow(k.table);
      }
      EXPECT_EQ(script.statements(), "");
    }
    EXPECT_EQ(out.layer_id, want[i].id);
    EXPECT_EQ(out.privileges, want[i].privileges);
    ASSERT_NE(out.coordref, nullptr);
    EXPECT_STREQ(out.coordref->description, "GEOGCS[\"GCS_WGS_1984\"]");
  }
  EXPECT_EQ(DB_layer_next(&inst, &out), QO_NO_MORE_ROWS);
  EXPECT_EQ(inst.common.layer_listing, nullptr);
  db_coordref_free_with_text(out.coordref);
  db_coordref_free_with_text(out.secondary_coordref);
}

}  // namespace

namespace {

using namespace vyr::ora;

// The server's registration hook of these cases: the one record it knows.
DB_REGINFO g_registration{};
int32_t registration_hook(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  if (std::u16string(table) != std::u16string(g_registration.owner) + u"." + g_registration.table_name)
    return QO_TABLE_NOREGISTERED;
  *out = g_registration;
  return 0;
}

using OraLayerMetadataTest = OraLayerReadTest;

// A layer's metadata row goes only where its registration says it has one; without the
// registration the failure is answered and logged, and nothing runs.
TEST_F(OraLayerMetadataTest, DeleteFollowsTheRegistration) {
  inst.dbms_release = 16;
  QO_LAYER layer{};
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  EXPECT_EQ(DB_layer_delete_sqltype_metadata(&inst, &layer), QO_TABLE_NOREGISTERED);
  EXPECT_NE(log_text().find("reginfo not found for GIS.ROADS in DB_layer_delete_sqltype_metadata rc=-220"),
            std::string::npos);
  g_registration = DB_REGINFO{};
  vyr::core::wcopy(g_registration.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(g_registration.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  inst.common.hooks.registration_by_name_hook = registration_hook;
  EXPECT_EQ(DB_layer_delete_sqltype_metadata(&inst, &layer), 0);
  EXPECT_EQ(script.statements(), "");
  g_registration.object_flags = kRegHasSdoMetadata;
  script.expect("DELETE FROM USER_SDO_GEOM_METADATA WHERE table_name = :table_name AND column_name = :column_name");
  script.binds({":table_name 1/10=ROADS", ":column_name 1/10=SHAPE"});
  script.row_count(1);
  EXPECT_EQ(DB_layer_delete_sqltype_metadata(&inst, &layer), 0);
}

// The adds table of a versioned layer gets the layer's metadata with its first two
// dimensions marked as a delta table's.
TEST_F(OraLayerMetadataTest, DeltaMetadataOfAnAddsTable) {
  DB_REGINFO reg{};
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  expect_row(kColumns + kFrom + "ly.srid = sr.srid AND ly.table_name = :table_name AND ly.owner = :owner_name",
             {":table_name 1/10=ROADS", ":owner_name 1/6=GIS"}, layer_row(12, "GIS", "ROADS"));
  script.expect(
      "SELECT table_name,column_name,diminfo ,srid FROM USER_SDO_GEOM_METADATA             WHERE TABLE_NAME = "
      "UPPER(:table_name) AND COLUMN_NAME = UPPER(:column_name)");
  script.binds({":table_name 5/12=ROADS", ":column_name 5/12=SHAPE"});
  script.row({"ROADS", "SHAPE", "MDSYS.SDO_DIM_ELEMENT('X', -400, 1e9, 0.5), MDSYS.SDO_DIM_ELEMENT('Y', -400, 1e9, 0.5)",
              "4326"});
  script.expect(
      "INSERT INTO USER_SDO_GEOM_METADATA (table_name,column_name,srid,diminfo) VALUES "
      "(:1,:2,:3,MDSYS.SDO_DIM_ARRAY(MDSYS.SDO_DIM_ELEMENT(:4,:5,:6,:7),MDSYS.SDO_DIM_ELEMENT(:8,:9,:10,:11)))");
  script.binds({"#1 5/8=A12", "#2 5/12=SHAPE", "#3 3/4=4326", "#4 5/42=_Wendal_Delta_Table_", "#5 4/8=-400",
                "#6 4/8=1e+09", "#7 4/8=0.5", "#8 5/42=_Wendal_Delta_Table_", "#9 4/8=-400", "#10 4/8=1e+09",
                "#11 4/8=0.5"});
  script.row_count(1);
  EXPECT_EQ(db_sqltype_add_delta_metadata(&inst, &reg, u"A12", 16), 0);
}

}  // namespace
