// SQL Server's steps of the describe cache: how each described column is bound, the
// shape-attribute and row-id pseudo-columns, a select list described through the DBMS,
// the server's column records, and the names the common code splits through the root.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "connection/mss_driver_attrs.h"
#include "instance/mss_services.h"
#include "stream/mss_describe.h"
#include "vyr/column_reginfo.h"
#include "vyr/common/desc_cache.h"
#include "vyr/common/backend.h"
#include "vyr/common/layer_cache.h"
#include "vyr/shape/coordref.h"
#include "vyr/core/wstring.h"
#include "vyr/server_config.h"

namespace {

using msstest::Scripted;
using vyr::common::DescColumn;
using namespace vyr::sqlserver;

// Runs on plain values, with no fixture or connection: the buffer size and ODBC type of a column
// follow from its type, its size and the shape flags alone.
TEST(MssDescribe, BufferOfEachColumnType) {
  struct Case {
    int32_t type, size, shape_flags, buffer, odbc;
  };
  // Strings get room for one more than their size, 30 giving 31 and 12 giving 13, whether narrow
  // or national; a UUID of 38 gets 40. Two types change their answer on another input. A shape is
  // a 4-byte integer until flag 0x20000 turns it into an 8-byte SQL_VARBINARY, and XML is a 4-byte
  // integer at size 0 but a column of 2147483647 at size 100.
  const Case cases[] = {
      {DB_CT_SMALLINT, 5, 0, 2, 5},     {DB_CT_INTEGER, 10, 0, 4, 4},       {DB_CT_FLOAT, 0, 0, 4, 7},
      {DB_CT_DOUBLE, 0, 0, 8, 8},       {DB_CT_STRING, 30, 0, 31, 12},      {DB_CT_BLOB, 0, 0, 8, -3},
      {DB_CT_DATE, 23, 0, 16, 93},      {DB_CT_SHAPE, 0, 0, 4, 4},          {DB_CT_SHAPE, 0, 0x20000, 8, -3},
      {DB_CT_RASTER, 0, 0, 4, 4},       {DB_CT_XML, 0, 0, 4, 4},            {DB_CT_XML, 100, 0, 2147483647, -152},
      {DB_CT_INT64, 19, 0, 8, -5},      {DB_CT_UUID, 38, 0, 40, 12},        {DB_CT_CLOB, 0, 0, 8, -3},
      {DB_CT_NSTRING, 12, 0, 13, -9},   {DB_CT_NCLOB, 0, 0, 8, -3},
  };
  for (const Case& c : cases) {
    // No case expects -1 in either output, so an output the function leaves unset shows up as a
    // mismatch.
    int32_t buffer = -1, odbc = -1;
    ASSERT_EQ(db_desc_column_buffer_type(c.type, c.size, c.shape_flags, &buffer, &odbc), 0) << c.type;
    EXPECT_EQ(buffer, c.buffer) << c.type << "/" << c.size;
    EXPECT_EQ(odbc, c.odbc) << c.type << "/" << c.size;
  }
  int32_t buffer = 0, odbc = 0;
  // A type outside the table is refused through the return code. The two outputs are not looked
  // at, so callers should not count on their contents after this result.
  EXPECT_EQ(db_desc_column_buffer_type(DB_CT_OTHER, 0, 0, &buffer, &odbc), QO_INVALID_COLUMN_TYPE);
}

TEST(MssDescribe, PseudoColumns) {
  // A zeroed instance is enough here: the definitions are looked up by name, and the one setting
  // the test varies is case_rule, which decides how names compare.
  DB_INSTANCE inst{};
  inst.case_rule = 2;
  struct Case {
    const char16_t* name;
    int32_t type, size, nullable, buffer;
  };
  // The extremes and measure limits can be NULL, while area, numofpts and entity cannot. The bind
  // size of anno_text equals its size of 255, unlike the string columns of the buffer test, which
  // get one more.
  const Case cases[] = {
      {u"AREA", DB_CT_DOUBLE, 0, 0, 8},    {u"eminz", DB_CT_DOUBLE, 0, 1, 8},
      {u"max_measure", DB_CT_DOUBLE, 0, 1, 8}, {u"numofpts", DB_CT_INTEGER, 0, 0, 4},
      {u"entity", DB_CT_SMALLINT, 0, 0, 2}, {u"anno_text", DB_CT_NSTRING, 255, 0, 255},
  };
  for (const Case& c : cases) {
    // A new column for each name, so a field that one definition leaves out cannot pass on the
    // value set by the name before it.
    DescColumn d;
    ASSERT_EQ(db_desc_pseudo_column_def(&inst, c.name, &d), 0) << msstest::N(c.name);
    EXPECT_EQ(d.type, c.type) << msstest::N(c.name);
    EXPECT_EQ(d.size, c.size) << msstest::N(c.name);
    EXPECT_EQ(d.nullable, c.nullable) << msstest::N(c.name);
    EXPECT_EQ(d.bind_size, c.buffer) << msstest::N(c.name);
    EXPECT_EQ(d.rowid_kind, 3);
  }
  DescColumn d;
  // An unknown name is reported with -1, not with an error code of the engine; the caller can then
  // try the name as something else.
  EXPECT_EQ(db_desc_pseudo_column_def(&inst, u"points", &d), -1);
  inst.case_rule = 1;
  // The same spelling was found under rule 2 in the loop above, so the miss comes from the
  // comparison and not from the name.
  EXPECT_EQ(db_desc_pseudo_column_def(&inst, u"AREA", &d), -1) << "a case-sensitive database";

  for (const char16_t* name : {u"QO_ROW_ID", u"vyr_state_id"}) {
    DescColumn r;
    // Set back to 2 because the check above left the instance at 1, under which the spelling of
    // these names would matter.
    inst.case_rule = 2;
    ASSERT_EQ(db_desc_rowid_column_def(&inst, name, &r), 0);
    EXPECT_EQ(r.type, DB_CT_INTEGER);
    EXPECT_EQ(r.bind_size, 4);
    EXPECT_EQ(r.bind_type, 4);
  }
  DescColumn kept;
  kept.name = u"KWX_TILING";
  // The result 1 is a third answer beside success and failure: the name is not a row-id column,
  // and the definition passed in keeps what it had, here its name.
  EXPECT_EQ(db_desc_rowid_column_def(&inst, u"KWX_TILING", &kept), 1);
  EXPECT_EQ(vyr::core::narrow(kept.name), "KWX_TILING");
}

// Stands in for the registered columns of whichever table is asked for, as the name is ignored.
// The array is allocated here and handed to the caller, who gives it back through
// column_defs_release. The zeroed allocation leaves the fields not set below at 0.
int32_t records(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  auto* r = static_cast<DB_COLUMN_REGINFO*>(std::calloc(2, sizeof(DB_COLUMN_REGINFO)));
  vyr::core::wcopy(r[0].column_name, DB_COLREG_COLUMN_LEN, u"SHAPE");
  r[0].vyr_type = DB_CT_SHAPE;
  // 0x20000 is the same bit that makes BufferOfEachColumnType expect SQL_VARBINARY for a shape, so
  // the lookup of this column has to answer with that type and not with a 4-byte integer.
  r[0].object_flags = 0x10000 | 0x20000 | 4;
  vyr::core::wcopy(r[1].column_name, DB_COLREG_COLUMN_LEN, u"OBJECTID");
  r[1].vyr_type = DB_CT_INTEGER;
  r[1].column_size = 10;
  r[1].object_flags = 1;
  *out = r;
  *count = 2;
  return 0;
}
// Fails before touching either output, so there is no array to release on this path.
int32_t not_registered(void*, const VYRWCHAR*, DB_COLUMN_REGINFO**, int16_t*) { return QO_TABLE_NOREGISTERED; }
// Must stay the partner of the calloc in the record hooks; the count is not needed, since the
// records are one block.
void release_records(int16_t, DB_COLUMN_REGINFO* r) { std::free(r); }

using MssDescribeSql = Scripted;

TEST_F(MssDescribeSql, SelectListAndRegisteredColumns) {
  open_ready();
  // The scripted driver is told the statement and its result columns before the describe runs. No
  // rows are scripted, as a description needs the column records alone.
  odbc_.expect("SELECT OBJECTID, name FROM gisdb.editor1.parcels");
  odbc_.column("OBJECTID", SQL_INTEGER, 10, 0, false);
  odbc_.column("name", SQL_WVARCHAR, 40, 0, true);
  std::vector<DescColumn> cols;
  ASSERT_EQ(db_desc_describe_sql(inst_, u"SELECT OBJECTID, name FROM gisdb.editor1.parcels", &cols), 0);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].bind_type, SQL_INTEGER);
  EXPECT_EQ(cols[1].type, DB_CT_NSTRING);
  EXPECT_EQ(cols[1].bind_type, SQL_WVARCHAR) << "the DBMS's type";
  EXPECT_EQ(cols[1].nullable, 1);

  // The two hooks are set as a pair: the array that the first one allocates is freed by the
  // second.
  inst_->common.hooks.column_defs_hook = &records;
  inst_->common.hooks.column_defs_release = &release_records;
  // The vector still holds the two columns of the select list. The lookup has to replace them, not
  // add to them, which is why the size is again 2 and SHAPE now comes first.
  ASSERT_EQ(db_desc_column_lookup(inst_, u"parcels", &cols), 0);
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(cols[0].bind_type, SQL_VARBINARY) << "a shape kept in the row";
  EXPECT_EQ(cols[0].nullable, 1);
  EXPECT_EQ(cols[1].flags & 1, 1);
  inst_->common.hooks.column_defs_hook = &not_registered;
  EXPECT_EQ(db_desc_column_lookup(inst_, u"plain", &cols), QO_TABLE_NOREGISTERED);
  // The columns of the earlier lookup must not survive a failed one, or a caller that overlooks
  // the code would work with another table's columns.
  EXPECT_TRUE(cols.empty());

  DB_SERVER_CONFIG config{};
  config.maxarraysize = 180;
  // The replacement configuration is a local of this test, so the instance's own pointer is kept
  // and put back before the local goes out of scope.
  DB_SERVER_CONFIG* kept = inst_->server_config;
  inst_->server_config = &config;
  EXPECT_EQ(db_get_max_array_size(inst_), 180);
  inst_->server_config = kept;
}

