/*
 * Turns the client's server text, database, login and password into connect string text, with no
 * ODBC calls and no state kept between calls. build_connect_string splits the server and password
 * texts itself and braces values through connect_value; db_connect runs the same splits separately
 * to learn the failover partner and the old password. It then appends one driver_fragment per
 * attempt.
 */
#include "connection/mss_connect_string.h"

namespace vyr::sqlserver {

namespace {

constexpr std::u16string_view kSeparator = u"^ ^";
constexpr std::u16string_view kApplicationIntent = u"APPLICATIONINTENT=";
constexpr std::u16string_view kMultiSubnet = u"MULTISUBNETFAILOVER=";
constexpr std::u16string_view kAzureSuffix = u".database.windows.net";

// Folds ASCII letters only, independent of the locale, which is enough for the keywords and the
// host suffix compared here.
char16_t upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool starts_with_nocase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (upper(text[i]) != upper(prefix[i])) return false;
  return true;
}

bool ends_with_nocase(std::u16string_view text, std::u16string_view suffix) {
  // The length test has to come first: for a shorter text the subtraction would wrap around and
  // substr would throw.
  return text.size() >= suffix.size() && starts_with_nocase(text.substr(text.size() - suffix.size()), suffix);
}

// "Server=tcp:<s>" when a port follows a comma, else "Server=<s>"; the partner likewise.
std::u16string server_value(std::u16string_view server) {
  // A comma marks a port: db1,1433 becomes tcp:db1,1433, while db1 stays as it is.
  std::u16string out = server.find(u',') != std::u16string_view::npos ? u"tcp:" : u"";
  out += server;
  return out;
}

// A plain server text stays as written; one that could end the value is braced.
std::u16string server_text(std::u16string_view server) {
  // Tested with the prefix already in place, so that braces enclose the whole value: a;b,1 becomes
  // {tcp:a;b,1}.
  std::u16string value = server_value(server);
  for (char16_t c : value)
    if (c == u';' || c == u'{' || c == u'}') return connect_value(value);
  return value;
}

}  // namespace

// Pieces after the server are told apart by prefix, so their order is free; of two of the same
// kind the later wins. "A^ ^APPLICATIONINTENT=ReadOnly^ ^B" gives server A, that intent as written
// and partner B.
DataSourceParts split_data_source(std::u16string_view data_source) {
  DataSourceParts parts;
  size_t at = data_source.find(kSeparator);
  parts.server = data_source.substr(0, at);
  while (at != std::u16string_view::npos) {
    size_t from = at + kSeparator.size();
    at = data_source.find(kSeparator, from);
    std::u16string_view piece = data_source.substr(from, at == std::u16string_view::npos ? at : at - from);
    if (starts_with_nocase(piece, kApplicationIntent))
      parts.application_intent = piece;
    else if (starts_with_nocase(piece, kMultiSubnet))
      parts.multi_subnet = piece;
    else
      parts.failover_partner = piece;
  }
  return parts;
}

// Splits at the first separator only. has_next tells a password without a separator from one whose
// second part is empty.
PasswordParts split_password(std::u16string_view password) {
  PasswordParts parts;
  size_t at = password.find(kSeparator);
  parts.current = password.substr(0, at);
  if (at != std::u16string_view::npos) {
    parts.next = password.substr(at + kSeparator.size());
    parts.has_next = true;
  }
  return parts;
}

std::u16string connect_value(std::u16string_view value) {
  std::u16string out = u"{";
  for (char16_t c : value) {
    out += c;
    // The driver reads a doubled brace as one character of the value, so a}b;c is sent as
    // {a}}b;c}.
    if (c == u'}') out += u'}';
  }
  out += u'}';
  return out;
}

// Starts with the semicolon because build_connect_string leaves none at the end of its text.
std::u16string driver_fragment(std::u16string_view driver) { return u";Driver=" + connect_value(driver); }

ConnectString build_connect_string(int process_id, int thread_id, std::u16string_view data_source,
                                   std::u16string_view database, std::u16string_view login,
                                   std::u16string_view password) {
  DataSourceParts parts = split_data_source(data_source);
  ConnectString out;
  std::string app = "APP=VYR:" + std::to_string(process_id) + ":" + std::to_string(thread_id) + ";";
  out.text.assign(app.begin(), app.end());
  out.text += u"Server=" + server_text(parts.server);
  if (!parts.failover_partner.empty()) out.text += u";Failover_Partner=" + server_text(parts.failover_partner);
  // The literal text null=database counts as no database, so neither the string nor out.database
  // names one.
  if (!database.empty() && database != u"null=database") {
    out.text += u";Database=" + connect_value(database);
    out.database = database;
  }
  // A Windows account (a backslash in the name) or no user: the process's own login.
  if (!login.empty() && login.find(u'\\') == std::u16string_view::npos) {
    out.text += u";UID=" + connect_value(login);
    PasswordParts pw = split_password(password);
    if (!password.empty()) {
      // During a password change PWD carries the new password, while db_connection_open passes the
      // old one as an attribute. An empty password leaves PWD out altogether.
      out.text += u";PWD=" + connect_value(pw.has_next ? pw.next : pw.current);
      if (!pw.has_next) out.text += u";DriverCompletion=SQL_DRIVER_NOPROMPT";
    }
  } else {
    out.text += u";Trusted_connection=yes";
  }
  if (!parts.application_intent.empty()) out.text += u";" + parts.application_intent;
  if (!parts.multi_subnet.empty()) out.text += u";" + parts.multi_subnet;
  return out;
}

bool data_source_is_azure(std::u16string_view server, std::u16string* server_name) {
  // Port and tcp: prefix are cut off before the suffix is compared:
  // tcp:abc.database.windows.net,1433 gives abc. On false *server_name is left untouched.
  std::u16string_view host = server.substr(0, server.find(u','));
  if (starts_with_nocase(host, u"tcp:")) host.remove_prefix(4);
  if (!ends_with_nocase(host, kAzureSuffix)) return false;
  if (server_name) *server_name = host.substr(0, host.find(u'.'));
  return true;
}

}  // namespace vyr::sqlserver
