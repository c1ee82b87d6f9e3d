// The admin schema's package blocks: their texts, and how a block's :sql_code becomes
// the product code and the extended error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../statement/ora_test_instance.h"
#include "shared_state/ora_package_call.h"
#include "vyr/errors.h"

namespace vyr::ora {
namespace {

using testing::OraInstanceTest;
using testing::w;

// Converts unit by unit, which keeps the text intact only for ASCII. The block texts and messages
// compared here are ASCII; a character above 127 would not come through as UTF-8.
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Because the handler catches OTHERS, an exception in the package still leaves a block that
// executed, with the error in :sql_code and :error_string. That is why db_package_call has to look
// at the output as well as at the result of the execution. Here the expected texts supply the
// space before the tail.
constexpr const char* kEnd =
    ":sql_code := VYR.vyr_util.QO_SUCCESS; EXCEPTION WHEN OTHERS THEN :sql_code := SQLCODE; :error_string := "
    "SQLERRM; END;";

TEST(OraPackageTextTest, EveryFormEndsTheSameWay) {
  // One name gives both sides of an assignment: "server_id" becomes "pinfo.server_id :=
  // :server_id;". The order of the array is the order of the assignments.
  const char* const pinfo_fields[] = {"vyr_id", "server_id"};
  struct Case {
    std::u16string text;
    std::string expected;
  } cases[] = {
      {db_package_call_text(u"VYR", u"pinfo_util", u"purge_unused", u":new_count"),
       std::string("BEGIN /* Wendal plsql */ VYR.pinfo_util.purge_unused (:new_count); ") + kEnd},
      // No arguments: no parentheses.
      {db_package_call_text(u"VYR", u"sref_util", u"lock_spatial_references", u""),
       std::string("BEGIN /* Wendal plsql */ VYR.sref_util.lock_spatial_references; ") + kEnd},
      {db_package_record_call_text(u"VYR", u"pinfo_util", u"insert_pinfo", u"pinfo", u"pinfo_record_t", pinfo_fields),
       std::string("DECLARE pinfo  VYR.pinfo_util.pinfo_record_t; BEGIN /* Wendal plsql */ pinfo.vyr_id := :vyr_id; "
                   "pinfo.server_id := :server_id; VYR.pinfo_util.insert_pinfo (pinfo); ") +
           kEnd},
      {db_package_block(u"VYR", u"", u":vyr_id := VYR.pinfo_util.get_vyr_id;"),
       std::string("BEGIN /* Wendal plsql */ :vyr_id := VYR.pinfo_util.get_vyr_id; ") + kEnd},
  };
  for (const Case& c : cases) EXPECT_EQ(narrow(c.text), c.expected);
  // The admin schema is the instance's, in every place.
  const std::string other = narrow(db_package_call_text(u"GIS", u"lock_util", u"delete_layer_lock", u":a"));
  // The search is case-sensitive, so the lower-case vyr_util in the tail does not count as a hit.
  EXPECT_EQ(other.find("VYR"), std::string::npos);
  // Needed beside the check above, which would also pass if the success constant had lost its
  // schema prefix altogether.
  EXPECT_NE(other.find("GIS.vyr_util.QO_SUCCESS"), std::string::npos);
}

class OraPackageCallTest : public OraInstanceTest {
 protected:
  // Both the expectation and the call take their text from here, so these tests are about
  // outcomes; the wording is checked against literals in the test above.
  std::u16string block() { return db_package_call_text(u"VYR", u"lock_util", u"delete_layer_lock", u":vyr_id,:layer_id"); }
  void expect_block(const char* sql_code, const char* error_string) {
    script.expect(narrow(block()).c_str());
    script.binds({":vyr_id 3/4=7", ":layer_id 3/4=12", ":sql_code 3/4=0", ":error_string 5/1024="});
    script.output(":sql_code", sql_code);
    // With null, :error_string is left as it was bound, as in a run that raises nothing.
    if (error_string) script.output(":error_string", error_string);
  }
  int32_t call() {
    int32_t vyr_id = 7, layer_id = 12;
    // The binds hold the addresses of the two locals, with their size in bytes, so the variables
    // must live until the call returns.
    const OraPackageBind binds[] = {{":vyr_id", &vyr_id, 4, SQLT_INT}, {":layer_id", &layer_id, 4, SQLT_INT}};
    return db_package_call(&inst, block(), binds, "lock_util", "delete_layer_lock");
  }
};

// 0 succeeds; a refusal the package raises is its product code with DBMS code 0;
// every other code is -51 and keeps Oracle's. -20010 would be -10, which only a failed
// client channel answers.
TEST_F(OraPackageCallTest, TheSqlCodeBecomesTheProductCode) {
  // The range is tested at its edges: -20001 gives -1 and -20998 gives -998, both with DBMS code
  // 0, while -20999 is already treated as Oracle's own and keeps its number.
  struct Case {
    const char* sql_code;
    int32_t product, dbms;
  } cases[] = {{"0", 0, 0},
               {"-20001", -1, 0},
               {"-20049", -49, 0},
               {"-20998", -998, 0},
               {"-20999", QO_DB_IO_ERROR, -20999},
               {"-1", QO_DB_IO_ERROR, -1},
               {"-20010", QO_DB_IO_ERROR, -20010}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql_code);
    // Starts from an empty extended error, so the values checked below cannot be left from the
    // previous case.
    vyr_xerr_clear(&inst.common.xerr);
    const bool failed = c.product != 0;
    expect_block(c.sql_code, failed ? "ORA-20049: lock conflict" : nullptr);
    EXPECT_EQ(call(), c.product);
    if (failed) {
      EXPECT_EQ(inst.common.xerr.code, c.product);
      EXPECT_EQ(inst.common.xerr.dbms_code, c.dbms);
      EXPECT_EQ(std::u16string(inst.common.xerr.message), u"Error executing stored procedure vyr.lock_util.delete_layer_lock");
      // Oracle's text is passed on as it came. The same string is scripted for each failing case,
      // so it does not have to agree with the code beside it.
      EXPECT_EQ(std::u16string(inst.common.xerr.text), u"ORA-20049: lock conflict");
    }
    EXPECT_EQ(script.faults(), "");
    script.reset();
  }
}

// A failure the package did not report: the message stays the statement's.
TEST_F(OraPackageCallTest, ABlockThatCannotRunIsMinus51WithOraclesError) {
  // A block can fail while it is prepared or while it is executed. In both cases :sql_code brings
  // no answer, and the code comes from the client's error.
  struct Case {
    bool at_prepare;
    int ora;
  } cases[] = {{true, 6550}, {false, 6550}, {false, 4068}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ora);
    vyr_xerr_clear(&inst.common.xerr);
    script.expect(narrow(block()).c_str());
    // No binds are scripted on this path, because a failed prepare ends the call before binding.
    if (c.at_prepare) {
      script.fail_prepare(c.ora, "PLS-00201: identifier 'VYR.LOCK_UTIL' must be declared");
    } else {
      script.binds({":vyr_id 3/4=7", ":layer_id 3/4=12", ":sql_code 3/4=0", ":error_string 5/1024="});
      script.fail(c.ora, "PLS-00201: identifier 'VYR.LOCK_UTIL' must be declared");
    }
    EXPECT_EQ(call(), QO_DB_IO_ERROR);
    EXPECT_EQ(inst.common.xerr.code, QO_DB_IO_ERROR);
    // The number is kept positive here, 6550 for example, whereas an error caught inside the block
    // arrives as a negative SQLCODE such as -1.
    EXPECT_EQ(inst.common.xerr.dbms_code, c.ora);
    EXPECT_EQ(std::u16string(inst.common.xerr.message).find(u"Error executing stored procedure"), std::u16string::npos);
    script.reset();
  }
}

// The caller's own outputs come back with the answer.
TEST_F(OraPackageCallTest, TheCallersOutputsAreWritten) {
  const std::u16string text = db_package_block(u"VYR", u"", u":vyr_id := VYR.pinfo_util.get_vyr_id;");
  script.expect(narrow(text).c_str());
  // The caller's variable is bound with its current value, hence the 0 that id is set to below,
  // and the two common outputs come after it.
  script.binds({":vyr_id 3/4=0", ":sql_code 3/4=0", ":error_string 5/1024="});
  script.output(":vyr_id", "4711");
  script.output(":sql_code", "0");
  int32_t id = 0;
  const OraPackageBind binds[] = {{":vyr_id", &id, 4, SQLT_INT}};
  EXPECT_EQ(db_package_call(&inst, text, binds, "pinfo_util", "get_vyr_id"), 0);
  // The output is written through the pointer in the bind, straight into the caller's variable.
  EXPECT_EQ(id, 4711);
}

}  // namespace
}  // namespace vyr::ora