// What the common code splits through the root: an absent database is the current one,
// a bare column has no table.
TEST_F(MssDescribeSql, NamesThroughTheRoot) {
  open_ready();
  vyr::common::BackendServices* root = services();
  vyr::common::ObjectName name;
  // The owner argument is a default: the text names editor2 itself, so editor1 is not used, while
  // the database, named by neither, is filled in.
  ASSERT_EQ(root->parse_table_name(inst_, u"editor2.roads", u"editor1", &name), 0);
  EXPECT_EQ(vyr::core::narrow(name.database), "gisdb");
  EXPECT_EQ(vyr::core::narrow(name.owner), "editor2");
  vyr::common::ColumnName column;
  // Two parts are read as table and column, not as owner and table. The table's owner then comes
  // from the default, editor1.
  ASSERT_EQ(root->parse_column_name(inst_, u"roads.SHAPE", u"editor1", &column), 0);
  EXPECT_EQ(vyr::core::narrow(column.column), "SHAPE");
  EXPECT_EQ(vyr::core::narrow(column.table.owner), "editor1");
  // The same ColumnName is parsed into again, so the table name roads from the previous call has
  // to be cleared and not just left unset.
  ASSERT_EQ(root->parse_column_name(inst_, u"SHAPE", u"editor1", &column), 0);
  EXPECT_TRUE(column.table.table.empty());
  DescColumn d;
  // The last part of the three-part name picks the attribute; eminz is nullable here for the same
  // reason as in PseudoColumns.
  ASSERT_EQ(root->shape_property_def(inst_, 0, u"roads.SHAPE.eminz", DescColumn{}, &d), 0);
  EXPECT_EQ(d.nullable, 1);
  // db_desc_rowid_column_def answers 1 for this name. Through the root the answer is 0, so the
  // common code sees no error for a column that is merely left alone.
  ASSERT_EQ(root->special_column_def(inst_, u"KWX_TILING", &d), 0) << "the engine's own columns stay as they are";
  QO_LAYER layer{};
  layer.layer_id = 7;
  vyr::core::wcopy(layer.database_name, QO_LAYER_NAME_LEN, u"gisdb");
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"editor1");
  // The name is put together from the layer's database and owner and the letter f with the layer
  // id, 7 giving f7. The layer's own table name is left empty here and plays no part.
  EXPECT_EQ(vyr::core::narrow(root->feature_table_for_layer(layer)), "gisdb.editor1.f7");
}

}  // namespace

