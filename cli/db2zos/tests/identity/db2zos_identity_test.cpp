// The z/OS build's identity and its fixed answers: asked before any instance exists,
// and the operations z/OS does not offer answer -1008 with nothing written.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "connection/db2_cli_profile.h"
#include "vyr/backend/dbms_facts.h"
#include "vyr/backend/registration.h"
#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_profile.h"
#include "vyr/types.h"

namespace {

TEST(Db2ZosIdentity, AnswersItsIdNamePropertiesAndRevisionBeforeAnyInstance) {
  EXPECT_EQ(DB_dbms_get_id(), 12);
  EXPECT_EQ(DB_dbms_get_id(), VYR_DBMS_DB2ZOS);
  // The buffer is prefilled with 'x' so an overrun shows: "DB2ZOS" takes indexes 0 to 5, its
  // terminator index 6, and index 7 must still hold 'x'.
  char name[16];
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STREQ(name, "DB2ZOS");
  EXPECT_EQ(name[7], 'x') << "the name is 7 bytes with its terminator";
  EXPECT_EQ(DB_dbms_get_name(nullptr), QO_INVALID_POINTER);
  const int bits = DB_dbms_get_properties();
  EXPECT_EQ(bits, 0x100006A);
  // 0x100006A has bits 1, 3, 5, 6 and 24 set, so bit 22, tested here, is clear.
  EXPECT_EQ(bits & 0x400000, 0);
  // The first buffer is emptied before the suffix goes in.
  char suffix[64] = "left over";
  char date[64] = {}, build[64] = {}, release[64] = {};
  // Had the suffix been appended without emptying the buffer, it would read "left over for DB2
  // z/OS"; the other three start zeroed and cannot show this.
  ASSERT_EQ(DB_dbms_get_rev(suffix, date, build, release), 0);
  EXPECT_STREQ(suffix, " for DB2 z/OS");
  EXPECT_STREQ(date, "Wed Jan 20 10:01:53  2016");
  EXPECT_STREQ(build, "Build 2520");
  EXPECT_STREQ(release, "10.3.1 kwexstore");
  DB_SERVER_FACTS facts{};
  ASSERT_EQ(DB_dbms_get_server_facts(&facts), 0);
  EXPECT_EQ(facts.dbms_id, VYR_DBMS_DB2ZOS);
}

TEST(Db2ZosIdentity, ReadsTheUserDefinedTypeNameFromColumnAttribute1250) {
  EXPECT_EQ(vyr::db2::db2_cli_profile().udt_name_attribute, 1250);
}

// Every call passes a null instance, so the refusal must come without reading through it.
TEST(Db2ZosIdentity, OperationsZosDoesNotOfferAnswerNotAvailableWithNothingWritten) {
  // 77 is a marker: a refusal that also set the output to 0 or 1 would be caught below.
  int32_t rights = 77;
  EXPECT_EQ(DB_connection_user_has_terminate_priv(nullptr, u"EDITOR1", &rights), QO_OPERATION_NOT_AVAILABLE);
  // With the output pointer null as well, the answer stays the same code, not QO_INVALID_POINTER.
  EXPECT_EQ(DB_connection_user_has_terminate_priv(nullptr, nullptr, nullptr), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(rights, 77);
  EXPECT_EQ(DB_connection_terminate_process(nullptr, 4, 1234), QO_OPERATION_NOT_AVAILABLE);
  DB_REGINFO registration;
  std::memset(&registration, 0x5a, sizeof registration);
  DB_REGINFO before;
  // Copied with memcpy because struct assignment need not preserve padding bytes, which the memcmp
  // below also compares.
  std::memcpy(&before, &registration, sizeof before);
  EXPECT_EQ(DB_registered_table_create_imv_view(nullptr, &registration), QO_OPERATION_NOT_AVAILABLE);
  EXPECT_EQ(std::memcmp(&before, &registration, sizeof before), 0);
}

}  // namespace
