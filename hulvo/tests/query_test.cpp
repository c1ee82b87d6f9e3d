// Query streams against the fake back-end: definition replies, execution reply timing,
// rows through buffers (carry-over, many buffers, long values in pieces), the single-row
// fetch, spatial filters and the refusals of client SQL.
#include <cstring>
#include <string>
#include <vector>

#include <vyr/chan/stream_buffer.h>
#include <vyr/client/query.h>
#include <vyr/errors.h>
#include <vyr/shape/feature.h>
#include <vyr/shape/shape.h>

#include "harness.h"

namespace {

using vyr::client::ColumnInfo;

// Fixture for tests that each start their own server and client over one shared fake back-end. The
// back-end is steered by named settings and observed through its call log, so whatever a test sets
// stays until the next fake_be_reset.
class QueryStreams : public ::testing::Test {
 protected:
  // Tests that loop over cases call fake_be_reset again, which also drops the registration_id set
  // here. A case that depends on it has to set it once more after its own reset.
  void SetUp() override {
    fake_be_reset();
    fake_be_set("registration_id", "5");
  }
  // Searches the log from its start, by substring, so it cannot tell which request made the call.
  // Where that matters, a test notes the log's size before the request and searches only from
  // there.
  static bool called(const std::string& what) { return fake_be_call_log().find(what) != std::string::npos; }

  // A connection of the given client release with one open stream.
  struct Conn {
    // Declared ahead of the client because members are built in declaration order and the client
    // is obtained from this server. Destruction runs the other way, client first.
    ReadyServer s{5};
    Client c = s.cl();
    int32_t stream = -1;
    // The release is announced before the stream is created, since several replies change their
    // layout with it. The checks are EXPECT because ASSERT cannot be used in a constructor, so a
    // failure here is recorded but the test goes on.
    explicit Conn(int32_t release = 103006) {
      EXPECT_EQ(0, c.client_release_set(release));
      int32_t out[5] = {};
      EXPECT_EQ(0, c.stream_create(out));
      stream = out[0];
    }
  };

  // Only pointers are stored: the table and column arrays and the where text must outlive every
  // request that uses the result. The table count is 1; a test with more tables overwrites it
  // afterwards.
  static DB_QUERYINFO layer_query(const VYRWCHAR* const* tables, const VYRWCHAR* const* columns, int32_t ncols,
                                  const VYRWCHAR* where = nullptr) {
    DB_QUERYINFO q{};
    q.table_count = 1, q.tables = tables, q.column_count = ncols, q.columns = columns, q.where = where;
    return q;
  }

  // Every row of an executed query through request 52: the integer of column 0 of each
  // row, the number of buffers and the error the buffers carried.
  struct Rows {
    std::vector<int32_t> ids;
    int32_t buffers = 0;
    int32_t error = 0;
  };
  // Drains the stream until a buffer is marked as the last. An error does not end the loop, so
  // rows delivered before a failure are still collected.
  static Rows fetch_all(Client& c, int32_t stream, const ColumnInfo& info) {
    Rows out;
    BufferedRows r(c, info.defs);
    // The limit turns a stream that never reports its last buffer into a failed comparison instead
    // of a hang.
    for (int guard = 0; guard < 10000; ++guard) {
      vyr::client::FetchedBuffer f;
      EXPECT_EQ(0, r.fetch(c, stream, &f));
      ++out.buffers;
      // A later buffer without an error leaves the stored code alone, so zero at the end means
      // that no buffer carried one.
      if (f.error) out.error = f.error;
      while (r.next_row()) out.ids.push_back(*static_cast<int32_t*>(r.values[0]));
      // A row can also arrive beside the buffer. It is appended after the buffer's own rows, and
      // the tests that compare ids in order depend on that position.
      if (f.out_of_band) out.ids.push_back(*static_cast<int32_t*>(r.oob.values[0]));
      // Tested only after the rows are taken, because the last buffer may itself carry rows.
      if (f.last) break;
    }
    return out;
  }
};

const VYRWCHAR* kParcels[] = {u"gis.parcels"};
// Tests pass a smaller count to use only the front of this list: 1 gives objectid alone, 2 adds
// name.
const VYRWCHAR* kCols3[] = {u"objectid", u"name", u"shape"};

TEST_F(QueryStreams, LayerQueryDescribesExecutesAndDeliversEveryRow) {
  fake_be_set("query_rows", "5");
  fake_be_set("layer_eflags", "2");
  Conn k;
  ColumnInfo info;
  DB_QUERYINFO q = layer_query(kParcels, kCols3, 3, u"zone = 'A'");
  ASSERT_EQ(0, vyr::client::stream_query(k.c, SVR_REQ_STREAM_QUERY, k.stream, q, &info));
  ASSERT_EQ(3u, info.defs.size());
  ASSERT_EQ(1u, info.shapes.size());
  // Columns count from zero, so 2 is shape in the list objectid, name, shape. The eflags of 2 on
  // the next line is the layer_eflags setting coming back.
  EXPECT_EQ(2, info.shapes[0].column);
  EXPECT_EQ(2, info.shapes[0].eflags);
  EXPECT_EQ(100, info.shapes[0].primary.ref.xyunits);
  EXPECT_TRUE(called("DB_stream_init_query_layer tables=gis.parcels columns=objectid,name,shape where=zone = 'A' "
                     "kind=4 state_tables=1 log=none"))
      << fake_be_call_log();
  ASSERT_EQ(0, vyr::client::stream_execute(k.c, k.stream));
  Rows r = fetch_all(k.c, k.stream, info);
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 5}), r.ids);
  EXPECT_EQ(0, r.error);
  k.s.disconnect_and_join();
}

