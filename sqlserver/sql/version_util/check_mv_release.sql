-- The release of the view-support routines.
CREATE FUNCTION {owner}.check_mv_release ()
RETURNS VARCHAR(20)
AS
BEGIN
  RETURN 'DEFAULT 1.0';
END
