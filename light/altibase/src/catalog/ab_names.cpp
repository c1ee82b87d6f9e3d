// Names and one-value queries of the Altibase build: owner.table names without a
// database part, the DBMS's own function names, and integers read as 64-bit values that
// must fit 32 bits.
#include "catalog/ab_names.h"

#include <algorithm>
#include <cstdint>

#include "vyr/backend_api.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"
#include "vyr/light/odbc/light_session.h"

namespace vyr::altibase {

namespace {

constexpr int kFunctionNameLen = 32;

// The function codes Altibase names otherwise, "NONE" where it has no such function.
struct FunctionName {
  // Index into the array that DB_dbms_get_function_name fills, so every code listed here must stay
  // below kLightFunctionCount or the write lands outside that array.
  int code;
  const char* name;
};
// Only the differences are listed: a code that is absent, such as 5 or 13, keeps its entry from
// kLightFunctionNames. Were a code listed twice, the later entry would win.
constexpr FunctionName kAltibaseNames[] = {
    {4, "CHAR_LENGTH"}, {6, "CHR"},       {7, "LTRIM"},      {8, "RTRIM"},         {9, "SUBSTR"},
    {10, "SUBSTRB"},    {11, "NONE"},     {12, "TRANSLATE"}, {14, "CEIL"},         {18, "NONE"},
    {19, "LOG"},        {30, "NONE"},     {36, "INSTR"},     {38, "VARIANCE"},     {39, "STDDEV"},
    {45, "NONE"},       {46, "CONVERT"},  {48, "USER_NAME"}, {49, "NONE"},         {50, "SYSDATE"},
    {51, "SYSTIMESTAMP"}, {52, "NONE"},   {53, "STDDEV"},    {54, "NONE"},         {55, "VARIANCE"},
    {56, "NONE"},       {61, "NONE"},     {62, "NONE"},
};

// Gives light_parse_column_name the shape that db_column_parse_name_with takes as its parser
// argument; both column entry points below pass it.
int parse_column(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, VYRWCHAR* database,
                 VYRWCHAR* owner, VYRWCHAR* table, VYRWCHAR* column) {
  return light_parse_column_name(inst, name, default_owner, database, owner, table, column);
}

}  // namespace

int db_parse_table_name(DB_INSTANCE* inst, const VYRWCHAR* name, const VYRWCHAR* default_owner, VYRWCHAR* database,
                        VYRWCHAR* owner, VYRWCHAR* table) {
  return light_parse_table_name(inst, name, default_owner, database, owner, table, nullptr);
}

// Leaves *value untouched on every failure, so a caller may preset a default. Only the first row
// is read; further rows go unnoticed.
int db_fetch_int(DB_INSTANCE* inst, const VYRWCHAR* sql, int32_t* value) {
  if (!inst || !sql || !value) return QO_INVALID_POINTER;
  vyr::light::db_instance_xerr_clear(inst);
  // Reading into 64 bits lets the range test below see the real number: 2147483648 is reported as
  // too large, where a 32-bit read could not hold it.
  int64_t wide = 0;
  const vyr::common::CursorParam column[] = {{DB_CT_INT64, 0}};
  vyr::odbc::CliCursor cursor;
  // The first failing step skips the later ones and its code survives to the return, while close()
  // runs on either path.
  int rc = cursor.prepare(inst, nullptr, sql);
  if (rc == 0) rc = cursor.readColumnsAs(column);
  if (rc == 0) rc = cursor.execute();
  // execute() already stands on the first row, so no fetch() comes before this read.
  if (rc == 0) rc = cursor.getInt64(1, nullptr, &wide);
  cursor.close();
  if (rc != 0) return rc;
  if (wide < INT32_MIN || wide > INT32_MAX) return QO_VALUE_TOO_LARGE_FOR_CLIENT;
  *value = static_cast<int32_t>(wide);
  return 0;
}

}  // namespace vyr::altibase

extern "C" {

int DB_dbms_get_function_name(int32_t* count, VYRWCHAR*** names) {
  // The two pointers are tested apart because the count is written in between: a caller passing
  // null names still learns the count, although the return code is QO_INVALID_PARAM_VALUE.
  if (!count) return QO_INVALID_PARAM_VALUE;
  *count = kLightFunctionCount;
  if (!names) return QO_INVALID_PARAM_VALUE;
  const char* table[kLightFunctionCount];
  std::copy(kLightFunctionNames, kLightFunctionNames + kLightFunctionCount, table);
  // Must follow the copy, which would otherwise overwrite these names. Code 4, for instance, ends
  // as CHAR_LENGTH whatever the shared table holds there.
  for (const auto& f : vyr::altibase::kAltibaseNames) table[f.code] = f.name;
  return vyr::light::db_text_list_answer(table, kLightFunctionCount, vyr::altibase::kFunctionNameLen, count, names);
}

int DB_table_parse_name(DB_INSTANCE* inst, const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner,
                        VYRWCHAR* table) {
  return vyr::light::db_table_parse_name_with(inst, name, database, owner, table, vyr::altibase::db_parse_table_name);
}

int DB_column_parse_name(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                         VYRWCHAR* table, VYRWCHAR* column) {
  // The false here and the true in DB_column_parse_name_no_user are the only difference between
  // the two functions.
  return vyr::light::db_column_parse_name_with(inst, text, database, owner, table, column, false,
                                               vyr::altibase::parse_column);
}

// As above, with the connection's own user left out of the owner.
int DB_column_parse_name_no_user(DB_INSTANCE* inst, const VYRWCHAR* text, VYRWCHAR* database, VYRWCHAR* owner,
                                 VYRWCHAR* table, VYRWCHAR* column) {
  return vyr::light::db_column_parse_name_with(inst, text, database, owner, table, column, true,
                                               vyr::altibase::parse_column);
}

}  // extern "C"
