// vtool menus: the menu system headless with the real browser and the pages
// of the working folder (run it from game/), page textures on the
// renderer's surfaceless back end, and stand-ins that print what the game
// logic, audio and physics would be asked. Broadcasts each --text, then
// plays the keys and pad buttons one press per frame, each text and press
// once the shown page has loaded, and writes the shown page's overlay
// picture.
//
// vtool pages-check: loads the eleven pages and checks what the engine
// relies on: the three navigation functions, the HUD's functions, no script
// error while loading, nothing from the network.
//
// Contents:
//   - stand-ins: the printing menu host and text printer
//   - page state: loaded, shown, settled
//   - the harness: the engine with the menus, presses, the picture writer
//   - menus
//   - pages-check: the HUD's functions, network references
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "Command.h"
#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "compat/d3d11/Gl.h"
#include "graphics/dx11/DX11State.h"
#include "graphics/dx11/KivoDX11.h"
#include "menus/JSCall.h"
#include "menus/KivoAwesomium.h"
#include "platform/GameLinks.h"
#include "platform/InputHandler.h"

namespace {

using Clock = std::chrono::steady_clock;

// How long a page may take to load or answer: generous, since eleven pages
// load at once and a busy machine (a CI runner, a sanitizer build) is slow.
constexpr int kPageLoadMs = 60000;
constexpr int kPageAnswerMs = 15000;

long long MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// -------------------------------------------------------------- stand-ins

// Stand-ins for the systems around the menus: each request is printed.
class PrintingHost : public MenuHost {
 public:
  PrintingHost(Kivo::Renderer* renderer, int width, int height, bool quiet)
      : m_renderer(renderer), m_width(width), m_height(height), m_quiet(quiet) {}
  Kivo::Renderer* GetRenderer() override { return m_renderer; }
  void SetUITexture(const Kivo::ResourceHandle& texture) override { overlay = texture; }
  // Each page picture copied into the overlay's texture.
  void MarkUIChanged() override { ++pictures; }
  int GetClientWidth() override { return m_width; }
  int GetClientHeight() override { return m_height; }
  bool IsWindowActive() override { return true; }
  int GetCurrentLevel() override { return level; }
  bool IsPaused() override { return paused; }
  void SetPaused(bool p) override {
    paused = p;
    Print(p ? "SetPaused 1" : "SetPaused 0");
  }
  void ChangeLevel(int l) override {
    level = l;
    Print("ChangeLevel " + std::to_string(l));
  }
  void PlayMusic(const std::string& name) override { Print("PlayMusic " + name); }
  void StopAllSounds() override { Print("StopAllSounds"); }
  void PauseAll() override { Print("PauseAll"); }
  void ResumeAll() override { Print("ResumeAll"); }
  // The pages' creation switches too; only the switches after start-up
  // are printed.
  void OnPageShown(const std::string& name) override {
    if (started) Print("page " + name);
  }
  void OnTextRefused(const std::string& page, const std::string& reason) override {
    Print("refused: " + page + ": " + reason);
  }

  Kivo::ResourceHandle overlay;
  long long pictures = 0;
  bool started = false;
  int level = Platform::kNoLevel;
  bool paused = false;

 private:
  void Print(const std::string& line) {
    if (m_quiet) return;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
  }
  Kivo::Renderer* m_renderer;
  int m_width, m_height;
  bool m_quiet;
};

// Prints every text broadcast, and follows level changes the way the game
// logic would, so that Esc and Start mean what they mean in the game.
class TextPrinter : public Core::ISystem {
 public:
  TextPrinter(PrintingHost& host, bool quiet) : m_host(host), m_quiet(quiet) {}
  void Update(float) override {}
  void ReceiveMessage(Core::Message* message) override {
    if (message->m_id != Core::kText) return;
    const std::string& text = static_cast<Core::MessageUI*>(message)->m_text;
    lastText = Clock::now();
    if (!m_quiet) {
      std::printf("text: %s\n", text.c_str());
      std::fflush(stdout);
    }
    const std::vector<std::string> words = Core::SplitWords(text);
    if (words.size() >= 2 && words[0] == "ChangeLevel") {
      if (words[1] == "MainMenu") m_host.level = Platform::kMainMenuLevel;
      const int arena = Platform::ArenaId(words[1]);
      if (arena != Platform::kNoLevel) m_host.level = arena;
    }
  }
  std::string GetName() override { return "TextPrinter"; }
  Clock::time_point lastText = Clock::now();

