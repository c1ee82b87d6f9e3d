// The common layer cache on the real server, through connections opened by the library's
// own open: lookups by name and by id with revalidation, the layer listing in name order
// with each user's privileges, the layers of a query's tables, and the catalogue's
// spatial columns standing in for layers when the engine's tables are absent.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine_db.h"
#include "spatial_ref/pg_coordsys.h"
#include "connection/pg_db_stream.h"
#include "statement/pg_dbms.h"
#include "layers/pg_layer_cache.h"
#include "instance/pg_backend_services.h"
#include "layers/pg_layers.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "stream/pg_stream_columns.h"
#include "vyr/backend_api.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/backend.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"

namespace vyr::pg::testing {
namespace {

std::u16string W(const std::string& s) { return from_utf8(s); }
std::string N(const VYRWCHAR* s) {
  std::string out;
  out = vyr::core::narrow(s);
  return out;
}

// What the server process would answer through the instance hooks.
struct FakeServer {
  int64_t stamp = 1;
  std::set<std::string> registered;  // tables with a layer, as the client names them
  static int64_t layer_stamp(void* ctx, int32_t) { return static_cast<FakeServer*>(ctx)->stamp; }
  static int32_t registration(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
    auto* self = static_cast<FakeServer*>(ctx);
    if (!self->registered.count(N(table))) return QO_TABLE_NOREGISTERED;
    out->registration_id = 1;
    out->object_flags = REG_FLAG_HAS_LAYER;
    return 0;
  }
  // The column registry of registered tables, as the client names them.
  std::map<std::string, std::vector<DB_COLUMN_REGINFO>> columns;
  int column_calls = 0;
  static int32_t column_defs(void* ctx, const VYRWCHAR* table, DB_COLUMN_REGINFO** out, int16_t* count) {
    auto* self = static_cast<FakeServer*>(ctx);
    ++self->column_calls;
    auto it = self->columns.find(N(table));
    if (it == self->columns.end()) return QO_TABLE_NOREGISTERED;
    size_t n = it->second.size();
    *out = static_cast<DB_COLUMN_REGINFO*>(std::malloc(n * sizeof(DB_COLUMN_REGINFO)));
    std::memcpy(*out, it->second.data(), n * sizeof(DB_COLUMN_REGINFO));
    *count = int16_t(n);
    return 0;
  }
  static void release_columns(int16_t, DB_COLUMN_REGINFO* records) { std::free(records); }
  // Registrations by id.
  std::map<int64_t, DB_REGINFO> by_id;
  static int32_t registration_by_id(void* ctx, int64_t id, DB_REGINFO* out) {
    auto* self = static_cast<FakeServer*>(ctx);
    auto it = self->by_id.find(id);
    if (it == self->by_id.end()) return QO_TABLE_NOREGISTERED;
    *out = it->second;
    return 0;
  }
};

// A connection opened and initialised as the server opens one.
class Connection {
 public:
  Connection(const std::string& db, const std::string& user, FakeServer* server) {
    std::u16string wdb = W(db), wu = W(user), pw = W(role_password(user));
    std::u16string target = W(std::string("127.0.0.1,") + std::getenv("PGPORT"));
    std::memset(&hooks_, 0, sizeof hooks_);
    hooks_.server_context = server;
    hooks_.layer_stamp_hook = FakeServer::layer_stamp;
    hooks_.registration_by_name_hook = FakeServer::registration;
    hooks_.registration_by_id_hook = FakeServer::registration_by_id;
    hooks_.column_defs_hook = FakeServer::column_defs;
    hooks_.column_defs_release = FakeServer::release_columns;
    std::memcpy(hooks_.server_part, target.c_str(), (target.size() + 1) * sizeof(VYRWCHAR));
    rc_ = DB_instance_open("pg", u"vyr", wdb.c_str(), wu.c_str(), pw.c_str(), &hooks_, 0, &inst_, nullptr);
    if (rc_ != 0) return;
    std::memset(&config_, 0, sizeof config_);
    config_.autocommit = 1000;
    config_.maxarraysize = 100;
    rc_ = DB_instance_init(inst_, &config_);
  }
  ~Connection() {
    if (inst_) DB_instance_close(inst_);
  }
  int rc() const { return rc_; }
  DB_INSTANCE* get() const { return inst_; }

 private:
  DB_INSTANCE_HOOKS hooks_;
  DB_SERVER_CONFIG config_;
  DB_INSTANCE* inst_ = nullptr;
  int rc_ = -1;
};

// A caller's layer record with references of its own.
struct CallerLayer {
  QO_LAYER rec = {};
  CallerLayer() {
    EXPECT_EQ(db_coordref_create_with_text(&rec.coordref, 1024), 0);
    EXPECT_EQ(db_coordref_create_with_text(&rec.secondary_coordref, 1024), 0);
  }
  ~CallerLayer() {
    db_coordref_free_with_text(rec.coordref);
    db_coordref_free_with_text(rec.secondary_coordref);
  }
};

// editor1 owns four layer tables: alpha (id 9), parcels (8), roads (7) and twin with
// two spatial columns (10, 11). editor2 may read parcels and read and update roads.
class LayerCache : public EngineDbTest<2> {
 protected:
  static bool build_template(const std::string& db) {
    if (!EngineDbTest<2>::build_template(db)) return false;
    Session s(db);
    std::string authority;
    int32_t code = 0;
    int rc = db_coordsys_get_authority(s.get(), "", QO_STORAGE_STGEOM_TYPE, &authority, &code);
    EXPECT_EQ(rc, 0) << "unknown coordinate system";
    return rc == 0;
  }
  static void SetUpTestSuite() { tpl_ = shared_template("engine_layers", build_template); }

