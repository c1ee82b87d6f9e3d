// Updates through a stream on Informix: the set columns' markers first, the condition's
// after them, the statement prepared once and run for each row of values; no row changed
// is -1005; a failed prepare binds nothing.
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

VYRWCHAR* owned(const char16_t* text) {
  const size_t n = std::char_traits<char16_t>::length(text) + 1;
  auto* out = static_cast<VYRWCHAR*>(std::malloc(n * sizeof(VYRWCHAR)));
  std::memcpy(out, text, n * sizeof(VYRWCHAR));
  return out;
}

class InformixUpdate : public ifxtest::ScriptedStream {
 protected:
  const VYRWCHAR* columns_[2] = {u"name", u"kind"};
  DB_COLUMN_DEF defs_[2] = {};
  void SetUpDefs() {
    vyr::core::wcopy(defs_[0].name, DB_COLUMN_NAME_LEN, u"name");
    defs_[0].type = DB_CT_STRING;
    defs_[0].size = 40;
    vyr::core::wcopy(defs_[1].name, DB_COLUMN_NAME_LEN, u"kind");
    defs_[1].type = DB_CT_INTEGER;
    defs_[1].size = 4;
  }
};

TEST_F(InformixUpdate, EachRowOfValuesUpdatesTheRowsTheConditionSelects) {
  SetUpDefs();
  odbc_.expect("UPDATE ann.roads SET name = ?, kind = ? WHERE (objectid = ? AND note <> '?')");
  odbc_.on_connection(first_);
  odbc_.binds({"North", "3", "17"});
  odbc_.row_count(1);
  odbc_.next_execution();
  odbc_.binds({"<null>", "4", "18"});
  odbc_.row_count(0);
  ASSERT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads", 2, columns_,
                                        owned(u"where objectid = ? AND note <> '?'")),
            0);
  ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs_), 0);
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  int32_t id = 17;
  DB_PARAM_VALUE params[] = {{&id, 0}};
  DB_stream_set_parameter_info(stream_, 1, descs, params);
  VYRWCHAR name[41] = u"North";
  int32_t kind = 3;
  void* values[] = {name, &kind};
  int16_t indicators[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), 0);
  indicators[0] = DB_IND_NULL;
  kind = 4;
  id = 18;
  EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), QO_NO_ROWS_UPDATED) << "no row changed";
}

TEST_F(InformixUpdate, AFailedPrepareBindsNothing) {
  SetUpDefs();
  const struct {
    const char* state;
    int rc;
  } cases[] = {{"S0022", QO_COLUMN_NOEXIST}, {"42S02", QO_TABLE_NOEXIST}, {"HY000", QO_DB_IO_ERROR}};
  for (const auto& c : cases) {
    odbc_.expect("UPDATE ann.roads SET name = ?, kind = ?");
    odbc_.on_connection(first_);
    odbc_.fail_prepare(c.state, -217, "refused");
    ASSERT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads", 2, columns_, nullptr), 0);
    ASSERT_EQ(DB_stream_init_update_buffer(stream_, 2, defs_), 0);
    VYRWCHAR name[41] = u"x";
    int32_t kind = 1;
    void* values[] = {name, &kind};
    int16_t indicators[] = {DB_IND_VALUE, DB_IND_VALUE};
    EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), c.rc) << c.state;
  }
}

int32_t archived(void*, const VYRWCHAR*, DB_REGINFO* out) {
  *out = DB_REGINFO{};
  out->registration_id = 4;
  out->object_flags = 0x40000;
  return 0;
}

TEST_F(InformixUpdate, SetUpsItCannotRunSafelyAreRefused) {
  SetUpDefs();
  const VYRWCHAR* bad[] = {u"name = 1, kind"};
  EXPECT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads", 1, bad, nullptr), QO_INVALID_NAME);
  EXPECT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads x", 2, columns_, nullptr), QO_INVALID_LAYER_NAME);
  EXPECT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads", 2, columns_, owned(u"a = 1; DROP TABLE t")),
            QO_SQL_SYNTAX_ERROR);
  EXPECT_EQ(DB_stream_init_update_buffer(stream_, 2, defs_), QO_NOT_SET_UP);
  ASSERT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.roads", 2, columns_, nullptr), 0);
  VYRWCHAR name[41] = u"x";
  int32_t kind = 1;
  void* values[] = {name, &kind};
  int16_t indicators[] = {DB_IND_VALUE, DB_IND_VALUE};
  EXPECT_EQ(DB_stream_execute_update_table(stream_, indicators, values, 0), QO_NOT_SET_UP) << "no buffers yet";
  DB_COLUMN_DEF odd[2] = {defs_[0], defs_[1]};
  odd[1].type = 20;
  EXPECT_EQ(DB_stream_init_update_buffer(stream_, 2, odd), QO_INVALID_COLUMN_KIND);
  odd[1].type = DB_CT_SHAPE;
  EXPECT_EQ(DB_stream_init_update_buffer(stream_, 2, odd), QO_FUNCTION_NOT_SUPPORTED);
  // A table archived in place keeps its history: not updated until its rows are archived.
  inst_->common.hooks.registration_by_name_hook = archived;
  EXPECT_EQ(DB_stream_init_update_table(stream_, nullptr, u"ann.parcels", 2, columns_, nullptr),
            QO_FUNCTION_NOT_SUPPORTED);
}

}  // namespace
