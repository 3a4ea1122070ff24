#pragma once
// The menu system (game mode only): every menu screen and the HUD is an
// offscreen HTML page; the page shown is copied into a renderer texture
// that the graphics system draws over the frame. It switches pages on
// "ChangeUI" texts, runs page functions named by "JSMethod" texts, pauses
// and resumes on "Action Pause|unPause", hands key events and left clicks to
// the shown page, and once a frame reads the keyboard and the four pads for
// "OnTickUp", "OnTickDown", "OnTickLeft", "OnTickRight" and "OnSelect" (and
// Start for the pause, or "OnBack" on the pause menu's other pages).
//
// The rule: pages are addressed by name and position in m_pages, and the
// shown position may be past the end (a page destroyed); every use checks
// it. The texture handed to the overlay is never one that was released:
// when its page's surface goes (the page rebuilt, resized, lost), the
// texture is kept and stays on the overlay until the shown page has a new
// picture, so that the window never goes without its menu meanwhile.
//
// A browser that goes away while the game runs is started again a few
// times (kBrowserRestarts), and the pages are made again in it: the page
// shown stays shown, the level stays as it is, and each page is told again
// the last of what the game told it (kept by function and first argument),
// once it is back on screen. Without the browser, or once
// it cannot be started again, the system shows a notice picture instead of
// the menus and does nothing else.
#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Base/util/debug/ReportSink.h"
#include "Core/engine/System.h"
#include "compat/webview/WebCore.h"
#include "menus/internal/D3DTextureSurfaceFactory.h"
#include "menus/internal/JSHandler.h"
#include "menus/MenuHost.h"
#include "menus/internal/PageRecord.h"

class KivoAwesomium : public Core::ISystem {
 public:
  // The pages in creation order; the last one is shown after start-up.
  static const std::vector<std::string>& PageNames();
  // Where the pages are, as the pages' addresses name it and under the run
  // folder.
  static constexpr const char* kPageAddress = "file:///UserInterface/MorvaneUI/GameMenus/";
  static constexpr const char* kPageFolder = "UserInterface/MorvaneUI/GameMenus/";
  // Shown instead of the menus when the browser cannot run.
  static constexpr const char* kNoticePicture =
      "UserInterface/MorvaneUI/GameMenus/images/menus-unavailable.png";
  // How long a page's script object is waited for before the page is given
  // up as mute.
  static constexpr int kScriptObjectWaitMs = 10000;
  // Shown by the overlay from PostInit until the shown page has a picture
  // with something in it (or an arena is loaded: then the views have
  // something to show): the picture the graphics system shows while it
  // loads.
  static constexpr const char* kLoadingPicture = "textures/loading/LoadingScreen.png";
  // How long PostInit waits at most for the pages' loads to reach the
  // browser (they then load while the first frames are drawn).
  static constexpr int kLoadsSentWaitMs = 3000;
  // At start-up the page shown first loads alone; the others wait until it
  // has its first picture, or this long.
  static constexpr int kHeldLoadsWaitMs = 3000;
  // How many times a browser lost while the game runs is started again.
  static constexpr int kBrowserRestarts = 3;
  // The calls kept for a page to be told again (see m_pageCalls).
  static constexpr size_t kMaxKeptPageCalls = 256;

  // Starts the browser ahead of PostInit, so that its start overlaps the
  // loading of the systems before the menus; PostInit takes it over.
  static void WarmStart();

  // Takes the host. Sets the process-wide pointer.
  explicit KivoAwesomium(std::unique_ptr<MenuHost> host);
  // Shuts the web core down (no browser process is left); clears the
  // pointer.
  ~KivoAwesomium() override;
  KivoAwesomium(const KivoAwesomium&) = delete;
  KivoAwesomium& operator=(const KivoAwesomium&) = delete;

  // Starts the web core and creates the eleven pages at the window's size.
  void PostInit() override;
  // The web core's work, the shown page's picture to the overlay, the menu
  // input poll.
  void Update(float dt) override;
  // 5 resize, 10 keys, 12 mouse buttons, 15 texts.
  void ReceiveMessage(Core::Message* message) override;
  std::string GetName() override { return "KivoAwesomium"; }

