// A binary layer's move to native storage over the scripted driver: the shapes written
// into the conversion column read back with the coordinates they had (geometry in SQL
// Server's serialisation, geography as WKB for servers before 2012), the take-back and
// the refill of a move cut short, the column replacement, and the mark set and cleared
// as asked.
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "../layers/layer_fixture.h"
#include "../layer_rows_script.h"
#include "../mss_scripted.h"
#include "../raster/raster_script.h"
#include "catalog/mss_layer_flags.h"
#include "layer_migration/mss_layer_migration.h"
#include "vyr/backend/layers.h"
#include "vyr/common/layer_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace layer_migration_test {

namespace mss = vyr::sqlserver;
using msstest::parcels_layer;
using msstest::parcels_registration;

DB_REGINFO g_reg;

constexpr const char* kRegistryWrite = "{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }";
constexpr const char* kShapeSelect =
    "SELECT fid,numofpts,entity,points FROM [gisdb].[editor1].[f12] f WHERE f.fid IN (SELECT DISTINCT [shape] FROM "
    "[gisdb].[editor1].[parcels])";

// Origin -400 -400 at 1,000 units: coordinates on a grid of 0.001.
struct Ref {
  KxCoordRef* ref = nullptr;
  Ref() {
    KxCoordRefCreate(&ref);
    KxCoordRefSetOriginsUnits(ref, -400, -400, 1000, 0, 1, 0, 1);
    ref->srid = 3;
  }
  ~Ref() { KxCoordRefFree(ref); }
};

struct Shape {
  KxShape s = nullptr;
  Shape(KxCoordRef* ref, const char* wkt) {
    EXPECT_EQ(0, KxShapeCreate(ref, &s));
    EXPECT_EQ(0, KxShapeFromText(KX_TEXT_OGC, wkt, nullptr, s)) << wkt;
  }
  ~Shape() { KxShapeFree(s); }
  std::string transfer_form() const {
    EXPECT_EQ(0, MUB_feature_compress(s, 0));
    return std::string(reinterpret_cast<const char*>(s->data), size_t(MUB_get_compressed_buffer_size(s)));
  }
  std::vector<int64_t> points() const { return std::vector<int64_t>(s->pts, s->pts + 2 * s->numofpts); }
};

// The value bound first in each logged execution ("1=<bytes>;2=...").
std::vector<std::string> first_values(const std::string& log) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = log.find("1=", at)) != std::string::npos) {
    const size_t end = log.find(";2=", at);
    if (end == std::string::npos) break;
    out.push_back(log.substr(at + 2, end - at - 2));
    at = log.find('\n', end);
    if (at == std::string::npos) break;
  }
  return out;
}

// A shape as the conversion column takes it: SQL Server's geometry serialisation with the
// layer's SRID, or WKB for a geography built by the server from it.
std::string geometry_value(const Shape& shape, int32_t srid) {
  int32_t size = 0;
  EXPECT_EQ(KxShapeGetSqlServerSize(shape.s, KX_SQLSERVER_GEOMETRY, &size), 0);
  std::string out(size_t(size), '\0');
  EXPECT_EQ(KxShapeToSqlServer(shape.s, srid, KX_SQLSERVER_GEOMETRY, size, &size,
                               reinterpret_cast<uint8_t*>(out.data())),
            0);
  out.resize(size_t(size));
  return out;
}
std::string wkb_value(const Shape& shape) {
  int32_t size = 0;
  EXPECT_EQ(KxShapeGetWkbSize(shape.s, &size), 0);
  std::string out(size_t(size), '\0');
  EXPECT_EQ(KxShapeToWkb(shape.s, size, &size, reinterpret_cast<uint8_t*>(out.data())), 0);
  out.resize(size_t(size));
  return out;
}

// The registry row of a registration (7 the business table's, keyed by objectid) with
// these flags.
void expect_registry_write(vyr::odbc::ScriptedOdbc& odbc, int32_t flags, const char* rowid = "objectid",
                           const char* registration = "7") {
  odbc.expect(kRegistryWrite);
  odbc.binds({rowid, "<null>", std::to_string(flags), "<null>", "0", registration, "<null>"});
}

// A registration's exclusive lock taken or released by connection 0.
void expect_lock(vyr::odbc::ScriptedOdbc& odbc, bool take, const char* registration = "7", const char* answer = "0") {
  if (take) {
    odbc.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_insert (?,?,?) }");
    odbc.binds({"<out>", "0", registration, "E"});
  } else {
    odbc.expect("{ ? = call gisdb.vyr.VYR_table_lock_def_delete (?,?) }");
    odbc.binds({"<out>", "0", registration});
  }
  odbc.output(1, answer);
}

const char* kWkts[] = {"POLYGON ((10.125 20.5, 30.001 20.5, 30.001 40.999, 10.125 20.5))",
                       "LINESTRING (-1.5 2.25, 3.125 4.001, 5.999 -6.003)"};

class MssLayerMigration : public msstest::Scripted {
 protected:
  void ready(int32_t reg_flags = 0) {
    open_ready();
    g_reg = parcels_registration(reg_flags);
    inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR*, DB_REGINFO* out) -> int32_t {
      *out = g_reg;
      return 0;
    };
    m_.layer = parcels_layer(0x1000000 | 0x10 | 0x4);
    m_.layer.coordref = ref_.ref;
    m_.reg = g_reg;
    m_.next = m_.layer;
    m_.next.eflags = 0x8000000 | 0x10 | 0x4;
    m_.srid = 4326;
  }
  // The feature rows of both shapes, fids 5 and 6.
  void expect_shapes(const Shape& a, const Shape& b) {
    odbc_.expect(kShapeSelect);
    odbc_.column("fid", SQL_BIGINT, 19, 0, false);
    odbc_.column("numofpts", SQL_INTEGER, 10, 0, false);
    odbc_.column("entity", SQL_SMALLINT, 5, 0, false);
    odbc_.column("points", SQL_LONGVARBINARY, 0, 0, true);
    odbc_.row_bytes({"5", std::to_string(a.s->numofpts), std::to_string(a.s->entity), a.transfer_form()});
    odbc_.row_bytes({"6", std::to_string(b.s->numofpts), std::to_string(b.s->entity), b.transfer_form()});
  }
  Ref ref_;
  mss::LayerMigration m_;
};

TEST_F(MssLayerMigration, GeometryValuesReadBackWithTheShapesCoordinates) {
  ready();
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  msstest::expect_version(odbc_, inst_);
  expect_shapes(a, b);
  odbc_.expect("UPDATE [gisdb].[editor1].[parcels] SET [VYR_CONVERSION] = ? WHERE [shape] = ?");
  odbc_.binds({geometry_value(a, 4326), "5"});
  odbc_.binds({geometry_value(b, 4326), "6"});
  ASSERT_EQ(mss::db_layer_copy_shapes_to_conversion_column(inst_, &m_, false), 0);
  const std::vector<std::string> values = first_values(odbc_.params_log());
  ASSERT_EQ(values.size(), 2u) << odbc_.params_log();
  EXPECT_NE(odbc_.params_log().find(";2=5;"), std::string::npos);
  EXPECT_NE(odbc_.params_log().find(";2=6;"), std::string::npos);
  const Shape* sent[] = {&a, &b};
  for (size_t i = 0; i < values.size(); ++i) {
    KxShape back = nullptr;
    ASSERT_EQ(KxShapeCreate(ref_.ref, &back), 0);
    int32_t srid = 0;
    ASSERT_EQ(KxShapeFromSqlServer(reinterpret_cast<const uint8_t*>(values[i].data()), int32_t(values[i].size()),
                                   KX_SQLSERVER_GEOMETRY, &srid, back),
              0);
    EXPECT_EQ(srid, 4326);
    EXPECT_EQ(std::vector<int64_t>(back->pts, back->pts + 2 * back->numofpts), sent[i]->points()) << kWkts[i];
    KxShapeFree(back);
  }
}

TEST_F(MssLayerMigration, GeographyBeforeSqlServer2012IsSentAsWkbWithItsSrid) {
  ready();
  inst_->server_version_level = 5;
  m_.geometry = false;
  m_.next.eflags = 0x8000 | 0x10 | 0x4;
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  expect_shapes(a, b);
  odbc_.expect(
      "UPDATE [gisdb].[editor1].[parcels] SET [VYR_CONVERSION] = geography::STGeomFromWKB(?, 4326) WHERE [shape] = ?");
  odbc_.binds({wkb_value(a), "5"});
  odbc_.binds({wkb_value(b), "6"});
  ASSERT_EQ(mss::db_layer_copy_shapes_to_conversion_column(inst_, &m_, false), 0);
  const std::vector<std::string> values = first_values(odbc_.params_log());
  ASSERT_EQ(values.size(), 2u) << odbc_.params_log();
  const Shape* sent[] = {&a, &b};
  for (size_t i = 0; i < values.size(); ++i) {
    KxShape back = nullptr;
    ASSERT_EQ(KxShapeCreate(ref_.ref, &back), 0);
    int32_t type = 0;
    ASSERT_EQ(KxShapeFromWkb(reinterpret_cast<const uint8_t*>(values[i].data()), int32_t(values[i].size()), &type, back),
              0);
    EXPECT_EQ(std::vector<int64_t>(back->pts, back->pts + 2 * back->numofpts), sent[i]->points()) << kWkts[i];
    KxShapeFree(back);
  }
}

TEST_F(MssLayerMigration, ATransferFormShorterThanItsHeaderIsRefused) {
  ready();
  Shape a(ref_.ref, kWkts[0]);
  msstest::expect_version(odbc_, inst_);
  odbc_.expect(kShapeSelect);
  odbc_.column("fid", SQL_BIGINT, 19, 0, false);
  odbc_.column("numofpts", SQL_INTEGER, 10, 0, false);
  odbc_.column("entity", SQL_SMALLINT, 5, 0, false);
  odbc_.column("points", SQL_LONGVARBINARY, 0, 0, true);
  const std::string form = a.transfer_form();
  odbc_.row_bytes({"5", std::to_string(a.s->numofpts), std::to_string(a.s->entity), form.substr(0, form.size() - 3)});
  odbc_.expect("UPDATE [gisdb].[editor1].[parcels] SET [VYR_CONVERSION] = ? WHERE [shape] = ?");
  EXPECT_EQ(mss::db_layer_copy_shapes_to_conversion_column(inst_, &m_, false), QO_INVALID_SHAPE);
  EXPECT_EQ(odbc_.params_log().find("1="), std::string::npos) << odbc_.params_log();
}

// A row too large for the table's present layout (DBMS error 511): the table is rebuilt
// and the copy runs once more; another failure is returned as it is.
TEST_F(MssLayerMigration, RowTooLargeRebuildsTheTableAndCopiesAgain) {
  ready();
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  msstest::expect_version(odbc_, inst_);
  expect_shapes(a, b);
  odbc_.expect("UPDATE [gisdb].[editor1].[parcels] SET [VYR_CONVERSION] = ? WHERE [shape] = ?");
  odbc_.binds({geometry_value(a, 4326), "5"});
  odbc_.fail_execution(1, "42000", 511, "Cannot create a row of size 8100 which is greater than the maximum.");
  odbc_.expect("ALTER TABLE [gisdb].[editor1].[parcels] REBUILD");
  expect_shapes(a, b);
  odbc_.expect("UPDATE [gisdb].[editor1].[parcels] SET [VYR_CONVERSION] = ? WHERE [shape] = ?");
  odbc_.binds({geometry_value(a, 4326), "5"});
  odbc_.binds({geometry_value(b, 4326), "6"});
  ASSERT_EQ(mss::db_layer_copy_shapes_with_rebuild(inst_, &m_, false), 0);
  EXPECT_EQ(first_values(odbc_.params_log()).size(), 3u) << odbc_.params_log();

  Shape c(ref_.ref, kWkts[0]), d(ref_.ref, kWkts[1]);
  expect_shapes(c, d);
  odbc_.expect("UPDATE [gisdb].[editor1].[parcels] SET [VYR_CONVERSION] = ? WHERE [shape] = ?");
  odbc_.binds({geometry_value(c, 4326), "5"});
  odbc_.fail_execution(1, "42000", 8152, "String or binary data would be truncated.");
  EXPECT_EQ(mss::db_layer_copy_shapes_with_rebuild(inst_, &m_, false), QO_DB_IO_ERROR);
  EXPECT_EQ(odbc_.statements().find("REBUILD", odbc_.statements().find("REBUILD") + 1), std::string::npos);
}

