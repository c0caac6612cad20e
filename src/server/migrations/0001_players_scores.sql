-- Players by device key, the nonces of their signed requests, and the posted scores with their
-- journals waiting for (or past) verification.
CREATE TABLE players (
  id          BIGSERIAL PRIMARY KEY,
  public_key  TEXT NOT NULL UNIQUE CHECK (length(public_key) = 64),
  name        TEXT NOT NULL,
  created_at  TIMESTAMPTZ NOT NULL DEFAULT now(),
  -- The highest day whose clear was verified: a start may be at most one past it.
  best_day    INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE nonces (
  player_id  BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  nonce      TEXT NOT NULL,
  seen_at    TIMESTAMPTZ NOT NULL DEFAULT now(),
  PRIMARY KEY (player_id, nonce)
);
CREATE INDEX nonces_seen_at ON nonces (seen_at);

CREATE TABLE scores (
  id           BIGSERIAL PRIMARY KEY,
  player_id    BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  client_id    TEXT NOT NULL,
  version      TEXT NOT NULL,
  day          INTEGER NOT NULL,
  result       TEXT NOT NULL,
  kills        INTEGER NOT NULL,
  score        BIGINT NOT NULL,
  start_day    INTEGER NOT NULL,
  start_gold   INTEGER NOT NULL,
  start_guns   INTEGER[] NOT NULL,
  start_flashbangs INTEGER NOT NULL,
  journal      TEXT NOT NULL,
  journal_hash TEXT NOT NULL,
  status       TEXT NOT NULL DEFAULT 'pending' CHECK (status IN ('pending', 'verified', 'refused')),
  reason       TEXT NOT NULL DEFAULT '',
  posted_at    TIMESTAMPTZ NOT NULL DEFAULT now(),
  verified_at  TIMESTAMPTZ,
  replay_ms    INTEGER,
  UNIQUE (player_id, client_id)
);
-- One journal is one player's: the same bytes from another player are refused.
CREATE UNIQUE INDEX scores_journal_hash ON scores (journal_hash);
CREATE INDEX scores_pending ON scores (id) WHERE status = 'pending';

-- The boards, kept by the verification workers: best ever and best per day number.
CREATE TABLE best_scores (
  player_id  BIGINT PRIMARY KEY REFERENCES players(id) ON DELETE CASCADE,
  score      BIGINT NOT NULL,
  at         TIMESTAMPTZ NOT NULL
);
CREATE INDEX best_scores_rank ON best_scores (score DESC, at, player_id);

CREATE TABLE day_scores (
  day        INTEGER NOT NULL,
  player_id  BIGINT NOT NULL REFERENCES players(id) ON DELETE CASCADE,
  score      BIGINT NOT NULL,
  at         TIMESTAMPTZ NOT NULL,
  PRIMARY KEY (day, player_id)
);
CREATE INDEX day_scores_rank ON day_scores (day, score DESC, at, player_id);
