#pragma once
// The browser process and its DevTools pipe: commands go out on the child's
// fd 3, replies and events come back on its fd 4, each a JSON text ended by
// a NUL byte. A reader thread splits and parses them, decodes screencast
// pictures straight away (acknowledging each at once so the next can come)
// and queues everything else for the main thread. A decoder thread turns
// the newest picture of each page into pixels, so that a slow decode never
// holds up replies and events.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

namespace webview::detail {

using Json = nlohmann::json;

// The page-side function through which custom methods reach us.
inline constexpr const char* kBindingName = "__vantorelCall";

// The newest picture of one page session: as it came (base64 PNG) until the
// decoder has it, then decoded, waiting for the main thread.
struct FrameSlot {
  std::mutex mutex;
  std::string encoded;
  bool queued = false;  // waiting for the decoder
  std::vector<unsigned char> pixels;  // RGBA, straight alpha
  int width = 0;
  int height = 0;
  bool fresh = false;
  bool hold = false;  // pictures are dropped, not kept (see WebView::HoldFrames)
};

struct Event {
  std::string session;  // empty for browser-level events
  std::string method;
  Json params;
};

class Browser {
 public:
  Browser() = default;
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // Starts the browser and waits until it answers; on failure returns false
  // with the reason in `error` and leaves nothing behind.
  bool Start(const std::string& path, bool log, std::string& error);
  // Asks the browser to close, then makes sure it and its helpers are gone,
  // and removes the profile folder.
  void Stop();

  bool Alive() const { return m_alive.load(); }
  pid_t pid() const { return m_pid; }
  const std::string& profile() const { return m_profile; }

  // Fire-and-forget command; its reply is dropped.
  void Send(const std::string& method, Json params, const std::string& session = {});
  // Command waited for; nullopt on an error reply, a timeout or a dead browser.
  std::optional<Json> Call(const std::string& method, Json params,
                           const std::string& session = {}, int timeoutMs = 10000);

  // A command whose answer is waited for later, with Await (which also
  // forgets ids it was given and that never get an answer in time).
  int SendAwaited(const std::string& method, Json params, const std::string& session);
  void Await(const std::vector<int>& ids, int timeoutMs = 10000);

  // Pictures of a session go to its slot from now on (null: forget it).
  void RouteFrames(const std::string& session, std::shared_ptr<FrameSlot> slot);

  // True when events or pictures may be waiting (cheap, lock-free).
  bool HasWork() const { return m_work.load(std::memory_order_acquire); }
  void ClearWork() { m_work.store(false, std::memory_order_release); }
  std::deque<Event> TakeEvents();
  // Waits for a browser-level event `method` whose params[key][field] is
  // `value`, and takes it out of the queue.
  std::optional<Json> TakeEvent(const std::string& method, const std::string& key,
                                const std::string& field, const std::string& value,
                                int timeoutMs = 10000);
  // Set once when the pipe closed; the reason stays readable.
  bool Gone() const { return m_gone.load(); }

  bool log() const { return m_log; }

 private:
  struct Pending {
    bool done = false;
    std::optional<Json> result;
  };

  void ReaderLoop();
  void DecoderLoop();
  void HandleMessage(const char* text, size_t size);
  bool Write(const std::string& text);
  bool WaitExit(int timeoutMs);
  void Reap();

  pid_t m_pid = 0;
  int m_commandFd = -1;  // our end of the child's fd 3
  int m_eventFd = -1;    // our end of the child's fd 4
  int m_wakeFd = -1;     // wakes the reader at shutdown
  std::string m_profile;
  bool m_log = false;
  std::thread m_reader;
  std::thread m_decoder;
  std::mutex m_decodeMutex;
  std::condition_variable m_decodeCv;
  std::deque<std::shared_ptr<FrameSlot>> m_decodeQueue;
  bool m_stopDecoder = false;
  std::atomic<bool> m_alive{false};
  std::atomic<bool> m_gone{false};
  std::atomic<bool> m_work{false};
  std::atomic<int> m_nextId{1};

  std::mutex m_writeMutex;
  std::mutex m_mutex;  // guards everything below
  std::condition_variable m_cv;
  std::map<int, std::shared_ptr<Pending>> m_pending;
  std::map<std::string, std::shared_ptr<FrameSlot>> m_slots;
  std::deque<Event> m_events;
};

// Helpers of the picture path, kept apart so they can be checked alone.
bool Base64Decode(const std::string& in, std::vector<unsigned char>& out);
// PNG bytes to RGBA rows; false when the bytes are no picture.
bool DecodePng(const std::vector<unsigned char>& png, std::vector<unsigned char>& rgba, int& width,
               int& height);
// Screencast pictures carry colour multiplied by alpha; the overlay blends
// straight alpha, so the colour is divided back out.
void Unpremultiply(unsigned char* rgba, size_t pixels);

}  // namespace webview::detail
