#include "pg_testbed.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "catalog/pg_dbtune.h"
#include "instance/pg_instance_open.h"
#include "layers/pg_layer_cache.h"
#include "instance/pg_backend_services.h"
#include "registry/pg_registration.h"
#include "statement/pg_session.h"
#include "stream/pg_archive_diff.h"
#include "connection/pg_slots.h"
#include "tables/pg_table_catalog.h"
#include "vyr/common/raster_cache.h"
#include "versioning/pg_states.h"

namespace vyr::pg::testing {

void InstanceDeleter::operator()(DB_INSTANCE* inst) const {
  db_catalog_state_free(inst);  // statements it keeps go while the connection is there
  db_archive_diff_state_free(inst);
  db_pg_disconnect(inst);
  db_string_slots_release(inst);
  // What the set-up steps cache on the instance.
  db_dbtune_cache_free(inst);
  db_registration_scans_free(inst);
  db_versioning_scans_free(inst);
  db_extent_stats_cache_free(inst);
  db_layer_cache_free(inst);  // made by steps that fill it, such as the upgrade driver
  db_rastercolumn_cache_free(inst);  // filled by the raster-column lookups
  delete inst;
}

// As an opened instance: the common caches reach the back-end through its services.
InstancePtr new_instance() {
  InstancePtr inst(new DB_INSTANCE());
  db_backend_services_install(inst.get());
  return inst;
}

InstancePtr open_session() {
  EXPECT_TRUE(testbed_configured()) << "PG* variables of the test bed are not set";
  // The session's database is the process's own (PGDATABASE).
  ensure_process_database();
  InstancePtr inst = new_instance();
  DB_PG_ERROR e = PCC_connect(inst.get(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(e.code, 0) << "cannot connect to the test bed: " << e.message;
  if (e.code != 0) return nullptr;
  return inst;
}

std::string outside_query(const std::string& sql) {
  PqSession c(pq_conninfo(""));
  if (!c.ok()) {
    ADD_FAILURE() << "outside connection failed: " << c.error();
    return "";
  }
  std::string out = c.value(sql);
  // Failures read as no value, as the callers compare values.
  return out.rfind("ERROR:", 0) == 0 ? "" : out;
}

}  // namespace vyr::pg::testing
