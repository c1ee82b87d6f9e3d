// The user trigger texts of layer 12 on gisdb.editor1.parcels (spatial column shape), as
// the layer tests expect them.
#pragma once

#include <string>

namespace msstest {

// An after-insert trigger already sees its own rows in parcels, so one new row with an unused
// shape joins to itself and counts 1. If an older row holds the same shape the count is 2 and the
// error is raised.
inline const std::string kInsertTrigger =
    "CREATE TRIGGER sp_col_ins_12 \n on [editor1].[parcels] for insert \n as if @@rowcount = 0 \n return \n if "
    "(select count_big(*) from [parcels] , inserted where [parcels].[shape] = inserted.[shape]) > 1 \n RAISERROR "
    "('Duplicate key in Shape column.',16,-1) \n return";

// Both variants share one text and differ only in the condition that ends each of the four
// deletes.
inline std::string delete_trigger(bool history) {
  // The subquery runs once the rows have left parcels, so a shape id it still finds there belongs
  // to a remaining row.
  const std::string spare_f = history ? " AND f.fid NOT IN (SELECT [shape] FROM [parcels]) " : "";
  const std::string spare_s = history ? " AND s.sp_fid NOT IN (SELECT [shape] FROM [parcels]) " : "";
  // @@rowcount is saved first because SET NOCOUNT ON would reset it. Updating shape from 7 to NULL
  // deletes the f12 and s12 rows of 7, while 7 to 9 counts one changed value and rolls back. Other
  // updates leave through the check on inserted, so only real deletes reach the last two
  // statements.
  return "CREATE TRIGGER sc_del_casc_12 \non [editor1].[parcels] for delete, update \n as \nbegin \ndeclare "
         "@rowcount int \nselect @rowcount = @@rowcount \nif @rowcount = 0 \nreturn \n SET NOCOUNT ON \nif "
         "update([shape])  \nbegin \ndeclare @shape_id INTEGER \nselect @shape_id = [shape] from inserted \nif "
         "(@shape_id IS NULL) \nbegin \ndelete [gisdb].[editor1].[f12] from deleted d, [gisdb].[editor1].[f12] f "
         "where d.[shape] = f.fid " +
         spare_f +
         "\n delete [gisdb].[editor1].[s12] from deleted d, [gisdb].[editor1].[s12] s where d.[shape] = s.sp_fid " +
         spare_s +
         "\n end  \n else if (select count_big(*) from deleted where [shape] is not null and [shape] != @shape_id) > "
         "0\nbegin \n  RAISERROR ('Cannot update spatial column value.',16,-1) \n  ROLLBACK\nend\nreturn \nend      "
         "\nif (select count_big(*) from inserted) > 0  \nreturn \ndelete [gisdb].[editor1].[f12] from deleted d, "
         "[gisdb].[editor1].[f12] f  where d.[shape] = f.fid " +
         spare_f +
         "\n delete [gisdb].[editor1].[s12] from deleted d, [gisdb].[editor1].[s12] s  where d.[shape] = s.sp_fid " +
         spare_s + " end ";
}

}  // namespace msstest
