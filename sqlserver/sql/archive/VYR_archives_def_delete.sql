CREATE PROCEDURE {owner}.VYR_archives_def_delete
  @archivingRegIdVal INTEGER
AS
  SET NOCOUNT ON;
  BEGIN
    DELETE FROM {db}.{owner}.VYR_archives WHERE archiving_regid = @archivingRegIdVal;
  END
