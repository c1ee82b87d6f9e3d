// What the Netezza build answers about its DBMS without a statement: identity, the
// function-name and keyword tables, qualification rules, identifier checks, the
// SQLSTATE table and the geometry type numbers of its catalogue.
#include <cstdlib>
#include <string>

#include "../nz_scripted.h"
#include "vyr/backend_api.h"
#include "vyr/backend/layers.h"

namespace {

using nztest::N;

// Pins the fixed answers of the back-end to exact values, so a change to one of its tables shows
// up here. Most tests call the functions directly without a connection; the last two open a
// scripted one through the fixture. Name lists come back as an array of separately allocated
// strings that the caller owns, so each test that gets one frees the strings first and then the
// array.
void free_list(VYRWCHAR** list, int32_t count) {
  for (int32_t i = 0; i < count; ++i) std::free(list[i]);
  std::free(list);
}

TEST(NzDbms, IdentityAndQualifyRules) {
  EXPECT_EQ(DB_dbms_get_id(), 13);
  EXPECT_EQ(DB_dbms_get_properties(), 111);
  char name[16];
  // Filling the buffer first shows that the call writes its own terminator; without it the string
  // comparison would run on into the x characters.
  std::memset(name, 'x', sizeof name);
  EXPECT_EQ(DB_dbms_get_name(name), 0);
  EXPECT_STREQ(name, "Netezza");
  int32_t rules = 0;
  VYRWCHAR separators[4] = {};
  EXPECT_EQ(DB_dbms_get_qualify_rules(&rules, separators), 0);
  EXPECT_EQ(rules, 63);
  EXPECT_EQ(N(separators), "...");
}

TEST(NzDbms, FunctionNamesAreNetezzasWhereTheyDiffer) {
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_dbms_get_function_name(&count, &names), 0);
  // Stops the test on a wrong size, because the cases below index the list up to 65.
  ASSERT_EQ(count, 66);
  struct Case {
    int code;
    const char* name;
  };
  const Case cases[] = {{0, "UPPER"},      {2, "NONE"},   {4, "LENGTH"},      {6, "CHR"},   {14, "CEIL"},
                        {19, "NUMERIC_LOG"}, {36, "STRPOS"}, {48, "CURRENT_USER"}, {61, "\\"}, {62, "NONE"},
                        {65, "||"}};
  for (const Case& c : cases) EXPECT_EQ(N(names[c.code]), c.name) << c.code;
  free_list(names, count);
  EXPECT_EQ(DB_dbms_get_function_name(&count, nullptr), QO_INVALID_PARAM_VALUE);
  // The count is not reset in between, so this shows that the refused call does not leave another
  // value in it.
  EXPECT_EQ(count, 66);
}

TEST(NzDbms, ReservedWordsInTheirOrder) {
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_dbms_get_reserved_keyword_list(&count, &names), 0);
  ASSERT_EQ(count, 175);
  EXPECT_EQ(N(names[0]), "ABORT");
  EXPECT_EQ(N(names[count - 1]), "XMIN");
  // The two entries that carry their punctuation.
  bool comma = false, point = false;
  // The comma and the full stop belong to the expected words, so a list with tidied entries fails.
  // Their position is left open.
  for (int32_t i = 0; i < count; ++i) {
    comma = comma || N(names[i]) == "CREATEXID,";
    point = point || N(names[i]) == "DELETEXID.";
  }
  EXPECT_TRUE(comma && point);
  free_list(names, count);
}

TEST(NzDbms, IdentifierCheck) {
  struct Case {
    const char16_t* name;
    int rc;
  };
  // A dot, a dollar sign and an underscore pass inside a name, while a hash or a blank does not. A
  // leading underscore, digit or hyphen is refused, and the empty name is accepted. The instance
  // may be null for this check.
  const Case cases[] = {
      {u"abc", 0}, {u"a.b", 0}, {u"a$b", 0}, {u"a_b", 0}, {u"", 0}, {u"a", 0},
      {u"a#b", QO_INVALID_NAME}, {u"_abc", QO_INVALID_NAME}, {u"1abc", QO_INVALID_NAME},
      {u"-ab", QO_INVALID_NAME}, {u"a b", QO_INVALID_NAME},
  };
  for (const Case& c : cases) EXPECT_EQ(DB_check_identifier(nullptr, c.name), c.rc) << N(c.name);
}

