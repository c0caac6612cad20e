// Synthesizes the game's sound effects (16-bit PCM mono 44.1 kHz WAV) into assets/sounds/.
// Usage: make-sounds [OUTPUT_DIR]. Seeded, so running it again writes the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Each maker fills a float buffer sample by sample, summing layers of filtered noise, sines and
// glides under time envelopes, and then scales it to a chosen peak. main walks a table of named
// makers, packs each buffer into a WAV image and writes it out, stopping at the first failure.
// Noise sources, filters and chirps carry state from one call to the next, so each maker owns its
// own and advances them in time order. The sequence of noise draws is part of the result: adding,
// removing or reordering a draw changes every later random value in that sound.
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDt = 1.0 / kRate;

using Buffer = std::vector<float>;

Buffer silence(double seconds) { return Buffer(static_cast<size_t>(std::lround(seconds * kRate)), 0.0f); }
double time_of(size_t i) { return static_cast<double>(i) * kDt; }

// xorshift64*: the same noise on every machine, unlike the standard distributions.
class Noise {
 public:
  // The + 1 gives seed 0 a nonzero state; from zero, the shifts and xors in next() would yield
  // zero forever.
  explicit Noise(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  // Uniform in -1..1.
  float next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    // The shift keeps the top 53 bits, which a double holds exactly; dividing by 2^53 gives 0 up
    // to 1, then stretched to -1..1.
    return static_cast<float>(static_cast<double>((s_ * 2685821657736338717ull) >> 11) / 9007199254740992.0 * 2 - 1);
  }
  // Uniform in 0..1.
  float unit() { return (next() + 1) * 0.5f; }

 private:
  uint64_t s_;
};

// One-pole low-pass; cut-off in Hz may change per sample.
class Smooth {
 public:
  // Moves the stored output a fraction a of the way towards x. At 700 Hz, a is about 0.095, so
  // each sample closes roughly a tenth of the gap. Call it once per sample, since every call
  // advances the state.
  float low(float x, double cutoff) {
    const double a = 1 - std::exp(-2 * kPi * cutoff * kDt);
    y_ += static_cast<float>(a) * (x - y_);
    return y_;
  }
  // Advances the same state as low(), so one object should serve one signal and one of the two
  // methods.
  float high(float x, double cutoff) { return x - low(x, cutoff); }

 private:
  float y_ = 0;
};

// Slow random movement with a standard deviation of 1: low-passed white noise, rescaled.
class Wander {
 public:
  explicit Wander(double cutoff) : cutoff_(cutoff) {
    const double a = 1 - std::exp(-2 * kPi * cutoff * kDt);
    // The filter multiplies the variance by a / (2 - a), so this factor undoes that along with the
    // 1/3. For a 25 Hz cut-off it is about 41. The cut-off must be above zero, or a is zero and
    // the division fails.
    scale_ = static_cast<float>(std::sqrt(3.0 * (2 - a) / a));  // uniform noise has variance 1/3
  }
  float next(Noise& n) { return lp_.low(n.next(), cutoff_) * scale_; }

 private:
  Smooth lp_;
  double cutoff_;
  float scale_;
};

// Band-pass biquad with 0 dB peak (the usual cookbook form): formants, resonances, whooshes.
class BandPass {
 public:
  BandPass(double centre, double q) { tune(centre, q); }
  // Replaces only the coefficients and keeps the sample history, so the centre can be swept while
  // sound is running, as bow() does. q must be above zero and centre below half the sample rate.
  void tune(double centre, double q) {
    const double w = 2 * kPi * centre * kDt;
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    b0_ = alpha / a0;
    b2_ = -alpha / a0;
    a1_ = -2 * std::cos(w) / a0;
    a2_ = (1 - alpha) / a0;
  }
  float operator()(float x) {
    // There is no x1_ term because this filter's middle input coefficient is zero; x1_ is kept
    // only to become x2_ on the next call.
    const double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return static_cast<float>(y);
  }