 private:
  PrintingHost& m_host;
  bool m_quiet;
};

// ------------------------------------------------------------- page state

webview::WebString Web(const std::string& s) {
  return webview::WebString::CreateFromUTF8(s.data(), static_cast<unsigned>(s.size()));
}

// Whether the page's own document is in the view and has loaded.
bool PageLoaded(const PageRecord& record) {
  webview::WebView* view = record.GetView();
  if (!view) return false;
  const std::string file = "/" + record.GetName() + ".html";
  const std::string& url = view->url();
  if (url.size() < file.size() || url.compare(url.size() - file.size(), file.size(), file) != 0) return false;
  if (!view->ExecuteJavascriptWithResult(Web("window"), Web("")).IsObject()) return false;
  const webview::JSValue state = view->ExecuteJavascriptWithResult(Web("document.readyState"), Web(""));
  return state.IsString() && ToStdString(state.ToString()) == "complete";
}

// Whether the page knows it is shown (what it does on being shown is done).
bool PageVisible(const PageRecord& record) {
  webview::WebView* view = record.GetView();
  if (!view) return false;
  const webview::JSValue state = view->ExecuteJavascriptWithResult(Web("document.visibilityState"), Web(""));
  return state.IsString() && ToStdString(state.ToString()) == "visible";
}

// Whether the page's transitions and animations have all ended.
bool Settled(const PageRecord& record) {
  webview::WebView* view = record.GetView();
  if (!view) return true;
  const webview::JSValue running = view->ExecuteJavascriptWithResult(
      Web("document.getAnimations().filter(function (a) { return a.playState === 'running'; }).length"), Web(""));
  return running.IsInteger() && running.ToInteger() == 0;
}

// ------------------------------------------------------------ the harness

// The pieces both commands need: an engine with the menus and the printer.
struct Harness {
  Harness(Kivo::Renderer* renderer, int width, int height, bool quiet) {
    engine = new Engine();
    auto printing = std::make_unique<PrintingHost>(renderer, width, height, quiet);
    host = printing.get();
    // The printer first: a text is printed before what it makes happen.
    printer = new TextPrinter(*host, quiet);
    engine->AddSystem(printer);
    menus = new KivoAwesomium(std::move(printing));
    engine->AddSystem(menus);
  }
  ~Harness() { delete engine; }

  void Frame() {
    Input::InputHandler::UpdateMouse();
    Input::InputHandler::UpdateKeyboard();
    menus->Update(1.0f / 60.0f);
    usleep(4000);
  }
  bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < end) {
      Frame();
      if (done()) return true;
    }
    return false;
  }
  const PageRecord* Shown() const {
    const int position = menus->GetCurrentPage();
    if (position < 0 || position >= static_cast<int>(menus->GetPages().size())) return nullptr;
    return &menus->GetPages()[static_cast<size_t>(position)];
  }

  Engine* engine;
  KivoAwesomium* menus;
  PrintingHost* host;
  TextPrinter* printer;
};

struct Press {
  std::string name;
  int key = 0;             // a virtual key, or
  uint16_t buttons = 0;    // pad buttons, or
  int16_t stick = 0;       // the left stick's Y
};

