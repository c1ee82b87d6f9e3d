// The stream of the tests of edits in a version's state: ann.roads registered with its
// adds and deletes tables (registration 3), state 5 of lineage 2, and the versioned read
// the versioning generator writes for it, given as a fixture.
#pragma once

#include <string>

#include "../ifx_scripted.h"
#include "connection/ifx_instance.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace ifxtest {

// The base rows its lineage has not deleted and the rows its lineage added, two lineage
// pairs.
constexpr char16_t kVersionedRead[] =
    u"(SELECT b.objectid, b.kind, 0 VYR_STATE_ID FROM ann.roads b WHERE b.objectid NOT IN (SELECT "
    u"VYR_DELETES_ROW_ID FROM 'ann'.d3 WHERE DELETED_AT IN (SELECT lineage_id FROM vyr.state_lineages WHERE "
    u"lineage_name = ? AND lineage_id <= ?)) UNION ALL SELECT a.objectid, a.kind, a.VYR_STATE_ID FROM 'ann'.a3 a "
    u"WHERE a.VYR_STATE_ID IN (SELECT lineage_id FROM vyr.state_lineages WHERE lineage_name = ? AND lineage_id <= "
    u"?)) V__3";

inline int fixture_read(DB_INSTANCE*, DB_STREAM*, const DB_STATE_SELECT*, const VYRWCHAR*, VYRWCHAR** from,
                        int64_t* uses) {
  *from = vyr::core::wdup(kVersionedRead);
  *uses = 4;
  return *from ? 0 : QO_OUT_OF_MEMORY;
}

class StateEditStream : public ScriptedStream {
 protected:
  void SetUp() override {
    ScriptedStream::SetUp();
    inst_->state_read_from = fixture_read;
    reg_.registration_id = 3;
    reg_.object_flags = 0x8 | 1;
    vyr::core::wcopy(reg_.owner, DB_REGINFO_NAME_LEN, u"ann");
    vyr::core::wcopy(reg_.table_name, DB_REGINFO_NAME_LEN, u"roads");
    vyr::core::wcopy(reg_.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
    state_.state_id = 5;
    state_.lineage_name = 2;
    state_.lineage_text = u"SELECT lineage_id FROM vyr.state_lineages WHERE lineage_name = ? AND lineage_id <= ?";
  }
  void expect(const std::string& sql) {
    odbc_.expect(sql.c_str());
    odbc_.on_connection(first_);
  }
  DB_REGINFO reg_{};
  DB_STATE_SELECT state_{};
};

}  // namespace ifxtest