  void SetUp() override {
    EngineDbTest<2>::SetUp();
    as_editor(
        "CREATE TABLE editor1.roads (id integer, shape geometry(LineString, 4326));"
        "CREATE TABLE editor1.parcels (id integer, shape geometry(Polygon, 4326));"
        "CREATE TABLE editor1.alpha (id integer, g geometry(Point, 4326));"
        "CREATE TABLE editor1.twin (id integer, a geometry(Point, 4326), b geometry(Point, 4326));"
        "GRANT USAGE ON SCHEMA editor1 TO editor2;"
        "GRANT SELECT ON editor1.parcels TO editor2;"
        "GRANT SELECT, UPDATE ON editor1.roads TO editor2");
    Session s(db_->name(), "editor1", role_password("editor1").c_str());
    ASSERT_TRUE(s.ok());
    DB_INSTANCE* i = s.get();
    i->postgis_only = 1;
    i->open.system_tables = 1;
    ASSERT_EQ(db_get_postgis_version(i, i->postgis_version), 0);
    struct {
      int32_t id;
      const char* table;
      const char* column;
      int32_t kind;
    } layers[] = {{7, "roads", "shape", PG_LAYER_LINE},  {8, "parcels", "shape", PG_LAYER_AREA},
                  {9, "alpha", "g", PG_LAYER_POINT},     {10, "twin", "a", PG_LAYER_POINT},
                  {11, "twin", "b", PG_LAYER_POINT}};
    for (const auto& l : layers) {
      CallerLayer r;
      r.rec.layer_id = l.id;
      wcopy_utf8(r.rec.owner, QO_LAYER_NAME_LEN, "editor1");
      wcopy_utf8(r.rec.table_name, QO_LAYER_TABLE_LEN, l.table);
      wcopy_utf8(r.rec.spatial_column, QO_LAYER_NAME_LEN, l.column);
      r.rec.eflags = QO_STORAGE_GEOMETRY_TYPE | l.kind;
      r.rec.minx = r.rec.miny = r.rec.minz = r.rec.minm = PG_EMPTY_MIN;
      r.rec.maxx = r.rec.maxy = r.rec.maxz = r.rec.maxm = PG_EMPTY_MAX;
      r.rec.gsize1 = -2;
      r.rec.minimum_id = 1;
      ASSERT_EQ(db_coordref_set_geographic_default(r.rec.coordref), 0);
      ASSERT_EQ(give_drawn_id(db_->name(), "editor1", 5, r.rec.layer_id), "");
      ASSERT_EQ(DB_sp_layers_def_insert(i, &r.rec), 0) << l.table;
    }
  }
  std::string as_editor(const std::string& sql) { return pq_exec(pq_conninfo(db_->name(), "editor1"), sql); }
  std::unique_ptr<Connection> connect(const std::string& user) {
    auto c = std::make_unique<Connection>(db_->name(), user, &server_);
    EXPECT_EQ(c->rc(), 0) << user;
    return c;
  }

