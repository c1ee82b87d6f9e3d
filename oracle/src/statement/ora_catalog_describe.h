// Schema objects described by name (OCIDescribeAny) on the connection's handles: whether
// a table or view exists with its object id, its columns, whether a type exists, whether
// a package has a subprogram. A describe handle is made and freed for each call.
#pragma once

#include <cstdint>

#include "connection/ora_instance.h"
#include "statement/ora_vya.h"

namespace vyr::ora {

// 0 when owner.table is a table or view, with whether it is a view and its object id;
// ORA-942 or ORA-4043 -37 and ORA-24372 (a synonym that cannot be described) 24372, any
// other -51; a failure is the extended error.
int32_t db_table_object_exists(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, int32_t* is_view,
                               uint32_t* object_id);
// Its columns as the select-list describe reads them, in an array the caller frees
// (free()); -12 when it cannot be made, else the OCI status of the first failing step.
int32_t db_describe_table(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table, DB_VYA_COLUMN** columns,
                          int32_t* count, int32_t* is_view, uint32_t* object_id);
// 0 when an object type of that name exists; ORA-4043 or ORA-942 -1015; else the status.
int32_t db_type_exists(DB_INSTANCE* inst, const VYRWCHAR* type);
// 0 when the package lists a subprogram of the kind (OCI_PTYPE_PROC or OCI_PTYPE_FUNC)
// and name (without regard to case); -1015 when not, or when there is no package.
int32_t db_package_has_subprogram(DB_INSTANCE* inst, const VYRWCHAR* package, const VYRWCHAR* subprogram,
                                  int32_t kind);

}  // namespace vyr::ora
