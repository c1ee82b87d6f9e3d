// The derived tables of versioned reads on Oracle: the standard view whole, its pieces
// (log file, keyset, id list, lineage join) and the binds they ask for as a table of
// cases over the four kinds generated here, the layout under VYRPRETTYSQL, the
// dispatcher's answers, the size pass, the set-operator table, the buffers and the
// archive's entry. Every text is read by the Oracle grammar inside a query.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "versioning/ora_version_query.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace ora_version_query_test {

using testing::OraInstanceTest;
using U = std::u16string;

// The texts a case made, checked with the grammar when the case ends.
std::vector<std::string>& made() { return vyr::ora::testing::case_texts(); }

// The numbers repeat ss.lineage_name (7) and ss.state_id (42) from SetUp, and the two must move
// together. The text goes into the IN lists word for word, while the kinds that join the lineage
// table carry the same pair as SL.lineage_name = 7 AND SL.lineage_id <= 42.
const char kSrc[] = "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 7 AND l.lineage_id <= 42";
// The same lineage with named binds in place of the numbers. In kind 3 the placeholders must
// survive into the SL join, and source_lineage_bound then tells the caller that it has two values
// to bind.
const char kBoundSrc[] =
    "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :source_lineage_name AND l.lineage_id <= "
    ":source_state_id";

// The records here are linked by raw pointers: ss points at entry and at the text in src, and
// entry points at ptrs, which points into columns. The strings are members so that they live as
// long as the records. A test that replaces one of them must keep its own storage alive until the
// last generation.
class OraVersionQueryTest : public OraInstanceTest {
 protected:
  // Gives a test the plain case: table GIS.PARCELS under registration 12, read in kind 2 at state
  // 42 of lineage 7. The registration number becomes the names A12, D12 and V__12 in the expected
  // texts. The log file is filled in but not attached; a test that wants it sets ss.log.
  void SetUp() override {
    OraInstanceTest::SetUp();
    // The variable switches the layout, and a value inherited from the shell or left by an earlier
    // test would put line ends into texts that are compared character by character.
    unsetenv("VYRPRETTYSQL");
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    // These are borrowed pointers into the strings of columns. Adding to or changing columns
    // afterwards could move the characters and leave ptrs dangling.
    for (const U& c : columns) ptrs.push_back(c.c_str());
    entry.registration_id = 12;
    vyr::core::wcopy(entry.alias, DB_STATE_SELECT_ALIAS_LEN, u"V__12");
    vyr::core::wcopy(entry.rowid_column, DB_STATE_SELECT_ALIAS_LEN, u"OBJECTID");
    entry.column_count = int16_t(ptrs.size());
    entry.columns = ptrs.data();
    src = vyr::core::widen(kSrc);
    ss.filter_type = 2;
    ss.state_id = 42;
    ss.lineage_name = 7;
    ss.lineage_text = src.c_str();
    ss.tables = &entry;
    ss.table_count = 1;
    // Must equal entry.registration_id, since a log file of another registration is left out of
    // the text. Tests set it to 13 to get exactly that.
    log.registration_id = 12;
    log.data_id = 31;
    log.flags = 0x80;
    vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.SEL1");
    vyr::core::wcopy(log.table_name, DB_LOG_TABLE_LEN, u"GIS.PARCELS");
    vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"PARCEL_NO");
    vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    vyr::core::wcopy(log.data_owner, DB_LOG_PART_LEN, u"GIS");
    vyr::core::wcopy(log.data_table, DB_LOG_PART_LEN, u"VYR_LOGFILE_DATA");
  }
  // The text of the record's kind; into `made()` when it was made.
  std::string text(OraVersionedRead* read, int* rc, const char16_t* table = u"GIS.PARCELS") {
    // A null pointer with a buffer length of 0 makes the generator allocate the text, which this
    // method must free. The string "<null>" stands for a pointer left null, so a test can tell a
    // refused kind from an empty text.
    VYRWCHAR* t = nullptr;
    *rc = db_state_select_generate_sql(&inst, read, &ss, nullptr, table, u"GIS", 0, 0, &t, 0, nullptr);
    std::string out = t ? vyr::core::narrow(t) : "<null>";
    std::free(t);
    // A text is kept for the grammar check only when generation succeeded, so refused kinds add
    // nothing to it. Tests that make an incomplete text on purpose take it off the list again with
    // pop_back.
    if (*rc == 0) keep(out);
    return out;
  }
  // A derived table is no statement by itself, so it is wrapped in SELECT * FROM before the
  // grammar reads it. Line ends become blanks, which keeps a statement on one line without joining
  // two words.
  static void keep(const std::string& derived) {
    std::string flat;
    for (char c : derived) flat += c == '\n' ? ' ' : c;
    made().push_back("SELECT * FROM " + flat);
  }
  // VYR_STATE_ID belongs in this list although the base table has no such column: the base branch
  // selects it as the constant 0 and the adds branch as a.VYR_STATE_ID, so both sides of the UNION
  // ALL have the same columns.
  std::vector<U> columns{u"OBJECTID", u"NAME", u"VYR_STATE_ID"};
  std::vector<const VYRWCHAR*> ptrs;
  DB_STATE_SELECT_TABLE entry{};
  DB_STATE_SELECT ss{};
  DB_LOGFILE_INFO log{};
  U src;
};

// Compares the whole text, blanks included, so a change of spacing in the generator shows up here
// first. The lineage query appears three times: for the base rows' deletes, for the adds' deletes,
// and for the states whose adds are visible. The deletes are split by VYR_STATE_ID = 0 for base
// rows and > 0 for rows of the adds table.
TEST_F(OraVersionQueryTest, StandardViewWhole) {
  int rc = -1;
  const std::string t = text(nullptr, &rc);
  ASSERT_EQ(rc, 0);
  // The adds branch's deletes list ends with a blank before its FROM.
  EXPECT_EQ(t, std::string("(SELECT b.OBJECTID,b.NAME,0 VYR_STATE_ID FROM GIS.PARCELS b WHERE b.OBJECTID NOT IN "
                           "(SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM GIS.D12 WHERE DELETED_AT IN (") +
                   kSrc +
                   ") AND VYR_STATE_ID = 0) UNION ALL SELECT a.OBJECTID,a.NAME,a.VYR_STATE_ID FROM GIS.A12 a WHERE "
                   "(a.OBJECTID, a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID  FROM "
                   "GIS.D12 WHERE DELETED_AT IN (" +
                   kSrc + ") AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID IN (" + kSrc + ") ) V__12");
  // The standard view also writes its SQL to the log under the generator's name. The difference
  // kinds do not, and a later test checks that.
  EXPECT_NE(log_text().find("S_make_standard_version_filter,SQL = (SELECT b.OBJECTID"), std::string::npos);
  // A name without an owner takes the default owner's change tables.
  const std::string bare = text(nullptr, &rc, u"PARCELS");
  ASSERT_EQ(rc, 0);
  // The base table keeps the name as the caller gave it, without an owner, while the change tables
  // get the owner passed beside it: PARCELS, but GIS.A12.
  EXPECT_NE(bare.find("FROM PARCELS b WHERE"), std::string::npos) << bare;
  EXPECT_NE(bare.find("FROM GIS.A12 a WHERE"), std::string::npos) << bare;
  // Without a stream the caller may leave the table open.
  OraVersionedRead open;
  // Open-ended means that the parenthesis closing the derived table is left to the caller. The
  // text then ends in one ")" for the IN list before the alias, where the closed text has ") )".
  open.open_ended = true;
  const std::string left = text(&open, &rc);
  ASSERT_EQ(rc, 0);
  made().pop_back();  // no statement until its caller closes it
  EXPECT_NE(left.find(std::string("AND a.VYR_STATE_ID IN (") + kSrc + ") V__12"), std::string::npos) << left;
  // A stream overrides open_ended: the same record now gives a closed text again, and this one
  // stays in the list for the grammar.
  open.stream = true;
  EXPECT_NE(text(&open, &rc).find(std::string("IN (") + kSrc + ") ) V__12"), std::string::npos);
}