  FakeServer server_;
};

TEST_F(LayerCache, OpenInstallsTheCatalogueServicesAndCloseTakesThemOut) {
  auto c = connect("editor1");
  ASSERT_EQ(c->rc(), 0);
  EXPECT_EQ(c->get()->common.backend, db_backend_services());
  EXPECT_NE(db_get_layer_cache_handle(c->get()), nullptr);
  EXPECT_EQ(c->get()->common.backend->dbms_id(), 11);
  EXPECT_EQ(N(c->get()->common.backend->layers_table(c->get()).c_str()), "vyr.vyr_layers");
}

TEST_F(LayerCache, TheOpenWarmsThePrimaryAndTheFirstLookupReadsItsOwnRow) {
  auto c = connect("editor1");
  ASSERT_EQ(c->rc(), 0);
  DB_INSTANCE* inst = c->get();
  // The open leaves its warming statements answering on the primary.
  EXPECT_GT(inst->primary_warming, 0);
  QO_LAYER* parcels = nullptr;
  ASSERT_EQ(DB_layer_get_info_by_table_name(inst, nullptr, u"parcels", u"shape", u"editor1", &parcels), 0)
      << N(inst->common.xerr.message);
  EXPECT_EQ(inst->primary_warming, 0);
  EXPECT_EQ(parcels->layer_id, 8);
  EXPECT_EQ(N(parcels->table_name), "parcels");
  int16_t n = 0;
  DB_COLUMN_DEF* cols = nullptr;
  ASSERT_EQ(DB_table_describe_from_dbms(inst, u"editor1.parcels", nullptr, &n, &cols), 0);
  EXPECT_EQ(n, 2);
  std::free(cols);
}

TEST_F(LayerCache, LookupsByNameAndIdAreServedAndRevalidatedByTheCache) {
  auto c = connect("editor1");
  ASSERT_EQ(c->rc(), 0);
  DB_INSTANCE* inst = c->get();

  QO_LAYER* roads = nullptr;
  ASSERT_EQ(DB_layer_get_info_by_table_name(inst, nullptr, u"ROADS", u"Shape", u"editor1", &roads), 0)
      << N(inst->common.xerr.message);
  ASSERT_NE(roads, nullptr);
  EXPECT_EQ(roads->layer_id, 7);
  EXPECT_EQ(N(roads->owner) + "." + N(roads->table_name) + "." + N(roads->spatial_column), "editor1.roads.shape");
  EXPECT_EQ(N(roads->database_name), db_->name());
  EXPECT_TRUE(roads->eflags & QO_STORAGE_GEOMETRY_TYPE);
  EXPECT_EQ(roads->privileges, 30);
  EXPECT_EQ(roads->minimum_id, 1);
  // Empty z and m ranges are NULL in the row and the empty values in the record.
  EXPECT_EQ(roads->minz, PG_EMPTY_MIN);
  EXPECT_EQ(roads->maxm, PG_EMPTY_MAX);
  ASSERT_NE(roads->coordref, nullptr);
  EXPECT_GT(roads->coordref->srid, 0);
  EXPECT_EQ(std::to_string(roads->coordref->srid),
            q("SELECT srid FROM vyr.vyr_layers WHERE layer_id = 7"));
  EXPECT_NE(std::string(roads->coordref->description).find("GEOGCS"), std::string::npos);
  // Origins, units and tolerances as the spatial reference keeps them (numeric columns).
  std::string sr = q("SELECT falsex || '|' || xyunits || '|' || xycluster_tol FROM public.vyr_spatial_references "
                     "WHERE srid = " + std::to_string(roads->coordref->srid));
  EXPECT_EQ(sr, std::to_string(int64_t(roads->coordref->falsex)) + "|" +
                    std::to_string(int64_t(roads->coordref->xyunits)) + "|" + sr.substr(sr.rfind('|') + 1));
  EXPECT_DOUBLE_EQ(roads->coordref->xy_cluster_tol, std::stod(sr.substr(sr.rfind('|') + 1)));
  EXPECT_GT(roads->coordref->xy_round, 0);

  // By id, by a qualified name under another default owner, and without a column: the
  // same cached record.
  QO_LAYER* again = nullptr;
  EXPECT_EQ(DB_layer_get_info(inst, nullptr, 7, &again), 0);
  EXPECT_EQ(again, roads);
  EXPECT_EQ(DB_layer_get_info_by_table_name(inst, nullptr, u"editor1.roads", nullptr, u"editor2", &again), 0);
  EXPECT_EQ(again, roads);
  QO_LAYER* parcels = nullptr;
  ASSERT_EQ(DB_layer_get_info(inst, nullptr, 8, &parcels), 0);
  EXPECT_EQ(N(parcels->table_name), "parcels");
  EXPECT_NE(parcels, roads);

  // The caller's own record: values copied, its references kept.
  CallerLayer view;
  KxCoordRef* mine = view.rec.coordref;
  ASSERT_EQ(DB_layer_view_get_info(inst, nullptr, 9, &view.rec), 0);
  EXPECT_EQ(N(view.rec.table_name), "alpha");
  EXPECT_EQ(view.rec.coordref, mine);
  EXPECT_EQ(view.rec.coordref->srid, std::stoi(q("SELECT srid FROM vyr.vyr_layers WHERE layer_id = 9")));

  // While the server's stamp stands the cache answers; a new stamp reads the row again.
  q("UPDATE vyr.vyr_layers SET description = 'renamed roads' WHERE layer_id = 7");
  ASSERT_EQ(DB_layer_get_info(inst, nullptr, 7, &again), 0);
  EXPECT_EQ(N(again->description), "");
  server_.stamp = 2;
  ASSERT_EQ(DB_layer_get_info(inst, nullptr, 7, &again), 0);
  EXPECT_EQ(again, roads);
  EXPECT_EQ(N(again->description), "renamed roads");

  // Nothing there.
  EXPECT_EQ(DB_layer_get_info(inst, nullptr, 99, &again), QO_LAYER_NOEXIST);
  EXPECT_EQ(DB_layer_get_info_by_table_name(inst, nullptr, u"roads", u"other", u"editor1", &again),
            QO_LAYER_NOEXIST);
  EXPECT_EQ(DB_layer_get_info_by_table_name(inst, nullptr, u"nosuch", nullptr, u"editor1", &again),
            QO_LAYER_NOEXIST);
}

// The layer stamps count DBMS seconds: a row this connection rewrites in the second its
// record was read leaves the stamp as it was. Held here, the stamp still lets no write
// go unseen: the next look-up, by id or by name, reads the row as written, into the
// record it already had. A refused write reads nothing again.
TEST_F(LayerCache, ALayerWrittenUnderTheSameStampIsReadAsWritten) {
  auto c = connect("editor1");
  ASSERT_EQ(c->rc(), 0);
  DB_INSTANCE* inst = c->get();
  QO_LAYER* roads = nullptr;
  ASSERT_EQ(DB_layer_get_info(inst, nullptr, 7, &roads), 0) << N(inst->common.xerr.message);
  ASSERT_NE(roads, nullptr);
  const std::string row_flags = "SELECT eflags FROM vyr.vyr_layers WHERE layer_id = 7";
  struct Case {
    const char* what;
    std::function<int(QO_LAYER&)> write;
    int rc;
    const char* description;  // of the record after the write
    double minx;
  } cases[] = {
      {"definition updated",
       [&](QO_LAYER& l) {
         wcopy_utf8(l.description, QO_LAYER_DESC_LEN, "roads of the week");
         l.eflags |= PG_LAYER_NO_INDEX_BUILD;
         return DB_sp_layers_def_update(inst, &l);
       },
       0, "roads of the week", PG_EMPTY_MIN},
      {"definition refused for another database",
       [&](QO_LAYER& l) {
         wcopy_utf8(l.description, QO_LAYER_DESC_LEN, "never written");
         wcopy_utf8(l.database_name, QO_LAYER_NAME_LEN, "elsewhere");
         return DB_sp_layers_def_update(inst, &l);
       },
       QO_INVALID_DATABASE, "roads of the week", PG_EMPTY_MIN},
      {"extent grown",
       [&](QO_LAYER&) {
         const double envelope[4] = {-5, -6, 7, 8}, ranges[4] = {0, 0, -1, -1};
         return DB_sp_layers_def_update_extent(inst, 7, envelope, ranges);
       },
       0, "roads of the week", -5},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    QO_LAYER change = *roads;
    ASSERT_EQ(k.write(change), k.rc) << N(inst->common.xerr.message);
    EXPECT_EQ(server_.stamp, 1) << "the stamp stands";
    QO_LAYER* by_id = nullptr;
    ASSERT_EQ(DB_layer_get_info(inst, nullptr, 7, &by_id), 0);
    EXPECT_EQ(by_id, roads) << "the record stays where it was";
    EXPECT_EQ(N(by_id->description), k.description);
    EXPECT_EQ(by_id->minx, k.minx);
    EXPECT_TRUE(by_id->eflags & PG_LAYER_NO_INDEX_BUILD);
    EXPECT_EQ(std::to_string(by_id->eflags), q(row_flags));
    QO_LAYER* by_name = nullptr;
    ASSERT_EQ(DB_layer_get_info_by_table_name(inst, nullptr, u"roads", u"shape", u"editor1", &by_name), 0);
    EXPECT_EQ(by_name, roads);
  }
}

TEST_F(LayerCache, AnotherUserSeesOnlyWhatWasGranted) {
  auto c = connect("editor2");
  ASSERT_EQ(c->rc(), 0);
  DB_INSTANCE* inst = c->get();
  QO_LAYER* l = nullptr;
  ASSERT_EQ(DB_layer_get_info_by_table_name(inst, nullptr, u"editor1.roads", u"shape", u"editor2", &l), 0);
  EXPECT_EQ(l->privileges, QO_PRIV_SELECT | QO_PRIV_UPDATE);
  ASSERT_EQ(DB_layer_get_info(inst, nullptr, 8, &l), 0);
  EXPECT_EQ(l->privileges, QO_PRIV_SELECT);
  // No grant at all: the layer is refused, not cached.
  EXPECT_EQ(DB_layer_get_info(inst, nullptr, 9, &l), QO_NO_PERMISSIONS);
}

// Every listed layer with its privileges; -25 for one the user may not see.
std::vector<std::string> list_all(DB_INSTANCE* inst) {
  std::vector<std::string> out;
  CallerLayer rec;
  int rc = DB_layer_first(inst, &rec.rec);
  for (; rc == 0 || rc == QO_NO_PERMISSIONS; rc = DB_layer_next(inst, &rec.rec))
    out.push_back(N(rec.rec.table_name) + "." + N(rec.rec.spatial_column) + "=" +
                  (rc == 0 ? std::to_string(rec.rec.privileges) : "refused"));
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  return out;
}

TEST_F(LayerCache, ListingRunsInNameOrderWithEachUsersPrivileges) {
  auto owner = connect("editor1");
  auto other = connect("editor2");
  ASSERT_EQ(owner->rc(), 0);
  ASSERT_EQ(other->rc(), 0);
  // Name order, not layer-id order.
  EXPECT_EQ(list_all(owner->get()),
            (std::vector<std::string>{"alpha.g=30", "parcels.shape=30", "roads.shape=30", "twin.a=30", "twin.b=30"}));
  EXPECT_EQ(common_state(owner->get())->layer_listing, nullptr);
  // A grant on one table gives nothing on the others.
  EXPECT_EQ(list_all(other->get()), (std::vector<std::string>{"alpha.g=refused", "parcels.shape=2", "roads.shape=6",
                                                              "twin.a=refused", "twin.b=refused"}));
  // A layer marked select-only keeps only SELECT, also for its owner.
  q("UPDATE vyr.vyr_layers SET eflags = eflags | " + std::to_string(QO_LAYER_SELECT_ONLY) + " WHERE layer_id = 7");
  EXPECT_EQ(list_all(owner->get())[2], "roads.shape=2");
  EXPECT_EQ(list_all(other->get())[2], "roads.shape=2");

  // A listing left open is freed at close; an empty listing ends at once.
  CallerLayer rec;
  ASSERT_EQ(DB_layer_first(owner->get(), &rec.rec), 0);
  EXPECT_NE(common_state(owner->get())->layer_listing, nullptr);
  q("DELETE FROM vyr.vyr_layers");
  EXPECT_EQ(DB_layer_first(other->get(), &rec.rec), QO_NO_MORE_ROWS);
  EXPECT_EQ(DB_layer_next(other->get(), &rec.rec), QO_NO_MORE_ROWS);
}

// A stream of a connection, closed and freed as the server does.
struct Stream {
  DB_STREAM* s = nullptr;
  explicit Stream(DB_INSTANCE* inst) {
    DB_STREAM_OPTIONS options;
    std::memset(&options, 0, sizeof options);
    options.maxarraysize = 100;
    DB_STREAM_CALLER caller{u"editor1", "1_1"};
    EXPECT_EQ(DB_stream_init(&s, inst, &caller, &options), 0);
  }
  ~Stream() {
    if (!s) return;
    DB_stream_free(s);
    std::free(s);
  }
};

TEST_F(LayerCache, LayersOfAQueryBindEveryTable) {
  server_.registered = {"roads", "parcels", "twin"};
  {
    auto c = connect("editor1");
    ASSERT_EQ(c->rc(), 0);
    DB_INSTANCE* inst = c->get();
    Stream stream(inst);
    ASSERT_NE(stream.s, nullptr);
    // The second table's names are bound to markers of their own.
    const VYRWCHAR* tables[] = {u"roads", u"parcels"};
    const VYRWCHAR* columns[] = {u"id", u"parcels.shape"};
    ASSERT_EQ(db_layer_cache_load_tables(inst, stream.s, 2, columns, 2, tables), 0) << N(inst->common.xerr.message);
    ASSERT_NE(db_stream_get_layer(stream.s), nullptr);
    EXPECT_EQ(db_stream_get_layer(stream.s)->layer_id, 8);
    // "*" names both spatial columns of one table.
    const VYRWCHAR* twin[] = {u"twin"};
    const VYRWCHAR* star[] = {u"*"};
    EXPECT_EQ(db_layer_cache_load_tables(inst, stream.s, 1, star, 1, twin), QO_MULTIPLE_SPATIAL_COLUMNS);
    EXPECT_EQ(db_stream_get_layer(stream.s), nullptr);
  }
  // One column of the two, qualified by owner and table.
  auto c = connect("editor1");
  ASSERT_EQ(c->rc(), 0);
  Stream stream(c->get());
  const VYRWCHAR* twin[] = {u"twin"};
  const VYRWCHAR* one[] = {u"editor1.twin.b"};
  EXPECT_EQ(db_layer_cache_load_tables(c->get(), stream.s, 1, one, 1, twin), 0);
  ASSERT_NE(db_stream_get_layer(stream.s), nullptr);
  EXPECT_EQ(db_stream_get_layer(stream.s)->layer_id, 11);
}

// One connection caches both spatial columns of twin; each column still finds its own
// layer, and "*" is refused, from the cache as from the catalogue.
TEST_F(LayerCache, BothSpatialColumnsCachedOnOneConnection) {
  server_.registered = {"twin"};
  auto c = connect("editor1");
  ASSERT_EQ(c->rc(), 0);
  DB_INSTANCE* inst = c->get();
  Stream stream(inst);
  ASSERT_NE(stream.s, nullptr);
  const VYRWCHAR* twin[] = {u"twin"};
  const VYRWCHAR* star[] = {u"*"};
  struct Case {
    const VYRWCHAR* column;
    int expected;
    int32_t layer;  // 0: none
  } cases[] = {{u"a", 0, 10}, {u"*", QO_MULTIPLE_SPATIAL_COLUMNS, 0}, {u"b", 0, 11},
               {u"a", 0, 10}, {u"editor1.twin.b", 0, 11}, {u"*", QO_MULTIPLE_SPATIAL_COLUMNS, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(N(k.column));
    const VYRWCHAR* columns[] = {k.column};
    EXPECT_EQ(db_layer_cache_load_tables(inst, stream.s, 1, columns, 1, twin), k.expected)
        << N(inst->common.xerr.message);
    QO_LAYER* layer = db_stream_get_layer(stream.s);
    EXPECT_EQ(layer ? layer->layer_id : 0, k.layer);
  }
  EXPECT_EQ(db_layer_cache_load_tables(inst, stream.s, 1, star, 1, twin), QO_MULTIPLE_SPATIAL_COLUMNS);
}

// Caching every layer at start-up reads each of the database's layers into the cache.
TEST_F(LayerCache, CacheAllLayersFillsTheCache) {
  auto c = connect("editor1");
  ASSERT_EQ(c->rc(), 0);
  DB_INSTANCE* inst = c->get();
  ASSERT_EQ(DB_cache_all_layers(inst), 0) << N(inst->common.xerr.message);
  EXPECT_EQ(db_layer_cache_in_use(inst), 5);
  QO_LAYER* b = nullptr;
  ASSERT_EQ(DB_layer_get_info_by_table_name(inst, nullptr, u"twin", u"b", u"editor1", &b), 0);
  EXPECT_EQ(b->layer_id, 11);
  EXPECT_EQ(db_layer_cache_in_use(inst), 5);
}

// Without the engine's tables the catalogue's spatial columns are the layers.
TEST_F(LayerCache, WithoutTheEngineTablesSpatialColumnsAreDiscovered) {
  as_editor("CREATE TABLE editor1.loose (id integer, g geometry)");
  Session s(db_->name(), "editor1", role_password("editor1").c_str());
  ASSERT_TRUE(s.ok());
  DB_INSTANCE* inst = s.get();
  inst->open.system_tables = 0;
  db_backend_services_install(inst);
  ASSERT_EQ(db_layer_cache_init(inst, 0), 0);

  CallerLayer rec;
  QO_LAYER* out = &rec.rec;
  LAYER_QUERY_PARAMS filter = {};
  wcopy_utf8(filter.table_name, QO_LAYER_TABLE_LEN, "LOOSE");
  ASSERT_EQ(db_layer_get_info(inst, nullptr, nullptr, &out, &filter, LAYER_STORE_ADD, 0), 0)
      << N(inst->common.xerr.message);
  EXPECT_EQ(N(filter.table_name), "loose");  // folded in the filter itself
  EXPECT_EQ(rec.rec.layer_id, 0);
  EXPECT_EQ(N(rec.rec.owner) + "." + N(rec.rec.table_name) + "." + N(rec.rec.spatial_column), "editor1.loose.g");
  // An empty generic column: every shape kind and multipart.
  EXPECT_EQ(rec.rec.eflags, QO_STORAGE_GEOMETRY_TYPE | PG_DISCOVERED_ANY_SHAPE);
  EXPECT_EQ(rec.rec.gsize1, -2.0);
  EXPECT_EQ(rec.rec.minx, PG_EMPTY_MIN);
  EXPECT_STREQ(rec.rec.coordref->description, "UNKNOWN");
  // A typed column: its own kinds.
  LAYER_QUERY_PARAMS roads = {};
  wcopy_utf8(roads.table_name, QO_LAYER_TABLE_LEN, "roads");
  ASSERT_EQ(db_layer_get_info(inst, nullptr, nullptr, &out, &roads, LAYER_STORE_ADD, 0), 0);
  EXPECT_EQ(rec.rec.eflags, QO_STORAGE_GEOMETRY_TYPE | PG_DISCOVERED_BASE | PG_LAYER_LINE);

  // A layer id names nothing here, nor does an empty filter.
  LAYER_QUERY_PARAMS by_id = {};
  by_id.layer_id = 7;
  EXPECT_EQ(db_layer_get_info(inst, nullptr, nullptr, &out, &by_id, LAYER_STORE_ADD, 0), QO_LAYER_NOEXIST);
  LAYER_QUERY_PARAMS none = {};
  EXPECT_EQ(db_layer_get_info(inst, nullptr, nullptr, &out, &none, LAYER_STORE_ADD, 0), QO_LAYER_NOEXIST);

  // The listing shows the catalogue's columns the user can see, in name order.
  std::vector<std::string> listed;
  int rc = db_layer_next(inst, u"unused", &rec.rec);
  for (; rc == 0; rc = db_layer_next(inst, nullptr, &rec.rec)) listed.push_back(N(rec.rec.table_name) + "." + N(rec.rec.spatial_column));
  EXPECT_EQ(rc, QO_NO_MORE_ROWS);
  ASSERT_EQ(listed.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 4),
            (std::vector<std::string>{"alpha.g", "loose.g", "parcels.shape", "roads.shape"}));
  // Columns of one table come in the catalogue's order.
  EXPECT_EQ(std::set<std::string>(listed.begin() + 4, listed.end()), (std::set<std::string>{"twin.a", "twin.b"}));

  db_layer_cache_free(inst);
  db_backend_services_release(inst);
}

}  // namespace
}  // namespace vyr::pg::testing

