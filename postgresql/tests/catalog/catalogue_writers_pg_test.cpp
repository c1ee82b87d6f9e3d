// Server configuration, keyset tables, archive rows, layer statistics and GUIDs written
// through the installed functions by the admin and by ordinary users.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "install_groups.h"
#include "systab_db.h"

using namespace vyr::pg;
using namespace vyr::pg::testing;

namespace {

// "user" empty: the admin of the test bed.
std::string run_as(const std::string& db, const char* user, const std::string& sql) {
  // A null user becomes an empty string first, because std::string cannot be built from a null
  // pointer.
  return pq_exec(pq_conninfo(db, user ? user : ""), sql);
}

// GoogleTest builds a new fixture object for each test, so rows and keyset tables written by one
// test are not seen by the next. Calls made as admin and as a named user go to the same database.
class CatalogueWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs after the members are built, so db_ has already been given tpl_ by then. The
    // fatal assertion keeps the test body from running when the template name is empty.
    ASSERT_FALSE(tpl_.empty()) << "the template database could not be built";
  }
  std::string admin(const std::string& sql) { return run_as(db_.name(), nullptr, sql); }
  std::string editor(const char* who, const std::string& sql) { return run_as(db_.name(), who, sql); }

  // Must stay declared before db_. Members are initialised in declaration order, and db_ reads
  // this string in its initialiser.
  std::string tpl_ = groups_template({"layers", "process information", "server configuration", "keysets", "archives",
                                      "layer statistics", "guid"});
  ScratchDb db_{tpl_};
};

// The functions report through a returned code, which arrives here as text: "0" for done and "-25"
// for a refused caller. Each refusal is followed up by reading the table.
TEST_F(CatalogueWriters, ServerConfigurationIsTheAdmins) {
  EXPECT_EQ(admin("SELECT vyr.VYR_server_config_insert('NEWPROP', 'a', 1)"), "0");
  EXPECT_EQ(admin("SELECT vyr.VYR_server_config_insert('NEWPROP', 'b', 2)"), "0");  // replaces
  // Joining both value columns checks them in one comparison: "b2" means that text and number were
  // both replaced, while "b1" would mean that only the text was.
  EXPECT_EQ(admin("SELECT char_prop_value || num_prop_value FROM vyr.vyr_server_config WHERE prop_name = 'NEWPROP'"),
            "b2");
  // The update returns "0" even though no such property exists, so only the count on the next line
  // shows that no row was added.
  EXPECT_EQ(admin("SELECT vyr.VYR_server_config_update('OTHERPROP', 'c', 3)"), "0");  // never inserts
  EXPECT_EQ(admin("SELECT count(*) FROM vyr.vyr_server_config WHERE prop_name = 'OTHERPROP'"), "0");
  for (const char* call : {"VYR_server_config_insert('STATUS', 'x', 0)", "VYR_server_config_update('NEWPROP', 'x', 0)",
                           "VYR_server_config_delete('NEWPROP')", "VYR_server_config_truncate()"})
    EXPECT_EQ(editor("editor1", std::string("SELECT vyr.") + call), "-25") << call;
  // Still "b" after the refusals. A refused update that wrote anyway would leave "x" here, and a
  // delete or truncate that ran would leave no row to read.
  EXPECT_EQ(admin("SELECT char_prop_value FROM vyr.vyr_server_config WHERE prop_name = 'NEWPROP'"), "b");
  EXPECT_EQ(admin("SELECT vyr.VYR_server_config_delete('NEWPROP')"), "0");
  EXPECT_EQ(admin("SELECT count(*) FROM vyr.vyr_server_config WHERE prop_name = 'NEWPROP'"), "0");
}

TEST_F(CatalogueWriters, KeysetTablesOnlyForTheirConnection) {
  // editor1 runs connection 31 (drawn, and its row written on a connection that then ends).
  ASSERT_EQ(give_drawn_id(db_.name(), "editor1", 12, 31), "");
  // The 31 in this row is the number in the table name keyset_31 below. The result is not compared
  // here.
  editor("editor1", "SELECT vyr.VYR_pinfo_def_insert(31, 1, '1', 'linux', 'node', '0')");
  EXPECT_EQ(editor("editor1", "SELECT vyr.VYR_keyset_create('keyset_31', 'editor1')"), "0");
  // A plain INSERT returns no rows, so success is the empty string here, not the "0" that the
  // functions return.
  EXPECT_EQ(editor("editor1", "INSERT INTO vyr.keyset_31 (keyset_id, long_val) VALUES (1, 10), (2, 20)"), "");
  // Each entry breaks one rule, so a wrong answer points at that rule. The last one, keyset_31x,
  // starts like a valid name and shows that a matching prefix is not enough.
  struct {
    const char* who;
    const char* call;
  } refused[] = {
      {"editor2", "VYR_keyset_delete('keyset_31', 1)"},       // another user's keyset
      {"editor2", "VYR_keyset_remove('keyset_31')"},          //
      {"editor2", "VYR_keyset_create('keyset_32', 'editor2')"},  // no such connection of editor2
      {"editor1", "VYR_keyset_remove('vyr_layers')"},         // not a keyset table
      {"editor1", "VYR_keyset_delete('vyr_table_registry', 1)"},
      {"editor1", "VYR_keyset_create('keyset_31x', 'editor1')"},
  };
  for (const auto& r : refused) EXPECT_EQ(editor(r.who, std::string("SELECT vyr.") + r.call), "-25") << r.call;
  // to_regclass gives NULL for a missing table where a direct query would raise an error. The
  // refused remove above must have left vyr_layers in place.
  EXPECT_EQ(admin("SELECT to_regclass('vyr.vyr_layers') IS NOT NULL"), "t");
  // The upper-case name reaches the same table, and deleting a set that has no rows still counts
  // as success.
  EXPECT_EQ(editor("editor1", "SELECT vyr.VYR_keyset_delete('KEYSET_31', 7)"), "0");  // no such set: nothing
  EXPECT_EQ(editor("editor1", "SELECT vyr.VYR_keyset_delete('keyset_31', 1)"), "0");
  EXPECT_EQ(admin("SELECT string_agg(keyset_id::text, ',') FROM vyr.keyset_31"), "2");
  EXPECT_EQ(editor("editor1", "SELECT vyr.VYR_keyset_remove('keyset_31')"), "0");
  EXPECT_EQ(admin("SELECT to_regclass('vyr.keyset_31') IS NULL"), "t");
}

