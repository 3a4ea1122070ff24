#include "menus/KivoAwesomium.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "Base/util/debug/ReportSink.h"
#include "Core/engine/Engine.h"
#include "Core/engine/Message.h"
#include "Core/engine/Trace.h"
#include "menus/JSCall.h"
#include "platform/GameLinks.h"

KivoAwesomium* g_pKivoAwesomium = nullptr;

using webview::JSValue;
using webview::WebString;
using webview::WebView;

namespace {

WebString Web(const std::string& text) {
  return WebString::CreateFromUTF8(text.data(), static_cast<unsigned int>(text.size()));
}

const char* const kMainMenu = "MainMenu";
const char* const kMainMenuMusic = "MenuTrackLoopV1 (2)";

}  // namespace

const std::vector<std::string>& KivoAwesomium::PageNames() {
  static const std::vector<std::string> names = {
      "Confirmation", "ConfirmationMainMenu", "Credits",   "HowToPlay", "HUD",          "LevelSelectMainMenu",
      "LevelSelectPauseMenu", "Options",      "PauseMenu", "MainMenu",  "SplashScreens"};
  return names;
}

std::string KivoAwesomium::PagesRoot() {
  std::error_code error;
  // The pages' addresses name the root of the content tree, which is the
  // working folder unless such a folder exists at the file system's root.
  if (std::filesystem::is_directory("/UserInterface", error)) return "/UserInterface";
  return (std::filesystem::current_path(error) / "UserInterface").lexically_normal().string();
}

KivoAwesomium::KivoAwesomium(std::unique_ptr<MenuHost> host) : m_host(std::move(host)) {
  g_pKivoAwesomium = this;
}

KivoAwesomium::~KivoAwesomium() {
  // The graphics system, and with it the renderer, may be gone already
  // (systems are deleted in the order they were added): the textures go
  // with the renderer, so the closing views must not release them.
  if (m_pSurfaceFactory) m_pSurfaceFactory->ForgetRenderer();
  if (m_pWebCore) webview::WebCore::Shutdown();
  m_pWebCore = nullptr;
  delete m_pSurfaceFactory;
  delete m_pJSHandler;
  m_pageIndex.clear();
  m_pages.clear();
  if (g_pKivoAwesomium == this) g_pKivoAwesomium = nullptr;
}

webview::WebConfig KivoAwesomium::Config() {
  webview::WebConfig config;
  config.log_level = webview::kLogLevel_None;
  // Pages reach nothing but the game's pages.
  config.content_folder = PagesRoot();
  // The menu screens are opaque: their pictures need no alpha, and a page
  // change is the time a player waits for.
  config.jpeg_when_opaque = true;
  // A browser killed or crashed while the game runs comes back.
  config.restarts = kBrowserRestarts;
  return config;
}

void KivoAwesomium::WarmStart() { webview::WebCore::Prestart(Config()); }

void KivoAwesomium::PostInit() {
  m_pWebCore = webview::WebCore::Initialize(Config());
  if (!m_pWebCore->IsAvailable()) {
    // The web core has said why, once. The notice takes the menus' place.
    ShowNotice();
    m_bReady = true;
    return;
  }
  m_browserStarts = m_pWebCore->browser_starts();
  TraceBrowser();
  m_pJSHandler = new JSHandler(PagesRoot());
  m_pJSHandler->SetRefusalListener(
      [this](const std::string& page, const std::string& reason) { m_host->OnTextRefused(page, reason); });
  m_pSurfaceFactory = new D3DTextureSurfaceFactory(m_host->GetRenderer());
  m_pSurfaceFactory->SetReleaseListener(
      [this](const Kivo::ResourceHandle& texture) { return OnTextureReleased(texture); });
  m_pWebCore->set_surface_factory(m_pSurfaceFactory);
  // Until the first page has a picture the overlay keeps the loading
  // picture up, so that the window never goes black in between.
  std::error_code error;
  if (std::filesystem::is_regular_file(kLoadingPicture, error))
    if (Kivo::Renderer* renderer = m_host->GetRenderer()) {
      renderer->LoadTexture(m_loadingTexture, kLoadingPicture, false);
      if (m_loadingTexture.IsValid()) {
        HandTexture(m_loadingTexture);
        TellCovers(true);
      }
    }
  CreatePages();
  ResizePages();
  // The pages' tabs are made and their loads sent now rather than over the
  // first frames, which are slow: the pages load while they are drawn.
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kLoadsSentWaitMs);
  for (;;) {
    bool pending = false;
    for (const PageRecord& record : m_pages)
      if (record.GetView() && record.GetView()->IsLoadPending()) pending = true;
    if (!pending || Clock::now() >= deadline) break;
    usleep(1000);
    m_pWebCore->Update();
  }
  m_bReady = true;
}

