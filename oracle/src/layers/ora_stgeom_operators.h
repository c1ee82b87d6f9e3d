// The ST_Geometry type's SQL face in the master schema: the relation and function
// operators over the type's packages, the XML text operator, the operator and domain
// index type that spatial filters use, and the three aggregates; and their removal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"

namespace vyr::ora {

// Type grants, relation operators, function operators, the XML text operator; the first
// failure's code. A failing operator family is dropped again.
int32_t db_stgeom_create_operators(DB_INSTANCE* inst);
int32_t db_stgeom_create_relation_operators(DB_INSTANCE* inst);
void db_stgeom_drop_relation_operators(DB_INSTANCE* inst);
// Drops its whole list first, so a rerun over a partly made schema succeeds.
int32_t db_stgeom_create_function_operators(DB_INSTANCE* inst);
void db_stgeom_drop_function_operators(DB_INSTANCE* inst);
// Made when missing; the creation's own result is not passed on. -51 when the probe fails.
int32_t db_stgeom_create_xml_operator(DB_INSTANCE* inst);
int32_t db_stgeom_drop_xml_operator(DB_INSTANCE* inst);
// ST_EnvIntersects, ST_Spatial_Index, their grants and statistics; the first failure's
// code, nothing undone (the installation removes the whole type).
int32_t db_stgeom_create_index_type(DB_INSTANCE* inst);
// The last drop's result.
int32_t db_stgeom_drop_index_type(DB_INSTANCE* inst);
// The three aggregates, only when STGEOM_AGGR_UNION is missing; a failing type or body
// is the answer, the functions and their grants never fail it.
int32_t db_stgeom_create_aggregates(DB_INSTANCE* inst);

// Every operator the type makes: relations, st_buffer_intersects, the function
// operators, vyrxmltotext and ST_EnvIntersects.
std::vector<std::u16string> db_stgeom_operator_names();

// The statements of the families, in order (exposed for their tests).
std::vector<std::u16string> db_stgeom_function_operator_statements(DB_INSTANCE* inst);
std::vector<std::u16string> db_stgeom_index_type_statements(DB_INSTANCE* inst);
std::vector<std::u16string> db_stgeom_aggregate_statements(DB_INSTANCE* inst);

// Every ST_Geometry object of the admin schema, each drop going on past failures; the
// result of the last, the library's.
int32_t db_stgeom_remove_schema(DB_INSTANCE* inst);

}  // namespace vyr::ora
