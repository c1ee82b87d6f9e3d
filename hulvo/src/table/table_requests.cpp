// Handlers of the table requests. Each reads all of its arguments before any check, so a
// refused name or right never leaves bytes of the request on the channel. Names from the
// client pass the identifier rule before any back-end call; every request that changes a
// table answers the READONLY refusal. Exceptions to that rule, on purpose: the keyset
// requests (272 to 275), whose table holds the connection's own query id lists, as the
// log files do.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

#include <vyr/chan/channel.h>
#include <vyr/chan/query_codecs.h>
#include <vyr/chan/records.h>
#include <vyr/chan/shape_records.h>
#include <vyr/chan/table_codecs.h>
#include <vyr/core/wstring.h>
#include <vyr/errors.h>
#include <vyr/shape/errors.h>
#include <vyr/request_codes.h>

#include "config/svr_config.h"
#include "core/svr_reply.h"
#include "core/svr_request_io.h"
#include "registry/svr_registry.h"
#include "table/svr_table.h"

namespace {

// Lengths in VYRWCHAR units of the names that requests carry. A handler uses the same constant for
// the array and for the bound it gives CH_read_safe_string, so the two cannot drift apart. Equal
// numbers under two names, such as kColumn32 and kKeyword, can be changed separately, but changing
// one affects every handler that shares it.
constexpr int32_t kTable160 = 160, kTable193 = 193, kTable194 = 194, kTable226 = 226, kTable227 = 227;
constexpr int32_t kColumn32 = 32, kColumn33 = 33, kKeyword = 32, kIndex160 = 160, kIndex193 = 193;
constexpr int32_t kColumnList = 2048;
// Largest value that fits the 32-bit form of a reply. Anything above it is refused for older
// clients instead of being cut.
constexpr int64_t kTableInt32Max = 2147483647LL;
// First client release that gets row counts and next ids as 64-bit values. Release 89311 still
// gets 32 bits, 89312 gets 64.
constexpr int32_t kRelease64BitValues = 89312;
constexpr double kEmptyExtent = 9.999e35;

// Decides the width of a number on the channel. The writer and the range check before it must both
// ask this function, or a client would read four bytes where eight were sent, or the reverse.
bool old_table_client(const SVR_HANDLE* h) { return h->client_release < kRelease64BitValues; }

// The identifier rule and the owner rule of a table a request changes.
int32_t table_write_checks(SVR_HANDLE* h, const VYRWCHAR* table) {
  // The name is checked before it is used for the owner lookup, and the first failing rule
  // supplies the code the client sees. Later steps run only while rc is 0, a pattern the handlers
  // below repeat.
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = table_owner_check(h, table);
  return rc;
}

// The same with the history-table rule.
int32_t table_edit_checks(SVR_HANDLE* h, const VYRWCHAR* table) {
  // The history rule comes last, so it only sees a name that has passed the identifier and owner
  // rules. Rename uses table_write_checks instead, because it must accept history tables.
  int32_t rc = table_write_checks(h, table);
  if (rc == 0) rc = table_edit_check(h, table);
  return rc;
}

// Refuses a 64-bit integer column with QO_INVALID_COLUMN_TYPE while the int64types setting is off.
// Any other column type passes whatever the setting is.
int32_t int64_types_check(SVR_HANDLE* h, const DB_COLUMN_DEF& c) {
  return c.type == DB_CT_INT64 && !h->config.int64types ? QO_INVALID_COLUMN_TYPE : 0;
}

// Frees a malloc-family block when the scope ends, which covers the early returns hidden in
// READ_ARG and WRITE_RESULT. It copies the pointer when it is built, so it must be declared after
// the call that fills the pointer; declared earlier it would hold null and free nothing. It must
// not be copied, since both copies would free the same block.
struct FreeLater {
  void* p;
  ~FreeLater() { std::free(p); }
};

// ---- whole tables ----

int32_t table_create(SVR_HANDLE* h, int32_t) {
  // Reads the name, the column count, that many definitions and the keyword, in the order the
  // client sends them. Only then are the rights, the column types and the column names checked and
  // the table created.
  VYRWCHAR table[kTable160], keyword[kKeyword];
  int16_t count = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kTable160));
  READ_ARG(CH_read_short(h->channel, &count));
  // The count is a signed short from the client. A negative one would turn into a huge size in
  // calloc, so it is refused before anything is allocated.
  if (count < 0) {
    send_return_code(h, QO_NET_FAILURE);
    return QO_NET_FAILURE;
  }
  // A count of 0 still allocates one element, because calloc of zero bytes may return null and
  // would then be taken for lack of memory.
  auto* columns = static_cast<DB_COLUMN_DEF*>(std::calloc(count ? count : 1, sizeof(DB_COLUMN_DEF)));
  FreeLater hold{columns};
  if (!columns) {
    send_return_code(h, QO_OUT_OF_MEMORY);
    return QO_OUT_OF_MEMORY;  // the definitions cannot be taken off the channel
  }
  READ_ARG(CH_read_column_def(h->channel, count, columns));
  READ_ARG(CH_read_safe_string(h->channel, keyword, kKeyword));
  if (h->read_only) return reply(h, h->read_only_code);
  int32_t rc = table_write_checks(h, table);
  // Stops at the first column that fails, so rc keeps the code of that column. The type rule comes
  // before the name rule for each one.
  for (int16_t i = 0; rc == 0 && i < count; ++i) {
    rc = int64_types_check(h, columns[i]);
    if (rc == 0) rc = DB_check_identifier(h->instance, columns[i].name);
  }
  if (rc == 0) rc = svr_table_create(h, table, count, columns, keyword);
  return reply(h, rc);
}

int32_t table_delete(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable160];
  int32_t mode = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kTable160));
  READ_ARG(CH_read_long(h->channel, &mode));
  if (h->read_only) return reply(h, h->read_only_code);
  // Deleting needs all three rules: identifier, owner and history. The mode read above is handed
  // to svr_table_delete untouched.
  int32_t rc = table_edit_checks(h, table);
  if (rc == 0) rc = svr_table_delete(h, table, mode);
  return reply(h, rc);
}

int32_t table_delete2(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable160];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable160));
  if (h->read_only) return reply(h, h->read_only_code);
  int32_t rc = table_edit_checks(h, table);
  if (rc == 0) rc = svr_table_delete2(h, table);
  return reply(h, rc);
}

int32_t table_describe(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable194];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable194));
  int16_t count = 0;
  DB_COLUMN_DEF* columns = nullptr;
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = svr_table_describe(h, table, &count, &columns);
  // Built after the call, when columns has its final value. It also covers the failing reply and a
  // write that breaks off halfway; when the name check fails the pointer is still null, and
  // freeing null does nothing.
  FreeLater hold{columns};
  if (rc != 0) return reply(h, rc);
  // A plain write: a lost client ends the handler, not the server.
  WRITE_RESULT(CH_write_long(h->channel, 0));
  WRITE_RESULT(CH_write_column_def(h->channel, count, columns));
  return 0;
}

// Return code, then on success the count and the names; the names are freed.
int32_t reply_table_names(SVR_HANDLE* h, int32_t rc, int32_t count, VYRWCHAR** names) {
  // Takes ownership of names and of each string in it. A failed write turns the result into
  // QO_NET_FAILURE and stops further writes, but does not return, so the frees below run on every
  // path.
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc == 0) {
    if (CH_write_long(h->channel, count) != 0) out = QO_NET_FAILURE;
    for (int32_t i = 0; out == 0 && i < count; ++i)
      if (CH_write_dynamic_string(h->channel, names[i]) != 0) out = QO_NET_FAILURE;
  }
  // Runs for count entries even when rc is an error, so a callee that fails must leave count and
  // names consistent with each other. A null names skips the loop.
  for (int32_t i = 0; names && i < count; ++i) std::free(names[i]);
  std::free(names);
  return out;
}

