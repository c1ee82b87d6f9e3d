// Log-file records and DBTUNE keyword lists on the client channel.
#include <vyr/chan/logfile_codecs.h>

#include <cstdlib>
#include <cstring>

#include <vyr/errors.h>

#include "channel_impl.h"
#include "field_table.h"

using namespace vyr::chan;

namespace {

// The log file's own fields, then its registration copy in the registration record's order.
#define F(f) VYR_FIELD(DB_LOGFILE_INFO, f)
#define G(f) ::vyr::chan::field_of(&DB_REGINFO::f, offsetof(DB_LOGFILE_INFO, reginfo) + offsetof(DB_REGINFO, f))
const std::initializer_list<Field> kLogfileFields = {
    F(name),        F(table_name),      F(column_name),  F(registration_id), F(logfile_id),
    F(data_id),     F(flags),           F(session_tag),  F(layer_id),        F(pool_table),
    F(data_db),     F(data_owner),      F(data_table),
    G(registration_id), G(database_name), G(owner),      G(table_name),      G(rowid_column),
    G(description), G(object_flags),    G(permissions),  G(registration_date), G(config_keyword),
    G(minimum_id),  G(imv_view_name)};
#undef G
#undef F

int32_t write_logfiles(VYR_CHANNEL* ch, const DB_LOGFILE_INFO* list, size_t count) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (count > 0 && !list) return ch->fail();
  try {
    std::vector<uint8_t> bytes;
    Sink s{bytes};
    for (size_t i = 0; i < count; ++i)
      if (!encode_fields(s, &list[i], kLogfileFields)) return QO_INVALID_PARAM_VALUE;
    return ch->put(bytes) ? 0 : ch->fail();
  } catch (...) {
    return ch->fail();
  }
}

int32_t read_logfiles(VYR_CHANNEL* ch, DB_LOGFILE_INFO* list, size_t count) {
  if (!usable(ch) || (count > 0 && !list)) return ch ? ch->fail() : QO_NET_FAILURE;
  for (size_t i = 0; i < count; ++i) {
    if (!decode_fields(*ch, &list[i], sizeof(DB_LOGFILE_INFO), kLogfileFields)) return ch->fail();
    std::memcpy(list[i].reginfo.tag, "ReG", 4);
  }
  return 0;
}

bool terminated(const VYRWCHAR* s, size_t cap) {
  for (size_t i = 0; i < cap; ++i)
    if (s[i] == 0) return true;
  return false;
}

// Names that fit their fields and counts within bounds; checked before anything is
// written, so a refused list leaves the channel as it was.
bool dbtune_list_writable(DBTUNE_KEYWORD_INFO* const* list, int32_t count) {
  if (count < 0 || count > DBTUNE_LIST_MAX || (count > 0 && !list)) return false;
  for (int32_t i = 0; i < count; ++i) {
    const DBTUNE_KEYWORD_INFO* k = list[i];
    if (!k || !terminated(k->keyword, DBTUNE_NAME_LEN)) return false;
    if (k->num_parameters < 0 || k->num_parameters > DBTUNE_LIST_MAX || (k->num_parameters > 0 && !k->parameters))
      return false;
    for (int32_t j = 0; j < k->num_parameters; ++j)
      if (!terminated(k->parameters[j].parameter_name, DBTUNE_NAME_LEN)) return false;
  }
  return true;
}

// The list so far, in the core library's layout.
DBTUNE_KEYWORD_INFO** dbtune_list_alloc(int32_t count) {
  size_t n = static_cast<size_t>(count);
  void* block = std::calloc(1, n * (sizeof(DBTUNE_KEYWORD_INFO*) + sizeof(DBTUNE_KEYWORD_INFO)));
  if (!block) return nullptr;
  auto** list = static_cast<DBTUNE_KEYWORD_INFO**>(block);
  auto* recs = reinterpret_cast<DBTUNE_KEYWORD_INFO*>(list + n);
  for (size_t i = 0; i < n; ++i) list[i] = &recs[i];
  return list;
}

