// User tables on the real server: the type table run as DDL, create -> describe round
// trips, the metadata creator with a PostGIS column, indexes with and without a DBTUNE
// keyword, privileges seen from a second role, and hostile or foreign names refused.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine_db.h"
#include "plain_sql_session.h"
#include "pg_column_types.h"
#include "pg_dbms.h"
#include "pg_session.h"
#include "pg_systab_util.h"
#include "pg_table_create.h"
#include "pg_table_index.h"
#include "pg_table_privileges.h"
#include "pg_table_util.h"
#include "vyr/backend_api.h"
#include "vyr/layer_record.h"

namespace vyr::pg::testing {
namespace {

std::string n8(const std::u16string& s) {
  std::string out;
  to_utf8(s.c_str(), long(s.size()), out);
  return out;
}

DB_COLUMN_DEF col(const char16_t* name, int type, int size = 0, int digits = 0, int nullable = 1) {
  DB_COLUMN_DEF d{};
  wcopy(d.name, DB_COLUMN_NAME_LEN, name);
  d.type = type, d.size = size, d.decimal_digits = digits, d.nullable = nullable, d.rowid_kind = 3;
  return d;
}

class UserTables : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    ed1_ = as("editor1");
    ed2_ = as("editor2");
    ASSERT_TRUE(ed1_->ok() && ed2_->ok());
  }
  std::unique_ptr<Session> as(const char* user) {
    std::string pw = editor_password();
    auto s = std::make_unique<Session>(db_->name(), user, pw.c_str());
    DB_INSTANCE* i = s->get();
    i->open.system_tables = 1;
    i->cfg_int64types = 1;
    db_get_postgis_version(i, i->postgis_version);
    db_get_postgis_schema(i);
    return s;
  }
  DB_INSTANCE* e1() { return ed1_->get(); }
  DB_INSTANCE* e2() { return ed2_->get(); }
  // The server's type of a column of editor1's table.
  std::string type_of(const std::string& table, const std::string& column) {
    return q("SELECT format_type(a.atttypid, a.atttypmod) FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN "
             "pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = '" + table +
             "' AND a.attname = '" + column + "'");
  }
  std::string exists(const std::string& table) { return q("SELECT count(*) FROM pg_class WHERE relname = '" + table + "'"); }

  std::unique_ptr<Session> ed1_, ed2_;
};

TEST_F(UserTables, TypeTable_EachClientTypeBecomesItsServerTypeOrIsRefused) {
  struct Case {
    int type, size, digits;
    const char* server;  // format_type of the made column; "" when refused
    int rc;
  } cases[] = {
      {DB_CT_SMALLINT, 0, 0, "smallint", 0},
      {DB_CT_SMALLINT, 6, 0, "", -56},
      {DB_CT_SMALLINT, 5, 1, "", -56},
      {DB_CT_INTEGER, 10, 0, "integer", 0},
      {DB_CT_INTEGER, 12, 0, "", -56},
      {DB_CT_INTEGER, 4, 0, "", -56},
      {DB_CT_FLOAT, 0, 0, "real", 0},
      {DB_CT_FLOAT, 5, 2, "numeric(5,2)", 0},
      {DB_CT_FLOAT, 7, 2, "", -56},
      {DB_CT_FLOAT, 5, 0, "", -56},
      {DB_CT_DOUBLE, 0, 0, "double precision", 0},
      {DB_CT_DOUBLE, 12, 0, "numeric(12,0)", 0},
      {DB_CT_DOUBLE, 8, 2, "numeric(8,2)", 0},
      {DB_CT_DOUBLE, 8, 0, "", -56},
      {DB_CT_DOUBLE, 6, 2, "", -56},
      {DB_CT_STRING, 0, 0, "character varying(255)", 0},
      {DB_CT_STRING, 40, 0, "character varying(40)", 0},
      {DB_CT_STRING, 10485760, 0, "text", 0},
      {DB_CT_STRING, 0, 2, "", -56},
      {DB_CT_NSTRING, 10485760, 0, "character varying(10485760)", 0},
      {DB_CT_NSTRING, -1, 0, "", -56},
      {DB_CT_BLOB, 0, 0, "bytea", 0},
      {DB_CT_DATE, 0, 0, "timestamp without time zone", 0},
      {DB_CT_XML, 0, 0, "xml", 0},
      {DB_CT_INT64, 19, 0, "bigint", 0},
      {DB_CT_INT64, 9, 0, "", -56},
      {DB_CT_INT64, 19, 1, "", -56},
      {DB_CT_UUID, 0, 0, "character varying(38)", 0},
      {DB_CT_CLOB, 0, 0, "text", 0},
      {DB_CT_NCLOB, 0, 0, "text", 0},
      {DB_CT_SHAPE, 0, 0, "", -53},
      {DB_CT_RASTER, 0, 0, "", -53},
      {40, 0, 0, "", -53},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string table = "tt" + std::to_string(n++);
    DB_COLUMN_DEF d = col(u"v", c.type, c.size, c.digits);
    std::u16string name = from_utf8(table);
    SCOPED_TRACE(table + " type " + std::to_string(c.type) + " size " + std::to_string(c.size));
    EXPECT_EQ(DB_table_create(e1(), name.c_str(), 1, &d, nullptr, 0), c.rc);
    EXPECT_EQ(exists(table), c.rc == 0 ? "1" : "0");
    if (c.rc == 0) {
      EXPECT_EQ(type_of(table, "v"), c.server);
    }
  }
  // The UUID column defaults to the nil id.
  EXPECT_EQ(q("SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef WHERE adrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'tt27')"),
            "'{00000000-0000-0000-0000-000000000000}'::character varying");
}