// The mask goes to svr_table_list as it came. reply_table_names then sends the names and frees
// them, so nothing may touch names after that call.
int32_t table_list(SVR_HANDLE* h, int32_t) {
  int32_t mask = 0;
  READ_ARG(CH_read_long(h->channel, &mask));
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  int32_t rc = svr_table_list(h, mask, &count, &names);
  return reply_table_names(h, rc, count, names);
}

// Sends a return code and, on success only, one 32-bit value. Despite its name it also carries
// keyset ids and spatial reference ids, which have the same form on the channel.
int32_t reply_mask(SVR_HANDLE* h, int32_t rc, int32_t mask) {
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_long(h->channel, mask));
  return rc;
}

int32_t table_get_permissions(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable193];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable193));
  int32_t mask = 0;
  // On a refused name mask stays 0 and is not sent, because reply_mask writes it only when rc is
  // 0.
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = svr_table_get_permissions(h, table, &mask);
  return reply_mask(h, rc, mask);
}

int32_t table_get_user_permissions(SVR_HANDLE* h, int32_t) {
  VYRWCHAR user[kColumn32], table[kTable193];
  READ_ARG(CH_read_safe_string(h->channel, user, kColumn32));
  READ_ARG(CH_read_safe_string(h->channel, table, kTable193));
  int32_t mask = 0;
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = svr_table_get_user_permissions(h, user, table, &mask);
  return reply_mask(h, rc, mask);
}

int32_t table_rename(SVR_HANDLE* h, int32_t) {
  VYRWCHAR old_name[kTable227], new_name[kTable227];
  READ_ARG(CH_read_safe_string(h->channel, old_name, kTable227));
  READ_ARG(CH_read_safe_string(h->channel, new_name, kTable227));
  if (h->read_only) return reply(h, h->read_only_code);
  // The new name is checked first, then the old name with its owner, and last the owner rule for
  // the new name. The right to the old name alone is therefore not enough, and a bad new name is
  // reported before any lack of rights.
  int32_t rc = table_name_check(h, new_name);
  // A history table is renamed with its archive, like the table it archives.
  if (rc == 0) rc = table_write_checks(h, old_name);
  if (rc == 0) rc = table_owner_check(h, new_name);
  if (rc == 0) rc = svr_table_rename(h, old_name, new_name);
  return reply(h, rc);
}

// ---- indexes ----

int32_t create_index(SVR_HANDLE* h, bool dynamic_list) {
  // Serves both create-index requests, which differ only in how the column list travels: in a
  // fixed buffer of 2048 units or as a string of any length allocated by the channel. Everything
  // after the list is read and checked the same way.
  last_xerr_clear(h);
  VYRWCHAR table[kTable160], index[kIndex160], keyword[kKeyword];
  VYRWCHAR fixed[kColumnList];
  VYRWCHAR* dynamic = nullptr;
  int32_t unique = 0, option = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kTable160));
  if (dynamic_list) {
    int32_t r = CH_read_dynamic_string(h->channel, &dynamic);
    // Lack of memory is told apart from a broken channel, so the client learns which of the two it
    // was. Nothing has been allocated for the handler yet, so returning before hold exists leaks
    // nothing.
    if (r != 0) return reply(h, r == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : QO_NET_FAILURE);
  } else {
    READ_ARG(CH_read_safe_string(h->channel, fixed, kColumnList));
  }
  // In the fixed form dynamic is still null and this frees nothing. In the other form it owns the
  // list through the reads and checks that follow.
  FreeLater hold{dynamic};
  READ_ARG(CH_read_long(h->channel, &unique));
  READ_ARG(CH_read_long(h->channel, &option));
  READ_ARG(CH_read_safe_string(h->channel, index, kIndex160));
  READ_ARG(CH_read_safe_string(h->channel, keyword, kKeyword));
  if (h->read_only) return reply(h, h->read_only_code);
  // A dynamic string may arrive as null. It becomes an empty list here, so that column_list_check
  // and the back-end always get a string.
  const VYRWCHAR* columns = dynamic_list ? (dynamic ? dynamic : u"") : fixed;
  int32_t rc = table_name_check(h, index);
  if (rc == 0) rc = table_edit_checks(h, table);
  if (rc == 0) rc = column_list_check(h, columns);
  if (rc == 0) rc = svr_table_create_index(h, table, columns, unique, option, index, keyword);
  return reply(h, rc);
}

int32_t table_create_index(SVR_HANDLE* h, int32_t) { return create_index(h, false); }
int32_t table_create_index2(SVR_HANDLE* h, int32_t) { return create_index(h, true); }

int32_t table_drop_index(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable226], index[kIndex193];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable226));
  READ_ARG(CH_read_safe_string(h->channel, index, kIndex193));
  if (h->read_only) return reply(h, h->read_only_code);
  // The index name passes the same rule as a table name, so it may be longer than a plain column
  // identifier; the buffers of 193 and 226 units allow for that.
  int32_t rc = table_name_check(h, index);
  if (rc == 0 && table[0]) rc = table_edit_checks(h, table);
  if (rc == 0) rc = svr_table_drop_index(h, table, index);
  return reply(h, rc);
}

int32_t table_create_indexes(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable226], keyword[kKeyword];
  int16_t count = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kTable226));
  READ_ARG(CH_read_short(h->channel, &count));
  if (count < 0) return reply(h, QO_NET_FAILURE);
  // Two kinds of memory are involved. The array belongs to hold, while the strings inside each
  // definition belong to CH_index_defs_free, which has to run before the array goes.
  auto* defs = static_cast<DB_INDEX_DESC*>(std::calloc(count ? count : 1, sizeof(DB_INDEX_DESC)));
  FreeLater hold{defs};
  if (!defs) return reply(h, QO_OUT_OF_MEMORY);
  READ_ARG(CH_read_index_def(h->channel, count, defs));
  int32_t rc = CH_read_safe_string(h->channel, keyword, kKeyword);
  if (rc != 0) {
    // By now the definitions are filled, so a failed read of the keyword must release their
    // contents by hand; hold releases only the array.
    CH_index_defs_free(count, defs);
    return reply(h, QO_NET_FAILURE);
  }
  // Sets rc rather than returning, because the contents of the definitions still have to be freed
  // below. An early return here would leak them.
  if (h->read_only) {
    rc = h->read_only_code;
  } else {
    // Checks each index name and each of its column names. Both loops test rc, so the first bad
    // name ends them together and its code is what the client gets.
    for (int16_t i = 0; rc == 0 && i < count; ++i) {
      rc = DB_check_identifier(h->instance, defs[i].index_name);
      for (int16_t k = 0; rc == 0 && k < defs[i].column_count; ++k)
        rc = DB_check_identifier(h->instance, defs[i].column_names[k]);
    }
    if (rc == 0) rc = table_edit_checks(h, table);
    if (rc == 0) rc = svr_table_create_indexes(h, table, count, defs, keyword);
  }
  CH_index_defs_free(count, defs);
  return reply(h, rc);
}

int32_t table_describe_indexes(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable194];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable194));
  int32_t count = 0;
  DB_INDEX_DESC* defs = nullptr;
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = svr_table_describe_indexes(h, table, &count, &defs);
  int32_t out = rc;
  // The success code is written as a plain value, followed by the count and the definitions. The
  // writes are joined by ||, so the first failure skips the rest, and control still reaches the
  // frees below.
  if (rc != 0) {
    send_return_code(h, rc);
  } else if (CH_write_long(h->channel, 0) != 0 || CH_write_long(h->channel, count) != 0 ||
             CH_write_index_def(h->channel, count, defs) != 0) {
    out = QO_NET_FAILURE;
  }
  // Contents first, array second: CH_index_defs_free needs the array to find them.
  CH_index_defs_free(count, defs);
  std::free(defs);
  return out;
}

