// The back-end conformance suite's PostgreSQL: each test on a fresh copy of the
// engine's template database.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine_db.h"
#include "vyr_test_paths.h"
#include "vyr/testing/backend_under_test.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// The engine's template with its tables and functions, shared with the other suites.
struct EngineTemplate : EngineDbTest<1> {
  // Deriving from the suite's fixture gives this static call its key and builder, so no fixture
  // object is needed to get the template. The empty test body only completes the type.
  static std::string name() { return shared_template(template_key(), build_template); }
  void TestBody() override {}
};

// SetUp() must succeed first, because the connect calls and CountRows() take the database name
// from db_. The sessions belong to this object, so a caller borrows the instances it is handed.
class PgBackendUnderTest : public vyr::testing::BackendUnderTest {
 public:
  bool SetUp(std::string* why) override {
    if (!manifest_read_) {
      *why = "the back-end's manifest could not be read";
      return false;
    }
    std::string tpl = EngineTemplate::name();
    if (tpl.empty()) {
      *why = "the engine's template database could not be built";
      return false;
    }
    db_ = std::make_unique<ScratchDb>(tpl);
    db_server_config_defaults(&cfg_);
    cfg_.layer_cache_size = 10;  // as the settings of an empty layers table give
    // editor1's registered table, for log files.
    const std::string editor = db_->name() + " user=editor1 password=" + editor_password();
    // admin_exec() gives an empty text for a statement that worked, so any text counts as failure.
    // The registry row is written only after the table exists.
    if (!admin_exec("CREATE TABLE editor1.parcels (objectid INTEGER NOT NULL, code INTEGER)", editor).empty() ||
        !admin_exec("INSERT INTO vyr.vyr_table_registry (database_name, owner, table_name, rowid_column, "
                    "object_flags, registration_date) VALUES ('" +
                        db_->name() + "', 'editor1', 'parcels', 'objectid', 3, 0)",
                    db_->name())
             .empty()) {
      *why = "editor1's table could not be registered";
      return false;
    }
    return true;
  }
  DB_INSTANCE* Connect() override {
    // The returned instance lives inside this session and is gone after DisconnectAll().
    sessions_.push_back(std::make_unique<Session>(db_->name()));
    DB_INSTANCE* inst = sessions_.back()->get();
    inst->open.system_tables = 1;
    // Initialised as a server initialises an instance: the settings and the layer cache.
    EXPECT_EQ(DB_instance_init(inst, &cfg_), 0);
    return inst;
  }
  DB_INSTANCE* ConnectEditor(int32_t vyr_id) override {
    // The instance keeps a bare pointer to its configuration. Each one is therefore allocated by
    // itself, and growth of the vector moves only the owning pointers.
    editor_cfg_.push_back(std::make_unique<DB_SERVER_CONFIG>());
    DB_SERVER_CONFIG* cfg = editor_cfg_.back().get();
    cfg->holdlogpooltables = 0;
    const std::string pw = editor_password();
    sessions_.push_back(std::make_unique<Session>(db_->name(), "editor1", pw.c_str()));
    DB_INSTANCE* inst = sessions_.back()->get();
    inst->vyr_id = vyr_id;
    inst->open.system_tables = 1;
    inst->open.config = cfg;
    return inst;
  }
  void DisconnectAll() override {
    // Logs are ended while their sessions still exist, since ending one needs the instance. The
    // editors' configurations stay until the object goes.
    for (auto& s : sessions_)
      if (s->get()) DB_log_end(s->get());
    sessions_.clear();
  }
  const std::set<std::string>& unsupported() const override { return unsupported_; }
  int64_t CountRows(const std::string& table, int32_t vyr_id) override {
    std::string sql = "SELECT count(*) FROM vyr.vyr_" + table;
    // A negative id leaves the condition out and counts the whole table.
    if (vyr_id >= 0) sql += " WHERE vyr_id = " + std::to_string(vyr_id);
    return std::stoll(admin_exec(sql, db_->name()));
  }
  ~PgBackendUnderTest() override {
    // Sessions go before the scratch database they are connected to.
    DisconnectAll();
    db_.reset();
  }

 private:
  // Must stay declared before unsupported_, whose initialiser writes to it. Declared after, its
  // own initialiser would set it back to false.
  bool manifest_read_ = false;
  std::set<std::string> unsupported_ = vyr::testing::read_unsupported_manifest(vyr_test_path(VYR_BACKEND_MANIFEST), &manifest_read_);
  std::unique_ptr<ScratchDb> db_;
  DB_SERVER_CONFIG cfg_{};
  std::vector<std::unique_ptr<DB_SERVER_CONFIG>> editor_cfg_;
  std::vector<std::unique_ptr<Session>> sessions_;
};

}  // namespace

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<PgBackendUnderTest>();
}