void KivoAwesomium::ShowNotice() {
  m_bUnavailable = true;
  if (!m_noticeTexture.IsValid())
    if (Kivo::Renderer* renderer = m_host->GetRenderer())
      renderer->LoadTexture(m_noticeTexture, kNoticePicture, false);
}

void KivoAwesomium::TraceBrowser() {
  if (Core::TraceEnabled())
    Core::TraceLine("browser", std::to_string(m_pWebCore->browser_pid()) + " " + m_pWebCore->profile_path());
}

void KivoAwesomium::DropLoadingPicture() {
  if (!m_loadingTexture.IsValid()) return;
  if (m_handedTexture == m_loadingTexture) {
    HandTexture(Kivo::ResourceHandle::Invalid());
    TellCovers(false);
  }
  if (Kivo::Renderer* renderer = m_host->GetRenderer()) renderer->ReleaseResource(m_loadingTexture);
  m_loadingTexture = Kivo::ResourceHandle::Invalid();
}

void KivoAwesomium::TellCovers(bool covers) {
  if (covers == m_bCovers) return;
  m_bCovers = covers;
  m_host->SetUICoversWindow(covers);
}

void KivoAwesomium::CreatePages() { CreatePagesShowing(PageNames().back()); }

void KivoAwesomium::CreatePagesShowing(const std::string& shown) {
  // Every page is made now, but only the one shown at the end loads at
  // once: the others would take the processor from it.
  m_bHoldLoads = true;
  for (const std::string& name : PageNames()) CreatePage(name);
  // The last page made is shown; another shown before takes its place.
  if (GetCurrentPageName() != shown) SwitchPage(shown);
  m_bHoldLoads = false;
  m_heldSince = std::chrono::steady_clock::now();
  for (auto it = m_heldLoads.begin(); it != m_heldLoads.end(); ++it)
    if (*it == shown) {
      m_pages[static_cast<size_t>(m_pageIndex[shown])].LoadURL();
      m_heldLoads.erase(it);
      break;
    }
}

void KivoAwesomium::RebuildPages() {
  m_browserStarts = m_pWebCore->browser_starts();
  TraceBrowser();
  // The views went with the browser (the shown page's picture stays on the
  // overlay meanwhile). The game goes on as it was: no page is asked to
  // take it anywhere.
  const std::string shown = GetCurrentPageName();
  std::vector<std::string> names;
  for (const PageRecord& record : m_pages) names.push_back(record.GetName());
  // What the game told each page is told again once the page is back on
  // screen (its scores, health, timer).
  for (const auto& kept : m_pageCalls) m_callsToReplay.insert(kept.first);
  for (const std::string& name : names) DestroyPage(name);
  CreatePagesShowing(shown.empty() ? PageNames().back() : shown);
  ResizePages();
}

void KivoAwesomium::ReleaseHeldLoads() {
  for (const std::string& name : m_heldLoads) {
    auto it = m_pageIndex.find(name);
    if (it != m_pageIndex.end() && m_pages[static_cast<size_t>(it->second)].GetView())
      m_pages[static_cast<size_t>(it->second)].LoadURL();
  }
  m_heldLoads.clear();
}

