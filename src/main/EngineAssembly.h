#pragma once
// How the game is put together: the systems in their fixed order, shared by
// the entry (Start, StartEditor), vtool and the tests, so that every program
// runs the same systems in the same order:
//   Input, Window (when wanted), Physics, GameLogic, Audio (when it can
//   start), KivoGraphics (when wanted), KivoAwesomium (the game in its
//   window only), Game Logic System, and in editor mode with a window the
//   in-game editor, last.
// Every program that reads or writes levels assembles its engine here, so
// that every component kind the game makes exists in it: without a window
// or without audio the kinds are still made, only not drawn or heard.
// The reflected types must be registered, and the engine and the frame-rate
// controller made, before AddGameSystems.
#include "Base/math/Math.h"
#include "compat/win32/Win32.h"

class Engine;
namespace Core {
class ISystem;
}

// The window's configuration compiled into the game.
constexpr const char* kGameTitle = "Vantorel";
constexpr int kGameWidth = 1366;
constexpr int kGameHeight = 768;
constexpr bool kGameFullScreen = true;

struct AssemblyOptions {
  // Game mode (HTML menus, hidden cursor) or editor mode.
  bool gameMode = true;
  // The HTML menus in game mode; a tool that shows a level in the window
  // leaves them out, so that no page covers the level.
  bool menus = true;
  // The game window; tools and tests run without one.
  bool window = true;
  // The window's client size and whether it covers the screen.
  int width = kGameWidth;
  int height = kGameHeight;
  bool fullScreen = kGameFullScreen;
  // Without the sound index the game cannot start, while tools and test
  // folders without banks go on without audio (one line on stderr).
  bool audioOptional = false;
  // Tools that only read and write levels run no audio system at all.
  // Without one, as without the index, sound emitters are still made (and
  // stay silent), so that levels load whole.
  bool sound = true;
  // How the frame is drawn: into the window; without a window, on an
  // offscreen GL context of headlessSize (tools that take pictures); not at
  // all, the graphics system keeping only its cameras and the effect
  // animation the rules wait for (headless matches); or not at all, with
  // only the render components' creators registered so that levels still
  // load whole (tests and tools that draw nothing).
  enum class Graphics { InWindow, Headless, CamerasAndEffects, None };
  Graphics graphics = Graphics::InWindow;
  int2 headlessSize{kGameWidth, kGameHeight};
  // With Graphics::None and a window: a tool's own system in the graphics
  // system's place, given the game window (vtool editor-window's plain
  // screen); null for none.
  Core::ISystem* (*makeScreen)(HWND gameWindow) = nullptr;

  // For tools that read and write levels without playing them: the game's
  // systems with every component kind, and no window, sound or drawing.
  static AssemblyOptions ForLevelFiles(bool gameMode = true) {
    AssemblyOptions options;
    options.gameMode = gameMode;
    options.window = false;
    options.sound = false;
    options.graphics = Graphics::None;
    return options;
  }
};

// Adds the game's systems to the engine in their fixed order (each added
// system is initialised at once).
void AddGameSystems(Engine& engine, const AssemblyOptions& options);

// Installs the scripts' bridge, post-initialises the engine (script state,
// every system's PostInit) and broadcasts the start-up message. Throws
// std::invalid_argument when the audio system cannot read its index.
void StartGameEngine(Engine& engine);
