// The Oracle statement record and its error maps over the scripted client: what an
// execution answers for each Oracle error, the bind-name table, defines, describe, the
// string cap, freeing, the immediate statement and the stored-procedure convention.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/scripted.h"
#include "ora_test_instance.h"

namespace {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;
using vyr::ora::testing::w;

using OraVyaTest = OraInstanceTest;

// Oracle's code at execution in, the product code out; the extended error always -51
// with Oracle's code and text.
TEST_F(OraVyaTest, TheExecutionMapMakesProductCodesAndKeepsOraclesError) {
  // Several Oracle codes can share one product code: 942 and 2289 both become QO_TABLE_NOEXIST,
  // and four different codes become QO_DB_CONNECTION_LOST. The last two rows, 1 and 1722, get the
  // general QO_DB_IO_ERROR.
  struct Case {
    int oracle;
    int product;
  } cases[] = {{942, QO_TABLE_NOEXIST},     {2289, QO_TABLE_NOEXIST},     {904, QO_COLUMN_NOEXIST},
               {920, QO_SQL_SYNTAX_ERROR},  {955, QO_OBJECT_EXISTS},      {8002, QO_OBJECT_EXISTS},
               {1031, QO_NO_PERMISSIONS},   {1408, QO_INDEX_EXISTS},      {1418, QO_INDEX_NOEXIST},
               {1453, QO_TRANS_IN_PROGRESS}, {2431, QO_CONSTRAINT_MISSING}, {3113, QO_DB_CONNECTION_LOST},
               {28, QO_DB_CONNECTION_LOST}, {12152, QO_DB_CONNECTION_LOST}, {12514, QO_DB_CONNECTION_LOST},
               {3123, QO_CALL_WOULD_BLOCK}, {1, QO_DB_IO_ERROR},          {1722, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oracle);
    script.expect("DELETE FROM t");
    script.fail(c.oracle, "scripted failure");
    ASSERT_EQ(prepare("DELETE FROM t"), 0);
    // The client's counts run on over the whole loop, so each case measures from the value before
    // its own execute.
    const int breaks = script.counts().breaks;
    EXPECT_EQ(db_vya_execute(&vya, 1), c.product);
    EXPECT_EQ(inst.common.xerr.code, QO_DB_IO_ERROR);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.oracle);
    char head[16];
    // Oracle pads its codes to five digits, so 28 reads "ORA-00028: ". That head takes 11
    // characters and its NUL, which the 16 bytes hold.
    std::snprintf(head, sizeof head, "ORA-%05d: ", c.oracle);
    EXPECT_EQ(vyr::core::narrow(inst.common.xerr.message), std::string(head) + "scripted failure");
    // A call that would block is broken off and reset; nothing else is.
    EXPECT_EQ(script.counts().breaks - breaks, c.oracle == 3123 ? 1 : 0);
    // The resets are measured from the count of breaks, which works because the two are equal
    // before every case. After 3123 both are 1, so the next case gets 1 - 1 = 0.
    EXPECT_EQ(script.counts().resets - breaks, c.oracle == 3123 ? 1 : 0);
  }
}

