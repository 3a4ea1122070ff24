/*
 * Passes the menus' requests on to the game's systems. It holds no state: each call looks up the
 * system's global pointer afresh, so the host can be made before the systems it talks to. Where a
 * system is absent, requests do nothing and queries return a fallback.
 */
#include "main/internal/GameMenuHost.h"

#include "audio/AudioManager.h"
#include "gamelogic/GameLogicSystem.h"
#include "graphics/KivoGraphics.h"
#include "physics/PhysicsSystem.h"
#include "platform/GameLinks.h"
#include "platform/Window.h"

namespace {

// Without a window the pages take the game's windowed size.
constexpr int kDefaultWidth = 1366;
constexpr int kDefaultHeight = 768;

class GameMenuHost : public MenuHost {
 public:
  Kivo::Renderer* GetRenderer() override { return g_pKivoGraphics ? g_pKivoGraphics->GetRenderer() : nullptr; }
  void SetUITexture(const Kivo::ResourceHandle& texture) override {
    if (g_pKivoGraphics) g_pKivoGraphics->SetUITexture(texture);
  }
  void SetUICoversWindow(bool covers) override {
    if (g_pKivoGraphics) g_pKivoGraphics->SetUICoversWindow(covers);
  }
  void MarkUIChanged() override {
    if (g_pKivoGraphics) g_pKivoGraphics->MarkUIChanged();
  }
  int GetClientWidth() override { return g_pWindow ? g_pWindow->GetWidth() : kDefaultWidth; }
  int GetClientHeight() override { return g_pWindow ? g_pWindow->GetHeight() : kDefaultHeight; }
  // No window counts as active.
  bool IsWindowActive() override { return !g_pWindow || g_pWindow->IsActive(); }
  int GetCurrentLevel() override { return g_pGameLogicSystem ? g_pGameLogicSystem->GetCurrentLevel() : Platform::kNoLevel; }
  bool IsPaused() override { return g_pGameLogicSystem && g_pGameLogicSystem->m_bPaused; }
  // Game logic and physics keep separate pause states, so both are set, each independently of
  // whether the other exists. IsPaused() reads only the game logic's flag, and without that system
  // it stays false even after SetPaused(true).
  void SetPaused(bool paused) override {
    if (g_pGameLogicSystem) g_pGameLogicSystem->m_bPaused = paused;
    if (Physics::g_pPhysicsSystem) Physics::g_pPhysicsSystem->SetPaused(paused);
  }
  void ChangeLevel(int level) override {
    if (g_pGameLogicSystem) g_pGameLogicSystem->ChangeLevel(level);
  }
  void PlayMusic(const std::string& eventName) override {
    if (g_pGameLogicSystem) g_pGameLogicSystem->PlayMusic(eventName);
  }
  void StopAllSounds() override {
    if (g_pAudioManager) g_pAudioManager->StopAllSounds();
  }
  void PauseAll() override {
    if (g_pAudioManager) g_pAudioManager->PauseAll();
  }
  void ResumeAll() override {
    if (g_pAudioManager) g_pAudioManager->ResumeAll();
  }
};

}  // namespace

// The caller owns the host and sees it only as a MenuHost.
std::unique_ptr<MenuHost> MakeGameMenuHost() { return std::make_unique<GameMenuHost>(); }