TEST_F(QueryStreams, ResultOfManyBuffersArrivesWholeAndInOrder) {
  fake_be_set("query_rows", "3000");
  fake_be_set("query_columns", "objectid:2,name:5:200");
  Conn k;
  ColumnInfo info;
  const VYRWCHAR* cols[] = {u"objectid", u"name"};
  DB_QUERYINFO q = layer_query(kParcels, cols, 2);
  ASSERT_EQ(0, vyr::client::stream_query(k.c, SVR_REQ_STREAM_QUERY_WITH_INFO2, k.stream, q, &info));
  ASSERT_EQ(0, vyr::client::stream_execute(k.c, k.stream));
  Rows r = fetch_all(k.c, k.stream, info);
  ASSERT_EQ(3000u, r.ids.size());
  // The fake numbers its rows from 1, so position i must hold i + 1. The size was asserted first,
  // which keeps the index in range.
  for (int32_t i = 0; i < 3000; ++i) ASSERT_EQ(i + 1, r.ids[size_t(i)]) << "a row lost or doubled at " << i;
  // At least four buffers are required. With fewer, the test would hardly exercise the carrying of
  // rows from one buffer into the next.
  EXPECT_GT(r.buffers, 3);
  k.s.disconnect_and_join();
}

// When the code comes: before any fetch on DBMSs that answer at once, after the first
// fill on the others, which then report a fill failure as the execute's code.
TEST_F(QueryStreams, ExecuteReplyTimingByDbms) {
  // One run per line: what the back-end does, then what the client must see. The ids and the
  // buffer error are compared only when the execute is expected to succeed.
  struct Case {
    const char* name;
    int64_t dbms;
    // The fail_row counts from zero and -1 means no failure. With two rows, 1 still delivers id 1
    // before the error, while 0 delivers nothing.
    int64_t rows, fail_row, execute_rc;
    int32_t want_rc;
    std::vector<int32_t> want_ids;
    int32_t want_buffer_error;
  } cases[] = {
      {"answers at once, rows", 11, 2, -1, 0, 0, {1, 2}, 0},
      {"answers at once, fill fails: the buffer carries it", 11, 2, 1, 0, 0, {1}, QO_DB_IO_ERROR},
      {"answers after the fill, fill fails", 1, 2, 0, 0, QO_DB_IO_ERROR, {}, 0},
      {"answers after the fill, rows", 5, 2, -1, 0, 0, {1, 2}, 0},
      {"no rows", 11, 0, -1, 0, 0, {}, 0},
      {"outside the geographic range is an empty result", 11, 2, -1, QO_OUTSIDE_GEOGRAPHIC_RANGE, 0, {}, 0},
      {"outside the geographic range, answering after the fill", 1, 2, -1, QO_OUTSIDE_GEOGRAPHIC_RANGE, 0, {}, 0},
      {"execute fails", 11, 2, -1, QO_DB_IO_ERROR, QO_DB_IO_ERROR, {}, 0},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    fake_be_reset();
    fake_be_set("registration_id", "5");
    fake_be_set_int("dbms_id", t.dbms);
    fake_be_set_int("query_rows", t.rows);
    fake_be_set_int("fetch_fail_row", t.fail_row);
    // A setting named after a back-end call gives that call's result. For
    // QO_OUTSIDE_GEOGRAPHIC_RANGE the client must get 0 and no rows, although query_rows is 2.
    fake_be_set_int("DB_stream_execute_query", t.execute_rc);
    fake_be_set("query_columns", "objectid:2");
    Conn k;
    ColumnInfo info;
    const VYRWCHAR* cols[] = {u"objectid"};
    ASSERT_EQ(0, vyr::client::stream_query(k.c, SVR_REQ_STREAM_QUERY, k.stream, layer_query(kParcels, cols, 1),
                                           &info));
    ASSERT_EQ(t.want_rc, vyr::client::stream_execute(k.c, k.stream, nullptr, SVR_REQ_STREAM_EXECUTE_QUERY));
    // After a failed execute there is nothing to fetch. Where the DBMS answers after the first
    // fill, the fill's failure has already been seen as the execute's code.
    if (t.want_rc == 0) {
      Rows r = fetch_all(k.c, k.stream, info);
      EXPECT_EQ(t.want_ids, r.ids);
      EXPECT_EQ(t.want_buffer_error, r.error);
    }
    k.s.disconnect_and_join();
  }
}