// ---- columns ----

int32_t table_add_column(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable227];
  DB_COLUMN_DEF column;
  READ_ARG(CH_read_safe_string(h->channel, table, kTable227));
  READ_ARG(CH_read_column_def(h->channel, 1, &column));
  if (h->read_only) return reply(h, h->read_only_code);
  // The column name and type are settled before the table rules, so a bad column is reported even
  // to a user who may not change the table.
  int32_t rc = DB_check_identifier(h->instance, column.name);
  if (rc == 0) rc = int64_types_check(h, column);
  if (rc == 0) rc = table_edit_checks(h, table);
  if (rc == 0) rc = svr_table_add_column(h, table, &column);
  return reply(h, rc);
}

int32_t table_drop_column(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable227], column[kColumn33];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable227));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumn33));
  if (h->read_only) return reply(h, h->read_only_code);
  int32_t rc = DB_check_identifier(h->instance, column);
  if (rc == 0) rc = table_edit_checks(h, table);
  if (rc == 0) rc = svr_table_drop_column(h, table, column);
  return reply(h, rc);
}

int32_t table_rename_column(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable226], column[kColumn32], new_column[kColumn32];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable226));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumn32));
  READ_ARG(CH_read_safe_string(h->channel, new_column, kColumn32));
  if (h->read_only) return reply(h, h->read_only_code);
  // The old column name is checked as well as the new one, since both come from the client and
  // both go to the back-end.
  int32_t rc = DB_check_identifier(h->instance, column);
  if (rc == 0) rc = DB_check_identifier(h->instance, new_column);
  if (rc == 0) rc = table_edit_checks(h, table);
  if (rc == 0) rc = svr_table_rename_column(h, table, column, new_column);
  return reply(h, rc);
}

// ---- keyset tables ----

int32_t keysettable_create(SVR_HANDLE* h, int32_t) {
  // The back-end is given no length, so this buffer must stay large enough for the names it makes.
  // The zeroed array guarantees a terminated string as long as the last unit is left alone.
  VYRWCHAR name[kTable227] = {};
  int32_t rc = DB_keysettable_create(h->instance, name);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_nstring(h->channel, name));
  return rc;
}

int32_t keysettable_remove(SVR_HANDLE* h, int32_t) {
  VYRWCHAR name[kTable226];
  // A failed read ends the handler with QO_NET_FAILURE and sends no reply.
  if (CH_read_safe_string(h->channel, name, kTable226) != 0) return QO_NET_FAILURE;
  int32_t rc = table_name_check(h, name);
  if (rc == 0) rc = DB_keysettable_remove(h->instance, name);
  return reply(h, rc);
}

int32_t keysettable_delete_keyset(SVR_HANDLE* h, int32_t) {
  int32_t id = 0;
  if (CH_read_long(h->channel, &id) != 0) return QO_NET_FAILURE;
  return reply(h, DB_keysettable_delete_keyset(h->instance, id));
}

int32_t keysettable_get_keyset_id(SVR_HANDLE* h, int32_t) {
  // The id goes out through reply_mask, since the reply is again a code followed by one 32-bit
  // value.
  int32_t id = 0;
  int32_t rc = DB_keysettable_get_keyset_id(h->instance, &id);
  return reply_mask(h, rc, id);
}

// ---- kwexstore change counters ----

int32_t kwxtable_get_timestamp(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable160];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable160));
  // The counter is unsigned and is written with CH_write_ulong, so values above 2147483647 keep
  // their meaning.
  uint32_t counter = 0;
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = svr_kwxtable_get_timestamp(h, table, &counter);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_ulong(h->channel, counter));
  return rc;
}

int32_t kwxtable_get_timestamp_list(SVR_HANDLE* h, int32_t) {
  DB_KWX_TABLE_TIMESTAMP* list = nullptr;
  int32_t count = 0;
  int32_t rc = svr_kwxtable_get_timestamp_list(h, &list, &count);
  FreeLater hold{list};
  // The code goes first, then the count, then a name and a counter for each table. Once 0 has been
  // sent, a failed write can no longer be reported and simply ends the handler; hold frees the
  // list either way.
  send_return_code(h, rc);
  if (rc != 0) return rc;
  WRITE_RESULT(CH_write_long(h->channel, count));
  for (int32_t i = 0; i < count; ++i) {
    WRITE_RESULT(CH_write_nstring(h->channel, list[i].table_name));
    WRITE_RESULT(CH_write_ulong(h->channel, list[i].last_modified_count));
  }
  return 0;
}

// ---- what the DBMS says of a table ----

int32_t table_list_tables(SVR_HANDLE* h, int32_t) {
  int32_t flags = 0;
  READ_ARG(CH_read_long(h->channel, &flags));
  int32_t count = 0;
  VYRWCHAR **names = nullptr, **columns = nullptr;
  int32_t* kinds = nullptr;
  int32_t rc = svr_table_list_tables(h, flags, &count, &names, &columns, &kinds);
  send_return_code(h, rc);
  int32_t out = rc;
  if (rc == 0) {
    // The spatial column goes out only if the flags ask for spatial tables or for all. Otherwise
    // each table is sent as kind 1, even when the back-end filled in a column.
    const bool spatial = (flags & (DB_LIST_SPATIAL | DB_LIST_ALL)) != 0;
    if (CH_write_long(h->channel, count) != 0) out = QO_NET_FAILURE;
    for (int32_t i = 0; out == 0 && i < count; ++i) {
      const VYRWCHAR* column = columns ? columns[i] : nullptr;
      // Kind 2 means that a column name and a further number follow the table name and kind; kind
      // 1 means that nothing follows. With the spatial flag set, a table with column SHAPE is sent
      // as name, 2, SHAPE, number, and one with an empty column as name, 1.
      int32_t kind = spatial && column && column[0] ? 2 : 1;
      if (CH_write_dynamic_string(h->channel, names[i]) != 0 || CH_write_long(h->channel, kind) != 0)
        out = QO_NET_FAILURE;
      else if (kind == 2 && (CH_write_dynamic_string(h->channel, column) != 0 ||
                             CH_write_long(h->channel, kinds ? kinds[i] : 0) != 0))
        out = QO_NET_FAILURE;
    }
  }
  // Frees every entry whatever rc and out are. Each array is tested separately, because the
  // back-end may leave one of them null.
  for (int32_t i = 0; i < count; ++i) {
    if (names) std::free(names[i]);
    if (columns) std::free(columns[i]);
  }
  std::free(names);
  std::free(columns);
  std::free(kinds);
  return out;
}

// The two extents: x/y as they are, z and m sent as minimum z, maximum z, minimum m,
// maximum m (kept as minimum z, minimum m, maximum z, maximum m).
int32_t write_extent_pair(SVR_HANDLE* h, const double extent[4], const double zm[4]) {
  // For zm of 0, 1, 50, 9, which is minimum z 0, minimum m 1, maximum z 50 and maximum m 9, the
  // client gets 0, 50, 1, 9. The reordering belongs to the channel only; the caller's array is
  // unchanged.
  for (int i = 0; i < 4; ++i) WRITE_RESULT(CH_write_lfloat(h->channel, extent[i]));
  const double order[4] = {zm[0], zm[2], zm[1], zm[3]};
  for (double v : order) WRITE_RESULT(CH_write_lfloat(h->channel, v));
  return 0;
}

