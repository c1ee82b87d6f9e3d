// The geometry layer ROADS of EDITOR1 as the scripted SQL Server bed answers it: its
// registration (id 9, engine row ids in OBJECTID), its layer row (id 9, lines and areas
// in the geographic system 4326, origin -400 -400 at 1,000 units), its columns, and its
// shapes as SQL Server serialises them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layer_rows_script.h"
#include "test_bed/mss_bed_scripts.h"
#include "vyr/proj/rq.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/shape/shape.h"

namespace mssbed {

// The reference of the layer's row (msstest::layer_row): origin -400 -400, 1,000 units.
struct RoadsRef {
  KxCoordRef* ref = nullptr;
  RoadsRef() {
    KxCoordRefCreate(&ref);
    KxCoordRefSetOriginsUnits(ref, -400, -400, 1000, 0, 1, 0, 1);
  }
  ~RoadsRef() { KxCoordRefFree(ref); }
};

// A shape of the given reference from its text; freed with the holder.
struct Shape {
  KxShape s = nullptr;
  Shape(KxCoordRef* ref, const char* wkt) {
    EXPECT_EQ(0, KxShapeCreate(ref, &s));
    EXPECT_EQ(0, KxShapeFromText(KX_TEXT_OGC, wkt, nullptr, s)) << wkt;
  }
  ~Shape() { KxShapeFree(s); }
  // The transfer form the client sends.
  std::vector<uint8_t> transfer_form() const {
    EXPECT_EQ(0, MUB_feature_compress(s, 0));
    const auto* at = static_cast<const uint8_t*>(s->data);
    return std::vector<uint8_t>(at, at + MUB_get_compressed_buffer_size(s));
  }
  // SQL Server's serialisation of a geometry value, as the DBMS answers a shape column.
  std::string geometry_value() const { return geometry_value_srid(0); }
  std::string geometry_value_srid(int32_t srid) const {
    int32_t size = 0;
    KxShapeGetSqlServerSize(s, KX_SQLSERVER_GEOMETRY, &size);
    std::string out(size_t(size), '\0');
    KxShapeToSqlServer(s, srid, KX_SQLSERVER_GEOMETRY, size, &size, reinterpret_cast<uint8_t*>(out.data()));
    return out;
  }
};

// The layer row of ROADS: a geometry layer of points, lines and areas (9) in the
// geographic system 4326 (its text as the projection library writes it).
inline std::vector<const char*> roads_row() {
  static const std::string text = [] {
    std::string out(3072, '\0');
    RqObject* cs = rq_factory_coordsys(4326);
    rq_coordsys_to_string(cs, out.data(), out.size());
    rq_coordsys_del(cs);
    return std::string(out.c_str());
  }();
  std::vector<const char*> row = msstest::layer_row("9", "ROADS", "SHAPE", "EDITOR1", false, "134217750");
  row[32] = text.c_str();
  return row;
}

// The registration of ROADS read by its name.
inline void roads_registration(Bed& bed) {
  bed.registration("ROADS", {"9", "ROADS", "EDITOR1", "gisdb", "OBJECTID", nullptr, "7", "1700000000", "DEFAULTS", "1",
                             nullptr});
}

// The columns of ROADS as registered, and as the DBMS describes them: nothing to write;
// the layers table asked whether its integer column OBJECTID is the layer's shape
// column, which it is not.
inline void roads_columns(Bed& bed) {
  bed.column_registry("ROADS", {{"OBJECTID", "2", "10", nullptr, "3", nullptr, nullptr},
                                {"NAME", "14", "20", nullptr, "4", nullptr, nullptr},
                                {"SHAPE", "8", nullptr, nullptr, "65540", "9", "roads"}});
  bed.catalog_columns("ROADS", {{"OBJECTID", "int", "0", "4", "10", "0", nullptr},
                                {"NAME", "nvarchar", "1", "40", "0", "0", nullptr},
                                {"SHAPE", "geometry", "1", "-1", "0", "0", nullptr}});
  bed.odbc.expect(
      "SELECT spatial_column FROM gisdb.vyr.VYR_layers WHERE database_name = ? AND table_name = ? AND owner = ? AND ( "
      "spatial_column = ?)");
  bed.odbc.binds({"GISDB", "ROADS", "EDITOR1", "OBJECTID"});
}

}  // namespace mssbed
