// Texts of the GRANT and REVOKE statements: the forms that run, and the pieces that
// are refused before anything reaches the server.
#include <string>

#include <gtest/gtest.h>

#include "catalog/pg_grants.h"
#include "connection/pg_text.h"

namespace vyr::pg {
namespace {

// Checks the statement text alone: each row of a table goes through db_grant_revoke_sql, with no
// session or server. A row holds the caller's pieces and the exact statement expected back. A
// grant of 1 builds GRANT ... TO and 0 builds REVOKE ... FROM, while option asks for WITH GRANT
// OPTION. A null sql marks pieces that must be refused.
struct GrantCase {
  const char* privileges;
  const char* object;
  const char* grantee;
  int grant, option;
  const char* sql;  // nullptr: refused with -66
};

TEST(GrantSql, FormsAndRefusals) {
  // Unquoted names fold to lower case and come out quoted, so Editor1.A5 becomes "editor1"."a5",
  // while a name given in quotes, such as "Mixed Role", keeps its case. PUBLIC is a keyword and
  // stays unquoted.
  const GrantCase cases[] = {
      {"SELECT", "editor1.parcels", "editor2", 1, 0, R"(GRANT SELECT ON "editor1"."parcels" TO "editor2")"},
      {"SELECT", "editor1.parcels", "editor2", 1, 1,
       R"(GRANT SELECT ON "editor1"."parcels" TO "editor2" WITH GRANT OPTION)"},
      // PUBLIC in any case never gets the grant option; a revoke never carries it.
      {"SELECT", "editor1.parcels", "public", 1, 1, R"(GRANT SELECT ON "editor1"."parcels" TO PUBLIC)"},
      {"select,delete, update ,INSERT", "Editor1.A5", "editor2", 0, 1,
       R"(REVOKE SELECT, DELETE, UPDATE, INSERT ON "editor1"."a5" FROM "editor2")"},
      {"EXECUTE", "FUNCTION editor1.i5_get_ids (integer,integer)", "editor2", 1, 0,
       R"(GRANT EXECUTE ON FUNCTION "editor1"."i5_get_ids"(integer, integer) TO "editor2")"},
      {"EXECUTE", "FUNCTION \"editor1\".nvv_update_3()", "editor2", 1, 0,
       R"(GRANT EXECUTE ON FUNCTION "editor1"."nvv_update_3"() TO "editor2")"},
      {"USAGE", "SEQUENCE editor1.t_seq", "\"Mixed Role\"", 1, 0,
       R"(GRANT USAGE ON SEQUENCE "editor1"."t_seq" TO "Mixed Role")"},
      {"SELECT", "parcels", "gis", 1, 0, R"(GRANT SELECT ON "parcels" TO "gis")"},
      // Stacked statements, comments, literals and odd privileges never get through.
      {"SELECT", "editor1.parcels; DROP TABLE x", "editor2", 1, 0, nullptr},
      {"SELECT", "editor1.parcels", "editor2; DROP TABLE x", 1, 0, nullptr},
      {"SELECT", "editor1.parcels", "editor2 -- c", 1, 0, nullptr},
      {"SELECT; DROP TABLE x", "editor1.parcels", "editor2", 1, 0, nullptr},
      {"SELECT", "editor1.parcels", "'editor2'", 1, 0, nullptr},
      {"SELECT", "editor1.parcels (a)", "editor2", 1, 0, nullptr},
      {"SELECT", "a.b.c", "editor2", 1, 0, nullptr},
      {"SELECT", "", "editor2", 1, 0, nullptr},
      {"", "editor1.parcels", "editor2", 1, 0, nullptr},
      {"SELECT", "editor1.parcels", "", 1, 0, nullptr},
      {"SELECT", "editor1.parcels", "editor2, gis", 1, 0, nullptr},
      {"SELECT", "\"\"", "editor2", 1, 0, nullptr},
  };
  for (const GrantCase& c : cases) {
    std::u16string o = from_utf8(c.object), g = from_utf8(c.grantee);
    // Starts at a value neither branch expects, so a call that leaves rc unset fails in both.
    int rc = 1;
    std::string sql = db_grant_revoke_sql(c.privileges, o.c_str(), g.c_str(), c.grant, c.option, &rc);
    if (c.sql) {
      EXPECT_EQ(rc, 0) << c.object << " / " << c.grantee;
      EXPECT_EQ(sql, c.sql);
    } else {
      // A refusal must also give back empty text, so that a caller who overlooks rc has no partial
      // statement to run.
      EXPECT_EQ(rc, -66) << c.privileges << " / " << c.object << " / " << c.grantee;
      EXPECT_EQ(sql, "");
    }
  }
}

}  // namespace
}  // namespace vyr::pg
