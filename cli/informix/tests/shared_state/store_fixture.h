// An Informix instance open over the scripted driver with the engine's tables found: the
// shared-state tests' calls on the secondary connection and what it commits.
#pragma once

#include <string>
#include <vector>

#include "../ifx_scripted.h"

namespace ifxtest {

class StoreTest : public Scripted {
 protected:
  void SetUp() override {
    Scripted::SetUp();
    open_ready(user_, true);
    odbc_.reset();
  }
  int secondary() const { return first_ + 1; }
  // A routine call on the secondary connection with its bound values; a function's answer.
  void expect_call(const std::string& sql, const std::vector<std::string>& binds, const char* answer = nullptr) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(secondary());
    odbc_.binds(binds);
    if (answer) {
      odbc_.column("(expression)", SQL_INTEGER, 10, 0, true);
      odbc_.row({answer});
    }
  }
  void expect_on(const std::string& sql, int on) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(on);
  }
  std::string commit() const { return "commit " + std::to_string(secondary()) + ";"; }
  std::string rollback() const { return "rollback " + std::to_string(secondary()) + ";"; }

  const char* user_ = "editor1";
};

}  // namespace ifxtest
