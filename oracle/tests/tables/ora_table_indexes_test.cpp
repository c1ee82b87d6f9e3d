// Attribute indexes over the scripted client: the CREATE texts with the keyword's
// storage and the archive end date, Oracle's answers, a batch that leaves nothing behind
// when any of its indexes fails, the description read, drops and the table of an index.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "tables/ora_table_indexes.h"
#include "vyr/backend/tables.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace vyr::ora {
// Declared here by hand for SetUp, which installs the result as the instance's backend. The
// signature and namespace have to match the definition, or the test will not link.
vyr::common::BackendServices* services();
}

namespace {

using namespace vyr::ora;

// Twice the character count is the byte length of the bound two-byte string: ":default_keyword"
// with "DEFAULTS" gives ":default_keyword 1/16=DEFAULTS".
std::string ix_bind(const char* name, const std::string& value) {
  return std::string(name) + " 1/" + std::to_string(value.size() * 2) + "=" + value;
}

// HIST archives without versions, VERS archives with them; nothing else is registered.
int32_t ix_registration(void*, const VYRWCHAR* table, DB_REGINFO* out) {
  const std::u16string t = table;
  // Only the flags of the record are filled in. Names are matched with their owner, so HIST passed
  // by a test has to reach the hook as GIS.HIST.
  if (t == u"GIS.HIST") out->object_flags = DB_REG_ARCHIVING;
  else if (t == u"GIS.VERS") out->object_flags = DB_REG_ARCHIVING | DB_REG_MULTIVERSION;
  else return QO_TABLE_NOREGISTERED;
  return 0;
}

// Adds the storage keyword table to the usual setup: its cached rows hang on the instance and have
// to be managed between scenarios.
class OraTableIndexesTest : public vyr::ora::testing::OraInstanceTest {
 protected:
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.admin_schema = u"VYR";
    inst.current_user = u"GIS";
    inst.common.backend = vyr::ora::services();
    inst.common.hooks.registration_by_name_hook = ix_registration;
  }
  // The keyword cache belongs to the instance, so it is released before the base class takes the
  // instance down.
  void TearDown() override {
    vyr::common::db_dbtune_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // Checks the script before discarding it, then clears the error record. The keyword cache and
  // the log text are left alone; keyword() deals with the first, and a later log check relies on
  // the second.
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
  using Rows = std::vector<std::vector<const char*>>;
  void keyword(const Rows& rows);
};

// Scripts one read of the storage keywords. The cache is dropped first, because otherwise a set
// kept from an earlier scenario could answer and the scripted SELECT would stay unused. The binds
// are fixed to K and DEFAULTS, while the rows are the caller's, so a scenario can leave K out.
void OraTableIndexesTest::keyword(const Rows& rows) {
  vyr::common::db_dbtune_cache_free(&inst);
  script.expect(
      "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR "
      "keyword = :default_keyword");
  script.binds({ix_bind(":upper_lyr_keyword", "K"), ix_bind(":default_keyword", "DEFAULTS")});
  for (const auto& r : rows) script.row(r);
}

TEST_F(OraTableIndexesTest, OneIndex) {
  // The index kind selects the storage parameter: 0 takes B_INDEX_USER, 1 A_INDEX_USER and 2
  // D_INDEX_STATE_ROWID. The texts are compared literally, including the double space where UNIQUE
  // is absent and the storage joined directly to the closing parenthesis. On HIST the unique key
  // gains KWX_TO_DATE, so two rows with equal NAME and CODE are accepted when their end dates
  // differ; on VERS the key stays as given.
  struct Case {
    const char* what;
    const char16_t* table;
    int32_t unique, kind;
    bool keyword;
    const char* sql;
  } cases[] = {
      {"plain", u"ROADS", 0, 0, false, "CREATE  INDEX I1 on ROADS (NAME,CODE DESC )"},
      {"unique", u"ROADS", 1, 0, false, "CREATE UNIQUE INDEX I1 on ROADS (NAME,CODE DESC )"},
      {"unique on an archiving table", u"HIST", 1, 0, false,
       "CREATE UNIQUE INDEX I1 on HIST (NAME,CODE DESC ,KWX_TO_DATE)"},
      {"not unique there", u"HIST", 0, 0, false, "CREATE  INDEX I1 on HIST (NAME,CODE DESC )"},
      {"archiving and versioned", u"VERS", 1, 0, false, "CREATE UNIQUE INDEX I1 on VERS (NAME,CODE DESC )"},
      {"the table's storage", u"ROADS", 0, 0, true, "CREATE  INDEX I1 on ROADS (NAME,CODE DESC )PCTFREE 5"},
      {"the adds table's", u"A7", 0, 1, true, "CREATE  INDEX I1 on A7 (NAME,CODE DESC )PCTFREE 6"},
      {"the deletes table's", u"D7", 0, 2, true, "CREATE  INDEX I1 on D7 (NAME,CODE DESC )PCTFREE 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // All three parameters are supplied every time, each with a different PCTFREE, so picking the
    // wrong one shows in the statement.
    if (c.keyword)
      keyword({{"K", "B_INDEX_USER", "PCTFREE 5"}, {"K", "A_INDEX_USER", "PCTFREE 6"},
               {"K", "D_INDEX_STATE_ROWID", "PCTFREE 7"}});
    script.expect(c.sql);
    EXPECT_EQ(DB_table_create_index(&inst, c.table, u"I1", u"NAME,CODE DESC",
                                    c.unique, c.keyword ? u"K" : u"", c.kind),
              0);
    next();
  }
}

TEST_F(OraTableIndexesTest, OneIndexRefusedOrFailed) {
  // 955 means the index name is taken and 1408 that the same column list is already indexed;
  // callers see one answer for both. 600 stands for codes without a mapping of their own.
  struct Case {
    int ora;
    int rc;
  } cases[] = {{955, QO_INDEX_EXISTS}, {1408, QO_INDEX_EXISTS}, {904, QO_COLUMN_NOEXIST}, {942, QO_TABLE_NOEXIST},
               {600, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ora);
    script.expect("CREATE  INDEX I1 on ROADS (NAME )");
    script.fail(c.ora, "refused");
    EXPECT_EQ(DB_table_create_index(&inst, u"ROADS", u"I1", u"NAME", 0, u"", 0), c.rc);
    next();
  }
  // The log is read after the loop because next() does not clear it.
  EXPECT_NE(log_text().find("DB_table_create_index() Execute Error (600)"), std::string::npos);
  // The read finds DEFAULTS but not K. The call must not fall back on the default storage: it
  // fails, and no CREATE is scripted.
  keyword({{"DEFAULTS", "B_INDEX_USER", "PCTFREE 1"}});
  EXPECT_EQ(DB_table_create_index(&inst, u"ROADS", u"I1", u"NAME", 0, u"K", 0), QO_DBTUNE_KEYWORD_NOTFOUND);
  next();
  // The column list goes into the statement as text, so each entry may be a name with an optional
  // direction. A closing parenthesis, an unknown word after the name, and an owner in front of the
  // index name are all refused before anything runs.
  EXPECT_EQ(DB_table_create_index(&inst, u"ROADS", u"I1", u"NAME); DROP TABLE X", 0, u"", 0), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_create_index(&inst, u"ROADS", u"I1", u"NAME SIDEWAYS", 0, u"", 0), QO_INVALID_NAME);
  EXPECT_EQ(DB_table_create_index(&inst, u"ROADS", u"S.I1", u"NAME", 0, u"", 0), QO_INVALID_NAME);
  EXPECT_EQ(script.counts().executes, 0);
}

// Fills a descriptor whose column names and sort orders point into the two vectors passed in.
// Those vectors must outlive the descriptor and must not be resized while it is in use. The caller
// supplies one order per column.
DB_INDEX_DESC index_def(const char16_t* name, std::vector<const char16_t*> cols, std::vector<int32_t> orders,
                        int32_t unique, std::vector<std::array<VYRWCHAR, DB_INDEX_COLUMN_LEN>>* store,
                        std::vector<int32_t>* order_store) {
  DB_INDEX_DESC d{};
  vyr::core::wcopy(d.index_name, DB_INDEX_NAME_LEN, name);
  d.column_count = int16_t(cols.size());
  // Sized before the copying starts, so the storage does not move once the names are in it.
  store->resize(cols.size());
  for (size_t i = 0; i < cols.size(); ++i) vyr::core::wcopy((*store)[i].data(), DB_INDEX_COLUMN_LEN, cols[i]);
  *order_store = orders;
  // The arrays lie back to back in the vector, so its data can be viewed as rows of
  // DB_INDEX_COLUMN_LEN characters, the layout the descriptor expects.
  d.column_names = reinterpret_cast<VYRWCHAR(*)[DB_INDEX_COLUMN_LEN]>(store->data());
  d.sort_orders = order_store->data();
  d.unique = unique;
  return d;
}

// A failure at each index of the batch: the ones made before it are dropped again and
// the first failure is answered; the caller's work is neither committed nor rolled back.
TEST_F(OraTableIndexesTest, BatchIsAllOrNothing) {
  // One pair of vectors per index, since sharing a pair would overwrite the names an earlier
  // descriptor points to.
  std::vector<std::array<VYRWCHAR, DB_INDEX_COLUMN_LEN>> c1, c2, c3;
  std::vector<int32_t> o1, o2, o3;
  const DB_INDEX_DESC defs[] = {index_def(u"HIST_IX1", {u"NAME"}, {1}, 0, &c1, &o1),
                                index_def(u"HIST_UX2", {u"CODE", u"PART"}, {1, 0}, 1, &c2, &o2),
                                index_def(u"HIST_IX3", {u"LEN"}, {0}, 0, &c3, &o3)};
  // Sort order 1 becomes ASC and 0 becomes DESC. Only the unique index gets the archive end date,
  // because HIST archives without versions.
  const char* texts[] = {"CREATE  INDEX HIST_IX1 on HIST (NAME ASC)",
                         "CREATE UNIQUE INDEX HIST_UX2 on HIST (CODE ASC,PART DESC,KWX_TO_DATE)",
                         "CREATE  INDEX HIST_IX3 on HIST (LEN DESC)"};
  for (const char* t : texts) script.expect(t);
  EXPECT_EQ(DB_table_create_indexes(&inst, u"HIST", 3, defs, u"", 0), 0);
  next();
  struct Case {
    // The last case fails with code 0, a failure that carries no Oracle error, and still has to
    // undo the first index.
    int fail_at, ora, rc;
  } cases[] = {{0, 955, QO_INDEX_EXISTS},
               {1, 955, QO_INDEX_EXISTS},
               {2, 1031, QO_DB_IO_ERROR},
               {1, 0, QO_DB_IO_ERROR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fail_at) + " " + std::to_string(c.ora));
    // The loop includes the failing index, so script.fail applies to that CREATE. With fail_at 2,
    // three creates are expected, then drops of HIST_IX1 and HIST_UX2 in the order they were made.
    // The failed index itself is not dropped.
    for (int i = 0; i <= c.fail_at; ++i) script.expect(texts[i]);
    script.fail(c.ora, "refused");
    const char* drops[] = {" DROP INDEX HIST_IX1", " DROP INDEX HIST_UX2"};
    for (int i = 0; i < c.fail_at; ++i) script.expect(drops[i]);
    EXPECT_EQ(DB_table_create_indexes(&inst, u"HIST", 3, defs, u"", 0), c.rc);
    if (c.ora) {
      // The drops that follow the failure succeed, yet the error record must still show the code
      // of the failed CREATE.
      EXPECT_EQ(inst.common.xerr.dbms_code, c.ora);
    }
    EXPECT_EQ(script.counts().commits, 0);
    EXPECT_EQ(script.counts().rollbacks, 0);
    next();
  }
}

TEST_F(OraTableIndexesTest, Describe) {
  // Ends in a space because either the ORDER BY or the archive filter is appended to it.
  const std::string base =
      "SELECT ind.index_name, ind.uniqueness, col.column_name FROM all_indexes ind, all_ind_columns col WHERE "
      "ind.table_owner = :owner_name and ind.table_name = :table_name and ind.index_name = col.index_name and "
      "ind.table_owner = col.table_owner and ind.table_name = col.table_name and ind.index_type not like 'FUNCTION%' ";
  // Sorting by index name keeps the rows of one index together, and the column position gives the
  // key order within it.
  script.expect((base + "ORDER BY ind.index_name, col.column_position").c_str());
  script.binds({ix_bind(":owner_name", "MAPS"), ix_bind(":table_name", "ROADS")});
  script.column("INDEX_NAME", SQLT_CHR, 160);
  script.column("UNIQUENESS", SQLT_CHR, 12);
  script.column("COLUMN_NAME", SQLT_CHR, 4000);
  script.row({"I1", "NONUNIQUE", "NAME"});
  // A dotted name is an attribute inside an object column and is left out of the description, so
  // I1 ends up with two columns from three rows.
  script.row({"I1", "NONUNIQUE", "SHAPE.SDO_GTYPE"});
  script.row({"I1", "NONUNIQUE", "A_COLUMN_NAME_OF_FORTY_CHARACTERS_LONG_X"});
  script.row({"U2", "UNIQUE", "CODE"});
  DB_INDEX_DESC* list = nullptr;
  int32_t n = -1;
  // Asserted, since the list is dereferenced right below.
  ASSERT_EQ(DB_table_describe_indexes(&inst, u"maps.roads", &n, &list), 0);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(vyr::core::narrow(list[0].index_name), "I1");
  EXPECT_EQ(list[0].unique, 0);
  ASSERT_EQ(list[0].column_count, 2);
  // The forty-character name comes back cut to 31 characters.
  EXPECT_EQ(vyr::core::narrow(list[0].column_names[1]), "A_COLUMN_NAME_OF_FORTY_CHARACTE");
  // The query reads no direction, so a described column is reported as ascending.
  EXPECT_EQ(list[0].sort_orders[0], 1);
  EXPECT_EQ(list[1].unique, 1);
  EXPECT_EQ(vyr::core::narrow(list[1].column_names[0]), "CODE");
  db_index_list_free(list, n);
  next();
  // An archiving table hides its archive columns and indexes; no indexes is no failure.
  script.expect((base +
                 "and col.index_name not like 'KWX_CT1_%' and col.index_name not like 'KWX_CT2_%' and col.index_name "
                 "not like 'KWX_CT3_%' and col.column_name != 'KWX_FROM_DATE' and col.column_name != 'KWX_TO_DATE' "
                 "and col.column_name != 'KWX_ARCHIVE_OID' ORDER BY ind.index_name, col.column_position")
                    .c_str());
  script.binds({ix_bind(":owner_name", "GIS"), ix_bind(":table_name", "HIST")});
  script.column("INDEX_NAME", SQLT_CHR, 160);
  script.column("UNIQUENESS", SQLT_CHR, 12);
  script.column("COLUMN_NAME", SQLT_CHR, 4000);
  // n and list still hold the values of the first description, whose list has been freed. An empty
  // result must therefore overwrite both.
  ASSERT_EQ(DB_table_describe_indexes(&inst, u"HIST", &n, &list), 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(list, nullptr);
  next();
}

TEST_F(OraTableIndexesTest, DropNameLookupAndConfigString) {
  // An unquoted name is folded to upper case and given the user's schema; the quoted one below
  // keeps its case and its quotes.
  script.expect("drop index GIS.I1");
  EXPECT_EQ(DB_table_drop_index(&inst, nullptr, u"i1"), 0);
  script.expect("drop index GIS.\"Mixed\"");
  script.fail(1418, "ORA-01418: specified index does not exist");
  EXPECT_EQ(DB_table_drop_index(&inst, nullptr, u"\"Mixed\""), QO_INDEX_NOEXIST);
  EXPECT_EQ(DB_table_drop_index(&inst, nullptr, u"I1; DROP TABLE X"), QO_INVALID_NAME);
  next();
  // Filled beforehand, so a lookup that finds nothing has to clear the buffer for the check to
  // hold. The second round starts with ROADS left over from the first.
  VYRWCHAR table[DB_INDEX_NAME_LEN] = u"X";
  for (const char* found : {"ROADS", static_cast<const char*>(nullptr)}) {
    // user_indexes covers the user's own indexes, so the index name is the single bind and no
    // owner is needed.
    script.expect("SELECT table_name FROM user_indexes WHERE index_name = :index_name");
    script.binds({ix_bind(":index_name", "I1")});
    script.column("TABLE_NAME", SQLT_CHR, 320);
    if (found) script.row({found});
    EXPECT_EQ(DB_table_get_name_from_index_name(&inst, u"i1", table), found ? 0 : QO_INDEX_NOEXIST);
    EXPECT_EQ(vyr::core::narrow(table), found ? found : "");
    next();
  }
  const VYRWCHAR* cols[] = {u"STATE_ID", u"LINEAGE_NAME"};
  // The configuration string follows the column list after one space, and the index name is used
  // without a schema.
  script.expect("CREATE INDEX VYR_SL_IX ON VYR.STATE_LINEAGES(STATE_ID,LINEAGE_NAME) PCTFREE 0");
  EXPECT_EQ(db_table_create_index_by_config_string(&inst, u"VYR.STATE_LINEAGES", cols, 2, u"VYR_SL_IX", u"PCTFREE 0"),
            0);
  // The count limits the columns used: with 1, LINEAGE_NAME is ignored although the array still
  // holds it. A null configuration string adds nothing, not even the space.
  script.expect("CREATE INDEX VYR_SL_IX ON VYR.STATE_LINEAGES(STATE_ID)");
  script.fail(955, "ORA-00955: name is already used by an existing object");
  EXPECT_EQ(db_table_create_index_by_config_string(&inst, u"VYR.STATE_LINEAGES", cols, 1, u"VYR_SL_IX", nullptr),
            QO_INDEX_EXISTS);
  next();
}

}  // namespace