// A statement without result columns is committed before the client hears anything, and
// a failed commit is what the client hears.
TEST_F(QueryStreams, StatementWithoutColumnsIsCommittedBeforeItsCode) {
  for (int64_t commit_rc : {int64_t(0), int64_t(QO_DB_IO_ERROR)}) {
    SCOPED_TRACE(commit_rc);
    fake_be_reset();
    // The describe's code must not reach the client as an error: the prepare below answers 0 with
    // an empty column list, and that is how the client learns that no rows will come.
    fake_be_set_int("DB_stream_describe_sql", QO_NOTHING_TO_DESCRIBE);
    fake_be_set_int("DB_trans_def_commit", commit_rc);
    Conn k;
    ColumnInfo info;
    ASSERT_EQ(0, vyr::client::stream_prepare_sql(k.c, k.stream, u"update gis.parcels set zone = 'B'", {}, &info));
    EXPECT_TRUE(info.defs.empty());
    // The execute itself succeeds in both runs, so the code compared here can only be the
    // commit's.
    EXPECT_EQ(int32_t(commit_rc), vyr::client::stream_execute(k.c, k.stream));
    EXPECT_TRUE(called("DB_trans_def_commit"));
    k.s.disconnect_and_join();
  }
}

TEST_F(QueryStreams, PreparedSqlTakesParameterDescriptionsAndValuesFromNewClients) {
  // The two releases sit on either side of the change: 89300 is the last without parameter
  // descriptions, 89301 the first with them.
  struct Case {
    int32_t release;
    bool descriptions;
  } cases[] = {{89300, false}, {89301, true}};
  for (const Case& t : cases) {
    SCOPED_TRACE(t.release);
    fake_be_reset();
    fake_be_set("query_columns", "objectid:2,shape:8");
    Conn k(t.release);
    ColumnInfo info;
    // Handed to the prepare for both releases. For the older one the descriptions must not arrive
    // at the back-end, which the check on DB_stream_set_parameter_info shows.
    std::vector<DB_INPUT_DESC> params = {{DB_CT_INTEGER, 4}};
    ASSERT_EQ(0, vyr::client::stream_prepare_sql(k.c, k.stream, u"select objectid, shape from gis.parcels where objectid > ?",
                                                 params, &info));
    ASSERT_EQ(1u, info.shapes.size());
    EXPECT_EQ(41, info.shapes[0].extra) << "the describe's per-column value";
    EXPECT_EQ(t.descriptions, called("DB_stream_set_parameter_info 1 2"));
    // The parameter value refers to this variable by address, and the row below refers to both
    // arrays the same way, so all of them must live until the execute returns.
    int32_t value = 1;
    DB_PARAM_VALUE pv{&value, DB_IND_VALUE};
    MUB_ROW p{};
    // For the old release the count is 0, so the row announces no parameters even though its
    // pointers are set.
    p.param_count = t.descriptions ? 1 : 0, p.params = params.data(), p.param_values = &pv;
    ASSERT_EQ(0, vyr::client::stream_execute(k.c, k.stream, &p));
    Rows r = fetch_all(k.c, k.stream, info);
    // No query_rows is set after the reset, so three is the fake's own row count. It does not
    // evaluate the condition, which is why both releases expect the same number.
    EXPECT_EQ(3u, r.ids.size());
    k.s.disconnect_and_join();
  }
}

