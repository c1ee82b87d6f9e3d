// The engine's XML catalogue procedures as installed, held to the calls that bind them:
// each call's markers are the procedure's inputs then its outputs, in count and order.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shared_state/routine_texts.h"

namespace {

struct Contract {
  const char* procedure;
  const char* call;  // as the XML code sends it
  size_t inputs, outputs;
};

TEST(Db2XmlRoutineContracts, EachCallBindsTheProceduresParametersInTheirOrder) {
  const std::vector<db2test::Routine> routines =
      db2test::load_routines(std::string(VYR_DB2_SQL_DIR) + "/instance", "routines.list");
  const Contract contracts[] = {
      {"vyr_xmlcols_ins", "call VYR.vyr_xmlcols_ins (?,?,?,?,?,?,?,?,?)", 6, 3},
      {"vyr_xmlcols_upd", "call VYR.vyr_xmlcols_upd (?,?,?,?,?,?,?)", 5, 2},
      {"vyr_xmlcols_del", "call VYR.vyr_xmlcols_del (?,?,?) ", 1, 2},
      {"vyr_xmlidx_ins", "call VYR.vyr_xmlidx_ins (?, ?, ?, ?, ?, ?, ?) ", 4, 3},
      {"vyr_xmlidx_upd", "call VYR.vyr_xmlidx_upd (?, ?, ?, ?, ?)", 3, 2},
      {"vyr_xmlidx_del", "call VYR.vyr_xmlidx_del (?, ?,?,?)", 2, 2},
      {"vyr_xmlidxtag_ins", "call VYR.vyr_xmlidxtag_ins (?, ?, ?, ?, ?, ?, ?, ?, ? )", 6, 3},
      {"vyr_xmlidxtag_upd", "call VYR.vyr_xmlidxtag_upd (?, ?, ?, ?, ?, ?, ? )", 5, 2},
      {"vyr_xmlidxtag_del", "call VYR.vyr_xmlidxtag_del (?,?,?,?)", 2, 2},
  };
  for (const Contract& c : contracts) {
    SCOPED_TRACE(c.procedure);
    const db2test::Routine* found = nullptr;
    for (const db2test::Routine& r : routines)
      if (!r.retired && db2test::upper(r.name) == db2test::upper(c.procedure)) found = &r;
    ASSERT_NE(found, nullptr);
    size_t markers = 0;
    for (const char* p = c.call; *p; ++p) markers += *p == '?';
    ASSERT_EQ(found->params.size(), markers);
    ASSERT_EQ(c.inputs + c.outputs, markers);
    for (size_t i = 0; i < markers; ++i)
      EXPECT_EQ(found->params[i].mode, i < c.inputs ? "IN" : "OUT") << found->params[i].name;
    // The result code and the message close every call.
    EXPECT_EQ(found->params[markers - 2].type, "INTEGER");
    EXPECT_EQ(found->params[markers - 1].type.rfind("VARCHAR", 0), 0u);
  }
}

}  // namespace
