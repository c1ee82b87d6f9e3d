// A layer's whole road through the back-end's exports on connections opened as the
// server opens them: made on one connection, found on another once the layers stamp
// moves, switched to load-only mode and back, and deleted, leaving the engine's
// catalogue and the user's indexes as they were. Then the operations that name a
// layer by its id alone.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "layers_fixture.h"
#include "vyr/instance_hooks.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"

namespace vyr::pg::testing {
namespace {

class LayerRoad : public Layers {
 protected:
  std::unique_ptr<ServerConnection> connect(const std::string& user) {
    auto c = std::make_unique<ServerConnection>(db_->name(), user, &server_);
    EXPECT_EQ(c->rc(), 0) << user;
    return c;
  }
  std::string indexes(const std::string& table) {
    return q("SELECT coalesce(string_agg(indexname || ':' || indexdef, E'\\n' ORDER BY indexname), '') FROM "
             "pg_indexes WHERE schemaname = 'editor1' AND tablename = '" + table + "'");
  }
  // The engine's catalogue rows a layer may touch.
  std::string catalogue() {
    return q("SELECT (SELECT count(*) FROM vyr.vyr_layers) || '/' || (SELECT count(*) FROM "
             "public.vyr_spatial_references) || '/' || (SELECT count(*) FROM vyr.vyr_table_registry) || '/' || "
             "(SELECT count(*) FROM vyr.vyr_geometry_columns WHERE f_table_name = 'mains')");
  }
  StampServer server_;
};

TEST_F(LayerRoad, MadeFoundElsewhereSwitchedAndDeletedLeavesTheCatalogueAsItWas) {
  as_editor("CREATE TABLE editor1.mains (objectid integer NOT NULL, label text, shape geometry(LineStringZ, 4326));"
            "INSERT INTO editor1.mains VALUES (1, 'a', ST_GeomFromText('LINESTRING Z (1 2 3, 4 6 5)', 4326)), "
            "(2, 'b', ST_GeomFromText('LINESTRING Z (2 1 7, 3 3 9)', 4326)), (3, 'c', NULL)");
  const std::string catalogue_before = catalogue(), indexes_before = indexes("mains");
  auto maker = connect("editor1");
  auto other = connect("editor1");
  ASSERT_EQ(maker->rc(), 0);
  ASSERT_EQ(other->rc(), 0);
  QO_LAYER* seen = nullptr;
  EXPECT_EQ(DB_layer_get_info(other->get(), nullptr, 31, &seen), QO_LAYER_NOEXIST);

  LayerRecord l(31, "editor1", "mains", "shape", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_LINE | PG_LAYER_HAS_Z);
  l.rec.gsize1 = 0;
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, l.rec.layer_id), "");
  ASSERT_EQ(DB_sp_layers_def_insert(maker->get(), &l.rec), 0) << why(maker->get());
  ASSERT_EQ(DB_layer_alter_user_table(maker->get(), &l.rec, nullptr), 0) << why(maker->get());
  const std::string indexes_layer = indexes("mains");
  EXPECT_NE(indexes_layer.find("a31_ix1:CREATE INDEX a31_ix1 ON editor1.mains USING gist (shape)"), std::string::npos)
      << indexes_layer;

  // Found on the other connection once the stamp moves, extent of the shapes included:
  // the maker's transaction is over, nothing of it still waits for a commit.
  server_.stamp = 2;
  ASSERT_EQ(DB_layer_get_info(other->get(), nullptr, 31, &seen), 0) << why(other->get());
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(std::u16string(seen->table_name), u"mains");
  EXPECT_EQ(std::u16string(seen->spatial_column), u"shape");
  EXPECT_EQ(seen->coordref->srid, l.rec.coordref->srid);
  EXPECT_EQ(q("SELECT cs_id FROM public.vyr_spatial_references WHERE srid = " + std::to_string(seen->coordref->srid)),
            "4326");
  EXPECT_DOUBLE_EQ(seen->minx, 1);
  EXPECT_DOUBLE_EQ(seen->miny, 1);
  EXPECT_DOUBLE_EQ(seen->maxx, 4);
  EXPECT_DOUBLE_EQ(seen->maxy, 6);
  EXPECT_DOUBLE_EQ(seen->minz, 3);
  EXPECT_DOUBLE_EQ(seen->maxz, 9);
  QO_LAYER* by_name = nullptr;
  ASSERT_EQ(DB_layer_get_info_by_table_name(other->get(), nullptr, u"MAINS", nullptr, u"editor1", &by_name), 0);
  EXPECT_EQ(by_name, seen);
  // The other connection can lock the layer's row: the maker holds nothing.
  EXPECT_EQ(pq_exec(pq_conninfo(db_->name(), "vyr"),
                    "SET lock_timeout = '5s'; SELECT layer_id FROM vyr.vyr_layers WHERE layer_id = 31 FOR UPDATE"),
            "31");

