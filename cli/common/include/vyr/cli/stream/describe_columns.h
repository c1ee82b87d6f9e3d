// Steps of the common describe cache on a CLI back-end: a select list described through
// the DBMS, the server's column records of a registered table, and the row-id, raster,
// XML and shape columns marked among the described columns from those records. How a
// client type is bound and the DBMS's own type of user-defined columns are the build's.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/common/backend.h"

struct DESC_CACHE_ENTRY;

namespace vyr::cli {

// Flags of a registration and of the server's column records that the marking reads.
constexpr int32_t kRegRowidEngine = 1;     // the registration has a row-id column
constexpr int32_t kRegRowidByEngine = 2;   // its ids come from the engine
constexpr int32_t kRegRowid64 = 0x10;      // 64-bit ids
constexpr int32_t kRegLayer = 4;
constexpr int32_t kRegRaster = 0x40;
constexpr int32_t kRegVersioned = 8;
constexpr int32_t kRegArchiving = 0x40000;
constexpr int32_t kRegXmlBinary = 0x400000;
constexpr int32_t kColRowid = 1;
constexpr int32_t kColRowidByEngine = 2;
constexpr int32_t kColNullable = 4;
constexpr int32_t kColLayer = 0x10000;
constexpr int32_t kColRaster = 0x80000;

struct DescribePolicy {
  // Buffer bytes and bind type of a column of this client type (an error for a type with
  // none); `flags` are the column record's.
  int (*buffer_type)(int32_t client_type, int32_t size, int32_t flags, int32_t* buffer_size, int32_t* bind_type);
  // The bind type the DBMS describes a user-defined type's column with (a raster, the
  // layer's shape); 0: the DBMS has none to mark.
  int32_t udt_bind_type;
};

// The select list of a text, prepared on a default-result-set statement.
int db_desc_describe_sql(DB_INSTANCE* inst, const VYRWCHAR* sql, std::vector<vyr::common::DescColumn>* out);
// The server's column records of a registered table, through the instance's hook.
int db_desc_column_lookup(const DescribePolicy& policy, DB_INSTANCE* inst, const VYRWCHAR* table,
                          std::vector<vyr::common::DescColumn>* out);
// Marks the row-id, raster, XML and shape columns among the described INTEGER and
// user-defined-type columns of an entry from the registered columns of its tables; -1
// when the select list and the described columns do not line up.
int db_desc_mark_columns(const DescribePolicy& policy, DB_INSTANCE* inst, DESC_CACHE_ENTRY* entry);

}  // namespace vyr::cli
