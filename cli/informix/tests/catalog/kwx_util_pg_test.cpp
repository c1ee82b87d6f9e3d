// The kwx_util functions' bodies run on the PostgreSQL test bed: each SPL text is written
// as the PL/pgSQL function it means (its DEFINEs as the declarations, LET as an
// assignment, its blocks closed, BITAND as the bed's function of the same name), over a
// registry of a versioned, an archived, a versioned and archived and a plain table.
#include <cstdlib>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "catalog/ifx_kwx_util.h"
#include "catalog/ifx_routine_texts.h"
#include "pq.h"

namespace {

namespace pgt = vyr::pg::testing;

// One SPL function of the family as PL/pgSQL on the bed.
std::string as_plpgsql(const std::string& name, std::string text) {
  text = std::regex_replace(text, std::regex("\\{routine\\}"), "vyr." + name);
  text = std::regex_replace(text, std::regex("\\{kwx_release\\}"), std::to_string(vyr::informix::kKwxUtilRelease));
  std::smatch head;
  EXPECT_TRUE(std::regex_search(
      text, head,
      std::regex("^(CREATE FUNCTION [^ ]+ \\(.*?\\)) RETURNING ([A-Z]+(?:\\([0-9]+\\))?)(?: AS [a-z_]+)?;")))
      << text;
  std::string body = text.substr(size_t(head.length(0)));
  std::string declarations;
  const std::regex define(" *DEFINE ([a-z_]+ [A-Z]+(\\([0-9]+\\))?);");
  for (std::smatch m; std::regex_search(body, m, define);) {
    declarations += m[1].str() + "; ";
    body = m.prefix().str() + m.suffix().str();
  }
  body = std::regex_replace(body, std::regex("LET ([a-z_]+) ="), "$1 :=");
  body = std::regex_replace(body, std::regex("\\bEND (RETURN|IF l_)"), "END; $1");
  body = std::regex_replace(body, std::regex("END FUNCTION;$"), "");
  return head[1].str() + " RETURNS " + head[2].str() + " AS $$ DECLARE " + declarations + "BEGIN " + body +
         " END $$ LANGUAGE plpgsql";
}

class InformixKwxUtilOnPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pgt::testbed_configured());
    ASSERT_TRUE(pgt::ensure_process_database());
    conn_ = PQconnectdb(pgt::pq_conninfo(std::getenv("PGDATABASE")).c_str());
    ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    for (const char* sql :
         {"DROP SCHEMA IF EXISTS vyr CASCADE", "CREATE SCHEMA vyr",
          "CREATE FUNCTION vyr.bitand(a integer, b double precision) RETURNS bigint AS 'SELECT a & b::bigint' "
          "LANGUAGE sql",
          "SET search_path TO vyr, public",
          "CREATE TABLE vyr.table_registry (owner varchar(32), table_name varchar(128), object_flags integer, "
          "imv_view_name varchar(128))",
          // Bit 3 versioned, bit 18 archived.
          "INSERT INTO vyr.table_registry VALUES ('ann','parcels',8,'parcels_evw'),('ann','roads',262144,'roads_h'),"
          "('ann','lots',262152,'lots_evw'),('ann','plain',1,NULL)"})
      ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    for (const char* name : vyr::informix::db_kwx_util_function_names()) {
      const std::string sql = as_plpgsql(name, vyr::informix::db_routine_texts().at(name));
      ASSERT_EQ(pgt::pq_first_value(conn_, sql), "") << sql;
    }
  }
  void TearDown() override {
    if (conn_) PQfinish(conn_);
  }
  std::string ask(const char* function, const char* owner, const char* table) {
    return pgt::pq_first_value(conn_, std::string("SELECT COALESCE(vyr.") + function + "('" + owner + "','" + table +
                                          "'), '<null>')");
  }
  PGconn* conn_ = nullptr;
};

TEST_F(InformixKwxUtilOnPostgres, EachFunctionAnswersByTheRegistrysFlags) {
  EXPECT_EQ(pgt::pq_first_value(conn_, "SELECT vyr.kwx_util_rel_proc()"), "2");
  struct Case {
    const char* owner;
    const char* table;
    const char* versioned;
    const char* version_view;
    const char* archived;
    const char* archive_view;
  };
  const Case cases[] = {
      {"ann", "parcels", "TRUE", "parcels_evw", "FALSE", "<null>"},
      {"ann", "roads", "FALSE", "<null>", "TRUE", "roads_h"},
      // Versioned and archived: the archive's view is the versioned one, so none.
      {"ann", "lots", "TRUE", "lots_evw", "TRUE", "<null>"},
      {"ann", "plain", "FALSE", "<null>", "FALSE", "<null>"},
      {"ann", "rivers", "NOT REGISTERED", "<null>", "NOT REGISTERED", "<null>"},
      // Names given in upper case find the lower-case row.
      {"ANN", "PARCELS", "TRUE", "parcels_evw", "FALSE", "<null>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.owner) + "." + c.table);
    EXPECT_EQ(ask("is_versioned", c.owner, c.table), c.versioned);
    EXPECT_EQ(ask("version_view_name", c.owner, c.table), c.version_view);
    EXPECT_EQ(ask("is_archive_enabled", c.owner, c.table), c.archived);
    EXPECT_EQ(ask("archive_view_name", c.owner, c.table), c.archive_view);
  }
}

}  // namespace
