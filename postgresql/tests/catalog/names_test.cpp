// Object-name builders and the splitting of qualified names (no server needed).
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "connection/pg_instance.h"
#include "statement/pg_names.h"
#include "connection/pg_text.h"
#include "vyr/raster_column_record.h"

using namespace vyr::pg;

namespace {

std::string n8(const VYRWCHAR* s) { return ascii_of(s); }
std::string n8(const std::u16string& s) { return ascii_of(s.c_str()); }

struct PgNames : ::testing::Test {
  DB_INSTANCE inst;
  void SetUp() override {
    wcopy_utf8(inst.user_name, PG_USER_LEN, "editor1");
    wcopy_utf8(inst.current_db, PG_CURRENT_DB_LEN, "gisdb");
    wcopy_utf8(inst.open.db_name, PG_NAME_PART_LEN, "gisdb");
    inst.vyr_id = 42;
    inst.open.logdata_table_number = 3;
  }
};

using NameBuilder = std::function<int(DB_INSTANCE*, VYRWCHAR*)>;

struct BuilderCase {
  const char* what;
  NameBuilder build;
  const char* expected;
};

std::u16string W(const char* s) { return widen(s); }

TEST_F(PgNames, BuildersWriteTheirNames) {
  const std::u16string t60(60, u't'), idx40(40, u'x');
  const BuilderCase cases[] = {
      {"layers", [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_layer_table_name(i, o); }, "vyr.vyr_layers"},
      {"states without instance",
       [](DB_INSTANCE*, VYRWCHAR* o) { return db_make_states_table_name(nullptr, o); }, "vyr_states"},
      {"kwx stamps",
       [](DB_INSTANCE* i, VYRWCHAR* o) {
         return db_make_system_table_name(i, PgSysName::kwx_tables_last_modified, o);
       },
       "vyr.KWX_tables_last_modified"},
      {"st_geometry_columns",
       [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_system_table_name(i, PgSysName::st_geometry_columns, o); },
       "vyr.ST_geometry_columns"},
      {"logpool", [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_logpool_table_name(i, 7, o); }, "vyr.vyr_logpool_7"},
      {"installed function",
       [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_vyr_object_name(i, "VYR_pinfo_def_insert", o); },
       "vyr.VYR_pinfo_def_insert"},
      {"srid table", [](DB_INSTANCE*, VYRWCHAR* o) { return db_make_srid_table_name(o); },
       "public.vyr_spatial_references"},
      {"three-part name", [](DB_INSTANCE*, VYRWCHAR* o) { return DB_table_make_name(u"db", u"own", u"tab", o); },
       "db.own.tab"},
      {"two-part name without database",
       [](DB_INSTANCE*, VYRWCHAR* o) { return DB_table_make_name(u"", u"own", u"tab", o); }, "own.tab"},
      {"adds table", [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_adds_table_name(i, 12, u"gis", o); }, "gis.a12"},
      {"deletes table without owner",
       [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_deletes_table_name(i, 12, nullptr, o); }, "d12"},
      {"r name with empty owner", [](DB_INSTANCE*, VYRWCHAR* o) { return db_make_r_name(5, u"", o); }, "r5"},
      {"row-id index", [](DB_INSTANCE*, VYRWCHAR* o) { return db_make_rowid_index_name(9, u"gis", o); },
       "gis.r9_vyr_rowid_uk"},
      {"get-ids procedure", [](DB_INSTANCE*, VYRWCHAR* o) { return db_make_get_ids_procedure_name(u"gis", 4, o); },
       "gis.i4_get_ids"},
      {"return-ids procedure without owner",
       [](DB_INSTANCE*, VYRWCHAR* o) { return db_make_return_ids_procedure_name(nullptr, 4, o); }, "i4_return_ids"},
      {"mv update function", [](DB_INSTANCE*, VYRWCHAR* o) { return db_make_mv_edit_function_name(3, 2, o); },
       "v3_update"},
      {"sequence", [](DB_INSTANCE*, VYRWCHAR* o) { return db_make_sequence_name(nullptr, u"parcels", u"objectid", o); },
       "parcels_objectid_seq"},
      {"session table (temporary)",
       [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_session_table_name(i, u"gis", 1, o); },
       "gis.vyr_session_t42"},
      {"logdata table", [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_logdata_table_name(i, nullptr, 0, o); },
       "vyr_logdata42_3"},
      {"keyset table", [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_keyset_table_name(i, u"gis", o); },
       "gis.keyset_42"},
      {"xml doc table", [](DB_INSTANCE*, VYRWCHAR* o) { return db_make_xml_doc_table_name(8, u"gis", o); },
       "gis.vyr_xml_doc8"},
      {"logfiles table is always qualified",
       [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_logfiles_table_name(i, u"gis", o); }, "gis.vyr_logfiles"},
      {"log-file data table named in the record",
       [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_logfile_data_table_name(i, 0x41, u"gis", u"mylog", u"x", o); },
       "mylog"},
      {"standalone log-file data table",
       [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_logfile_data_table_name(i, 0x10, u"gis", u"ld7", u"x", o); },
       "gis.ld7"},
      {"shared log-file data table",
       [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_logfile_data_table_name(i, 0x1, u"gis", u"ld7", nullptr, o); },
       "vyr_logfile_data"},
      {"raster blocks of a column",
       [](DB_INSTANCE*, VYRWCHAR* o) {
         QO_RASTERCOLUMN rc{};
         rc.rastercolumn_id = 6;
         wcopy_utf8(rc.owner, 32, "gis");
         return db_make_raster_block_table_name_for_column(&rc, o);
       },
       "gis.vyr_blk_6"},
      {"dbtune", [](DB_INSTANCE* i, VYRWCHAR* o) { return db_make_dbtune_table_name(i, o); }, "vyr.vyr_dbtune"},
      {"feature table for a missing layer",
       [](DB_INSTANCE*, VYRWCHAR* o) { return db_make_feature_table_name(nullptr, nullptr, 17, o); }, "f17"},
  };
  for (const auto& c : cases) {
    VYRWCHAR out[PG_OBJECT_NAME_LEN] = {u'#', 0};
    EXPECT_EQ(c.build(&inst, out), 0) << c.what;
    EXPECT_EQ(n8(out), c.expected) << c.what;
  }

  // Derived names that PostgreSQL's 63-character limit cuts.
  VYRWCHAR out[PG_OBJECT_NAME_LEN];
  db_make_sequence_name(nullptr, t60.c_str(), u"id", out);
  EXPECT_EQ(n8(out), std::string(56, 't') + "_id_seq");
  EXPECT_EQ(wlen(out), 63u);
  db_make_edit_view_name(t60.c_str(), out);
  EXPECT_EQ(n8(out), std::string(59, 't') + "_evw");
  db_make_adds_index_name(idx40.c_str(), out);
  EXPECT_EQ(n8(out), std::string(28, 'x') + "_a");
  db_make_history_index_name(idx40.c_str(), 12, out);
  EXPECT_EQ(n8(out), "H12_" + std::string(26, 'x'));
  db_make_adds_index_name(u"", out);
  EXPECT_EQ(out[0], 0);
}

TEST_F(PgNames, BuildersRefuseWhatTheyCannotName) {
  VYRWCHAR out[PG_OBJECT_NAME_LEN] = {u'k', u'e', u'p', u't', 0};
  // Unknown kinds leave the buffer alone.
  EXPECT_EQ(db_make_mv_edit_function_name(3, 3, out), 0);
  EXPECT_EQ(n8(out), "kept");
  // A system table needs an instance unless the builder has an unqualified form.
  EXPECT_EQ(db_make_layer_table_name(nullptr, out), -65);
  EXPECT_EQ(out[0], 0);
  // A name that would not fit is refused, never cut.
  std::u16string huge(300, u'a');
  EXPECT_EQ(DB_table_make_name(nullptr, u"o", huge.c_str(), out), -322);
  EXPECT_EQ(out[0], 0);
  // A column leaving no room for any of the table in a sequence name.
  std::u16string col(58, u'c');
  EXPECT_EQ(db_make_sequence_name(nullptr, std::u16string(10, u't').c_str(), col.c_str(), out), -322);
}

struct ParseCase {
  const char* text;
  const char* database;
  const char* owner;
  const char* table;
  const char* column;  // null for table names
  int rc;
};

TEST_F(PgNames, ParsersSplitFoldAndRefuse) {
  const std::string long_owner = "o" + std::string(40, 'w') + ".t";
  const ParseCase cases[] = {
      {"x.y.z", "x", "y", "z", nullptr, 0},
      {"y.z", "gisdb", "y", "z", nullptr, 0},
      {"z", "gisdb", "editor1", "z", nullptr, 0},
      {"MySchema.MyTable", "gisdb", "myschema", "mytable", nullptr, 0},
      {"\"My.Schema\".t", "gisdb", "\"my.schema\"", "t", nullptr, 0},
      {long_owner.c_str(), "", "", "", nullptr, -322},
      {"col", "gisdb", "", "", "col", 0},
      {"T.Col", "gisdb", "editor1", "t", "col", 0},
      {"o.t.c", "gisdb", "o", "t", "c", 0},
      {"d.o.t.c", "d", "o", "t", "c", 0},
      {"Upper(t.Name)", "", "", "", "upper(t.name)", 0},
  };
  for (const auto& c : cases) {
    VYRWCHAR d[PG_DB_PART_LEN], o[PG_OWNER_PART_LEN], t[PG_TABLE_PART_LEN], col[PG_COLUMN_PART_LEN];
    std::u16string text = W(c.text);
    int rc = c.column ? DB_column_parse_name(&inst, text.c_str(), d, o, t, col)
                      : DB_table_parse_name(&inst, text.c_str(), d, o, t);
    EXPECT_EQ(rc, c.rc) << c.text;
    if (rc != 0) continue;
    EXPECT_EQ(n8(d), c.database) << c.text;
    EXPECT_EQ(n8(o), c.owner) << c.text;
    EXPECT_EQ(n8(t), c.table) << c.text;
    if (c.column) {
      EXPECT_EQ(n8(col), c.column) << c.text;
    }
  }
}

TEST_F(PgNames, AliasesAggregatesAndComparisons) {
  VYRWCHAR d[PG_DB_PART_LEN], o[PG_OWNER_PART_LEN], t[PG_TABLE_PART_LEN], col[PG_COLUMN_PART_LEN];
  VYRWCHAR fn[PG_COLUMN_PART_LEN];
  ASSERT_EQ(DB_column_parse_name_no_user(&inst, u"t.col AS   X", d, o, t, col), 0);
  EXPECT_EQ(n8(t), "t");
  EXPECT_EQ(n8(col), "x");
  EXPECT_EQ(n8(o), "");
  EXPECT_EQ(n8(d), "");
  EXPECT_EQ(db_parse_column_alias(&inst, u"t.col", d, o, t, col), 0);
  EXPECT_EQ(n8(o), "editor1");

  ASSERT_EQ(db_parse_column_with_aggregate(&inst, u"sum(t.col)", u"gis", d, o, t, col, fn), 0);
  EXPECT_EQ(n8(fn), "sum");
  EXPECT_EQ(n8(t), "t");
  EXPECT_EQ(n8(col), "col");
  EXPECT_EQ(n8(o), "gis");

  EXPECT_EQ(db_equal_table_names(&inst, u"Parcels", u"GISDB", u"editor1", u"parcels"), 1);
  EXPECT_EQ(db_equal_table_names(&inst, u"other.parcels", u"gisdb", u"editor1", u"parcels"), 0);
  EXPECT_EQ(db_equal_column_names(&inst, u"Shape", u"gis", u"gisdb", u"gis", u"parcels", u"shape"), 1);
  EXPECT_EQ(db_equal_column_names(&inst, u"roads.shape", u"gis", u"gisdb", u"gis", u"parcels", u"shape"), 0);
  EXPECT_EQ(db_equal_column_names(&inst, u"gis.parcels.shape", u"x", u"gisdb", u"gis", u"parcels", u"shape"), 1);
}

TEST(NameText, SmallOperations) {
  VYRWCHAR q[] = u"\"Quoted\"";
  db_unquote_name(q);
  EXPECT_EQ(n8(q), "Quoted");
  VYRWCHAR plain[] = u"plain\"";
  db_unquote_name(plain);
  EXPECT_EQ(n8(plain), "plain\"");

  EXPECT_EQ(n8(db_escape_quotes(u"it's 'x'")), "it''s ''x''");
  std::u16string many(1000, u'\'');
  EXPECT_EQ(db_escape_quotes(many.c_str()).size(), 2000u);  // no fixed buffer behind it

  EXPECT_EQ(db_check_table_name(nullptr, u"parcels_1"), 0);
  EXPECT_EQ(db_check_table_name(nullptr, u"gis.parcels"), -322);
  EXPECT_EQ(db_check_table_name(nullptr, u"a;drop"), -322);

  EXPECT_TRUE(db_is_plain_column(u"area"));
  EXPECT_FALSE(db_is_plain_column(u"len(x)"));
  EXPECT_FALSE(db_is_plain_column(u"a + b"));

  const VYRWCHAR* cur = u"  name = 'x' AND \tcount > 3";
  std::u16string first, rest;
  ASSERT_EQ(db_split_condition(&cur, &first, &rest), 0);
  EXPECT_EQ(n8(first), "name");
  EXPECT_EQ(n8(rest), "= 'x'");
  EXPECT_EQ(n8(cur), "count > 3");
  ASSERT_EQ(db_split_condition(&cur, &first, &rest), 0);
  EXPECT_EQ(n8(first), "count");
  EXPECT_EQ(*cur, 0);
  const VYRWCHAR* lone = u"alone";
  EXPECT_EQ(db_split_condition(&lone, &first, &rest), -112);
}

}  // namespace
