// The ST_Geometry type's spatial references (ST_SPATIAL_REFERENCES): the small lookups
// index creation, column registration and migration ask, the search of a matching row,
// and the rule that picks one srid among several matches.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "connection/ora_instance.h"
#include "vyr/shape/coordref.h"

namespace vyr::ora {

// No srid found.
constexpr int32_t kStgeomNoSrid = -999;
// The srids the engine's own rows use, preferred among several matches.
constexpr int32_t kStgeomSridLow = 2000;
constexpr int32_t kStgeomSridHigh = 300000;

// Among matching srids in the order fetched: the first from 2000 to 300000, else the last;
// -999 for none.
int32_t db_stgeom_pick_srid(const std::vector<int32_t>& srids);
// The id range of a new ST_COORDINATE_SYSTEMS row by its system type: [low, high).
void db_stgeom_cs_id_range(std::u16string_view cs_type, int32_t* low, int32_t* high);

// 0 with the cs_id of the srid (0 when the srid is unknown); -51 when the read fails.
int db_stgeom_get_cs_id(DB_INSTANCE* inst, int32_t srid, int32_t* cs_id);
// 0 with the srid's definition; -255 with the text left as it was when the srid is unknown.
int db_stgeom_get_srid_definition(DB_INSTANCE* inst, int32_t srid, std::string* definition);

struct StSprefParams {
  int32_t cs_id = 0;
  double x_offset = 0, y_offset = 0, xyunits = 0, z_offset = 0, z_scale = 0, m_offset = 0, m_scale = 0;
  std::string definition;
};
// 0 with the row's coordinate system, offsets, units and definition; -255 with every
// value 0 and the definition empty when the srid is unknown.
int db_stgeom_get_spref_params(DB_INSTANCE* inst, int32_t srid, StSprefParams* out);
// The srid's spatial reference into the reference: its origins and units, its definition
// (into the reference's description when it has one; a definition the projection library
// does not know leaves the system unknown) and the srid. -255 for an unknown srid, -51
// when the read fails.
int db_stgeom_srid_coordref(DB_INSTANCE* inst, int32_t srid, KxCoordRef* ref);
// 0 with 1 when both rows exist and agree in system, name, offsets, units and definition.
int db_stgeom_srids_equal(DB_INSTANCE* inst, int32_t srid1, int32_t srid2, int32_t* equal);
// 0 with up to two distinct srids the column's values carry, -999 for each absent. A name
// the identifier check refuses is returned with nothing sent.
int db_stgeom_get_stored_srids(DB_INSTANCE* inst, const VYRWCHAR* owner, const VYRWCHAR* table,
                               const VYRWCHAR* column, int32_t* first, int32_t* second);
// 0 with 1 when no other layer without ST_Geometry storage uses the srid.
int db_stgeom_srid_is_unshared(DB_INSTANCE* inst, int32_t srid, int32_t layer_id, int32_t* unshared);
// 0 with the description of coordinate system 0; an empty text when the row is missing, the
// text as it was when the description is NULL.
int db_stgeom_get_cs0_description(DB_INSTANCE* inst, std::u16string* description);
// 0 with the srid from 2000 to 300000 whose row has the reference's offsets, units and
// definition and this cs_id (z and m compared only where the reference uses them); -999
// when none does.
int db_stgeom_find_srid_by_cs_id(DB_INSTANCE* inst, const KxCoordRef* ref, int32_t cs_id, int32_t* srid);

}  // namespace vyr::ora
