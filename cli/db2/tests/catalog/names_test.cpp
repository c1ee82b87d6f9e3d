// DB2's object names: the persisted patterns, the split of client names and the
// identifier rules.
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "vyr/backend/registration.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"

namespace {

using namespace vyr::db2;

// Checks how DB2 object names are built, split, compared and quoted, without a connection. Most
// tests need only this hand-filled instance, whose database GISDB, user EDITOR1 and id 42 show up
// in the expected names as defaults. Most cases stand in tables of input and wanted result that
// one loop runs through. Building and splitting are checked apart, and the exported functions are
// called with fixed buffers where the internal ones fill strings.
std::unique_ptr<DB_INSTANCE> instance() {
  auto inst = std::make_unique<DB_INSTANCE>();
  vyr::core::wcopy(inst->database, kDatabaseLen, u"GISDB");
  vyr::core::wcopy(inst->current_user, kUserLen, u"EDITOR1");
  inst->vyr_id = 42;
  return inst;
}

// These names belong to objects already stored in databases, so a changed pattern would no longer
// find them. The expected spellings are therefore written out in full, mixed case included.
TEST(Db2Names, PersistedNamesMatchTheirStoredObjects) {
  auto inst = instance();
  std::u16string trigger;
  // The trigger name comes through an output argument with a success flag, so it has to be made
  // before the table below can hold it.
  ASSERT_TRUE(db_make_mv_trigger_name(7, 2, &trigger));
  // The rows also fix when a qualifier appears. An adds table without an owner is plain A12 even
  // though the instance has a database, with owner GIS it becomes GISDB.GIS.A12, and without an
  // instance the deletes table is GIS.D12.
  const struct {
    std::u16string got, want;
  } cases[] = {
      {db_make_system_table_name(inst.get(), SystemTable::kLayers), u"GISDB.VYR.LAYERS"},
      {db_make_system_table_name(inst.get(), SystemTable::kLayerStats), u"GISDB.VYR.vyr_layer_stats"},
      {db_make_system_table_name(inst.get(), SystemTable::kGeometryColumns), u"GISDB.DB2GSE.ST_GEOMETRY_COLUMNS"},
      {db_make_system_table_name(inst.get(), SystemTable::kRelease), u"GISDB.VYR.VERSION"},
      {db_make_system_table_name(inst.get(), SystemTable::kProcessInformation), u"GISDB.VYR.PROCESS_INFORMATION"},
      {db_make_vyr_object_name(u"LOCK_UTIL"), u"VYR.LOCK_UTIL"},
      {db_make_keyset_table_name(inst.get(), u"", u""), u"KEYSET_42"},
      {db_make_keyset_table_name(inst.get(), u"", u"SESSION"), u"SESSION.KEYSET_42"},
      {db_make_keyset_table_name(inst.get(), u"GISDB", u"SESSION"), u"GISDB.SESSION.KEYSET_42"},
      {db_make_logfiles_table_name(inst.get(), u"", u"EDITOR1"), u"GISDB.EDITOR1.VYR_LOGFILES"},
      {db_make_logpool_table_name(inst.get(), 3), u"GISDB.VYR.VYR_LOGPOOL_3"},
      {db_make_logpool_table_name(nullptr, 3), u"VYR_LOGPOOL_3"},
      {db_make_logfile_pool_table_name(inst.get()), u"GISDB.VYR.VYR_LOGFILE_POOL"},
      {db_make_sql_trace_table_name(inst.get()), u"GISDB.EDITOR1.VYR_SQL_TRACE"},
      {db_make_adds_table_name(inst.get(), 12, u"", u""), u"A12"},
      {db_make_adds_table_name(inst.get(), 12, u"", u"GIS"), u"GISDB.GIS.A12"},
      {db_make_deletes_table_name(nullptr, 12, u"", u"GIS"), u"GIS.D12"},
      {db_make_adds_uk_name(12, u"GIS"), u"GIS.A12_UK"},
      {db_make_deletes_index_name(12, u"", 4), u"D12_IDX4"},
      {db_make_rowid_index_name(12, u"GIS"), u"GIS.R12_RK1"},
      {db_make_rowid_generator_name(12, u"GISDB", u""), u"I12"},
      {db_make_rowid_generator_name(12, u"GISDB", u"GIS"), u"GISDB.GIS.I12"},
      {db_make_archive_lock_table_name(12, u"GIS"), u"GIS.L12"},
      {trigger, u"V7_UPDATE"},
      {db_make_edit_view_name(u"ROADS"), u"ROADS_EVW"},
      {db_make_history_index_name(u"ROADS_IX", 12), u"H12_ROADS_IX"},
      {db_make_history_index_name(u"", 12), u""},
      {db_make_xml_doc_table_name(5, u"", u"GIS"), u"GIS.VYR_XML_DOC5"},
      {db_make_xml_idx_table_name(5, u"GISDB", u"GIS"), u"GISDB.GIS.VYR_XML_IDX5"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  // A trigger name that cannot be made returns false and leaves the caller's string alone, so the
  // flag has to be checked before the string is used.
  std::u16string kept = u"as before";
  EXPECT_FALSE(db_make_nvv_trigger_name(7, 3, &kept));
  EXPECT_EQ(kept, u"as before");
}

TEST(Db2Names, AnAddsIndexNameIsCutTo126CharactersBeforeItsEnding) {
  // 130 characters are cut to 126 and the two of _a are added, 128 in all. Cutting after the
  // ending was added would lose the ending that marks the index.
  const std::u16string index(130, u'X');
  EXPECT_EQ(db_make_adds_index_name(index), std::u16string(126, u'X') + u"_a");
  EXPECT_EQ(db_make_adds_index_name(u"ROADS_IX"), u"ROADS_IX_a");
  // An empty index name stays empty and does not become a bare _a.
  EXPECT_EQ(db_make_adds_index_name(u""), u"");
}

TEST(Db2Names, TableNamesSplitIntoDatabaseOwnerAndTable) {
  auto inst = instance();
  const struct {
    const char16_t* name;
    // When this is false the database part comes back empty, but the first of four parts is still
    // not moved into the owner: a.b.c.d gives the owner B.C either way.
    bool want_database;
    const char16_t *database, *owner, *table;
  } cases[] = {
      {u"roads", true, u"GISDB", u"GIS", u"ROADS"},
      {u"editor1.roads", true, u"GISDB", u"EDITOR1", u"ROADS"},
      {u"a.b.c.d", true, u"A", u"B.C", u"D"},
      {u"a.b.c.d", false, u"", u"B.C", u"D"},
      {u"\"MixedCase\".\"roads\"", true, u"GISDB", u"\"MixedCase\"", u"\"ROADS\""},
      {u"'editor1'.roads", true, u"GISDB", u"EDITOR1", u"ROADS"},
      {u"editor1 . roads", true, u"GISDB", u"EDITOR1", u"ROADS"},
  };
  // With more than three parts the first is the database, the last is the table and everything
  // between stays in the owner. Single quotes are taken off, while double quotes remain part of
  // the name.
  for (const auto& c : cases) {
    TableName parts;
    // The default owner is given in lower case and expected as GIS, so it is folded like a name
    // the client typed. It is used only when the name has no owner of its own.
    ASSERT_EQ(db_parse_table_name(inst.get(), c.name, u"gis", c.want_database, &parts), 0);
    EXPECT_EQ(parts.database, c.database) << vyr::core::utf16_to_utf8(c.name);
    EXPECT_EQ(parts.owner, c.owner) << vyr::core::utf16_to_utf8(c.name);
    EXPECT_EQ(parts.table, c.table) << vyr::core::utf16_to_utf8(c.name);
  }
  TableName parts;
  // A name of 227 characters is refused as a whole, since a cut name could be that of another
  // table.
  EXPECT_EQ(db_parse_table_name(inst.get(), std::u16string(227, u'a'), u"gis", true, &parts), QO_INVALID_PARAM_VALUE);

  // The export takes the current user as the default owner.
  VYRWCHAR database[33] = {}, owner[33] = {}, table[161] = {};
  ASSERT_EQ(DB_table_parse_name(inst.get(), u"roads", database, owner, table), 0);
  EXPECT_EQ(vyr::core::wstr(database), u"GISDB");
  EXPECT_EQ(vyr::core::wstr(owner), u"EDITOR1");
  EXPECT_EQ(vyr::core::wstr(table), u"ROADS");
  // A blank inside a part would join two words into another name: the export refuses
  // it; blanks around the name, its periods or inside double quotes are split away.
  struct Given {
    const char16_t* name;
    int rc;
  };
  // The three refused names have their blank in a lone table, in a table behind an owner and in
  // the owner itself, so each part is checked.
  for (const Given& g : {Given{u"images x", QO_INVALID_NAME}, Given{u"editor1.my roads", QO_INVALID_NAME},
                         Given{u"ed itor1.roads", QO_INVALID_NAME}, Given{u"  roads  ", 0},
                         Given{u"editor1 . roads", 0}, Given{u"\"My Roads\"", 0}})
    EXPECT_EQ(DB_table_parse_name(inst.get(), g.name, database, owner, table), g.rc)
        << vyr::core::utf16_to_utf8(g.name);
}

TEST(Db2Names, ColumnNamesSplitAndExpressionsStayWhole) {
  auto inst = instance();
  // How much is filled in depends on what the name holds. An expression gets no qualifiers at all,
  // a bare column gets only the database, and a column with a table also gets the default owner
  // GIS.
  const struct {
    const char16_t* name;
    const char16_t *database, *owner, *table, *column;
  } cases[] = {
      {u"SUM(AREA)", u"", u"", u"", u"SUM(AREA)"},
      {u"t.c", u"GISDB", u"GIS", u"T", u"C"},
      {u"shape", u"GISDB", u"", u"", u"SHAPE"},
      {u"db.own.t.c", u"DB", u"OWN", u"T", u"C"},
      {u"\"Own\".t.c", u"GISDB", u"\"Own\"", u"T", u"C"},
  };
  for (const auto& c : cases) {
    ColumnName parts;
    db_parse_column_name(inst.get(), c.name, u"gis", true, &parts);
    EXPECT_EQ(parts.database, c.database) << vyr::core::utf16_to_utf8(c.name);
    EXPECT_EQ(parts.owner, c.owner) << vyr::core::utf16_to_utf8(c.name);
    EXPECT_EQ(parts.table, c.table) << vyr::core::utf16_to_utf8(c.name);
    EXPECT_EQ(parts.column, c.column) << vyr::core::utf16_to_utf8(c.name);
  }
  // The owner that is the current user is left out.
  VYRWCHAR database[33] = {}, owner[33] = {}, table[161] = {}, column[259] = {};
  // The name has no owner, so it would get EDITOR1, the current user. That owner is left out and
  // the database goes with it, which leaves only table and column.
  ASSERT_EQ(DB_column_parse_name_no_user(inst.get(), u"roads.shape", database, owner, table, column), 0);
  EXPECT_EQ(vyr::core::wstr(owner), u"");
  EXPECT_EQ(vyr::core::wstr(database), u"");
  EXPECT_EQ(vyr::core::wstr(table), u"ROADS");
}

TEST(Db2Names, TableNamesAreMadeFromTheirParts) {
  // A database without an owner keeps both periods, as in DB..T, so that the database is not read
  // as an owner. Null parts count as empty ones.
  const struct {
    const char16_t *database, *owner, *table, *want;
  } cases[] = {{u"DB", u"", u"T", u"DB..T"}, {u"DB", u"O", u"T", u"DB.O.T"}, {u"", u"O", u"T", u"O.T"},
               {nullptr, nullptr, u"T", u"T"}};
  for (const auto& c : cases) {
    VYRWCHAR out[256] = {};
    ASSERT_EQ(DB_table_make_name(c.database, c.owner, c.table, out), 0);
    EXPECT_EQ(vyr::core::wstr(out), c.want);
  }
  QO_LAYER layer{};
  vyr::core::wcopy(layer.owner, QO_LAYER_NAME_LEN, u"GIS");
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"ROADS");
  VYRWCHAR out[256] = {};
  DB_get_qualify_table_name(&layer, out);
  EXPECT_EQ(vyr::core::wstr(out), u"GIS.ROADS");
  // The period in the stored table name is what stops the layer's owner from being put in front;
  // otherwise the result would be GIS.OTHER.ROADS.
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, u"OTHER.ROADS");
  DB_get_qualify_table_name(&layer, out);
  EXPECT_EQ(vyr::core::wstr(out), u"OTHER.ROADS") << "a qualified table name is kept as stored";
  // The buffer holds DB_REGINFO_TABLE_LEN: owner, period and the longest stored table do not
  // fit and come out empty, not cut; the longest that fits comes out whole.
  VYRWCHAR bounded[DB_REGINFO_TABLE_LEN + 8];
  // The buffer has 8 characters more than the function may use. They are filled with a mark so
  // that a write past DB_REGINFO_TABLE_LEN shows up.
  for (VYRWCHAR& c : bounded) c = u'#';
  // This table name alone, with its terminator, fills QO_LAYER_TABLE_LEN, and the four characters
  // of the owner and its period come on top.
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, std::u16string(QO_LAYER_TABLE_LEN - 1, u'T'));
  DB_get_qualify_table_name(&layer, bounded);
  EXPECT_EQ(bounded[0], 0);
  for (size_t i = DB_REGINFO_TABLE_LEN; i < std::size(bounded); ++i) EXPECT_EQ(bounded[i], u'#') << i;
  // One character is taken off for the terminator and four for the owner with its period, so this
  // name fills the buffer exactly.
  const std::u16string longest(DB_REGINFO_TABLE_LEN - 1 - 4, u'T');
  vyr::core::wcopy(layer.table_name, QO_LAYER_TABLE_LEN, longest);
  DB_get_qualify_table_name(&layer, bounded);
  EXPECT_EQ(vyr::core::wstr(bounded), u"GIS." + longest);
  // The mark makes sure that the empty result for a null layer is written by this call and not
  // left from an earlier one.
  bounded[0] = u'x';
  DB_get_qualify_table_name(nullptr, bounded);
  EXPECT_EQ(bounded[0], 0);
}