// Runs one read record per case through text() and checks two things together: the pieces in the
// SQL, and the flags that tell the caller which binds to supply. The two must agree, because a
// placeholder without its flag would leave the statement with an unbound variable.
TEST_F(OraVersionQueryTest, PiecesAndBindsByKind) {
  // The cases are filled in by position, so the order of these members is part of the table. The
  // first four bools choose the input and the last four are the expected bind flags; swapping two
  // of them would still compile and test something else.
  struct Case {
    const char* name;
    int32_t kind;
    bool log, keyset, id_list, bound_src;
    int32_t log_flags;
    std::vector<std::string> present, absent;
    bool lf_bound, ks_bound, numtab_bound, src_bound;
  };
  // A user column's log file keeps its ids in the owner's shared data table.
  const std::string lf_item =
      " (SELECT /*+ USE_HASH (vyr_logfile_data) */ DISTINCT vyr_row_id FROM GIS.vyr_logfile_data  WHERE "
      "GIS.vyr_logfile_data.logfile_data_id = :lf_data_id ) LF,";
  // The log file cases show how its flags steer the text. With a user column the ids come from the
  // shared data table, are limited by :lf_data_id and match PARCEL_NO. A standalone log file has
  // its table to itself, so there is no id condition and no bind, and with DB_LOG_ROWID it matches
  // OBJECTID instead.
  const std::vector<Case> cases = {
      {"kind 2 plain", 2, false, false, false, false, 0, {}, {"LF", "KS", "SL", ":"}, false, false, false, false},
      {"kind 2 log file by its own column",
       2, true, false, false, false, DB_LOG_USER_COLUMN,
       {"FROM " + lf_item + "GIS.PARCELS b WHERE  LF.vyr_row_id = b.PARCEL_NO AND b.OBJECTID",
        "FROM GIS.D12 WHERE LF.vyr_row_id = vyr_deletes_row_id AND DELETED_AT IN",
        "FROM " + lf_item + "GIS.A12 a WHERE  LF.vyr_row_id = a.PARCEL_NO AND (a.OBJECTID"},
       {"SL"}, true, false, false, false},
      {"kind 2 log file by row id, standalone", 2, true, false, false, false, DB_LOG_STANDALONE | DB_LOG_ROWID,
       {" (SELECT /*+ USE_HASH (VYR_LOGFILE_DATA) */ DISTINCT vyr_row_id FROM GIS.VYR_LOGFILE_DATA ) LF,",
        " LF.vyr_row_id = b.OBJECTID AND ", " LF.vyr_row_id = a.OBJECTID AND "},
       {":lf_data_id"}, false, false, false, false},
      {"kind 2 keyset", 2, false, true, false, false, 0,
       {"FROM  (SELECT DISTINCT KVAL FROM keyset_0 WHERE keyset_id = :keyset_id) KS,GIS.PARCELS b WHERE  "
        "KS.KVAL = b.NAME AND b.OBJECTID",
        "KS,GIS.A12 a WHERE  KS.KVAL = a.NAME AND (a.OBJECTID"},
       {}, false, true, false, false},
      {"kind 2 id list", 2, false, false, true, false, 0,
       {"FROM  (select /*+ CARDINALITY (t 1) */  t.column_value as ID from  TABLE (CAST (:numtab AS VYR.vyrnumtab)) "
        "t) lf,GIS.PARCELS b WHERE  LF.id = b.OBJECTID  AND b.OBJECTID",
        "WHERE  lf.ID = VYR_DELETES_ROW_ID AND DELETED_AT",
        "GIS.A12 a,VYR.state_lineages SL WHERE ",
        "AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID = SL.lineage_id AND SL.lineage_name = 7 AND SL.lineage_id <= 42) "
        "V__12"},
       {"a.VYR_STATE_ID IN ("}, false, false, true, false},
      {"kind 3 inline lineage", 3, false, false, false, false, 0,
       {"FROM GIS.A12 a,VYR.state_lineages SL WHERE (a.OBJECTID",
        " AND a.VYR_STATE_ID = SL.lineage_id AND SL.lineage_name = 7 AND SL.lineage_id <= 42) V__12"},
       {"FROM GIS.PARCELS b,VYR", "a.VYR_STATE_ID IN ("}, false, false, false, false},
      {"kind 3 bound lineage", 3, false, false, false, true, 0,
       {" AND a.VYR_STATE_ID = SL.lineage_id AND SL.lineage_name = :source_lineage_name AND SL.lineage_id <= "
        ":source_state_id ) V__12"},
       {"lineage_name = 7"}, false, false, false, true},
      {"kind 4 plain", 4, false, false, false, false, 0,
       {"(SELECT /*+  */ b.OBJECTID,b.NAME,0 VYR_STATE_ID /* Wendal NORMAL_FILTER_INSERT */ FROM (SELECT "
        "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D12 WHERE DELETED_AT IN (",
        ")) d, GIS.PARCELS b  WHERE  b.OBJECTID = d.VYR_DELETES_ROW_ID(+) AND d.VYR_STATE_ID IS NULL UNION ALL SELECT "
        "a.OBJECTID,a.NAME,a.VYR_STATE_ID FROM  GIS.A12 a  WHERE  (a.OBJECTID,a.VYR_STATE_ID ) NOT IN (SELECT /*+ "
        "HASH_AJ */ VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D12 WHERE DELETED_AT IN (",
        ")) AND a.VYR_STATE_ID IN (SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 7 AND "
        "l.lineage_id <= 42) ) V__12"},
       {"LF", "SL"}, false, false, false, false},
      {"kind 4 log file", 4, true, false, false, false, DB_LOG_USER_COLUMN,
       {"(SELECT /*+ USE_HASH (LF) USE_NL(b)*/ b.OBJECTID", "FROM " + lf_item + "(SELECT VYR_DELETES_ROW_ID",
        "WHERE LF.vyr_row_id = vyr_deletes_row_id AND DELETED_AT", " WHERE  LF.vyr_row_id = b.PARCEL_NO AND  b.OBJECTID",
        " WHERE  LF.vyr_row_id = a.PARCEL_NO AND  (a.OBJECTID"},
       {}, true, false, false, false},
      {"kind 5 keyset", 5, false, true, false, false, 0,
       {"/* Wendal NORMAL_FILTER_INSERT_SL_JOIN */ FROM  (SELECT DISTINCT KVAL FROM keyset_0 WHERE keyset_id = "
        ":keyset_id) KS,(SELECT /*+ USE_HASH(D12) */ VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D12 WHERE DELETED_AT IN (",
        "GIS.PARCELS b WHERE  KS.KVAL = b.NAME AND  b.OBJECTID = d.VYR_DELETES_ROW_ID(+)",
        "KS, GIS.A12 a,VYR.state_lineages SL  WHERE  KS.KVAL = a.NAME AND  (a.OBJECTID,a.VYR_STATE_ID ) NOT IN "
        "(SELECT /*+ HASH_AJ */  VYR_DELETES_ROW_ID",
        ")) AND a.VYR_STATE_ID = SL.lineage_id AND SL.lineage_name = 7 AND SL.lineage_id <= 42 ) V__12"},
       {}, false, true, false, false},
  };
  // Lives outside the loop because ss.lineage_text only borrows its characters.
  const U bound = vyr::core::widen(kBoundSrc);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ss.filter_type = c.kind;
    ss.lineage_text = c.bound_src ? bound.c_str() : src.c_str();
    log.flags = c.log_flags;
    ss.log = c.log ? &log : nullptr;
    // A new record for each case, since the generator writes its bind flags into it and a flag
    // left from the case before would hide a missing one.
    OraVersionedRead read;
    read.stream = true;
    // Index 0 names the table keyset_0. Of the three-part column GIS.PARCELS.NAME only the last
    // part is used, behind the alias of the branch: KS.KVAL = b.NAME for the base rows and a.NAME
    // for the adds.
    if (c.keyset) {
      read.keyset_table_index = 0;
      read.keyset_key_column = u"KVAL";
      read.keyset_table_column = u"GIS.PARCELS.NAME";
    }
    // An id list changes more than the FROM list. In kind 2 the adds branch then stops using the
    // IN list of states and joins the lineage table as SL, which is why that case forbids
    // "a.VYR_STATE_ID IN (".
    read.id_list = c.id_list;
    int rc = -1;
    const std::string t = text(&read, &rc);
    ASSERT_EQ(rc, 0) << t;
    for (const std::string& p : c.present) EXPECT_NE(t.find(p), std::string::npos) << p << "\n in " << t;
    for (const std::string& a : c.absent) EXPECT_EQ(t.find(a), std::string::npos) << a << "\n in " << t;
    EXPECT_EQ(read.lf_data_id_bound, c.lf_bound);
    // The data id is compared only when the text asks for it; otherwise the field has no meaning
    // for the caller.
    if (c.lf_bound) {
      EXPECT_EQ(read.lf_data_id, 31);
    }
    EXPECT_EQ(read.keyset_bound, c.ks_bound);
    EXPECT_EQ(read.numtab_bound, c.numtab_bound);
    EXPECT_EQ(read.source_lineage_bound, c.src_bound);
  }
  // The XML query's columns of this table: document tables and a log file of document
  // ids in both branches' FROM lists, their conditions first in both WHERE parts, the
  // columns selected when listed; a column of another table adds nothing.
  {
    // The loop left kind 5, possibly a bound lineage and a log file behind, so the parts that
    // matter here are set again.
    ss.filter_type = 2;
    ss.lineage_text = src.c_str();
    ss.log = nullptr;
    // A copy, so that the flags and names changed for the document log file do not reach the
    // fixture's own log, which is used again at the end of the test.
    DB_LOGFILE_INFO docs = log;
    docs.flags = DB_LOG_STANDALONE;
    docs.data_id = 41;
    vyr::core::wcopy(docs.data_table, DB_LOG_PART_LEN, u"DOCS_SEL");
    OraVersionedRead read;
    read.stream = true;
    read.xml_columns_listed = true;
    // The number in each column record goes into the generated names: 5 gives the table
    // vyr_xml_doc5 and 6 gives the alias XLF_6. A column with a search condition joins its
    // document table, and a column with a log file joins that log file's ids.
    OraVersionXmlColumn searched{u"GIS", u"PARCELS", u"DOC", 5, u"existsNode(x, '/a') = 1", nullptr};
    // Owner and table are in lower case on purpose: they must still match GIS.PARCELS. The empty
    // condition leaves the log file as the only restriction on this column.
    OraVersionXmlColumn logged{u"gis", u"parcels", u"NOTES", 6, u"", &docs};
    OraVersionXmlColumn elsewhere{u"GIS", u"ROADS", u"DOC", 7, u"existsNode(x, '/b') = 1", nullptr};
    read.xml = {searched, logged, elsewhere};
    int rc = -1;
    const std::string t = text(&read, &rc);
    ASSERT_EQ(rc, 0);
    for (const std::string& p :
         {std::string("SELECT b.OBJECTID,b.NAME,0 VYR_STATE_ID,b.DOC,b.NOTES FROM GIS.vyr_xml_doc5, (SELECT DISTINCT "
                      "vyr_row_id FROM GIS.DOCS_SEL) XLF_6 ,GIS.PARCELS b WHERE   b.DOC = GIS.vyr_xml_doc5.VYR_XML_ID AND existsNode(x, '/a') = 1 AND "
                      "b.NOTES = XLF_6.vyr_row_id AND b.OBJECTID NOT IN"),
          std::string("SELECT a.OBJECTID,a.NAME,a.VYR_STATE_ID,a.DOC,a.NOTES FROM GIS.vyr_xml_doc5, (SELECT DISTINCT "
                      "vyr_row_id FROM GIS.DOCS_SEL) XLF_6 ,GIS.A12 a WHERE   a.DOC = GIS.vyr_xml_doc5.VYR_XML_ID AND existsNode(x, '/a') = 1 AND "
                      "a.NOTES = XLF_6.vyr_row_id AND (a.OBJECTID")})
      EXPECT_NE(t.find(p), std::string::npos) << p << "\n in " << t;
    EXPECT_EQ(t.find("ROADS"), std::string::npos) << t;
    EXPECT_EQ(t.find("'/b'"), std::string::npos) << t;
    // A log file with data ids is restricted to its own.
    docs.flags = 0;
    // The XML column holds a pointer to docs, so clearing its flags changes this second text
    // without rebuilding read.xml. Without DB_LOG_STANDALONE the ids come from the shared table,
    // DOCS_SEL is no longer named, and the data id 41 is written into the condition as a number
    // instead of a bind.
    const std::string shared = text(&read, &rc);
    EXPECT_NE(shared.find("(SELECT DISTINCT vyr_row_id, logfile_data_id FROM GIS.vyr_logfile_data) XLF_6"),
              std::string::npos)
        << shared;
    EXPECT_NE(shared.find("a.NOTES = XLF_6.vyr_row_id AND  XLF_6.logfile_data_id = 41 AND (a.OBJECTID"),
              std::string::npos)
        << shared;
  }
  // A log file of another registration adds nothing.
  ss.filter_type = 2;
  ss.lineage_text = src.c_str();
  // The table's entry has registration 12, so this log file belongs to another table and must
  // leave no trace in the text.
  log.registration_id = 13;
  ss.log = &log;
  int rc = -1;
  EXPECT_EQ(text(nullptr, &rc).find("LF"), std::string::npos);
}

