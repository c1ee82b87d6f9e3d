CREATE PROCEDURE {owner}.VYR_archives_def_insert
  @archivingRegIdVal INTEGER, @historyRegIdVal INTEGER, @fromDateVal NVARCHAR(32), @toDateVal NVARCHAR(32),
  @archiveDateVal BIGINT, @archiveFlagsVal BIGINT
AS
  SET NOCOUNT ON;
  BEGIN
    INSERT INTO {db}.{owner}.VYR_archives (archiving_regid, history_regid, from_date, to_date, archive_date,
        archive_flags)
      VALUES (@archivingRegIdVal, @historyRegIdVal, @fromDateVal, @toDateVal, @archiveDateVal, @archiveFlagsVal);
  END
