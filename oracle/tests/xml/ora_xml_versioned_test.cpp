// XML documents of multiversioned tables over the scripted client: the versioned-update
// decision table, a document shared by two row versions, the documents of a batch of
// deleted adds rows, and orphan documents by table (the adds table asked too) and by
// log file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ora_xml_fixture.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "xml/ora_xml_versioned.h"

// A namespace of its own: the folder's tests share a translation unit.
namespace vyr::ora::versioned_test {

using namespace testing;

TEST(OraXmlStateUpdateTest, DecisionTable) {
  using A = OraXmlStateAction;
  const int16_t N = kXmlValueNull, V = kXmlValuePresent;
  struct Case {
    int16_t old_ind, new_ind;
    bool shared;
    A action;
    bool test;
  } cases[] = {
      {N, N, false, A::kNone, false},          {N, V, false, A::kNewDocument, false},
      {V, N, false, A::kDeleteInPlace, true},  {V, N, true, A::kNone, true},
      {V, V, false, A::kUpdateInPlace, true},  {V, V, true, A::kNewDocument, true},
      {0, V, false, A::kNone, false},          {V, 0, false, A::kNone, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.old_ind) + "/" + std::to_string(c.new_ind) + (c.shared ? " shared" : ""));
    EXPECT_EQ(db_xml_state_update_action(c.old_ind, c.new_ind, c.shared), c.action);
    EXPECT_EQ(db_xml_state_update_needs_test(c.old_ind, c.new_ind), c.test);
  }
}

class OraXmlVersionedTest : public OraXmlTest {
 protected:
  void SetUp() override {
    OraXmlTest::SetUp();
    stream.common.instance = &inst;
    reg.registration_id = 7;
    reg.object_flags = DB_REG_XML | DB_REG_MULTIVERSION;
    vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"SCOTT");
    vyr::core::wcopy(reg.table_name, DB_REGINFO_TABLE_LEN, u"DOCS");
  }
  DB_STREAM stream{};
  DB_REGINFO reg{};
};

// Two rows referring to the document make it shared; one, or none, does not.
TEST_F(OraXmlVersionedTest, ADocumentOfTwoRowVersionsIsShared) {
  script.expect(
      "SELECT OBJECTID, 0 AS VYR_STATE_ID FROM SCOTT.DOCS WHERE BODY = :base_xml_id UNION ALL SELECT OBJECTID, "
      "VYR_STATE_ID FROM SCOTT.A7 WHERE BODY = :adds_xml_id");
  script.binds({join({num(":base_xml_id", 12), num(":adds_xml_id", 12)})});
  script.row({"1", "0"});
  script.row({"1", "5"});
  DB_VYA vya{};
  bool used = false;
  ASSERT_EQ(db_is_xml_multiply_used(&stream, u"SCOTT.DOCS", u"SCOTT.A7", u"OBJECTID", u"BODY", 12, true, &vya, &used), 0);
  EXPECT_TRUE(used);
  db_vya_free(&vya);
  next();

  const char* kShared =
      "SELECT OBJECTID, 0 AS VYR_STATE_ID FROM SCOTT.DOCS WHERE BODY = :base_xml_id UNION ALL SELECT OBJECTID, "
      "VYR_STATE_ID FROM SCOTT.A7 WHERE BODY = :adds_xml_id";
  for (int rows : {1, 0}) {
    SCOPED_TRACE(rows);
    script.expect(kShared);
    script.binds({join({num(":base_xml_id", 13), num(":adds_xml_id", 13)})});
    if (rows) script.row({"2", "5"});
    DB_VYA one{};
    used = true;
    ASSERT_EQ(db_is_xml_multiply_used(&stream, u"SCOTT.DOCS", u"SCOTT.A7", u"OBJECTID", u"BODY", 13, true, &one, &used),
              0);
    EXPECT_FALSE(used);
    db_vya_free(&one);
    next();
  }
}