// The main road: every client type and a PostGIS column, described back, indexed,
// SELECT granted to a second role that then sees exactly that.
TEST_F(UserTables, CreateDescribeIndexGrant_SecondRoleSeesExactlyTheGrant) {
  q("INSERT INTO vyr.vyr_dbtune (keyword, parameter_name, config_string) VALUES ('PARCELS', 'GEOMETRY_STORAGE', "
    "'PG_GEOMETRY'), ('PARCELS', 'B_WITH_OIDS', '1'), ('PARCELS', 'B_STORAGE', 'WITH (fillfactor = 90)'), "
    "('PARCELS', 'B_INDEX_USER', 'WITH (fillfactor = 60)')");
  std::vector<DB_COLUMN_DEF> cols = {
      col(u"ObjectId", DB_CT_INTEGER, 10, 0, 0), col(u"small", DB_CT_SMALLINT, 5), col(u"ratio", DB_CT_FLOAT),
      col(u"area", DB_CT_DOUBLE),          col(u"name", DB_CT_STRING, 40),      col(u"photo", DB_CT_BLOB),
      col(u"surveyed", DB_CT_DATE),       col(u"doc", DB_CT_XML, 2147483647),  col(u"big", DB_CT_INT64, 19),
      col(u"guid", DB_CT_UUID, 38, 0, 0), col(u"notes", DB_CT_CLOB),           col(u"label", DB_CT_NSTRING, 30),
      col(u"remarks", DB_CT_NCLOB),       col(u"shape", DB_CT_SHAPE_BY_KEYWORD),
  };
  ASSERT_EQ(DB_table_create(e1(), u"Parcels", int32_t(cols.size()), cols.data(), u"PARCELS", 0), 0);
  EXPECT_EQ(q("SELECT reloptions::text FROM pg_class WHERE oid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'parcels')"), "{fillfactor=90}");
  // WITH OIDS is ignored, said once.
  ASSERT_EQ(DB_table_create(e1(), u"parcels2", 1, cols.data(), u"PARCELS", 0), 0);
  EXPECT_EQ(ed1_->log_lines({"WITH_OIDS"}).size(), 1u);

  int16_t n = 0;
  DB_COLUMN_DEF* got = nullptr;
  ASSERT_EQ(DB_table_describe(e1(), u"parcels", nullptr, &n, &got), 0);
  // What the catalogue can tell: the wide string types read as strings, UUIDs as their text.
  struct Want {
    const char* name;
    int type, size, digits, nullable;
  } want[] = {
      {"objectid", DB_CT_INTEGER, 10, 0, 0}, {"small", DB_CT_SMALLINT, 5, 0, 1}, {"ratio", DB_CT_FLOAT, 0, 0, 1},
      {"area", DB_CT_DOUBLE, 0, 0, 1},       {"name", DB_CT_STRING, 40, 0, 1},   {"photo", DB_CT_BLOB, 0, 0, 1},
      {"surveyed", DB_CT_DATE, 0, 0, 1},     {"doc", DB_CT_XML, 2147483647, 0, 1}, {"big", DB_CT_INT64, 19, 0, 1},
      {"guid", DB_CT_STRING, 38, 0, 0},      {"notes", DB_CT_CLOB, 0, 0, 1},     {"label", DB_CT_STRING, 30, 0, 1},
      {"remarks", DB_CT_CLOB, 0, 0, 1},      {"shape", DB_CT_SHAPE, 0, 0, 1},
  };
  ASSERT_EQ(n, int16_t(sizeof want / sizeof want[0]));
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(n8(got[i].name), want[i].name);
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].size, want[i].size);
    EXPECT_EQ(got[i].decimal_digits, want[i].digits);
    EXPECT_EQ(got[i].nullable, want[i].nullable);
    EXPECT_EQ(got[i].rowid_kind, 3);
  }
  std::free(got);

  // Indexes: one with the keyword's storage, one without.
  DB_INDEX_DESC ix[2] = {};
  VYRWCHAR names1[2][DB_INDEX_COLUMN_LEN] = {u"name", u"area"};
  VYRWCHAR names2[1][DB_INDEX_COLUMN_LEN] = {u"objectid"};
  ix[0].column_count = 2, ix[0].column_names = names1, wcopy(ix[0].index_name, DB_INDEX_NAME_LEN, u"parcels_name_ix");
  ix[1].column_count = 1, ix[1].column_names = names2, ix[1].unique = 1;
  wcopy(ix[1].index_name, DB_INDEX_NAME_LEN, u"editor1.parcels_oid_uk");
  ASSERT_EQ(DB_table_create_indexes(e1(), u"parcels", 1, &ix[0], u"PARCELS", 0), 0);
  ASSERT_EQ(DB_table_create_indexes(e1(), u"parcels", 1, &ix[1], nullptr, 0), 0);
  EXPECT_EQ(q("SELECT reloptions::text FROM pg_class WHERE relname = 'parcels_name_ix'"), "{fillfactor=60}");
  EXPECT_EQ(q("SELECT reloptions IS NULL FROM pg_class WHERE relname = 'parcels_oid_uk'"), "t");
  int32_t count = 0;
  DB_INDEX_DESC* desc = nullptr;
  ASSERT_EQ(DB_table_describe_indexes(e1(), u"parcels", &count, &desc), 0);
  ASSERT_EQ(count, 2);  // ordered by name
  EXPECT_EQ(n8(desc[0].index_name), "parcels_name_ix");
  EXPECT_EQ(desc[0].unique, 0);
  ASSERT_EQ(desc[0].column_count, 2);
  EXPECT_EQ(n8(desc[0].column_names[0]), "name");
  EXPECT_EQ(n8(desc[0].column_names[1]), "area");
  EXPECT_EQ(n8(desc[1].index_name), "parcels_oid_uk");
  EXPECT_EQ(desc[1].unique, 1);
  db_free_index_descriptions(count, desc);
  VYRWCHAR owner_table[DB_INDEX_NAME_LEN] = {};
  EXPECT_EQ(DB_table_get_name_from_index_name(e1(), u"parcels_oid_uk", owner_table), 0);
  EXPECT_EQ(n8(owner_table), "parcels");

  // Before the grant editor2 sees nothing and cannot describe the table.
  int32_t mask = -1;
  EXPECT_EQ(DB_table_get_user_permissions(e2(), u"editor2", u"editor1.parcels", &mask), 0);
  EXPECT_EQ(mask, 0);
  EXPECT_EQ(DB_table_describe(e2(), u"editor1.parcels", nullptr, &n, &got), -37);
  ASSERT_EQ(db_grant_revoke(e1(), "SELECT", "editor1.parcels", db_grantee_sql(e1(), u"editor2").c_str(), 1), 0);
  EXPECT_EQ(DB_table_get_user_permissions(e2(), u"editor2", u"editor1.parcels", &mask), 0);
  EXPECT_EQ(mask, 2);
  EXPECT_EQ(DB_table_get_user_permissions(e1(), u"editor2", u"editor1.parcels", &mask), 0);
  EXPECT_EQ(mask, 2) << n8(e1()->common.xerr.message);
  EXPECT_EQ(DB_table_get_user_permissions(e1(), u"editor1", u"parcels", &mask), 0);
  EXPECT_EQ(mask, 30);
  EXPECT_EQ(db_table_get_grantee_privileges(e1(), u"PUBLIC", u"parcels", &mask, 1), -25);
  ASSERT_EQ(DB_table_describe(e2(), u"editor1.parcels", nullptr, &n, &got), 0);
  EXPECT_EQ(n, 14);
  std::free(got);
  int32_t global = 0;
  EXPECT_EQ(db_user_get_global_privileges(e2(), &global), 0);
  EXPECT_TRUE(global & 2);
  EXPECT_EQ(db_schema_check_usage(e2(), u"editor1", u"editor2"), -25);
  EXPECT_EQ(db_schema_check_usage(e2(), u"vyr", u"editor2"), 0);
  EXPECT_EQ(db_schema_check_usage(e2(), u"vyr", u"public"), 0);

  ASSERT_EQ(db_table_revoke(e1(), u"parcels", 2, u"editor2"), 0);
  EXPECT_EQ(DB_table_get_user_permissions(e2(), u"editor2", u"editor1.parcels", &mask), 0);
  EXPECT_EQ(mask, 0);

  // The owner and the list.
  VYRWCHAR owner[33] = {};
  EXPECT_EQ(DB_table_get_owner(e2(), u"editor1.parcels", owner), 0);
  EXPECT_EQ(n8(owner), "editor1");
  EXPECT_EQ(DB_table_get_owner(e2(), u"editor1.nosuch", owner), -37);
  int32_t listed = 0;
  VYRWCHAR** list = nullptr;
  ASSERT_EQ(DB_table_list(e1(), 2 | 8, nullptr, &listed, &list), 0);
  std::vector<std::string> seen;
  for (int i = 0; i < listed; ++i) seen.push_back(n8(list[i])), std::free(list[i]);
  std::free(list);
  EXPECT_NE(std::find(seen.begin(), seen.end(), db_->name() + ".editor1.parcels"), seen.end());
  for (const std::string& s : seen) EXPECT_EQ(s.find(".vyr."), std::string::npos) << s;
}