TEST_F(CatalogueWriters, GuidAndArchiveRows) {
  std::string guid = editor("editor1", "SELECT vyr.RETRIEVE_GUID()");
  // 38 is 32 hex digits, 4 hyphens and 2 braces. This has to be a fatal check, since front() and
  // back() on an empty string are undefined.
  ASSERT_EQ(guid.size(), 38u) << guid;
  EXPECT_EQ(guid.front(), '{');
  EXPECT_EQ(guid.back(), '}');
  EXPECT_NE(guid, editor("editor1", "SELECT vyr.RETRIEVE_GUID()"));
  // Archive rows of a registration nobody owns: only the admin writes them.
  EXPECT_EQ(editor("editor1", "SELECT vyr.VYR_archives_def_delete(5)"), "-25");
}

TEST_F(CatalogueWriters, LayerStatisticsOfTheBaseTableOnly) {
  // Layer 1 of the admin's with its key columns only.
  EXPECT_EQ(admin("DO $$ DECLARE c record; BEGIN FOR c IN SELECT column_name FROM information_schema.columns WHERE "
        "table_schema = 'vyr' AND table_name = 'vyr_layers' AND is_nullable = 'NO' AND column_name NOT IN "
        "('layer_id', 'owner') LOOP BEGIN EXECUTE format('ALTER TABLE vyr.vyr_layers ALTER %I DROP NOT NULL', "
        "c.column_name); EXCEPTION WHEN others THEN NULL; END; END LOOP; END $$"),
            "");
  ASSERT_EQ(admin("INSERT INTO vyr.vyr_layers (layer_id, owner, database_name, table_name, schema, spatial_column) "
                  "VALUES (1, 'vyr', '', 't1', 'vyr', 'shape')"),
            "");
  std::string version = admin("SELECT version_id FROM vyr.vyr_versions WHERE name = 'DEFAULT'");
  // version_id is pasted in without quotes, so "NULL" becomes a real SQL NULL and a number stays a
  // number. Only the version and the point count vary between calls.
  auto stats = [&](const char* fn, const std::string& version_id, int points) {
    return admin(std::string("SELECT vyr.VYR_layer_stats_def_") + fn + "(1, " + version_id +
                 ", 0, 0, 1, 1, NULL, NULL, NULL, NULL, 5, " + std::to_string(points) + ")");
  };
  // Two rows for layer 1, told apart by version: NULL with 10 points, then the DEFAULT version
  // with 20.
  ASSERT_EQ(stats("insert", "NULL", 10), "0");
  ASSERT_EQ(stats("insert", version, 20), "0");
  EXPECT_EQ(stats("update", "NULL", 11), "0");
  // Only the NULL row moved, from 10 to 11. An update that ignored the version would give "11,11".
  // The ORDER BY keeps the joined text independent of row order.
  EXPECT_EQ(admin("SELECT string_agg(total_points::text, ',' ORDER BY total_points) FROM vyr.vyr_layer_stats"),
            "11,20");
  // In SQL, "= NULL" is never true, so this checks that a NULL version really selects the row
  // without one and leaves the DEFAULT row alone.
  EXPECT_EQ(admin("SELECT vyr.VYR_layer_stats_def_delete(1, NULL)"), "0");
  EXPECT_EQ(admin("SELECT string_agg(total_points::text, ',') FROM vyr.vyr_layer_stats"), "20");
  // Not the layer's owner: the layer's rule refuses, nothing changes.
  EXPECT_EQ(editor("editor1", "SELECT vyr.VYR_layer_stats_def_delete(1, " + version + ")").rfind("ERROR:", 0), 0u);
  EXPECT_EQ(admin("SELECT count(*) FROM vyr.vyr_layer_stats"), "1");
}

}  // namespace
