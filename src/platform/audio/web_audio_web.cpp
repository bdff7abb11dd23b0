/*
 * Connects the mixer to a script processor node that asks for sound a block at a time. The node's
 * handler calls lifespan_audio_pull(), which mixes into a buffer the device object owns, then
 * splits the interleaved frames into the page's left and right channels. The handler keeps the raw
 * mixer and buffer addresses, so both must stay valid until web_audio_close() disconnects the
 * node.
 */
#include "platform/audio/web_audio.h"

#include <emscripten.h>

#include <vector>

#include "platform/audio/audio.h"

extern "C" {
// The page's audio callback: frames stereo frames into out. It runs on the page's
// thread, between frames, so the queue's two sides never run at once.
EMSCRIPTEN_KEEPALIVE void lifespan_audio_pull(void* mixer, float* out, int frames) {
  static_cast<lifespan::Mixer*>(mixer)->mix(out, size_t(frames));
}
}

namespace lifespan {

namespace {

// A script processor accepts only powers of two from 256 to 16384. The device's buffer is sized
// from the same constant.
constexpr int kBlockFrames = 1024;  // about 21 ms at 48 kHz

// The context's sample rate, or 0 when the browser has no Web Audio.
EM_JS(int, web_audio_open, (void* mixer, float* buffer, int frames), {
  var Context = typeof window !== 'undefined' && (window.AudioContext || window.webkitAudioContext);
  if (!Context) return 0;
  var ctx;
  try { ctx = new Context(); } catch (e) { return 0; }
  var node = ctx.createScriptProcessor(frames, 0, 2);
  node.onaudioprocess = function(ev) {
    var out = ev.outputBuffer, n = Math.min(out.length, frames);
    Module['_lifespan_audio_pull'](mixer, buffer, n);
    // The address is in bytes and HEAPF32 counts floats, hence the shift by 2. The view is taken
    // anew for each block because growing the heap replaces it.
    var f = HEAPF32.subarray(buffer >> 2, (buffer >> 2) + 2 * n);
    var l = out.getChannelData(0), r = out.getChannelData(1);
    for (var i = 0; i < n; ++i) { l[i] = f[2 * i]; r[i] = f[2 * i + 1]; }
  };
  node.connect(ctx.destination);
  var resume = function() { if (ctx.state === 'suspended' && !document.hidden) ctx.resume(); };
  ['pointerdown', 'touchstart', 'keydown'].forEach(function(t) { window.addEventListener(t, resume, {passive: true}); });
  document.addEventListener('visibilitychange', function() { if (document.hidden) ctx.suspend(); else resume(); });
  Module.lifespanAudio = {context: ctx, node: node};
  return ctx.sampleRate | 0;
});

EM_JS(void, web_audio_close, (), {
  var a = Module.lifespanAudio;
  if (!a) return;
  a.node.disconnect();
  a.context.close();
  Module.lifespanAudio = null;
});

class WebAudioDevice final : public AudioDevice {
 public:
  ~WebAudioDevice() override {
    if (open_) web_audio_close();
  }
  bool start(Mixer& mixer, std::string& error) override {
    const int rate = web_audio_open(&mixer, buffer_.data(), kBlockFrames);
    if (rate <= 0) {
      error = "this browser has no Web Audio";
      return false;
    }
    // The handler runs on this same thread, so it cannot mix before start() returns and the rate
    // is in place.
    mixer.setOutputRate(rate);
    open_ = true;
    return true;
  }
  std::string name() const override { return "web audio"; }

 private:
  // Two floats per frame, 2048 in all. It must not be resized while open, as the page holds its
  // address.
  std::vector<float> buffer_ = std::vector<float>(2 * kBlockFrames);
  bool open_ = false;
};

}  // namespace

void useWebAudio(Runtime& rt) {
  Audio& audio = rt.system<Audio>();
  audio.loadClips();
  // The result can be ignored: when start() fails, the service has already put the null device in
  // its place.
  audio.emplaceDevice<WebAudioDevice>();
}

}  // namespace lifespan