// Generates each of the four kinds twice, flat and pretty, and removes the line ends from the
// second. Equality proves that the layout neither adds nor drops a blank, so both texts mean the
// same to the server.
TEST_F(OraVersionQueryTest, PrettyLayoutChangesLineEndsOnly) {
  for (int32_t kind : {2, 3, 4, 5}) {
    SCOPED_TRACE(kind);
    ss.filter_type = kind;
    ss.log = &log;
    int rc = -1;
    const std::string plain = text(nullptr, &rc);
    ASSERT_EQ(rc, 0);
    // The layout is asked for in both places, the environment and the string's own pretty field.
    // It is set only after the flat text was made and cleared again before the next kind makes its
    // own.
    setenv("VYRPRETTYSQL", "1", 1);
    VYRWCHAR* t = nullptr;
    SQL_STRING s;
    db_sql_string_init(&s);
    s.pretty = 1;
    // With an SQL_STRING passed in, the text goes there and the character pointer stays null, so t
    // needs no free while s must be released with db_sql_string_free.
    ASSERT_EQ(db_state_select_generate_sql(&inst, nullptr, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0, 0, &t, 0, &s), 0);
    unsetenv("VYRPRETTYSQL");
    const std::string pretty = vyr::core::narrow(s.text);
    db_sql_string_free(&s);
    EXPECT_EQ(t, nullptr);
    std::string joined;
    for (char c : pretty)
      if (c != '\n') joined += c;
    EXPECT_EQ(joined, plain);
    EXPECT_GT(std::count(pretty.begin(), pretty.end(), '\n'), 12) << pretty;
    // The standard view's pieces written without a break stay on their line.
    if (kind < 4) {
      // The blank before UNION ALL follows the line end, and SELECT stays on the same line. Kinds
      // 4 and 5 are left out because this check holds for the standard view's layout only.
      EXPECT_NE(pretty.find("\n UNION ALL SELECT a.OBJECTID"), std::string::npos) << pretty;
    }
  }
}

// Walks through the entry points around the generators: refused kinds, the size pass, a full fixed
// buffer, refused spatial contexts and the set-operator table. The fixture is changed step by
// step, so each part sets back what the next one relies on.
TEST_F(OraVersionQueryTest, DispatcherSizesAndSetOperators) {
  struct {
    int32_t kind;
    int rc;
  } kinds[] = {{-1, QO_INVALID_PARAM_VALUE}, {0, QO_INVALID_PARAM_VALUE}, {1, QO_INVALID_PARAM_VALUE},
               {16, QO_INVALID_PARAM_VALUE}, {18, QO_INVALID_PARAM_VALUE},
               // Difference kinds without the lineage parts they need write nothing.
               {6, QO_INVALID_PARAM_VALUE}, {12, QO_INVALID_PARAM_VALUE}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    ss.filter_type = k.kind;
    // Starts at 0 so that the error code must come from the call and cannot be left over from the
    // initial value.
    int rc = 0;
    EXPECT_EQ(text(nullptr, &rc), "<null>");
    EXPECT_EQ(rc, k.rc);
    // Nothing written: the size is the terminator's, and 828 more for the base state.
    ss.state_id = 5;
    EXPECT_EQ(db_state_select_get_sql_size(&inst, nullptr, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0), 1);
    ss.state_id = 0;
    // A failed generation still has a size: 1 for the terminator, plus 828 when the state is the
    // base state 0, which makes 829. The extra does not depend on a text having been written.
    EXPECT_EQ(db_state_select_get_sql_size(&inst, nullptr, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0), 829);
    ss.state_id = 42;
  }
  ss.filter_type = 2;
  int rc = -1;
  const std::string t = text(nullptr, &rc);
  // The size includes the terminator, so it is one more than the length of the generated text.
  EXPECT_EQ(db_state_select_get_sql_size(&inst, nullptr, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0),
            int64_t(t.size()) + 1);
  ss.state_id = 0;
  EXPECT_EQ(db_state_select_get_sql_size(&inst, nullptr, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0),
            int64_t(t.size()) + 1 + 828);
  ss.state_id = 42;
  // A text past the size pass's 4,096 characters is measured by a second generation,
  // whose binds are not the caller's.
  std::vector<U> many;
  // Names of this length are enough to pass the limit in the base branch alone. Each column takes
  // "b.", the name and a comma; over COLUMN_0 to COLUMN_399 that comes to 5,090 characters, more
  // than the 4,096 of the size pass.
  for (int i = 0; i < 400; ++i) many.push_back(u"COLUMN_" + vyr::core::widen(std::to_string(i).c_str()));
  std::vector<const VYRWCHAR*> many_ptrs;
  for (const U& c : many) many_ptrs.push_back(c.c_str());
  entry.columns = many_ptrs.data();
  entry.column_count = int16_t(many_ptrs.size());
  const std::string long_text = text(nullptr, &rc);
  ASSERT_EQ(rc, 0);
  // Guards the premise of what follows: if the text ever got shorter than the limit, the second
  // generation would no longer be exercised.
  ASSERT_GT(long_text.size(), 4096u);
  ss.log = &log;
  OraVersionedRead read;
  // The log file is attached so that this text does need a bind. The size must still match what a
  // real generation gives, and the check below shows that asking for the size left the caller's
  // record untouched.
  EXPECT_EQ(db_state_select_get_sql_size(&inst, &read, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0),
            int64_t(text(nullptr, &rc).size()) + 1);
  EXPECT_FALSE(read.lf_data_id_bound);
  // The caller's fixed buffer: full gives -250; a buffer large enough is the text.
  std::vector<VYRWCHAR> small(600);
  // A non-null pointer with a length of 600 means the caller's own buffer. It must come back
  // unchanged and is never freed here, because the vector owns it.
  VYRWCHAR* p = small.data();
  EXPECT_EQ(db_state_select_generate_sql(&inst, nullptr, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0, 600, &p, 0, nullptr),
            QO_SQL_BUFFER_FULL);
  EXPECT_EQ(p, small.data());
  // A spatial context of another grid kind is refused before anything is written, and
  // so is one without its layer.
  entry.columns = ptrs.data();
  // Back to the three short columns. From here on a refusal must come from the spatial context and
  // not from the size of the text.
  entry.column_count = int16_t(ptrs.size());
  ss.log = nullptr;
  // Kinds 5 and 0 fail on the grid kind. Kind 3 is accepted as a kind and fails on the next
  // condition, the missing layer, so its code differs.
  for (int32_t grid : {5, 0, 3}) {
    SCOPED_TRACE(grid);
    OraSpatialContext spatial;
    spatial.grid_kind = grid;
    VYRWCHAR* out = nullptr;
    EXPECT_EQ(db_state_select_generate_sql(&inst, nullptr, &ss, &spatial, u"GIS.PARCELS", u"GIS", 0, 0, &out, 0,
                                           nullptr),
              grid == 3 ? QO_INVALID_POINTER : QO_INVALID_FETCH_KIND);
    // Either no buffer or an empty one is accepted, as only the absence of text matters. The
    // pointer is freed in both cases, which is harmless when it is null.
    EXPECT_TRUE(!out || !out[0]);
    std::free(out);
  }
  // Kinds whose text is a set operation; an unknown kind is logged and taken for one.
  const int expected[] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 0, 1};
  // The expected values are indexed by the kind itself, 0 to 18, so a new kind needs its entry in
  // the right place. Kinds 16 and 18 are unknown to the function: it answers 1 for them and leaves
  // a line in the log, which is checked after the loop.
  for (int32_t kind = 0; kind <= 18; ++kind) {
    SCOPED_TRACE(kind);
    ss.filter_type = kind;
    ss.state_id = 42;
    EXPECT_EQ(db_state_select_has_set_operator(&ss, inst.common.log), expected[kind]);
    // These two lose their base branch or their adds branch when the source is the base state, and
    // with it the UNION ALL. The state is set back to 42 at the top of the next round.
    if (kind == 6 || kind == 7) {
      ss.state_id = 0;
      EXPECT_EQ(db_state_select_has_set_operator(&ss, inst.common.log), 0);
    }
  }
  EXPECT_NE(log_text().find("Unknown filter type 16 encountered in db_state_select_has_set_operator()."),
            std::string::npos);
  EXPECT_NE(log_text().find("Unknown filter type 18 encountered"), std::string::npos);
}

