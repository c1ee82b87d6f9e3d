// The private PostgreSQL server the tests run against must be there and must carry
// PostGIS; a missing server fails here rather than being skipped.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {
using Conn = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// Host, port and database are not in the string, so libpq takes them from the PG* variables. A
// refused login still returns a handle: callers must check PQstatus before they query.
Conn connect_as(const char* user, const char* password_env) {
  std::string info = std::string("user=") + user;
  // With the variable unset no password is given here, and libpq falls back on its own sources,
  // PGPASSWORD among them.
  if (const char* pw = std::getenv(password_env)) info += std::string(" password=") + pw;
  return Conn(PQconnectdb(info.c_str()), &PQfinish);
}

// Returns the first column of a single-row answer. A failed query, another row count and an SQL
// NULL all come back as an empty string.
std::string scalar(PGconn* c, const char* sql) {
  Result r(PQexec(c, sql), &PQclear);
  EXPECT_EQ(PQresultStatus(r.get()), PGRES_TUPLES_OK) << PQerrorMessage(c);
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1) return {};
  return PQgetvalue(r.get(), 0, 0);
}
}  // namespace

TEST(PgTestbed, AdminConnectsAndPostgisAnswers) {
  ASSERT_NE(std::getenv("PGHOST"), nullptr) << "PG* variables not set: the test bed is not running";
  Conn c = connect_as("vyr", "PGPASSWORD");
  ASSERT_EQ(PQstatus(c.get()), CONNECTION_OK) << PQerrorMessage(c.get());
  EXPECT_FALSE(scalar(c.get(), "SELECT public.postgis_lib_version()").empty());
  // An uncast boolean arrives as "t"; one cast to text, as in the schema checks below, as "true".
  EXPECT_EQ(scalar(c.get(), "SELECT public.uuid_generate_v4() IS NOT NULL"), "t");
  EXPECT_EQ(scalar(c.get(), "SELECT nspowner::regrole::text FROM pg_namespace WHERE nspname = 'vyr'"), "vyr");
  EXPECT_EQ(scalar(c.get(), "SELECT pg_encoding_to_char(encoding) FROM pg_database WHERE datname = current_database()"),
            "UTF8");
  EXPECT_EQ(scalar(c.get(), "SHOW lc_messages"), "C");
}

TEST(PgTestbed, EditorOwnsItsSchemaButNotTheAdminOne) {
  Conn c = connect_as("editor1", "VYR_PG_EDITOR_PASSWORD");
  ASSERT_EQ(PQstatus(c.get()), CONNECTION_OK) << PQerrorMessage(c.get());
  // Without a role argument the privilege is that of the connected user, here editor1.
  EXPECT_EQ(scalar(c.get(), "SELECT has_schema_privilege('editor1', 'CREATE')::text"), "true");
  EXPECT_EQ(scalar(c.get(), "SELECT has_schema_privilege('vyr', 'CREATE')::text"), "false");
}

TEST(PgTestbed, WrongPasswordIsRefused) {
  // A password in the string takes precedence over PGPASSWORD, so the right one cannot slip in.
  Conn c(PQconnectdb("user=vyr password=certainly-not-the-password"), &PQfinish);
  EXPECT_NE(PQstatus(c.get()), CONNECTION_OK);
}