bool ParsePresses(const std::string& list, bool pad, std::vector<Press>& out) {
  static const std::map<std::string, int> keys = {
      {"up", 0x26},    {"down", 0x28},   {"left", 0x25}, {"right", 0x27}, {"w", 0x57},
      {"s", 0x53},     {"space", 0x20}, {"return", 0x0D}, {"esc", 0x1B}};
  static const std::map<std::string, std::pair<uint16_t, int16_t>> buttons = {
      {"dpad-up", {0x0001, 0}},   {"dpad-down", {0x0002, 0}},   {"dpad-left", {0x0004, 0}},
      {"dpad-right", {0x0008, 0}}, {"a", {0x1000, 0}},          {"start", {0x0010, 0}},
      {"stick-up", {0, 32767}},   {"stick-down", {0, -32767}}};
  std::stringstream words(list);
  std::string word;
  while (std::getline(words, word, ',')) {
    if (word.empty()) continue;
    Press press;
    press.name = word;
    if (pad) {
      auto it = buttons.find(word);
      if (it == buttons.end()) return false;
      press.buttons = it->second.first;
      press.stick = it->second.second;
    } else {
      auto it = keys.find(word);
      if (it == keys.end()) return false;
      press.key = it->second;
    }
    out.push_back(press);
  }
  return true;
}

bool WriteTexturePng(Kivo::KivoDX11& renderer, const Kivo::ResourceHandle& texture, const std::string& file) {
  Kivo::DX11State& state = renderer.State();
  if (!texture.IsValid() || texture.index >= static_cast<int>(state.m_textures.size())) return false;
  const Kivo::TextureRecord& record = state.m_textures[static_cast<size_t>(texture.index)];
  if (!record.texture) return false;
  const int w = record.size.x, h = record.size.y;
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
  glGetTextureImage(record.texture->Name(), 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()),
                    pixels.data());
  return stbi_write_png(file.c_str(), w, h, 4, pixels.data(), w * 4) != 0;
}

// ------------------------------------------------------------------ menus