// The mark written as asked: set twice stays set, cleared twice stays clear.
TEST_F(MssLayerMigration, MarkIsSetOrClearedNeverTurnedOver) {
  ready();
  const struct {
    int32_t flags, clear;
    bool marked;
  } cases[] = {{0, 0, true}, {0x200000, 0, true}, {0x200000, 1, false}, {0, 1, false}};
  for (const auto& c : cases) {
    g_reg.object_flags = c.flags | DB_REG_MULTIVERSION;
    const size_t before = odbc_.params_log().size();
    expect_registry_write(odbc_, (c.marked ? 0x200000 : 0) | DB_REG_MULTIVERSION);
    ASSERT_EQ(mss::db_layer_set_migration_mark(inst_, u"editor1.parcels", c.clear), 0);
    const std::string flags = std::to_string((c.marked ? 0x200000 : 0) | DB_REG_MULTIVERSION);
    const std::string written = odbc_.params_log().substr(before);
    EXPECT_NE(written.find("=" + flags + ";"), std::string::npos) << written;
  }
}

// A resumed move keeps the values copied and clears those of rows whose shape is gone;
// the mark is cleared for the convert that follows.
TEST_F(MssLayerMigration, ResumeClearsValuesOfRowsWithoutShape) {
  ready(0x200000);
  odbc_.expect("UPDATE [gisdb].[editor1].[parcels] SET [VYR_CONVERSION] = NULL WHERE [shape] IS NULL");
  expect_registry_write(odbc_, 0);
  ASSERT_EQ(mss::db_layer_migrate_reset(inst_, &m_, 1), 0);
  EXPECT_NE(odbc_.params_log().find("=0;"), std::string::npos) << odbc_.params_log();
}

// Drops of the conversion column (DB_table_drop_column of a column without default and
// index).
void expect_column_drop(vyr::odbc::ScriptedOdbc& odbc, const std::string& table, const char* fail = nullptr) {
  odbc.expect("SELECT o.name from sys.sysobjects o INNER JOIN sys.syscolumns c     ON o.id = c.cdefault WHERE c.id = "
              "OBJECT_ID(?) AND     c.name= ?");
  odbc.binds({table, "VYR_CONVERSION"});
  odbc.column("name", SQL_WVARCHAR, 128, 0, false);
  odbc.expect(
      "SELECT DISTINCT i.name, i.index_id FROM sys.indexes i INNER JOIN sys.index_columns ic ON i.object_id = "
      "ic.object_id AND i.index_id = ic.index_id INNER JOIN sys.columns c ON ic.object_id = c.object_id AND "
      "ic.column_id = c.column_id WHERE i.object_id = object_id(?) AND i.index_id > 0 AND c.name = ? ORDER BY "
      "i.index_id");
  odbc.binds({table, "VYR_CONVERSION"});
  odbc.column("name", SQL_WVARCHAR, 128, 0, false);
  odbc.column("index_id", SQL_INTEGER, 10, 0, false);
  odbc.expect(("ALTER TABLE " + table + " DROP COLUMN [VYR_CONVERSION]").c_str());
  if (fail) odbc.fail("42000", 5074, fail);
}

// The take-back drops the conversion column of the business and adds tables, then clears
// the mark and releases the lock held; a column that cannot be dropped keeps the mark
// for the next call.
TEST_F(MssLayerMigration, UndoDropsConversionColumnsAndClearsTheMark) {
  ready(0x200000 | DB_REG_MULTIVERSION);
  m_.locked = true;
  expect_column_drop(odbc_, "[editor1].[parcels]");
  expect_column_drop(odbc_, "[editor1].[a7]");
  expect_lock(odbc_, false);
  expect_registry_write(odbc_, DB_REG_MULTIVERSION);
  ASSERT_EQ(mss::db_layer_migrate_reset(inst_, &m_, 0), 0);
  EXPECT_FALSE(m_.locked);
  EXPECT_NE(odbc_.params_log().find("=" + std::to_string(DB_REG_MULTIVERSION) + ";"), std::string::npos)
      << odbc_.params_log();
}

TEST_F(MssLayerMigration, UndoThatCannotDropKeepsTheMark) {
  ready(0x200000);
  m_.locked = true;
  expect_column_drop(odbc_, "[editor1].[parcels]", "The object is referenced.");
  expect_lock(odbc_, false);
  EXPECT_NE(mss::db_layer_migrate_reset(inst_, &m_, 0), 0);
  EXPECT_EQ(odbc_.statements().find("VYR_registry_def_update"), std::string::npos);
  EXPECT_FALSE(m_.locked);
}

// The export's reads before anything changes: the layer, its dependent view layers, the
// keyword; the registration comes from the hook.
class MssLayerMigrateStorage : public MssLayerMigration {
 protected:
  void ready(int32_t reg_flags = 0) {
    MssLayerMigration::ready(reg_flags);
    ASSERT_EQ(db_layer_cache_init(inst_, 8), 0);
  }
  void expect_reads(const char* eflags, const char* views, const char* storage, const char* keyword = "NATIVE",
                    bool pending = false) {
    static const std::string by_column =
        "SELECT " + msstest::kLayerColumns +
        " FROM gisdb.vyr.VYR_layers ly LEFT OUTER JOIN gisdb.vyr.VYR_spatial_references sr2 ON ly.secondary_srid = "
        "sr2.srid, gisdb.vyr.VYR_spatial_references sr WHERE ly.srid = sr.srid AND ly.database_name = ? AND "
        "ly.table_name = ? AND spatial_column = ?  AND ly.owner = ?";
    odbc_.expect(by_column.c_str());
    odbc_.binds({"gisdb", "PARCELS", "SHAPE", "EDITOR1"});  // the names as folded
    msstest::describe_layer_columns(odbc_);
    std::vector<const char*> row = msstest::layer_row("12", "parcels", "shape", "editor1", false, eflags);
    if (srtext_) row[32] = srtext_;
    odbc_.row(row);
    odbc_.expect("SELECT COUNT(*) FROM gisdb.vyr.VYR_layers WHERE base_layer_id = 12");
    odbc_.column("n", SQL_INTEGER, 10, 0, false);
    odbc_.row({views});
    if (std::string(views) != "0") return;
    // A marked table's lock taken and given back: the move found is not running.
    if (pending) {
      expect_lock(odbc_, true);
      expect_lock(odbc_, false);
    }
    rastertest::expect_keyword(odbc_, {{keyword, "GEOMETRY_STORAGE", storage}}, keyword);
  }
  const char* srtext_ = nullptr;  // the definition text of the layer's reference, when not the fixture's
};

// Refusals and the "nothing to do" answers change nothing: no statement beyond the reads.
TEST_F(MssLayerMigrateStorage, RefusalsAndNoOpsChangeNothing) {
  const struct {
    const char* name;
    const char* eflags;
    const char* views;
    const char* storage;
    int32_t reg_flags;
    int rc;
  } cases[] = {
      {"z values to geography", "16842768", "0", "GEOGRAPHY", 0, QO_ANNOTATION_REFUSED},
      {"measures to geography", "17301520", "0", "GEOGRAPHY", 0, QO_ANNOTATION_REFUSED},
      {"geometry to geometry", "134217744", "0", "GEOMETRY", 0, 0},
      {"binary to binary", "16777232", "0", "VYRBINARY", 0, 0},
      {"geometry to geography", "134217744", "0", "GEOGRAPHY", 0, QO_FUNCTION_NOT_SUPPORTED},
      // DBTUNE reads a storage this server cannot take as binary: nothing to do.
      {"unknown target", "16777232", "0", "ST_GEOMETRY", 0, 0},
      // Storage names are matched whatever their case.
      {"lower-case geography refused for z values", "16842768", "0", "geography", 0, QO_ANNOTATION_REFUSED},
      {"mixed-case geometry on a geometry layer", "134217744", "0", "Geometry", 0, 0},
      {"archiving table", "16777232", "0", "GEOMETRY", DB_REG_ARCHIVING, QO_FUNCTION_NOT_SUPPORTED},
      {"dependent view layer", "16777232", "1", "GEOMETRY", 0, QO_EDITS_REFUSED},
  };
  ready();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A keyword of its own per case: keywords read once stay cached.
    const std::string keyword = "NATIVE" + std::to_string(n++);
    g_reg = parcels_registration(c.reg_flags);
    db_layer_cache_remove(inst_, 12);
    const size_t before = odbc_.statements().size();
    expect_reads(c.eflags, c.views, c.storage, keyword.c_str());
    EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", msstest::W(keyword).c_str()), c.rc);
    const std::string sent = odbc_.statements().substr(before);
    for (const char* change : {"ALTER", "UPDATE", "DROP", "VYR_registry_def_update", "lock_def_insert"})
      EXPECT_EQ(sent.find(change), std::string::npos) << sent;
    if (c.rc == QO_EDITS_REFUSED) {
      EXPECT_EQ(msstest::N(inst_->common.xerr.message), "Error migrating layer with dependent views, ");
      EXPECT_EQ(msstest::N(inst_->common.xerr.text), "editor1.parcels");
    }
  }
}

TEST_F(MssLayerMigrateStorage, OwnerAndDatabaseAreChecked) {
  ready();
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor2.parcels", u"shape", u"NATIVE"), QO_NOT_OWNER);
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"otherdb.editor1.parcels", u"shape", u"NATIVE"), QO_INVALID_DATABASE);
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.[parcels;drop]", u"shape", u"NATIVE"), QO_INVALID_NAME);
}

// Whether a table (editor1.<table>) has the conversion column.
void expect_conversion_check(vyr::odbc::ScriptedOdbc& odbc, const char* count, const std::string& table = "parcels") {
  odbc.expect("SELECT COUNT(*) FROM sys.columns WHERE object_id = OBJECT_ID(?) AND name = ?");
  odbc.binds({"editor1." + table, "VYR_CONVERSION"});
  odbc.column("n", SQL_INTEGER, 10, 0, false);
  odbc.row({count});
}

// The authority SRID of a spatial reference.
void expect_auth_srid(vyr::odbc::ScriptedOdbc& odbc, const char* srid, const char* auth) {
  odbc.expect("SELECT auth_srid FROM gisdb.vyr.VYR_spatial_references WHERE srid = ?");
  odbc.binds({srid});
  odbc.column("auth_srid", SQL_INTEGER, 10, 0, true);
  odbc.row({auth});
}

