// DBTUNE on DB2: the 74 parameters and 11 built-in keywords, a keyword read into the
// engine's keyword record (the caches are common's), and the calls of the engine's
// procedures that write, delete and empty its rows, each answering a result code.
#pragma once

#include <cstdint>
#include <string>

#include "vyr/cli/catalog/dbtune_rows.h"
#include "vyr/common/dbtune_keyword.h"
#include "vyr/dbtune_records.h"

struct DB_INSTANCE;

namespace vyr::db2 {

constexpr int32_t kDbtuneParamCount = 74;

// The parameters the system tables' storage record is filled from.
enum Db2DbtuneParamId : int32_t {
  kB_STORAGE = 0, kB_INDEX_USER = 2, kB_INDEX_ROWID = 3, kSTATE_LINEAGES_TABLE = 62, kSTATES_TABLE = 63,
  kSTATES_INDEX = 64, kVERSIONS_TABLE = 65, kVERSIONS_INDEX = 66, kMVTABLES_MODIFIED_TABLE = 67,
  kMVTABLES_MODIFIED_INDEX = 68, kXML_INDEX_TAGS_TABLE = 69, kXML_INDEX_TAGS_INDEX = 70,
};

// The parameters and built-in keywords as the shared DBTUNE code takes them.
const vyr::cli::DbtuneFacts& db_dbtune_facts();

// The keyword's rows and its fallback keyword's into the record (the common caches call
// this through the root).
int db_dbtune_read_keyword(DB_INSTANCE* inst, int64_t object_flags, const VYRWCHAR* keyword,
                           const VYRWCHAR* default_keyword, DB_DBTUNE_KEYWORD* out);

// How the insert and update procedures answer: their result code and message.
const vyr::cli::DbtuneCallAnswer& db_dbtune_call_answer();

// A procedure's result code as the product code: 0, code + 20000 for the engine's codes
// (down to `lowest`), else -51 with the code as the DBMS's; the code and message become
// the extended error with "Error executing stored procedure <name>".
int db_dbtune_procedure_code(DB_INSTANCE* inst, int32_t code, const std::u16string& message,
                             const char16_t* procedure, int32_t lowest);

}  // namespace vyr::db2