// Sets both boxes to an inverted extent, with minimums of 9.999e35 and maximums of -9.999e35.
// Minimum above maximum marks the box as empty, and the first real coordinate replaces both sides
// in a usual minimum and maximum update. A back-end that finds no extent can leave the arrays as
// they are.
void empty_extents(double extent[4], double zm[4]) {
  for (double* e : {extent, zm}) {
    e[0] = e[1] = kEmptyExtent;
    e[2] = e[3] = -kEmptyExtent;
  }
}

int32_t table_get_shape_type(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable226], column[kColumn33];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable226));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumn33));
  int32_t values[5] = {};
  double extent[4], zm[4];
  // Filled before the back-end call, so a table for which the call sets no extent still answers
  // defined values rather than whatever was on the stack.
  empty_extents(extent, zm);
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = DB_check_identifier(h->instance, column);
  if (rc == 0) rc = svr_table_get_shape_type(h, table, column, values, extent, zm);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  // The five values go out in array order, ahead of the extents. The order is part of the reply's
  // form, so the array's layout cannot be changed here alone.
  for (int32_t v : values) WRITE_RESULT(CH_write_long(h->channel, v));
  return write_extent_pair(h, extent, zm);
}

int32_t table_get_spatial_extent(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable226], column[kColumn32];
  int32_t option1 = 0, option2 = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kTable226));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumn32));
  READ_ARG(CH_read_long(h->channel, &option1));
  READ_ARG(CH_read_long(h->channel, &option2));
  double extent[4], zm[4];
  // As for the shape type, an extent that the call leaves alone goes out as the empty one.
  empty_extents(extent, zm);
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = DB_check_identifier(h->instance, column);
  if (rc == 0) rc = svr_table_get_spatial_extent(h, table, column, option1, option2, extent, zm);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  return write_extent_pair(h, extent, zm);
}

int32_t write_text(SVR_HANDLE* h, const VYRWCHAR* s) {
  return CH_write_nstring(h->channel, s);
}

int32_t table_get_dbms_metadata(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable227];
  int32_t flags = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kTable227));
  READ_ARG(CH_read_long(h->channel, &flags));
  DB_TABLE_METADATA m;
  // Zeroed first because table_metadata_free runs on every path, including the one where the name
  // check fails and the back-end never fills the record.
  std::memset(&m, 0, sizeof m);
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = svr_table_get_dbms_metadata(h, table, flags, &m);
  send_return_code(h, rc);
  int32_t out = rc;
  // Remembers the first failed write as QO_NET_FAILURE. It does not stop the writes after it: they
  // are still tried and their codes ignored, which keeps the block free of returns and lets the
  // record be freed at the end.
  auto put = [&](int32_t r) {
    if (out == 0 && r != 0) out = QO_NET_FAILURE;
  };
  if (rc == 0) {
    // Flag 0x10 asks for every optional block; otherwise 0x2 adds the privileges, 0x8 the primary
    // key and 0x4 the columns. Flags of 0x6 thus give the fixed part, the privileges and the
    // columns, with no key block between them.
    const bool all = flags & 0x10;
    // Kind 2 announces a database name ahead of the owner; kind 1 leaves it out. The client has to
    // read this number to know which string comes next.
    const int32_t kind = m.database_name[0] ? 2 : 1;
    put(CH_write_long(h->channel, kind));
    if (kind == 2) put(write_text(h, m.database_name));
    put(write_text(h, m.owner));
    put(write_text(h, m.table_name));
    put(CH_write_long(h->channel, m.column_count));
    put(CH_write_long(h->channel, m.registered));
    put(CH_write_long(h->channel, m.view_flags));
    if (all || (flags & 0x2)) put(CH_write_long(h->channel, m.privileges));
    if (all || (flags & 0x8)) {
      // The key count goes out even when it is 0. The constraint name and the key columns follow
      // only for a positive count.
      put(CH_write_long(h->channel, m.pk_column_count));
      if (m.pk_column_count > 0) {
        put(write_text(h, m.pk_constraint));
        for (int32_t i = 0; i < m.pk_column_count && m.pk_columns; ++i) put(write_text(h, m.pk_columns[i]));
      }
    }
    if (all || (flags & 0x4))
      put(CH_write_column_metadata_list(h->channel, static_cast<int16_t>(m.column_count), m.columns));
  }
  table_metadata_free(&m);
  return out;
}

int32_t table_get_owner(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable226];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable226));
  // One unit longer than the longest column buffer and zeroed, so an owner that the call does not
  // set would go out as an empty string.
  VYRWCHAR owner[kColumn33 + 1] = {};
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = svr_table_get_owner(h, table, owner);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(write_text(h, owner));
  return rc;
}

int32_t table_get_view_definition(SVR_HANDLE* h, int32_t) {
  VYRWCHAR view[kTable226];
  READ_ARG(CH_read_safe_string(h->channel, view, kTable226));
  VYRWCHAR* text = nullptr;
  int32_t rc = table_name_check(h, view);
  if (rc == 0) rc = DB_table_get_view_definition(h->instance, view, &text);
  FreeLater hold{text};
  send_return_code(h, rc);
  if (rc == 0 && text) WRITE_RESULT(CH_write_dynamic_string(h->channel, text));
  return rc;
}

int32_t table_get_next_aincr_id(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable227];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable227));
  int64_t value = 0;
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = svr_table_get_next_aincr_id(h, table, &value);
  // Done before the code is sent, because the refusal must be the code itself. For a client below
  // release 89312 a next id of 2147483647 passes, while 2147483648 answers
  // QO_VALUE_TOO_LARGE_FOR_CLIENT.
  if (rc == 0 && old_table_client(h) && value > kTableInt32Max) rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  if (rc != 0) return rc;
  // The cast cannot lose anything, since larger values were refused above for the same clients.
  WRITE_RESULT(old_table_client(h) ? CH_write_long(h->channel, static_cast<int32_t>(value))
                             : CH_write_int64(h->channel, value));
  return 0;
}

int32_t table_add_column_with_metadata(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable227];
  DB_COLUMN_METADATA column;
  READ_ARG(CH_read_safe_string(h->channel, table, kTable227));
  READ_ARG(CH_read_column_metadata(h->channel, &column));
  // A read-only server puts its code into rc instead of returning, so that the metadata read from
  // the channel is still freed below.
  int32_t rc = h->read_only ? h->read_only_code : DB_check_identifier(h->instance, column.name);
  if (rc == 0) rc = table_edit_checks(h, table);
  if (rc == 0) rc = svr_table_add_column_with_metadata(h, table, &column);
  CH_column_metadata_free(1, &column);
  return reply(h, rc);
}

int32_t table_alter_column_with_metadata(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable227];
  DB_COLUMN_METADATA old_column, new_column;
  READ_ARG(CH_read_safe_string(h->channel, table, kTable227));
  READ_ARG(CH_read_column_metadata(h->channel, &old_column));
  // The first column already owns memory when the second read fails, so it is released here before
  // the reply. READ_ARG would leave without doing that.
  if (CH_read_column_metadata(h->channel, &new_column) != 0) {
    CH_column_metadata_free(1, &old_column);
    return reply(h, QO_NET_FAILURE);
  }
  int32_t rc = h->read_only ? h->read_only_code : DB_check_identifier(h->instance, old_column.name);
  if (rc == 0) rc = DB_check_identifier(h->instance, new_column.name);
  if (rc == 0) rc = table_edit_checks(h, table);
  if (rc == 0) rc = svr_table_alter_column_with_metadata(h, table, &old_column, &new_column);
  // Both records are freed on every path that read both, refusals included, and before the reply
  // goes out.
  CH_column_metadata_free(1, &old_column);
  CH_column_metadata_free(1, &new_column);
  return reply(h, rc);
}