// The layer row rewritten for native storage: the layer's description and envelope, the
// native index's grid size, the new flags and mask, the target keyword.
void expect_layer_row_write(vyr::odbc::ScriptedOdbc& odbc, const std::string& keyword = "NATIVE",
                            const char* eflags = "134217748", const char* mask = "0", const char* layer = "12") {
  odbc.expect("{ call gisdb.vyr.VYR_layer_def_update (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
  odbc.binds({"roads", "-6", "0", "0", "0", "0", "10", "10", "<null>", "<null>", "<null>", "<null>", eflags, mask,
              keyword, "<null>", "<null>", "1", layer, "0", "<null>"});
}

// The geometry-columns row of a layer: its reference's text and tolerances.
void expect_geocol_write(vyr::odbc::ScriptedOdbc& odbc, const char* srtext = "GEOGCS[\"x\"]", const char* layer = "12") {
  odbc.expect("{ call gisdb.vyr.VYR_geocol_def_update (?, ?, ?, ?, ?) }");
  odbc.binds({layer, srtext, "0", "-1", "0.001"});
}

// The whole move of parcels to GEOMETRY as the driver sees it, in its three parts.
void expect_convert(vyr::odbc::ScriptedOdbc& odbc_, DB_INSTANCE* inst_, const Shape& a, const Shape& b,
                    bool has_conversion, bool update_fails = false) {
  auto expect_shapes = [&] {
    odbc_.expect(kShapeSelect);
    odbc_.column("fid", SQL_BIGINT, 19, 0, false);
    odbc_.column("numofpts", SQL_INTEGER, 10, 0, false);
    odbc_.column("entity", SQL_SMALLINT, 5, 0, false);
    odbc_.column("points", SQL_LONGVARBINARY, 0, 0, true);
    odbc_.row_bytes({"5", std::to_string(a.s->numofpts), std::to_string(a.s->entity), a.transfer_form()});
    odbc_.row_bytes({"6", std::to_string(b.s->numofpts), std::to_string(b.s->entity), b.transfer_form()});
  };
  expect_lock(odbc_, true);
  expect_conversion_check(odbc_, has_conversion ? "1" : "0");
  expect_registry_write(odbc_, g_reg.object_flags | 0x200000);  // the mark set
  if (!has_conversion) odbc_.expect("ALTER TABLE [gisdb].[editor1].[parcels] ADD [VYR_CONVERSION] geometry NULL");
  expect_auth_srid(odbc_, "3", "4326");
  msstest::expect_version(odbc_, inst_);
  expect_shapes();
  odbc_.expect("UPDATE [gisdb].[editor1].[parcels] SET [VYR_CONVERSION] = ? WHERE [shape] = ?");
  odbc_.binds({geometry_value(a, 4326), "5"});
  odbc_.binds({geometry_value(b, 4326), "6"});
  if (update_fails) odbc_.fail_execution(2, "42000", 8152, "String or binary data would be truncated.");
}

void expect_replace(vyr::odbc::ScriptedOdbc& odbc_, const std::string& keyword = "NATIVE",
                    const char* srtext = "GEOGCS[\"x\"]") {
  // The replacement, in one transaction with the layer's new row.
  odbc_.expect("DROP INDEX [a12_ix1] ON [gisdb].[editor1].[parcels]");
  odbc_.expect("DROP TRIGGER [editor1].[sc_del_casc_12]");
  odbc_.expect("DROP TRIGGER [editor1].[sp_col_ins_12]");
  odbc_.expect("ALTER TABLE [gisdb].[editor1].[parcels] DROP COLUMN [shape]");
  odbc_.expect("{ call sp_rename (?, ?, 'COLUMN') }");
  odbc_.binds({"[gisdb].[editor1].[parcels].[VYR_CONVERSION]", "shape"});
  odbc_.expect(
      "select auth_srid from gisdb.vyr.VYR_spatial_references S INNER JOIN gisdb.vyr.VYR_layers L on S.srid = L.srid "
      "where     L.layer_id = ?");
  odbc_.binds({"12"});
  odbc_.column("auth_srid", SQL_INTEGER, 10, 0, true);
  odbc_.row({"4326"});
  odbc_.expect("alter table [gisdb].[editor1].[parcels] add constraint g12_ck CHECK ([shape].STSrid = 4326)");
  odbc_.expect("DROP TABLE [gisdb].[editor1].[f12]");
  odbc_.expect("DROP TABLE [gisdb].[editor1].[s12]");
  expect_layer_row_write(odbc_, keyword);
  odbc_.expect(
      "SELECT COUNT(*) FROM (SELECT layer_id FROM gisdb.vyr.VYR_layers            WHERE srid = (SELECT srid FROM "
      "gisdb.vyr.VYR_layers WHERE layer_id = 12)            or secondary_srid = (SELECT srid FROM gisdb.vyr.VYR_layers "
      "WHERE layer_id = 12)            UNION ALL             SELECT rastercolumn_id FROM gisdb.vyr.VYR_raster_columns "
      "WHERE srid =               (SELECT srid FROM gisdb.vyr.VYR_layers WHERE layer_id = 12) ) srid_expr");
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  expect_geocol_write(odbc_, srtext);
}

// The replacement of a CAD layer outside inline-CAD mode: the side table's rows are
// counted before the layer row is written.
void expect_replace_with_cad_count(vyr::odbc::ScriptedOdbc& odbc_, const char* cad_rows) {
  odbc_.expect("DROP INDEX [a12_ix1] ON [gisdb].[editor1].[parcels]");
  odbc_.expect("DROP TRIGGER [editor1].[sc_del_casc_12]");
  odbc_.expect("DROP TRIGGER [editor1].[sp_col_ins_12]");
  odbc_.expect("ALTER TABLE [gisdb].[editor1].[parcels] DROP COLUMN [shape]");
  odbc_.expect("{ call sp_rename (?, ?, 'COLUMN') }");
  odbc_.binds({"[gisdb].[editor1].[parcels].[VYR_CONVERSION]", "shape"});
  odbc_.expect(
      "select auth_srid from gisdb.vyr.VYR_spatial_references S INNER JOIN gisdb.vyr.VYR_layers L on S.srid = L.srid "
      "where     L.layer_id = ?");
  odbc_.binds({"12"});
  odbc_.column("auth_srid", SQL_INTEGER, 10, 0, true);
  odbc_.row({"4326"});
  odbc_.expect("alter table [gisdb].[editor1].[parcels] add constraint g12_ck CHECK ([shape].STSrid = 4326)");
  odbc_.expect("DROP TABLE [gisdb].[editor1].[f12]");
  odbc_.expect("DROP TABLE [gisdb].[editor1].[s12]");
  odbc_.expect("SELECT COUNT(*) FROM [gisdb].[editor1].[VYR_GEOMETRY12]");
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({cad_rows});
  // The layer row's writer asks for the side table.
  odbc_.expect("select 1 from gisdb.editor1.VYR_GEOMETRY12 where 1 = 0");
  // native geometry with CAD data, the side table holding rows
  expect_layer_row_write(odbc_, "NATIVE", "138412052", "8388608");
  odbc_.expect(
      "SELECT COUNT(*) FROM (SELECT layer_id FROM gisdb.vyr.VYR_layers            WHERE srid = (SELECT srid FROM "
      "gisdb.vyr.VYR_layers WHERE layer_id = 12)            or secondary_srid = (SELECT srid FROM gisdb.vyr.VYR_layers "
      "WHERE layer_id = 12)            UNION ALL             SELECT rastercolumn_id FROM gisdb.vyr.VYR_raster_columns "
      "WHERE srid =               (SELECT srid FROM gisdb.vyr.VYR_layers WHERE layer_id = 12) ) srid_expr");
  odbc_.column("n", SQL_INTEGER, 10, 0, false);
  odbc_.row({"1"});
  expect_geocol_write(odbc_);
}

void expect_finish(vyr::odbc::ScriptedOdbc& odbc_, bool release) {
  // The finish: the row-id key, the spatial index, the mark cleared, the lock released.
  odbc_.expect(
      "SELECT C.CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS T INNER JOIN "
      "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE C ON T.TABLE_CATALOG = C.TABLE_CATALOG AND T.TABLE_SCHEMA = "
      "C.TABLE_SCHEMA AND T.TABLE_NAME = C.TABLE_NAME AND T.CONSTRAINT_NAME = C.CONSTRAINT_NAME WHERE T.TABLE_SCHEMA = ? "
      "AND T.TABLE_NAME = ? AND T.CONSTRAINT_TYPE = 'PRIMARY KEY'");
  odbc_.binds({"editor1", "parcels"});
  odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
  odbc_.expect("SELECT name FROM sys.indexes i WHERE i.object_id = object_id(?) AND i.type_desc = 'CLUSTERED'");
  odbc_.binds({"editor1.parcels"});
  odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
  odbc_.expect("ALTER TABLE [editor1].[parcels] ADD CONSTRAINT [R7_pk] PRIMARY KEY CLUSTERED ([objectid]) WITH FILLFACTOR = 75");
  // the unique row-id index the key stands in for
  odbc_.expect("SELECT SCHEMA_NAME()");
  odbc_.row({"editor1"});
  odbc_.expect("DROP INDEX [R7_VYR_ROWID_UK] ON [EDITOR1].[PARCELS]");
  odbc_.expect(
      "CREATE SPATIAL INDEX S12_idx ON [editor1].[parcels] ([shape]) USING GEOMETRY_AUTO_GRID WITH  (BOUNDING_BOX = "
      "(0.000000,0.000000,10.000000,10.000000), CELLS_PER_OBJECT = 16)");
  expect_registry_write(odbc_, g_reg.object_flags & ~0x200000);  // the mark cleared
  if (release) expect_lock(odbc_, false);
}

// The layer row written in the replacement's transaction: geometry storage, the target
// keyword, the native index's grid sizes.
void expect_native_row(const std::string& log) {
  EXPECT_NE(log.find("=134217748;"), std::string::npos) << log;
  EXPECT_NE(log.find("=NATIVE;"), std::string::npos) << log;
  EXPECT_NE(log.find("=-6;"), std::string::npos) << log;
}

TEST_F(MssLayerMigrateStorage, BinaryLayerBecomesGeometry) {
  ready();
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  expect_reads("16777236", "0", "GEOMETRY");
  expect_convert(odbc_, inst_, a, b, false);
  expect_replace(odbc_);
  expect_finish(odbc_, true);
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", u"NATIVE"), 0)
      << msstest::N(inst_->common.xerr.message);
  expect_native_row(odbc_.params_log());
  // The values written are the shapes with their coordinates.
  const std::string log = odbc_.params_log();
  const Shape* sent[] = {&a, &b};
  for (int fid : {5, 6}) {
    const size_t end = log.find(";2=" + std::to_string(fid) + ";\n");
    ASSERT_NE(end, std::string::npos) << log;
    const size_t begin = log.rfind("\n1=", end) + 3;
    const std::string value = log.substr(begin, end - begin);
    KxShape back = nullptr;
    ASSERT_EQ(KxShapeCreate(ref_.ref, &back), 0);
    ASSERT_EQ(KxShapeFromSqlServer(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()),
                                   KX_SQLSERVER_GEOMETRY, nullptr, back),
              0);
    EXPECT_EQ(std::vector<int64_t>(back->pts, back->pts + 2 * back->numofpts), sent[fid - 5]->points());
    KxShapeFree(back);
  }
}

// A move cut short while copying (mark set, lock free): the values of rows without a
// shape are cleared, the conversion column kept and filled again, and the move goes on.
TEST_F(MssLayerMigrateStorage, InterruptedCopyIsResumed) {
  ready(0x200000);
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  expect_reads("16777236", "0", "GEOMETRY", "NATIVE", true);
  odbc_.expect("UPDATE [gisdb].[editor1].[parcels] SET [VYR_CONVERSION] = NULL WHERE [shape] IS NULL");
  expect_registry_write(odbc_, 0);  // the resume clears the mark for the convert
  expect_convert(odbc_, inst_, a, b, true);
  expect_replace(odbc_);
  expect_finish(odbc_, true);
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", u"NATIVE"), 0)
      << msstest::N(inst_->common.xerr.message);
  expect_native_row(odbc_.params_log());
}

// Cut short after the replacement was committed (mark set, storage already GEOMETRY):
// only the keys, the spatial index and the mark are left; nothing is dropped.
TEST_F(MssLayerMigrateStorage, InterruptedAfterReplacementIsFinished) {
  ready(0x200000);
  expect_reads("134217748", "0", "GEOMETRY", "NATIVE", true);
  expect_finish(odbc_, false);
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", u"NATIVE"), 0)
      << msstest::N(inst_->common.xerr.message);
  EXPECT_EQ(odbc_.statements().find("DROP TABLE"), std::string::npos);
  EXPECT_EQ(odbc_.statements().find("DROP COLUMN"), std::string::npos);
}

