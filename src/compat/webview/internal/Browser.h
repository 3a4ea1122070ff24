#pragma once
// The browser process and its DevTools pipe: commands go out on the child's
// fd 3, replies and events come back on its fd 4, each a JSON text ended by
// a NUL byte. A reader thread splits and parses them, decodes screencast
// pictures straight away (acknowledging each at once so the next can come),
// dismisses script dialogs as they open, and queues everything else for the
// main thread. A decoder thread turns the newest picture of each page into
// pixels, so that a slow decode never holds up replies and events.
//
// The rule: the main thread never waits on the browser past start-up. A
// command whose answer matters is posted and polled (Post, Poll); only Wait
// blocks, and only for the time it is given. Commands never block either:
// what the pipe cannot take at once is queued and sent by the reader thread
// as the browser reads. What pages send is bounded:
// a message longer than kMaxBrowserMessage is skipped, page messages larger
// than kMaxPageMessage are refused, and no more than kMaxPageMessagesPerFrame
// of one page reach the main thread between two TakeEvents.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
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

// Anything longer from the browser is skipped unread: a full-screen 4K
// picture, the largest thing it sends us, fits.
inline constexpr size_t kMaxBrowserMessage = size_t{64} << 20;
// One custom-method call of a page, as the JSON text of its arguments.
inline constexpr size_t kMaxPageMessage = size_t{64} << 10;
// Custom-method calls of one page handed on per frame; the rest are dropped.
inline constexpr int kMaxPageMessagesPerFrame = 256;
// Commands queued for a browser that has stopped reading; more are refused.
inline constexpr size_t kMaxQueuedCommands = size_t{64} << 20;
// The last bytes of the browser's stderr kept, to say why it ended.
inline constexpr size_t kErrorTailBytes = size_t{8} << 10;

// Splits the pipe's byte stream into NUL-ended messages. An unfinished
// message is held up to `cap` bytes; one that grows past that is dropped as
// a whole (the bytes up to its end are skipped) and counted.
class MessageSplitter {
 public:
  using Handler = std::function<void(const char* text, size_t size)>;
  explicit MessageSplitter(size_t cap) : m_cap(cap) {}
  void Feed(const char* data, size_t size, const Handler& handler);
  // Messages dropped for their length so far.
  size_t skipped() const { return m_skipped; }
  // Bytes held for the unfinished message (its buffer's whole allocation).
  size_t held() const { return m_buffer.capacity(); }

 private:
  size_t m_cap;
  std::string m_buffer;
  bool m_skipping = false;
  size_t m_skipped = 0;
};

// The newest picture of one page session: as it came (base64 PNG or JPEG)
// until the decoder has it, then decoded, waiting for the main thread.
struct FrameSlot {
  std::mutex mutex;
  std::string encoded;
  bool queued = false;  // waiting for the decoder
  std::vector<unsigned char> pixels;  // RGBA, straight alpha
  int width = 0;
  int height = 0;
  bool opaque = false;  // every pixel's alpha is 255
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
  // Start in two halves, so that the browser's own start-up overlaps other
  // work: Spawn starts the process and asks its first questions without
  // waiting (false: it could not be run); AwaitReady waits for the answers,
  // at most kStartAnswerMs from the spawn.
  bool Spawn(const std::string& path, bool log, std::string& error);
  bool AwaitReady(std::string& error);
  static constexpr int kStartAnswerMs = 10000;
  // How long a browser that did not answer at start is given to show that
  // it exited (rather than hung).
  static constexpr int kExitNoticeMs = 1000;
  // AwaitReady without waiting, for a browser started while the program
  // runs: kWaiting until both first answers came, then kReady; kFailed,
  // with why in `error`, when one was refused or none came within
  // kStartAnswerMs. A browser that exits meanwhile stays kWaiting: its end
  // comes as the event "Vantorel.browserGone", as any end of a running one.
  enum class Readiness { kWaiting, kReady, kFailed };
  Readiness CheckReady(std::string& error);
  // Asks the browser to close, then makes sure it and its helpers are gone,
  // and removes the profile folder.
  void Stop();

  bool Alive() const { return m_alive.load(); }
  pid_t pid() const { return m_pid; }
  const std::string& profile() const { return m_profile; }

  // Set before Spawn: no name or address resolves for the browser, so
  // nothing its pages open reaches a network.
  void set_offline(bool offline) { m_offline = offline; }
  bool offline() const { return m_offline; }
  // The browser's own last word on why it stopped (its last fatal log
  // line, without the log's prefix); empty when it said none or logs to
  // our stderr.
  std::string OwnReason() const;
  // `what` ("the browser exited") with the browser's own reason, or else
  // how it ended once Stop has reaped it ("killed by signal 9").
  std::string ExitReason(const std::string& what) const;

