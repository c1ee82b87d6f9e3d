// The change counters of the data model's item tables, as the CLI builds keep them: three
// triggers on each item table (update, insert, delete) count a change of the table unless
// the row is of an item type whose changes do not move the counter. Which statements
// make a trigger again is the build's.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vyr/backend_api.h"

namespace vyr::cli {

struct KwxItemTable {
  std::u16string_view table;
  // Its triggers' names begin so.
  std::u16string_view prefix;
  // The item types whose changes the counter leaves out.
  std::vector<std::u16string_view> types;
};

// The item tables in the order their triggers are made.
const std::vector<KwxItemTable>& db_kwx_item_tables();

// The table's left-out types as a list of quoted literals joined by `separator`.
std::u16string db_kwx_item_types(const KwxItemTable& table, std::u16string_view separator);

// A trigger's event and the row its condition reads.
struct KwxTriggerEvent {
  std::u16string_view event;        // UPDATE, INSERT, DELETE
  std::u16string_view referencing;  // NEW, OLD
};

struct KwxTriggerPolicy {
  // The suffix of each event's trigger name, in the order update, insert, delete.
  std::u16string_view suffixes[3];
  // 0 when the item table is there; a schema without the data model gets no triggers.
  int (*table_present)(DB_INSTANCE* inst, const KwxItemTable& table);
  // The trigger made again (one there already replaced): 0 or the failure's code.
  int (*replace)(DB_INSTANCE* inst, const KwxItemTable& table, const std::u16string& trigger,
                 const KwxTriggerEvent& event);
};

// Every item table's triggers made again, in order; the first failure ends the run and is
// returned. The caller ends the unit of work.
int db_kwx_item_triggers_make(const KwxTriggerPolicy& p, DB_INSTANCE* inst);

}  // namespace vyr::cli