// A copy that fails takes the conversion column back; the binary column and its tables
// are untouched and the first failure's error survives the clean-up.
TEST_F(MssLayerMigrateStorage, FailedCopyLeavesTheBinaryLayerWhole) {
  ready();
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  expect_reads("16777236", "0", "GEOMETRY");
  expect_convert(odbc_, inst_, a, b, false, true);
  expect_column_drop(odbc_, "[editor1].[parcels]");
  expect_lock(odbc_, false);
  expect_registry_write(odbc_, 0);
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", u"NATIVE"), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8152);
  for (const char* destructive : {"DROP TABLE", "DROP INDEX", "sp_rename", "DROP COLUMN [shape]"})
    EXPECT_EQ(odbc_.statements().find(destructive), std::string::npos) << destructive;
}

// CAD layers outside inline-CAD mode.
using vyr::sqlserver::kLayerCad;
using vyr::sqlserver::kLayerMaskCadData;
const std::string kCadBlock("\x04\x00\x00\x00\xac\xdb\x91\x3a\x09\x08\x07\x06", 12);

// The transfer form of a shape with CAD data.
std::string cad_transfer_form(const Shape& shape) {
  EXPECT_EQ(MUB_set_cad_buffer(shape.s, reinterpret_cast<const uint8_t*>(kCadBlock.data()), int32_t(kCadBlock.size())), 0);
  EXPECT_EQ(MUB_feature_compress(shape.s, kLayerCad), 0);
  return std::string(reinterpret_cast<const char*>(shape.s->data), size_t(MUB_get_compressed_buffer_size(shape.s)));
}

// The joined read of a CAD layer's shapes: fid 5 (CAD data) of row 101 and fid 6
// (none) of row 102, both of the state given when the state is read.
void expect_cad_shapes(vyr::odbc::ScriptedOdbc& odbc, const char* select, const Shape& a, const Shape& b,
                       const char* state) {
  odbc.expect(select);
  odbc.column("fid", SQL_BIGINT, 19, 0, false);
  odbc.column("numofpts", SQL_INTEGER, 10, 0, false);
  odbc.column("entity", SQL_SMALLINT, 5, 0, false);
  odbc.column("points", SQL_LONGVARBINARY, 0, 0, true);
  odbc.column("objectid", SQL_BIGINT, 19, 0, false);
  if (state) odbc.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  std::vector<std::string> first = {"5", std::to_string(a.s->numofpts), std::to_string(a.s->entity), cad_transfer_form(a),
                                    "101"};
  std::vector<std::string> second = {"6", std::to_string(b.s->numofpts), std::to_string(b.s->entity), b.transfer_form(),
                                     "102"};
  if (state) first.push_back(state), second.push_back(state);
  odbc.row_bytes(first);
  odbc.row_bytes(second);
}

const char* kCadSelect =
    "SELECT f.fid,f.numofpts,f.entity,f.points,A.[objectid] FROM [gisdb].[editor1].[f12] f INNER JOIN "
    "[gisdb].[editor1].[parcels] A ON A.[shape] = f.fid";
const char* kCadSelectVersioned =
    "SELECT f.fid,f.numofpts,f.entity,f.points,A.[objectid],0 FROM [gisdb].[editor1].[f12] f INNER JOIN "
    "[gisdb].[editor1].[parcels] A ON A.[shape] = f.fid";
const char* kCadSelectAdds =
    "SELECT f.fid,f.numofpts,f.entity,f.points,A.[objectid],A.VYR_STATE_ID FROM [gisdb].[editor1].[f12] f INNER JOIN "
    "[gisdb].[editor1].[a7] A ON A.[shape] = f.fid";
const char* kCadUpdate = "UPDATE [gisdb].[editor1].[parcels] SET [VYR_CONVERSION] = ? WHERE [shape] = ?";
const char* kCadUpdateAdds = "UPDATE [gisdb].[editor1].[a7] SET [VYR_CONVERSION] = ? WHERE [shape] = ? AND VYR_STATE_ID = ?";
const char* kCadInsert = "INSERT INTO [gisdb].[editor1].[VYR_GEOMETRY12] (GEOMETRY_ID, CAD) VALUES (?,?)";
const char* kCadInsertVersioned =
    "INSERT INTO [gisdb].[editor1].[VYR_GEOMETRY12] (GEOMETRY_ID, CAD, VYR_STATE_ID) VALUES (?,?,?)";

// Each row's shape goes into the conversion column, and the CAD data of a shape that has
// them into a side-table row of its own: the row id (and the state of an adds-table
// row) with the CAD bytes the shape carried. A shape without CAD data writes no row.
TEST_F(MssLayerMigration, CadDataGoIntoTheSideTableUnderTheirRowIds) {
  const struct {
    const char* name;
    int32_t reg_flags;
    bool adds;
    const char *select, *update, *insert;
    std::string side_row;  // the one side-table row's values
  } cases[] = {
      {"plain table", 0, false, kCadSelect, kCadUpdate, kCadInsert, "1=101;2=" + kCadBlock + ";"},
      {"multiversioned business table", DB_REG_MULTIVERSION, false, kCadSelectVersioned, kCadUpdate,
       kCadInsertVersioned, "1=101;2=" + kCadBlock + ";3=0;"},
      {"adds table", DB_REG_MULTIVERSION, true, kCadSelectAdds, kCadUpdateAdds, kCadInsertVersioned,
       "1=101;2=" + kCadBlock + ";3=9;"},
  };
  ready();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_.reg = parcels_registration(c.reg_flags);
    m_.layer.eflags |= kLayerCad;
    m_.next.eflags |= kLayerCad;
    Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
    msstest::expect_version(odbc_, inst_);
    const size_t before = odbc_.params_log().size();
    const char* state = c.reg_flags == 0 ? nullptr : c.adds ? "9" : "0";
    expect_cad_shapes(odbc_, c.select, a, b, state);
    odbc_.expect(c.update);
    for (const auto& [shape, fid] : {std::pair<const Shape*, const char*>{&a, "5"}, {&b, "6"}}) {
      std::vector<std::string> values = {geometry_value(*shape, 4326), fid};
      if (c.adds) values.push_back("9");
      odbc_.binds(values);
    }
    odbc_.expect(c.insert);
    std::vector<std::string> side = {"101", kCadBlock};
    if (state) side.push_back(state);
    odbc_.binds(side);
    ASSERT_EQ(mss::db_layer_copy_shapes_to_conversion_column(inst_, &m_, c.adds), 0);
    const std::string log = odbc_.params_log().substr(before);
    // Two updates and one side-table row, in the order of the rows.
    const size_t row = log.find("\n" + c.side_row + "\n");
    EXPECT_NE(row, std::string::npos) << log;

    EXPECT_EQ(log.find("1=102;"), std::string::npos) << "fid 6 has no CAD data";
    EXPECT_NE(log.find(c.adds ? ";2=5;3=9;\n" : ";2=5;\n"), std::string::npos) << log;
    EXPECT_NE(log.find(c.adds ? ";2=6;3=9;\n" : ";2=6;\n"), std::string::npos) << log;
    // The shape written for the CAD row is the shape read, its CAD data aside.
    const size_t end = log.find(c.adds ? ";2=5;3=9;\n" : ";2=5;\n");
    ASSERT_NE(end, std::string::npos);
    const size_t begin = log.rfind("\n1=", end) + 3;
    const std::string value = log.substr(begin, end - begin);
    Shape back(ref_.ref, "POINT EMPTY");
    ASSERT_EQ(KxShapeFromSqlServer(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()),
                                   KX_SQLSERVER_GEOMETRY, nullptr, back.s),
              0);
    EXPECT_EQ(back.points(), a.points());
  }
}

// In inline-CAD mode the CAD data go into the row's attribute column with its shape (NULL
// for a shape without them); no side table is written.
TEST_F(MssLayerMigration, InlineCadDataGoIntoTheAttributeColumn) {
  ready();
  inst_->admin_release = 103006;
  inst_->inline_cad = 1;
  m_.layer.eflags |= kLayerCad;
  m_.next.eflags |= kLayerCad;
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  msstest::expect_version(odbc_, inst_);
  expect_cad_shapes(odbc_, kCadSelect, a, b, nullptr);
  odbc_.expect("UPDATE [gisdb].[editor1].[parcels] SET [VYR_CONVERSION] = ?, [KWX_GEOMATTR_DATA] = ? WHERE [shape] = ?");
  odbc_.binds({geometry_value(a, 4326), kCadBlock, "5"});
  odbc_.binds({geometry_value(b, 4326), "<null>", "6"});
  ASSERT_EQ(mss::db_layer_copy_shapes_to_conversion_column(inst_, &m_, false), 0);
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find(";2=" + kCadBlock + ";3=5;\n"), std::string::npos) << log;
  EXPECT_NE(log.find(";2=<null>;3=6;\n"), std::string::npos) << log;
  EXPECT_EQ(odbc_.statements().find("VYR_GEOMETRY"), std::string::npos);
}

// DBMS error 511 on the adds table of a CAD layer: after the rebuild the side table is
// emptied, so the business table's rows are copied again before the adds table's and no
// CAD row is lost or written twice.
TEST_F(MssLayerMigration, RowTooLargeOnTheAddsTableCopiesTheBusinessTableAgain) {
  ready(DB_REG_MULTIVERSION);
  m_.reg = g_reg;
  m_.layer.eflags |= kLayerCad;
  m_.next.eflags |= kLayerCad;
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  msstest::expect_version(odbc_, inst_);
  expect_cad_shapes(odbc_, kCadSelectAdds, a, b, "9");
  odbc_.expect(kCadUpdateAdds);
  odbc_.binds({geometry_value(a, 4326), "5", "9"});
  odbc_.fail_execution(1, "42000", 511, "Cannot create a row of size 8100 which is greater than the maximum.");
  odbc_.expect(kCadInsertVersioned);  // the refused row's CAD row never comes
  odbc_.expect("ALTER TABLE [gisdb].[editor1].[a7] REBUILD");
  odbc_.expect("TRUNCATE TABLE [gisdb].[editor1].[VYR_GEOMETRY12]");
  Shape c(ref_.ref, kWkts[0]), d(ref_.ref, kWkts[1]);
  expect_cad_shapes(odbc_, kCadSelectVersioned, c, d, "0");
  odbc_.expect(kCadUpdate);
  odbc_.binds({geometry_value(c, 4326), "5"});
  odbc_.binds({geometry_value(d, 4326), "6"});
  odbc_.expect(kCadInsertVersioned);
  odbc_.binds({"101", kCadBlock, "0"});
  Shape e(ref_.ref, kWkts[0]), f(ref_.ref, kWkts[1]);
  expect_cad_shapes(odbc_, kCadSelectAdds, e, f, "9");
  odbc_.expect(kCadUpdateAdds);
  odbc_.binds({geometry_value(e, 4326), "5", "9"});
  odbc_.binds({geometry_value(f, 4326), "6", "9"});
  odbc_.expect(kCadInsertVersioned);
  odbc_.binds({"101", kCadBlock, "9"});
  ASSERT_EQ(mss::db_layer_copy_shapes_with_rebuild(inst_, &m_, true), 0);
  const std::string log = odbc_.params_log();
  const size_t business_row = log.find("\n1=101;2=" + kCadBlock + ";3=0;\n");
  const size_t adds_row = log.find("\n1=101;2=" + kCadBlock + ";3=9;\n");
  ASSERT_NE(business_row, std::string::npos) << log;
  ASSERT_NE(adds_row, std::string::npos) << log;
  EXPECT_LT(business_row, adds_row);
  EXPECT_EQ(log.find("\n1=101;2=" + kCadBlock + ";3=9;\n", adds_row + 1), std::string::npos) << "written once";
}