// Three deleted rows of which one has a shared document: two ids bound, the third
// placeholder NULL; a failure is the stream's DBMS error.
TEST_F(OraXmlVersionedTest, DocumentsOfDeletedAddsRows) {
  const char* kDelete = "DELETE FROM SCOTT.vyr_xml_doc3 WHERE VYR_XML_ID IN ( :1, :2, :3)";
  script.expect(kDelete);
  script.binds({join({num(":1", 21), num(":2", 23), ":3 3/4=<null>"})});
  EXPECT_EQ(db_state_delete_xmldocs(&stream, u"SCOTT", 3, {21, 23}, 3), 0);
  EXPECT_EQ(db_state_delete_xmldocs(&stream, u"SCOTT", 3, {21}, 0), 0);
  next();
  script.expect(kDelete);
  script.binds({join({num(":1", 21), num(":2", 23), ":3 3/4=<null>"})});
  script.fail(60, "ORA-00060: deadlock detected while waiting for resource");
  EXPECT_EQ(db_state_delete_xmldocs(&stream, u"SCOTT", 3, {21, 23}, 3), QO_DB_IO_ERROR);
  EXPECT_EQ(stream.common.xerr.dbms_code, 60);
}

// Deleted adds rows: a NULL id asks nothing; an id only its own row refers to is
// listed for the batch's delete; the test is prepared once a column.
TEST_F(OraXmlVersionedTest, DeletedRowsListTheirUnsharedDocuments) {
  script.expect(
      "SELECT OBJECTID, 0 AS VYR_STATE_ID FROM SCOTT.DOCS WHERE BODY = :base_xml_id UNION ALL SELECT OBJECTID, "
      "VYR_STATE_ID FROM SCOTT.A7 WHERE BODY = :adds_xml_id");
  script.binds({join({num(":base_xml_id", 21), num(":adds_xml_id", 21)})});
  script.binds({join({num(":base_xml_id", 22), num(":adds_xml_id", 22)})});
  script.row({"1", "5"});
  std::vector<OraXmlDeletedDocs> columns(2);
  columns[0].column_id = 3, columns[0].column = u"BODY";
  columns[1].column_id = 4, columns[1].column = u"NOTES";
  ASSERT_EQ(db_xml_collect_unshared_ids(&stream, u"SCOTT.DOCS", u"SCOTT.A7", u"OBJECTID", &columns, {21, -1}), 0);
  ASSERT_EQ(db_xml_collect_unshared_ids(&stream, u"SCOTT.DOCS", u"SCOTT.A7", u"OBJECTID", &columns, {22, -1}), 0);
  EXPECT_EQ(columns[0].doomed, (std::vector<int32_t>{21, 22}));
  EXPECT_TRUE(columns[1].doomed.empty());
  EXPECT_FALSE(columns[1].prepared);
  db_xml_deleted_docs_free(&columns);
}

