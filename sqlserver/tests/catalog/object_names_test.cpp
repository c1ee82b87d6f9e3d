// The names of the engine's objects and the parsing of qualified names: every builder's
// forms as one table (with and without an admin owner, an instance, the server's hooks,
// SQL Azure), the parsers as one table on a case-insensitive and a case-sensitive
// database, and the exports that stand on them.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "catalog/mss_name_parse.h"
#include "catalog/mss_object_names.h"
#include "connection/mss_instance.h"
#include "vyr/archive_record.h"
#include "vyr/backend/locks.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using namespace vyr::sqlserver;

std::string plain(const std::u16string& s) { return vyr::core::narrow(s); }
std::string plain(const VYRWCHAR* s) { return vyr::core::narrow(vyr::core::wstr(s)); }

// The size is fixed at MSS_NAME_LEN, so this helper suits the instance's name fields. Fields of
// other records are filled with their own length constants.
void set_field(VYRWCHAR* field, const char* value) { vyr::core::wcopy_utf8(field, MSS_NAME_LEN, value); }

// A connection whose user, database and ids are known, so nothing asks the DBMS.
struct NamedConnection {
  DB_INSTANCE inst{};
  // An empty admin owner is a case of its own: the builders then have to supply a default schema.
  explicit NamedConnection(const char* admin_owner = "gis") {
    set_field(inst.admin_database, "gisdb");
    set_field(inst.admin_schema, admin_owner);
    set_field(inst.current_database, "db1");
    set_field(inst.current_user, "u1");
    // The ids differ from one another so that an expected name shows which one went into it: 17
    // and 5 in ##VYR_session17_5, 17 and 3 in ##VYR_logdata17_3.
    inst.vyr_id = 17;
    // This is the state without a proxy session. One connection below sets 40 instead, and its
    // session table is then named after 40 and not after 17.
    inst.proxy_session_id = -1;
    inst.admin_database_id = 5;
    inst.logdata_count = 3;
    // With rule 2 the parsers are expected to turn unquoted names into capitals. The tests set 1
    // where names have to stay as written.
    inst.case_rule = 2;
  }
};

// Stands in for the server's lookup of a registration by id. It knows id 12 alone, so the tests
// can have both a hit and a miss.
int32_t registration_12(void*, int64_t id, DB_REGINFO* out) {
  if (id != 12) return QO_TABLE_NOREGISTERED;
  vyr::core::wcopy_utf8(out->owner, DB_REGINFO_NAME_LEN, "gis");
  out->database_name[0] = 0;  // the current database
  return 0;
}

// Matches the full three-part name, so the history builder has to join database, owner and table
// before it asks. A bare table name would be answered as not existing.
int32_t archive_of_parcels(void*, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
  if (plain(table) != "db1.gis.parcels") return QO_TABLE_NOEXIST;
  vyr::core::wcopy_utf8(out->history_table_name, DB_ARCHIVE_TABLE_LEN, "db1.gis.parcels_h");
  return 0;
}

