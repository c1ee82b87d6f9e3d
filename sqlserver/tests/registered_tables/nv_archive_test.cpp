// Archiving in place turned on and off: the table's structure changed in one
// transaction under an exclusive lock (the row-id column renamed KWX_ARCHIVE_OID, the
// dates and the object id added, the ct indexes, every unique key given KWX_TO_DATE),
// then the column registry, the catalogue row, the archive view (optional: its failure
// is logged and archiving stays on) and the registry flag; a structural failure rolls
// everything back; off keeps only the current versions.
#include <cstdlib>
#include <string>
#include <vector>

#include "../mss_scripted.h"
#include "../versioning/archive_rows.h"
#include "vyr/archive_record.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace {

using msstest::Scripted;

constexpr const char* kXmlIndexes =
        "SELECT X1.name,SC.name,X1.secondary_type_desc,X2.name, X1.allow_page_locks, X1.fill_factor, X1.is_pa"
        "dded, X1.allow_row_locks FROM sys.xml_indexes X1 LEFT JOIN sys.xml_indexes X2 ON X1.using_xml_index_"
        "id = X2.index_id AND X1.object_id = X2.object_id INNER JOIN sys.index_columns IC ON X1.index_id = IC"
        ".index_id AND X1.object_id = IC.object_id INNER JOIN sys.columns SC ON IC.object_id = SC.object_id A"
        "ND IC.column_id = SC.column_id WHERE X1.object_id = OBJECT_ID('gisdb.EDITOR1.parcels') ORDER BY SC.n"
        "ame,X2.name";
constexpr const char* kIndexes =
        "SELECT IDX.name, DS.name, IDX.type, IDX.is_unique, IDX.is_primary_key, IDX.is_unique_constraint,IDX."
        "allow_page_locks, IDX.ignore_dup_key, IDX.fill_factor, IDX.is_padded, IDX.allow_row_locks, SC.name, "
        "IC.is_descending_key, IC.is_included_column, IC.key_ordinal, IC.partition_ordinal, IDX.filter_defini"
        "tion FROM sys.indexes IDX INNER JOIN sys.data_spaces DS ON DS.data_space_id = IDX.data_space_id INNE"
        "R JOIN sys.index_columns IC ON IDX.index_id = IC.index_id AND IDX.object_id = IC.object_id INNER JOI"
        "N sys.columns SC ON IC.object_id = SC.object_id AND IC.column_id = SC.column_id WHERE IDX.object_id "
        "= OBJECT_ID('gisdb.EDITOR1.parcels') AND IDX.index_id IN ( SELECT IC2.index_id FROM sys.index_column"
        "s IC2 INNER JOIN sys.columns SC2 ON IC2.object_id = SC2.object_id AND IC2.column_id = SC2.column_id "
        "WHERE IC2.object_id = OBJECT_ID('gisdb.EDITOR1.parcels')) AND IDX.type IN (1,2) ORDER BY IDX.name,IC"
        ".key_ordinal";
constexpr const char* kDescribe =
        "SELECT c.name,t.name,c.is_nullable,c.max_length,c.precision,c.scale,t2.name     FROM sys.columns c I"
        "NNER JOIN sys.types t ON t.user_type_id  = c.user_type_id     INNER JOIN sys.objects o ON o.object_i"
        "d = c.object_id     LEFT OUTER JOIN sys.types t2 on t.system_type_id = t2.user_type_id     WHERE o.n"
        "ame = ? and  schema_name(o.schema_id) = ?     ORDER BY c.column_id";
