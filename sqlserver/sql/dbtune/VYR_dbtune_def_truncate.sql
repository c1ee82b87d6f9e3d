CREATE PROCEDURE {owner}.VYR_dbtune_def_truncate
AS
  SET NOCOUNT ON;
  DELETE FROM {db}.{owner}.VYR_dbtune
