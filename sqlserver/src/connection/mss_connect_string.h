// The connect string of a SQL Server instance, built from the client's server text, the
// database, the login and the password; the driver fragment is added per attempt.
#pragma once

#include <string>
#include <string_view>

namespace vyr::sqlserver {

// Pieces of the client's server text separated by "^ ^": the server, then options and
// a failover partner.
struct DataSourceParts {
  std::u16string server;
  std::u16string application_intent;  // "APPLICATIONINTENT=...", as written
  std::u16string multi_subnet;        // "MULTISUBNETFAILOVER=...", as written
  std::u16string failover_partner;
};
DataSourceParts split_data_source(std::u16string_view data_source);

// The current password and, after "^ ^", the new one.
struct PasswordParts {
  std::u16string current;
  std::u16string next;
  bool has_next = false;
};
PasswordParts split_password(std::u16string_view password);

struct ConnectString {
  std::u16string text;      // without the driver fragment
  std::u16string database;  // the database named in it, empty when none
};

// "APP=VYR:<pid>:<tid>;Server=...;Database={...};UID={...};PWD={...}..." as the connect
// takes it. Braced values double a closing brace, so no value adds attributes of its own.
ConnectString build_connect_string(int process_id, int thread_id, std::u16string_view data_source,
                                   std::u16string_view database, std::u16string_view login,
                                   std::u16string_view password);
// The fragment of one driver name.
std::u16string driver_fragment(std::u16string_view driver);
// A value braced for a connect string, a closing brace doubled.
std::u16string connect_value(std::u16string_view value);

// The data source is an Azure SQL Database server ("<name>.database.windows.net");
// *server_name gets its first label.
bool data_source_is_azure(std::u16string_view server, std::u16string* server_name);

}  // namespace vyr::sqlserver