int32_t table_set_autoincrement(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable226], column[kColumn32];
  int32_t flag = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kTable226));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumn32));
  READ_ARG(CH_read_long(h->channel, &flag));
  if (h->read_only) return reply(h, h->read_only_code);
  int32_t rc = DB_check_identifier(h->instance, column);
  if (rc == 0) rc = table_edit_checks(h, table);
  if (rc == 0) rc = DB_table_set_autoincrement(h->instance, table, column, flag);
  // This handler calls the back-end directly, so it passes the instance's error on to the
  // connection itself. The step also runs when a check above has failed.
  if (rc != 0) last_xerr_from_instance(h);
  return reply(h, rc);
}

// Table and spatial column of the spatial-index requests, with their checks; the
// request's writes answer the READONLY refusal.
int32_t spatial_index_request(SVR_HANDLE* h, bool write, bool clear_error,
                              int32_t (*call)(SVR_HANDLE*, const VYRWCHAR*, const VYRWCHAR*)) {
  // Shared path of the spatial-index requests: read the names, refuse writes on a read-only
  // server, check, then run call. With write false only the table's name is checked, not its owner
  // or history. call is a plain function pointer, so the lambdas given to it cannot capture and
  // get all they need as parameters.
  if (clear_error) last_xerr_clear(h);
  VYRWCHAR table[kTable226], column[kColumn32];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable226));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumn32));
  if (write && h->read_only) return reply(h, h->read_only_code);
  int32_t rc = DB_check_identifier(h->instance, column);
  if (rc == 0) rc = write ? table_edit_checks(h, table) : table_name_check(h, table);
  if (rc == 0) rc = call(h, table, column);
  return reply(h, rc);
}

int32_t table_rebuild_spatial_index(SVR_HANDLE* h, int32_t) {
  return spatial_index_request(h, true, true, [](SVR_HANDLE* s, const VYRWCHAR* t, const VYRWCHAR* c) {
    int32_t rc = svr_table_rebuild_spatial_index(s, t, c);
    // The layer is touched only after a successful rebuild, and only when the connection has both
    // a registration cache and an SM handle. Without the second test a null handle would be passed
    // on.
    if (rc == 0 && s->reg_cache && s->sm_handle) SM_layer_touch(s->sm_handle, -1);
    return rc;
  });
}

int32_t table_drop_spatial_index(SVR_HANDLE* h, int32_t) {
  return spatial_index_request(h, true, false, [](SVR_HANDLE* s, const VYRWCHAR* t, const VYRWCHAR* c) {
    int32_t rc = DB_table_drop_spatial_index(s->instance, t, c);
    // Keeps the back-end's error for the connection before rc goes back to spatial_index_request,
    // which only sends the code.
    if (rc != 0) last_xerr_from_instance(s);
    return rc;
  });
}


// ---- databases, coordinate references, spatial indexes and queries ----

int32_t database_list(SVR_HANDLE* h, int32_t) {
  int32_t count = 0;
  VYRWCHAR** names = nullptr;
  int32_t rc = svr_database_list(h, &count, &names);
  return reply_table_names(h, rc, count, names);
}

int32_t database_use(SVR_HANDLE* h, int32_t) {
  VYRWCHAR database[kColumn32];
  READ_ARG(CH_read_safe_string(h->channel, database, kColumn32));
  return reply(h, svr_database_use(h, database));
}

// The result goes out as a plain value: a broken connection ends only this handler.
int32_t table_convert_binary(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable226];
  int32_t target = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kTable226));
  READ_ARG(CH_read_long(h->channel, &target));
  // The handler's own result tells only whether the write worked. A failed conversion reaches the
  // client as the value written, and the handler still returns 0.
  const int32_t rc = svr_table_convert_binary(h, table, target);
  return CH_write_long(h->channel, rc) == 0 ? 0 : QO_NET_FAILURE;
}

int32_t table_migrate_binary_storage(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable226], column[kColumn32], keyword[kKeyword];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable226));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumn32));
  READ_ARG(CH_read_safe_string(h->channel, keyword, kKeyword));
  return reply(h, svr_table_migrate_binary_storage(h, table, column, keyword));
}

int32_t table_populate_uuid_column(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable227], column[kColumn33];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable227));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumn33));
  int32_t rc = table_edit_check(h, table);
  if (rc == 0) rc = svr_table_populate_uuid_column(h, table, column);
  return reply(h, rc);
}

int32_t table_update_dbms_stats(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable227];
  VYRWCHAR *index = nullptr, *options = nullptr;
  int32_t flags = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kTable227));
  READ_ARG(CH_read_dynamic_string(h->channel, &index));
  // Each string gets its holder right after its read, so a failure in the next read does not leak
  // the earlier one.
  FreeLater hold_index{index};
  READ_ARG(CH_read_dynamic_string(h->channel, &options));
  FreeLater hold_options{options};
  READ_ARG(CH_read_long(h->channel, &flags));
  int32_t rc = table_name_check(h, table);
  // ALL in any case stands for the whole table and is not an index name, so it skips the
  // identifier rule. A null index skips it too and is turned into ALL in the call below.
  if (rc == 0 && index && MUB_wstrcasecmp(index, u"ALL") != 0) rc = DB_check_identifier(h->instance, index);
  if (rc == 0) rc = svr_table_update_dbms_stats(h, table, index ? index : u"ALL", options ? options : u"", flags);
  return reply(h, rc);
}

// A coordinate reference with a description buffer of its own.
struct CoordRef {
  KxCoordRef* ref = nullptr;
  char text[1024] = {};
  // The reference is given the object's own 1024-byte buffer for its description, which callers
  // pass on as the limit when reading. Returns 0 or the shape library's error mapped to a server
  // code; on failure ref must not be used.
  int32_t create() {
    int32_t kx = KxCoordRefCreate(&ref);
    if (kx != 0) return MUB_map_shape_error_to_vyr(kx);
    ref->description = text;
    return 0;
  }
  // The description is detached first, because text lies inside this object and was never
  // allocated; the library must not try to free it. The object must also not be copied, since the
  // copy would point into the other's buffer and free the same reference again.
  ~CoordRef() {
    if (!ref) return;
    ref->description = nullptr;
    KxCoordRefFree(ref);
  }
};

// A reference from the client: made, read and rebuilt from its transmitted form. A
// reference that cannot be made answers the mapped code and ends the handler with -10;
// a failed read ends it without a reply. *rebuilt is the rebuild's code, answered by
// the caller once the rest of its arguments are read.
int32_t read_coordref(SVR_HANDLE* h, CoordRef* c, int32_t* rebuilt) {
  // When the reference cannot be made, its bytes stay on the channel and the next read would start
  // in the middle of them. The code is sent, but the handler ends with a network failure rather
  // than going on.
  if (int32_t rc = c->create()) {
    send_return_code(h, rc);
    return QO_NET_FAILURE;
  }
  // The size of the description buffer is the limit for the text taken from the channel, so a
  // longer description cannot run past text.
  if (CH_read_coordref(h->channel, c->ref, sizeof c->text) != 0) return QO_NET_FAILURE;
  *rebuilt = MUB_rebuild_transmitted_coordsys(c->ref);
  return 0;
}

int32_t table_get_coordref(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable193], column[kColumn33];
  int32_t option = 0;
  READ_ARG(CH_read_safe_string(h->channel, table, kTable193));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumn33));
  READ_ARG(CH_read_long(h->channel, &option));
  CoordRef c;
  // Made only after all arguments are read, so here a failure can be answered as a normal reply
  // with nothing left on the channel.
  if (int32_t rc = c.create()) return reply(h, rc);
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = DB_check_identifier(h->instance, column);
  if (rc == 0) rc = svr_table_get_coordref(h, table, column, option, c.ref);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_coordref(h->channel, c.ref));
  return rc;
}