// Client SQL reaches the DBMS as one statement: no second statement and nothing hidden
// behind a comment (quoted text excepted).
TEST_F(QueryStreams, ClientSqlWithSecondStatementOrCommentIsRefused) {
  struct Case {
    const char16_t* text;
    int32_t rc;
  } cases[] = {
      {u"select objectid from gis.parcels; drop table gis.parcels", QO_SQL_SYNTAX_ERROR},
      {u"select objectid from gis.parcels -- where owner = 'editor1'", QO_SQL_SYNTAX_ERROR},
      {u"select objectid from gis.parcels /* hidden */", QO_SQL_SYNTAX_ERROR},
      {u"select objectid from gis.parcels where name = 'a;b -- /* c'", 0},
      {u"select objectid from gis.parcels where name = 'open", QO_SQL_SYNTAX_ERROR},
  };
  // One stream serves all the texts, so the accepted fourth one also shows that three refusals
  // left it usable.
  Conn k;
  for (const Case& t : cases) {
    SCOPED_TRACE(std::string(t.text, t.text + std::char_traits<char16_t>::length(t.text)));
    ColumnInfo info;
    // Without this mark, the prepare logged for an accepted text would be found again for the
    // refused one that follows it.
    size_t before = fake_be_call_log().size();
    EXPECT_EQ(t.rc, vyr::client::stream_prepare_sql(k.c, k.stream, t.text, {}, &info));
    EXPECT_EQ(t.rc == 0, fake_be_call_log().substr(before).find("DB_stream_prepare_sql") != std::string::npos);
    // The same text as a layer query's where clause.
    std::u16string where = t.text;
    where = where.substr(where.find(u"from gis.parcels") + 16);
    // The 16 is the length of "from gis.parcels", so the clause starts right behind the table
    // name. The first text leaves "; drop table gis.parcels". A text ending at the table name
    // would leave nothing to try.
    if (where.empty()) continue;
    // The query keeps the pointer from c_str(), so the string must stay unchanged until the
    // request below has been made.
    DB_QUERYINFO q = layer_query(kParcels, kCols3, 3, where.c_str());
    EXPECT_EQ(t.rc, vyr::client::stream_query(k.c, SVR_REQ_STREAM_QUERY, k.stream, q, &info));
  }
  k.s.disconnect_and_join();
}

