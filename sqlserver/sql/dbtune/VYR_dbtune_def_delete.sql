-- Row counts stay on: the caller tells "nothing deleted" from them.
CREATE PROCEDURE {owner}.VYR_dbtune_def_delete
  @keywordVal NVARCHAR(32), @parameter_nameVal NVARCHAR(32)
AS
  SET NOCOUNT OFF;
  IF @parameter_nameVal IS NULL
    DELETE FROM {db}.{owner}.VYR_dbtune WHERE keyword = @keywordVal
  ELSE
    DELETE FROM {db}.{owner}.VYR_dbtune WHERE keyword = @keywordVal AND parameter_name = @parameter_nameVal