// The own adds rows a versioned delete removes: each row's documents read while the
// row is there; a document another row version holds too stays; the others go with one
// delete a column, its spare placeholders NULL; a row without a document asks nothing.
TEST_F(OraXmlVersionedTest, AVersionedDeleteTakesTheDocumentsNoOtherVersionHolds) {
  const char* kColumns = "SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id";
  const char* kIds = "SELECT BODY, NOTES FROM SCOTT.A7 WHERE OBJECTID = :row_id AND VYR_STATE_ID = :row_state";
  auto shared_test = [](const char* column) {
    return std::string("SELECT OBJECTID, 0 AS VYR_STATE_ID FROM SCOTT.DOCS WHERE ") + column +
           " = :base_xml_id UNION ALL SELECT OBJECTID, VYR_STATE_ID FROM SCOTT.A7 WHERE " + column + " = :adds_xml_id";
  };
  script.expect(kColumns);
  script.binds({num(":registration_id", 7)});
  script.column("COLUMN_ID", SQLT_NUM, 22);
  script.column("COLUMN_NAME", SQLT_CHR, 64);
  script.row({"3", "BODY"});
  script.row({"4", "NOTES"});
  // Rows 1 to 3 of state 5: BODY holds 21, none and 23, each its own row's alone; NOTES
  // holds 31, 32 and none, each the base row's too. Each column's test is prepared once.
  const struct {
    int row;
    const char *body, *notes;
  } rows[] = {{1, "21", "31"}, {2, nullptr, "32"}, {3, "23", nullptr}};
  for (const auto& r : rows) {
    script.expect(kIds);
    script.binds({":row_id 3/8=" + std::to_string(r.row) + "; :row_state 3/8=5"});
    script.row({r.body, r.notes});
    if (r.row != 1) continue;
    script.expect(shared_test("BODY").c_str());
    for (int doc : {21, 23}) script.binds({join({num(":base_xml_id", doc), num(":adds_xml_id", doc)})});
    script.row({"1", "5"});
    script.expect(shared_test("NOTES").c_str());
    for (int doc : {31, 32}) script.binds({join({num(":base_xml_id", doc), num(":adds_xml_id", doc)})});
    script.row({"1", "0"});
    script.row({"1", "5"});
  }
  script.expect("DELETE FROM SCOTT.vyr_xml_doc3 WHERE VYR_XML_ID IN ( :1, :2, :3)");
  script.binds({join({num(":1", 21), num(":2", 23), ":3 3/4=<null>"})});
  EXPECT_EQ(db_xml_state_delete_docs(&stream, reg, u"SCOTT.DOCS", u"SCOTT.A7", u"OBJECTID", {{1, 5}, {2, 5}, {3, 5}}),
            0)
      << log_text();
  next();

  // A failing read of a row's documents deletes nothing and is the stream's error.
  script.expect(kColumns);
  script.binds({num(":registration_id", 7)});
  script.row({"3", "BODY"});
  script.expect("SELECT BODY FROM SCOTT.A7 WHERE OBJECTID = :row_id AND VYR_STATE_ID = :row_state");
  script.binds({":row_id 3/8=1; :row_state 3/8=5"});
  script.fail(60, "ORA-00060: deadlock detected while waiting for resource");
  EXPECT_EQ(db_xml_state_delete_docs(&stream, reg, u"SCOTT.DOCS", u"SCOTT.A7", u"OBJECTID", {{1, 5}}),
            QO_DB_IO_ERROR);
  EXPECT_EQ(stream.common.xerr.dbms_code, 60);
}

// Orphans by table: a document a row of another state still uses (the adds table)
// stays; each column's delete commits; a table that is not versioned has no adds table.
TEST_F(OraXmlVersionedTest, OrphanDocumentsByTableAskTheAddsTableToo) {
  const char* kColumns = "SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id";
  script.expect(kColumns);
  script.binds({num(":registration_id", 7)});
  script.column("COLUMN_ID", SQLT_NUM, 22);
  script.column("COLUMN_NAME", SQLT_CHR, 64);
  script.row({"3", "BODY"});
  script.row({"4", "NOTES"});
  for (const char* c : {"3|BODY", "4|NOTES"}) {
    const std::string n(c, 1), col(c + 2);
    script.expect(("DELETE FROM SCOTT.vyr_xml_doc" + n + " WHERE NOT EXISTS (SELECT " + col + " FROM SCOTT.DOCS WHERE "
                   "SCOTT.DOCS." + col + " = SCOTT.vyr_xml_doc" + n + ".VYR_XML_ID) AND  NOT EXISTS (SELECT " + col +
                   " FROM SCOTT.A7 WHERE SCOTT.A7." + col + " = SCOTT.vyr_xml_doc" + n + ".VYR_XML_ID)")
                      .c_str());
  }
  const int commits = script.counts().commits;
  EXPECT_EQ(db_xml_delete_orphan_docs(&inst, reg), 0);
  EXPECT_EQ(script.counts().commits, commits + 2);
  next();

  reg.object_flags = DB_REG_XML;
  script.expect(kColumns);
  script.binds({num(":registration_id", 7)});
  script.row({"3", "BODY"});
  script.expect(
      "DELETE FROM SCOTT.vyr_xml_doc3 WHERE NOT EXISTS (SELECT BODY FROM SCOTT.DOCS WHERE SCOTT.DOCS.BODY = "
      "SCOTT.vyr_xml_doc3.VYR_XML_ID)");
  script.fail(1031, "ORA-01031: insufficient privileges");
  EXPECT_EQ(db_xml_delete_orphan_docs(&inst, reg), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("Error when deleting orphan xml docs from the SCOTT.vyr_xml_doc3 table."), std::string::npos);
}

