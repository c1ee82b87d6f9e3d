#include "vyr/cli/instance/server_config_rows.h"

#include <cstring>
#include <string>

#include "vyr/common/backend.h"
#include "vyr/common/server_config_defaults.h"
#include "vyr/common/server_config_rows.h"
#include "vyr/common/state.h"
#include "vyr/core/errlog.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::cli {

namespace {

int insert_row(const ServerConfigTable& t, DB_INSTANCE* inst, vyr::odbc::CliCursor* st, const SERVER_CONFIG_ROW& row,
               SERVER_CONFIG_PROPERTY* failed) {
  const std::u16string name = vyr::core::widen(row.name);
  t.calls->set_text(*st, 1, name);
  if (row.text)
    t.calls->set_text(*st, 2, vyr::core::wstr(row.text));
  else
    t.calls->set_null(*st, 2);
  st->setInt(3, 0, row.number);
  int rc = st->execute();
  if (rc == 0 || rc == QO_NO_MORE_ROWS) return 0;
  if (failed) {
    std::memset(failed, 0, sizeof *failed);
    vyr::core::wcopy(failed->name, 32, name);
    if (row.text) vyr::core::wcopy(failed->char_value, 512, row.text);
    failed->numeric_value = row.number;
  }
  VyrErrlog* log = ::common_state(inst)->log;
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "Error inserting following data into Server Config table:\n");
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "\tProperty name: %U\n", name.c_str());
  if (row.text) MUB_print_vyrerr(log, VYR_LOG_ERROR, "\tCharactor property value : %U\n", row.text);
  MUB_print_vyrerr(log, VYR_LOG_ERROR, "\tNumeric property value : %d\n", static_cast<int>(row.number));
  return rc;
}

}  // namespace

int db_server_config_read_rows(const ServerConfigTable& t, DB_INSTANCE* inst, bool validate_temp,
                               DB_SERVER_CONFIG* cfg) {
  const vyr::common::BackendFacts& facts = vyr::common::backend_facts();
  vyr::odbc::CliCursor st;
  int rc = t.calls->prepare(st, inst, u"SELECT prop_name, char_prop_value, num_prop_value FROM " + t.table(inst), {},
                            false);
  if (rc == 0) rc = st.execute();
  for (; rc == 0; rc = st.fetch()) {
    std::u16string name, text;
    bool name_null = false, text_null = false, number_null = false;
    int64_t number = 0;
    t.calls->text(st, 1, &name_null, &name);
    t.calls->text(st, 2, &text_null, &text);
    t.calls->int64(st, 3, &number_null, &number);
    const std::string narrow_name = vyr::core::ascii_of(name);
    bool known = true;
    for (const char* const* u = facts.server_config_unknown; u && *u; ++u)
      if (narrow_name.rfind(*u, 0) == 0) known = false;
    if (!known) continue;
    db_server_config_apply_row(cfg, narrow_name.c_str(), text_null ? nullptr : text.c_str(),
                               number_null ? 0 : static_cast<int32_t>(number), validate_temp);
  }
  return rc == QO_NO_MORE_ROWS ? 0 : rc;
}

int db_server_config_insert_rows(const ServerConfigTable& t, DB_INSTANCE* inst, const DB_SERVER_CONFIG* cfg,
                                 SERVER_CONFIG_PROPERTY* failed) {
  vyr::odbc::CliCursor st;
  const vyr::common::CursorParam params[] = {{DB_CT_NSTRING, 32}, {DB_CT_NSTRING, 512}, {DB_CT_INTEGER, 4}};
  // On a connection of its own, committed as the cursor goes: the rows are not left open
  // in the primary's transaction after the answer.
  int rc = t.connected(inst)
               ? st.prepareWithParams(inst, nullptr, t.insert_call(inst), params, vyr::common::CursorRole::kOwnTransaction)
               : QO_DB_CONNECTION_LOST;
  if (rc != 0) {
    MUB_print_vyrerr(::common_state(inst)->log, VYR_LOG_ERROR, "db_insert_server_config_table parse error.\n");
    return rc;
  }
  const vyr::common::BackendFacts& facts = vyr::common::backend_facts();
  SERVER_CONFIG_ROW row;
  for (int32_t i = 0; db_server_config_write_row(cfg, i, &row); ++i) {
    if (!db_server_config_known(facts, row.name)) continue;
    if ((rc = insert_row(t, inst, &st, row, failed)) != 0) return rc;
  }
  return 0;
}

}  // namespace vyr::cli