TEST(MssObjectNames, EveryBuilderForm) {
  // With an empty admin owner the schema falls back to vyr while the database stays:
  // gisdb.vyr.VYR_layers. The logfile pool table differs, since its database falls back as well:
  // vyr.vyr.VYR_logfile_pool.
  NamedConnection owned, vyr_owned(""), azure;
  azure.inst.azure = 1;
  NamedConnection hooked;
  // The registration found by the hook wins over the caller's arguments. For id 12 the call passes
  // prod and other but expects db1.gis.a12, where db1 is the current database. Id 13 is unknown to
  // the hook, so the arguments stand: prod.gis.a13.
  hooked.inst.common.hooks.registration_by_id_hook = registration_12;
  NamedConnection proxied;
  proxied.inst.proxy_session_id = 40;
  const VYRWCHAR gis[] = u"gis";
  const VYRWCHAR prod[] = u"prod";
  const VYRWCHAR empty[] = u"";
  QO_LAYER layer{};
  layer.layer_id = 31;
  vyr::core::wcopy_utf8(layer.database_name, QO_LAYER_NAME_LEN, "db1");
  vyr::core::wcopy_utf8(layer.owner, QO_LAYER_NAME_LEN, "gis");
  vyr::core::wcopy_utf8(layer.table_name, QO_LAYER_TABLE_LEN, "parcels");
  // The flags decide which fields of the log file record make up the name, and the owner passed to
  // the builder, gis, is used for neither record. Without a record the name is built from that
  // owner: gisdb.gis.VYR_logfile_data.
  DB_LOGFILE_INFO standalone{}, pooled{};
  standalone.flags = 0x40;
  vyr::core::wcopy_utf8(standalone.data_table, DB_LOG_PART_LEN, "##VYR_logdata17_2");
  vyr::core::wcopy_utf8(standalone.table_name, DB_LOG_TABLE_LEN, "gisdb.gis.parcels");  // the ids' table, not the one holding them
  // A pooled log file is named from the record's own three parts, giving gisdb.vyr.VYR_logpool_4.
  pooled.flags = 0x20;
  vyr::core::wcopy_utf8(pooled.data_db, DB_LOG_PART_LEN, "gisdb");
  vyr::core::wcopy_utf8(pooled.data_owner, DB_LOG_PART_LEN, "vyr");
  vyr::core::wcopy_utf8(pooled.data_table, DB_LOG_PART_LEN, "VYR_logpool_4");
  // Difference and temporary tables carry the process id, so their expected names can be put
  // together only at run time.
  const std::string pid = std::to_string(getpid());
  struct Case {
    const char* what;
    // The builder is kept as a callable and runs in the loop below, not while the table is being
    // filled. It captures the connections by reference, so a case can change one just before
    // building its name.
    std::function<std::u16string()> build;
    std::string expected;
  };
  // Parts that are missing on the left are dropped together with their dot: database, owner and
  // name give db1.gis.i7_get_ids, owner and name give gis.i7_get_ids, and the name alone gives
  // i7_return_ids. A database without an owner is dropped too, so prod with a null owner gives
  // VYR_GEOMETRY31. An index name of 40 characters comes out with 30, the ending included:
  // a_forty_character_index_name_a.
  const Case cases[] = {
      {"system table", [&] { return db_make_layer_table_name(&owned.inst); }, "gisdb.gis.VYR_layers"},
      {"system table, no admin owner", [&] { return db_make_layer_table_name(&vyr_owned.inst); },
       "gisdb.vyr.VYR_layers"},
      {"process table, no admin owner", [&] { return db_make_process_information_table_name(&vyr_owned.inst); },
       "gisdb.vyr.VYR_process_information"},
      {"states without an instance", [&] { return db_make_states_table_name(nullptr); }, "VYR_states"},
      {"xml columns without an instance", [&] { return db_make_xmlcolumns_table_name(nullptr); }, "VYR_xml_columns"},
      {"pool table", [&] { return db_make_logfile_pool_table_name(&owned.inst); }, "gisdb.gis.VYR_logfile_pool"},
      {"pool table, no admin owner", [&] { return db_make_logfile_pool_table_name(&vyr_owned.inst); },
       "vyr.vyr.VYR_logfile_pool"},
      {"pooled log table", [&] { return db_make_logpool_table_name(&owned.inst, 4); }, "gisdb.gis.VYR_logpool_4"},
      {"pooled log table, no instance", [&] { return db_make_logpool_table_name(nullptr, 4); }, "VYR_logpool_4"},
      {"procedure, form 1", [&] { return db_make_vyr_object_name(&owned.inst, u"VYR_layer_def_insert", 1); },
       "gisdb.gis.VYR_layer_def_insert"},
      {"procedure, form 2", [&] { return db_make_vyr_object_name(&vyr_owned.inst, u"VYR_get_view_state", 2); },
       "vyr.VYR_get_view_state"},
      {"owner's log files", [&] { return db_make_logfiles_table_name(&owned.inst, u"bob"); }, "gisdb.bob.VYR_logfiles"},
      {"trace table without owner", [&] { return db_make_sql_trace_table_name(&owned.inst, nullptr); },
       "WENDAL_sql_trace"},
      {"session trace table", [&] { return db_make_trace_session_table_name(&owned.inst, gis); },
       "gisdb.gis.WENDAL_trace_session"},
      {"stand-alone log data", [&] { return db_make_logfile_data_table_name(&owned.inst, &standalone, gis); },
       "##VYR_logdata17_2"},
      {"pooled log data", [&] { return db_make_logfile_data_table_name(&owned.inst, &pooled, gis); },
       "gisdb.vyr.VYR_logpool_4"},
      {"owner's log data", [&] { return db_make_logfile_data_table_name(&owned.inst, nullptr, gis); },
       "gisdb.gis.VYR_logfile_data"},
      {"log data, no owner", [&] { return db_make_logfile_data_table_name(&owned.inst, nullptr, empty); },
       "VYR_logfile_data"},
      {"temporary session table", [&] { return db_make_session_table_name(&owned.inst, gis, true); },
       "gis.##VYR_session17_5"},
      {"session table of a proxy session", [&] { return db_make_session_table_name(&proxied.inst, gis, false); },
       "gisdb.gis.VYR_session40"},
      {"temporary log data, no owner", [&] { return db_make_logdata_table_name(&owned.inst, nullptr, true); },
       "##VYR_logdata17_3"},
      {"permanent log data", [&] { return db_make_logdata_table_name(&owned.inst, gis, false); },
       "gisdb.gis.VYR_logdata17_3"},
      {"business table", [&] { return db_make_layer_user_table_name(layer); }, "db1.gis.parcels"},
      {"export's name without database", [&] { return db_make_table_name(nullptr, u"gis", u"parcels"); },
       "gis.parcels"},
      {"feature table, bare", [&] { return db_make_feature_table_name_for_layer(&layer, false); }, "f31"},
      {"feature table, qualified", [&] { return db_make_feature_table_name_for_layer(&layer, true); }, "db1.gis.f31"},
      {"feature table, no layer", [&] { return db_make_feature_table_name_for_layer(nullptr, true); }, ""},
      {"CAD table, owner only", [&] { return db_make_geometry_table_name(31, nullptr, gis); }, "gis.VYR_GEOMETRY31"},
      {"CAD table, nothing given", [&] { return db_make_geometry_table_name(31, prod, nullptr); }, "VYR_GEOMETRY31"},
      {"adds table through the hook", [&] { return db_make_adds_table_name(&hooked.inst, 12, prod, u"other"); },
       "db1.gis.a12"},
      {"adds table, hook does not know it", [&] { return db_make_adds_table_name(&hooked.inst, 13, prod, gis); },
       "prod.gis.a13"},
      {"adds table, no instance", [&] { return db_make_adds_table_name(nullptr, 12, nullptr, gis); }, "gis.a12"},
      {"adds table, no owner", [&] { return db_make_adds_table_name(nullptr, 12, nullptr, empty); }, "a12"},
      {"deletes table, current database", [&] { return db_make_deletes_table_name(&owned.inst, 12, nullptr, gis); },
       "db1.gis.d12"},
      {"id procedure", [&] { return db_make_get_ids_procedure_name(u"db1", gis, 7); }, "db1.gis.i7_get_ids"},
      {"id procedure, no database", [&] { return db_make_get_ids_procedure_name(nullptr, gis, 7); }, "gis.i7_get_ids"},
      {"id procedure, nothing", [&] { return db_make_return_ids_procedure_name(nullptr, nullptr, 7); },
       "i7_return_ids"},
      {"ids table", [&] { return db_make_ids_table_name(7, u"db1", gis); }, "db1.gis.i7"},
      {"row-id index", [&] { return db_make_rowid_index_name(12, nullptr); }, "R12_VYR_ROWID_UK"},
      {"XML document table", [&] { return db_make_xml_doc_table_name(3, nullptr, gis); }, "gis.vyr_xml_doc3"},
      {"XML index table", [&] { return db_make_xml_idx_table_name(3, u"db1", gis); }, "db1.gis.vyr_xml_idx3"},
      {"keyset table", [&] { return db_make_keyset_table_name(&owned.inst); }, "##keyset_17_gisdb"},
      {"keyset table on Azure", [&] { return db_make_keyset_table_name(&azure.inst); }, "keyset_17_gisdb"},
      {"difference table", [&] { return db_make_diff_table_name(&owned.inst); }, "##DIFF_" + pid + "_17_gisdb"},
      {"temporary table, qualified", [&] {
         // The user at connect is set when this case runs and stays set on the shared connection
         // afterwards. The later case on vyr_owned leaves that field empty and takes u1 from the
         // current user.
         set_field(owned.inst.user_at_connect, "u1");
         return db_make_temp_table_name(&owned.inst, true);
       },
       "tempdb.u1.##VYR_" + pid + "_17_gisdb"},
      {"temporary table, qualified on Azure", [&] {
         // On Azure the tempdb part goes and the ## of this name stays, whereas the keyset table
         // loses its ## there.
         set_field(azure.inst.user_at_connect, "u1");
         return db_make_temp_table_name(&azure.inst, true);
       },
       "u1.##VYR_" + pid + "_17_gisdb"},
      {"temporary table, current user", [&] { return db_make_temp_table_name(&vyr_owned.inst, true); },
       "tempdb.u1.##VYR_" + pid + "_17_gisdb"},
      {"adds index of a long name", [&] { return db_make_adds_index_name(u"a_forty_character_index_name_xxxxxxxxxxx"); },
       "a_forty_character_index_name_a"},
      {"adds index of no name", [&] { return db_make_adds_index_name(u""); }, ""},
      {"history index", [&] { return db_make_history_index_name(u"parcels_ix"); }, "parcels_ix_h"},
      {"edit view", [&] { return db_make_edit_view_name(u"parcels"); }, "parcels_EVW"},
      {"quotes doubled", [&] { return db_escape_quotes(u"o'neil''s"); }, "o''neil''''s"},
      {"quoted name", [&] { return db_unquote_name(u"\"My.Table\""); }, "My.Table"},
      {"a quote only in front stays whole", [&] { return db_unquote_name(u"\"parcels"); }, "\"parcels"},
  };
  // The cases run in table order, which matters because some of them change a connection that
  // others share.
  for (const Case& c : cases) EXPECT_EQ(plain(c.build()), c.expected) << c.what;

  // The starting text makes it visible whether a call wrote to the output. Kind 2 gives
  // v12_update, and kind 3 is refused with false.
  std::u16string trigger = u"untouched";
  EXPECT_TRUE(db_make_mv_trigger_name(12, 2, &trigger));
  EXPECT_EQ(plain(trigger), "v12_update");
  EXPECT_FALSE(db_make_mv_trigger_name(12, 3, &trigger));
  EXPECT_EQ(plain(trigger), "v12_update") << "another kind leaves the name";
  // The other family of triggers is spelled in capitals, so the two builders cannot share their
  // suffixes: kind 1 gives NVV12_DELETE.
  EXPECT_TRUE(db_make_nvv_trigger_name(12, 1, &trigger));
  EXPECT_EQ(plain(trigger), "NVV12_DELETE");
}