// Orphans by log file: only the ids the log file lists, its data id bound; the delete
// stays in the caller's transaction unless asked to commit.
TEST_F(OraXmlVersionedTest, OrphanDocumentsNamedByALogFile) {
  OraXmlLoggedColumn c;
  c.column_id = 3;
  c.column_name = u"BODY";
  c.logfile.data_id = 55;
  vyr::core::wcopy(c.logfile.name, DB_LOG_NAME_LEN, u"SCOTT.XMLIDS");
  script.expect(
      "DELETE FROM SCOTT.vyr_xml_doc3 WHERE VYR_XML_ID IN (SELECT vyr_row_id FROM SCOTT.vyr_logfile_data WHERE "
      "logfile_data_id = :logfile_data_id) AND NOT EXISTS (SELECT BODY FROM SCOTT.DOCS WHERE SCOTT.DOCS.BODY = "
      "SCOTT.vyr_xml_doc3.VYR_XML_ID) AND  NOT EXISTS (SELECT BODY FROM SCOTT.A7 WHERE SCOTT.A7.BODY = "
      "SCOTT.vyr_xml_doc3.VYR_XML_ID)");
  script.binds({num(":logfile_data_id", 55)});
  const int commits = script.counts().commits;
  EXPECT_EQ(db_xml_delete_orphan_docs_by_log(&inst, reg, {c}, false), 0);
  EXPECT_EQ(script.counts().commits, commits);
}