TEST_F(OraVyaTest, WarningsAndTheNoDataEndAreNoFailures) {
  // A NULL in an aggregate and a cut value count as success.
  script.expect("UPDATE t SET a = 1");
  // The warning arrives with a statement that did its work, so the execute must answer 0, keep the
  // count of 4 rows and leave the instance's extended error at 0.
  script.warn(24347, "Warning of a NULL column in an aggregate function");
  script.row_count(4);
  ASSERT_EQ(prepare("UPDATE t SET a = 1"), 0);
  EXPECT_EQ(db_vya_execute(&vya, 1), 0);
  EXPECT_EQ(vya.row_count, 4);
  EXPECT_EQ(inst.common.xerr.code, 0);

  script.expect("SELECT name FROM t");
  script.row({"abcdef"});
  db_vya_free(&vya);
  db_vya_init(&inst, &vya);
  // The count has to be set before the define, because a position beyond it is refused.
  vya.define_count = 1;
  ASSERT_EQ(prepare("SELECT name FROM t"), 0);
  // Six bytes hold two UTF-16 characters and the NUL, so "abcdef" arrives as "ab". The execute
  // below is told 1, so it fetches the row itself and is the call that meets the cut value.
  char16_t name[3] = {};
  sb2 ind = 0;
  ASSERT_EQ(db_vya_define_by_pos(&vya, 1, name, sizeof name, SQLT_STR, &ind, nullptr, nullptr), 0);
  EXPECT_EQ(db_vya_execute(&vya, 1), 0);
  EXPECT_EQ(std::u16string(name), u"ab");

  // A one-row query that finds none.
  script.expect("SELECT name FROM t WHERE 1 = 0");
  // The record is prepared again without being freed. Its define_count is still 1, so position 1
  // can be defined again.
  ASSERT_EQ(prepare("SELECT name FROM t WHERE 1 = 0"), 0);
  ASSERT_EQ(db_vya_define_by_pos(&vya, 1, name, sizeof name, SQLT_STR, &ind, nullptr, nullptr), 0);
  // With a count of 1 the query's first fetch is part of the execute, so the end of the data is
  // answered here and not by db_vya_fetch.
  EXPECT_EQ(db_vya_execute(&vya, 1), 1403);
  DB_OCI_ERROR e;
  // The record gives the no-data end as an error of its own, with a fixed text, while the
  // instance's extended error stays at 0. A caller that looks only at the instance sees no
  // failure.
  db_vya_get_error(&e, &vya);
  EXPECT_EQ(e.code, 1403);
  EXPECT_EQ(std::u16string(e.message), u"No Data Found");
  EXPECT_EQ(inst.common.xerr.code, 0);
}

TEST_F(OraVyaTest, FetchRunsToTheNoDataEndAndCountsRows) {
  script.expect("SELECT id FROM t");
  script.row({"1"});
  script.row({"2"});
  script.row({"3"});
  vya.define_count = 1;
  ASSERT_EQ(prepare("SELECT id FROM t"), 0);
  // Room for two rows: the define below gives the size of one element, 4 bytes, and a fetch of 2
  // fills the elements one after the other.
  int32_t ids[2] = {};
  ASSERT_EQ(db_vya_define_by_pos(&vya, 1, ids, 4, SQLT_INT, nullptr, nullptr, nullptr), 0);
  // A count of 0 runs the query without fetching, so the rows come from the fetches alone.
  ASSERT_EQ(db_vya_execute(&vya, 0), 0);
  EXPECT_EQ(db_vya_fetch(&vya, 2), 0);
  EXPECT_EQ(vya.row_count, 2);
  // Two rows are asked for and one is left. The answer is already 1403 although a row was
  // delivered, so a caller must not drop the batch on that code. row_count is the running total,
  // which makes this batch 3 - 2 = 1 row, in ids[0].
  EXPECT_EQ(db_vya_fetch(&vya, 2), 1403);
  EXPECT_EQ(vya.row_count, 3);
  EXPECT_EQ(ids[0], 3);
}