TEST_F(UserTables, MetadataCreate_DefaultsUniquePrimaryKeyAndPostgisColumn) {
  DB_COLUMN_METADATA c[5] = {};
  auto set = [](DB_COLUMN_METADATA& m, const char16_t* name, int type, int size, int nullable) {
    wcopy(m.name, DB_METADATA_NAME_LEN, name);
    m.column_type = type, m.size = size, m.nullable = nullable;
  };
  set(c[0], u"objectid", DB_CT_INTEGER, 10, 0);
  set(c[1], u"code", DB_CT_STRING, 12, 1);
  c[1].unique = 1;
  set(c[2], u"status", DB_CT_SMALLINT, 0, 1);
  std::u16string def = u"7";
  c[2].default_text = def.data();
  set(c[3], u"shape", DB_CT_SHAPE, 0, 1);
  c[3].spatial_kind = DB_SPATIAL_KIND_POSTGIS;
  c[3].shape_flags = PG_SHAPE_POINTS | PG_SHAPE_HAS_Z;
  set(c[4], u"id2", DB_CT_INTEGER, 0, 1);
  c[4].serial = 1;
  VYRWCHAR pk[1][DB_METADATA_NAME_LEN] = {u"objectid"};
  DB_TABLE_METADATA md{};
  wcopy(md.owner, DB_METADATA_NAME_LEN, u"editor1");
  wcopy(md.table_name, DB_METADATA_TABLE_LEN, u"wells");
  wcopy(md.pk_constraint, DB_METADATA_TABLE_LEN, u"wells_pk");
  md.column_count = 5, md.columns = c, md.pk_column_count = 1, md.pk_columns = pk;
  QO_LAYER layer{};
  ASSERT_EQ(DB_dbms_table_create_with_metadata(e1(), u"editor1", &md, &layer), 0) << n8(e1()->common.xerr.message);
  EXPECT_EQ(layer.eflags & (PG_SHAPE_HAS_Z | PG_SHAPE_HAS_M), PG_SHAPE_HAS_Z);
  // Registered without a type modifier, and without the dimension and type checks.
  EXPECT_EQ(type_of("wells", "shape"), "geometry");
  PlainSqlSession owner(db_->name(), "editor1");
  EXPECT_EQ(owner.value("SELECT f_geometry_column FROM public.geometry_columns WHERE f_table_schema = 'editor1' AND "
                        "f_table_name = 'wells'"),
            "shape");
  EXPECT_EQ(q("SELECT count(*) FROM pg_constraint WHERE conrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'wells') AND conname IN "
              "('enforce_dims_shape', 'enforce_geotype_shape')"),
            "0");
  EXPECT_EQ(q("SELECT conname FROM pg_constraint WHERE conrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'wells') AND contype = 'p'"),
            "wells_pk");
  EXPECT_EQ(q("SELECT count(*) FROM pg_constraint WHERE conrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'wells') AND contype = 'u'"), "1");
  EXPECT_EQ(q("SELECT pg_get_expr(adbin, adrelid) FROM pg_attrdef d JOIN pg_attribute a ON a.attrelid = d.adrelid "
              "AND a.attnum = d.adnum WHERE d.adrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'wells') AND a.attname = 'status'"),
            "7");
  EXPECT_EQ(type_of("wells", "id2"), "integer");  // SERIAL

  // A client default that is more than one expression is refused before any DDL.
  std::u16string evil = u"0); DROP TABLE editor1.wells; --";
  c[2].default_text = evil.data();
  wcopy(md.table_name, DB_METADATA_TABLE_LEN, u"wells2");
  EXPECT_EQ(DB_dbms_table_create_with_metadata(e1(), u"editor1", &md, &layer), -66);
  EXPECT_EQ(exists("wells2"), "0");
  EXPECT_EQ(exists("wells"), "1");
  c[2].default_text = def.data();

  // A failed spatial registration leaves no table behind.
  wcopy(e1()->postgis_schema, PG_POSTGIS_SCHEMA_LEN, u"nosuch");
  EXPECT_NE(DB_dbms_table_create_with_metadata(e1(), u"editor1", &md, &layer), 0);
  EXPECT_EQ(exists("wells2"), "0");

  // Owner checks: another user's name, or a table name of another owner.
  EXPECT_EQ(DB_dbms_table_create_with_metadata(e1(), u"editor2", &md, &layer), -9);
  wcopy(md.table_name, DB_METADATA_TABLE_LEN, u"editor2.wells3");
  EXPECT_EQ(DB_dbms_table_create_with_metadata(e1(), u"editor1", &md, &layer), -453);

  // Adding a nullable serial column leaves it nullable; removing its serial default.
  DB_COLUMN_METADATA extra{};
  set(extra, u"seq", DB_CT_INT64, 12, 1);
  extra.serial = 1;
  ASSERT_EQ(DB_table_add_column_with_metadata(e1(), u"wells", &extra), 0);
  EXPECT_EQ(q("SELECT attnotnull FROM pg_attribute WHERE attrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'wells') AND attname = 'seq'"), "f");
  DB_COLUMN_METADATA plain = extra;
  plain.serial = 0;
  EXPECT_EQ(DB_table_alter_column_with_metadata(e1(), u"wells", &plain, &extra), -296);
  ASSERT_EQ(DB_table_alter_column_with_metadata(e1(), u"wells", &extra, &plain), 0);
  EXPECT_EQ(q("SELECT count(*) FROM pg_attrdef d JOIN pg_attribute a ON a.attrelid = d.adrelid AND a.attnum = "
              "d.adnum WHERE d.adrelid = (SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 'wells') AND a.attname = 'seq'"),
            "0");
}

