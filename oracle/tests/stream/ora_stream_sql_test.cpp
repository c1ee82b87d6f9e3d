// A client's SQL text on a stream over the scripted Oracle client: the marker rewrite, the
// parameters bound by the rewritten names, the prepare's error map, the described select
// list with its row-id kinds, and the small settings of a stream.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "stream/ora_placeholders.h"
#include "stream/ora_session_trace.h"
#include "stream/ora_stream.h"
#include "stream/ora_stream_autolog.h"
#include "stream/ora_stream_fetch.h"
#include "stream/ora_stream_sql.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/logfile.h"
#include "vyr/backend/stream_spatial.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"

namespace ora_stream_sql_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;
using vyr::ora::testing::w;

// Converts to UTF-8 so results can be compared with plain literals and show readably in a failure
// message. The fetch tests further down use it too, by its qualified name.
std::string narrow(const std::u16string& s) { return vyr::core::utf16_to_utf8(s); }

// Each text goes through both the counter and the rewriter, which must agree on the number. In the
// second case the first marker follows "=" directly, so the scan ends there and the well-formed
// marker after it is not counted either: the result is 0, not 1.
TEST(OraPlaceholders, RewriteTable) {
  struct Case {
    const char* text;
    int count;
    const char* rewritten;  // "" when nothing is rewritten
  } cases[] = {
      {"SELECT a FROM t WHERE b = ? AND c = 'x ?' AND d > ?", 2,
       "SELECT a FROM t WHERE b = :i1 AND c = 'x ?' AND d > :i2"},
      // Not preceded by a blank: the scan stops there, later markers stay.
      {"SELECT a FROM t WHERE b=? AND c = ?", 0, ""},
      {"SELECT a FROM t WHERE b = ? AND c=? AND d = ?", 1, "SELECT a FROM t WHERE b = :i1 AND c=? AND d = ?"},
      {"? = a", 0, ""},
      {"SELECT a FROM t", 0, ""},
      // Quoted names, doubled quotes and comments are skipped.
      {"SELECT \"a ?\" FROM t WHERE b = ?", 1, "SELECT \"a ?\" FROM t WHERE b = :i1"},
      {"SELECT a FROM t WHERE c = 'it''s ?' AND b = ?", 1, "SELECT a FROM t WHERE c = 'it''s ?' AND b = :i1"},
      {"SELECT a -- b = ?\nFROM t WHERE b = ?", 1, "SELECT a -- b = ?\nFROM t WHERE b = :i1"},
      {"SELECT /* b = ? */ a FROM t WHERE b = ?", 1, "SELECT /* b = ? */ a FROM t WHERE b = :i1"},
      // A literal never closed: nothing after its quote is a marker.
      {"SELECT a FROM t WHERE b = ? AND c = 'x ? AND d = ?", 1, "SELECT a FROM t WHERE b = :i1 AND c = 'x ? AND d = ?"},
      {"SELECT a FROM t WHERE c = '?' AND b = ?", 1, "SELECT a FROM t WHERE c = '?' AND b = :i1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A new string for each case, so the empty expectation holds only if the rewriter writes
    // nothing when it finds no marker. A caller that gets 0 has no rewritten text to use and must
    // keep its own.
    std::u16string out;
    EXPECT_EQ(db_sql_count_placeholders(w(c.text)), c.count);
    EXPECT_EQ(db_sql_rewrite_placeholders(w(c.text), &out), c.count);
    EXPECT_EQ(narrow(out), c.rewritten);
  }
}

TEST(OraPlaceholders, TenThousandMarkers) {
  // Five-digit numbers do not fit the old length plus five characters a marker.
  std::string text = "SELECT a FROM t WHERE a IN (", want = text;
  for (int i = 1; i <= 10000; ++i) {
    // The first marker has no comma before it, the others do. The blank in front of each "?"
    // matters: without it the scan would stop at the first marker and the count would be 0.
    text += i == 1 ? " ?" : ", ?";
    want += (i == 1 ? " :i" : ", :i") + std::to_string(i);
  }
  text += ")";
  want += ")";
  std::u16string out;
  ASSERT_EQ(db_sql_rewrite_placeholders(w(text.c_str()), &out), 10000);
  EXPECT_EQ(narrow(out), want);
}

// Gives each test a fresh stream on the base fixture's instance. The instance must exist before
// the stream is made, so the base SetUp runs first; TearDown goes the other way and releases the
// stream while its instance is still there.
class OraStreamSqlTest : public OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    DB_STREAM_OPTIONS options{};
    // The batch limit a stream starts with. Fetch tests that need to see a batch boundary lower it
    // to 2 in the stream's settings before they execute.
    options.maxarraysize = 100;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  }
  void TearDown() override {
    DB_stream_free(stream);
    // DB_stream_free releases what the stream holds but not the block itself, so the block is
    // freed here, after it. The reverse order would hand a freed pointer to DB_stream_free.
    std::free(stream);
    OraInstanceTest::TearDown();
  }
  // The converted text is a temporary that lives only until the call returns, so nothing may rely
  // on this pointer afterwards.
  int prepare(const char* sql, int32_t direct = 0) { return DB_stream_prepare_sql(stream, w(sql).c_str(), direct); }
  DB_STREAM* stream = nullptr;
};

