// Values that do not go through one buffer: LONG and LONG RAW values handed over and
// read in pieces, RETURNING ... INTO through a dynamic bind's callbacks, and object
// values bound and defined; and the prepare that reports into a stream.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "statement/ora_error.h"
#include "statement/ora_vya.h"
#include "stream/ora_stream.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/oci/scripted.h"
#include "ora_test_instance.h"

namespace {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;
using vyr::ora::testing::w;

using OraVyaPiecesTest = OraInstanceTest;

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(OraVyaPiecesTest, ALongValueIsHandedOverPieceByPieceAndBoundWhole) {
  const char* sql = "UPDATE notes SET body = :body WHERE id = 3";
  script.expect(sql);
  script.pieces({":body first 10=hello", ":body next 2= ", ":body last 10=world"});
  script.binds({":body 8/1000000=hello world"});
  vya.bind_count = 1;
  ASSERT_EQ(prepare(sql), 0);
  ASSERT_EQ(db_vya_bind_dynamic(&vya, ":body", nullptr, 1000000, SQLT_LNG, 0, nullptr, nullptr), 0);
  std::u16string first = u"hello", middle = u" ", last = u"world";
  uint32_t len = 0;
  ASSERT_EQ(db_vya_execute_default(&vya, 1), 99);
  EXPECT_EQ(db_vya_set_piece(&vya, first.data(), 10, nullptr, &len, nullptr), OCI_SUCCESS);
  EXPECT_EQ(len, 10u);
  // The handle OCI named is kept: the bind just made.
  EXPECT_EQ(vya.piece_handle, static_cast<void*>(vya.binds[0]));
  ASSERT_EQ(db_vya_execute_default(&vya, 1), 99);
  EXPECT_EQ(db_vya_set_piece(&vya, middle.data(), 2, nullptr, &len, nullptr), OCI_SUCCESS);
  ASSERT_EQ(db_vya_execute_default(&vya, 1), 99);
  EXPECT_EQ(db_vya_set_last_piece(&vya, last.data(), 10, nullptr, &len, nullptr), OCI_SUCCESS);
  EXPECT_EQ(db_vya_execute_default(&vya, 1), 0);
  EXPECT_EQ(script.counts().executes, 1);  // one execution, however many pieces
}

TEST_F(OraVyaPiecesTest, APieceGivenStraightToABindNeedsNoAsking) {
  const char* sql = "INSERT INTO docs (body) VALUES (:doc)";
  script.expect(sql);
  script.pieces({":doc one 3=x'616263'"});
  script.binds({":doc 24/70000=x'616263'"});
  vya.bind_count = 1;
  ASSERT_EQ(prepare(sql), 0);
  ASSERT_EQ(db_vya_bind_dynamic(&vya, ":doc", nullptr, 70000, SQLT_LBI, 0, nullptr, nullptr), 0);
  unsigned char raw[] = {'a', 'b', 'c'};
  uint32_t len = 3;
  ASSERT_EQ(db_vya_set_bind_piece(&vya, 1, raw, &len, nullptr, nullptr, OCI_ONE_PIECE), OCI_SUCCESS);
  EXPECT_EQ(db_vya_execute_default(&vya, 1), 0);
  // A position no bind took is refused, not handed to OCI.
  EXPECT_EQ(db_vya_set_bind_piece(&vya, 2, raw, &len, nullptr, nullptr, OCI_ONE_PIECE), QO_INVALID_POINTER);
}

TEST_F(OraVyaPiecesTest, ALongRawColumnIsDefinedUnboundedAndReadInPieces) {
  const char* sql = "SELECT id, image FROM scans";
  script.expect(sql);
  script.row({"7", "abcdefghij"});
  script.row({"8", "xy"});
  script.defines({"1 3/4", "2 24/2147483647"});
  script.pieces({"@2 first 4", "@2 next 4", "@2 next 2", "@2 first 2"});
  vya.define_count = 2;
  ASSERT_EQ(prepare(sql), 0);
  int32_t id = 0;
  ASSERT_EQ(db_vya_define_by_pos(&vya, 1, &id, 4, SQLT_INT, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(db_vya_define_by_pos(&vya, 2, nullptr, 0, SQLT_LBI, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(db_vya_execute(&vya, 0), 0);

  // Each row: 99 until the piece that holds the value's last byte.
  struct Row {
    int32_t id;
    std::string image;
  } rows[] = {{7, "abcdefghij"}, {8, "xy"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.image);
    std::string got;
    int32_t rc = db_vya_fetch(&vya, 1);
    while (rc == 99) {
      char piece[4];
      uint32_t len = 0;
      ASSERT_EQ(db_vya_set_piece(&vya, piece, sizeof piece, nullptr, &len, nullptr), OCI_SUCCESS);
      rc = db_vya_fetch(&vya, 1);
      got.append(piece, len);
    }
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(id, r.id);
    EXPECT_EQ(got, r.image);
  }
  EXPECT_EQ(db_vya_fetch(&vya, 1), 1403);
  EXPECT_EQ(vya.row_count, 2);
}

// RETURNING ... INTO: the in-callback gives no value, the out-callback the buffers of the
// record's dynamic area (or the external context), one per returned row.
struct Returned {
  int64_t ids[4] = {};
  uint32_t lengths[4] = {};
  int16_t inds[4] = {};
  void* context = nullptr;
  ub4 rows = 0;  // OCI_ATTR_ROWS_RETURNED as the first value's callback reads it
};
Returned returned;

sb4 no_value(void*, OCIBind*, ub4, ub4, void** buf, ub4* alen, ub1* piece, void** ind) {
  static sb2 null_ind = -1;
  *buf = nullptr;
  *alen = 0;
  *piece = OCI_ONE_PIECE;
  *ind = &null_ind;
  return OCI_CONTINUE;
}

sb4 into_ids(void* ctx, OCIBind* bind, ub4, ub4 index, void** buf, ub4** alen, ub1* piece, void** ind, ub2** rcode) {
  if (index == 0) OCIAttrGet(bind, OCI_HTYPE_BIND, &returned.rows, nullptr, OCI_ATTR_ROWS_RETURNED, nullptr);
  returned.context = ctx;
  returned.lengths[index] = sizeof(int64_t);
  *buf = &returned.ids[index];
  *alen = &returned.lengths[index];
  *piece = OCI_ONE_PIECE;
  *ind = &returned.inds[index];
  *rcode = nullptr;
  return OCI_CONTINUE;
}

TEST_F(OraVyaPiecesTest, ReturningIntoGoesThroughTheCallbacksWithTheRecordsContext) {
  const char* sql = "UPDATE parcels SET owner = 'KIM' WHERE zone = :zone RETURNING objectid INTO :oid";
  int external = 0;
  struct Case {
    bool external;
    std::vector<const char*> ids;
  } cases[] = {{false, {"41", "42"}}, {true, {"43"}}, {false, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ids.size());
    returned = Returned{};
    script.expect(sql);
    script.binds({":zone 3/4=5; :oid 3/8=<null>"});
    script.returning(":oid", c.ids);
    script.row_count(long(c.ids.size()));
    db_vya_free(&vya);
    db_vya_init(&inst, &vya);
    vya.bind_count = 2;
    vya.dynamic_context = &external;
    vya.dynamic_context_set = c.external ? 1 : 0;
    ASSERT_EQ(prepare(sql), 0);
    int32_t zone = 5;
    ASSERT_EQ(db_vya_bind_by_name(&vya, ":zone", &zone, 4, SQLT_INT, nullptr, nullptr), 0);
    ASSERT_EQ(db_vya_bind_dynamic(&vya, ":oid", nullptr, 8, SQLT_INT, 1, no_value, into_ids), 0);
    ASSERT_EQ(db_vya_execute(&vya, 1), 0);
    EXPECT_EQ(vya.row_count, long(c.ids.size()));
    for (size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(returned.ids[i], std::stoll(c.ids[i]));
    EXPECT_EQ(returned.rows, ub4(c.ids.size()));
    if (!c.ids.empty()) {
      EXPECT_EQ(returned.context, c.external ? static_cast<void*>(&external) : static_cast<void*>(&vya.dynamic));
    }
    EXPECT_EQ(script.faults(), "");
  }
}

// The buffers the stream code hangs in the dynamic area are the record's to free, once:
// the sanitizer build reports a leak or a second free.
TEST_F(OraVyaPiecesTest, TheDynamicBuffersGoWithTheRecord) {
  for (bool close_first : {false, true}) {
    SCOPED_TRACE(close_first ? "closed, then freed" : "freed twice");
    db_vya_free(&vya);
    db_vya_init(&inst, &vya);
    DB_VYA_DYNAMIC& d = vya.dynamic;
    d.allocated = 3;
    d.used = 2;
    d.values = static_cast<void**>(std::calloc(3, sizeof(void*)));
    d.indicators = static_cast<int16_t**>(std::calloc(3, sizeof(int16_t*)));
    d.lengths = static_cast<uint32_t**>(std::calloc(3, sizeof(uint32_t*)));
    d.rcodes = static_cast<uint16_t**>(std::calloc(3, sizeof(uint16_t*)));
    for (int i = 0; i < 2; ++i) {
      d.values[i] = std::malloc(64);
      d.indicators[i] = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * 4));
      d.lengths[i] = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * 4));
      d.rcodes[i] = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * 4));
    }
    if (close_first) db_vya_close(&vya);
    db_vya_free(&vya);
    db_vya_free(&vya);
    EXPECT_EQ(vya.dynamic.values, nullptr);
    EXPECT_EQ(vya.dynamic.allocated, 0);
    db_vya_init(&inst, &vya);
  }
}