TEST_F(UserTables, Indexes_RefusedTextsDuplicatesAndDrops) {
  DB_COLUMN_DEF cols[2] = {col(u"a", DB_CT_INTEGER), col(u"b", DB_CT_STRING, 20)};
  ASSERT_EQ(DB_table_create(e1(), u"t", 2, cols, nullptr, 0), 0);
  EXPECT_EQ(DB_table_create_index(e1(), u"t", u"t_ab", u"a, b DESC", 0, nullptr, 0), 0);
  EXPECT_EQ(DB_table_create_index(e1(), u"t", u"t_ab", u"a", 0, nullptr, 0), -63);
  EXPECT_EQ(DB_table_create_index(e1(), u"t", u"t_x", u"a); DROP TABLE editor1.t; --", 0, nullptr, 0), -322);
  EXPECT_EQ(DB_table_create_index(e1(), u"t", u"t_y", u"a", 0, u"NOSUCH", 0), -87);
  EXPECT_EQ(db_table_create_index_by_config_string(e1(), u"t", u"a", 0, u"t_w", nullptr, 0, u"gist; drop", nullptr,
                                                   nullptr, nullptr),
            -66);
  EXPECT_EQ(db_table_create_index_by_config_string(e1(), u"t", u"b", 0, u"t_b", nullptr, 0, u"btree",
                                                   u"WITH (fillfactor = 70)", nullptr, u"a > 0"),
            0);
  EXPECT_EQ(q("SELECT pg_get_indexdef((SELECT c.oid FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'editor1' AND c.relname = 't_b'))"),
            "CREATE INDEX t_b ON editor1.t USING btree (b) WITH (fillfactor='70') WHERE (a > 0)");
  EXPECT_EQ(exists("t"), "1");
  std::u16string key;
  int32_t unique = -1;
  EXPECT_EQ(db_table_get_index_columns(e1(), u"t", u"t_ab", &key, &unique), 0);
  EXPECT_EQ(n8(key), "a, b DESC");
  EXPECT_EQ(unique, 0);
  EXPECT_EQ(DB_table_drop_index(e1(), u"t", u"t_ab"), 0);
  EXPECT_EQ(DB_table_drop_index(e1(), u"t", u"t_ab"), -64);
  EXPECT_EQ(db_table_get_index_columns(e1(), u"t", u"t_ab", &key, &unique), -64);

  // A failure in a batch removes the indexes the batch made.
  DB_INDEX_DESC ix[2] = {};
  VYRWCHAR a[1][DB_INDEX_COLUMN_LEN] = {u"a"};
  VYRWCHAR bad[1][DB_INDEX_COLUMN_LEN] = {u"nosuch"};
  ix[0].column_count = 1, ix[0].column_names = a, wcopy(ix[0].index_name, DB_INDEX_NAME_LEN, u"t_a1");
  ix[1].column_count = 1, ix[1].column_names = bad, wcopy(ix[1].index_name, DB_INDEX_NAME_LEN, u"t_a2");
  EXPECT_NE(DB_table_create_indexes(e1(), u"t", 2, ix, nullptr, 0), 0);
  EXPECT_EQ(exists("t_a1"), "0");
}