TEST_F(OraStreamSqlTest, ParametersBoundByTheRewrittenNames) {
  const char* sent = "SELECT NAME FROM SCOTT.ROADS WHERE ID = :i1 AND NAME = 'x ?' AND LEN > :i2 AND DAY = :i3";
  script.expect(sent);
  script.column("NAME", SQLT_CHR, 40);
  // Each entry reads name, OCI type code, byte length, value. Type 3 is a 4-byte integer, 4 an
  // 8-byte double and 12 Oracle's 7-byte DATE. The second line describes the second execution,
  // where the NULL integer goes out with length 0.
  script.binds({":i1 3/4=7; :i2 4/8=2.5; :i3 12/7=2026-12-30 01:02:03"});
  script.binds({":i1 3/0=<null>; :i2 4/8=2.5; :i3 12/7=2026-12-30 01:02:03"});
  DB_INPUT_DESC defs[3] = {{DB_CT_INTEGER, 0}, {DB_CT_DOUBLE, 0}, {DB_CT_DATE, 0}};
  int32_t id = 7;
  double len = 2.5;
  // Fields follow the struct tm convention, from seconds up to the year: month 11 is December and
  // year 126 is 1900 + 126 = 2026, which gives 2026-12-30 01:02:03.
  DB_DATE_VALUE day{3, 2, 1, 30, 11, 126, 0, 0, 0};
  DB_PARAM_VALUE values[3] = {{&id, DB_IND_VALUE}, {&len, DB_IND_VALUE}, {&day, DB_IND_VALUE}};
  // Fills in the sizes of the fixed-length types in the caller's own descriptors: 4 for the
  // integer and 7 for the date, both given as 0.
  DB_stream_set_parameter_info(stream, 3, defs, values);
  EXPECT_EQ(defs[0].size, 4);
  EXPECT_EQ(defs[2].size, 7);
  ASSERT_EQ(prepare("SELECT NAME FROM SCOTT.ROADS WHERE ID = ? AND NAME = 'x ?' AND LEN > ? AND DAY = ?"), 0);
  DB_VYA* q = db_stream_query_statement(stream);
  // Three and not four: the question mark inside the literal 'x ?' is no marker.
  EXPECT_EQ(q->bind_count, 3);
  EXPECT_EQ(stream->sql_text.placeholder_count, 3);
  ASSERT_EQ(db_stream_set_parameter_values(stream, q), 0);
  ASSERT_EQ(db_vya_execute(q, 0), 0);
  // The caller's date stays as given: a second execution binds it again.
  EXPECT_EQ(day.tm_year, 126);
  // Only the caller's array changes; the parameter info is not set again. The next binding still
  // sees the NULL, so the stream reads the values through the caller's pointers, and the array
  // must stay alive and in place as long as the statement is executed.
  values[0].indicator = DB_IND_NULL;
  ASSERT_EQ(db_stream_set_parameter_values(stream, q), 0);
  ASSERT_EQ(db_vya_execute(q, 0), 0);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStreamSqlTest, ParameterSizesAndKinds) {
  // Types of fixed length ignore the size given: an integer declared with 9 is kept as 4. Strings
  // and UUIDs have no size of their own, so theirs stays as given.
  struct Size {
    int32_t type, given, kept;
  } sizes[] = {{DB_CT_SMALLINT, 0, 2}, {DB_CT_INTEGER, 9, 4}, {DB_CT_FLOAT, 0, 4}, {DB_CT_DOUBLE, 0, 8},
               {DB_CT_INT64, 0, 8},    {DB_CT_BLOB, 0, 16},   {DB_CT_DATE, 0, 7},  {DB_CT_STRING, 33, 33},
               {DB_CT_UUID, 38, 38}};
  for (const Size& c : sizes) {
    DB_INPUT_DESC d{c.type, c.given};
    int32_t v = 0;
    DB_PARAM_VALUE value{&v, DB_IND_VALUE};
    DB_stream_set_parameter_info(stream, 1, &d, &value);
    EXPECT_EQ(d.size, c.kept) << c.type;
  }

  // A string, a NULL BLOB, a UUID; then a type no bind carries.
  const char* sent = "SELECT 1 FROM DUAL WHERE :i1 IS NOT NULL AND :i2 IS NULL AND :i3 IS NOT NULL";
  script.expect(sent);
  script.column("1", SQLT_NUM, 22);
  const std::string uuid = "{0A1B2C3D-0000-1111-2222-333344445555}";
  // Text is bound as UTF-16, so lengths are in bytes: ROADS has 5 characters and takes 10, the
  // UUID with its braces has 38 and takes 76. The NULL BLOB is bound as type 24 with length 0.
  script.binds({":i1 1/10=ROADS; :i2 24/0=<none>; :i3 1/76=" + uuid});
  std::u16string name = u"ROADS", uuid_text = w(uuid.c_str());
  DB_BLOB_VALUE blob{0, 0, nullptr};
  DB_INPUT_DESC defs[3] = {{DB_CT_STRING, 10}, {DB_CT_BLOB, 0}, {DB_CT_UUID, 38}};
  DB_PARAM_VALUE values[3] = {{name.data(), DB_IND_VALUE}, {&blob, DB_IND_NULL}, {uuid_text.data(), DB_IND_VALUE}};
  DB_stream_set_parameter_info(stream, 3, defs, values);
  ASSERT_EQ(prepare("SELECT 1 FROM DUAL WHERE ? IS NOT NULL AND ? IS NULL AND ? IS NOT NULL"), 0);
  DB_VYA* q = db_stream_query_statement(stream);
  ASSERT_EQ(db_stream_set_parameter_values(stream, q), 0);
  ASSERT_EQ(db_vya_execute(q, 0), 0);

  DB_INPUT_DESC shape{DB_CT_SHAPE, 0};
  int32_t v = 0;
  DB_PARAM_VALUE sv{&v, DB_IND_VALUE};
  // Setting the info does not refuse a shape. The refusal comes only when the values are bound to
  // the statement, with an error code and a line in the log.
  DB_stream_set_parameter_info(stream, 1, &shape, &sv);
  EXPECT_EQ(db_stream_set_parameter_values(stream, q), QO_INVALID_COLUMN_KIND);
  EXPECT_NE(log_text().find("db_stream_set_parameter_values::Invalid column data type (8)"), std::string::npos);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStreamSqlTest, DirectPrepareErrors) {
  // A missing column or table is an ordinary answer, returned by code alone. The other two errors
  // also fill the stream's extended error and write the failed statement to the log.
  struct Case {
    int ora;
    int rc;
    bool recorded;  // the stream's extended error and the log line
  } cases[] = {{904, QO_COLUMN_NOEXIST, false},
               {942, QO_TABLE_NOEXIST, false},
               {920, QO_SQL_SYNTAX_ERROR, true},
               {933, QO_DB_IO_ERROR, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ora);
    const char* sql = "SELECT NOPE FROM SCOTT.ROADS WHERE A = :i1";
    vyr::ora::testing::not_oracle().insert(sql);
    script.expect(sql);
    script.fail_prepare(c.ora, "refused");
    // Ends what the previous case left on the stream, so that each prepare starts afresh.
    DB_stream_close(stream, 0, 0);
    EXPECT_EQ(prepare("SELECT NOPE FROM SCOTT.ROADS WHERE A = ?", 1), c.rc);
    EXPECT_EQ(stream->common.xerr.code, c.recorded ? c.rc : 0);
    EXPECT_EQ(stream->common.xerr.dbms_code, c.recorded ? c.ora : 0);
    EXPECT_EQ(log_text().find("DB_stream_prepare_sql: Error parsing SQL statement: SELECT NOPE") != std::string::npos, c.recorded);
    // The statement is released.
    EXPECT_EQ(db_stream_query_statement(stream)->statement, nullptr);
    // Starts an empty log for the next case. Otherwise the line written for 920 would still be
    // there and would satisfy the search made for 933. The instance's error output must be pointed
    // at the new handle, since the old one is closed.
    std::remove(log_path.c_str());
    MUB_errlog_close(inst.common.log);
    ASSERT_EQ(MUB_errlog_open_path(log_path.c_str(), "a+", &inst.common.log), 0);
    inst.error_output = inst.common.log;
  }
  EXPECT_EQ(script.faults(), "");
}