// The document ids an operation is about to drop, by source: the deletes and adds
// SELECT with the log file's data id (or without one), the adds rows of a state a log
// file of row ids names, the caller's condition. State lists are written back as the
// numbers they hold; anything else in them, or a column that is no plain name, is
// refused before a statement is made.
TEST_F(OraXmlVersionedTest, TheDocumentIdsAnOperationDropsBySource) {
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  OraXmlIdSource q;
  q.kind = OraXmlIdSource::kByDeletesAndAdds;
  q.table = u"SCOTT.A7";
  q.deletes_table = u"SCOTT.D7";
  q.delete_states = u"4, 9";
  q.add_states = u"12";
  std::u16string sql;
  ASSERT_EQ(db_xml_log_ids_select(reg, q, u"BODY", true, 55, &sql), 0);
  EXPECT_EQ(vyr::core::narrow(sql),
            "SELECT 55,b.BODY  FROM   SCOTT.DOCS b WHERE  b.OBJECTID IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM   "
            "SCOTT.D7 WHERE  DELETED_AT IN (4,9)) AND b.BODY IS NOT NULL UNION  SELECT 55,a.BODY  FROM   SCOTT.A7 a "
            "WHERE  VYR_STATE_ID IN (12) AND BODY IS NOT NULL");
  std::string why;
  EXPECT_TRUE(oracle_grammar_accepts(
      "INSERT INTO SCOTT.vyr_logfile_data (logfile_data_id,vyr_row_id) " + vyr::core::narrow(sql) + "\n", &why))
      << why;
  ASSERT_EQ(db_xml_log_ids_select(reg, q, u"BODY", false, 55, &sql), 0);
  EXPECT_EQ(vyr::core::narrow(sql),
            "SELECT b.BODY  FROM   SCOTT.DOCS b WHERE  b.OBJECTID IN (SELECT DISTINCT VYR_DELETES_ROW_ID FROM   "
            "SCOTT.D7 WHERE  DELETED_AT IN (4,9)) AND b.BODY IS NOT NULL UNION  SELECT a.BODY  FROM   SCOTT.A7 a "
            "WHERE  VYR_STATE_ID IN (12) AND BODY IS NOT NULL");
  const struct Refused {
    const char16_t* deleting;
    const char16_t* adding;
    const char16_t* column;
    int32_t code;
  } refused[] = {
      {u"", u"12", u"BODY", QO_INVALID_PARAM_VALUE},
      {u"4,,9", u"12", u"BODY", QO_INVALID_PARAM_VALUE},
      {u"4", u"12) OR (1=1", u"BODY", QO_INVALID_PARAM_VALUE},
      {u"4", u"12", u"BODY FROM DUAL --", QO_INVALID_NAME},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(vyr::core::narrow(std::u16string(r.adding) + u" " + r.column));
    q.delete_states = r.deleting;
    q.add_states = r.adding;
    EXPECT_EQ(db_xml_log_ids_select(reg, q, r.column, true, 55, &sql), r.code);
  }

  OraXmlIdSource by_log;
  by_log.kind = OraXmlIdSource::kByLogfile;
  by_log.table = u"SCOTT.A7";
  by_log.state_id = 5000000000;
  vyr::core::wcopy(by_log.logfile.name, DB_LOG_NAME_LEN, u"SCOTT.ROWIDS");
  by_log.logfile.data_id = 41;
  ASSERT_EQ(db_xml_log_ids_condition(&inst, reg, by_log, u"BODY", &sql), 0);
  EXPECT_EQ(vyr::core::narrow(sql),
            "VYR_STATE_ID = 5000000000 AND BODY IS NOT NULL AND OBJECTID IN (SELECT vyr_row_id FROM   "
            "SCOTT.vyr_logfile_data  WHERE  logfile_data_id = 41) ");
  EXPECT_TRUE(oracle_grammar_accepts("SELECT BODY FROM SCOTT.A7 WHERE " + vyr::core::narrow(sql) + "\n", &why)) << why;
  OraXmlIdSource by_states;
  by_states.kind = OraXmlIdSource::kByStates;
  by_states.table = u"SCOTT.A7";
  by_states.add_states = u"12, 14";
  ASSERT_EQ(db_xml_log_ids_condition(&inst, reg, by_states, u"BODY", &sql), 0);
  EXPECT_EQ(vyr::core::narrow(sql), "VYR_STATE_ID IN (12,14) AND BODY IS NOT NULL");
  by_states.add_states = u"12 OR 1=1";
  EXPECT_EQ(db_xml_log_ids_condition(&inst, reg, by_states, u"BODY", &sql), QO_INVALID_PARAM_VALUE);
  OraXmlIdSource by_condition;
  by_condition.kind = OraXmlIdSource::kByCondition;
  by_condition.table = u"SCOTT.A7";
  by_condition.condition = u"ROWID IN (SELECT x FROM SCOTT.H)";
  ASSERT_EQ(db_xml_log_ids_condition(&inst, reg, by_condition, u"BODY", &sql), 0);
  EXPECT_EQ(vyr::core::narrow(sql), "ROWID IN (SELECT x FROM SCOTT.H)");
  EXPECT_EQ(db_xml_log_ids_condition(&inst, reg, by_condition, u"BODY)", &sql), QO_INVALID_NAME);
  EXPECT_EQ(script.counts().executes, 0);
}

