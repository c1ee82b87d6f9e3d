-- Sets @lock_conflict when a live connection holds a layer lock the request collides
-- with: the same layer, an exclusive on either side and overlapping areas (bounds
-- inclusive; a lock without area covers the whole layer). A dead holder met on the way
-- loses all its rows and the test goes on. The table stays locked to the caller's end.
CREATE PROCEDURE {owner}.VYR_layer_check_lock_conflicts
  @vyrIdVal INTEGER, @layerIdVal INTEGER, @autoLockVal VARCHAR(1), @lockTypeVal VARCHAR(1),
  @minxVal {envelope_type}, @minyVal {envelope_type}, @maxxVal {envelope_type}, @maxyVal {envelope_type},
  @lock_conflict INTEGER OUTPUT
{execute_as}AS
  SET NOCOUNT ON;
  DECLARE @holder INTEGER, @alive INTEGER;
  SET @lock_conflict = 0;
  DECLARE lock_cursor CURSOR LOCAL {cursor_option}FOR SELECT vyr_id FROM {db}.{owner}.VYR_layer_locks WITH (TABLOCKX,HOLDLOCK)
    WHERE layer_id = @layerIdVal AND (vyr_id <> @vyrIdVal OR autolock = @autoLockVal)
    AND (lock_type = 'E' OR @lockTypeVal = 'E')
    AND (minx IS NULL OR @minxVal IS NULL OR (maxx >= @minxVal AND maxy >= @minyVal AND @maxxVal >= minx AND @maxyVal >= miny));
{holder_loop}