int Menus(const vtool::Args& args) {
  int width = 1366, height = 768, frames = 30;
  std::vector<std::string> texts;
  std::vector<Press> presses;
  std::string out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool more = i + 1 < args.size();
    if (a == "--size" && i + 2 < args.size()) {
      width = std::atoi(args[i + 1].c_str());
      height = std::atoi(args[i + 2].c_str());
      i += 2;
    } else if (a == "--frames" && more) {
      frames = std::atoi(args[++i].c_str());
    } else if (a == "--text" && more) {
      texts.push_back(args[++i]);
    } else if ((a == "--keys" || a == "--pad") && more) {
      if (!ParsePresses(args[++i], a == "--pad", presses)) {
        std::fprintf(stderr, "menus: unknown %s in %s\n", a == "--pad" ? "button" : "key", args[i].c_str());
        return 2;
      }
    } else if (a == "--out" && more) {
      out = args[++i];
    } else {
      std::fprintf(stderr,
                   "usage: vtool menus [--size W H] [--frames N] [--text \"TEXT\"]... [--keys KEY,...] "
                   "[--pad BUTTON,...] [--out FILE.png]\n");
      return 2;
    }
  }
  if (width < 16 || height < 16 || width > 7680 || height > 4320) {
    std::fprintf(stderr, "menus: a size from 16x16 to 7680x4320, please\n");
    return 2;
  }

  Kivo::KivoDX11 renderer;
  renderer.SetClientSizeWithoutWindow(int2(width, height));
  renderer.Initialize();
  int status = 0;
  {
    Harness h(&renderer, width, height, false);
    const Clock::time_point start = Clock::now();
    h.menus->PostInit();
    if (h.menus->IsUnavailable()) return 1;
    h.host->started = true;
    auto waitForShownPage = [&] {
      if (h.RunUntil([&] { return h.Shown() && PageLoaded(*h.Shown()) && PageVisible(*h.Shown()); }, kPageLoadMs))
        return true;
      std::fprintf(stderr, "menus: page %s did not load\n", h.menus->GetCurrentPageName().c_str());
      status = 1;
      return false;
    };
    // As the game's own callers do, a text goes to a page that is there: a
    // "JSMethod" reaches the page shown by the texts before it.
    for (const std::string& text : texts) {
      if (!waitForShownPage()) break;
      Core::MessageUI message(text);
      h.engine->Broadcast(&message);
    }
    for (const Press& press : presses) {
      if (status != 0 || !waitForShownPage()) break;
      // One frame with the press, one without.
      GamePad* pad = Input::InputHandler::GetGamePad(0);
      Input::InputHandler::UpdateKeyboard();
      if (press.key) {
        Input::InputHandler::SetKey(press.key, true);
        // The window hands the shown page the raw key too (never Esc).
        if (press.key != 0x1B) {
          Core::KeyboardEventMessage key(256, 0, press.key);
          h.engine->Broadcast(&key);
        }
      } else {
        XINPUT_STATE state{};
        state.Gamepad.wButtons = press.buttons;
        state.Gamepad.sThumbLY = press.stick;
        pad->SetState(state);
      }
      h.menus->Update(1.0f / 60.0f);
      if (press.key) Input::InputHandler::SetKey(press.key, false);
      else pad->SetState(XINPUT_STATE{});
      h.Frame();
      // The page answers a moment later; wait until it has gone quiet.
      h.RunUntil([&] { return MsSince(h.printer->lastText) > 300; }, 3000);
    }
    if (status == 0) waitForShownPage();
    // The shown page's picture, once it has reached the overlay (a page
    // shown for the first time paints a moment after it has loaded) and
    // has stopped changing.
    // A picture arrives and is copied within one frame, so a change is
    // told by the copies, not by the surface's dirty flag.
    Clock::time_point lastChange = Clock::now();
    Kivo::ResourceHandle last = h.host->overlay;
    long long copies = h.host->pictures;
    for (int i = 0;; ++i) {
      h.Frame();
      if (h.host->pictures != copies || h.host->overlay != last) lastChange = Clock::now();
      last = h.host->overlay;
      copies = h.host->pictures;
      const PageRecord* shown = h.Shown();
      const bool pictured = shown && shown->m_pSurface && h.host->overlay.IsValid();
      // The page's entry and selection transitions end first; their last
      // picture may come late on a busy machine.
      if (i >= frames && pictured && MsSince(lastChange) >= 1000 && Settled(*shown)) break;
      if (MsSince(start) > 2 * kPageLoadMs) break;
    }
    if (!out.empty()) {
      if (WriteTexturePng(renderer, h.host->overlay, out)) {
        std::printf("wrote %s\n", out.c_str());
      } else {
        std::fprintf(stderr, "menus: no picture of %s to write\n", h.menus->GetCurrentPageName().c_str());
        status = 1;
      }
    }
  }
  return status;
}

// ------------------------------------------------------------ pages-check

