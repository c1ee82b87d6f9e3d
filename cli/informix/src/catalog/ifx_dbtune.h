// DBTUNE on Informix: its parameters and built-in keywords as the CLI family's shared
// DBTUNE code takes them, and a keyword read into the engine's keyword record (the
// caches are common).
#pragma once

#include <cstdint>

#include "connection/ifx_instance.h"
#include "vyr/cli/catalog/dbtune_rows.h"
#include "vyr/common/dbtune_keyword.h"

namespace vyr::informix {

constexpr int32_t kDbtuneParamCount = 62;

// The parameters by their numbers, where code takes a number.
enum IfxDbtuneParam : int32_t {
  kB_STORAGE = 0, kB_INDEX_USER = 2, kB_INDEX_ROWID = 3, kXML_IDX_FULLTEXT_PARAMS = 45, kSTATE_LINEAGES_TABLE = 51,
  kSTATES_TABLE = 52, kSTATES_INDEX = 53, kVERSIONS_TABLE = 54, kVERSIONS_INDEX = 55, kMVTABLES_MODIFIED_TABLE = 56,
  kMVTABLES_MODIFIED_INDEX = 57, kXML_INDEX_TAGS_TABLE = 58, kXML_INDEX_TAGS_INDEX = 59,
};

const vyr::cli::DbtuneFacts& db_dbtune_facts();

// The keyword's rows and its default keyword's into the record.
int db_dbtune_read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out);

}  // namespace vyr::informix