TEST_F(OraVyaPiecesTest, ObjectsAreBoundAndDefinedAsTheirType) {
  const OCIType* geometry = script.type("MDSYS.SDO_GEOMETRY");
  const char* insert = "INSERT INTO parcels (objectid, shape) VALUES (:oid, :shape)";
  script.expect(insert);
  script.binds({":oid 3/4=1; :shape 108/0=MDSYS.SDO_GEOMETRY(2001, 4326, MDSYS.SDO_POINT_TYPE(1, 2, NULL), NULL, NULL)"});
  script.binds({":oid 3/4=2; :shape 108/0=<null>"});
  vya.bind_count = 2;
  ASSERT_EQ(prepare(insert), 0);
  int32_t oid = 1;
  void* point = script.object("MDSYS.SDO_GEOMETRY", "2001, 4326, MDSYS.SDO_POINT_TYPE(1, 2, NULL), NULL, NULL");
  // The object's own indicator structure, as OCIObjectGetInd gives it.
  void* indp = nullptr;
  ASSERT_EQ(OCIObjectGetInd(inst.own.environment, inst.own.error, point, &indp), OCI_SUCCESS);
  sb2& ind = *static_cast<sb2*>(indp);
  ASSERT_EQ(db_vya_bind_by_name(&vya, ":oid", &oid, 4, SQLT_INT, nullptr, nullptr), 0);
  ASSERT_EQ(db_vya_bind_object(&vya, ":shape", geometry, &point, SQLT_NTY, &indp), 0);
  ASSERT_EQ(db_vya_execute(&vya, 1), 0);
  // The same variables bound again after the execute: a NULL geometry by its indicator.
  oid = 2;
  ind = -1;
  ASSERT_EQ(db_vya_bind_by_name(&vya, ":oid", &oid, 4, SQLT_INT, nullptr, nullptr), 0);
  ASSERT_EQ(db_vya_bind_object(&vya, ":shape", geometry, &point, SQLT_NTY, &indp), 0);
  ASSERT_EQ(db_vya_execute(&vya, 1), 0);

  const char* query = "SELECT shape FROM parcels ORDER BY objectid";
  script.expect(query);
  script.row({"2003, 4326, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), MDSYS.SDO_ORDINATE_ARRAY(0, 0, 4, 4)"});
  script.row({nullptr});
  db_vya_free(&vya);
  db_vya_init(&inst, &vya);
  vya.define_count = 1;
  ASSERT_EQ(prepare(query), 0);
  void* shape = nullptr;
  void* shape_ind = nullptr;
  ASSERT_EQ(db_vya_define_object(&vya, 1, geometry, &shape, SQLT_NTY, &shape_ind), 0);
  ASSERT_EQ(db_vya_execute(&vya, 0), 0);
  ASSERT_EQ(db_vya_fetch(&vya, 1), 0);
  EXPECT_EQ(script.object_value(shape),
            "MDSYS.SDO_GEOMETRY(2003, 4326, NULL, MDSYS.SDO_ELEM_INFO_ARRAY(1, 1003, 3), "
            "MDSYS.SDO_ORDINATE_ARRAY(0, 0, 4, 4))");
  ASSERT_NE(shape_ind, nullptr);
  EXPECT_EQ(*static_cast<sb2*>(shape_ind), 0);
  const void* first = shape;
  ASSERT_EQ(db_vya_fetch(&vya, 1), 0);
  EXPECT_EQ(shape, first);  // the object is used again
  EXPECT_EQ(*static_cast<sb2*>(shape_ind), -1);
  EXPECT_EQ(db_vya_fetch(&vya, 1), 1403);

  // An object define past the select list is refused as any define is.
  EXPECT_EQ(db_vya_define_object(&vya, 2, geometry, &shape, SQLT_NTY, &shape_ind), QO_DB_IO_ERROR);
  EXPECT_NE(log_text().find("db_vya_define_by_pos Error: ndfn_cols = 1, pos = 2"), std::string::npos);
}

