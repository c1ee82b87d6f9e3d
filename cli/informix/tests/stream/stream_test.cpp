// A stream on Informix from init to free, and a client's SQL text prepared on its
// statement of the primary connection: kept for its re-preparation, refused when more
// than one statement, its failures read by where they happen.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "connection/ifx_instance.h"
#include "catalog/ifx_describe_select.h"
#include "stream/ifx_stream.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/shape/coordref.h"
#include "vyr/shape/feature.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

// Runs a stream against a scripted ODBC driver: a test first queues the statement it expects, with
// its columns, bound values and rows, and then makes the stream calls that use them up. Client
// text is prepared, optionally described, executed and fetched, and the results are checked in the
// stream's fields or the caller's buffers. The script has to be complete before the call that
// reaches it, and in the order the stream issues its statements. The derived fixture adds the
// catalogue reads that give a stream its own layer record.
class InformixStream : public ifxtest::ScriptedStream {
 protected:
  // Asks for more than the stream allows: the 1000 requested here comes out as an array size of
  // 250 in the first test.
  InformixStream() { max_array_size_ = 1000; }
};

TEST_F(InformixStream, AClientsTextIsPreparedOnThePrimaryAndKept) {
  EXPECT_EQ(stream_->array_size, 250) << "the array size is bounded";
  odbc_.expect("SELECT name FROM ann.roads WHERE kind = ?");
  odbc_.on_connection(first_);
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT name FROM ann.roads WHERE kind = ?", 0), 0);
  ASSERT_NE(stream_->statement, nullptr);
  EXPECT_EQ(vyr::core::wstr(stream_->prepared_text), u"SELECT name FROM ann.roads WHERE kind = ?");
  // A close keeps the record for the next operation.
  EXPECT_EQ(DB_stream_close(stream_, 0, 0), 0);
  // Modes 1 and 4 stand on either side of what is accepted: 1 is taken, 4 is refused as a bad
  // value.
  EXPECT_EQ(DB_stream_set_operation_mode(stream_, 1), 0);
  EXPECT_EQ(DB_stream_set_operation_mode(stream_, 4), QO_INVALID_PARAM_VALUE);
}

// The table pairs an ODBC state and native code with the stream's return code. HY000 appears twice
// with different results, so the state alone cannot decide: -741 becomes QO_OBJECT_EXISTS, while
// -999 has no meaning of its own and falls to QO_DB_IO_ERROR. Only that last case leaves its
// native code in the extended error; the others are told fully by their return code.
TEST_F(InformixStream, PrepareFailuresByTheirStateAndTextsThatAreNotOneStatement) {
  struct Case {
    const char* state;
    int32_t native;
    int rc;
    bool kept;  // the failure is the stream's extended error
  } cases[] = {{"42S02", -206, QO_TABLE_NOEXIST, false}, {"42000", -272, QO_NO_PERMISSIONS, false},
               {"42S22", -217, QO_COLUMN_NOEXIST, false}, {"42601", -201, QO_SQL_SYNTAX_ERROR, false},
               {"HY000", -741, QO_OBJECT_EXISTS, false},  {"HY000", -999, QO_DB_IO_ERROR, true}};
  for (const Case& c : cases) {
    // Cleared for each case, so that a dbms_code of 0 belongs to this failure and not to an
    // earlier one, whatever the order of the table.
    DB_stream_clear_xerr(stream_);
    odbc_.expect("SELECT * FROM ann.gone");
    odbc_.on_connection(first_);
    odbc_.fail_prepare(c.state, c.native, "refused");
    EXPECT_EQ(DB_stream_prepare_sql(stream_, u"SELECT * FROM ann.gone", 0), c.rc) << c.state << " " << c.native;
    EXPECT_EQ(stream_->statement, nullptr) << "the next use prepares again";
    DB_XERR x{};
    DB_stream_get_xerr(stream_, &x);
    EXPECT_EQ(x.dbms_code, c.kept ? c.native : 0) << c.state;
  }
  // The three texts are a second statement after a semicolon, a trailing comment and a quote that
  // is never closed. No statement is scripted for them, because the refusal comes from reading the
  // text and not from the DBMS.
  for (const char16_t* sql : {u"SELECT 1 FROM t; DELETE FROM t", u"SELECT 1 FROM t -- x", u"SELECT ('a FROM t"})
    EXPECT_EQ(DB_stream_prepare_sql(stream_, sql, 0), QO_SQL_SYNTAX_ERROR) << vyr::core::narrow(sql);
}