 private:
  double b0_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Returning 0 for negative t makes this a gate as well as an envelope: bite() passes t - c.at and
// hears nothing of a crack before its moment.
double decay(double t, double tau) { return t < 0 ? 0 : std::exp(-t / tau); }
// 0 before `start`, rising linearly to 1 over `attack` seconds, then falling with time constant tau.
double hit(double t, double start, double attack, double tau) {
  const double u = t - start;
  if (u < 0) return 0;
  // The strict comparison means an attack of 0 goes straight to the decay and never divides by
  // zero.
  return u < attack ? u / attack : decay(u - attack, tau);
}

// A sine whose frequency glides exponentially from f0 to f1 with time constant tau.
class Chirp {
 public:
  Chirp(double f0, double f1, double tau) : f0_(f0), f1_(f1), tau_(tau) {}
  float next(double t) {
    const double f = f1_ + (f0_ - f1_) * std::exp(-t / tau_);
    // Phase is accumulated step by step because the frequency changes; computing sin(2 pi f t)
    // from the current f would bend the pitch wrongly. This requires exactly one call per sample.
    phase_ += 2 * kPi * f * kDt;
    return static_cast<float>(std::sin(phase_));
  }

 private:
  double f0_, f1_, tau_, phase_ = 0;
};

void normalize(Buffer& b, float peak) {
  float m = 0;
  for (float v : b) m = std::max(m, std::abs(v));
  // An all-zero buffer is left as it is, which avoids dividing by zero.
  if (m > 0)
    for (float& v : b) v *= peak / m;
}

// Short ramps at both ends so a one-shot neither starts nor stops with a click.
void fade_edges(Buffer& b, double in_seconds, double out_seconds) {
  // Clamping to the buffer size keeps both loops in range for very short sounds. If a ramp comes
  // to zero samples, its loop does not run and nothing is divided.
  const size_t in = std::min(b.size(), static_cast<size_t>(in_seconds * kRate));
  const size_t out = std::min(b.size(), static_cast<size_t>(out_seconds * kRate));
  for (size_t i = 0; i < in; ++i) b[i] *= static_cast<float>(i) / in;
  // Counts inwards from the end, so the last sample becomes exactly 0.
  for (size_t i = 0; i < out; ++i) b[b.size() - 1 - i] *= static_cast<float>(i) / out;
}

// Levels first and fades second. The fade can only lower samples, so peak stays an upper limit,
// though the result ends up below it if the loudest sample lies inside a ramp.
Buffer finish(Buffer b, float peak) {
  normalize(b, peak);
  fade_edges(b, 0.0005, 0.015);
  return b;
}

// A gunshot: a high crack, a noisy body, a low thump gliding down, and a room tail.
struct ShotShape {
  // main fills this struct by position, so reordering or inserting fields silently changes every
  // gunshot. Times are in seconds and frequencies in Hz.
  double seconds;
  // crack_cut is a high-pass cut-off, while body_cut below is a low-pass one.
  double crack_tau, crack_cut;
  double body_tau, body_cut;
  // thump_tau governs loudness only; the glide between the two pitches has its own fixed time
  // constant in gunshot().
  double thump_from, thump_to, thump_tau;
  double tail_tau, tail_gain;
  double echo_delay;  // 0: none
};

Buffer gunshot(const ShotShape& s, uint64_t seed) {
  Buffer b = silence(s.seconds);
  Noise n(seed);
  Smooth crack, body, tail, echo_body;
  Chirp thump(s.thump_from, s.thump_to, 0.04);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = time_of(i);
    // One noise sample feeds all the noise layers; they differ only in filter and envelope.
    const float w = n.next();
    double v = 0.6 * crack.high(w, s.crack_cut) * decay(t, s.crack_tau);
    v += 0.8 * body.low(w, s.body_cut) * hit(t, 0, 0.001, s.body_tau);
    v += 0.9 * thump.next(t) * hit(t, 0, 0.002, s.thump_tau);
    v += s.tail_gain * tail.low(w, 700) * hit(t, 0.005, 0.02, s.tail_tau);
    // The echo is not a delayed copy but a second, duller burst of the current noise. For the
    // rifle it starts at 0.09 s with a 1750 Hz cut-off, half of the body's 3500.
    if (s.echo_delay > 0) v += 0.3 * echo_body.low(w, s.body_cut * 0.5) * hit(t, s.echo_delay, 0.004, s.body_tau);
    b[i] = static_cast<float>(v);
  }
  return finish(std::move(b), 0.9f);
}

