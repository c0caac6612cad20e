// Fuzzes the input journal reader: any bytes are refused with a line number, or read into a
// journal that the game's own writers turn back into a file reading as the same journal.
#include <cstdlib>

#include "engine/journal.h"
#include "support.h"

using namespace ud;

namespace {

bool same(const InputEvent& a, const InputEvent& b) {
  return a.kind == b.kind && a.finger_id == b.finger_id && a.phase == b.phase && a.position.x == b.position.x &&
         a.position.y == b.position.y && a.seconds == b.seconds;
}

bool same(const Journal& a, const Journal& b) {
  const JournalHeader &x = a.header, &y = b.header;
  if (x.version != y.version || x.seed != y.seed || x.headless != y.headless || x.step != y.step ||
      x.width != y.width || x.height != y.height || x.dpi != y.dpi || a.last_frame != b.last_frame ||
      a.ended != b.ended || a.frames.size() != b.frames.size())
    return false;
  for (size_t f = 0; f < a.frames.size(); ++f) {
    const JournalFrame &p = a.frames[f], &q = b.frames[f];
    if (p.frame != q.frame || p.events.size() != q.events.size()) return false;
    for (size_t e = 0; e < p.events.size(); ++e)
      if (!same(p.events[e], q.events[e])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Journal journal;
  std::string why;
  if (!read_journal({data, size}, journal, why)) {
    if (why.empty()) std::abort();  // a refusal always says why
    fuzz::use(why.size());
    return 0;
  }
  if (journal.last_frame == 0 || (!journal.frames.empty() && journal.frames.back().frame > journal.last_frame))
    std::abort();
  std::string text = journal_header_text(journal.header) + journal_display_line(journal.header);
  for (const JournalFrame& f : journal.frames)
    for (const InputEvent& e : f.events) text += journal_event_line(f.frame, e);
  if (journal.ended) text += journal_end_line(journal.last_frame);
  Journal again;
  if (!read_journal({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, again, why) || !same(journal, again))
    std::abort();
  fuzz::use(text.size());
  return 0;
}
