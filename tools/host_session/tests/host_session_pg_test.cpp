// The listener's side of an instance held by a program: its own sessions wait outside a
// transaction, so a long run holds back no vacuum of the database.
#include <cstdlib>
#include <string>

#include <vyr/client/host_session.h>

#include "engine_db.h"

namespace vyr::pg::testing {
namespace {

class HostInstanceOnPostgres : public EngineDbTest<1> {};

TEST_F(HostInstanceOnPostgres, ItsSessionsWaitOutsideATransaction) {
  vyr::client::HostTarget t;
  t.port = std::getenv("PGPORT") ? std::getenv("PGPORT") : "5432";
  t.database = db_->name();
  t.user = std::getenv("PGUSER") ? std::getenv("PGUSER") : "";
  t.password = std::getenv("PGPASSWORD") ? std::getenv("PGPASSWORD") : "";
  std::string err;
  auto host = vyr::client::HostInstance::open(t, nullptr, &err);
  ASSERT_TRUE(host) << err;
  const std::string sessions = "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
                               "pg_backend_pid() AND backend_type = 'client backend'";
  EXPECT_NE("0", q(sessions)) << "the instance holds its sessions open";
  EXPECT_EQ("0", q(sessions + " AND (state <> 'idle' OR backend_xmin IS NOT NULL)"));
}

}  // namespace
}  // namespace vyr::pg::testing