// Both the resume and the take-back drop the CAD side table (the convert makes it again);
// one already gone is no failure, one that cannot be dropped keeps the mark.
TEST_F(MssLayerMigration, ResetDropsTheCadSideTable) {
  const struct {
    const char* name;
    int32_t resume;
    const char* fail_state;
    int fail_native;
    bool marked_after;
  } cases[] = {
      {"resume", 1, nullptr, 0, false},
      {"take-back", 0, nullptr, 0, false},
      {"side table gone", 1, "42S02", 3701, false},
      {"side table kept", 1, "42000", 3729, true},
  };
  ready(0x200000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_.layer.eflags |= kLayerCad;
    m_.locked = true;
    const size_t before = odbc_.statements().size();
    if (c.resume) {
      odbc_.expect("UPDATE [gisdb].[editor1].[parcels] SET [VYR_CONVERSION] = NULL WHERE [shape] IS NULL");
    } else {
      expect_column_drop(odbc_, "[editor1].[parcels]");
    }
    odbc_.expect("DROP TABLE [gisdb].[editor1].[VYR_GEOMETRY12]");
    if (c.fail_state) odbc_.fail(c.fail_state, c.fail_native, "Cannot drop the table.");
    expect_lock(odbc_, false);
    if (!c.marked_after) expect_registry_write(odbc_, 0);
    const int rc = mss::db_layer_migrate_reset(inst_, &m_, c.resume);
    EXPECT_EQ(rc == 0, !c.marked_after) << rc;
    EXPECT_FALSE(m_.locked);
    EXPECT_EQ(odbc_.statements().find("VYR_registry_def_update", before) == std::string::npos, c.marked_after);
  }
}

// A binary CAD layer outside inline-CAD mode moved to GEOMETRY: the side table is made
// with the conversion column, the CAD data of its shapes written into it, and the layer
// row marks the side table as holding rows.
TEST_F(MssLayerMigrateStorage, CadLayerMovesItsCadDataIntoTheSideTable) {
  ready();
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  expect_reads("20971540", "0", "GEOMETRY");
  expect_lock(odbc_, true);
  expect_conversion_check(odbc_, "0");
  expect_registry_write(odbc_, 0x200000);
  odbc_.expect("ALTER TABLE [gisdb].[editor1].[parcels] ADD [VYR_CONVERSION] geometry NULL");
  odbc_.expect(
      "CREATE TABLE [gisdb].[editor1].[VYR_GEOMETRY12] (GEOMETRY_ID INTEGER NOT NULL, CAD VARBINARY(max), CONSTRAINT "
      "geom12_idx PRIMARY KEY CLUSTERED    (GEOMETRY_ID) WITH FILLFACTOR = 75)");
  odbc_.expect("sp_tableoption ?,'large value types out of row','0'");
  odbc_.binds({"[gisdb].[editor1].[VYR_GEOMETRY12]"});
  rastertest::expect_grants(odbc_, {}, "editor1", "parcels");
  expect_auth_srid(odbc_, "3", "4326");
  msstest::expect_version(odbc_, inst_);
  expect_cad_shapes(odbc_, kCadSelect, a, b, nullptr);
  odbc_.expect(kCadUpdate);
  odbc_.binds({geometry_value(a, 4326), "5"});
  odbc_.binds({geometry_value(b, 4326), "6"});
  odbc_.expect(kCadInsert);
  odbc_.binds({"101", kCadBlock});
  expect_replace_with_cad_count(odbc_, "1");
  expect_finish(odbc_, true);
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", u"NATIVE"), 0)
      << msstest::N(inst_->common.xerr.message);
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find("\n1=101;2=" + kCadBlock + ";\n"), std::string::npos) << "the CAD row of fid 5";
  // The layer row: native geometry with CAD data, the side table holding rows.
  EXPECT_NE(log.find("=" + std::to_string(0x8000000 | kLayerCad | 0x14) + ";"), std::string::npos) << log;
  EXPECT_NE(log.find("=" + std::to_string(kLayerMaskCadData) + ";"), std::string::npos) << log;
}

// An archiving multiversioned table: parcels (layer 12, registration 7) archives into
// parcels_h (layer 13, registration 8, row id history_id). Registrations are answered by
// name, each with its own flags.
DB_REGINFO g_history;

class MssLayerMigrateArchive : public MssLayerMigrateStorage {
 protected:
  void ready_archive(int32_t business_flags = 0, int32_t history_flags = 0) {
    MssLayerMigrateStorage::ready(DB_REG_MULTIVERSION | DB_REG_ARCHIVING | business_flags);
    g_history = parcels_registration(DB_REG_HISTORY | history_flags);
    g_history.registration_id = 8;
    vyr::core::wcopy(g_history.table_name, DB_REGINFO_TABLE_LEN, u"parcels_h");
    vyr::core::wcopy(g_history.rowid_column, DB_REGINFO_NAME_LEN, u"history_id");
    inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* name, DB_REGINFO* out) -> int32_t {
      *out = msstest::N(name).find("parcels_h") != std::string::npos ? g_history : g_reg;
      return 0;
    };
    inst_->common.hooks.archive_find_hook = [](void*, const VYRWCHAR*, int64_t, DB_ARCHIVE_INFO* out) -> int32_t {
      vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"gisdb.editor1.parcels_h");
      return 0;
    };
  }
  // The registration of a table: its id, row-id column and flags.
  static std::string reg_id(const std::string& table) { return table == "parcels_h" ? "8" : "7"; }
  static const char* rowid_of(const std::string& table) { return table == "parcels_h" ? "history_id" : "objectid"; }
  static int32_t flags_of(const std::string& table) {
    return table == "parcels_h" ? g_history.object_flags : g_reg.object_flags;
  }
  // The history layer's read (by the history table's name as the archive gives it), its
  // dependent view layers and (when marked) its lock taken and given back.
  void expect_history_reads(const char* eflags, const char* views = "0", bool pending = false) {
    odbc_.expect(("SELECT " + msstest::kLayerColumns +
                  " FROM gisdb.vyr.VYR_layers ly LEFT OUTER JOIN gisdb.vyr.VYR_spatial_references sr2 ON "
                  "ly.secondary_srid = sr2.srid, gisdb.vyr.VYR_spatial_references sr WHERE ly.srid = sr.srid AND "
                  "ly.database_name = ? AND ly.table_name = ? AND spatial_column = ?  AND ly.owner = ?")
                     .c_str());
    odbc_.binds({"gisdb", "parcels_h", "SHAPE", "editor1"});
    msstest::describe_layer_columns(odbc_);
    std::vector<const char*> row = msstest::layer_row("13", "parcels_h", "shape", "editor1", false, eflags);
    if (srtext_) row[32] = srtext_;
    odbc_.row(row);
    odbc_.expect("SELECT COUNT(*) FROM gisdb.vyr.VYR_layers WHERE base_layer_id = 13");
    odbc_.column("n", SQL_INTEGER, 10, 0, false);
    odbc_.row({views});
    if (pending) {
      expect_lock(odbc_, true, "8");
      expect_lock(odbc_, false, "8");
    }
  }
  // The shape read of a table (rows: the two shapes as fids 5 and 6, or none).
  void expect_table_shapes(const std::string& id, const std::string& table, const Shape* a, const Shape* b) {
    odbc_.expect(("SELECT fid,numofpts,entity,points FROM [gisdb].[editor1].[f" + id +
                  "] f WHERE f.fid IN (SELECT DISTINCT [shape] FROM [gisdb].[editor1].[" + table + "])")
                     .c_str());
    odbc_.column("fid", SQL_BIGINT, 19, 0, false);
    odbc_.column("numofpts", SQL_INTEGER, 10, 0, false);
    odbc_.column("entity", SQL_SMALLINT, 5, 0, false);
    odbc_.column("points", SQL_LONGVARBINARY, 0, 0, true);
    if (!a) return;
    odbc_.row_bytes({"5", std::to_string(a->s->numofpts), std::to_string(a->s->entity), a->transfer_form()});
    odbc_.row_bytes({"6", std::to_string(b->s->numofpts), std::to_string(b->s->entity), b->transfer_form()});
    odbc_.expect(("UPDATE [gisdb].[editor1].[" + table + "] SET [VYR_CONVERSION] = ? WHERE [shape] = ?").c_str());
    odbc_.binds({geometry_value(*a, values_srid_), "5"});
    odbc_.binds({geometry_value(*b, values_srid_), "6"});
  }
  // One layer's convert: lock, mark, conversion column (and the adds table's), the
  // shapes of the table and of its adds table (none there). `srid` scripts the choice of
  // the SRID (else a registered authority of 4326 serves), `follow` what comes after the
  // copies.
  void expect_convert_of(const std::string& id, const std::string& table, const std::string& adds, const Shape& a,
                         const Shape& b, const char* fail_update = nullptr, bool has_conversion = false,
                         const std::function<void()>& srid = nullptr, const std::function<void()>& follow = nullptr) {
    expect_lock(odbc_, true, reg_id(table).c_str());
    expect_conversion_check(odbc_, has_conversion ? "1" : "0", table);
    expect_registry_write(odbc_, flags_of(table) | 0x200000, rowid_of(table), reg_id(table).c_str());
    if (!has_conversion)
      odbc_.expect(("ALTER TABLE [gisdb].[editor1].[" + table + "] ADD [VYR_CONVERSION] geometry NULL").c_str());
    if (!adds.empty() && !has_conversion)
      odbc_.expect(("ALTER TABLE [gisdb].[editor1].[" + adds + "] ADD [VYR_CONVERSION] geometry NULL").c_str());
    if (srid) {
      srid();
    } else {
      expect_auth_srid(odbc_, "3", "4326");
    }
    msstest::expect_version(odbc_, inst_);
    expect_table_shapes(id, table, &a, &b);
    if (fail_update) odbc_.fail_execution(2, "42000", 8152, fail_update);
    if (fail_update) return;
    if (!adds.empty()) expect_table_shapes(id, adds, nullptr, nullptr);
    if (follow) follow();
  }
  // One layer's replacement (and its adds table's), inside the caller's transaction; the
  // SRID of its check read from the layer's reference, or `noted` by the convert.
  void expect_replace_of(const std::string& id, const std::string& table, const std::string& adds,
                         bool noted = false) {
    const std::string t = "[gisdb].[editor1].[" + table + "]";
    odbc_.expect(("DROP INDEX [a" + id + "_ix1] ON " + t).c_str());
    odbc_.expect(("DROP TRIGGER [editor1].[sc_del_casc_" + id + "]").c_str());
    odbc_.expect(("DROP TRIGGER [editor1].[sp_col_ins_" + id + "]").c_str());
    odbc_.expect(("ALTER TABLE " + t + " DROP COLUMN [shape]").c_str());
    if (!adds.empty()) {
      odbc_.expect(("DROP INDEX [a" + id + "_ix1_a] ON [gisdb].[editor1].[" + adds + "]").c_str());
      odbc_.expect(("ALTER TABLE [gisdb].[editor1].[" + adds + "] DROP COLUMN [shape]").c_str());
    }
    odbc_.expect("{ call sp_rename (?, ?, 'COLUMN') }");
    odbc_.binds({t + ".[VYR_CONVERSION]", "shape"});
    if (!noted) {
      odbc_.expect(
          "select auth_srid from gisdb.vyr.VYR_spatial_references S INNER JOIN gisdb.vyr.VYR_layers L on S.srid = "
          "L.srid where     L.layer_id = ?");
      odbc_.binds({id});
      odbc_.column("auth_srid", SQL_INTEGER, 10, 0, true);
      odbc_.row({"4326"});
    }
    odbc_.expect(("alter table " + t + " add constraint g" + id + "_ck CHECK ([shape].STSrid = 4326)").c_str());
    if (!adds.empty()) {
      odbc_.expect("{ call sp_rename (?, ?, 'COLUMN') }");
      odbc_.binds({"[gisdb].[editor1].[" + adds + "].[VYR_CONVERSION]", "shape"});
      odbc_.expect(("alter table [gisdb].[editor1].[" + adds + "] add constraint A_g" + id +
                    "_ck CHECK ([shape].STSrid = 4326)")
                       .c_str());
    }
    odbc_.expect(("DROP TABLE [gisdb].[editor1].[f" + id + "]").c_str());
    odbc_.expect(("DROP TABLE [gisdb].[editor1].[s" + id + "]").c_str());
  }
  // The layer row written: its storage, keyword and grid, the SRID's sharing asked.
  void expect_layer_row(const std::string& id, const std::string& keyword = "NATIVE") {
    expect_layer_row_write(odbc_, keyword, "134217748", "0", id.c_str());
    odbc_.expect(("SELECT COUNT(*) FROM (SELECT layer_id FROM gisdb.vyr.VYR_layers            WHERE srid = (SELECT "
                  "srid FROM gisdb.vyr.VYR_layers WHERE layer_id = " +
                  id + ")            or secondary_srid = (SELECT srid FROM gisdb.vyr.VYR_layers WHERE layer_id = " +
                  id +
                  ")            UNION ALL             SELECT rastercolumn_id FROM gisdb.vyr.VYR_raster_columns WHERE "
                  "srid =               (SELECT srid FROM gisdb.vyr.VYR_layers WHERE layer_id = " +
                  id + ") ) srid_expr")
                     .c_str());
    odbc_.column("n", SQL_INTEGER, 10, 0, false);
    odbc_.row({"1"});
    expect_geocol_write(odbc_, srtext_ ? srtext_ : "GEOGCS[\"x\"]", id.c_str());
  }
  // One layer's finish: the row-id key, the spatial index, the mark cleared.
  void expect_finish_of(const std::string& id, const std::string& table, const std::string& reg_id,
                        const std::string& rowid, bool schema_asked = false, bool adds = false) {
    odbc_.expect(
        "SELECT C.CONSTRAINT_NAME FROM INFORMATION_SCHEMA.TABLE_CONSTRAINTS T INNER JOIN "
        "INFORMATION_SCHEMA.CONSTRAINT_COLUMN_USAGE C ON T.TABLE_CATALOG = C.TABLE_CATALOG AND T.TABLE_SCHEMA = "
        "C.TABLE_SCHEMA AND T.TABLE_NAME = C.TABLE_NAME AND T.CONSTRAINT_NAME = C.CONSTRAINT_NAME WHERE T.TABLE_SCHEMA "
        "= ? AND T.TABLE_NAME = ? AND T.CONSTRAINT_TYPE = 'PRIMARY KEY'");
    odbc_.binds({"editor1", table});
    odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
    odbc_.expect("SELECT name FROM sys.indexes i WHERE i.object_id = object_id(?) AND i.type_desc = 'CLUSTERED'");
    odbc_.binds({"editor1." + table});
    odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
    odbc_.expect(("ALTER TABLE [editor1].[" + table + "] ADD CONSTRAINT [R" + reg_id + "_pk] PRIMARY KEY CLUSTERED ([" +
                  rowid + "]) WITH FILLFACTOR = 75")
                     .c_str());
    if (!schema_asked) {
      odbc_.expect("SELECT SCHEMA_NAME()");
      odbc_.row({"editor1"});
    }
    std::string upper = table;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    odbc_.expect(("DROP INDEX [R" + reg_id + "_VYR_ROWID_UK] ON [EDITOR1].[" + upper + "]").c_str());
    if (adds) {
      // the adds table's clustered key is there already
      odbc_.expect("SELECT name FROM sys.indexes i WHERE i.object_id = object_id(?) AND i.type_desc = 'CLUSTERED'");
      odbc_.binds({"editor1.a" + reg_id});
      odbc_.column("name", SQL_WVARCHAR, 128, 0, true);
      odbc_.row({("a" + reg_id + "_rowid_ix1").c_str()});
    }
    odbc_.expect(("CREATE SPATIAL INDEX S" + id + "_idx ON [editor1].[" + table +
                  "] ([shape]) USING GEOMETRY_AUTO_GRID WITH  (BOUNDING_BOX = "
                  "(0.000000,0.000000,10.000000,10.000000), CELLS_PER_OBJECT = 16)")
                     .c_str());
    if (adds)
      odbc_.expect(("CREATE SPATIAL INDEX SA" + id + "_idx ON [editor1].[a" + reg_id +
                    "] ([shape]) USING GEOMETRY_AUTO_GRID WITH   (BOUNDING_BOX = "
                    "(0.000000,0.000000,10.000000,10.000000), CELLS_PER_OBJECT = 16)")
                       .c_str());
    expect_registry_write(odbc_, flags_of(table) & ~0x200000, rowid_of(table), reg_id.c_str());  // the mark cleared
  }
  void expect_unlock(const char* registration) { expect_lock(odbc_, false, registration); }
  // The mark of a table's registration cleared by a take-back.
  void expect_mark_cleared(const std::string& table) {
    expect_registry_write(odbc_, flags_of(table) & ~0x200000, rowid_of(table), reg_id(table).c_str());
  }
  int32_t values_srid_ = 4326;  // the SRID the conversion column's values carry
};

