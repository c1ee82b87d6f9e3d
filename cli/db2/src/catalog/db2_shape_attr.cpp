/*
 * Supplies DB2's function names and schema prefix to the shared code that turns a shape attribute
 * into SQL. Both entry points work from the same policy, one writing to a string and the other to
 * the caller's buffer.
 */
#include "catalog/db2_shape_attr.h"

#include "connection/db2_instance.h"
#include "vyr/backend_api.h"
#include "vyr/cli/catalog/shape_attr_names.h"

namespace vyr::db2 {

namespace {

// The Spatial Extender's functions and the engine's own (installed beside them), by
// attribute.
constexpr const char16_t* kAttributeFunctions[kShapeAttrFeatureId] = {
    u"VyrNumPoints", u"VyrGeomType", u"ST_MinX", u"ST_MaxX", u"ST_MinY", u"ST_MaxY",       u"ST_MinZ",
    u"ST_MaxZ",      u"ST_MinM",     u"ST_MaxM", u"ST_Area", u"VyrLength", u"VyrAnnotation"};
constexpr char16_t kPrefix[] = u"DB2GSE.";

// The attribute number is the index into the function array, so the order of its entries matters:
// attribute 10 picks ST_Area, and a swapped pair would silently answer with the wrong measure.
constexpr vyr::cli::ShapeAttrPolicy kPolicy{kAttributeFunctions, kPrefix};

}  // namespace

int db_shape_attr_expression(const DB_INSTANCE_HOOKS& hooks, const VYRWCHAR* table, const VYRWCHAR* column,
                             int32_t attribute, std::u16string* out) {
  return vyr::cli::db_shape_attr_expression(kPolicy, hooks, table, column, attribute, out);
}

}  // namespace vyr::db2

extern "C" {

int DB_dbms_shape_attr_name_resolve(DB_INSTANCE* inst, const VYRWCHAR* table, const VYRWCHAR* column,
                                    int32_t attribute, VYRWCHAR* out) {
  return vyr::common::db_shape_attr_name_resolve(vyr::cli::kShapeAttrResolvePolicy<vyr::db2::kPolicy>, inst, table,
                                                 column, attribute, out);
}

}  // extern "C"
