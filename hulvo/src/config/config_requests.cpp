// Handlers of the DBTUNE, server-configuration and table-maintenance requests and their
// part of the request table. Each reads all of its arguments before it answers.
#include <cstring>

#include <vyr/chan/channel.h>
#include <vyr/chan/logfile_codecs.h>
#include <vyr/chan/records.h>
#include <vyr/core/dbtune.h>
#include <vyr/errors.h>

#include "config/svr_config.h"
#include "core/svr_reply.h"
#include "core/svr_request_io.h"

namespace {

#define DBTUNE_FILE_BOUND 513  // 512 characters and the terminator
#define DBTUNE_NAME_BOUND 33
#define TABLE_BOUND 227

// "_NULL" stands for an absent name.
void null_name_to_empty(VYRWCHAR* name) {
  static const VYRWCHAR kNull[] = u"_NULL";
  if (std::memcmp(name, kNull, sizeof kNull) == 0) name[0] = 0;
}

int32_t send_dbtune_error(SVR_HANDLE* h, const DBTUNE_ERROR_INFO& e) {
  WRITE_RESULT(CH_write_nstring(h->channel, e.keyword));
  WRITE_RESULT(CH_write_nstring(h->channel, e.parameter_name));
  WRITE_RESULT(CH_write_nstring(h->channel, e.config_string));
  return 0;
}

int32_t dbtune_import(SVR_HANDLE* h, int32_t) {
  VYRWCHAR file[DBTUNE_FILE_BOUND];
  READ_ARG(CH_read_safe_string(h->channel, file, DBTUNE_FILE_BOUND));
  DBTUNE_ERROR_INFO err;
  std::memset(&err, 0, sizeof err);
  int32_t rc = svr_dbtune_import(h, file, &err);
  send_return_code(h, rc);
  if (rc != 0 && send_dbtune_error(h, err) != 0) return QO_NET_FAILURE;
  return rc;
}

int32_t server_config_get(SVR_HANDLE* h, int32_t) {
  DB_SERVER_CONFIG config;
  std::memset(&config, 0, sizeof config);
  int32_t rc = svr_server_config_get(h, &config);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_serverInfo(h->channel, &config));
  return rc;
}

int32_t server_config_load(SVR_HANDLE* h, int32_t) {
  DB_SERVER_CONFIG config;
  std::memset(&config, 0, sizeof config);
  READ_ARG(CH_read_serverInfo(h->channel, &config));
  SERVER_CONFIG_PROPERTY failed;
  int32_t rc = svr_server_config_load(h, &config, &failed);
  send_return_code(h, rc);
  if (rc == 0) return 0;
  WRITE_RESULT(CH_write_nstring(h->channel, failed.name));
  WRITE_RESULT(CH_write_nstring(h->channel, failed.char_value[0] ? failed.char_value : u"Numeric type data"));
  WRITE_RESULT(CH_write_long(h->channel, failed.numeric_value));
  return rc;
}

int32_t dbtune_get_list(SVR_HANDLE* h, int32_t) {
  VYRWCHAR keyword[DBTUNE_NAME_BOUND], parameter[DBTUNE_NAME_BOUND];
  READ_ARG(CH_read_safe_string(h->channel, keyword, DBTUNE_NAME_BOUND));
  READ_ARG(CH_read_safe_string(h->channel, parameter, DBTUNE_NAME_BOUND));
  null_name_to_empty(keyword);
  null_name_to_empty(parameter);
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  int32_t rc = svr_dbtune_get_list(h, keyword, parameter, &list, &count);
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc == 0 && CH_write_dbtuneKeywordInfo_list(h->channel, list, count) != 0) out = QO_NET_FAILURE;
  MUB_dbtunekeywordinfo_free_list(list, count);
  return out;
}

// A failed read answers nothing: the rest of the list cannot be told from the next request.
int32_t dbtune_insert(SVR_HANDLE* h, int32_t) {
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  if (CH_read_dbtuneKeywordInfo_list(h->channel, &list, &count) != 0) return QO_NET_FAILURE;
  if (count == 0) return reply(h, 0);
  DBTUNE_ERROR_INFO err;
  int32_t rc = svr_dbtune_insert(h, list, count, &err);
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc != 0 && send_dbtune_error(h, err) != 0) out = QO_NET_FAILURE;
  MUB_dbtunekeywordinfo_free_list(list, count);
  return out;
}