void KivoAwesomium::CreatePage(const std::string& name) {
  if (m_pageIndex.count(name)) {
    SwitchPage(name);
    return;
  }
  AddPage(name, kPageAddress + name + ".html");
  SwitchPage(name);
  if (!m_pWebCore || m_bUnavailable) return;
  PageRecord& record = m_pages[static_cast<size_t>(m_pageIndex[name])];
  WebView* view =
      m_pWebCore->CreateWebView(m_host->GetClientWidth(), m_host->GetClientHeight(), nullptr,
                                webview::kWebViewType_Offscreen);
  record.SetView(view);
  view->set_name(name);

  // A missing page stays a blank, transparent view: the browser's own
  // error page must never cover the game.
  const std::string file = kPageFolder + name + ".html";
  std::error_code error;
  const std::filesystem::path path = std::filesystem::path(PagesRoot()).parent_path() / file;
  if (std::filesystem::is_regular_file(path, error)) {
    if (m_bHoldLoads)
      m_heldLoads.push_back(name);
    else
      record.LoadURL();
  } else {
    view->SetTransparent(true);
    if (m_reportedMissing.First(name))
      ReportError("HTML page %s: cannot load %s\n", name.c_str(), file.c_str());
  }

  JSValue kivo = view->CreateGlobalJavascriptObject(Web("Kivo"));
  if (!kivo.IsObject()) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kScriptObjectWaitMs);
    while (!kivo.IsObject() && Clock::now() < deadline) {
      m_pWebCore->Update();
      usleep(10000);
      kivo = view->CreateGlobalJavascriptObject(Web("Kivo"));
    }
    if (!kivo.IsObject()) {
      ReportError("HTML page %s: script object unavailable\n", name.c_str());
      return;
    }
  }
  m_pJSHandler->AddPage(name, view, kivo.ToObject().remote_id());
  kivo.ToObject().SetCustomMethod(Web("DispatchMsg"), false);
  view->set_js_method_handler(m_pJSHandler);
}

void KivoAwesomium::AddPage(const std::string& name, const std::string& url) {
  if (m_pageIndex.count(name)) {
    SwitchPage(name);
    return;
  }
  m_pages.emplace_back(name, url);
  m_pageIndex[name] = static_cast<int>(m_pages.size()) - 1;
}

PageRecord* KivoAwesomium::ShownPage() {
  if (m_currentPage < 0 || m_currentPage >= static_cast<int>(m_pages.size())) return nullptr;
  return &m_pages[static_cast<size_t>(m_currentPage)];
}

std::string KivoAwesomium::GetCurrentPageName() const {
  if (m_currentPage < 0 || m_currentPage >= static_cast<int>(m_pages.size())) return std::string();
  return m_pages[static_cast<size_t>(m_currentPage)].GetName();
}

int KivoAwesomium::GetPagePosition(const std::string& name) const {
  auto it = m_pageIndex.find(name);
  return it == m_pageIndex.end() ? -1 : it->second;
}

void KivoAwesomium::SwitchPage(const std::string& name) {
  auto it = m_pageIndex.find(name);
  if (it == m_pageIndex.end()) return;
  if (PageRecord* shown = ShownPage())
    if (WebView* view = shown->GetView()) view->Unfocus();
  m_currentPage = it->second;
  if (WebView* view = m_pages[static_cast<size_t>(m_currentPage)].GetView()) {
    view->Focus();
    // Only the shown view paints; the one shown before keeps its picture.
    view->SetShown(true);
  }
  m_bAwaitingPicture = true;
  // Another page wanted before the first one painted: nothing waits now.
  if (!m_bHoldLoads && !m_heldLoads.empty()) ReleaseHeldLoads();
  Core::TraceLine("page", name);
  m_host->OnPageShown(name);
}

