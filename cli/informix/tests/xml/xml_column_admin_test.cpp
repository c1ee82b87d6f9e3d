// An XML column's catalogue row rewritten on Informix (its index NULL when it has none,
// the cached entry dropped once the row changed) and one XML column deleted: its keys,
// indexes, id generator, tables and catalogue row, then the id column itself, every step
// tried and the first failure answered.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "vyr/backend/xml.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace ifx_xml_column_admin_test {

// Runs the update and delete of an XML column against a scripted driver, where each test lists the
// statements it expects, in order, with the answers they get. SetUp opens an instance, drops the
// script used for opening, and fills the column (id 5, index 7) and its table's registration (id
// 12); those ids reappear in the object names. Table statements run on the connection first_,
// catalogue procedures and the id table's statements on first_ + 1, which has its own commits and
// rollbacks.
class InformixXmlColumnAdmin : public ifxtest::Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready();
    odbc_.reset();
    column_.column_id = 5;
    column_.index_id = 7;
    column_.minimum_id = 1;
    column_.xflags = 2;
    vyr::core::wcopy(column_.table_name, DB_XMLCOLUMN_TABLE_LEN, u"gis:ann.books");
    vyr::core::wcopy(column_.column_name, DB_XMLCOLUMN_NAME_LEN, u"doc");
    vyr::core::wcopy(column_.config_keyword, DB_XMLCOLUMN_KEYWORD_LEN, u"XMLE");
    reg_.registration_id = 12;
    vyr::core::wcopy(reg_.database_name, DB_REGINFO_NAME_LEN, u"gis");
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"ann");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_TABLE_LEN, u"books");
  }
  // An argument of 0 stands for the primary connection first_. What a test adds next, a failure,
  // binds or rows, belongs to the statement queued here.
  void expect(const std::string& sql, int on = 0) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(on ? on : first_);
  }
  // The procedures answer with a result set of one row and one integer, the code: "0" for success,
  // a negative number for a refusal.
  void procedure(const char* sql, const std::vector<std::string>& binds, const char* code) {
    expect(sql, first_ + 1);
    odbc_.binds(binds);
    odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
    odbc_.row({code});
  }
  DB_XMLCOLUMN_INFO column_{};
  DB_REGINFO reg_{};
};

TEST_F(InformixXmlColumnAdmin, TheCatalogueRowTakesTheColumnsIndexMinimumKeywordAndFlags) {
  const struct {
    const char* what;
    int32_t index_id;
    const char* bound;
    const char* code;
    int expected;
  } cases[] = {
      {"with its index", 7, "7", "0", 0},
      {"without an index", 0, "<null>", "0", 0},
      {"a row that is gone", 7, "7", "-20334", QO_XML_INDEX_NOEXIST},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    odbc_.reset();
    // An index id of 0 means no index and must be bound as NULL, not as the number 0.
    column_.index_id = c.index_id;
    procedure("{call VYRSCRIPT:vyr.vyr_xmlcols_upd (?,?,?,?,?)}", {"5", c.bound, "1", "XMLE", "2"}, c.code);
    EXPECT_EQ(DB_xmlcolumn_update(inst_, &column_), c.expected) << odbc_.faults();
    // The unit of work on the secondary connection has to end at once: in a commit on success, in
    // a rollback when the procedure refuses.
    const std::string end = (c.expected ? "rollback " : "commit ") + std::to_string(first_ + 1) + ";";
    // rfind with position 0 tests only the beginning of the record, so later entries do not
    // matter.
    EXPECT_EQ(odbc_.transactions().rfind(end, 0), 0u) << odbc_.transactions();
  }
  // The alteration path writes the same row.
  odbc_.reset();
  column_.index_id = 0;
  procedure("{call VYRSCRIPT:vyr.vyr_xmlcols_upd (?,?,?,?,?)}", {"5", "<null>", "1", "XMLE", "2"}, "0");
  EXPECT_EQ(DB_xmlcolumn_alter(inst_, &column_), 0) << odbc_.faults();
}

TEST_F(InformixXmlColumnAdmin, ADeletedColumnTakesItsObjectsThenItsIdColumnEveryStepTried) {
  // The flag adds the statements on the adds table a12, so a key, an index and the id column are
  // dropped on both tables.
  reg_.object_flags = DB_REG_MULTIVERSION;
  expect("ALTER TABLE gis:ann.books DROP CONSTRAINT vyr_xmlid_fk5");
  // The first of three scripted failures. The remaining statements are still queued after it,
  // because one failed step must not keep the others from running.
  odbc_.fail("HY000", -242, "Could not open database table");
  expect("ALTER TABLE gis:'ann'.a12 DROP CONSTRAINT vyr_xmlid_afk5");
  expect("DROP INDEX gis:ann.vyr_xmlid_ix5");
  expect("DROP INDEX gis:ann.vyr_xmlid_aix5");
  odbc_.fail("HY000", -319, "Index (vyr_xmlid_aix5) does not exist.");
  expect("DELETE FROM gis:ann.i12 WHERE id_type = 1005", first_ + 1);
  // Other ids stay in the registration's id table: it stays.
  expect("SELECT COUNT(*) FROM gis:ann.i12", first_ + 1);
  odbc_.column("(count(*))", SQL_INTEGER, 10, 0, false);
  odbc_.row({"3"});
  expect("DROP TABLE gis:ann.vyr_xml_idx5");
  odbc_.fail("42S02", -206, "The specified table is not in the database.");
  expect("DROP TABLE gis:ann.vyr_xml_doc5");
  // The catalogue row goes even though earlier drops failed.
  procedure("{call VYRSCRIPT:vyr.vyr_xmlcols_del (?)}", {"5"}, "0");
  expect("ALTER TABLE gis:ann.books DROP (doc) ");
  expect("ALTER TABLE gis:ann.a12 DROP (doc) ");
  EXPECT_NE(DB_xmlcolumn_delete(inst_, &column_, &reg_), 0) << odbc_.faults();
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  // Errors -319 and -206 come later in the run, and neither may replace this one.
  EXPECT_EQ(x.dbms_code, -242) << "the first failure is the one answered";
}

}  // namespace ifx_xml_column_admin_test
