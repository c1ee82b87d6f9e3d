#include "vyr/common/table_name_answer.h"

#include <new>

#include "vyr/core/wstring.h"
#include "vyr/errors.h"

namespace vyr::common {

namespace {

void put(VYRWCHAR* out, size_t units, const std::u16string& part) {
  if (out) vyr::core::wcopy(out, units, part);
}

}  // namespace

int db_table_parse_name_answer(const VYRWCHAR* name, VYRWCHAR* database, VYRWCHAR* owner, VYRWCHAR* table,
                               const TableNameFieldUnits& units, const std::function<int(TableNameAnswer*)>& parse) {
  try {
    put(database, units.database, u"");
    put(owner, units.owner, u"");
    put(table, units.table, u"");
    if (!name || !owner || !table) return QO_INVALID_POINTER;
    TableNameAnswer parts;
    if (int rc = parse(&parts)) return rc;
    put(database, units.database, parts.database);
    put(owner, units.owner, parts.owner);
    put(table, units.table, parts.table);
    return 0;
  } catch (const std::bad_alloc&) {
    return QO_OUT_OF_MEMORY;
  }
}

}  // namespace vyr::common