int32_t srid_get_valid(SVR_HANDLE* h, int32_t) {
  int32_t kind = 0, rebuilt = 0, srid = 0;
  READ_ARG(CH_read_long(h->channel, &kind));
  CoordRef c;
  if (int32_t rc = read_coordref(h, &c, &rebuilt)) return rc;
  // The reference was the last argument, so the rebuild's code can be answered at once.
  if (rebuilt != 0) return reply(h, rebuilt);
  int32_t rc = svr_srid_get_valid(h, kind, c.ref, &srid);
  return reply_mask(h, rc, srid);
}

int32_t table_create_spatial_index(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  VYRWCHAR table[kTable226], column[kColumn32];
  int32_t option = 0, rebuilt = 0;
  double values[11];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable226));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumn32));
  READ_ARG(CH_read_long(h->channel, &option));
  CoordRef c;
  if (int32_t rc = read_coordref(h, &c, &rebuilt)) return rc;
  for (double& v : values) READ_ARG(CH_read_lfloat(h->channel, &v));
  if (h->read_only) return reply(h, h->read_only_code);
  // The rebuild's code has waited until here because numbers followed the reference on the
  // channel. It now starts the chain of checks, and a reference that could not be rebuilt stops
  // the request before the table is looked at.
  int32_t rc = rebuilt;
  if (rc == 0) rc = DB_check_identifier(h->instance, column);
  if (rc == 0) rc = table_edit_checks(h, table);
  if (rc == 0) rc = svr_table_create_spatial_index(h, table, column);
  return reply(h, rc);
}

int32_t query_get_shape_type(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  VYRWCHAR* sql = nullptr;
  int32_t r = CH_read_dynamic_string(h->channel, &sql);
  if (r != 0) return reply(h, r == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : QO_NET_FAILURE);
  // Holds the query text until the end of the handler, since the back-end works from this pointer.
  FreeLater hold_sql{sql};
  CoordRef c;
  if (int32_t rc = c.create()) return reply(h, rc);
  int16_t count = 0;
  DB_COLUMN_DEF* columns = nullptr;
  int32_t values[4] = {0, 0, -998, 2};
  // The text runs as a query of the connection's own DBMS user; the back-end prepares it
  // as one statement.
  int32_t rc = svr_query_get_shape_type(h, sql ? sql : u"", &count, &columns, values, c.ref);
  // Must come after the call, which sets columns. It frees the definitions also when the code
  // below returns early.
  FreeLater hold_columns{columns};
  send_return_code(h, rc);
  // No spatial column and several spatial columns are answers, not failures: the code goes out and
  // the columns, values and reference follow. Any other code ends the reply after the code alone.
  if (rc != 0 && rc != QO_NO_SPATIAL_COLUMN && rc != QO_MULTIPLE_SPATIAL_COLUMNS) return rc;
  WRITE_RESULT(CH_write_column_def(h->channel, count, columns));
  for (int32_t v : values) WRITE_RESULT(CH_write_long(h->channel, v));
  WRITE_RESULT(CH_write_coordref(h->channel, c.ref));
  return rc;
}

int32_t table_create_spatial_index_with_info(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable226], column[kColumn32];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable226));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumn32));
  CoordRef c;
  // Making the reference can fail while the index information is still on the channel. As in
  // read_coordref, the code is sent and the handler ends with a network failure.
  if (int32_t rc = c.create()) {
    send_return_code(h, rc);
    return QO_NET_FAILURE;
  }
  SPATIAL_INDEX_INFO info;
  std::memset(&info, 0, sizeof info);
  // The read fills this reference in place, so the zeroing must come before this line and not
  // after. c stays the owner; info only borrows the pointer.
  info.coordref = c.ref;
  READ_ARG(CH_read_spatial_indexinfo(h->channel, &info, sizeof c.text));
  if (h->read_only) return reply(h, h->read_only_code);
  int32_t rc = MUB_rebuild_transmitted_coordsys(c.ref);
  // The checks and the back-end call run only if the reference could be rebuilt. Its code comes
  // first here because nothing has been changed so far.
  if (rc == 0) rc = DB_check_identifier(h->instance, column);
  if (rc == 0) rc = table_edit_checks(h, table);
  if (rc == 0) {
    rc = DB_table_create_spatial_index_with_info(h->instance, table, column, &info);
    if (rc != 0) last_xerr_from_instance(h);
  }
  if (rc == 0 && h->reg_cache && h->sm_handle) SM_layer_touch(h->sm_handle, -1);
  return reply(h, rc);
}

int32_t table_describe_spatial_index(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable226], column[kColumn32];
  READ_ARG(CH_read_safe_string(h->channel, table, kTable226));
  READ_ARG(CH_read_safe_string(h->channel, column, kColumn32));
  SPATIAL_INDEX_INFO info;
  std::memset(&info, 0, sizeof info);
  // Starts without a reference. One is made below only if the back-end returned none, so that the
  // reply always has a reference to send.
  CoordRef c;
  int32_t rc = table_name_check(h, table);
  if (rc == 0) rc = DB_check_identifier(h->instance, column);
  if (rc == 0) {
    rc = DB_table_describe_spatial_index(h->instance, table, column, &info);
    if (rc != 0) last_xerr_from_instance(h);
  }
  // The back-end leaves the reference to the server.
  if (rc == 0 && !info.coordref && (rc = c.create()) == 0) info.coordref = c.ref;
  // Must be done before the code is sent: it can still fail, and that failure has to reach the
  // client as the return code.
  if (rc == 0) rc = MUB_prepare_coordsys_for_transmission(info.coordref);
  send_return_code(h, rc);
  if (rc == 0) WRITE_RESULT(CH_write_spatial_indexinfo(h->channel, &info));
  // A reference from the back-end is freed here, while one from c is left to its destructor.
  // Comparing the two pointers tells them apart; without the comparison c's reference would be
  // freed twice.
  if (info.coordref && info.coordref != c.ref) KxCoordRefFree(info.coordref);
  return rc;
}

