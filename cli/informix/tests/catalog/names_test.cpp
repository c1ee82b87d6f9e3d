// The names of the Informix back-end's objects as one table (current database mydb),
// and the two name exports.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "catalog/ifx_log_names.h"
#include "catalog/ifx_names.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/admin_entries.h"
#include "instance/ifx_services.h"
#include "vyr/backend/locks.h"
#include "vyr/backend/registration_spine.h"
#include "vyr/backend_api.h"
#include "vyr/backend/registration.h"
#include "vyr/common/backend.h"
#include "vyr/common/xml_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/layer_record.h"
#include "vyr/reginfo.h"
#include "vyr/xml_column_record.h"

namespace {

using namespace vyr::informix;

// Builds an instance with just a current database and the user editor1; make_unique
// value-initialises the rest. Tests that leave an owner out therefore expect editor1, and an empty
// `database` stands for a connection with no current database.
std::unique_ptr<DB_INSTANCE> instance(const char16_t* database) {
  auto inst = std::make_unique<DB_INSTANCE>();
  vyr::core::wcopy(inst->current_database, vyr::odbc::kCliNameLen, database);
  vyr::core::wcopy(inst->current_user, IFX_NAME_LEN, u"editor1");
  return inst;
}

// Stands in for the registration lookup and knows id 9 alone. A delta table name asked for id 9
// takes the owner from here, whatever owner the caller passed; for another id the error makes the
// builder fall back on the caller's database and owner, as with id 8, which gives other:'bob'.d8.
int32_t registration_of_ann(void*, int64_t id, DB_REGINFO* out) {
  if (id != 9) return QO_TABLE_NOREGISTERED;
  // The database is left empty on purpose: the expected mydb:'ann'.d9 then shows that the current
  // database fills the gap, not the "other" passed by the caller.
  vyr::core::wcopy(out->database_name, DB_REGINFO_NAME_LEN, u"");
  vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"ann");
  return 0;
}