void KivoAwesomium::DestroyPage(const std::string& name) {
  auto it = m_pageIndex.find(name);
  if (it == m_pageIndex.end()) return;
  const int position = it->second;
  WebView* view = m_pages[static_cast<size_t>(position)].GetView();
  m_pages.erase(m_pages.begin() + position);
  m_pageIndex.erase(it);
  for (auto& entry : m_pageIndex)
    if (entry.second > position) --entry.second;
  if (m_pJSHandler) m_pJSHandler->ForgetPage(name);
  m_heldLoads.erase(std::remove(m_heldLoads.begin(), m_heldLoads.end(), name), m_heldLoads.end());
  // Its surface, and the surface's texture, go with it.
  if (view) view->Destroy();
}

void KivoAwesomium::ReloadMainMenu() {
  DestroyPage(kMainMenu);
  CreatePage(kMainMenu);
}

void KivoAwesomium::ResizePages() {
  const int width = m_host->GetClientWidth();
  const int height = m_host->GetClientHeight();
  for (PageRecord& record : m_pages)
    if (WebView* view = record.GetView()) view->Resize(width, height);
}

JSValue KivoAwesomium::GetWindowObject() {
  PageRecord* shown = ShownPage();
  if (!shown || !shown->GetView()) return JSValue::Undefined();
  return shown->GetView()->ExecuteJavascriptWithResult(Web("window"), Web(""));
}

void KivoAwesomium::HandTexture(const Kivo::ResourceHandle& texture) {
  m_handedTexture = texture;
  m_host->SetUITexture(texture);
  if (m_keptTexture.IsValid() && m_keptTexture != texture) {
    if (Kivo::Renderer* renderer = m_host->GetRenderer()) renderer->ReleaseResource(m_keptTexture);
    m_keptTexture = Kivo::ResourceHandle::Invalid();
  }
}

bool KivoAwesomium::OnTextureReleased(const Kivo::ResourceHandle& texture) {
  // The renderer reuses a released slot for the next texture it makes: the
  // overlay must never draw one. The one on screen is kept instead, until
  // the shown page's next picture takes its place.
  if (texture != m_handedTexture) return false;
  m_keptTexture = texture;
  return true;
}

void KivoAwesomium::Update(float dt) {
  if (!m_pWebCore) return;
  m_pWebCore->Update();
  // The browser went for good (the web core has said why): the notice. A
  // browser that has just gone but is still to be started again is not
  // gone for good, though it is not available until then.
  if (!m_bUnavailable && !m_pWebCore->unavailable_reason().empty()) ShowNotice();
  if (m_bUnavailable) {
    if (m_noticeTexture.IsValid() && m_handedTexture != m_noticeTexture)
      Core::TraceLine("picture", "menus-unavailable");
    HandTexture(m_noticeTexture);
    return;
  }
  if (m_pWebCore->browser_starts() != m_browserStarts) RebuildPages();
  if (m_pJSHandler) m_pJSHandler->FlushReports();
  if (!m_heldLoads.empty() &&
      std::chrono::steady_clock::now() - m_heldSince >= std::chrono::milliseconds(kHeldLoadsWaitMs))
    ReleaseHeldLoads();
  // An arena has views of its own to show; the main menu's level has none
  // (its page is the picture), so the loading picture stays for it.
  if (m_loadingTexture.IsValid() && Platform::IsArena(m_host->GetCurrentLevel())) DropLoadingPicture();
  PageRecord* shown = m_pages.empty() ? nullptr : ShownPage();
  AwesomiumD3DSurface* surface = shown ? shown->GetSurface() : nullptr;
  if (surface && surface->CopyToTexture()) m_host->MarkUIChanged();
  // A page's first picture can come before it painted anything: clear all
  // over, it would leave the window to the black behind it, so the loading
  // picture stays until then.
  if (surface && (!m_loadingTexture.IsValid() || surface->ShowsAnything())) {
    HandTexture(surface->GetTexture());
    TellCovers(shown->GetView() && shown->GetView()->IsOpaque());
    DropLoadingPicture();  // its place taken for good
    if (!m_heldLoads.empty()) ReleaseHeldLoads();
    if (m_bAwaitingPicture) {
      m_bAwaitingPicture = false;
      Core::TraceLine("picture", shown->GetName());
    }
    if (!m_callsToReplay.empty()) ReplayPageCalls(shown->GetName());
  }
  PollMenuInput();
}