// The text holds three question marks but only two markers: the one inside the quoted literal is
// data, so two values are bound. One prepare serves both executions.
TEST_F(InformixStream, AnSqlTextQueryRunsWithTheClientsValuesAndAgainWithNewOnes) {
  const char* sql = "SELECT name FROM ann.roads WHERE kind = ? AND note <> '?' AND name = ?";
  odbc_.expect(sql);
  odbc_.on_connection(first_);
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  odbc_.binds({"3", "north"});
  odbc_.row({"North Road"});
  // Separates the script of the first execution from the second: the binds and rows after it
  // belong to the repeated run of the same prepared statement.
  odbc_.next_execution();
  odbc_.binds({"4", "<null>"});
  odbc_.row({"Fourth"});
  odbc_.row({"Fifth"});
  ASSERT_EQ(DB_stream_prepare_sql(stream_, vyr::core::widen(sql).c_str(), 0), 0);
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}, {DB_CT_STRING, 40}};
  int32_t kind = 3;
  const VYRWCHAR north[] = u"north";
  // The parameter values hold pointers to the client's variables, not the numbers themselves, so
  // kind and north must outlive the executions.
  DB_PARAM_VALUE values[] = {{&kind, 0}, {const_cast<VYRWCHAR*>(north), 0}};
  DB_stream_set_parameter_info(stream_, 2, descs, values);
  ASSERT_EQ(vyr::informix::db_stream_execute(stream_), 0);
  // Reads the current result to its end and joins the names with semicolons, which shows both the
  // number of rows and their order. The column number is ODBC's, counted from 1, and the buffer
  // has 41 bytes for 40 characters and the terminator.
  const auto names = [&] {
    std::string all;
    while (SQL_SUCCEEDED(stream_->statement->fetchRow())) {
      char name[41] = {};
      SQLLEN got = 0;
      EXPECT_TRUE(SQL_SUCCEEDED(stream_->statement->getPiece(1, SQL_C_CHAR, name, sizeof name, &got)));
      all += std::string(name) + ";";
    }
    return all;
  };
  EXPECT_EQ(names(), "North Road;");
  // Changing the variable is enough: the parameters are not set again, and the next execution
  // binds 4 because it reads through the pointer given earlier.
  kind = 4;
  // The indicator outranks the data: the pointer still leads to "north", yet the value bound is
  // NULL.
  values[1].indicator = DB_IND_NULL;
  ASSERT_EQ(vyr::informix::db_stream_execute(stream_), 0);
  EXPECT_EQ(names(), "Fourth;Fifth;");

  // A marker without its value runs nothing.
  DB_stream_set_parameter_info(stream_, 1, descs, values);
  EXPECT_EQ(vyr::informix::db_stream_execute(stream_), QO_INVALID_PARAM_VALUE);
}

// The table's first shape and its catalogue SRID, as the layer record of a stream
// over ann.roads reads them.
constexpr const char* kRoadsSample =
    " SELECT FIRST 1    QO_VyrEntity ( shape ) AS kx_type ,    ST_SRID ( shape ) AS qo_srid ,    ( CASE QO_Is3D ( "
    "shape )      WHEN 't' THEN 65536 /* QO_THREED_TYPE_MASK */      ELSE 0      END +      CASE QO_IsMeasured ( "
    "shape )      WHEN 't' THEN 524288 /* QO_MEASURED_TYPE_MASK */      ELSE 0      END ) AS shape_dims  FROM "
    "ann.roads  WHERE shape IS NOT NULL  AND NOT ST_IsEmpty ( shape ) ";
// The three markers take the owner, the table and the spatial column, in that order.
constexpr const char* kRoadsGeocol =
    " SELECT srid  FROM VYRSCRIPT:vyr.geometry_columns  WHERE f_table_schema = ?  AND f_table_name = ?  AND "
    "f_geometry_column = ?  AND srid IS NOT NULL ";

