-- Journals are compressed with LZ4 instead of the default: every post pays the compression, and
-- LZ4 costs a fraction of the CPU for text like a journal's.
ALTER TABLE scores ALTER COLUMN journal SET COMPRESSION lz4;