TEST(MssObjectNames, HistoryTableThroughTheArchiveLookup) {
  NamedConnection c;
  DB_REGINFO reg{};
  vyr::core::wcopy_utf8(reg.database_name, DB_REGINFO_NAME_LEN, "db1");
  vyr::core::wcopy_utf8(reg.owner, DB_REGINFO_NAME_LEN, "gis");
  vyr::core::wcopy_utf8(reg.table_name, DB_REGINFO_TABLE_LEN, "parcels");
  std::u16string out = u"kept";
  // This has to come before the hook is set: it shows that a connection without the archive lookup
  // gets an error code instead of a guessed name.
  EXPECT_EQ(db_make_history_table_name(&c.inst, &reg, &out), QO_OPERATION_NOT_AVAILABLE) << "no server hooks";
  c.inst.common.hooks.archive_find_hook = archive_of_parcels;
  ASSERT_EQ(db_make_history_table_name(&c.inst, &reg, &out), 0);
  EXPECT_EQ(plain(out), "db1.gis.parcels_h");
  vyr::core::wcopy_utf8(reg.table_name, DB_REGINFO_TABLE_LEN, "roads");
  out = u"kept";
  EXPECT_EQ(db_make_history_table_name(&c.inst, &reg, &out), QO_TABLE_NOEXIST);
  EXPECT_EQ(plain(out), "kept") << "a failed lookup leaves the output";
}