int32_t table_create_with_metadata(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kTable227];
  DB_TABLE_METADATA m;
  std::memset(&m, 0, sizeof m);
  READ_ARG(CH_read_safe_string(h->channel, table, kTable227));
  // The name is split at once but its code is only kept. Columns, keys and the reference are still
  // on the channel and must be read before the client can be answered.
  int32_t rc = DB_table_parse_name(h->instance, table, m.database_name, m.owner, m.table_name);
  int32_t n = 0, keys = 0, rebuilt = 0;
  READ_ARG(CH_read_long(h->channel, &n));
  // The column list is read with a 16-bit count, so the limit is 32767. A count of 32768 would
  // become negative in the cast below.
  if (n < 0 || n > INT16_MAX) return reply(h, QO_NET_FAILURE);
  m.columns = static_cast<DB_COLUMN_METADATA*>(std::calloc(n ? n : 1, sizeof(DB_COLUMN_METADATA)));
  if (!m.columns) {
    send_return_code(h, QO_OUT_OF_MEMORY);
    return QO_OUT_OF_MEMORY;
  }
  // From here every path frees the record.
  struct Release {
    // read counts the columns whose contents are valid. It stays 0 until the whole list has been
    // read, so after a failed list read the destructor frees only the arrays. The contents go
    // before the array that holds them.
    DB_TABLE_METADATA* m;
    int32_t read = 0;
    ~Release() {
      CH_column_metadata_free(read, m->columns);
      std::free(m->columns);
      std::free(m->pk_columns);
    }
  } release{&m};
  READ_ARG(CH_read_column_metadata_list(h->channel, static_cast<int16_t>(n), m.columns));
  release.read = m.column_count = n;
  READ_ARG(CH_read_long(h->channel, &keys));
  if (keys < 0 || keys > INT16_MAX) return reply(h, QO_NET_FAILURE);
  // The constraint name and the key columns are on the channel only for a positive key count. With
  // 0 keys pk_columns stays null and the reference comes next.
  if (keys > 0) {
    READ_ARG(CH_read_safe_string(h->channel, m.pk_constraint, kTable160));
    m.pk_columns = static_cast<VYRWCHAR(*)[DB_METADATA_NAME_LEN]>(std::calloc(keys, sizeof *m.pk_columns));
    if (!m.pk_columns) {
      send_return_code(h, QO_OUT_OF_MEMORY);
      return QO_OUT_OF_MEMORY;
    }
    // Set only after the allocation has succeeded, so a positive count never goes with a null
    // array.
    m.pk_column_count = keys;
    for (int32_t i = 0; i < keys; ++i) READ_ARG(CH_read_safe_string(h->channel, m.pk_columns[i], kColumn32));
  }
  CoordRef c;
  if (int32_t r = read_coordref(h, &c, &rebuilt)) return r;
  // All arguments are now read, so the kept codes can be answered. The read-only refusal comes
  // first, then the name's code, the rebuild's code and the rights.
  if (h->read_only) return reply(h, h->read_only_code);
  if (rc == 0) rc = rebuilt;
  if (rc == 0) rc = table_write_checks(h, table);
  // Column names, key column names and the constraint name are all client text that goes on to the
  // back-end, so each is checked. The constraint passes the table-name rule and is looked at only
  // when there are keys.
  for (int32_t i = 0; rc == 0 && i < n; ++i) rc = DB_check_identifier(h->instance, m.columns[i].name);
  for (int32_t i = 0; rc == 0 && i < keys; ++i) rc = DB_check_identifier(h->instance, m.pk_columns[i]);
  if (rc == 0 && keys > 0) rc = table_name_check(h, m.pk_constraint);
  if (rc == 0) rc = svr_table_create_with_metadata(h, &m, c.ref);
  return reply(h, rc);
}

int32_t query_get_shape_type2(SVR_HANDLE* h, int32_t) {
  last_xerr_clear(h);
  VYRWCHAR* sql = nullptr;
  int32_t option = 0;
  int32_t r = CH_read_dynamic_string(h->channel, &sql);
  if (r != 0) return reply(h, r == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : QO_NET_FAILURE);
  FreeLater hold_sql{sql};
  // Read before the query is run, although the text came first, so that a failed read stops the
  // request before the back-end does any work.
  READ_ARG(CH_read_long(h->channel, &option));
  int32_t out[2];
  int32_t rc = svr_query_get_shape_type2(h, sql ? sql : u"", option, out);
  send_return_code(h, rc);
  if (rc != 0) return rc;
  WRITE_RESULT(CH_write_long(h->channel, out[0]));
  WRITE_RESULT(CH_write_long(h->channel, out[1]));
  return 0;
}

// One distinct value by its kind.
int32_t write_distinct_value(SVR_HANDLE* h, int32_t kind, const DB_DISTINCT_ENTRY& e) {
  switch (kind) {
    case DB_DISTINCT_INTEGER: return CH_write_long(h->channel, e.value.integer);
    case DB_DISTINCT_DOUBLE: return CH_write_lfloat(h->channel, e.value.number);
    case DB_DISTINCT_STRING: {
      // Room for four bytes of UTF-8 for each unit and one for the end: a text of 10 units gets 41
      // bytes. One 16-bit unit needs at most three bytes, so the conversion always fits. A null
      // text gives a one-byte buffer and an empty string.
      std::string text(4 * static_cast<size_t>(e.value.text ? MUB_wstrlen(e.value.text) : 0) + 1, '\0');
      MUB_wstrtoUTF8(text.data(), static_cast<int32_t>(text.size()), e.value.text ? e.value.text : u"", -1);
      return CH_write_string(h->channel, text.c_str());
    }
    case DB_DISTINCT_DATE: {
      // The braces zero the whole struct first, including fields that some platforms add to tm and
      // that the copies below do not set.
      struct tm t {};
      t.tm_sec = e.value.date.tm_sec, t.tm_min = e.value.date.tm_min, t.tm_hour = e.value.date.tm_hour;
      t.tm_mday = e.value.date.tm_mday, t.tm_mon = e.value.date.tm_mon, t.tm_year = e.value.date.tm_year;
      t.tm_wday = e.value.date.tm_wday, t.tm_yday = e.value.date.tm_yday, t.tm_isdst = e.value.date.tm_isdst;
      return CH_write_date(h->channel, &t);
    }
    case DB_CT_NSTRING: return CH_write_nstring(h->channel, e.value.text ? e.value.text : u"");
    default: return 0;
  }
}

int32_t write_stats(SVR_HANDLE* h, int32_t flags, int32_t width, const DB_COLUMN_STATS& st) {
  // The table fixes the order on the channel: minimum, average, maximum, standard deviation. Only
  // the requested ones are sent and nothing marks the gaps, so the client must go through its own
  // flags in the same order. Flags for minimum and maximum alone give two numbers.
  const struct {
    int32_t flag;
    double value;
  } values[] = {{DB_STATS_MIN, st.minimum}, {DB_STATS_AVG, st.average}, {DB_STATS_MAX, st.maximum},
                {DB_STATS_STDDEV, st.stddev}};
  for (const auto& v : values)
    if (flags & v.flag) WRITE_RESULT(CH_write_lfloat(h->channel, v.value));
  // The 32-bit form depends on table_calculate_stats having refused counts above 2147483647 for
  // these clients before the code went out.
  if (flags & DB_STATS_COUNT)
    WRITE_RESULT(old_table_client(h) ? CH_write_long(h->channel, int32_t(st.row_count)) : CH_write_int64(h->channel, st.row_count));
  if (!(flags & DB_STATS_DISTINCT)) return 0;
  const DB_DISTINCT_VALUES* d = st.distinct;
  // No distinct values are sent as a single 0, with no kind after it. When the record exists,
  // count and kind are both sent, even for a count of 0.
  if (!d) {
    WRITE_RESULT(CH_write_long(h->channel, 0));
    return 0;
  }
  WRITE_RESULT(CH_write_long(h->channel, d->count));
  WRITE_RESULT(CH_write_long(h->channel, d->kind));
  // The width follows only when there are text values to receive, so it is sent for three strings
  // but not for an empty list or for numbers.
  if (d->count > 0 && (d->kind == DB_CT_STRING || d->kind == DB_CT_NSTRING))
    WRITE_RESULT(CH_write_long(h->channel, width));
  for (int32_t i = 0; i < d->count; ++i) {
    WRITE_RESULT(CH_write_long(h->channel, d->entries[i].count));
    WRITE_RESULT(write_distinct_value(h, d->kind, d->entries[i]));
  }
  return 0;
}