// The log files of a table: none without XML columns (count 0); a failure to make one
// leaves none behind and returns the failure.
TEST_F(OraXmlVersionedTest, LogFilesOfTheDocumentIdsOfATable) {
  const char* kColumns = "SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id";
  std::vector<OraXmlLoggedColumn> logs(1);
  script.expect(kColumns);
  script.binds({num(":registration_id", 7)});
  EXPECT_EQ(db_xml_logfiles_by_states(&inst, reg, u"SCOTT.A7", u"12", &logs), 0);
  EXPECT_TRUE(logs.empty());
  next();
  // Log files not enabled for the connection: the first column's log file is refused.
  script.expect(kColumns);
  script.binds({num(":registration_id", 7)});
  script.row({"3", "BODY"});
  script.row({"4", "NOTES"});
  EXPECT_EQ(db_xml_log_doc_ids(&inst, reg, u"SCOTT.DOCS", u"OBJECTID = 3", &logs), QO_LOGS_NOT_ENABLED);
  EXPECT_TRUE(logs.empty());
  EXPECT_EQ(script.faults(), "");
}

// A grant on the table reaches every XML column's document and index tables, UPDATE
// bringing INSERT and DELETE there; a revoke keeps what the user still needs.
TEST_F(OraXmlVersionedTest, PrivilegesReachTheXmlTables) {
  const char* kColumns = "SELECT column_id, column_name FROM VYR.vyr_xml_columns WHERE registration_id = :registration_id";
  script.expect("GRANT UPDATE, SELECT ON SCOTT.DOCS to  EDITOR");
  script.expect(kColumns);
  script.binds({num(":registration_id", 7)});
  script.row({"3", "BODY"});
  script.expect("GRANT UPDATE, INSERT, DELETE, SELECT ON SCOTT.vyr_xml_doc3 to  EDITOR");
  script.expect("GRANT UPDATE, INSERT, DELETE, SELECT ON SCOTT.vyr_xml_idx3 to  EDITOR");
  script.fail(942, "ORA-00942: table or view does not exist");
  EXPECT_EQ(db_xml_grant_access(&inst, reg, 4, 0, u"EDITOR"), 0);
  next();

  // SELECT from a user who keeps INSERT: nothing to revoke.
  EXPECT_EQ(db_xml_revoke_access(&inst, reg, 2, u"EDITOR", 2 | 8), QO_NOTHING_TO_REVOKE);
  EXPECT_EQ(db_xml_revoke_access(&inst, reg, 0, u"EDITOR", 2 | 8), 0);
  EXPECT_EQ(script.counts().executes, 0);

  // UPDATE from a user who keeps INSERT: the XML tables lose UPDATE and DELETE.
  script.expect("REVOKE UPDATE ON SCOTT.DOCS from EDITOR");
  script.expect(kColumns);
  script.binds({num(":registration_id", 7)});
  script.row({"3", "BODY"});
  script.expect("REVOKE UPDATE, DELETE ON SCOTT.vyr_xml_doc3 from EDITOR");
  script.expect("REVOKE UPDATE, DELETE ON SCOTT.vyr_xml_idx3 from EDITOR");
  EXPECT_EQ(db_xml_revoke_access(&inst, reg, 4, u"EDITOR", 2 | 4 | 8), 0);
  next();

  // INSERT from a user who keeps UPDATE: the XML tables keep theirs.
  script.expect("REVOKE INSERT ON SCOTT.DOCS from EDITOR");
  EXPECT_EQ(db_xml_revoke_access(&inst, reg, 8, u"EDITOR", 2 | 4 | 8), 0);
}

// A value carried over unchanged: the document behind its header without its last byte.
TEST(OraXmlDocDupTest, CopiesTheDocumentWithoutItsTerminator) {
  std::vector<uint8_t> held(8, 0);
  const std::string doc = "<a/>";
  held.insert(held.end(), doc.begin(), doc.end());
  held.push_back(0);
  std::vector<uint8_t> copy;
  ASSERT_EQ(db_xml_doc_dup(OraXmlDocValue{5, int32_t(doc.size() + 1), held.data()}, &copy), 0);
  EXPECT_EQ(std::string(copy.begin(), copy.end()), doc);
  ASSERT_EQ(db_xml_doc_dup(OraXmlDocValue{5, 1, held.data()}, &copy), 0);
  EXPECT_TRUE(copy.empty());
}

}  // namespace vyr::ora::versioned_test
