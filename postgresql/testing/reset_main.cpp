// vyr_pg_test_reset: drops the databases test runs leave on the test bed (shared
// templates, the processes' own databases, scratch copies). ctest runs it before and
// after the PostgreSQL tests, so every run builds its templates from its own build; the
// sessions still on a database (a test's hung backend) are ended first.
#include <cstdio>
#include <string>

#include "pq.h"

using namespace vyr::pg::testing;

int main() {
  if (!testbed_configured()) {
    std::fprintf(stderr, "vyr_pg_test_reset: the PG* variables of the test bed are not set\n");
    return 1;
  }
  PqSession s(pq_conninfo("postgres"));
  if (!s.ok()) {
    std::fprintf(stderr, "vyr_pg_test_reset: %s", s.error().c_str());
    return 1;
  }
  std::string names = s.all_rows(
      "SELECT datname FROM pg_database WHERE datname LIKE 'vyrtpl\\_%' OR datname LIKE 'vyrproc\\_%' "
      "OR datname LIKE 'vyrsys\\_%' ORDER BY 1");
  if (names.rfind("ERROR:", 0) == 0) {
    std::fprintf(stderr, "vyr_pg_test_reset: %s", names.c_str());
    return 1;
  }
  int failed = 0, dropped = 0;
  size_t at = 0;
  while (at < names.size()) {
    size_t end = names.find('\n', at);
    std::string db = names.substr(at, end - at);
    at = end + 1;
    int ended = 0;
    const std::string r = drop_test_database(s, db, &ended);
    if (ended) std::printf("vyr_pg_test_reset: %s: %d sessions ended\n", db.c_str(), ended);
    if (r.empty()) {
      ++dropped;
    } else {
      std::fprintf(stderr, "vyr_pg_test_reset: %s: %s", db.c_str(), r.c_str());
      ++failed;
    }
  }
  std::printf("vyr_pg_test_reset: %d test databases dropped\n", dropped);
  return failed ? 1 : 0;
}