// The builders run while the array below is initialised, so each instance must be complete before
// it. The loop uses EXPECT, so one wrong name does not hide the rest.
TEST(InformixNames, EveryBuilderNamesItsObject) {
  auto mydb = instance(u"mydb");
  auto nodb = instance(u"");
  auto hooked = instance(u"mydb");
  // The hook sits on an instance of its own; on mydb it would be asked in the rows that expect the
  // caller's owner to be used directly.
  hooked->common.hooks.registration_by_id_hook = registration_of_ann;
  struct Case {
    const char* what;
    std::u16string got;
    const char16_t* want;
  };
  // Two quoting rules meet here. The ids tables and routines carry the owner bare, as in
  // mydb:ann.i12, while delta tables and row-id sequences put it in single quotes and double a
  // quote inside it, so o'brien gives 'o''brien'.a7. In both families a missing owner drops the
  // database too: i12 and d7, although mydb was given.
  const Case cases[] = {
      {"a table of the engine's", db_make_system_table_name(mydb.get(), u"layers"), u"mydb:vyr.layers"},
      {"a routine, short form", db_make_vyr_object_name(mydb.get(), u"purge_processes", false),
       u"vyr.purge_processes"},
      {"a routine, database form", db_make_vyr_object_name(mydb.get(), u"purge_processes", true),
       u"mydb:vyr.purge_processes"},
      {"ids table, database and no owner", db_make_registration_object_name(u"i", 12, u"mydb", nullptr), u"i12"},
      {"ids table, database and owner", db_make_registration_object_name(u"i", 12, u"mydb", u"ann"),
       u"mydb:ann.i12"},
      {"ids table, owner alone", db_make_registration_object_name(u"i", 12, u"", u"ann"), u"ann.i12"},
      {"XML document table", db_make_registration_object_name(u"vyr_xml_doc", 3, u"", u""), u"vyr_xml_doc3"},
      {"get-ids routine", db_make_registration_routine_name(u"mydb", u"ann", 12, u"_get_ids"),
       u"mydb:ann.i12_get_ids"},
      {"return-ids routine, owner alone", db_make_registration_routine_name(nullptr, u"ann", 12, u"_return_ids"),
       u"ann.i12_return_ids"},
      {"adds table without hook or database", db_make_delta_table_name(nodb.get(), u'a', 7, nullptr, u"ann"),
       u"'ann'.a7"},
      {"adds table in the current database", db_make_delta_table_name(mydb.get(), u'a', 7, nullptr, u"ann"),
       u"mydb:'ann'.a7"},
      {"deletes table without an owner", db_make_delta_table_name(mydb.get(), u'd', 7, u"mydb", nullptr), u"d7"},
      {"an owner holding a quote", db_make_delta_table_name(nullptr, u'a', 7, nullptr, u"o'brien"),
       u"'o''brien'.a7"},
      {"the registration the hook knows", db_make_delta_table_name(hooked.get(), u'd', 9, u"other", u"bob"),
       u"mydb:'ann'.d9"},
      {"row-id sequence of an owner", db_make_rowid_sequence_name(12, u"ann"), u"'ann'.r12"},
      {"row-id sequence, owner holding a quote", db_make_rowid_sequence_name(12, u"o'brien"), u"'o''brien'.r12"},
      {"row-id sequence without an owner", db_make_rowid_sequence_name(12, u""), u"r12"},
      {"row-id sequence, null owner", db_make_rowid_sequence_name(12, nullptr), u"r12"},
      {"a registration the hook does not know",
       db_make_delta_table_name(hooked.get(), u'd', 8, u"other", u"bob"), u"other:'bob'.d8"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(InformixNames, TableNamesDropADatabasesLeadingBlank) {
  struct Case {
    const char16_t* database;
    const char16_t* owner;
    const char16_t* want;
  };
  // An empty or null part takes its separator with it: no database means no colon, and no owner
  // means no period.
  const Case cases[] = {
      {u" mydb", u"ann", u"mydb:ann.parcels"},
      {u"mydb", u"ann", u"mydb:ann.parcels"},
      {u"", u"ann", u"ann.parcels"},
      {nullptr, nullptr, u"parcels"},
  };
  for (const Case& c : cases) {
    // The export is given no buffer length, so the caller's buffer has to hold database, owner,
    // table and both separators.
    VYRWCHAR out[200] = {};
    ASSERT_EQ(DB_table_make_name(c.database, c.owner, u"parcels", out), 0);
    EXPECT_EQ(vyr::core::wstr(out), c.want);
  }
  // The x placed beforehand shows that a refused call leaves the buffer alone. Only the table is
  // required; a null database and owner were accepted above.
  VYRWCHAR out[8] = {u'x', 0};
  EXPECT_EQ(DB_table_make_name(u"mydb", u"ann", nullptr, out), QO_INVALID_POINTER);
  EXPECT_EQ(vyr::core::wstr(out), u"x");
}

TEST(InformixNames, VersionNamesSplitAtTheLastPeriodOutsideQuotes) {
  auto inst = instance(u"mydb");
  struct Case {
    const char16_t* qualified;
    const char16_t* owner;
    const char16_t* name;
  };
  // A period inside double quotes does not split, so "a.b".Release has the owner "a.b", and "v.1"
  // is a name without an owner, which gets the connected user. Quotes and letter case are both
  // kept: Release and Default are not folded, unlike the parts of a table name.
  const Case cases[] = {
      {u"ann.v1", u"ann", u"v1"},
      {u"\"a.b\".Release", u"\"a.b\"", u"Release"},
      {u"\"v.1\"", u"editor1", u"\"v.1\""},
      {u"Default", u"editor1", u"Default"},
  };
  for (const Case& c : cases) {
    // The buffers hold 32 and 64 characters and a terminator.
    VYRWCHAR owner[33] = {}, name[65] = {};
    ASSERT_EQ(DB_version_parse_name(inst.get(), c.qualified, owner, name), 0) << vyr::core::narrow(c.qualified);
    EXPECT_EQ(vyr::core::wstr(owner), c.owner);
    EXPECT_EQ(vyr::core::wstr(name), c.name);
  }
  VYRWCHAR owner[33] = {}, name[65] = {};
  // A period with nothing after it leaves no version name, which is refused instead of being read
  // as a version called ann.
  EXPECT_EQ(DB_version_parse_name(inst.get(), u"ann.", owner, name), QO_INVALID_VERSION_NAME);
  // 33 characters are one more than the owner buffer holds beside its terminator; the name is
  // refused, since a shortened owner could be another user's.
  const std::u16string long_owner(33, u'o');
  EXPECT_EQ(DB_version_parse_name(inst.get(), (long_owner + u".v1").c_str(), owner, name), QO_INVALID_VERSION_NAME);
}

// The record starts zeroed, so the flags and the three name parts are all that can steer the
// builder.
DB_LOGFILE_INFO log_record(int32_t flags, const char16_t* db, const char16_t* owner, const char16_t* table) {
  DB_LOGFILE_INFO log{};
  log.flags = flags;
  vyr::core::wcopy(log.data_db, DB_LOG_PART_LEN, db);
  vyr::core::wcopy(log.data_owner, DB_LOG_PART_LEN, owner);
  vyr::core::wcopy(log.data_table, DB_LOG_PART_LEN, table);
  return log;
}

// Each user's log-file, trace and connection tables in the database asked for or the
// current one, the connection's own by its id, a log file's own table as its record
// names it.
TEST(InformixNames, EveryLogTraceAndConnectionTableIsNamed) {
  auto mydb = instance(u"mydb");
  auto nodb = instance(u"");
  // Both instances share one id, so their names differ by the database alone. The id becomes the
  // suffix of the connection's own tables, such as vyr_session42 and keyset_42.
  mydb->vyr_id = nodb->vyr_id = 42;
  // The four records differ in how much of the stored name is used. The whole-name record gives
  // its table as it stands; the session record gets its database and owner put in front; the
  // standalone record already holds both, and they must not be added twice; the persistent
  // record's table is ignored in favour of the shared table of the owner passed in.
  const DB_LOGFILE_INFO own = log_record(DB_LOG_WHOLE_NAME, u"mydb", u"ann", u"mylog_ids");
  const DB_LOGFILE_INFO session = log_record(DB_LOG_SESSION, u"otherdb", u"ann", u"vyr_session7");
  const DB_LOGFILE_INFO standalone = log_record(DB_LOG_STANDALONE, u"otherdb", u"ann", u"otherdb:ann_vyr_logdata7_2");
  const DB_LOGFILE_INFO shared = log_record(DB_LOG_PERSISTENT, u"otherdb", u"ann", u"ignored");
  struct Case {
    const char* what;
    std::u16string got;
    const char16_t* want;
  };
  // The owner here is a prefix of the table name joined by an underscore, not a qualifier with a
  // period: otherdb:ann_vyr_logfiles. When a session or standalone table falls back on the
  // connected user, the database is dropped as well, so otherdb with a null owner gives
  // editor1_vyr_session42. The pool tables gain the vyr_ prefix only with an instance, hence
  // vyr_vyr_logpool_5 against vyr_logpool_5.
  const Case cases[] = {
      {"log files, the database given", db_make_logfiles_table_name(mydb.get(), u"otherdb", u"ann"),
       u"otherdb:ann_vyr_logfiles"},
      {"log files, the current database", db_make_logfiles_table_name(mydb.get(), u"", u"ann"),
       u"mydb:ann_vyr_logfiles"},
      {"log files, no database", db_make_logfiles_table_name(nodb.get(), nullptr, u"ann"), u"ann_vyr_logfiles"},
      {"a log file's own table, whole", db_make_logfile_data_table_name(mydb.get(), &own, nullptr, u"bob"),
       u"mylog_ids"},
      {"a session table, qualified here", db_make_logfile_data_table_name(mydb.get(), &session, nullptr, u"bob"),
       u"otherdb:ann_vyr_session7"},
      {"a standalone table that holds its database",
       db_make_logfile_data_table_name(mydb.get(), &standalone, nullptr, u"bob"), u"otherdb:ann_vyr_logdata7_2"},
      {"shared data of the owner", db_make_logfile_data_table_name(mydb.get(), &shared, nullptr, u"bob"),
       u"mydb:bob_vyr_logfile_data"},
      {"shared data without an owner", db_make_logfile_data_table_name(mydb.get(), nullptr, u"x", u""),
       u"vyr_logfile_data"},
      {"shared data, no database", db_make_logfile_data_table_name(nodb.get(), nullptr, nullptr, u"bob"),
       u"bob_vyr_logfile_data"},
      {"the session table of an owner", db_make_session_logfile_table_name(mydb.get(), u"otherdb", u"ann"),
       u"otherdb:ann_vyr_session42"},
      {"the session table of the connected user", db_make_session_logfile_table_name(mydb.get(), u"otherdb", nullptr),
       u"editor1_vyr_session42"},
      {"the session table, no database", db_make_session_logfile_table_name(mydb.get(), u"", u"ann"),
       u"ann_vyr_session42"},
      {"a standalone table", db_make_standalone_logfile_table_name(mydb.get(), u"otherdb", u"ann", 3),
       u"otherdb:ann_vyr_logdata42_3"},
      {"a standalone table of the connected user", db_make_standalone_logfile_table_name(mydb.get(), nullptr, u"", 3),
       u"editor1_vyr_logdata42_3"},
      {"a pool table", db_make_logpool_table_name(mydb.get(), 5), u"mydb:vyr_vyr_logpool_5"},
      {"a pool table, no database", db_make_logpool_table_name(nodb.get(), 5), u"vyr_vyr_logpool_5"},
      {"a pool table, no instance", db_make_logpool_table_name(nullptr, 5), u"vyr_logpool_5"},
      {"the pool", db_make_logfile_pool_table_name(mydb.get()), u"mydb:vyr_vyr_logfile_pool"},
      {"the pool, no instance", db_make_logfile_pool_table_name(nullptr), u"vyr_logfile_pool"},
      {"the session trace", db_make_trace_session_table_name(mydb.get()), u"mydb:editor1_vyr_trace_session"},
      {"the SQL trace", db_make_sql_trace_table_name(mydb.get()), u"mydb:editor1_vyr_sql_trace"},
      {"the keyset table", db_make_keyset_table_name(mydb.get()), u"keyset_42"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// A raster column's tables in its own database and owner; the bare name where the
// instance finds no such column.
TEST(InformixNames, ARasterColumnsTablesAreItsOwn) {
  QO_RASTERCOLUMN column{};
  column.rastercolumn_id = 7;
  vyr::core::wcopy(column.database_name, QO_RASTERCOLUMN_NAME_LEN, u"mydb");
  vyr::core::wcopy(column.owner, QO_RASTERCOLUMN_NAME_LEN, u"ann");
  EXPECT_EQ(db_make_raster_block_table_name_for_column(column), u"mydb:ann.vyr_blk_7");
  EXPECT_EQ(db_make_raster_blocks_uk_name(7), u"vyr_blk_7_uk");
  // With neither instance nor column there is nothing to qualify the name with, so each stem is
  // followed directly by the column's id, as in vyr_ras_7.
  for (const char16_t* stem : {u"vyr_ras_", u"vyr_bnd_", u"vyr_aux_", u"vyr_blk_"})
    EXPECT_EQ(db_make_raster_side_table_name(nullptr, nullptr, 7, stem), std::u16string(stem) + u"7");
}

// Which names stand unquoted: Informix's own rule, a database's colon included.
TEST(InformixNames, PlainIdentifiersAndTheRest) {
  struct Case {
    const char16_t* name;
    int want;
  };
  // The first character is held to a stricter rule than the rest: $ and digits may follow but not
  // lead, and a colon may separate but not begin. Letters outside ASCII pass, including one
  // written as a surrogate pair (U+1D400), while the multiplication sign U+00D7 is no letter and
  // fails. A name already in double quotes is not a plain one.
  const Case cases[] = {
      {u"", 0},           {u"ABC_1", 0},        {u"X$", 0},          {u"_a#b@c", 0},
      {u"A.B", 0},        {u"mydb:ann.t1", 0},  {u"\u00e9t\u00e9", 0}, {u"a\u0110", 0},
      {u"\U0001D400x", 0}, {u"$X", QO_INVALID_NAME}, {u"1a", QO_INVALID_NAME},
      {u"A-B", QO_INVALID_NAME}, {u"a b", QO_INVALID_NAME}, {u"a'b", QO_INVALID_NAME},
      {u"a;drop", QO_INVALID_NAME}, {u"\"t\"", QO_INVALID_NAME}, {u"a\u00d7b", QO_INVALID_NAME},
      {u":a", QO_INVALID_NAME},
  };
  // The instance is null throughout, so the answer depends on the characters alone.
  for (const Case& c : cases)
    EXPECT_EQ(DB_check_identifier(nullptr, c.name), c.want) << vyr::core::narrow(c.name);
  // A null name answers 0 like an empty one, not QO_INVALID_POINTER as the name-splitting calls
  // do.
  EXPECT_EQ(DB_check_identifier(nullptr, nullptr), 0);
}

// A table name splits into database, owner and table as Informix keeps them: unquoted
// parts folded, the current database and the connected user for missing parts.
TEST(InformixNames, ATableNameSplitsIntoItsParts) {
  auto mydb = instance(u"mydb");
  struct Case {
    const char16_t* name;
    const char16_t *database, *owner, *table;
  };
  // Quoted parts keep both their quotes and their case, so "Ann" and Ann stay different owners.
  // The database and the owner are filled in independently: otherdb:Parcels keeps its database and
  // still gets editor1.
  const Case cases[] = {
      {u"Parcels", u"mydb", u"editor1", u"parcels"},
      {u"Ann.Parcels", u"mydb", u"ann", u"parcels"},
      {u"OtherDb:Ann.Parcels", u"otherdb", u"ann", u"parcels"},
      {u"\"Ann\".Parcels", u"mydb", u"\"Ann\"", u"parcels"},
      {u"otherdb:Parcels", u"otherdb", u"editor1", u"parcels"},
  };
  for (const Case& c : cases) {
    // The buffers are cleared for each case, so text left by the one before cannot satisfy a
    // check. They hold 32, 32 and 160 characters beside the terminator.
    VYRWCHAR database[33] = {}, owner[33] = {}, table[161] = {};
    ASSERT_EQ(DB_table_parse_name(mydb.get(), c.name, database, owner, table), 0) << vyr::core::narrow(c.name);
    EXPECT_EQ(vyr::core::wstr(database), c.database) << vyr::core::narrow(c.name);
    EXPECT_EQ(vyr::core::wstr(owner), c.owner) << vyr::core::narrow(c.name);
    EXPECT_EQ(vyr::core::wstr(table), c.table) << vyr::core::narrow(c.name);
  }
  // The database is optional to the caller; an upper-case store folds up.
  VYRWCHAR owner[33] = {}, table[161] = {};
  // The folding direction is read from the instance, so it is switched only after the cases above,
  // which expect lower case.
  mydb->identifiers_upper = 1;
  ASSERT_EQ(DB_table_parse_name(mydb.get(), u"ann.parcels", nullptr, owner, table), 0);
  EXPECT_EQ(vyr::core::wstr(owner), u"ANN");
  EXPECT_EQ(vyr::core::wstr(table), u"PARCELS");

  // A part longer than a caller's buffer, or no table at all, is refused, not cut.
  const std::u16string long_owner(33, u'o');
  // One character too many for each buffer in turn: 33 for the owner, then 161 for the table.
  EXPECT_EQ(DB_table_parse_name(mydb.get(), (long_owner + u".t").c_str(), nullptr, owner, table), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_parse_name(mydb.get(), (std::u16string(161, u't')).c_str(), nullptr, owner, table),
            QO_INVALID_NAME);
  EXPECT_EQ(DB_table_parse_name(mydb.get(), u"ann.", nullptr, owner, table), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_parse_name(mydb.get(), nullptr, nullptr, owner, table), QO_INVALID_POINTER);
  EXPECT_EQ(DB_table_parse_name(nullptr, u"t", nullptr, owner, table), QO_INVALID_POINTER);
}

TEST(InformixNames, AColumnNameSplitsIntoItsPartsAndTheConnectedUserCanBeLeftOut) {
  auto mydb = instance(u"mydb");
  struct Case {
    const char16_t* name;
    const char16_t *database, *owner, *table, *column;
    const char16_t *no_user_database, *no_user_owner;
  };
  // Parts are taken from the right: column, table, owner. A lone column gets the current database
  // but no owner, as there is no table to own. With a table and no owner, the plain call fills in
  // mydb and editor1, and the no-user call leaves both empty. Periods inside SUM( ) do not split:
  // the whole expression is the column, folded to lower case.
  const Case cases[] = {
      {u"Shape", u"mydb", u"", u"", u"shape", u"mydb", u""},
      {u"Parcels.Shape", u"mydb", u"editor1", u"parcels", u"shape", u"", u""},
      {u"Ann.Parcels.Shape", u"mydb", u"ann", u"parcels", u"shape", u"mydb", u"ann"},
      {u"OtherDb:Ann.Parcels.Shape", u"otherdb", u"ann", u"parcels", u"shape", u"otherdb", u"ann"},
      {u"\"Ann\".Parcels.Shape", u"mydb", u"\"Ann\"", u"parcels", u"shape", u"mydb", u"\"Ann\""},
      {u"SUM(ann.parcels.area)", u"mydb", u"", u"", u"sum(ann.parcels.area)", u"mydb", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(vyr::core::narrow(c.name));
    VYRWCHAR database[33] = {}, owner[33] = {}, table[161] = {}, column[161] = {};
    ASSERT_EQ(DB_column_parse_name(mydb.get(), c.name, database, owner, table, column), 0);
    EXPECT_EQ(vyr::core::wstr(database), c.database);
    EXPECT_EQ(vyr::core::wstr(owner), c.owner);
    EXPECT_EQ(vyr::core::wstr(table), c.table);
    EXPECT_EQ(vyr::core::wstr(column), c.column);
    // The same buffers are used again without clearing. For Parcels.Shape they still hold mydb and
    // editor1 from the first call, so the empty results expected below require the second call to
    // write empty strings itself.
    ASSERT_EQ(DB_column_parse_name_no_user(mydb.get(), c.name, database, owner, table, column), 0);
    EXPECT_EQ(vyr::core::wstr(database), c.no_user_database);
    EXPECT_EQ(vyr::core::wstr(owner), c.no_user_owner);
    EXPECT_EQ(vyr::core::wstr(table), c.table);
  }
  // Too long for a caller's buffer, or an empty part, is refused rather than cut.
  VYRWCHAR owner[33] = {}, table[161] = {}, column[161] = {};
  // The null database buffer is no error here: the answer is about the name, not about a pointer.
  EXPECT_EQ(DB_column_parse_name(mydb.get(), (u"ann.parcels." + std::u16string(161, u'c')).c_str(), nullptr, owner,
                                 table, column),
            QO_INVALID_NAME);
  EXPECT_EQ(DB_column_parse_name(mydb.get(), (std::u16string(33, u'o') + u".parcels.shape").c_str(), nullptr, owner,
                                 table, column),
            QO_INVALID_NAME);
  EXPECT_EQ(DB_column_parse_name(mydb.get(), u"ann.parcels.", nullptr, owner, table, column), QO_INVALID_NAME);
  // A table that is left out is allowed, but one that is written and empty is not; ann..shape is
  // not read as ann.shape.
  EXPECT_EQ(DB_column_parse_name(mydb.get(), u"ann..shape", nullptr, owner, table, column), QO_INVALID_NAME);
  EXPECT_EQ(DB_column_parse_name(nullptr, u"shape", nullptr, owner, table, column), QO_INVALID_POINTER);
  EXPECT_EQ(DB_column_parse_name(mydb.get(), u"shape", nullptr, owner, table, nullptr), QO_INVALID_POINTER);
}

TEST(InformixNames, ALayersQualifiedTableIsItsOwnerAndTable) {
  QO_LAYER layer{};
  vyr::core::wcopy(layer.owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(layer.table_name, DB_REGINFO_TABLE_LEN, u"parcels");
  // The earlier text in the buffer proves that the call overwrites it.
  VYRWCHAR name[DB_REGINFO_TABLE_LEN] = u"left";
  DB_get_qualify_table_name(&layer, name);
  EXPECT_EQ(vyr::core::wstr(name), u"ann.parcels");
  // The stored table already holds a period, so the owner ann is not put in front; otherwise the
  // name would come out as ann.bob.parcels.
  vyr::core::wcopy(layer.table_name, DB_REGINFO_TABLE_LEN, u"bob.parcels");
  DB_get_qualify_table_name(&layer, name);
  EXPECT_EQ(vyr::core::wstr(name), u"bob.parcels") << "qualified already: as stored";
  // Owner, period and a table of the longest stored length do not fit: empty, not cut.
  vyr::core::wcopy(layer.table_name, DB_REGINFO_TABLE_LEN, std::u16string(160, u't'));
  // The full name would need 3 + 1 + 160 = 164 characters and a terminator. The call's outcome is
  // seen in the buffer alone, so an empty name is the sign of failure.
  DB_get_qualify_table_name(&layer, name);
  EXPECT_EQ(name[0], 0);
  // The previous call left the name empty; without a fresh character the check for a null layer
  // would pass even if nothing were written.
  name[0] = u'x';
  DB_get_qualify_table_name(nullptr, name);
  EXPECT_EQ(name[0], 0);
}

// A written column name against a column as Informix stores it (mydb:ann.books.doc): the
// root's comparison, which the XML and layer caches use, and the XML cache's removal of an
// entry through it.
TEST(InformixNames, AWrittenColumnNameMatchesTheStoredColumnAsInformixComparesNames) {
  vyr::common::BackendServices* root = services();
  ASSERT_NE(root, nullptr);
  const struct {
    const char16_t* given;
    bool same;
  } cases[] = {
      {u"doc", true},
      {u"DOC", true},
      {u"Books.Doc", true},
      {u"ANN.books.doc", true},
      {u"MyDb:ann.books.doc", true},
      {u"\"doc\"", true},
      {u"ann.\"books\".doc", true},
      {u"\"DOC\"", false},
      {u"ann.\"Books\".doc", false},
      {u"other.doc", false},
      {u"bob.books.doc", false},
      {u"otherdb:ann.books.doc", false},
      {u"docs", false},
      {u"a.ann.books.doc", false},
      {u"ann..doc", false},
      {u"", false},
  };
  // Parts missing from the given name match whatever is stored, but each part that is written must
  // agree: other.doc fails because other is compared with the table books. Unquoted parts are
  // folded first and quoted ones compared exactly, so "doc" matches and "DOC" does not. A name
  // with too many parts, an empty part or no text matches nothing.
  for (const auto& c : cases)
    EXPECT_EQ(root->equal_column_names(nullptr, c.given, u"mydb", u"ann", u"books", u"doc"), c.same)
        << vyr::core::narrow(c.given);
  // The star equals only a star; it is not a wildcard that takes in doc.
  EXPECT_TRUE(root->equal_column_names(nullptr, u"*", u"mydb", u"ann", u"books", u"*"));
  EXPECT_FALSE(root->equal_column_names(nullptr, u"doc", u"mydb", u"ann", u"books", u"*"));
  EXPECT_FALSE(root->equal_column_names(nullptr, nullptr, u"mydb", u"ann", u"books", u"doc"));

  auto mydb = instance(u"mydb");
  // Removal from the cache compares names through the instance's backend, so the backend is set
  // before the cache is used.
  mydb->common.backend = root;
  // This is the only entry, so the cache handle tells below whether it survived a removal.
  ASSERT_EQ(db_xml_cache_store(mydb.get(), u"mydb", u"ann", u"books", u"doc", 4, 0, 9, 1, u"", 0, nullptr), 0);
  DB_XMLCOLUMN_INFO column{};
  // The table is given as owner and table in one field, with the database left empty, whereas the
  // entry was stored under separate parts; the removal has to match the two forms.
  vyr::core::wcopy(column.table_name, DB_XMLCOLUMN_TABLE_LEN, u"ann.books");
  vyr::core::wcopy(column.column_name, DB_XMLCOLUMN_NAME_LEN, u"\"DOC\"");
  // The removal that must not match comes first, as the matching one leaves no entry to test
  // against.
  db_xml_cache_remove(mydb.get(), &column);
  EXPECT_NE(db_get_xml_cache_handle(mydb.get()), nullptr) << "a delimited name of another case is another column";
  vyr::core::wcopy(column.column_name, DB_XMLCOLUMN_NAME_LEN, u"DOC");
  db_xml_cache_remove(mydb.get(), &column);
  // Removing the last entry also clears the handle, so null here means an empty cache.
  EXPECT_EQ(db_get_xml_cache_handle(mydb.get()), nullptr) << "the column's entry is removed";
  db_xml_cache_free(mydb.get());
}

}  // namespace