// Long values that do not fit a buffer: the part in the buffer and request 51's pieces
// together are the value; request 51 cuts pieces of 60,000 bytes.
TEST_F(QueryStreams, LongValuesArriveWholeThroughBufferAndPieces) {
  // One byte below, at and above the piece size, and a value longer than two pieces: 130000 is
  // 60000 + 60000 + 10000 before the buffer's share is taken off.
  for (int64_t size : {int64_t(59999), int64_t(60000), int64_t(60001), int64_t(130000)}) {
    SCOPED_TRACE(size);
    fake_be_reset();
    fake_be_set("query_columns", "objectid:2,doc:6");
    fake_be_set("query_rows", "2");
    fake_be_set_int("blob_bytes", size);
    Conn k;
    ColumnInfo info;
    const VYRWCHAR* cols[] = {u"objectid", u"doc"};
    ASSERT_EQ(0, vyr::client::stream_query(k.c, SVR_REQ_STREAM_QUERY, k.stream, layer_query(kParcels, cols, 2), &info));
    ASSERT_EQ(0, vyr::client::stream_execute(k.c, k.stream));
    // Read by hand instead of through fetch_all, because the long value belongs to the current row
    // and has to be collected before the next SB_get_row.
    SB_BUFFER* b = nullptr;
    ASSERT_EQ(0, SB_init(SB_TYPE_TO_CLIENT, 0, 1 << 20, 1000, 0, k.c.channel(), &b));
    std::vector<void*> values(2);
    std::vector<int32_t> lengths(2);
    std::vector<int16_t> ind(2);
    // Holds bare pointers into the vectors above and into info.defs, so none of them may be
    // resized while rows are read.
    SB_ROW row{2, info.defs.data(), values.data(), lengths.data(), ind.data()};
    vyr::client::RowBlock oob(info.defs);
    int32_t rows = 0;
    for (int guard = 0; guard < 20; ++guard) {
      vyr::client::FetchedBuffer f;
      ASSERT_EQ(0, vyr::client::stream_fetch_buffer(k.c, k.stream, b, &oob.row, &f));
      while (SB_get_row(b, &row) == 0) {
        int32_t id = *static_cast<int32_t*>(values[0]);
        const void* part = nullptr;
        int64_t part_len = 0;
        int32_t brc = SB_get_blob(b, 1, &part, &part_len);
        // The buffer's part is copied first, since it is the beginning of the value; the pieces
        // from request 51 are appended behind it.
        std::vector<uint8_t> whole(static_cast<const uint8_t*>(part), static_cast<const uint8_t*>(part) + part_len);
        // This code says that the rest of the value is still with the server. With 0 the part is
        // already whole, and the length check below covers both ways.
        if (brc == SB_BLOBS_OUT_OF_BAND) {
          std::vector<uint8_t> rest;
          std::vector<int32_t> pieces;
          ASSERT_EQ(0, vyr::client::stream_get_blob(k.c, k.stream, 1, &rest, &pieces));
          for (int32_t p : pieces) EXPECT_LE(p, 60000);
          whole.insert(whole.end(), rest.begin(), rest.end());
        } else {
          ASSERT_EQ(0, brc);
        }
        ASSERT_EQ(size_t(size), whole.size()) << "row " << id;
        // Byte j of row id is (id - 1 + j) % 251: in row 2, byte 997 is 998 % 251 = 245. A dropped
        // or repeated piece of 60000 bytes would shift the pattern by 60000 % 251 = 11, so
        // sampling every 997th byte is enough to notice it.
        for (size_t j = 0; j < whole.size(); j += 997)
          ASSERT_EQ(uint8_t((id - 1 + int64_t(j)) % 251), whole[j]) << "row " << id << " byte " << j;
        ++rows;
      }
      if (f.last) break;
    }
    // Rows arriving out of band are not counted in this loop, so the total also shows that both
    // came through the buffer.
    EXPECT_EQ(2, rows);
    SB_free(b);
    k.s.disconnect_and_join();
  }
}

TEST_F(QueryStreams, GetBlobOnAColumnWithoutPendingValueSendsNothing) {
  fake_be_set("query_columns", "objectid:2");
  Conn k;
  ColumnInfo info;
  const VYRWCHAR* cols[] = {u"objectid"};
  ASSERT_EQ(0, vyr::client::stream_query(k.c, SVR_REQ_STREAM_QUERY, k.stream, layer_query(kParcels, cols, 1), &info));
  // Written field by field because no answer is to be read: the command, the stream and then the
  // column as a short.
  ASSERT_EQ(CH_write_command(k.c.channel(), SVR_REQ_STREAM_GET_BLOB), 0);
  ASSERT_EQ(CH_write_long(k.c.channel(), k.stream), 0);
  ASSERT_EQ(CH_write_short(k.c.channel(), 0), 0);
  // The next reply on the channel is the one of the next request.
  int32_t props = 0, id = 0;
  // Had the server sent anything for the blob request, this call would read it as its own reply
  // and fail or return out of step.
  ASSERT_EQ(0, k.c.connection_get_properties(&id, &props));
  k.s.disconnect_and_join();
}

