// Calls into the admin schema's packages (pinfo_util, lock_util, vyr_util, archive_util,
// version_util and the rest): anonymous blocks whose outcome comes back in :sql_code
// and :error_string. One function runs them all and makes the product code, so every
// caller reads a package's answer the same way.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "connection/ora_instance.h"

namespace vyr::ora {

// A bind of a block besides :sql_code and :error_string, by name (":vyr_id"), with the
// statement layer's type (SQLT_INT, SQLT_STR, ...) and the caller's buffer.
struct OraPackageBind {
  const char* name;
  void* value;
  int32_t size;
  uint16_t type;
  int16_t* ind = nullptr;
  uint16_t* alen = nullptr;
  // A PL/SQL table: room for max_array elements of `size` bytes each (ind and alen one
  // per element), *current of them in use.
  uint32_t max_array = 0;
  uint32_t* current = nullptr;
};

// The ending every block shares: success sets :sql_code to the package's QO_SUCCESS,
// any exception hands back SQLCODE and SQLERRM.
std::u16string db_package_block_end(std::u16string_view admin);
// "<declare>BEGIN /* Wendal plsql */ <body> :sql_code := ... END;": `declare` is empty or
// ends with a blank, `body` ends with its own ";".
std::u16string db_package_block(std::u16string_view admin, std::u16string_view declare, std::u16string_view body);
// A plain call: "<admin>.<pkg>.<proc> (<args>);", or without parentheses when no
// arguments are given.
std::u16string db_package_call_text(std::u16string_view admin, std::u16string_view pkg, std::u16string_view proc,
                                    std::u16string_view args);
// A call taking a record of the package's type: the record is declared, each field set
// from the bind of its name, and passed.
std::u16string db_package_record_call_text(std::u16string_view admin, std::u16string_view pkg,
                                           std::u16string_view proc, std::u16string_view record,
                                           std::u16string_view record_type, std::span<const char* const> fields);

// Runs a block on the connection's session. A block that cannot be prepared, bound or
// executed leaves the statement's error as the extended error: -51. Then :sql_code 0 is
// 0, -20998..-20001 the package's code (+20000, DBMS code 0), anything else -51 with
// it as the DBMS code; both set the extended error's message to `message` and its
// second text to :error_string when that is not empty (an empty one keeps the text).
// `also_success`, when not 0, is one more :sql_code that counts as success.
int32_t db_package_run(DB_INSTANCE* inst, std::u16string_view block, std::span<const OraPackageBind> binds,
                       const char* message, int32_t also_success = 0);
// The same with the message "Error executing stored procedure vyr.<pkg>.<proc>".
int32_t db_package_call(DB_INSTANCE* inst, std::u16string_view block, std::span<const OraPackageBind> binds,
                        const char* pkg, const char* proc);

}  // namespace vyr::ora