  // The shown page's window object; undefined without a shown page or
  // before its document exists.
  webview::JSValue GetWindowObject();
  void CreatePages();
  void CreatePage(const std::string& name);
  // Makes the pages again after the browser was started again: each page
  // in its place, the page shown before shown again.
  void RebuildPages();
  void AddPage(const std::string& name, const std::string& url);
  void SwitchPage(const std::string& name);
  // Removes the page's record and closes its view.
  void DestroyPage(const std::string& name);
  // Rebuilds the main menu's page: a fresh page, its highlight on Play.
  void ReloadMainMenu();
  void ResizePages();
  void PollMenuInput();

  // For tests and tools.
  MenuHost& Host() { return *m_host; }
  const std::vector<PageRecord>& GetPages() const { return m_pages; }
  int GetCurrentPage() const { return m_currentPage; }
  // The shown page's name; empty when the shown position names no page.
  std::string GetCurrentPageName() const;
  int GetPagePosition(const std::string& name) const;
  bool IsReady() const { return m_bReady; }
  bool IsUnavailable() const { return m_bUnavailable; }
  JSHandler* GetJSHandler() { return m_pJSHandler; }
  const Kivo::ResourceHandle& GetHandedTexture() const { return m_handedTexture; }
  // The folder whose files count as the game's pages (absolute).
  static std::string PagesRoot();

 private:
  PageRecord* ShownPage();
  void OnText(const std::string& text);
  // The overlay's texture; a texture kept from a page that went is
  // released once another takes its place.
  void HandTexture(const Kivo::ResourceHandle& texture);
  // A page surface's texture is going: true keeps it (it is on screen).
  bool OnTextureReleased(const Kivo::ResourceHandle& texture);
  // Every page made, the page `shown` shown (and loaded first).
  void CreatePagesShowing(const std::string& shown);
  // The browser cannot be had any more: the notice takes the menus' place.
  void ShowNotice();
  void TraceBrowser();
  // "JSMethod FUNCTION ARGS...": the shown page's function called with the
  // arguments as strings.
  void CallShownPage(const std::vector<std::string>& words);
  void KeepPageCall(const std::vector<std::string>& words);
  // The page's kept calls made again, once after it was made again.
  void ReplayPageCalls(const std::string& page);
  void Broadcast(const std::string& text);
  // How the menus' web core is set up.
  static webview::WebConfig Config();
  void TellCovers(bool covers);

  webview::WebCore* m_pWebCore = nullptr;
  D3DTextureSurfaceFactory* m_pSurfaceFactory = nullptr;
  std::unordered_map<std::string, int> m_pageIndex;
  std::vector<PageRecord> m_pages;
  JSHandler* m_pJSHandler = nullptr;
  int m_currentPage = 0;
  bool m_bReady = false;

  std::unique_ptr<MenuHost> m_host;
  bool m_bUnavailable = false;
  Kivo::ResourceHandle m_noticeTexture;
  // What the overlay was last given (invalid: nothing).
  Kivo::ResourceHandle m_handedTexture;
  // A page's texture kept on screen after its surface went (see the rule).
  Kivo::ResourceHandle m_keptTexture;
  // The web core's browser_starts when the pages were made.
  int m_browserStarts = 0;
  // By page: the last call of each of its functions with each first
  // argument, oldest first (at most kMaxKeptPageCalls), so that a page made
  // again after the browser was lost shows what it showed.
  std::map<std::string, std::vector<std::vector<std::string>>> m_pageCalls;
  // Pages made again whose kept calls wait for the page to be on screen.
  std::set<std::string> m_callsToReplay;
  // The shown page has not reached the overlay since it was shown.
  bool m_bAwaitingPicture = false;
  // Pages made at start-up whose loads wait for the first page's picture
  // (by name), and since when.
  std::vector<std::string> m_heldLoads;
  bool m_bHoldLoads = false;
  std::chrono::steady_clock::time_point m_heldSince;
  void ReleaseHeldLoads();
  void DropLoadingPicture();
  // The loading picture, until the first page picture replaces it.
  Kivo::ResourceHandle m_loadingTexture;
  // What the overlay was last told of its texture covering the window.
  bool m_bCovers = false;
  ReportOnce m_reportedMissing;
};

extern KivoAwesomium* g_pKivoAwesomium;
