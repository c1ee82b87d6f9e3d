-- Without a minimum id only the index changes (an index attached or detached).
CREATE PROCEDURE {owner}.VYR_xml_columns_def_update
  @columnIdVal INTEGER, @indexIdVal INTEGER, @minimumIdVal INTEGER, @configKeywordVal NVARCHAR(32),
  @xflagsVal INTEGER
AS
  SET NOCOUNT ON;
  BEGIN
    IF @minimumIdVal IS NOT NULL
      UPDATE {db}.{owner}.VYR_xml_columns SET index_id = @indexIdVal, minimum_id = @minimumIdVal,
          config_keyword = @configKeywordVal, xflags = @xflagsVal
        WHERE column_id = @columnIdVal
    ELSE
      UPDATE {db}.{owner}.VYR_xml_columns SET index_id = @indexIdVal WHERE column_id = @columnIdVal;
  END
