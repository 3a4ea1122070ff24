#pragma once
// What the menus ask of the rest of the game: the renderer and the overlay
// slot of the graphics system, the window's client size and focus, the game
// logic's level, pause flag, level change and music, the physics pause and
// the audio's stop, pause and resume. The game hands the menus a host that
// calls its real systems (src/main); tests and vtool hand stand-ins that
// record or print the calls. The rule: the menus reach those systems only
// through this host, so they never include the game logic.
#include <string>

#include "graphics/Renderer.h"

class MenuHost {
 public:
  virtual ~MenuHost() = default;

  // Graphics: the renderer that makes the page textures (null: no pages
  // can be drawn), and the texture drawn over the frame (the invalid handle
  // draws nothing).
  virtual Kivo::Renderer* GetRenderer() = 0;
  virtual void SetUITexture(const Kivo::ResourceHandle& texture) = 0;
  // Whether that texture covers the window with opaque pixels (nothing
  // beneath it can be seen); nothing by default.
  virtual void SetUICoversWindow(bool covers) {}
  // The texture's pixels changed (a new picture was copied into it).
  virtual void MarkUIChanged() {}

  // Window: the client area's size, and whether the game window has the
  // focus (the input state is frozen while it has not).
  virtual int GetClientWidth() = 0;
  virtual int GetClientHeight() = 0;
  virtual bool IsWindowActive() = 0;

  // Game logic: 0 the main menu, 1-6 the arenas, 8 no level.
  virtual int GetCurrentLevel() = 0;
  virtual bool IsPaused() = 0;
  // The game logic's pause flag and the physics pause, together.
  virtual void SetPaused(bool paused) = 0;
  virtual void ChangeLevel(int level) = 0;
  virtual void PlayMusic(const std::string& eventName) = 0;

  // Audio.
  virtual void StopAllSounds() = 0;
  virtual void PauseAll() = 0;
  virtual void ResumeAll() = 0;

  // Notices for tools that show what the menus do; nothing by default.
  virtual void OnPageShown(const std::string& name) {}
  virtual void OnTextRefused(const std::string& page, const std::string& reason) {}
};
