-- Returns the new column's id.
CREATE PROCEDURE {owner}.VYR_xml_columns_def_insert
  @regIdVal INTEGER, @colNameVal NVARCHAR(32), @indexIdVal INTEGER, @minimumIdVal INTEGER,
  @configKeywordVal NVARCHAR(32), @xflagsVal INTEGER
AS
  SET NOCOUNT ON;
  BEGIN
    DECLARE @column_id INTEGER;
    INSERT INTO {db}.{owner}.VYR_xml_columns (registration_id, column_name, index_id, minimum_id, config_keyword,
        xflags)
      VALUES (@regIdVal, @colNameVal, @indexIdVal, @minimumIdVal, @configKeywordVal, @xflagsVal);
    SET @column_id = @@IDENTITY;
    RETURN @column_id;
  END
