// The archive catalogue's rows through the engine's procedures on the autonomous
// connection (the date as DB2's timestamp text, the flags always 0, a procedure's code
// mapped, a failed call -51), and the catalogue facts about a table's keys: the three
// counts and an index's key columns without KWX_TO_DATE, at most 16 of them.
#include <string>

#include <gtest/gtest.h>

#include "archive/db2_archive_procedures.h"
#include "db2_open_fixture.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using db2test::scripted_db2;

class Db2ArchiveProcedures : public db2test::Db2OpenTest {
 protected:
  void SetUp() override { open_as("VYR", u"vyr"); }
  // The transactions logged since the mark, empty when nothing was committed or rolled back.
  std::string ends(size_t mark) const { return scripted_db2().transactions().substr(mark); }
  // Writes an entry as the log does, for example "commit 2;" for connection 2.
  std::string end(const char* kind, int c) const { return std::string(kind) + " " + std::to_string(c) + ";"; }
  // The procedures return their code and message in two neighbouring outputs: 7 and 8 for the
  // insert, 2 and 3 for the delete.
  void answer(int first_output, const char* code, const char* message) {
    scripted_db2().output(first_output, code);
    scripted_db2().output(first_output + 1, message);
  }
};

TEST_F(Db2ArchiveProcedures, TheCatalogueRowIsWrittenAndRemovedThroughTheProcedures) {
  DB_ARCHIVE_INFO a{};
  vyr::core::wcopy(a.from_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_FROM_DATE");
  vyr::core::wcopy(a.to_date, DB_ARCHIVE_COLUMN_LEN, u"KWX_TO_DATE");
  a.archive_flags = 7;  // never what is written
  std::tm date{};
  // std::tm counts years from 1900 and months from 0, so 140 and 6 are July 2040, and the bound
  // text has to start with 2040-07-01.
  date.tm_year = 140, date.tm_mon = 6, date.tm_mday = 1, date.tm_hour = 12, date.tm_min = 5, date.tm_sec = 9;
  const std::vector<std::string> insert_binds = {"12", "13", "KWX_FROM_DATE", "KWX_TO_DATE",
                                                 "2040-07-01-12.05.09.000000", "0", "<out>", "<out>"};
  // A code of 0 commits and other codes roll back. -20414 comes back as -414, its number less
  // 20000, while -530 is outside that range and becomes the general I/O error. Insert and delete
  // have to map alike, so both run through each case.
  struct Case {
    const char* code;
    const char* message;
    int rc;
    const char* end;
  } cases[] = {
      {"0", "", 0, "commit"},
      {"-20414", "no such archive", -414, "rollback"},
      {"-530", "foreign key", QO_DB_IO_ERROR, "rollback"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    size_t mark = scripted_db2().transactions().size();
    scripted_db2().expect("call VYR.vyr_archives_ins (?,?,?,?,?,?,?,?)");
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds(insert_binds);
    answer(7, c.code, c.message);
    EXPECT_EQ(vyr::db2::db_sp_archive_def_insert(inst_, 12, 13, date, a), c.rc);
    // Only the first entry after the mark is compared, because a call may leave more than one in
    // the log.
    EXPECT_EQ(ends(mark).substr(0, end(c.end, autonomous_).size()), end(c.end, autonomous_));
    if (c.rc != 0) {
      DB_XERR x{};
      ASSERT_NE(DB_instance_get_xerr(&x, inst_), nullptr);
      // The procedure's own message has to reach the extended error, or the caller would see only
      // the mapped code.
      EXPECT_EQ(vyr::core::narrow(x.message), c.message);
    }

    // The mark is taken again so that the insert's entry is not counted as the delete's.
    mark = scripted_db2().transactions().size();
    scripted_db2().expect("call VYR.vyr_archives_del (?,?,?)");
    scripted_db2().on_connection(autonomous_);
    scripted_db2().binds({"12", "<out>", "<out>"});
    answer(2, c.code, c.message);
    EXPECT_EQ(vyr::db2::db_sp_archive_def_delete(inst_, 12), c.rc);
    EXPECT_EQ(ends(mark).substr(0, end(c.end, autonomous_).size()), end(c.end, autonomous_));
  }

  // A call that does not run is -51 with the DBMS's diagnostics.
  scripted_db2().expect("call VYR.vyr_archives_del (?,?,?)");
  scripted_db2().binds({"12", "<out>", "<out>"});
  scripted_db2().fail("42884", -440, "no routine vyr_archives_del");
  EXPECT_EQ(vyr::db2::db_sp_archive_def_delete(inst_, 12), QO_DB_IO_ERROR);
  DB_XERR x{};
  ASSERT_NE(DB_instance_get_xerr(&x, inst_), nullptr);
  // The return code alone cannot tell this from a procedure that ran and reported -530, as both
  // give QO_DB_IO_ERROR. The Db2 code in the extended error makes the difference.
  EXPECT_EQ(x.dbms_code, -440);
}

TEST_F(Db2ArchiveProcedures, KeyCountsOfATable) {
  // The join with SYSCAT.CONSTDEP keeps only indexes that a constraint depends on; the letter
  // appended later selects primary keys (P) or unique constraints (U).
  const std::string keyed =
      " SELECT COUNT(*)  FROM    SYSCAT.INDEXES si,    SYSCAT.CONSTDEP so  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  "
      "AND si.INDSCHEMA = so.BSCHEMA  AND si.INDNAME = so.BNAME  AND si.UNIQUERULE = ";
  // The three functions share a signature, so one loop checks them. The last query turns the join
  // round: it keeps unique indexes for which no constraint is found, so an index behind a unique
  // constraint is not counted twice.
  struct Case {
    std::string sql;
    int (*count)(DB_INSTANCE*, const std::u16string&, const std::u16string&, int32_t*);
  } cases[] = {
      {keyed + "'P' ", vyr::db2::db_count_primary_key_indexes},
      {keyed + "'U' ", vyr::db2::db_count_unique_constraint_indexes},
      {" SELECT COUNT(*)  FROM    SYSCAT.INDEXES si      LEFT OUTER JOIN SYSCAT.CONSTDEP so        ON ( si.INDSCHEMA "
       "= so.BSCHEMA AND si.INDNAME = so.BNAME )  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  AND si.UNIQUERULE = 'U' "
       " AND so.CONSTNAME IS NULL ",
       vyr::db2::db_count_unique_indexes},
  };
  // The answers are 1, 2 and 3, so a function that ran another's query or kept an old result would
  // be noticed.
  int n = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    scripted_db2().expect(c.sql.c_str());
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({"OWNER", "PARCELS"});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({std::to_string(n).c_str()});
    int32_t count = -1;
    EXPECT_EQ(c.count(inst_, u"OWNER", u"PARCELS", &count), 0);
    EXPECT_EQ(count, n++);
  }
  scripted_db2().expect((keyed + "'P' ").c_str());
  scripted_db2().binds({"OWNER", "PARCELS"});
  scripted_db2().fail("42501", -551, "no privilege");
  int32_t count = -1;
  EXPECT_NE(vyr::db2::db_count_primary_key_indexes(inst_, u"OWNER", u"PARCELS", &count), 0);
  // A failed query sets the count to 0 instead of leaving the -1 from before the call, so a caller
  // that reads it sees no keys.
  EXPECT_EQ(count, 0);
}

TEST_F(Db2ArchiveProcedures, AnIndexsKeyColumnsWithoutTheToDate) {
  const char* sql =
      " SELECT    sc.COLNAME,    ( CASE WHEN sc.COLORDER = 'D'      THEN 0      ELSE 1      END ) AS is_ascending,    "
      "sc.COLSEQ  FROM    SYSCAT.INDEXES si,    SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  AND "
      "si.INDNAME = ?  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME  ORDER BY 3 ";
  // Scripts the catalogue's answer for index PK1, with one record for each key column numbered
  // from 1 in key order. A descending column is reported as 0 and has to come out with DESC; an
  // ascending one gets no word.
  auto expect_columns = [&](const std::vector<std::pair<std::string, bool>>& columns) {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({"OWNER", "PARCELS", "PK1"});
    scripted_db2().column("COLNAME", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("IS_ASCENDING", SQL_SMALLINT, 5, 0, false);
    scripted_db2().column("COLSEQ", SQL_SMALLINT, 5, 0, false);
    int seq = 1;
    for (const auto& [name, ascending] : columns)
      scripted_db2().row({name.c_str(), ascending ? "1" : "0", std::to_string(seq++).c_str()});
  };
  // With add set, the to-date is put last. Without it the column is left out wherever it stands,
  // even in first place, and no stray comma may remain: KWX_TO_DATE, A becomes just A.
  struct Case {
    std::vector<std::pair<std::string, bool>> columns;
    bool add;
    const char* list;
  } cases[] = {
      {{{"A", false}, {"B", true}}, true, "A DESC, B, KWX_TO_DATE"},
      {{{"A", false}, {"B", true}, {"KWX_TO_DATE", true}}, false, "A DESC, B"},
      {{{"KWX_TO_DATE", true}, {"A", true}}, false, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    expect_columns(c.columns);
    std::u16string list;
    ASSERT_EQ(vyr::db2::db_get_index_columns(inst_, u"OWNER", u"PARCELS", u"PK1", c.add, &list), 0);
    EXPECT_EQ(vyr::core::narrow(list), c.list);
  }
  // Seventeen key columns: the first sixteen.
  std::vector<std::pair<std::string, bool>> many;
  std::string first16;
  for (int i = 1; i <= 17; ++i) {
    many.push_back({"C" + std::to_string(i), true});
    // Builds "C1, C2" and so on up to C16, while the catalogue also offers C17.
    if (i <= 16) first16 += (i > 1 ? ", C" : "C") + std::to_string(i);
  }
  expect_columns(many);
  std::u16string list;
  // The list stops after sixteen columns and the call still returns 0, so the return code does not
  // show that a column was left out.
  ASSERT_EQ(vyr::db2::db_get_index_columns(inst_, u"OWNER", u"PARCELS", u"PK1", false, &list), 0);
  EXPECT_EQ(vyr::core::narrow(list), first16);
}

}  // namespace

namespace {

// A primary key on (A DESC, B), a unique constraint on C and a unique index on D made
// again with the to-date as their last column, and back without it; the first failing
// statement ends the run.
class Db2ArchiveKeys : public Db2ArchiveProcedures {
 protected:
  // The first query for each kind of key. An answer of 0 ends that kind, so no names call may
  // follow it in a script.
  void count(const std::string& sql, const char* n) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({"OWNER", "ROADS"});
    scripted_db2().column("1", SQL_INTEGER, 10, 0, false);
    scripted_db2().row({n});
  }
  // Constraints come with two names, their own and that of the index behind them; a plain unique
  // index has only the second, so columns is 1 for it and 2 otherwise.
  void names(const std::string& sql, const std::vector<std::vector<const char*>>& rows, int columns) {
    scripted_db2().expect(sql.c_str());
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({"OWNER", "ROADS"});
    if (columns == 2) scripted_db2().column("CONSTNAME", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("INDNAME", SQL_VARCHAR, 128, 0, false);
    for (const auto& r : rows) scripted_db2().row(r);
  }
  // The key columns are looked up by the index's name, not the constraint's.
  void key_columns(const char* index, const std::vector<std::pair<const char*, bool>>& columns) {
    scripted_db2().expect(kIndexColumnsSql);
    scripted_db2().on_connection(primary_);
    scripted_db2().binds({"OWNER", "ROADS", index});
    scripted_db2().column("COLNAME", SQL_VARCHAR, 128, 0, false);
    scripted_db2().column("IS_ASCENDING", SQL_SMALLINT, 5, 0, false);
    scripted_db2().column("COLSEQ", SQL_SMALLINT, 5, 0, false);
    int seq = 1;
    for (const auto& [name, ascending] : columns)
      scripted_db2().row({name, ascending ? "1" : "0", std::to_string(seq++).c_str()});
  }
  void ddl(const char* sql) {
    scripted_db2().expect(sql);
    scripted_db2().on_connection(primary_);
  }
  static constexpr const char* kIndexColumnsSql =
      " SELECT    sc.COLNAME,    ( CASE WHEN sc.COLORDER = 'D'      THEN 0      ELSE 1      END ) AS is_ascending,    "
      "sc.COLSEQ  FROM    SYSCAT.INDEXES si,    SYSCAT.INDEXCOLUSE sc  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  AND "
      "si.INDNAME = ?  AND si.INDSCHEMA = sc.INDSCHEMA  AND si.INDNAME = sc.INDNAME  ORDER BY 3 ";
  const std::string keyed_count =
      " SELECT COUNT(*)  FROM    SYSCAT.INDEXES si,    SYSCAT.CONSTDEP so  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  "
      "AND si.INDSCHEMA = so.BSCHEMA  AND si.INDNAME = so.BNAME  AND si.UNIQUERULE = ";
  // It has the same tables and conditions as the count above, so the names returned are those of
  // the keys counted.
  const std::string keyed_names =
      " SELECT so.CONSTNAME, si.INDNAME  FROM    SYSCAT.INDEXES si,    SYSCAT.CONSTDEP so  WHERE si.TABSCHEMA = ?  "
      "AND si.TABNAME = ?  AND si.INDSCHEMA = so.BSCHEMA  AND si.INDNAME = so.BNAME  AND si.UNIQUERULE = ";
  const std::string unique_count =
      " SELECT COUNT(*)  FROM    SYSCAT.INDEXES si      LEFT OUTER JOIN SYSCAT.CONSTDEP so        ON ( si.INDSCHEMA "
      "= so.BSCHEMA AND si.INDNAME = so.BNAME )  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  AND si.UNIQUERULE = 'U' "
      " AND so.CONSTNAME IS NULL ";
  const std::string unique_names =
      " SELECT si.INDNAME  FROM    SYSCAT.INDEXES si      LEFT OUTER JOIN SYSCAT.CONSTDEP so        ON ( "
      "si.INDSCHEMA = so.BSCHEMA AND si.INDNAME = so.BNAME )  WHERE si.TABSCHEMA = ?  AND si.TABNAME = ?  AND "
      "si.UNIQUERULE = 'U'  AND so.CONSTNAME IS NULL ";
};

// Both directions go through the same statements: count, names, key columns, drop, add, first for
// the primary key, then for the unique constraint, then for the unique index. Only the columns
// found and the lists written differ, and the second case starts from what the first one wrote.
TEST_F(Db2ArchiveKeys, EveryKeyTakesTheToDateLastAndGivesItBack) {
  struct Case {
    bool add;
    std::vector<std::pair<const char*, bool>> pk, uk, ix;
    const char* pk_list;
    const char* uk_list;
    const char* ix_list;
  } cases[] = {
      {true, {{"A", false}, {"B", true}}, {{"C", true}}, {{"D", true}}, "A DESC, B, KWX_TO_DATE", "C, KWX_TO_DATE",
       "D, KWX_TO_DATE"},
      {false, {{"A", false}, {"B", true}, {"KWX_TO_DATE", true}}, {{"C", true}, {"KWX_TO_DATE", true}},
       {{"D", true}, {"KWX_TO_DATE", true}}, "A DESC, B", "C", "D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.add);
    const size_t mark = scripted_db2().transactions().size();
    count(keyed_count + "'P' ", "1");
    names(keyed_names + "'P' ", {{"ROADS_PK", "SQL0101"}}, 2);
    // The constraint is ROADS_PK but its index is SQL0101, so using the wrong one of the two names
    // would find no columns. They are read before the DROP, since the index goes with its
    // constraint.
    key_columns("SQL0101", c.pk);
    // The drop has to come first because the new key takes the same name. The descending order of
    // A has to survive the change.
    ddl("ALTER TABLE OWNER.ROADS DROP CONSTRAINT ROADS_PK");
    ddl((std::string("ALTER TABLE OWNER.ROADS ADD CONSTRAINT ROADS_PK PRIMARY KEY ( ") + c.pk_list + " )").c_str());
    count(keyed_count + "'U' ", "1");
    names(keyed_names + "'U' ", {{"ROADS_UK", "SQL0102"}}, 2);
    key_columns("SQL0102", c.uk);
    ddl("ALTER TABLE OWNER.ROADS DROP CONSTRAINT ROADS_UK");
    ddl((std::string("ALTER TABLE OWNER.ROADS ADD CONSTRAINT ROADS_UK UNIQUE ( ") + c.uk_list + " )").c_str());
    count(unique_count, "1");
    names(unique_names, {{"ROADS_D"}}, 1);
    key_columns("ROADS_D", c.ix);
    ddl("DROP INDEX OWNER.ROADS_D");
    ddl((std::string("CREATE UNIQUE INDEX OWNER.ROADS_D ON OWNER.ROADS ( ") + c.ix_list + " )").c_str());
    ASSERT_EQ(vyr::db2::db_archive_rebuild_keys(inst_, u"OWNER", u"ROADS", c.add), 0);
    // Not one commit or rollback is logged. The rebuild leaves that to its caller, so that the
    // making or removal of an archive can undo the keys with everything else.
    EXPECT_EQ(ends(mark), "") << "the caller's unit of work";
  }
}

// No name query follows the count of 0, and the run goes on to the unique constraints.
TEST_F(Db2ArchiveKeys, AKindWithoutKeysIsPassedAndAFailingStatementEndsTheRun) {
  count(keyed_count + "'P' ", "0");
  count(keyed_count + "'U' ", "1");
  // Two constraints are found but only the first is scripted further. After its ADD fails, neither
  // the columns of SQL0103 nor the unique indexes may be asked for.
  names(keyed_names + "'U' ", {{"ROADS_UK", "SQL0102"}, {"ROADS_UK2", "SQL0103"}}, 2);
  key_columns("SQL0102", {{"C", true}});
  ddl("ALTER TABLE OWNER.ROADS DROP CONSTRAINT ROADS_UK");
  ddl("ALTER TABLE OWNER.ROADS ADD CONSTRAINT ROADS_UK UNIQUE ( C, KWX_TO_DATE )");
  scripted_db2().fail("23505", -603, "duplicate values");
  EXPECT_NE(vyr::db2::db_archive_rebuild_keys(inst_, u"OWNER", u"ROADS", true), 0);
  // The Db2 code of the failing statement stays in the instance's error after the rebuild returns,
  // so its caller can still report duplicate values as the cause.
  EXPECT_EQ(inst_->common.xerr.dbms_code, -603);
}

}  // namespace