const std::vector<std::string>& HudFunctions() {
  static const std::vector<std::string> names = {
      "updatePlayerAmmo", "updatePlayerHealth", "updatePlayerScore", "updatePlayerStats",
      "togglePlayerHasBall", "togglePlayerDead", "toggleAllPlayerDead", "updateTimer",
      "showLeading", "displayWinner", "goMainMenu"};
  return names;
}

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Drops XML namespace names (xmlns="http://..."): names, not addresses.
std::string WithoutNamespaces(std::string text) {
  for (size_t at = text.find("xmlns"); at != std::string::npos; at = text.find("xmlns", at)) {
    const size_t quote = text.find_first_of("\"'", at);
    const size_t equals = text.find('=', at);
    if (quote == std::string::npos || equals == std::string::npos || equals > quote) {
      at += 5;
      continue;
    }
    const size_t close = text.find(text[quote], quote + 1);
    if (close == std::string::npos) break;
    text.erase(at, close + 1 - at);
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The address that starts at `at`, as far as it goes (at most 60 bytes),
// for a report on one line.
std::string AddressAt(const std::string& text, size_t at) {
  size_t end = at;
  while (end < text.size() && end - at < 60 && !std::isspace(static_cast<unsigned char>(text[end])) &&
         std::strchr("\"'()<>;", text[end]) == nullptr)
    ++end;
  return text.substr(at, end - at);
}

// The first network address in a text: an address with a scheme, a
// network scheme alone ("http:"), or an address that starts with "//" in an
// attribute, url(...) or @import. Empty when there is none.
std::string NetworkReference(const std::string& original) {
  const std::string text = Lower(WithoutNamespaces(original));
  for (const char* scheme : {"http:", "https:", "ws:", "wss:", "ftp:"}) {
    const size_t at = text.find(scheme);
    if (at != std::string::npos && (at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]))))
      return AddressAt(text, at);
  }
  for (size_t at = text.find("//"); at != std::string::npos; at = text.find("//", at + 2)) {
    size_t before = at;
    while (before > 0 && (text[before - 1] == '"' || text[before - 1] == '\'' || text[before - 1] == ' '))
      --before;
    if (before == 0) continue;
    const char c = text[before - 1];
    const bool address = c == '=' || c == '(' || (at >= 1 && text[at - 1] == ':') ||
                         (before >= 7 && text.compare(before - 7, 7, "@import") == 0);
    if (address) return AddressAt(text, at);
  }
  return std::string();
}

// The local files a page, style sheet or picture names (src, href, url()).
std::vector<std::string> NamedFiles(const std::string& text) {
  std::vector<std::string> files;
  auto take = [&](size_t from, const char* stops) {
    const size_t end = text.find_first_of(stops, from);
    if (end == std::string::npos) return;
    std::string target = text.substr(from, end - from);
    const size_t cut = target.find_first_of("#?");
    if (cut != std::string::npos) target.resize(cut);
    while (!target.empty() && target.back() == ' ') target.pop_back();
    if (!target.empty() && target.find(':') == std::string::npos && target[0] != '/') files.push_back(target);
  };
  for (const char* attribute : {"src=", "href="}) {
    const size_t length = std::strlen(attribute);
    for (size_t at = text.find(attribute); at != std::string::npos; at = text.find(attribute, at + length)) {
      const size_t quote = at + length;
      if (quote < text.size() && (text[quote] == '"' || text[quote] == '\''))
        take(quote + 1, text[quote] == '"' ? "\"" : "'");
    }
  }
  for (size_t at = text.find("url("); at != std::string::npos; at = text.find("url(", at + 4)) {
    size_t from = at + 4;
    while (from < text.size() && (text[from] == ' ' || text[from] == '"' || text[from] == '\'')) ++from;
    take(from, "\"')");
  }
  return files;
}

// Network references in a page and in every local file it names (scripts,
// style sheets, pictures, fonts; pages, style sheets and SVG pictures are
// followed in turn).
void FindNetworkReferences(const std::filesystem::path& file, std::set<std::string>& seen,
                           std::vector<std::string>& found) {
  std::error_code error;
  const std::string key = std::filesystem::weakly_canonical(file, error).string();
  if (!seen.insert(key).second) return;
  if (!std::filesystem::is_regular_file(file, error)) {
    found.push_back("missing " + file.filename().string());
    return;
  }
  const std::string text = ReadText(file);
  const std::string reference = NetworkReference(text);
  if (!reference.empty()) found.push_back(file.filename().string() + " names \"" + reference + "\"");
  // A script's addresses are the page's, not its own.
  if (file.extension() == ".js") return;
  for (const std::string& target : NamedFiles(text)) {
    const std::string ext = std::filesystem::path(target).extension().string();
    const std::filesystem::path next = file.parent_path() / target;
    if (ext == ".css" || ext == ".svg" || ext == ".html" || ext == ".js")
      FindNetworkReferences(next, seen, found);
    else if (!std::filesystem::is_regular_file(next, error))
      found.push_back(file.filename().string() + " names missing " + target);
  }
}

