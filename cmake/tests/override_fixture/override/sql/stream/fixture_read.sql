SELECT 'override read'
