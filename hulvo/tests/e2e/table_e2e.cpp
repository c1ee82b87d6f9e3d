// Table requests end to end: the real server on the test bed, driven by the stand-in
// client as two users, and the database checked afterwards.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <vyr/client/edit.h>
#include <vyr/client/layers.h>
#include <vyr/client/query.h>
#include <vyr/client/table.h>
#include <vyr/client/version.h>
#include <vyr/errors.h>

#include "parcels_fixture.h"

namespace {

namespace vc = vyr::client;

class VYR_ON_BED(Tables) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(Tables)() { need({"DB_table_create", "DB_table_create_index", "DB_table_describe"}); }

  static std::string columns_of(const std::string& table) { return bed().table_columns("editor1", table); }
  // Names the server's DDL made, as the DBMS keeps them.
  static std::string made(const std::string& names) { return bed().ddl_name(names); }
  static std::u16string made(const char16_t* name) {
    const std::u16string n(name);
    return W(bed().ddl_name(std::string(n.begin(), n.end())));
  }
  static std::string indexes_of(const std::string& table) { return bed().table_indexes("editor1", table); }
};

DB_COLUMN_DEF col(const char* name, int32_t type, int32_t size = 0) {
  DB_COLUMN_DEF d{};
  for (size_t i = 0; name[i] && i < DB_COLUMN_NAME_LEN - 1; ++i) d.name[i] = static_cast<VYRWCHAR>(name[i]);
  d.type = type;
  d.size = size;
  d.nullable = 1;
  return d;
}

bool has(const std::vector<std::u16string>& names, const std::u16string& tail) {
  for (const auto& n : names)
    if (n.size() >= tail.size() && n.compare(n.size() - tail.size(), tail.size(), tail) == 0) return true;
  return false;
}

VYR_CASE_NEEDS(Tables, TableRoadOfTwoUsers, "DB_is_mv_view", "DB_registered_table_add_column",
               "DB_registered_table_create_indexes", "DB_registered_table_drop_column",
               "DB_registered_table_get_locator", "DB_registered_table_rename_column", "DB_table_list");
TEST_F(VYR_ON_BED(Tables), TableRoadOfTwoUsers) {
  // The storage keyword of new registrations, with an empty index parameter (in place of
  // one the install may have written).
  ASSERT_EQ("", q("DELETE FROM vyr.vyr_dbtune WHERE keyword = 'DEFAULTS' AND parameter_name = 'B_INDEX_USER'; "
                  "INSERT INTO vyr.vyr_dbtune VALUES ('DEFAULTS', 'B_INDEX_USER', '')"));
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());

  // Every client column type a plain table holds; the 64-bit one only once the
  // configuration allows it.
  std::vector<DB_COLUMN_DEF> columns = {
      col("objectid", DB_CT_INTEGER), col("small", DB_CT_SMALLINT, 4), col("ratio", DB_CT_FLOAT),
      col("amount", DB_CT_DOUBLE), col("label", DB_CT_STRING, 20), col("photo", DB_CT_BLOB),
      col("surveyed", DB_CT_DATE), col("big", DB_CT_INT64), col("guid", DB_CT_UUID, 38),
      col("notes", DB_CT_CLOB), col("title", DB_CT_NSTRING, 30), col("memo", DB_CT_NCLOB)};
  ASSERT_EQ(QO_INVALID_COLUMN_TYPE, vc::table_create(a, u"parcels", columns)) << "INT64TYPES is off";
  EXPECT_EQ("", columns_of("parcels"));
  columns.erase(columns.begin() + 7);
  ASSERT_EQ(0, vc::table_create(a, u"parcels", columns));
  EXPECT_EQ(made("objectid,small,ratio,amount,label,photo,surveyed,guid,notes,title,memo"), columns_of("parcels"));
  EXPECT_EQ(user_named("editor1"), listed({.table = "vyr.vyr_table_registry",
                                           .columns = {"owner"},
                                           .where = "table_name = '" + named("parcels") + "'"}));

  std::vector<DB_COLUMN_DEF> described;
  ASSERT_EQ(0, vc::table_describe(a, u"parcels", &described));
  ASSERT_EQ(columns.size(), described.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    EXPECT_EQ(made(columns[i].name), std::u16string(described[i].name));
    // A DBMS of one text type (PostgreSQL) gives the wide texts back as the narrow ones;
    // one of both kinds answers each as made.
    int32_t expected = columns[i].type == DB_CT_NSTRING ? answer_of("described type of a wide text", DB_CT_STRING)
                       : columns[i].type == DB_CT_NCLOB ? answer_of("described type of a wide long text", DB_CT_CLOB)
                                                        : columns[i].type;
    EXPECT_EQ(expected, described[i].type) << i;
  }

  // Columns: add, rename, drop.
  ASSERT_EQ(0, vc::table_add_column(a, u"parcels", col("area", DB_CT_DOUBLE)));
  ASSERT_EQ(0, vc::table_rename_column(a, u"parcels", u"area", u"size"));
  EXPECT_NE(std::string::npos, columns_of("parcels").find(made(",size")));
  ASSERT_EQ(column_drop_answer(), vc::table_drop_column(a, u"parcels", u"memo"));
  EXPECT_EQ(drops_columns(), columns_of("parcels").find(made("memo")) == std::string::npos);

  // Indexes: one, several, described, dropped.
  ASSERT_EQ(0, vc::table_create_index(a, SVR_REQ_TABLE_CREATE_INDEX, u"parcels", u"objectid", 1, u"parcels_uk"));
  ASSERT_EQ(0, vc::table_create_indexes(a, u"parcels", {{u"parcels_ix1", 0, {u"label"}},
                                                          {u"parcels_ix2", 0, {u"small", u"ratio"}}}));
  EXPECT_EQ(made("parcels_ix1,parcels_ix2,parcels_uk"), indexes_of("parcels"));
  std::vector<vc::IndexInfo> ix;
  ASSERT_EQ(0, vc::table_describe_indexes(a, u"parcels", &ix));
  EXPECT_EQ(3u, ix.size());
  ASSERT_EQ(0, vc::table_drop_index(a, u"parcels", u"parcels_ix1"));
  EXPECT_EQ(made("parcels_ix2,parcels_uk"), indexes_of("parcels"));

  // Listing as two users: the other user sees no table he may not read.
  std::vector<std::u16string> names;
  const std::u16string listed_parcels = W(user_named("editor1")) + u"." + named(u"parcels");
  ASSERT_EQ(0, vc::table_list(a, 2, &names));
  EXPECT_TRUE(has(names, listed_parcels));
  ASSERT_EQ(0, vc::table_list(b, 2, &names));
  EXPECT_FALSE(has(names, listed_parcels));
  int32_t mask = 0;
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::table_get_user_permissions(b, u"editor1", u"editor1.parcels", &mask));
  ASSERT_EQ(0, vc::table_get_permissions(a, u"parcels", &mask));
  EXPECT_NE(0, mask & 2);

  // Refusals: names outside the identifier rule, another owner's table.
  EXPECT_EQ(QO_INVALID_NAME, vc::table_create(a, u"editor1.bad-name", {col("a", DB_CT_INTEGER)}));
  EXPECT_EQ(QO_INVALID_NAME, vc::table_add_column(a, u"parcels", col("x;drop", DB_CT_INTEGER)));
  EXPECT_EQ(QO_INVALID_NAME, vc::table_create_index(a, SVR_REQ_TABLE_CREATE_INDEX2, u"parcels",
                                                    u"objectid) where (1=1", 0, u"parcels_ix3"));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::table_delete(b, u"editor1.parcels", 1));
  EXPECT_EQ(QO_NO_PERMISSIONS, vc::table_rename(b, u"editor1.parcels", u"editor1.stolen"));
  EXPECT_EQ("1", tables_listed("editor1", {"parcels"}));

  // Rename and delete, registration included.
  ASSERT_EQ(0, vc::table_rename(a, u"parcels", u"lots"));
  EXPECT_EQ(named("lots"), listed({.table = "vyr.vyr_table_registry",
                                   .columns = {"table_name"},
                                   .where = "owner = '" + named("editor1") + "'"}));
  EXPECT_NE("", columns_of("lots"));
  ASSERT_EQ(0, vc::table_delete(a, u"lots", 1));
  EXPECT_EQ("", columns_of("lots"));
  EXPECT_EQ(0, bed().count_rows("table_registry", "owner = '" + named("editor1") + "'"));
}