TEST_F(OraVyaTest, ABindNameFindsItsSlotAgainAndAFullTableRefuses) {
  const char* sql = "UPDATE t SET a = :a WHERE b = :b";
  script.expect(sql);
  // Each entry reads name, type/size=value: ":A 3/4=5" is an SQLT_INT of 4 bytes holding 5. The
  // name is that of the latest bind call, :A, although the record's table keeps the spelling it
  // saw first, :a.
  script.binds({":A 3/4=5; :b 3/4=2"});
  script.binds({":A 3/4=6; :b 3/4=2"});
  // This is the number of slots in the name table, the 2 that the refusal of :c reports.
  vya.bind_count = 2;
  ASSERT_EQ(prepare(sql), 0);
  int32_t a = 1, b = 2, c = 3;
  ASSERT_EQ(db_vya_bind_by_name(&vya, ":a", &a, 4, SQLT_INT, nullptr, nullptr), 0);
  OCIBind* first = vya.binds[0];
  ASSERT_EQ(db_vya_bind_by_name(&vya, ":b", &b, 4, SQLT_INT, nullptr, nullptr), 0);
  a = 5;
  // Names are compared without regard to case, so :A must land in the slot of :a. A slot of its
  // own would be a third one, which the table does not have.
  ASSERT_EQ(db_vya_bind_by_name(&vya, ":A", &a, 4, SQLT_INT, nullptr, nullptr), 0);
  EXPECT_EQ(vya.binds[0], first);
  EXPECT_EQ(vya.bind_names_used, 2);
  ASSERT_EQ(db_vya_execute(&vya, 1), 0);
  // The execute sets the count back to 0 but leaves names and handles in their slots. A count of 0
  // therefore does not mean an empty table: :A is still found below, and :c is still refused.
  EXPECT_EQ(vya.bind_names_used, 0);
  EXPECT_EQ(vya.executed, 1);
  // After the execute, :A is still :a's slot and handle.
  a = 6;
  ASSERT_EQ(db_vya_bind_by_name(&vya, ":A", &a, 4, SQLT_INT, nullptr, nullptr), 0);
  EXPECT_EQ(vya.binds[0], first);
  EXPECT_STREQ(vya.bind_names[0], ":a");
  // Only :A was bound again. The bind of :b from before the first execute still holds, so this
  // execution sends its 2 as the second scripted list expects.
  ASSERT_EQ(db_vya_execute(&vya, 1), 0);
  // A third name has no slot: refused, nothing written past the table.
  EXPECT_EQ(db_vya_bind_by_name(&vya, ":c", &c, 4, SQLT_INT, nullptr, nullptr), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("no bind slot left for :c (2 slots)"), std::string::npos);
  // A name longer than the table's 31 bytes is refused too.
  EXPECT_EQ(db_vya_bind_by_name(&vya, ":a_name_of_thirty_two_bytes_long", &c, 4, SQLT_INT, nullptr, nullptr),
            QO_DB_IO_ERROR);
}

TEST_F(OraVyaTest, ANewNameAfterAnExecuteTakesAFreeSlot) {
  script.expect("UPDATE t SET a = :a");
  script.binds({":a 3/4=1"});
  const char* sql = "UPDATE t SET a = :a WHERE b = :b";
  script.expect(sql);
  script.binds({":a 3/4=1; :b 3/4=2"});
  // The first statement binds one name, which leaves the second slot free for the :b of the next
  // statement.
  vya.bind_count = 2;
  ASSERT_EQ(prepare("UPDATE t SET a = :a"), 0);
  int32_t a = 1, b = 2;
  ASSERT_EQ(db_vya_bind_by_name(&vya, ":a", &a, 4, SQLT_INT, nullptr, nullptr), 0);
  ASSERT_EQ(db_vya_execute(&vya, 1), 0);
  // The record prepared again without emptying its names: :a is found, :b takes the
  // free slot.
  ASSERT_EQ(prepare(sql), 0);
  ASSERT_EQ(db_vya_bind_by_name(&vya, ":a", &a, 4, SQLT_INT, nullptr, nullptr), 0);
  ASSERT_EQ(db_vya_bind_by_name(&vya, ":b", &b, 4, SQLT_INT, nullptr, nullptr), 0);
  EXPECT_STREQ(vya.bind_names[0], ":a");
  EXPECT_STREQ(vya.bind_names[1], ":b");
  ASSERT_EQ(db_vya_execute(&vya, 1), 0);
}

