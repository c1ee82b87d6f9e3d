// The stream record's life cycle: what init sets, what a close keeps, resets and frees,
// and the mode setters.
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "stream/ora_describe.h"
#include "stream/ora_query_info.h"
#include "stream/ora_stream.h"
#include "vyr/backend/admin_entries.h"
#include "vyr/backend/raster_storage.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace ora_stream_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

// Takes a DB_STREAM through init, use, close and free, and checks which fields each step sets,
// resets, keeps or releases. The tests share one stream pointer, which open() fills and TearDown
// frees, so a test that frees the record itself or opens a second one has to look after that
// pointer. Where a statement is needed, the test queues the expected SQL and its replies on script
// first, then prepares, and only then calls the stream function being checked. Errors are read
// back from the stream's own record and, in several tests, compared with the instance's, which
// must stay clear.
class OraStreamTest : public OraInstanceTest {
 protected:
  // The connection's user SCOTT differs on purpose from the caller EDITOR that open() passes, so a
  // test can tell which of the two a function falls back on for an unqualified name. Release 16
  // counts as before 12.1 in the pagination cases, and 17 as from 12.1 on.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
    inst.dbms_release = 16;
  }
  // Two steps are needed: DB_stream_free releases what the record holds, std::free the record
  // itself. They run before the base class's TearDown because the stream still points at inst.
  void TearDown() override {
    if (stream) {
      DB_stream_free(stream);
      std::free(stream);
    }
    OraInstanceTest::TearDown();
  }
  // Overwrites the member without freeing what it held, so free or save an earlier stream before
  // calling this again. The options and the caller are locals that end with this call; tests that
  // later read the name, user or sizes rely on init having copied them.
  DB_STREAM* open(const char* name = "12_3", int32_t array_size = 100) {
    DB_STREAM_OPTIONS options{};
    options.maxarraysize = array_size;
    options.attrbufsize = 4096;
    const DB_STREAM_CALLER caller{u"EDITOR", name};
    EXPECT_EQ(DB_stream_init(&stream, &inst, &caller, &options), 0);
    return stream;
  }
  DB_STREAM* stream = nullptr;
};

TEST_F(OraStreamTest, InitStartingValues) {
  // Shows both limits from each side. A name of 23 characters is kept whole, and one of 24 loses
  // its last character; an array size of 250 is kept, and 1000 is brought down to 250.
  struct Case {
    const char* name;
    int32_t array_size;
    std::string kept_name;
    int32_t kept_size;
  } cases[] = {
      {"12_3", 100, "12_3", 100},
      {"12345678901_23456789012", 1000, "12345678901_23456789012", 250},  // 23 characters
      {"123456789012_34567890123", 250, "123456789012_3456789012", 250},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DB_STREAM* s = open(c.name, c.array_size);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->identity.name), c.kept_name);
    EXPECT_EQ(s->settings.maxarraysize, c.kept_size);
    EXPECT_EQ(s->settings.attrbufsize, 4096);
    EXPECT_EQ(s->dbms_release, 16);
    EXPECT_EQ(s->common.instance, &inst);
    EXPECT_EQ(s->fetch.fetch_kind, 5);
    EXPECT_EQ(s->fetch.array_fetch_enabled, 1);
    EXPECT_EQ(s->keyset_id, -1);
    EXPECT_EQ(s->query.shape_column, -1);
    // An entry deep in the second map, to show that the -1 fill covers more than the first map or
    // its first entries.
    EXPECT_EQ(s->arrays.column_maps[1][499], -1);
    // 2^63, above every 64-bit signed coordinate, so the first real value compared with it becomes
    // the minimum. A double holds it exactly, which is why an exact comparison works here.
    EXPECT_EQ(s->edit.min_x, 9223372036854775808.0);
    EXPECT_EQ(s->edit.min_z, 9.999e35);
    EXPECT_EQ(s->edit.max_m, -9.999e35);
    // Init leaves the filter minimum at 0, whereas a close sets it to the largest int64; the two
    // starting states are not the same.
    EXPECT_EQ(s->filters.min_x, 0);
    // This pointer leads back into the same record, so a bytewise copy of a stream would still
    // refer to the filters of the original.
    EXPECT_EQ(s->common.spatial_filters, &s->filters.group);
    DB_stream_free(s);
    std::free(s);
    // The record was just freed by hand; without this, a failed assertion or the end of the test
    // would let TearDown free it again.
    stream = nullptr;
  }
  EXPECT_EQ(DB_stream_init(nullptr, &inst, nullptr, nullptr), QO_INVALID_POINTER);
}

