// The exports this build answers from its manifest, through the table the generator
// wrote beside them: each answers its code at once and none writes a trace line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vyr/common/unsupported_exports.h"
#include "vyr/errors.h"

namespace {

using Call = int64_t (*)(void*, void*, void*, void*, void*, void*, void*, void*);

// The name is compared as text, not by address, and the result points into the table itself, so
// nothing is to be freed. A null result means the table has no such name, which the last check of
// this file relies on.
const UnsupportedExport* find(const char* name) {
  size_t count = 0;
  const UnsupportedExport* table = vyr_unsupported_exports(&count);
  for (size_t i = 0; i < count; ++i)
    if (std::string(table[i].name) == name) return &table[i];
  return nullptr;
}

TEST(AbUnsupported, EveryManifestExportAnswersItsCodeWithoutATraceFamily) {
  size_t count = 0;
  const UnsupportedExport* table = vyr_unsupported_exports(&count);
  // Without this floor an empty or cut-off table would let the loop below pass with nothing
  // checked.
  ASSERT_GT(count, 400u);
  for (size_t i = 0; i < count; ++i) {
    const UnsupportedExport& e = table[i];
    EXPECT_EQ(e.family, nullptr) << e.name;
    EXPECT_EQ(e.first, UNSUPPORTED_FIRST_OTHER) << e.name;
    // Null goes in for every argument, so an entry has to give its answer without using what it is
    // passed.
    int64_t r = reinterpret_cast<Call>(e.function)(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                   nullptr);
    // A 32-bit result is defined in the low half of r only, so it is narrowed before the
    // comparison, which also keeps the sign of a negative code.
    if (e.result == UNSUPPORTED_RESULT_32) EXPECT_EQ(static_cast<int32_t>(r), e.code) << e.name;
    // A pointer result is compared over its whole width and has to be null.
    if (e.result == UNSUPPORTED_RESULT_POINTER) EXPECT_EQ(r, 0) << e.name;
  }
}

// The administration program's entries answer as the Teradata build's do.
TEST(AbUnsupported, AdministrationEntriesAnswerTheTeradataCodes) {
  struct Case {
    const char* name;
    // A code of 0 is an answer too: the export is in the table but reports success or "no" instead
    // of a refusal.
    int64_t code;
  };
  const Case cases[] = {
      {"DBS_lock_and_process_tables_purge", QO_FUNCTION_NOT_SUPPORTED},
      {"DBS_registration_get_by_id", QO_FUNCTION_NOT_SUPPORTED},
      {"DB_instance_instancename_exists", 0},
      {"DB_instance_has_connections", QO_FUNCTION_NOT_SUPPORTED},
      {"DB_initialize_new_thread", 0},
      {"DB_table_is_support_table", 0},
      {"DB_is_first_layer", 0},
      {"DB_stream_reset_previous_blob", 0},
      {"DB_stream_reset_reset_blob", 0},
      {"DB_states_def_delete", QO_FUNCTION_NOT_SUPPORTED},
      {"DB_xml_alter_index", QO_FUNCTION_NOT_SUPPORTED},
      {"DB_sql_append_constraint", QO_FUNCTION_NOT_SUPPORTED},
  };
  for (const Case& c : cases) {
    const UnsupportedExport* e = find(c.name);
    // The assertion ends the test on a missing name, before e is dereferenced.
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->code, c.code) << c.name;
  }
  // This name must stay out of the table, because the build has a real function for it, which
  // fixed_test.cpp calls for the connected user's name.
  EXPECT_EQ(find("DB_instance_get_schema_name"), nullptr) << "answered by code";
}

}  // namespace
