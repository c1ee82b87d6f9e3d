// A state's edits read its rows through the versioning generator the instance's open
// installs: the delete's scan is the plain read of the state's lineage, its six lineage
// markers bound with the lineage name and the state id by turns, then the client's value.
// The read carries the table's columns (described first): the condition names one.
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../ifx_scripted.h"
#include "connection/ifx_instance.h"
#include "vyr/backend/stream_edit.h"
#include "vyr/backend/stream_query.h"
#include "vyr/backend_api.h"
#include "vyr/core/wstring.h"
#include "vyr/errors.h"
#include "vyr/reginfo.h"

namespace {

const std::string kScan =
    "SELECT objectid,VYR_STATE_ID FROM ( SELECT /*+AVOID_FULL(b)*/ b.objectid,0 VYR_STATE_ID,b.kind FROM ann.roads b WHERE "
    "NOT EXISTS ( SELECT /*+AVOID_FULL(dd)*/ VYR_DELETES_ROW_ID FROM VYRSCRIPT:'ann'.d3 dd, ( SELECT "
    "/*+AVOID_INDEX(SL lineage_id_idx), AVOID_FULL(SL)*/ SL.lineage_id FROM VYR.state_lineages SL WHERE  "
    "SL.lineage_name = ? AND  SL.lineage_id <= ?  ) SLTab WHERE VYR_STATE_ID = 0 AND dd.DELETED_AT = "
    "SLTab.lineage_id AND b.objectid = dd.VYR_DELETES_ROW_ID ) UNION ALL SELECT /*+AVOID_FULL(a)*/a.objectid,"
    "a.VYR_STATE_ID,a.kind FROM VYRSCRIPT:'ann'.a3 a WHERE NOT EXISTS ( SELECT /*+AVOID_FULL(dd)*/ VYR_DELETES_ROW_ID FROM "
    "VYRSCRIPT:'ann'.d3 dd, ( SELECT /*+AVOID_INDEX(SL lineage_id_idx), AVOID_FULL(SL)*/ SL.lineage_id FROM "
    "VYR.state_lineages SL WHERE  SL.lineage_name = ? AND  SL.lineage_id <= ?  ) SLTab WHERE dd.DELETED_AT = "
    "SLTab.lineage_id AND a.objectid = dd.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = dd.VYR_STATE_ID ) AND EXISTS "
    "(SELECT SL.lineage_id FROM VYR.state_lineages SL WHERE  SL.lineage_name = ? AND  SL.lineage_id <= ?  AND "
    "a.VYR_STATE_ID = SL.lineage_id) ) V__3 WHERE V__3.kind > ?";

class InformixStateRead : public ifxtest::ScriptedStream {};

TEST_F(InformixStateRead, ADeleteInAStateReadsTheStatesRowsThroughTheGenerator) {
  DB_REGINFO reg{};
  reg.registration_id = 3;
  reg.object_flags = 0x8 | 1;
  vyr::core::wcopy(reg.owner, DB_REGINFO_NAME_LEN, u"ann");
  vyr::core::wcopy(reg.table_name, DB_REGINFO_NAME_LEN, u"roads");
  vyr::core::wcopy(reg.rowid_column, DB_REGINFO_NAME_LEN, u"objectid");
  DB_STATE_SELECT state{};
  state.state_id = 5;
  state.lineage_name = 2;
  state.lineage_text = u"SELECT l.lineage_id FROM VYRSCRIPT:vyr.state_lineages l WHERE l.lineage_name = ? AND "
                       u"l.lineage_id <= ?";
  // The table's columns, so that the client's condition may name any of them.
  odbc_.expect("SELECT * FROM ann.roads");
  odbc_.on_connection(first_);
  odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
  odbc_.column("kind", SQL_INTEGER, 10, 0, true);
  odbc_.expect(kScan.c_str());
  odbc_.on_connection(first_);
  odbc_.binds({"2", "5", "2", "5", "2", "5", "3"});
  odbc_.column("objectid", SQL_BIGINT, 19, 0, false);
  odbc_.column("VYR_STATE_ID", SQL_BIGINT, 19, 0, false);
  odbc_.row({"1001", "0"});
  odbc_.expect("INSERT INTO VYRSCRIPT:'ann'.d3 (VYR_DELETES_ROW_ID,VYR_STATE_ID,DELETED_AT) VALUES (?,?,?)");
  odbc_.on_connection(first_);
  odbc_.binds({"1001", "0", "5"});
  int32_t above = 3;
  DB_INPUT_DESC descs[] = {{DB_CT_INTEGER, 4}};
  DB_PARAM_VALUE params[] = {{&above, 0}};
  DB_stream_set_parameter_info(stream_, 1, descs, params);
  EXPECT_EQ(DB_stream_delete_state_where(stream_, &reg, u"ann.roads.kind > ?", &state), 0);
}

}  // namespace
