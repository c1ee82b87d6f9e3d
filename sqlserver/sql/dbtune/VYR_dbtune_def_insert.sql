CREATE PROCEDURE {owner}.VYR_dbtune_def_insert
  @keywordVal NVARCHAR(32), @parameter_nameVal NVARCHAR(32), @config_stringVal NVARCHAR(2048)
AS
  SET NOCOUNT ON;
  INSERT INTO {db}.{owner}.VYR_dbtune (keyword, parameter_name, config_string)
    VALUES (@keywordVal, @parameter_nameVal, @config_stringVal)