Buffer click() {
  Buffer b = silence(0.04);
  Noise n(1);
  Smooth hp;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = time_of(i);
    b[i] = static_cast<float>(0.8 * std::sin(2 * kPi * 1800 * t) * decay(t, 0.006) +
                              0.4 * hp.high(n.next(), 3000) * decay(t, 0.002));
  }
  return finish(std::move(b), 0.6f);
}

Buffer flame() {
  Buffer b = silence(0.75);
  Noise n(6);
  BandPass roar(900, 0.7);
  Smooth rumble, crackle_hp;
  Wander flicker(25);
  float crackle = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = time_of(i);
    const float w = n.next();
    // Rises over 60 ms and falls over the last 350 ms. The 0.75 must match the buffer length: in a
    // longer buffer the envelope would go negative and grow again.
    const double env = std::min(t / 0.06, 1.0) * std::min((0.75 - t) / 0.35, 1.0);
    const double wobble = std::max(0.2, 0.75 + 0.25 * flicker.next(n));  // slow gusts of the burner
    // Tested at every sample, this starts a new crackle about 66 times a second; the 0.993 below
    // then shrinks it with a time constant of about 3 ms.
    if (n.unit() < 0.0015f) crackle = n.next();
    crackle *= 0.993f;
    double v = (roar(w) * 1.2 + rumble.low(w, 300) * 1.5) * wobble * env;
    v += 0.5 * crackle_hp.high(crackle * std::abs(n.next()), 2000) * env;
    b[i] = static_cast<float>(v);
  }
  return finish(std::move(b), 0.8f);
}

Buffer launcher() {
  Buffer b = silence(0.6);
  Noise n(7);
  Smooth puff;
  Chirp thoomp(230, 55, 0.06);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = time_of(i);
    // The pitch has dropped to about 119 Hz after 0.06 s, while the slower 0.12 s loudness decay
    // leaves the low end of the glide audible.
    double v = thoomp.next(t) * hit(t, 0, 0.004, 0.12);
    v += 0.6 * puff.low(n.next(), 1500) * hit(t, 0, 0.002, 0.05);
    v += 0.15 * std::sin(2 * kPi * 700 * t) * decay(t, 0.03);  // the tube rings briefly
    b[i] = static_cast<float>(v);
  }
  return finish(std::move(b), 0.9f);
}

Buffer bow() {
  Buffer b = silence(0.4);
  Noise n(8);
  // The string: a plucked delay line (Karplus-Strong) at a low pitch.
  std::vector<float> string(static_cast<size_t>(kRate / 105.0));
  // Filling the line with noise is the pluck. Its 420 samples set the pitch, 44100 / 420 = 105 Hz.
  for (float& s : string) s = n.next();
  size_t at = 0;
  BandPass whoosh(2000, 1.5);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = time_of(i);
    const size_t next = (at + 1) % string.size();
    const float out = string[at];
    // Averaging neighbours dulls the string a little on every trip round the line, and 0.994 makes
    // it die away. The old value has to be read into out before this overwrites it.
    string[at] = 0.994f * 0.5f * (string[at] + string[next]);
    at = next;
    // The centre slides from 2000 to 600 Hz over 0.3 s, and the min holds it there afterwards.
    whoosh.tune(2000 - 1400 * std::min(t / 0.3, 1.0), 1.5);  // the arrow leaves, the pitch falls
    double v = 0.8 * out * decay(t, 0.07);
    v += 0.6 * whoosh(n.next()) * hit(t, 0.01, 0.06, 0.1);
    b[i] = static_cast<float>(v);
  }
  return finish(std::move(b), 0.8f);
}

// A metallic click: a burst of hiss and a few decaying inharmonic partials.
double metal_click(double t, double start, std::initializer_list<double> partials, double tau, float hiss) {
  const double u = t - start;
  if (u < 0) return 0;
  double v = 0;
  double k = 1;
  for (double f : partials) {
    // Using u rather than t starts every partial at zero phase when the click begins. The weights
    // run 1, 0.7, 0.49.
    v += k * std::sin(2 * kPi * f * u);
    k *= 0.7;
  }
  return v * decay(u, tau) * 0.4 + hiss * decay(u, 0.004);
}