// The structural statements of turning archiving on, in order.
struct ArchiveStep {
  std::string sql;
  std::vector<std::string> binds = {};  // none: the statement binds nothing
};
const std::vector<ArchiveStep> kOnStructure = {
    {"SELECT 1 FROM gisdb.EDITOR1.parcels WITH (TABLOCKX, HOLDLOCK)"},
    {"{ call sp_rename (?, ?, 'column') }", {"EDITOR1.parcels.OBJECTID", "KWX_ARCHIVE_OID"}},
    {"alter table gisdb.EDITOR1.parcels add KWX_FROM_DATE datetime2 null, KWX_TO_DATE datetime2 not null C"
        "ONSTRAINT KWX_TO_DATE7_def default cast('9999-12-31 23:59:59.000000' as datetime2),OBJECTID INTEGER "
        "null"},
    // the archive moment 1700000000 in UTC
    {"update EDITOR1.parcels set KWX_FROM_DATE = ? ", {"2023-11-14 22:13:20.0"}},
    {"alter table EDITOR1.parcels ALTER COLUMN KWX_FROM_DATE datetime2 not null;alter table EDITOR1.parcel"
        "s ADD CONSTRAINT KWX_FROM_DATE7_def default GETUTCDATE() for KWX_FROM_DATE"},
    {"update gisdb.EDITOR1.parcels set OBJECTID = KWX_ARCHIVE_OID"},
    {"alter table gisdb.EDITOR1.parcels ALTER COLUMN OBJECTID INTEGER NOT NULL"},
    {"create index kwx_ct1_7 on gisdb.EDITOR1.parcels (kwx_from_date,kwx_to_date ) "},
    {"create unique index kwx_ct2_7 on gisdb.EDITOR1.parcels (OBJECTID,kwx_to_date ) "},
    {"create index kwx_ct3_7 on gisdb.EDITOR1.parcels (OBJECTID ) "},
    {"ALTER TABLE gisdb.EDITOR1.parcels DROP CONSTRAINT PARCELS_UK"},
    {"ALTER TABLE gisdb.EDITOR1.parcels ADD CONSTRAINT PARCELS_UK UNIQUE NONCLUSTERED (NAME ASC,KWX_TO_DAT"
        "E) WITH (PAD_INDEX = OFF, IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON ) ON [PR"
        "IMARY]"},
};

