// Deleting an XML index definition on the real server: one any XML column still uses
// is refused as in use (-336) before the DBMS is asked, not by a failed statement; one
// no column uses goes.
#include <cstdlib>
#include <memory>
#include <string>

#include "engine_db.h"
#include "vyr/backend/instance_admin.h"
#include "vyr/backend/xml.h"
#include "vyr/errors.h"

namespace vyr::pg::testing {
namespace {

class XmlIndexDelete : public EngineDbTest<1> {
 protected:
  void SetUp() override {
    EngineDbTest<1>::SetUp();
    ed_ = std::make_unique<Session>(db_->name(), "editor1", editor_password().c_str());
    ASSERT_TRUE(ed_->ok());
    ASSERT_EQ(q("INSERT INTO vyr.vyr_table_registry (registration_id, database_name, owner, schema, table_name, "
                "object_flags, registration_date) VALUES (4, 'db', 'editor1', 'editor1', 'docs', 0, 0)"),
              "");
  }
  void TearDown() override {
    ed_.reset();
    EngineDbTest<1>::TearDown();
  }
  std::string ed(const std::string& sql) { return pq_exec(pq_conninfo(db_->name(), "editor1"), sql); }
  std::unique_ptr<Session> ed_;
};

TEST_F(XmlIndexDelete, StaysWhileAnyColumnUsesIt) {
  struct Case {
    int using_columns;
    int rc;
    const char* left;  // definitions left
  } cases[] = {
      {0, 0, "0"},
      {1, QO_XML_INDEX_SHARED, "1"},
      {2, QO_XML_INDEX_SHARED, "1"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.using_columns) + " using columns");
    ASSERT_EQ(q("DELETE FROM vyr.vyr_xml_columns; DELETE FROM vyr.vyr_xml_indexes"), "");
    const std::string id = ed("SELECT vyr.VYR_xml_indexes_def_insert('ix_a', 'editor1', 1, 'd')");
    ASSERT_GT(std::atoi(id.c_str()), 0) << id;
    for (int i = 0; i < k.using_columns; ++i) {
      const std::string col = ed("SELECT vyr.VYR_xml_columns_def_insert(4, 'doc" + std::to_string(i) + "', " + id +
                                 ", 10, 'K', 3)");
      ASSERT_GT(std::atoi(col.c_str()), 0) << col;
    }
    EXPECT_EQ(k.rc, DB_xmlindex_delete(ed_->get(), u"ix_a"));
    // The deletion is seen, and its locks are given back, once the session commits.
    ASSERT_EQ(0, DB_trans_def_commit(ed_->get()));
    EXPECT_EQ(q("SELECT count(*) FROM vyr.vyr_xml_indexes"), k.left);
  }
}

}  // namespace
}  // namespace vyr::pg::testing