Buffer reload() {
  Buffer b = silence(0.7);
  Noise n(9);
  Smooth hp;
  BandPass scrape(2500, 2);
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = time_of(i);
    // Drawn once per sample and shared as the hiss of both clicks, which do not overlap noticeably
    // in time.
    const float w = hp.high(n.next(), 3000);
    double v = metal_click(t, 0.03, {2300, 3400, 5100}, 0.02, w);               // magazine out
    // Half a sine spans 0.12 to 0.32 s, so the scrape swells from zero, peaks at 0.22 s and
    // returns to zero without a step.
    v += 0.5 * scrape(n.next()) * (t > 0.12 && t < 0.32 ? std::sin(kPi * (t - 0.12) / 0.2) : 0);
    v += 1.3 * metal_click(t, 0.45, {1800, 2900, 4400}, 0.03, w);               // slide home
    v += 0.5 * std::sin(2 * kPi * 200 * (t - 0.45)) * (t >= 0.45 ? decay(t - 0.45, 0.02) : 0);
    b[i] = static_cast<float>(v);
  }
  return finish(std::move(b), 0.8f);
}

Buffer groan() {
  const double seconds = 0.9;
  Buffer b = silence(seconds);
  Noise n(10);
  Smooth breath_lp;
  Wander jitter(8), rough(30);
  BandPass f1(550, 4), f2(1000, 5), f3(2400, 6);
  double phase = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = time_of(i);
    // A rough, sagging voice: low pitch with a slow wobble and random jitter.
    const double f0 = (78 + 10 * std::sin(2 * kPi * 3.3 * t) + 3 * jitter.next(n)) * (1 - 0.15 * t / seconds);
    // Phase is counted in cycles. Wrapping it to 0..1 lets the next line turn it into a sawtooth,
    // whose many harmonics give the three formant filters something to shape.
    phase += f0 * kDt;
    phase -= std::floor(phase);
    const float saw = static_cast<float>(2 * phase - 1);
    const float breath = breath_lp.low(n.next(), 3000) * 0.35f;
    const float source = saw + breath;
    const double env = std::min(t / 0.15, 1.0) * std::min((seconds - t) / 0.3, 1.0);
    // The floor keeps a large random dip from silencing the voice or flipping its sign.
    const double texture = std::max(0.3, 0.85 + 0.2 * rough.next(n));
    b[i] = static_cast<float>((f1(source) + 0.7 * f2(source) + 0.25 * f3(source)) * env * texture);
  }
  return finish(std::move(b), 0.85f);
}

Buffer bite() {
  Buffer b = silence(0.45);
  Noise n(11);
  Smooth hp, wet;
  struct Crack {
    double at, tau;
    float gain;
  };
  std::vector<Crack> cracks;
  // Multiplying two uniform draws crowds the cracks towards the start: they fall between 0.01 and
  // 0.26 s, on average near 0.07. The braced list is evaluated left to right, which keeps the
  // draws in a fixed order.
  for (int k = 0; k < 12; ++k)
    cracks.push_back({0.01 + 0.25 * n.unit() * n.unit(), 0.002 + 0.003 * n.unit(), 0.4f + 0.6f * n.unit()});
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = time_of(i);
    const float w = n.next();
    double crunch = 0;
    for (const Crack& c : cracks) crunch += c.gain * decay(t - c.at, c.tau);
    double v = hp.high(w, 1200) * crunch;
    v += 0.8 * wet.low(w, 600) * (t > 0.04 && t < 0.34 ? std::sin(kPi * (t - 0.04) / 0.3) : 0);
    v += 0.7 * std::sin(2 * kPi * 130 * t) * hit(t, 0, 0.003, 0.04);  // the jaws close
    b[i] = static_cast<float>(v);
  }
  return finish(std::move(b), 0.85f);
}