// Return code, the count whatever the code, then the names. Running out of memory in
// the channel stops the list (-13); other write failures do not.
int32_t reply_names(SVR_HANDLE* h, int32_t rc, VYRWCHAR** names, int32_t count, void (*release)(VYRWCHAR**, int32_t)) {
  if (rc != 0) {
    release(names, count);
    names = nullptr;
    count = 0;
  }
  send_return_code(h, rc);
  int32_t out = CH_write_long(h->channel, count) != 0 ? QO_NET_FAILURE : rc;
  for (int32_t i = 0; out != QO_NET_FAILURE && i < count; ++i) {
    int32_t wrc = CH_write_dynamic_string(h->channel, names[i]);
    if (wrc == QO_CORE_OUT_OF_MEMORY) {
      out = QO_NO_CONVERTER;
      break;
    }
    out = wrc == 0 ? rc : QO_NET_FAILURE;
  }
  if (count > 0) release(names, count);
  return out;
}

int32_t dbtune_get_keywords(SVR_HANDLE* h, int32_t) {
  VYRWCHAR** names = nullptr;
  int32_t count = 0;
  int32_t rc = svr_dbtune_get_keywords(h, &names, &count);
  return reply_names(h, rc, names, count, MUB_dbtune_free_keyword_list);
}

int32_t dbtune_get_parameters(SVR_HANDLE* h, int32_t) {
  VYRWCHAR** names = nullptr;
  int32_t count = 0;
  int32_t rc = svr_dbtune_get_parameters(h, &names, &count);
  return reply_names(h, rc, names, count, MUB_dbtune_free_parameter_list);
}

// A keyword "_NULL" is a keyword of that name; a parameter "_NULL" means all of them.
int32_t dbtune_delete_data(SVR_HANDLE* h, int32_t) {
  VYRWCHAR keyword[DBTUNE_NAME_BOUND], parameter[DBTUNE_NAME_BOUND];
  READ_ARG(CH_read_safe_string(h->channel, keyword, DBTUNE_NAME_BOUND));
  READ_ARG(CH_read_safe_string(h->channel, parameter, DBTUNE_NAME_BOUND));
  null_name_to_empty(parameter);
  return reply(h, svr_dbtune_delete_data(h, keyword, parameter));
}

// Mask 0: no registration follows and the table's own indexes are rebuilt.
int32_t table_rebuild_index(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[TABLE_BOUND];
  int32_t mask = 0;
  DB_REGINFO registration;
  std::memset(&registration, 0, sizeof registration);
  READ_ARG(CH_read_safe_string(h->channel, table, TABLE_BOUND));
  READ_ARG(CH_read_long(h->channel, &mask));
  if (mask == 0)
    mask = 0x10;
  else
    READ_ARG(CH_read_registration(h->channel, &registration));
  if (h->read_only) return reply(h, h->read_only_code);
  if (int32_t rc = table_name_check(h, table)) return reply(h, rc);
  return reply(h, svr_table_rebuild_index(h, table, mask, &registration));
}

}  // namespace

const SvrRequestEntry svr_config_requests[] = {
    {SVR_REQ_DBTUNE_IMPORT, dbtune_import},
    {SVR_REQ_SERVER_CONFIG_GET, server_config_get},
    {SVR_REQ_SERVER_CONFIG_LOAD, server_config_load},
    {SVR_REQ_TABLE_REBUILD_INDEX, table_rebuild_index},
    {SVR_REQ_DBTUNE_GET_LIST, dbtune_get_list},
    {SVR_REQ_DBTUNE_INSERT, dbtune_insert},
    {SVR_REQ_DBTUNE_GET_KEYWORDS, dbtune_get_keywords},
    {SVR_REQ_DBTUNE_GET_PARAMETERS, dbtune_get_parameters},
    {SVR_REQ_DBTUNE_DELETE_DATA, dbtune_delete_data},
};
const int32_t svr_config_request_count = static_cast<int32_t>(sizeof svr_config_requests / sizeof svr_config_requests[0]);
