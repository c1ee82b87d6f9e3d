// SQL Server's diagnostics as product codes: the table of states and native codes, which
// answers keep the DBMS's own code and message, and the lost-connection record.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "connection/mss_errors.h"
#include "vyr/errors.h"

namespace {

using vyr::sqlserver::db_error_from_diagnostic;
using vyr::sqlserver::db_map_sqlstate;

struct MapCase {
  const char* sqlstate;
  int32_t native;
  int32_t code;
  int32_t dbms_code;  // what the block keeps
};

TEST(MssSqlstateMap, StatesAndNativeCodesGiveTheirCodes) {
  const MapCase cases[] = {
      // lost connections, whatever the state; the DBMS code left 0
      {"HY000", 20, QO_DB_CONNECTION_LOST, 0},
      {"42000", 10054, QO_DB_CONNECTION_LOST, 0},
      {"01000", 40549, QO_DB_CONNECTION_LOST, 0},
      {"01000", 40553, QO_DB_CONNECTION_LOST, 0},
      {"HY000", 40613, QO_DB_CONNECTION_LOST, 0},
      {"HY000", 40548, QO_DB_IO_ERROR, 40548},  // not a lost connection
      // 42000 by native code
      {"42000", 107, QO_COLUMN_NOEXIST, 0},
      {"42000", 156, QO_SQL_SYNTAX_ERROR, 156},
      {"42000", 170, QO_SQL_SYNTAX_ERROR, 170},
      {"42000", 208, QO_TABLE_NOEXIST, 0},
      {"42000", 15151, QO_TABLE_NOEXIST, 0},
      {"42000", 262, QO_NO_PERMISSIONS, 0},
      {"42000", 8180, QO_UNSUPPORTED, 0},
      {"42000", 1105, QO_DBMS_STORAGE_FULL, 0},
      {"42000", 1222, QO_LOCK_CONFLICT, 0},
      {"42000", 3728, QO_INDEX_NOEXIST, 0},
      {"42000", 4060, QO_INVALID_DATABASE, 0},
      {"42000", 12008, QO_NO_CLUSTERED_PRIMARY_KEY, 0},
      {"42000", 15409, QO_TYPE_MISSING, 0},
      {"42000", 15517, QO_INVALID_USER, 0},
      {"42000", 40515, QO_REDUCED_BUILD, 0},
      {"42000", 2727, QO_DB_IO_ERROR, 2727},  // 42000 takes any other native code first
      {"42000", 1205, QO_DB_IO_ERROR, 1205},
      {"42S22", 207, QO_COLUMN_NOEXIST, 0},
      {"42S22", 4924, QO_COLUMN_NOEXIST, 0},
      {"42S22", 1, QO_DB_IO_ERROR, 1},
      {"42S11", 1913, QO_INDEX_EXISTS, 0},
      {"42S12", 0, QO_INDEX_NOEXIST, 0},
      {"42S02", 2727, QO_INDEX_NOEXIST, 0},  // the index rule is read before 42S02
      {"42S02", 208, QO_TABLE_NOEXIST, 0},
      {"22018", 409, QO_UNSUPPORTED, 0},
      {"22018", 245, QO_DB_IO_ERROR, 245},
      {"08004", 911, QO_INVALID_DATABASE, 0},
      {"08S01", 0, QO_DB_CONNECTION_LOST, 8},  // the state's leading digits
      {"08001", 17, QO_DB_CONNECTION_LOST, 17},
      {"42S01", 2714, QO_OBJECT_EXISTS, 0},
      {"42S01", 1, QO_DB_IO_ERROR, 1},
      {"HY010", 0, QO_SUCCESS_WITH_INFO, 0},
      {"HY010", 3, QO_DB_IO_ERROR, 3},
      {"40001", 1205, vyr::sqlserver::kDeadlockCode, 1205},
      {"HYT00", 0, QO_DB_IO_ERROR, vyr::sqlserver::kTimeoutDbmsCode},
      {"28000", 18456, QO_DB_IO_ERROR, 18456},  // the common table's states are not SQL Server's
      {"IM002", 0, QO_DB_IO_ERROR, 0},
      {"23000", 0, QO_DB_IO_ERROR, 23000},
  };
  for (const MapCase& c : cases) {
    int32_t dbms = -1;
    EXPECT_EQ(db_map_sqlstate(c.sqlstate, c.native, &dbms), c.code) << c.sqlstate << "/" << c.native;
    EXPECT_EQ(dbms, c.dbms_code) << c.sqlstate << "/" << c.native;
  }
}

std::string text(const VYRWCHAR* s) {
  std::string out;
  for (; *s; ++s) out += static_cast<char>(*s);
  return out;
}

// A kept DBMS code keeps the driver's message as it is; otherwise the state leads it.
TEST(MssSqlstateMap, MessageCarriesTheStateOnlyWithoutADbmsCode) {
  struct Case {
    const char* sqlstate;
    int32_t native;
    const char* message;
  };
  const Case cases[] = {
      {"42000", 156, "Incorrect syntax near the keyword 'FROM'."},
      {"42000", 208, "42000:Invalid object name 'x'."},
  };
  for (const Case& c : cases) {
    DB_ODBC_ERROR block;
    std::string raw = c.message;
    if (raw.rfind("42000:", 0) == 0) raw = raw.substr(6);
    std::u16string wide(raw.begin(), raw.end());
    db_error_from_diagnostic(nullptr, c.sqlstate, c.native, wide, nullptr, &block);
    EXPECT_EQ(text(block.message), c.message);
  }
  // A message that does not fit is cut, terminated.
  DB_ODBC_ERROR block;
  std::u16string longer(2000, u'x');
  db_error_from_diagnostic(nullptr, "HY000", 0, longer, nullptr, &block);
  EXPECT_EQ(text(block.message).size(), static_cast<size_t>(MSS_MESSAGE_LEN - 1));
  EXPECT_EQ(text(block.message).substr(0, 6), "HY000:");
}

// Only a lost connection fills the instance's record, naming the handle that found it.
TEST(MssSqlstateMap, LostConnectionFillsTheRecord) {
  DB_INSTANCE inst{};
  auto handle = reinterpret_cast<SQLHDBC>(0x1234);
  DB_ODBC_ERROR block;
  EXPECT_EQ(db_error_from_diagnostic(&inst, "HY000", 40548, u"busy", handle, &block), QO_DB_IO_ERROR);
  EXPECT_EQ(inst.lost.failed, nullptr);
  EXPECT_EQ(db_error_from_diagnostic(&inst, "01000", 10054, u"reset by peer", handle, &block),
            QO_DB_CONNECTION_LOST);
  EXPECT_EQ(inst.lost.failed, handle);
  EXPECT_EQ(inst.lost.native, 10054);
  EXPECT_STREQ(inst.lost.sqlstate, "01000");
  EXPECT_EQ(text(inst.lost.message), "reset by peer");
}

}  // namespace