// Scripts the reads behind a stream's own layer record. They must be queued in the order the
// describe makes them: the client's select, the sample of the table's first shape, the SRID
// registered for the column, then the parameters of that SRID.
class InformixStreamOwnLayer : public InformixStream {
 protected:
  // Two spatial columns with type names written differently, one in lower case with an owner
  // before it and one bare in mixed case. Both must be recognised as spatial, and the first must
  // become the shape column.
  void expect_roads_describe() {
    odbc_.expect(kSql);
    odbc_.on_connection(first_);
    odbc_.column("id", SQL_INTEGER, 10, 0, false);
    odbc_.column("shape", SQL_LONGVARBINARY, 2048, 0, true);
    odbc_.column_type_name("shape", "informix.st_multilinestring");
    odbc_.column("other", SQL_LONGVARBINARY, 2048, 0, true);
    odbc_.column_type_name("other", "ST_Point");
  }
  // Takes the sample's type, SRID and dimension flags as text. An empty vector scripts the columns
  // without a row, as for a table that has no shape to sample.
  void expect_sample(std::vector<const char*> row) {
    odbc_.expect(kRoadsSample);
    odbc_.on_connection(first_);
    for (const char* c : {"kx_type", "qo_srid", "shape_dims"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
    if (!row.empty()) odbc_.row(row);
  }
  // A null srid scripts a result without rows, the case of a column that has no registered SRID.
  void expect_geocol(const char* srid) {
    odbc_.expect(kRoadsGeocol);
    odbc_.on_connection(first_);
    odbc_.binds({"ann", "roads", "shape"});
    odbc_.column("srid", SQL_INTEGER, 10, 0, false);
    if (srid) odbc_.row({srid});
  }
  // Puts the owner and table on the stream before the describe, which uses them to sample the
  // table, to look up the column's SRID and to name the layer record. A failed prepare returns its
  // own code and the describe is not tried.
  int describe() {
    vyr::core::wcopy(stream_->table_owner, vyr::cli::kStreamNameChars, u"ann");
    vyr::core::wcopy(stream_->table_name, vyr::cli::kStreamTableChars, u"roads");
    if (int rc = DB_stream_prepare_sql(stream_, vyr::core::widen(kSql).c_str(), 0)) return rc;
    vyr::informix::DescribedSelect described;
    return vyr::informix::db_describe_select(inst_, u"", stream_->statement, &described, stream_);
  }
  static constexpr const char* kSql = "SELECT id, shape, other FROM ann.roads";
};

TEST_F(InformixStreamOwnLayer, TheStreamTakesItsShapeColumnAndALayerRecordOfItsOwn) {
  expect_roads_describe();
  // The dimension flags are the sum of the query's two CASE expressions: 65536 means
  // three-dimensional, with nothing added for measures. A measured shape would add 524288.
  expect_sample({"9", "4326", "65536"});
  expect_geocol("4326");
  ifxtest::expect_srid_params(odbc_, first_, "4326", "4326", "GEOGCS[\"stored\"]");
  ASSERT_EQ(describe(), 0);
  ASSERT_NE(stream_->column_spatial_types, nullptr);
  EXPECT_EQ(stream_->column_spatial_types[0], 0);
  // Spatial columns carry 6 and ordinary ones 0. The array is indexed from 0 in select-list order,
  // as shape_column is.
  EXPECT_EQ(stream_->column_spatial_types[1], 6);
  EXPECT_EQ(stream_->column_spatial_types[2], 6);
  EXPECT_EQ(stream_->shape_column, 1) << "the first shape column";
  EXPECT_EQ(vyr::core::wstr(stream_->spatial_column), u"shape");
  const QO_LAYER* layer = stream_->common.layer;
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->layer_id, -1);
  EXPECT_EQ(layer->eflags, 0x8000000 | 0x400000 | 0x40004 | 0xB0081 | 0x10000) << "the column's dimensions too";
  EXPECT_EQ(vyr::core::wstr(layer->owner), u"ann");
  EXPECT_EQ(vyr::core::wstr(layer->table_name), u"roads");
  EXPECT_EQ(vyr::core::wstr(layer->spatial_column), u"shape");
  // The minimum lies above the maximum, so the extent is inverted and contains no point.
  EXPECT_GT(layer->minx, layer->maxx) << "an extent that holds nothing yet";
  EXPECT_GT(layer->miny, layer->maxy);
  ASSERT_NE(layer->coordref, nullptr);
  EXPECT_EQ(layer->coordref->srid, 4326);
  EXPECT_DOUBLE_EQ(layer->coordref->falsex, -400);
  EXPECT_DOUBLE_EQ(layer->coordref->xyunits, 1e9);
  ASSERT_NE(layer->coordref->description, nullptr);
  EXPECT_EQ(std::strncmp(layer->coordref->description, "GEOGCS[", 7), 0) << layer->coordref->description;
}

// Two failures at different depths of the describe, the sample query and the reference behind the
// SRID. Either one must fail the whole call and leave the stream without a layer.
TEST_F(InformixStreamOwnLayer, AReadOfTheColumnsShapeTypeOrReferenceThatFailsFailsTheDescribe) {
  // The table's shapes are gone.
  expect_roads_describe();
  odbc_.expect(kRoadsSample);
  odbc_.on_connection(first_);
  // The same state and native code give QO_TABLE_NOEXIST when the client's own text fails. Here
  // the statement is the stream's own, so the caller gets QO_DB_IO_ERROR.
  odbc_.fail_prepare("42S02", -206, "no table");
  EXPECT_EQ(describe(), QO_DB_IO_ERROR);
  EXPECT_EQ(stream_->common.layer, nullptr) << "no half-read record is kept";

  // The column's SRID names no stored reference.
  DB_stream_clear_xerr(stream_);
  expect_roads_describe();
  expect_sample({"9", "4326", "0"});
  expect_geocol("4326");
  ifxtest::expect_srid_params(odbc_, first_, "4326", nullptr, nullptr);
  EXPECT_EQ(describe(), QO_SRID_UNKNOWN);
  EXPECT_EQ(stream_->common.layer, nullptr);
}

// In unregistered insert mode the layer's reference comes from the one set on the stream, so no
// sample of the table and no registered SRID is read. The catalogue is searched for a stored
// reference with the same parameters, and only its SRID is taken.
TEST_F(InformixStream, AnUnregisteredInsertsShapesTakeTheQuerysReferenceUnderItsValidSrid) {
  KxCoordRef* query = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&query), 0);
  char text[64] = "UNKNOWN";
  // The description is borrowed from a local array, so it has to be detached again before the
  // reference is freed.
  query->description = text;
  ASSERT_EQ(KxCoordRefSetOriginsUnits(query, -400, -400, 1e9, -100000, 10000, -100000, 10000), 0);
  stream_->coordref = query;
  stream_->noreg_insert_mode = 1;
  odbc_.expect("SELECT shape FROM ann.roads");
  odbc_.column("shape", SQL_LONGVARBINARY, 2048, 0, true);
  odbc_.column_type_name("shape", "ST_Point");
  // Origins and units are compared with a relative tolerance taken from the stored value: a stored
  // falsex of -400 matches within 4e-13 and an xyunits of 1e9 within 1e-6. A stored 0 has no
  // tolerance and matches only 0.
  odbc_.expect(
      " SELECT srid  FROM VYRSCRIPT:vyr.spatial_references  WHERE ABS( falsex  - ? ) <= ABS( falsex  / POW(10.0,15) )  "
      "AND ABS( falsey  - ? ) <= ABS( falsey  / POW(10.0,15) )  AND ABS( xyunits  - ? ) <= ABS( xyunits  / "
      "POW(10.0,15) )  AND ABS( falsez  - ? ) <= ABS( falsez  / POW(10.0,15) )  AND ABS( zunits  - ? ) <= ABS( zunits  "
      "/ POW(10.0,15) )  AND ABS( falsem  - ? ) <= ABS( falsem  / POW(10.0,15) )  AND ABS( munits  - ? ) <= ABS( munits "
      " / POW(10.0,15) )  AND ( srtext = ?  OR ( auth_name = ?  AND auth_srid = ? ) ) ");
  // The values follow the markers: falsex, falsey, xyunits, falsez, zunits, falsem, munits, then
  // the text and the authority's name and number.
  odbc_.binds({"-400", "-400", "1000000000", "-100000", "10000", "-100000", "10000", "UNKNOWN", "TULO", "500000"});
  odbc_.column("srid", SQL_INTEGER, 10, 0, false);
  odbc_.row({"12"});
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT shape FROM ann.roads", 0), 0);
  vyr::informix::DescribedSelect described;
  ASSERT_EQ(vyr::informix::db_describe_select(inst_, u"", stream_->statement, &described, stream_), 0);
  const QO_LAYER* layer = stream_->common.layer;
  ASSERT_NE(layer, nullptr);
  // The SRID is the one found in the catalogue, while the units and text below are still the
  // query's.
  EXPECT_EQ(layer->coordref->srid, 12);
  EXPECT_DOUBLE_EQ(layer->coordref->xyunits, 1e9);
  EXPECT_STREQ(layer->coordref->description, "UNKNOWN");
  EXPECT_NE(layer->coordref->description, text) << "a text of the layer's own";
  // The stream lets go of the reference before it is freed, so that its later cleanup does not
  // meet a dangling pointer. The description is reset as well, because it points to the local
  // array and not to memory the reference could release.
  stream_->coordref = nullptr;
  query->description = nullptr;
  KxCoordRefFree(query);
}