TEST(MssNameParse, TablesColumnsAndAggregates) {
  NamedConnection insensitive, sensitive;
  sensitive.inst.case_rule = 1;
  // Forty characters are too many for a column name, while the table case needs 161 to be refused.
  // The two kinds of name have separate limits.
  const std::u16string long_column(40, u'c');
  struct Case {
    DB_INSTANCE* inst;
    std::u16string name;
    bool column;  // parsed as a column name
    int rc;
    const char *database, *owner, *table, *col;
  };
  // Missing parts are filled in from the left: parcels becomes DB1, U1, PARCELS. A bare column
  // gets the database but no owner and no table, as nothing says which table it belongs to. Quoted
  // and bracketed parts keep their marks and their case, and a dot inside them does not split, so
  // gis."my.table" has two parts. Four parts are too many for a table and right for a column,
  // where five are refused.
  const Case cases[] = {
      {&insensitive.inst, u"parcels", false, 0, "DB1", "U1", "PARCELS", ""},
      {&insensitive.inst, u"gis.parcels", false, 0, "DB1", "GIS", "PARCELS", ""},
      {&insensitive.inst, u"prod.gis.parcels", false, 0, "PROD", "GIS", "PARCELS", ""},
      {&insensitive.inst, u"gis.\"my.table\"", false, 0, "DB1", "GIS", "\"my.table\"", ""},
      {&insensitive.inst, u"[Prod].gis.[Mixed Case]", false, 0, "[Prod]", "GIS", "[Mixed Case]", ""},
      {&insensitive.inst, u"a.b.c.d", false, QO_INVALID_PARAM_VALUE, "", "", "", ""},
      {&insensitive.inst, u"gis." + std::u16string(161, u't'), false, QO_NAME_TOO_LONG, "", "", "", ""},
      {&sensitive.inst, u"Gis.Parcels", false, 0, "db1", "Gis", "Parcels", ""},
      {&insensitive.inst, u"shape", true, 0, "DB1", "", "", "SHAPE"},
      {&insensitive.inst, u"parcels.shape", true, 0, "DB1", "U1", "PARCELS", "SHAPE"},
      {&insensitive.inst, u"gis.parcels.shape", true, 0, "DB1", "GIS", "PARCELS", "SHAPE"},
      {&insensitive.inst, u"prod.gis.parcels.shape", true, 0, "PROD", "GIS", "PARCELS", "SHAPE"},
      {&insensitive.inst, long_column, true, QO_NAME_TOO_LONG, "", "", "", ""},
      {&insensitive.inst, u"a.b.c.d.e", true, QO_INVALID_PARAM_VALUE, "", "", "", ""},
      {&sensitive.inst, u"Parcels.Shape", true, 0, "db1", "u1", "Parcels", "Shape"},
  };
  for (const Case& c : cases) {
    std::string parts[4];
    int rc;
    if (c.column) {
      ColumnNameParts p;
      rc = db_parse_column_name(c.inst, c.name, u"u1", true, &p);
      parts[0] = plain(p.database), parts[1] = plain(p.owner), parts[2] = plain(p.table), parts[3] = plain(p.column);
    } else {
      // A table name has no column part, so parts[3] stays empty and matches the empty string in
      // the table above.
      TableNameParts p;
      rc = db_parse_table_name(c.inst, c.name, u"u1", true, &p);
      parts[0] = plain(p.database), parts[1] = plain(p.owner), parts[2] = plain(p.table);
    }
    ASSERT_EQ(rc, c.rc) << plain(c.name);
    // After an expected failure the output parts are not looked at, so these cases promise nothing
    // about what they hold.
    if (rc != 0) continue;
    EXPECT_EQ(parts[0], c.database) << plain(c.name);
    EXPECT_EQ(parts[1], c.owner) << plain(c.name);
    EXPECT_EQ(parts[2], c.table) << plain(c.name);
    EXPECT_EQ(parts[3], c.col) << plain(c.name);
  }

  TableNameParts no_database;
  // The flag before the output turns the database part off, even though the name spells out prod.
  ASSERT_EQ(db_parse_table_name(&insensitive.inst, u"prod.gis.parcels", u"u1", false, &no_database), 0);
  EXPECT_EQ(plain(no_database.database), "") << "the database part only when asked for";

  ColumnNameParts p;
  std::u16string function;
  // The function name is split off and keeps its case, while the name inside the brackets is
  // parsed and put in capitals like any other column.
  ASSERT_EQ(db_parse_column_with_aggregate(&insensitive.inst, u"count(gis.parcels.shape)", u"u1", true, &p, &function),
            0);
  EXPECT_EQ(plain(function), "count") << "the function as written";
  EXPECT_EQ(plain(p.owner) + "." + plain(p.table) + "." + plain(p.column), "GIS.PARCELS.SHAPE");
  // A null function output switches the splitting off. The brackets then belong to the column
  // name, which is put in capitals as a whole.
  ASSERT_EQ(db_parse_column_with_aggregate(&insensitive.inst, u"count(shape)", u"u1", true, &p, nullptr), 0);
  EXPECT_EQ(plain(p.column), "COUNT(SHAPE)") << "without a function output the whole text is the column";

  // A bare column matches although the user is u1 and the owner compared with is GIS, since the
  // name gives neither owner nor table to contradict it. Once a table is named it counts:
  // other.shape does not match PARCELS.
  EXPECT_TRUE(db_equal_column_names(&insensitive.inst, u"shape", u"u1", u"DB1", u"GIS", u"PARCELS", u"SHAPE"));
  EXPECT_FALSE(db_equal_column_names(&insensitive.inst, u"other.shape", u"u1", u"DB1", u"U1", u"PARCELS", u"SHAPE"));
  EXPECT_TRUE(db_equal_column_names(&insensitive.inst, u"parcels.shape", u"u1", u"db1", u"u1", u"parcels", u"shape"));
  // On a database that ignores case, Parcels and parcels are equal. A different database part is
  // enough to make two names differ, as prod against db1 does in the next check.
  EXPECT_TRUE(db_equal_table_names(&insensitive.inst, u"parcels", u"db1", u"U1", u"Parcels"));
  EXPECT_FALSE(db_equal_table_names(&insensitive.inst, u"prod.u1.parcels", u"db1", u"u1", u"parcels"));
  EXPECT_FALSE(db_equal_table_names(&sensitive.inst, u"Parcels", u"db1", u"u1", u"parcels"));
}

