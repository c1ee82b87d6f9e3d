// The layer tests' fixture: an editor's session on a copy of a freshly installed engine
// database, and a layer record as a client fills it.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine_db.h"
#include "spatial_ref/pg_coordsys.h"
#include "statement/pg_dbms.h"
#include "layers/pg_layers.h"
#include "spatial_ref/pg_spatial_ref.h"
#include "setup_home.h"
#include "vyr/backend_api.h"
#include "vyr/common/layer_cache.h"
#include "vyr/errors.h"
#include "vyr/instance_hooks.h"
#include "vyr/layer_record.h"
#include "vyr/server_config.h"
#include "vyr/shape/coordref.h"

namespace vyr::pg::testing {

inline std::u16string W(const std::string& s) { return from_utf8(s); }

struct LayerRecord {
  QO_LAYER rec = {};
  explicit LayerRecord(int32_t id, const char* owner, const char* table, const char* column, int32_t eflags) {
    rec.layer_id = id;
    wcopy_utf8(rec.owner, QO_LAYER_NAME_LEN, owner);
    wcopy_utf8(rec.table_name, QO_LAYER_TABLE_LEN, table);
    wcopy_utf8(rec.spatial_column, QO_LAYER_NAME_LEN, column);
    rec.eflags = eflags;
    rec.minx = rec.miny = PG_EMPTY_MIN;
    rec.maxx = rec.maxy = PG_EMPTY_MAX;
    rec.minz = rec.minm = PG_EMPTY_MIN;
    rec.maxz = rec.maxm = PG_EMPTY_MAX;
    rec.gsize1 = -2;
    rec.minimum_id = 1;
    EXPECT_EQ(db_coordref_create_with_text(&rec.coordref, 1024), 0);
    unset();
  }
  // The reference a client sends when it leaves the choice to the engine.
  void unset() {
    KxCoordRef* r = rec.coordref;
    r->srid = 0;
    r->falsex = r->falsey = r->falsez = r->falsem = 0;
    r->xyunits = r->zunits = r->munits = 1;
    r->xy_cluster_tol = 2.0;
    r->z_cluster_tol = r->m_cluster_tol = 0;
    r->object_flags = 1;
  }
  ~LayerRecord() { db_coordref_free_with_text(rec.coordref); }
  void geographic() { ASSERT_EQ(db_coordref_set_geographic_default(rec.coordref), 0); }
};

// An editor's session on a copy of a freshly installed engine database: its tables and
// functions, and the coordinate systems as the install loads them from the shipped file.
class Layers : public EngineDbTest<1> {
 protected:
  static bool build_template(const std::string& db) {
    if (!EngineDbTest<1>::build_template(db)) return false;
    SetupHome home;
    setenv("DIZUVEV", home.path().c_str(), 1);
    Session s(db);
    int rc = DB_coordinate_sys_load(s.get());
    unsetenv("DIZUVEV");
    EXPECT_EQ(rc, 0) << "coordinate systems";
    return rc == 0;
  }
  static void SetUpTestSuite() { tpl_ = shared_template("engine_layers_installed", build_template); }
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    session_ = open("editor1");
    ASSERT_TRUE(session_->ok());
  }
  // Tables belong to the user whose layers they carry.
  std::string as_editor(const std::string& sql) { return pq_exec(pq_conninfo(db_->name(), "editor1"), sql); }
  std::unique_ptr<Session> open(const std::string& user) {
    auto s = user == "vyr" ? std::make_unique<Session>(db_->name())
                           : std::make_unique<Session>(db_->name(), user.c_str(), role_password(user).c_str());
    DB_INSTANCE* i = s->get();
    i->postgis_only = 1;
    i->open.system_tables = 1;
    EXPECT_EQ(db_get_postgis_version(i, i->postgis_version), 0);
    return s;
  }
  DB_INSTANCE* inst() { return session_->get(); }
  static std::string why(DB_INSTANCE* i) {
    std::string m, t;
    m = vyr::core::narrow(i->common.xerr.message);
    t = vyr::core::narrow(i->common.xerr.text);
    return m + " / " + t;
  }
  std::string layer_row(int id, const std::string& cols) {
    return q("SELECT " + cols + " FROM vyr.vyr_layers WHERE layer_id = " + std::to_string(id));
  }
  std::unique_ptr<Session> session_;
};

// The server's side of the layer cache: the stamp it moves after a layer changes.
struct StampServer {
  int64_t stamp = 1;
  static int64_t layer_stamp(void* ctx, int32_t) { return static_cast<StampServer*>(ctx)->stamp; }
};

// A connection opened and initialised through the exports, as the server does.
class ServerConnection {
 public:
  ServerConnection(const std::string& db, const std::string& user, StampServer* server) {
    std::u16string wdb = W(db), wu = W(user), pw = W(role_password(user));
    std::u16string target = W(std::string("127.0.0.1,") + std::getenv("PGPORT"));
    std::memset(&hooks_, 0, sizeof hooks_);
    hooks_.server_context = server;
    hooks_.layer_stamp_hook = StampServer::layer_stamp;
    std::memcpy(hooks_.server_part, target.c_str(), (target.size() + 1) * sizeof(VYRWCHAR));
    rc_ = DB_instance_open("pg", u"vyr", wdb.c_str(), wu.c_str(), pw.c_str(), &hooks_, 0, &inst_, nullptr);
    if (rc_ != 0) return;
    std::memset(&config_, 0, sizeof config_);
    config_.autocommit = 1000;
    config_.maxarraysize = 100;
    rc_ = DB_instance_init(inst_, &config_);
  }
  ~ServerConnection() {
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

}  // namespace vyr::pg::testing