// The session trace's pseudo statements: ordinary SQL on a connection that does not
// trace, a harmless query that opens the interval on one that does.
TEST_F(OraStreamSqlTest, TracePseudoStatementsWhileTracing) {
  // The instance has no session trace yet, so the text reaches Oracle unchanged, like other SQL.
  const char* on = "VYRSESSIONTRACE ON nightly";
  vyr::ora::testing::not_oracle().insert(on);
  script.expect(on);
  EXPECT_EQ(prepare(on), 0);
  EXPECT_EQ(script.faults(), "");
  script.reset();

  inst.session_trace = new vyr::ora::OraSessionTrace();
  // State 1 is tracing without an open interval. The ON statement moves it to 2 and stores its
  // last word as the tag.
  inst.session_trace->state = 1;
  script.expect("SELECT 1 FROM DUAL");
  // Written in lower case on purpose: the pseudo statement is recognised in either case. Oracle
  // never sees it, only the harmless query expected above.
  EXPECT_EQ(prepare("vyrsessiontrace on nightly"), 0);
  EXPECT_EQ(script.faults(), "");
  EXPECT_EQ(inst.session_trace->state, 2);
  EXPECT_EQ(inst.session_trace->tag, u"nightly");
  EXPECT_EQ(inst.session_trace->interval_id, 100);
  // A failed row leaves the statement unprepared and answers the failure.
  inst.clock_offset = 0x7FFFFFFF;
  // With the offset set above, closing the interval first asks the server for its time. ORA-03113
  // on that query comes back as a lost connection, and the state stays 2: the interval is still
  // open.
  script.expect("SELECT SYSDATE FROM DUAL ");
  script.fail(3113, "end-of-file on communication channel");
  EXPECT_EQ(prepare("VYRSESSIONTRACE OFF"), QO_DB_CONNECTION_LOST);
  EXPECT_EQ(inst.session_trace->state, 2);
  EXPECT_EQ(script.faults(), "");
  vyr::ora::db_session_trace_free(&inst);
}