namespace vyr::pg::testing {
namespace {

DB_COLUMN_REGINFO registered_column(const char* table, const char* column, int32_t type, int32_t size,
                                    int32_t flags) {
  DB_COLUMN_REGINFO r;
  std::memset(&r, 0, sizeof r);
  wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "editor1");
  wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, table);
  wcopy_utf8(r.column_name, DB_COLREG_COLUMN_LEN, column);
  r.vyr_type = type;
  r.column_size = size;
  r.object_flags = flags;
  return r;
}

// A registered table is described from the server's column registry once and then served
// from the cache; a select list the registry cannot answer is described by the DBMS once.
TEST_F(LayerCache, DescribeCacheServesRegisteredTablesAndDbmsDescribes) {
  server_.columns["editor1.roads"] = {
      registered_column("roads", "id", DB_CT_INTEGER, 10, DB_COLREG_ROWID | DB_COLREG_ROWID_MANAGED),
      registered_column("roads", "shape", DB_CT_SHAPE, 0, 0x40000 | DB_COLREG_NULLABLE)};
  auto c = connect("editor1");
  ASSERT_EQ(c->rc(), 0);
  DESC_CACHE* cache = &c->get()->common.desc_cache;
  const int32_t ids[] = {7};
  const VYRWCHAR* tables[] = {u"editor1.roads"};
  const VYRWCHAR* cols[] = {u"id", u"shape"};
  DESC_QUERY q{2, cols, 1, tables, nullptr, nullptr, nullptr, 0};

  DESC_CACHE_ENTRY* first = nullptr;
  ASSERT_EQ(db_desc_cache_get(cache, ids, &q, 0, &first), 0);
  ASSERT_EQ(first->described_count, 2);
  EXPECT_EQ(first->columns[0].type, DB_CT_INTEGER);
  EXPECT_EQ(first->columns[0].rowid_kind, 1);
  EXPECT_EQ(first->columns[0].nullable, 0);
  EXPECT_EQ(first->bind_types[0], 23);
  EXPECT_EQ(first->columns[1].type, DB_CT_SHAPE);
  EXPECT_EQ(first->bind_types[1], 17);  // a binary shape
  EXPECT_EQ(first->bind_sizes[1], 60000);
  EXPECT_EQ(first->shape_column, 1);
  EXPECT_EQ(first->rowid_column, 0);
  int calls = server_.column_calls;

  DESC_CACHE_ENTRY* second = nullptr;
  ASSERT_EQ(db_desc_cache_get(cache, ids, &q, 0, &second), 0);
  EXPECT_EQ(second, first);
  EXPECT_EQ(server_.column_calls, calls) << "the second describe must come from the cache";
  DESC_CACHE_FIGURES f;
  db_desc_cache_figures(cache, &f);
  EXPECT_EQ(f.hits, 1);
  EXPECT_EQ(f.statements, 1);
  EXPECT_EQ(f.dbms_describes, 0);

  // An item the registry does not hold goes to the server once, then comes from the cache.
  const VYRWCHAR* computed[] = {u"id", u"ST_Length(shape)"};
  DESC_QUERY q2{2, computed, 1, tables, nullptr, nullptr, nullptr, 0};
  DESC_CACHE_ENTRY* third = nullptr;
  ASSERT_EQ(db_desc_cache_get(cache, ids, &q2, 0, &third), 0);
  ASSERT_EQ(third->described_count, 2);
  EXPECT_EQ(third->columns[1].type, DB_CT_DOUBLE);
  EXPECT_EQ(third->bind_types[1], 701);
  DESC_CACHE_ENTRY* fourth = nullptr;
  ASSERT_EQ(db_desc_cache_get(cache, ids, &q2, 0, &fourth), 0);
  EXPECT_EQ(fourth, third);
  db_desc_cache_figures(cache, &f);
  EXPECT_EQ(f.dbms_describes, 1);
  EXPECT_EQ(f.hits, 2);

  // A table the server has not registered is refused, not guessed.
  const VYRWCHAR* other[] = {u"editor1.alpha"};
  const int32_t other_ids[] = {9};
  DESC_QUERY q3{2, cols, 1, other, nullptr, nullptr, nullptr, 0};
  DESC_CACHE_ENTRY* none = nullptr;
  EXPECT_EQ(db_desc_cache_get(cache, other_ids, &q3, 0, &none), QO_TABLE_NOREGISTERED);
}

}  // namespace
}  // namespace vyr::pg::testing