// Each kind's generator writes its kind whatever the record names, as the dispatcher
// writes it.
TEST_F(OraVersionQueryTest, KindGeneratorsOnTheirOwn) {
  using Generator = int (*)(DB_INSTANCE*, OraVersionedRead*, const DB_STATE_SELECT*, const VYRWCHAR*, const VYRWCHAR*,
                            int32_t, SQL_STRING*);
  // The standard view's function takes one more argument than the other generators, a flag for the
  // lineage join. The two lambdas fix it to false for kind 2 and true for kind 3, so that both fit
  // the common signature and the table below.
  const Generator standard = [](DB_INSTANCE* i, OraVersionedRead* r, const DB_STATE_SELECT* ss, const VYRWCHAR* t,
                                const VYRWCHAR* o, int32_t x, SQL_STRING* s) {
    return S_make_standard_version_filter(i, r, ss, t, o, x, false, s);
  };
  const Generator sl_join = [](DB_INSTANCE* i, OraVersionedRead* r, const DB_STATE_SELECT* ss, const VYRWCHAR* t,
                               const VYRWCHAR* o, int32_t x, SQL_STRING* s) {
    return S_make_standard_version_filter(i, r, ss, t, o, x, true, s);
  };
  const struct {
    int32_t kind;
    Generator make;
  } kinds[] = {{2, standard}, {3, sl_join}, {4, S_make_normal_insert_filter}, {5, S_make_normal_insert_sl_join_filter}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    ss.filter_type = k.kind;
    int rc = -1;
    const std::string want = text(nullptr, &rc);
    ASSERT_EQ(rc, 0);
    // Names a kind that none of the four generators writes. If one of them looked at the record
    // instead of doing its own job, the text would differ from what the dispatcher gave.
    ss.filter_type = 12;
    SQL_STRING s;
    db_sql_string_init(&s);
    ASSERT_EQ(k.make(&inst, nullptr, &ss, u"GIS.PARCELS", u"GIS", 0, &s), 0);
    EXPECT_EQ(vyr::core::narrow(s.text), want);
    db_sql_string_free(&s);
  }
}

// The archive's entry writes kind 2 exactly as the ordinary entry does when there is no spatial
// context, and refuses the other kinds tried here without allocating anything.
TEST_F(OraVersionQueryTest, ArchiveEntryKindTwoOnly) {
  ss.filter_type = 2;
  VYRWCHAR* t = nullptr;
  ASSERT_EQ(db_state_select_generate_archive_sql(&inst, nullptr, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0, 0, &t, nullptr),
            0);
  const std::string archive = vyr::core::narrow(t);
  std::free(t);
  keep(archive);
  int rc = -1;
  EXPECT_EQ(archive, text(nullptr, &rc));
  for (int32_t kind : {3, 4, 5, 12}) {
    ss.filter_type = kind;
    // Cleared before the call, because the pointer from the first text was freed above and the
    // check for null must see what this call left.
    t = nullptr;
    EXPECT_EQ(db_state_select_generate_archive_sql(&inst, nullptr, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0, 0, &t,
                                                   nullptr),
              QO_INVALID_PARAM_VALUE);
    EXPECT_EQ(t, nullptr);
  }
}

// ---------------------------------------------------------------------------------
// The difference and change kinds.

const char kDiff[] = "SELECT l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 9 AND l.lineage_id <= 50";
// The part of the source lineage above the common ancestor. The bounds 31, 32 and 33 of the three
// part texts all differ, so finding "> 31", "> 32" or "<= 33" in a result tells which part was
// used. Where a kind joins the lineage table, the conditions are taken over with the alias SL, as
// in SL.lineage_id > 31.
const char kSrcPart[] =
    "SELECT  /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 7 AND l.lineage_id <= 42 AND "
    "l.lineage_id > 31";
const char kDiffPart[] =
    "SELECT  /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 9 AND l.lineage_id <= 50 AND "
    "l.lineage_id > 32";
// The states of the source lineage up to 33, used by the restore kind 14 both for the old versions
// and for their deletes.
const char kPast[] = "SELECT  /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = 7 AND l.lineage_id <= 33";

// A layer's own log file matches each branch's rows by the column it keeps: a binary
// layer's feature ids in its spatial column; a layer whose shapes are values (an object
// column compares with no id) by the registration's row id, topology included.
TEST_F(OraVersionQueryTest, ALayersOwnLogFileMatchesByTheColumnItsShapesLeave) {
  // The layer and the log file share the id 9, and that is what makes the log file the layer's
  // own. Only then does the way the shapes are stored decide the matching column.
  QO_LAYER layer{};
  layer.layer_id = 9;
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  log.flags = DB_LOG_LAYER;
  log.layer_id = 9;
  vyr::core::wcopy(log.column_name, DB_LOG_COLUMN_LEN, u"SHAPE");
  ss.log = &log;
  const struct {
    const char* name;
    int32_t storage;
    const char* column;
  } cases[] = {
      {"binary", 0x1000000, "SHAPE"},
      {"SDO_GEOMETRY", 0x8000000, "OBJECTID"},
      {"ST_Geometry", 0x4000000, "OBJECTID"},
      {"topology", 0x800000, "OBJECTID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layer.eflags = c.storage;
    OraVersionedRead read;
    read.layer = &layer;
    int rc = -1;
    const std::string t = text(&read, &rc);
    ASSERT_EQ(rc, 0) << t;
    // Both branches must use the same column: b is the base table and a the adds table, and a
    // mismatch would select different rows before and after an edit.
    for (const char* alias : {"b", "a"}) {
      const std::string match = std::string(" LF.vyr_row_id = ") + alias + "." + c.column + " AND ";
      EXPECT_NE(t.find(match), std::string::npos) << match << "\n in " << t;
    }
  }
  // Another layer's log file keeps its own column.
  log.layer_id = 10;
  // The layer is still the topology one from the last case, for which its own log file would match
  // OBJECTID. Getting SHAPE here shows that the column comes from the log file once the layer ids,
  // 10 and 9, differ.
  OraVersionedRead read;
  read.layer = &layer;
  int rc = -1;
  const std::string t = text(&read, &rc);
  ASSERT_EQ(rc, 0) << t;
  EXPECT_NE(t.find(" LF.vyr_row_id = b.SHAPE AND "), std::string::npos) << t;
}

// The server's registration lookup: PARCELS is registered, no layer; the context's
// code answers instead when it is not 0.
int32_t registration_of(void* ctx, const VYRWCHAR* table, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  // The context is an int owned by the test. A value other than 0 is returned as the lookup's
  // error, with the output already cleared, so a caller never sees a half-filled registration.
  if (ctx && *static_cast<int*>(ctx)) return *static_cast<int*>(ctx);
  out->registration_id = 12;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  // Skips the four characters of "GIS.", so that GIS.PARCELS gives PARCELS. The name must
  // therefore come with an owner of three letters.
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, table + 4);
  return 0;
}