  // Load-only mode takes the spatial index away; normal mode puts back exactly it.
  ASSERT_EQ(DB_layer_set_load_only_mode(maker->get(), &l.rec, nullptr, 0), 0) << why(maker->get());
  EXPECT_EQ(indexes("mains"), indexes_before);
  ASSERT_EQ(DB_layer_set_normal_io_mode(maker->get(), &l.rec, nullptr, 0), 0) << why(maker->get());
  EXPECT_EQ(indexes("mains"), indexes_layer);

  // Deleted as the server deletes a layer: index, layer tables, row.
  ASSERT_EQ(DB_table_drop_spatial_index(maker->get(), u"editor1.mains", u"shape"), 0) << why(maker->get());
  ASSERT_EQ(DB_layer_drop_tables(maker->get(), 31), 0) << why(maker->get());
  ASSERT_EQ(DB_sp_layers_def_delete(maker->get(), 31), 0) << why(maker->get());
  // The spatial reference made for the layer goes once no layer uses it.
  ASSERT_EQ(DB_spatial_ref_delete(maker->get(), l.rec.coordref->srid), 0) << why(maker->get());
  EXPECT_EQ(catalogue(), catalogue_before);
  EXPECT_EQ(indexes("mains"), indexes_before);
  EXPECT_EQ(as_editor("SELECT count(*) FILTER (WHERE shape IS NOT NULL) FROM editor1.mains"), "2");
  server_.stamp = 3;
  EXPECT_EQ(DB_layer_get_info(other->get(), nullptr, 31, &seen), QO_LAYER_NOEXIST);
}

// Each operation that names a layer by id reads it through the layer cache: an unknown id
// is refused before anything changes, a known one acts on the layer's own table.
TEST_F(LayerRoad, OperationsByLayerId) {
  as_editor("CREATE TABLE editor1.mains (objectid integer NOT NULL, shape geometry(Point, 4326));"
            "INSERT INTO editor1.mains SELECT g, ST_SetSRID(ST_MakePoint(g, g), 4326) FROM generate_series(1, 7) g");
  auto c = connect("editor1");
  ASSERT_EQ(c->rc(), 0);
  DB_INSTANCE* inst = c->get();
  LayerRecord l(32, "editor1", "mains", "shape", QO_STORAGE_GEOMETRY_TYPE | PG_LAYER_POINT);
  l.rec.gsize1 = 0;
  ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, l.rec.layer_id), "");
  ASSERT_EQ(DB_sp_layers_def_insert(inst, &l.rec), 0) << why(inst);
  ASSERT_EQ(DB_layer_enable_attr_indices(inst, &l.rec), 0) << why(inst);
  DB_REGINFO reg{};
  reg.registration_id = 4;
  wcopy_utf8(reg.owner, DB_REGINFO_NAME_LEN, "editor1");
  wcopy_utf8(reg.table_name, DB_REGINFO_TABLE_LEN, "mains");
  wcopy_utf8(reg.rowid_column, DB_REGINFO_NAME_LEN, "objectid");
  const std::string state =
      "SELECT (SELECT count(*) FROM pg_indexes WHERE indexname = 'a32_ix1') || '/' || "
      "(SELECT count(*) FILTER (WHERE shape IS NOT NULL) FROM editor1.mains)";
  ASSERT_EQ(as_editor(state), "1/7");

  struct Case {
    const char* what;
    int (*run)(DB_INSTANCE*, int32_t, DB_REGINFO*);
    int rc_unknown;
    const char* after;  // index count / rows with shapes
  } cases[] = {
      {"disable the spatial index", [](DB_INSTANCE* i, int32_t id, DB_REGINFO*) { return DB_layer_disable_attr_indices(i, id); },
       QO_LAYER_NOEXIST, "0/7"},
      {"drop the layer tables", [](DB_INSTANCE* i, int32_t id, DB_REGINFO*) { return DB_layer_drop_tables(i, id); },
       QO_LAYER_NOEXIST, "0/7"},
      {"truncate the shapes", [](DB_INSTANCE* i, int32_t id, DB_REGINFO* r) { return DB_layer_truncate(i, id, r); },
       QO_LAYER_NOEXIST, "0/0"},
  };
  for (const Case& k : cases) {
    const std::string before = as_editor(state);
    EXPECT_EQ(k.run(inst, 99, &reg), k.rc_unknown) << k.what;
    EXPECT_EQ(as_editor(state), before) << k.what;
    EXPECT_EQ(k.run(inst, 32, &reg), 0) << k.what << ": " << why(inst);
    EXPECT_EQ(as_editor(state), k.after) << k.what;
  }
}

}  // namespace
}  // namespace vyr::pg::testing