TEST_F(MssLayerMigrateArchive, HistoryLayerMovesWithItsTable) {
  ready_archive();
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  expect_reads("16777236", "0", "GEOMETRY");
  expect_history_reads("16777236");
  expect_convert_of("12", "parcels", "a7", a, b);
  expect_convert_of("13", "parcels_h", "", a, b);
  expect_replace_of("12", "parcels", "a7");
  expect_replace_of("13", "parcels_h", "");
  expect_layer_row("12");
  expect_layer_row("13");
  expect_finish_of("13", "parcels_h", "8", "history_id");
  expect_finish_of("12", "parcels", "7", "objectid", true, true);
  expect_unlock("8");
  expect_unlock("7");
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", u"NATIVE"), 0)
      << msstest::N(inst_->common.xerr.message);
  // In order: both marks set (table, then history), both layer rows written as native
  // geometry under the keyword, the history's mark cleared before the table's, both
  // locks given back.
  const std::string log = odbc_.params_log();
  const std::string layer_row = "=-6;3=0;4=0;5=0;6=0;7=10;8=10;9=<null>;10=<null>;11=<null>;12=<null>;13=134217748;14=0;15=NATIVE;";
  const std::string steps[] = {
      "1=objectid;2=<null>;3=" + std::to_string(0x200000 | DB_REG_MULTIVERSION | DB_REG_ARCHIVING) + ";",
      "1=history_id;2=<null>;3=" + std::to_string(0x200000 | DB_REG_HISTORY) + ";",
      layer_row + "16=<null>;17=<null>;18=1;19=12;",
      layer_row + "16=<null>;17=<null>;18=1;19=13;",
      "1=history_id;2=<null>;3=" + std::to_string(DB_REG_HISTORY) + ";",
      "1=objectid;2=<null>;3=" + std::to_string(DB_REG_MULTIVERSION | DB_REG_ARCHIVING) + ";",
      "1=<out>;2=0;3=8;\n",
      "1=<out>;2=0;3=7;\n",
  };
  size_t at = 0;
  for (const std::string& step : steps) {
    at = log.find(step, at);
    ASSERT_NE(at, std::string::npos) << step;
  }
  // The shapes written into both tables are the shapes read.
  int values = 0;
  for (size_t end = log.find(";2=5;\n"); end != std::string::npos; end = log.find(";2=5;\n", end + 1), ++values) {
    const size_t begin = log.rfind("\n1=", end) + 3;
    const std::string value = log.substr(begin, end - begin);
    Shape back(ref_.ref, "POINT EMPTY");
    ASSERT_EQ(KxShapeFromSqlServer(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()),
                                   KX_SQLSERVER_GEOMETRY, nullptr, back.s),
              0);
    EXPECT_EQ(back.points(), a.points());
  }
  EXPECT_EQ(values, 2) << "fid 5 of the table and of its history";
}

// Cut short after both replacements were committed: the history layer is finished
// first, then the table's; nothing is dropped. With only the history's mark left, only
// the history is finished.
TEST_F(MssLayerMigrateArchive, InterruptedAfterReplacementFinishesHistoryThenTable) {
  const struct {
    const char* name;
    bool table_marked;
  } cases[] = {{"both marked", true}, {"history marked", false}};
  ready_archive();
  bool schema_asked = false;
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_reg.object_flags = DB_REG_MULTIVERSION | DB_REG_ARCHIVING | (c.table_marked ? 0x200000 : 0);
    g_history.object_flags = DB_REG_HISTORY | 0x200000;
    const std::string keyword = "NATIVE" + std::to_string(n++);
    expect_reads("134217748", "0", "GEOMETRY", keyword.c_str(), c.table_marked);
    expect_history_reads("134217748", "0", true);
    expect_finish_of("13", "parcels_h", "8", "history_id", schema_asked);
    schema_asked = true;
    if (c.table_marked) expect_finish_of("12", "parcels", "7", "objectid", true, true);
    const size_t before = odbc_.statements().size();
    EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", msstest::W(keyword).c_str()), 0)
        << msstest::N(inst_->common.xerr.message);
    const std::string sent = odbc_.statements().substr(before);
    for (const char* destructive : {"DROP TABLE", "DROP COLUMN", "sp_rename"})
      EXPECT_EQ(sent.find(destructive), std::string::npos) << destructive;
    db_layer_cache_remove(inst_, 12);
    db_layer_cache_remove(inst_, 13);
  }
}

// The history's copy cut short (its mark set, its lock free), the table's never begun:
// the table moves from the start, the history's conversion values of rows without a
// shape are cleared and its conversion column filled again.
TEST_F(MssLayerMigrateArchive, HistoryCopyCutShortIsResumed) {
  ready_archive(0, 0x200000);
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  expect_reads("16777236", "0", "GEOMETRY");
  expect_history_reads("16777236", "0", true);
  expect_convert_of("12", "parcels", "a7", a, b);
  odbc_.expect("UPDATE [gisdb].[editor1].[parcels_h] SET [VYR_CONVERSION] = NULL WHERE [shape] IS NULL");
  expect_mark_cleared("parcels_h");
  expect_convert_of("13", "parcels_h", "", a, b, nullptr, true);
  expect_replace_of("12", "parcels", "a7");
  expect_replace_of("13", "parcels_h", "");
  expect_layer_row("12");
  expect_layer_row("13");
  expect_finish_of("13", "parcels_h", "8", "history_id");
  expect_finish_of("12", "parcels", "7", "objectid", true, true);
  expect_unlock("8");
  expect_unlock("7");
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", u"NATIVE"), 0)
      << msstest::N(inst_->common.xerr.message);
  EXPECT_EQ(odbc_.statements().find("ALTER TABLE [gisdb].[editor1].[parcels_h] ADD"), std::string::npos)
      << "the history's conversion column is kept";
}

// A history copy that fails takes back the history's conversion column and then the
// table's: both binary layers stay whole, both marks are cleared, both locks given back,
// and the copy's extended error is returned.
TEST_F(MssLayerMigrateArchive, FailedHistoryCopyTakesBothTablesBack) {
  ready_archive();
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  expect_reads("16777236", "0", "GEOMETRY");
  expect_history_reads("16777236");
  expect_convert_of("12", "parcels", "a7", a, b);
  expect_convert_of("13", "parcels_h", "", a, b, "String or binary data would be truncated.");
  expect_column_drop(odbc_, "[editor1].[parcels_h]");
  expect_unlock("8");
  expect_mark_cleared("parcels_h");
  expect_column_drop(odbc_, "[editor1].[parcels]");
  expect_column_drop(odbc_, "[editor1].[a7]");
  expect_unlock("7");
  expect_mark_cleared("parcels");
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", u"NATIVE"), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 8152);
  for (const char* destructive : {"DROP TABLE", "DROP INDEX", "sp_rename", "DROP COLUMN [shape]"})
    EXPECT_EQ(odbc_.statements().find(destructive), std::string::npos) << destructive;
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find("1=history_id;2=<null>;3=" + std::to_string(DB_REG_HISTORY) + ";"), std::string::npos) << log;
  EXPECT_NE(log.find("1=objectid;2=<null>;3=" + std::to_string(DB_REG_MULTIVERSION | DB_REG_ARCHIVING) + ";"),
            std::string::npos)
      << log;
}

