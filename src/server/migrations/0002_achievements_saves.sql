-- Achievement progress and saved games, one per file name per player.
CREATE TABLE achievements (
  player_id   BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  achievement TEXT NOT NULL,
  progress    DOUBLE PRECISION NOT NULL CHECK (progress >= 0 AND progress <= 100),
  unlocked_at TIMESTAMPTZ,
  updated_at  TIMESTAMPTZ NOT NULL DEFAULT now(),
  PRIMARY KEY (player_id, achievement)
);

CREATE TABLE saved_games (
  player_id    BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  filename     TEXT NOT NULL,
  description  TEXT NOT NULL,
  played_ticks BIGINT NOT NULL CHECK (played_ticks >= 0),
  data         BYTEA NOT NULL,
  saved_at     TIMESTAMPTZ NOT NULL DEFAULT now(),
  PRIMARY KEY (player_id, filename)
);