TEST_F(OraVyaTest, AStringLongerThanTheCapIsRefusedNeverCut) {
  const char* sql = "INSERT INTO t VALUES (:s)";
  script.expect(sql);
  std::u16string big(2000, u'x');  // 4,000 bytes with its NUL cut off: fits exactly
  // The 4000 bytes are 1999 characters of two bytes and a two-byte NUL. The value the client reads
  // stops before the NUL.
  script.binds({":s 5/4000=" + std::string(1999, 'x')});
  vya.bind_count = 1;
  ASSERT_EQ(prepare(sql), 0);
  std::u16string too_big(2001, u'y');
  EXPECT_EQ(db_vya_bind_by_name(&vya, ":s", too_big.data(), 4002, SQLT_STR, nullptr, nullptr), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("holds 4002 bytes, more than a string bind's 4000"), std::string::npos);
  // The NUL goes into the last of the 2000 units, so the terminator counts towards the cap, and a
  // size of exactly 4000 is accepted.
  big[1999] = 0;
  ASSERT_EQ(db_vya_bind_by_name(&vya, ":s", big.data(), 4000, SQLT_STR, nullptr, nullptr), 0);
  ASSERT_EQ(db_vya_execute(&vya, 1), 0);
}

TEST_F(OraVyaTest, ADefinePastTheCountIsRefusedWithItsLine) {
  script.expect("SELECT a, b FROM t");
  vya.define_count = 2;
  ASSERT_EQ(prepare("SELECT a, b FROM t"), 0);
  int32_t v = 0;
  // Positions count from 1, so with two columns 3 is the first one refused.
  EXPECT_EQ(db_vya_define_by_pos(&vya, 3, &v, 4, SQLT_INT, nullptr, nullptr, nullptr), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("db_vya_define_by_pos Error: ndfn_cols = 2, pos = 3"), std::string::npos);
  script.discard();
}

TEST_F(OraVyaTest, DescribeReadsTheSelectListAndRefusesANonQuery) {
  script.expect("SELECT owner, id FROM t");
  script.column("OWNER", SQLT_CHR, 30, 0, 0, false);
  script.column("ID", SQLT_NUM, 22, 38, 0, true);
  ASSERT_EQ(prepare("SELECT owner, id FROM t"), 0);
  DB_VYA_COLUMN col;
  // define_count was not set by this test: describing the first column also fills it with the
  // length of the select list.
  ASSERT_EQ(db_vya_describe_column(&vya, &col, 1), 0);
  EXPECT_EQ(vya.define_count, 2);
  EXPECT_EQ(std::u16string(col.name), u"OWNER");
  // The length is in bytes, not characters: five UTF-16 units make 10.
  EXPECT_EQ(col.name_length, 10u);
  EXPECT_EQ(col.type, SQLT_CHR);
  EXPECT_EQ(col.size, 30);
  EXPECT_EQ(col.nullable, 0);
  ASSERT_EQ(db_vya_describe_column(&vya, &col, 2), 0);
  EXPECT_EQ(col.precision, 38);
  EXPECT_EQ(col.nullable, 1);
  EXPECT_EQ(script.counts().executes, 0);  // described, never run

  script.expect("UPDATE t SET a = 1");
  ASSERT_EQ(prepare("UPDATE t SET a = 1"), 0);
  // An UPDATE has no select list, so even position 1 is refused, and the answer is Oracle's own
  // 1007, not a product code.
  EXPECT_EQ(db_vya_describe_column(&vya, &col, 1), 1007);
}

TEST_F(OraVyaTest, FreeingIsHarmlessTwiceAndOnARecordNeverInitialised) {
  script.expect("SELECT 1 FROM dual");
  ASSERT_EQ(prepare("SELECT 1 FROM dual"), 0);
  // The free sets the statement pointer to null, which leaves the second call nothing to release.
  // The fixture's TearDown frees the record once more and then expects no handle to be left.
  db_vya_free(&vya);
  EXPECT_EQ(vya.statement, nullptr);
  db_vya_free(&vya);
  // The record is zeroed by the braces. That is the state free and close are shown to accept
  // without db_vya_init, not one with indeterminate contents.
  DB_VYA zero{};
  db_vya_free(&zero);
  db_vya_close(&zero);
  DB_VYA closed;
  db_vya_init(&inst, &closed);
  db_vya_close(&closed);
  db_vya_free(&closed);
  EXPECT_EQ(closed.tag[0], 0);
}