namespace {

// Answers for whatever id it is given with the same table, editor1.parcels, so the ids the tests
// put in registration_ids need not match anything.
int32_t registration(void*, int64_t id, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = static_cast<int32_t>(id);
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"editor1");
  vyr::core::wcopy(out->table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  out->object_flags = 1 | 0x10;
  return 0;
}

// Five registered columns of one table. The two rasters differ in their flags: image is described
// as an integer in the first marking test, scan as a user-defined type in the second. The count in
// the allocation, the loop and the output has to follow the length of this list.
int32_t parcel_columns(void*, const VYRWCHAR*, DB_COLUMN_REGINFO** out, int16_t* count) {
  const struct {
    const char16_t* name;
    int32_t type, flags;
  } columns[] = {{u"OBJECTID", DB_CT_INTEGER, 1}, {u"doc", DB_CT_XML, 0}, {u"SHAPE", DB_CT_SHAPE, 0x10000},
                 {u"image", DB_CT_RASTER, 0x80000}, {u"scan", DB_CT_RASTER, 0x10000000}};
  auto* r = static_cast<DB_COLUMN_REGINFO*>(std::calloc(5, sizeof(DB_COLUMN_REGINFO)));
  for (int i = 0; i < 5; ++i) {
    vyr::core::wcopy(r[i].owner, DB_REGINFO_NAME_LEN, u"editor1");
    vyr::core::wcopy(r[i].table_name, DB_REGINFO_TABLE_LEN, u"parcels");
    vyr::core::wcopy(r[i].column_name, DB_COLREG_COLUMN_LEN, columns[i].name);
    r[i].vyr_type = columns[i].type;
    r[i].object_flags = columns[i].flags;
  }
  *out = r;
  *count = 5;
  return 0;
}

// Described INTEGER columns take the kinds of the registered columns they name: the
// row id, an XML document id, the layer's shape, a raster; other columns stay.
TEST_F(MssDescribeSql, MarkingOfRegisteredColumns) {
  open_ready();
  inst_->common.hooks.server_context = this;
  inst_->common.hooks.registration_by_id_hook = &registration;
  inst_->common.hooks.column_defs_hook = &parcel_columns;
  inst_->common.hooks.column_defs_release = &release_records;
  // The names are qualified to three degrees, bare, by table, and by owner and table, and each
  // form has to find its registered column. The last, area, is not registered and so must keep its
  // type.
  const VYRWCHAR* names[] = {u"OBJECTID", u"parcels.doc", u"editor1.parcels.SHAPE", u"image", u"area"};
  DB_COLUMN_DEF columns[5] = {};
  int32_t types[5] = {SQL_INTEGER, SQL_INTEGER, SQL_INTEGER, SQL_INTEGER, SQL_DOUBLE};
  int32_t sizes[5] = {4, 4, 4, 4, 8};
  int32_t ids[1] = {12};
  DESC_CACHE_ENTRY e{};
  e.table_count = 1;
  e.registration_ids = ids;
  // Both counts have to agree before columns are marked, because select_names and columns are
  // walked by the same position. The end of this test sets 4 against 5 and gets -1.
  e.select_count = e.columns_described = 5;
  e.select_names = const_cast<VYRWCHAR**>(names);
  e.columns = columns;
  e.bind_types = types;
  e.bind_sizes = sizes;
  // Positions count from 0, so the zeroed entry would claim that column 0 is the shape and the
  // raster. -1 stands for none.
  e.rowid_column = e.shape_column = e.raster_column = -1;
  for (DB_COLUMN_DEF& c : columns) c.type = DB_CT_INTEGER;
  columns[4].type = DB_CT_DOUBLE;
  ASSERT_EQ(db_desc_mark_columns(inst_, &e), 0);
  EXPECT_EQ(e.rowid_column, 0);
  EXPECT_EQ(columns[0].rowid_kind, 4) << "engine row ids, 64-bit";
  EXPECT_EQ(columns[1].type, DB_CT_XML);
  ASSERT_EQ(e.xml_count, 1);
  // Holds positions in the select list, not column ids: parcels.doc is the second item, hence 1.
  EXPECT_EQ(e.xml_columns[0], 1);
  EXPECT_EQ(columns[2].type, DB_CT_SHAPE);
  EXPECT_EQ(e.shape_column, 2);
  EXPECT_EQ(columns[3].type, DB_CT_RASTER);
  EXPECT_EQ(e.raster_column, 3);
  EXPECT_EQ(columns[4].type, DB_CT_DOUBLE);
  // The list of XML positions is the one array here that marking allocates; the others are locals
  // of the test that the entry just points to.
  std::free(e.xml_columns);
  // a select list that does not line up with what was described
  e.select_count = 4;
  // The list was freed above, so the pointer and its count are cleared before the entry is used
  // again.
  e.xml_columns = nullptr;
  e.xml_count = 0;
  EXPECT_EQ(db_desc_mark_columns(inst_, &e), -1);
}

// An ST_Raster column is described as a user-defined type, like geometry: the registered
// raster column it names becomes the raster column, in a table that is no layer too.
TEST_F(MssDescribeSql, AnStRasterColumnIsMarkedAsTheRasterColumn) {
  open_ready();
  inst_->common.hooks.server_context = this;
  inst_->common.hooks.registration_by_id_hook = &registration;
  inst_->common.hooks.column_defs_hook = &parcel_columns;
  inst_->common.hooks.column_defs_release = &release_records;
  const VYRWCHAR* names[] = {u"OBJECTID", u"parcels.scan"};
  DB_COLUMN_DEF columns[2] = {};
  // The second column comes as the driver's user-defined type and, below, as a BLOB and not an
  // INTEGER, so marking cannot rely on the integer test that fits the other raster column.
  int32_t types[2] = {SQL_INTEGER, vyr::sqlserver::driver::kSqlUdt};
  int32_t sizes[2] = {4, 8};
  int32_t ids[1] = {12};
  DESC_CACHE_ENTRY e{};
  e.table_count = 1;
  e.registration_ids = ids;
  e.select_count = e.columns_described = 2;
  e.select_names = const_cast<VYRWCHAR**>(names);
  e.columns = columns;
  e.bind_types = types;
  e.bind_sizes = sizes;
  e.rowid_column = e.shape_column = e.raster_column = -1;
  columns[0].type = DB_CT_INTEGER;
  columns[1].type = DB_CT_BLOB;
  ASSERT_EQ(db_desc_mark_columns(inst_, &e), 0);
  EXPECT_EQ(columns[1].type, DB_CT_RASTER);
  EXPECT_EQ(e.raster_column, 1);
  EXPECT_EQ(e.shape_column, -1) << "no shape without a layer";
}

}  // namespace