int PagesCheck(const vtool::Args& args) {
  const std::string folder = KivoAwesomium::kPageFolder;
  std::map<std::string, std::vector<std::string>> failures;
  for (const std::string& name : KivoAwesomium::PageNames()) {
    const std::filesystem::path page = folder + name + ".html";
    std::error_code error;
    if (!std::filesystem::is_regular_file(page, error)) {
      failures[name].push_back("file missing: " + page.string());
      continue;
    }
    std::set<std::string> seen;
    std::vector<std::string> found;
    FindNetworkReferences(page, seen, found);
    for (const std::string& f : found) failures[name].push_back(f);
  }

  // What the pages define and whether they loaded without a script error.
  std::string probe =
      "(function () { var p = []; ['OnTickUp', 'OnTickDown', 'OnSelect'].forEach(function (f) {"
      " if (typeof window[f] !== 'function') p.push(f + ' is not a function'); });"
      " if (IS_HUD) [";
  for (const std::string& f : HudFunctions()) probe += "'" + f + "',";
  probe +=
      "].forEach(function (f) { if (typeof window[f] !== 'function') p.push('HUD function ' + f + ' missing'); });"
      " var e = window.__pageErrors;"
      " if (!Array.isArray(e)) p.push('no window.__pageErrors (the shared script is not loaded first)');"
      " else e.forEach(function (x) { p.push('script error: ' + x); });"
      " return p.length ? p.join('; ') : 'ok'; })()";

  {
    Harness h(nullptr, 1366, 768, true);
    h.menus->PostInit();
    if (h.menus->IsUnavailable()) {
      std::printf("FAIL pages: the browser is not available\n");
      return 1;
    }
    std::set<std::string> pending;
    for (const std::string& name : KivoAwesomium::PageNames())
      if (!failures.count(name) || failures[name].empty()) pending.insert(name);
    std::set<std::string> loaded;
    h.RunUntil(
        [&] {
          for (const PageRecord& record : h.menus->GetPages())
            if (pending.count(record.GetName()) && PageLoaded(record)) loaded.insert(record.GetName());
          return loaded.size() == pending.size();
        },
        kPageLoadMs);
    // Late script errors (timers set while loading) get a moment.
    const Clock::time_point settle = Clock::now();
    while (MsSince(settle) < 300) h.Frame();
    for (const PageRecord& record : h.menus->GetPages()) {
      const std::string& name = record.GetName();
      if (!pending.count(name)) continue;
      if (!loaded.count(name)) {
        failures[name].push_back("did not load");
        continue;
      }
      std::string script = probe;
      script.replace(script.find("IS_HUD"), 6, name == "HUD" ? "true" : "false");
      std::string answer;
      h.RunUntil(
          [&] {
            const webview::JSValue value = record.GetView()->ExecuteJavascriptWithResult(Web(script), Web(""));
            if (!value.IsString()) return false;
            answer = ToStdString(value.ToString());
            return true;
          },
          kPageAnswerMs);
      if (answer.empty()) failures[name].push_back("no answer from the page");
      else if (answer != "ok") failures[name].push_back(answer);
    }
  }

  int status = 0;
  for (const std::string& name : KivoAwesomium::PageNames()) {
    const auto& list = failures[name];
    if (list.empty()) {
      std::printf("ok %s\n", name.c_str());
      continue;
    }
    status = 1;
    std::string reasons;
    for (const std::string& r : list) reasons += (reasons.empty() ? "" : "; ") + r;
    std::printf("FAIL %s: %s\n", name.c_str(), reasons.c_str());
  }
  return status;
}

vtool::Register menus{"menus",
                      "menus [--size W H] [--frames N] [--text \"TEXT\"]... [--keys KEY,...] [--pad BUTTON,...] "
                      "[--out FILE.png]  (from game/; each text, then each press, once the shown page has "
                      "loaded)",
                      Menus};
vtool::Register pagesCheck{"pages-check", "pages-check  (from game/: the eleven menu pages)", PagesCheck};

}  // namespace