TEST_F(OraStreamSqlTest, DescribeRowIdKindsAndNothingToDescribe) {
  script.expect("INSERT INTO SCOTT.ROADS (ID) VALUES (1)");
  ASSERT_EQ(prepare("INSERT INTO SCOTT.ROADS (ID) VALUES (1)"), 0);
  int16_t count = 9;
  // Deliberate junk in both outputs, a count of 9 and an address that must never be read. It shows
  // that describe sets them to 0 and null even when it answers that there is nothing to describe.
  DB_COLUMN_DEF* defs = reinterpret_cast<DB_COLUMN_DEF*>(1);
  EXPECT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), QO_NOTHING_TO_DESCRIBE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(defs, nullptr);
  DB_stream_close(stream, 0, 0);

  // Without a registration, or without flag 0x1, OBJECTID is an ordinary column of kind 3. With
  // 0x1 it is kind 2, and 0x2 makes it 1. Flag 0x10 turns these into 5 and 4: 0x1 | 0x2 | 0x10
  // gives 4.
  struct Case {
    int32_t flags;
    bool registration;
    int16_t kind;  // of OBJECTID; NAME is always 3
  } cases[] = {{0x1 | 0x2, true, 1}, {0x1, true, 2}, {0x0, true, 3},
               {0x1 | 0x2 | 0x10, true, 4}, {0x1 | 0x10, true, 5}, {0x1 | 0x2, false, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    script.expect("SELECT OBJECTID, NAME FROM SCOTT.ROADS");
    script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
    script.column("NAME", SQLT_CHR, 40);
    ASSERT_EQ(prepare("SELECT OBJECTID, NAME FROM SCOTT.ROADS"), 0);
    DB_REGINFO reg{};
    reg.object_flags = c.flags;
    // Lower case against the OBJECTID that Oracle describes: the row-id column is matched without
    // regard to case.
    vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
    QO_LAYER** layers = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, c.registration ? &reg : nullptr, &count, &defs, &layers, nullptr), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(narrow(vyr::core::wstr(defs[0].name)), "OBJECTID");
    EXPECT_EQ(defs[0].rowid_kind, c.kind);
    EXPECT_EQ(defs[1].rowid_kind, 3);
    EXPECT_EQ(layers[0], nullptr);
    // A NUMBER of precision 10 and scale 0 is fetched as an integer, not as Oracle's own number
    // format.
    EXPECT_EQ(stream->sql_text.define_types[0], int32_t(SQLT_INT));
    // Both arrays belong to the caller after a describe and are released with std::free. This
    // happens in each round, because the next describe overwrites the pointers.
    std::free(defs);
    std::free(layers);
    DB_stream_close(stream, 0, 0);
  }
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStreamSqlTest, Settings) {
  EXPECT_EQ(DB_stream_set_srid_filter(stream, 4326), 0);
  int64_t id = 0;
  // Set by hand, because no insert runs here; the getter only hands on what the stream keeps.
  stream->state_edits.last_autoincrement_id = 41;
  EXPECT_EQ(DB_stream_get_last_aincr_id(stream, &id), 0);
  EXPECT_EQ(id, 41);
  // Before any describe a dimension changes nothing.
  EXPECT_EQ(DB_stream_set_shape_dimension(stream, 0, 0x10000), 0);

  script.expect("SELECT OBJECTID, SHAPE FROM SCOTT.ROADS");
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  script.column("SHAPE", SQLT_NTY, 40);
  // An object column counts as a shape by its type name and schema. Without them SQLT_NTY says
  // only that it is some object, as with the GeoRaster column in a later test.
  script.column_object("SDO_GEOMETRY", "MDSYS");
  ASSERT_EQ(prepare("SELECT OBJECTID, SHAPE FROM SCOTT.ROADS"), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, &layers, nullptr), 0);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(defs[1].type, DB_CT_SHAPE);
  ASSERT_NE(layers[1], nullptr);
  // The entry is the stream's own layer, not a copy. The client frees only the array of pointers;
  // the layer goes when the stream is closed, as the null check after the close shows.
  EXPECT_EQ(layers[1], stream->common.layer);
  // Columns are numbered from 0 here. Column 0 is OBJECTID, which is no shape and is refused;
  // column 1 is SHAPE.
  EXPECT_EQ(DB_stream_set_shape_dimension(stream, 0, 0x10000), QO_INVALID_COLUMN_TYPE);
  const int32_t before = stream->common.layer->eflags;
  // The dimension bit is added to the layer's flags and the bits already set are kept.
  EXPECT_EQ(DB_stream_set_shape_dimension(stream, 1, 0x10000), 0);
  EXPECT_EQ(stream->common.layer->eflags, before | 0x10000);

  KxCoordRef* ref = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&ref), 0);
  // False x, false y and the xy units come first, and are the values checked on the layer below.
  // They differ from the default reference, so a change can be seen.
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -400, -300, 1e6, -100000, 10000, -100000, 10000), 0);
  KxCoordRef* own = stream->common.layer->coordref;
  ASSERT_NE(own, nullptr);
  // The pointer is kept, not the text: the later check is that the very same buffer is still in
  // use after the client's reference has been taken over.
  char* description = own->description;
  const int32_t srid = own->srid;
  // Until the client names one, the shapes convert in the engine's default reference.
  const double units = own->xyunits;
  EXPECT_GT(units, 0);
  EXPECT_EQ(DB_stream_set_coordref(stream, 0, ref), QO_INVALID_COLUMN_TYPE);
  EXPECT_EQ(own->xyunits, units) << "a refused column changes no reference";
  EXPECT_EQ(DB_stream_set_coordref(stream, 1, ref), 0);
  ASSERT_NE(stream->coordref, nullptr);
  EXPECT_NE(stream->coordref, ref);  // the stream's own copy
  // The plain query's own layer reads its shapes in the client's reference, its own
  // description buffer and identifier kept.
  ASSERT_EQ(stream->common.layer->coordref, own);
  EXPECT_EQ(own->falsex, -400);
  EXPECT_EQ(own->falsey, -300);
  EXPECT_EQ(own->xyunits, 1e6);
  EXPECT_EQ(own->description, description);
  EXPECT_EQ(own->srid, srid);
  std::free(defs);
  std::free(layers);
  DB_stream_close(stream, 0, 0);

  // A reference given before the describe is the own layer's the describe makes.
  EXPECT_EQ(stream->common.layer, nullptr);
  ASSERT_EQ(KxCoordRefSetOriginsUnits(ref, -100, -200, 1000, -100000, 10000, -100000, 10000), 0);
  // No describe has run since the close, so the stream cannot tell yet whether column 1 is a
  // shape. It accepts the reference and applies it when the describe makes the layer.
  EXPECT_EQ(DB_stream_set_coordref(stream, 1, ref), 0);
  script.expect("SELECT OBJECTID, SHAPE FROM SCOTT.ROADS");
  script.column("OBJECTID", SQLT_NUM, 22, 10, 0, false);
  script.column("SHAPE", SQLT_NTY, 40);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  ASSERT_EQ(prepare("SELECT OBJECTID, SHAPE FROM SCOTT.ROADS"), 0);
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, &layers, nullptr), 0);
  ASSERT_NE(stream->common.layer, nullptr);
  ASSERT_NE(stream->common.layer->coordref, nullptr);
  EXPECT_EQ(stream->common.layer->coordref->falsex, -100);
  EXPECT_EQ(stream->common.layer->coordref->xyunits, 1000);
  // The layer must have a description buffer of its own, because the client frees its reference
  // next. A shared buffer would be left dangling.
  EXPECT_NE(stream->common.layer->coordref->description, ref->description);
  KxCoordRefFree(ref);
  std::free(defs);
  std::free(layers);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_stream_sql_test

