// The change stamps the shared-state manager keeps per catalogue table, and the reads of
// them a back-end may make while a connection opens.
#pragma once

#include <cstdint>

#define SM_STAMP_COUNT 5

// Index of each catalogue table among the change stamps.
enum SmStampIndex : int32_t {
  SM_STAMP_LAYERS = 0,
  SM_STAMP_REGISTRY = 1,
  SM_STAMP_XML_COLUMNS = 2,
  SM_STAMP_RASTER_COLUMNS = 3,
  SM_STAMP_ARCHIVES = 4,
};

// Shared-state reads a back-end made while the connection opened (beside its login),
// as if the manager had made them at read_at.
struct SmOpeningReads {
  int64_t read_at = 0;  // seconds, as time()
  bool have_stamps = false;
  int64_t stamps[SM_STAMP_COUNT] = {};  // SmStampIndex order
  int64_t tree_stamp = 0;               // of lineage -1
  bool have_default = false;
  int64_t default_state = 0;            // of the admin's DEFAULT version
};