TEST_F(UserTables, Names_QuotedFoldedOrRefused) {
  DB_COLUMN_DEF c = col(u"v", DB_CT_INTEGER);
  struct Case {
    std::u16string table;
    int rc;
    const char* made;
  } cases[] = {
      {u"UpperCase", 0, "uppercase"},
      {u"\"Quoted\"", 0, "quoted"},
      {u"a\"b", -322, ""},
      {u"t; DROP TABLE editor1.x", -322, ""},
      {u"it's", -322, ""},
      {std::u16string(63, u'n'), 0, nullptr},
      {std::u16string(64, u'n'), -322, ""},
      {std::u16string(129, u'n'), -322, ""},
      {u"editor2.stolen", -453, ""},
      {u"otherdb.editor1.t", -162, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(n8(k.table));
    EXPECT_EQ(DB_table_create(e1(), k.table.c_str(), 1, &c, nullptr, 0), k.rc);
    if (k.made && *k.made) {
      EXPECT_EQ(exists(k.made), "1");
    }
  }
  EXPECT_EQ(exists("stolen"), "0");
  DB_COLUMN_DEF bad = col(u"v;drop", DB_CT_INTEGER);
  EXPECT_EQ(DB_table_create(e1(), u"t2", 1, &bad, nullptr, 0), -322);
  EXPECT_EQ(exists("t2"), "0");
  // A user whose current schema is not its own may not create.
  ASSERT_EQ(db_sql_run(e1(), "SET search_path = public", 0, 0), 0);
  e1()->open.current_schema[0] = 0;
  EXPECT_EQ(DB_table_create(e1(), u"t3", 1, &c, nullptr, 0), -453);
  // A second role cannot describe or index a table it may not read.
  EXPECT_EQ(DB_table_create_index(e2(), u"editor1.uppercase", u"ix", u"v", 0, nullptr, 0) != 0, true);
  EXPECT_EQ(exists("ix"), "0");
}

}  // namespace
}  // namespace vyr::pg::testing
