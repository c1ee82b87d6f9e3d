// A client's requests that name a table too long for the light build's name records:
// the server answers -56 and the build sends no statement for them (the bed's script
// holds the session's statements only, so a statement on a cut name fails the case).
// A build's road file includes this after server_e2e_fixture.h; its bed scripts
// "LongNamesOn<bed>.RefusedBeforeAnyStatement" as a session of editor1.
#pragma once

#include <string>

#include <vyr/client/table.h>

namespace {

class VYR_ON_BED(LongNames) : public VYR_ON_BED(Server) {
 protected:
  VYR_ON_BED(LongNames)() { need({"DB_table_get_dbms_metadata", "DB_table_get_permissions"}); }
};

TEST_F(VYR_ON_BED(LongNames), RefusedBeforeAnyStatement) {
  ThreadServer s;
  start_as(s, "editor1");
  Client c(s.client());
  // Short enough for the requests' texts (193 characters), too long for the parts: cut to
  // 159 and 31 characters, each would name a table of another.
  const std::u16string table = u"editor1." + std::u16string(170, u'p'), owner = std::u16string(40, u'o') + u".roads";
  for (const std::u16string& name : {table, owner}) {
    vyr::client::TableMetadata metadata;
    EXPECT_EQ(QO_NAME_TOO_LONG, vyr::client::table_get_dbms_metadata(c, name, 0, &metadata));
    int32_t mask = -1;
    EXPECT_EQ(QO_NAME_TOO_LONG, vyr::client::table_get_permissions(c, name, &mask));
    EXPECT_EQ(0, mask);
  }
  ASSERT_EQ(0, c.disconnect());
  EXPECT_EQ(0, s.join());
}

}  // namespace
