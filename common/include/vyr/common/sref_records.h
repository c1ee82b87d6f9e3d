// Spatial-reference records as a back-end gathers them and hands them to its caller.
#pragma once

#include <cstdint>
#include <vector>

#include "vyr/spatial_ref_record.h"

namespace vyr::common {

// Frees each record's coordinate reference and its text, then empties the list.
void db_sref_records_free(std::vector<DB_SREFINFO>* records);
// Moves the records into one malloc'ed array the caller frees (*list null and *count 0
// when there are none): 0, or out of memory with the records freed.
int db_sref_records_hand_over(std::vector<DB_SREFINFO>* records, DB_SREFINFO** list, int32_t* count);

}  // namespace vyr::common