// The raster column's objects of a table, as the catalogues show them: the table named by
// the registration and by the raster column's row, and the table its delete trigger is on.
std::string raster_table_state(const std::function<std::string(const std::string&)>& q, int32_t id) {
  const std::string n = std::to_string(id);
  return q("select table_name from vyr.vyr_table_registry where owner = '" + bed().expected_name("editor1") + "'") +
         "|" +
         q("select table_name from vyr.vyr_raster_columns where rastercolumn_id = " + n) + "|" +
         bed().trigger_tables("editor1", "raster_layer_" + n);
}

// A table with a raster column renamed through the server: its registration, the raster
// column's catalogue row and the delete trigger follow; when a step fails on the way,
// every one of them keeps the old name.
VYR_CASE_NEEDS(Tables, RasterTableRenameTakesItsRasterColumnAlong, "DB_rastercolumn_verify_table",
               "DB_rastercolumn_create_tables", "DB_rastercolumn_alter_user_table", "DB_sp_rastercolumn_def_rename");
TEST_F(VYR_ON_BED(Tables), RasterTableRenameTakesItsRasterColumnAlong) {
  ASSERT_EQ("", bed().user_sql("editor1", "CREATE TABLE editor1.images (objectid integer NOT NULL, name varchar(20))"));
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  ASSERT_NO_FATAL_FAILURE(register_plain(a, u"images"));
  DB_REGINFO reg{};
  ASSERT_EQ(0, a.registration_get_by_name(u"images", &reg));

  // The raster column is made by the back-end as the table's owner: the server's raster
  // requests are not served yet.
  DB_INSTANCE* ed = nullptr;
  {
    std::u16string wdb = W(bed().database()), server = W(bed().server_part());
    DB_INSTANCE_HOOKS hooks;
    std::memset(&hooks, 0, sizeof hooks);
    hooks.default_database = wdb.c_str();
    std::memcpy(hooks.server_part, server.c_str(), (server.size() + 1) * sizeof(VYRWCHAR));
    std::u16string pw = W(bed().password("editor1"));
    ASSERT_EQ(0, DB_instance_open("e2e_raster", u"vyr", wdb.c_str(), u"editor1", pw.c_str(), &hooks, 0, &ed, nullptr));
  }
  // The column's id is drawn through the shared state on the owner's connection, as
  // the server draws one: a column row goes only under an id its connection drew.
  SM_HANDLE* sm = nullptr;
  ASSERT_EQ(0, SM_server_open(ed, "e2e_raster", "", 1, 0, 0, "", &sm, nullptr));
  const int32_t id = int32_t(SM_shared_info(sm, 24));
  ASSERT_GT(id, 0);
  const std::string ids = std::to_string(id);
  QO_RASTERCOLUMN rc{};
  std::memcpy(rc.tag, "RaC", 4);
  rc.rastercolumn_id = id;
  const std::u16string qualified = u"editor1.images", column = u"img";
  std::copy(qualified.begin(), qualified.end(), rc.table_name);
  std::copy(column.begin(), column.end(), rc.column_name);
  rc.minimum_id = 1;
  EXPECT_EQ(0, DB_rastercolumn_verify_table(ed, &rc));
  EXPECT_EQ(0, DB_sp_rastercolumn_def_insert(ed, &rc));
  EXPECT_EQ(0, DB_rastercolumn_create_tables(ed, &rc));
  EXPECT_EQ(0, DB_rastercolumn_alter_user_table(ed, &rc, &reg));
  QO_RASTER raster{};
  raster.raster_id = 3;
  raster.rastercolumn_id = id;
  EXPECT_EQ(0, DB_raster_def_insert(ed, &raster));
  EXPECT_EQ(0, DB_trans_def_commit(ed));
  EXPECT_EQ(0, SM_server_close(sm, 1));
  DB_instance_close(ed);
  reg.object_flags |= DB_REG_RASTER;
  ASSERT_EQ(0, a.registration_alter(reg));
  auto admin = [&](const std::string& text) { return q(text); };
  const std::string images = named("images"), photos = named("photos");
  ASSERT_EQ(images + "|" + images + "|" + images, raster_table_state(admin, id));

  // The raster column's catalogue row cannot take the new name: nothing moves.
  ASSERT_EQ("", q("ALTER TABLE vyr.vyr_raster_columns ADD CONSTRAINT no_photos CHECK (table_name <> '" + photos + "')"));
  EXPECT_EQ(QO_DB_IO_ERROR, vc::table_rename(a, u"images", u"photos"));
  EXPECT_EQ(images + "|" + images + "|" + images, raster_table_state(admin, id));
  EXPECT_EQ("1", tables_listed("editor1", {"images"}));

  ASSERT_EQ("", q("ALTER TABLE vyr.vyr_raster_columns DROP CONSTRAINT no_photos"));
  ASSERT_EQ(0, vc::table_rename(a, u"images", u"photos"));
  EXPECT_EQ(photos + "|" + photos + "|" + photos, raster_table_state(admin, id));
  // The trigger on the renamed table still marks a deleted row's raster for the orphan scan.
  ASSERT_EQ("", bed().user_sql("editor1", "INSERT INTO editor1.photos (objectid, name, img) VALUES (1, 'a', 3)"));
  ASSERT_EQ("", bed().user_sql("editor1", "DELETE FROM editor1.photos WHERE objectid = 1"));
  EXPECT_EQ("3", bed().user_sql("editor1", "select raster_flags from editor1.vyr_ras_" + ids + " where raster_id = 3"));
}

