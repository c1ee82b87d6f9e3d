// What the XML folder's tests share: the bind lines of the scripted client, the
// catalogue blocks they expect and an instance with the admin schema VYR and the
// current user SCOTT.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/common/xml_cache.h"
#include "vyr/errors.h"

namespace vyr::ora {
// Declared here by hand, so a test binary that uses the fixture must link a definition.
vyr::common::BackendServices* services();
namespace testing {

using Rows = std::vector<std::vector<const char*>>;

// Starts with a space because the builders append it straight after a semicolon. The handler turns
// an exception into output values, so a refused call still executes as a statement and its error
// has to be read from :sql_code.
inline const char* kBlockEnd = " EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := SQLERRM; END;";
// A block's outcome variables as it binds them.
inline const char* kResult = ":sql_code 3/4=0; :error_string 5/1024=";
// Rows of the default keyword come back beside the requested ones, so a result with rows does not
// prove that the keyword exists.
inline const char* kKeywordRead =
    "SELECT keyword, parameter_name, UPPER(config_string) FROM VYR.dbtune where keyword = :upper_lyr_keyword  OR "
    "keyword = :default_keyword";

// A cursor's text bind, a block's text bind (NULL when empty), an integer bind.
inline std::string wide(const char* name, const std::string& v) {
  // The length is in bytes at two a character, without a terminator: SCOTT gives 1/10. It is
  // counted from the narrow string, so the value must be plain ASCII.
  return std::string(name) + " 1/" + std::to_string(v.size() * 2) + "=" + v;
}
inline std::string str(const char* name, const std::string& v) {
  // Two more bytes count the terminator: SCOTT gives 5/12, and an empty value 5/2=<null>.
  return std::string(name) + " 5/" + std::to_string(v.size() * 2 + 2) + "=" + (v.empty() ? "<null>" : v);
}
inline std::string num(const char* name, int v) { return std::string(name) + " 3/4=" + std::to_string(v); }
// Parts must stand in the order the statement binds them.
inline std::string join(const std::vector<std::string>& parts) {
  std::string s;
  for (const auto& p : parts) s += (s.empty() ? "" : "; ") + p;
  return s;
}

// Serves both directions: the same block records an index table on its column and clears it again,
// and the binds tell which.
inline std::string columns_update_block() {
  return std::string("DECLARE xml_column_t VYR.xml_util.xml_columns_record_t; BEGIN /* Wendal plsql */ "
                     "xml_column_t.column_id         := :column_id; xml_column_t.index_id          := :index_id; "
                     "xml_column_t.minimum_id        := :minimum_id; xml_column_t.config_keyword    := "
                     ":config_keyword; xml_column_t.xflags            := :xflags; "
                     "VYR.xml_util.xml_columns_def_update(xml_column_t);") + kBlockEnd;
}
inline std::string indexes_delete_block() {
  return std::string("DECLARE ownerVal VYR.xml_util.xml_indexes_owner_t; indexNameVal VYR.xml_util.xml_indexes_name_t; "
                     "BEGIN /* Wendal plsql */ ownerVal          := :owner; indexNameVal      := :index_name; "
                     "VYR.xml_util.xml_indexes_def_delete(ownerVal, indexNameVal);") + kBlockEnd;
}
// A definition that does not exist counts 0, since comparing with the subquery's NULL matches no
// row.
inline const char* kInUse =
    "SELECT COUNT(*) FROM VYR.vyr_xml_columns WHERE index_id = (SELECT index_id FROM VYR.vyr_xml_indexes    WHERE "
    "owner = :owner AND index_name = :index_name)";

class OraXmlTest : public OraInstanceTest {
 protected:
  // The base fixture goes first; the user and schema set here decide the owner and the VYR prefix
  // in the expected statements.
  void SetUp() override {
    OraInstanceTest::SetUp();
    inst.common.backend = services();
    inst.current_user = u"SCOTT";
    inst.admin_schema = u"VYR";
  }
  // Both caches are released through the instance, so this comes before the base teardown.
  void TearDown() override {
    vyr::common::db_dbtune_cache_free(&inst);
    db_xml_cache_free(&inst);
    OraInstanceTest::TearDown();
  }
  // Ends one case within a test: faults are checked before the script is reset, and the extended
  // error is cleared so the next case cannot pass on an old one.
  void next() {
    EXPECT_EQ(script.faults(), "");
    script.reset();
    vyr_xerr_clear(&inst.common.xerr);
  }
  void nextval(const char* sequence, const char* value) {
    script.expect((std::string("SELECT VYR.") + sequence + ".NEXTVAL FROM dual").c_str());
    script.row({value});
  }
  // Frees the dbtune cache first, so that the code under test has to read the table again and
  // meets these rows.
  void keyword(const std::string& name, const Rows& rows) {
    vyr::common::db_dbtune_cache_free(&inst);
    script.expect(kKeywordRead);
    script.binds({join({wide(":upper_lyr_keyword", name), wide(":default_keyword", "DEFAULTS")})});
    script.column("KEYWORD", SQLT_CHR, 64);
    script.column("PARAMETER_NAME", SQLT_CHR, 64);
    script.column("CONFIG_STRING", SQLT_CHR, 4000);
    for (const auto& r : rows) script.row(r);
  }
  // The count is a row value and so a text; "1" still permits a delete, "2" does not.
  void in_use(const char* owner, const char* name, const char* count) {
    script.expect(kInUse);
    script.binds({join({wide(":owner", owner), wide(":index_name", name)})});
    script.row({count});
  }
};

}  // namespace testing
}  // namespace vyr::ora
