CREATE PROCEDURE {owner}.VYR_xml_columns_def_delete
  @columnIdVal INTEGER
AS
  SET NOCOUNT ON;
  BEGIN
    DELETE FROM {db}.{owner}.VYR_xml_columns WHERE column_id = @columnIdVal;
  END