// Request 57 builds its condition from the registration's names as quoted identifiers
// (never the client's text) and the row id width follows the client release.
TEST_F(QueryStreams, FetchRowByIdQuotesTheRegistrationAndReadsTheIdWidthByRelease) {
  // The second id needs the wide field: cut to 32 bits, 5000000000 would become 705032704 and the
  // expected condition would not appear in the log.
  struct Case {
    int32_t release;
    int64_t id;
    int64_t rows;
    int32_t rc;
    const char* where;
  } cases[] = {
      {89311, 42, 1, 0, "\"objectid\" = 42 kind=4"},
      {89312, 5000000000LL, 1, 0, "\"objectid\" = 5000000000 kind=4"},
      {89312, 7, 0, QO_ROW_NOEXIST, "\"objectid\" = 7 kind=4"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.release);
    fake_be_reset();
    fake_be_set("registration_id", "5");
    fake_be_set("query_columns", "objectid:2,shape:8");
    fake_be_set_int("query_rows", t.rows);
    Conn k(t.release);
    ColumnInfo info;
    // The row's definitions repeat the requested columns in the same order, as values are read
    // back by position.
    vyr::client::RowBlock row({DB_COLUMN_DEF{u"objectid", DB_CT_INTEGER, 0, 0, 0, 0},
                               DB_COLUMN_DEF{u"shape", DB_CT_SHAPE, 0, 0, 0, 0}});
    // The table name carries a closing quote and a condition of its own. The where text must still
    // be built from the registration's column name alone.
    EXPECT_EQ(t.rc, vyr::client::stream_fetch_row_by_id(k.c, k.stream, u"parcels\" or 1=1 --", t.id,
                                                        {u"objectid", u"shape"}, &info, &row.row));
    EXPECT_TRUE(called(t.where)) << fake_be_call_log();
    EXPECT_FALSE(called("1=1")) << "the client's table text reached the statement";
    if (t.rc == 0) {
      // The fake numbers its rows from 1 whatever id is asked for, so 1 is right even for id 42.
      // The id itself is checked through the logged condition.
      EXPECT_EQ(1, *static_cast<int32_t*>(row.values[0]));
      EXPECT_EQ(12, static_cast<COMPRESSED_FEATURE*>(row.values[1])->data_size);
    }
    // The stream stays usable.
    ASSERT_EQ(0, vyr::client::stream_query(k.c, SVR_REQ_STREAM_QUERY, k.stream, layer_query(kParcels, kCols3, 2),
                                           &info));
    k.s.disconnect_and_join();
  }
}

// A shape filter in the layer's reference (origin -1000, -1000, 100 units).
struct ShapeFilter {
  KxCoordRef* ref = nullptr;
  KxShape shape = nullptr;
  // Its shape field is the same handle as the member above and is not owned separately. Copying
  // this struct would make two destructors free one shape and one reference.
  QO_FILTER f{};
  char text[64] = "";  // the unknown system, as the fake's layer has
  // The default units match the layer's and method 2 is the relation filter; method 1 asks for
  // index order.
  explicit ShapeFilter(double units = 100, int32_t method = 2) {
    EXPECT_EQ(0, KxCoordRefCreate(&ref));
    // Stored coordinates are (value + 1000) * units, so with 100 units the rectangle from 0 to 10
    // becomes 100000 to 101000, the envelope expected in the back-end's log.
    EXPECT_EQ(0, KxCoordRefSetOriginsUnits(ref, -1000, -1000, units, 0, 1, 0, 1));
    ref->description = text;
    EXPECT_EQ(0, KxShapeCreate(ref, &shape));
    const double env[4] = {0, 0, 10, 10};
    EXPECT_EQ(0, KxShapeGenerateRectangle(env, shape));
    EXPECT_EQ(0, MUB_feature_compress(shape, KX_TYPE_AREA_FLAG));
    // Sizes are in bytes and include the terminator: 11 characters plus one, at two bytes each,
    // make 24, and "shape" makes 12.
    std::memcpy(f.table, u"gis.parcels", 24);
    std::memcpy(f.column, u"shape", 12);
    f.filter_kind = QO_FILTER_KIND_SHAPE, f.shape = shape, f.method = method, f.truth = 1;
  }
  ~ShapeFilter() {
    // The shape was created on the reference, so it goes first.
    KxShapeFree(shape);
    // The description points at this struct's own array, not at allocated memory, so it is
    // detached before the reference is freed.
    ref->description = nullptr;
    KxCoordRefFree(ref);
  }
};