namespace vyr::pg::testing {
namespace {

// A select list only the DBMS can describe still marks the table's registered row-id
// column, bare or qualified, with the kind its registration gives; an expression over
// it, a plain integer column and a table without a row-id column mark nothing.
TEST_F(LayerCache, DbmsDescribedSelectListMarksTheRowIdColumn) {
  auto registration = [](int32_t flags) {
    DB_REGINFO r;
    std::memset(&r, 0, sizeof r);
    r.registration_id = 7;
    r.object_flags = flags;
    wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "editor1");
    wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, "roads");
    wcopy_utf8(r.rowid_column, DB_REGINFO_NAME_LEN, "id");
    return r;
  };
  const int32_t managed = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_LAYER;
  struct Case {
    const char16_t* items[2];
    int32_t reg_flags, id_flags;  // of the registration and of its "id" column
    int32_t rowid_column, kind;   // kind of the integer item
  } cases[] = {
      {{u"id", u"ST_Length(shape)"}, managed, DB_COLREG_ROWID, 0, 1},
      {{u"ST_Length(shape)", u"editor1.roads.ID"}, managed, DB_COLREG_ROWID, 1, 1},
      {{u"roads.id", u"ST_Length(shape)"}, DB_REG_ROWID_COLUMN | DB_REG_LAYER, DB_COLREG_ROWID, 0, 2},
      {{u"id + 0", u"ST_Length(shape)"}, managed, DB_COLREG_ROWID, -1, 3},
      {{u"id", u"ST_Length(shape)"}, DB_REG_LAYER, 0, -1, 3},
  };
  const VYRWCHAR* tables[] = {u"editor1.roads"};
  const int32_t ids[] = {7};
  for (const Case& k : cases) {
    SCOPED_TRACE(N(k.items[0]) + ", " + N(k.items[1]) + " flags " + std::to_string(k.reg_flags));
    server_.by_id[7] = registration(k.reg_flags);
    server_.columns["editor1.roads"] = {
        registered_column("roads", "id", DB_CT_INTEGER, 10, k.id_flags),
        registered_column("roads", "shape", DB_CT_SHAPE, 0, 0x40000 | DB_COLREG_NULLABLE)};
    auto c = connect("editor1");  // a cache of its own
    ASSERT_EQ(c->rc(), 0);
    DESC_QUERY q{2, k.items, 1, tables, nullptr, nullptr, nullptr, 0};
    DESC_CACHE_ENTRY* e = nullptr;
    ASSERT_EQ(db_desc_cache_get(&c->get()->common.desc_cache, ids, &q, 0, &e), 0);
    DESC_CACHE_FIGURES f;
    db_desc_cache_figures(&c->get()->common.desc_cache, &f);
    EXPECT_EQ(f.dbms_describes, 1) << "the registry alone cannot describe the list";
    EXPECT_EQ(e->rowid_column, k.rowid_column);
    const int at = std::u16string(k.items[0]).find(u'(') == std::u16string::npos ? 0 : 1;
    EXPECT_EQ(e->bind_types[at], 23);
    EXPECT_EQ(e->columns[at].rowid_kind, k.kind);
    if (k.rowid_column >= 0) {
      EXPECT_EQ(N(e->rowid_name), "editor1.roads.id");
    }
  }
}

