// Layers moved to ST_GEOMETRY (from SDO_GEOMETRY, from binary storage, and an
// ST_GEOMETRY layer's precision rewrite) over a modelled database: the business
// table's columns and rows, the registry row with its mark, the conversion lock, the
// layer row and the spatial column's registry row. The shapes the ST_Geometry writer
// bound for each row are read back and compared with the source's with GEOS; a failure
// injected at each step leaves a residue the next call reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <geos_c.h>

#include "../layers/ora_layer_row_script.h"
#include "../statement/ora_test_instance.h"
#include "vyr/common/layer_cache.h"
#include "layers/ora_layer_read.h"
#include "layers/ora_layer_migration.h"
#include "registry/ora_layer_stgeom_move.h"
#include "stream/ora_sdo_stream.h"
#include "vyr/backend/layers.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/varint.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/layer_record.h"
#include "vyr/oci/oci.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace vyr::ora {
vyr::common::BackendServices* services();
}

namespace vyr::ora::ora_layer_stgeom_move_test {
namespace {

using vyr::oci::ScriptedCall;

constexpr int32_t kSdoLayer = 0x8000000 | 0x80 | 0x4 | 0x2 | 0x10 | 0x20;
constexpr int32_t kStLayer = 0x4000000;

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// A source row: its id, its SDO_GEOMETRY value as the client shows it, the same shape
// as text (null: a NULL value), and its CAD value's bytes (null: NULL).
struct SourceRow {
  const char* id;
  const char* sdo;
  const char* wkt;
  const std::string* cad = nullptr;
  const char* state = nullptr;  // an adds table's row: its state
  // The row's key among the values written: an adds row's id and state.
  std::string key() const { return state ? std::string(id) + "@" + state : std::string(id); }
};

// The database the model plays.
struct SdoDb {
  int32_t object_flags = 0x1 | 0x20000;  // a row-id column, an SDO metadata row
  int32_t eflags = kSdoLayer;
  std::string layer_column = "SHAPE";
  std::string registry_column = "SHAPE";
  int32_t registry_flags = 0x4;
  std::set<std::string> columns = {"OBJECTID", "SHAPE"};
  std::vector<SourceRow> rows;
  std::map<std::string, ScriptedCall> written;  // by row id: the update's binds
  std::vector<std::string> ddl;
  std::string index = "ROADS_SIDX";
  std::string fail_on;  // the first statement holding this text fails
  int fail_code = 1652;
  bool probe_fails = false;
  bool side_tables = false;  // the feature and spatial-index tables (a binary layer's)
  bool shape_sdo = true;     // the spatial column's type, else the feature ids' NUMBER
  std::vector<ScriptedCall> blocks;  // the copy blocks run
  std::string block_code = "0";
  std::vector<std::vector<std::string>> st_rows;  // an ST_GEOMETRY table's values
  std::vector<std::vector<std::string>> adds_st_rows;  // the adds table's, each with its state
  int32_t layer_mask = 0x8;
  int metadata_deletes = 0;
  std::vector<double> gsizes = {0, 0, 0};  // the layer row's grid sizes
  int grid_reads = 0;                      // the envelope reads of the grid calculation
  std::vector<std::string> registry_deleted;  // the registered columns deleted
  // A multiversioned layer's adds table A7: its columns, rows and the rows' new values.
  bool mv = false;
  std::set<std::string> adds_columns = {"OBJECTID", "VYR_STATE_ID", "SHAPE"};
  std::vector<SourceRow> adds_rows;
  std::map<std::string, ScriptedCall> adds_written;
  bool adds_shape_st = false;  // the renamed copy holds the old name
  void multiversioned() {
    mv = true;
    object_flags |= 0x8, committed_flags |= 0x8;
  }
  // What a rollback goes back to: Oracle commits before every DDL statement; the
  // registry's column writer commits its own.
  int32_t committed_flags = 0x1 | 0x20000, committed_eflags = kSdoLayer;
  std::string committed_column = "SHAPE";
  void commit() { committed_flags = object_flags, committed_eflags = eflags, committed_column = layer_column; }
  void rollback() { object_flags = committed_flags, eflags = committed_eflags, layer_column = committed_column; }
};
SdoDb* g_sdo = nullptr;

int sdo_registration_hook(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 7;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  out->object_flags = g_sdo->object_flags;
  return 0;
}
int32_t sdo_column_hook(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  auto* cols = static_cast<DB_COLUMN_REGINFO*>(std::calloc(2, sizeof(DB_COLUMN_REGINFO)));
  const std::u16string names[] = {u"OBJECTID", vyr::core::widen(g_sdo->registry_column)};
  for (int i = 0; i < 2; ++i) {
    vyr::core::wcopy(cols[i].owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(cols[i].table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(cols[i].column_name, DB_COLREG_COLUMN_LEN, names[i]);
    cols[i].vyr_type = i ? 8 : 2;
    cols[i].object_flags = i ? g_sdo->registry_flags : 0;
  }
  *out = cols;
  *count = 2;
  return 0;
}
void sdo_column_release(int16_t, DB_COLUMN_REGINFO* records) { std::free(records); }
int sdo_srid_hook(DB_INSTANCE*, QO_LAYER*, int32_t* srid) {
  *srid = 300001;
  return 0;
}
int32_t sdo_facts_hook(DB_INSTANCE*, const VYRWCHAR*, const VYRWCHAR*, const VYRWCHAR*, bool, OraSdoColumnFacts* out) {
  *out = OraSdoColumnFacts{};
  out->srid = 8307;
  return 0;
}

// The envelope of a shape's text, as the grid calculation reads it.
std::vector<std::string> envelope_of(const char* wkt) {
  GEOSContextHandle_t geos = GEOS_init_r();
  GEOSGeometry* g = GEOSGeomFromWKT_r(geos, wkt);
  double e[4] = {};
  GEOSGeom_getXMin_r(geos, g, &e[0]);
  GEOSGeom_getYMin_r(geos, g, &e[1]);
  GEOSGeom_getXMax_r(geos, g, &e[2]);
  GEOSGeom_getYMax_r(geos, g, &e[3]);
  GEOSGeom_destroy_r(geos, g);
  GEOS_finish_r(geos);
  std::vector<std::string> row;
  for (double v : e) row.push_back(std::to_string(v));
  return row;
}

// The points the writer bound for a row (empty when none were bound).
std::vector<uint8_t> points_of(const ScriptedCall& c) {
  const std::string points = c.value(":ST14");
  const size_t q = points.find("x'");
  std::vector<uint8_t> bytes;
  if (q == std::string::npos) return bytes;
  for (size_t i = q + 2; i + 1 < points.size() && points[i] != '\''; i += 2)
    bytes.push_back(uint8_t(std::stoi(points.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The CAD part the bound points carry, as bytes ("" when none).
std::string cad_of(const ScriptedCall& c, KxCoordRef* ref) {
  const std::vector<uint8_t> bytes = points_of(c);
  if (bytes.empty()) return "";
  COMPRESSED_FEATURE f{};
  f.coordref = ref;
  if (MUB_comp_feature_alloc_by_size(&f, 0, int32_t(bytes.size())) != 0) return "alloc";
  std::memcpy(f.data, bytes.data(), bytes.size());
  f.data_size = int32_t(bytes.size());
  f.entity = int16_t(std::atoi(c.value(":ST1").c_str()));
  f.numofpts = std::atoi(c.value(":ST2").c_str());
  const uint8_t* cad = nullptr;
  int32_t length = 0;
  std::string out;
  if (MUB_get_cad_buffer(&f, &cad, &length) == 0 && cad && length > 0)
    out.assign(reinterpret_cast<const char*>(cad), size_t(length));
  MUB_comp_feature_free(&f);
  return out;
}

// A CAD value as the column keeps it: its size as a variable-length integer, then the bytes.
std::string cad_value(const std::string& bytes, int32_t declared = -1) {
  uint8_t size[MUB_VARLONG_SIZE] = {};
  MUB_encode_varLONG(declared < 0 ? int32_t(bytes.size()) : declared, size, size + MUB_VARLONG_SIZE);
  return std::string(reinterpret_cast<const char*>(size), MUB_VARLONG_SIZE) + bytes;
}

// The shape the writer bound for a row, made from its points and compared with the
// source's text by GEOS.
bool same_shape(const ScriptedCall& c, const char* wkt, KxCoordRef* ref, const QO_LAYER& layer, std::string* why) {
  const std::vector<uint8_t> bytes = points_of(c);
  if (bytes.empty()) return *why = "no points: " + c.value(":ST14"), false;
  COMPRESSED_FEATURE f{};
  f.coordref = ref;
  if (MUB_comp_feature_alloc_by_size(&f, 0, int32_t(bytes.size())) != 0) return *why = "alloc", false;
  std::memcpy(f.data, bytes.data(), bytes.size());
  f.data_size = int32_t(bytes.size());
  f.entity = int16_t(std::atoi(c.value(":ST1").c_str()));
  f.numofpts = std::atoi(c.value(":ST2").c_str());
  bool equal = false;
  int32_t wkb_size = 0;
  const int32_t decoded = MUB_feature_uncompress(0, &f, &layer);
  if (decoded != 0) *why = "uncompress " + std::to_string(decoded) + " of " + c.value(":ST14");
  if (decoded == 0 && KxShapeGetWkbSize(&f, &wkb_size) == 0) {
    std::vector<uint8_t> wkb(static_cast<size_t>(wkb_size));
    int32_t length = wkb_size;
    if (KxShapeToWkb(&f, wkb_size, &length, wkb.data()) == 0) {
      GEOSContextHandle_t geos = GEOS_init_r();
      GEOSGeometry* moved = GEOSGeomFromWKB_buf_r(geos, wkb.data(), size_t(length));
      GEOSGeometry* source = GEOSGeomFromWKT_r(geos, wkt);
      equal = moved && source && GEOSEquals_r(geos, moved, source) == 1;
      if (!equal && moved) {
        char* text = GEOSGeomToWKT_r(geos, moved);
        *why = std::string("moved ") + text + " source " + wkt;
        GEOSFree_r(geos, text);
      }
      if (moved) GEOSGeom_destroy_r(geos, moved);
      if (source) GEOSGeom_destroy_r(geos, source);
      GEOS_finish_r(geos);
    }
  }
  MUB_comp_feature_free(&f);
  if (!equal && why->empty()) *why = "the points do not read";
  return equal;
}

class OraLayerStgeomMoveTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    g_sdo = &db;
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.st_owner = u"VYR";
    inst.st_release = 1007;
    inst.st_release_read = 1;
    inst.dbms_release = 15;
    inst.common.backend = vyr::ora::services();
    inst.sleep_ms = [](DB_INSTANCE*, int32_t) {};
    inst.common.hooks.registration_by_name_hook = &sdo_registration_hook;
    inst.common.hooks.column_defs_hook = &sdo_column_hook;
    inst.common.hooks.column_defs_release = &sdo_column_release;
    inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
    inst.stgeom_layer_srid = &sdo_srid_hook;
    inst.sdo_column_facts = &sdo_facts_hook;
    inst.layer_stgeom_move = &db_layer_move_to_stgeom;
    session = script.last_session();
    ASSERT_EQ(KxCoordRefCreate(&ref), 0);
    ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -400, -400, 1000000, 0, 1, 0, 1), 0);
    layer.layer_id = 12;
    layer.eflags = kSdoLayer;
    layer.coordref = ref;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    vyr::core::wcopy(layer.layer_config, QO_LAYER_KEYWORD_LEN, u"DEFAULTS");
    model();
  }
  // The business table as OCI describes it.
  void describe() {
    if (db.side_tables) {
      script.describe_object("GIS.F12", OCI_PTYPE_TABLE, 5003);
      script.describe_column("FID", SQLT_NUM, 22, 38, 0, false);
      script.describe_object("GIS.S12", OCI_PTYPE_TABLE, 5004);
      script.describe_column("SP_FID", SQLT_NUM, 22, 38, 0, false);
    }
    script.describe_object("GIS.A7", OCI_PTYPE_TABLE, 5002);
    script.describe_column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    if (db.mv) {
      const std::set<std::string>& a = db.adds_columns;
      script.describe_column("VYR_STATE_ID", SQLT_NUM, 22, 38, 0, false);
      if (a.count("SHAPE")) {
        script.describe_column("SHAPE", 108, 8);
        script.describe_column_object(db.adds_shape_st ? "ST_GEOMETRY" : "SDO_GEOMETRY", db.adds_shape_st ? "VYR" : "MDSYS");
      }
      if (a.count("QO_ANNO_CAD_DATA")) script.describe_column("QO_ANNO_CAD_DATA", SQLT_BLOB, 4000);
      if (a.count("VYR_CONVERSION")) {
        script.describe_column("VYR_CONVERSION", 108, 8);
        script.describe_column_object("ST_GEOMETRY", "VYR");
      }
    }
    script.describe_object("GIS.ROADS", OCI_PTYPE_TABLE, 5001);
    script.describe_column("OBJECTID", SQLT_NUM, 22, 38, 0, false);
    if (db.columns.count("SHAPE") && db.shape_sdo) {
      script.describe_column("SHAPE", 108, 8);
      script.describe_column_object("SDO_GEOMETRY", "MDSYS");
    } else if (db.columns.count("SHAPE")) {
      script.describe_column("SHAPE", SQLT_NUM, 22, 38, 0);
    }
    if (db.columns.count("VYR_CONVERSION")) {
      script.describe_column("VYR_CONVERSION", 108, 8);
      script.describe_column_object("ST_GEOMETRY", "VYR");
    }
  }
  void TearDown() override {
    vyr::ora::db_layer_list_free(&inst);
    db_layer_cache_free(&inst);
    vyr::common::db_dbtune_cache_free(&inst);
    script.discard();
    script.lock_release(session, "VYR_Conversion_ID#7");
    KxCoordRefFree(ref);
    g_sdo = nullptr;
    OraInstanceTest::TearDown();
  }
  bool fails(ScriptedCall& c) {
    if (db.fail_on.empty() || !has(c.sql, db.fail_on.c_str())) return false;
    db.fail_on.clear();
    c.error = db.fail_code;
    c.error_message = "ORA-01652: unable to extend temp segment";
    return true;
  }
  void model() {
    script.model(
        [](const std::string& sql, std::vector<std::string>* columns) {
          if (has(sql, "FROM  VYR.table_registry WHERE owner")) {
            *columns = {"REGISTRATION_ID", "TABLE_NAME", "OWNER", "ROWID_COLUMN", "DESCRIPTION", "OBJECT_FLAGS",
                        "REGISTRATION_DATE", "CONFIG_KEYWORD", "MINIMUM_ID", "IMV_VIEW_NAME"};
          } else if (has(sql, "FROM VYR.dbtune")) {
            *columns = {"KEYWORD", "PARAMETER_NAME", "CONFIG_STRING"};
          } else if (has(sql, "select ai.index_name from all_indexes")) {
            *columns = {"INDEX_NAME"};
          } else if (sql.rfind("SELECT \"SHAPE\",NULL,", 0) == 0) {
            *columns = {"SHAPE", "NULL", "OBJECTID"};
          } else if (sql.rfind("SELECT \"SHAPE\",QO_ANNO_CAD_DATA,", 0) == 0) {
            *columns = {"SHAPE", "QO_ANNO_CAD_DATA BLOB", "OBJECTID"};
          } else if (sql.rfind("SELECT QO_ANNO", 0) == 0) {
            *columns = {"X"};
          } else if (has(sql, "select srid, properties from VYR.ST_GEOMETRY_COLUMNS")) {
            *columns = {"SRID", "PROPERTIES"};
          } else if (sql.rfind("SELECT COUNT(DISTINCT a.layer_id) + COUNT(DISTINCT b.rastercolumn_id)", 0) == 0) {
            *columns = {"USERS"};
          } else if (has(sql, "SELECT auth_srid FROM VYR.spatial_references WHERE srid")) {
            *columns = {"AUTH_SRID"};
          } else if (has(sql, "select srid from VYR.spatial_references where falsex")) {
            *columns = {"SRID"};
          } else if (has(sql, "SELECT srid FROM VYR.ST_SPATIAL_REFERENCES")) {
            *columns = {"SRID"};
          } else if (has(sql, "SELECT COUNT(*) FROM VYR.LAYERS WHERE base_layer_id")) {
            *columns = {"COUNT(*)"};
          } else if (sql.rfind("SELECT numofpts, entity, points, fid FROM", 0) == 0) {
            *columns = {"NUMOFPTS", "ENTITY", "POINTS", "FID"};
          } else if (sql.rfind("SELECT x.\"SHAPE\".numpts", 0) == 0) {
            *columns = {"NUMPTS", "ENTITY", "SRID", "POINTS", "OBJECTID"};
            if (has(sql, ", x.vyr_state_id FROM ")) columns->push_back("VYR_STATE_ID");
          } else if (has(sql, "SELECT tablespace_name FROM all_tables")) {
            *columns = {"TABLESPACE_NAME"};
          } else if (has(sql, "FROM all_indexes ind")) {
            *columns = {"INDEX_NAME", "UNIQUENESS", "COLUMN_NAME"};
          } else if (has(sql, "SELECT f_geometry_column FROM VYR.GEOMETRY_COLUMNS")) {
            *columns = {"F_GEOMETRY_COLUMN"};
          } else if (grid_read(sql)) {
            *columns = {"MINX NUMBER", "MINY NUMBER", "MAXX NUMBER", "MAXY NUMBER"};
          }
          return true;
        },
        [this](ScriptedCall& c) {
          const std::string& s = c.sql;
          log.push_back(s);
          rolled_back();
          const bool is_ddl = s.rfind("ALTER ", 0) == 0 || s.rfind("DROP ", 0) == 0 || s.rfind("drop ", 0) == 0;
          if (is_ddl) db.commit();
          if (s.rfind("SELECT QO_ANNO", 0) == 0) {
            if (db.probe_fails) {
              c.error = 1031, c.error_message = "ORA-01031: insufficient privileges";
            } else if (!db.columns.count(has(s, "QO_ANNO_TEXT") ? "QO_ANNO_TEXT" : "QO_ANNO_CAD_DATA")) {
              c.error = 904, c.error_message = "ORA-00904: invalid identifier";
            }
            return;
          }
          if (fails(c)) return;
          if (has(s, "FROM  VYR.table_registry")) {
            c.rows = {{"7", "ROADS", "GIS", "OBJECTID", "<null>", std::to_string(db.object_flags), "1700000000",
                       "<null>", "<null>", "<null>"}};
          } else if (has(s, "FROM VYR.dbtune")) {
            c.rows = {{"STMOVE", "GEOMETRY_STORAGE", "ST_GEOMETRY"},
                      {"STMOVE", "ST_GEOM_LOB_STORAGE", "STORE AS (ENABLE STORAGE IN ROW)"}};
          } else if (s.rfind("SELECT x.\"SHAPE\".numpts", 0) == 0) {
            c.rows = has(s, "\"A7\"") ? db.adds_st_rows : db.st_rows;
          } else if (s.rfind("SELECT numofpts, entity, points, fid FROM \"GIS\".\"F12\"", 0) == 0) {
            for (const auto& r : db.st_rows) c.rows.push_back({r[0], r[1], r[3], r[4]});
          } else if (s.rfind("UPDATE ", 0) == 0 && has(s, "SET x.\"SHAPE\" = VYR.ST_GEOMETRY")) {
            if (has(s, "\"A7\"")) {
              const bool by_state = has(s, " AND x.vyr_state_id = :vyr_state_id");
              db.adds_written[c.value(":VYR_ROW_ID") + (by_state ? "@" + c.value(":VYR_STATE_ID") : "")] = c;
            } else {
              db.written[c.value(":VYR_ROW_ID")] = c;
            }
          } else if (has(s, "SELECT tablespace_name FROM all_tables")) {
            c.rows = {{"USERS"}};
          } else if (has(s, "FROM all_indexes ind")) {
            c.rows = {{"F12_IX1", "NONUNIQUE", "FID"}};
          } else if (has(s, "SELECT f_geometry_column")) {
            c.rows = {{"SHAPE"}};
          } else if (has(s, "from VYR.ST_GEOMETRY_COLUMNS")) {
            c.rows = {{"300001", "0"}};
          } else if (s.rfind("SELECT COUNT(DISTINCT a.layer_id) + COUNT(DISTINCT b.rastercolumn_id)", 0) == 0) {
            c.rows = {{"1"}};
          } else if (has(s, "SELECT auth_srid FROM VYR.spatial_references")) {
            c.rows = {{"300001"}};
          } else if (has(s, "from VYR.spatial_references where falsex")) {
            c.rows = {{"4326"}};
          } else if (has(s, "FROM VYR.ST_SPATIAL_REFERENCES")) {
            c.rows = {{"300001"}};
          } else if (has(s, "base_layer_id = :layer_id")) {
            c.rows = {{"0"}};
          } else if (has(s, "DBMS_SQL.open_cursor")) {
            db.blocks.push_back(c);
            c.output(":sql_code", db.block_code);
            if (db.block_code != "0") c.output(":error_string", "ORA-01555: snapshot too old");
          } else if (has(s, "MODIFY (POINTS BLOB)")) {
            db.ddl.push_back(s);
          } else if (!db.side_tables && (has(s, "F12") || has(s, "S12"))) {
            c.error = 942, c.error_message = "ORA-00942: table or view does not exist";
          } else if (has(s, "select ai.index_name")) {
            if (!db.index.empty()) c.rows = {{db.index}};
          } else if (s.rfind("SELECT \"SHAPE\",NULL,", 0) == 0 || s.rfind("SELECT \"SHAPE\",QO_ANNO_CAD_DATA,", 0) == 0) {
            for (const SourceRow& r : has(s, "\"A7\"") ? db.adds_rows : db.rows) {
              if (!r.sdo) continue;
              c.rows.push_back({r.sdo, r.cad ? *r.cad : "<null>", r.id});
              if (has(s, ",vyr_state_id FROM ")) c.rows.back().push_back(r.state ? r.state : "<null>");
            }
          } else if (grid_read(s)) {
            // The values in place: the copy's, once the swap gave them the old name; a
            // layer of points reads their extent, NULLs when there are none.
            ++db.grid_reads;
            std::vector<double> extent = {1e300, 1e300, -1e300, -1e300};
            for (const SourceRow& r : db.rows) {
              if (!r.sdo || !db.written.count(r.id)) continue;
              c.rows.push_back(envelope_of(r.wkt));
              for (int i = 0; i < 4; ++i) {
                const double v = std::atof(c.rows.back()[size_t(i)].c_str());
                extent[size_t(i)] = i < 2 ? std::min(extent[size_t(i)], v) : std::max(extent[size_t(i)], v);
              }
            }
            if (s.rfind("SELECT MIN(", 0) == 0) {
              const bool none = c.rows.empty();
              c.rows = {{}};
              for (double v : extent) c.rows[0].push_back(none ? "<null>" : std::to_string(v));
            }
          } else if (has(s, "delete_registered_column")) {
            db.registry_deleted.push_back(c.value(":COLUMN_NAME"));
            c.output(":sql_code", "0");
          } else if (s.rfind("UPDATE ", 0) == 0 && has(s, "VYR_CONVERSION = ") && has(s, ".ST_GEOMETRY(")) {
            std::string key = c.value(":VYR_ROW_ID");
            // An adds table's rows are one an object's state: the update names both.
            if (has(s, " AND x.vyr_state_id = :vyr_state_id")) key += "@" + c.value(":VYR_STATE_ID");
            (has(s, "\"A7\"") ? db.adds_written : db.written)[key.empty() ? c.value(":FID") : key] = c;
          } else if (has(s, "add_table_lock")) {
            const int status = script.lock_request(c.session, c.value(":LOCK_NAME"));
            c.output(":sql_code", status == 0 ? "0" : "-20049");
          } else if (has(s, "delete_table_lock")) {
            script.lock_release(c.session, c.value(":LOCK_NAME"));
            c.output(":sql_code", "0");
          } else if (has(s, "registry_util.update_registration")) {
            db.object_flags = std::atoi(c.value(":OBJECT_FLAGS").c_str());
            c.output(":sql_code", "0");
          } else if (has(s, "update_registered_column") || has(s, "rename_registered_column")) {
            if (!c.value(":COLUMN_NAME").empty()) db.registry_column = c.value(":COLUMN_NAME");
            db.registry_flags = std::atoi(c.value(":OBJECT_FLAGS").c_str());
            c.output(":sql_code", "0");
          } else if (has(s, "layers_util.update_layer")) {
            db.gsizes = {std::atof(c.value(":GSIZE1").c_str()), std::atof(c.value(":GSIZE2").c_str()),
                         std::atof(c.value(":GSIZE3").c_str())};
            db.eflags = std::atoi(c.value(":EFLAGS").c_str());
            db.layer_mask = std::atoi(c.value(":LAYER_MASK").c_str());
            const std::string renamed = c.value(":NEW_SPATIAL_COLUMN");
            if (!renamed.empty()) db.layer_column = renamed;
            c.output(":sql_code", "0");
          } else if (has(s, "SDO_GEOM_METADATA")) {
            // The view's rows name their table bare: a qualified name deletes nothing.
            EXPECT_TRUE(c.value(":TABLE_NAME") == "ROADS" || c.value(":TABLE_NAME").rfind("A", 0) == 0)
                << c.value(":TABLE_NAME");
            ++db.metadata_deletes;
          } else if (is_ddl) {
            db.ddl.push_back(s);
            apply(s);
          } else {
            c.output(":sql_code", "0");
          }
        },
        true);
  }
  static bool grid_read(const std::string& sql) {
    return sql.rfind("SELECT b.SHAPE.minx,b.SHAPE.miny,b.SHAPE.maxx,b.SHAPE.maxy FROM GIS.ROADS b", 0) == 0 ||
           sql.rfind("SELECT MIN(b.SHAPE.minx),MIN(b.SHAPE.miny),MAX(b.SHAPE.maxx),MAX(b.SHAPE.maxy) FROM GIS.ROADS b", 0) == 0;
  }
  // The business table's columns as the DDL leaves them.
  void apply(const std::string& s) {
    const bool adds = has(s, "\"A7\"") || has(s, "GIS.A7 ");
    if (!adds && !has(s, "\"ROADS\"") && !has(s, "GIS.ROADS ")) return;
    std::set<std::string>& columns = adds ? db.adds_columns : db.columns;
    if (has(s, " ADD (VYR_CONVERSION")) columns.insert("VYR_CONVERSION");
    if (has(s, "DROP COLUMN VYR_CONVERSION") || has(s, "DROP (VYR_CONVERSION)")) columns.erase("VYR_CONVERSION");
    if (has(s, "DROP (SHAPE)")) columns.erase("SHAPE");
    if (has(s, "DROP (QO_ANNO_CAD_DATA)")) columns.erase("QO_ANNO_CAD_DATA");
    if (has(s, "RENAME COLUMN VYR_CONVERSION TO SHAPE")) {
      columns.erase("VYR_CONVERSION");
      columns.insert("SHAPE");
      if (adds) db.adds_shape_st = true;
    }
  }
  bool marked() const { return db.object_flags & kRegConverting; }
  // The next call's choice for the layer as its row now reads.
  MigrationPath next_choice() {
    int32_t interrupted = -1;
    EXPECT_EQ(db_conversion_interrupted(&inst, u"GIS.ROADS", &interrupted), 0);
    return db_layer_migration_path(db.eflags, u"ST_GEOMETRY", interrupted == 1, false);
  }
  // A rollback the code sent since the model last looked.
  void rolled_back() {
    if (script.counts().rollbacks == rollbacks) return;
    rollbacks = script.counts().rollbacks;
    db.rollback();
  }
  int run(QO_LAYER* l) {
    vyr::common::db_dbtune_cache_free(&inst);
    describe();
    rollbacks = script.counts().rollbacks;
    const int rc = db_layer_migrate_sdo_to_stgeom(&inst, l, u"STMOVE");
    rolled_back();
    return rc;
  }
  int rollbacks = 0;
  int holder() const { return script.lock_holder("VYR_Conversion_ID#7"); }
  void expect_shapes(const std::vector<SourceRow>& rows, KxCoordRef* with = nullptr,
                     const std::map<std::string, ScriptedCall>* values = nullptr) {
    const std::map<std::string, ScriptedCall>& written = values ? *values : db.written;
    size_t copied = 0;
    for (const SourceRow& r : rows) {
      SCOPED_TRACE(r.key());
      auto it = written.find(r.key());
      if (!r.sdo) {
        EXPECT_EQ(it, written.end()) << "a NULL value is not read";
        continue;
      }
      ASSERT_NE(it, written.end());
      ++copied;
      std::string why;
      QO_LAYER st = layer;
      st.eflags = kStLayer;
      EXPECT_TRUE(same_shape(it->second, r.wkt, with ? with : ref, st, &why)) << why;
      EXPECT_EQ(it->second.value(":ST13"), "300001");
    }
    EXPECT_EQ(written.size(), copied);
  }
  SdoDb db;
  QO_LAYER layer{};
  KxCoordRef* ref = nullptr;
  int session = 0;
  std::vector<std::string> log;
};

const std::vector<SourceRow> kRows = {
    {"1", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 4, 0, 4, 4, 0, 4, 0, 0)",
     "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
    {"2", nullptr, nullptr},
    {"3", "2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(1, 2, 3, 5, 10, 5)",
     "LINESTRING (1 2, 3 5, 10 5)"},
    {"4", "2001, 8307, MDSYS.SDO_POINT_TYPE(7, 8, NULL), NULL, NULL", "POINT (7 8)"},
};

// Every row's shape goes through the SDO_GEOMETRY reader and the ST_Geometry writer into
// the conversion column, equal to the source's (GEOS); the swap leaves the old name on
// the table, the layer row and the registry; the Oracle Spatial index, metadata and
// trigger go, the old column last; mark cleared, lock free. An empty table and one
// row move the same way.
TEST_F(OraLayerStgeomMoveTest, EveryShapeArrivesEqualAndTheColumnsSwap) {
  struct Case {
    const char* what;
    std::vector<SourceRow> rows;
  } cases[] = {
      {"four rows, one NULL", kRows},
      {"an empty table", {}},
      {"one row", {kRows[0]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db = SdoDb{};
    db.rows = c.rows;
    log.clear();
    QO_LAYER l = layer;
    const int rc = run(&l);
    if (rc != 0) for (const std::string& s : log) std::printf("%s\n", s.c_str());
    ASSERT_EQ(rc, 0) << vyr::core::narrow(inst.common.xerr.message) << script.faults();
    expect_shapes(c.rows);
    EXPECT_EQ(db.eflags & (0x8000000 | kStLayer | 0x20), kStLayer);
    EXPECT_EQ(l.eflags, db.eflags);
    EXPECT_EQ(db.layer_column, "SHAPE");
    EXPECT_EQ(db.registry_column, "SHAPE");
    EXPECT_EQ(db.registry_flags, 0x8004);
    EXPECT_EQ(vyr::core::narrow(l.spatial_column), "SHAPE");
    EXPECT_EQ(vyr::core::narrow(l.layer_config), "STMOVE");
    EXPECT_EQ(db.columns, (std::set<std::string>{"OBJECTID", "SHAPE"}));
    EXPECT_EQ(db.object_flags & 0x20000, 0) << "the SDO metadata flag goes";
    EXPECT_GE(db.metadata_deletes, 1);
    EXPECT_FALSE(marked());
    EXPECT_EQ(holder(), 0);
    // The source column goes only after the copy, the first row write and the drops.
    ASSERT_GE(db.ddl.size(), 4u);
    EXPECT_EQ(db.ddl.front().rfind("ALTER TABLE \"GIS\".\"ROADS\" ADD (VYR_CONVERSION VYR.ST_GEOMETRY NULL)", 0), 0u);
    const size_t rename = size_t(
        std::find(db.ddl.begin(), db.ddl.end(), "ALTER TABLE \"GIS\".\"ROADS\" RENAME COLUMN VYR_CONVERSION TO SHAPE") -
        db.ddl.begin());
    ASSERT_LT(rename, db.ddl.size());
    ASSERT_GE(rename, 3u);
    EXPECT_EQ(db.ddl[rename - 1], "ALTER TABLE GIS.ROADS DROP (SHAPE) CASCADE CONSTRAINTS CHECKPOINT 5000");
    EXPECT_EQ(db.ddl[rename - 2], "drop index GIS.ROADS_SIDX");
    EXPECT_EQ(db.ddl[rename - 3], "DROP TRIGGER GIS.SPCOL_DEL_CASCADE_12");
    // The grid comes from the values in place after the swap, into the layer row; the
    // ST_Geometry index is built on it, once, in load-only mode. An empty table has no
    // grid and gets no index.
    const bool shapes = !c.rows.empty();
    size_t grid = log.size(), index = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
      if (grid_read(log[i])) grid = std::min(grid, i);
      if (has(log[i], "grids     varchar2")) index = std::min(index, i);
      if (has(log[i], "RENAME COLUMN VYR_CONVERSION TO SHAPE")) EXPECT_EQ(grid, log.size()) << "the grid after the swap";
    }
    EXPECT_GE(db.grid_reads, 1);
    ASSERT_LT(grid, log.size());
    EXPECT_EQ(db.gsizes[0] > 0, shapes);
    EXPECT_EQ(l.gsize1, db.gsizes[0]);
    EXPECT_EQ(index < log.size(), shapes) << "the index only with a grid";
    if (shapes) EXPECT_LT(grid, index);
    EXPECT_EQ(db.ddl.size() - rename - 1, shapes ? 1u : 0u) << "only the new index's drop follows the rename";
    EXPECT_EQ(db.eflags & 0x100000, 0) << "load-only mode is left";
    EXPECT_EQ(script.faults(), "");
  }
}

// A failure at each step: the lock is given back and the mark stays (unless the lock or
// the mark was never had). Before the layer row says ST_GEOMETRY the source is whole
// (its column, the registry's name, the row) and the next call cleans up and moves
// again, every shape arriving equal; from then on the copy is kept and the next call
// finishes the move.
TEST_F(OraLayerStgeomMoveTest, AFailureAtEachStepIsCleanedUpOrLeftForTheFinish) {
  const std::set<std::string> source = {"OBJECTID", "SHAPE"}, both = {"OBJECTID", "SHAPE", "VYR_CONVERSION"},
                              copy = {"OBJECTID", "VYR_CONVERSION"};
  struct Case {
    const char* step;
    const char* fail_on;
    bool mark_left;
    std::set<std::string> columns;
    int32_t storage;
    const char* layer_column;
    const char* registry_column;
    MigrationPath next;
  } cases[] = {
      {"the conversion lock", "add_table_lock", false, source, 0x8000000, "SHAPE", "SHAPE", MigrationPath::kSdoToStGeometry},
      {"the mark", "registry_util.update_registration", false, source, 0x8000000, "SHAPE", "SHAPE",
       MigrationPath::kSdoToStGeometry},
      {"the conversion column", " ADD (VYR_CONVERSION", true, source, 0x8000000, "SHAPE", "SHAPE",
       MigrationPath::kSdoToStGeometry},
      {"the copy's query", "SELECT \"SHAPE\",NULL", true, source, 0x8000000, "SHAPE", "SHAPE",
       MigrationPath::kSdoToStGeometry},
      {"a row's update", "VYR_CONVERSION = VYR.ST_GEOMETRY", true, source, 0x8000000, "SHAPE", "SHAPE",
       MigrationPath::kSdoToStGeometry},
      {"the registry's rename", "update_registered_column", true, source, 0x8000000, "SHAPE", "SHAPE",
       MigrationPath::kSdoToStGeometry},
      {"the layer row: the registry's name put back", "layers_util.update_layer", true, source, 0x8000000, "SHAPE",
       "SHAPE", MigrationPath::kSdoToStGeometry},
      {"the metadata row: the layer row rolled back", "DELETE FROM USER_SDO_GEOM_METADATA", true, source, 0x8000000,
       "SHAPE", "SHAPE", MigrationPath::kSdoToStGeometry},
      {"the trigger", "DROP TRIGGER", true, both, kStLayer, "VYR_CONVERSION", "VYR_CONVERSION",
       MigrationPath::kFinishStGeometry},
      {"the Oracle Spatial index", "drop index", true, both, kStLayer, "VYR_CONVERSION", "VYR_CONVERSION",
       MigrationPath::kFinishStGeometry},
      {"the old column", "DROP (SHAPE)", true, both, kStLayer, "VYR_CONVERSION", "VYR_CONVERSION",
       MigrationPath::kFinishStGeometry},
      {"the column's rename", "RENAME COLUMN", true, copy, kStLayer, "SHAPE", "SHAPE", MigrationPath::kFinishStGeometry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    db = SdoDb{};
    db.rows = kRows;
    db.fail_on = c.fail_on;
    QO_LAYER l = layer;
    EXPECT_NE(run(&l), 0);
    EXPECT_TRUE(db.fail_on.empty()) << "the step was reached";
    EXPECT_EQ(marked(), c.mark_left);
    EXPECT_EQ(holder(), 0) << "the lock is given back";
    EXPECT_EQ(db.columns, c.columns);
    EXPECT_EQ(db.eflags & (0x8000000 | kStLayer), c.storage);
    EXPECT_EQ(db.layer_column, c.layer_column);
    EXPECT_EQ(db.registry_column, c.registry_column);
    if (!c.mark_left) continue;
    ASSERT_EQ(next_choice(), c.next);
    if (c.next == MigrationPath::kFinishStGeometry) {
      // The finish, on the layer as its row reads: the copy kept, the old name back.
      const size_t written = db.written.size();
      l = layer;
      l.eflags = db.eflags;
      vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, vyr::core::widen(db.layer_column));
      describe();
      rollbacks = script.counts().rollbacks;
      log.clear();
      ASSERT_EQ(db_layer_finish_move_to_stgeom(&inst, &l, u"STMOVE"), 0) << vyr::core::narrow(inst.common.xerr.message);
      rolled_back();
      auto sent = [&](const char* part) {
        for (const std::string& q : log)
          if (has(q, part)) return true;
        return false;
      };
      // Between the row writes the old name comes from the geometry columns and the SDO
      // source's finish runs; after them the row's name holds and no SDO index is sought.
      const bool between = std::string(c.layer_column) == "VYR_CONVERSION";
      EXPECT_EQ(sent("SELECT f_geometry_column"), between);
      EXPECT_EQ(sent("select ai.index_name"), between);
      EXPECT_EQ(db.columns, source);
      EXPECT_EQ(db.layer_column, "SHAPE");
      EXPECT_EQ(db.registry_column, "SHAPE");
      EXPECT_EQ(vyr::core::narrow(l.spatial_column), "SHAPE");
      EXPECT_FALSE(marked());
      EXPECT_EQ(holder(), 0);
      EXPECT_EQ(db.written.size(), written) << "nothing copied again";
      expect_shapes(kRows);
      continue;
    }
    ASSERT_EQ(S_clean_interrupted_sdo_to_stgeom(&inst, layer), 0);
    EXPECT_FALSE(marked());
    EXPECT_EQ(db.columns, source);
    db.written.clear();
    l = layer;
    ASSERT_EQ(run(&l), 0) << vyr::core::narrow(inst.common.xerr.message);
    expect_shapes(kRows);
    EXPECT_EQ(db.columns, source);
    EXPECT_EQ(db.eflags & (0x8000000 | kStLayer), kStLayer);
    EXPECT_FALSE(marked());
    EXPECT_EQ(holder(), 0);
  }
  EXPECT_EQ(script.faults(), "");
}

// Annotation text cannot move (-83, nothing started); a probe that fails for another
// reason than a missing column is that failure, never read as "the column is there" or
// "not there".
TEST_F(OraLayerStgeomMoveTest, TheAnnotationColumnsDecideFirst) {
  struct Case {
    const char* what;
    const char* column;
    bool probe_fails;
    int rc;
  } cases[] = {
      {"annotation text", "QO_ANNO_TEXT", false, QO_FUNCTION_NOT_SUPPORTED},
      {"annotation text beside CAD data", "QO_ANNO_TEXT", false, QO_FUNCTION_NOT_SUPPORTED},
      {"a probe without the right", nullptr, true, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db = SdoDb{};
    db.rows = kRows;
    if (c.column) db.columns.insert(c.column);
    if (std::strstr(c.what, "CAD")) db.columns.insert("QO_ANNO_CAD_DATA");
    db.probe_fails = c.probe_fails;
    QO_LAYER l = layer;
    EXPECT_EQ(run(&l), c.rc);
    EXPECT_FALSE(marked());
    EXPECT_EQ(holder(), 0);
    EXPECT_TRUE(db.ddl.empty());
    EXPECT_EQ(db.eflags, kSdoLayer);
    if (c.probe_fails) EXPECT_EQ(inst.common.xerr.dbms_code, 1031);
  }
  int32_t present = -1;
  db = SdoDb{};
  EXPECT_EQ(S_has_anno_text_column(&inst, layer, &present), 0);
  EXPECT_EQ(present, 0);
  db.columns.insert("QO_ANNO_TEXT");
  EXPECT_EQ(S_has_anno_text_column(&inst, layer, &present), 0);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(script.faults(), "");
}

// A table with CAD data: each row's CAD value is read with its shape and travels inside
// the new value (the shape still equal to the source's, GEOS); a NULL CAD value adds
// none. The CAD column and its registry row go only after the copy and the switched
// layer row, the registry row first. A failure there: before the registry row's delete
// the source is whole and the next call cleans up; after it the CAD column waits for the
// finish. A CAD value shorter than its size says is a failure, the source left whole.
TEST_F(OraLayerStgeomMoveTest, CadDataTravelsInTheValueAndItsColumnGoesAfterTheSwap) {
  const std::string one = cad_value("CAD part of row one"), four = cad_value(std::string(70000, 'k'));
  std::vector<SourceRow> rows = kRows;
  rows[0].cad = &one;
  rows[3].cad = &four;
  const std::string cut = cad_value("short", 900);
  const std::set<std::string> source = {"OBJECTID", "SHAPE", "QO_ANNO_CAD_DATA"};
  struct Case {
    const char* what;
    const char* fail_on;
    bool cut_value;
    int rc;
    std::set<std::string> columns;
    int32_t storage;
    MigrationPath next;
  } cases[] = {
      {"the whole move", nullptr, false, 0, {"OBJECTID", "SHAPE"}, kStLayer, MigrationPath::kNothing},
      {"the CAD registry row", "delete_registered_column", false, QO_DB_IO_ERROR, source, 0x8000000,
       MigrationPath::kSdoToStGeometry},
      {"the CAD column's drop", "DROP (QO_ANNO_CAD_DATA)", false, QO_DB_IO_ERROR,
       {"OBJECTID", "SHAPE", "VYR_CONVERSION", "QO_ANNO_CAD_DATA"}, kStLayer, MigrationPath::kFinishStGeometry},
      {"a cut CAD value", nullptr, true, QO_DB_IO_ERROR, source, 0x8000000, MigrationPath::kSdoToStGeometry},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db = SdoDb{};
    db.rows = rows;
    if (c.cut_value) db.rows[3].cad = &cut;
    db.columns.insert("QO_ANNO_CAD_DATA");
    if (c.fail_on) db.fail_on = c.fail_on;
    log.clear();
    QO_LAYER l = layer;
    l.eflags |= 0x400000;
    const int rc = run(&l);
    if (rc != c.rc)
      for (const std::string& q : log) std::printf("%s\n", q.substr(0, 200).c_str());
    ASSERT_EQ(rc, c.rc) << vyr::core::narrow(inst.common.xerr.message) << inst.common.xerr.dbms_code << vyr::core::narrow(inst.common.xerr.text) << script.faults() << log_text();
    EXPECT_TRUE(db.fail_on.empty()) << "the step was reached";
    EXPECT_EQ(db.columns, c.columns);
    EXPECT_EQ(db.eflags & (0x8000000 | kStLayer), c.storage);
    EXPECT_EQ(holder(), 0);
    EXPECT_EQ(marked(), rc != 0);
    // The copy's query reads the CAD column beside the shape.
    size_t query = log.size(), row_write = log.size(), registry = log.size(), drop = log.size(),
           trigger = log.size(), old = log.size();
    for (size_t i = 0; i < log.size(); ++i) {
      const std::string& q = log[i];
      if (q.rfind("SELECT \"SHAPE\",QO_ANNO_CAD_DATA,\"OBJECTID\" FROM \"GIS\".\"ROADS\" WHERE \"SHAPE\" IS NOT NULL", 0) == 0)
        query = std::min(query, i);
      if (has(q, "layers_util.update_layer")) row_write = std::min(row_write, i);
      if (has(q, "delete_registered_column")) registry = i;
      if (q == "ALTER TABLE GIS.ROADS DROP (QO_ANNO_CAD_DATA) CASCADE CONSTRAINTS CHECKPOINT 5000") drop = i;
      if (has(q, "DROP TRIGGER")) trigger = i;
      if (has(q, "DROP (SHAPE)")) old = i;
    }
    ASSERT_LT(query, log.size());
    if (c.cut_value) {
      EXPECT_EQ(row_write, log.size()) << "nothing switched";
      EXPECT_NE(log_text().find("db_layer_copy_sdocad_to_stgeom Cannot read LOB of (900) Bytes"), std::string::npos);
      EXPECT_TRUE(db.registry_deleted.empty());
    } else {
      EXPECT_LT(query, row_write);
      EXPECT_LT(row_write, registry);
      const bool refused = c.fail_on && has(c.fail_on, "delete_registered_column");
      EXPECT_EQ(db.registry_deleted, refused ? std::vector<std::string>{} : std::vector<std::string>{"QO_ANNO_CAD_DATA"});
    }
    if (c.rc == 0) {
      expect_shapes(rows);
      EXPECT_EQ(cad_of(db.written["1"], ref), one);
      EXPECT_EQ(cad_of(db.written["3"], ref), "") << "a NULL CAD value adds none";
      EXPECT_EQ(cad_of(db.written["4"], ref), four);
      EXPECT_LT(registry, drop);
      EXPECT_LT(drop, trigger);
      EXPECT_LT(trigger, old);
      EXPECT_EQ(db.layer_column, "SHAPE");
      continue;
    }
    ASSERT_EQ(next_choice(), c.next);
    if (c.next == MigrationPath::kFinishStGeometry) {
      // The finish, on the layer as its row reads, drops the CAD column the move left.
      l = layer;
      l.eflags = db.eflags;
      vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, vyr::core::widen(db.layer_column));
      describe();
      rollbacks = script.counts().rollbacks;
      ASSERT_EQ(db_layer_finish_move_to_stgeom(&inst, &l, u"STMOVE"), 0) << vyr::core::narrow(inst.common.xerr.message);
      rolled_back();
    } else {
      ASSERT_EQ(S_clean_interrupted_sdo_to_stgeom(&inst, layer), 0);
      EXPECT_EQ(db.columns, source);
      if (c.cut_value) db.rows[3].cad = &four;
      db.written.clear();
      db.registry_deleted.clear();
      l = layer;
      l.eflags |= 0x400000;
      ASSERT_EQ(run(&l), 0) << vyr::core::narrow(inst.common.xerr.message);
      EXPECT_EQ(db.registry_deleted, std::vector<std::string>{"QO_ANNO_CAD_DATA"});
    }
    expect_shapes(rows);
    EXPECT_EQ(cad_of(db.written["4"], ref), four);
    EXPECT_EQ(db.columns, (std::set<std::string>{"OBJECTID", "SHAPE"}));
    EXPECT_EQ(db.eflags & (0x8000000 | kStLayer), kStLayer);
    EXPECT_FALSE(marked());
    EXPECT_EQ(holder(), 0);
  }
  EXPECT_EQ(script.faults(), "");
}

// A multiversioned layer with CAD data: the adds table gets its conversion column and
// its copy, each adds row's CAD bytes inside its new value, before the swap; its old
// column and then its CAD column go after both copies and the business table's CAD
// column, before the business table's old column. A failure at the adds table's copy
// leaves the layer as it was and the next call cleans up and moves again; one at its
// CAD drop leaves the layer on its copies and the finish drops the column. Either way
// the column the layer row names is in both tables.
TEST_F(OraLayerStgeomMoveTest, AMultiversionedLayersAddsTableMovesWithItsCadData) {
  const std::string one = cad_value("CAD part of row one"), five = cad_value(std::string(70000, 'a')),
                    seven = cad_value("CAD part of adds row seven");
  std::vector<SourceRow> rows = kRows;
  rows[0].cad = &one;
  // Object 7 changed in two states: each of its rows keeps its own shape.
  const std::vector<SourceRow> adds = {
      {"5", "2003, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 1), MDSYS.SDO_ORDINATE_ARRAY(10, 10, 14, 10, 14, 14, 10, 10)",
       "POLYGON ((10 10, 14 10, 14 14, 10 10))", &five, "1"},
      {"6", nullptr, nullptr, &seven, "1"},
      {"7", "2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(5, 5, 6, 7)",
       "LINESTRING (5 5, 6 7)", &seven, "1"},
      {"8", "2001, 8307, MDSYS.SDO_POINT_TYPE(3, 9, NULL), NULL, NULL", "POINT (3 9)", nullptr, "2"},
      {"7", "2002, 8307, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 2, 1), MDSYS.SDO_ORDINATE_ARRAY(5, 5, 8, 9, 12, 4)",
       "LINESTRING (5 5, 8 9, 12 4)", nullptr, "3"},
  };
  const std::set<std::string> source = {"OBJECTID", "SHAPE", "QO_ANNO_CAD_DATA"},
                              adds_source = {"OBJECTID", "VYR_STATE_ID", "SHAPE", "QO_ANNO_CAD_DATA"},
                              moved = {"OBJECTID", "SHAPE"}, adds_moved = {"OBJECTID", "VYR_STATE_ID", "SHAPE"};
  struct Case {
    const char* what;
    const char* fail_on;
    int32_t storage;
    MigrationPath next;
    std::set<std::string> columns, adds_columns;
  } cases[] = {
      {"the whole move", nullptr, kStLayer, MigrationPath::kNothing, moved, adds_moved},
      {"the adds table's copy query", "QO_ANNO_CAD_DATA,\"OBJECTID\",vyr_state_id FROM \"GIS\".\"A7\"", 0x8000000,
       MigrationPath::kSdoToStGeometry, source, adds_source},
      {"an adds row's update", "UPDATE \"GIS\".\"A7\" x SET", 0x8000000, MigrationPath::kSdoToStGeometry, source,
       adds_source},
      {"the adds table's CAD drop", "GIS.A7 DROP (QO_ANNO_CAD_DATA)", kStLayer, MigrationPath::kFinishStGeometry,
       {"OBJECTID", "SHAPE", "VYR_CONVERSION"}, {"OBJECTID", "VYR_STATE_ID", "VYR_CONVERSION", "QO_ANNO_CAD_DATA"}},
  };
  auto readable = [&] {
    EXPECT_TRUE(db.columns.count(db.layer_column)) << db.layer_column;
    EXPECT_TRUE(db.adds_columns.count(db.layer_column)) << db.layer_column;
    EXPECT_EQ(db.registry_column, db.layer_column);
  };
  auto expect_values = [&] {
    expect_shapes(rows);
    expect_shapes(adds, nullptr, &db.adds_written);
    EXPECT_EQ(cad_of(db.written["1"], ref), one);
    EXPECT_EQ(cad_of(db.adds_written["5@1"], ref), five);
    EXPECT_EQ(cad_of(db.adds_written["7@1"], ref), seven);
    EXPECT_EQ(cad_of(db.adds_written["7@3"], ref), "") << "each state's row its own CAD value";
    EXPECT_EQ(cad_of(db.adds_written["8@2"], ref), "") << "a NULL CAD value adds none";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db = SdoDb{};
    db.multiversioned();
    db.rows = rows;
    db.adds_rows = adds;
    db.columns.insert("QO_ANNO_CAD_DATA");
    db.adds_columns.insert("QO_ANNO_CAD_DATA");
    if (c.fail_on) db.fail_on = c.fail_on;
    log.clear();
    QO_LAYER l = layer;
    l.eflags |= 0x400000;
    const int rc = run(&l);
    ASSERT_EQ(rc, c.fail_on ? QO_DB_IO_ERROR : 0) << vyr::core::narrow(inst.common.xerr.message) << script.faults();
    EXPECT_TRUE(db.fail_on.empty()) << "the step was reached";
    EXPECT_EQ(db.columns, c.columns);
    EXPECT_EQ(db.adds_columns, c.adds_columns);
    EXPECT_EQ(db.eflags & (0x8000000 | kStLayer), c.storage);
    EXPECT_EQ(marked(), rc != 0);
    EXPECT_EQ(holder(), 0);
    readable();
    if (rc == 0) {
      expect_values();
      // Both copies come before the first row write; the DDL in the order it must run.
      size_t copies = 0, row_write = log.size();
      for (size_t i = 0; i < log.size(); ++i) {
        if (log[i].rfind("SELECT \"SHAPE\",QO_ANNO_CAD_DATA,\"OBJECTID\"", 0) == 0 && row_write == log.size()) ++copies;
        if (has(log[i], "layers_util.update_layer")) row_write = std::min(row_write, i);
      }
      EXPECT_GE(copies, 2u);
      const std::vector<std::string> expected = {
          "ALTER TABLE \"GIS\".\"ROADS\" ADD (VYR_CONVERSION VYR.ST_GEOMETRY NULL)",
          "ALTER TABLE \"GIS\".\"A7\" ADD (VYR_CONVERSION VYR.ST_GEOMETRY NULL)",
          "ALTER TABLE GIS.ROADS DROP (QO_ANNO_CAD_DATA) CASCADE CONSTRAINTS CHECKPOINT 5000",
          "DROP TRIGGER GIS.SPCOL_DEL_CASCADE_12",
          "drop index GIS.ROADS_SIDX_A",
          "ALTER TABLE GIS.A7 DROP (SHAPE) CASCADE CONSTRAINTS CHECKPOINT 5000",
          "ALTER TABLE GIS.A7 DROP (QO_ANNO_CAD_DATA) CASCADE CONSTRAINTS CHECKPOINT 5000",
          "drop index GIS.ROADS_SIDX",
          "ALTER TABLE GIS.ROADS DROP (SHAPE) CASCADE CONSTRAINTS CHECKPOINT 5000",
          "ALTER TABLE \"GIS\".\"ROADS\" RENAME COLUMN VYR_CONVERSION TO SHAPE",
          "ALTER TABLE \"GIS\".\"A7\" RENAME COLUMN VYR_CONVERSION TO SHAPE",
      };
      std::vector<std::string> sent;
      for (const std::string& q : db.ddl) sent.push_back(q.substr(0, q.find(" LOB (")));
      sent.resize(std::min(sent.size(), expected.size()));
      EXPECT_EQ(sent, expected);
      EXPECT_EQ(db.layer_column, "SHAPE");
      EXPECT_EQ(db.registry_deleted, std::vector<std::string>{"QO_ANNO_CAD_DATA"});
      continue;
    }
    ASSERT_EQ(next_choice(), c.next);
    if (c.next == MigrationPath::kFinishStGeometry) {
      // The copies stand: every adds row's value, its CAD bytes inside, is in place.
      expect_values();
      const size_t written = db.written.size(), adds_written = db.adds_written.size();
      l = layer;
      l.eflags = db.eflags;
      vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, vyr::core::widen(db.layer_column));
      describe();
      rollbacks = script.counts().rollbacks;
      ASSERT_EQ(db_layer_finish_move_to_stgeom(&inst, &l, u"STMOVE"), 0) << vyr::core::narrow(inst.common.xerr.message);
      rolled_back();
      EXPECT_EQ(db.written.size(), written) << "nothing copied again";
      EXPECT_EQ(db.adds_written.size(), adds_written) << "nothing copied again";
    } else {
      EXPECT_TRUE(db.registry_deleted.empty());
      ASSERT_EQ(S_clean_interrupted_sdo_to_stgeom(&inst, layer), 0);
      EXPECT_FALSE(marked());
      EXPECT_EQ(db.columns, source);
      EXPECT_EQ(db.adds_columns, adds_source);
      db.written.clear();
      db.adds_written.clear();
      l = layer;
      l.eflags |= 0x400000;
      ASSERT_EQ(run(&l), 0) << vyr::core::narrow(inst.common.xerr.message);
      EXPECT_EQ(db.registry_deleted, std::vector<std::string>{"QO_ANNO_CAD_DATA"});
    }
    expect_values();
    EXPECT_EQ(db.columns, moved);
    EXPECT_EQ(db.adds_columns, adds_moved);
    EXPECT_EQ(db.eflags & (0x8000000 | kStLayer), kStLayer);
    EXPECT_EQ(db.layer_column, "SHAPE");
    readable();
    EXPECT_FALSE(marked());
    EXPECT_EQ(holder(), 0);
  }
  EXPECT_EQ(script.faults(), "");
}

// The values are the instance's ST_Geometry owner's type, not a fixed schema's: the
// conversion column, each row's constructor and a binary layer's copy block name it.
TEST_F(OraLayerStgeomMoveTest, TheNewValuesAreTheInstanceOwnersType) {
  inst.st_owner = u"GEO_ST";
  db = SdoDb{};
  db.rows = kRows;
  log.clear();
  QO_LAYER l = layer;
  ASSERT_EQ(run(&l), 0) << vyr::core::narrow(inst.common.xerr.message) << script.faults();
  expect_shapes(kRows);
  ASSERT_FALSE(db.ddl.empty());
  EXPECT_EQ(db.ddl.front().rfind("ALTER TABLE \"GIS\".\"ROADS\" ADD (VYR_CONVERSION GEO_ST.ST_GEOMETRY NULL)", 0), 0u);
  for (const auto& [id, call] : db.written) EXPECT_TRUE(has(call.sql, "x.VYR_CONVERSION = GEO_ST.ST_GEOMETRY(:st1,")) << id;
  for (const std::string& q : log) EXPECT_FALSE(has(q, "VYR.ST_GEOMETRY")) << q;

  db = SdoDb{};
  db.eflags = db.committed_eflags = 0x10000000 | 0x80 | 0x4;
  db.object_flags = db.committed_flags = 0x1;
  db.side_tables = true;
  db.shape_sdo = false;
  l = layer;
  l.eflags = db.eflags;
  vyr::common::db_dbtune_cache_free(&inst);
  describe();
  rollbacks = script.counts().rollbacks;
  ASSERT_EQ(db_layer_migrate_blob_to_stgeom(&inst, &l, u"STMOVE"), 0) << vyr::core::narrow(inst.common.xerr.message);
  rolled_back();
  ASSERT_EQ(db.blocks.size(), 1u);
  EXPECT_TRUE(has(db.blocks[0].sql, "SET \"VYR_CONVERSION\" = GEO_ST.ST_GEOMETRY(:s1,"));

  // No type installed: no owner to name, nothing added.
  inst.st_owner.clear();
  db = SdoDb{};
  db.rows = kRows;
  l = layer;
  EXPECT_EQ(run(&l), QO_TYPE_MISSING);
  for (const std::string& q : db.ddl) EXPECT_FALSE(has(q, " ADD (")) << q;
  EXPECT_EQ(db.columns, (std::set<std::string>{"OBJECTID", "SHAPE"}));
  EXPECT_EQ(holder(), 0);
  EXPECT_EQ(script.faults(), "");
}

// A binary layer's feature rows go into the conversion column by one PL/SQL block with
// the layer's ST_Geometry srid bound once (a LONG RAW layer's points become a BLOB
// first); then the swap, and the feature and spatial-index tables with their trigger go
// last. A failing block is its code by the stored-procedure convention, the conversion
// column dropped, the mark left for the clean-up.
TEST_F(OraLayerStgeomMoveTest, ABinaryLayersRowsMoveByTheBlock) {
  struct Case {
    const char* what;
    int32_t eflags;
    const char* block_code;
    int rc;
  } cases[] = {
      {"BLOB points", 0x10000000 | 0x80 | 0x4, "0", 0},
      {"LONG RAW points", 0x1000000 | 0x80 | 0x4, "0", 0},
      {"the block fails", 0x10000000 | 0x80 | 0x4, "-20050", -50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db = SdoDb{};
    db.eflags = db.committed_eflags = c.eflags;
    db.object_flags = db.committed_flags = 0x1;
    db.side_tables = true;
    db.shape_sdo = false;
    db.block_code = c.block_code;
    QO_LAYER l = layer;
    l.eflags = c.eflags;
    vyr::common::db_dbtune_cache_free(&inst);
    describe();
    rollbacks = script.counts().rollbacks;
    log.clear();
    const int rc = c.eflags & 0x1000000 ? db_layer_migrate_lraw_to_stgeom(&inst, &l, u"STMOVE")
                                        : db_layer_migrate_blob_to_stgeom(&inst, &l, u"STMOVE");
    rolled_back();
    if (rc != c.rc)
      for (const std::string& q : log) std::printf("%s\n", q.substr(0, 200).c_str());
    ASSERT_EQ(rc, c.rc) << vyr::core::narrow(inst.common.xerr.message);
    ASSERT_EQ(db.blocks.size(), 1u);
    const ScriptedCall& b = db.blocks[0];
    EXPECT_EQ(b.value(":AUTH_SRID"), "300001");
    EXPECT_TRUE(has(b.sql, "stmt1 := 'SELECT * FROM \"GIS\".\"F12\" f WHERE f.fid IN (SELECT DISTINCT \"SHAPE\" from "
                           "\"GIS\".\"ROADS\")'"));
    EXPECT_TRUE(has(b.sql, "stmt2 := 'UPDATE \"GIS\".\"ROADS\" SET \"VYR_CONVERSION\" = VYR.ST_GEOMETRY(:s1,:s2,:s3,:s4,:s5,"
                           ":s6,:s7,:s8,:s9,:s10,:s11,:s12,:s13,:s14) WHERE \"SHAPE\" = :fid1'"));
    EXPECT_TRUE(has(b.sql, "DBMS_SQL.bind_array (curs2, 's14', points_t, i - 99, i);"));
    EXPECT_TRUE(has(b.sql, "IF pos > 0 THEN DBMS_SQL.bind_array (curs2, 's1', entity_t, v_i - pos + 1, v_i);"));
    EXPECT_EQ(holder(), 0);
    if (c.rc != 0) {
      EXPECT_TRUE(marked());
      EXPECT_EQ(db.columns, (std::set<std::string>{"OBJECTID", "SHAPE"}));
      EXPECT_EQ(db.eflags & 0x4000000, 0);
      EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), "Error executing plsql to copy blob points from gtt to B/A table");
      EXPECT_EQ(vyr::core::narrow(inst.common.xerr.text), "ORA-01555: snapshot too old");
      EXPECT_EQ(next_choice(), MigrationPath::kBlobToStGeometry);
      continue;
    }
    EXPECT_FALSE(marked());
    EXPECT_EQ(db.eflags & (0x1000000 | 0x10000000 | kStLayer), kStLayer);
    EXPECT_EQ(db.layer_column, "SHAPE");
    EXPECT_EQ(db.registry_column, "SHAPE");
    EXPECT_EQ(db.registry_flags, 0x8004);
    EXPECT_EQ(db.columns, (std::set<std::string>{"OBJECTID", "SHAPE"}));
    EXPECT_EQ(vyr::core::narrow(l.layer_config), "STMOVE");
    std::vector<std::string> ddl = db.ddl;
    if (c.eflags & 0x1000000) {
      ASSERT_FALSE(ddl.empty());
      EXPECT_EQ(ddl.front().rfind("ALTER TABLE \"GIS\".\"F12\" MODIFY (POINTS BLOB)", 0), 0u) << ddl.front();
    }
    // The old column after the copy and the row write; the side tables last.
    size_t add = ddl.size(), drop = ddl.size(), rename = ddl.size(), f = ddl.size();
    for (size_t i = 0; i < ddl.size(); ++i) {
      if (has(ddl[i], "ADD (VYR_CONVERSION")) add = i;
      if (has(ddl[i], "DROP (SHAPE)")) drop = i;
      if (has(ddl[i], "RENAME COLUMN VYR_CONVERSION TO SHAPE")) rename = i;
      if (has(ddl[i], "drop table") && has(ddl[i], "F12")) f = std::min(f, i);
    }
    EXPECT_LT(add, drop);
    EXPECT_LT(drop, rename);
    EXPECT_LT(rename, f);
    EXPECT_LT(f, ddl.size());
    EXPECT_EQ(ddl.back(), "DROP TRIGGER GIS.SPCOL_DEL_CASCADE_12");
  }
  EXPECT_EQ(script.faults(), "");
}

std::vector<std::string> st_row(KxCoordRef* ref, const char* id, const char* wkt);

// A binary layer with a secondary spatial reference takes the row-by-row copy: each
// feature row read through the binary codec and written by the ST_Geometry writer into
// the conversion column, equal to the source's (GEOS); a feature row without points is
// skipped; no block runs; the layer loses the secondary reference in the swap.
TEST_F(OraLayerStgeomMoveTest, ASecondaryReferenceTakesTheRowByRowCopy) {
  db = SdoDb{};
  db.eflags = db.committed_eflags = 0x10000000 | 0x80 | 0x4 | 0x2 | 0x10;
  db.object_flags = db.committed_flags = 0x1;
  db.side_tables = true;
  db.shape_sdo = false;
  const std::vector<SourceRow> shapes = {{"11", "", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
                                         {"13", "", "LINESTRING (1 2, 3 5, 10 5)"}};
  for (const SourceRow& r : shapes) db.st_rows.push_back(st_row(ref, r.id, r.wkt));
  db.st_rows.push_back({"0", "0", "300001", "<null>", "14"});
  QO_LAYER l = layer;
  l.eflags = db.eflags;
  l.layer_mask = 0x8;
  vyr::common::db_dbtune_cache_free(&inst);
  describe();
  rollbacks = script.counts().rollbacks;
  ASSERT_EQ(db_layer_migrate_blob_to_stgeom(&inst, &l, u"STMOVE"), 0) << vyr::core::narrow(inst.common.xerr.message);
  rolled_back();
  EXPECT_TRUE(db.blocks.empty());
  ASSERT_EQ(db.written.size(), shapes.size()) << "the row without points is skipped";
  for (const SourceRow& r : shapes) {
    SCOPED_TRACE(r.id);
    std::string why;
    QO_LAYER st = layer;
    st.eflags = kStLayer;
    EXPECT_TRUE(same_shape(db.written[r.id], r.wkt, ref, st, &why)) << why;
  }
  EXPECT_EQ(db.eflags & (0x10000000 | kStLayer), kStLayer);
  EXPECT_EQ(db.layer_mask & 0x8, 0);
  EXPECT_EQ(db.layer_column, "SHAPE");
  EXPECT_EQ(db.columns, (std::set<std::string>{"OBJECTID", "SHAPE"}));
  EXPECT_FALSE(marked());
  EXPECT_EQ(holder(), 0);
  EXPECT_EQ(script.faults(), "");
}

// The server's migration request reaches the move through the entry: the layer found
// in the cache, the path chosen by its storage and the keyword, the move run by the
// instance's hook; every shape arrives equal.
TEST_F(OraLayerStgeomMoveTest, TheEntryRunsTheMoveItChose) {
  inst.global_privileges_read = 1;
  db = SdoDb{};
  db.rows = kRows;
  describe();
  ASSERT_EQ(db_layer_cache_init(&inst, 500), 0);
  script.expect((oratest::kColumns + oratest::kFrom + "ly.srid = sr.srid").c_str());
  script.row(oratest::values(oratest::layer_row(12, "GIS", "ROADS", "SHAPE", kSdoLayer)));
  ASSERT_EQ(DB_cache_all_layers(&inst), 0);
  log.clear();
  const int rc = DB_layer_migrate_storage(&inst, u"ROADS", u"SHAPE", u"STMOVE");
  if (rc != 0)
    for (const std::string& q : log) std::printf("%s\n", q.substr(0, 160).c_str());
  ASSERT_EQ(rc, 0)
      << vyr::core::narrow(inst.common.xerr.message) << script.faults();
  // The shapes are in the cached layer's coordinate reference (its row's origins and units).
  KxCoordRef* cached = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&cached), 0);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(cached, -400, -400, 1000000000, -100000, 10000, -100000, 10000), 0);
  expect_shapes(kRows, cached);
  KxCoordRefFree(cached);
  EXPECT_EQ(db.eflags & (0x8000000 | kStLayer), kStLayer);
  EXPECT_EQ(db.columns, (std::set<std::string>{"OBJECTID", "SHAPE"}));
  EXPECT_FALSE(marked());
  EXPECT_EQ(holder(), 0);
  EXPECT_EQ(script.faults(), "");
}

// The stored form of a shape of the layer: its points bytes as the value holds them.
std::vector<std::string> st_row(KxCoordRef* ref, const char* id, const char* wkt) {
  KxShape shape = nullptr;
  EXPECT_EQ(KxShapeCreate(ref, &shape), 0);
  int32_t kind = 0;
  EXPECT_EQ(KxShapeFromText(0, wkt, &kind, shape), 0) << wkt;
  COMPRESSED_FEATURE f{};
  f.coordref = ref;
  EXPECT_EQ(MUB_comp_feature_alloc2(&f, shape), 0);
  EXPECT_EQ(KxsShapeMemcpy(&f, shape), 0);
  EXPECT_EQ(MUB_feature_compress(&f, 0), 0);
  std::vector<std::string> row = {std::to_string(f.numofpts), std::to_string(f.entity), "300001",
                                  std::string(reinterpret_cast<const char*>(f.data), size_t(f.data_size)), id};
  MUB_comp_feature_free(&f);
  KxShapeFree(shape);
  return row;
}

// The precision rewrite keeps its progress in two registration bits: both while the
// copy is pending (a failure there rewrites every row again next time), 0x1000000 alone
// once it is done (the next call skips the copy); the end clears both and the layer has
// no secondary spatial reference any more. Every rewritten shape equals the source's.
TEST_F(OraLayerStgeomMoveTest, ThePrecisionRewritesStateBits) {
  const std::vector<SourceRow> shapes = {{"1", "", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"},
                                         {"3", "", "LINESTRING (1 2, 3 5, 10 5)"},
                                         {"4", "", "POINT (7 8)"}};
  struct Case {
    const char* what;
    const char* fail_on;
    int32_t bits_left;
    int32_t mask_left;
    size_t rewritten_next;  // rows the next call writes again
  } cases[] = {
      {"the whole rewrite", nullptr, 0, 0, 0},
      {"a row's update: the copy is pending", "SET x.\"SHAPE\" = VYR.ST_GEOMETRY", 0x800000 | 0x1000000, 0x8, 3},
      {"the layer row: the copy is done", "layers_util.update_layer", 0x1000000, 0x8, 0},
      {"the bits' first write", "registry_util.update_registration", 0, 0x8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db = SdoDb{};
    db.object_flags = db.committed_flags = 0x1;
    db.eflags = db.committed_eflags = kStLayer | 0x80 | 0x4 | 0x2 | 0x10;
    for (const SourceRow& r : shapes) db.st_rows.push_back(st_row(ref, r.id, r.wkt));
    if (c.fail_on) db.fail_on = c.fail_on;
    QO_LAYER l = layer;
    l.eflags = db.eflags;
    l.layer_mask = 0x8;
    const int rc = db_layer_migrate_stgeom_precision(&inst, &l, u"STMOVE");
    EXPECT_EQ(rc != 0, c.fail_on != nullptr);
    EXPECT_EQ(holder(), 0);
    if (c.fail_on) {
      EXPECT_EQ(db.object_flags & (0x800000 | 0x1000000), c.bits_left);
      EXPECT_EQ(db.layer_mask & 0x8, c.mask_left);
      db.written.clear();
      l = layer;
      l.eflags = db.eflags;
      l.layer_mask = db.layer_mask;
      ASSERT_EQ(db_layer_migrate_stgeom_precision(&inst, &l, u"STMOVE"), 0);
      EXPECT_EQ(db.written.size(), c.rewritten_next);
      if (c.rewritten_next == 0) {
        EXPECT_EQ(db.object_flags & (0x800000 | 0x1000000), 0);
        continue;
      }
    }
    EXPECT_EQ(db.object_flags & (0x800000 | 0x1000000), 0);
    EXPECT_EQ(db.layer_mask & 0x8, 0);
    EXPECT_EQ(l.layer_mask & 0x8, 0);
    EXPECT_FALSE(marked());
    EXPECT_EQ(holder(), 0);
    ASSERT_EQ(db.written.size(), shapes.size());
    for (const SourceRow& r : shapes) {
      SCOPED_TRACE(r.id);
      std::string why;
      QO_LAYER st = layer;
      st.eflags = kStLayer;
      EXPECT_TRUE(same_shape(db.written[r.id], r.wkt, ref, st, &why)) << why;
    }
    // Without its secondary reference the layer is where the keyword asks.
    EXPECT_EQ(db_layer_migration_path(db.eflags, u"ST_GEOMETRY", false, (db.layer_mask & 0x8) != 0),
              MigrationPath::kNothing);
  }
  // An empty table: nothing rewritten, the secondary reference still removed.
  db = SdoDb{};
  db.object_flags = db.committed_flags = 0x1;
  QO_LAYER l = layer;
  l.eflags = kStLayer | 0x80;
  l.layer_mask = 0x8;
  ASSERT_EQ(db_layer_migrate_stgeom_precision(&inst, &l, u"STMOVE"), 0);
  EXPECT_TRUE(db.written.empty());
  EXPECT_EQ(db.layer_mask & 0x8, 0);
  EXPECT_EQ(db.object_flags & (0x800000 | 0x1000000), 0);
  EXPECT_EQ(script.faults(), "");
}

// A multiversioned layer's adds table holds a row for each state an object changed in:
// the rewrite writes each of them back by its row id and state, each with its own shape.
TEST_F(OraLayerStgeomMoveTest, AMultiversionedLayersPrecisionRewritesEachStatesRow) {
  const std::vector<SourceRow> shapes = {{"1", "", "POLYGON ((0 0, 4 0, 4 4, 0 4, 0 0))"}};
  const std::vector<SourceRow> adds = {{"3", "", "LINESTRING (1 2, 3 5, 10 5)", nullptr, "1"},
                                       {"3", "", "LINESTRING (1 2, 6 6)", nullptr, "2"},
                                       {"4", "", "POINT (7 8)", nullptr, "2"}};
  db = SdoDb{};
  db.multiversioned();
  db.object_flags = db.committed_flags = 0x1 | 0x8;
  db.eflags = db.committed_eflags = kStLayer | 0x80 | 0x4 | 0x2 | 0x10;
  for (const SourceRow& r : shapes) db.st_rows.push_back(st_row(ref, r.id, r.wkt));
  for (const SourceRow& r : adds) {
    db.adds_st_rows.push_back(st_row(ref, r.id, r.wkt));
    db.adds_st_rows.back().push_back(r.state);
  }
  QO_LAYER l = layer;
  l.eflags = db.eflags;
  l.layer_mask = 0x8;
  ASSERT_EQ(db_layer_migrate_stgeom_precision(&inst, &l, u"STMOVE"), 0) << vyr::core::narrow(inst.common.xerr.message);
  ASSERT_EQ(db.adds_written.size(), adds.size());
  for (const SourceRow& r : adds) {
    SCOPED_TRACE(r.key());
    ASSERT_TRUE(db.adds_written.count(r.key()));
    std::string why;
    QO_LAYER st = layer;
    st.eflags = kStLayer;
    EXPECT_TRUE(same_shape(db.adds_written[r.key()], r.wkt, ref, st, &why)) << why;
  }
  EXPECT_EQ(db.written.size(), shapes.size());
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora::ora_layer_stgeom_move_test