TEST_F(OraVyaPiecesTest, AnObjectBindTheConnectionRefusesAnswersItsCode) {
  const char* sql = "INSERT INTO docs (doc) VALUES (:doc)";
  script.expect(sql);
  vya.bind_count = 1;
  ASSERT_EQ(prepare(sql), 0);
  void* doc = nullptr;
  // No type descriptor: the connection's error handle holds the refusal.
  EXPECT_EQ(db_vya_bind_object(&vya, ":doc", nullptr, &doc, SQLT_NTY, nullptr), 22303);
  EXPECT_EQ(vya.last_status, 22303);
}

// The stream's prepare: the stream's extended error holds the refusal; a few codes keep
// the prepare's own answer, the others also get the stream's line.
TEST_F(OraVyaPiecesTest, AStreamsPrepareReportsIntoTheStream) {
  struct Case {
    int oracle;
    size_t prepare_lines;  // "OCIStmtPrepare Error" lines: the prepare's, and the stream's for the others
  } cases[] = {{942, 1}, {904, 1}, {1453, 1}, {1722, 2}, {6550, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oracle);
    const char* sql = "SELECT a FROM t";
    script.expect(sql);
    script.fail_prepare(c.oracle, "scripted refusal");
    DB_STREAM stream{};
    stream.common.instance = &inst;
    const size_t before = count_of(log_text(), "OCIStmtPrepare Error (" + std::to_string(c.oracle) + ")");
    EXPECT_EQ(db_stream_prepare_stmt(&stream, &vya, w(sql).c_str()), QO_DB_IO_ERROR);
    EXPECT_EQ(stream.common.xerr.code, QO_DB_IO_ERROR);
    EXPECT_EQ(stream.common.xerr.dbms_code, c.oracle);
    EXPECT_NE(vyr::core::narrow(stream.common.xerr.message).find("scripted refusal"), std::string::npos);
    const std::string log = log_text();
    EXPECT_EQ(count_of(log, "OCIStmtPrepare Error (" + std::to_string(c.oracle) + ")") - before, c.prepare_lines);
    EXPECT_NE(log.find("db_stream_prepare_stmt::db_vya_prepare_stmt: Error parsing SQL statement: SELECT a FROM t."),
              std::string::npos);
    script.reset();
  }
  // A prepare that succeeds leaves the stream's record alone.
  script.expect("SELECT b FROM t");
  DB_STREAM stream{};
  stream.common.instance = &inst;
  EXPECT_EQ(db_stream_prepare_stmt(&stream, &vya, u"SELECT b FROM t"), 0);
  EXPECT_EQ(stream.common.xerr.code, 0);
}

TEST_F(OraVyaPiecesTest, AStreamsDbmsErrorGoesToTheStreamAndTheInstanceLog) {
  DB_STREAM stream{};
  stream.common.instance = &inst;
  DB_OCI_ERROR e{};
  e.code = 1722;
  vyr::core::wcopy(e.message, DB_XERR_MSG_LEN, u"ORA-01722: invalid number");
  db_stream_set_dbms_error(&stream, &e);
  EXPECT_EQ(stream.common.xerr.code, QO_DB_IO_ERROR);
  EXPECT_EQ(stream.common.xerr.dbms_code, 1722);
  EXPECT_EQ(std::u16string(stream.common.xerr.message), u"ORA-01722: invalid number");
  EXPECT_EQ(inst.common.xerr.code, 0);  // the instance's record is not touched
  EXPECT_NE(log_text().find("VYR_Oracle Error: 1722  ORA-01722: invalid number"), std::string::npos);
  db_stream_set_dbms_error(nullptr, &e);  // harmless
}

}  // namespace