namespace {

// The describe cache's SQL Server spellings over a cached binary layer PARCELS (7) and a
// plain table OWNERS: row-id and spatial-method items, the feature table added to a
// describe's FROM list, and whether a cached one-table description serves a query.
class MssDescribeHooks : public Scripted {
 protected:
  // A member, so that the configuration given to DB_instance_init lives on after cache_parcels
  // returns.
  DB_SERVER_CONFIG config_{};
  // Call it after open_ready, since it works on the open instance. An ASSERT that fails in here
  // leaves this helper and not the test that called it.
  void cache_parcels() {
    config_.layer_cache_size = 10;
    ASSERT_EQ(DB_instance_init(inst_, &config_), 0);
    QO_LAYER l{};
    db_coordref_create_with_text(&l.coordref, 1024);
    l.layer_id = 7;
    vyr::core::wcopy(l.database_name, QO_LAYER_NAME_LEN, u"gisdb");
    vyr::core::wcopy(l.owner, QO_LAYER_NAME_LEN, u"EDITOR1");
    vyr::core::wcopy(l.table_name, QO_LAYER_TABLE_LEN, u"PARCELS");
    vyr::core::wcopy(l.spatial_column, QO_LAYER_NAME_LEN, u"SHAPE");
    l.eflags = 0x1000000;
    l.privileges = QO_PRIV_SELECT;
    QO_LAYER* cached = nullptr;
    EXPECT_EQ(db_layer_cache_store(inst_, nullptr, &l, &cached, LAYER_STORE_ADD), 0);
    db_coordref_free_with_text(l.coordref);
    inst_->common.hooks.registration_by_name_hook = [](void*, const VYRWCHAR* table, DB_REGINFO* out) -> int32_t {
      // Searches within the name, so a qualified OWNERS is recognised as well. Every other table
      // is answered as registration 7, the id of the cached layer.
      if (std::u16string(table).find(u"OWNERS") != std::u16string::npos) return QO_TABLE_NOREGISTERED;
      *out = DB_REGINFO{};
      out->registration_id = 7;
      out->object_flags = 4;
      return 0;
    };
  }
};

// The query borrows the vector's storage and the where text. Both must outlive it, so the tests
// pass named vectors and not temporaries.
DESC_QUERY query_of(const std::vector<const VYRWCHAR*>& tables, const VYRWCHAR* where = u"") {
  DESC_QUERY q{};
  q.table_count = int32_t(tables.size());
  q.tables = tables.data();
  q.where = where;
  return q;
}

TEST_F(MssDescribeHooks, AttributeReferencesSpelledForTheDescribe) {
  open_ready();
  cache_parcels();
  // OWNERS comes first in the pair, so a lookup that simply took the first table would miss the
  // layer.
  const std::vector<const VYRWCHAR*> one = {u"PARCELS"}, two = {u"OWNERS", u"PARCELS"};
  struct Case {
    const char16_t* item;
    const std::vector<const VYRWCHAR*>* tables;
    int rc;
    const char* out;
  };
  // Result 0 with a text means the item is respelled, and 0 with an empty text that it stays as it
  // is, like name. A row id becomes the layer's spatial column with QO_ROW_ID as its alias,
  // followed by a space. Method names get their exact case, STAREA() becoming STArea(), also
  // inside sum(). A method without a column, or a row id of the plain table, is an error.
  const Case cases[] = {
      {u"QO_ROW_ID", &one, 0, "gisdb.EDITOR1.PARCELS.SHAPE QO_ROW_ID "},
      {u"PARCELS.QO_ROW_ID", &two, 0, "gisdb.EDITOR1.PARCELS.SHAPE QO_ROW_ID "},
      {u"OWNERS.QO_ROW_ID", &two, QO_NO_OUTPUT_BUFFER, ""},
      {u"SHAPE.STAREA()", &one, 0, "SHAPE.STArea()"},
      {u"sum(PARCELS.SHAPE.stlength())", &one, 0, "sum(PARCELS.SHAPE.STLength())"},
      {u"PARCELS.SHAPE.STNumPoints()", &one, 0, "PARCELS.SHAPE.STNumPoints()"},
      {u"STNUMPOINTS()", &one, QO_COLUMN_NOEXIST, ""},
      {u"name", &one, 0, ""},
  };
  for (const Case& c : cases) {
    const DESC_QUERY q = query_of(*c.tables);
    // Starts non-empty so that a call which fails or has nothing to respell is seen to clear the
    // text.
    std::u16string out = u"left over";
    EXPECT_EQ(db_desc_resolve_attribute(inst_, &q, c.item, &out), c.rc) << msstest::N(c.item);
    EXPECT_EQ(vyr::core::narrow(out), c.out) << msstest::N(c.item);
  }
  EXPECT_EQ(odbc_.faults(), "");
}

TEST_F(MssDescribeHooks, FeatureTableOfTheNextLayerTable) {
  open_ready();
  cache_parcels();
  const std::vector<const VYRWCHAR*> tables = {u"OWNERS", u"PARCELS"};
  const DESC_QUERY q = query_of(tables);
  // Starts before the first table. The call moves on to the next layer table and stores its
  // position, so one variable carried from call to call walks the whole list.
  int32_t position = -1;
  std::u16string text = u"SELECT SHAPE.numofpts FROM OWNERS,PARCELS";
  ASSERT_EQ(db_desc_add_layer_column(inst_, &q, &position, &text), 0);
  // OWNERS at position 0 is passed over. The alias of the added feature table is the spatial
  // column's name, which is what lets SHAPE.numofpts in the select list resolve.
  EXPECT_EQ(vyr::core::narrow(text), "SELECT SHAPE.numofpts FROM OWNERS,PARCELS,gisdb.EDITOR1.f7 SHAPE");
  EXPECT_EQ(position, 1);
  text = u"x,";
  EXPECT_EQ(db_desc_add_layer_column(inst_, &q, &position, &text), 1) << "no layer table after PARCELS";
  EXPECT_EQ(vyr::core::narrow(text), "x") << "the trailing comma goes";
  // Set to a value other than 0 so that the reset can be seen.
  int32_t extra = 5;
  EXPECT_EQ(db_desc_no_extra(&extra), 0);
  EXPECT_EQ(extra, 0);
  EXPECT_EQ(odbc_.faults(), "");
}

// A cached description serves a query only when the where text qualifies the shape
// column exactly as the described one's did; without the table's records it never does.
TEST_F(MssDescribeHooks, ReuseFollowsTheShapeQualifierOfTheWhereText) {
  open_ready();
  // No layer is cached in this test: the shape column's name comes from the table's column
  // records, here SHAPE.
  inst_->common.hooks.column_defs_hook = &records;
  inst_->common.hooks.column_defs_release = &release_records;
  const std::vector<const VYRWCHAR*> tables = {u"PARCELS"};
  struct Case {
    bool flagged;
    const char16_t* where;
    int want;
  };
  // The answer is 1 exactly where flagged agrees with the where text naming an attribute through
  // SHAPE. A plain condition such as name = 'x' counts as no qualifier, so it fits an unflagged
  // entry and not a flagged one.
  const Case cases[] = {
      {false, u"", 1},  {false, u"SHAPE.area > 1", 0},    {false, u"name = 'x'", 1},
      {true, u"SHAPE.area > 1", 1}, {true, u"", 0}, {true, u"name = 'x'", 0},
  };
  for (const Case& c : cases) {
    DESC_CACHE_ENTRY e{};
    e.flags = c.flagged ? DESC_SHAPE_PROPERTY_WHERE : 0;
    const DESC_QUERY q = query_of(tables, c.where);
    EXPECT_EQ(db_desc_can_reuse(inst_, &q, &e), c.want) << c.flagged << " " << msstest::N(c.where);
  }
  inst_->common.hooks.column_defs_hook = &not_registered;
  DESC_CACHE_ENTRY e{};
  const DESC_QUERY q = query_of(tables);
  // The same entry and empty where text gave 1 in the first case above, so the 0 comes from the
  // failed read alone.
  EXPECT_EQ(db_desc_can_reuse(inst_, &q, &e), 0) << "the table's records cannot be read";
}

}  // namespace