// A table cannot be made and registered inside the client's user transaction (its
// registration is read on another connection): a plain refusal that leaves nothing
// behind and keeps the transaction usable, and the same call works once it ended.
TEST_F(VYR_ON_BED(Tables), TableCreateInsideAUserTransactionIsRefused) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  const std::vector<DB_COLUMN_DEF> columns = {col("objectid", DB_CT_INTEGER), col("label", DB_CT_STRING, 20)};
  ASSERT_EQ(0, vc::table_create(a, u"before", columns));
  ASSERT_EQ(0, a.call(SVR_REQ_TRANS_USER_START));
  EXPECT_EQ(QO_TRANS_IN_PROGRESS, vc::table_create(a, u"inside", columns));
  std::vector<DB_COLUMN_DEF> described;
  EXPECT_EQ(0, vc::table_describe(a, u"before", &described)) << "the transaction goes on";
  EXPECT_EQ(0, a.call(SVR_REQ_TRANS_USER_COMMIT));
  EXPECT_EQ("0", tables_listed("editor1", {"inside"}));
  EXPECT_EQ(0, bed().count_rows("table_registry", "table_name = '" + named("inside") + "'"));
  ASSERT_EQ(0, vc::table_create(a, u"inside", columns));
  EXPECT_EQ(1, bed().count_rows("table_registry",
                                "owner = '" + named("editor1") + "' AND table_name = '" + named("inside") + "'"));
}

// A registered column's definition changed through request 229: the owner widens a text
// column in the DBMS; another user, or a table without a registration, is refused and
// changes nothing.
VYR_CASE_NEEDS(Tables, RegisteredColumnAlterWidensTheColumn, "DB_is_mv_view", "DB_registered_column_metadata_alter",
               "DB_registered_column_metadata_update", "DB_registered_table_add_rowid_column");
TEST_F(VYR_ON_BED(Tables), RegisteredColumnAlterWidensTheColumn) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.labels (objectid integer NOT NULL, title varchar(20)); "
                           "CREATE TABLE editor1.loose (objectid integer, title varchar(20)); "
                           "GRANT USAGE ON SCHEMA editor1 TO editor2; GRANT SELECT ON editor1.labels TO editor2"));
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());
  register_plain(a, u"labels");
  // The client works in Unicode strings: a DBMS with narrow and wide text types widens a
  // narrow text column as a wide one, and only then.
  ASSERT_EQ(0, a.connection_set_property(u"QO_UNICODE_STRING_TYPE_ONLY", u"TRUE"));
  std::vector<DB_COLUMN_REGINFO> cols;
  ASSERT_EQ(0, a.registered_columns_get_list(u"labels", &cols));
  // The column as the DBMS names it: its case is the DBMS's.
  const auto is_title = [](const DB_COLUMN_REGINFO& c) {
    std::u16string n(c.column_name);
    for (char16_t& ch : n)
      if (ch >= u'A' && ch <= u'Z') ch = char16_t(ch - u'A' + u'a');
    return n == u"title";
  };
  auto title = std::find_if(cols.begin(), cols.end(), is_title);
  ASSERT_NE(cols.end(), title);
  DB_COLUMN_REGINFO wider = *title;
  wider.column_size = 40;
  const auto size_of = [&](const std::string& table) { return bed().text_column_size("editor1", table, "title"); };
  struct Case {
    const char* what;
    Client* client;
    const char16_t* table;
    int32_t rc;
    const char* labels;  // the size of labels.title afterwards
  } cases[] = {
      {"another user", &b, u"editor1.labels", QO_NO_PERMISSIONS, "20"},
      {"a table without a registration", &a, u"loose", QO_TABLE_NOREGISTERED, "20"},
      {"the owner", &a, u"labels", 0, "40"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.rc, vc::registered_column_alter(*k.client, k.table, wider));
    EXPECT_EQ(k.labels, size_of("labels"));
    EXPECT_EQ("20", size_of("loose"));
  }
  ASSERT_EQ(0, a.registered_columns_get_list(u"labels", &cols));
  for (const DB_COLUMN_REGINFO& c : cols) {
    if (is_title(c)) {
      EXPECT_EQ(40, c.column_size) << "the registered column";
    }
  }
}

