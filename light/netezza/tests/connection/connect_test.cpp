// Opening a Netezza instance through the driver manager and the scripted driver: the
// connect string, the search path by DBMS release, the identifier case the driver
// reports, the spatial package's version, the password kept only masked, and the trace
// lines at the error level.
#include <cstdlib>
#include <string>

#include "../nz_scripted.h"

namespace {

using nztest::N;
using nztest::Scripted;

using NzOpen = Scripted;

TEST_F(NzOpen, ReleaseChoosesTheSearchPathAndTheVersionQuery) {
  struct Case {
    const char* version;
    int major, minor, release;
  };
  // The fixture expects the short path below 7.0.3 and ST_VERSION from release 7 on: a
  // wrong statement is a fault of the scripted driver.
  const Case cases[] = {
      {"7.0.2", 7, 0, 2},
      {"7.0.3", 7, 0, 3},
      {"7.1.0", 7, 1, 0},
      {"6.0.8", 6, 0, 8},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    expect_session(c.version);
    ASSERT_EQ(open(), 0) << c.version;
    EXPECT_EQ(inst_->dbms_major, c.major);
    EXPECT_EQ(inst_->dbms_minor, c.minor);
    EXPECT_EQ(inst_->dbms_release, c.release);
    EXPECT_EQ(N(inst_->current_user), "EDITOR1");
    EXPECT_EQ(N(inst_->database_name), "GISDB");
    EXPECT_EQ(inst_->vyr_st_functions, c.major > 6 ? 1 : 0) << c.version;
    EXPECT_EQ(odbc_.faults(), "") << c.version;
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
  const std::string log = log_text();
  for (const char* line : {"CONNECTING TO NETEZZA DBMS", "Dbms_Name         : NetezzaSQL",
                           "Current_Database  : GISDB", "Current_User      : EDITOR1"})
    EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(NzOpen, SpatialPackageOfTheMakerIsFoundInAnyCase) {
  struct Case {
    const char* text;
    int expected;
  };
  const Case cases[] = {{"TULO ST 3.2", 1}, {"tulo st 3.2", 1}, {"Spatial Toolkit 2.0", 0}};
  for (const Case& c : cases) {
    odbc_.reset();
    expect_session("7.2.1", c.text);
    ASSERT_EQ(open(), 0) << c.text;
    EXPECT_EQ(inst_->vyr_st_functions, c.expected) << c.text;
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
}

TEST_F(NzOpen, IdentifierCaseMustBeUpperOrLower) {
  struct Case {
    const char* answer;
    int rc, upper, properties;
  };
  const Case cases[] = {
      {"1", 0, 1, 0x1000000},  // SQL_IC_UPPER
      {"2", 0, 0, 0x2000000},  // SQL_IC_LOWER
  };
  for (const Case& c : cases) {
    odbc_.reset();
    expect_session("7.2.1", "TULO", c.answer);
    ASSERT_EQ(open(), c.rc) << c.answer;
    EXPECT_EQ(inst_->identifier_upper, c.upper);
    int32_t bits = -1;
    EXPECT_EQ(DB_connection_get_properties(inst_, &bits), 0);
    EXPECT_EQ(bits, c.properties);
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
  // Mixed case (3) or sensitive (4): the connection is refused before any statement.
  odbc_.reset();
  odbc_.info(nztest::kInfoIdentifierCase, "4");
  EXPECT_EQ(open(), QO_DATASOURCE_UNUSABLE);
  EXPECT_NE(log_text().find("SQLGetInfo - unexpected SQL_IDENTIFIER_CASE value (4)."), std::string::npos);
}

TEST_F(NzOpen, ConnectStringBracesTheCallersValues) {
  struct Case {
    const char16_t* password;
    const char* expected_tail;
  };
  const Case cases[] = {
      {u"secret", "UID=editor1;PWD=secret;"},
      {u"se;cr}et", "UID=editor1;PWD={se;cr}}et};"},
  };
  for (const Case& c : cases) {
    odbc_.reset();
    expect_session();
    ASSERT_EQ(open(u"SERVERNAME=nz1;DATABASE=GISDB", c.password), 0);
    EXPECT_EQ(odbc_.counts().driver_connects, 1);
    EXPECT_EQ(odbc_.last_connect_string(),
              std::string("DRIVER={NetezzaSQL};SERVERNAME=nz1;DATABASE=GISDB;") + c.expected_tail);
    DB_instance_close(inst_);
    inst_ = nullptr;
  }
}

// The password stays for the streams' connects, but never in clear in the record.
TEST_F(NzOpen, PasswordIsKeptMaskedAndStillConnectsStreams) {
  expect_session();
  ASSERT_EQ(open(u"VYRSCRIPT", u"secret"), 0);
  const std::u16string clear = u"secret";
  EXPECT_NE(std::u16string(inst_->password, clear.size()), clear);
  EXPECT_EQ(inst_->password_masked, 1);
  expect_stream_session();
  DB_STREAM* stream = nullptr;
  ASSERT_EQ(DB_stream_init(&stream, inst_, nullptr, nullptr), 0);
  EXPECT_EQ(odbc_.last_password(), "secret");
  DB_stream_free(stream);
  std::free(stream);
}

TEST_F(NzOpen, RefusalsAnswerTheirCodes) {
  EXPECT_EQ(open(u"VYRSCRIPT", u"secret", 0), QO_FUNCTION_NOT_SUPPORTED);
  ASSERT_NE(inst_, nullptr);
  EXPECT_EQ(inst_->system_tables, 1);
  EXPECT_EQ(odbc_.counts().connects, 0);
  DB_instance_close(inst_);
  inst_ = nullptr;

  odbc_.reset();
  odbc_.connect_fails("28000", 0, "password refused");
  EXPECT_EQ(open(), QO_INVALID_USER);
  DB_instance_close(inst_);
  inst_ = nullptr;

  // A search path the DBMS refuses: the statement's diagnostic and its code.
  odbc_.reset();
  odbc_.info(18, "7.2.1");
  odbc_.expect(nztest::kLongPath);
  odbc_.fail("42000", 1234, "no such schema INZA");
  EXPECT_EQ(open(), QO_DB_IO_ERROR);
  DB_XERR x{};
  DB_instance_get_xerr(&x, inst_);
  EXPECT_EQ(x.dbms_code, 1234);
  EXPECT_EQ(N(x.message), "no such schema INZA");
}

TEST_F(NzOpen, TraceLinesAreWrittenAtTheErrorLevel) {
  setenv("NZDBTRACELEVEL", "4", 1);
  open_ready();
  const size_t before = log_size();
  EXPECT_EQ(DB_trans_set_autocommit(inst_, 10), 0);
  const std::string text = log_text().substr(before);
  const size_t at = text.find("EXIT(0) DB_trans_set_autocommit { .\\dbtrans_io[");
  ASSERT_NE(at, std::string::npos) << text;
  const size_t line = text.rfind('\n', at);
  const size_t start = line == std::string::npos ? 0 : line + 1;
  const std::string head = text.substr(start, at - start);
  EXPECT_NE(head.find(" ERROR "), std::string::npos) << head;
}

// The engine's tables are in the database the connection opened.
TEST_F(NzOpen, AdminDatabaseIsTheConnections) {
  odbc_.info(16, "gisdb");  // SQL_DATABASE_NAME
  open_ready();
  VYRWCHAR name[33] = {};
  EXPECT_EQ(DB_instance_get_admin_database(inst_, name), 0);
  EXPECT_EQ(N(name), "GISDB") << "as the session folds names";
  EXPECT_EQ(DB_instance_get_admin_database(inst_, nullptr), QO_INVALID_POINTER);
}

// Netezza names the engine's schema whoever is connected.
TEST_F(NzOpen, SchemaNameIsTheEnginesWhateverTheUser) {
  open_ready();
  VYRWCHAR name[33] = {};
  EXPECT_EQ(DB_instance_get_schema_name(inst_, name), 0);
  EXPECT_EQ(N(name), "VYR");
  EXPECT_EQ(DB_instance_get_schema_name(inst_, nullptr), QO_INVALID_POINTER);
}

}  // namespace