// A stream's array fetch of its layer's table drives both branches' lists, and the
// state id the table's columns hold joins the fetch before the text is written.
TEST_F(OraVersionQueryTest, AStreamsArrayFetchDrivesBothLists) {
  // Follows one fetch through three reads: as a stream, as a stream with the grid join, and
  // without a stream. The generator may change the caller's fetch description, so the test looks
  // at p and q after the call as well as at the text.
  QO_LAYER layer{};
  layer.eflags = 0x1000000;
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
  vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  OraFetchProperties p;
  // The fetch asks for NAME alone. The text must then select NAME and not the table's own list,
  // which would start with OBJECTID.
  p.columns = {OraFetchColumn{u"NAME"}};
  p.described = 1;
  OraVersionedRead read;
  read.stream = true;
  read.layer = &layer;
  read.properties = &p;
  int rc = -1;
  const std::string t = text(&read, &rc);
  ASSERT_EQ(rc, 0);
  // The table has a VYR_STATE_ID column, so the generator adds it to the fetch and marks that with
  // the flag. The count goes from 1 to 2; without the added entry the select list would have more
  // columns than the fetch describes.
  EXPECT_EQ(p.flags, kFetchStateId);
  ASSERT_EQ(p.columns.size(), 2u);
  EXPECT_NE(t.find("(SELECT b.NAME,0 VYR_STATE_ID  FROM GIS.PARCELS b"), std::string::npos) << t;
  EXPECT_NE(t.find("SELECT a.NAME,a.VYR_STATE_ID  FROM GIS.A12 a"), std::string::npos) << t;
  // With the grid join the shape the search tests comes along when the fetch lacks it.
  OraSpatialContext spatial;
  spatial.layer = &layer;
  spatial.spatial_column = u"SHAPE";
  spatial.grid_kind = 10;
  VYRWCHAR* out = nullptr;
  // The same read record and fetch are used again, now with a spatial context. The state id has
  // already been added and must not appear twice, while SHAPE is put in before it:
  // b.NAME,b.SHAPE,0 VYR_STATE_ID.
  ASSERT_EQ(db_state_select_generate_sql(&inst, &read, &ss, &spatial, u"GIS.PARCELS", u"GIS", 0, 0, &out, 0, nullptr),
            0);
  const std::string searched = vyr::core::narrow(out);
  std::free(out);
  keep(searched);
  EXPECT_NE(searched.find("SELECT /*+ LEADING */ b.NAME,b.SHAPE,0 VYR_STATE_ID ,S_.sp_fid,S_.emaxx,S_.emaxy   FROM"),
            std::string::npos)
      << searched;
  EXPECT_NE(searched.find("SELECT /*+ LEADING */ a.NAME,a.SHAPE,a.VYR_STATE_ID ,S_.sp_fid"), std::string::npos)
      << searched;
  // Without a stream the fetch is not read, nor added to.
  OraFetchProperties q;
  q.columns = {OraFetchColumn{u"NAME"}};
  q.described = 1;
  OraVersionedRead plain;
  plain.layer = &layer;
  // The same kind of fetch as before, but the read is no stream. The table's own list is used, and
  // the flags and the single column of q stay as they were.
  plain.properties = &q;
  const std::string own = text(&plain, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(own.find("(SELECT b.OBJECTID,b.NAME,0 VYR_STATE_ID FROM GIS.PARCELS b"), std::string::npos) << own;
  EXPECT_EQ(q.flags, 0);
  EXPECT_EQ(q.columns.size(), 1u);
}

// The spatial search's grid join: both branches of the standard view lead with the grid
// index's candidates of the window and select their columns; the deletes subqueries of
// the corner kinds read by the deletes table's indexes.
class OraVersionGridTest : public OraVersionQueryTest {
 protected:
  // Adds a layer and a search window to the plain case. The layer id 9 gives the grid table S9 and
  // its index S9_IX1, and the one grid size means one set of four cell placeholders. The base
  // SetUp runs first because the table and the state come from there.
  void SetUp() override {
    OraVersionQueryTest::SetUp();
    layer.layer_id = 9;
    layer.eflags = 0x1000000;  // binary shapes with a grid index
    layer.gsize1 = 100;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    spatial.layer = &layer;
    spatial.layer_id = 9;
    spatial.spatial_column = u"SHAPE";
    spatial.grid_kind = 3;
  }
  // Does what text() does, but hands over the spatial context. The buffer is again allocated by
  // the generator and freed here, and only successful texts go to the grammar.
  std::string grid_text(OraVersionedRead* read, int* rc) {
    VYRWCHAR* t = nullptr;
    *rc = db_state_select_generate_sql(&inst, read, &ss, &spatial, u"GIS.PARCELS", u"GIS", 0, 0, &t, 0, nullptr);
    std::string out = t ? vyr::core::narrow(t) : "<null>";
    std::free(t);
    if (*rc == 0) keep(out);
    return out;
  }
  QO_LAYER layer{};
  OraSpatialContext spatial;
};

TEST_F(OraVersionGridTest, StandardViewWithTheGridJoinWhole) {
  int rc = -1;
  OraVersionedRead read;
  read.stream = true;
  const std::string t = grid_text(&read, &rc);
  ASSERT_EQ(rc, 0);
  // The candidates are the same in both branches, down to the placeholder numbers: :1 to :4 limit
  // the cells, :5 to :8 the envelope. The negative cell test sits in an OR beside the cell range,
  // so rows with gx and gy below 0 are still tested against the window.
  const std::string cand =
      "(SELECT  /*+ INDEX(SP_ S9_IX1) */ DISTINCT sp_fid, eminx, eminy, emaxx, emaxy FROM GIS.S9 SP_  WHERE ((SP_.gx "
      ">= :1 AND SP_.gx <= :2 AND SP_.gy >= :3 AND SP_.gy <= :4) OR (SP_.gx < 0 AND SP_.gy < 0)) AND SP_.eminx <= :5 "
      "AND SP_.eminy <= :6 AND SP_.emaxx >= :7 AND SP_.emaxy >= :8)S_, ";
  EXPECT_EQ(t, std::string("(SELECT /*+ LEADING */ b.OBJECTID,b.NAME,0 VYR_STATE_ID,S_.sp_fid,S_.eminx,S_.eminy,"
                           "S_.emaxx,S_.emaxy  FROM ") +
                   cand +
                   "GIS.PARCELS b WHERE S_.SP_FID = b.SHAPE AND b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ "
                   "VYR_DELETES_ROW_ID FROM GIS.D12 WHERE DELETED_AT IN (" +
                   kSrc +
                   ") AND VYR_STATE_ID = 0) UNION ALL SELECT /*+ LEADING */ a.OBJECTID,a.NAME,a.VYR_STATE_ID,"
                   "S_.sp_fid,S_.eminx,S_.eminy,S_.emaxx,S_.emaxy  FROM " +
                   cand +
                   "GIS.A12 a WHERE S_.SP_FID = a.SHAPE AND (a.OBJECTID, a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ "
                   "VYR_DELETES_ROW_ID,VYR_STATE_ID  FROM GIS.D12 WHERE DELETED_AT IN (" +
                   kSrc + ") AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID IN (" + kSrc + ") ) V__12");
  // Both branches name the same four cell placeholders (the window's follow), bound
  // once by name.
  EXPECT_EQ(read.grid_markers, 4);
}

// Varies one thing at a time: the grid kind, the storage, the order of cells, the number of grid
// levels and the filter kind. Refused combinations are in the same table with their error code,
// and they must report no markers.
TEST_F(OraVersionGridTest, GridKindsStoragesAndFilterKinds) {
  struct Case {
    const char* name;
    int32_t filter, grid, storage;
    bool envelope_order;
    double gsize2;
    int rc;
    std::vector<std::string> present, absent;
    int32_t markers;
  };
  // The corner kinds 10 and 11 name two indexes of the deletes table in both subqueries. Kinds 3
  // and 4 use the plain HASH_AJ hint.
  const std::string corner_hint = "/*+ HASH_AJ INDEX(GIS.D12 D12_IDX1) INDEX(GIS.D12 D12_PK) */";
  const std::vector<Case> cases = {
      {"envelopes of kind 4", 2, 4, 0x1000000, false, 0, 0,
       {",S_.sp_fid,S_.eminx,S_.eminy,S_.emaxx,S_.emaxy ", "/*+ HASH_AJ */ VYR_DELETES_ROW_ID"}, {"S_.gx", "rn"}, 4},
      {"corners of kind 10", 2, 10, 0x1000000, false, 0, 0,
       {",S_.sp_fid,S_.emaxx,S_.emaxy   FROM (SELECT  /*+ INDEX(SP_ S9_IX1) */ DISTINCT sp_fid, emaxx, emaxy FROM",
        "NOT IN (SELECT " + corner_hint + " VYR_DELETES_ROW_ID FROM", "NOT IN (SELECT " + corner_hint +
        " VYR_DELETES_ROW_ID,VYR_STATE_ID"},
       {"S_.eminx"}, 4},
      {"corners of kind 11, cell order has no cells to keep", 2, 11, 0x10000000, true, 0, 0,
       {corner_hint, "DISTINCT sp_fid, emaxx, emaxy"}, {"S_.gx", "S_.rn", "row_number"}, 4},
      {"every cell in cell order, first cell a feature", 2, 3, 0x2000000, true, 0, 0,
       {" , S_.gx, S_.gy ", "row_number()  over (partition by sp_fid order by gx,gy) rn FROM GIS.S9 SP_",
        "S_.SP_FID = b.SHAPE AND S_.rn =1  AND b.OBJECTID", "S_.SP_FID = a.SHAPE AND S_.rn =1  AND (a.OBJECTID"},
       {"DISTINCT"}, 4},
      {"two grid levels", 2, 3, 0x1000000, false, 400, 0, {"SP_.gx >= :5", "SP_.emaxy >= :12"}, {":13"}, 8},
      {"kind 3 keeps its lineage join", 3, 3, 0x1000000, false, 0, 0,
       {"GIS.A12 a,VYR.state_lineages SL WHERE S_.SP_FID = a.SHAPE AND"}, {}, 4},
      {"an insert source reads without the join", 4, 3, 0x1000000, false, 0, 0, {"NORMAL_FILTER_INSERT"},
       {"S_.", "LEADING", "SP_"}, 0},
      {"a storage without a grid index", 2, 3, 0x100, false, 0, QO_UNSUPPORTED_STORAGE, {}, {}, 0},
      {"kind 5 of the grid", 2, 5, 0x1000000, false, 0, QO_INVALID_FETCH_KIND, {}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ss.filter_type = c.filter;
    spatial.grid_kind = c.grid;
    spatial.envelope_order = c.envelope_order;
    layer.eflags = c.storage;
    // A second grid size adds a second set of cell placeholders. With 400 the cells take :1 to :8
    // and the window moves to :9 to :12, so the marker count is 8 and ":13" must not occur.
    layer.gsize2 = c.gsize2;
    OraVersionedRead read;
    read.stream = true;
    // Starts at 1, so a case that expects 0 cannot pass on an untouched value.
    int rc = 1;
    const std::string t = grid_text(&read, &rc);
    ASSERT_EQ(rc, c.rc) << t;
    for (const std::string& p : c.present) EXPECT_NE(t.find(p), std::string::npos) << p << "\n" << t;
    for (const std::string& a : c.absent) EXPECT_EQ(t.find(a), std::string::npos) << a << "\n" << t;
    EXPECT_EQ(read.grid_markers, c.markers);
    // Kind 4 is left out because an insert source is read without the grid join, and so has no
    // candidates to count.
    if (rc == 0 && c.filter != 4) {
      // The candidates once a branch, before the branch's own table.
      size_t n = 0;
      for (size_t at = t.find(")S_, "); at != std::string::npos; at = t.find(")S_, ", at + 1)) ++n;
      EXPECT_EQ(n, 2u) << t;
    }
  }
}

// A layer kept as SDO_GEOMETRY or ST_Geometry values: each branch takes the window by
// the type's own predicate (no grid candidates), then its deletes and states through the
// bound lineage subqueries, numbered 1 for the base branch, 2 and 3 for the adds branch;
// the adds branch names the lineage table for that in kind 2 too. A geodetic SDO layer's
// window goes through the viewport transform; an ST_Geometry filter that reads cells in
// order asks for it.
TEST_F(OraVersionGridTest, ShapesKeptAsValuesAreSearchedByTheirOwnPredicate) {
  // The lineage is read through binds in these texts even though ss.lineage_text holds numbers.
  // Each use has its own pair of names, so the deletes of the two branches can be told apart:
  // number 1 for the base rows, number 2 for the adds. The third pair is in the join with SL.
  const std::string l1 = "SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :lineage_name1 AND "
                         "l.lineage_id <= :state_id1";
  const std::string l2 = "SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :lineage_name2 AND "
                         "l.lineage_id <= :state_id2";
  layer.eflags = 0x8000000;
  {
    OraVersionedRead read;
    read.stream = true;
    int rc = -1;
    const std::string t = grid_text(&read, &rc);
    ASSERT_EQ(rc, 0) << t;
    // The window's binds are numbered by branch like the lineage's, :gtype1 and :gtype2. The
    // condition on the state above 0 stands outside the deletes subquery here, while the
    // ST_Geometry texts further down keep it inside.
    EXPECT_EQ(t, "(SELECT b.OBJECTID,b.NAME,0 VYR_STATE_ID FROM GIS.PARCELS b WHERE mdsys.sdo_filter(b.SHAPE, "
                 "MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window') = 'TRUE' AND "
                 "b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID FROM GIS.D12 WHERE DELETED_AT IN (" +
                     l1 +
                     ") AND VYR_STATE_ID = 0 ) UNION ALL SELECT a.OBJECTID,a.NAME,a.VYR_STATE_ID FROM GIS.A12 "
                     "a,VYR.state_lineages SL WHERE mdsys.sdo_filter(a.SHAPE, "
                     "MDSYS.SDO_GEOMETRY(:gtype2,:srid2,NULL,:elem_info2,:ordinates2), 'querytype=window') = 'TRUE' "
                     "AND (a.OBJECTID, a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID, VYR_STATE_ID "
                     "FROM GIS.D12 WHERE DELETED_AT IN (" +
                     l2 +
                     ")) AND a.VYR_STATE_ID = SL.lineage_id AND a.VYR_STATE_ID > 0 AND SL.lineage_name = "
                     ":lineage_name3 AND SL.lineage_id <= :state_id3) V__12");
    // Tells the caller to bind the numbered lineage pairs. The marker count stays 0 because there
    // are no grid cells to bind.
    EXPECT_TRUE(read.native_lineage_bound);
    EXPECT_EQ(read.grid_markers, 0);
  }
  // The last two members have defaults, so only the cases about the type library's owner and the
  // release need to name them. For the geodetic layer release 12 wraps the window in the viewport
  // transform, with :srid3 and :srid4 as extra binds, and release 13 takes the window as it is.
  struct Case {
    const char* name;
    int32_t filter, storage, mask;
    bool envelope_order, log, id_list;
    std::vector<std::string> present, absent;
    const char16_t* st_owner = u"";  // the ST_Geometry type library's
    int32_t release = 12;            // the DBMS release code
  } cases[] = {
      {"a geodetic SDO_GEOMETRY layer", 2, 0x8000000, 0x2, false, false, false,
       {"MDSYS.SDO_CS.VIEWPORT_TRANSFORM(MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1),:srid3)",
        "MDSYS.SDO_CS.VIEWPORT_TRANSFORM(MDSYS.SDO_GEOMETRY(:gtype2,:srid2,NULL,:elem_info2,:ordinates2),:srid4)"},
       {}},
      {"a geodetic SDO_GEOMETRY layer on a release that takes the window as it is", 2, 0x8000000, 0x2, false, false,
       false,
       {"MDSYS.SDO_GEOMETRY(:gtype1,:srid1,NULL,:elem_info1,:ordinates1), 'querytype=window'",
        "MDSYS.SDO_GEOMETRY(:gtype2,:srid2,NULL,:elem_info2,:ordinates2), 'querytype=window'"},
       {"VIEWPORT_TRANSFORM", ":srid3", ":srid4"},
       u"",
       13},
      {"ST_Geometry", 2, 0x4000000, 0, false, false, false,
       {"GIS.PARCELS b WHERE ST_EnvIntersects(b.SHAPE,:1,:2,:3,:4) = 1  AND b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ "
        "VYR_DELETES_ROW_ID FROM GIS.D12 WHERE DELETED_AT IN (" + l1 + ") AND VYR_STATE_ID = 0)",
        "GIS.A12 a,VYR.state_lineages SL WHERE ST_EnvIntersects(a.SHAPE,:5,:6,:7,:8) = 1  AND (a.OBJECTID, "
        "a.VYR_STATE_ID) NOT IN (SELECT /*+ HASH_AJ */ VYR_DELETES_ROW_ID, VYR_STATE_ID FROM GIS.D12 WHERE "
        "DELETED_AT IN (" + l2 + ") AND VYR_STATE_ID > 0) AND a.VYR_STATE_ID = SL.lineage_id AND SL.lineage_name = "
        ":lineage_name3 AND SL.lineage_id <= :state_id3) V__12"},
       {"S_.", ")S_", "LEADING", "OrderByGrid"}},
      {"ST_Geometry, cells in order", 2, 0x4000000, 0, true, false, false,
       {"ST_EnvIntersects(b.SHAPE,:1,:2,:3,:4,'OrderByGrid') = 1 ", "ST_EnvIntersects(a.SHAPE,:5,:6,:7,:8,'OrderByGrid') = 1 "},
       {}},
      {"ST_Geometry named by its type library", 2, 0x4000000, 0, false, false, false,
       {"b WHERE VYRST.ST_EnvIntersects(b.SHAPE,:1,:2,:3,:4) = 1 ", "SL WHERE VYRST.ST_EnvIntersects(a.SHAPE,:5,:6,:7,:8) = 1 "},
       {},
       u"VYRST"},
      {"kind 3 names the lineage table once", 3, 0x4000000, 0, false, false, false,
       {"GIS.A12 a,VYR.state_lineages SL WHERE ST_EnvIntersects"}, {"SL,VYR.state_lineages SL"}},
      {"a log file of the table", 2, 0x8000000, 0, false, true, false,
       {"= 'TRUE' AND LF.vyr_row_id = b.OBJECTID  AND b.OBJECTID NOT IN", "= 'TRUE' AND LF.vyr_row_id = a.OBJECTID  AND (a.OBJECTID"},
       {}},
      {"an id list matches before the predicate", 2, 0x4000000, 0, false, false, true,
       {"WHERE  LF.id = b.OBJECTID  AND ST_EnvIntersects(b.SHAPE", "WHERE  LF.id = a.OBJECTID  AND ST_EnvIntersects(a.SHAPE"},
       {}},
  };
  // Hides the fixture's log on purpose: this one is flagged to match by row id, so the expected
  // condition uses OBJECTID and not PARCEL_NO.
  DB_LOGFILE_INFO log{};
  log.registration_id = 12;
  log.data_id = 31;
  log.flags = DB_LOG_ROWID;
  vyr::core::wcopy(log.name, DB_LOG_NAME_LEN, u"GIS.SEL1");
  vyr::core::wcopy(log.reginfo.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ss.filter_type = c.filter;
    layer.eflags = c.storage;
    // The mask marks the layer as geodetic in the cases that set 0x2. It is written in each round,
    // like the owner and the release below, so that no case inherits the setting of the one
    // before.
    layer.layer_mask = c.mask;
    spatial.envelope_order = c.envelope_order;
    ss.log = c.log ? &log : nullptr;
    inst.st_owner = c.st_owner;
    inst.dbms_release = c.release;
    OraVersionedRead read;
    read.stream = true;
    read.id_list = c.id_list;
    int rc = -1;
    const std::string t = grid_text(&read, &rc);
    ASSERT_EQ(rc, 0) << t;
    for (const std::string& p : c.present) EXPECT_NE(t.find(p), std::string::npos) << p << "\n" << t;
    for (const std::string& a : c.absent) EXPECT_EQ(t.find(a), std::string::npos) << a << "\n" << t;
    EXPECT_TRUE(read.native_lineage_bound);
  }
  // ss.log may point at the record local to this test, so it is detached before that record goes
  // away.
  ss.log = nullptr;
  layer.layer_mask = 0;
  inst.st_owner.clear();
}

TEST_F(OraVersionGridTest, ArchiveCornersAndPrettyLayout) {
  // The archive's corner kinds read the deletes table by its first index only.
  spatial.grid_kind = 10;
  VYRWCHAR* out = nullptr;
  // The ordinary entry names both D12_IDX1 and D12_PK for grid kind 10. The archive's entry takes
  // the same context and must name the first alone.
  ASSERT_EQ(db_state_select_generate_archive_sql(&inst, nullptr, &ss, &spatial, u"GIS.PARCELS", u"GIS", 0, 0, &out,
                                                 nullptr),
            0);
  const std::string archive = vyr::core::narrow(out);
  std::free(out);
  keep(archive);
  EXPECT_NE(archive.find("NOT IN (SELECT /*+ HASH_AJ INDEX(GIS.D12 D12_IDX1) */ VYR_DELETES_ROW_ID"), std::string::npos)
      << archive;
  EXPECT_EQ(archive.find("D12_PK"), std::string::npos) << archive;
  // Under VYRPRETTYSQL only line ends are added: the hint, the candidates' columns, the
  // candidates and the join each end a line.
  spatial.grid_kind = 3;
  // Cell order brings in the columns gx and gy and the condition S_.rn =1, which gives the layout
  // more places to break a line.
  spatial.envelope_order = true;
  int rc = -1;
  const std::string flat = grid_text(nullptr, &rc);
  ASSERT_EQ(rc, 0);
  SQL_STRING ps;
  db_sql_string_init(&ps);
  ps.pretty = 1;
  // The character pointer may be null here because the text goes into ps.
  ASSERT_EQ(db_state_select_generate_sql(&inst, nullptr, &ss, &spatial, u"GIS.PARCELS", u"GIS", 0, 0, nullptr, 0, &ps),
            0);
  const std::string pretty = vyr::core::narrow(ps.text);
  db_sql_string_free(&ps);
  std::string joined;
  for (char c : pretty)
    if (c != '\n') joined += c;
  EXPECT_EQ(joined, flat);
  for (const char* line : {"SELECT /*+ LEADING */ \n", ",S_.emaxx,S_.emaxy \n , S_.gx, S_.gy \n", ")S_, \n",
                           "S_.SP_FID = b.SHAPE\n AND S_.rn =1 \n"})
    EXPECT_NE(pretty.find(line), std::string::npos) << line << "\n" << pretty;
}

// Adds what the difference kinds compare with the source: a second state, 50 of lineage 9, and the
// parts of both lineages after their common ancestor. It also installs the registration lookup
// that kind 8 needs.
class OraDifferenceQueryTest : public OraVersionQueryTest {
 protected:
  void SetUp() override {
    OraVersionQueryTest::SetUp();
    inst.common.hooks.registration_by_name_hook = registration_of;
    // The hook gets the address and not the value, so a test can make the lookup fail later just
    // by setting lookup_fails. At 0 the lookup succeeds.
    inst.common.hooks.server_context = &lookup_fails;
    diff = vyr::core::widen(kDiff);
    src_part = vyr::core::widen(kSrcPart);
    diff_part = vyr::core::widen(kDiffPart);
    past = vyr::core::widen(kPast);
    // State 50 and lineage 9 repeat the numbers in kDiff, as 42 and 7 repeat those in kSrc. The
    // text and the fields have to name the same state.
    ss.difference_state_id = 50;
    ss.difference_lineage_name = 9;
    ss.difference_lineage_text = diff.c_str();
    ss.source_only_text = src_part.c_str();
    ss.difference_only_text = diff_part.c_str();
    ss.past_text = past.c_str();
  }
  // Counts by moving one character on after each match, so overlapping matches would count too.
  static size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  U diff, src_part, diff_part, past;
  int lookup_fails = 0;
};

// Two kinds whole: the change of rows updated since the common ancestor (whose replaced
// version must be older than the source part) and the kind that reads no rows.
TEST_F(OraDifferenceQueryTest, UpdateAndNoRowsKindsWhole) {
  // Kind 12 finds rows replaced in the source part. Its deletes must be made in the part while the
  // deleted version's state is not in it; otherwise a row added and then edited after the ancestor
  // would count as an update. The last NOT IN keeps only the version that the part itself has not
  // replaced.
  ss.filter_type = 12;
  int rc = -1;
  EXPECT_EQ(text(nullptr, &rc),
            std::string("(SELECT  /*+ LEADING USE_NL(SL,d) */ a.OBJECTID,a.NAME,a.VYR_STATE_ID /* Wendal DIFF_UPDATE */ "
                        "FROM  GIS.A12 a,VYR.state_lineages SL, (SELECT  /*+ LEADING USE_NL(SL,d) */  DISTINCT "
                        "VYR_DELETES_ROW_ID FROM GIS.D12 WHERE DELETED_AT IN (") +
                kSrcPart + ") AND VYR_STATE_ID NOT IN (" + kSrcPart +
                ")) d WHERE a.VYR_STATE_ID = SL.lineage_id AND SL.lineage_name = 7 AND SL.lineage_id <= 42 AND "
                "SL.lineage_id > 31 AND  a.OBJECTID = d.VYR_DELETES_ROW_ID AND (a.OBJECTID,a.VYR_STATE_ID) NOT IN "
                "(SELECT /*+ HASH_AJ */  VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D12 WHERE DELETED_AT IN (" +
                kSrcPart + "))) V__12");
  EXPECT_EQ(rc, 0);
  // The kind without rows still writes a full derived table with the usual columns and alias, so a
  // caller can put it into a query like the others. The condition 1 = 2 is what keeps it empty.
  ss.filter_type = 17;
  EXPECT_EQ(text(nullptr, &rc), "(SELECT a.OBJECTID,a.NAME,a.VYR_STATE_ID /* Wendal DIFF_RETURNS_NO_ROWS */ FROM "
                                "GIS.A12 a WHERE 1 = 2 ) V__12");
  // The log file joins even this text, with its condition in front of 1 = 2.
  ss.log = &log;
  const std::string logged = text(nullptr, &rc);
  EXPECT_NE(logged.find(") LF,GIS.A12 a WHERE  LF.vyr_row_id = a.PARCEL_NO AND 1 = 2 ) V__12"), std::string::npos)
      << logged;
  // The difference kinds print nothing.
  EXPECT_EQ(log_text().find("Wendal DIFF_"), std::string::npos);
}

// The optional steps of each kind: which lineage parts, branches and hints a text has
// as the source and difference states are the base state or not and the parts are
// there or not.
TEST_F(OraDifferenceQueryTest, OptionalStepsByKind) {
  const std::string L = kSrc, LD = kDiff, LS = kSrcPart, LX = kDiffPart;
  // Source 0 or difference 0 means the base state, which has no adds and no deletes of its own, so
  // a branch falls away. In kind 6 a source of 0 drops the UNION ALL and the whole source lineage;
  // in kind 8 a difference of 0 drops the second SELECT and turns the first into SELECT DISTINCT.
  struct Case {
    const char* name;
    int32_t kind;
    int64_t source, difference;
    bool source_part, difference_part;
    std::vector<std::string> has, lacks;
  } cases[] = {
      {"6 both branches", 6, 42, 50, true, true,
       {" UNION ALL ", "WHERE VYR_STATE_ID = 0 AND DELETED_AT IN (" + L + ")", "FROM GIS.D12 dd WHERE dd.DELETED_AT IN (" + LS,
        "asec.VYR_STATE_ID IN (" + LX + ")", "DIFF_NOCHANGE_UPDATE"},
       {}},
      {"6 from the base state", 6, 0, 50, true, true, {"GIS.PARCELS b WHERE  b.OBJECTID = asec.OBJECTID"},
       {" UNION ALL ", "VYR_STATE_ID = 0", L, " dd "}},
      {"6 without a source part", 6, 42, 50, false, true, {" UNION ALL "}, {" dd ", "> 31"}},
      {"7 both branches", 7, 42, 50, true, true,
       {" UNION ALL ", "USE_HASH(D12)", "b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */ DISTINCT VYR_DELETES_ROW_ID FROM GIS.D12 "
        "WHERE DELETED_AT IN (" + LS, "SL.lineage_name = 9 AND SL.lineage_id <= 50) asec",
        "SL.lineage_id <= 50 AND SL.lineage_id > 32) asec", "dsec.DELETED_AT <= asec.VYR_STATE_ID(+)"},
       {}},
      {"7 from the base state", 7, 0, 50, true, true, {"WHERE b.OBJECTID = dsec.VYR_DELETES_ROW_ID"},
       {" UNION ALL ", "<= 42", "> 31"}},
      {"7 without a source part", 7, 42, 50, false, true, {" UNION ALL "}, {"> 31"}},
      {"8 both branches", 8, 42, 50, true, true,
       {" UNION SELECT ", "AND b.OBJECTID NOT IN (SELECT /*+ HASH_AJ */  VYR_DELETES_ROW_ID FROM GIS.D12 WHERE "
        "DELETED_AT IN (" + LD, "AND asec.OBJECTID NOT IN (SELECT /*+ HASH_AJ */  VYR_DELETES_ROW_ID FROM GIS.D12 "
        "WHERE DELETED_AT IN (" + LX},
       {"DISTINCT "}},
      {"8 against the base state", 8, 42, 0, true, true, {"(SELECT DISTINCT a.OBJECTID"},
       {" UNION ", LD, "> 32"}},
      {"8 without a difference part", 8, 42, 50, true, false, {" UNION SELECT "}, {"> 32"}},
      {"9", 9, 42, 50, true, true,
       {"DISTINCT VYR_DELETES_ROW_ID FROM GIS.D12 WHERE DELETED_AT IN (" + LD + ")) dsec,",
        "a.VYR_STATE_ID IN (" + LS, "asec.VYR_STATE_ID IN (" + LX, "/*+ USE_HASH(D12) */"},
       {" UNION"}},
      {"10", 10, 42, 50, true, true,
       {"(SELECT  /*+ LEADING USE_NL(SL,d) INDEX(SL LINEAGES_PK) */ a.OBJECTID",
        "SL.lineage_name = 7 AND SL.lineage_id <= 42 AND SL.lineage_id > 31 AND",
        "SL.lineage_name = 9 AND SL.lineage_id <= 50 AND SL.lineage_id > 32) asec WHERE dsec"},
       {" UNION"}},
      {"11 with a difference part", 11, 42, 50, true, true,
       {"Wendal VERSION INSERT", "a.OBJECTID NOT IN (SELECT /*+ HASH_AJ */  DISTINCT OBJECTID FROM VYR.state_lineages SL",
        "DELETED_AT IN (" + L + ")) dsec", "/*+ USE_NL(D12) */"},
       {"INDEX_DESC"}},
      {"11 without a difference part", 11, 42, 50, true, false, {"dsec.DELETED_AT IS NULL"}, {"DISTINCT OBJECTID", "> 32"}},
      {"15 with a difference part", 15, 42, 50, true, true,
       {"Wendal DIFF_INSERT_RESTORE", "/*+ HASH_AJ INDEX_DESC(SL LINEAGES_PK) */  DISTINCT OBJECTID",
        "DELETED_AT IN (" + LS + ")) dsec"},
       {"DELETED_AT IN (" + L + ")) dsec"}},
      {"15 without a difference part", 15, 42, 50, true, false, {"Wendal DIFF_INSERT_RESTORE"}, {"DISTINCT OBJECTID"}},
      // A version the source part made and deleted again is no deletion of a row there.
      {"13", 13, 42, 50, true, true,
       {"WHERE (b.OBJECTID,0) IN (SELECT dsec.VYR_DELETES_ROW_ID,dsec.VYR_STATE_ID", " UNION ALL ",
        "AND a.OBJECTID IN (SELECT VYR_DELETES_ROW_ID FROM GIS.D12 WHERE DELETED_AT IN (" + LS +
            ") AND VYR_STATE_ID NOT IN (" + LS,
        "(SELECT DISTINCT VYR_DELETES_ROW_ID,DELETED_AT,VYR_STATE_ID  FROM GIS.D12"},
       {}},
      {"14", 14, 42, 50, true, true,
       {"/*+ ALL_ROWS USE_HASH(a) */", "SL.lineage_name = 7 AND SL.lineage_id <= 33) asec",
        "DELETED_AT IN (" + std::string(kPast) + ")) dsec", "a.OBJECTID = sec_view.VYR_DELETES_ROW_ID"},
       {" UNION"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ss.filter_type = c.kind;
    ss.state_id = c.source;
    ss.difference_state_id = c.difference;
    // A null pointer stands for a part that does not exist. The kinds in the table accept that for
    // the parts tested without them and leave out the subquery; a later test shows where a missing
    // part is an error.
    ss.source_only_text = c.source_part ? src_part.c_str() : nullptr;
    ss.difference_only_text = c.difference_part ? diff_part.c_str() : nullptr;
    int rc = -1;
    const std::string t = text(nullptr, &rc);
    ASSERT_EQ(rc, 0);
    for (const std::string& h : c.has) EXPECT_NE(t.find(h), std::string::npos) << h << "\n" << t;
    for (const std::string& l : c.lacks) EXPECT_EQ(t.find(l), std::string::npos) << l << "\n" << t;
    // The last seven characters are ") V__12", so whichever steps were left out, the derived table
    // is closed and named.
    EXPECT_EQ(t.substr(t.size() - 7), ") V__12") << t;
  }
}

// A log file of the table reaches every branch of every kind: its item in the FROM
// list and its condition on the branch's alias; one of another table changes nothing.
// Pretty-printing adds line ends only, and an empty alias leaves the closing ") ".
TEST_F(OraDifferenceQueryTest, LogFileLayoutAndAliasInEveryKind) {
  // The branch count is the number of SELECTs that read rows of the table, and each needs the log
  // file once. A new kind has to be added here with its count.
  const struct {
    int32_t kind;
    size_t branches;
  } kinds[] = {{6, 2}, {7, 2}, {8, 2}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 2}, {14, 1}, {15, 1}, {17, 1}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    ss.filter_type = k.kind;
    ss.log = nullptr;
    int rc = -1;
    const std::string plain = text(nullptr, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(count(plain, "LF"), 0u);
    ss.log = &log;
    OraVersionedRead read;
    const std::string logged = text(&read, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(count(logged, ") LF,"), k.branches) << logged;
    // At least one match per branch, on whichever alias the branch uses. The sum covers kinds that
    // read the base table in one branch and the adds table in the other.
    EXPECT_GE(count(logged, "LF.vyr_row_id = a.PARCEL_NO AND") + count(logged, "LF.vyr_row_id = b.PARCEL_NO AND"),
              k.branches)
        << logged;
    EXPECT_TRUE(read.lf_data_id_bound);
    // For a moment the log file belongs to registration 13. The text must then equal the one
    // without a log file character by character, not merely lack the LF item.
    log.registration_id = 13;
    EXPECT_EQ(text(nullptr, &rc), plain);
    log.registration_id = 12;
    SQL_STRING s;
    db_sql_string_init(&s);
    s.pretty = 1;
    ASSERT_EQ(db_state_select_generate_sql(&inst, &read, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0, 0, nullptr, 0, &s), 0);
    std::string pretty = vyr::core::narrow(s.text);
    db_sql_string_free(&s);
    EXPECT_GE(count(pretty, "\n"), 8u);
    // A step written without a break stays on the line of what follows it.
    if (k.kind == 6) EXPECT_NE(pretty.find("\n UNION ALL \nSELECT a.OBJECTID"), std::string::npos) << pretty;
    if (k.kind == 7) EXPECT_NE(pretty.find("\n UNION ALL \nSELECT \na.OBJECTID"), std::string::npos) << pretty;
    // Removing the line ends must give the flat text with the log file, which shows that the
    // layout changes nothing else in these kinds either.
    pretty.erase(std::remove(pretty.begin(), pretty.end(), '\n'), pretty.end());
    EXPECT_EQ(pretty, logged);
    // Copied by value so that the alias can be restored right after the call. That happens before
    // the assertion, so a failure does not leave the entry without its name.
    const DB_STATE_SELECT_TABLE named = entry;
    entry.alias[0] = 0;
    const std::string bare = text(nullptr, &rc);
    entry = named;
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(bare.substr(bare.size() - 2), ") ");
    // Without an alias the text is left for the caller to continue, so it is taken off the list of
    // statements for the grammar.
    made().pop_back();  // a part of the caller's statement, as save to base uses it
  }
}

// A kind whose lineage parts are missing writes nothing (-66), and a full fixed buffer
// answers -250.
TEST_F(OraDifferenceQueryTest, MissingPartsAndFullBuffers) {
  // Each case holds the address of a pointer inside ss, and writing through it removes that one
  // text from the record. The cases list only parts that the kind cannot do without at states 42
  // and 50.
  const struct {
    int32_t kind;
    const VYRWCHAR** part;
    int64_t source, difference;
  } cases[] = {
      {6, &ss.difference_only_text, 42, 50}, {6, &ss.difference_lineage_text, 42, 50}, {6, &ss.lineage_text, 42, 50},
      {7, &ss.difference_only_text, 42, 50}, {8, &ss.source_only_text, 42, 50},       {8, &ss.difference_lineage_text, 42, 50},
      {9, &ss.difference_only_text, 42, 50}, {10, &ss.source_only_text, 42, 50},      {11, &ss.source_only_text, 42, 50},
      {12, &ss.source_only_text, 42, 50},    {13, &ss.source_only_text, 42, 50},      {14, &ss.past_text, 42, 50},
      {15, &ss.lineage_text, 42, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Restoring the whole record at the end of the round sets the part and the kind back together.
    // The addresses in the table stay valid, as ss is assigned in place.
    const DB_STATE_SELECT kept = ss;
    ss.filter_type = c.kind;
    *c.part = nullptr;
    int rc = 0;
    EXPECT_EQ(text(nullptr, &rc), "<null>");
    EXPECT_EQ(rc, QO_INVALID_PARAM_VALUE);
    *c.part = u"";
    // An empty text counts as missing just as a null pointer does.
    EXPECT_EQ(text(nullptr, &rc), "<null>");
    EXPECT_EQ(rc, QO_INVALID_PARAM_VALUE);
    ss = kept;
  }
  // Parts a kind does not read may be missing: the base state needs no source lineage
  // in 6, and the base state as difference no difference lineage in 8.
  ss.filter_type = 6;
  // With the base state as source, kind 6 has no use for the source lineage, so the null text that
  // was refused above at state 42 is accepted here.
  ss.state_id = 0;
  ss.lineage_text = nullptr;
  int rc = -1;
  text(nullptr, &rc);
  EXPECT_EQ(rc, 0);
  ss.lineage_text = src.c_str();
  ss.state_id = 42;
  ss.filter_type = 8;
  ss.difference_state_id = 0;
  ss.difference_lineage_text = nullptr;
  text(nullptr, &rc);
  EXPECT_EQ(rc, 0);
  ss.difference_state_id = 50;
  ss.difference_lineage_text = diff.c_str();
  ss.filter_type = 9;
  // Too small for kind 9 by its lineage texts alone: the difference lineage has 93 characters and
  // the two parts 124 each, 341 together. The pointer belongs to the vector and is not freed.
  std::vector<VYRWCHAR> small(300);
  VYRWCHAR* p = small.data();
  EXPECT_EQ(db_state_select_generate_sql(&inst, nullptr, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0, 300, &p, 0, nullptr),
            QO_SQL_BUFFER_FULL);
  const std::string whole = text(nullptr, &rc);
  EXPECT_EQ(db_state_select_get_sql_size(&inst, nullptr, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0),
            int64_t(whole.size()) + 1);
}

// Each kind's generator writes its kind whatever the record names; the update change
// alone hands the column forcing to its lists.
TEST_F(OraDifferenceQueryTest, DifferenceGeneratorsOnTheirOwn) {
  using Generator = int (*)(DB_INSTANCE*, OraVersionedRead*, const DB_STATE_SELECT*, const VYRWCHAR*, const VYRWCHAR*,
                            int32_t, SQL_STRING*);
  // Kind 12 is missing from this table because its generator takes an extra argument for the
  // column forcing. It is tested on its own below.
  const struct {
    int32_t kind;
    Generator make;
  } kinds[] = {{6, S_make_nochange_update_filter},  {7, S_make_nochange_delete_filter},
               {8, S_make_update_nochange_filter},  {9, S_make_update_update_filter},
               {10, S_make_update_delete_filter},   {11, S_make_versioned_insert_filter},
               {13, S_make_delete_filter},          {14, S_make_restore_filter},
               {15, S_make_versioned_insert_restore_filter}, {17, S_make_returns_no_rows_filter}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.kind);
    ss.filter_type = k.kind;
    int rc = -1;
    const std::string want = text(nullptr, &rc);
    ASSERT_EQ(rc, 0);
    // Names the standard view while a difference generator runs, so the text can only match if the
    // generator does not consult the kind in the record.
    ss.filter_type = 2;
    SQL_STRING s;
    db_sql_string_init(&s);
    ASSERT_EQ(k.make(&inst, nullptr, &ss, u"GIS.PARCELS", u"GIS", 0, &s), 0);
    EXPECT_EQ(vyr::core::narrow(s.text), want);
    db_sql_string_free(&s);
  }
  ss.filter_type = 12;
  int rc = -1;
  const std::string want = text(nullptr, &rc);
  // Runs the generator and the dispatcher with the same forcing and compares them, which shows
  // that the dispatcher passes the value on. The kind is switched to 2 for the direct call and
  // back to 12 for the dispatcher, which does depend on it.
  for (int32_t forcing : {0, 1}) {
    SQL_STRING s;
    db_sql_string_init(&s);
    ss.filter_type = 2;
    ASSERT_EQ(S_make_update_filter(&inst, nullptr, &ss, u"GIS.PARCELS", u"GIS", 0, forcing, &s), 0);
    VYRWCHAR* t = nullptr;
    ss.filter_type = 12;
    ASSERT_EQ(db_state_select_generate_sql(&inst, nullptr, &ss, nullptr, u"GIS.PARCELS", u"GIS", 0, 0, &t, forcing,
                                           nullptr),
              0);
    EXPECT_EQ(vyr::core::narrow(s.text), vyr::core::narrow(t));
    // text() passes a forcing of 0, so only that round can be compared with it.
    if (forcing == 0) EXPECT_EQ(vyr::core::narrow(t), want);
    std::free(t);
    db_sql_string_free(&s);
  }
}

// Kind 8 reads the table's registration before it writes anything: the lookup's failure
// is the generation's, with nothing written; the other kinds read none.
TEST_F(OraDifferenceQueryTest, TheUpdatedWithoutChangeKindReadsTheRegistrationFirst) {
  for (int code : {QO_TABLE_NOREGISTERED, QO_TABLE_NOEXIST}) {
    SCOPED_TRACE(code);
    // Reaches the generator through the hook's context. The two codes must come back unchanged,
    // not turned into a general error.
    lookup_fails = code;
    ss.filter_type = 8;
    int rc = 0;
    EXPECT_EQ(text(nullptr, &rc), "<null>");
    EXPECT_EQ(rc, code);
    // Kind 9 runs while the lookup would still fail, and its success shows that it does not ask
    // for the registration.
    ss.filter_type = 9;
    text(nullptr, &rc);
    EXPECT_EQ(rc, 0);
  }
  // With the lookup working again the same kind writes its text, so the failures above came from
  // the registration and not from the rest of the record.
  lookup_fails = 0;
  ss.filter_type = 8;
  int rc = -1;
  const std::string t = text(nullptr, &rc);
  ASSERT_EQ(rc, 0);
  EXPECT_NE(t.find("(SELECT a.OBJECTID,a.NAME,a.VYR_STATE_ID /* Wendal DIFF_UPDATE_NOCHANGE */"), std::string::npos) << t;
}

}  // namespace ora_version_query_test
}  // namespace vyr::ora
