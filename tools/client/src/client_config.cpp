// Typed helpers of the DBTUNE, server-configuration and table-maintenance requests.
#include <vyr/client/config.h>

#include "client_reply.h"

#include <cstdlib>
#include <cstring>

#include <vyr/chan/logfile_codecs.h>
#include <vyr/chan/records.h>
#include <vyr/core/dbtune.h>
#include <vyr/errors.h>
#include <vyr/request_codes.h>

namespace vyr::client {

namespace {

int32_t read_wide_text(VYR_CHANNEL* ch, std::u16string* out) {
  VYRWCHAR* s = nullptr;
  CHECK(CH_read_dynamic_string(ch, &s));
  out->assign(s ? s : u"");
  std::free(s);
  return 0;
}

int32_t failure_reply(VYR_CHANNEL* ch, DbtuneFailure* failure) {
  int32_t rc = read_rc(ch);
  if (rc == 0 || rc == kNet) return rc;
  DbtuneFailure f;
  CHECK(read_wide_text(ch, &f.keyword));
  CHECK(read_wide_text(ch, &f.parameter));
  CHECK(read_wide_text(ch, &f.value));
  if (failure) *failure = f;
  return rc;
}

int32_t names_reply(VYR_CHANNEL* ch, std::vector<std::u16string>* names) {
  names->clear();
  int32_t rc = read_rc(ch);
  if (rc == kNet) return rc;
  int32_t count = 0;
  CHECK(CH_read_long(ch, &count));
  for (int32_t i = 0; i < count; ++i) {
    std::u16string n;
    CHECK(read_wide_text(ch, &n));
    names->push_back(n);
  }
  return rc;
}

void copy_name(VYRWCHAR* dst, const std::u16string& s) {
  size_t n = s.size() < DBTUNE_NAME_LEN - 1 ? s.size() : DBTUNE_NAME_LEN - 1;
  std::memcpy(dst, s.data(), n * sizeof(VYRWCHAR));
  dst[n] = 0;
}

}  // namespace

int32_t dbtune_import(Client& c, const std::u16string& file, DbtuneFailure* failure) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_DBTUNE_IMPORT));
  CHECK(CH_write_nstring(c.channel(), file.c_str()));
  return failure_reply(c.channel(), failure);
}

int32_t server_config_get(Client& c, DB_SERVER_CONFIG* out) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_SERVER_CONFIG_GET));
  int32_t rc = read_rc(c.channel());
  if (rc == 0) CHECK(CH_read_serverInfo(c.channel(), out));
  return rc;
}

int32_t server_config_load(Client& c, const DB_SERVER_CONFIG& config, ServerConfigFailure* failure) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_SERVER_CONFIG_LOAD));
  CHECK(CH_write_serverInfo(c.channel(), &config));
  int32_t rc = read_rc(c.channel());
  if (rc == 0 || rc == kNet) return rc;
  ServerConfigFailure f;
  CHECK(read_wide_text(c.channel(), &f.name));
  CHECK(read_wide_text(c.channel(), &f.value));
  CHECK(CH_read_long(c.channel(), &f.number));
  if (failure) *failure = f;
  return rc;
}

int32_t dbtune_get_list(Client& c, const std::u16string& keyword, const std::u16string& parameter,
                        std::vector<DbtuneRow>* rows) {
  rows->clear();
  CHECK(CH_write_command(c.channel(), SVR_REQ_DBTUNE_GET_LIST));
  CHECK(CH_write_nstring(c.channel(), keyword.c_str()));
  CHECK(CH_write_nstring(c.channel(), parameter.c_str()));
  int32_t rc = read_rc(c.channel());
  if (rc != 0) return rc;
  DBTUNE_KEYWORD_INFO** list = nullptr;
  int32_t count = 0;
  CHECK(CH_read_dbtuneKeywordInfo_list(c.channel(), &list, &count));
  for (int32_t i = 0; i < count; ++i)
    for (int32_t j = 0; j < list[i]->num_parameters; ++j) {
      const VYRWCHAR* v = list[i]->parameters[j].config_string;
      rows->push_back({list[i]->keyword, list[i]->parameters[j].parameter_name, v ? v : u""});
    }
  MUB_dbtunekeywordinfo_free_list(list, count);
  return 0;
}

int32_t dbtune_insert(Client& c, const std::vector<DbtuneRow>& rows, DbtuneFailure* failure) {
  // One keyword entry per run of rows of the same keyword.
  std::vector<DBTUNE_KEYWORD_INFO> keywords;
  std::vector<std::vector<DBTUNE_PARAM_INFO>> params;
  for (const DbtuneRow& r : rows) {
    if (keywords.empty() || std::u16string(keywords.back().keyword) != r.keyword.substr(0, DBTUNE_NAME_LEN - 1)) {
      keywords.push_back({});
      copy_name(keywords.back().keyword, r.keyword);
      params.emplace_back();
    }
    DBTUNE_PARAM_INFO p{};
    copy_name(p.parameter_name, r.parameter);
    p.config_string = const_cast<VYRWCHAR*>(r.value.c_str());
    params.back().push_back(p);
  }
  std::vector<DBTUNE_KEYWORD_INFO*> list;
  for (size_t i = 0; i < keywords.size(); ++i) {
    keywords[i].num_parameters = static_cast<int32_t>(params[i].size());
    keywords[i].parameters = params[i].data();
    list.push_back(&keywords[i]);
  }
  CHECK(CH_write_command(c.channel(), SVR_REQ_DBTUNE_INSERT));
  CHECK(CH_write_dbtuneKeywordInfo_list(c.channel(), list.data(), static_cast<int32_t>(list.size())));
  return failure_reply(c.channel(), failure);
}

int32_t dbtune_get_keywords(Client& c, std::vector<std::u16string>* names) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_DBTUNE_GET_KEYWORDS));
  return names_reply(c.channel(), names);
}

int32_t dbtune_get_parameters(Client& c, std::vector<std::u16string>* names) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_DBTUNE_GET_PARAMETERS));
  return names_reply(c.channel(), names);
}

int32_t dbtune_delete_data(Client& c, const std::u16string& keyword, const std::u16string& parameter) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_DBTUNE_DELETE_DATA));
  CHECK(CH_write_nstring(c.channel(), keyword.c_str()));
  CHECK(CH_write_nstring(c.channel(), parameter.c_str()));
  return read_rc(c.channel());
}

int32_t table_rebuild_index(Client& c, const std::u16string& table, int32_t mask, const DB_REGINFO* registration) {
  CHECK(CH_write_command(c.channel(), SVR_REQ_TABLE_REBUILD_INDEX));
  CHECK(CH_write_nstring(c.channel(), table.c_str()));
  CHECK(CH_write_long(c.channel(), mask));
  if (mask != 0) {
    DB_REGINFO none{};
    CHECK(CH_write_registration(c.channel(), registration ? registration : &none));
  }
  return read_rc(c.channel());
}

}  // namespace vyr::client