TEST_F(OraStreamTest, WhatACloseKeepsResetsAndFrees) {
  DB_STREAM* s = open();
  // Lives on the stack, so the close may only drop its pointer to it. Freeing it would be an
  // error, and a changed layer_id would show that the close had written to it.
  QO_LAYER cached{};
  cached.layer_id = 7;
  s->common.layer = &cached;  // a record of the layer cache
  s->query.sql = vyr::core::wdup(u"SELECT * FROM ROADS");
  // Two slots share one allocation. The close has to free it once and still clear both slots.
  s->query.builder_texts[0] = s->query.builder_texts[1] = vyr::core::wdup(u"shared");
  vyr::core::wcopy(s->query.table, QO_LAYER_TABLE_LEN, u"ROADS");
  s->query.shape_column = 2;
  s->fetch.fetch_kind = 11;
  s->fetch.query_kind = 1;
  s->edit.min_x = s->edit.min_y = 5.0e9;  // above 2^31 system units
  s->edit.max_x = 7.0e9;
  s->edit.min_z = 1;
  s->filters.min_x = 10;
  s->filters.max_x = 20;
  s->raster.column_id = 42;
  s->archive.logfile_id = 9;
  s->archive.archive_time = 1700000000;
  s->keyset_id = 3;
  s->arrays.column_maps[0][5] = 1;
  s->state_edits.noreg_dml_mode = 1;
  s->identity.operation_mode = 3;
  // The stream only borrows this local array. Even the close that releases the filters may do no
  // more than forget the pointer and the count.
  QO_FILTER filters[2] = {};
  s->filters.group.count = 2;
  s->filters.group.filters = filters;
  db_xerr_set_a(&s->common.xerr, QO_DB_IO_ERROR, 942, "table or view does not exist");

  // Nothing is refilled between the passes, so the second one closes an already closed stream. It
  // must not free the texts twice, and must leave the reset and the kept fields as the first pass
  // left them.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "first close" : "second close");
    EXPECT_EQ(DB_stream_close(s, 0, 0), 0);
    // Freed or dropped.
    EXPECT_EQ(s->query.sql, nullptr);
    EXPECT_EQ(s->query.builder_texts[0], nullptr);
    EXPECT_EQ(s->query.builder_texts[1], nullptr);
    EXPECT_EQ(s->query.table[0], 0);
    EXPECT_EQ(s->common.layer, nullptr);
    EXPECT_EQ(cached.layer_id, 7) << "the cache's record is left alone";
    // Reset.
    EXPECT_EQ(s->query.shape_column, -1);
    EXPECT_EQ(s->fetch.fetch_kind, 5);
    EXPECT_EQ(s->fetch.query_kind, 0);
    EXPECT_EQ(s->edit.min_x, 9223372036854775808.0) << "the minima start again where init put them";
    EXPECT_EQ(s->edit.min_y, 9223372036854775808.0);
    EXPECT_EQ(s->edit.max_x, 0);
    EXPECT_EQ(s->edit.min_z, 9.999e35);
    // An empty range: the minimum is at the top of int64 and the maximum at 0, replacing the 10
    // and 20 set above.
    EXPECT_EQ(s->filters.min_x, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(s->filters.min_y, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(s->filters.max_x, 0);
    EXPECT_EQ(s->keyset_id, -1);
    EXPECT_EQ(s->arrays.column_maps[0][5], -1);
    EXPECT_EQ(s->state_edits.noreg_dml_mode, 0);
    EXPECT_EQ(s->identity.operation_mode, 0);
    // Kept.
    EXPECT_EQ(std::string(s->identity.name), "12_3");
    EXPECT_EQ(vyr::core::utf16_to_utf8(s->identity.user), "EDITOR");
    EXPECT_EQ(s->settings.maxarraysize, 100);
    EXPECT_EQ(s->raster.column_id, 42);
    EXPECT_EQ(s->archive.logfile_id, 9);
    EXPECT_EQ(s->archive.archive_time, 1700000000) << "kept without the release-columns flag";
    EXPECT_EQ(s->filters.group.count, 2) << "the filters stay in force without the release-filters flag";
    EXPECT_EQ(s->common.xerr.dbms_code, 942);
  }
  // With both flags set, the filters and the archive time go as well. The error still outlives the
  // close, so a caller can close first and read the reason afterwards.
  DB_stream_close(s, 1, 1);
  EXPECT_EQ(s->filters.group.count, 0);
  EXPECT_EQ(s->filters.group.filters, nullptr);
  EXPECT_EQ(s->archive.archive_time, 0);
  EXPECT_EQ(s->common.xerr.dbms_code, 942) << "until the error is cleared";
  DB_stream_clear_xerr(s);
  EXPECT_EQ(s->common.xerr.dbms_code, 0);
}

TEST_F(OraStreamTest, Setters) {
  DB_STREAM* s = open();
  // The order of the rows matters, since a refused mode must leave the one before it. After 3 is
  // stored, 4 and -1 are rejected and 3 is still there; then 0 and 1 are accepted.
  struct Mode {
    int32_t mode;
    int rc;
    int32_t stored;
  } modes[] = {{3, 0, 3}, {4, QO_INVALID_PARAM_VALUE, 3}, {-1, QO_INVALID_PARAM_VALUE, 3}, {0, 0, 0}, {1, 0, 1}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.mode);
    EXPECT_EQ(DB_stream_set_operation_mode(s, m.mode), m.rc);
    EXPECT_EQ(s->identity.operation_mode, m.stored);
  }
  int32_t id = 5;
  EXPECT_EQ(DB_stream_set_rastercolumn_id(s, 17), 0);
  EXPECT_EQ(DB_stream_get_rastercolumn_id(s, &id), 0);
  EXPECT_EQ(id, 17);
  EXPECT_EQ(DB_stream_get_rastercolumn_id(s, nullptr), QO_INVALID_POINTER);
  EXPECT_EQ(DB_stream_set_invalidshape_mode(s, 2), 0);
  EXPECT_EQ(s->edit.invalid_shape_mode, 2);
  // A null stream is accepted here and gives 0, unlike the null output pointer above, which is an
  // error.
  EXPECT_EQ(DB_stream_set_schema_edit_mode(nullptr, 1), 0);
  EXPECT_EQ(DB_stream_set_schema_edit_mode(s, 1), 0);
  EXPECT_EQ(s->state_edits.schema_edit_mode, 1);
  EXPECT_EQ(DB_stream_set_noreg_insert_mode(s, 1), 0);
  EXPECT_EQ(s->state_edits.noreg_insert_mode, 1);

  // How the table text is split into owner and name. Unquoted parts are folded to upper case, and
  // a missing owner becomes the connection's user, so roads gives SCOTT and ROADS. A quoted owner
  // keeps its case and its quotes. The 40-character owner is refused, and neither part is stored.
  struct Dml {
    const char16_t* table;
    const char16_t* key;
    int rc;
    const char* owner;
    const char* name;
  } dml[] = {
      {u"roads", u"OBJECTID", 0, "SCOTT", "ROADS"},
      {u"\"Gis\".roads", u"OBJECTID", 0, "\"Gis\"", "ROADS"},
      {u"an_owner_name_far_longer_than_thirty_one.roads", u"OBJECTID", QO_NAME_TOO_LONG, "", ""},
  };
  for (const Dml& d : dml) {
    SCOPED_TRACE(vyr::core::utf16_to_utf8(d.table));
    // Cleared for each row, so that the empty strings expected after the refused name are not
    // hidden by the row before.
    s->query.owner[0] = s->query.table[0] = 0;
    EXPECT_EQ(DB_stream_set_noreg_dml_mode(s, d.table, d.key, 1), d.rc);
    EXPECT_EQ(s->state_edits.noreg_dml_mode, 1);
    EXPECT_EQ(vyr::core::utf16_to_utf8(s->query.owner), d.owner);
    EXPECT_EQ(vyr::core::utf16_to_utf8(s->query.table), d.name);
  }
  EXPECT_EQ(vyr::core::utf16_to_utf8(s->state_edits.key_column), "OBJECTID");
}

