-- How many players each board has in each band of 100 points, kept by a trigger, so that a
-- player's rank sums the bands above and counts only inside the player's own band: counting
-- every entry above took milliseconds per read halfway down a board of 100,000.
CREATE TABLE board_buckets (
  day      INTEGER NOT NULL,
  bucket   BIGINT NOT NULL,  -- score / 100
  players  INTEGER NOT NULL,
  PRIMARY KEY (day, bucket)
);

CREATE FUNCTION board_buckets_follow() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  -- One statement, the bands in order: two workers moving players between the same two bands
  -- take their locks in the same order and never wait on each other in a circle.
  INSERT INTO board_buckets (day, bucket, players)
  SELECT c.day, c.bucket, sum(c.n) FROM (
    SELECT OLD.day, OLD.score / 100, -1 WHERE TG_OP <> 'INSERT'
    UNION ALL
    SELECT NEW.day, NEW.score / 100, 1 WHERE TG_OP <> 'DELETE') AS c(day, bucket, n)
  GROUP BY c.day, c.bucket HAVING sum(c.n) <> 0 ORDER BY c.day, c.bucket
  ON CONFLICT (day, bucket) DO UPDATE SET players = board_buckets.players + EXCLUDED.players;
  RETURN NULL;
END $$;

CREATE TRIGGER day_scores_buckets AFTER INSERT OR DELETE OR UPDATE OF day, score ON day_scores
  FOR EACH ROW EXECUTE FUNCTION board_buckets_follow();

INSERT INTO board_buckets SELECT day, score / 100, count(*) FROM day_scores GROUP BY 1, 2;
