// What the exports written once in common ask of a back-end's root (the metadata table's
// reads, the column statistics' run, the envelopes of an update, the extent statistics and
// the revision texts' suffix), given once as a record: a root derived from
// CommonExportServices<its base> hands its policy objects to the constructor instead of
// answering each of them.
#pragma once

#include "vyr/common/backend.h"

namespace vyr::common {

// Null: the back-end offers none (the base's answers).
struct CommonExportPolicies {
  const MetadataTable* metadata_table = nullptr;
  const ColumnStats* column_stats = nullptr;
  const EnvelopeUpdatePolicy* envelope_update = nullptr;
  const ExtentStatsPolicy* extent_stats = nullptr;
  const char* dbms_rev_suffix = nullptr;
};

template <class Base>
class CommonExportServices : public Base {
 public:
  explicit CommonExportServices(const CommonExportPolicies& policies) : policies_(policies) {}

  const MetadataTable* metadata_table() const override { return policies_.metadata_table; }
  const ColumnStats* column_stats() const override { return policies_.column_stats; }
  const EnvelopeUpdatePolicy* envelope_update() const override { return policies_.envelope_update; }
  const ExtentStatsPolicy* extent_stats() const override { return policies_.extent_stats; }
  const char* dbms_rev_suffix() const override { return policies_.dbms_rev_suffix; }

 private:
  CommonExportPolicies policies_;
};

}  // namespace vyr::common
