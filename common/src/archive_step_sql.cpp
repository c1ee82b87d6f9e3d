#include "vyr/common/archive_step_sql.h"

namespace vyr::common {

using U = std::u16string;

U archive_not_deleted_again_sql(const U& D, const U& R, const U& SL2) {
  return u" WHERE      NOT EXISTS (SELECT * FROM (SELECT VYR_DELETES_ROW_ID,VYR_STATE_ID FROM " + D + u" INNER JOIN (" +
         SL2 + u") SL2     ON DELETED_AT = SL2.lineage_id ) d      WHERE a." + R +
         u" = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID)";
}

U archive_changed_rows_sql(const U& A, const U& D, const U& R, const U& SL1, const U& SL2) {
  return u" FROM " + A + u" a INNER JOIN (" + SL1 + u") SL ON a.VYR_STATE_ID = SL.lineage_id " +
         archive_not_deleted_again_sql(D, R, SL2);
}

U archive_close_versions_sql(const ArchiveStepSqlPolicy& p, const U& H, const U& to, const U& A, const U& D,
                             const U& R, const U& SL1, const U& SL2, const U& SL3) {
  return u"UPDATE " + H + u" SET " + to + u" = " + p.moment + u" WHERE " + to + u" = " + p.open_end + u" AND " + R +
         u" IN (SELECT " + R + u" FROM " + A + u" a      INNER JOIN (" + SL1 +
         u") SL ON a.VYR_STATE_ID = SL.lineage_id  WHERE      NOT EXISTS (SELECT * FROM (SELECT "
         u"VYR_DELETES_ROW_ID,VYR_STATE_ID FROM " +
         D + u" WHERE  DELETED_AT IN (" + SL2 + u")) d      WHERE a." + R +
         u" = d.VYR_DELETES_ROW_ID AND a.VYR_STATE_ID = d.VYR_STATE_ID) UNION ALL SELECT VYR_DELETES_ROW_ID FROM " + D +
         u"      INNER JOIN (" + SL3 +
         u") SL2 ON DELETED_AT = SL2.lineage_id WHERE     DELETED_AT NOT IN (SELECT a.VYR_STATE_ID FROM " + A +
         u" a WHERE a." + R + u" = VYR_DELETES_ROW_ID))";
}

}  // namespace vyr::common