VYR_CASE_NEEDS(Tables, DbmsMetadataOfATableWithAPostgisColumn, "DB_query_get_shape_type", "DB_table_get_shape_type",
               "DB_table_get_spatial_extent", "DB_table_list_tables", "DB_table_update_dbms_stats");
TEST_F(VYR_ON_BED(Tables), DbmsMetadataOfATableWithAPostgisColumn) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.roads (id integer PRIMARY KEY, name varchar(40), "
                           "geom geometry(LineString, 4326)); "
                           "INSERT INTO editor1.roads VALUES (1, 'a', 'SRID=4326;LINESTRING(0 0, 10 5)'), "
                           "(2, 'b', 'SRID=4326;LINESTRING(2 1, 4 8)')"));
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());

  vc::TableMetadata m;
  ASSERT_EQ(0, vc::table_get_dbms_metadata(a, u"roads", 0x10, &m));
  // The parts of the name as the DBMS folds unquoted names.
  EXPECT_EQ(named(u"editor1"), m.owner);
  EXPECT_EQ(named(u"roads"), m.table);
  EXPECT_EQ(3, m.column_count);
  EXPECT_EQ(1, m.key_count);
  ASSERT_EQ(1u, m.key_columns.size());
  // A column and a table made unquoted, as the DBMS's catalogue keeps them.
  const auto kept = [](const std::string& n) { return W(bed().layer_row_name(n)); };
  EXPECT_EQ(kept("id"), m.key_columns[0]);
  ASSERT_EQ(3u, m.columns.size());
  EXPECT_EQ(DB_CT_SHAPE, m.columns[2].record.column_type);

  vc::TableMetadata basic;
  ASSERT_EQ(0, vc::table_get_dbms_metadata(a, u"roads", 0, &basic));
  EXPECT_EQ(-1, basic.key_count);
  EXPECT_FALSE(basic.columns_sent);

  vc::ShapeType st;
  ASSERT_EQ(0, vc::table_get_shape_type(a, u"roads", u"geom", &st));
  EXPECT_EQ(4326, st.values[1]);
  ASSERT_EQ(0, vc::table_get_spatial_extent(a, u"roads", u"geom", &st,
                                            answer_of("spatial kind of a geometry column's extent", 0)));
  EXPECT_DOUBLE_EQ(0, st.extent[0]);
  EXPECT_DOUBLE_EQ(10, st.extent[2]);
  EXPECT_DOUBLE_EQ(8, st.extent[3]);

  std::vector<vc::ListedTable> listed;
  ASSERT_EQ(0, vc::table_list_tables(a, DB_LIST_SPATIAL, &listed));
  bool found = false;
  for (const auto& t : listed)
    if (t.name.find(kept("roads")) != std::u16string::npos) found = t.kind == 2 && t.spatial_column == kept("geom");
  EXPECT_TRUE(found);

  std::u16string owner;
  ASSERT_EQ(0, vc::table_get_owner(a, u"roads", &owner));
  // Only some DBMSs name a table's owner apart from its name: the others answer none.
  EXPECT_EQ(answer_of("owner of a table named apart from its name", 1) ? std::u16string(u"editor1") : std::u16string(),
            owner);

  // A query over the table finds its one spatial column.
  KxCoordRef* ref = nullptr;
  ASSERT_EQ(0, KxCoordRefCreate(&ref));
  char text[1024] = {};
  ref->description = text;
  vc::QueryShape qs;
  EXPECT_EQ(0, vc::query_get_shape_type(a, u"select id, geom from editor1.roads", &qs, ref));
  EXPECT_EQ(2u, qs.columns.size());
  // The four values come in the order the back-end's export returns them.
  EXPECT_EQ(4326, qs.values[answer_of("place of the SRID among a query's shape values", 0) & 3]);
  EXPECT_NE(0, vc::query_get_shape_type(a, u"select 1; drop table editor1.roads", &qs, ref));
  ref->description = nullptr;
  KxCoordRefFree(ref);
  EXPECT_EQ("1", tables_listed("editor1", {"roads"}));
  EXPECT_EQ(0, vc::table_update_dbms_stats(a, u"roads", u"ALL", u"", 0));

  // Emptying keeps the table.
  ASSERT_EQ(0, vc::table_delete(a, u"roads", 0));
  EXPECT_EQ("0", as_editor1("select count(*) from editor1.roads"));
}

// Column statistics of a table through the server (request 14): the values the DBMS
// computes over the client's condition, the distinct values with their counts, and the
// limit on them; an old client gets the same answer with a 32-bit count.
VYR_CASE_NEEDS(Tables, ColumnStatisticsOverTheClientsCondition, "DB_column_stats_free", "DB_table_calculate_stats");
TEST_F(VYR_ON_BED(Tables), ColumnStatisticsOverTheClientsCondition) {
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.lots (objectid integer, zone integer, name varchar(20)); "
                           "INSERT INTO editor1.lots VALUES (1, 10, 'a'), (2, 10, 'b'), (3, 20, 'b'), (4, 30, 'c')"));
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  vc::TableColumnStats st;
  ASSERT_EQ(0, vc::table_calculate_stats(a, u"zone", 0x1 | 0x2 | 0x4 | 0x10 | 0x20, {u"editor1.lots"},
                                         u"objectid < 4", 0, &st));
  EXPECT_EQ(10, st.minimum);
  EXPECT_EQ(20, st.maximum);
  EXPECT_NEAR(40.0 / 3, st.average, 1e-9);
  EXPECT_EQ(3, st.rows);
  ASSERT_EQ(2, st.distinct_count);
  std::vector<std::pair<int32_t, std::string>> want{{2, "10"}, {1, "20"}};
  auto got = st.distinct;
  std::sort(got.begin(), got.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
  EXPECT_EQ(want, got);

  // More distinct values than asked for: those found up to the limit, and -1003.
  EXPECT_EQ(QO_TOO_MANY_DISTINCT, vc::table_calculate_stats(a, u"zone", 0x20, {u"editor1.lots"}, u"", 2, &st));
  EXPECT_EQ(2, st.distinct_count);

  // An old client: the count in 32 bits, and the channel stays in step.
  ASSERT_EQ(0, a.client_release_set(89000));
  ASSERT_EQ(0, vc::table_calculate_stats(a, u"zone", 0x10, {u"editor1.lots"}, u"", 0, &st));
  EXPECT_EQ(4, st.rows);
  // A condition carrying a second statement is refused and runs nothing.
  EXPECT_NE(0, vc::table_calculate_stats(a, u"zone", 0x10, {u"editor1.lots"}, u"1 = 1; drop table editor1.lots", 0,
                                         &st));
  EXPECT_EQ("1,2,3,4",
            listed({.table = "editor1.lots", .columns = {"objectid"}, .order = "objectid", .user = "editor1"}));
  ASSERT_EQ(0, vc::table_calculate_stats(a, u"zone", 0x10, {u"editor1.lots"}, u"", 0, &st));
  EXPECT_EQ(4, st.rows);
}

