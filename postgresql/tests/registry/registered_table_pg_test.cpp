// Services on registered tables on the real server: the column rows are queried by,
// locator rows, modified marks, full rights for the admin, columns and indexes that
// follow a multiversioned table onto its adds table, and the row-id column.
#include <cstdlib>
#include <cstring>
#include <string>

#include "editor_registry.h"
#include "statement/pg_dbms.h"
#include "catalog/pg_instance_query.h"
#include "registry/pg_registered_table.h"
#include "statement/pg_trans.h"
#include "systab_db.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"

namespace vyr::pg::testing {
namespace {

// Runs the registered-table services against a real database and compares both their return codes
// and what is left in the tables and catalogues. The services are called through ed_, the owner
// editor1, or other_, the user editor2 who must be refused. Tables are made and read back with
// plain SQL through editor_, and the system tables through q(). A service gets its table as a
// descriptor built in memory; tests whose service also needs the stored registration write it with
// reg() first.
class RegisteredTable : public EditorRegistry {
 protected:
  // The base set-up runs first, since the statements below already use its database and editor_.
  // The table has one row, an integer id that is NOT NULL and a double column, score, which the
  // tests offer as a row-id column that must be turned down.
  void SetUp() override {
    EditorRegistry::SetUp();
    ASSERT_EQ(editor_->value("CREATE TABLE editor1.parcels (objectid integer NOT NULL, gid varchar(38), "
                             "name text, score double precision)"),
              "");
    ASSERT_EQ(editor_->value("INSERT INTO editor1.parcels VALUES (1, '{a}', 'x', 1.5)"), "");
    ed_ = as("editor1");
    other_ = as("editor2");
  }
  // Opens a session as the given user and fills in by hand two things on its instance: the
  // system_tables mark and the session user's name. Ownership refusals are tested by calling the
  // same service on the sessions of two users.
  std::unique_ptr<Session> as(const char* user) {
    std::string pw = editor_password();
    auto s = std::make_unique<Session>(db_->name(), user, pw.c_str());
    s->get()->open.system_tables = 1;
    std::u16string who = from_utf8(user);
    db_instance_set_session_user(s->get(), who.c_str());
    return s;
  }
  // Builds the descriptor in memory only and writes nothing to the registry. Whatever is not set
  // here stays zero, so the database name is empty and minimum_id is 0; tests that need another
  // table, database or keyword overwrite those fields afterwards. The table is parcels unless
  // replaced.
  DB_REGINFO registration(int id, int flags, const char* rowid = "objectid") {
    DB_REGINFO r = {};
    // Four bytes take the three letters of the tag and its terminating zero.
    std::memcpy(r.tag, "ReG", 4);
    r.registration_id = id;
    wcopy_utf8(r.owner, DB_REGINFO_NAME_LEN, "editor1");
    wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, "parcels");
    wcopy_utf8(r.rowid_column, DB_REGINFO_NAME_LEN, rowid);
    r.object_flags = flags;
    return r;
  }
  // Gives the INSERT for one locator of parcels. The id is stored as text in prop_value, and the
  // row belongs to the table through database, owner and object name together, so a test can vary
  // one of them to get a row of another table.
  std::string locator_row(int id) {
    return "INSERT INTO vyr.vyr_metadata (object_database, object_name, object_owner, object_type, class_name, "
           "property, prop_value, creation_date) VALUES ('" + db_->name() + "', 'parcels', 'editor1', 1, "
           "'VYR internal', 'Locator ID', '" + std::to_string(id) + "', now())";
  }
  std::unique_ptr<Session> ed_, other_;
};

// The column's type decides for user row ids (flags 1): the integer objectid is accepted, the
// double score gives -186. A raster table has a refusal of its own, -226, when its raster row is
// missing.
TEST_F(RegisteredTable, RowQueryColumnByRowIdKindAndType) {
  struct Case {
    const char* what;
    int flags;
    const char* rowid;
    int rc;
    const char* column;
  } cases[] = {
      {"engine row ids", 3, "objectid", 0, "objectid"},
      {"user row ids in an integer column", 1, "objectid", 0, "objectid"},
      {"user row ids in a double column", 1, "score", -186, ""},
      {"no row ids and no raster", 0, "", -186, ""},
      {"a raster table without its raster row", DB_REG_RASTER, "", -226, ""},
  };
  for (const Case& c : cases) {
    DB_REGINFO r = registration(1, c.flags, c.rowid);
    // The buffer starts with a question mark, so the empty string expected on a refusal proves
    // that the call cleared it rather than left it alone.
    VYRWCHAR col[DB_REGINFO_NAME_LEN] = {u'?'};
    EXPECT_EQ(DB_registered_table_get_row_query_column(ed_->get(), &r, col), c.rc) << c.what;
    std::string got;
    got = vyr::core::narrow(col);
    EXPECT_EQ(got, c.column) << c.what;
  }
}

// Three locator rows are written, 4, 9 and 0, but the list must hold two ids in ascending order,
// because 0 does not count as a locator.
TEST_F(RegisteredTable, LocatorsAreListedAndDeletedByTheirOwnerOnly) {
  for (int id : {4, 9}) ASSERT_EQ(q(locator_row(id)), "");
  ASSERT_EQ(q(locator_row(0)), "");  // not a locator id
  DB_REGINFO r = registration(1, 3);
  int32_t* ids = nullptr;
  int32_t n = 0;
  ASSERT_EQ(DB_registered_table_get_locator(ed_->get(), &r, &ids, &n), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(ids[0], 4);
  EXPECT_EQ(ids[1], 9);
  // The list is allocated by the call and belongs to the caller, who releases it with free.
  std::free(ids);

  int32_t last = -1;
  // The count after this call is still 3, so the refusal is checked by its effect as well as by
  // its code. The owner's delete of id 5, which has no row, is a different failure, -272.
  EXPECT_NE(DB_registered_table_delete_locator(other_->get(), &r, 4, &last), 0);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_metadata WHERE property = 'Locator ID'"), "3");
  EXPECT_EQ(DB_registered_table_delete_locator(ed_->get(), &r, 5, &last), -272);
  ASSERT_EQ(DB_registered_table_delete_locator(ed_->get(), &r, 4, &last), 0);
  EXPECT_EQ(last, 0);  // 9 (and the row of id 0) remain
  // The row of id 0 is removed first, so that last is expected to be 1 when no locator row of any
  // kind is left for the table.
  ASSERT_EQ(q("DELETE FROM vyr.vyr_metadata WHERE prop_value = '0'"), "");
  ASSERT_EQ(DB_registered_table_delete_locator(ed_->get(), &r, 9, &last), 0);
  EXPECT_EQ(last, 1);
}

// The table's own metadata rows go; other tables' rows stay; only the owner deletes,
// and a condition text is refused rather than pasted.
TEST_F(RegisteredTable, MetadataOfTheTableIsDeletedByItsOwner) {
  // Two rows belong to parcels and one to roads, with the same database and owner. Only the object
  // name tells them apart, so a delete that matched too little of the key would take the roads row
  // too.
  for (int id : {4, 9}) ASSERT_EQ(q(locator_row(id)), "");
  ASSERT_EQ(q("INSERT INTO vyr.vyr_metadata (object_database, object_name, object_owner, object_type, class_name, "
              "property, prop_value, creation_date) VALUES ('" + db_->name() + "', 'roads', 'editor1', 1, 'c', "
              "'p', 'v', now())"),
            "");
  DB_REGINFO r = registration(1, 3);
  // Even the owner is refused when a condition is passed. The count of 3 below covers both this
  // call and the one by the other user.
  EXPECT_EQ(DB_sp_metadata_def_delete_by_where(ed_->get(), &r, u"1=1"), QO_INVALID_PARAM_VALUE);
  EXPECT_NE(DB_sp_metadata_def_delete_by_where(other_->get(), &r, nullptr), 0);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_metadata"), "3");
  ASSERT_EQ(DB_sp_metadata_def_delete_by_where(ed_->get(), &r, nullptr), 0);
  EXPECT_EQ(q("SELECT string_agg(object_name, ',') FROM vyr.vyr_metadata"), "roads");
  EXPECT_EQ(DB_sp_metadata_def_delete_by_where(ed_->get(), &r, u""), 0) << "nothing left is no failure";
}

TEST_F(RegisteredTable, ModifiedMarksAreClearedByTheOwnerOnly) {
  // The service is given just the id 1, not a descriptor, so the registration has to exist in the
  // registry for the table and its owner to be found.
  reg(1, "parcels", 3 | DB_REG_MULTIVERSION);
  ASSERT_EQ(q("INSERT INTO vyr.vyr_mvtables_modified (state_id, registration_id) VALUES (0, 1)"), "");
  EXPECT_EQ(S_registered_table_clear_modified_flags(other_->get(), 1), -25);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE registration_id = 1"), "1");
  EXPECT_EQ(S_registered_table_clear_modified_flags(ed_->get(), 1), 0);
  EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_mvtables_modified WHERE registration_id = 1"), "0");
}

TEST_F(RegisteredTable, AdminGetsFullRightsOnATable) {
  ASSERT_EQ(editor_->value("CREATE TABLE editor1.side (id integer)"), "");
  // The table is named by its qualified name and has no registration, so the grant does not depend
  // on one.
  ASSERT_EQ(S_grant_all_privileges_to_vyr(ed_->get(), u"editor1.side"), 0);
  EXPECT_EQ(q("SELECT string_agg(privilege_type, ',' ORDER BY privilege_type) FROM "
              "information_schema.role_table_grants WHERE table_name = 'side' AND grantee = 'vyr'"),
            "DELETE,INSERT,SELECT,UPDATE");
  // A name with a second statement behind it is refused with -66, the same code the GRANT text
  // builder gives for pieces it does not accept.
  EXPECT_EQ(S_grant_all_privileges_to_vyr(ed_->get(), u"editor1.side; DROP TABLE editor1.parcels"), -66);
}

// The adds table of registration 1 is a1. It repeats the columns of parcels and adds vyr_state_id,
// and the services have to find it from the descriptor and the registration, since the test never
// passes its name.
TEST_F(RegisteredTable, ColumnsAndIndexesFollowOntoTheAddsTable) {
  ASSERT_EQ(editor_->value("CREATE TABLE editor1.a1 (objectid integer NOT NULL, gid varchar(38), name text, "
                           "score double precision, vyr_state_id bigint NOT NULL)"),
            "");
  reg(1, "parcels", 3 | DB_REG_MULTIVERSION);
  DB_REGINFO r = registration(1, 3 | DB_REG_MULTIVERSION);
  DB_COLUMN_DEF col = {};
  wcopy_utf8(col.name, DB_COLUMN_NAME_LEN, "Zone");
  col.type = DB_CT_INTEGER;
  col.nullable = 1;
  ASSERT_EQ(DB_registered_table_add_column(ed_->get(), &r, &col), 0);
  // Lists the tables that have the new column. The name was given as Zone and is looked up as
  // zone, so the result a1,parcels shows both the folding and the copy onto the adds table.
  const std::string count_zone =
      "SELECT string_agg(table_name, ',' ORDER BY table_name) FROM information_schema.columns WHERE "
      "table_schema = 'editor1' AND column_name = 'zone'";
  EXPECT_EQ(editor_->value(count_zone), "a1,parcels");
  DB_REGINFO elsewhere = r;
  wcopy_utf8(elsewhere.database_name, DB_REGINFO_NAME_LEN, "otherdb");
  EXPECT_EQ(DB_registered_table_add_column(ed_->get(), &elsewhere, &col), -162);

  // The index description only points at these two arrays and does not own them. They must outlive
  // each call, and writing to names[0] further down changes the column that d describes.
  VYRWCHAR names[2][DB_INDEX_COLUMN_LEN] = {};
  wcopy_utf8(names[0], DB_INDEX_COLUMN_LEN, "gid");
  wcopy_utf8(names[1], DB_INDEX_COLUMN_LEN, "objectid");
  int32_t orders[2] = {1, 1};
  DB_INDEX_DESC d = {};
  d.column_count = 2;
  d.column_names = names;
  d.sort_orders = orders;
  wcopy_utf8(d.index_name, DB_INDEX_NAME_LEN, "parcels_gid_uk");
  d.unique = 1;
  // Gives name:true for a unique index and name:false for another. With no index at all string_agg
  // yields NULL, which the session reports as <null>.
  const std::string indexes =
      "SELECT string_agg(indexname || ':' || (indexdef LIKE 'CREATE UNIQUE%')::text, ',' ORDER BY indexname) FROM "
      "pg_indexes WHERE schemaname = 'editor1' AND indexname LIKE 'parcels_gid%'";
  // Unique is allowed only over (global id, row id): gid is not registered as one yet.
  EXPECT_EQ(DB_registered_table_create_indexes(ed_->get(), &r, 1, &d, u""), -195);
  EXPECT_EQ(editor_->value(indexes), "<null>");
  // A multiversioned view on the table changes nothing of that.
  DB_REGINFO with_view = r;
  with_view.object_flags |= DB_REG_HAS_MV_VIEW;
  EXPECT_EQ(DB_registered_table_create_indexes(ed_->get(), &with_view, 1, &d, u""), -195);
  EXPECT_EQ(editor_->value(indexes), "<null>");
  EXPECT_EQ(DB_registered_table_create_indexes(other_->get(), &r, 1, &d, u""), -25);
  // The refused call listed the columns, which wrote their rows; gid becomes the global id.
  ASSERT_EQ(q("UPDATE vyr.vyr_column_registry SET vyr_type = 12, object_flags = 260 WHERE schema = 'editor1' AND "
              "table_name = 'parcels' AND column_name = 'gid'"),
            "");
  ASSERT_EQ(DB_registered_table_create_indexes(ed_->get(), &r, 1, &d, u""), 0);
  // The copy on a1 gets the suffix _a and is not unique: rows there also carry a state id, so the
  // same global id and row id may appear once for each state.
  EXPECT_EQ(editor_->value(indexes), "parcels_gid_uk:true,parcels_gid_uk_a:false");

  // An adds-table copy whose name is taken: the base index goes again.
  ASSERT_EQ(editor_->value("CREATE INDEX parcels_name_ix_a ON editor1.a1 (name)"), "");
  d.unique = 0;
  d.column_count = 1;
  wcopy_utf8(names[0], DB_INDEX_COLUMN_LEN, "name");
  wcopy_utf8(d.index_name, DB_INDEX_NAME_LEN, "parcels_name_ix");
  // The copy would be called parcels_name_ix_a, which the statement above has just taken. The base
  // index is built under a free name, so it must be undone when the copy fails, or the two tables
  // would no longer match.
  EXPECT_NE(DB_registered_table_create_indexes(ed_->get(), &r, 1, &d, u""), 0);
  EXPECT_EQ(editor_->value("SELECT count(*) FROM pg_indexes WHERE indexname = 'parcels_name_ix'"), "0");
}

// Row ids of one table: "count/distinct/min/nulls" over the column.
std::string rowid_shape(PlainSqlSession& s, const char* table, const char* column) {
  // For the ids NULL, 0, -3, 5, 5, 7 this gives 6/4/-3/1, since count(DISTINCT) leaves out NULL. A
  // sound column has equal first and second numbers, a minimum of at least 1 and no nulls. On an
  // empty table min is NULL and so is the whole text.
  return s.value(std::string("SELECT count(*) || '/' || count(DISTINCT ") + column + ") || '/' || min(" + column +
                 ") || '/' || count(*) FILTER (WHERE " + column + " IS NULL) FROM editor1." + table);
}

TEST_F(RegisteredTable, RowIdColumnIsNumberedAndIndexedWhereItIsNotSound) {
  // Lists every index on roads, not just the one the service makes. An expected value of
  // r11_vyr_rowid_uk:true alone therefore also says that the constraint's index, the other unique
  // index and the plain index are gone under their old names.
  const std::string uk =
      "SELECT string_agg(i.indexname || ':' || (i.indexdef LIKE 'CREATE UNIQUE%')::text, ',' ORDER BY i.indexname) "
      "FROM pg_indexes i WHERE i.schemaname = 'editor1' AND i.tablename = 'roads'";
  const std::string not_null =
      "SELECT a.attnotnull FROM pg_attribute a WHERE a.attrelid = 'editor1.roads'::regclass AND a.attname = 'rid'";
  struct Case {
    const char* what;
    const char* setup;
    int64_t max_out;  // -1: left untouched
    const char* shape;
    const char* indexes;
  } cases[] = {
      {"null, zero, negative and duplicate ids",
       "CREATE TABLE editor1.roads (rid integer, name text); INSERT INTO editor1.roads VALUES "
       "(NULL, 'a'), (0, 'b'), (-3, 'c'), (5, 'd'), (5, 'e'), (7, 'f')",
       6, "6/6/1/0", "r11_vyr_rowid_uk:true"},
      {"no such column",
       "CREATE TABLE editor1.roads (name text); INSERT INTO editor1.roads VALUES ('a'), ('b'), ('c')", 3, "3/3/1/0",
       "r11_vyr_rowid_uk:true"},
      {"a sound column under a unique constraint of another name",
       "CREATE TABLE editor1.roads (rid integer NOT NULL CONSTRAINT roads_rid_key UNIQUE, name text); "
       "INSERT INTO editor1.roads VALUES (4, 'a'), (9, 'b')",
       -1, "2/2/4/0", "r11_vyr_rowid_uk:true"},
      {"a sound column under a unique index of another name",
       "CREATE TABLE editor1.roads (rid integer NOT NULL, name text); CREATE UNIQUE INDEX roads_rid_ix ON "
       "editor1.roads (rid); INSERT INTO editor1.roads VALUES (4, 'a'), (9, 'b')",
       -1, "2/2/4/0", "r11_vyr_rowid_uk:true"},
      // The renumbering gives the first row 1 while a later row still holds 1.
      {"a unique index over a row of id 0; a plain index before it goes",
       "CREATE TABLE editor1.roads (rid integer NOT NULL, name text); CREATE UNIQUE INDEX roads_rid_ix ON "
       "editor1.roads (rid); CREATE INDEX roads_rid_a_plain ON editor1.roads (rid); "
       "INSERT INTO editor1.roads VALUES (0, 'a'), (1, 'b'), (9, 'c')",
       3, "3/3/1/0", "r11_vyr_rowid_uk:true"},
  };
  // In the first case six rows end with six distinct ids from 1 up and a returned maximum of 6, so
  // the ids 5 and 7 that were valid are renumbered as well. The sound columns keep 4 and 9, and
  // max keeps the -1 it was given.
  for (const Case& c : cases) {
    ASSERT_EQ(editor_->value("DROP TABLE IF EXISTS editor1.roads"), "") << c.what;
    ASSERT_EQ(editor_->value(c.setup), "") << c.what;
    DB_REGINFO r = registration(11, 3, "rid");
    wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, "roads");
    // The descriptor's minimum is 0 by default, while the cases expect the numbering to begin at
    // 1.
    r.minimum_id = 1;
    int64_t max = -1;
    ASSERT_EQ(DB_registered_table_add_rowid_column(ed_->get(), &r, &max), 0) << c.what;
    db_trans_commit(ed_->get());  // the next case drops the table
    EXPECT_EQ(max, c.max_out) << c.what;
    // These checks run on editor_'s own connection, which sees the service's work only once it is
    // committed. The commit also frees the locks that the next DROP TABLE would wait for.
    EXPECT_EQ(rowid_shape(*editor_, "roads", "rid"), c.shape) << c.what;
    EXPECT_EQ(editor_->value(uk), c.indexes) << c.what;
    EXPECT_EQ(editor_->value(not_null), "t") << c.what;
  }
}

TEST_F(RegisteredTable, RowIdColumnIsRefusedWithNothingChanged) {
  // With NOT NULL dropped and a NULL id added, the table has something to repair, so a call that
  // began work before refusing would show. The shape to keep is 2/1/1/1.
  ASSERT_EQ(editor_->value("ALTER TABLE editor1.parcels ALTER COLUMN objectid DROP NOT NULL"), "");
  ASSERT_EQ(editor_->value("INSERT INTO editor1.parcels VALUES (NULL, '{b}', 'y', 2.5)"), "");
  const std::string before = rowid_shape(*editor_, "parcels", "objectid");
  struct Case {
    const char* what;
    bool other_user;
    const char* database;
    const char* column;
    int rc;
  } cases[] = {
      {"a table of another database", false, "otherdb", "objectid", -162},
      {"a caller who does not own the table", true, "", "objectid", -96},
      {"a double column", false, "", "score", -53},
  };
  for (const Case& c : cases) {
    DB_REGINFO r = registration(12, 3, c.column);
    wcopy_utf8(r.database_name, DB_REGINFO_NAME_LEN, c.database);
    int64_t max = -1;
    EXPECT_EQ(DB_registered_table_add_rowid_column((c.other_user ? other_ : ed_)->get(), &r, &max), c.rc) << c.what;
    EXPECT_EQ(max, -1) << c.what;
    // The codes differ by reason, but the requirement is the same for each case: max untouched,
    // ids as before and no index named after registration 12.
    EXPECT_EQ(rowid_shape(*editor_, "parcels", "objectid"), before) << c.what;
    EXPECT_EQ(editor_->value("SELECT count(*) FROM pg_indexes WHERE indexname = 'r12_vyr_rowid_uk'"), "0") << c.what;
  }
}

// The registration's keyword gives the row-id index its storage; a keyword DBTUNE lacks or
// a text that is not a storage clause refuses the column before anything changes.
TEST_F(RegisteredTable, RowIdIndexTakesTheStorageOfTheRegistrationsKeyword) {
  ASSERT_EQ(q("INSERT INTO vyr.vyr_dbtune (keyword, parameter_name, config_string) VALUES "
              "('ROADKW', 'B_INDEX_ROWID', 'WITH (fillfactor = 60) USING INDEX TABLESPACE pg_default'), "
              "('PLAINKW', 'B_INDEX_ROWID', ' '), "
              "('EVILKW', 'B_INDEX_ROWID', 'WITH (fillfactor = 60); DROP TABLE editor1.roads')"),
            "");
  // Tells three outcomes apart: the inner coalesce gives - for an index without storage options,
  // the outer one gives none when there is no such index.
  const std::string index =
      "SELECT coalesce((SELECT coalesce(array_to_string(c.reloptions, ','), '-') FROM pg_class c WHERE c.relname = "
      "'r21_vyr_rowid_uk'), 'none')";
  struct Case {
    const char* what;
    const char* keyword;
    int rc;
    const char* options;  // reloptions of the index, "-" none, "none" no index
    const char* ids;      // rows without an id / distinct ids after the call
  } cases[] = {
      {"a keyword with a storage text", "ROADKW", 0, "fillfactor=60", "0/3"},
      {"a keyword with a blank text", "PLAINKW", 0, "-", "0/3"},
      {"no keyword", "", 0, "-", "0/3"},
      {"a keyword DBTUNE lacks", "NOSUCHKW", -87, "none", "3/0"},
      {"a text that is more than a storage clause", "EVILKW", -66, "none", "3/0"},
  };
  for (const Case& c : cases) {
    // The rows start without ids, so numbering moves the result from 3/0 to 0/3. A refusal that
    // came after the numbering would be noticed even though no index was made.
    ASSERT_EQ(editor_->value("DROP TABLE IF EXISTS editor1.roads; CREATE TABLE editor1.roads (rid integer, name "
                             "text); INSERT INTO editor1.roads VALUES (NULL, 'a'), (NULL, 'b'), (NULL, 'c')"),
              "")
        << c.what;
    DB_REGINFO r = registration(21, 3, "rid");
    wcopy_utf8(r.table_name, DB_REGINFO_TABLE_LEN, "roads");
    wcopy_utf8(r.config_keyword, DB_REGINFO_NAME_LEN, c.keyword);
    r.minimum_id = 1;
    int64_t max = -1;
    EXPECT_EQ(DB_registered_table_add_rowid_column(ed_->get(), &r, &max), c.rc) << c.what;
    // Committed after refusals too: had a refused call left changes pending, they would become
    // visible to editor_ here and fail the checks below.
    db_trans_commit(ed_->get());
    EXPECT_EQ(editor_->value(index), c.options) << c.what;
    EXPECT_EQ(editor_->value("SELECT count(*) FILTER (WHERE rid IS NULL) || '/' || count(DISTINCT rid) FROM "
                             "editor1.roads"),
              c.ids)
        << c.what;
  }
}

// Plays the archive lookup for the truncate test. It knows the one table by its qualified name,
// answers -414 for others, and fills in the two things needed to close history rows: the history
// table and its end-date column.
int32_t parcels_archive(void*, const VYRWCHAR* table, int64_t, DB_ARCHIVE_INFO* out) {
  if (std::u16string(table) != u"editor1.parcels") return -414;
  wcopy_utf8(out->history_table_name, DB_ARCHIVE_TABLE_LEN, "editor1.parcels_h");
  wcopy_utf8(out->to_date, DB_ARCHIVE_COLUMN_LEN, "vyr_to_date");
  return 0;
}

TEST_F(RegisteredTable, TruncateEmptiesTheDeltaTablesAndClosesOpenHistoryRows) {
  ASSERT_EQ(editor_->value("CREATE TABLE editor1.a1 (objectid integer, vyr_state_id bigint); "
                           "CREATE TABLE editor1.d1 (vyr_state_id bigint, vyr_deletes_row_id integer); "
                           "INSERT INTO editor1.a1 VALUES (2, 5); INSERT INTO editor1.d1 VALUES (5, 1); "
                           "CREATE TABLE editor1.parcels_h (objectid integer, vyr_to_date timestamp); "
                           "INSERT INTO editor1.parcels_h VALUES (1, '9999-12-31 23:59:59'), (1, '2020-01-01')"),
            "");
  // Counts, in order, adds rows, deletes rows, open history rows and closed ones. A history row is
  // open while its end date is 9999-12-31 23:59:59, so the start is 1/1/1/1.
  const std::string rows =
      "SELECT (SELECT count(*) FROM editor1.a1) || '/' || (SELECT count(*) FROM editor1.d1) || '/' || "
      "(SELECT count(*) FROM editor1.parcels_h WHERE vyr_to_date = '9999-12-31 23:59:59') || '/' || "
      "(SELECT count(*) FROM editor1.parcels_h WHERE vyr_to_date = '2020-01-01')";
  // Not multiversioned: nothing is touched.
  DB_REGINFO plain = registration(1, 3 | DB_REG_ARCHIVING);
  // The archiving flag alone is not enough to make the call do anything. It returns success and
  // leaves the open history row open.
  EXPECT_EQ(DB_registered_table_truncate(ed_->get(), &plain), 0);
  EXPECT_EQ(editor_->value(rows), "1/1/1/1");
  // Archived without a way to find the archive: the delta tables are emptied, the error returned.
  DB_REGINFO r = registration(1, 3 | DB_REG_MULTIVERSION | DB_REG_ARCHIVING);
  // The error does not undo the emptying: the counts go to 0/0/1/1, with history as it was. A
  // caller who gets -1008 must not assume that nothing happened.
  EXPECT_EQ(DB_registered_table_truncate(ed_->get(), &r), -1008);
  EXPECT_EQ(editor_->value(rows), "0/0/1/1");
  ed_->get()->common.hooks.archive_find_hook = parcels_archive;
  // Puts a row back into a1, so the second truncate has both a delta row to remove and a history
  // row to close. The row closed in 2020 must keep its date, hence 0/0/0/1.
  ASSERT_EQ(editor_->value("INSERT INTO editor1.a1 VALUES (3, 6)"), "");
  EXPECT_EQ(DB_registered_table_truncate(ed_->get(), &r), 0);
  EXPECT_EQ(editor_->value(rows), "0/0/0/1");
  // Closed at the archive moment: the stamp the historical archives now carry.
  EXPECT_EQ(editor_->value("SELECT count(*) FROM editor1.parcels_h h, vyr.vyr_tables_modified m WHERE "
                           "m.table_name = 'HISTORICAL_ARCHIVES' AND h.vyr_to_date = date_trunc('second', m.time_last_modified)"),
            "1");
}

TEST_F(RegisteredTable, MultiversionedViewGoesWithItsEditFunctions) {
  ASSERT_EQ(editor_->value("CREATE VIEW editor1.parcels_mv AS SELECT * FROM editor1.parcels; "
                           "CREATE FUNCTION editor1.v1_insert() RETURNS integer LANGUAGE sql AS 'SELECT 1'; "
                           "CREATE FUNCTION editor1.v1_delete() RETURNS integer LANGUAGE sql AS 'SELECT 1'; "
                           "CREATE FUNCTION editor1.v1_update() RETURNS integer LANGUAGE sql AS 'SELECT 1'"),
            "");
  // Gives the number of views and of edit functions left, 1/3 at the start. The functions carry
  // the registration id in their names, v1_ for registration 1.
  const std::string objects =
      "SELECT (SELECT count(*) FROM pg_class WHERE relname = 'parcels_mv' AND relkind = 'v') || '/' || "
      "(SELECT count(*) FROM pg_proc WHERE proname IN ('v1_insert', 'v1_delete', 'v1_update'))";
  struct Case {
    const char* what;
    int flags;
    const char* database;
    int rc;
    const char* left;
  } cases[] = {
      {"a table of another database", DB_REG_MULTIVERSION, "otherdb", -162, "1/3"},
      {"neither multiversioned nor archived", 0, "", -178, "1/3"},
      {"multiversioned: the view and its three functions", DB_REG_MULTIVERSION, "", 0, "0/0"},
      {"again, with nothing left to drop", DB_REG_MULTIVERSION, "", 0, "0/0"},
      {"archived in place without its view", DB_REG_ARCHIVING, "", -239, "0/0"},
  };
  // The cases share one set of objects and depend on their order. The first two must leave
  // everything for the third to drop, and the last two rely on it being gone.
  for (const Case& c : cases) {
    DB_REGINFO r = registration(1, 3 | c.flags);
    wcopy_utf8(r.database_name, DB_REGINFO_NAME_LEN, c.database);
    wcopy_utf8(r.imv_view_name, DB_REGINFO_TABLE_LEN, "parcels_mv");
    // A missing view is no failure for a multiversioned table, which makes the drop repeatable,
    // but for a table that is only archived it gives -239.
    EXPECT_EQ(DB_registered_table_delete_imv_view(ed_->get(), &r), c.rc) << c.what;
    EXPECT_EQ(editor_->value(objects), c.left) << c.what;
  }
  // An in-place archived table's view is dropped when it is there.
  ASSERT_EQ(editor_->value("CREATE VIEW editor1.parcels_mv AS SELECT * FROM editor1.parcels"), "");
  DB_REGINFO archived = registration(1, 3 | DB_REG_ARCHIVING);
  wcopy_utf8(archived.imv_view_name, DB_REGINFO_TABLE_LEN, "parcels_mv");
  // The same flags gave -239 in the last case; with the view created again the call succeeds,
  // though the edit functions are no longer there.
  EXPECT_EQ(DB_registered_table_delete_imv_view(ed_->get(), &archived), 0);
  EXPECT_EQ(editor_->value(objects), "0/0");
}

}  // namespace
}  // namespace vyr::pg::testing
