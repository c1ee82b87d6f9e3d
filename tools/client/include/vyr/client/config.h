// Typed helpers of the DBTUNE, server-configuration and table-maintenance requests. Each
// answers the server's return code, or -10 when the channel fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vyr/client/client.h>
#include <vyr/dbtune_records.h>
#include <vyr/reginfo.h>
#include <vyr/server_config.h>

namespace vyr::client {

struct DbtuneRow {
  std::u16string keyword, parameter, value;
  bool operator==(const DbtuneRow& o) const {
    return keyword == o.keyword && parameter == o.parameter && value == o.value;
  }
};
// The three strings a refused import or insert answers with.
using DbtuneFailure = DbtuneRow;

int32_t dbtune_import(Client& c, const std::u16string& file, DbtuneFailure* failure = nullptr);
int32_t server_config_get(Client& c, DB_SERVER_CONFIG* out);
struct ServerConfigFailure {
  std::u16string name, value;
  int32_t number = 0;
};
int32_t server_config_load(Client& c, const DB_SERVER_CONFIG& config, ServerConfigFailure* failure = nullptr);
// "_NULL" selects every keyword or parameter.
int32_t dbtune_get_list(Client& c, const std::u16string& keyword, const std::u16string& parameter,
                        std::vector<DbtuneRow>* rows);
// Rows of one keyword go as one keyword entry.
int32_t dbtune_insert(Client& c, const std::vector<DbtuneRow>& rows, DbtuneFailure* failure = nullptr);
// The names follow the count also after a failure (count 0 then).
int32_t dbtune_get_keywords(Client& c, std::vector<std::u16string>* names);
int32_t dbtune_get_parameters(Client& c, std::vector<std::u16string>* names);
int32_t dbtune_delete_data(Client& c, const std::u16string& keyword, const std::u16string& parameter);

// Mask 0 sends no registration.
int32_t table_rebuild_index(Client& c, const std::u16string& table, int32_t mask, const DB_REGINFO* registration = nullptr);

}  // namespace vyr::client