int32_t table_calculate_stats(SVR_HANDLE* h, int32_t) {
  VYRWCHAR* column = nullptr;
  int32_t flags = 0, max_distinct = 0;
  // Declared ahead of the reads so that construct has an owner on every way out of the handler.
  ConstructArg construct_arg;
  DB_SQL_CONSTRUCT& construct = construct_arg.c;
  int32_t r = CH_read_dynamic_string(h->channel, &column);
  if (r != 0) return reply(h, r == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : QO_NET_FAILURE);
  FreeLater hold_column{column};
  READ_ARG(CH_read_long(h->channel, &flags));
  r = CH_read_construct(h->channel, &construct);
  // Lack of memory in this read does not end the handler. The last argument is still read, and
  // only then is the code answered, so the channel is left at the end of the request.
  if (r != 0 && r != QO_CORE_OUT_OF_MEMORY) return reply(h, QO_NET_FAILURE);
  READ_ARG(CH_read_long(h->channel, &max_distinct));
  int32_t rc = r == QO_CORE_OUT_OF_MEMORY ? QO_OUT_OF_MEMORY : 0;
  if (rc == 0) rc = column ? DB_check_identifier(h->instance, column) : QO_INVALID_NAME;
  // Each table named in the construct has to pass the name rule; the first that fails stops the
  // loop and the calculation.
  for (int32_t i = 0; rc == 0 && i < construct.table_count; ++i) rc = table_name_check(h, construct.tables[i]);
  int32_t width = 0;
  DB_COLUMN_STATS stats;
  std::memset(&stats, 0, sizeof stats);
  if (rc == 0) rc = svr_table_calculate_stats(h, column, flags, &construct, max_distinct, &width, &stats);
  // Too many distinct values still leaves usable statistics, so it counts as a result here and is
  // followed by data below.
  const bool ok = rc == 0 || rc == QO_TOO_MANY_DISTINCT;
  // The range check has to come before the code is sent. It replaces even the code for too many
  // distinct values, and no statistics follow.
  if (ok && old_table_client(h) && (flags & DB_STATS_COUNT) && static_cast<int64_t>(stats.row_count) > kTableInt32Max)
    rc = QO_VALUE_TOO_LARGE_FOR_CLIENT;
  send_return_code(h, rc);
  int32_t out = rc;
  // Tests rc again and not ok, because rc may have become QO_VALUE_TOO_LARGE_FOR_CLIENT in
  // between, and then nothing may follow the code.
  if (rc == 0 || rc == QO_TOO_MANY_DISTINCT)
    if (write_stats(h, flags, width, stats) != 0) out = QO_NET_FAILURE;
  // Reached on every path after the statistics were zeroed, failed writes included, which is why
  // the write above changes out instead of returning.
  DB_column_stats_free(&stats);
  return out;
}

// The storage request of an XML column: its registered definition is the table's.
constexpr int32_t kXmlStorageTableBound = 227;

int32_t xmlcolumn_set_storage_request(SVR_HANDLE* h, int32_t) {
  VYRWCHAR table[kXmlStorageTableBound] = {};
  READ_ARG(CH_read_safe_string(h->channel, table, kXmlStorageTableBound));
  // Zeroed before the read, which takes a list of exactly one registered column into it.
  DB_COLUMN_REGINFO column{};
  READ_ARG(CH_read_registered_column_list(h->channel, 1, &column));
  if (h->read_only) return reply(h, h->read_only_code);
  int32_t rc = table_edit_check(h, table);
  if (rc == 0) rc = xmlcolumn_set_storage(h, table, &column);
  return reply(h, rc);
}

}  // namespace

// Pairs each request code with its handler. The handlers share one signature, whose second
// parameter none of them uses. A new handler is reached only through a row here, and as the rest
// of the file is in an unnamed namespace, this table and its count are what it offers to other
// code.
const SvrRequestEntry svr_table_requests[] = {
    {SVR_REQ_TABLE_CREATE, table_create},
    {SVR_REQ_TABLE_DELETE, table_delete},
    {SVR_REQ_TABLE_DESCRIBE, table_describe},
    {SVR_REQ_TABLE_LIST, table_list},
    {SVR_REQ_TABLE_GET_PERMISSIONS, table_get_permissions},
    {SVR_REQ_TABLE_CREATE_INDEX, table_create_index},
    {SVR_REQ_TABLE_DROP_INDEX, table_drop_index},
    {SVR_REQ_TABLE_RENAME, table_rename},
    {SVR_REQ_TABLE_ADD_COLUMN, table_add_column},
    {SVR_REQ_TABLE_DROP_COLUMN, table_drop_column},
    {SVR_REQ_TABLE_CREATE_INDEXES, table_create_indexes},
    {SVR_REQ_TABLE_DESCRIBE_INDEXES, table_describe_indexes},
    {SVR_REQ_TABLE_CREATE_INDEX2, table_create_index2},
    {SVR_REQ_KWXTABLE_GET_TIMESTAMP, kwxtable_get_timestamp},
    {SVR_REQ_KWXTABLE_GET_TIMESTAMP_LIST, kwxtable_get_timestamp_list},
    {SVR_REQ_KEYSETTABLE_CREATE, keysettable_create},
    {SVR_REQ_KEYSETTABLE_REMOVE, keysettable_remove},
    {SVR_REQ_KEYSETTABLE_DELETE_KEYSET, keysettable_delete_keyset},
    {SVR_REQ_KEYSETTABLE_GET_KEYSET_ID, keysettable_get_keyset_id},
    {SVR_REQ_TABLE_GET_USER_PERMISSIONS, table_get_user_permissions},
    {SVR_REQ_TABLE_LIST_TABLES, table_list_tables},
    {SVR_REQ_TABLE_GET_SHAPE_TYPE, table_get_shape_type},
    {SVR_REQ_TABLE_GET_SPATIAL_EXTENT, table_get_spatial_extent},
    {SVR_REQ_TABLE_GET_DBMS_METADATA, table_get_dbms_metadata},
    {SVR_REQ_TABLE_ALTER_COLUMN_WITH_METADATA, table_alter_column_with_metadata},
    {SVR_REQ_TABLE_SET_AUTOINCREMENT, table_set_autoincrement},
    {SVR_REQ_TABLE_GET_OWNER, table_get_owner},
    {SVR_REQ_TABLE_GET_VIEW_DEFINITION, table_get_view_definition},
    {SVR_REQ_TABLE_RENAME_COLUMN, table_rename_column},
    {SVR_REQ_TABLE_ADD_COLUMN_WITH_METADATA, table_add_column_with_metadata},
    {SVR_REQ_TABLE_REBUILD_SPATIAL_INDEX, table_rebuild_spatial_index},
    {SVR_REQ_TABLE_DROP_SPATIAL_INDEX, table_drop_spatial_index},
    {SVR_REQ_TABLE_GET_NEXT_AINCR_ID, table_get_next_aincr_id},
    {SVR_REQ_TABLE_DELETE2, table_delete2},
    {SVR_REQ_DATABASE_LIST, database_list},
    {SVR_REQ_DATABASE_USE, database_use},
    {SVR_REQ_TABLE_CONVERT_BINARY, table_convert_binary},
    {SVR_REQ_TABLE_MIGRATE_BINARY_STORAGE, table_migrate_binary_storage},
    {SVR_REQ_TABLE_POPULATE_UUID_COLUMN, table_populate_uuid_column},
    {SVR_REQ_XMLCOLUMN_SET_STORAGE, xmlcolumn_set_storage_request},
    {SVR_REQ_TABLE_UPDATE_DBMS_STATS, table_update_dbms_stats},
    {SVR_REQ_TABLE_GET_COORDREF, table_get_coordref},
    {SVR_REQ_SRID_GET_VALID, srid_get_valid},
    {SVR_REQ_TABLE_CREATE_SPATIAL_INDEX, table_create_spatial_index},
    {SVR_REQ_QUERY_GET_SHAPE_TYPE, query_get_shape_type},
    {SVR_REQ_TABLE_CREATE_SPATIAL_INDEX_WITH_INFO, table_create_spatial_index_with_info},
    {SVR_REQ_TABLE_DESCRIBE_SPATIAL_INDEX, table_describe_spatial_index},
    {SVR_REQ_TABLE_CREATE_WITH_METADATA, table_create_with_metadata},
    {SVR_REQ_QUERY_GET_SHAPE_TYPE2, query_get_shape_type2},
    {SVR_REQ_TABLE_CALCULATE_STATS, table_calculate_stats},
};
// Computed from the array, so adding or removing a row needs no change here.
const int32_t svr_table_request_count = sizeof svr_table_requests / sizeof svr_table_requests[0];
