// The DB2 grammar check (db2_check.js and its gaps): texts the SQL Server build sends
// too, written as a DB2 build names its tables (schema.table), pass with their markers
// named and their call escapes unwrapped; a construct the grammar lacks passes only
// through the gap that names it; an SQL PL block is parsed statement by statement; any
// other rejection fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db2_grammar_check.h"

namespace {

using vyr::cli::testing::db2_grammar;
using vyr::cli::testing::db2_grammar_accepts;

std::string lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) out += t + "\n";
  return out;
}

// The check run on its own with no gaps at all: its exit status, its report in *report.
int check_without_gaps(const std::string& texts, std::string* report) {
  char tmpl[] = "/tmp/vyrdb2test_XXXXXX";
  const char* made = mkdtemp(tmpl);
  if (!made) return -1;
  const std::string dir = made, gaps = dir + "/none.list", file = dir + "/texts.sql", out = dir + "/out";
  std::FILE* f = std::fopen(gaps.c_str(), "w");
  if (f) std::fclose(f);
  f = std::fopen(file.c_str(), "w");
  if (!f) return -1;
  std::fputs(texts.c_str(), f);
  std::fclose(f);
  const std::string command = "NODE_PATH='" + vyr::testing::grammar_node_path(db2_grammar()) + "' node '" +
                              vyr_test_path(db2_grammar().check) + "' '" + gaps + "' '" + file + "' >'" + out +
                              "' 2>&1";
  const int status = std::system(command.c_str());
  *report = vyr::testing::grammar_file_text(out);
  std::system(("rm -rf '" + dir + "'").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Db2GrammarCheck, NeutralTextsAndCallEscapesPass) {
  const std::vector<std::string> texts = {
      "SELECT DATA_TYPE FROM INFORMATION_SCHEMA.COLUMNS WHERE    table_schema = ? AND table_name = ? AND "
      "column_name = ?",
      "SELECT keyword, parameter_name, config_string FROM vyr.VYR_dbtune where keyword = 'DEFAULTS' ORDER BY "
      "parameter_name",
      "INSERT INTO vyr.VYR_state_lineages (lineage_name, lineage_id) VALUES (?, ?)",
      "INSERT INTO editor1.s7 (sp_fid, gx, gy, eminx, eminy, emaxx, emaxy)     VALUES ( ?, ?, ?, ?, ?, ?, ? )",
      "UPDATE editor1.parcels SET name = ?, area = ?, big = ? WHERE id = ?",
      "DELETE FROM vyr_xml_idx3 WHERE tag_id IN (?, ?, ?, ?, ?, ?, ?, ?)",
      "DELETE FROM editor1.VYR_GEOMETRY7 WHERE GEOMETRY_ID = ? AND VYR_STATE_ID = ?",
      "{ ? = call vyr.VYR_versions_def_delete (?, ?) }",
      "{call vyr.VYR_table_lock_def_insert (?,?,?)}",
  };
  std::string why;
  EXPECT_TRUE(db2_grammar_accepts(lines(texts), &why)) << why;
}

// Each text is rejected by the grammar alone and passes through the gap that names what
// it lacks: none of the gaps is idle, and each excuses what it says.
TEST(Db2GrammarCheck, EachGapExcusesTheConstructItNames) {
  const std::vector<std::string> texts = {
      // SQL Server's three-part names, as DB2 for z/OS names an object of another location.
      "DELETE FROM gisdb.EDITOR1.VYR_logfiles WHERE logfile_name = ?",
      "{ ? = call gisdb.vyr.VYR_versions_def_delete (?, ?) }",
      "CREATE TABLE vyr.t (id INTEGER NOT NULL GENERATED ALWAYS AS IDENTITY (START WITH 1), doc CLOB(1M), "
      "shape BLOB, tag VARCHAR(16) FOR BIT DATA)",
      "SELECT CAST(? AS BLOB(2G)) FROM SYSIBM.SYSDUMMY1",
      "INSERT INTO session.ids (id) SELECT id FROM vyr.t WHERE id > ?",
      "SELECT id FROM vyr.t WHERE id = ? FOR READ ONLY",
      "SELECT id FROM vyr.t WHERE id = ? FOR UPDATE OF doc, tag WITH RS",
      "SELECT id FROM vyr.t ORDER BY id FETCH FIRST 10 ROWS ONLY WITH UR",
      "SELECT id FROM vyr.t FETCH FIRST ROW ONLY",
      "SELECT id FROM vyr.t WHERE DB2GSE.EnvelopesIntersect(shape, ?, ?, ?, ?, ?) = 1 SELECTIVITY 0.0001 ",
      "SELECT RTRIM(CURRENT_USER) FROM SYSIBM.SYSDUMMY1",
      "SELECT APPLICATION_HANDLE FROM TABLE(MON_GET_CONNECTION(NULL,-1)) WHERE CLIENT_PID = ?",
      "SELECT id FROM vyr.t WHERE tag LIKE ? ESCAPE '!'",
      "SELECT NEXT VALUE FOR vyr.ids FROM SYSIBM.SYSDUMMY1",
      "SELECT id FROM FINAL TABLE (INSERT INTO vyr.t (doc) VALUES (?))",
      // A document search's sets of ids, the groups parenthesized as they nest.
      "SELECT id FROM vyr.t WHERE doc IN ( ( ( SELECT d FROM vyr.x WHERE k = ? ) UNION ALL ( SELECT d FROM vyr.x "
      "WHERE k = ? ) ) INTERSECT ( SELECT d FROM vyr.x WHERE k = ? ) ) AND id > 0",
      "COMMIT",
      "ROLLBACK WORK",
      "LOCK TABLE vyr.t IN EXCLUSIVE MODE",
      "LOCK TABLE EDITOR1.T IN SHARE MODE ",
      "SET CURRENT SCHEMA = vyr",
      "SET CURRENT SQLID = 'VYR'",
      "set CURRENT FUNCTION PATH = CURRENT FUNCTION PATH, 'db2gse'",
      "SET CURRENT DEFAULT TRANSFORM GROUP vyr_client",
      "SET SESSION AUTHORIZATION \"MY\"\"USER\"",
      "SET CURRENT_SCHEMA EDITOR2",
      "DECLARE GLOBAL TEMPORARY TABLE session.ids (id INTEGER NOT NULL) ON COMMIT PRESERVE ROWS NOT LOGGED WITH "
      "REPLACE",
      "CREATE UNIQUE INDEX vyr.t_ix ON vyr.t (id ASC, tag DESC) ALLOW REVERSE SCANS",
      "CREATE VIEW vyr.v (id, tag) AS SELECT id, tag FROM vyr.t",
      "DROP PROCEDURE vyr.p",
      "ALTER TABLE vyr.t DROP CONSTRAINT t_uk",
      "GRANT SELECT, UPDATE ON TABLE vyr.t TO USER editor1 WITH GRANT OPTION",
      "REVOKE ALL ON vyr.t FROM PUBLIC",
      // The statements of a block that the grammar lacks (its frame the check reads).
      "BEGIN DECLARE v VARCHAR(16); DECLARE k INTEGER; SELECT tag, id INTO v, k FROM vyr.t WHERE id = 1; END",
      "BEGIN DECLARE k INTEGER; VALUES (2) INTO k; END",
      "BEGIN DECLARE n VARCHAR(8); SET n = CASE WHEN 1 > 0 THEN 'a' ELSE 'b' END; END",
      "BEGIN DECLARE v VARCHAR(16); DECLARE c1 CURSOR FOR SELECT tag FROM vyr.t; OPEN c1; FETCH c1 INTO v; "
      "CLOSE c1; END",
  };
  for (const auto& text : texts) {
    std::string report;
    EXPECT_EQ(check_without_gaps(text + "\n", &report), 1) << text << "\n" << report;
    EXPECT_NE(report.find("no gap names what it lacks"), std::string::npos) << report;
    std::string why;
    EXPECT_TRUE(db2_grammar_accepts(text + "\n", &why)) << why;
  }
}

TEST(Db2GrammarCheck, ARejectionNoGapExcusesFails) {
  // SQL Server's TOP: no DB2 form, no gap. Its markers are named outside the literal,
  // the quoted name and the comment.
  const std::string top =
      "SELECT TOP 1 HISTID FROM gis.parcels_h WHERE HISTID = ? AND \"NAME?\" = '?' /* ? */ AND SHAPE = ?";
  std::string why;
  EXPECT_FALSE(db2_grammar_accepts("DELETE FROM vyr.VYR_logfiles WHERE logfile_name = ?\n" + top + "\n", &why));
  EXPECT_NE(why.find("rejected: SELECT TOP 1 HISTID FROM gis.parcels_h WHERE HISTID = :p1 AND \"NAME?\" = '?' "
                     "/* ? */ AND SHAPE = :p2\n"),
            std::string::npos)
      << why;
  EXPECT_NE(why.find("no gap names what it lacks"), std::string::npos) << why;
  EXPECT_EQ(why.find("rejected: DELETE"), std::string::npos) << why;
  // A gap's construct in a text that fails for something else excuses nothing.
  EXPECT_FALSE(db2_grammar_accepts("SELECT id FROM vyr.t WHERE FOR UPDATE\n", &why));
  EXPECT_NE(why.find("with the gaps' stand-ins: SELECT id FROM vyr.t WHERE\n"), std::string::npos) << why;
  // A call escape is unwrapped, not excused: its arguments are still parsed.
  EXPECT_FALSE(db2_grammar_accepts("{call vyr.VYR_table_lock_def_insert (?,,?)}\n", &why));
  EXPECT_NE(why.find("rejected: {call vyr.VYR_table_lock_def_insert (:p1,,:p2)}"), std::string::npos) << why;
}

TEST(Db2GrammarCheck, SqlPlBlocksAreParsedStatementByStatement) {
  const std::string procedure =
      "CREATE PROCEDURE vyr.p (IN a INTEGER, OUT b VARCHAR(32), INOUT c BIGINT) LANGUAGE SQL MODIFIES SQL DATA "
      "P1: BEGIN DECLARE n INTEGER DEFAULT 0; DECLARE not_found CONDITION FOR SQLSTATE '02000'; "
      "DECLARE EXIT HANDLER FOR SQLEXCEPTION BEGIN SET b = 'failed'; RESIGNAL; END; "
      "IF a > 0 AND (SELECT COUNT(*) FROM vyr.t WHERE id = a) = 0 THEN UPDATE vyr.t SET c = a WHERE id = n; "
      "ELSEIF a < 0 THEN SET n = 1; ELSE DELETE FROM vyr.t WHERE id = a; END IF; "
      "WHILE n < 10 DO SET n = n + 1; END WHILE; "
      "L1: LOOP SET n = n - 1; IF n = 0 THEN LEAVE L1; END IF; END LOOP L1; "
      "FOR r AS SELECT id FROM vyr.t DO SET c = r.id; END FOR; "
      "CALL vyr.q(n, ?); END P1";
  const std::vector<std::string> accepted = {
      procedure,
      "CREATE FUNCTION vyr.f (a INTEGER) RETURNS INTEGER LANGUAGE SQL DETERMINISTIC NO EXTERNAL ACTION RETURN a + 1",
      "CREATE FUNCTION vyr.g (a INTEGER) RETURNS TABLE (id INTEGER, n VARCHAR(10)) LANGUAGE SQL READS SQL DATA "
      "RETURN SELECT id, n FROM vyr.t WHERE id = a",
      "CREATE TRIGGER vyr.tr AFTER INSERT ON vyr.t REFERENCING NEW AS n FOR EACH ROW MODE DB2SQL WHEN (n.a > 0) "
      "BEGIN ATOMIC UPDATE vyr.u SET c = n.a WHERE id = n.id; END",
      "BEGIN DECLARE CONTINUE HANDLER FOR SQLSTATE '23505', NOT FOUND RESIGNAL SET MESSAGE_TEXT = 'taken'; "
      "UPDATE vyr.t SET a = ?; SIGNAL SQLSTATE '75000' SET MESSAGE_TEXT = 'stale'; END",
  };
  std::string why;
  EXPECT_TRUE(db2_grammar_accepts(lines(accepted), &why)) << why;

  // A statement of a body that does not parse fails its text, and is named.
  const std::string bad = "BEGIN UPDATE vyr.t SET a = ?; DELETE FROM vyr.t WHERE; END";
  EXPECT_FALSE(db2_grammar_accepts(bad + "\n", &why));
  EXPECT_NE(why.find("rejected: DELETE FROM vyr.t WHERE\n  in: BEGIN UPDATE vyr.t SET a = :p1;"), std::string::npos)
      << why;
  EXPECT_EQ(why.find("rejected: UPDATE"), std::string::npos) << why;
  // So does an IF's condition, a declared type and a routine's parameter.
  for (const std::string& text :
       {std::string("BEGIN IF a = = 1 THEN SET b = 1; END IF; END"),
        std::string("BEGIN DECLARE n NOSUCHTYPE; SET n = 1; END"),
        std::string("CREATE PROCEDURE vyr.p (IN a) LANGUAGE SQL BEGIN SET a = 1; END")}) {
    EXPECT_FALSE(db2_grammar_accepts(text + "\n", &why)) << text;
    EXPECT_NE(why.find("in: " + text), std::string::npos) << why;
  }
  // A header of no routine's form is not taken apart: the whole text goes to the grammar.
  const std::string header = "CREATE PROCEDURE vyr.p2 (IN a INTEGER) LANGUAGE SQL NO SUCH OPTION BEGIN END";
  EXPECT_FALSE(db2_grammar_accepts(header + "\n", &why));
  EXPECT_NE(why.find("rejected: " + header + "\n"), std::string::npos) << why;
}

TEST(Db2GrammarCheck, AMissingGrammarFailsAndSaysSo) {
  char tmpl[] = "/tmp/vyrdb2none_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const char* before = std::getenv("VYR_TSQL_GRAMMAR_DIR");
  const std::string kept = before ? before : "";
  ASSERT_EQ(::setenv("VYR_TSQL_GRAMMAR_DIR", tmpl, 1), 0);
  std::string why;
  EXPECT_FALSE(db2_grammar_accepts("SELECT 1 FROM SYSIBM.SYSDUMMY1\n", &why));
  EXPECT_NE(why.find("node-sql-parser is not installed"), std::string::npos) << why;
  if (before) ::setenv("VYR_TSQL_GRAMMAR_DIR", kept.c_str(), 1);
  else ::unsetenv("VYR_TSQL_GRAMMAR_DIR");
  std::system(("rm -rf '" + std::string(tmpl) + "'").c_str());
}

}  // namespace