Buffer explosion() {
  Buffer b = silence(0.95);
  Noise n(12);
  Smooth a, c, debris_hp;
  float debris = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = time_of(i);
    // Falls from 5000 Hz towards 300; at 0.08 s it is about 2030.
    const double cutoff = 300 + 4700 * std::exp(-t / 0.08);  // the blast darkens into rumble
    const float w = n.next();
    // Two one-pole filters in series cut the highs more steeply than one.
    double v = 1.6 * c.low(a.low(w, cutoff), cutoff) * hit(t, 0, 0.005, 0.3);
    v += 0.8 * (std::sin(2 * kPi * 45 * t) + 0.6 * std::sin(2 * kPi * 32 * t)) * hit(t, 0, 0.01, 0.35);
    // The && skips the draw until 0.08 s, so moving that time also shifts all the noise after it.
    if (t > 0.08 && n.unit() < 0.0008f) debris = n.next();
    debris *= 0.996f;
    v += 0.4 * debris_hp.high(debris * n.next(), 1500) * decay(t, 0.4);
    b[i] = static_cast<float>(v);
  }
  normalize(b, 0.95f);
  // Longer than the 15 ms in finish(), because the low tones are still at about 7 percent of their
  // level when the buffer ends.
  fade_edges(b, 0.0005, 0.08);
  return b;
}

Buffer flashbang() {
  Buffer b = silence(0.9);
  Noise n(13);
  Smooth hp;
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = time_of(i);
    double v = 1.2 * hp.high(n.next(), 400) * hit(t, 0, 0.001, 0.025);
    v += 0.8 * std::sin(2 * kPi * 80 * t) * hit(t, 0, 0.002, 0.05);
    // The ears ring afterwards: a high tone with a slow beat.
    const double ring = (std::sin(2 * kPi * 3500 * t) + 0.5 * std::sin(2 * kPi * 3507 * t)) * 0.3;
    v += ring * std::min(std::max(t - 0.02, 0.0) / 0.08, 1.0) * decay(t - 0.1, 0.45);
    b[i] = static_cast<float>(v);
  }
  normalize(b, 0.9f);
  // The ringing still has about 17 percent of its level at the end, so it needs a long ramp.
  fade_edges(b, 0.0005, 0.1);
  return b;
}

Buffer coin() {
  Buffer b = silence(0.4);
  auto bell = [](double f, double u) {
    return std::sin(2 * kPi * f * u) + 0.3 * std::sin(4 * kPi * f * u) + 0.12 * std::sin(6 * kPi * f * u);
  };
  for (size_t i = 0; i < b.size(); ++i) {
    const double t = time_of(i);
    double v = bell(988, t) * (t < 0.08 ? hit(t, 0, 0.002, 0.05) : 0);   // B5
    // The bell receives negative time before 0.07 s, but hit() is zero there, and the note starts
    // at zero phase.
    v += bell(1319, t - 0.07) * hit(t, 0.07, 0.002, 0.11);               // then E6
    b[i] = static_cast<float>(v);
  }
  return finish(std::move(b), 0.7f);
}

// Four seconds that repeat seamlessly: every tone has a whole number of cycles in the loop and
// the wind's filters run once around the loop before it is recorded, so the end flows into the
// start.
Buffer menu_ambience() {
  const size_t frames = 4 * kRate;
  Buffer b(frames, 0.0f);
  // Phase of a tone with the given number of cycles per loop. Over four seconds, 220 cycles is 55
  // Hz; a fractional count would leave a jump at the seam.
  auto cycle = [&](double cycles, size_t i) { return 2 * kPi * cycles * static_cast<double>(i) / frames; };
  Noise n(15);
  std::vector<float> white(frames);
  // The noise is stored so that both passes below filter identical samples.
  for (float& w : white) w = n.next();
  Smooth lp1, lp2;
  BandPass howl(420, 3);
  std::vector<float> wind(frames), whistle(frames);
  // The second pass overwrites the first but inherits its filter state, so sample 0 continues from
  // the last sample of the loop instead of from silence.
  for (int pass = 0; pass < 2; ++pass)
    for (size_t i = 0; i < frames; ++i) {
      const float w = white[i];
      wind[i] = lp2.low(lp1.low(w, 350), 350);
      whistle[i] = howl(w);
    }
  for (size_t i = 0; i < frames; ++i) {
    const double gust = 0.6 + 0.3 * std::sin(cycle(1, i)) + 0.1 * std::sin(cycle(3, i) + 1);
    double v = 2.5 * wind[i] * gust;
    v += 0.12 * whistle[i] * (0.5 + 0.5 * std::sin(cycle(2, i) + 2));
    // A low, uneasy drone: 55 Hz with a fifth, and two close octaves beating once per loop.
    const double swell = 0.75 + 0.25 * std::sin(cycle(1, i) + 0.5);
    v += swell * (0.22 * std::sin(cycle(220, i)) + 0.1 * std::sin(cycle(330, i)) +
                  0.07 * std::sin(cycle(440, i)) + 0.07 * std::sin(cycle(441, i)));
    v += 0.025 * std::sin(cycle(1760, i)) * (0.5 + 0.5 * std::sin(cycle(3, i)));
    b[i] = static_cast<float>(v);
  }
  // No edge fade here: it would put a dip at every repeat.
  normalize(b, 0.45f);
  return b;
}