TEST(NzDbms, SqlstateTableIsExact) {
  struct Case {
    const char16_t* state;
    int32_t native;
    int rc;
  };
  // The state decides, not the native code: 42000 gives the same result with 0 and with 3523. The
  // last rows show states that end in the general I/O error.
  const Case cases[] = {
      {u"42S01", 0, QO_OBJECT_EXISTS},     {u"42S02", 7, QO_TABLE_NOEXIST},    {u"42S21", 0, QO_COLUMN_EXISTS},
      {u"42S22", 0, QO_COLUMN_NOEXIST},    {u"42502", 0, QO_NO_PERMISSIONS},  {u"28000", 0, QO_INVALID_USER},
      {u"IM002", 0, QO_DATASOURCE_UNUSABLE}, {u"08S01", 0, QO_DB_CONNECTION_LOST},
      {u"08004", 0, QO_DB_CONNECTION_LOST}, {u"42000", 0, QO_DB_IO_ERROR},     {u"42000", 3523, QO_DB_IO_ERROR},
      {u"23505", 0, QO_DB_IO_ERROR},       {u"HY000", 0, QO_DB_IO_ERROR},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vyr::netezza::db_cli_map_sqlstate(c.state, c.native), c.rc) << N(c.state) << " " << c.native;
}

TEST(NzDbms, GeometryTypeNumbers) {
  struct ToCode {
    int32_t flags;
    int32_t code;
  };
  // The code is the kind plus 1000 for bit 0x10000 and 2000 for bit 0x80000. So 0x40010 | 0x90000
  // is 6 + 1000 + 2000 = 3006. Several kinds at once, as in 0x16, give kind 0.
  const ToCode to_code[] = {
      {0x2, 1},           {0x4, 2},       {0x8, 2},           {0x10, 3},     {0x40002, 4},
      {0x40004, 5},       {0x40010, 6},   {0x40004 | 0x10000, 1005},     {0x10 | 0x80000, 2003},
      {0x40010 | 0x90000, 3006},          {0x16, 0},          {0, 0},        {0x10000, 1000},
  };
  for (const ToCode& c : to_code) {
    // No case expects -1, so an output left unwritten fails.
    int32_t code = -1;
    vyr::netezza::db_eflags_to_geometry_type(c.flags, &code);
    EXPECT_EQ(code, c.code) << std::hex << c.flags;
  }
  // Here the code is the input and the flags are the expected result, though the fields keep their
  // order. Kind 0 opens up to all kinds, so 1000 gives 0x40016 | 0x10000 = 0x50016. The way back
  // is not an exact inverse: 7 gives the same flags as 0, and codes out of range such as 8, 4000
  // or -1 give 0.
  const ToCode to_flags[] = {
      {0x2, 1},        {0x4, 2},        {0x10, 3},       {0x40002, 4},    {0x40004, 5},   {0x40010, 6},
      {0x40016, 0},    {0x40016, 7},    {0x50016, 1000}, {0xC0016, 2000}, {0xD0016, 3000}, {0xD0010, 3006},
      {0x10002, 1001}, {0x80004, 2002}, {0, 1008},       {0, 8},          {0, 4000},      {0, -1},
  };
  for (const ToCode& c : to_flags) {
    int32_t flags = -1;
    vyr::netezza::db_geometry_type_to_eflags(c.code, &flags);
    EXPECT_EQ(flags, c.flags) << c.code;
  }
}

using NzCatalog = nztest::Scripted;

TEST_F(NzCatalog, CurrentDatabaseIsTheOnlyOne) {
  open_ready();
  VYRWCHAR name[LIGHT_NAME_LEN] = {};
  DB_database_get_current(inst_, name);
  EXPECT_EQ(N(name), "GISDB");
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  ASSERT_EQ(DB_database_list(inst_, &count, &names), 0);
  // The first entry is read next, so a wrong count has to stop the test here.
  ASSERT_EQ(count, 1);
  EXPECT_EQ(N(names[0]), "GISDB");
  free_list(names, count);
}

TEST_F(NzCatalog, NoSpatialIndexIsDescribed) {
  open_ready();
  SPATIAL_INDEX_INFO info;
  // The filler bytes prove that the record is written although the call returns an error.
  std::memset(&info, 0x5a, sizeof info);
  EXPECT_EQ(DB_table_describe_spatial_index(inst_, u"GIS.ROADS", u"SHAPE", &info), QO_INDEX_NOEXIST);
  EXPECT_EQ(info.index_name[0], 0);
  // An empty extent has its minimum far above its maximum, so the two checks expect opposite
  // signs.
  EXPECT_DOUBLE_EQ(info.minx, 9.999e35);
  EXPECT_DOUBLE_EQ(info.maxm, -9.999e35);
}

}  // namespace