TEST_F(OraVyaTest, APrepareTheClientRefusesIsMinus51WithOraclesError) {
  // The listener checks every sent text with the grammar when the case ends, and would fail this
  // one for its deliberate misspelling. The entry must match the text exactly, and the set is not
  // emptied between cases.
  vyr::ora::testing::not_oracle().insert("SELEC 1 FROM dual");
  script.expect("SELEC 1 FROM dual");
  script.fail_prepare(900, "invalid SQL statement");
  EXPECT_EQ(prepare("SELEC 1 FROM dual"), QO_DB_IO_ERROR);
  // The record keeps Oracle's 900 while the call itself answers the product code, so a caller can
  // still tell the cause.
  EXPECT_EQ(vya.last_status, 900);
  EXPECT_EQ(inst.common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 900);
  const std::string log = log_text();
  EXPECT_NE(log.find("Error parsing SQL statement: SELEC 1 FROM dual."), std::string::npos);
  EXPECT_NE(log.find("OCIStmtPrepare Error (900)"), std::string::npos);
}

TEST_F(OraVyaTest, TheImmediateStatementAnswersOraclesCodeOrTheProductCode) {
  script.expect("DROP TABLE gone");
  script.fail(942, "table or view does not exist");
  // The third argument chooses the answer: with 0 the caller gets Oracle's 942 and no statement in
  // the log, with 1 it gets the product code and the statement is logged.
  EXPECT_EQ(db_execute_immediate(&inst, w("DROP TABLE gone").c_str(), 0, kExecEndsTransaction), 942);
  EXPECT_EQ(log_text().find("SQL Stmt"), std::string::npos);
  script.expect("DROP TABLE gone");
  script.fail(942, "table or view does not exist");
  EXPECT_EQ(db_execute_immediate(&inst, w("DROP TABLE gone").c_str(), 1, kExecEndsTransaction), QO_TABLE_NOEXIST);
  EXPECT_NE(log_text().find("SQL Stmt: <DROP TABLE gone>"), std::string::npos);
  EXPECT_EQ(inst.common.xerr.dbms_code, 942);
  script.expect("DELETE FROM t");
  script.row_count(7);
  EXPECT_EQ(db_execute_immediate(&inst, w("DELETE FROM t").c_str(), 1, kExecCommit), 0);
  EXPECT_EQ(inst.immediate_row_count, 7);
  const std::string n = std::to_string(script.last_session());
  // Both DROPs count as a commit although they failed, since Oracle commits before it runs DDL.
  // The last entry is the commit that kExecCommit asks for after the DELETE.
  EXPECT_EQ(script.transactions(), "ddl-commit " + n + ";ddl-commit " + n + ";commit " + n + ";");
  // The reset runs after a successful end only.
  EXPECT_EQ(inst.transaction_ends, 1);
}