TEST(Db2Names, IdentifiersNeedQuotesForSpecialCharactersAndLeadingMarks) {
  // An underscore, a digit, a dollar or a hash needs quotes when it comes first. A blank, a
  // hyphen, a period or a double quote needs them anywhere.
  for (const char16_t* name : {u"_ROADS", u"2019ROADS", u"MY ROADS", u"A-B", u"A.B", u"$X", u"#X", u"A\"B"})
    EXPECT_TRUE(db_identifier_needs_quotes(name)) << vyr::core::utf16_to_utf8(name);
  // The same marks are plain inside a name, and lower case alone asks for no quotes. The empty
  // name needs none either.
  for (const char16_t* name : {u"ROADS_2019", u"A#B", u"A$B", u"", u"roads"})
    EXPECT_FALSE(db_identifier_needs_quotes(name)) << vyr::core::utf16_to_utf8(name);
  // A quoted and an unquoted spelling of a name with a blank are the same identifier;
  // plain names compare without regard to case.
  EXPECT_EQ(db_compare_names(u"\"MY ROADS\"", u"MY ROADS"), 0);
  EXPECT_EQ(db_compare_names(u"roads", u"ROADS"), 0);
  EXPECT_NE(db_compare_names(u"roads", u"rivers"), 0);
  // Names go into statements delimited when they must, with quotes doubled.
  EXPECT_EQ(db_delimited_identifier(u"EDITOR1"), u"EDITOR1");
  // The inner quote is doubled so that it does not end the identifier early.
  EXPECT_EQ(db_delimited_identifier(u"MY\"USER"), u"\"MY\"\"USER\"");
  // Between the quotes the semicolon is part of one name and cannot end the statement.
  EXPECT_EQ(db_delimited_identifier(u"X; DROP"), u"\"X; DROP\"");
  // A line break cannot be delimited, so the answer is empty. A caller has to take an empty result
  // as a refusal and not put it into a statement.
  EXPECT_EQ(db_delimited_identifier(u"BAD\nNAME"), u"");
  // Here each character is plain and the length of 264 alone brings the refusal.
  EXPECT_EQ(db_delimited_identifier(std::u16string(264, u'A')), u"");
}

}  // namespace
