// The statements the lineage restore of EDITOR1.ROADS (registration 12) writes: the
// gather of each listed row's latest edit into the session table, and the selection of
// those edits the deletes read.
#pragma once

#include <string>
#include <vector>

namespace db2test {

// A statement of fixed pieces: each %U takes the next name.
inline std::string format(const std::string& pattern, const std::vector<std::string>& args) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern.compare(i, 2, "%U") == 0 && next < args.size()) {
      out += args[next++];
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

inline std::string lineage_restore_fill() {
  const std::string session = "SESSION.t12", adds = "GISDB.EDITOR1.A12", deletes = "GISDB.EDITOR1.D12";
  const std::string ids = "SELECT vyr_row_id FROM GISDB.EDITOR1.VYR_LOGFILE_DATA  WHERE logfile_data_id = ?";
  const std::string lineage = "SELECT  l.lineage_id FROM VYR.state_lineages l WHERE l.lineage_name = ? AND l.lineage_id <= ?";
  const std::string r = "OBJECTID", s = "VYR_STATE_ID", dr = "VYR_DELETES_ROW_ID", da = "DELETED_AT";
  return format(
      "INSERT INTO %U (SELECT a.%U, a.%U  FROM %U a,  (SELECT %U, MAX(%U) AV_ST   FROM %U   WHERE %U IN ( %U ) AND   "
      "%U IN ( %U )   GROUP BY %U) AV_   WHERE a.%U = AV_.%U AND a.%U = AV_.AV_ST  UNION ALL  SELECT d.%U, d.%U  FROM "
      "%U d,  (SELECT %U, MAX(%U) DV_ST   FROM %U   WHERE %U IN ( %U ) AND   %U IN ( %U )   GROUP BY %U) DV_  WHERE "
      "d.%U = DV_.%U and d.%U = DV_.DV_ST)",
      {session, r, s, adds, r, s, adds, r, ids, s, lineage, r, r, r, s, dr, da, deletes, dr, da, deletes, dr, ids, da,
       lineage, dr, dr, dr, da});
}

inline std::string lineage_restore_latest() {
  const std::string session = "SESSION.t12", r = "OBJECTID", s = "VYR_STATE_ID";
  return format(
      "SELECT TT.%U, TT.%U FROM %U TT, (SELECT %U, MAX(%U) T_ST  FROM %U GROUP BY %U) T_ WHERE TT.%U = T_.%U AND TT.%U "
      "= T_.T_ST",
      {r, s, session, r, s, session, r, r, r, s});
}

}  // namespace db2test