TEST_F(OraVyaTest, APasswordInAStatementNeverReachesTheLog) {
  // The quoted password holds a blank, so the mask has to run to the closing quote and still keep
  // the words after it.
  script.expect("ALTER USER ed1 IDENTIFIED BY \"s3cr3t pw\" ACCOUNT UNLOCK");
  script.fail(1031, "insufficient privileges");
  EXPECT_EQ(db_execute_immediate(&inst, w("ALTER USER ed1 IDENTIFIED BY \"s3cr3t pw\" ACCOUNT UNLOCK").c_str(), 1,
                                 kExecEndsTransaction),
            QO_NO_PERMISSIONS);
  // The second form differs in three ways: lower-case keywords, no quotes, and a refusal at the
  // prepare instead of the execution.
  script.expect("alter user ed1 identified by hunter2");
  script.fail_prepare(922, "missing or invalid option");
  // A refusal at the prepare comes back as Oracle's code even though the third argument is 1; the
  // refusal at execution above was mapped.
  EXPECT_EQ(db_execute_immediate(&inst, w("alter user ed1 identified by hunter2").c_str(), 1, kExecEndsTransaction),
            922);
  const std::string log = log_text();
  EXPECT_EQ(log.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(log.find("hunter2"), std::string::npos);
  // The masked text must be present, or the two checks above would also pass on a log that never
  // received the statements.
  EXPECT_NE(log.find("IDENTIFIED BY *** ACCOUNT UNLOCK"), std::string::npos);
  EXPECT_NE(log.find("identified by ***"), std::string::npos);
}

// The grammar check refuses what Oracle would, and its gaps excuse their construct only.
TEST(OraGrammarCheckTest, TheGapsExcuseTheirConstructAndNothingElse) {
  std::string why;
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(
      "SELECT a FROM t WHERE b = :1\nBEGIN p(:x); END;\nALTER SESSION SET CURRENT_SCHEMA = ED1\n", &why))
      << why;
  // A block's statements are parsed one by one, its frame taken off: a broken statement
  // inside one, in its declarations, a condition, a loop or a trigger's body is refused.
  EXPECT_TRUE(vyr::ora::testing::oracle_grammar_accepts(
      "DECLARE n INTEGER := 0; CURSOR c IS SELECT a FROM t; BEGIN IF n = 0 THEN UPDATE t SET a = :a; ELSIF n > 1 "
      "THEN NULL; END IF; FOR i IN 1 .. n LOOP DELETE FROM t WHERE a = i; END LOOP; EXECUTE IMMEDIATE 'DROP TABLE "
      "s.x'; :r := p.f(n); EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; END;\n"
      "CREATE OR REPLACE TRIGGER s.g BEFORE INSERT ON s.t FOR EACH ROW WHEN (new.a IS NULL) BEGIN :new.a := 1; "
      "END;\n"
      "CREATE OR REPLACE TYPE s.t AS OBJECT (a NUMBER(38,8), g MDSYS.SDO_GEOMETRY, MEMBER FUNCTION f RETURN NUMBER)\n"
      "CREATE OR REPLACE TYPE s.l IS VARRAY(100) OF VARCHAR2(64)\n",
      &why))
      << why;
  // Each text goes to the grammar alone, since in one batch a single rejected line would hide
  // another that was wrongly accepted. Some are accepted forms with one thing added, such as the
  // ALTER SESSION followed by a stray word.
  for (const char* bad : {"SELEC 1 FROM dual\n", "BEGIN p(:x); END; SELECT\n",
                          "ALTER SESSION SET CURRENT_SCHEMA = ED1 junk\n", "DELETE t WHERE\n",
                          "BEGIN UPDATE t SET WHERE a = 1; END;\n",
                          "DECLARE CURSOR c IS SELEC a FROM t; BEGIN NULL; END;\n",
                          "DECLARE n INTEGER := (1; BEGIN NULL; END;\n",
                          "BEGIN IF a = THEN NULL; END IF; END;\n",
                          "BEGIN FOR r IN (SELECT FROM t) LOOP NULL; END LOOP; END;\n",
                          "BEGIN EXECUTE IMMEDIATE 'DROP TABLEX t'; END;\n",
                          "BEGIN :x := f(1,; END;\n",
                          "CREATE OR REPLACE TRIGGER s.g BEFORE INSERT ON s.t FOR EACH ROW BEGIN "
                          "INSERT INTO s.h VALUES (; END;\n",
                          "CREATE OR REPLACE PROCEDURE s.p IS BEGIN DELETE s.t WHERE; END;\n",
                          "CREATE OR REPLACE TYPE s.t AS OBJECT (a NUMBER(, MEMBER FUNCTION f RETURN NUMBER)\n"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(vyr::ora::testing::oracle_grammar_accepts(bad, &why));
    EXPECT_NE(why.find("rejected: "), std::string::npos) << why;
  }
}

// The second map, as the callers that read a statement's error themselves use it.
TEST(OraErrorMapTest, TheSecondMapSetsTheDbmsCode) {
  // The answers differ from the execution map: 955 is QO_NAME_IN_USE here and QO_OBJECT_EXISTS
  // there, and 12152 is a plain QO_DB_IO_ERROR here but a lost connection there. The sign is
  // dropped, so -3113 is handled and stored as 3113.
  struct Case {
    int oracle, product, dbms;
  } cases[] = {{1403, QO_NO_MORE_ROWS, 1403},        {955, QO_NAME_IN_USE, 955},      {0, 0, 0},
               {3113, QO_DB_CONNECTION_LOST, 3113},  {-3113, QO_DB_CONNECTION_LOST, 3113},
               {12514, QO_DB_CONNECTION_LOST, 12514}, {12152, QO_DB_IO_ERROR, 12152}, {904, QO_SQL_SYNTAX_ERROR, 904},
               {920, QO_SQL_SYNTAX_ERROR, 920},      {942, QO_LAYER_NOEXIST, 942},    {1405, QO_NO_MORE_ROWS, 1405},
               {1430, QO_NO_MORE_ROWS, 1430},        {1418, QO_INDEX_NOEXIST, 1418},  {1, QO_DB_IO_ERROR, 1}};
  DB_INSTANCE inst;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oracle);
    // A value no case expects, so the row for 0 shows that the map writes the code even when there
    // is no error.
    inst.common.xerr.dbms_code = 12345;
    EXPECT_EQ(db_map_dbms_error(&inst, c.oracle), c.product);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms);
  }
}

