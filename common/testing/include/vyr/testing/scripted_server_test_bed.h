// What every test bed over the scripted ODBC driver answers alike: no DBMS runs there,
// so there is no plain SQL, no session of a user, no table to make or count; the
// accounts are the scripted driver's. A back-end's scripted bed adds its data source,
// its DBMS identity and the statements of the cases it scripts.
#pragma once

#include <cctype>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vyr/testing/server_test_bed.h"

namespace vyr::testing {

// No DBMS to connect to.
class NoScriptedSession : public BedSession {
 public:
  bool ok() const override { return false; }
  std::string error() const override { return "no sessions on the scripted bed"; }
  std::string sql(const std::string&) override { return "ERROR: no plain SQL on the scripted bed"; }
};

class ScriptedServerTestBed : public ServerTestBed {
 public:
  // manifest_path: the back-end's list of exports it does not offer.
  explicit ScriptedServerTestBed(const std::string& manifest_path) {
    unsupported_ = read_unsupported_manifest(manifest_path, &manifest_read_);
  }

  std::string admin_user() const override { return "vyr"; }
  std::string password(const std::string& user) const override { return user + "-secret"; }

  std::string admin_sql(const std::string&) override { return "ERROR: no plain SQL on the scripted bed"; }
  std::string user_sql(const std::string&, const std::string&) override {
    return "ERROR: no plain SQL on the scripted bed";
  }
  std::unique_ptr<BedSession> open_session(const std::string&) override {
    return std::make_unique<NoScriptedSession>();
  }
  std::string make_table(const std::string&, const std::string&,
                         const std::vector<std::pair<std::string, std::string>>&) override {
    return "ERROR: no tables on the scripted bed";
  }
  // The engine keeps no tables of its own where the driver is scripted.
  int64_t count_rows(const std::string&, const std::string&) override { return -1; }

  bool engine_in_dbms() const override { return false; }
  int32_t connection_properties() const override { return 0; }
  const std::set<std::string>& unsupported() const override { return unsupported_; }

 protected:
  // A name folded to upper case, as a DBMS folds an unquoted identifier.
  static std::string upper(std::string name) {
    for (char& ch : name) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return name;
  }
  // False, with the reason, when the manifest could not be read.
  bool manifest_read(std::string* why) const {
    if (!manifest_read_) *why = "the back-end's manifest could not be read";
    return manifest_read_;
  }

 private:
  std::set<std::string> unsupported_;
  bool manifest_read_ = false;
};

}  // namespace vyr::testing