// A column the DBMS numbers on insert kept in step with the rows through the server:
// rows that brought their own values are passed by the next numbered rows once request
// 325 asked for it, and request 338 hands out a value the DBMS does not give again.
// Another user, a column that is no number and a table without a numbered column are
// refused, and the rows stay as they are.
class VYR_ON_BED(IdentityColumns) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(IdentityColumns)() { need({"DB_table_set_autoincrement", "DB_table_get_next_aincr_id"}); }
};

TEST_F(VYR_ON_BED(IdentityColumns), KeptInStepWithTheirRows) {
  // The column's type as a table of the DBMS's own is made with it: a DBMS whose
  // request 325 makes the numbering itself takes a plain key column.
  const std::string numbered = bed().own_text("type of an integer column the DBMS numbers on insert", "serial");
  // Rows bringing their own numbers: a DBMS that refuses them unless the table lets them
  // in is asked around them.
  const std::string own_numbers = bed().own_text("rows of editor1.tickets bringing their own numbers",
                                                 "INSERT INTO editor1.tickets (objectid, label) VALUES (5, 'a'); "
                                                 "INSERT INTO editor1.tickets (objectid, label) VALUES (6, 'b')");
  ASSERT_EQ("", as_editor1("CREATE TABLE editor1.tickets (objectid " + numbered + ", label varchar(20)); " +
                           own_numbers + "; CREATE TABLE editor1.loose (objectid integer, label varchar(20))"));
  ThreadServer sa, sb;
  start_as(sa, "editor1");
  start_as(sb, "editor2");
  Client a(sa.client()), b(sb.client());
  const auto ids = [] {
    return listed({.table = "editor1.tickets", .columns = {"objectid"}, .order = "objectid", .user = "editor1"});
  };
  const auto insert = [&](const char* label) {
    return as_editor1(std::string("INSERT INTO editor1.tickets (label) VALUES ('") + label + "')");
  };

  // Kept in step: the next rows follow the largest value. A back-end whose request 325
  // only reads the largest value leaves the DBMS's numbering where it was (its own
  // first numbers, 1 and 2), and hands out no value: its request 338 answers that the
  // table has no column it knows numbered, and the DBMS's next row takes its next
  // number.
  const bool restarts = answer_of("numbering restarted past the rows by request 325", 1) == 1;
  const int32_t hands_out = answer_of("next value handed out of a numbered column", 0);
  ASSERT_EQ(0, vc::table_set_autoincrement(a, u"tickets", u"objectid", 1));
  ASSERT_EQ("", insert("c"));
  ASSERT_EQ("", insert("d"));
  EXPECT_EQ(restarts ? "5,6,7,8" : "1,2,5,6", ids());

  // A value handed out to the client is skipped by the DBMS's next row.
  int64_t next = 0;
  ASSERT_EQ(hands_out, vc::table_get_next_aincr_id(a, u"tickets", true, &next));
  if (hands_out == 0) EXPECT_EQ(9, next);
  ASSERT_EQ("", insert("e"));
  const std::string kept = hands_out == 0 ? "5,6,7,8,10" : restarts ? "5,6,7,8,9" : "1,2,3,5,6";
  EXPECT_EQ(kept, ids());
  // An old client receives it in 32 bits.
  ASSERT_EQ(0, a.client_release_set(89000));
  ASSERT_EQ(hands_out, vc::table_get_next_aincr_id(a, u"tickets", false, &next));
  if (hands_out == 0) EXPECT_EQ(11, next);

  // A table without a numbered column has no next value: asked before request 325 is
  // refused on it below, which a DBMS that numbers any integer column answers by
  // numbering it.
  next = -1;
  EXPECT_EQ(QO_NO_AUTOINCREMENT, vc::table_get_next_aincr_id(a, u"loose", true, &next));

  struct Refusal {
    const char* what;
    Client* client;
    const char16_t* table;
    const char16_t* column;
    int32_t rc;
  } refusals[] = {
      {"another user", &b, u"editor1.tickets", u"objectid",
       answer_of("identity kept in step on another user's table", QO_NO_PERMISSIONS)},
      {"a column that is no number", &a, u"tickets", u"label",
       answer_of("identity kept in step on a text column", QO_TYPE_MISSING)},
      {"a table without a numbered column", &a, u"loose", u"objectid",
       answer_of("identity kept in step on a column the DBMS does not number", QO_TYPE_MISSING)},
  };
  for (const Refusal& k : refusals) {
    SCOPED_TRACE(k.what);
    EXPECT_EQ(k.rc, vc::table_set_autoincrement(*k.client, k.table, k.column, 1));
  }

  // The flag off takes nothing away: switched on again, the column numbers the next row
  // with a number no row holds.
  EXPECT_EQ(0, vc::table_set_autoincrement(a, u"tickets", u"objectid", 0));
  EXPECT_EQ(kept, ids());
  ASSERT_EQ(0, vc::table_set_autoincrement(a, u"tickets", u"objectid", 1));
  ASSERT_EQ("", insert("f"));
  std::vector<std::string> numbers;
  const std::string after = ids();
  for (size_t at = 0; at <= after.size();) {
    const size_t comma = std::min(after.find(',', at), after.size());
    numbers.push_back(after.substr(at, comma - at));
    at = comma + 1;
  }
  EXPECT_EQ(std::count(kept.begin(), kept.end(), ',') + 2, std::ptrdiff_t(numbers.size())) << after;
  EXPECT_EQ(numbers.size(), std::set<std::string>(numbers.begin(), numbers.end()).size()) << after;
  for (const std::string& n : numbers)
    EXPECT_TRUE(!n.empty() && n.find_first_not_of("0123456789") == std::string::npos) << after;
}

}  // namespace