TEST_F(QueryStreams, SpatialFilterRefusalsByDbmsStorageAndReference) {
  // The outcome depends on the combination of DBMS, layer storage, filter method and units; the
  // same index order filter passes on binary storage and is refused on PostGIS storage.
  struct Case {
    const char* name;
    int64_t dbms, eflags;
    double units;
    int32_t method;
    int16_t order;
    int32_t rc;
    // Compared as a substring, so an entry may give only the start of the logged call.
    const char* backend;  // the back-end call made, "" for none
  } cases[] = {
      {"relation filter", 11, 0, 100, 2, 0, 0, "DB_stream_set_spatial_constraints 1 1 env=100000,100000,101000"},
      {"index order on PostGIS storage", 11, 0x8000000, 100, 1, 0, QO_NO_INDEX_SEARCH, ""},
      {"index order on binary storage", 11, 0, 100, 1, 0, 0, "DB_stream_set_spatial_constraints 1"},
      {"index order on Informix", 2, 0, 100, 1, 0, QO_NO_INDEX_SEARCH, ""},
      {"index order on SQL Server geography", 5, 0x8000, 100, 1, 0, QO_NO_INDEX_SEARCH, ""},
      {"another reference than the layer's", 11, 0, 1000, 2, 0, QO_COORDREF_MISMATCH, ""},
      {"search order 1 keeps no envelope", 11, 0, 100, 2, 1, 0,
       "DB_stream_set_spatial_constraints 1 1 env=9223372036854775807,9223372036854775807,0,0"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    fake_be_reset();
    fake_be_set("registration_id", "5");
    fake_be_set_int("dbms_id", t.dbms);
    fake_be_set_int("layer_eflags", t.eflags);
    Conn k;
    ShapeFilter sf(t.units, t.method);
    size_t before = fake_be_call_log().size();
    EXPECT_EQ(t.rc, vyr::client::stream_set_spatial_constraints(k.c, k.stream, t.order, 0, 1, &sf.f));
    std::string made = fake_be_call_log().substr(before);
    // An empty entry means that the refusal must come before the back-end is asked, so the call
    // must be absent from this request's part of the log.
    if (*t.backend) {
      EXPECT_NE(std::string::npos, made.find(t.backend)) << made;
    } else {
      EXPECT_EQ(std::string::npos, made.find("DB_stream_set_spatial_constraints")) << made;
    }
    // This refusal must also leave its reason in the server's log; the reference mismatch is
    // checked by its code alone.
    if (t.rc == QO_NO_INDEX_SEARCH) {
      EXPECT_NE(std::string::npos, k.s.log().find("does not support spatial index order filter (SM_ENVP_BY_GRID)"));
    }
    k.s.disconnect_and_join();
  }
}

// Statistics find the query's one layer, answer what the back-end computed and close the
// stream's statement afterwards.
TEST_F(QueryStreams, StatisticsOfAQueryFindItsLayerAndSendTheSelectedResults) {
  const VYRWCHAR* two[] = {u"gis.parcels", u"gis.roads"};
  struct Case {
    const char* name;
    int64_t layer_lookup;  // result of every layer lookup
    int32_t tables;
    int32_t rc;
  } cases[] = {
      {"one layer", 0, 1, 0},
      {"two layers", 0, 2, QO_MULTIPLE_SPATIAL_COLUMNS},
      {"no layer", QO_LAYER_NOEXIST, 1, QO_LAYER_NOEXIST},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    fake_be_reset();
    fake_be_set_int("DB_layer_get_info_by_table_name", t.layer_lookup);
    Conn k;
    // The query points at both tables and the count set next decides how many are used, so one
    // array serves every case.
    DB_QUERYINFO q = layer_query(two, kCols3, 1);
    q.table_count = t.tables;
    double env[6] = {};
    EXPECT_EQ(t.rc, vyr::client::stream_calculate_envelope(k.c, k.stream, q, env));
    if (t.rc == 0) {
      EXPECT_EQ((std::vector<double>{1, 2, 3, 4, 5, 6}), std::vector<double>(env, env + 6));
    }
    // A second calculation on the same stream, which works only if the first one closed its
    // statement. In the refused cases it must give the same code again.
    DB_LAYER_STATS st{};
    EXPECT_EQ(t.rc, vyr::client::stream_calculate_layer_stats(k.c, k.stream, q, &st));
    if (t.rc == 0) {
      EXPECT_EQ(9.5, st.xmax);
    }
    k.s.disconnect_and_join();
  }
  // Column statistics: the floats of the mask in its order, the count by release width and
  // the distinct list; a big count does not fit an old client.
  struct Col {
    // The mask picks the results: 0x5 is 0x1 + 0x4 and gives 1.5 and 4.5. Bit 0x10 is the count,
    // which is not among the floats, so 0x1F gives four floats and not five.
    int32_t release, mask;
    std::vector<double> floats;
    // Stays -1 when the distinct list was not asked for, which keeps that apart from an empty
    // list.
    int32_t distinct_count;
  } cols[] = {
      {103006, 0x5, {1.5, 4.5}, -1},
      {103006, 0x1F, {1.5, 2.5, 4.5, 0.5}, -1},
      {89311, 0x30, {}, 2},
  };
  for (const Col& t : cols) {
    SCOPED_TRACE(t.mask);
    fake_be_reset();
    Conn k(t.release);
    vyr::client::ColumnStats st;
    ASSERT_EQ(0, vyr::client::stream_calculate_table_stats(k.c, k.stream, u"zone", t.mask, layer_query(kParcels, kCols3, 1),
                                                           0, &st));
    EXPECT_EQ(t.floats, st.floats);
    if (t.mask & 0x10) {
      EXPECT_EQ(4, st.count);
    }
    EXPECT_EQ(t.distinct_count, st.distinct_count);
    if (t.distinct_count > 0) {
      // The second numbers, 3 and 1, add up to the count of 4 checked above.
      EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{7, 3}, {9, 1}}), st.distinct);
    }
    EXPECT_TRUE(called("DB_table_calculate_stats_by_logfile zone " + std::to_string(t.mask) + " 512"))
        << "the server's distinct limit when the client sets none";
    k.s.disconnect_and_join();
  }
  for (int32_t release : {89311, 103006}) {
    SCOPED_TRACE(release);
    fake_be_reset();
    // Widened before the addition, which would overflow in 32 bits. The result, 2147483648, is the
    // smallest count that an old client's field cannot hold.
    fake_be_set_int("stats_count", int64_t(INT32_MAX) + 1);
    Conn k(release);
    vyr::client::ColumnStats st;
    EXPECT_EQ(release < 89312 ? QO_VALUE_TOO_LARGE_FOR_CLIENT : 0,
              vyr::client::stream_calculate_table_stats(k.c, k.stream, u"zone", 0x10, layer_query(kParcels, kCols3, 1),
                                                        0, &st));
    int32_t id = 0;
    EXPECT_EQ(0, k.c.connection_id_get(&id)) << "in step after the answer";
    k.s.disconnect_and_join();
  }
}

