-- The release of the multiversioned views these functions serve.
CREATE FUNCTION {routine} ()
  RETURNING VARCHAR(20);
  RETURN 'DEFAULT 1.0';
END FUNCTION;
