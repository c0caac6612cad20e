-- A board in rank order as one ascending key (higher score, then earlier, then lower id), so that
-- a player's neighbours are index ranges starting at the player's own entry: a row comparison
-- needs every column in one direction, which day_scores_rank's mix of DESC and ASC does not
-- give. day_scores_rank stays for counting a rank, which reads only its columns.
CREATE INDEX day_scores_place ON day_scores (day, (-score), at, player_id);