// Low byte first, as WAV requires, whatever the byte order of the machine.
void put16(std::string& s, unsigned v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& s, uint32_t v) {
  put16(s, v & 0xffff);
  put16(s, v >> 16);
}

std::string wav_bytes(const Buffer& b) {
  std::string data;
  data.reserve(b.size() * 2);
  for (float v : b) {
    // Clamping first keeps the result within -32767..32767, so the cast to 16 bits cannot
    // overflow.
    const long q = std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f);
    put16(data, static_cast<uint16_t>(static_cast<int16_t>(q)));
  }
  std::string w = "RIFF";
  // The size excludes the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the data
  // chunk's header make 36.
  put32(w, static_cast<uint32_t>(36 + data.size()));
  w += "WAVEfmt ";
  put32(w, 16);
  put16(w, 1);  // PCM
  put16(w, 1);  // mono
  put32(w, kRate);
  // Bytes per second; the next two fields are bytes per frame and bits per sample.
  put32(w, kRate * 2);
  put16(w, 2);
  put16(w, 16);
  w += "data";
  put32(w, static_cast<uint32_t>(data.size()));
  return w + data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 || (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help"))) {
    std::fprintf(stderr, "usage: make-sounds [OUTPUT_DIR]   (default: assets/sounds)\n");
    return 2;
  }
  const std::filesystem::path dir = argc == 2 ? argv[1] : "assets/sounds";
  std::error_code ec;
  // A directory that already exists is not an error, so repeated runs pass.
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "make-sounds: cannot create %s: %s\n", dir.string().c_str(), ec.message().c_str());
    return 1;
  }

  struct Sound {
    // Also the output file's name, without the extension.
    const char* name;
    std::function<Buffer()> make;
  };
  const std::vector<Sound> sounds = {
      {"click", click},
      {"shot_pistol", [] { return gunshot({0.4, 0.012, 1500, 0.06, 2500, 150, 60, 0.05, 0.15, 0.15, 0}, 2); }},
      {"shot_rifle", [] { return gunshot({0.55, 0.008, 2000, 0.08, 3500, 130, 50, 0.06, 0.2, 0.2, 0.09}, 3); }},
      {"shot_shotgun", [] { return gunshot({0.7, 0.015, 1200, 0.12, 1200, 95, 40, 0.1, 0.25, 0.3, 0}, 4); }},
      {"shot_minigun", [] { return gunshot({0.1, 0.006, 2000, 0.02, 3000, 180, 100, 0.02, 0.03, 0.1, 0}, 5); }},
      {"shot_flame", flame},
      {"shot_launcher", launcher},
      {"shot_bow", bow},
      {"reload", reload},
      {"zombie_groan", groan},
      {"zombie_bite", bite},
      {"explosion", explosion},
      {"flashbang", flashbang},
      {"coin", coin},
      {"menu_ambience", menu_ambience},
  };
  for (const Sound& s : sounds) {
    const Buffer b = s.make();
    const std::string bytes = wav_bytes(b);
    const std::filesystem::path path = dir / (std::string(s.name) + ".wav");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes buffered data, so the single check below catches a failed open, write or
    // flush. Files written earlier stay in place.
    out.close();
    if (!out) {
      std::fprintf(stderr, "make-sounds: cannot write %s\n", path.string().c_str());
      return 1;
    }
    std::printf("%-16s %5.2f s %7zu bytes\n", s.name, static_cast<double>(b.size()) / kRate, bytes.size());
  }
  return 0;
}
