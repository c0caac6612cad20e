// The app context's ranking path: the ranking button signs the player in when needed, reports
// the best score and opens the leaderboard.
#include "core/link_script.h"
#include "services/gpgs.h"

namespace ud {

void Link_Script::GPGS_Leaderboard_Record() {
  if (GPGS::of(engine()).Authenticated()) {
    Leaderboard_Send_Record();
    return;
  }
  Ref<Link_Script> self(this);
  GPGS_Login([self] {
    if (Link_Script* link = self.get()) link->Leaderboard_Send_Record();
  });
}

void Link_Script::GPGS_Login(std::function<void()> Callback) {
  // The context may be gone by the time the player answers the sign-in.
  Ref<Link_Script> self(this);
  GPGS::of(engine()).Login([self, Callback](bool ok) {
    Link_Script* link = self.get();
    if (!link) return;
    if (!ok) {
      if (!link->Serive_ON) log_error("GPGS: sign-in failed or was cancelled");
      return;
    }
    if (!link->Serive_ON) log_debug("GPGS: signed in");
    if (Callback) Callback();
  });
}

void Link_Script::Leaderboard_Send_Record() {
  Ref<Link_Script> self(this);
  GPGS::of(engine()).ReportLeaderboard(GPGSIds::leaderboard_score, int64_t{User_Score}, [self](bool ok) {
    if (Link_Script* link = self.get(); link && !link->Serive_ON)
      log_debug(std::string("GPGS: score report ") + (ok ? "succeeded" : "failed"));
  });
  GPGS::of(engine()).ShowLeaderboardUI();
}

}  // namespace ud
