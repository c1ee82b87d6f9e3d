SELECT 'added describe'