TEST(MssNameParse, TheExports) {
  NamedConnection c;
  // The exports write into the caller's buffers and take no lengths, so each buffer has to have
  // the size of its kind of part.
  VYRWCHAR database[DB_REGINFO_NAME_LEN], owner[DB_REGINFO_NAME_LEN], table[DB_REGINFO_TABLE_LEN],
      column[DB_REGINFO_TABLE_LEN];
  ASSERT_EQ(DB_table_parse_name(&c.inst, u"gis.parcels", database, owner, table), 0);
  EXPECT_EQ(plain(database) + "|" + plain(owner) + "|" + plain(table), "DB1|GIS|PARCELS");

  struct NoUser {
    const char16_t* name;
    const char* parts;
  };
  // In this form nothing is filled in: missing parts come back empty, where db_parse_column_name
  // would put DB1 and U1.
  for (const NoUser& n : {NoUser{u"parcels.shape", "||PARCELS|SHAPE"}, NoUser{u"gis.parcels.shape", "|GIS|PARCELS|SHAPE"},
                          NoUser{u"prod.gis.parcels.shape", "PROD|GIS|PARCELS|SHAPE"}}) {
    ASSERT_EQ(DB_column_parse_name_no_user(&c.inst, n.name, database, owner, table, column), 0) << plain(n.name);
    EXPECT_EQ(plain(database) + "|" + plain(owner) + "|" + plain(table) + "|" + plain(column), n.parts) << plain(n.name);
  }

  // There is room for 64 characters and the terminator. The name of 65 characters tried below
  // would not fit and has to be refused.
  VYRWCHAR version[65];
  ASSERT_EQ(DB_version_parse_name(&c.inst, u"gis.DEFAULT", owner, version), 0);
  EXPECT_EQ(plain(owner) + "|" + plain(version), "GIS|DEFAULT");
  ASSERT_EQ(DB_version_parse_name(&c.inst, u"Default", owner, version), 0);
  EXPECT_EQ(plain(owner) + "|" + plain(version), "U1|Default") << "only the owner takes the DBMS's case";
  // A dot with nothing after it is an error and does not stand for a default version.
  EXPECT_EQ(DB_version_parse_name(&c.inst, u"gis.", owner, version), QO_INVALID_VERSION_NAME);
  EXPECT_EQ(DB_version_parse_name(&c.inst, (u"gis." + std::u16string(65, u'v')).c_str(), owner, version),
            QO_INVALID_VERSION_NAME);

  VYRWCHAR made[300];
  ASSERT_EQ(DB_table_make_name(u"db1", u"gis", u"parcels", made), 0);
  EXPECT_EQ(plain(made), "db1.gis.parcels");
  ASSERT_EQ(DB_table_make_name(nullptr, u"gis", u"parcels", made), 0);
  EXPECT_EQ(plain(made), "gis.parcels");

  struct Identifier {
    const char16_t* name;
    int check, table_check;
  };
  // The two checks differ on the dot: gis.parcels passes as an identifier and fails as a table
  // name. A leading underscore is allowed, a leading digit is not, and blanks and semicolons are
  // refused by both. An empty name passes both, so a caller that needs a name has to test for that
  // itself.
  for (const Identifier& i : {Identifier{u"parcels_2", 0, 0}, Identifier{u"_x#$@", 0, 0}, Identifier{u"", 0, 0},
                              Identifier{u"gis.parcels", 0, QO_INVALID_NAME}, Identifier{u"2parcels", QO_INVALID_NAME, QO_INVALID_NAME},
                              Identifier{u"par cels", QO_INVALID_NAME, QO_INVALID_NAME},
                              Identifier{u"x;drop", QO_INVALID_NAME, QO_INVALID_NAME}}) {
    EXPECT_EQ(DB_check_identifier(&c.inst, i.name), i.check) << plain(i.name);
    EXPECT_EQ(db_check_table_name(&c.inst, i.name), i.table_check) << plain(i.name);
  }
}

}  // namespace