// The structure requests on a multiversioned point layer table, each followed by reads
// and edits of a version's state that must still work: the database is checked from a
// connection of its own.
namespace {

class VYR_ON_BED(VersionedTableStructure) : public VYR_ON_BED(Parcels) {
 protected:
  VYR_ON_BED(VersionedTableStructure)() { need({"DB_table_describe", "DB_registered_table_add_column"}); }

  // "id:descr" of every row the state reads from the table, in id order.
  static std::string state_rows(Client& c, int64_t state, const std::u16string& table) {
    int32_t created[5] = {};
    if (c.stream_create(created) != 0) return "no stream";
    const int32_t s = created[0];
    int32_t rc = vc::stream_query_state(c, s, state, 0, 0);
    const VYRWCHAR* tables[] = {table.c_str()};
    static const VYRWCHAR* columns[] = {u"objectid", u"descr"};
    DB_QUERYINFO qi{};
    qi.table_count = 1, qi.tables = tables, qi.column_count = 2, qi.columns = columns;
    vc::ColumnInfo info;
    if (rc == 0) rc = vc::stream_query(c, SVR_REQ_STREAM_QUERY, s, qi, &info);
    if (rc == 0) rc = vc::stream_execute(c, s);
    std::string out = rc ? "read " + std::to_string(rc) + " " + stream_error(c, s) : fetched_id_texts(c, s, info);
    c.call(SVR_REQ_STREAM_FREE, {s});
    return out;
  }
  // In one user transaction of the state: row `id`'s text set by a where text, or with
  // `insert` a new row at (id, id).
  static std::string state_edit(Client& c, int64_t state, const std::u16string& table, int64_t id,
                                const std::u16string& text, bool insert) {
    int32_t created[5] = {};
    if (c.stream_create(created) != 0) return "no stream";
    const int32_t s = created[0];
    int32_t rc = vc::stream_query_state(c, s, state, 0, 0);
    if (rc == 0) rc = c.call(SVR_REQ_TRANS_USER_START);
    vc::EditColumns cols;
    if (rc == 0 && insert) {
      rc = vc::stream_insert_table(c, s, table, {u"objectid", u"descr", u"shape"}, &cols);
      if (rc == 0) rc = vc::stream_insert_row(c, s, cols.defs, row_of(cols, id, text, id, id));
    } else if (rc == 0) {
      rc = vc::stream_update_table(c, s, table, {u"descr"}, W("objectid = " + std::to_string(id)), &cols);
      if (rc == 0) rc = vc::stream_execute_update(c, s, true, {}, cols.defs, {vc::EditValue::of_text(text)});
    }
    if (rc != 0) {
      std::string e = "edit " + std::to_string(rc) + " " + stream_error(c, s);
      c.call(SVR_REQ_TRANS_USER_ROLLBACK);
      return e;
    }
    rc = c.call(SVR_REQ_STREAM_CLOSE, {s, 0});
    if (rc == 0) rc = c.call(SVR_REQ_TRANS_USER_COMMIT);
    c.call(SVR_REQ_STREAM_FREE, {s});
    return rc ? "commit " + std::to_string(rc) : "";
  }
  static std::string columns_of(const std::string& table) { return bed().table_columns("editor1", table); }
  // Names the server's DDL made, as the DBMS keeps them.
  static std::string made(const std::string& names) { return bed().ddl_name(names); }
};

TEST_F(VYR_ON_BED(VersionedTableStructure), RenameDropColumnTruncateAndDropKeepVersionsWorking) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  const int32_t reg = versioned_parcels(a, {u"a", u"b"});
  const std::string adds = "a" + std::to_string(reg);
  int64_t state = 0;
  ASSERT_NO_FATAL_FAILURE(work_state(a, &state));
  ASSERT_EQ("", state_edit(a, state, u"editor1.parcels", 1, u"moved", false));

  // A new column reaches the adds table; renaming the table renames the registration and
  // the layer, and the version reads and edits under the new name.
  ASSERT_EQ(0, vc::table_add_column(a, u"parcels", col("note", DB_CT_STRING, 10)));
  EXPECT_EQ(made("objectid,descr,shape,note"), columns_of("parcels"));
  ASSERT_EQ(0, vc::table_rename(a, u"parcels", u"plots"));
  EXPECT_EQ("", columns_of("parcels"));
  EXPECT_EQ(named("plots"), q("select table_name from vyr.vyr_table_registry where registration_id = " + std::to_string(reg)));
  EXPECT_EQ(named("plots"), q("select table_name from vyr.vyr_layers where layer_id = 5"));
  EXPECT_EQ("1:moved,2:b", state_rows(a, state, u"editor1.plots"));
  EXPECT_EQ("1:a,2:b", state_rows(a, 0, u"editor1.plots")) << "DEFAULT's state";
  ASSERT_EQ("", state_edit(a, state, u"editor1.plots", 2, u"renamed", false));
  EXPECT_EQ("1:moved,2:renamed", state_rows(a, state, u"editor1.plots"));