// A replacement of the history that fails is rolled back with the table's: the binary
// columns and their tables come back whole, both conversion columns are taken back, both
// marks cleared, and the failure's extended error is returned.
TEST_F(MssLayerMigrateArchive, FailedHistoryReplacementRollsBothBack) {
  ready_archive();
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  expect_reads("16777236", "0", "GEOMETRY");
  expect_history_reads("16777236");
  expect_convert_of("12", "parcels", "a7", a, b);
  expect_convert_of("13", "parcels_h", "", a, b);
  expect_replace_of("12", "parcels", "a7");
  odbc_.expect("DROP INDEX [a13_ix1] ON [gisdb].[editor1].[parcels_h]");
  odbc_.expect("DROP TRIGGER [editor1].[sc_del_casc_13]");
  odbc_.expect("DROP TRIGGER [editor1].[sp_col_ins_13]");
  odbc_.expect("ALTER TABLE [gisdb].[editor1].[parcels_h] DROP COLUMN [shape]");
  odbc_.fail("42000", 5074, "The object 'uk_shape' is dependent on column 'shape'.");
  expect_column_drop(odbc_, "[editor1].[parcels_h]");
  expect_unlock("8");
  expect_mark_cleared("parcels_h");
  expect_column_drop(odbc_, "[editor1].[parcels]");
  expect_column_drop(odbc_, "[editor1].[a7]");
  expect_unlock("7");
  expect_mark_cleared("parcels");
  const int rollbacks = odbc_.counts().rollbacks;
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", u"NATIVE"), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 5074);
  EXPECT_GT(odbc_.counts().rollbacks, rollbacks) << "the replacement of the table is rolled back";
  EXPECT_EQ(odbc_.statements().find("VYR_layer_def_update"), std::string::npos);
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find("1=history_id;2=<null>;3=" + std::to_string(DB_REG_HISTORY) + ";"), std::string::npos) << log;
  EXPECT_NE(log.find("1=objectid;2=<null>;3=" + std::to_string(DB_REG_MULTIVERSION | DB_REG_ARCHIVING) + ";"),
            std::string::npos)
      << log;
}

// Refusals that come from the history table, before anything changes: a dependent view
// layer of the history layer (named with the table's owner), a history layer of another
// storage than its table's.
TEST_F(MssLayerMigrateArchive, HistoryRefusalsChangeNothing) {
  ready_archive();
  expect_reads("16777236", "0", "GEOMETRY", "NATIVE0");
  expect_history_reads("16777236", "2");
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", u"NATIVE0"), QO_EDITS_REFUSED);
  EXPECT_EQ(msstest::N(inst_->common.xerr.message), "Error migrating layer with dependent views, ");
  EXPECT_EQ(msstest::N(inst_->common.xerr.text), "editor1.parcels_h");
  db_layer_cache_remove(inst_, 12);
  db_layer_cache_remove(inst_, 13);

  expect_reads("16777236", "0", "GEOMETRY", "NATIVE1");
  expect_history_reads("134217748");
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", u"NATIVE1"), QO_FUNCTION_NOT_SUPPORTED);
  for (const char* change : {"ALTER", "UPDATE", "DROP", "VYR_registry_def_update", "lock_def_insert"})
    EXPECT_EQ(odbc_.statements().find(change), std::string::npos) << change;
}

// The spatial reference of a moving layer. Its reference (srid 3) names WGS 84 in its
// definition, so the SRID of its own values is 4326; the server knows 4269, 4326 and 32632.
constexpr const char* kWgs84 = "+proj=longlat +datum=WGS84";
// 32633: a code of the definition that the server does not know.
constexpr const char* kUtm33 = "+proj=utm +zone=33 +datum=WGS84";
constexpr const char* kSridLookup =
    "select srid, auth_srid from gisdb.vyr.VYR_spatial_references where falsex = ? and falsey = ? and     "
    "xyunits = ? and falsez = ? and zunits = ? and falsem = ? and munits = ?     and srtext = ? and object_flags = ? "
    "AND ISNULL(xycluster_tol,0.0) = ? AND ISNULL(zcluster_tol,0.0) = ?     AND ISNULL(mcluster_tol,0.0) = ?";
constexpr const char* kSrefRead =
    "SELECT  srid,description,auth_name,auth_srid,falsex,falsey,xyunits,falsez,    zunits,falsem,munits,object_flags,"
    "srtext, xycluster_tol,zcluster_tol,    mcluster_tol FROM gisdb.vyr.VYR_spatial_references WHERE srid = ?";
constexpr const char* kSrefInsert =
    "{ call gisdb.vyr.VYR_sref_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";
constexpr const char* kSrefUpdate =
    "{ call gisdb.vyr.VYR_sref_def_update (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }";

// The statements of the SRID's choice and of the rows that follow it; a step named by
// `fail` fails with `code` and nothing after it is scripted.
struct SridScript {
  vyr::odbc::ScriptedOdbc& odbc;
  const char* fail = nullptr;
  int code = 0;
  const char* srtext = kWgs84;  // the layer's reference's definition
  // The values of reference 3 (origins -400 -400, 1,000 units, no z or m offsets) after
  // its definition text.
  std::vector<std::string> reference_values(const std::vector<std::string>& head,
                                            const std::vector<std::string>& tail) const {
    std::vector<std::string> v = head;
    for (const char* x : {"-400", "-400", "1000", "0", "1", "0", "1"}) v.push_back(x);
    if (head.empty()) {
      v.push_back(srtext);
    } else {
      v.push_back("0");  // the object flags come before the text in the procedures
      v.push_back(srtext);
    }
    v.insert(v.end(), tail.begin(), tail.end());
    return v;
  }
  bool fails_here(const char* step) {
    if (!fail || std::string(fail) != step) return false;
    odbc.fail("42000", code, "scripted failure");
    return true;
  }
  // The server's SRIDs (read once per connection) and the reference's authority.
  void expect_registered(DB_INSTANCE* inst, const char* registered) {
    if (inst->native_srids.empty()) {
      odbc.expect("SELECT spatial_reference_id FROM sys.spatial_reference_systems      ORDER BY spatial_reference_id");
      odbc.column("spatial_reference_id", SQL_INTEGER, 10, 0, false);
      for (const char* id : {"4269", "4326", "32632"}) odbc.row({id});
    }
    odbc.expect("SELECT auth_srid FROM gisdb.vyr.VYR_spatial_references WHERE srid = ?");
    odbc.binds({"3"});
    odbc.column("auth_srid", SQL_INTEGER, 10, 0, true);
    odbc.row({registered});
  }
  bool expect_users(const char* n) {
    odbc.expect("SELECT COUNT(*) FROM gisdb.vyr.VYR_layers WHERE srid = ?");
    odbc.binds({"3"});
    if (fails_here("count")) return false;
    odbc.column("n", SQL_INTEGER, 10, 0, false);
    odbc.row({n});
    return true;
  }
  // The references equal to the layer's, as (srid, auth_srid) rows.
  bool expect_lookup(const std::vector<std::vector<const char*>>& rows) {
    odbc.expect(kSridLookup);
    // the reference's values, its object flags, then its tolerances (z not a number: -1)
    odbc.binds(reference_values({}, {"0", "0", "-1", "0.001"}));
    if (fails_here("lookup")) return false;
    odbc.column("srid", SQL_INTEGER, 10, 0, false);
    odbc.column("auth_srid", SQL_INTEGER, 10, 0, true);
    for (const auto& r : rows) odbc.row(r);
    return true;
  }
  // A new reference: the highest srid (8) plus one, under the table's exclusive lock.
  bool expect_new_reference() {
    odbc.expect("SELECT * from gisdb.vyr.VYR_spatial_references WITH (TABLOCKX, HOLDLOCK)");
    if (fails_here("lock")) return false;
    odbc.expect("select max(srid) from gisdb.vyr.VYR_spatial_references");
    if (fails_here("max")) return false;
    odbc.row({"8"});
    odbc.expect(kSrefInsert);
    odbc.binds(reference_values({"9"}, {"<null>", "EPSG", "4326", "0", "-1", "0.001"}));
    return !fails_here("insert");
  }
  // Row 3 read and written back naming an authority.
  bool expect_authority_written(const char* srtext, const char* auth_name = "EPSG", const char* auth_srid = "4326") {
    odbc.expect(kSrefRead);
    odbc.binds({"3"});
    if (fails_here("read")) return false;
    odbc.row({"3", "survey grid", nullptr, nullptr, "-400", "-400", "1000", "0", "1", "0", "1", "0", srtext, "-0.5",
              nullptr, "0.001"});
    odbc.expect(kSrefUpdate);
    // the row as read (a NULL tolerance 0) with the authority
    odbc.binds(reference_values({"3"}, {"survey grid", auth_name, auth_srid, "-0.5", "0", "0.001"}));
    return !fails_here("write");
  }
  bool expect_moved(const char* srid, const char* layer = "12") {
    odbc.expect(("{ call gisdb.vyr.VYR_layer_srid_update (" + std::string(srid) + ", " + layer + ") }").c_str());
    return !fails_here("move");
  }
};

class MssLayerMigrateSrid : public MssLayerMigrateStorage {
 protected:
  // The convert up to the choice of the SRID: lock, mark, conversion column, the layer's
  // own SRID and the reference's authority.
  void expect_convert_head(const char* registered) {
    expect_lock(odbc_, true);
    expect_conversion_check(odbc_, "0");
    expect_registry_write(odbc_, 0x200000);
    odbc_.expect("ALTER TABLE [gisdb].[editor1].[parcels] ADD [VYR_CONVERSION] geometry NULL");
    srid_.expect_registered(inst_, registered);
  }
  void expect_copy(const Shape& a, const Shape& b, int32_t srid = 4326) {
    msstest::expect_version(odbc_, inst_);
    expect_shapes(a, b);
    odbc_.expect("UPDATE [gisdb].[editor1].[parcels] SET [VYR_CONVERSION] = ? WHERE [shape] = ?");
    odbc_.binds({geometry_value(a, srid), "5"});
    odbc_.binds({geometry_value(b, srid), "6"});
  }
  // The replacement whose SRID check names the SRID of the values the convert noted: the
  // rows that name it are not committed, so no other connection reads it.
  bool expect_replace_checking(int32_t srid, const std::string& keyword = "NATIVE") {
    odbc_.expect("DROP INDEX [a12_ix1] ON [gisdb].[editor1].[parcels]");
    odbc_.expect("DROP TRIGGER [editor1].[sc_del_casc_12]");
    odbc_.expect("DROP TRIGGER [editor1].[sp_col_ins_12]");
    odbc_.expect("ALTER TABLE [gisdb].[editor1].[parcels] DROP COLUMN [shape]");
    odbc_.expect("{ call sp_rename (?, ?, 'COLUMN') }");
    odbc_.binds({"[gisdb].[editor1].[parcels].[VYR_CONVERSION]", "shape"});
    odbc_.expect(("alter table [gisdb].[editor1].[parcels] add constraint g12_ck CHECK ([shape].STSrid = " +
                  std::to_string(srid) + ")")
                     .c_str());
    if (srid_.fails_here("check")) return false;
    odbc_.expect("DROP TABLE [gisdb].[editor1].[f12]");
    odbc_.expect("DROP TABLE [gisdb].[editor1].[s12]");
    expect_layer_row_write(odbc_, keyword);
    odbc_.expect(
        "SELECT COUNT(*) FROM (SELECT layer_id FROM gisdb.vyr.VYR_layers            WHERE srid = (SELECT srid FROM "
        "gisdb.vyr.VYR_layers WHERE layer_id = 12)            or secondary_srid = (SELECT srid FROM "
        "gisdb.vyr.VYR_layers WHERE layer_id = 12)            UNION ALL             SELECT rastercolumn_id FROM "
        "gisdb.vyr.VYR_raster_columns WHERE srid =               (SELECT srid FROM gisdb.vyr.VYR_layers WHERE "
        "layer_id = 12) ) srid_expr");
    odbc_.column("n", SQL_INTEGER, 10, 0, false);
    odbc_.row({"1"});
    expect_geocol_write(odbc_, srid_.srtext);
    return true;
  }
  // The SRID carried by the value written for fid 5 from the log's offset on.
  int32_t srid_of_values(size_t from) {
    const std::string log = odbc_.params_log();
    const size_t end = log.find(";2=5;\n", from);
    if (end == std::string::npos) return -1;
    const size_t begin = log.rfind("\n1=", end) + 3;
    const std::string value = log.substr(begin, end - begin);
    KxShape back = nullptr;
    EXPECT_EQ(KxShapeCreate(ref_.ref, &back), 0);
    int32_t srid = -1;
    EXPECT_EQ(KxShapeFromSqlServer(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()),
                                   KX_SQLSERVER_GEOMETRY, &srid, back),
              0);
    KxShapeFree(back);
    return srid;
  }
  SridScript srid_{odbc_};
};

