// A layer query's description from the connection's describe cache on DB2: its tables'
// registrations asked of the server, the entry found or made, and the XML columns DB2
// holds in its own XML type read as the binary documents they fetch as.
#include <string>

#include <sql.h>
#include <sqlext.h>

#include "catalog/db2_names.h"
#include "connection/db2_instance.h"
#include "connection/db2_session_stats.h"
#include "stream/db2_column_defs.h"
#include "tables/db2_table_describe.h"
#include "vyr/cli/stream/query_description.h"
#include "vyr/column_def.h"
#include "vyr/common/desc_cache.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::db2 {

namespace {

using Text = std::u16string;

// A native XML document is fetched whole as binary, at most this long.
constexpr int32_t kNativeXmlBuffer = 60000;

// The query's lone table as it names it: "owner.table alias" without the alias.
Text query_table_without_alias(const Text& written) {
  const size_t start = written.find_first_not_of(u' ');
  if (start == Text::npos) return Text();
  const size_t end = written.find(u' ', start);
  return written.substr(start, end == Text::npos ? Text::npos : end - start);
}

// The connection's keyset table, however qualified.
bool query_keyset_table(DB_INSTANCE* inst, const Text& table) {
  TableName name;
  if (db_parse_table_name(inst, query_table_without_alias(table), vyr::core::wstr(inst->current_user), false, &name))
    return false;
  return vyr::core::wequal_nocase(name.table, db_make_keyset_table_name(inst, u"", u""));
}

bool query_traced(DB_INSTANCE* inst) { return inst->session_stats && inst->session_stats->mode != 0; }

// One layer-query describe; a description the cache had to make is counted as a miss.
void query_described(DB_INSTANCE* inst, bool hit) {
  ++inst->session_stats->current.describes;
  if (!hit) ++inst->session_stats->current.desc_misses;
}

const vyr::cli::QueryDescriptionPolicy kQueryTables{query_table_without_alias, query_keyset_table, query_traced,
                                                    query_described};

}  // namespace

int db_stream_describe_query_tables(DB_STREAM* s, const vyr::cli::QueryInfo& query) {
  if (!s || !s->common.instance) return QO_INVALID_POINTER;
  DB_INSTANCE* inst = s->common.instance;
  if (int rc = vyr::cli::db_query_description_lookup(kQueryTables, s, query, 0)) return rc;
  DESC_CACHE_ENTRY* e = s->common.desc_entry;
  if (!e || !e->columns || !e->bind_sizes || !e->bind_types) return 0;
  for (int32_t i = 0; i < e->columns_described; ++i) {
    if (e->columns[i].type != DB_CT_XML) continue;
    for (const Text& table : query.tables) {
      const Text name = query.tables.size() == 1 ? query_table_without_alias(table) : table;
      if (!db_column_is_native_xml(inst, nullptr, nullptr, name.c_str(), e->columns[i].name)) continue;
      e->bind_sizes[i] = kNativeXmlBuffer;
      e->bind_types[i] = SQL_C_BINARY;
      break;
    }
  }
  return 0;
}

}  // namespace vyr::db2