// The described columns go to the caller: the registration's row-id column by its id
// kind (names compared without case), the spatial column as the stream's shape column
// with its layer; no select list describes nothing and two spatial columns are refused.
TEST_F(InformixStream, AStatementDescribesAsTheCallersColumns) {
  DB_REGINFO reg{};
  // The flags decide the kind reported for the row-id column: with these, objectid comes out as 5
  // where an ordinary column such as name has 3.
  reg.object_flags = 1 | 0x10;  // an engine-set 64-bit row id
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"OBJECTID");
  odbc_.expect("SELECT name, objectid, shape FROM ann.roads");
  odbc_.on_connection(first_);
  odbc_.column("name", SQL_VARCHAR, 40, 0, true);
  odbc_.column("objectid", SQL_INTEGER, 10, 0, false);
  odbc_.column("shape", SQL_LONGVARBINARY, 2048, 0, true);
  odbc_.column_type_name("shape", "ST_MultiLineString");
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT name, objectid, shape FROM ann.roads", 0), 0);
  int16_t count = -1;
  DB_COLUMN_DEF* defs = nullptr;
  QO_LAYER** layers = nullptr;
  int32_t* kinds = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, &reg, &count, &defs, &layers, &kinds), 0);
  ASSERT_EQ(count, 3);
  ASSERT_NE(defs, nullptr);
  EXPECT_EQ(vyr::core::wstr(defs[0].name), u"name");
  EXPECT_EQ(defs[0].type, DB_CT_STRING);
  EXPECT_EQ(defs[0].rowid_kind, 3);
  EXPECT_EQ(defs[1].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[1].rowid_kind, 5) << "the engine's 64-bit ids";
  EXPECT_EQ(defs[2].type, DB_CT_SHAPE);
  EXPECT_EQ(stream_->shape_column, 2);
  EXPECT_EQ(stream_->column_count, 3);
  ASSERT_NE(layers, nullptr);
  EXPECT_EQ(layers[0], nullptr);
  // The array has an entry for each column, null for one that is not spatial. The entry for the
  // shape is the stream's own record and not a copy.
  EXPECT_EQ(layers[2], stream_->common.layer);
  ASSERT_NE(kinds, nullptr);
  EXPECT_EQ(kinds[2], 6) << "a spatial column";
  // The caller releases the two arrays with free. The layer that layers[2] points to stays the
  // stream's and must not be freed here.
  std::free(layers);
  std::free(defs);
  EXPECT_EQ(DB_stream_close(stream_, 0, 0), 0);

  odbc_.expect("UPDATE ann.roads SET name = 'x'");
  odbc_.on_connection(first_);
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"UPDATE ann.roads SET name = 'x'", 0), 0);
  // Set to -1 so that the 0 checked below must have been written by the call. defs likewise still
  // holds the pointer freed above, so the null shows that a describe with no result clears its
  // outputs.
  count = -1;
  EXPECT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, nullptr, nullptr), QO_NOTHING_TO_DESCRIBE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(defs, nullptr);
  EXPECT_EQ(DB_stream_close(stream_, 0, 0), 0);

  odbc_.expect("SELECT a.shape, b.shape FROM ann.roads a, ann.rivers b");
  odbc_.on_connection(first_);
  odbc_.column("shape", SQL_LONGVARBINARY, 2048, 0, true);
  odbc_.column_type_name("shape", "ST_Point");
  odbc_.column("shape", SQL_LONGVARBINARY, 2048, 0, true);
  odbc_.column_type_name("shape", "ST_Point");
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT a.shape, b.shape FROM ann.roads a, ann.rivers b", 0), 0);
  // Unlike the internal describe, which takes the first of two spatial columns, the client's call
  // refuses them, and it clears both arrays although they held old pointers.
  EXPECT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, &layers, nullptr), QO_MULTIPLE_SPATIAL_COLUMNS);
  EXPECT_EQ(defs, nullptr);
  EXPECT_EQ(layers, nullptr);
  EXPECT_EQ(DB_stream_close(stream_, 0, 0), 0);
  // Nothing prepared since the close.
  EXPECT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, nullptr, nullptr), QO_NOTHING_TO_DESCRIBE);
  // The missing count pointer is reported even though nothing is prepared, so the arguments are
  // checked before the statement is.
  EXPECT_EQ(DB_stream_describe_sql(stream_, nullptr, nullptr, &defs, nullptr, nullptr), QO_INVALID_POINTER);
}