namespace ora_stream_fetch_test {

using namespace vyr::ora;
using vyr::ora::testing::w;

// Adds the roads query and the client buffers its rows are fetched into. The buffers are members,
// so the addresses given to the stream stay valid through a whole test and a test can read them
// after each fetch.
class OraStreamFetchTest : public ora_stream_sql_test::OraStreamSqlTest {
 protected:
  // The roads query of four columns, its rows in batches of two; with the LONG RAW
  // column a fifth, read in pieces a row at a time.
  void script_roads(const std::vector<std::vector<const char*>>& rows, bool with_data = false) {
    script.expect(with_data ? "SELECT ID, LEN, NAME, DAY, DATA FROM SCOTT.ROADS WHERE ID > :i1"
                            : "SELECT ID, LEN, NAME, DAY FROM SCOTT.ROADS WHERE ID > :i1");
    script.column("ID", SQLT_NUM, 22, 10, 0, false);
    // Precision 0 with scale -127 is how Oracle describes a floating-point number, so this column
    // is fetched as an 8-byte double.
    script.column("LEN", SQLT_NUM, 22, 0, -127);
    script.column("NAME", SQLT_CHR, 40);
    script.column("DAY", SQLT_DAT, 7);
    if (with_data) script.column("DATA", SQLT_LBI, 0);
    script.binds({":i1 3/4=0"});
    if (with_data) {
      // Entries read position, type and byte length. NAME is a terminated string of 40 characters
      // plus its end, at two bytes each: 41 * 2 = 82. The LONG RAW gets the largest 32-bit length,
      // since its real size is unknown until its pieces arrive.
      script.defines({"1 3/4", "2 4/8", "3 5/82", "4 12/7", "5 24/2147483647"});
      script.fetch_rows(1);
    } else {
      script.defines({"1 3/4", "2 4/8", "3 5/82", "4 12/7"});
      script.fetch_rows(2);
    }
    for (const auto& r : rows) script.row(r);
  }
  // Follows the order a client uses: parameters, prepare, describe, and the execution afterwards
  // in the test. A failed ASSERT leaves only this helper; the calling test goes on.
  void prepare_roads(bool with_data = false) {
    DB_stream_set_parameter_info(stream, 1, &param_def, &param_value);
    ASSERT_EQ(prepare(with_data ? "SELECT ID, LEN, NAME, DAY, DATA FROM SCOTT.ROADS WHERE ID > ?"
                                : "SELECT ID, LEN, NAME, DAY FROM SCOTT.ROADS WHERE ID > ?"),
              0);
    int16_t count = 0;
    DB_COLUMN_DEF* defs = nullptr;
    ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
    ASSERT_EQ(count, with_data ? 5 : 4);
    std::free(defs);
  }
  int fetch(int64_t* row_id = nullptr, int32_t add_to_log = 0) {
    // Holds four addresses in select-list order, so it serves only the query without the LONG RAW
    // column. The test of that column passes five addresses of its own.
    void* values[4] = {&id, &len, name, &day};
    return DB_stream_fetch_row(stream, add_to_log, values, indicators, nullptr, row_id);
  }
  int32_t min_id = 0;
  DB_INPUT_DESC param_def{DB_CT_INTEGER, 0};
  // Holds the address of min_id and not its value: a test changes min_id and the next execution
  // binds the new number.
  DB_PARAM_VALUE param_value{&min_id, DB_IND_VALUE};
  int32_t id = 0;
  double len = 0;
  // Room for the 40 characters of NAME and the terminator, matching the 82 bytes of the define.
  VYRWCHAR name[41] = {};
  DB_DATE_VALUE day{};
  DB_BLOB_VALUE blob{};
  int16_t indicators[5] = {};
};

TEST_F(OraStreamFetchTest, BatchesUntilNoMoreRows) {
  // Three rows in batches of two: the first batch brings rows 1 and 2, the third fetch asks for
  // another and gets row 3 alone. That batch ends with status 1403, Oracle's "no data found", yet
  // its row is still delivered before the end is reported.
  stream->settings.maxarraysize = 2;
  script_roads({{"1", "2.5", "Main", "2026-12-30 01:02:03"},
                {"2", nullptr, "Side", "2027-01-01 00:00:00"},
                {"3", "7", "", "2027-01-02 00:00:00"}});
  prepare_roads();
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(fetch(), 0);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(len, 2.5);
  EXPECT_EQ(ora_stream_sql_test::narrow(vyr::core::wstr(name)), "Main");
  EXPECT_EQ(day.tm_year, 126);
  EXPECT_EQ(day.tm_mon, 11);
  EXPECT_EQ(day.tm_mday, 30);
  EXPECT_EQ(day.tm_sec, 3);
  EXPECT_EQ(indicators[1], DB_IND_VALUE);

  ASSERT_EQ(fetch(), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(indicators[1], DB_IND_NULL);
  // The second batch is short: the rows end with it.
  ASSERT_EQ(fetch(), 0);
  EXPECT_EQ(id, 3);
  // The buffer held "Side" from the row before, so an empty name must be written and not merely
  // skipped.
  EXPECT_EQ(ora_stream_sql_test::narrow(vyr::core::wstr(name)), "");
  // The pointer is used again after the last fetch: the fetch state survives the end of the rows,
  // with its status back at 0.
  const OraSqlFetch* f = stream->sql_text.fetch;
  EXPECT_EQ(f->rows_total, 3);
  EXPECT_EQ(f->batch_rows, 1);
  EXPECT_EQ(f->batch_status, 1403);
  EXPECT_EQ(fetch(), QO_NO_MORE_ROWS);
  EXPECT_EQ(f->batch_status, 0);
  EXPECT_EQ(script.faults(), "");
}

// While an interval is open every execution first writes the SQL row of the statement
// prepared before it (its text as sent, secrets redacted); a row that cannot be written
// fails the statement, which never runs. Counting alone sends nothing more.
TEST_F(OraStreamFetchTest, TracedExecutionsWriteTheirSqlRowFirst) {
  const char* kSqlInsert = "INSERT INTO WENDAL_SQL_TRACE (user_id,sql_id,sql_type,text) VALUES (:1,:2,:3,:4)";
  const std::string roads = "SELECT ID, LEN, NAME, DAY FROM SCOTT.ROADS WHERE ID > :i1";
  // Level 1 only counts and sends no extra statement; level 2 is an open interval, which writes a
  // row for each execution. In the third case that INSERT fails.
  struct Case {
    const char* name;
    int level;
    int row_fails;  // ORA- code of the row's INSERT, 0 written
  } cases[] = {{"counting only", 1, 0}, {"interval open", 2, 0}, {"row not written", 2, 1653}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* t = new OraSessionTrace();
    inst.session_trace = t;
    t->state = c.level;
    t->interval_id = 100;
    t->write_sql = db_session_trace_sql;
    stream->settings.maxarraysize = 2;
    script_roads({{"1", "2.5", "Main", "2026-12-30 01:02:03"}});
    if (c.level == 2) {
      // Scripted after the query although it runs before it: expectations follow the order in
      // which statements are prepared, and the INSERT is prepared only when the query is about to
      // execute.
      script.expect(kSqlInsert);
      // The row carries the interval's id, the statement's number within it, its kind and its
      // text. The text is UTF-16, hence two bytes for each character.
      script.binds({":1 3/4=100; :2 3/4=1; :3 3/4=1; :4 1/" + std::to_string(2 * roads.size()) + "=" + roads});
      if (c.row_fails) script.fail(c.row_fails, "ORA-01653: unable to extend table");
    }
    prepare_roads();
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    if (c.row_fails) {
      // The query runs at the first fetch.
      EXPECT_EQ(fetch(), QO_DB_IO_ERROR);
      EXPECT_EQ(inst.common.xerr.dbms_code, c.row_fails);
      // The number moves on only after a row has been written: it is still 1 here and 2 in the
      // successful case. The execution is not counted either, since the query never ran.
      EXPECT_EQ(t->statement_number, 1);
      EXPECT_EQ(t->interval.execute, 0);

    } else {
      ASSERT_EQ(fetch(), 0);
      EXPECT_EQ(fetch(), QO_NO_MORE_ROWS);
      EXPECT_EQ(t->statement_number, c.level == 2 ? 2 : 1);
      EXPECT_EQ(t->sql_text, "");
      // The INSERT of the row is the trace's own: not counted.
      EXPECT_EQ(t->interval.parse, 1);
      EXPECT_EQ(t->interval.execute, 1);
      EXPECT_EQ(t->interval.selects, 1);
      EXPECT_EQ(t->interval.inserts, 0);
      EXPECT_EQ(t->interval.describes, 1);
      // The short batch came with the execution: its row counts without a fetch.
      EXPECT_EQ(t->interval.rows_fetched, 1);
      EXPECT_EQ(t->last_kind, OCI_STMT_SELECT);
      EXPECT_EQ(script.counts().commits, 0) << "the row waits for the connection's commit";
      EXPECT_EQ(script.faults(), "");
    }
    // The query the failed trace row stopped is never executed.
    script.discard(c.row_fails ? std::vector<std::string>{"never executed: :i1 3/4=0"} : std::vector<std::string>{});
    db_session_trace_free(&inst);
    // A fresh stream: its text is rewritten again.
    DB_stream_free(stream);
    std::free(stream);
    // If the init below fails, its ASSERT leaves the test at once and TearDown runs. The member
    // must not still point at the block just freed.
    stream = nullptr;
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = 100;
    const DB_STREAM_CALLER caller{u"SCOTT", "1_1"};
    ASSERT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
  }

  // A password never reaches the row; a statement executed again without a new prepare
  // is written with its own text.
  auto* t = new OraSessionTrace();
  inst.session_trace = t;
  t->state = 2;
  t->interval_id = 101;
  t->write_sql = db_session_trace_sql;
  const char* alter = "ALTER USER GIS IDENTIFIED BY s3cret ACCOUNT UNLOCK";
  const std::string shown = "ALTER USER GIS IDENTIFIED BY *** ACCOUNT UNLOCK";
  script.expect(alter);
  script.iterations(1);
  script.iterations(1);
  script.expect(kSqlInsert);
  // Measured on the redacted text, not on the statement sent. The length bound must agree with
  // what is really written, or the row would betray how long the password is.
  const std::string text = "1/" + std::to_string(2 * shown.size()) + "=" + shown;
  script.binds({":1 3/4=101; :2 3/4=1; :3 3/4=" + std::to_string(OCI_STMT_ALTER) + "; :4 " + text});
  // The second execution gets number 2 and the same text, although nothing was prepared in
  // between. One expected INSERT with two sets of binds means the trace prepares its statement
  // once and executes it again.
  script.binds({":1 3/4=101; :2 3/4=2; :3 3/4=" + std::to_string(OCI_STMT_ALTER) + "; :4 " + text});
  ASSERT_EQ(prepare(alter), 0);
  DB_VYA* q = db_stream_query_statement(stream);
  ASSERT_EQ(db_vya_execute(q, 1), 0);
  ASSERT_EQ(db_vya_execute(q, 1), 0);
  // The next free number after rows 1 and 2. One parse and two executions are counted, and the
  // trace's own INSERT adds to neither.
  EXPECT_EQ(t->statement_number, 3);
  EXPECT_EQ(t->interval.parse, 1);
  EXPECT_EQ(t->interval.execute, 2);
  EXPECT_EQ(script.faults(), "");
  db_session_trace_free(&inst);
}

TEST_F(OraStreamFetchTest, ExecuteAgainRebindsAndStartsOver) {
  stream->settings.maxarraysize = 2;
  script_roads({{"5", "1", "A", "2026-01-01 00:00:00"}});
  // The binds of the second execution, after the 0 that script_roads set up for the first.
  script.binds({":i1 3/4=4"});
  prepare_roads();
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(fetch(), 0);
  EXPECT_EQ(fetch(), QO_NO_MORE_ROWS);
  // Enough to change the query's parameter: execute binds from this address again. Neither a
  // prepare nor a describe is needed to run the query a second time, and its rows start from the
  // beginning.
  min_id = 4;
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  ASSERT_EQ(fetch(), 0);
  EXPECT_EQ(id, 5);
  EXPECT_EQ(fetch(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.counts().executes, 2);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStreamFetchTest, StatementWithoutSelectListRunsOnce) {
  script.expect("UPDATE SCOTT.ROADS SET LEN = 0 WHERE ID = :i1");
  script.binds({":i1 3/4=0"});
  // A statement that is no query executes with an iteration count of 1, where a query uses 0. It
  // is scripted once, so the fetch below must not run the UPDATE again.
  script.iterations(1);
  DB_stream_set_parameter_info(stream, 1, &param_def, &param_value);
  ASSERT_EQ(prepare("UPDATE SCOTT.ROADS SET LEN = 0 WHERE ID = ?"), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  EXPECT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), QO_NOTHING_TO_DESCRIBE);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  EXPECT_EQ(fetch(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStreamFetchTest, FailuresOfExecuteAndFetch) {
  // A select item no batch define converts: a GeoRaster object outside a raster query.
  script.expect("SELECT DOC FROM SCOTT.ROADS");
  script.column("DOC", SQLT_NTY, 40);
  script.column_object("SDO_GEORASTER", "MDSYS");
  ASSERT_EQ(prepare("SELECT DOC FROM SCOTT.ROADS"), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  std::free(defs);
  // The describe accepts the column; it is the execution that refuses it, before any row is asked
  // for.
  EXPECT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), QO_INVALID_DATA_TYPE);
  EXPECT_NE(log_text().find("db_fetch_attr_row() Error in converting Oracle type = 108"), std::string::npos);
  DB_stream_close(stream, 0, 0);

  // The execution fails with the first batch: the DBMS error is the stream's and the
  // statement is released.
  script_roads({});
  script.fail_execution(1, 1013, "user requested cancel of current operation");
  prepare_roads();
  // Succeeds although the query is scripted to fail: it reaches Oracle only with the first fetch,
  // so ORA-1013 appears there.
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  EXPECT_LT(fetch(), 0);
  EXPECT_EQ(stream->common.xerr.dbms_code, 1013);
  EXPECT_EQ(db_stream_query_statement(stream)->statement, nullptr);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStreamFetchTest, AutoLogKeyColumn) {
  struct Case {
    const char* key;
    const char* id;
    int rc;
    int64_t row_id;
  } cases[] = {
      {"NOPE", "1", QO_COLUMN_NOEXIST, -1},  // the key column is not in the select list
      {"ID", nullptr, 0, -1},                  // a NULL id goes to no log file
      // A fetched id goes to the log file's export; on a connection whose log files
      // were never started it refuses, and the fetch hands that on.
      {"ID", "9", QO_LOGS_NOT_ENABLED, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    stream->settings.maxarraysize = 2;
    script.expect("SELECT ID, LEN, NAME, DAY FROM SCOTT.ROADS WHERE ID > :i1");
    script.column("ID", SQLT_NUM, 22, 10, 0, true);
    script.column("LEN", SQLT_NUM, 22, 0, -127);
    script.column("NAME", SQLT_CHR, 40);
    script.column("DAY", SQLT_DAT, 7);
    script.binds({":i1 3/4=0"});
    script.row({c.id, "1", "A", "2026-01-01 00:00:00"});
    prepare_roads();
    ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
    // Set directly on the stream, without attaching a log file, so that the test reaches just the
    // fetch's own handling of the key column.
    stream->archive.auto_log = 3;
    stream->archive.auto_log_file.flags = 0x80;
    vyr::core::wcopy(stream->archive.auto_log_file.column_name, DB_LOG_COLUMN_LEN, w(c.key).c_str());
    // Starts at 0 so that the -1 expected for a NULL id shows that the fetch wrote it.
    int64_t row_id = 0;
    EXPECT_EQ(fetch(&row_id, 1), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(row_id, c.row_id);
    }
    DB_stream_close(stream, 0, 0);
  }
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStreamFetchTest, LongRawReadInPiecesWithItsRow) {
  // 130,000 bytes: three pieces of at most 60,000 while OCI answers 99, then a short row.
  const std::string big = std::string(60000, 'A') + std::string(60000, 'B') + std::string(10000, 'C');
  script_roads({{"1", "2.5", "Main", "2026-12-30 01:02:03", big.c_str()},
                {"2", "1", "Side", "2027-01-01 00:00:00", "xyz"},
                {"3", "1", "None", "2027-01-01 00:00:00", nullptr}},
               true);
  // One entry for each read of column 5: three for the first row, 60,000 + 60,000 + 10,000 =
  // 130,000 bytes, and one for the second. The NULL in the third row reads no piece.
  script.pieces({"@5 first 60000", "@5 next 60000", "@5 next 10000", "@5 first 3"});
  prepare_roads(true);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  uint8_t first[DB_LONG_VALUE_PIECE];
  auto fetch_long = [&]() {
    void* values[5] = {&id, &len, name, &day, &blob};
    // Set again before each row, because the fetch replaces the length with what it found.
    blob = DB_BLOB_VALUE{0, int32_t(sizeof first), first};
    return DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr);
  };
  ASSERT_EQ(fetch_long(), 0);
  EXPECT_EQ(id, 1);
  // The first piece comes with the row, the rest by segments.
  EXPECT_EQ(blob.length, 60000);
  EXPECT_EQ(first[59999], 'A');
  std::vector<uint8_t> piece(DB_LONG_VALUE_PIECE);
  auto segment = [&]() {
    int32_t n = 0;
    // Column 4 counted from 0 is the fifth column, which the script calls @5.
    EXPECT_EQ(DB_stream_get_blob_segment(stream, 4, DB_LONG_VALUE_PIECE, &n, piece.data()), 0);
    return std::pair<int32_t, char>(n, n > 0 ? char(piece[0]) : '\0');
  };
  EXPECT_EQ(segment(), std::make_pair(60000, 'B'));
  // A segment that did not fit the server's buffer comes again; a delivered one not.
  int32_t length = 0;
  EXPECT_EQ(DB_stream_reset_previous_blob(stream, 4, nullptr, &length), 0);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(segment(), std::make_pair(60000, 'B'));
  // Confirms that the second piece was delivered. The reset after it therefore has nothing to
  // bring back, and the next segment is the 10,000 bytes of C and not B once more.
  EXPECT_EQ(DB_stream_reset_reset_blob(stream, 4), 0);
  EXPECT_EQ(DB_stream_reset_previous_blob(stream, 4, nullptr, &length), 0);
  EXPECT_EQ(segment(), std::make_pair(10000, 'C'));
  EXPECT_EQ(segment().first, 0);

  ASSERT_EQ(fetch_long(), 0);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(blob.length, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(first), 3), "xyz");
  // The three bytes came whole with the row, so no segment is left over.
  EXPECT_EQ(segment().first, 0);
  ASSERT_EQ(fetch_long(), 0);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(indicators[4], DB_IND_NULL);
  EXPECT_EQ(fetch_long(), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStreamFetchTest, AutoLogOfTheQueriedTable) {
  // Names match without regard to case, with or without the owner: "scott.roads" is the stream's
  // ROADS. A12 is the letter A and registration id 12, accepted for ROADS only when the
  // registration has flag 0x8.
  struct Case {
    const char16_t* query_table;  // the stream's, empty for none
    const char16_t* log_table;
    int32_t reg_flags;
    int64_t registration_id;
    int rc;
    const char* table_after;
  } cases[] = {
      {u"", u"ROADS", 0, 0, 0, "ROADS"},  // a stream without table reads the log file's
      {u"ROADS", u"scott.roads", 0, 0, 0, "ROADS"},
      {u"RIVERS", u"ROADS", 0, 0, QO_WRONG_LAYER_OR_TABLE, "RIVERS"},
      // The adds table of the log file's multiversioned registration.
      {u"A12", u"ROADS", 0x8, 12, 0, "A12"},
      {u"A12", u"ROADS", 0, 12, QO_WRONG_LAYER_OR_TABLE, "A12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ora_stream_sql_test::narrow(c.query_table) + " " + ora_stream_sql_test::narrow(c.log_table));
    vyr::core::wcopy(stream->query.owner, QO_LAYER_NAME_LEN, c.query_table[0] ? u"SCOTT" : u"");
    vyr::core::wcopy(stream->query.table, QO_LAYER_TABLE_LEN, c.query_table);
    DB_LOGFILE_INFO info{};
    vyr::core::wcopy(info.table_name, DB_LOG_TABLE_LEN, c.log_table);
    info.flags = 0x2;
    info.registration_id = c.registration_id;
    info.reginfo.object_flags = c.reg_flags;
    EXPECT_EQ(db_stream_attach_auto_log(stream, 5, info), c.rc);
    // The stream is shared by all the cases, so a refusal must clear the log file attached by an
    // earlier one: RIVERS follows two successes that left 5 and has to end with 0.
    EXPECT_EQ(stream->archive.auto_log, c.rc == 0 ? 5 : 0);
    EXPECT_EQ(ora_stream_sql_test::narrow(vyr::core::wstr(stream->query.table)), c.table_after);
  }
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraStreamFetchTest, ClobInSegmentsReadAgain) {
  // 70,000 characters: two full segments of 60,000 bytes and one of 20,000.
  const std::string text = std::string(30000, 'a') + std::string(30000, 'b') + std::string(10000, 'c');
  script.expect("SELECT ID, NOTE, PICTURE FROM SCOTT.ROADS");
  script.column("ID", SQLT_NUM, 22, 10, 0, false);
  script.column("NOTE", SQLT_CLOB, 4000);
  script.column("PICTURE", SQLT_BLOB, 4000);
  // LOB columns are defined as 8-byte locators, type 112 for the CLOB and 113 for the BLOB. The
  // contents are read later, segment by segment.
  script.defines({"1 3/4", "2 112/8", "3 113/8"});
  script.row({"1", text.c_str(), nullptr});
  ASSERT_EQ(prepare("SELECT ID, NOTE, PICTURE FROM SCOTT.ROADS"), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream, nullptr, &count, &defs, nullptr, nullptr), 0);
  EXPECT_EQ(defs[1].type, DB_CT_CLOB);
  EXPECT_EQ(defs[2].type, DB_CT_BLOB);
  std::free(defs);
  ASSERT_EQ(DB_stream_execute_query(stream, 0, 0, nullptr, nullptr), 0);
  DB_BLOB_VALUE note{0, 0, nullptr}, picture{0, 0, nullptr};
  void* values[3] = {&id, &note, &picture};
  ASSERT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), 0);
  EXPECT_EQ(note.length, -1);  // by segments
  EXPECT_EQ(indicators[2], DB_IND_NULL);
  // The limit is in bytes and the text is UTF-16, so a full piece is half as many characters:
  // 30,000. The count returned stays in bytes, and the 70,000 characters arrive as 60,000, 60,000
  // and 20,000.
  std::vector<char16_t> piece(DB_LONG_VALUE_PIECE / 2);
  auto segment = [&](int16_t column) {
    int32_t n = 0;
    EXPECT_EQ(DB_stream_get_blob_segment(stream, column, DB_LONG_VALUE_PIECE, &n, piece.data()), 0);
    return std::pair<int32_t, char16_t>(n, n > 0 ? piece[0] : u'\0');
  };
  EXPECT_EQ(segment(1), std::make_pair(60000, u'a'));
  // Marks the segment as delivered. The server does this after each one that fitted; without it a
  // later reset brings the same segment back, as happens next with the b's.
  EXPECT_EQ(DB_stream_reset_reset_blob(stream, 1), 0);
  EXPECT_EQ(segment(1), std::make_pair(60000, u'b'));
  // The second segment did not fit the server's buffer: it comes again.
  int32_t length = 0;
  EXPECT_EQ(DB_stream_reset_previous_blob(stream, 1, nullptr, &length), 0);
  EXPECT_EQ(length, -1);
  EXPECT_EQ(segment(1), std::make_pair(60000, u'b'));
  EXPECT_EQ(DB_stream_reset_reset_blob(stream, 1), 0);
  EXPECT_EQ(segment(1), std::make_pair(20000, u'c'));
  EXPECT_EQ(segment(1).first, 0);
  EXPECT_EQ(segment(2).first, 0);  // a NULL BLOB has no bytes
  EXPECT_EQ(DB_stream_fetch_row(stream, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_stream_fetch_test
