// The scripted Netezza beds' the session statements of every open, the maker's spatial package answering.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <cstdint>
#include <cstring>

#include "vyr/core/varint.h"
#include "vyr/odbc/scripted.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"
#include "vyr/testing/sql_model.h"

namespace nzbed {

// SQL_DBMS_VER, SQL_DBMS_NAME, SQL_DATABASE_NAME, SQL_IDENTIFIER_CASE (upper).
inline std::vector<std::pair<int, std::string>> session_infos() {
  return {{18, "7.2.1"}, {17, "NetezzaSQL"}, {16, "GISDB"}, {28, "1"}};
}

inline void script_session(vyr::odbc::ScriptedOdbc& odbc, const char* user) {
  for (const auto& [type, value] : session_infos()) odbc.info(type, value.c_str());
  odbc.expect("SET PATH = CURRENT_CATALOG, INZA, INZA.INZA");
  odbc.expect("SELECT CURRENT_USER");
  odbc.row({user});
  odbc.expect("SELECT ST_VERSION()");
  odbc.row({"TULO spatial 3.1"});
}

// The maker's package's values from WKB and back: a marker byte, the SRID at 35 and the
// dimension flags at 39 of a 43-byte block, the point count and the shape kind, then the
// engine's compressed shape in the reference of 4326's catalogue row.
namespace codec {

inline KxCoordRef* reference() {
  static KxCoordRef* ref = [] {
    KxCoordRef* r = nullptr;
    KxCoordRefCreate(&r);
    KxCoordRefSetOriginsUnits(r, -400, -400, 1e9, -100000, 10000, -100000, 10000);
    return r;
  }();
  return ref;
}

// The package's value of a compressed shape, of 4326.
inline std::string value_of(const COMPRESSED_FEATURE* s) {
  std::string out(43 + 8, '\0');
  out[0] = 1;
  const int32_t srid = 4326;
  std::memcpy(&out[35], &srid, 4);
  auto* at = reinterpret_cast<uint8_t*>(&out[43]);
  MUB_encode_varLONG(s->numofpts, at, at + 4);
  MUB_encode_varLONG(s->entity, at + 4, at + 8);
  out.append(reinterpret_cast<const char*>(s->data), size_t(MUB_get_compressed_buffer_size(s)));
  return out;
}

// ST_VYRTOSQL(value, srid): the build binds the point count and the shape kind (a var-int
// in 4 bytes each) and the compressed shape; the package puts its block before them.
inline std::string from_engine(const std::string& bytes, int64_t srid) {
  if (bytes.size() <= 8) return "";
  std::string out(43, '\0');
  out[0] = 1;
  const int32_t s = int32_t(srid);
  std::memcpy(&out[35], &s, 4);
  return out + bytes;
}

inline std::string from_wkb(const std::string& wkb) {
  KxShape s = nullptr;
  if (KxShapeCreate(reference(), &s) != 0) return "";
  std::string out;
  if (KxShapeFromWkb(reinterpret_cast<const uint8_t*>(wkb.data()), int32_t(wkb.size()), nullptr, s) == 0 &&
      MUB_feature_compress(s, 0) == 0) {
    out = value_of(s);
  }
  KxShapeFree(s);
  return out;
}

// "" for bytes that are no value of the package (WKB, say).
inline std::string to_wkb(const std::string& v) {
  if (v.size() <= 51 || v[0] != 1) return "";
  COMPRESSED_FEATURE f;
  std::memset(&f, 0, sizeof f);
  const int32_t n = int32_t(v.size() - 51);
  if (MUB_comp_feature_alloc_by_size(&f, 0, n) != 0) return "";
  std::memcpy(f.data, v.data() + 51, size_t(n));
  f.data_size = n;
  std::string out;
  int32_t size = 0;
  if (MUB_feature_uncompress(0, &f, nullptr) == 0) {
    f.coordref = reference();
    if (KxShapeGetWkbSize(&f, &size) == 0) {
      out.resize(size_t(size));
      if (KxShapeToWkb(&f, size, &size, reinterpret_cast<uint8_t*>(out.data())) != 0) out.clear();
    }
  }
  f.coordref = nullptr;
  MUB_comp_feature_free(&f);
  return out;
}

}  // namespace codec

// Netezza on the model: the session's path set, the spatial package's version, tables
// named in three parts (the database part dropped), their distribution clause, the
// privileges view, and the package's functions and values.
inline vyr::testing::SqlDialect dialect() {
  vyr::testing::SqlDialect d;
  d.dbms = "Netezza";
  d.schemas = {"EDITOR1", "EDITOR2", "VYR", "INZA"};
  d.seed = vyr::testing::ogc_spatial_catalogue("INZA", true);
  d.seed.push_back("CREATE TABLE _V_SYS_PRIV (USERNAME VARCHAR(128) COLLATE NOCASE, OBJECTNAME VARCHAR(128) COLLATE "
                   "NOCASE, DATABASENAME VARCHAR(128) COLLATE NOCASE, OBJECTTYPE VARCHAR(32), ACLOBJPRIV INTEGER)");
  // A key is declared and not enforced.
  d.session_settings = {R"(\s*SET\s+PATH\s*=[\s\S]*)", R"(\s*ALTER\s+TABLE\s+\S+\s+ADD\s+PRIMARY\s+KEY[\s\S]*)"};
  d.rewrites = {
      {R"(\bCURRENT_USER\b)", "vyr_current_user()"},
      {R"(\bGISDB\.(\w+)\.)", "$1."},
      {R"(\)\s*DISTRIBUTE\s+ON\s*\([^)]*\)\s*$)", ")"},
      {R"(\bST_WKBTOSQL\s*\(\s*CAST\s*\(\s*\?\s+AS\s+VARBINARY\s*\(\d+\)\s*\))", "ST_GeomFromWKB(?"},
      {R"(\bint4and\s*\(\s*(\w+)\s*,\s*(\d+)\s*\))", "($1 & $2)"},
  };
  d.constants = {{"ST_VERSION", "TULO spatial 3.1"}};
  // The maker's geometry: bytes, known by its type name, in the package's form.
  d.types = {{"ST_GEOMETRY", -3}};
  d.local_type_names = true;
  d.shape_type = "ST_GEOMETRY(64000)";
  d.shape_from_wkb = codec::from_wkb;
  d.shape_to_wkb = codec::to_wkb;
  d.value_functions = {{"ST_VYRTOSQL", codec::from_engine}};
  // The rights of a table's owner, as the privileges view lists them.
  d.catalogue_of_table = [](const std::string& schema, const std::string& table,
                            const std::vector<std::pair<std::string, std::string>>&) {
    return std::vector<std::string>{"INSERT INTO _V_SYS_PRIV VALUES (lower('" + schema + "'), upper('" + table +
                                    "'), 'GISDB', 'TABLE', 30)"};
  };
  return d;
}

}  // namespace nzbed