// The export road of a client's query: prepared, described, run with its value, each
// row's columns in the caller's values (a NULL by its indicator), a long value of
// 100,000 bytes as 60,000 with the row and the rest in pieces, then run again.
TEST_F(InformixStream, AQueryRunsFetchesAndHandsOutALongValueInPieces) {
  const char* sql = "SELECT id, name, doc, seen FROM ann.docs WHERE kind = ?";
  std::string doc(100000, '\0');
  // Since 7 is odd, the bytes run through all 256 values before they repeat, so a piece that
  // starts at a wrong offset shows up unless it is off by a multiple of 256. Byte 73 is 0 (73 * 7
  // + 1 = 512), which also catches a value handled as a terminated string.
  for (size_t i = 0; i < doc.size(); ++i) doc[i] = char(i * 7 + 1);
  odbc_.expect(sql);
  odbc_.on_connection(first_);
  odbc_.column("id", SQL_INTEGER, 10, 0, false);
  odbc_.column("name", SQL_VARCHAR, 8, 0, true);
  odbc_.column("doc", SQL_LONGVARBINARY, 2147483647, 0, true);
  odbc_.column("seen", SQL_TYPE_TIMESTAMP, 26, 5, true);
  odbc_.binds({"3"});
  odbc_.row_bytes({"7", "North Road", doc, "2026-03-29 02:30:00"});
  // The flags mark which columns are NULL: id has the value 8 and the other three are NULL, not
  // empty.
  odbc_.row_bytes({"8", "", "", ""}, {false, true, true, true});
  // The second execution has a bound value but no rows, so a row left over from the first one
  // would be noticed.
  odbc_.next_execution();
  odbc_.binds({"4"});
  ASSERT_EQ(DB_stream_prepare_sql(stream_, vyr::core::widen(sql).c_str(), 0), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(count, 4);
  EXPECT_EQ(defs[0].type, DB_CT_INTEGER);
  EXPECT_EQ(defs[1].type, DB_CT_STRING);
  EXPECT_EQ(defs[2].type, DB_CT_BLOB);
  EXPECT_EQ(defs[3].type, DB_CT_DATE);
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  int32_t kind = 3;
  DB_PARAM_VALUE params[] = {{&kind, 0}};
  DB_stream_set_parameter_info(stream_, 1, descs, params);
  EXPECT_EQ(DB_stream_fetch_row(stream_, 0, nullptr, nullptr, nullptr, nullptr), QO_NO_MORE_ROWS)
      << "nothing runs before the execution";
  int32_t id = 0;
  VYRWCHAR name[9] = {};
  // Larger than the 60,000 bytes the row delivers, so the cut comes from the stream's own limit
  // and not from the caller's capacity.
  std::vector<unsigned char> piece(70000);
  DB_BLOB_VALUE blob{};
  blob.data = piece.data();
  blob.capacity = int32_t(piece.size());
  DB_DATE_VALUE seen{};
  // One pointer for each column in select-list order, typed as the describe reported it: an
  // integer, a wide string, a blob value and a date value.
  void* values[] = {&id, name, &blob, &seen};
  int16_t indicators[4] = {};
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values), 0);
  int64_t row_id = -1;
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, values, indicators, nullptr, &row_id), 0);
  // The describe was given no registration and so no row-id column: the -1 is overwritten with 0.
  EXPECT_EQ(row_id, 0);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(vyr::core::wstr(name), u"North Ro") << "cut at the column's size";
  ASSERT_EQ(blob.length, 60000);
  // Has to be compared before the pieces are read, because the loop below reuses the same buffer.
  EXPECT_EQ(std::string(piece.begin(), piece.begin() + 60000), doc.substr(0, 60000));
  // The fields count as in the C library's tm: years from 1900, so 2026 is 126, and months from 0,
  // so March is 2. The hour of 2:30 falls in the gap that Central European clocks skip on that
  // night, and it must come back as stored, without a shift through local time.
  EXPECT_EQ(seen.tm_year, 126);
  EXPECT_EQ(seen.tm_mon, 2);
  EXPECT_EQ(seen.tm_mday, 29);
  EXPECT_EQ(seen.tm_hour, 2);
  EXPECT_EQ(seen.tm_min, 30);
  EXPECT_EQ(indicators[0], DB_IND_VALUE);
  EXPECT_EQ(indicators[2], DB_IND_VALUE);
  std::string rest;
  int32_t length = -1;
  // After the row's 60,000 bytes there are 40,000 left, so the third read must succeed with a
  // length of 0: the end of the value is not an error.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(DB_stream_get_blob_segment(stream_, 2, 25000, &length, piece.data()), 0);
    rest.append(reinterpret_cast<const char*>(piece.data()), size_t(length));
  }
  EXPECT_EQ(rest, doc.substr(60000)) << "25,000, 15,000, then nothing";
  EXPECT_EQ(length, 0);
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, values, indicators, nullptr, nullptr), 0);
  EXPECT_EQ(id, 8);
  EXPECT_EQ(indicators[1], DB_IND_NULL);
  EXPECT_EQ(indicators[2], DB_IND_NULL);
  EXPECT_EQ(indicators[3], DB_IND_NULL);
  ASSERT_EQ(DB_stream_get_blob_segment(stream_, 2, 25000, &length, piece.data()), 0);
  EXPECT_EQ(length, 0) << "a NULL has no pieces";
  EXPECT_EQ(DB_stream_fetch_row(stream_, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
  // Again with a new value: from the first row of the new execution.
  kind = 4;
  // The statement is neither prepared nor described again. The new value is picked up through the
  // params pointer, as the scripted bind of 4 requires.
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values), 0);
  EXPECT_EQ(DB_stream_fetch_row(stream_, 0, values, indicators, nullptr, nullptr), QO_NO_MORE_ROWS);
  EXPECT_EQ(DB_stream_execute_query(stream_, 3, 0, nullptr, values), QO_LOGS_NOT_ENABLED)
      << "an automatic log file of a connection without log files";
  std::free(defs);
}

