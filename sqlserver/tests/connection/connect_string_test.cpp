// The connect string of an instance, piece by piece, from the client's server text, the
// database, the login and the password.
#include <string>

#include <gtest/gtest.h>

#include "connection/mss_connect_string.h"

namespace {

using namespace vyr::sqlserver;

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(MssConnectString, BuiltFromItsPieces) {
  struct Case {
    const char16_t *source, *database, *login, *password;
    const char* expected;
    const char* database_set;
  };
  const Case cases[] = {
      {u"host1", u"gisdb", u"editor1", u"secret",
       "APP=VYR:7:9;Server=host1;Database={gisdb};UID={editor1};PWD={secret};DriverCompletion=SQL_DRIVER_NOPROMPT",
       "gisdb"},
      // a port after a comma: tcp
      {u"host1,1433", u"gisdb", u"editor1", u"secret",
       "APP=VYR:7:9;Server=tcp:host1,1433;Database={gisdb};UID={editor1};PWD={secret};"
       "DriverCompletion=SQL_DRIVER_NOPROMPT",
       "gisdb"},
      // no database fragment for "null=database" or none
      {u"host1", u"null=database", u"editor1", u"secret",
       "APP=VYR:7:9;Server=host1;UID={editor1};PWD={secret};DriverCompletion=SQL_DRIVER_NOPROMPT", ""},
      {u"host1", u"", u"editor1", u"secret",
       "APP=VYR:7:9;Server=host1;UID={editor1};PWD={secret};DriverCompletion=SQL_DRIVER_NOPROMPT", ""},
      // a new password: the PWD fragment has it and no completion fragment follows
      {u"host1", u"gisdb", u"editor1", u"old^ ^new", "APP=VYR:7:9;Server=host1;Database={gisdb};UID={editor1};PWD={new}",
       "gisdb"},
      // an empty password: neither fragment
      {u"host1", u"gisdb", u"editor1", u"", "APP=VYR:7:9;Server=host1;Database={gisdb};UID={editor1}", "gisdb"},
      // a Windows account or no user: the process's own login
      {u"host1", u"gisdb", u"DOMAIN\\editor1", u"secret", "APP=VYR:7:9;Server=host1;Database={gisdb};Trusted_connection=yes",
       "gisdb"},
      {u"host1", u"gisdb", u"", u"", "APP=VYR:7:9;Server=host1;Database={gisdb};Trusted_connection=yes", "gisdb"},
      // options (any case) after the credentials, as written; the rest is the partner
      {u"host1^ ^applicationintent=ReadOnly^ ^MULTISUBNETFAILOVER=Yes^ ^mirror,1444", u"gisdb", u"editor1", u"pw",
       "APP=VYR:7:9;Server=host1;Failover_Partner=tcp:mirror,1444;Database={gisdb};UID={editor1};PWD={pw};"
       "DriverCompletion=SQL_DRIVER_NOPROMPT;applicationintent=ReadOnly;MULTISUBNETFAILOVER=Yes",
       "gisdb"},
      {u"host1^ ^mirror1^ ^mirror2", u"gisdb", u"u", u"",
       "APP=VYR:7:9;Server=host1;Failover_Partner=mirror2;Database={gisdb};UID={u}", "gisdb"},
      // braced values cannot end early: a closing brace is doubled
      {u"host1", u"db}x", u"a}b;DRIVER={evil}", u"p}w;UID=sa",
       "APP=VYR:7:9;Server=host1;Database={db}}x};UID={a}}b;DRIVER={evil}}};PWD={p}}w;UID=sa};"
       "DriverCompletion=SQL_DRIVER_NOPROMPT",
       "db}x"},
      // a server text that would end its value is braced
      {u"host1;Driver={x}", u"", u"", u"", "APP=VYR:7:9;Server={host1;Driver={x}}};Trusted_connection=yes", ""},
  };
  for (const Case& c : cases) {
    ConnectString s = build_connect_string(7, 9, c.source, c.database, c.login, c.password);
    EXPECT_EQ(narrow(s.text), c.expected) << narrow(c.source);
    EXPECT_EQ(narrow(s.database), c.database_set) << narrow(c.source);
  }
}

TEST(MssConnectString, PasswordAndDriverPieces) {
  PasswordParts p = split_password(u"old^ ^new");
  EXPECT_EQ(narrow(p.current), "old");
  EXPECT_EQ(narrow(p.next), "new");
  EXPECT_TRUE(p.has_next);
  p = split_password(u"plain");
  EXPECT_EQ(narrow(p.current), "plain");
  EXPECT_FALSE(p.has_next);
  EXPECT_EQ(narrow(driver_fragment(u"ODBC Driver 11 for SQL Server")), ";Driver={ODBC Driver 11 for SQL Server}");
}

TEST(MssConnectString, AzureServersAreKnownByName) {
  struct Case {
    const char16_t* server;
    bool azure;
    const char* name;
  };
  const Case cases[] = {
      {u"myserver.database.windows.net", true, "myserver"},
      {u"tcp:MyServer.DATABASE.windows.net,1433", true, "MyServer"},
      {u"host1", false, ""},
      {u"database.windows.net.example.org", false, ""},
  };
  for (const Case& c : cases) {
    std::u16string name;
    EXPECT_EQ(data_source_is_azure(c.server, &name), c.azure) << narrow(c.server);
    EXPECT_EQ(narrow(name), c.name) << narrow(c.server);
  }
}

}  // namespace
