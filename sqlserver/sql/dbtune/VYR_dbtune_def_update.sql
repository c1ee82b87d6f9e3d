CREATE PROCEDURE {owner}.VYR_dbtune_def_update
  @keywordVal NVARCHAR(32), @parameter_nameVal NVARCHAR(32), @config_stringVal NVARCHAR(2048)
AS
  SET NOCOUNT ON;
  UPDATE {db}.{owner}.VYR_dbtune SET config_string = @config_stringVal
    WHERE keyword = @keywordVal AND parameter_name = @parameter_nameVal
