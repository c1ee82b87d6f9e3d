// What the override build of the fixture compiled: each export's body, the embedded SQL,
// and the layers file and manifest it chose.
#include <cstdio>

#include "connection/fixture_connection.h"
#include "instance/fixture_instance.h"
#include "stream/fixture_stream.h"

namespace {

struct FixtureSql {
  const char* name;
  const char* text;
};

const FixtureSql kSql[] = {
#include "override_fixture_sql.inc"
};

}  // namespace

int main() {
  std::printf("open: %s\nread: %s\ndescribe: %s\n", DB_fixture_open(), DB_fixture_read(), DB_fixture_describe());
  for (const FixtureSql& sql : kSql) {
    std::printf("sql %s: %s", sql.name, sql.text);
  }
  std::printf("layers: %s\nmanifest: %s\n", VYR_FIXTURE_LAYERS, VYR_FIXTURE_MANIFEST);
  return 0;
}