// Column definitions come from the registry when it knows every name, else from a
// described SELECT; names that break the identifier rule are refused before any SQL.
TEST_F(LayerCache, ColumnDefsFromTheRegistryOrTheDbms) {
  server_.columns["editor1.roads"] = {
      registered_column("roads", "id", DB_CT_INTEGER, 10, DB_COLREG_ROWID),
      registered_column("roads", "shape", DB_CT_SHAPE, 0, DB_COLREG_NULLABLE)};
  auto c = connect("editor1");
  ASSERT_EQ(c->rc(), 0);
  const VYRWCHAR* asked[] = {u"shape", u"ID"};
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  ASSERT_EQ(DB_table_get_column_defs(c->get(), nullptr, u"editor1.roads", nullptr, 2, asked, &defs, &layers), 0);
  EXPECT_EQ(defs[0].type, DB_CT_SHAPE);
  EXPECT_EQ(defs[1].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[1].rowid_kind, 2);  // a row-id column whose ids the user hands out
  EXPECT_EQ(layers[0], nullptr);     // no stream, no layer
  std::free(defs);
  std::free(layers);

  // Not registered: the DBMS describes it, the registration names the row-id column.
  DB_REGINFO reg;
  std::memset(&reg, 0, sizeof reg);
  reg.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
  wcopy_utf8(reg.rowid_column, DB_REGINFO_NAME_LEN, "id");
  const VYRWCHAR* alpha[] = {u"g", u"id"};
  ASSERT_EQ(DB_table_get_column_defs(c->get(), nullptr, u"editor1.alpha", &reg, 2, alpha, &defs, nullptr), 0);
  EXPECT_EQ(defs[0].type, DB_CT_SHAPE);
  EXPECT_EQ(defs[1].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[1].rowid_kind, 1);
  std::free(defs);

  const VYRWCHAR* missing[] = {u"nosuch"};
  EXPECT_NE(DB_table_get_column_defs(c->get(), nullptr, u"editor1.alpha", nullptr, 1, missing, &defs, nullptr), 0);
  EXPECT_EQ(defs, nullptr);
  const VYRWCHAR* injected[] = {u"id FROM editor1.alpha; --"};
  EXPECT_EQ(DB_table_get_column_defs(c->get(), nullptr, u"editor1.alpha", nullptr, 1, injected, &defs, nullptr),
            QO_INVALID_NAME);
}