TEST_F(OraStreamTest, SpatialAndRasterColumnsAndDbmsErrors) {
  DB_STREAM* s = open();
  // The names a query would leave in the stream are written by hand. The spatial and the raster
  // column sit in different tables, so a qualifier that fits one must not match the other.
  vyr::core::wcopy(s->query.owner, QO_LAYER_NAME_LEN, u"EDITOR");
  vyr::core::wcopy(s->query.table, QO_LAYER_TABLE_LEN, u"ROADS");
  vyr::core::wcopy(s->query.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
  vyr::core::wcopy(s->raster.owner, QO_LAYER_NAME_LEN, u"EDITOR");
  vyr::core::wcopy(s->raster.table, QO_LAYER_TABLE_LEN, u"SCANS");
  vyr::core::wcopy(s->raster.column, QO_LAYER_NAME_LEN, u"IMAGE");
  // Names match without regard to case, and each qualifier given must agree. With
  // EDITOR.ROADS.SHAPE as the spatial column, scott.roads.shape fails on the owner and
  // rivers.shape on the table; roads.image fails because IMAGE belongs to SCANS.
  struct Case {
    const char16_t* name;
    bool spatial, raster;
  } cases[] = {
      {u"shape", true, false},
      {u"roads.shape", true, false},  // the stream's user, EDITOR, owns it
      {u"editor.roads.shape", true, false},
      {u"scott.roads.shape", false, false},
      {u"rivers.shape", false, false},
      {u"len", false, false},
      {u"image", false, true},
      {u"editor.scans.image", false, true},
      {u"roads.image", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::utf16_to_utf8(c.name));
    EXPECT_EQ(db_stream_is_spatial_column(s, c.name), c.spatial);
    EXPECT_EQ(db_stream_is_raster_column(s, c.name), c.raster);
  }
  EXPECT_FALSE(db_stream_is_spatial_column(nullptr, u"shape"));

  DB_OCI_ERROR e{};
  e.code = 1555;
  vyr::core::wcopy(e.message, DB_XERR_MSG_LEN, u"ORA-01555: snapshot too old");
  // The stream gets the general code QO_DB_IO_ERROR, while the Oracle number stays readable in
  // dbms_code and in the log.
  db_stream_set_dbms_error(s, &e);
  EXPECT_EQ(s->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(s->common.xerr.dbms_code, 1555);
  EXPECT_EQ(inst.common.xerr.dbms_code, 0) << "the stream's, not the instance's";
  EXPECT_NE(log_text().find("VYR_Oracle Error: 1555  ORA-01555: snapshot too old"), std::string::npos);
}

// A failed statement's code goes into the logged text and its error becomes the
// stream's; the statement itself stays prepared for the caller to keep or free.
TEST_F(OraStreamTest, AFailedStatementLogsItsCodeAndKeepsItsError) {
  DB_STREAM* s = open();
  script.expect("SELECT a FROM t");
  ASSERT_EQ(prepare("SELECT a FROM t"), 0);
  // The status is set by hand, so no execution has to fail. The same 1403 must then fill the %d of
  // the log text and the stream's dbms_code.
  vya.last_status = 1403;
  EXPECT_EQ(db_stream_statement_failure(s, &vya, "db_read_rows OCI Fetch Error (%d).\n"), QO_DB_IO_ERROR);
  EXPECT_EQ(s->common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(s->common.xerr.dbms_code, 1403);
  EXPECT_EQ(inst.common.xerr.dbms_code, 0) << "the stream's, not the instance's";
  EXPECT_NE(log_text().find("db_read_rows OCI Fetch Error (1403)."), std::string::npos);
  EXPECT_NE(vya.statement, nullptr);
}

// A failed statement's error becomes the stream's (and the caller's copy) without a log
// line; an Oracle code comes back as its product code, a product code as it came, and
// a failure handed no code still fails.
TEST_F(OraStreamTest, AFailedStatementsErrorIsTheStreamsAndItsCodeMapped) {
  DB_STREAM* s = open();
  // code is what the scripted DBMS reports, rc what the caller hands over, and the result follows
  // rc. With 1555 reported, an rc of QO_OUT_OF_MEMORY comes back unchanged, and an rc of 0 becomes
  // QO_DB_IO_ERROR so that the failure is not taken for success.
  const struct Case {
    int32_t code;
    const char* message;
    int32_t rc, expected;
  } cases[] = {{942, "table or view does not exist", 942, QO_TABLE_NOEXIST},
               {904, "invalid identifier", 904, QO_COLUMN_NOEXIST},
               {3113, "end-of-file on communication channel", 3113, QO_DB_CONNECTION_LOST},
               {1555, "snapshot too old", QO_DB_IO_ERROR, QO_DB_IO_ERROR},
               {1555, "snapshot too old", QO_OUT_OF_MEMORY, QO_OUT_OF_MEMORY},
               {1555, "snapshot too old", 0, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rc);
    db_vya_init(&inst, &vya);
    script.expect("SELECT a FROM t");
    // The failure shows up at the execute, not at the prepare, so the statement exists and carries
    // an error when it is handed to the stream.
    script.fail(c.code, c.message);
    ASSERT_EQ(prepare("SELECT a FROM t"), 0);
    ASSERT_NE(db_vya_execute(&vya, 1), 0);
    // Both records are cleared after the failed execute, so the dbms_code checked below can only
    // come from the call under test.
    vyr_xerr_clear(&s->common.xerr);
    vyr_xerr_clear(&inst.common.xerr);
    // The length of the log so far; the search below starts there and sees only what the two calls
    // add.
    const size_t logged = log_text().size();
    DB_OCI_ERROR kept{};
    EXPECT_EQ(db_stream_statement_error(s, &vya, c.rc, &kept), c.expected);
    EXPECT_EQ(kept.code, c.code);
    EXPECT_NE(vyr::core::utf16_to_utf8(kept.message).find(c.message), std::string::npos);
    EXPECT_EQ(s->common.xerr.dbms_code, c.code);
    // A second call on the same statement gives the same result, so reading the error does not use
    // it up.
    EXPECT_EQ(db_stream_statement_error(s, &vya, c.rc), c.expected) << "without a copy";
    EXPECT_EQ(log_text().find("Error (", logged), std::string::npos);
    db_vya_free(&vya);
    EXPECT_EQ(script.faults(), "");
  }
}

// A geometry column described for a stream without a layer gives it a layer of its own,
// which its close frees; a stream that has a layer keeps it.
TEST_F(OraStreamTest, DescribedGeometryColumns) {
  DB_STREAM* s = open();
  // The type decides both the kind recorded for the column and the flags of the layer made for it.
  // The schema given for ST_GEOMETRY is the instance's admin_schema from SetUp.
  struct Case {
    const char* type;
    const char* schema;
    int32_t kind;
    int32_t layer_flags;
  } cases[] = {{"ST_GEOMETRY", "VYR", 3, 0x4000000 | 0x400000}, {"SDO_GEOMETRY", "MDSYS", 4, 0x8000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    script.expect("SELECT NAME, SHAPE FROM GIS.ROADS");
    script.column("NAME", SQLT_CHR, 40);
    script.column("SHAPE", SQLT_NTY, 40);
    script.column_object(c.type, c.schema);
    db_vya_init(&inst, &vya);
    ASSERT_EQ(prepare("SELECT NAME, SHAPE FROM GIS.ROADS"), 0);
    OraDescribed d;
    ASSERT_EQ(db_describe_select(&inst, s, &vya, &d), 0);
    ASSERT_NE(s->common.layer, nullptr);
    // No registered layer stands behind this one; it was made for the described column, so the id
    // stays -1.
    EXPECT_EQ(s->common.layer->layer_id, -1);
    EXPECT_EQ(s->common.layer->eflags, c.layer_flags);
    ASSERT_NE(s->common.layer->coordref, nullptr);
    EXPECT_EQ(s->common.layer->coordref->precision, 64);
    EXPECT_EQ(s->query.shape_column, 1);
    // Entries follow the select list: NAME, at 0, is no object column, and SHAPE, at 1, holds the
    // kind.
    EXPECT_EQ(s->query.object_column_info[0], 0);
    EXPECT_EQ(s->query.object_column_info[1], c.kind);
    db_vya_free(&vya);
    // Also prepares the next round: a layer left in place would be kept by the next describe, and
    // the flags of the second type would never appear.
    DB_stream_close(s, 0, 0);
    EXPECT_EQ(s->common.layer, nullptr);
    EXPECT_EQ(s->query.object_column_info, nullptr);
  }
  QO_LAYER cached{};
  cached.layer_id = 7;
  s->common.layer = &cached;
  script.expect("SELECT SHAPE FROM GIS.ROADS");
  script.column("SHAPE", SQLT_NTY, 40);
  script.column_object("SDO_GEOMETRY", "MDSYS");
  db_vya_init(&inst, &vya);
  ASSERT_EQ(prepare("SELECT SHAPE FROM GIS.ROADS"), 0);
  OraDescribed d;
  ASSERT_EQ(db_describe_select(&inst, s, &vya, &d), 0);
  // The describe still records the geometry column, here the first, but leaves the layer pointer
  // alone. The close must then tell a layer it owns from a borrowed one, as this record is on the
  // stack.
  EXPECT_EQ(s->common.layer, &cached);
  EXPECT_EQ(s->query.shape_column, 0);
  DB_stream_close(s, 0, 0);
  EXPECT_EQ(cached.layer_id, 7);
}

// XMLTYPE values of a stream's statement: the type looked up once a stream, bound and
// defined as that object; a type the DBMS does not know leaves the stream's error.
TEST_F(OraStreamTest, XmltypeValuesBoundAndDefinedAsTheirObjectType) {
  open();
  script.expect("SELECT doc FROM EDITOR.PARCELS WHERE doc = :doc");
  script.column("DOC", SQLT_NTY, 40);
  script.column_object("XMLTYPE", "SYS");
  script.binds({":doc 108/0=SYS.XMLTYPE(<a/>)"});
  script.row({"<b/>"});
  // Hides the fixture's vya, so this test prepares through db_vya_prepare_stmt instead of the
  // prepare() helper.
  DB_VYA vya;
  db_vya_init(&inst, &vya);
  vya.define_count = 1;
  vya.bind_count = 1;
  ASSERT_EQ(db_vya_prepare_stmt(&vya, u"SELECT doc FROM EDITOR.PARCELS WHERE doc = :doc"), 0);
  void* bound = script.object("SYS.XMLTYPE", "<a/>");
  void* fetched = nullptr;
  void* ind = nullptr;
  EXPECT_EQ(db_stream_bind_xmltype(stream, &vya, ":doc", &bound, nullptr), 0);
  // Only the address is registered here; the execute below puts the object into fetched, so
  // fetched and ind must still exist at that point.
  EXPECT_EQ(db_stream_define_xmltype(stream, &vya, 0, &fetched, &ind), 0);
  // The type found is kept on the stream, which is what lets later binds and defines do without
  // another lookup.
  EXPECT_EQ(stream->long_values.xmltype, script.type("SYS.XMLTYPE"));
  EXPECT_EQ(db_vya_execute(&vya, 1), 0);
  EXPECT_EQ(script.object_value(fetched), "SYS.XMLTYPE(<b/>)");
  db_vya_free(&vya);
  script.reset();

  // A fresh stream is needed, because the first already holds the type and would not look it up
  // again. TearDown knows only the member, so the first one is freed by hand below.
  DB_STREAM* first = stream;
  stream = nullptr;
  open("12_4");
  script.expect("SELECT doc FROM EDITOR.PARCELS");
  script.column("DOC", SQLT_NTY, 40);
  script.type_fails_next("SYS.XMLTYPE", 4043, "object SYS.XMLTYPE does not exist");
  db_vya_init(&inst, &vya);
  vya.define_count = 1;
  ASSERT_EQ(db_vya_prepare_stmt(&vya, u"SELECT doc FROM EDITOR.PARCELS"), 0);
  EXPECT_NE(db_stream_define_xmltype(stream, &vya, 0, &fetched, &ind), 0);
  EXPECT_EQ(stream->common.xerr.dbms_code, 4043);
  // A failed lookup leaves no type behind on the stream.
  EXPECT_EQ(stream->long_values.xmltype, nullptr);
  db_vya_free(&vya);
  DB_stream_free(first);
  std::free(first);
  script.discard();
}

// The next feature id comes from the server's hook with the stream's layer and the
// count asked; without the hook, or without a layer, -1.
int64_t fid_hook(void* ctx, int32_t layer_id, int32_t count, DB_INSTANCE* inst) {
  auto* seen = static_cast<std::string*>(ctx);
  *seen = std::to_string(layer_id) + "/" + std::to_string(count) + (inst ? "/inst" : "/none");
  return 5000 + count;
}

TEST_F(OraStreamTest, NextFeatureIdThroughTheServersHook) {
  open();
  QO_LAYER layer{};
  layer.layer_id = 12;
  EXPECT_EQ(db_stream_get_next_fid(stream, 1), -1);  // no hook
  std::string seen;
  inst.common.hooks.server_context = &seen;
  inst.common.hooks.layer_id_range_get = fid_hook;
  EXPECT_EQ(db_stream_get_next_fid(stream, 1), -1);  // no layer
  stream->common.layer = &layer;
  EXPECT_EQ(db_stream_get_next_fid(stream, 400), 5400);
  EXPECT_EQ(seen, "12/400/inst");
  // A count of 0 is passed on to the hook unchanged, not refused.
  EXPECT_EQ(db_stream_get_next_fid(stream, 0), 5000);
  // layer and seen are locals that end before TearDown frees the stream, so the stream and the
  // instance must stop pointing at them here.
  stream->common.layer = nullptr;
  inst.common.hooks = DB_INSTANCE_HOOKS{};
}

// The stream's copy of a query description: tables, columns, clauses and joins kept as
// given; pagination only from 12.1 on; no description -259; a keyset -442 until the
// connection has made its keyset table; a refused copy keeps the one before; the close frees it.
TEST_F(OraStreamTest, QueryDescriptionCopy) {
  open();
  const VYRWCHAR* tables[] = {u"SCOTT.ROADS", u"rivers"};
  const VYRWCHAR* columns[] = {u"NAME", u"SHAPE"};
  const DB_QUERY_JOIN join{0, u"ROADS", 1, nullptr, u"ON ROADS.ID = RIVERS.ID", 0, u"RIVERS"};
  DB_KEYSET_RESTRICTION keyset{7, u"ID", u"ROADS", u"ROADS.ID"};
  // Builds a new description for each case, so a pagination or keyset setting cannot carry over
  // into the next.
  auto query = [&] {
    DB_QUERYINFO q{};
    q.table_count = 2;
    q.tables = tables;
    q.column_count = 2;
    q.columns = columns;
    q.where = u"NAME LIKE 'A%'";
    q.postfix = u"ORDER BY NAME OFFSET ? ROWS FETCH NEXT ? ROWS ONLY";
    q.join_count = 1;
    q.joins = &join;
    q.query_kind = 3;
    return q;
  };
  // The rows depend on their order: each refusal is checked against the copy made by the last
  // accepted row before it.
  struct Case {
    const char* what;
    bool paginate, keyset, none;
    int32_t release;
    const char16_t* keyset_table;
    int32_t rc;
  } cases[] = {
      {"a plain copy", false, false, false, 16, u"", 0},
      {"pagination before 12.1", true, false, false, 16, u"", QO_OPERATION_NOT_AVAILABLE},
      {"pagination from 12.1", true, false, false, 17, u"", 0},
      {"a keyset without a keyset table", false, true, false, 17, u"", QO_NO_KEYSET_TABLE},
      {"a keyset with the keyset table", false, true, false, 17, u"SCOTT.KEYSET_412", 0},
      {"no description", false, false, true, 17, u"SCOTT.KEYSET_412", QO_NO_QUERY_INFO},
  };
  const OraQueryInfo* kept = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inst.dbms_release = c.release;
    inst.keyset_table = c.keyset_table;
    DB_QUERYINFO q = query();
    q.paginate = c.paginate;
    // Set in every case, though the copy takes the offset only when pagination is on: 20 then,
    // otherwise 0.
    q.row_offset = 20;
    q.row_limit = 10;
    if (c.keyset) q.keyset = &keyset;
    EXPECT_EQ(db_stream_copy_query_info(stream, c.none ? nullptr : &q), c.rc);
    if (c.rc != 0) {
      // Compares the pointer itself: a refusal must come before the old copy is freed or replaced.
      // The refused pagination row, for example, still finds the copy from the plain row.
      EXPECT_EQ(stream->query.info, kept);  // the copy before stays
      continue;
    }
    const OraQueryInfo* info = stream->query.info;
    ASSERT_NE(info, nullptr);
    kept = info;
    EXPECT_EQ(info->tables, (std::vector<std::u16string>{u"SCOTT.ROADS", u"rivers"}));
    EXPECT_EQ(info->columns.size(), 2u);
    EXPECT_EQ(info->where, u"NAME LIKE 'A%'");
    EXPECT_EQ(info->postfix, u"ORDER BY NAME OFFSET ? ROWS FETCH NEXT ? ROWS ONLY");
    ASSERT_EQ(info->joins.size(), 1u);
    EXPECT_EQ(info->joins[0].condition, u"ON ROADS.ID = RIVERS.ID");
    EXPECT_EQ(info->paginate, c.paginate ? 1 : 0);
    EXPECT_EQ(info->row_offset, c.paginate ? 20 : 0);
    EXPECT_EQ(stream->fetch.requested_fetch_kind, 3);
    // Copying a description does not set the stream's keyset, not even in the row that supplies
    // one.
    EXPECT_EQ(stream->keyset_id, -1);
  }
  DB_stream_close(stream, 0, 0);
  EXPECT_EQ(stream->query.info, nullptr);
}

}  // namespace ora_stream_test
