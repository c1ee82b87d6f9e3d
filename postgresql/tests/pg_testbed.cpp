#include "pg_testbed.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "pg_dbtune.h"
#include "pg_registration.h"
#include "pg_session.h"
#include "pg_slots.h"

namespace vyr::pg::testing {

bool testbed_configured() {
  for (const char* v : {"PGHOST", "PGPORT", "PGDATABASE", "PGUSER", "PGPASSWORD"})
    if (!std::getenv(v)) return false;
  return true;
}

void InstanceDeleter::operator()(DB_INSTANCE* inst) const {
  db_pg_disconnect(inst);
  db_string_slots_release(inst);
  // What the set-up steps cache on the instance.
  db_dbtune_free_lists(inst);
  db_registration_scans_free(inst);
  delete inst;
}

InstancePtr new_instance() { return InstancePtr(new DB_INSTANCE()); }

InstancePtr open_session() {
  EXPECT_TRUE(testbed_configured()) << "PG* variables of the test bed are not set";
  InstancePtr inst = new_instance();
  DB_PG_ERROR e = PCC_connect(inst.get(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(e.code, 0) << "cannot connect to the test bed: " << e.message;
  if (e.code != 0) return nullptr;
  return inst;
}

std::string outside_query(const std::string& sql) {
  PGconn* c = PQconnectdb("");
  std::string out;
  if (PQstatus(c) == CONNECTION_OK) {
    PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
    PQclear(r);
  } else {
    ADD_FAILURE() << "outside connection failed: " << PQerrorMessage(c);
  }
  PQfinish(c);
  return out;
}

}  // namespace vyr::pg::testing
