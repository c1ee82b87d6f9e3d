// The archive step of a multiversioned table over the scripted client: the close of the
// changed rows' open versions and the append of their new ones, with their binds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "vyr/testing/time_zone.h"
#include "../statement/ora_test_instance.h"
#include "archive/ora_archive.h"
#include "vyr/archive_record.h"
#include "vyr/backend/version_sql.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/layer_cache.h"
#include "vyr/common/raster_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {
// Checks two history operations against a scripted Oracle client: the archive step of a
// multiversioned table, and the splitting of features that several history rows share. A test
// queues the statements it expects, each with its binds and its answer, then makes one call and
// compares the return code, the kept DBMS error and the script's faults. Four hook functions stand
// in for the registries and read file-level globals, which the fixture resets, so a test changes
// the history's shape by changing those globals before the call. The expected SQL is built from
// the same sub-lineage texts that the fixture hands to the step. The order in which expectations
// are queued is part of what is checked.
vyr::common::BackendServices* services();
namespace {

using testing::OraInstanceTest;

// Answers for one table only, by its exact owner-qualified name. The record is cleared before the
// comparison, so a caller that gets QO_NOT_ARCHIVED sees zeroes and no leftovers of an earlier
// lookup.
int32_t archive_of(void*, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
  *out = DB_ARCHIVE_INFO{};
  if (std::u16string(table) != u"GIS.ROADS") return QO_NOT_ARCHIVED;
  // The two ids reappear in object names: 12 in the adds and deletes tables GIS.A12 and GIS.D12,
  // 13 in the history's row id sequence GIS.R13 and in the pipe Wendal_IdPipe13.
  out->archiving_regid = 12;
  out->history_regid = 13;
  vyr::core::wcopy(out->table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.ROADS");
  vyr::core::wcopy(out->history_table_name, DB_ARCHIVE_TABLE_LEN, u"GIS.ROADS_H");
  // The date column names must match entries of g_columns. The append finds the two dates by these
  // names and puts the moment and the open end in their places instead of copying them from the
  // source.
  vyr::core::wcopy(out->from_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_FROM");
  vyr::core::wcopy(out->to_date, DB_ARCHIVE_COLUMN_LEN, u"VALID_TO");
  return 0;
}

// Flags the history registration has besides its own.
int32_t g_history_flags = 0;

// Knows the history alone, under the qualified name that archive_of put in history_table_name, so
// the two hooks have to agree on that spelling. Owner and table are then returned as separate
// fields.
int32_t history_by_name(void*, const VYRWCHAR* name, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  if (std::u16string(name) != u"GIS.ROADS_H") return QO_TABLE_NOREGISTERED;
  out->registration_id = 13;
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"GIS");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"ROADS_H");
  // HID is the history's own row id. The business table has no such column, so the step has to
  // supply the value, from the sequence or from a drawn block of ids.
  vyr::core::wcopy(out->rowid_column, DB_REGINFO_NAME_LEN, u"HID");
  // A flag added through g_history_flags brings in the copies that go before the close: documents
  // for DB_REG_XML, features and grid rows for DB_REG_LAYER, rasters for DB_REG_RASTER. With 0 the
  // step is just the close and the append.
  out->object_flags = DB_REG_HISTORY | DB_REG_ROWID_COLUMN | g_history_flags;
  return 0;
}

// The history's columns as registered; a test may add one after the dates.
std::vector<const char16_t*> g_columns;
// Counts calls of the release hook since the last defaults(), so a test can tell that each run
// gave its column definitions back exactly once, failed runs included.
int g_released = 0;

// Builds a fresh array from g_columns on each call and passes its ownership to the caller, who has
// to give it back through release_columns. The order of g_columns is the column order that the
// expected INSERT follows.
int32_t history_columns(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  // The memory is zeroed, so a column that none of the tests below matches has flags and type 0
  // and counts as a plain column to copy.
  auto* records = static_cast<DB_COLUMN_REGINFO*>(std::calloc(g_columns.size(), sizeof(DB_COLUMN_REGINFO)));
  for (size_t i = 0; i < g_columns.size(); ++i) {
    vyr::core::wcopy(records[i].column_name, DB_COLREG_COLUMN_LEN, g_columns[i]);
    // Properties hang on the column's name: a test gets a row id, an XML or a LONG RAW column just
    // by listing HID, DOC or RAWDATA in g_columns.
    if (std::u16string(g_columns[i]) == u"HID") records[i].object_flags = DB_COLREG_ROWID;
    if (std::u16string(g_columns[i]) == u"DOC") records[i].vyr_type = kRegisteredXmlType;
    if (std::u16string(g_columns[i]) == u"RAWDATA") records[i].object_flags = 0x8;  // kept as LONG RAW
  }
  *out = records;
  *count = int16_t(g_columns.size());
  return 0;
}

// Counterpart of history_columns: free matches its calloc, and the counter records the return.
void release_columns(int16_t, DB_COLUMN_REGINFO* records) {
  std::free(records);
  ++g_released;
}

// A sub-lineage selection as the back-end writes it, with the record's suffix.
std::u16string sublineage(char digit) {
  // The digit becomes the suffix of the three bind names, so '1' gives :lineage_name1, :state_id1
  // and :start_id1. Without it, two of these texts in one statement would share names and could
  // not carry different values.
  const std::u16string k(1, char16_t(digit));
  // The end state is included and the start state is not: with end 40 and start 30 the selection
  // covers lineage ids 31 to 40. A state archived as the end of one stretch is therefore not taken
  // again by a stretch that starts there.
  return u"SELECT /*+  */ l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = :lineage_name" + k +
         u" AND l.lineage_id <= :state_id" + k + u" AND l.lineage_id > :start_id" + k;
}

class OraArchiveTableTest : public OraInstanceTest {
 protected:
  // Gives the instance the hooks, the user GIS that owns the tables and the administrative schema
  // VYR that the lineage texts name. The business registration and the stretches come last, from
  // defaults().
  void SetUp() override {
    // A POSIX zone rule: one hour ahead of UTC, two from the last Sunday of March to the last
    // Sunday of October. It makes the expected DATE values independent of the machine's own zone;
    // under UTC the binds would read 12:00:00 and not 14:00:00.
    zone_.set("CET-1CEST,M3.5.0,M10.5.0/3");
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.current_user = u"GIS";
    inst.admin_schema = u"VYR";
    // Taken by reference, so the assignments below reach the instance itself; a copy would leave
    // its hooks unset.
    DB_INSTANCE_HOOKS& h = inst.common.hooks;
    h.archive_find_hook = archive_of;
    h.registration_by_name_hook = history_by_name;
    h.column_defs_hook = history_columns;
    h.column_defs_release = release_columns;
    defaults();
  }
  // Puts the globals, the registration and the three stretches back to the plain case. The globals
  // outlive a fixture object, so without this one test's columns or flags would leak into the
  // next. Tests with several runs call it again in between; it leaves the script, the hooks and
  // the caches alone.
  void defaults() {
    g_columns = {u"OBJECTID", u"NAME", u"VALID_FROM", u"VALID_TO", u"HID"};
    g_released = 0;
    g_history_flags = 0;
    business = DB_REGINFO{};
    business.registration_id = 12;
    vyr::core::wcopy(business.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(business.table_name, DB_REGINFO_TABLE_LEN, u"ROADS");
    vyr::core::wcopy(business.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
    // The multiversion flag goes with the adds and deletes tables the expected statements read.
    // Layer tests add DB_REG_LAYER to this value and keep both flags.
    business.object_flags = DB_REG_MULTIVERSION | DB_REG_ARCHIVING;
    for (int i = 0; i < 3; ++i) {
      texts[i] = sublineage(char('1' + i));
      // The identifier is the same character as the suffix in the text beside it, '1' to '3'. The
      // two have to agree, because the append's bind names are built with that digit.
      stretch[i].identifier = '1' + i;
      // Borrows the buffer of texts[i] and owns nothing. A new assignment to the string may move
      // its buffer, so the pointer has to be taken again after it, as this loop does.
      stretch[i].text = texts[i].data();
      stretch[i].lineage_name = 1001;
      // Each record gets bounds of its own, 30 to 40, 31 to 41 and 32 to 42, so binds taken from
      // the wrong record show up as wrong values. The lineage name is 1001 in all three.
      stretch[i].high_id = 40 + i;
      stretch[i].low_id = 30 + i;
      stretch[i].bind = 1;
    }
  }
  // Undoes SetUp in reverse: the instance goes first, while the test's zone still holds, then the
  // process gets its former zone back.
  void TearDown() override {
    OraInstanceTest::TearDown();
    zone_.restore();
  }
  // The part of a SELECT that yields the new versions: adds rows whose state lies in the first
  // stretch and which no delete recorded within the second stretch has removed again. It begins
  // with a blank and has balanced parentheses, so it can follow any select list and also stand
  // inside an IN subquery.
  std::string source() const {
    return " FROM GIS.A12 a INNER JOIN (" + vyr::core::narrow(texts[0].c_str()) +
           ") SL ON a.VYR_STATE_ID = SL.lineage_id  WHERE      NOT EXISTS (SELECT * FROM (SELECT "
           "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D12 INNER JOIN (" +
           vyr::core::narrow(texts[1].c_str()) +
           ") SL2     ON DELETED_AT = SL2.lineage_id ) d      WHERE a.OBJECTID = d.VYR_DELETES_ROW_ID AND "
           "a.VYR_STATE_ID = d.VYR_STATE_ID)";
  }
  // Closes only open versions, those whose end is still 9999-12-31 23:59:59, so versions closed
  // earlier keep their dates. Two groups of row ids qualify: rows with a surviving add in the
  // first stretch, and rows deleted in the third stretch without an add in the same state, which
  // are true deletions and not updates. The moment and three values for each of three stretches
  // make ten positions.
  std::string close() const {
    return "UPDATE GIS.ROADS_H SET VALID_TO = :1 WHERE VALID_TO = to_date('9999-12-31 23:59:59','YYYY-MM-DD HH24:MI:SS') "
           "AND OBJECTID IN (SELECT OBJECTID FROM GIS.A12 a      INNER JOIN (" +
           vyr::core::narrow(texts[0].c_str()) +
           ") SL ON a.VYR_STATE_ID = SL.lineage_id  WHERE      NOT EXISTS (SELECT * FROM (SELECT "
           "VYR_DELETES_ROW_ID,VYR_STATE_ID FROM GIS.D12 WHERE  DELETED_AT IN (" +
           vyr::core::narrow(texts[1].c_str()) +
           ")) d      WHERE a.OBJECTID = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID) UNION ALL SELECT "
           "VYR_DELETES_ROW_ID FROM GIS.D12      INNER JOIN (" +
           vyr::core::narrow(texts[2].c_str()) +
           ") SL2 ON DELETED_AT = SL2.lineage_id WHERE     DELETED_AT NOT IN (SELECT a.VYR_STATE_ID FROM GIS.A12 a "
           "WHERE a.OBJECTID = VYR_DELETES_ROW_ID))";
  }
  // Runs the step on the current state of the fixture. The script has to be filled before this
  // call, since every statement is answered from it.
  int run() { return DB_registered_table_archive_table(&inst, &business, moment, stretch); }

 public:

  // Public because the cases of RefusalsSendNothing reach these members through an
  // OraArchiveTableTest pointer. Protected access would not allow that from a test class derived
  // from it.
  DB_REGINFO business{};
  // Owns the characters that stretch[i].text points to, so it has to live as long as the stretches
  // are used.
  std::u16string texts[3];
  DB_LINEAGE_SUBQUERY stretch[3] = {};
  // 2040-06-30 12:00:00 UTC: 14:00 summer time on the server.
  const int64_t moment = 2224670400;
  // Holds the zone between SetUp, which sets it, and TearDown, which restores it.
  vyr::testing::ZoneOfTheCase zone_;
};

// The close binds by position: the moment as the server's local DATE, then the three
// records' lineage name, end and start state; the append binds by name and takes its
// history row ids from the history registration's sequence. Nothing commits.
TEST_F(OraArchiveTableTest, TheStepClosesThenAppendsWithItsBinds) {
  // The calls after an expect describe that statement: its binds, then its row count or failure.
  // The close is queued first because an append sent first would add open versions that the close
  // would then match and end at once.
  script.expect(close().c_str());
  script.binds({"#1 12/7=2040-06-30 14:00:00; #2 6/22=1001; #3 6/22=40; #4 6/22=30; #5 6/22=1001; #6 6/22=41; "
                "#7 6/22=31; #8 6/22=1001; #9 6/22=42; #10 6/22=32"});
  script.row_count(2);
  // The INSERT names no target columns, so the select list has to follow the table's own order:
  // OBJECTID and NAME copied, the moment for VALID_FROM, the open end for VALID_TO, and the
  // sequence for HID.
  const std::string append = "INSERT INTO GIS.ROADS_H SELECT OBJECTID,NAME,:archiving_time,TO_DATE('9999-12-31 "
                             "23:59:59','YYYY-MM-DD HH24:MI:SS'),         (GIS.R13.nextval) " +
                             source();
  script.expect(append.c_str());
  // Seven values against the close's ten: the append uses the first two lineage texts only, so
  // nothing of the third record, 42 and 32, may appear here.
  script.binds({":archiving_time 12/7=2040-06-30 14:00:00; :lineage_name1 6/22=1001; :state_id1 6/22=40; "
                ":start_id1 6/22=30; :lineage_name2 6/22=1001; :state_id2 6/22=41; :start_id2 6/22=31"});
  // Three rows appended after two closed is no error. A row that is new in the stretch has no open
  // version to close, so the two counts need not match.
  script.row_count(3);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(g_released, 1) << "the definitions go back through the hook";
  // The caller owns the transaction: the step sends neither a commit nor a rollback, which lets
  // the close and the append succeed or be undone together.
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(script.faults(), "");
}

// A column added after the dates goes after the history's own row id; a failed close
// ends the step with the DBMS error kept and nothing appended.
TEST_F(OraArchiveTableTest, ColumnsAfterTheDatesAndAFailedClose) {
  g_columns = {u"OBJECTID", u"NAME", u"VALID_FROM", u"VALID_TO", u"HID", u"LATER"};
  script.expect(close().c_str());
  script.binds({"#1 12/7=2040-06-30 14:00:00; #2 6/22=1001; #3 6/22=40; #4 6/22=30; #5 6/22=1001; #6 6/22=41; "
                "#7 6/22=31; #8 6/22=1001; #9 6/22=42; #10 6/22=32"});
  // With no target column list, the position alone decides where a value lands. LATER therefore
  // has to come behind the sequence value, just as it stands behind HID in g_columns.
  const std::string append = "INSERT INTO GIS.ROADS_H SELECT OBJECTID,NAME,:archiving_time,TO_DATE('9999-12-31 "
                             "23:59:59','YYYY-MM-DD HH24:MI:SS'),           (GIS.R13.nextval), LATER " +
                             source();
  script.expect(append.c_str());
  script.binds({":archiving_time 12/7=2040-06-30 14:00:00; :lineage_name1 6/22=1001; :state_id1 6/22=40; "
                ":start_id1 6/22=30; :lineage_name2 6/22=1001; :state_id2 6/22=41; :start_id2 6/22=31"});
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(script.faults(), "");
  // Clears the first run's expectations so that the failing run is measured against its own list
  // only.
  script.reset();

  g_columns = {u"OBJECTID", u"NAME", u"VALID_FROM", u"VALID_TO", u"HID"};
  script.expect(close().c_str());
  script.binds({"#1 12/7=2040-06-30 14:00:00; #2 6/22=1001; #3 6/22=40; #4 6/22=30; #5 6/22=1001; #6 6/22=41; "
                "#7 6/22=31; #8 6/22=1001; #9 6/22=42; #10 6/22=32"});
  // Makes the close, the statement queued last, fail. No append is queued behind it, so one sent
  // all the same would have no expectation to meet.
  script.fail(1652, "ORA-01652: unable to extend temp segment");
  EXPECT_EQ(run(), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1652);
  // One release for each of the two runs; g_released is not reset in between. The failed run thus
  // returned its definitions on the error path too.
  EXPECT_EQ(g_released, 2);
  EXPECT_EQ(script.faults(), "");
}

// A history with a document-table XML column: before the close, the documents the new
// versions name that the history lacks are copied, the source's values bound; a failed copy
// ends the step there with its error.
TEST_F(OraArchiveTableTest, TheNewVersionsDocumentsComeFirst) {
  g_history_flags = DB_REG_XML;
  g_columns = {u"OBJECTID", u"DOC", u"VALID_FROM", u"VALID_TO", u"HID"};
  // The column's definition is read once for each registration, business 12 and then history 13.
  // The column ids found, 5 and 6, name the document tables vyr_xml_doc5 and vyr_xml_doc6. The
  // null index_id in both rows means there are no index values to copy.
  auto columns = [&]() {
    const char* read =
        "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM VYR.vyr_xml_columns WHERE "
        "registration_id = :registration_id AND column_name = :column_name ORDER BY column_id";
    script.expect(read);
    script.binds({":registration_id 3/4=12; :column_name 1/6=DOC"});
    script.row({"5", "DOC", nullptr, "1", nullptr, "0"});
    script.expect(read);
    script.binds({":registration_id 3/4=13; :column_name 1/6=DOC"});
    script.row({"6", "DOC", nullptr, "1", nullptr, "0"});
  };
  // The first condition picks the documents named by the new versions, the second leaves out those
  // the history already holds. A document kept unchanged through several versions is therefore
  // stored once.
  const std::string copy =
      "INSERT INTO GIS.vyr_xml_doc6 (VYR_XML_ID,doc_property,xml_doc,xml_doc_val) SELECT           "
      "VYR_XML_ID,doc_property,xml_doc,xml_doc_val FROM GIS.vyr_xml_doc5 WHERE VYR_XML_ID IN (SELECT DOC           " +
      source() + ") AND VYR_XML_ID NOT IN (SELECT VYR_XML_ID FROM GIS.vyr_xml_doc6)";
  // The same six values that the append binds for its source, but no moment, since a document row
  // carries no date.
  const char* binds =
      ":lineage_name1 6/22=1001; :state_id1 6/22=40; :start_id1 6/22=30; :lineage_name2 6/22=1001; :state_id2 "
      "6/22=41; :start_id2 6/22=31";
  columns();
  script.expect(copy.c_str());
  script.binds({binds});
  script.row_count(2);
  script.expect(close().c_str());
  script.binds({"#1 12/7=2040-06-30 14:00:00; #2 6/22=1001; #3 6/22=40; #4 6/22=30; #5 6/22=1001; #6 6/22=41; "
                "#7 6/22=31; #8 6/22=1001; #9 6/22=42; #10 6/22=32"});
  script.row_count(1);
  const std::string append = "INSERT INTO GIS.ROADS_H SELECT OBJECTID,DOC,:archiving_time,TO_DATE('9999-12-31 "
                             "23:59:59','YYYY-MM-DD HH24:MI:SS'),         (GIS.R13.nextval) " +
                             source();
  script.expect(append.c_str());
  script.binds({":archiving_time 12/7=2040-06-30 14:00:00; :lineage_name1 6/22=1001; :state_id1 6/22=40; "
                ":start_id1 6/22=30; :lineage_name2 6/22=1001; :state_id2 6/22=41; :start_id2 6/22=31"});
  script.row_count(1);
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Second run: the same reads, then the copy fails. The close is not queued, so the history's
  // open versions have to be left as they were.
  columns();
  script.expect(copy.c_str());
  script.binds({binds});
  script.fail(1653, "ORA-01653: unable to extend table");
  EXPECT_EQ(run(), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1653);
  // The check covers the function's name, the DBMS code, the message and the start of the failed
  // statement, so the log alone tells which document table could not be filled.
  EXPECT_NE(log_text().find("DB_registered_table_archive_table: 1653Error populating xmldoc table: INSERT INTO "
                            "GIS.vyr_xml_doc6"),
            std::string::npos)
      << log_text();
  EXPECT_EQ(script.faults(), "");
}

// A history whose XML column is indexed by a definition of its own: the new documents'
// index values follow them onto the history index's tags of the same names, never under
// the business index's tag ids, and only the values the history lacks.
TEST_F(OraArchiveTableTest, TheNewVersionsIndexValuesTakeTheHistoryIndexsTags) {
  g_history_flags = DB_REG_XML;
  g_columns = {u"OBJECTID", u"DOC", u"VALID_FROM", u"VALID_TO", u"HID"};
  const char* read =
      "SELECT column_id, column_name, index_id, minimum_id, config_keyword, xflags FROM VYR.vyr_xml_columns WHERE "
      "registration_id = :registration_id AND column_name = :column_name ORDER BY column_id";
  script.expect(read);
  script.binds({":registration_id 3/4=12; :column_name 1/6=DOC"});
  // Business index 3 here and history index 4 below: the ids differ, so tag ids of one index mean
  // nothing in the other and have to be translated.
  script.row({"5", "DOC", "3", "1", nullptr, "0"});
  script.expect(read);
  script.binds({":registration_id 3/4=13; :column_name 1/6=DOC"});
  script.row({"6", "DOC", "4", "1", nullptr, "0"});
  // Only the history's index is looked up, first its definition and then its tags. The business
  // index's tags are reached later by a join on the server.
  script.expect("SELECT index_id, owner, index_name, index_type, description FROM VYR.vyr_xml_indexes WHERE index_id = "
                ":index_id");
  script.binds({":index_id 3/4=4"});
  script.row({"4", "GIS", "ROADS_DOC_H", "1", nullptr});
  script.expect("SELECT tag_id, tag_name, data_type, tag_alias, description, is_excluded     FROM VYR.vyr_xml_index_tags "
                "    WHERE index_id = :index_id ORDER BY tag_id");
  script.binds({":index_id 3/4=4"});
  script.row({"21", "/road/name", "1", nullptr, nullptr, "0"});
  const std::string docs =
      "INSERT INTO GIS.vyr_xml_doc6 (VYR_XML_ID,doc_property,xml_doc,xml_doc_val) SELECT           "
      "VYR_XML_ID,doc_property,xml_doc,xml_doc_val FROM GIS.vyr_xml_doc5 WHERE VYR_XML_ID IN (SELECT DOC           " +
      source() + ") AND VYR_XML_ID NOT IN (SELECT VYR_XML_ID FROM GIS.vyr_xml_doc6)";
  script.expect(docs.c_str());
  script.binds({":lineage_name1 6/22=1001; :state_id1 6/22=40; :start_id1 6/22=30; :lineage_name2 6/22=1001; "
                ":state_id2 6/22=41; :start_id2 6/22=31"});
  script.row_count(2);
  // Tags are matched by name: bt turns the business tag id into a name, ht turns that name into
  // the history's id, so a value tagged /road/name is stored under 21. The inner joins drop values
  // whose tag name the history index lacks. The statement has no binds: it takes its documents
  // from vyr_xml_doc6, so it finds the new ones only after the document copy has run.
  script.expect(
      "INSERT INTO GIS.vyr_xml_idx6 (XML_KEY_COLUMN, VYR_XML_ID, tag_id, double_tag, text_tag) SELECT x.XML_KEY_COLUMN, "
      "x.VYR_XML_ID, ht.tag_id, x.double_tag, x.text_tag FROM GIS.vyr_xml_idx5 x INNER JOIN VYR.vyr_xml_index_tags bt ON "
      "bt.index_id = 3 AND bt.tag_id = x.tag_id INNER JOIN VYR.vyr_xml_index_tags ht ON ht.index_id = 4 AND ht.tag_name "
      "= bt.tag_name WHERE x.VYR_XML_ID IN (SELECT VYR_XML_ID FROM GIS.vyr_xml_doc6) AND x.VYR_XML_ID NOT IN (SELECT "
      "VYR_XML_ID FROM GIS.vyr_xml_idx6)");
  script.row_count(2);
  script.expect(close().c_str());
  script.binds({"#1 12/7=2040-06-30 14:00:00; #2 6/22=1001; #3 6/22=40; #4 6/22=30; #5 6/22=1001; #6 6/22=41; "
                "#7 6/22=31; #8 6/22=1001; #9 6/22=42; #10 6/22=32"});
  script.row_count(1);
  const std::string append = "INSERT INTO GIS.ROADS_H SELECT OBJECTID,DOC,:archiving_time,TO_DATE('9999-12-31 "
                             "23:59:59','YYYY-MM-DD HH24:MI:SS'),         (GIS.R13.nextval) " +
                             source();
  script.expect(append.c_str());
  script.binds({":archiving_time 12/7=2040-06-30 14:00:00; :lineage_name1 6/22=1001; :state_id1 6/22=40; "
                ":start_id1 6/22=30; :lineage_name2 6/22=1001; :state_id2 6/22=41; :start_id2 6/22=31"});
  script.row_count(1);
  EXPECT_EQ(run(), 0) << log_text();
  EXPECT_EQ(script.faults(), "");
}

// A binary history layer: before the close, the features the new versions reference that
// the history layer lacks, then their grid rows, each one statement bound like the
// source when the layers' grids are equal; under different grids the rows of the
// history's features without any are computed from their envelopes.
TEST_F(OraArchiveTableTest, TheNewVersionsFeaturesAndGridRowsComeFirst) {
  // The history and the business registration both carry the layer flag in this test, and both
  // layers have to be in the cache, as the step needs the ids and the grid sizes of the two.
  g_history_flags = DB_REG_LAYER;
  business.object_flags |= DB_REG_LAYER;
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  // Fills the layer cache with the business layer at grid 100 and the history layer at the given
  // grid. Equality of the two grids decides how the grid rows are made. An ASSERT inside the
  // lambda leaves only the lambda, which is why its calls are wrapped in ASSERT_NO_FATAL_FAILURE.
  auto cache = [&](double history_grid) {
    ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
    // The layer ids become table names: 7 gives the features GIS.F7 and grid rows GIS.S7, 21 gives
    // GIS.F21 and GIS.S21.
    for (auto [table, id, grid] : {std::tuple{u"ROADS", 7, 100.0}, std::tuple{u"ROADS_H", 21, history_grid}}) {
      QO_LAYER row{};
      row.layer_id = id;
      row.eflags = 0x10000000;
      row.gsize1 = grid;
      vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
      vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, table);
      vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
      ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
      ASSERT_EQ(KxCoordRefSetOriginsUnits(row.coordref, 0, 0, 1, 0, 1, 0, 1), 0);
      QO_LAYER* cached = nullptr;
      ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
      // The coordinate reference was created for this local row and is freed here after the store,
      // on each pass of the loop.
      db_coordref_free_with_text(row.coordref);
    }
  };
  // The history's feature table is described first, and the copy then names the columns found, FID
  // and POINTS, on both sides. The type reported for POINTS also decides whether one statement can
  // copy the features.
  auto features = [&]() {
    script.expect("SELECT * FROM GIS.F21");
    script.column("FID", SQLT_NUM, 22, 38, 0, false);
    script.column("POINTS", 113, 4000);
  };
  const char* binds =
      ":lineage_name1 6/22=1001; :state_id1 6/22=40; :start_id1 6/22=30; :lineage_name2 6/22=1001; :state_id2 "
      "6/22=41; :start_id2 6/22=31";
  ASSERT_NO_FATAL_FAILURE(cache(100));
  features();
  script.expect(("INSERT INTO GIS.F21 ( FID, POINTS ) SELECT FID, POINTS FROM GIS.F7 WHERE fid IN (SELECT SHAPE " +
                 source() + " ) AND fid NOT IN (SELECT fid FROM GIS.F21 )")
                    .c_str());
  script.binds({binds});
  script.row_count(2);
  // Grid cells depend on the grid size, so rows can be taken over unchanged only because both
  // layers use 100. The four rows for two features show that a feature may cover several cells.
  script.expect(("INSERT INTO GIS.S21 SELECT * FROM GIS.S7 WHERE sp_fid IN (SELECT SHAPE " + source() +
                 ")            AND sp_fid NOT IN (SELECT sp_fid FROM GIS.S21)")
                    .c_str());
  script.binds({binds});
  script.row_count(4);
  script.expect(close().c_str());
  script.binds({"#1 12/7=2040-06-30 14:00:00; #2 6/22=1001; #3 6/22=40; #4 6/22=30; #5 6/22=1001; #6 6/22=41; "
                "#7 6/22=31; #8 6/22=1001; #9 6/22=42; #10 6/22=32"});
  script.row_count(1);
  const std::string append = "INSERT INTO GIS.ROADS_H SELECT OBJECTID,NAME,:archiving_time,TO_DATE('9999-12-31 "
                             "23:59:59','YYYY-MM-DD HH24:MI:SS'),         (GIS.R13.nextval) " +
                             source();
  script.expect(append.c_str());
  script.binds({":archiving_time 12/7=2040-06-30 14:00:00; :lineage_name1 6/22=1001; :state_id1 6/22=40; "
                ":start_id1 6/22=30; :lineage_name2 6/22=1001; :state_id2 6/22=41; :start_id2 6/22=31"});
  script.row_count(2);
  EXPECT_EQ(run(), 0) << log_text();
  EXPECT_EQ(script.faults(), "");
  script.reset();
  // The cache has to be emptied before it is set up again with the other grid; otherwise the
  // second half would start on the layers of the first.
  db_layer_cache_free(&inst);

  // 250 against the business layer's 100: the cell numbers in GIS.S7 are now wrong for the
  // history, so its rows may not be copied.
  ASSERT_NO_FATAL_FAILURE(cache(250));
  inst.release.release = 1;
  inst.release.major = 10;
  inst.release.minor = 2;
  features();
  script.expect(("INSERT INTO GIS.F21 ( FID, POINTS ) SELECT FID, POINTS FROM GIS.F7 WHERE fid IN (SELECT SHAPE " +
                 source() + " ) AND fid NOT IN (SELECT fid FROM GIS.F21 )")
                    .c_str());
  script.binds({binds});
  script.row_count(1);
  // Asks for every history feature without grid rows, not just those copied a moment ago, and so
  // needs no lineage binds. It has to follow the feature copy to see the new features.
  script.expect("SELECT fid, eminx, eminy, emaxx, emaxy FROM GIS.F21 WHERE fid NOT IN (SELECT sp_fid FROM GIS.S21)");
  // With cells of 250, an envelope from 0 to 10 starts and ends in cell 0 on both axes, since 10 /
  // 250 rounds down to 0. One row with gx 0 and gy 0 is the whole result.
  script.row({"9", "0", "0", "10", "10"});
  script.row({"10", "5", "5", "4", "4"});  // no envelope: no rows
  script.expect("INSERT INTO GIS.S21 VALUES ( :fid, :gx, :gy, :eminx, :eminy, :emaxx, :emaxy )");
  script.binds({":fid 3/8=9; :gx 3/8=0; :gy 3/8=0; :eminx 3/8=0; :eminy 3/8=0; :emaxx 3/8=10; :emaxy 3/8=10"});
  script.row_count(1);
  script.expect(close().c_str());
  script.binds({"#1 12/7=2040-06-30 14:00:00; #2 6/22=1001; #3 6/22=40; #4 6/22=30; #5 6/22=1001; #6 6/22=41; "
                "#7 6/22=31; #8 6/22=1001; #9 6/22=42; #10 6/22=32"});
  script.row_count(1);
  script.expect(append.c_str());
  script.binds({":archiving_time 12/7=2040-06-30 14:00:00; :lineage_name1 6/22=1001; :state_id1 6/22=40; "
                ":start_id1 6/22=30; :lineage_name2 6/22=1001; :state_id2 6/22=41; :start_id2 6/22=31"});
  script.row_count(1);
  EXPECT_EQ(run(), 0) << log_text();
  EXPECT_EQ(script.faults(), "");
  db_layer_cache_free(&inst);
}

// LONG RAW points of the new versions' features go one feature at a time through their
// values, under their own fids, before the grid rows.
TEST_F(OraArchiveTableTest, LongRawFeaturesOfTheNewVersionsGoOneByOne) {
  g_history_flags = DB_REG_LAYER;
  business.object_flags |= DB_REG_LAYER;
  inst.common.hooks.layer_stamp_hook = [](void*, int32_t) -> int64_t { return 1; };
  ASSERT_EQ(db_layer_cache_init(&inst, 50), 0);
  // The same ids as in the test before, so the table names are again F7, S7, F21 and S21. Both
  // layers get the grid size 100, which keeps the grid rows a plain copy.
  for (auto [table, id] : {std::pair{u"ROADS", 7}, std::pair{u"ROADS_H", 21}}) {
    QO_LAYER row{};
    row.layer_id = id;
    row.eflags = 0x1000000;
    row.gsize1 = 100;
    vyr::core::wcopy(row.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(row.table_name, QO_LAYER_TABLE_LEN, table);
    vyr::core::wcopy(row.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    ASSERT_EQ(db_coordref_create_with_text(&row.coordref, 1024), 0);
    QO_LAYER* cached = nullptr;
    ASSERT_EQ(db_layer_cache_store(&inst, nullptr, &row, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(row.coordref);
  }
  const char* binds =
      ":lineage_name1 6/22=1001; :state_id1 6/22=40; :start_id1 6/22=30; :lineage_name2 6/22=1001; :state_id2 "
      "6/22=41; :start_id2 6/22=31";
  script.expect("SELECT * FROM GIS.F21");
  script.column("FID", SQLT_NUM, 22, 38, 0, false);
  // The points column is reported with another type than in the test before. This alone turns the
  // single feature copy into a list of fids and a read and an insert for each.
  script.column("POINTS", 24, 0);
  // The two conditions are those of the one-statement copy, so the same features qualify; only
  // their fids are read here, and the lineage values are bound once, for this list.
  script.expect(("SELECT fid FROM GIS.F7 WHERE fid IN (SELECT SHAPE " + source() +
                 " ) AND fid NOT IN (SELECT fid FROM GIS.F21 )")
                    .c_str());
  script.column("FID", SQLT_NUM, 22, 38, 0);
  script.binds({binds});
  script.row({"41"});
  // The twelve plain values and the points are read by two statements, so that the points can be
  // fetched in pieces of their own.
  script.expect("SELECT numofpts,entity,eminx,eminy,    emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len FROM "
                "GIS.F7    WHERE fid = :fid");
  for (const char* c : {"NUMOFPTS", "ENTITY", "EMINX", "EMINY", "EMAXX", "EMAXY", "EMINZ", "EMAXZ", "MIN_MEASURE",
                        "MAX_MEASURE", "AREA", "LEN"})
    script.column(c, SQLT_NUM, 22);
  script.binds({":fid 3/8=41"});
  script.row({"2", "2", "0", "0", "1", "1", "0", "0", "0", "0", "0", "1.5"});
  script.expect("SELECT points FROM GIS.F7 WHERE fid = :fid");
  script.column("POINTS", SQLT_LBI, 0);
  script.binds({":fid 3/8=41"});
  script.row({"xy"});
  script.pieces({"@1 first 2"});
  // The new row's fid is bound as 41, the fid it was read under. The history rows copy SHAPE
  // unchanged, so a feature stored under another fid could not be found from them.
  script.expect(
      "INSERT INTO GIS.F21 (fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,"
      "len,points) VALUES (:start_row_id,:numofpts,:entity,:eminx,:eminy,:emaxx,:emaxy,:eminz,:emaxz,:min_measure,"
      ":max_measure,:area,:len,:points)");
  // The points arrive byte for byte: the text xy is 78 and 79 in hexadecimal, two bytes, as the
  // length in 24/2 says.
  script.binds({":start_row_id 3/8=41; :numofpts 4/8=2; :entity 4/8=2; :eminx 4/8=0; :eminy 4/8=0; :emaxx 4/8=1; "
                ":emaxy 4/8=1; :eminz 4/8=0; :emaxz 4/8=0; :min_measure 4/8=0; :max_measure 4/8=0; :area 4/8=0; "
                ":len 4/8=1.5; :points 24/2=x'7879'"});
  script.row_count(1);
  script.expect(("INSERT INTO GIS.S21 SELECT * FROM GIS.S7 WHERE sp_fid IN (SELECT SHAPE " + source() +
                 ")            AND sp_fid NOT IN (SELECT sp_fid FROM GIS.S21)")
                    .c_str());
  script.binds({binds});
  script.row_count(1);
  script.expect(close().c_str());
  script.binds({"#1 12/7=2040-06-30 14:00:00; #2 6/22=1001; #3 6/22=40; #4 6/22=30; #5 6/22=1001; #6 6/22=41; "
                "#7 6/22=31; #8 6/22=1001; #9 6/22=42; #10 6/22=32"});
  script.row_count(1);
  const std::string append = "INSERT INTO GIS.ROADS_H SELECT OBJECTID,NAME,:archiving_time,TO_DATE('9999-12-31 "
                             "23:59:59','YYYY-MM-DD HH24:MI:SS'),         (GIS.R13.nextval) " +
                             source();
  script.expect(append.c_str());
  script.binds({":archiving_time 12/7=2040-06-30 14:00:00; :lineage_name1 6/22=1001; :state_id1 6/22=40; "
                ":start_id1 6/22=30; :lineage_name2 6/22=1001; :state_id2 6/22=41; :start_id2 6/22=31"});
  script.row_count(1);
  EXPECT_EQ(run(), 0) << log_text();
  EXPECT_EQ(script.faults(), "");
  db_layer_cache_free(&inst);
}

// What the step refuses before any statement: a lookup that fails (its code), a
// name that could change the text.
// A history with a block-table raster column: before the close, the rasters the new
// versions name that the history's column lacks, with their auxiliary objects, tiles and
// bands, each copy bound like the source (the two lineages' own values).
TEST_F(OraArchiveTableTest, TheNewVersionsRastersComeFirst) {
  g_history_flags = DB_REG_RASTER;
  g_columns = {u"OBJECTID", u"IMG", u"VALID_FROM", u"VALID_TO", u"HID"};
  inst.common.hooks.rastercolumn_stamp_get = [](void*) -> int64_t { return 1; };
  // The raster column ids name the tables on each side: 5 for the business table, as in VYR_RAS_5,
  // and 6 for the history, as in VYR_RAS_6. The cache has to know both before the step runs.
  for (const auto& [id, table] : {std::pair{5, u"ROADS"}, std::pair{6, u"ROADS_H"}}) {
    QO_RASTERCOLUMN c{};
    c.rastercolumn_id = id;
    vyr::core::wcopy(c.owner, QO_RASTERCOLUMN_NAME_LEN, u"GIS");
    vyr::core::wcopy(c.table_name, QO_RASTERCOLUMN_TABLE_LEN, table);
    vyr::core::wcopy(c.column_name, QO_RASTERCOLUMN_NAME_LEN, u"IMG");
    c.rastercolumn_mask = 0x10000;
    ASSERT_EQ(db_rastercolumn_cache_add(&inst, &c, 1), 0);
  }
  // Rasters named by the new versions' IMG values. The text contains the source once, so a
  // statement built on it needs the source's six values and no more.
  const std::string named = "raster_id IN (SELECT IMG " + source() + ")";
  // Picks the bands to copy by asking which rasters GIS.VYR_BND_6 does not have yet. The auxiliary
  // and block copies both rely on this, so the bands have to be copied last: once they are in
  // VYR_BND_6, the selection would come back empty and the tiles would be left behind.
  const std::string bands = "rasterband_id IN (SELECT rasterband_id FROM GIS.VYR_BND_5 WHERE " + named +
                            " AND raster_id NOT IN (SELECT raster_id FROM GIS.VYR_BND_6))";
  // The same six values as in the append, but bound as 3/8 where the append and the close show
  // 6/22. The bind form is part of the comparison, so the two lists cannot be exchanged.
  const char* binds =
      ":lineage_name1 3/8=1001; :state_id1 3/8=40; :start_id1 3/8=30; :lineage_name2 3/8=1001; :state_id2 3/8=41; "
      ":start_id2 3/8=31";
  // Rasters, auxiliary objects, blocks and bands, in that order. All four texts contain the source
  // exactly once, so one bind list serves them all.
  for (const std::string& sql :
       {"INSERT INTO GIS.VYR_RAS_6 SELECT * FROM GIS.VYR_RAS_5 WHERE " + named +
            " AND raster_id NOT IN (SELECT raster_id FROM GIS.VYR_RAS_6)",
        "INSERT INTO GIS.VYR_AUX_6 SELECT * FROM GIS.VYR_AUX_5 WHERE " + bands,
        "INSERT INTO GIS.VYR_BLK_6 SELECT * FROM GIS.VYR_BLK_5 WHERE " + bands,
        "INSERT INTO GIS.VYR_BND_6 SELECT * FROM GIS.VYR_BND_5 WHERE " + named +
            " AND raster_id NOT IN (SELECT raster_id FROM GIS.VYR_BND_6)"}) {
    script.expect(sql.c_str());
    script.binds({binds});
  }
  script.expect(close().c_str());
  script.binds({"#1 12/7=2040-06-30 14:00:00; #2 6/22=1001; #3 6/22=40; #4 6/22=30; #5 6/22=1001; #6 6/22=41; "
                "#7 6/22=31; #8 6/22=1001; #9 6/22=42; #10 6/22=32"});
  const std::string append = "INSERT INTO GIS.ROADS_H SELECT OBJECTID,IMG,:archiving_time,TO_DATE('9999-12-31 "
                             "23:59:59','YYYY-MM-DD HH24:MI:SS'),         (GIS.R13.nextval) " +
                             source();
  script.expect(append.c_str());
  script.binds({":archiving_time 12/7=2040-06-30 14:00:00; :lineage_name1 6/22=1001; :state_id1 6/22=40; "
                ":start_id1 6/22=30; :lineage_name2 6/22=1001; :state_id2 6/22=41; :start_id2 6/22=31"});
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(script.faults(), "") << script.params_log();
  db_rastercolumn_cache_free(&inst);
}

// Each case spoils one input and expects its code with no statement sent. Refusing this early
// matters because the close changes rows: the null text of the third stretch, for instance, is
// used by the close alone, yet not even the reads may go out before it is noticed.
TEST_F(OraArchiveTableTest, RefusalsSendNothing) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture. They get the fixture as an argument
    // and reach g_columns directly as a global.
    void (*arrange)(OraArchiveTableTest*);
    int rc;
  } cases[] = {
      {"no archive record", [](OraArchiveTableTest* t) { vyr::core::wcopy(t->business.table_name, DB_REGINFO_TABLE_LEN, u"OTHER"); },
       QO_NOT_ARCHIVED},
      {"a column name with a blank", [](OraArchiveTableTest*) { g_columns = {u"OBJECTID", u"BAD NAME", u"VALID_FROM", u"VALID_TO"}; },
       QO_INVALID_NAME},
      {"only dates and the row id", [](OraArchiveTableTest*) { g_columns = {u"VALID_FROM", u"VALID_TO", u"HID"}; },
       QO_NOTHING_TO_DESCRIBE},
      {"no sub-lineage text", [](OraArchiveTableTest* t) { t->stretch[2].text = nullptr; }, QO_INVALID_PARAM_VALUE},
      {"a LONG RAW history column and nothing else to copy",
       [](OraArchiveTableTest*) { g_columns = {u"RAWDATA", u"VALID_FROM", u"VALID_TO", u"HID"}; },
       QO_NOTHING_TO_DESCRIBE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Undoes the case before. Without it the table name OTHER from the first case would stay, and
    // every later one would end in QO_NOT_ARCHIVED.
    defaults();
    c.arrange(this);
    EXPECT_EQ(run(), c.rc);
    // The return code alone would not show a statement sent before the refusal; the empty
    // statement list does.
    EXPECT_EQ(script.statements(), "");
    script.reset();
  }
}


// Asks the pipe for a block of ids left by an earlier user. The timeout of 0 means it does not
// wait, and the two values are unpacked only when a message came. They are read as start and then
// count, the order in which kSend13 packs them; a change to one block has to be made in the other.
const char* kReceive13 =
    "DECLARE pipe_result  INTEGER; temporary    INTEGER; BEGIN /* Wendal plsql */ pipe_result := "
    "DBMS_PIPE.RECEIVE_MESSAGE (:pipe_name,0); :pipe_result := pipe_result;IF pipe_result = 0 THEN "
    "DBMS_PIPE.UNPACK_MESSAGE (temporary); :id_start := temporary; DBMS_PIPE.UNPACK_MESSAGE (temporary); :id_count := "
    "temporary; END IF;:sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN DBMS_PIPE.RESET_BUFFER; "
    ":sql_code := SQLCODE; :error_string := SQLERRM; END;";
// Returns unused ids as one message of start and count. The buffer is reset first, so values left
// from an earlier failed packing cannot get in front of them, and the send waits at most four
// seconds for room in the pipe.
const char* kSend13 =
    "DECLARE pipe_result  INTEGER; temporary    INTEGER; BEGIN /* Wendal plsql */ DBMS_PIPE.RESET_BUFFER; temporary := "
    ":id_start; DBMS_PIPE.PACK_MESSAGE (temporary); temporary := :id_count; DBMS_PIPE.PACK_MESSAGE (temporary); "
    "pipe_result := DBMS_PIPE.SEND_MESSAGE (:pipe_name,4); :pipe_result := pipe_result;:sql_code := "
    "VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";

// A history with a LONG RAW column: its new versions go one by one. The first block of
// 100 history row ids is drawn before anything changes (an empty pipe, then seven draws
// of the sequence's 16); each row's values but the LONG RAW one are copied from its adds
// row by rowid, the LONG RAW value read whole in 60,000-byte pieces and written bound;
// the ids left go back to the pipe. A failure half-way keeps its DBMS error, hands the
// ids back and commits nothing: the server's rollback leaves no half-done step.
TEST_F(OraArchiveTableTest, LongRawVersionsAreAppendedOneByOne) {
  // Longer than one piece of 60,000 bytes, so reading it takes two, 60,000 and then 10,000. A
  // value below the limit would not show whether the pieces are joined.
  const std::string long_value(70000, 'r');
  std::string hex;
  // The script shows binary binds in hexadecimal, and the letter r is 72, so the expected text is
  // 70,000 such pairs.
  for (size_t i = 0; i < long_value.size(); ++i) hex += "72";
  // RAWDATA is missing from both lists, because Oracle does not allow a LONG RAW column in the
  // select list of an INSERT with a subquery. The row is therefore created without it and filled
  // by the UPDATE that follows.
  const std::string insert =
      "INSERT INTO GIS.ROADS_H (OBJECTID,HID,VALID_FROM,VALID_TO) SELECT OBJECTID,:h_row_id,:from_date,"
      "to_date('9999-12-31 23:59:59','YYYY-MM-DD HH24:MI:SS') FROM GIS.A12 WHERE rowid = CHARTOROWID(:source_rowid)";
  const std::string read = "SELECT RAWDATA,OBJECTID FROM GIS.A12 WHERE rowid = CHARTOROWID(:source_rowid)";
  // Queues everything both runs have in common and stops right after the binds of the second row's
  // insert. The caller has to say next how that insert ends, with a row count or a failure.
  auto start = [&]() {
    script.pipes_clear();
    script.expect(kReceive13);
    script.binds({":pipe_name 5/32=Wendal_IdPipe13; :pipe_result 3/4=0; :id_start 3/8=0; :id_count 3/8=0; "
                  ":sql_code 3/4=0; :error_string 5/1024="});
    script.answer([](vyr::oci::ScriptedCall& c) {
      // Result 1 with no error is the empty pipe: no ids were received, so the step turns to the
      // sequence.
      c.output(":pipe_result", "1");
      c.output(":sql_code", "0");
    });
    // The draws give 501, 517 and so on to 597, and each stands for 16 ids. Six draws would make
    // 96, short of the 100 wanted, so a seventh brings the block to 112 ids, 501 to 612.
    for (int i = 0; i < 7; ++i) {
      script.expect("SELECT GIS.R13.NEXTVAL FROM dual");
      script.column("NEXTVAL", SQLT_NUM, 22, 0, -127);
      script.row({std::to_string(501 + 16 * i).c_str()});
    }
    script.expect(close().c_str());
    script.binds({"#1 12/7=2040-06-30 14:00:00; #2 6/22=1001; #3 6/22=40; #4 6/22=30; #5 6/22=1001; #6 6/22=41; "
                  "#7 6/22=31; #8 6/22=1001; #9 6/22=42; #10 6/22=32"});
    script.row_count(2);
    // The new versions are listed by rowid first, with the source's binds. From here on each row
    // is addressed by its rowid alone, and the lineage selection is not run again per row.
    script.expect(("SELECT ROWIDTOCHAR(a.rowid)" + source()).c_str());
    script.column("ROWIDTOCHAR(A.ROWID)", SQLT_CHR, 18);
    script.binds({":lineage_name1 6/22=1001; :state_id1 6/22=40; :start_id1 6/22=30; :lineage_name2 6/22=1001; "
                  ":state_id2 6/22=41; :start_id2 6/22=31"});
    script.row({"AAAR1AAEAAAAFbAAA"});
    script.row({"AAAR1AAEAAAAFbAAB"});
    script.expect(insert.c_str());
    script.binds({":h_row_id 3/8=501; :from_date 12/7=2040-06-30 14:00:00; :source_rowid 5/36=AAAR1AAEAAAAFbAAA"});
    script.row_count(1);
    script.expect(read.c_str());
    script.column("RAWDATA", SQLT_LBI, 0);
    script.column("OBJECTID", SQLT_NUM, 22, 38, 0);
    script.binds({":source_rowid 5/36=AAAR1AAEAAAAFbAAA"});
    script.row({long_value.c_str(), "7"});
    script.pieces({"@1 first 60000", "@1 next 10000"});
    // The history id is written into the text and the value alone is bound. The id is the one just
    // given to this row's insert, so the update meets that one row.
    script.expect("UPDATE GIS.ROADS_H SET RAWDATA = :1 WHERE HID = 501");
    script.binds({"#1 24/70000=x'" + hex + "'"});
    script.row_count(1);
    script.expect(insert.c_str());
    script.binds({":h_row_id 3/8=502; :from_date 12/7=2040-06-30 14:00:00; :source_rowid 5/36=AAAR1AAEAAAAFbAAB"});
  };
  // Expects the unused ids to go back to the pipe as one block and lets the send succeed.
  auto send = [&](int64_t first, int64_t count) {
    script.expect(kSend13);
    script.binds({":id_start 3/8=" + std::to_string(first) + "; :id_count 3/8=" + std::to_string(count) +
                  "; :pipe_name 5/32=Wendal_IdPipe13; :pipe_result 3/4=0; :sql_code 3/4=0; :error_string 5/1024="});
    script.answer([](vyr::oci::ScriptedCall& c) {
      c.output(":pipe_result", "0");
      c.output(":sql_code", "0");
    });
  };
  g_columns = {u"OBJECTID", u"RAWDATA", u"VALID_FROM", u"VALID_TO", u"HID"};
  start();
  // Answers the insert that start() left open: the second row goes in, and its LONG RAW value
  // follows.
  script.row_count(1);
  script.expect(read.c_str());
  script.column("RAWDATA", SQLT_LBI, 0);
  script.column("OBJECTID", SQLT_NUM, 22, 38, 0);
  script.binds({":source_rowid 5/36=AAAR1AAEAAAAFbAAB"});
  script.row({"abc", "8"});
  script.pieces({"@1 first 3"});
  script.expect("UPDATE GIS.ROADS_H SET RAWDATA = :1 WHERE HID = 502");
  script.binds({"#1 24/3=x'616263'"});
  script.row_count(1);
  // Of 112 ids, 501 and 502 are used, so 110 remain from 503 on, up to 612.
  send(503, 110);
  EXPECT_EQ(run(), 0) << log_text();
  EXPECT_EQ(g_released, 1);
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // Sets the release counter and the columns back, so RAWDATA has to be put in again on the next
  // line.
  defaults();
  g_columns = {u"OBJECTID", u"RAWDATA", u"VALID_FROM", u"VALID_TO", u"HID"};
  start();
  script.fail(1653, "ORA-01653: unable to extend table GIS.ROADS_H");
  // The same block as after the good run: 502 was already assigned to the insert that failed and
  // is not offered again. This leaves a gap in the ids but can never give one out twice.
  send(503, 110);
  EXPECT_EQ(run(), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.common.xerr.dbms_code, 1653) << "the insert's error survives the ids' return";
  EXPECT_NE(log_text().find("S_history_table_insert Error updating history table, Error (1653)."), std::string::npos)
      << log_text();
  EXPECT_EQ(script.transactions(), "");
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora

namespace vyr::ora {
namespace {

// Turning off the history of a binary layer: every feature its rows share gets copies
// until each row has one of its own; the copy's fid comes from the layer's sequence, the
// row with the highest history row id moves to it, the lowest keeps the old fid.
class OraFeatureCopiesTest : public OraInstanceTest {
 protected:
  // Registration 13 and layer 7 fix the names in the expected statements: the index R13_VYR_TODATE
  // on one side, the feature table F7, grid table S7 and fid sequence I7 on the other.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"GIS";
    inst.admin_schema = u"VYR";
    history.registration_id = 13;
    vyr::core::wcopy(history.owner, DB_REGINFO_NAME_LEN, u"GIS");
    vyr::core::wcopy(history.table_name, DB_REGINFO_TABLE_LEN, u"ROADS_H");
    vyr::core::wcopy(history.rowid_column, DB_REGINFO_NAME_LEN, u"HID");
    layer.layer_id = 7;
    layer.eflags = 0x1000000;
    vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
    vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS_H");
    vyr::core::wcopy(layer.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  }
  // The opening question of a run: the type reported for points selects the way to copy. SQLT_BLOB
  // leads to INSERT with SELECT inside the server, SQLT_LBI to reading and binding the values.
  void points(int type) {
    script.expect("SELECT points FROM GIS.F7");
    script.column("POINTS", type, 4000);
  }
  // One round's search for fids that more than one history row uses, given as fid and number of
  // rows. An empty list stands for a result without rows, which is what ends the work.
  void shared(const std::vector<const char*>& row) {
    script.expect("SELECT SHAPE,count(*) FROM GIS.ROADS_H WHERE SHAPE IS NOT NULL GROUP BY SHAPE having count(*) > 1");
    script.column("SHAPE", SQLT_NUM, 22, 38, 0);
    script.column("COUNT", SQLT_NUM, 22, 38, 0);
    if (!row.empty()) script.row(row);
  }
  // One copy of a feature: a new fid, the feature row, its grid rows, then the move of one history
  // row. The feature and its grid rows exist before any row points to the new fid. The last
  // argument is the number of rows the move reports.
  void copy(const char* fid, const char* old, long moved = 1) {
    script.expect("SELECT GIS.I7.NEXTVAL FROM dual");
    script.column("NEXTVAL", SQLT_NUM, 22, 38, 0);
    script.row({fid});
    const std::string binds = std::string(":start_row_id 3/8=") + fid + "; :fid 3/8=" + old;
    script.expect(
        "INSERT INTO GIS.F7 (fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,    min_measure,max_measure,"
        "area,len,points) SELECT :start_row_id,numofpts,entity,eminx,eminy,    emaxx,emaxy,eminz,emaxz,min_measure,"
        "max_measure,area,len,points FROM GIS.F7    WHERE fid = :fid");
    script.binds({binds});
    script.expect("INSERT INTO GIS.S7 (sp_fid,gx,gy,eminx,eminy,emaxx,emaxy)    SELECT :start_row_id,gx,gy,eminx,"
                  "eminy,emaxx,emaxy FROM GIS.S7 WHERE sp_fid = :fid");
    script.binds({binds});
    // MAX(HID) is looked up among the rows still on the old fid. A row already moved no longer
    // counts, so repeating the statement with a new fid takes the next lower row each time.
    script.expect("UPDATE GIS.ROADS_H SET SHAPE = :start_row_id WHERE HID = (SELECT MAX(HID) FROM GIS.ROADS_H WHERE "
                  "SHAPE = :fid)");
    script.binds({binds});
    script.row_count(moved);
  }
  DB_REGINFO history{};
  QO_LAYER layer{};
};

TEST_F(OraFeatureCopiesTest, AFeatureUsedThreeTimesGetsTwoCopies) {
  points(SQLT_BLOB);
  // Three users need two copies, both made in this round. With history ids 1, 2 and 3, row 3 moves
  // to 1001, row 2 to 1002, and row 1 stays on 41; the second search then finds nothing.
  shared({"41", "3"});
  copy("1001", "41");
  copy("1002", "41");
  shared({});
  EXPECT_EQ(S_generate_F_records(&inst, history, layer), 0);
  EXPECT_EQ(script.faults(), "");
}

// A round that moves no row stops rather than find the same fid again without end.
TEST_F(OraFeatureCopiesTest, ARoundThatMovesNothingStops) {
  points(SQLT_BLOB);
  shared({"41", "2"});
  // The move reports 0 rows, so fid 41 would still have two users. No second search is queued: the
  // call has to give up here with an error.
  copy("1001", "41", 0);
  EXPECT_EQ(S_generate_F_records(&inst, history, layer), QO_DB_IO_ERROR);
  EXPECT_EQ(script.faults(), "");
}

// A LONG RAW feature table: the copy's values are read (the points whole, in pieces)
// and written bound; the history's unique to-date index is dropped for the moves and
// made again after them with the columns it had, also when a move fails.
TEST_F(OraFeatureCopiesTest, LongRawFeaturesAreCopiedThroughTheirValues) {
  const std::string long_points(70000, 'p');
  std::string points_hex;
  for (size_t i = 0; i < long_points.size(); ++i) points_hex += "70";
  // Queues the part common to both runs, up to and including the binds of the feature's insert;
  // the caller adds how that insert ends.
  auto start = [&]() {
    points(SQLT_LBI);
    // The index's columns have to be read before the drop, as the dictionary no longer lists them
    // afterwards. Their order by position matters too: VALID_TO and then OBJECTID is how the index
    // has to be made again.
    script.expect("SELECT aic.column_name FROM all_ind_columns aic WHERE aic.index_owner = :i_owner AND "
                  "aic.index_name = :i_index ORDER BY column_position");
    script.column("COLUMN_NAME", SQLT_CHR, 128);
    script.binds({":i_owner 1/6=GIS; :i_index 1/28=R13_VYR_TODATE"});
    script.row({"VALID_TO"});
    script.row({"OBJECTID"});
    // Dropped before the first search for shared features, so no move happens while the index
    // exists.
    script.expect("DROP INDEX GIS.R13_VYR_TODATE");
    shared({"41", "2"});
    script.expect("SELECT GIS.I7.NEXTVAL FROM dual");
    script.column("NEXTVAL", SQLT_NUM, 22, 38, 0);
    script.row({"1001"});
    script.expect("SELECT numofpts,entity,eminx,eminy,    emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,len FROM "
                  "GIS.F7    WHERE fid = :fid");
    for (const char* c : {"NUMOFPTS", "ENTITY", "EMINX", "EMINY", "EMAXX", "EMAXY", "EMINZ", "EMAXZ", "MIN_MEASURE",
                          "MAX_MEASURE", "AREA", "LEN"})
      script.column(c, SQLT_NUM, 22);
    script.binds({":fid 3/8=41"});
    // The four nulls have to reach the insert as nulls, shown as <null> in its binds. A 0 in their
    // place would give the copy heights and measures the original does not have.
    script.row({"5", "4", "0", "0", "10", "10", nullptr, nullptr, nullptr, nullptr, "0", "40"});
    script.expect("SELECT points FROM GIS.F7 WHERE fid = :fid");
    script.column("POINTS", SQLT_LBI, 0);
    script.binds({":fid 3/8=41"});
    script.row({long_points.c_str()});
    script.pieces({"@1 first 60000", "@1 next 10000"});
    script.expect(
        "INSERT INTO GIS.F7 (fid,numofpts,entity,eminx,eminy,emaxx,emaxy,eminz,emaxz,min_measure,max_measure,area,"
        "len,points) VALUES (:start_row_id,:numofpts,:entity,:eminx,:eminy,:emaxx,:emaxy,:eminz,:emaxz,:min_measure,"
        ":max_measure,:area,:len,:points)");
    script.binds({":start_row_id 3/8=1001; :numofpts 4/8=5; :entity 4/8=4; :eminx 4/8=0; :eminy 4/8=0; :emaxx 4/8=10; "
                  ":emaxy 4/8=10; :eminz 4/8=<null>; :emaxz 4/8=<null>; :min_measure 4/8=<null>; :max_measure "
                  "4/8=<null>; :area 4/8=0; :len 4/8=40; :points 24/70000=x'" +
                  points_hex + "'"});
  };
  start();
  // The insert succeeds, and the grid rows and the move then run as they do for a BLOB table; only
  // the feature row itself needed the detour through its values.
  script.row_count(1);
  const std::string binds = ":start_row_id 3/8=1001; :fid 3/8=41";
  script.expect("INSERT INTO GIS.S7 (sp_fid,gx,gy,eminx,eminy,emaxx,emaxy)    SELECT :start_row_id,gx,gy,eminx,"
                "eminy,emaxx,emaxy FROM GIS.S7 WHERE sp_fid = :fid");
  script.binds({binds});
  script.expect("UPDATE GIS.ROADS_H SET SHAPE = :start_row_id WHERE HID = (SELECT MAX(HID) FROM GIS.ROADS_H WHERE "
                "SHAPE = :fid)");
  script.binds({binds});
  script.row_count(1);
  shared({});
  // Made only after the search that found nothing more, with the columns in the order read before
  // the drop.
  script.expect("CREATE UNIQUE INDEX GIS.R13_VYR_TODATE on GIS.ROADS_H (VALID_TO, OBJECTID)");
  EXPECT_EQ(S_generate_F_records(&inst, history, layer), 0) << log_text();
  EXPECT_EQ(script.faults(), "");
  script.reset();

  // The copy fails: its error stays, and the index is made again all the same.
  start();
  script.fail(1653, "ORA-01653: unable to extend table GIS.F7");
  // Follows the failed insert directly: no grid rows and no move are queued, but the index still
  // has to come back, or the history would be left without its uniqueness rule.
  script.expect("CREATE UNIQUE INDEX GIS.R13_VYR_TODATE on GIS.ROADS_H (VALID_TO, OBJECTID)");
  EXPECT_EQ(S_generate_F_records(&inst, history, layer), QO_DB_IO_ERROR);
  // The CREATE INDEX that ran after the failure succeeded, and it must not have replaced the error
  // of the insert.
  EXPECT_EQ(inst.common.xerr.dbms_code, 1653);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace
}  // namespace vyr::ora