  // Renaming the column renames it in the adds table too: a versioned edit copies the
  // row with every column into the adds table, and reads name the columns of both.
  ASSERT_EQ(0, vc::table_rename_column(a, u"plots", u"note", u"remark"));
  EXPECT_EQ(made("objectid,descr,shape,remark"), columns_of("plots"));
  const std::string adds_columns = columns_of(adds);
  EXPECT_NE(std::string::npos, adds_columns.find(made("remark"))) << adds_columns;
  EXPECT_EQ(std::string::npos, adds_columns.find(made("note"))) << adds_columns;
  ASSERT_EQ("", state_edit(a, state, u"editor1.plots", 1, u"noted", false));
  EXPECT_EQ("1:noted,2:renamed", state_rows(a, state, u"editor1.plots"));
  EXPECT_EQ("1:a,2:b", state_rows(a, 0, u"editor1.plots")) << "DEFAULT's state";

  // Dropping the column takes it from the business and the adds table alike; where the
  // DBMS drops no column it stays in both.
  const std::string kept = drops_columns() ? "" : ",remark";
  ASSERT_EQ(column_drop_answer(), vc::table_drop_column(a, u"plots", u"remark"));
  EXPECT_EQ(made("objectid,descr,shape" + kept), columns_of("plots"));
  EXPECT_EQ(std::string::npos, columns_of(adds).find(made("note"))) << columns_of(adds);
  EXPECT_EQ(drops_columns(), columns_of(adds).find(made("remark")) == std::string::npos) << columns_of(adds);
  ASSERT_EQ("", state_edit(a, state, u"editor1.plots", 1, u"again", false));
  EXPECT_EQ("1:again,2:renamed", state_rows(a, state, u"editor1.plots"));

  // Truncating empties the base and the version's rows; the layer stays and takes new rows.
  ASSERT_EQ(0, vc::table_delete(a, u"plots", 0));
  EXPECT_EQ("0", q("select count(*) from editor1.plots"));
  EXPECT_EQ("0", q("select count(*) from editor1." + adds));
  EXPECT_EQ("1", q("select count(*) from vyr.vyr_layers where layer_id = 5"));
  EXPECT_EQ("", state_rows(a, state, u"editor1.plots"));
  ASSERT_EQ("", state_edit(a, state, u"editor1.plots", 7, u"new", true));
  EXPECT_EQ("7:new", state_rows(a, state, u"editor1.plots"));
  EXPECT_EQ("", state_rows(a, 0, u"editor1.plots")) << "DEFAULT does not see the version's insert";

  // Dropping the shape column deletes the layer first; the table stays multiversioned.
  ASSERT_EQ(column_drop_answer(), vc::table_drop_column(a, u"plots", u"shape"));
  EXPECT_EQ("0", q("select count(*) from vyr.vyr_layers where layer_id = 5"));
  EXPECT_EQ(made(drops_columns() ? "objectid,descr" : "objectid,descr,shape" + kept), columns_of("plots"));
  EXPECT_EQ("7:new", state_rows(a, state, u"editor1.plots"));

  // Dropping the table takes its registration and versioning tables with it.
  ASSERT_EQ(0, vc::table_delete(a, u"plots", 1));
  EXPECT_EQ("", columns_of("plots"));
  EXPECT_EQ("", columns_of(adds));
  EXPECT_EQ("0", q("select count(*) from vyr.vyr_table_registry where registration_id = " + std::to_string(reg)));
}

// A table that carries a layer is dropped together with its layer.
TEST_F(VYR_ON_BED(VersionedTableStructure), DroppingALayerTableRemovesItsLayer) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  const int32_t reg = versioned_parcels(a, {u"a"});
  ASSERT_EQ(0, vc::table_delete(a, u"parcels", 1));
  EXPECT_EQ("", columns_of("parcels"));
  EXPECT_EQ("", columns_of("a" + std::to_string(reg)));
  EXPECT_EQ("0", q("select count(*) from vyr.vyr_layers where layer_id = 5"));
  EXPECT_EQ("0", q("select count(*) from vyr.vyr_table_registry where registration_id = " + std::to_string(reg)));
}


// A multiversioned view renamed through the table request is made again under the new
// name; dropped through it, it leaves the table and its registration.
TEST_F(VYR_ON_BED(VersionedTableStructure), MultiversionedViewRenameAndDrop) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  const int32_t reg = versioned_parcels(a, {u"a", u"b"});
  const std::string view_name = "select coalesce(imv_view_name, '') from vyr.vyr_table_registry where registration_id = " +
                                std::to_string(reg);
  ASSERT_EQ(view_create_answer(), vc::table_create_imv_view(a, u"parcels", u"parcels_mv"));
  if (view_create_answer() != 0) {
    // No view is made: the registry names none, and the table keeps its rows and takes its
    // column changes.
    EXPECT_EQ("", q(view_name));
    EXPECT_EQ("", columns_of("parcels_mv"));
    ASSERT_EQ(0, vc::table_add_column(a, u"parcels", col("note", DB_CT_STRING, 10)));
    ASSERT_EQ(0, vc::table_rename_column(a, u"parcels", u"note", u"remark"));
    EXPECT_EQ(made("objectid,descr,shape,remark"), columns_of("parcels"));
    EXPECT_EQ("1:a,2:b", state_rows(a, 0, u"editor1.parcels"));
    return;
  }
  // The registry keeps the view's name as the server folds it, as it keeps the table's.
  EXPECT_EQ(bed().expected_name("parcels_mv"), q(view_name));
  ASSERT_EQ(0, vc::table_rename(a, u"parcels_mv", u"parcels_now"));
  EXPECT_EQ(bed().expected_name("parcels_now"), q(view_name));
  EXPECT_EQ("", columns_of("parcels_mv"));
  EXPECT_EQ("2", as_editor1("select count(*) from editor1.parcels_now"));
  // A column added to the table and renamed there shows in the view under its new name.
  ASSERT_EQ(0, vc::table_add_column(a, u"parcels", col("note", DB_CT_STRING, 10)));
  ASSERT_EQ(0, vc::table_rename_column(a, u"parcels", u"note", u"remark"));
  const std::string view_columns = columns_of("parcels_now");
  EXPECT_NE(std::string::npos, view_columns.find(made(",remark"))) << view_columns;
  EXPECT_EQ(std::string::npos, view_columns.find(made("note"))) << view_columns;
  ASSERT_EQ(0, vc::table_delete(a, u"parcels_now", 1));
  EXPECT_EQ("", q(view_name));
  EXPECT_EQ("", columns_of("parcels_now"));
  EXPECT_EQ(made("objectid,descr,shape,remark"), columns_of("parcels"));
  EXPECT_EQ("1:a,2:b", state_rows(a, 0, u"editor1.parcels"));
}