void dbtune_list_release(DBTUNE_KEYWORD_INFO** list, int32_t count) {
  if (!list) return;
  for (int32_t i = 0; i < count; ++i) {
    DBTUNE_KEYWORD_INFO* k = list[i];
    if (k->parameters)
      for (int32_t j = 0; j < k->num_parameters; ++j) std::free(k->parameters[j].config_string);
    std::free(k->parameters);
  }
  std::free(list);
}

}  // namespace

extern "C" {

int32_t CH_write_logfile(VYR_CHANNEL* ch, const DB_LOGFILE_INFO* log) { return write_logfiles(ch, log, 1); }
int32_t CH_read_logfile(VYR_CHANNEL* ch, DB_LOGFILE_INFO* log) { return read_logfiles(ch, log, 1); }
int32_t CH_write_logfile_list(VYR_CHANNEL* ch, int32_t count, const DB_LOGFILE_INFO* list) {
  if (count < 0) return ch ? ch->fail() : QO_NET_FAILURE;
  return write_logfiles(ch, list, size_t(count));
}
int32_t CH_read_logfile_list(VYR_CHANNEL* ch, int32_t count, DB_LOGFILE_INFO* list) {
  if (count < 0) return ch ? ch->fail() : QO_NET_FAILURE;
  return read_logfiles(ch, list, size_t(count));
}

int32_t CH_write_dbtuneKeywordInfo_list(VYR_CHANNEL* ch, DBTUNE_KEYWORD_INFO* const* list, int32_t count) {
  if (!usable(ch)) return QO_NET_FAILURE;
  if (!dbtune_list_writable(list, count)) return QO_INVALID_PARAM_VALUE;
  int32_t rc = CH_write_long(ch, count);
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    const DBTUNE_KEYWORD_INFO* k = list[i];
    rc = CH_write_nstring(ch, k->keyword);
    if (rc == 0) rc = CH_write_long(ch, k->num_parameters);
    for (int32_t j = 0; rc == 0 && j < k->num_parameters; ++j) {
      rc = CH_write_nstring(ch, k->parameters[j].parameter_name);
      if (rc == 0) rc = CH_write_dynamic_string(ch, k->parameters[j].config_string ? k->parameters[j].config_string : u"");
    }
  }
  return rc;
}

int32_t CH_read_dbtuneKeywordInfo_list(VYR_CHANNEL* ch, DBTUNE_KEYWORD_INFO*** out, int32_t* out_count) {
  if (!out || !out_count) return ch ? ch->fail() : QO_NET_FAILURE;
  *out = nullptr;
  *out_count = 0;
  int32_t count = 0;
  if (int32_t rc = CH_read_long(ch, &count)) return rc;
  if (count < 0 || count > DBTUNE_LIST_MAX) return ch->fail();
  if (count == 0) return 0;
  DBTUNE_KEYWORD_INFO** list = dbtune_list_alloc(count);
  if (!list) return ch->fail();
  int32_t rc = 0;
  for (int32_t i = 0; rc == 0 && i < count; ++i) {
    DBTUNE_KEYWORD_INFO* k = list[i];
    int32_t n = 0;
    rc = CH_read_safe_string(ch, k->keyword, DBTUNE_NAME_LEN);
    if (rc == 0) rc = CH_read_long(ch, &n);
    if (rc == 0 && (n < 0 || n > DBTUNE_LIST_MAX)) rc = ch->fail();
    if (rc == 0 && n > 0) {
      k->parameters = static_cast<DBTUNE_PARAM_INFO*>(std::calloc(static_cast<size_t>(n), sizeof(DBTUNE_PARAM_INFO)));
      if (!k->parameters) rc = ch->fail();
      else k->num_parameters = n;
    }
    for (int32_t j = 0; rc == 0 && j < k->num_parameters; ++j) {
      rc = CH_read_safe_string(ch, k->parameters[j].parameter_name, DBTUNE_NAME_LEN);
      if (rc == 0) rc = CH_read_dynamic_string(ch, &k->parameters[j].config_string);
      if (rc == QO_CORE_OUT_OF_MEMORY) rc = ch->fail();
    }
  }
  if (rc != 0) {
    dbtune_list_release(list, count);
    return rc;
  }
  *out = list;
  *out_count = count;
  return 0;
}

}  // extern "C"
