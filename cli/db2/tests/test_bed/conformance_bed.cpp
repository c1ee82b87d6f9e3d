// The back-end conformance suite's DB2 over the scripted ODBC driver: the cases of
// exports the build does not offer yet are skipped by its manifest.
#include <memory>
#include <set>
#include <string>

#include "vyr/backend/dbms_facts.h"
#include "vyr/testing/backend_under_test.h"
#include "vyr_test_paths.h"

namespace {

class Db2UnderTest final : public vyr::testing::BackendUnderTest {
 public:
  bool SetUp(std::string* why) override {
    bool read = false;
    unsupported_ = vyr::testing::read_unsupported_manifest(vyr_test_path(VYR_BACKEND_MANIFEST), &read);
    if (!read) {
      *why = "the back-end's manifest could not be read";
      return false;
    }
    // The build answers the server's questions of it before any connection.
    DB_SERVER_FACTS facts{};
    if (DB_dbms_get_server_facts(&facts) != 0) {
      *why = "no server facts";
      return false;
    }
    return true;
  }
  // No instance opens on this bed yet: every case that opens one needs an export the
  // manifest lists.
  DB_INSTANCE* Connect() override { return nullptr; }
  DB_INSTANCE* ConnectEditor(int32_t) override { return nullptr; }
  void DisconnectAll() override {}
  const std::set<std::string>& unsupported() const override { return unsupported_; }
  int64_t CountRows(const std::string&, int32_t) override { return -1; }

 private:
  std::set<std::string> unsupported_;
};

}  // namespace

std::unique_ptr<vyr::testing::BackendUnderTest> vyr::testing::make_backend_under_test() {
  return std::make_unique<Db2UnderTest>();
}