void KivoAwesomium::CallShownPage(const std::vector<std::string>& words) {
  JSCall call;
  call.SetObject(GetWindowObject());
  for (size_t i = 2; i < words.size(); ++i) call.PushString(words[i]);
  call.Invoke(words[1]);
}

void KivoAwesomium::KeepPageCall(const std::vector<std::string>& words) {
  const PageRecord* shown = ShownPage();
  if (!shown) return;
  // One call kept for each function and first argument (the HUD's player):
  // the last one, placed after the others so that they play in order.
  std::vector<std::vector<std::string>>& calls = m_pageCalls[shown->GetName()];
  calls.erase(std::remove_if(calls.begin(), calls.end(),
                             [&](const std::vector<std::string>& kept) {
                               return kept[1] == words[1] && kept[2] == words[2];
                             }),
              calls.end());
  calls.push_back(words);
  if (calls.size() > kMaxKeptPageCalls) calls.erase(calls.begin());
}

void KivoAwesomium::ReplayPageCalls(const std::string& page) {
  if (m_callsToReplay.erase(page) == 0) return;
  auto kept = m_pageCalls.find(page);
  if (kept == m_pageCalls.end()) return;
  for (const std::vector<std::string>& words : kept->second) CallShownPage(words);
}

void KivoAwesomium::Broadcast(const std::string& text) {
  if (!g_pEngine) return;
  Core::MessageUI message(text);
  g_pEngine->Broadcast(&message);
}

void KivoAwesomium::ReceiveMessage(Core::Message* message) {
  switch (message->m_id) {
    case Core::kResize:
      if (m_bReady) ResizePages();
      break;
    case Core::kKeyboardEvent: {
      PageRecord* shown = ShownPage();
      if (!shown || !shown->GetView()) break;
      auto* key = static_cast<Core::KeyboardEventMessage*>(message);
      shown->GetView()->InjectKeyboardEvent(webview::WebKeyboardEvent(
          static_cast<unsigned int>(key->m_nMessage), static_cast<uintptr_t>(static_cast<unsigned int>(key->m_nWParam)),
          static_cast<intptr_t>(key->m_nLParam)));
      break;
    }
    case Core::kMouseButton: {
      auto* button = static_cast<Core::MouseButtonMessage*>(message);
      PageRecord* shown = ShownPage();
      if (button->m_nButton != 0 || !shown || !shown->GetView()) break;
      if (button->m_bPressed)
        shown->GetView()->InjectMouseDown(webview::kMouseButton_Left);
      else
        shown->GetView()->InjectMouseUp(webview::kMouseButton_Left);
      break;
    }
    case Core::kText:
      OnText(static_cast<Core::MessageUI*>(message)->m_text);
      break;
    default:
      break;
  }
}

void KivoAwesomium::OnText(const std::string& text) {
  const std::vector<std::string> words = Core::SplitWords(text);
  const size_t n = words.size();
  if (n >= 2 && words[0] == "ChangeUI") {
    if (words[1] == kMainMenu) {
      m_host->StopAllSounds();
      m_host->ChangeLevel(Platform::kMainMenuLevel);
      m_host->PlayMusic(kMainMenuMusic);
    }
    SwitchPage(words[1]);
  }
  if (n >= 3 && words[0] == "JSMethod") {
    KeepPageCall(words);
    CallShownPage(words);
  }
  if (n >= 2 && words[0] == "Action") {
    if (words[1] == "Pause") {
      m_host->SetPaused(true);
      Core::TraceLine("paused", "1");
    } else if (words[1] == "unPause") {
      m_host->SetPaused(false);
      Core::TraceLine("paused", "0");
    }
  }
}
