#include "tables/db2_text_indexes.h"

#include <span>
#include <string>
#include <vector>

#include "connection/db2_errors.h"
#include "connection/db2_instance.h"
#include "tables/db2_table_names.h"
#include "vyr/backend_api.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/odbc/cli_cursor.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;
using vyr::common::CursorParam;
using vyr::common::CursorRole;
using vyr::common::ParamDirection;

// The procedures' message output, which the engine does not read.
constexpr int32_t kMessageChars = 1024;
// The widest text source a call names: a qualified table and its column.
constexpr int32_t kSourceChars = 260;
// The options a keyword's parameters may add up to.
constexpr int32_t kOptionChars = 2048;

// The keyword's full-text parameters, in the order their options follow the code page.
struct FullTextOption {
  int32_t param;
  const char16_t* word;
};
constexpr int32_t kFullTextCcsid = 50;
constexpr FullTextOption kFullTextOptions[] = {{49, u"LANGUAGE"},
                                               {45, u"UPDATE FREQUENCY"},
                                               {46, u"UPDATE MINIMUM"},
                                               {47, u"COLLECTION DIRECTORY"},
                                               {48, u"ADMINISTRATION TABLES IN"}};

// One Text Search procedure: its inputs bound in order, then the message output.
int text_search_call(DB_INSTANCE* inst, const char16_t* sql, const std::vector<std::pair<Text, int32_t>>& inputs,
                     CursorRole role) {
  std::vector<CursorParam> params;
  for (const auto& in : inputs) params.push_back({DB_CT_NSTRING, in.second, ParamDirection::kInput});
  params.push_back({DB_CT_NSTRING, kMessageChars, ParamDirection::kOutput});
  vyr::odbc::CliCursor st;
  int rc = st.prepareCall(inst, nullptr, sql, std::span<const CursorParam>(params), false, role);
  for (size_t i = 0; rc == 0 && i < inputs.size(); ++i) rc = st.setWString(int(i + 1), 0, inputs[i].first.c_str());
  if (rc == 0) rc = st.execute();
  if (rc == QO_NO_MORE_ROWS) rc = 0;
  if (rc != 0) db_instance_set_cursor_xerr(inst, st.lastError());
  return rc;
}

Text upper(const VYRWCHAR* s) {
  Text out = vyr::core::wstr(s);
  for (char16_t& c : out) c = vyr::core::ascii_upper(c);
  return out;
}

// The keyword's full-text options: "CODEPAGE <ccsid>" first, then each further one set.
int full_text_options(DB_INSTANCE* inst, const DB_REGINFO* registration, const VYRWCHAR* keyword, Text* out) {
  out->clear();
  if (!keyword || !keyword[0]) return 0;
  DB_DBTUNE_KEYWORD* k = nullptr;
  if (int rc = vyr::common::db_dbtune_get_keyword(inst, registration ? registration->object_flags : 0, keyword, &k))
    return rc;
  // The DEFAULTS rows alone do not make a keyword DBTUNE holds.
  if (!vyr::common::db_dbtune_keyword_found(k, keyword)) return QO_DBTUNE_KEYWORD_NOTFOUND;
  auto value = [k](int32_t param) { return vyr::core::wstr(vyr::common::db_dbtune_param_get_string(k, param)); };
  if (const Text ccsid = value(kFullTextCcsid); !ccsid.empty()) *out = u"CODEPAGE " + ccsid;
  for (const FullTextOption& o : kFullTextOptions)
    if (const Text v = value(o.param); !v.empty()) *out += u" " + Text(o.word) + u" " + v;
  return out->size() > size_t(kOptionChars) ? int(QO_NAME_TOO_LONG) : 0;
}

}  // namespace

int db_text_index_create(DB_INSTANCE* inst, const VYRWCHAR* index, const VYRWCHAR* column, const VYRWCHAR* table,
                         const DB_REGINFO* registration, const VYRWCHAR* keyword) {
  if (!inst || !index || !column || !table) return QO_INVALID_POINTER;
  try {
    const Text name = vyr::core::wstr(index);
    if (name.size() > kTextIndexNameChars) return QO_NAME_TOO_LONG;
    const Text owner_table = upper(table), col = upper(column);
    // Text Search reads the source as names: each part must be one DB2 takes as written.
    if (!db_table_name_as_given(owner_table) || col.empty() || db_statement_part(col) != col) return QO_INVALID_NAME;
    Text options;
    if (int rc = full_text_options(inst, registration, keyword, &options)) return rc;
    const Text user = vyr::core::wstr(inst->current_user);
    return text_search_call(inst, u"CALL SYSPROC.SYSTS_CREATE(?, ?, ?, ?, '', ?)",
                            {{user, 128},
                             {name, int32_t(kTextIndexNameChars)},
                             {owner_table + u"(" + col + u")", kSourceChars},
                             {options, kOptionChars}},
                            CursorRole::kAutonomous);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_text_index_update(DB_INSTANCE* inst, const VYRWCHAR* index) {
  if (!inst || !index) return QO_INVALID_POINTER;
  try {
    const Text name = vyr::core::wstr(index);
    if (name.size() > kTextIndexNameChars) return QO_NAME_TOO_LONG;
    return text_search_call(inst, u"CALL SYSPROC.SYSTS_UPDATE(?, ?, '', '', ?)",
                            {{vyr::core::wstr(inst->current_user), 128}, {name, int32_t(kTextIndexNameChars)}},
                            CursorRole::kAutonomous);
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

int db_text_index_drop(DB_INSTANCE* inst, const Db2ObjectName& index) {
  // On the primary connection: the table's drop runs there in the same unit of work.
  return text_search_call(inst, u"CALL SYSPROC.SYSTS_DROP(?, ?, '', ?)", {{index.schema, 128}, {index.name, 128}},
                          CursorRole::kPrimary);
}

}  // namespace vyr::db2