// Stream 999 was not created on this connection. Each refusal has to come after the server has
// read all the arguments, or the leftover bytes would be taken for the next command; the later
// calls would then fail.
TEST_F(QueryStreams, UnknownStreamIsRefusedAfterTheWholeRequest) {
  Conn k;
  ColumnInfo info;
  EXPECT_EQ(QO_INVALID_STREAM, vyr::client::stream_prepare_sql(k.c, 999, u"select 1", {}, &info));
  EXPECT_EQ(QO_INVALID_STREAM, vyr::client::stream_query(k.c, SVR_REQ_STREAM_QUERY, 999,
                                                         layer_query(kParcels, kCols3, 3), &info));
  EXPECT_EQ(QO_INVALID_STREAM, vyr::client::stream_execute(k.c, 999));
  ShapeFilter sf;
  EXPECT_EQ(QO_INVALID_STREAM, vyr::client::stream_set_spatial_constraints(k.c, 999, 0, 0, 1, &sf.f));
  EXPECT_EQ(QO_INVALID_STREAM, vyr::client::stream_set_srid_filter(k.c, 999, 4326));
  // Still in step.
  EXPECT_EQ(0, vyr::client::stream_set_srid_filter(k.c, k.stream, 4326));
  k.s.disconnect_and_join();
}

}  // namespace
