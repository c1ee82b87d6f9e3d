// A new layer takes a spatial reference equal to the one the client asked for, on an
// instance whose coordinate systems carry their seeded default references: the seeded
// row when the asked one equals it, a row of its own when the asked one differs from it
// in units, origin or z/m values, never the seeded row of the same system with other
// values (the client's integers would be read in another origin and scale).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "layers_fixture.h"

namespace vyr::pg::testing {
namespace {

constexpr int32_t kSeeded = 4326;

class LayerAskedSref : public Layers {
 protected:
  void SetUp() override {
    Layers::SetUp();
    // The install's seeding of a default reference per coordinate system.
    Session admin(db_->name());
    admin.get()->postgis_only = 1;
    admin.get()->open.system_tables = 1;
    ASSERT_EQ(DB_spatial_ref_create_default(admin.get()), 0) << why(admin.get());
    ASSERT_EQ(q("SELECT count(*) FROM public.vyr_spatial_references WHERE srid = " + std::to_string(kSeeded)), "1");
  }
  // The seeded row's values, as a client that asks for exactly them would send them.
  void asked_as_seeded(KxCoordRef* r) {
    const std::string row = "FROM public.vyr_spatial_references WHERE srid = " + std::to_string(kSeeded);
    auto value = [&](const char* column) {
      return std::strtod(q(std::string("SELECT ") + column + "::float8 " + row).c_str(), nullptr);
    };
    r->falsex = value("falsex"), r->falsey = value("falsey"), r->xyunits = value("xyunits");
    r->falsez = value("falsez"), r->zunits = value("zunits"), r->falsem = value("falsem"), r->munits = value("munits");
    // A tolerance stored as -1 was never set: the client leaves it unset (NaN) too.
    auto tolerance = [&](const char* column) {
      const double v = value(column);
      return v == -1 ? std::nan("") : v;
    };
    r->xy_cluster_tol = tolerance("COALESCE(xycluster_tol, 0)");
    r->z_cluster_tol = tolerance("COALESCE(zcluster_tol, 0)");
    r->m_cluster_tol = tolerance("COALESCE(mcluster_tol, 0)");
    const std::string text = q("SELECT srtext " + row);
    ASSERT_LT(text.size(), size_t(1024));
    std::snprintf(r->description, 1024, "%s", text.c_str());
    r->object_flags = KX_CR_PRECISION_32;
  }
  // origin x/y, xy units and z origin/units of the layer's spatial reference.
  std::string layer_sref(int32_t layer_id) {
    return q("SELECT s.falsex::float8 || ' ' || s.falsey::float8 || ' ' || s.xyunits::float8 || ' z ' || "
             "s.falsez::float8 || ' ' || s.zunits::float8 FROM public.vyr_spatial_references s JOIN vyr.vyr_layers l "
             "ON l.srid = s.srid WHERE l.layer_id = " +
             std::to_string(layer_id));
  }
};

TEST_F(LayerAskedSref, EachLayerTakesAReferenceEqualToTheAskedOne) {
  const std::string stored =
      q("SELECT falsex::float8 || ' ' || falsey::float8 || ' ' || xyunits::float8 || ' z ' || falsez::float8 || ' ' || "
        "zunits::float8 FROM public.vyr_spatial_references WHERE srid = " + std::to_string(kSeeded));
  const double stored_zunits =
      std::strtod(q("SELECT zunits::float8 FROM public.vyr_spatial_references WHERE srid = 4326").c_str(), nullptr);
  struct Case {
    const char* what;
    int32_t dims;  // layer flags of z and m
    double falsex, xyunits, zunits;  // 0: the seeded value
    bool takes_seeded;
  } cases[] = {
      {"equal to the seeded one", 0, 0, 0, 0, true},
      {"equal, with z and m", PG_LAYER_HAS_Z | PG_LAYER_HAS_M, 0, 0, 0, true},
      {"other units (the main job's)", 0, 0, 1e7, 0, false},
      {"other origin", 0, -200, 0, 0, false},
      {"other z units", PG_LAYER_HAS_Z | PG_LAYER_HAS_M, 0, 0, stored_zunits * 10, false},
      {"other units again: the row made before", 0, 0, 1e7, 0, false},
  };
  int32_t id = 0;
  std::string made_for_units;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++id;
    const std::string table = "t" + std::to_string(id);
    ASSERT_EQ(as_editor("CREATE TABLE editor1." + table + " (id integer, g geometry)"), "");
    LayerRecord l(id, "editor1", table.c_str(), "g", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_AREA | c.dims);
    KxCoordRef* r = l.rec.coordref;
    asked_as_seeded(r);
    if (c.falsex) r->falsex = r->falsey = c.falsex;
    if (c.xyunits) r->xyunits = c.xyunits;
    if (c.zunits) r->zunits = c.zunits;
    ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, l.rec.layer_id), "");
    ASSERT_EQ(DB_sp_layers_def_insert(inst(), &l.rec), 0) << why(inst());
    const int32_t srid = std::atoi(layer_row(id, "srid").c_str());
    EXPECT_EQ(srid, l.rec.coordref->srid) << "the caller's reference carries the layer's srid";
    if (c.takes_seeded) {
      EXPECT_EQ(srid, kSeeded);
      continue;
    }
    EXPECT_NE(srid, kSeeded);
    EXPECT_NE(layer_sref(id), stored);
    auto value = [&](const char* column) {
      return std::strtod(q(std::string("SELECT ") + column + "::float8 FROM public.vyr_spatial_references WHERE srid = " +
                           std::to_string(srid)).c_str(), nullptr);
    };
    EXPECT_EQ(value("falsex"), r->falsex);
    EXPECT_EQ(value("falsey"), r->falsey);
    EXPECT_EQ(value("xyunits"), r->xyunits);
    if (c.dims) {
      EXPECT_EQ(value("zunits"), r->zunits);
    }
    // The row made names the same coordinate system, so its PostGIS srid is the system's.
    EXPECT_EQ(q("SELECT cs_id FROM public.vyr_spatial_references WHERE srid = " + std::to_string(srid)),
              std::to_string(kSeeded));
    if (c.xyunits == 1e7) {
      if (made_for_units.empty()) made_for_units = std::to_string(srid);
      EXPECT_EQ(std::to_string(srid), made_for_units) << "an equal row is found, not made twice";
    }
  }
  EXPECT_EQ(q("SELECT count(*) FROM public.vyr_spatial_references WHERE xyunits = 1e7"), "1");
}

}  // namespace
}  // namespace vyr::pg::testing