// A stream knows its spatial and raster columns by name, bare or qualified with its own
// table; the column definitions of a registered layer table give the stream's layer only
// to that spatial column, and type its raster column as raster.
TEST_F(LayerCache, StreamSpatialAndRasterColumnsByName) {
  auto c = connect("editor1");
  ASSERT_EQ(c->rc(), 0);
  DB_STREAM_OPTIONS options{};
  options.maxarraysize = 10;
  DB_STREAM_CALLER caller{u"editor1", "7_3"};
  DB_STREAM* s = nullptr;
  ASSERT_EQ(DB_stream_init(&s, c->get(), &caller, &options), 0);
  QO_LAYER* twin = nullptr;
  ASSERT_EQ(DB_layer_get_info(c->get(), nullptr, 10, &twin), 0);
  s->common.layer = twin;
  wcopy_utf8(s->rec.owner, PG_STREAM_PART_LEN, "editor1");
  wcopy_utf8(s->rec.table, PG_STREAM_TABLE_LEN, "twin");
  wcopy_utf8(s->rec.database, PG_STREAM_PART_LEN, db_->name().c_str());
  const std::string other_db = "elsewhere.editor1.twin.a", this_db = db_->name() + ".editor1.twin.a";
  const std::u16string other_w = W(other_db), this_w = W(this_db);
  struct Case {
    const char16_t* name;
    int spatial;  // before and after the stream has a spatial column name
  } spatial[] = {{u"a", 1},          {u"A", 1},           {u"editor1.twin.a", 1}, {u"twin.a", 1},
                 {u"editor2.twin.a", 0}, {u"editor1.alpha.a", 0}, {u"b", 0},       {u"", 0},
                 {other_w.c_str(), 0}, {this_w.c_str(), 1}};
  for (const Case& k : spatial) EXPECT_EQ(db_stream_is_layer_column(s, k.name), 0) << N(k.name);
  wcopy_utf8(s->rec.spatial_column_name, PG_STREAM_PART_LEN, "a");
  for (const Case& k : spatial) EXPECT_EQ(db_stream_is_layer_column(s, k.name), k.spatial) << N(k.name);

  EXPECT_EQ(db_stream_is_raster_column(s, u"id"), 0);
  wcopy_utf8(s->rec.raster_column_name, PG_STREAM_PART_LEN, "id");
  wcopy_utf8(s->rec.raster_owner, PG_STREAM_PART_LEN, "editor1");
  wcopy_utf8(s->rec.raster_table, PG_STREAM_TABLE_LEN, "twin");
  const Case raster[] = {{u"id", 1}, {u"editor1.twin.id", 1}, {u"editor1.alpha.id", 0}, {u"a", 0}};
  for (const Case& k : raster) EXPECT_EQ(db_stream_is_raster_column(s, k.name), k.spatial) << N(k.name);

  DB_REGINFO reg;
  std::memset(&reg, 0, sizeof reg);
  reg.object_flags = DB_REG_LAYER | DB_REG_RASTER;
  const VYRWCHAR* asked[] = {u"b", u"a", u"id"};
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  ASSERT_EQ(DB_table_get_column_defs(nullptr, s, u"editor1.twin", &reg, 3, asked, &defs, &layers), 0);
  EXPECT_EQ(defs[0].type, DB_CT_SHAPE);
  EXPECT_EQ(layers[0], nullptr);  // the table's other spatial column
  EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
  EXPECT_EQ(layers[1], twin);
  EXPECT_EQ(defs[2].type, DB_CT_RASTER);
  EXPECT_EQ(layers[2], nullptr);
  std::free(defs);
  std::free(layers);
  s->common.layer = nullptr;  // the cache's record, not the stream's
  EXPECT_EQ(DB_stream_free(s), 0);
  s->~DB_STREAM();
  std::free(s);
}

}  // namespace
}  // namespace vyr::pg::testing