// A shape of a stream without a layer comes in the spatial type's form: a points-only
// point read into the caller's feature; a stream asking for another SRID than the
// column's refuses the row.
TEST_F(InformixStream, AFetchedPointsOnlyShapeIsTheCallersFeature) {
  // Builds the 48 bytes of a point: four 32-bit words with the SRID second, 16 bytes left at zero,
  // then x at offset 32 and y at offset 40, all in the machine's byte order.
  auto point = [](double x, double y) {
    const uint32_t words[4] = {(1u << 29) | 4u, 4326, 1, 1};
    std::string out(48, '\0');
    std::memcpy(out.data(), words, 16);
    std::memcpy(out.data() + 32, &x, 8);
    std::memcpy(out.data() + 40, &y, 8);
    return out;
  };
  odbc_.expect("SELECT shape FROM ann.pts");
  odbc_.on_connection(first_);
  odbc_.column("shape", SQL_LONGVARBINARY, 2048, 0, true);
  odbc_.column_type_name("shape", "ST_Point");
  // Three rows for the three fetches below: one that is read, one refused for its SRID and one
  // refused for its reference.
  odbc_.row_bytes({point(10.5, 20.25)});
  odbc_.row_bytes({point(1, 2)});
  odbc_.row_bytes({point(3, 4)});
  ASSERT_EQ(DB_stream_prepare_sql(stream_, u"SELECT shape FROM ann.pts", 0), 0);
  int16_t count = 0;
  DB_COLUMN_DEF* defs = nullptr;
  ASSERT_EQ(DB_stream_describe_sql(stream_, nullptr, &count, &defs, nullptr, nullptr), 0);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(defs[0].type, DB_CT_SHAPE);
  QO_LAYER* layer = stream_->common.layer;
  ASSERT_NE(layer, nullptr);
  // The layer's reference must be in place before the fetch, since it turns the coordinates into
  // integers, and its SRID must be the 4326 that the shape carries.
  ASSERT_EQ(KxCoordRefSetOriginsUnits(layer->coordref, -1000, -1000, 1000, -1000, 1000, -1000, 1000), 0);
  layer->coordref->srid = 4326;
  COMPRESSED_FEATURE shape{};
  void* values[] = {&shape};
  int16_t indicators[1] = {};
  ASSERT_EQ(DB_stream_execute_query(stream_, 0, 0, nullptr, values), 0);
  ASSERT_EQ(DB_stream_fetch_row(stream_, 0, values, indicators, nullptr, nullptr), 0);
  EXPECT_EQ(indicators[0], DB_IND_VALUE);
  EXPECT_EQ(shape.entity, KX_SHAPE_POINT);
  ASSERT_EQ(shape.numofpts, 1);
  // Offset by the false origin and scaled by the units: (10.5 + 1000) * 1000 = 1010500, and for y
  // (20.25 + 1000) * 1000 = 1020250.
  EXPECT_EQ(shape.pts[0], 1010500);
  EXPECT_EQ(shape.pts[1], 1020250);
  // The shapes carry 4326, so a filter of 3857 refuses the next row instead of skipping it or
  // converting it.
  ASSERT_EQ(DB_stream_set_srid_filter(stream_, 3857), 0);
  EXPECT_EQ(DB_stream_fetch_row(stream_, 0, values, indicators, nullptr, nullptr), QO_COORDSYS_UNKNOWN);
  // The reference the client hands: a shape of another is refused too.
  ASSERT_EQ(DB_stream_set_srid_filter(stream_, -1), 0);
  KxCoordRef* other = nullptr;
  ASSERT_EQ(KxCoordRefCreate(&other), 0);
  // The xy units of 2000 against the layer's 1000 set the references apart: the same point would
  // get different integers under each.
  ASSERT_EQ(KxCoordRefSetOriginsUnits(other, -1000, -1000, 2000, -1000, 1000, -1000, 1000), 0);
  EXPECT_EQ(DB_stream_set_coordref(stream_, 1, other), QO_INVALID_COLUMN_TYPE) << "no such column";
  ASSERT_EQ(DB_stream_set_coordref(stream_, 0, other), 0);
  KxCoordRefFree(other);  // the stream keeps a copy of its own
  EXPECT_EQ(DB_stream_fetch_row(stream_, 0, values, indicators, nullptr, nullptr), QO_COORDREF_MISMATCH);
  // The feature itself is a local variable; this releases what the fetch allocated inside it, such
  // as the points.
  MUB_comp_feature_free(&shape);
  std::free(defs);
}

}  // namespace