// A multiversioned layer altered to carry geometry attributes (request 5) gets their
// column in the business and the adds table alike: a version's reads and edits name it in
// both.
TEST_F(VYR_ON_BED(VersionedTableStructure), GeometryAttributesOfAVersionedLayer) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  const int32_t reg = versioned_parcels(a, {u"a", u"b"});
  int64_t state = 0;
  ASSERT_NO_FATAL_FAILURE(work_state(a, &state));
  vyr::client::LayerRecord layer;
  ASSERT_EQ(0, vyr::client::layer_get_info_by_name(a, u"parcels", u"shape", &layer));
  layer.layer.eflags |= 0x400000;  // geometry attribute data
  ASSERT_EQ(0, vyr::client::layer_alter(a, layer.layer));
  // The column in both tables, or where a back-end keeps them beside the table (SQL
  // Server without inline CAD data), the layer's side table; none where the back-end's
  // alter adds no storage for them.
  const std::string attributes = bed().geometry_attribute_column();
  if (!attributes.empty() && tables_listed("editor1", {"vyr_geometry5"}) != "1")
    for (const std::string& table : {std::string("parcels"), "a" + std::to_string(reg)})
      EXPECT_NE(std::string::npos, columns_of(table).find(made(attributes))) << table << ": " << columns_of(table);
  ASSERT_EQ("", state_edit(a, state, u"editor1.parcels", 1, u"moved", false));
  ASSERT_EQ("", state_edit(a, state, u"editor1.parcels", 7, u"new", true));
  EXPECT_EQ("1:moved,2:b,7:new", state_rows(a, state, u"editor1.parcels"));
  EXPECT_EQ("1:a,2:b", state_rows(a, 0, u"editor1.parcels")) << "DEFAULT's state";
}

// The structure requests on a registered layer table that is not multiversioned: each
// one takes the layer and the registration along where these used to refuse with -21,
// -251 or -296, and the table still reads and takes edits afterwards. Each case has a
// table and a layer of its own.
class VYR_ON_BED(LayerTableStructure) : public VYR_ON_BED(VersionedTableStructure) {};

TEST_F(VYR_ON_BED(LayerTableStructure), RequestsTakeTheLayerAndRegistrationAlong) {
  ThreadServer sa;
  start_as(sa, "editor1");
  Client a(sa.client());
  struct Case {
    const char* what;
    std::function<int32_t(Client&, const std::u16string&)> request;
    const char* renamed;  // the table's name afterwards; "" gone
    const char* rows;     // what a read of it gives afterwards
    const char* layers;   // count of its layer rows
    const char* columns;
    bool column_drop = false;  // where the DBMS drops no column, the answer and the column kept
  } cases[] = {
      {"truncate", [](Client& c, const std::u16string& t) { return vc::table_delete(c, t, 0); }, "=", "", "1",
       "objectid,descr,shape"},
      {"drop", [](Client& c, const std::u16string& t) { return vc::table_delete(c, t, 1); }, "", "", "0", ""},
      {"drop without table locks",
       [](Client& c, const std::u16string& t) { return vc::table_delete2(c, t); }, "", "", "0", ""},
      {"rename", [](Client& c, const std::u16string& t) { return vc::table_rename(c, t, t + u"_new"); }, "_new",
       "1:a,2:b", "1", "objectid,descr,shape"},
      {"drop the shape column",
       [](Client& c, const std::u16string& t) { return vc::table_drop_column(c, t, u"shape"); }, "=", "1:a,2:b",
       "0", "objectid,descr", true},
  };
  int32_t layer_id = 20;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string table = "t" + std::to_string(layer_id);
    DB_REGINFO reg{};
    layer_parcels(a, {u"a", u"b"}, table, layer_id, &reg);
    const std::string id = std::to_string(reg.registration_id), layer = std::to_string(layer_id++);
    const bool kept = k.column_drop && !drops_columns();
    EXPECT_EQ(kept ? column_drop_answer() : 0, k.request(a, W(table)));
    const std::string now = k.renamed[0] == '=' ? table : k.renamed[0] ? table + k.renamed : "";
    EXPECT_EQ(named(now), q("select coalesce(max(table_name), '') from vyr.vyr_table_registry where registration_id = " + id));
    EXPECT_EQ(k.layers, q("select count(*) from vyr.vyr_layers where layer_id = " + layer + " and table_name = '" +
                          named(now) + "'"));
    EXPECT_EQ(made(kept ? "objectid,descr,shape" : k.columns), columns_of(now));
    if (!now.empty()) {
      EXPECT_EQ(k.layers, q("select (object_flags & 4) / 4 from vyr.vyr_table_registry where registration_id = " + id))
          << "the registration's layer flag";
      EXPECT_EQ(k.rows, state_rows(a, 0, W("editor1." + now)));
      // The table still takes edits through the server: a new row where it keeps its
      // layer, else a changed one.
      const bool shapes = std::string(k.layers) == "1";
      EXPECT_EQ("", state_edit(a, 0, W("editor1." + now), shapes ? 9 : 1, u"new", shapes));
    } else {
      EXPECT_EQ("", columns_of(table));
    }
  }
}

}  // namespace