// The SRID of the values and the rows that follow it. Where the reference's registered
// authority agrees with its own SRID nothing is written. A reference the layer alone uses
// is given the SRID of the values as its authority. A reference shared with another
// layer is never written for it (unless it has no authority at all): the moving layer's
// layer and geometry-columns rows move to an equal reference naming the SRID, found or
// made as a copy of the reference's values, in the transaction of the replacement.
TEST_F(MssLayerMigrateSrid, SridOfTheValuesAndTheRowsThatFollowIt) {
  const struct {
    const char* name;
    const char* srtext;
    const char* registered;                    // auth_srid of reference 3
    const char* users;                         // layers of reference 3; null: not counted
    std::vector<std::vector<const char*>> equal;  // the lookup's rows; empty: no lookup
    bool made;                                 // a new reference 9
    const char* moved;                         // the layer's rows moved to this srid
    const char* authority;                     // reference 3 written with this authority
    int32_t values;
  } cases[] = {
      {"agreeing authority", kWgs84, "4326", nullptr, {}, false, nullptr, nullptr, 4326},
      {"shared, no equal reference names 4326", kWgs84, "4269", "2", {{"3", "4269"}}, true, "9", nullptr, 4326},
      {"shared, the reference a move cut short made is found again", kWgs84, "4269", "2",
       {{"3", "4269"}, {"9", "4326"}}, false, "9", nullptr, 4326},
      {"shared, without any authority the equal reference names it", kWgs84, nullptr, "2", {{"3", nullptr}}, false,
       "3", "EPSG;13=4326", 4326},
      // No SRID of its own: the equal reference takes the one asked for (none, -1), and
      // the values carry SRID 0.
      {"shared, a code the server does not know", kUtm33, nullptr, "2", {{"3", nullptr}}, false, "3",
       "SQL Server Geometry;13=-1", 0},
      {"alone, another authority", kWgs84, "4269", "1", {}, false, nullptr, "EPSG;13=4326", 4326},
      {"alone, a code the server does not know", kUtm33, nullptr, "1", {}, false, nullptr,
       "SQL Server Geometry;13=32633", 32633},
  };
  ready();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string keyword = "NATIVE" + std::to_string(n++);
    db_layer_cache_remove(inst_, 12);
    inst_->schema_name.clear();  // the finish reads it as a new session does
    srtext_ = c.srtext;
    srid_.srtext = c.srtext;
    const size_t statements = odbc_.statements().size(), params = odbc_.params_log().size();
    Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
    expect_reads("16777236", "0", "GEOMETRY", keyword.c_str());
    expect_convert_head(c.registered);
    const bool shared = c.users && std::string(c.users) == "2";
    if (c.users) srid_.expect_users(c.users);
    if (!c.equal.empty()) srid_.expect_lookup(c.equal);
    if (c.made) srid_.expect_new_reference();
    // the authority written: its name, then its SRID
    std::string auth_name, auth_srid;
    if (c.authority) {
      const std::string authority = c.authority;
      auth_name = authority.substr(0, authority.find(";13="));
      auth_srid = authority.substr(authority.find(";13=") + 4);
    }
    if (shared && c.authority) srid_.expect_authority_written(c.srtext, auth_name.c_str(), auth_srid.c_str());
    expect_copy(a, b, c.values);
    if (c.moved) srid_.expect_moved(c.moved);
    if (!shared && c.authority) srid_.expect_authority_written(c.srtext, auth_name.c_str(), auth_srid.c_str());
    if (c.users)
      expect_replace_checking(c.values, keyword);
    else
      expect_replace(odbc_, keyword, c.srtext);
    expect_finish(odbc_, true);
    ASSERT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", msstest::W(keyword).c_str()), 0)
        << msstest::N(inst_->common.xerr.message);
    EXPECT_EQ(srid_of_values(params), c.values);
    const std::string sent = odbc_.statements().substr(statements), log = odbc_.params_log().substr(params);
    if (c.made) {
      EXPECT_NE(log.find("1=9;2=-400;3=-400;4=1000;5=0;6=1;7=0;8=1;9=0;10=" + std::string(c.srtext) +
                         ";11=<null>;12=EPSG;13=4326;14=0;15=-1;16=0.001;"),
                std::string::npos)
          << log;
    }
    if (c.authority)
      EXPECT_NE(log.find("1=3;2=-400;3=-400;4=1000;5=0;6=1;7=0;8=1;9=0;10=" + std::string(c.srtext) +
                         ";11=survey grid;12=" + c.authority + ";"),
                std::string::npos)
          << log;
    else
      EXPECT_EQ(sent.find("VYR_sref_def_update"), std::string::npos) << "a shared reference is not written";
    EXPECT_EQ(sent.find("VYR_layer_srid_update") != std::string::npos, c.moved != nullptr) << sent;
    EXPECT_TRUE(inst_->layer_native_srids.empty()) << "the layer's row writer forgets the noted SRID";
  }
}

// A failure at each step of the SRID's choice and of the rows that follow it: the
// conversion column is taken back, the mark cleared and the lock given back, the binary
// layer keeps its column and tables, the reference shared with the other layer is never
// written, the first failure's extended error is returned, and no SRID noted for the
// constraint outlives the call.
TEST_F(MssLayerMigrateSrid, AFailureAtEachStepLeavesBothLayersAsTheyWere) {
  const struct {
    const char* step;
    bool shared;
    bool rolled_back;  // the failure comes after uncommitted rows of the move
  } cases[] = {
      {"count", true, false},  {"lookup", true, false}, {"lock", true, false}, {"max", true, false},
      {"insert", true, false}, {"move", true, true},    {"check", true, true}, {"read", false, true},
      {"write", false, true},
  };
  ready();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    const std::string keyword = "NATIVE" + std::to_string(n);
    srid_.fail = c.step;
    srid_.code = 50001 + n++;
    db_layer_cache_remove(inst_, 12);
    srtext_ = kWgs84;
    const size_t statements = odbc_.statements().size();
    const int rollbacks = odbc_.counts().rollbacks;
    Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
    expect_reads("16777236", "0", "GEOMETRY", keyword.c_str());
    expect_convert_head("4269");
    [&] {
      if (!srid_.expect_users(c.shared ? "2" : "1")) return;
      if (c.shared && !(srid_.expect_lookup({{"3", "4269"}}) && srid_.expect_new_reference())) return;
      expect_copy(a, b);
      if (c.shared ? !srid_.expect_moved("9") : !srid_.expect_authority_written(kWgs84)) return;
      expect_replace_checking(4326, keyword);
    }();
    expect_column_drop(odbc_, "[editor1].[parcels]");
    expect_lock(odbc_, false);
    expect_registry_write(odbc_, 0);
    EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", msstest::W(keyword).c_str()),
              QO_DB_IO_ERROR);
    EXPECT_EQ(inst_->common.xerr.dbms_code, srid_.code);
    const std::string sent = odbc_.statements().substr(statements);
    for (const char* kept : {"DROP TABLE", "VYR_layer_def_update"}) EXPECT_EQ(sent.find(kept), std::string::npos) << kept;
    if (c.shared) {
      EXPECT_EQ(sent.find("VYR_sref_def_update"), std::string::npos) << "the shared reference is never written";
    }
    if (c.rolled_back)
      EXPECT_GT(odbc_.counts().rollbacks, rollbacks) << "the rows of the move are rolled back";
    else
      EXPECT_EQ(sent.find("DROP COLUMN [shape]"), std::string::npos);
    for (const auto& [layer, srid] : inst_->layer_native_srids) EXPECT_NE(layer, 12) << srid;
  }
}

// A table and its history layer share their reference, whose registered authority (4269)
// is not their own SRID (4326). The table is converted first: the reference is shared, so
// the table moves to a new equal reference naming 4326. The history then counts as the
// reference's one layer (the table's move is this connection's own uncommitted work), and
// the reference names 4326 for it. Both checks and both tables' values carry 4326.
TEST_F(MssLayerMigrateArchive, TableAndHistorySharingAReferenceBothCarryTheirSrid) {
  ready_archive();
  srtext_ = kWgs84;
  SridScript srid{odbc_};
  Shape a(ref_.ref, kWkts[0]), b(ref_.ref, kWkts[1]);
  expect_reads("16777236", "0", "GEOMETRY");
  expect_history_reads("16777236");
  expect_convert_of(
      "12", "parcels", "a7", a, b, nullptr, false,
      [&] {
        srid.expect_registered(inst_, "4269");
        srid.expect_users("2");
        srid.expect_lookup({{"3", "4269"}});
        srid.expect_new_reference();
      },
      [&] { srid.expect_moved("9"); });
  expect_convert_of(
      "13", "parcels_h", "", a, b, nullptr, false,
      [&] {
        expect_auth_srid(odbc_, "3", "4269");
        srid.expect_users("1");
      },
      [&] { srid.expect_authority_written(kWgs84); });
  expect_replace_of("12", "parcels", "a7", true);
  expect_replace_of("13", "parcels_h", "", true);
  expect_layer_row("12");
  expect_layer_row("13");
  expect_finish_of("13", "parcels_h", "8", "history_id");
  expect_finish_of("12", "parcels", "7", "objectid", true, true);
  expect_unlock("8");
  expect_unlock("7");
  EXPECT_EQ(DB_layer_migrate_storage(inst_, u"editor1.parcels", u"shape", u"NATIVE"), 0)
      << msstest::N(inst_->common.xerr.message);
  const std::string log = odbc_.params_log();
  EXPECT_NE(log.find(";12=EPSG;13=4326;"), std::string::npos) << log;
  EXPECT_NE(log.find("1=3;2=-400;3=-400;4=1000;5=0;6=1;7=0;8=1;9=0;10=" + std::string(kWgs84) +
                     ";11=survey grid;12=EPSG;13=4326;"),
            std::string::npos)
      << log;
  int values = 0;
  for (size_t end = log.find(";2=5;\n"); end != std::string::npos; end = log.find(";2=5;\n", end + 1), ++values) {
    const size_t begin = log.rfind("\n1=", end) + 3;
    const std::string value = log.substr(begin, end - begin);
    Shape back(ref_.ref, "POINT EMPTY");
    int32_t carried = -1;
    ASSERT_EQ(KxShapeFromSqlServer(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()),
                                   KX_SQLSERVER_GEOMETRY, &carried, back.s),
              0);
    EXPECT_EQ(carried, 4326);
  }
  EXPECT_EQ(values, 2) << "fid 5 of the table and of its history";
}

}  // namespace layer_migration_test