class MssNvArchive : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    reg_ = msstest::parcels_registration();
    reg_.object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED;
    reg_.imv_view_name[0] = 0;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
  }
  // The table does not archive yet: no archive row (its count `rows`), no to-date
  // column (its probe refused, or answered when `to_date`).
  void expect_archive_probes(const char* rows = "0", bool to_date = false) {
    odbc_.expect("SELECT COUNT(*) FROM gisdb.vyr.VYR_archives WHERE archiving_regid = 7");
    odbc_.column("n", SQL_INTEGER, 10, 0, false);
    odbc_.row({rows});
    if (std::string(rows) != "0") return;
    odbc_.expect("select KWX_TO_DATE from gisdb.EDITOR1.parcels");
    if (to_date) {
      odbc_.column("KWX_TO_DATE", SQL_TYPE_TIMESTAMP, 27, 7, false);
    } else {
      odbc_.fail("42S22", 207, "Invalid column name 'KWX_TO_DATE'.");
    }
  }
  // No XML index; one unique constraint PARCELS_UK on NAME.
  void expect_collect() {
    odbc_.expect(kXmlIndexes);
    for (const char* c : {"a", "b", "c", "d"}) odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
    for (const char* c : {"e", "f", "g", "h"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
    odbc_.expect(kIndexes);
    odbc_.column("n", SQL_WVARCHAR, 128, 0, true);
    odbc_.column("ds", SQL_WVARCHAR, 128, 0, true);
    for (const char* c : {"t", "u", "pk", "uc", "pl", "ig", "ff", "pad", "rl"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
    odbc_.column("col", SQL_WVARCHAR, 128, 0, true);
    for (const char* c : {"de", "inc", "ko", "po"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
    odbc_.column("fil", SQL_WVARCHAR, 128, 0, true);
    odbc_.row({"PARCELS_UK", "PRIMARY", "2", "1", "0", "1", "1", "0", "0", "0", "1", "NAME", "0", "0", "1", "0", nullptr});
  }
  void expect_step(const ArchiveStep& s) {
    odbc_.expect(s.sql.c_str());
    if (!s.binds.empty()) odbc_.binds(s.binds);
  }
  // The column registry's rows of the two dates and the row id, the table's registration
  // counted once, the catalogue row: the table's own id twice, the archive moment.
  void expect_registry_rows() {
    odbc_.expect("{ call gisdb.vyr.VYR_column_registry_def_insert (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) }");
    odbc_.binds({"gisdb", "parcels", "EDITOR1", "KWX_FROM_DATE", "7", "0", "<null>", "<null>", "0", "<null>"});
    odbc_.binds({"gisdb", "parcels", "EDITOR1", "KWX_TO_DATE", "7", "0", "<null>", "<null>", "0", "<null>"});
    odbc_.binds({"gisdb", "parcels", "EDITOR1", "KWX_ARCHIVE_OID", "2", "10", "<null>", "<null>", "0", "<null>"});
    odbc_.expect(
        "SELECT count(*) FROM gisdb.vyr.VYR_table_registry WHERE database_name = ? AND table_name = ? AND owner = ?");
    odbc_.binds({"gisdb", "parcels", "EDITOR1"});
    odbc_.column("n", SQL_INTEGER, 10, 0, false);
    odbc_.row({"1"});
    odbc_.expect("{ call gisdb.vyr.VYR_archives_def_insert (?,?,?,?,?,?) }");
    odbc_.binds({"7", "7", "KWX_FROM_DATE", "KWX_TO_DATE", "1700000000", "0"});
  }
  // The table's columns read for the view, refused.
  void expect_describe_refused() {
    odbc_.expect(kDescribe);
    odbc_.binds({"PARCELS", "EDITOR1"});
    odbc_.fail("42000", 8630, "Internal query processor error.");
  }
  // The registry row with flag 0x40000 and the registry's change stamp.
  void expect_registry_flag() {
    odbc_.expect("{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }");
    odbc_.binds({"OBJECTID", "<null>", "262147", "<null>", "0", "7", "<null>"});
    odbc_.expect("SELECT GETDATE() ");
    odbc_.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
    odbc_.row({"2040-07-04 05:06:07"});
    odbc_.expect("{call gisdb.vyr.VYR_last_modified_def_update (?, ?)}");
    odbc_.binds({"VYR_table_registry", "2040-07-04 05:06:07.0"});
    odbc_.output(2, "2040-07-04 05:06:07");
  }
  DB_REGINFO reg_{};
};

// On, in order: the structure in one transaction, the column registry rows, the
// catalogue row (the table's own id twice, the archive moment), then the view: the name
// is free but the table's columns cannot be read, so the view is left out with its
// message and archiving stays on; the registry row takes flag 0x40000.
TEST_F(MssNvArchive, OnInOrderWithTheViewOptional) {
  open_ready();
  expect_archive_probes();
  expect_collect();
  for (const ArchiveStep& s : kOnStructure) expect_step(s);
  expect_registry_rows();
  odbc_.expect("SELECT TOP 1 1 FROM EDITOR1.parcels_EVW");
  odbc_.fail("42S02", 208, "Invalid object name 'EDITOR1.parcels_EVW'.");
  expect_describe_refused();
  expect_registry_flag();
  ASSERT_EQ(DB_archive_create_history(inst_, &reg_, u"", u"", u"", 1700000000), 0);
  const std::string params = odbc_.params_log();
  EXPECT_NE(params.find("1=2023-11-14 22:13:20"), std::string::npos) << "the moment in UTC\n" << params;
  EXPECT_NE(params.find("1=7;2=7;3=KWX_FROM_DATE;4=KWX_TO_DATE;5=1700000000;6=0;"), std::string::npos) << params;
  EXPECT_NE(params.find("3=262147;"), std::string::npos) << "flag 0x40000 stored\n" << params;
  EXPECT_NE(log_text().find("Failed to create view (-51).Non versioned archive view for table parcels - Not created."),
            std::string::npos)
      << log_text();
}

// Without an archive date the moment is the DBMS's clock, read once (the registry's stamp
// after it follows the same measurement), never the machine's: the FROM column's default
// and later archives read the DBMS's clock, and a machine ahead of it would open the
// first versions after their closing.
TEST_F(MssNvArchive, WithoutADateTheMomentIsTheDbmsClock) {
  setenv("TZ", "UTC", 1);
  tzset();
  open_ready();
  expect_archive_probes();
  expect_collect();
  for (size_t i = 0; i < kOnStructure.size(); ++i) {
    if (i == 2) {
      odbc_.expect("SELECT GETDATE() ");
      odbc_.column("now", SQL_TYPE_TIMESTAMP, 23, 3, false);
      odbc_.row({"2023-11-14 22:13:20.500"});
    }
    expect_step(kOnStructure[i]);
  }
  expect_registry_rows();
  odbc_.expect("SELECT TOP 1 1 FROM EDITOR1.parcels_EVW");
  odbc_.fail("42S02", 208, "Invalid object name 'EDITOR1.parcels_EVW'.");
  expect_describe_refused();
  odbc_.expect("{ call gisdb.vyr.VYR_registry_def_update (?, ?, ?, ?, ?, ?, ?) }");
  odbc_.binds({"OBJECTID", "<null>", "262147", "<null>", "0", "7", "<null>"});
  odbc_.expect("{call gisdb.vyr.VYR_last_modified_def_update (?, ?)}");
  odbc_.binds({"VYR_table_registry", "2023-11-14 22:13:20.0"});
  odbc_.output(2, "2023-11-14 22:13:20");
  // Early in a second, so that the measurement and the stamp after it share it.
  msstest::now_early_in_a_second();
  const int rc = DB_archive_create_history(inst_, &reg_, u"", u"", u"", 0);
  unsetenv("TZ");
  tzset();
  ASSERT_EQ(rc, 0);
  const std::string params = odbc_.params_log();
  EXPECT_NE(params.find("1=2023-11-14 22:13:20"), std::string::npos) << "the DBMS's moment in UTC\n" << params;
  EXPECT_NE(params.find("5=1700000000;6=0;"), std::string::npos) << params;
}

// An object already named like the archive view: it is dropped and the view made again
// only when it is this registration's own archive view (a view with its NVV7_INSERT
// trigger); a user's object of that name is left as it is, with the message, and
// archiving still goes on.
class MssNvArchiveExistingView : public MssNvArchive {
 protected:
  struct Case {
    const char* triggers;  // count of matching triggers on a view of that name
    bool dropped;
  };
  void run_case(const Case& c) {
    open_ready();
    expect_archive_probes();
    expect_collect();
    for (const ArchiveStep& s : kOnStructure) expect_step(s);
    expect_registry_rows();
    odbc_.expect("SELECT TOP 1 1 FROM EDITOR1.parcels_EVW");
    odbc_.column("one", SQL_INTEGER, 10, 0, false);
    odbc_.row({"1"});
    odbc_.expect(
        "SELECT COUNT(*) FROM sys.triggers t JOIN sys.objects o ON o.object_id = t.parent_id WHERE o.type = 'V' AND "
        "o.name = ? AND o.schema_id = SCHEMA_ID(?) AND t.name = ?");
    odbc_.binds({"parcels_EVW", "EDITOR1", "NVV7_INSERT"});
    odbc_.column("n", SQL_INTEGER, 10, 0, false);
    odbc_.row({c.triggers});
    if (c.dropped) {
      odbc_.expect("DROP VIEW EDITOR1.parcels_EVW");
      expect_describe_refused();
    }
    expect_registry_flag();
    ASSERT_EQ(DB_archive_create_history(inst_, &reg_, u"", u"", u"", 1700000000), 0);
    const std::string params = odbc_.params_log();
    EXPECT_NE(params.find("1=parcels_EVW;2=EDITOR1;3=NVV7_INSERT;"), std::string::npos) << "names bound\n" << params;
    EXPECT_NE(params.find("3=262147;"), std::string::npos) << "archiving on\n" << params;
    EXPECT_EQ(log_text().find("An object named parcels_EVW already exists.") != std::string::npos, !c.dropped)
        << log_text();
  }
};

TEST_F(MssNvArchiveExistingView, UsersObjectIsLeftAlone) { run_case({"0", false}); }
TEST_F(MssNvArchiveExistingView, EnginesOwnViewIsReplaced) { run_case({"1", true}); }

// A table that archives already is refused before any DDL, even when its registration
// has lost the flag: an archive row of it, or its to-date column, tells it.
class MssNvArchiveAlreadyOn : public MssNvArchive {
 protected:
  void run_case(const char* rows, bool to_date) {
    open_ready();
    expect_archive_probes(rows, to_date);
    const int before = odbc_.counts().executes;
    EXPECT_EQ(DB_archive_create_history(inst_, &reg_, u"", u"", u"", 1700000000), QO_ALREADY_ARCHIVING);
    EXPECT_EQ(odbc_.counts().executes - before, std::string(rows) == "0" ? 2 : 1) << "nothing after the probes";
  }
};

TEST_F(MssNvArchiveAlreadyOn, ByItsArchiveRow) { run_case("1", false); }
TEST_F(MssNvArchiveAlreadyOn, ByItsToDateColumn) { run_case("0", true); }

// A structural failure (the unique ct index cannot be made) rolls the transaction back
// with its error: no column registry, catalogue or registry statement follows.
TEST_F(MssNvArchive, StructuralFailureRollsBack) {
  open_ready();
  expect_archive_probes();
  expect_collect();
  for (const ArchiveStep& s : kOnStructure) {
    expect_step(s);
    if (s.sql.rfind("create unique index kwx_ct2_7", 0) == 0) {
      odbc_.fail("23000", 1505, "The CREATE UNIQUE INDEX statement terminated because a duplicate key was found.");
      break;
    }
  }
  const int rollbacks = odbc_.counts().rollbacks;
  EXPECT_EQ(DB_archive_create_history(inst_, &reg_, u"", u"", u"", 1700000000), QO_DB_IO_ERROR);
  EXPECT_EQ(inst_->common.xerr.dbms_code, 1505);
  EXPECT_GT(odbc_.counts().rollbacks, rollbacks);
}

// Off, in order: only the current versions stay, the object id is the row id again,
// the ct indexes and the archive columns go, the unique constraint is made again without
// KWX_TO_DATE (a ct index dropped already is passed over), one commit; then the column
// registry rows, the archive view and the catalogue row.
TEST_F(MssNvArchive, OffInOrder) {
  open_ready();
  inst_->common.hooks.registration_by_id_hook = [](void*, int64_t id, DB_REGINFO* out) -> int32_t {
    *out = msstest::parcels_registration();
    out->registration_id = int32_t(id);
    out->object_flags = DB_REG_ROWID_COLUMN | DB_REG_ROWID_MANAGED | DB_REG_ARCHIVING;
    out->imv_view_name[0] = 0;
    vyr::core::wcopy(out->owner, DB_REGINFO_NAME_LEN, u"EDITOR1");
    return 0;
  };
  odbc_.expect(kXmlIndexes);
  for (const char* c : {"a", "b", "c", "d"}) odbc_.column(c, SQL_WVARCHAR, 128, 0, true);
  for (const char* c : {"e", "f", "g", "h"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
  odbc_.expect(kIndexes);
  odbc_.column("n", SQL_WVARCHAR, 128, 0, true);
  odbc_.column("ds", SQL_WVARCHAR, 128, 0, true);
  for (const char* c : {"t", "u", "pk", "uc", "pl", "ig", "ff", "pad", "rl"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
  odbc_.column("col", SQL_WVARCHAR, 128, 0, true);
  for (const char* c : {"de", "inc", "ko", "po"}) odbc_.column(c, SQL_INTEGER, 10, 0, true);
  odbc_.column("fil", SQL_WVARCHAR, 128, 0, true);
  odbc_.row({"PARCELS_UK", "PRIMARY", "2", "1", "0", "1", "1", "0", "0", "0", "1", "NAME", "0", "0", "1", "0", nullptr});
  odbc_.row({"PARCELS_UK", "PRIMARY", "2", "1", "0", "1", "1", "0", "0", "0", "1", "KWX_TO_DATE", "0", "0", "2", "0",
             nullptr});
  odbc_.row({"kwx_ct2_7", "PRIMARY", "2", "1", "0", "0", "1", "0", "0", "0", "1", "OBJECTID", "0", "0", "1", "0", nullptr});
  odbc_.row({"kwx_ct2_7", "PRIMARY", "2", "1", "0", "0", "1", "0", "0", "0", "1", "KWX_TO_DATE", "0", "0", "2", "0",
             nullptr});
  odbc_.expect("SELECT 1 FROM gisdb.EDITOR1.parcels WITH (TABLOCKX, HOLDLOCK)");
  // every row whose end is not the open end goes
  odbc_.expect("delete from gisdb.EDITOR1.parcels where kwx_to_date <> ?");
  odbc_.binds({"9999-12-31 23:59:59.0"});
  for (const char* sql :
       {"update gisdb.EDITOR1.parcels set KWX_ARCHIVE_OID = OBJECTID", "DROP INDEX kwx_ct1_7 ON gisdb.EDITOR1.parcels",
        "DROP INDEX kwx_ct2_7 ON gisdb.EDITOR1.parcels", "drop index kwx_ct3_7 on gisdb.EDITOR1.parcels",
        "ALTER TABLE gisdb.EDITOR1.parcels DROP CONSTRAINT PARCELS_UK", "DROP INDEX kwx_ct2_7 ON gisdb.EDITOR1.parcels"})
    odbc_.expect(sql);
  odbc_.fail("42S12", 3701, "Cannot drop the index 'gisdb.EDITOR1.parcels.kwx_ct2_7', because it does not exist.");
  for (const char* sql :
       {"alter table gisdb.EDITOR1.parcels DROP CONSTRAINT KWX_FROM_DATE7_def",
        "alter table gisdb.EDITOR1.parcels DROP COLUMN KWX_FROM_DATE",
        "alter table gisdb.EDITOR1.parcels DROP CONSTRAINT KWX_TO_DATE7_def",
        "alter table gisdb.EDITOR1.parcels DROP COLUMN KWX_TO_DATE", "alter table gisdb.EDITOR1.parcels DROP COLUMN OBJECTID"})
    odbc_.expect(sql);
  odbc_.expect("{ call sp_rename (?, ?, 'column') }");
  odbc_.binds({"EDITOR1.parcels.KWX_ARCHIVE_OID", "OBJECTID"});
  odbc_.expect(
      "ALTER TABLE gisdb.EDITOR1.parcels ADD CONSTRAINT PARCELS_UK UNIQUE NONCLUSTERED (NAME ASC) WITH (PAD_INDEX = OFF, "
      "IGNORE_DUP_KEY = OFF, ALLOW_ROW_LOCKS = ON, ALLOW_PAGE_LOCKS = ON ) ON [PRIMARY]");
  for (const char* column : {"KWX_FROM_DATE", "KWX_TO_DATE", "KWX_ARCHIVE_OID"}) {
    odbc_.expect("{ call gisdb.vyr.VYR_column_registry_def_delete (?, ?, ?, ?) }");
    odbc_.binds({"gisdb", "parcels", "EDITOR1", column});
  }
  odbc_.expect("DROP VIEW EDITOR1.parcels_EVW");
  odbc_.expect("{ call gisdb.vyr.VYR_archives_def_delete (7) }");
  DB_REGINFO none{};
  ASSERT_EQ(DB_archive_delete(inst_, 7, &none, 0), 0);
  const std::string params = odbc_.params_log();
  EXPECT_NE(params.find("1=9999-12-31 23:59:59"), std::string::npos) << "closed versions go\n" << params;
  EXPECT_NE(params.find("1=EDITOR1.parcels.KWX_ARCHIVE_OID;2=OBJECTID;"), std::string::npos) << params;
}

}  // namespace