// A block of the engine's packages ended without failing: its :sql_code decides.
TEST(OraErrorMapTest, AStoredProcedureCodeBecomesTheProductCode) {
  // A code from the packages' range becomes a product code by adding 20000: -20096 gives -96, with
  // the DBMS code left at 0. The ends -20000 and -20999 fall outside, and like -1 they give
  // QO_DB_IO_ERROR and keep the raw code.
  struct Case {
    int sql_code, product, dbms;
  } cases[] = {{0, 0, 0},
               {-20096, -96, 0},
               {-20001, -1, 0},
               {-20998, -998, 0},
               {-20999, QO_DB_IO_ERROR, -20999},
               {-20000, QO_DB_IO_ERROR, -20000},
               {-1, QO_DB_IO_ERROR, -1},
               {-20010, QO_DB_IO_ERROR, -20010}};  // -10 is the client channel's alone
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql_code);
    DB_INSTANCE inst;
    vyr_xerr_clear(&inst.common.xerr);
    const std::u16string text = u"ORA-20096: not the owner";
    // The length is passed in bytes: 24 characters make 48. The caller's label ends up in message
    // and Oracle's text in text, whichever way the code is mapped.
    EXPECT_EQ(db_stored_procedure_result(&inst, c.sql_code, "Error executing stored procedure <schema>.p.q",
                                         text.data(), int32_t(text.size() * 2)),
              c.product);
    EXPECT_EQ(inst.common.xerr.code, c.product);
    EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms);
    if (c.sql_code != 0) {
      EXPECT_EQ(std::u16string(inst.common.xerr.message), u"Error executing stored procedure <schema>.p.q");
      EXPECT_EQ(std::u16string(inst.common.xerr.text), text);
    }
  }
}

TEST(OraErrorMapTest, TheExtendedErrorIsClearedAndNamed) {
  DB_INSTANCE inst;
  DB_OCI_ERROR e{942, {}};
  vyr::core::wcopy(e.message, DB_XERR_MSG_LEN, std::u16string_view(u"ORA-00942: table or view does not exist"));
  db_instance_set_dbms_error(&inst, &e);
  EXPECT_EQ(inst.common.xerr.code, QO_DB_IO_ERROR);
  // The name is put in parentheses behind the message already there, so the error has to be set
  // first.
  db_instance_xerr_append_name(&inst, u"VYR.LAYERS");
  EXPECT_EQ(std::u16string(inst.common.xerr.message), u"ORA-00942: table or view does not exist(VYR.LAYERS)");
  db_instance_xerr_clear(&inst);
  EXPECT_EQ(inst.common.xerr.code, 0);
  EXPECT_EQ(inst.common.xerr.dbms_code, 0);
  EXPECT_EQ(inst.common.xerr.message[0], 0);
  EXPECT_EQ(inst.common.xerr.text[0], 0);
}

}  // namespace