  // Fire-and-forget command; its reply is dropped.
  void Send(const std::string& method, Json params, const std::string& session = {});
  // A command whose answer is kept until Poll or Wait takes it (or Forget
  // drops it); 0 when it could not be sent.
  int Post(const std::string& method, Json params, const std::string& session = {});
  // Never blocks: true once `id` was answered, or can no longer be (the
  // browser went away); `result` then holds the answer's result, nullopt
  // for an error reply. A taken answer is forgotten.
  bool Poll(int id, std::optional<Json>* result = nullptr);
  // Poll, waiting at most timeoutMs for the answer. False leaves the
  // command pending, for a later Poll.
  bool Wait(int id, int timeoutMs, std::optional<Json>* result = nullptr);
  void Forget(const std::vector<int>& ids);
  // Post and Wait in one, the command forgotten when no answer came in
  // time; nullopt on an error reply, a timeout or a dead browser. Only for
  // start-up, before any page runs.
  std::optional<Json> Call(const std::string& method, Json params,
                           const std::string& session = {}, int timeoutMs = 10000);

  // Decides whether a page may load an address (a document, a frame or
  // anything it fetches); called on the reader thread. Pages whose sessions
  // enable the browser's request interception (Fetch.enable) wait for it;
  // a load it refuses is aborted, so that a refused navigation leaves the
  // page where it was. Set before any page exists.
  using RequestFilter = std::function<bool(const std::string& url)>;
  void SetRequestFilter(RequestFilter filter) { m_filter = std::move(filter); }
  bool HasRequestFilter() const { return static_cast<bool>(m_filter); }

  // Pictures of a session go to its slot from now on (null: forget it).
  void RouteFrames(const std::string& session, std::shared_ptr<FrameSlot> slot);

  // True when events or pictures may be waiting (cheap, lock-free).
  bool HasWork() const { return m_work.load(std::memory_order_acquire); }
  void ClearWork() { m_work.store(false, std::memory_order_release); }
  // What the pages did since the last call. Pages whose messages were
  // dropped or refused in that time get one "Vantorel.messagesDropped" event
  // each, with the counts ("dropped", "refused"), at the end; pages with
  // loads refused by the filter one "Vantorel.loadsRefused" ("count" and
  // the first "url").
  std::deque<Event> TakeEvents();
  // Set once when the pipe closed; the reason stays readable.
  bool Gone() const { return m_gone.load(); }

  bool log() const { return m_log; }

 private:
  struct Pending {
    bool done = false;
    std::optional<Json> result;
  };
  // Custom-method calls of one page since the last TakeEvents.
  struct PageCounts {
    int delivered = 0;
    int dropped = 0;
    int refused = 0;
    int loadsRefused = 0;
    std::string firstRefusedLoad;
  };

  void ReaderLoop();
  // Reads what the browser's stderr holds into the kept tail; `open` goes
  // false at its end.
  void ReadErrors(std::vector<char>& chunk, bool& open);
  void DecoderLoop();
  void HandleMessage(const char* text, size_t size);
  void FilterRequest(const std::string& session, const Json& params);
  bool Write(const std::string& text);
  bool FlushLocked();  // with m_writeMutex held
  // Starts the reader and the decoder and asks the browser's first
  // questions, whose answers AwaitReady waits for.
  void BeginHandshake();
  bool WaitExit(int timeoutMs);
  void Reap();

  pid_t m_pid = 0;
  int m_commandFd = -1;  // our end of the child's fd 3
  int m_eventFd = -1;    // our end of the child's fd 4
  int m_wakeFd = -1;     // wakes the reader: commands queued, or shutdown
  int m_errorFd = -1;    // our end of the child's stderr (unless it logs)
  bool m_offline = false;
  int m_exitStatus = -1;  // as waitpid gives it, once known
  std::atomic<bool> m_stopReader{false};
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
  std::chrono::steady_clock::time_point m_spawnedAt;
  int m_versionAsked = 0;
  int m_attachAsked = 0;
  bool m_versionDone = false;  // answered, as CheckReady found
  bool m_attachDone = false;
  RequestFilter m_filter;

  std::mutex m_writeMutex;
  std::string m_outgoing;  // commands the pipe has not taken yet (m_writeMutex)
  mutable std::mutex m_mutex;  // guards everything below
  std::string m_errorTail;  // the last kErrorTailBytes of the browser's stderr
  std::condition_variable m_cv;
  std::map<int, std::shared_ptr<Pending>> m_pending;
  std::map<std::string, std::shared_ptr<FrameSlot>> m_slots;
  std::map<std::string, PageCounts> m_counts;
  std::deque<Event> m_events;
};

// Replaces each \uXXXX escape of a lone UTF-16 surrogate in a JSON text by
// \ufffd, the replacement character: strict JSON readers refuse such
// escapes, which pages produce from half of a pair. True when any was.
bool ReplaceLoneSurrogateEscapes(std::string& json);

// Helpers of the picture path, kept apart so they can be checked alone.
bool Base64Decode(const std::string& in, std::vector<unsigned char>& out);
// PNG bytes to RGBA rows; false when the bytes are no picture.
bool DecodePng(const std::vector<unsigned char>& png, std::vector<unsigned char>& rgba, int& width,
               int& height);
// PNG or JPEG bytes (told apart by their first bytes) to RGBA rows with
// straight alpha; `opaque` says whether every pixel's alpha is 255 (a JPEG
// picture always is).
bool DecodePicture(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& rgba, int& width,
                   int& height, bool& opaque);
// Screencast pictures carry colour multiplied by alpha; the overlay blends
// straight alpha, so the colour is divided back out. True when every pixel
// was opaque (nothing to divide).
bool Unpremultiply(unsigned char* rgba, size_t pixels);

}  // namespace webview::detail
