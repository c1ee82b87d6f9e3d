#include "connection/ifx_param_groups.h"

#include "vyr/errors.h"

namespace vyr::informix {

void ParamLists::reset(int32_t statement_id) {
  for (ParamListEntry& e : entries_)
    if (e.statement_id == statement_id) {
      e.groups.clear();
      return;
    }
  entries_.push_back(ParamListEntry{statement_id, {}});
}

void ParamLists::add(int32_t statement_id, int32_t group) {
  for (ParamListEntry& e : entries_)
    if (e.statement_id == statement_id) {
      e.groups.push_back(group);
      return;
    }
  entries_.push_back(ParamListEntry{statement_id, {group}});
}

const ParamListEntry* ParamLists::find(int32_t statement_id) const {
  for (const ParamListEntry& e : entries_)
    if (e.statement_id == statement_id) return &e;
  return nullptr;
}

int db_param_groups_values(const ParamListEntry* entry, const ParamGroupSource& source, int16_t* number,
                           std::vector<BoundParam>* out) {
  if (*number < 1) *number = 1;
  if (!entry) return 0;
  auto bind = [&](bool wide, int64_t value) { out->push_back(BoundParam{(*number)++, wide, value}); };
  for (int32_t group : entry->groups) {
    switch (group) {
      case kLineageA:
      case kLineageB:
        bind(true, source.lineage[group - 1][0]);
        bind(true, source.lineage[group - 1][1]);
        break;
      case kLineageC:
      case kLineageD:
        for (int64_t v : source.lineage[group - 1]) bind(true, v);
        break;
      case kLineageE:
        bind(true, source.lineage[4][0]);
        bind(true, source.lineage[4][2]);
        break;
      case kLogfileDataId:
        if (!source.logfile_data_id) return QO_INVALID_POINTER;
        bind(false, *source.logfile_data_id);
        break;
      case kKeysetId:
        if (source.keyset_id) bind(false, *source.keyset_id);
        break;
      default: break;  // kUnbound and unknown kinds take no number
    }
  }
  return 0;
}

int db_bind_param_groups(vyr::odbc::CliCursor* cursor, const std::vector<BoundParam>& values) {
  for (const BoundParam& p : values) {
    const int rc = p.wide ? cursor->setInt64(p.number, 0, p.value)
                          : cursor->setInt(p.number, 0, static_cast<int32_t>(p.value));
    if (rc != 0) return rc;
  }
  return 0;
}

}  // namespace vyr::informix
