// Layer rows of VYR_layers read for the common layer cache over the scripted driver: the
// presets of NULL columns, the secondary spatial reference, the listing (with and without
// the engine's tables, a too-long spatial column skipped, the current database only), the
// whole cache at once, view layers and the srid of a coordinate reference.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../layer_rows_script.h"
#include "../mss_scripted.h"
#include "layers/mss_layers.h"
#include "schema/mss_privileges.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/shape.h"

namespace {

using msstest::Scripted;
using namespace vyr::sqlserver;

using MssLayers = Scripted;

using msstest::describe_layer_columns;
using msstest::layer_row;
const std::string& kColumns = msstest::kLayerColumns;
const std::string& kFrom = msstest::kLayerFrom;

struct Record {
  QO_LAYER l{};
  Record() {
    db_coordref_create_with_text(&l.coordref, 1024);
    db_coordref_create_with_text(&l.secondary_coordref, 1024);
  }
  ~Record() {
    db_coordref_free_with_text(l.coordref);
    db_coordref_free_with_text(l.secondary_coordref);
  }
};

// A layer by id into the caller's record: NULL z and m ranges keep their presets, a
// minimum id of 0 becomes 1, a negative tolerance 0 and a NULL one the record's; without
// a secondary spatial reference the caller's secondary one is marked empty. The read
// references are usable: a shape made in them takes the row's origins and units.
TEST_F(MssLayers, LayerRowIntoTheCallersRecord) {
  open_ready();
  const std::string sql = "SELECT " + kColumns + kFrom + "ly.layer_id = ? AND ly.srid = sr.srid";
  struct Case {
    const char* what;
    bool secondary;
  };
  for (const Case c : {Case{"no secondary", false}, Case{"a secondary with srid 0", true}}) {
    SCOPED_TRACE(c.what);
    odbc_.expect(sql.c_str());
    odbc_.binds({"7"});
    describe_layer_columns(odbc_);
    odbc_.row(layer_row("7", "roads", "shape", "editor1", c.secondary));
    Record r;
    r.l.coordref->z_cluster_tol = 0.25;
    LAYER_QUERY_PARAMS p{};
    p.layer_id = 7;
    QO_LAYER* out = &r.l;
    ASSERT_EQ(db_layer_get_info(inst_, nullptr, vyr::core::widen(sql.c_str()).c_str(), &out, &p, 0, false), 0);
    EXPECT_EQ(r.l.layer_id, 7);
    EXPECT_EQ(r.l.minz, 9.999e35);
    EXPECT_EQ(r.l.maxm, -9.999e35);
    EXPECT_EQ(r.l.minimum_id, 1);
    EXPECT_EQ(vyr::core::wstr(r.l.spatial_column), u"shape");
    EXPECT_EQ(r.l.coordref->xy_cluster_tol, 0.0) << "negative becomes 0";
    EXPECT_EQ(r.l.coordref->m_cluster_tol, 0.001);
    EXPECT_STREQ(r.l.coordref->description, "GEOGCS[\"x\"]");
    EXPECT_EQ(r.l.coordref->srid, 3);
    EXPECT_TRUE(KxsCoordRefIsActive(r.l.coordref));
    KxShape box = nullptr;
    ASSERT_EQ(KxShapeCreate(r.l.coordref, &box), 0);
    const double corners[4] = {1, 2, 3, 4};
    EXPECT_EQ(KxShapeGenerateRectangle(corners, box), 0) << "a shape of the layer's reference";
    EXPECT_EQ(box->minx, 401000) << "plane 1 at origin -400, 1,000 units";
    KxShapeFree(box);
    if (c.secondary) {
      EXPECT_TRUE(KxsCoordRefIsActive(r.l.secondary_coordref));
      EXPECT_EQ(r.l.secondary_coordref->state_flags & KX_CR_STATE_EMPTY, 0);
      EXPECT_EQ(r.l.secondary_coordref->falsex, -100);
      EXPECT_EQ(r.l.secondary_coordref->xyunits, 500);
    } else {
      EXPECT_NE(r.l.secondary_coordref->state_flags & KX_CR_STATE_EMPTY, 0);
    }
  }
  EXPECT_NE(odbc_.params_log().find("1=7;"), std::string::npos) << odbc_.params_log();
  // No row: no such layer.
  odbc_.expect(sql.c_str());
  odbc_.binds({"8"});
  describe_layer_columns(odbc_);
  Record r;
  LAYER_QUERY_PARAMS p{};
  p.layer_id = 8;
  QO_LAYER* out = &r.l;
  EXPECT_EQ(db_layer_get_info(inst_, nullptr, vyr::core::widen(sql.c_str()).c_str(), &out, &p, 0, false),
            QO_LAYER_NOEXIST);
}

// The common layer cache reads a layer through the back-end once, then answers from the
// cache.
TEST_F(MssLayers, CommonLayerCacheReadsThroughTheBackEnd) {
  open_ready();
  inst_->case_rule = 2;
  DB_SERVER_CONFIG config{};
  config.layer_cache_size = 10;
  ASSERT_EQ(DB_instance_init(inst_, &config), 0);
  const std::string sql = "SELECT " + kColumns + kFrom + "ly.layer_id = ? AND ly.srid = sr.srid";
  odbc_.expect(sql.c_str());
  odbc_.binds({"7"});
  describe_layer_columns(odbc_);
  odbc_.row(layer_row("7", "roads", "shape", "editor1", false));
  for (int i = 0; i < 2; ++i) {
    QO_LAYER* out = nullptr;
    ASSERT_EQ(DB_layer_get_info(inst_, nullptr, 7, &out), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(vyr::core::wstr(out->table_name), u"roads");
    EXPECT_EQ(out->privileges, 30) << "the user's own layer";
  }
  EXPECT_EQ(db_layer_cache_in_use(inst_), 1);
}

// The listing with the engine's tables: the user's own layer gets all four privileges
// without a query, a layer of another owner what the one permission query of the database
// gives; a spatial column of 40 characters is logged and skipped. CROSS_DB_QUERY_FILTER
// binds the current database.
TEST_F(MssLayers, ListingWithPrivilegesPerDatabase) {
  open_ready();
  inst_->case_rule = 2;  // names compare without case
  inst_->cross_db_query_filter = 1;
  const std::string base = "SELECT " + kColumns + kFrom + "ly.srid = sr.srid ";
  const std::string sql = base + " AND ly.database_name = ? ORDER BY layer_id";
  const std::string longest(40, 'c');
  odbc_.expect(sql.c_str());
  odbc_.binds({"gisdb"});
  describe_layer_columns(odbc_);
  odbc_.row(layer_row("9", "rivers", "shape", "editor2", false));
  odbc_.row(layer_row("8", "parcels", longest.c_str(), "editor2", false));
  odbc_.row(layer_row("7", "roads", "shape", "editor1", false));
  odbc_.row(layer_row("6", "wells", "shape", "editor2", false));
  odbc_.expect(
      "SELECT permission_name, geocol.name FROM (select f_table_schema + '.' +   f_table_name  name from "
      "gisdb.vyr.VYR_geometry_columns   where f_table_catalog = ? and f_table_schema != ? ) geocol   cross apply "
      "fn_my_permissions (name, 'OBJECT')   WHERE permission_name in ('SELECT','INSERT','DELETE','UPDATE')   and "
      "subentity_name = '' ");
  odbc_.binds({"gisdb", "editor1"});
  odbc_.column("permission_name", SQL_WVARCHAR, 64, 0, true);
  odbc_.column("name", SQL_WVARCHAR, 193, 0, true);
  odbc_.row({"SELECT", "editor2.rivers"});
  odbc_.row({"UPDATE", "editor2.rivers"});
  // editor2.wells: nothing held; the user's roles of the database are asked.
  odbc_.expect(
      "select distinct user_name(role_principal_id) from sys.database_role_members       where "
      "is_member(user_name(role_principal_id)) = 1");
  odbc_.column("role", SQL_WVARCHAR, 128, 0, true);

  Record r;
  std::vector<std::pair<std::u16string, int>> seen;
  int rc = DB_layer_first(inst_, &r.l);
  for (; rc == 0 || rc == QO_NO_PERMISSIONS; rc = DB_layer_next(inst_, &r.l))
    seen.emplace_back(vyr::core::wstr(r.l.table_name), rc == 0 ? r.l.privileges : -1);
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  const std::vector<std::pair<std::u16string, int>> expected = {{u"roads", 30}, {u"rivers", 6}, {u"wells", -1}};
  EXPECT_EQ(seen, expected);
  EXPECT_NE(odbc_.params_log().find("1=gisdb;"), std::string::npos) << odbc_.params_log();
  EXPECT_NE(log_text().find("VYR code (-161): Spatial column name 'gisdb.editor2.parcels." + longest.substr(0, 31) +
                            "' exceeds 31 chars long."),
            std::string::npos)
      << log_text();
}

uint64_t listing_suffix(DB_INSTANCE*) { return 42; }

// The listing's permission query of a database in its other forms: over a cache table
// (threshold 0, or a direct query that timed out), and a database the user may not enter
// (916) that leaves the layer without privileges instead of failing the listing.
TEST_F(MssLayers, ListingPrivilegesFromACacheTable) {
  open_ready();
  inst_->case_rule = 2;
  inst_->random = listing_suffix;
  const std::string list =
      "SELECT permission_name, geocol.name FROM (select f_table_schema + '.' +   f_table_name  name from "
      "gisdb.vyr.VYR_geometry_columns   where f_table_catalog = ? and f_table_schema != ? ) geocol ";
  const std::string direct = list + "  cross apply fn_my_permissions (name, 'OBJECT')   WHERE permission_name in "
                                    "('SELECT','INSERT','DELETE','UPDATE')   and subentity_name = '' ";
  auto cache_name = [&](int n) { return "##perm_cache_" + std::to_string(inst_->vyr_id) + "_" + std::to_string(n) + "_42"; };
  auto expect_create = [&](int n) {
    odbc_.expect(("SELECT object_id(name) object_id ,registration_id,permission_name into " + cache_name(n) +
                  "  FROM (select registration_id, owner + '.' + table_name name from gisdb.vyr.VYR_table_registry  "
                  "WHERE database_name = ? AND owner != ?) o  cross apply fn_my_permissions(name,'OBJECT')  where "
                  "permission_name in ('SELECT','INSERT','DELETE','UPDATE') and  subentity_name = ''  CREATE "
                  "CLUSTERED INDEX perm_cacheidx_" + std::to_string(inst_->vyr_id) + "_" + std::to_string(n) +
                  "_42 on " + cache_name(n) + "(object_id)")
                     .c_str());
    odbc_.binds({"gisdb", "editor1"});
  };
  auto expect_permissions = [&](const std::string& sql, std::vector<const char*> held) {
    odbc_.expect(sql.c_str());
    odbc_.binds({"gisdb", "editor1"});
    odbc_.column("permission_name", SQL_WVARCHAR, 64, 0, true);
    odbc_.column("name", SQL_WVARCHAR, 193, 0, true);
    for (const char* h : held) odbc_.row({h, "editor2.rivers"});
  };
  auto list_rivers = [&]() {
    odbc_.expect(("SELECT " + kColumns + kFrom + "ly.srid = sr.srid  ORDER BY layer_id").c_str());
    describe_layer_columns(odbc_);
    odbc_.row(layer_row("9", "rivers", "shape", "editor2", false));
  };
  auto privileges = [&]() {
    Record r;
    int rc = DB_layer_first(inst_, &r.l);
    EXPECT_TRUE(rc == 0 || rc == QO_NO_PERMISSIONS) << rc;
    const int32_t held = rc == 0 ? r.l.privileges : 0;
    EXPECT_EQ(DB_layer_next(inst_, &r.l), QO_NO_MORE_ROWS);
    return held;
  };
  auto cache_form = [&](int n) {
    return list + " inner join " + cache_name(n) + " p on         object_id(geocol.name) = p.object_id ";
  };

  inst_->permission_threshold = 0;
  list_rivers();
  expect_create(1);
  expect_permissions(cache_form(1), {"SELECT", "DELETE"});
  // The user's roles of the database, asked once for the connection.
  odbc_.expect(
      "select distinct user_name(role_principal_id) from sys.database_role_members       where "
      "is_member(user_name(role_principal_id)) = 1");
  odbc_.column("role", SQL_WVARCHAR, 128, 0, true);
  EXPECT_EQ(privileges(), kPrivSelect | kPrivDelete);
  EXPECT_NE(odbc_.params_log().find("1=gisdb;2=editor1;"), std::string::npos) << odbc_.params_log();

  inst_->perm_caches.clear();
  inst_->permission_threshold = 250;
  list_rivers();
  expect_permissions(direct, {});
  odbc_.fail("HYT00", 0, "Query timeout expired");
  expect_create(1);
  expect_permissions(cache_form(1), {"UPDATE"});
  EXPECT_EQ(privileges(), kPrivUpdate);

  inst_->perm_caches.clear();
  inst_->permission_threshold = -1;
  list_rivers();
  expect_permissions(direct, {});
  odbc_.fail("42000", 916, "The server principal is not able to access the database");
  EXPECT_EQ(privileges(), 0);
}

// Without the engine's tables the geometry and geography columns of INFORMATION_SCHEMA
// are the layers.
TEST_F(MssLayers, ListingFromInformationSchema) {
  open_ready();
  inst_->case_rule = 2;
  inst_->system_tables = 0;
  odbc_.expect(
      "SELECT TABLE_CATALOG,TABLE_SCHEMA,TABLE_NAME,COLUMN_NAME,DATA_TYPE      FROM INFORMATION_SCHEMA.COLUMNS      "
      "WHERE DATA_TYPE = 'geography' OR DATA_TYPE = 'geometry'");
  for (const char* c : {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE"})
    odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"gisdb", "editor1", "cities", "loc", "geography"});
  odbc_.row({"gisdb", "editor1", "zones", "area", "geometry"});
  Record r;
  std::vector<int32_t> eflags;
  int rc = DB_layer_first(inst_, &r.l);
  for (; rc == 0; rc = DB_layer_next(inst_, &r.l)) {
    eflags.push_back(r.l.eflags);
    EXPECT_EQ(r.l.gsize1, -6.0);
    EXPECT_EQ(r.l.minimum_id, 1);
    EXPECT_STREQ(r.l.coordref->description, "UNKNOWN");
    EXPECT_EQ(r.l.privileges, 30) << "the user's own columns";
  }
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  EXPECT_EQ(eflags, (std::vector<int32_t>{0x6009F | 0x8000, 0x6009F | 0x8000000}));
}

// The whole cache at once: the user's layer with all four privileges, another owner's
// with none (no registration is handed over), both cached.
TEST_F(MssLayers, EveryLayerCachedAtOnce) {
  open_ready();
  DB_SERVER_CONFIG config{};
  config.layer_cache_size = 10;
  ASSERT_EQ(DB_instance_init(inst_, &config), 0);
  const std::string sql =
      "SELECT registration_id, " + kColumns +
      " FROM gisdb.vyr.VYR_layers ly LEFT OUTER JOIN gisdb.vyr.VYR_spatial_references sr2 ON  ly.secondary_srid = "
      "sr2.srid, gisdb.vyr.VYR_spatial_references sr, gisdb.vyr.VYR_table_registry regt WHERE ly.srid = sr.srid AND "
      "regt.database_name = ly.database_name AND regt.table_name = ly.table_name AND regt.owner = ly.owner";
  odbc_.expect(sql.c_str());
  odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
  describe_layer_columns(odbc_);
  std::vector<const char*> own = layer_row("7", "roads", "shape", "editor1", false);
  own.insert(own.begin(), "1");
  std::vector<const char*> other = layer_row("9", "rivers", "shape", "editor2", true);
  other.insert(other.begin(), "2");
  odbc_.row(own);
  odbc_.row(other);
  ASSERT_EQ(DB_cache_all_layers(inst_), 0);
  EXPECT_EQ(db_layer_cache_in_use(inst_), 2);
}

// The end of the whole cache keeps its first thousand layers, without a statement.
TEST_F(MssLayers, DisablingTheWholeCacheKeepsItsFirstThousandLayers) {
  open_ready();
  DB_SERVER_CONFIG config{};
  config.layer_cache_size = 10;
  ASSERT_EQ(DB_instance_init(inst_, &config), 0);
  odbc_.expect(("SELECT registration_id, " + kColumns +
                " FROM gisdb.vyr.VYR_layers ly LEFT OUTER JOIN gisdb.vyr.VYR_spatial_references sr2 ON  "
                "ly.secondary_srid = sr2.srid, gisdb.vyr.VYR_spatial_references sr, gisdb.vyr.VYR_table_registry regt "
                "WHERE ly.srid = sr.srid AND regt.database_name = ly.database_name AND regt.table_name = "
                "ly.table_name AND regt.owner = ly.owner")
                   .c_str());
  odbc_.column("registration_id", SQL_INTEGER, 10, 0, false);
  describe_layer_columns(odbc_);
  std::vector<std::string> ids, tables;
  for (int i = 0; i < 1001; ++i) {
    ids.push_back(std::to_string(i + 1));
    tables.push_back("t" + std::to_string(i + 1));
  }
  for (int i = 0; i < 1001; ++i) {
    std::vector<const char*> row = layer_row(ids[i].c_str(), tables[i].c_str(), "shape", "editor1", false);
    row.insert(row.begin(), ids[i].c_str());
    odbc_.row(row);
  }
  ASSERT_EQ(DB_cache_all_layers(inst_), 0);
  ASSERT_EQ(db_layer_cache_in_use(inst_), 1001);
  const size_t sent = odbc_.statements().size();
  EXPECT_EQ(DB_connection_disable_schema_cache(inst_), 0);
  EXPECT_EQ(db_layer_cache_in_use(inst_), 1000);
  EXPECT_EQ(odbc_.statements().size(), sent);
  EXPECT_EQ(DB_connection_disable_schema_cache(nullptr), QO_INVALID_POINTER);
}

TEST_F(MssLayers, ViewLayersOfABaseLayer) {
  open_ready();
  const char* sql = "SELECT layer_id from gisdb.vyr.VYR_layers WHERE base_layer_id = ?";
  odbc_.expect(sql);
  odbc_.binds({"7"});
  odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
  std::vector<std::string> ids;
  for (int i = 0; i < 12; ++i) ids.push_back(std::to_string(20 + i));
  for (const std::string& id : ids) odbc_.row({id.c_str()});
  int32_t count = 0;
  int32_t* out = nullptr;
  ASSERT_EQ(DB_view_layer_get_ids(inst_, 7, &count, &out), 0);
  ASSERT_EQ(count, 12);
  EXPECT_EQ(out[0], 20);
  EXPECT_EQ(out[11], 31);
  std::free(out);
  odbc_.expect(sql);
  odbc_.binds({"8"});
  odbc_.column("layer_id", SQL_INTEGER, 10, 0, false);
  ASSERT_EQ(DB_view_layer_get_ids(inst_, 8, &count, &out), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(out, nullptr);
}

// The srid of a coordinate reference: an equal row with the wanted authority srid wins
// over one without; only one without gives -4; none -1.
TEST_F(MssLayers, SridOfACoordinateReference) {
  open_ready();
  const char* sql =
      "select srid, auth_srid from gisdb.vyr.VYR_spatial_references where falsex = ? and falsey = ? and     "
      "xyunits = ? and falsez = ? and zunits = ? and falsem = ? and munits = ?     and srtext = ? and object_flags = ? "
      "AND ISNULL(xycluster_tol,0.0) = ? AND ISNULL(zcluster_tol,0.0) = ?     AND ISNULL(mcluster_tol,0.0) = ?";
  struct Case {
    const char* what;
    std::vector<std::vector<const char*>> rows;
    int rc;
    int32_t srid;
  };
  const Case cases[] = {
      {"the wanted authority", {{"4", nullptr}, {"5", "4326"}}, 0, 5},
      {"only without authority", {{"4", nullptr}}, -4, 4},
      {"none", {}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.expect(sql);
    odbc_.binds({"0", "0", "1000", "0", "0", "0", "0", "UNKNOWN", "2", "0", "-1", "-1"});
    odbc_.column("srid", SQL_INTEGER, 10, 0, false);
    odbc_.column("auth_srid", SQL_INTEGER, 10, 0, true);
    for (const auto& row : c.rows) odbc_.row(row);
    Record r;
    r.l.coordref->xyunits = 1000;
    r.l.coordref->xy_cluster_tol = -1;
    r.l.coordref->srid = 0;
    int32_t srid = 0, auth = 4326;
    EXPECT_EQ(db_srid_lookup(inst_, r.l.coordref, &srid, &auth), c.rc);
    EXPECT_EQ(srid, c.srid);
  }
  // No text: "UNKNOWN"; a negative tolerance as 0, NaN ones as -1.
  EXPECT_NE(odbc_.params_log().find("3=1000;4=0;5=0;6=0;7=0;8=UNKNOWN;"), std::string::npos) << odbc_.params_log();
  EXPECT_NE(odbc_.params_log().find(";10=0;11=-1;12=-1;"), std::string::npos) << odbc_.params_log();
}

}  // namespace
