// The class face over the statement layer: failures thrown as VyrOCIError, the codes a
// caller accepts, and cursors over statements of their own or of the caller's.
#include <string>

#include "ora_test_instance.h"
#include "statement/ora_vyr_oci.h"
#include "vyr/errors.h"
#include "vyr/oci/oci.h"

namespace ora_vyr_oci_test {

using namespace vyr::ora;
using vyr::ora::testing::OraInstanceTest;

using OraVyrOciTest = OraInstanceTest;

// Runs the body as an exported function does: the thrown error's code, or 0.
template <typename F>
int32_t run(F body, DB_OCI_ERROR* caught = nullptr) {
  try {
    body();
    return 0;
  } catch (const VyrOCIError& e) {
    if (caught) *caught = e.error();
    return e.code();
  }
}

TEST_F(OraVyrOciTest, AcceptedCodesAndThrownFailures) {
  struct Case {
    int ora;
    int accepted;
    int32_t rc;
  } cases[] = {{942, 942, 0}, {904, 942, QO_DB_IO_ERROR}, {942, 0, QO_DB_IO_ERROR}, {0, 942, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ora) + " accepting " + std::to_string(c.accepted));
    script.expect("DROP TABLE GIS.OLD_ROADS");
    if (c.ora) script.fail(c.ora, "refused");
    DB_OCI_ERROR caught{};
    EXPECT_EQ(run(
                  [&] {
                    OraThrowingStatement cursor(&inst);
                    cursor.prepare(u"DROP TABLE GIS.OLD_ROADS");
                    cursor.execute(1, kExecPlain, c.accepted);
                  },
                  &caught),
              c.rc);
    if (c.rc) {
      EXPECT_EQ(caught.code, c.ora);
    }
  }
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraVyrOciTest, FetchToTheEndAndCursorsOverAGivenStatement) {
  script.expect("SELECT LAYER_ID FROM VYR.LAYERS");
  script.column("LAYER_ID", SQLT_NUM, 22, 10);
  script.row({"3"});
  script.row({"8"});
  int32_t sum = 0, count = 0;
  EXPECT_EQ(run([&] {
              OraThrowingStatement cursor(&inst, 1, 0);
              cursor.prepare(u"SELECT LAYER_ID FROM VYR.LAYERS");
              int32_t id = 0;
              cursor.defineInt(1, &id);
              cursor.execute(0);
              for (cursor.fetch(); cursor.lastCode() != 1403; cursor.fetch()) {
                sum += id;
                ++count;
              }
            }),
            0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(sum, 11);

  // A cursor over the fixture's statement leaves it to its owner.
  script.expect("SELECT USER FROM DUAL");
  script.row({"SCOTT"});
  vya.define_count = 1;
  EXPECT_EQ(run([&] {
              OraThrowingStatement cursor(&vya);
              cursor.prepare(u"SELECT USER FROM DUAL");
              VYRWCHAR user[32] = {};
              cursor.defineText(1, user, 30);
              cursor.execute(1);
              EXPECT_EQ(vyr::core::utf16_to_utf8(user), "SCOTT");
            }),
            0);
  EXPECT_NE(vya.statement, nullptr) << "still prepared: the owner frees it";
  EXPECT_EQ(script.faults(), "");
}

TEST_F(OraVyrOciTest, ErrorsWithoutAStatementComeFromTheConnection) {
  void* lob = script.lob_locator("abcdef");
  script.lob_read_fails(1, 22922, "nonexistent LOB value");
  DB_OCI_ERROR caught{};
  EXPECT_EQ(run(
                [&] {
                  VyrOCI oci(&inst);
                  char buffer[8];
                  oci.lobRead(static_cast<OCILobLocator*>(lob), 0, buffer, sizeof buffer);
                },
                &caught),
            QO_DB_IO_ERROR);
  EXPECT_EQ(caught.code, 22922);
  OCIDescriptorFree(lob, OCI_DTYPE_LOB);

  const VyrOCIError error(QO_DB_IO_ERROR, &inst, caught);
  VyrOCI::printOciError(error, "DB_table_describe_indexes()");
  // The log keeps one line a record: its line breaks read as blanks.
  EXPECT_NE(log_text().find("Error: DB_table_describe_indexes()        OCI error (22922)        ORA-22922"),
            std::string::npos);
}

// bindNumber hands Oracle its own NUMBER form of a 64-bit integer, both ends of the range
// included.
TEST_F(OraVyrOciTest, NumbersBoundInOraclesForm) {
  const int64_t values[] = {0, 100, -1, 9223372036854775807LL, -9223372036854775807LL - 1};
  for (int64_t v : values) {
    SCOPED_TRACE(v);
    script.expect("UPDATE VYR.LAYERS SET STATS_DATE = 0 WHERE LAYER_ID = :id");
    script.binds({":id 6/22=" + std::to_string(v)});
    script.row_count(1);
    EXPECT_EQ(run([&] {
                OraThrowingStatement cursor(&inst, 0, 1);
                cursor.prepare(u"UPDATE VYR.LAYERS SET STATS_DATE = 0 WHERE LAYER_ID = :id");
                uint8_t number[kOraNumberBytes];
                cursor.bindNumber(":id", v, number);
                cursor.execute(1);
              }),
              0);
  }
  EXPECT_EQ(script.faults(), "");
}

}  // namespace ora_vyr_oci_test
