-- The state a multiversioned view shows: the session's current state, or the DEFAULT
-- version's when the session has set none.
CREATE FUNCTION {owner}.VYR_get_view_state ()
RETURNS BIGINT
AS
BEGIN
  DECLARE @context VARCHAR(128), @first INTEGER, @second INTEGER, @state_id BIGINT;
  SELECT @state_id = -1;
  SELECT @context = CONVERT(VARCHAR(128), context_info) FROM master.dbo.sysprocesses
    WHERE spid = @@SPID AND CONVERT(VARCHAR(128), context_info) LIKE 'VYR%';
  IF @context IS NOT NULL
  BEGIN
    SELECT @first = CHARINDEX(',', @context);
    IF @first > 0
    BEGIN
      SELECT @second = CHARINDEX(',', @context, @first + 1);
      SELECT @state_id = CAST(SUBSTRING(@context, @first + 1, @second - @first - 1) AS BIGINT);
    END;
  END;
  IF @state_id < 0
    SELECT @state_id = state_id FROM {db}.{owner}.VYR_versions WHERE name = 'DEFAULT' AND owner = N'{owner}';
  RETURN @state_id;
END
