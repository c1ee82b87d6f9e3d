// What the engine keeps in the database itself, hidden from the table listings: its
// system and data-model tables, the numbered tables of layers and registrations, the
// DBMS's recycle bin and the tables another engine instance registered.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "connection/ora_instance.h"

namespace vyr::ora {

// Groups of the support-table test, the listing kinds that hide them.
constexpr int32_t kSupportModelTables = 0x2;   // data-model tables
constexpr int32_t kSupportSystemTables = 0x4;  // system tables (and the compress log)
constexpr int32_t kSupportSpatialOwner = 0x8;  // the spatial type's owner and item views

// 1 when owner.table is one of the engine's own tables for these groups, else 0. The
// recycle bin and, with the admin schema's tables in use, the numbered tables are
// hidden whatever the groups.
int db_is_support_table(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table, int32_t groups);
// 1 when the table is a numbered table of this instance or registered in another
// instance of the database, else 0.
int db_table_is_system_table(DB_INSTANCE* inst, std::u16string_view owner, std::u16string_view table);
// The system-table names of the support test (its group 4), in their order.
std::span<const char16_t* const> db_engine_system_table_names();
// The data-model table names of the support test (its group 2), in their order.
std::span<const char16_t* const> db_engine_model_table_names();

}  // namespace vyr::ora
